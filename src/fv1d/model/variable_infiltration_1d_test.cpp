// The variable infiltration zones' laws against their formulas, their stage-weighted volume
// record and hydrograph file; the bed-level sign change; the last-node area adjustment.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/text/text.hpp"

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "fv1d/physics/border_1d_pure_water.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::unique_ptr<NETWORK_1D_FV_PW> small_channel(const std::string& tag) {
  return test::initialised_channel<NETWORK_1D_FV_PW>(tag, 5, 100.0, 0.001,
                                                     [](double) { return 1.0; }, 1, 1.0);
}

VARIABLE_INFILTRATION_ZONE_1D zone_on(NETWORK_1D_FV_PW& network, NODE_1D_FV& node, int8_t law,
                                      double c1, double c2, double c3) {
  VARIABLE_INFILTRATION_ZONE_1D zone;
  zone.network = &network;
  zone.node_count = 1;
  zone.nodes.allocate(1);
  zone.nodes(1) = &node;
  zone.law = law;
  zone.coefficients.allocate(3);
  zone.coefficients(1) = c1;
  zone.coefficients(2) = c2;
  zone.coefficients(3) = c3;
  zone.init_zone_volumes_1d();
  return zone;
}

TEST(VariableInfiltration1d, LawsAgainstFormulas) {
  auto network = small_channel("varinf_laws");
  NODE_1D_FV& node = *network->nodes(3);
  network->time_step = 2.0;
  struct Case {
    const char* what;
    int8_t law;
    double c1, c2, c3;
    double z, h, q, width, length;
    bool computed;
    double expected;
  };
  // Curve number 75: S = 0.0847 m, the initial abstraction 0.2 S = 1.7 cm.
  const double s = (1.0 / 75.0 - 0.01) * 25.4;
  const std::vector<Case> cases = {
      {"law 1 at the level c1", 1, 11.0, 0.4, 3.0, 10.0, 1.0, 5.0, 8.0, 20.0, true, 0.4},
      {"law 1 above c1", 1, 11.0, 0.4, 3.0, 10.0, 1.5, 5.0, 8.0, 20.0, true, 0.4 + 3.0 * 0.25},
      {"law 1 below c1", 1, 11.0, 0.4, 3.0, 10.0, 0.5, 5.0, 8.0, 20.0, true, 0.4 + 3.0 * 0.25},
      {"law 2 at the crest", 2, 11.0, 0.4, 0.0, 10.0, 1.0, 5.0, 8.0, 20.0, true, 0.0},
      {"law 2 below the crest", 2, 11.0, 0.4, 0.0, 10.0, 0.7, 5.0, 8.0, 20.0, true, 0.0},
      {"law 2 on a node not computed", 2, 11.0, 0.4, 0.0, 10.0, 1.2, 50.0, 8.0, 20.0, false, 0.0},
      {"law 2 overflow", 2, 11.0, 0.4, 0.0, 10.0, 1.2, 50.0, 8.0, 20.0, true,
       -0.4 * std::sqrt(19.62 * 0.2 * 0.2 * 0.2)},
      {"law 2 capped", 2, 11.0, 0.4, 0.0, 10.0, 2.0, 5.0, 8.0, 20.0, true, -0.99 * 5.0 / 20.0},
      {"law 3", 3, 0.01, 0.0, 0.0, 10.0, 1.5, 5.0, 8.0, 20.0, true, -(0.01 * 1.5 * 8.0 / 2.0)},
      {"law 4", 4, 75.0, 0.0, 0.0, 10.0, 1.5, 5.0, 8.0, 20.0, true,
       -((1.5 - (1.5 - 0.2 * s) * (1.5 - 0.2 * s) / (1.5 + 0.8 * s)) / 86400.0 * 8.0)},
      // At and below the initial abstraction the whole depth infiltrates, none at no depth
      // (the runoff formula gave a gain there: +0.05 S W / 86400 on a dry node).
      {"law 4 at the initial abstraction", 4, 75.0, 0.0, 0.0, 10.0, 0.2 * s, 5.0, 8.0, 20.0, true,
       -(0.2 * s / 86400.0 * 8.0)},
      {"law 4 below the initial abstraction", 4, 75.0, 0.0, 0.0, 10.0, 0.005, 5.0, 8.0, 20.0, true,
       -(0.005 / 86400.0 * 8.0)},
      {"law 4 at no depth", 4, 75.0, 0.0, 0.0, 10.0, 0.0, 5.0, 8.0, 20.0, true, 0.0},
      {"no such law", 5, 1.0, 1.0, 1.0, 10.0, 1.5, 5.0, 8.0, 20.0, true, -123.0},
  };
  for (const Case& c : cases) {
    node.unknowns(1).current_value = c.z;
    *node.section_values(2) = c.h;
    node.unknowns(3).current_value = c.q;
    node.top_width = c.width;
    node.length = c.length;
    node.computed = c.computed;
    node.source_terms(3) = -123.0;
    VARIABLE_INFILTRATION_ZONE_1D zone = zone_on(*network, node, c.law, c.c1, c.c2, c.c3);
    zone.compute_variable_infiltration_1d();
    EXPECT_TRUE(test::close(node.source_terms(3), c.expected, 1e-15, 1e-12)) << c.what;
  }
  // A zone without nodes changes nothing.
  node.source_terms(3) = -7.0;
  VARIABLE_INFILTRATION_ZONE_1D empty = zone_on(*network, node, 1, 0.0, 1.0, 0.0);
  empty.node_count = 0;
  empty.compute_variable_infiltration_1d();
  EXPECT_EQ(node.source_terms(3), -7.0);
}

// The quadratic law to the last bit: c3 times the squared distance to c1, plus c2, on levels
// above and below c1 (where c3 d^2 nearly cancels c2 a rounding of (c3 d) d shows most).
TEST(VariableInfiltration1d, QuadraticLawToTheLastBit) {
  auto network = small_channel("varinf_square");
  NODE_1D_FV& node = *network->nodes(3);
  network->time_step = 1.0;
  std::mt19937_64 rng(2112);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int32_t differing = 0;
  for (int32_t k = 0; k < 2000; ++k) {
    const double c1 = 5.0 + 10.0 * u(rng), c2 = 2.0 * u(rng) - 1.0, c3 = 4.0 * u(rng) - 2.0;
    const double z = 5.0 + 5.0 * u(rng), h = 3.0 * u(rng);
    node.unknowns(1).current_value = z;
    *node.section_values(2) = h;
    VARIABLE_INFILTRATION_ZONE_1D zone = zone_on(*network, node, 1, c1, c2, c3);
    zone.compute_variable_infiltration_1d();
    const double expected = c3 * std::pow(z + h - c1, 2) + c2;
    if (node.source_terms(3) != expected) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

// Two stages of weight 0.5 record dt L (q1 + q2) / 2 in one entry of time t + dt; the file
// holds the count, "t1 <tab> 0" and the mean rates of loss of the later entries.
TEST(VariableInfiltration1d, StageWeightedVolumesAndHydrograph) {
  auto network = small_channel("varinf_record");
  NODE_1D_FV& a = *network->nodes(2);
  NODE_1D_FV& b = *network->nodes(4);
  a.length = 20.0;
  b.length = 10.0;
  network->rk_coefficients.allocate(2);
  network->rk_coefficients(1) = 0.5;
  network->rk_coefficients(2) = 0.5;
  VARIABLE_INFILTRATION_ZONE_1D zone = zone_on(*network, a, 1, 0.0, 0.0, 0.0);
  zone.node_count = 2;
  zone.nodes.allocate(2);
  zone.nodes(1) = &a;
  zone.nodes(2) = &b;
  network->current_time = 0.0;
  network->time_step = 4.0;
  const auto stage = [&](int32_t k, double qa, double qb) {
    network->rk_stage = k;
    a.source_terms(3) = qa;
    b.source_terms(3) = qb;
    zone.record_zone_volume_1d();
  };
  stage(1, -1.0, 2.0);
  stage(2, -3.0, 4.0);
  network->current_time = 4.0;
  network->time_step = 2.0;
  stage(1, 0.5, 0.0);
  stage(2, 0.5, 0.0);
  ASSERT_EQ(zone.volumes.count, 3);
  const double v1 = 4.0 * 20.0 * (-1.0 - 3.0) / 2.0 + 4.0 * 10.0 * (2.0 + 4.0) / 2.0;
  const double v2 = 2.0 * 20.0 * 0.5;
  EXPECT_EQ(zone.volumes.top->time, 6.0);
  EXPECT_DOUBLE_EQ(zone.volumes.top->value, v2);
  EXPECT_DOUBLE_EQ(zone.volumes.top->previous->value, v1);

  network->nb_variable_infiltration_zones = 10;
  network->variable_infiltration_zones.allocate(10);
  for (int32_t k = 1; k <= 10; ++k) network->variable_infiltration_zones(k) = zone;
  network->write_hydrographs_1d();
  const std::string path = std::string(trim_trailing_blanks(network->simulation_path)) + "_varinf10.hyd";
  const std::string text = test::read_file(path);
  // Read back: the count, then (time, tab, value) per line.
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "           3");
  std::vector<std::pair<double, double>> rows;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    rows.emplace_back(std::stod(line.substr(0, tab)), std::stod(line.substr(tab + 1)));
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], std::make_pair(0.0, 0.0));
  EXPECT_EQ(rows[1], std::make_pair(4.0, -v1 / 4.0));
  EXPECT_EQ(rows[2], std::make_pair(6.0, -v2 / 2.0));
  EXPECT_NE(text.find("\t           0\n"), std::string::npos);

  // A node the step leaves out (fallen dry) records nothing, whatever its source says; the
  // step still has its entry.
  network->current_time = 6.0;
  b.computed = false;
  stage(1, 1.0, 5.0);
  stage(2, 1.0, 5.0);
  b.computed = true;
  ASSERT_EQ(zone.volumes.count, 4);
  EXPECT_EQ(zone.volumes.top->time, 8.0);
  EXPECT_DOUBLE_EQ(zone.volumes.top->value, 2.0 * 20.0 * 1.0);
}

// A run that does not start at time 0 opens its record at its start: the first rate is that
// of the first step, over its time step alone.
TEST(VariableInfiltration1d, ARecordOpensAtTheStartTimeOfTheRun) {
  auto network = small_channel("varinf_start");
  NODE_1D_FV& a = *network->nodes(2);
  a.length = 20.0;
  network->rk_coefficients.allocate(1);
  network->rk_coefficients(1) = 1.0;
  network->rk_stage = 1;
  for (const double start : {3600.0, -600.0}) {
    SCOPED_TRACE(start);
    VARIABLE_INFILTRATION_ZONE_1D zone = zone_on(*network, a, 1, 0.0, 0.0, 0.0);
    network->time_step = 5.0;
    for (int32_t step = 0; step < 2; ++step) {
      network->current_time = start + 5.0 * step;
      a.source_terms(3) = -0.1 * (step + 1);
      zone.record_zone_volume_1d();
    }
    ASSERT_EQ(zone.volumes.count, 3);
    const STACK_VALUE* first = zone.volumes.top->next;  // the oldest
    EXPECT_EQ(first->time, start);
    EXPECT_EQ(first->value, 0.0);
    EXPECT_EQ(first->next->time, start + 5.0);
    EXPECT_DOUBLE_EQ(first->next->value, -0.1 * 5.0 * 20.0);
    EXPECT_EQ(zone.volumes.top->time, start + 10.0);
    EXPECT_DOUBLE_EQ(zone.volumes.top->value, -0.2 * 5.0 * 20.0);
  }
  // A zone without nodes exchanges nothing, step after step: its record stays as it was
  // opened, not at the start of the last step.
  VARIABLE_INFILTRATION_ZONE_1D empty = zone_on(*network, a, 1, 0.0, 0.0, 0.0);
  empty.node_count = 0;
  network->time_step = 5.0;
  for (int32_t step = 0; step < 3; ++step) {
    network->current_time = 3600.0 + 5.0 * step;
    empty.record_zone_volume_1d();
  }
  ASSERT_EQ(empty.volumes.count, 1);
  EXPECT_EQ(empty.volumes.top->time, 0.0);
  EXPECT_EQ(empty.volumes.top->value, 0.0);
}

// A zone whose law asks for more water than its node holds (law 3 with c1 above 1: c1 times
// the node's water each step) takes what is there: a closed reach loses what the zone
// records, its areas stay finite and not below 0, on both network kinds; with c1 below 1 it
// records the law's loss.
TEST(VariableInfiltration1d, ALossTakesWhatTheNodeHolds) {
  for (const bool wet_and_dry : {false, true}) {
    for (const double c1 : {0.001, 3.0, 50.0}) {
      SCOPED_TRACE(testing::Message() << (wet_and_dry ? "wet and dry, c1 " : "pure water, c1 ") << c1);
      const std::string tag = "varinf_loss" + std::to_string(wet_and_dry) + std::to_string(c1);
      const auto depth = [](double x) { return x < 40.0 ? 0.2 : 1.0; };
      std::unique_ptr<NETWORK_1D_FV_PW> network =
          wet_and_dry ? std::unique_ptr<NETWORK_1D_FV_PW>(
                            test::initialised_channel<NETWORK_1D_FV_PW_WETANDDRY>(tag, 5, 100.0, 0.0, depth, 99, 0.0))
                      : test::initialised_channel<NETWORK_1D_FV_PW>(tag, 5, 100.0, 0.0, depth, 99, 0.0);
      NODE_1D_FV& node = *network->nodes(1);
      network->variable_infiltration_zones.allocate(1);
      network->variable_infiltration_zones(1) = zone_on(*network, node, 3, c1, 0.0, 0.0);
      network->nb_variable_infiltration_zones = 1;
      const auto volume = [&] {
        double v = 0.0;
        for (int32_t i = 1; i <= network->node_count; ++i)
          v += network->nodes(i)->unknowns(2).start_value * network->nodes(i)->length;
        return v;
      };
      const double start = volume();
      network->end_time = 30.0;
      {
        ConsoleCapture quiet;
        network->compute_model_1d_fv();
      }
      EXPECT_EQ(network->current_time, 30.0);
      for (int32_t i = 1; i <= network->node_count; ++i) {
        const double a = network->nodes(i)->unknowns(2).start_value;
        EXPECT_TRUE(std::isfinite(a) && std::isfinite(network->nodes(i)->unknowns(3).start_value)) << i;
        EXPECT_GE(a, 0.0) << i;
      }
      // One record a step, after the start's record of 0 (the records form a ring).
      const STACK& volumes = network->variable_infiltration_zones(1).volumes;
      double recorded = 0.0;
      const STACK_VALUE* e = volumes.top;
      for (int32_t k = 1; k <= volumes.count; ++k, e = e->previous) recorded += e->value;
      EXPECT_LT(recorded, 0.0);
      EXPECT_GE(recorded, -start);
      EXPECT_NEAR(volume(), start + recorded, 1e-9 * start);
    }
  }
}

// The rows of a zone's hydrograph file: (time, rate of loss) after the count line.
std::vector<std::pair<double, double>> hydrograph_rows(const std::string& path) {
  std::istringstream in(test::read_file(path));
  std::string line;
  std::getline(in, line);
  const int32_t count = std::stoi(line);
  std::vector<std::pair<double, double>> rows;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) break;
    rows.emplace_back(std::stod(line.substr(0, tab)), std::stod(line.substr(tab + 1)));
  }
  EXPECT_EQ(rows.size(), static_cast<size_t>(count)) << path;
  return rows;
}

// A run's hydrograph is the run's own: a zone bringing a constant 2 m3/s into a closed
// channel is written from the run's start (0, 0) to its end, each later row a rate of loss of
// -2 over a span above 0, whatever set the time back to 0 before the run: the steady state's
// pseudo-time steps, an earlier run of the same instance that a launcher starts again, or an
// outside driver's start at time 0 after its steady state.
TEST(VariableInfiltration1d, ARunsHydrographStartsAtTheRunsStart) {
  struct Case {
    const char* what;
    void (*before_run)(NETWORK_1D_FV_PW&);
  };
  const std::vector<Case> cases = {
      {"steady state, then the run",
       [](NETWORK_1D_FV_PW& n) {
         DYNAMIC_LIST_OF_GROUP s = test::driver_settings(2, 0, 0, 1e-6);
         n.read_steady_state_conditions_1d(&s);
       }},
      {"a run, then the instance prepared and run again",
       [](NETWORK_1D_FV_PW& n) {
         n.compute_model_1d_fv();
         n.prepare_simulation_start_1d_fv();
       }},
      {"a run, then a launcher's start: preparation and steady state",
       [](NETWORK_1D_FV_PW& n) {
         n.compute_model_1d_fv();
         n.prepare_simulation_start_1d_fv();
         n.start_computation();
       }},
      {"driver's steady state, then its start at time 0",
       [](NETWORK_1D_FV_PW& n) {
         DYNAMIC_LIST_OF_GROUP s = test::driver_settings(2, 0, 0, 1e-6);
         n.iterate_till_converged(s);
         n.set_infiltration_values_1d({}, false, {});
       }},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].what);
    auto network = test::initialised_channel<NETWORK_1D_FV_PW>("varinf_run" + std::to_string(c), 5, 100.0, 0.001,
                                                               [](double) { return 3.0; }, 1, 3.0);
    test::feed_first_node(*network, 2.0);
    network->end_time = 20.0;
    {
      ConsoleCapture quiet;
      cases[c].before_run(*network);
      ASSERT_EQ(network->current_time, 0.0);
      network->end_time = 20.0;
      network->compute_model_1d_fv();
    }
    ASSERT_EQ(network->current_time, 20.0);
    const auto rows =
        hydrograph_rows(std::string(trim_trailing_blanks(network->simulation_path)) + "_varinf1.hyd");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front(), std::make_pair(0.0, 0.0));
    EXPECT_TRUE(test::close(rows.back().first, 20.0, 1e-12, 1e-12)) << rows.back().first;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_GT(rows[i].first, rows[i - 1].first) << "row " << i + 1;
      EXPECT_TRUE(test::close(rows[i].second, -2.0, 1e-12, 1e-9)) << "row " << i + 1 << ": " << rows[i].second;
    }
  }
}

// The drainage law takes a share of the stored depth over a step. The steady-state driver
// spreads the zones' sources into its first discharges before any step, at a time step of 0:
// the law then takes nothing, and the driver's state stays numbers throughout.
TEST(VariableInfiltration1d, DrainageBeforeAnyStepTakesNothing) {
  auto network = test::initialised_channel<NETWORK_1D_FV_PW>("varinf_drain", 5, 100.0, 0.001,
                                                             [](double) { return 3.0; }, 1, 3.0);
  NODE_1D_FV& drained = *network->nodes(3);
  test::feed_first_node(*network, 2.0);
  {
    Array1<VARIABLE_INFILTRATION_ZONE_1D> zones(2);
    zones(1) = network->variable_infiltration_zones(1);
    zones(2) = zone_on(*network, drained, 3, 1e-4, 0.0, 0.0);
    network->variable_infiltration_zones = zones;
    network->nb_variable_infiltration_zones = 2;
  }
  ASSERT_EQ(network->time_step, 0.0);
  network->variable_infiltration_zones(2).compute_variable_infiltration_1d();
  EXPECT_EQ(drained.source_terms(3), 0.0);

  DYNAMIC_LIST_OF_GROUP s = test::driver_settings(2, 0, 0, 1e-6);
  {
    ConsoleCapture quiet;
    network->iterate_till_converged(s);
  }
  ASSERT_GT(network->time_step, 0.0);
  for (int32_t i = 1; i <= network->node_count; ++i) {
    const NODE_1D_FV& node = *network->nodes(i);
    EXPECT_TRUE(std::isfinite(node.unknowns(2).start_value)) << "area of node " << i;
    EXPECT_TRUE(std::isfinite(node.unknowns(3).start_value)) << "discharge of node " << i;
  }
  // Once stepping, the node drains c1 h W / dt.
  const double h = *drained.section_values(2);
  EXPECT_TRUE(test::close(drained.source_terms(3), -(1e-4 * h * drained.top_width / network->time_step),
                          1e-15, 1e-12));
  EXPECT_LT(drained.source_terms(3), 0.0);
}

TEST(NegateBedLevels1d, TwiceGivesTheBedBack) {
  auto network = small_channel("negate");
  std::vector<UNKNOWN_1D> before;
  for (int32_t i = 1; i <= network->node_count; ++i) {
    network->nodes(i)->unknowns(1).stage_sum = 0.25 * i;
    before.push_back(network->nodes(i)->unknowns(1));
  }
  network->negate_bed_levels_1d();
  for (int32_t i = 1; i <= network->node_count; ++i) {
    EXPECT_EQ(network->nodes(i)->unknowns(1).start_value, -before[i - 1].start_value);
    EXPECT_EQ(network->nodes(i)->unknowns(1).current_value, -before[i - 1].current_value);
    EXPECT_EQ(network->nodes(i)->unknowns(1).stage_sum, -before[i - 1].stage_sum);
  }
  network->negate_bed_levels_1d();
  for (int32_t i = 1; i <= network->node_count; ++i)
    EXPECT_EQ(network->nodes(i)->unknowns(1).start_value, before[i - 1].start_value);
}

// The last node of a window takes the outlet's law when the outlet border is its own, else
// the depth of its downstream neighbour, raised by the bed step when its own bed is the lower.
TEST(AdjustLastNodeArea1d, FromTheBorderOrTheNeighbour) {
  struct Case {
    const char* what;
    int32_t window;   // nodes in the window from the outlet
    double bed_step;  // the last node's bed minus its neighbour's
    double expected_depth;
  };
  const double neighbour_depth = 1.7;
  const std::vector<Case> cases = {{"outlet border", 1, 0.0, 1.0},
                                   {"bed 0.5 below the neighbour", 2, -0.5, neighbour_depth + 0.5},
                                   {"bed 0.5 above the neighbour", 2, 0.5, neighbour_depth}};
  for (const Case& c : cases) {
    auto network = small_channel(std::string("adjust") + std::to_string(c.window) +
                                 std::to_string(static_cast<int>(10 * c.bed_step)));
    // Without discharge nor roughness the node has no friction term: the level branch.
    for (int32_t i = 1; i <= network->node_count; ++i) {
      NODE_1D_FV& node = *network->nodes(i);
      node.data_values(1) = 0.0;
      node.unknowns(3) = UNKNOWN_1D{};
    }
    // The outlet border imposes its depth on an outflow only: a depth of 1 m on a leaving
    // discharge, read back as the area of the border's flux.
    network->window_first_node = 1;
    network->window_last_node = c.window;
    network->window_first_shift = 0;
    network->build_computed_lists_1d();
    ASSERT_EQ(network->computed_nodes.count, c.window);
    NODE_1D_FV& last = network->computed_nodes.at(c.window);
    if (c.window >= 2) {
      NODE_1D_FV& neighbour = network->computed_nodes.at(c.window - 1);
      neighbour.unknowns(2).current_value = neighbour.unknowns(2).start_value = 10.0 * neighbour_depth;
      neighbour.update_section_geometry_1d(2);
      last.unknowns(1).start_value = neighbour.unknowns(1).start_value + c.bed_step;
    } else {
      network->reach_end_border->extra_values(1) = 1.0;
      last.unknowns(3).start_value = last.unknowns(3).current_value = 1e-12;
    }
    last.unknowns(2).start_value = last.unknowns(2).current_value = 33.0;
    network->adjust_last_node_area_1d();
    EXPECT_NEAR(*last.section_values(2), c.expected_depth, 1e-12) << c.what;
    EXPECT_NEAR(last.unknowns(2).current_value, 10.0 * c.expected_depth, 1e-10) << c.what;
  }
}

// With a friction term the last node solves its own balance over a unit pseudo-time step by
// Newton steps, from the neighbour's area: at the area it ends on, one more balance (borders,
// friction, rates and update, as the steady-state driver runs them) leaves the area as it is,
// where the neighbour's area did not; the network's time step is left at 1 s.
TEST(AdjustLastNodeArea1d, NewtonStepsSolveTheNodeBalance) {
  auto network = small_channel("adjust_newton");
  network->friction_law = 3;  // Manning, n = 0.03
  network->step_kinds[0] = 6;  // the node, border and friction codes of the steady-state driver
  network->step_kinds[5] = 3;
  network->friction_kind = 3;
  for (int32_t i = 1; i <= network->node_count; ++i) network->nodes(i)->data_values(1) = 0.03;
  network->window_first_node = 1;
  network->window_last_node = 2;
  network->window_first_shift = 0;
  network->build_computed_lists_1d();
  for (int32_t i = 1; i <= network->node_count; ++i) {
    NODE_1D_FV& node = *network->nodes(i);
    node.unknowns(3).start_value = node.unknowns(3).current_value = 2.0 + 0.5 * i;
    node.unknowns(2).current_value = node.unknowns(2).start_value;
    node.update_section_geometry_1d(2);
  }
  ASSERT_EQ(network->computed_nodes.count, 2);
  NODE_1D_FV& last = network->computed_nodes.at(2);
  const auto balance = [&](double area) {
    last.unknowns(2).start_value = last.unknowns(2).current_value = area;
    last.update_section_geometry_1d(2);
    for (BORDER_FV_1D* b : {last.first_border, last.second_border}) {
      auto& border = static_cast<BORDER_1D_PURE_WATER&>(*b);
      border.prepare_border_states_by_code_1d(3, network->border_preparation != 0);
      border.compute_border_flux_by_code_1d(3);
    }
    last.dispatch_friction_by_kind_1d(3);
    last.compute_node_rates_by_kind_1d(6);
    last.update_node_unknowns_by_kind_1d(6);
    return last.unknowns(2).current_value - last.unknowns(2).start_value;
  };
  network->time_step = 7.0;
  network->adjust_last_node_area_1d();
  ASSERT_NE(last.source_terms(2), 0.0);  // the Newton branch
  EXPECT_EQ(network->time_step, 1.0);
  const double solved = last.unknowns(2).start_value;
  EXPECT_EQ(last.unknowns(2).current_value, solved);
  const double from = network->computed_nodes.at(1).unknowns(2).current_value;
  EXPECT_GT(std::fabs(balance(from)), 1e-3);
  EXPECT_LT(std::fabs(balance(solved)), 1e-8) << solved;
}

}  // namespace
}  // namespace nolt
