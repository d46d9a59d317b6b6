// Pipe networks run by the Newton time loop against exact solutions and against EPANET
// (the npm package epanet-js under node).
//
// Single pipe between two fixed-head reservoirs (heads H1 > H2), Darcy-Weisbach with the
// Colebrook-White factor: the steady discharge Q is the root of
//     (f L / D) V^2 / (2 g) = H1 - H2,   V = Q / A,  A = pi D^2 / 4,
//     1 / sqrt(f) = -2 log10(e / (3.7 D) + 2.51 / (Re sqrt(f))),  Re = V D / nu,
// f and Q solved by bisection.
//
// Power-law pump from a reservoir to a reservoir: h = 4/3 h0 - h0/3 (q / q0)^2, the law of
// EPANET's one-point curve, given to EPANET by three of its points so that it fits exactly
// that law (its one-point curve rounds the shut-off head to 1.33334 h0, which moves the
// operating point by 1.3e-6 of its discharge); the operating point is the discharge where
// the pump head equals the lift plus the pipe's loss.
//
// Hazen-Williams: the loss is 10.67 L Q^1.852 / (C^1.852 D^4.8704) here and 10.667 L Q^1.852 /
// (C^1.852 D^4.871) in EPANET; the two differ by below 0.05 % of a loss, so each case keeps
// its path losses under 2 m, which keeps the difference of heads under 1e-3 m.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "network/links/colebrook_reference.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

class NetworkProblem : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

TEST_F(NetworkProblem, SinglePipeStartsAtTheColebrookDischarge) {
  const double d = 0.3, l = 1000.0, e = 1e-4, h1 = 20.0, h2 = 5.0;
  NETWORK_CASE c;
  c.stores = {{0.0, h1}, {0.0, h2}};
  c.links = {{1, 2, d, l, e, 2, 0.05}};
  c.time_step = 60.0;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  start_network_computation(h.net);
  const double a = M_PI * d * d / 4.0;
  const double expected = test::bisect_root(
      [&](double q) {
        const double v = q / a;
        return test::reference_friction_factor(e / d, v * d / 1e-6) * l / d * v * v / 19.62 -
               (h1 - h2);
      },
      1e-6, 2.0);
  EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), expected, 0.0, 1e-9));
  // The frozen settings are given back.
  EXPECT_FALSE(h.net.chamber(1).volume_constant);
  EXPECT_FALSE(h.net.static_run);
  EXPECT_EQ(h.net.time_step, 60.0);
  EXPECT_EQ(h.net.end_time, 0.0);
}

// A pipe between two fixed-head reservoirs started at rest: the head difference drives its
// discharge (Colebrook-White, or Hazen-Williams: 10.67 L Q^1.852 / (C^1.852 D^4.8704) =
// H1 - H2), and reservoirs at one head leave it at rest.
TEST_F(NetworkProblem, APipeBetweenTwoReservoirsStartedAtRestCarriesItsDischarge) {
  struct CASE {
    int32_t law;
    double roughness, h2, start;
  };
  const double d = 0.3, l = 1000.0, h1 = 20.0;
  const CASE cases[] = {
      {2, 1e-4, 5.0, 0.0}, {8, 120.0, 5.0, 0.0}, {8, 120.0, 5.0, 0.05}, {8, 120.0, 20.0, 0.0}};
  for (const bool sparse : {false, true}) {
    for (const CASE& k : cases) {
      NETWORK_CASE c;
      c.stores = {{0.0, h1}, {0.0, k.h2}};
      c.links = {{1, 2, d, l, k.roughness, k.law, k.start}};
      NETWORK_HOLDER h;
      test::build_case(h, c);
      h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
      start_network_computation(h.net);
      const double a = M_PI * d * d / 4.0;
      double expected = 0.0;
      if (k.h2 < h1 && k.law == 2) {
        expected = test::bisect_root(
            [&](double q) {
              const double v = q / a;
              return test::reference_friction_factor(k.roughness / d, v * d / 1e-6) * l / d * v *
                         v / 19.62 -
                     (h1 - k.h2);
            },
            1e-6, 2.0);
      } else if (k.h2 < h1) {
        expected =
            std::pow((h1 - k.h2) * std::pow(k.roughness, 1.852) * std::pow(d, 4.8704) / (10.67 * l),
                     1.0 / 1.852);
      }
      EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), expected, 0.0, 1e-9))
          << "law " << k.law << ", H2 " << k.h2 << ", start " << k.start
          << (sparse ? " (sparse): " : " (dense): ") << h.net.pipes(1).discharge(1) << " against "
          << expected;
    }
  }
}

// Runs the case with epanet-js; false (the test skips) when it is not installed. Installed and
// failing, the test fails.
bool epanet(const NETWORK_CASE& c, test::EPANET_RESULT& r, std::string& why) {
  why = test::epanet_unavailable();
  if (!why.empty()) return false;
  if (!test::run_epanet(test::epanet_input(c), test::temp_dir().string(), r)) {
    why = "epanet-js did not run";
    ADD_FAILURE() << why;
    return false;
  }
  return true;
}

double head_of(NETWORK_BERNOULLI& net, int32_t k) {
  return net.chamber(k).head(1) - test::atmospheric_head;
}

TEST_F(NetworkProblem, PumpReachesEpanetsOperatingPoint) {
  NETWORK_CASE c;
  c.stores = {{0.0, 10.0}, {0.0, 25.0}};
  c.junctions = {{0.0, 0.0, 30.0}};
  // A short wide pipe: its loss of a few millimetres keeps the two tools' Hazen-Williams constants
  // from moving the operating point by more than 1e-6 of its discharge.
  c.links = {{3, 2, 0.6, 20.0, 120.0, 8, 0.04}};
  c.pumps = {{1, 3, 20.0, 0.05, 0.05}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  start_network_computation(h.net);
  // The operating point of the law with this toolkit's Hazen-Williams loss, by bisection.
  const double exact = test::bisect_root(
      [](double q) {
        return 4.0 / 3.0 * 20.0 - 20.0 / 3.0 * std::pow(q / 0.05, 2.0) - 15.0 -
               10.67 * 20.0 * std::pow(q, 1.852) / (std::pow(120.0, 1.852) * std::pow(0.6, 4.8704));
      },
      0.01, 0.2);
  EXPECT_TRUE(test::close(h.net.pumps(1).discharge(1), exact, 0.0, 1e-12));
  test::EPANET_RESULT r;
  std::string why;
  if (!epanet(c, r, why)) GTEST_SKIP() << why;
  EXPECT_TRUE(test::close(h.net.pumps(1).discharge(1), r.flows.at("U1"), 0.0, 1e-6));
  EXPECT_TRUE(test::close(h.net.pipes(1).discharge(1), r.flows.at("P1"), 0.0, 1e-6));
  EXPECT_TRUE(test::close(head_of(h.net, 3), r.heads.at("J1"), 1e-3, 0.0));
}

TEST(NetworkThreeLoopEpanet, HeadsAndFlowsMatchEpanet) {
  install_network_run_operations();
  const NETWORK_CASE c = test::three_loop_case();
  NETWORK_HOLDER h;
  test::build_case(h, c);
  start_network_computation(h.net);
  test::EPANET_RESULT r;
  std::string why;
  if (!epanet(c, r, why)) GTEST_SKIP() << why;
  for (int32_t k = 3; k <= h.net.chamber_count; ++k) {
    const std::string id = test::epanet_node(c, k);
    EXPECT_TRUE(test::close(head_of(h.net, k), r.heads.at(id), 1e-3, 0.0)) << id;
  }
  for (int32_t i = 1; i <= h.net.pipe_count; ++i) {
    const std::string id = "P" + std::to_string(i);
    EXPECT_TRUE(test::close(h.net.pipes(i).discharge(1), r.flows.at(id), 1e-5, 0.0)) << id;
  }
  // The case stays within the loss bound that makes the two constants agree to 1e-3 m.
  for (int32_t k = 3; k <= h.net.chamber_count; ++k) EXPECT_GT(head_of(h.net, k), 38.0);
}

}  // namespace
}  // namespace nolt
