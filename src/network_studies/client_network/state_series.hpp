#pragma once
// The per-step state series of a network that the client-network routines reshape, and the
// check that a series holds the steps a routine is about to read or write.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Stops with a message naming the element when its series holds fewer than n values.
inline void require_series_length(int64_t size, int32_t n, std::string_view purpose,
                                  std::string_view kind, std::string_view name) {
  if (size >= n) return;
  stop(std::string(purpose) + " needs " + integer_to_text(n) + " steps of the series of " +
       std::string(kind) + " '" + std::string(trim_trailing_blanks(name)) + "'; it holds " +
       integer_to_text(static_cast<int32_t>(size)));
}

// Calls f(series, kind, name) for the state of every element: the reservoirs' volumes, the
// other chambers' heads, then the pipes', valves' and pumps' discharges.
template <class F>
void for_each_step_state(NETWORK_BERNOULLI& network, F f) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (k <= network.plain_chamber_count) {
      f(c.volume, "reservoir", c.name);
    } else {
      f(c.head, "chamber", c.name);
    }
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    f(network.pipes(i).discharge, "pipe", network.pipes(i).name);
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    f(network.valves(i).discharge, "valve", network.valves(i).name);
  }
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    f(network.pumps(i).discharge, "pump", network.pumps(i).name);
  }
}

}  // namespace nolt
