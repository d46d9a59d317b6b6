#pragma once
// A solved network case against the reference solver's heads and flows, kept by EPANET
// identifier (nodes "R<k>" and "J<k>", links "P<k>", "V<k>" and "U<k>").

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt::test {

// The pipe diameter (m) at which this toolkit's Hazen-Williams loss equals EPANET's (see
// network_valves_test.cpp).
inline constexpr double matched_diameter = 0.5993;

// Every node the reference lists within head_tolerance (m); every pipe, valve and pump of the
// case within flow_tolerance (m3/s), at position w of their series; with forward_only, no
// valve or pump passes reverse flow.
inline void expect_reference_state(NETWORK_BERNOULLI& net, const NETWORK_CASE& c,
                                   const std::map<std::string, double>& heads,
                                   const std::map<std::string, double>& flows,
                                   double head_tolerance, double flow_tolerance,
                                   const std::string& what, bool forward_only,
                                   int32_t w = 1) {
  for (int32_t j = 1; j <= net.chamber_count; ++j) {
    const std::string id = epanet_node(c, j);
    if (!heads.count(id)) continue;
    EXPECT_TRUE(close(net.chamber(j).head(w) - atmospheric_head, heads.at(id), head_tolerance, 0.0))
        << what << " " << id;
  }
  const auto link = [&](const std::string& id, double q, bool one_way) {
    ASSERT_TRUE(flows.count(id)) << what << " " << id;
    EXPECT_TRUE(close(q, flows.at(id), flow_tolerance, 0.0)) << what << " " << id;
    if (one_way && forward_only) {
      EXPECT_GE(q, 0.0) << what << " " << id;
    }
  };
  for (int32_t j = 1; j <= net.pipe_count; ++j) {
    link("P" + std::to_string(j), net.pipes(j).discharge(w), false);
  }
  for (int32_t j = 1; j <= net.valve_count; ++j) {
    link("V" + std::to_string(j), net.valves(j).discharge(w), true);
  }
  for (int32_t j = 1; j <= net.pump_count; ++j) {
    link("U" + std::to_string(j), net.pumps(j).discharge(w), true);
  }
}

}  // namespace nolt::test
