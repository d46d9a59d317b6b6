// Pumps in the Newton loop's steady state against EPANET 2 (the npm package epanet-js): a
// pump never delivers against its direction, whatever its law. It closes, as a check valve on
// its delivery would, when the lift exceeds its shut-off head, and a start from a reverse
// discharge, or from rest, still reaches the forward operating point. The same law is given as a power law,
// a cubic and polynomials of the relative discharge (each an even function of the discharge
// as written, with a second root at a reverse discharge). A pump without a characteristic (as
// a network directory without pump curve files leaves it) adds no head: it passes forward flow
// without loss and closes against reverse flow, as EPANET's check-valve pipe of no loss does.
//
// The cases and EPANET's reference values are those of network_pump_cases.hpp; those of the
// pumps without a characteristic were computed the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/links/colebrook_reference.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_pump_cases.hpp"
#include "network_reference_state.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::LAW;
using test::NETWORK_CASE;
using test::NETWORK_HOLDER;
using test::PUMP_CASE;
using test::laws;
using test::pump_case;
using test::pump_cases;
using test::pipe;

void solve_with_laws(const NETWORK_CASE& c, bool sparse, const LAW& law, NETWORK_HOLDER& h) {
  test::build_case(h, c);
  for (size_t i = 0; i < c.pumps.size(); ++i) {
    law.give(h.net.pumps(static_cast<int32_t>(i) + 1), c.pumps[i]);
  }
  h.net.use_sparse_solver = h.net.use_direct_sparse_solver = sparse;
  start_network_computation(h.net);
}

TEST(NetworkPumps, NeverBackwards) {
  install_network_run_operations();
  for (const bool sparse : {false, true}) {
    for (const LAW& law : laws()) {
      for (const PUMP_CASE& k : pump_cases()) {
        NETWORK_HOLDER h;
        solve_with_laws(k.network, sparse, law, h);
        const std::string what = k.name + ", " + law.name + (sparse ? " (sparse)" : " (dense)");
        test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
      }
    }
  }
}

// A pump as the initialiser leaves it without a curve table or coefficients (the polynomial
// form without terms). EPANET's references give each pump as a check-valve pipe of 1 mm and
// 100 m diameter (its loss below 1e-6 m).
TEST(NetworkPumps, WithoutACharacteristicAddNoHeadAndNeverRunBackwards) {
  install_network_run_operations();
  const LAW none{"no characteristic", [](PUMP_LINEAR& p, const NETWORK_CASE::PUMP&) {
                   p.curve_type = 4;
                   p.head_coefficients.deallocate();
                   p.head_coefficient_count = 0;
                 }};
  std::vector<PUMP_CASE> cases;
  {
    // R1 (30 m) -> U1 -> J1 -> P1 -> R2 (25 m): the pump passes the pipe's flow; J1 holds R1's
    // head.
    NETWORK_CASE c;
    c.stores = {{0.0, 30.0}, {0.0, 25.0}};
    c.junctions = {{0.0, 0.0, 28.0}};
    c.links = {pipe(3, 2, 200.0, 0.5)};
    c.pumps = {{1, 3, 20.0, 0.05, 0.5}};
    cases.push_back({"pushed forward", c, {{"J1", 29.999999310}},
                     {{"P1", 1.1863731987}, {"U1", 1.1863731991}}});
  }
  {
    // R1 (10 m) -> U1 -> J1 -> P1 -> R2 (25 m), started at a reverse discharge: closed, J1
    // holds R2's head.
    PUMP_CASE k = pump_case("reverse start");
    k.name = "against a lift";
    k.heads = {{"J1", 25.0}};
    k.flows = {{"P1", 0.0}, {"U1", 0.0}};
    cases.push_back(k);
  }
  {
    // The loop of pump_cases(): both pumps close against its head; R2 alone feeds J3.
    PUMP_CASE k = pump_case("loop with a closed pump");
    k.name = "in a loop";
    k.heads = {{"J1", 49.457245473}, {"J2", 49.457245473}, {"J3", 49.457245473},
               {"J4", 49.457245473}};
    k.flows = {{"P1", 2.831e-7}, {"P2", 2.836e-7}, {"P3", 0.1500000731}, {"P4", -3.564e-7},
               {"P5", -3.201e-7}, {"U1", 0.0}, {"U2", 0.0}};
    cases.push_back(k);
  }
  for (const bool sparse : {false, true}) {
    for (const PUMP_CASE& k : cases) {
      NETWORK_HOLDER h;
      solve_with_laws(k.network, sparse, none, h);
      const std::string what = k.name + (sparse ? " (sparse)" : " (dense)");
      test::expect_reference_state(h.net, k.network, k.heads, k.flows, 1e-3, 1e-5, what, true);
      for (const PUMP_LINEAR& u : h.net.pumps) {
        EXPECT_EQ(u.check_closed, k.flows.at(u.name) == 0.0) << what << " " << u.name;
      }
    }
  }
}

// Pumps side by side on steep laws H = H0 - B q^C (C up to 12, as curves fitted to three
// points give them), between R1 and R2 through two pipes: R1 -P1-> J1 =U1,U2=> J2 -P2-> R2,
// J2 drawing a demand that changes by period. The pumps share their head difference, so the
// state is the root of one equation in the total pump discharge Q: the head the lift and the
// pipes' Hazen-Williams losses ask at Q, at which the two laws, inverted, must pass Q. It is
// found by bisection apart from the toolkit's code, every period.
struct STEEP_LAW {
  double h0, b, exponent;  // m, m / (m3/s)^C
  // The discharge at head difference dh, 0 at and above the shut-off head.
  double discharge(double dh) const {
    return dh >= h0 ? 0.0 : std::pow((h0 - dh) / b, 1.0 / exponent);
  }
};

// The law of exponent c through (0, h0) and (q_design, h_design).
// The law of exponent c through (0, h0) and (0.26813, h0 - 15.97), in m3/s and m.
STEEP_LAW steep_law(double c, double h0) { return {h0, 15.97 / std::pow(0.26813, c), c}; }

// An exponent below 0 in the cases' table: the law through (0, 60.96) (0.26813, 44.99)
// (0.29968, 18.29), whose exponent C solves (0.26813 / 0.29968)^C = 15.97 / 42.67.
constexpr double through_the_points = -1.0;
STEEP_LAW law_through_the_points() {
  const double c = test::bisect_root(
      [](double e) { return std::pow(0.26813 / 0.29968, e) - 15.97 / 42.67; }, 1.0, 20.0);
  return steep_law(c, 60.96);
}

double hazen_williams_loss(double q, double length, double c, double d) {
  return (q < 0.0 ? -1.0 : 1.0) * 10.67 * length * std::pow(std::fabs(q), 1.852) /
         (std::pow(c, 1.852) * std::pow(d, 4.8704));
}

// The example directory with its pump PU1 on the curve (0, 20) (30, 16) (33.5, 8) (m3/h and
// m, an exponent near 10), and with a second pump PU2 on the same ends and the same curve
// when `pair`; without it, PU1 has the curve of the two together, every discharge doubled.
std::string example_with_steep_pumps(bool pair) {
  namespace fs = std::filesystem;
  const std::string dir =
      (test::temp_dir() / (pair ? "steep_pair" : "steep_single")).string() + "/";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  test::write_file(dir + "Network_Vectors/PU1.pcrv",
                   pair ? "3\n0 20\n30 16\n33.5 8\n" : "3\n0 20\n60 16\n67 8\n");
  if (pair) {
    std::string vectors = test::read_file(dir + "Network_Vectors.vecz");
    const std::string zone = "pumps\n1\n";
    const size_t at = vectors.find(zone);
    EXPECT_NE(at, std::string::npos);
    std::string pump = vectors.substr(at + zone.size());
    std::string second = pump;
    second.replace(second.find("PU1"), 3, "PU2");
    test::write_file(dir + "Network_Vectors.vecz",
                     vectors.substr(0, at) + "pumps\n2\n" + pump + second);
    const std::string curves = test::read_file(dir + "Network_Vectors/Pump_Curve.S");
    test::write_file(dir + "Network_Vectors/Pump_Curve.S", curves + "2,2,PU1.pcrv\n");
  }
  return dir;
}

TEST(NetworkPumps, SteepPumpsSideBySide) {
  install_network_run_operations();
  {
    // The pair runs every period as the one pump of twice its discharge: the same heads, and
    // each pump half that pump's discharge.
    NETWORK_BERNOULLI pair, single;
    ConsoleCapture capture;
    std::string pair_dir = example_with_steep_pumps(true);
    std::string single_dir = example_with_steep_pumps(false);
    try {
      import_pipe_network(pair, pair_dir);
      run_network_simulation(pair);
      import_pipe_network(single, single_dir);
      run_network_simulation(single);
    } catch (const ProcessStop& e) {
      FAIL() << "the example with two steep pumps: " << e.what();
    }
    ASSERT_EQ(pair.pump_count, 2);
    ASSERT_EQ(single.pump_count, 1);
    ASSERT_EQ(pair.used_step_count, single.used_step_count);
    for (int32_t s = 1; s <= pair.used_step_count; ++s) {
      const double q = single.pumps(1).discharge(s);
      EXPECT_GT(q, 1e-3) << "period " << s;
      for (int32_t u = 1; u <= 2; ++u) {
        EXPECT_TRUE(test::close(pair.pumps(u).discharge(s), 0.5 * q, 0.0, 1e-5))
            << "period " << s << ", PU" << u;
      }
      std::map<std::string, double> heads;
      for (int32_t k = 1; k <= single.chamber_count; ++k) {
        heads[single.chamber(k).name] = single.chamber(k).head(s);
      }
      for (int32_t k = 1; k <= pair.chamber_count; ++k) {
        const CHAMBER& c = pair.chamber(k);
        ASSERT_TRUE(heads.count(c.name)) << c.name;
        EXPECT_TRUE(test::close(c.head(s), heads.at(c.name), 1e-3, 0.0))
            << "period " << s << ", " << c.name;
      }
    }
  }
  install_network_run_operations();
  constexpr double h1 = 100.0, h2 = 140.0, length = 50.0, roughness = 130.0;
  const std::vector<double> pattern = {1.0, 0.2, 2.5, 0.0, 1.4};
  struct PAIR {
    double first, second;      // the exponents
    double demand;             // m3/s at J2 before its pattern
    double second_h0 = 60.96;  // m, the second pump's shut-off head
  };
  // The curve (0, 60.96) (268.13, 44.99) (299.68, 18.29) in l/s and m (an exponent of 8.83)
  // twice, which pumps 276.5 l/s each straight from R1 to R2 and 275.7 l/s through these
  // pipes; a mixed pair; a pair that fits 7.6; a steep pump beside one too weak for the lift,
  // which closes.
  std::vector<PAIR> pairs = {
      {through_the_points, through_the_points, 0.0}, {5.1, 8.8, 0.05}, {7.6, 7.6, 0.1}, {8.8, 8.8, 0.1, 38.0}};
  for (int32_t c = 1; c <= 12; ++c) pairs.push_back({double(c), double(c), 0.1});
  for (int32_t c = 1; c <= 11; ++c) pairs.push_back({double(c), double(c + 1), 0.1});
  pairs.push_back({1.0, 12.0, 0.1});
  const int32_t periods = static_cast<int32_t>(pattern.size());
  // Started at rest, as a run's first period starts, and from a discharge near the design's.
  for (const double start : {0.0, 0.25}) {
    for (const bool sparse : {false, true}) {
      for (const PAIR& k : pairs) {
        const auto law = [](double c, double h0) {
          return c == through_the_points ? law_through_the_points() : steep_law(c, h0);
        };
        const STEEP_LAW laws[2] = {law(k.first, 60.96), law(k.second, k.second_h0)};
        NETWORK_CASE c;
        c.stores = {{0.0, h1}, {0.0, h2}};
        c.junctions = {{0.0, 0.0, 100.0}, {0.0, k.demand, 140.0}};
        c.junctions[1].pattern = pattern;
        c.links = {{1, 3, test::matched_diameter, length, roughness, 8, 0.5},
                   {4, 2, test::matched_diameter, length, roughness, 8, 0.5}};
        for (const STEEP_LAW& l : laws) {
          NETWORK_CASE::PUMP u;
          u.from = 3;
          u.to = 4;
          u.discharge = start;
          const double q_max = 0.29968;
          u.curve = {{0.0, l.h0},
                     {0.26813, l.h0 - l.b * std::pow(0.26813, l.exponent)},
                     {q_max, l.h0 - l.b * std::pow(q_max, l.exponent)}};
          c.pumps.push_back(u);
        }
        c.periods = periods;
        c.time_step = 3600.0;
        NETWORK_HOLDER h;
        test::build_case(h, c);
        NETWORK_BERNOULLI& net = h.net;
        net.use_sparse_solver = net.use_direct_sparse_solver = sparse;
        net.end_time = periods * c.time_step - 1.0;
        const std::string what = "exponents " + std::to_string(k.first) + " and " +
                                 std::to_string(k.second) + (sparse ? " (sparse)" : " (dense)") +
                                 ", started at " + std::to_string(start);
        try {
          iterate_network_time_steps(net);
        } catch (const ProcessStop& e) {
          ADD_FAILURE() << what << ": " << e.what();
          continue;
        }
        for (int32_t p = 1; p <= periods; ++p) {
          const double d = k.demand * pattern[size_t(p) % pattern.size()];
          // The head difference the pumps give at their total discharge q.
          const auto lift = [&](double q) {
            return h2 + hazen_williams_loss(q - d, length, roughness, test::matched_diameter) -
                   (h1 - hazen_williams_loss(q, length, roughness, test::matched_diameter));
          };
          const double total = test::bisect_root(
              [&](double q) { return laws[0].discharge(lift(q)) + laws[1].discharge(lift(q)) - q; },
              0.0, 2.0);
          const double dh = lift(total);
          const std::string at = what + ", period " + std::to_string(p);
          for (int32_t u = 1; u <= 2; ++u) {
            EXPECT_TRUE(
                test::close(net.pumps(u).discharge(p), laws[u - 1].discharge(dh), 0.0, 1e-5))
                << at << ", U" << u << ": " << net.pumps(u).discharge(p) << " against "
                << laws[u - 1].discharge(dh);
          }
          const double j1 =
              h1 - hazen_williams_loss(total, length, roughness, test::matched_diameter);
          EXPECT_TRUE(test::close(net.chamber(3).head(p) - test::atmospheric_head, j1, 1e-3, 0.0))
              << at << ", J1";
          EXPECT_TRUE(
              test::close(net.chamber(4).head(p) - test::atmospheric_head, j1 + dh, 1e-3, 0.0))
              << at << ", J2";
        }
      }
    }
  }
}

}  // namespace
}  // namespace nolt
