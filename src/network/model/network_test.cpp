#include "network/model/network.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "network/model/network_equations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Values a reset network holds, each worked out from the reset's own table.
TEST(NetworkReset, EveryResetDefaultHolds) {
  NETWORK_BERNOULLI n;
  n.allocate_network_elements(2, 1, 3, 1, 0, 1, 2);
  n.time_step = 9.0;
  n.step_count = 7;
  n.used_step_count = 30;
  n.fluid.density = 1025.0;
  n.air_properties.exponent = 1.0;
  n.numbering_mode = 3;
  n.add_dry_chamber_rows = false;
  n.pardiso_matrix_type = 2;
  n.dump_structure_positions = n.dump_effective_connections = true;
  n.iteration_limit = 5;
  n.steps_per_period = 6;
  n.network_label = "mine";
  n.listed_steps.add_to_list_of_integer(4);
  n.roughness_group_values.add_to_list_of_double(0.1);
  for (int pass = 1; pass <= 2; ++pass) {
    n.reset_network_lists();
    EXPECT_EQ(n.chamber_count, 0);
    EXPECT_EQ(n.chamber_slots.size(), 0);
    for (int32_t c : {n.pipe_count, n.pump_count, n.plain_chamber_count,
                      n.pressurised_chamber_count, n.n_junctions, n.n_series,
                      n.valve_count, n.turbine_count, n.subnetwork_count, n.weir_count,
                      n.river_link_count}) {
      EXPECT_EQ(c, 0);
    }
    EXPECT_EQ(n.time_step, 0.125);
    EXPECT_EQ(n.end_time, 0.0);
    EXPECT_EQ(n.result_interval, 0.0);
    EXPECT_EQ(n.maximum_time_step, 0.0);
    EXPECT_EQ(n.iteration_limit, 200);
    EXPECT_EQ(n.fluid.kinematic_viscosity, 1e-6);
    EXPECT_EQ(n.fluid.density, 1000.0);
    EXPECT_EQ(n.fluid.exponent, 1.0);
    EXPECT_EQ(n.air_properties.kinematic_viscosity, 1.5e-5);
    EXPECT_EQ(n.air_properties.density, 1.2);
    EXPECT_EQ(n.air_properties.exponent, 1.4);
    EXPECT_EQ(n.start_time, 0.0);
    EXPECT_FALSE(n.computation_started);
    EXPECT_FALSE(n.static_run);
    EXPECT_EQ(n.save_interval, 1.0);
    EXPECT_EQ(n.last_saved_configuration, 0);
    EXPECT_EQ(n.numbering_mode, 1);
    EXPECT_FALSE(n.unknowns_numbered);
    EXPECT_EQ(n.evaluation_mode, 1);
    EXPECT_EQ(n.step_count, 1);
    EXPECT_EQ(n.used_step_count, 1);
    EXPECT_EQ(n.n_saved_steps, 1);
    EXPECT_FALSE(n.reverse_numbering);
    EXPECT_EQ(n.step_coupling_mode, 0);
    EXPECT_FALSE(n.saved_time_steps);
    EXPECT_EQ(n.steps_per_block, 1);
    EXPECT_EQ(n.steps_per_period, 1);
    EXPECT_FALSE(n.solved_by_optimisation);
    EXPECT_FALSE(n.step_pattern_lists);
    EXPECT_TRUE(n.run_whole_horizon);
    EXPECT_FALSE(n.copy_simulation_to_point);
    EXPECT_TRUE(n.refresh_junction_series);
    EXPECT_TRUE(n.companion_unknowns_allowed);
    EXPECT_EQ(n.start_chamber, 1);
    EXPECT_FALSE(n.measure_depths);
    EXPECT_EQ(n.bounds_option, 0);
    EXPECT_EQ(n.evaluation_setting_1 + n.evaluation_setting_2 + n.evaluation_setting_3, 0);
    EXPECT_FALSE(n.write_nlp_values);
    EXPECT_EQ(n.network_label, "X");
    EXPECT_EQ(n.network_label_b, "X");
    EXPECT_FALSE(n.dump_structure_positions);
    EXPECT_FALSE(n.dump_effective_connections);
    EXPECT_TRUE(n.fix_flat_roughness);
    EXPECT_FALSE(n.bounds_flag);
    EXPECT_EQ(n.roughness_group_unknowns.count, 0);
    EXPECT_EQ(n.roughness_group_unknowns.increment, 1);
    EXPECT_EQ(n.roughness_group_values.count, 0);
    EXPECT_EQ(n.roughness_group_values.increment, 1);
    EXPECT_EQ(n.listed_steps.count, 0);
    EXPECT_EQ(n.listed_steps.increment, 1);
    EXPECT_FALSE(n.roughness_in_centre || n.series_global_positions || n.series_controlled_unknowns);
    EXPECT_TRUE(n.friction_discharge_derivative);
    EXPECT_FALSE(n.refresh_inputs_before_nlp);
    EXPECT_EQ(n.max_entry_span, 0);
    EXPECT_EQ(n.accumulated_count, 0);
    EXPECT_EQ(n.valve_roughness_law, 2);
    EXPECT_EQ(n.nlp_evaluation_count, 0);
    EXPECT_EQ(n.value_dump_limit, 0);
    EXPECT_EQ(n.initial_time_step, 0.0);
    EXPECT_FALSE(n.print_convergence);
    EXPECT_TRUE(n.assume_links_active);
    EXPECT_EQ(n.periodic_tolerance, 0.0);
    EXPECT_EQ(n.period_length, 0.0);
    EXPECT_EQ(n.export_loss_coefficients, 0);
    EXPECT_TRUE(n.clamp_rows_reserved);
    EXPECT_FALSE(n.time_dependent_inputs);
    EXPECT_TRUE(n.add_dry_chamber_rows);
    EXPECT_EQ(n.pardiso_matrix_type, 11);
  }
}

TEST(NetworkAllocation, CountsGiveEveryElementItsDefaultsReferenceAndNumber) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.used_step_count = 48;
  // Chambers 3, pressurised 2, pipes 5, pumps 1, series 1, valves 0, junctions 2.
  n.allocate_network_elements(3, 2, 5, 1, 1, 0, 2);
  ASSERT_EQ(n.chamber_count, 7);
  EXPECT_EQ(n.plain_chamber_count, 3);
  EXPECT_EQ(n.pressurised_chamber_count, 2);
  EXPECT_EQ(n.n_junctions, 2);
  EXPECT_EQ(n.n_junctions_b, 2);
  EXPECT_EQ(n.pipe_count, 5);
  EXPECT_EQ(n.pump_count, 1);
  EXPECT_EQ(n.valve_count, 0);
  EXPECT_EQ(n.valves.size(), 0);
  EXPECT_EQ(n.n_elements, 5 + 1 + 7);
  for (int32_t k = 1; k <= 7; ++k) {
    const CHAMBER& c = n.chamber(k);
    const std::type_info& expected = k <= 3   ? typeid(CHAMBER)
                                     : k <= 5 ? typeid(CHAMBER_UNDER_PRESSURE)
                                              : typeid(INCOMPRESSIBLE_JUNCTION);
    EXPECT_EQ(typeid(c), expected) << k;
    EXPECT_EQ(c.network, &n);
    EXPECT_EQ(c.chamber_number, k);
    EXPECT_EQ(c.subnetwork_number, 1);
    // Type defaults: nothing numbered, nothing connected.
    EXPECT_EQ(c.unknown_number, 0);
    EXPECT_EQ(c.link_count, 0);
  }
  for (int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(n.pipes(k).network, &n);
    EXPECT_EQ(n.pipes(k).element_number, k);
    EXPECT_EQ(n.pipes(k).link_number_b, k);
    EXPECT_EQ(n.pipes(k).subnetwork_number, 1);
    EXPECT_EQ(n.pipes(k).friction_law, 2);
  }
  EXPECT_EQ(n.pumps(1).network, &n);
  EXPECT_EQ(n.pumps(1).pump_number, 1);
  EXPECT_EQ(n.pumps(1).pump_number_b, 1);
  EXPECT_EQ(n.pumps(1).pump_number_c, 1);
  // Series holders empty, bounds open, no controlled unknown; two days and one more.
  EXPECT_EQ(n.series_tables(1), nullptr);
  EXPECT_EQ(n.series_unknown(1), -1);
  EXPECT_EQ(n.series_bounds(1, 1, 48), -1e40);
  EXPECT_EQ(n.series_bounds(1, 2, 1), 1e40);
  ASSERT_EQ(n.series_day_index.size(1), 3);
  for (int32_t d = 1; d <= 3; ++d) EXPECT_EQ(n.series_day_index(d, 1), d);
  EXPECT_EQ(n.series_members(1).increment, 1);
  EXPECT_EQ(n.step_leakage_volumes.size(), 48);
  EXPECT_EQ(n.step_exchange_volumes(48), 0.0);
}

// Every plain pipe, the turbines' pipes included, starts with its position as its link number,
// and a second allocation numbers the new pipes again.
TEST(NetworkAllocation, PipesTakeTheirPositionAsLinkNumber) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  Array1<int32_t> kinds(1);
  kinds(1) = 1;
  n.allocate_network_elements(2, 0, 3, 0, 0, 1, 0, 1, nullptr, &kinds);
  ASSERT_EQ(n.pipe_count, 3 + 4);
  for (int32_t k = 1; k <= n.pipe_count; ++k) EXPECT_EQ(n.pipes(k).link_number, k) << k;
  n.pipes(2).link_number = 42;
  n.allocate_network_elements(1, 0, 2, 0, 0, 0, 0);
  ASSERT_EQ(n.pipe_count, 2);
  EXPECT_EQ(n.pipes(1).link_number, 1);
  EXPECT_EQ(n.pipes(2).link_number, 2);
}

TEST(NetworkAllocation, EdgeCasesOfCountsAndTurbines) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  // Every count 0: the holder arrays exist empty, the day table has one row and no column.
  n.used_step_count = 23;
  n.allocate_network_elements(0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(n.chamber_slots.size(), 0);
  EXPECT_EQ(n.turbine_slots.size(), 0);
  EXPECT_EQ(n.pipes.size(), 0);
  EXPECT_EQ(n.n_elements, 0);
  EXPECT_EQ(n.series_day_index.size(1), 1);
  EXPECT_EQ(n.series_day_index.size(2), 0);
  EXPECT_EQ(n.step_leakage_volumes.size(), 23);

  // One turbine with internal bypass: 5 junctions, 4 pipes, 1 regulated pump, 2 regulated
  // valves, 9 elements.
  Array1<int32_t> kinds(1);
  kinds(1) = 1;
  n.allocate_network_elements(0, 0, 0, 0, 0, 0, 0, 1, nullptr, &kinds);
  EXPECT_EQ(n.chamber_count, 5);
  EXPECT_EQ(n.n_junctions, 5);
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(typeid(n.chamber(k)), typeid(INCOMPRESSIBLE_JUNCTION));
  EXPECT_EQ(n.pipe_count, 4);
  EXPECT_EQ(n.pipes(4).element_number, 4);
  EXPECT_EQ(n.regulated_pump_count, 1);
  EXPECT_EQ(n.regulated_valve_count, 2);
  EXPECT_EQ(n.regulated_valves(2).network, &n);
  ASSERT_EQ(n.turbine_slots.size(), 1);
  EXPECT_EQ(typeid(*n.turbine_slots(1)), typeid(TURBINE_BYPASS_INTERN));
  EXPECT_EQ(n.turbine_slots(1)->network, &n);
  EXPECT_EQ(n.n_elements, 9);

  // Kinds (2, 1) with extra junctions (4, 2): only the kind-1 element counts, in holder 1.
  Array1<int32_t> two(2), extra(2);
  two(1) = 2;
  two(2) = 1;
  extra(1) = 4;
  extra(2) = 2;
  n.allocate_network_elements(1, 0, 1, 0, 0, 0, 0, 2, &extra, &two);
  ASSERT_EQ(n.turbine_slots.size(), 2);
  EXPECT_NE(n.turbine_slots(1), nullptr);
  EXPECT_EQ(n.turbine_slots(2), nullptr);
  EXPECT_EQ(n.chamber_count, 1 + 7);
  EXPECT_EQ(n.pipe_count, 5);
  EXPECT_EQ(n.turbine_count, 2);
}

TEST(NetworkRelease, ReleasesOwnedComponentsOnceAndKeepsReferencedSeries) {
  NETWORK_BERNOULLI never_filled;
  never_filled.free_network_components();
  never_filled.allocate_network_elements(1, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(never_filled.chamber_count, 1);

  TABULAR_VALUES outside;
  outside.init_tabular_values();
  outside.allocate_tabular_values(3, 2);
  NETWORK_BERNOULLI n;
  n.allocate_network_elements(2, 0, 1, 0, 0, 0, 1);
  n.chamber(1).initialise_chamber(2, VERTEX{}, false, 0.0);
  n.pipes(1).initialise_pipe(0.3, 100.0, 1e-4, 0.0, 0.01, network_water, VERTEX{}, VERTEX{}, 2);
  n.exchange_count = 1;
  n.exchange_series.allocate(1);
  n.exchange_series(1) = &outside;
  n.exchange_series_copies.allocate(1);
  n.exchange_series_copies(1).copy_tabular_values(outside);
  n.exchange_chambers.allocate(1);
  n.exchange_chambers(1).init_list_of_integer(1);
  n.exchange_chambers(1).add_to_list_of_integer(2);
  n.exchange_chamber_count = n.exchange_chamber_entry_count = 1;
  n.subnetworks.allocate(1);
  n.subnetworks(1) = std::make_unique<NETWORK_BERNOULLI>();
  n.subnetworks(1)->allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
  n.subnetwork_count = 1;
  for (int pass = 1; pass <= 2; ++pass) {
    n.free_network_components();
    EXPECT_EQ(n.chamber_slots.size(), 0);
    EXPECT_EQ(n.pipes.size(), 0);
    EXPECT_EQ(n.exchange_series.size(), 0);
    EXPECT_EQ(n.exchange_series_copies.size(), 0);
    EXPECT_EQ(n.subnetworks.size(), 0);
    EXPECT_EQ(n.exchange_chamber_count, 0);
    EXPECT_EQ(n.exchange_chamber_entry_count, 0);
    // Counts and settings stay.
    EXPECT_EQ(n.chamber_count, 3);
    EXPECT_EQ(n.subnetwork_count, 1);
  }
  EXPECT_EQ(outside.values.size(1), 3);
  n.reserved_network_operation();
  EXPECT_EQ(n.get_infiltration_zone(3), nullptr);
}

TEST(NetworkRoot, WithoutTheTimeLoopTheRunStops) {
  // A network created where no time loop was installed stops naming what it lacks, rather
  // than running nothing and reporting success.
  const NETWORK_RUN_OPERATIONS saved = network_run_operations();
  network_run_operations() = {};
  NETWORK_BERNOULLI n;
  const std::vector<std::pair<std::string, std::function<void()>>> cases{
      {"run_network_simulation", [&] { n.compute_model(); }},
      {"read_network_start_time", [&] { n.prepare_simulation_start(); }},
      {"start_network_computation", [&] { n.start_computation(); }}};
  for (const auto& [name, call] : cases) {
    try {
      call();
      ADD_FAILURE() << name << " did not stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(name), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("install_network_run_operations"), std::string::npos);
    }
  }
  network_run_operations() = saved;
}

// The network's own names of four slots of the model root's table answer as the shared
// operations do: the program set-up runs the installed builder once per call, nothing is
// imposed, no quantity is offered at a point and no infiltration zone exists.
TEST(NetworkRoot, OwnSlotNamesAnswerAsTheSharedOperations) {
  const auto saved = network_program_builder();
  int32_t builds = 0;
  network_program_builder() = [&builds](NETWORK_BERNOULLI&) { ++builds; };
  NETWORK_BERNOULLI n;
  n.time_step = 60.0;
  n.step_count = 3;
  struct CASE {
    std::string name;
    std::function<void()> own;
    std::function<void()> shared;
    std::function<bool()> same;
  };
  double* own_point = &n.time_step;
  double* shared_point = nullptr;
  INFILTRATION_ZONE* own_zone = nullptr;
  INFILTRATION_ZONE* shared_zone = nullptr;
  int32_t own_builds = 0;
  const std::vector<CASE> cases{
      {"solve_network_by_optimisation",
       [&] {
         n.solve_network_by_optimisation();
         own_builds = builds;
       },
       [&] { n.define_optimisation_problem(); },
       [&] { return own_builds == 1 && builds == 2; }},
      {"impose_network_parameters", [&] { n.impose_network_parameters(); },
       [&] { n.impose_model_parameters(); },
       [&] { return n.time_step == 60.0 && n.step_count == 3; }},
      {"impose_network_point_value",
       [&] { own_point = n.impose_network_point_value(1, 2, 3, 10.0, 20.0, 0.0); },
       [&] { shared_point = n.get_value_pointer_by_kind(1, 2, 3, 10.0, 20.0, 0.0); },
       [&] { return own_point == shared_point && own_point == nullptr; }},
      {"clear_network_output_record", [&] { own_zone = n.clear_network_output_record(2); },
       [&] { shared_zone = n.get_infiltration_zone(2); },
       [&] { return own_zone == shared_zone && own_zone == nullptr; }}};
  for (const CASE& c : cases) {
    c.own();
    c.shared();
    EXPECT_TRUE(c.same()) << c.name;
  }
  network_program_builder() = saved;
}

}  // namespace
}  // namespace nolt
