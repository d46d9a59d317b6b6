#include "fv1d/network/mesh_1d_fv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::TestNetwork;
using test::TestNode;

// n computed nodes of the given lengths and wave speeds, outside any skeleton.
void add_computed_nodes(TestNetwork& network, std::vector<std::pair<double, double>> cells) {
  network.init_node_and_border_lists_1d_fv();
  network.nodes.allocate(static_cast<int64_t>(cells.size()));
  network.node_count = static_cast<int32_t>(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    auto node = network.new_node();
    node->length = cells[i].first;
    node->given_speed = cells[i].second;
    network.computed_nodes.append_counted_node_1d_fv(node.get());
    network.nodes(static_cast<int32_t>(i + 1)) = std::move(node);
  }
  network.nb_dt_nodes = network.nb_source_nodes = network.computed_nodes.count;
}

TEST(NetworkTimeLoop, TimeStepIsTheSmallestCourantStepOfTheComputedNodes) {
  TestNetwork network;
  add_computed_nodes(network, {{10, 2}, {20, 5}, {30, 3}});
  network.courant_number = 0.9;
  network.end_time = 1000;
  network.time_step = 7;
  network.evaluate_dt_1d_fv();
  EXPECT_TRUE(test::close(network.time_step, 3.6, 1e-12, 1e-12));
  EXPECT_EQ(network.max_celerity, 5.0);
  EXPECT_EQ(network.previous_dt, 7.0);
  // Only the first nb_dt_nodes bound the step.
  network.nb_dt_nodes = 1;
  network.evaluate_dt_1d_fv();
  EXPECT_TRUE(test::close(network.time_step, 4.5, 1e-12, 1e-12));
}

TEST(NetworkTimeLoop, RoundTimeAndEndTimeBoundTheStep) {
  struct Case {
    double step, round, current, end, expected;
  };
  // Without computed nodes the step given is kept before rounding and clipping.
  for (const Case& c : {Case{0.37, 0.1, 0, 100, 0.3}, Case{0.07, 0.1, 0, 100, 0.0},
                        Case{2.0, 0.0, 99.5, 100, 0.5}, Case{2.0, 0.0, 10, 100, 2.0}}) {
    TestNetwork network;
    add_computed_nodes(network, {});
    network.time_step = c.step;
    network.round_time = c.round;
    network.current_time = c.current;
    network.end_time = c.end;
    network.evaluate_dt_1d_fv();
    EXPECT_TRUE(test::close(network.time_step, c.expected, 1e-12, 1e-12)) << c.step;
  }
}

TEST(NetworkTimeLoop, LoopRunsToTheEndTime) {
  TestNetwork network;
  add_computed_nodes(network, {{2, 1}, {4, 1}});
  network.courant_number = 0.5;
  network.end_time = 3.5;
  network.max_iteration = 100;
  network.results_enabled = false;
  network.compute_model_1d_fv();
  // Steps of 1 s, the last one clipped to 0.5 s.
  EXPECT_EQ(network.steps, 4);
  EXPECT_EQ(network.iteration, 4);
  EXPECT_EQ(network.list_builds, 4);
  EXPECT_TRUE(test::close(network.current_time, 3.5, 1e-12, 0));
  EXPECT_EQ(network.measured_change, 1.0);
}

TEST(NetworkTimeLoop, NoStepAtTheEndTimeTheIterationLimitOrTheSteadyThreshold) {
  struct Case {
    const char* what;
    double end;
    int32_t max_iteration, stop_test;
    double threshold;
  };
  for (const Case& c : {Case{"end time", 0.0, 10, 0, 0.0}, Case{"iteration limit", 10.0, 0, 0, 0.0},
                        Case{"steady threshold", 10.0, 10, 1, 2.0}}) {
    TestNetwork network;
    network.output_directory = test::temp_dir().string();
    add_computed_nodes(network, {{1, 1}});
    network.courant_number = 0.5;
    network.end_time = c.end;
    network.max_iteration = c.max_iteration;
    network.stop_test = c.stop_test;
    network.change_tolerance = c.threshold;
    network.results_enabled = true;
    network.write_last_result = true;
    network.current_time = 0.0;
    network.prepare_time_loop_1d_fv();
    const int32_t stored_at_start = network.stored_steps;
    network.run_time_loop_1d_fv();
    EXPECT_EQ(network.steps, 0) << c.what;
    // The last-step results are still written.
    EXPECT_EQ(network.stored_steps, stored_at_start + 1) << c.what;
  }
}

// The first step is prepared and the result files made at time 0, and at any other start time
// of a network whose time loop has not run yet (a start time read from the parameter file: no
// files to go on with); a later loop of the same network goes on from where the last ended. The
// first step is stored whatever the start time.
TEST(NetworkTimeLoop, FirstStepAndResultFilesAtTimeZeroOrAtAFirstLoop) {
  struct Case { double start; bool loop_ran; bool fresh; double next_write; };
  for (const Case& c : {Case{0.0, false, true, 0.0}, Case{0.0, true, true, 0.0}, Case{5.0, false, true, 5.0},
                        Case{-5.0, false, true, -5.0}, Case{5.0, true, false, 5.0}}) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.loop_ran);
    TestNetwork network;
    network.output_directory = test::temp_dir().string();
    add_computed_nodes(network, {{1, 1}});
    network.nodes(1)->unknowns(2).stage_sum = 3.0;
    network.current_time = c.start;
    network.time_loop_started = c.loop_ran;
    network.prepare_time_loop_1d_fv();
    EXPECT_EQ(network.nodes(1)->unknowns(2).start_value, c.fresh ? 3.0 : 0.0);
    EXPECT_EQ(network.results.name.empty(), !c.fresh);
    EXPECT_EQ(network.iteration, 0);
    EXPECT_EQ(network.next_write_time, c.next_write);
    EXPECT_TRUE(network.time_loop_started);
  }
}

// A run started at t0 writes its results at the same times after t0 as a run from 0: at its
// first step and one write interval apart after it, whether t0 is a multiple of the interval or
// of the step, negative, or lies past several intervals (no step is stored twice a catch-up).
TEST(NetworkTimeLoop, ResultTimesCountFromTheStartTime) {
  for (const double start : {0.0, 3600.0, 86400.5, -500.0, 35.0}) {
    for (const bool loop_ran : {false, true}) {
      SCOPED_TRACE(testing::Message() << start << " " << loop_ran);
      TestNetwork network;
      network.output_directory = test::temp_dir().string();
      add_computed_nodes(network, {{1, 1}});
      network.write_type = 2;
      network.write_frequency = 600.0;
      network.current_time = start;
      network.time_loop_started = loop_ran;
      network.prepare_time_loop_1d_fv();
      std::vector<double> after_start;
      for (int32_t call = 0; call < 200; ++call) {
        const int32_t before = network.stored_steps;
        network.write_results_1d_fv();
        if (network.stored_steps > before) after_start.push_back(network.current_time - start);
        network.current_time += 10.0;
      }
      EXPECT_EQ(after_start, (std::vector<double>{0.0, 600.0, 1200.0, 1800.0}));
    }
  }
}

TEST(NetworkTimeLoop, TimerCountsTheWorkAndWritesItsCountFile) {
  TestNetwork network;
  add_computed_nodes(network, {{2, 1}, {2, 1}, {2, 1}});
  network.output_path = (test::temp_dir() / "timed").string();
  network.use_time_counter = true;
  network.results_enabled = false;
  network.courant_number = 0.5;
  network.end_time = 2.0;
  network.max_iteration = 10;
  network.rk_stage_count = 1;
  network.prepare_time_loop_1d_fv();
  network.run_time_loop_1d_fv();
  EXPECT_EQ(network.steps, 2);
  const std::string count = test::read_file(network.output_path + ".count");
  EXPECT_EQ(count.rfind(" iterate\tcpu_time", 0), 0u) << count;
}

TEST(NetworkTimeLoop, OneTimeStepForAnOutsideDriver) {
  TestNetwork network;
  add_computed_nodes(network, {{1, 1}});
  network.results_enabled = false;
  network.time_step = 0.25;
  network.end_time = 0.1;  // not looked at: the caller sets the step
  network.compute_one_time_step_1d_fv();
  EXPECT_EQ(network.steps, 1);
  EXPECT_EQ(network.iteration, 1);
  EXPECT_EQ(network.current_time, 0.25);
  EXPECT_EQ(network.list_builds, 1);
}

TEST(NetworkTimeLoop, GenericStepCombinesTheStagesAndAveragesTheBorders) {
  TestNetwork network;
  add_computed_nodes(network, {{1, 1}});
  network.rk_stage_count = 2;
  network.rk_coefficients.allocate(2);
  network.rk_coefficients(1) = 0.25;
  network.rk_coefficients(2) = 0.75;
  network.time_step = 2.0;
  NODE_1D_FV& node = *network.nodes(1);
  node.unknowns(2).current_value = 8.0;
  node.unknowns(3).current_value = -4.0;
  // One border averaged by mode 4, in a counted list.
  BORDER_FV_1D border;
  border.initialise_border_1d(network, 1);
  border.states(3).value = 4.0;
  network.computed_borders.append_counted_border_1d_fv(&border);
  network.averaged_borders.append_border_to_average_list_1d(&border, 4);
  network.run_time_loop_1d_fv();  // resets the integral; end time 0 runs no step
  network.iterate_onlyone_step_mesh_1d_fv();
  // The node physics is the concrete node's: its values stay, their stages combine to them.
  EXPECT_EQ(node.unknowns(2).start_value, 8.0);
  EXPECT_EQ(node.unknowns(3).start_value, -4.0);
  EXPECT_EQ(node.unknowns(2).stage_sum, 0.0);
  EXPECT_EQ(network.rk_stage, 3);
  // 0.25 x 4 x 2 + 0.75 x 4 x 2.
  EXPECT_EQ(border.first_scalar_accumulator.value_or(-1), 8.0);
}

// The first step clears the accumulators of every averaged border by its mode and takes the
// border's first values into them once (mode 1 the states, mode 2 the fluxes, mode 3 both); a
// border of the list whose average position is 0 or less is left as it stands.
TEST(NetworkTimeLoop, FirstStepStartsTheAveragesOfTheAveragedBordersOnly) {
  struct Case {
    int32_t mode;
    int32_t position;  // 0: the border's position taken away after listing
    bool values_start, fluxes_start;
  };
  for (const Case& c : {Case{1, 1, true, false}, Case{2, 1, false, true}, Case{3, 1, true, true},
                        Case{3, 0, false, false}, Case{1, -1, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.position);
    TestNetwork network;
    add_computed_nodes(network, {{1, 1}});
    BORDER_FV_1D border;
    border.initialise_border_1d(network, 1);
    network.averaged_borders.append_border_to_average_list_1d(&border, c.mode);
    if (c.position < 1) border.average_position = c.position;
    ASSERT_GT(border.states.size(), 0);
    for (int64_t k = 1; k <= border.states.size(); ++k) border.states(k).value = 10.0 * k;
    if (border.work_values.size() < 1) border.work_values.allocate(network.border_work_count);
    for (int64_t k = 1; k <= border.work_values.size(); ++k) border.work_values(k) = -3.0 * k;
    if (border.value_accumulator.size() < 1) border.value_accumulator.allocate(border.states.size());
    if (border.flux_accumulator.size() < 1) border.flux_accumulator.allocate(border.work_values.size());
    for (double& v : border.value_accumulator) v = 7.0;
    for (double& v : border.flux_accumulator) v = 7.0;
    ASSERT_GT(border.value_accumulator.size(), 0);
    ASSERT_GT(border.flux_accumulator.size(), 0);
    network.initialise_firststep_mesh_1d_fv();
    for (int64_t k = 1; k <= border.value_accumulator.size(); ++k)
      EXPECT_EQ(border.value_accumulator(k), c.values_start ? 10.0 * k : 7.0) << k;
    for (int64_t k = 1; k <= border.flux_accumulator.size(); ++k)
      EXPECT_EQ(border.flux_accumulator(k), c.fluxes_start ? -3.0 * k : 7.0) << k;
  }
}

TEST(NetworkTimeLoop, MeanChangeRateAndCounts) {
  TestNetwork network;
  add_computed_nodes(network, {{1, 1}, {1, 1}});
  network.time_step = 0.5;
  network.nodes(1)->unknowns(2) = {3.0, 1.0, 0.0};
  network.nodes(2)->unknowns(2) = {1.0, 2.0, 0.0};
  EXPECT_EQ(network.compute_mean_change_rate_1d(2), (4.0 + 2.0) / 2.0);
  network.nb_borders = 40;
  network.reaches.allocate(3);
  EXPECT_EQ(network.count_inner_borders_1d_fv(), 34);
  EXPECT_EQ(network.nb_end_borders, 6);
  // No computed node: 0 / 0, which never meets the steady-state test.
  TestNetwork empty;
  add_computed_nodes(empty, {});
  EXPECT_TRUE(std::isnan(empty.compute_mean_change_rate_1d(2)));
}

TEST(NetworkTimeLoop, ParameterRecordRoundTripsAndCarriesThreeStages) {
  TestNetwork network;
  network.max_iteration = 12;
  network.write_type = 2;
  network.rk_stage_count = 3;
  network.rk_coefficients.allocate(3);
  network.rk_coefficients(1) = 0.5;
  network.rk_coefficients(2) = 0.3;
  network.rk_coefficients(3) = 0.2;
  network.reconstruction = 2;
  network.limiter = 4;
  network.end_time = 99;
  network.write_frequency = 7.5;
  network.courant_number = 0.4;
  network.max_froude = 3;
  network.local_time_stepping = true;
  MODEL_PARAMETERS_FV record;
  network.get_model_parameters_1d_fv(record);
  TestNetwork other;
  other.set_model_parameters_1d_fv(record);
  MODEL_PARAMETERS_FV again;
  other.get_model_parameters_1d_fv(again);
  EXPECT_EQ(again.max_iterations, 12);
  EXPECT_EQ(again.write_type, 2);
  EXPECT_EQ(again.rk_stages, 3);
  EXPECT_EQ(again.reconstruction, (std::array<int8_t, 2>{2, 4}));
  EXPECT_EQ(again.end_time, 99);
  EXPECT_EQ(again.write_frequency, 7.5);
  EXPECT_EQ(again.rk_coefficients, (std::array<double, 3>{0.5, 0.3, 0.2}));
  EXPECT_EQ(again.courant, 0.4);
  EXPECT_EQ(again.maximum_froude, 3);
  EXPECT_TRUE(again.local_time_stepping);
  EXPECT_EQ(other.rk_coefficients.size(), 3);
  record.rk_stages = 0;
  other.set_model_parameters_1d_fv(record);
  EXPECT_EQ(other.rk_coefficients.size(), 0);
}

TEST(NetworkTimeLoop, SchemeSettingsOfModelTypeOne) {
  TestNetwork network;
  EXPECT_EQ(network.node_unknown_count, 3);
  EXPECT_EQ(network.node_data_count, 2);
  EXPECT_EQ(network.border_work_count, 5);
  EXPECT_EQ(network.step_kinds, (std::array<int8_t, 8>{1, 2, 2, 3, 5, 4, 5, 5}));
  EXPECT_EQ(network.stepping_variant, -1);
  EXPECT_EQ(network.border_class_codes, (std::array<int8_t, 6>{1, 6, 3, 4, 5, 7}));
  EXPECT_EQ(network.border_table_codes.size(), 1);
  // Another model type keeps what it had.
  TestNetwork other;
  other.model_type = 2;
  other.node_unknown_count = 7;
  other.impose_model_parameters_1d_fv();
  EXPECT_EQ(other.node_unknown_count, 7);
}

TEST(NetworkTimeLoop, StartPreparationReadsTheStartTimeAndTheData) {
  // The conditions file the preparation reads again: none.
  const std::filesystem::path folder = test::temp_dir() / "start";
  std::filesystem::create_directories(folder);
  test::write_file(folder / "river.cl", "0\n");
  TestNetwork network;
  network.set_simulation_paths(folder.string() + "/", "river");
  network.init_node_and_border_lists_1d_fv();
  network.node_count = 0;
  network.parameters.add_group("Time");
  network.parameters.add_double_parameter(3600.0, "Start Time", "", "Time");
  network.iteration = 9;
  network.rk_stage = 2;
  // The lists of an earlier run: its computed nodes, borders, infiltration nodes and the
  // exchange lists a coupling driver made.
  network.computed_nodes.count = 3;
  network.computed_borders.count = 4;
  network.node_list_1.count = 2;
  network.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
  network.exchange_lists->init_list_of_exchange_lists();
  network.exchange_lists->add_exchange_list();
  network.exchange_lists->add_exchange_list();
  network.prepare_simulation_start_1d_fv();
  EXPECT_EQ(network.current_time, 3600.0);
  EXPECT_EQ(network.iteration, 0);
  EXPECT_EQ(network.rk_stage, 0);
  EXPECT_EQ(network.node_list_1.count, 0);
  // The next run's first list is at position 1 again.
  EXPECT_EQ(network.exchange_lists->count, 0);
  network.exchange_lists->add_exchange_list();
  EXPECT_EQ(network.exchange_lists->count, 1);
  EXPECT_EQ(network.stepping_variant, 1);
  EXPECT_EQ(network.data_reads, 1);
  // A missing key leaves 0.
  TestNetwork fresh;
  fresh.set_simulation_paths(folder.string() + "/", "river");
  fresh.init_node_and_border_lists_1d_fv();
  fresh.current_time = 5;
  fresh.prepare_simulation_start_1d_fv();
  EXPECT_EQ(fresh.current_time, 0.0);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Borders whose states are discharge 1 through an area of 2 m2 (1 m deep) and whose mass flux
// is the discharge of their state when the components are taken.
class StateBorder : public BORDER_FV_1D {
 public:
  void compute_border_flux_1d(int8_t, bool) override {
    states(1).value = 0.0;
    states(2).value = 2.0;
    states(3).value = 1.0;
    section_states(2).value = 1.0;
  }
  void compute_border_flux_components_1d(int8_t) override { work_values(1) = states(3).value; }
};

class StateNetwork : public TestNetwork {
 public:
  std::unique_ptr<BORDER_FV_1D> new_border() override { return std::make_unique<StateBorder>(); }
};

TEST(NetworkTimeLoop, FluxesAreTakenAfterTheJunctionsBalanceTheirBorders) {
  StateNetwork network;
  test::add_zone(network.skeleton, {{{0, 10, 5}, {5, 8, 4}, {10, 0, 2}},
                                    {{20, 10, 5}, {15, 8, 4}, {10, 0, 2}},
                                    {{10, 0, 2}, {10, -5, 1.5}, {10, -10, 1}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  network.link_all_border_section_views_1d();
  for (int32_t b = 1; b <= network.nb_borders; ++b)
    network.borders(b)->allocate_border_work_array_1d();
  network.find_computed_nodes_and_borders_1d();
  network.iterate_onlyone_step_mesh_1d_fv();
  // Two reaches end at the confluence (+1) and one starts there (-1), each with 1 m3/s: the
  // imbalance 1 is removed in thirds.
  const JUNCTION_1D_FV& j = *network.junctions(1);
  ASSERT_EQ(j.nb_connected_borders, 3);
  for (int32_t k = 1; k <= 3; ++k) {
    const double expected = 1.0 - j.border_signs(k) / 3.0;
    EXPECT_TRUE(test::close(j.connected_borders(k)->work_values(1), expected, 1e-15, 1e-14)) << k;
  }
  // The other borders keep their discharge.
  for (int32_t b = 1; b <= network.nb_inner_borders; ++b)
    EXPECT_EQ(network.borders(b)->work_values(1), 1.0);
}

}  // namespace
}  // namespace nolt
