#include "network_studies/sensors/modified_chambers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "numerics/friction/friction_factors.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr double g = 9.81;
constexpr double atmospheric_head = 10.326197757390418;  // 101300 / (9.81 x 1000)

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ModifiedChambers : public ::testing::Test {
 protected:
  void SetUp() override {
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
  }
  void TearDown() override { problem_list().clear_list_of_problems(); }
};

// Head loss (m) of a pipe of the test network (0.05 m, 100 m, roughness 0.01) carrying q
// steadily: Darcy-Weisbach with the Colebrook factor of the landed friction laws.
double steady_loss(double q) {
  const double d = 0.05, l = 100.0, a = std::numbers::pi * d * d / 4.0, v = q / a;
  const double lambda = friction_factor_colebrook(0.01 / d, q * d / (a * 1e-6));
  return lambda * l / d * v * v / (2.0 * g);
}

// The inertia of a pipe of the test network whose discharge rises from 0 to q over one step.
double start_inertia(double q) {
  const double d = 0.05, a = std::numbers::pi * d * d / 4.0;
  return 100.0 * q / (360.0 * g * a);
}

// The junction demands are data of the first solve: junction 2 draws 0.2 x 2e-5 + 0.5 x 4e-5 +
// 0.3 x 1e-5, junction 3 0.6 x 2e-5 + 0.2 x 4e-5 + 0.2 x 1e-5 (m3/s). The reservoir (2 m2,
// 1.5 m of water at the start) loses their sum every step; the sensor on junction 3 records
// its head, the reservoir's head less the losses of pipes 1 and 3, and the one on the
// reservoir its volume.
TEST_F(ModifiedChambers, BuiltInNetworkSensorsRecordTheFirstSolve) {
  std::array<CONSTANCE, 3> exchanges;
  NETWORK_BERNOULLI network;
  build_modified_chambers_test_network(network, exchanges);
  {
    ConsoleCapture quiet;
    ::testing::internal::CaptureStdout();
    run_modified_chambers_test_network(network, exchanges);
    const std::string report = ::testing::internal::GetCapturedStdout();
    // Only the second solve prints the optimiser's report.
    EXPECT_EQ(count_of(report, "EXIT:"), 1u) << report;
  }
  const double q2 = 0.2 * 2e-5 + 0.5 * 4e-5 + 0.3 * 1e-5;
  const double q3 = 0.6 * 2e-5 + 0.2 * 4e-5 + 0.2 * 1e-5;
  const double q1 = q2 + q3;
  ASSERT_EQ(network.chamber(1).output_table.size(), 1);
  ASSERT_EQ(network.chamber(3).output_table.size(), 1);
  EXPECT_EQ(network.chamber(2).output_table.size(), 0);
  const TABULAR_VALUES& reservoir = network.chamber(1).output_table(1);
  const TABULAR_VALUES& junction = network.chamber(3).output_table(1);
  ASSERT_EQ(reservoir.row_count, 20);
  ASSERT_EQ(junction.row_count, 20);
  for (int32_t l = 1; l <= 20; ++l) {
    const double volume = 3.0 - l * q1 * 360.0;
    double head = atmospheric_head + volume / 2.0 - steady_loss(q1) - steady_loss(q3);
    if (l == 1) head -= start_inertia(q1) + start_inertia(q3);
    EXPECT_EQ(reservoir.values(l, 1), 360.0 * l);
    EXPECT_EQ(junction.values(l, 1), 360.0 * l);
    EXPECT_TRUE(test::close(reservoir.values(l, 2), volume, 1e-9, 0.0)) << l;
    EXPECT_TRUE(test::close(junction.values(l, 2), head, 1e-6, 0.0)) << l;
  }
  // The second solve ran with the exchange factors of junctions 2 and 3 as unknowns.
  EXPECT_EQ(network.chamber(2).demand_unknown_mode, 1);
  EXPECT_EQ(network.chamber(3).demand_unknown_mode, 1);
  EXPECT_EQ(network.chamber(4).demand_unknown_mode, 0);
  EXPECT_EQ(problem_list().count, 0);
}

// The modified chambers of a named network: each slot of side 2 of a named chamber takes one
// factor u + 0.5 per naming, exchange and pipe slots keep theirs, and P(k) is the last chamber
// bearing name k (-1 for a name no chamber bears).
TEST_F(ModifiedChambers, NamedChambersScaleTheirSide2SlotsOnceForEachNaming) {
  std::array<CONSTANCE, 3> exchanges;
  NETWORK_BERNOULLI network;
  build_modified_chambers_test_network(network, exchanges);
  const char* names[4] = {"R", "A", "B", "B"};
  const std::vector<std::vector<int32_t>> kinds{{1}, {2, 0, 0, 0}, {1, 0, 0, 0}, {1, 2, 2}};
  for (int32_t i = 1; i <= 4; ++i) {
    CHAMBER& c = network.chamber(i);
    c.name = names[i - 1];
    for (int32_t j = 1; j <= c.link_count; ++j) {
      c.link_kind(j) = kinds[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
      if (c.link_kind(j) != 0) c.exchange_base(j) = 2.0;
    }
  }
  // The minimal standard draws after state 1, formed apart from the generator.
  std::vector<double> factor;
  int64_t x = 1;
  for (int k = 0; k < 4; ++k) {
    x = x * 48271 % 2147483647;
    factor.push_back(static_cast<double>(static_cast<float>(x) * (1.0f / 2147483647.0f)) + 0.5);
  }
  set_minimal_standard_state(1);
  const std::vector<int32_t> positions =
      scale_modified_chamber_slots(network, {"A", "B", "Z", "A"});
  EXPECT_EQ(positions, (std::vector<int32_t>{2, 4, -1, 2}));
  EXPECT_EQ(minimal_standard_state(), static_cast<int32_t>(x));
  struct SLOT {
    int32_t chamber, slot;
    double value;
  };
  const SLOT slots[] = {
      {1, 1, 2.0},                           // not named
      {2, 1, 2.0 * factor[0] * factor[1]},  // named twice
      {2, 2, 0.2}, {2, 3, 0.5}, {2, 4, 0.3},  // exchange slots
      {3, 1, 2.0}, {3, 2, 0.6},               // named, no slot of side 2
      {4, 1, 2.0}, {4, 2, 2.0 * factor[2]}, {4, 3, 2.0 * factor[3]},
  };
  for (const SLOT& c : slots) {
    EXPECT_EQ(network.chamber(c.chamber).exchange_base(c.slot), c.value)
        << c.chamber << " " << c.slot;
  }
}

// The draw of a scaled slot is the new state of the generator over 2^31 - 1 in single
// precision, capped at 1 - 2^-23: the states just below 2^31 - 1 give 1.5 - 2^-23, not the
// generator's 1.5 - 2^-24. Each case is the state before the draw and the new state.
TEST_F(ModifiedChambers, ScaleFactorIsCappedBelowOneAndAHalf) {
  struct CASE {
    int32_t state, next;
    double factor;
  };
  const CASE cases[] = {
      {247665088, 2147483646, 1.5 - 0x1p-23},   // top of the sequence, rounds to 1.0f
      {1144188683, 2147483547, 1.5 - 0x1p-23},  // rounds to 1 - 2^-24
      {140893719, 2147483447, 1.5 - 0x1p-23},   // rounds to the cap itself
      {1, 48271, static_cast<double>(48271.0f * 0x1p-31f) + 0.5},
  };
  for (const CASE& c : cases) {
    std::array<CONSTANCE, 3> exchanges;
    NETWORK_BERNOULLI network;
    build_modified_chambers_test_network(network, exchanges);
    CHAMBER& chamber = network.chamber(4);
    chamber.name = "M";
    for (int32_t j = 1; j <= chamber.link_count; ++j) chamber.link_kind(j) = j == 1 ? 2 : 1;
    chamber.exchange_base(1) = 1.0;
    set_minimal_standard_state(c.state);
    scale_modified_chamber_slots(network, {"M"});
    EXPECT_EQ(minimal_standard_state(), c.next) << c.state;
    EXPECT_EQ(chamber.exchange_base(1), c.factor) << c.state;
  }
}

// Without "Special network name" the study solves the built-in network and leaves the problem
// list empty; the named keys are not read, so a count larger than the network is no fault.
TEST_F(ModifiedChambers, StudyWithoutNetworkNameSolvesTheBuiltInNetwork) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("General");
  p.add_parameter_to_group("50", std::string("Number of placed sensors"));
  ::testing::internal::CaptureStdout();
  {
    ConsoleCapture quiet;
    run_modified_chambers_sensors_study(p);
  }
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(report.find("EXIT: Optimal Solution Found"), std::string::npos) << report;
  EXPECT_EQ(problem_list().count, 0);
}

// The fixture network (two reservoirs, three junctions, five pipes, no pump) with or without
// the parameter that gives it its optimisation problem.
void copy_named_network(const std::string& folder, bool with_problem) {
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", folder,
           fs::copy_options::recursive);
  if (with_problem) {
    std::ofstream(folder + "/General_Network.param", std::ios::app)
        << "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\n";
  }
}

TEST_F(ModifiedChambers, NamedNetworkStops) {
  copy_named_network("Plain", false);
  copy_named_network("Solved", true);
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string message;
  };
  const CASE cases[] = {
      {{{"Special network name", "Plain"}},
       "The network \"Plain\" of \"Special network name\" brings no optimisation problem: its "
       "parameter file does not set \"Associated_Opt_Problem\" to 1"},
      {{{"Special network name", "Solved"}, {"Number of modified chambers", "6"}},
       "The key \"Number of modified chambers\" is 6, more than the 5 chambers of the network"},
      {{{"Special network name", "Solved"}, {"Number of placed sensors", "9"}},
       "The key \"Number of placed sensors\" is 9, more than the 5 chambers of the network"}};
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.add_group("General");
    for (const auto& [k, v] : c.keys) p.add_parameter_to_group(v, k);
    ConsoleCapture quiet;
    ::testing::internal::CaptureStdout();
    std::string message;
    try {
      run_modified_chambers_sensors_study(p);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(problem_list().count, 0);
  }
}

// A network without pump has no slot of side 2: naming all its chambers draws no factor, and
// their sensors are attached; the three solves leave the problem list empty.
TEST_F(ModifiedChambers, NamedNetworkWithoutPumpSlotsDrawsNothing) {
  copy_named_network("Solved", true);
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("General");
  p.add_parameter_to_group("Solved", std::string("Special network name"));
  p.add_parameter_to_group("5", std::string("Number of modified chambers"));
  p.add_parameter_to_group("2", std::string("Number of placed sensors"));
  const int32_t state = minimal_standard_state();
  ConsoleCapture quiet;
  ::testing::internal::CaptureStdout();
  run_modified_chambers_sensors_study(p);
  const std::string report = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(minimal_standard_state(), state);
  EXPECT_EQ(problem_list().count, 0);
  // The second and third solves print the optimiser's report, the first is quiet.
  EXPECT_EQ(count_of(report, "EXIT:"), 2u) << report;
}

}  // namespace
}  // namespace nolt
