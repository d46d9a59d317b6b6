// The element initialisers on elements that a network has allocated.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

TEST(ChamberInitialisation, StepCountsNamesAndKeptSeries) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.step_count = 6;
  n.used_step_count = 4;
  n.allocate_network_elements(7, 0, 0, 0, 0, 0, 0);
  CHAMBER& c = n.chamber(7);
  c.initialise_chamber(3, VERTEX{1.0, 2.0, 5.0}, false, 0.0);
  // The used steps are raised to the horizon's steps by the first chamber.
  EXPECT_EQ(n.used_step_count, 6);
  EXPECT_EQ(c.volume.size(), 6);
  EXPECT_EQ(c.name, "7");
  EXPECT_EQ(c.link_capacity, 3);
  // A second initialisation keeps the series sizes and rebuilds the link positions.
  n.used_step_count = 9;
  c.initialise_chamber(5, VERTEX{}, false, 0.0);
  EXPECT_EQ(c.volume.size(), 6);
  EXPECT_EQ(c.head.size(), 6);
  EXPECT_EQ(c.pipes.size(), 5);
  EXPECT_EQ(c.link_values.size(1), 5);
  // Without a network, one step.
  CHAMBER alone;
  alone.initialise_chamber(2, VERTEX{}, false, 0.0);
  EXPECT_EQ(alone.volume.size(), 1);
}

// A second initialisation returns the chamber to a fresh one: its exchanges, the held volume
// and air mass of a linked series, the partition mark, the periodic start, the level bound
// and the junction target go with its attachments. The imposed-volume series is named after
// the chamber's number.
TEST(ChamberInitialisation, ASecondInitialisationClearsWhatTheAttachmentsSet) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.allocate_network_elements(7, 0, 0, 0, 0, 0, 0);
  CHAMBER& c = n.chamber(7);
  c.chamber_number = 7;
  c.initialise_chamber(3, VERTEX{}, false, 0.0);
  EXPECT_EQ(c.imposed_volume_series_name, "VolImpose7");
  c.exchange_count = 2;
  c.volume_constant = c.mass_constant = c.partition_reached = c.periodic = true;
  c.level_bound = 4.0;
  c.junction_target = 0.5;
  c.chamber_number = 12;
  c.initialise_chamber(3, VERTEX{}, false, 0.0);
  EXPECT_EQ(c.exchange_count, 0);
  EXPECT_FALSE(c.volume_constant);
  EXPECT_FALSE(c.mass_constant);
  EXPECT_FALSE(c.partition_reached);
  EXPECT_FALSE(c.periodic);
  EXPECT_EQ(c.level_bound, -1e40);
  EXPECT_EQ(c.junction_target, 1.0);
  EXPECT_EQ(c.imposed_volume_series_name, "VolImpose12");
  EXPECT_EQ(c.name, "12");
}

// A chamber starts with the leakage law's coefficient of 1e-8 per metre of attached pipe and no
// fixed leakage, on a second initialisation too: the network's leakage switch then makes every
// junction leak (with a coefficient of 0 it switched on a leak of nothing).
TEST(ChamberInitialisation, LeakageStartsFromTheLawsCoefficient) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.step_count = n.used_step_count = 2;
  n.allocate_network_elements(1, 0, 0, 0, 0, 0, 1);
  CHAMBER& j = n.chamber(2);
  j.initialise_chamber(2, VERTEX{0.0, 0.0, 10.0}, true, 0.0);
  EXPECT_EQ(j.leakage_coefficient, 1e-8);
  EXPECT_EQ(j.fixed_leakage, 0.0);
  j.leakage_coefficient = 5.0;
  j.fixed_leakage = 0.25;
  j.initialise_chamber(2, VERTEX{0.0, 0.0, 10.0}, true, 0.0);
  EXPECT_EQ(j.leakage_coefficient, 1e-8);
  EXPECT_EQ(j.fixed_leakage, 0.0);
  // 500 m of attached pipe under 40 m of pressure leaks.
  EXPECT_GT(leakage_rate(j.leakage_coefficient * 500.0, leakage_pressure_head(60.0, 10.0)), 0.0);
  CHAMBER alone;
  EXPECT_EQ(alone.leakage_coefficient, 1e-8);
}

TEST(ChamberInitialisation, VolumeOfTheInitialHeightFollowsTheRelation) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.used_step_count = 3;
  n.allocate_network_elements(3, 1, 0, 0, 0, 0, 0);
  // A cylinder of radius 2 m on a bottom at 12 m: V = pi r^2 h at every step.
  const double area = std::numbers::pi * 4.0;
  CHAMBER& cylinder = n.chamber(1);
  cylinder.initialise_chamber(2, VERTEX{0.0, 0.0, 12.0}, false, 0.0);
  cylinder.build_chamber_volume_relation(area, 6.0);
  EXPECT_EQ(cylinder.total_volume, 6.0 * area);
  EXPECT_EQ(cylinder.slot_area, 0.01);
  EXPECT_FALSE(cylinder.has_air_cushion);
  cylinder.load_chamber_initial_state(2.5);
  for (int32_t s = 1; s <= 3; ++s) {
    EXPECT_TRUE(test::close(cylinder.volume(s), area * 2.5, 0.0, 1e-14)) << s;
    EXPECT_EQ(cylinder.volume_start(s), cylinder.volume(s));
    EXPECT_TRUE(test::close(cylinder.height(s), 2.5, 1e-12, 0.0));
    EXPECT_TRUE(test::close(cylinder.head(s), 14.5 + network_atmospheric_head, 1e-12, 0.0));
  }
  EXPECT_EQ(cylinder.head_extremes(1), 2.5);
  EXPECT_EQ(cylinder.head_extremes(2), 2.5);
  // A level wins over the height; below the bottom the height is 0.
  cylinder.load_chamber_initial_state(2.5, std::nullopt, 13.0);
  EXPECT_TRUE(test::close(cylinder.volume(1), area, 0.0, 1e-14));
  cylinder.load_chamber_initial_state(-1.0);
  EXPECT_EQ(cylinder.volume(1), 0.0);

  // A three-point table (heights 0, 1, 3 over volumes 0, 10, 50), read by height.
  CHAMBER& tank = n.chamber(2);
  tank.initialise_chamber(2, VERTEX{}, false, 0.0);
  tank.build_chamber_volume_relation(4.0, 3.0, 2);
  EXPECT_EQ(tank.relation_table.values(2, 1), 3.0);
  EXPECT_EQ(tank.relation_table.values(2, 2), 12.0);
  TABULAR_VALUES t;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  for (const auto& [h, v] : {std::pair{0.0, 0.0}, std::pair{1.0, 10.0}, std::pair{3.0, 50.0}}) {
    t.append_value_to_tabular_column(h, 1);
    t.append_value_to_tabular_column(v, 2);
  }
  t.select_tabular_abscissa_column(2);
  tank.relation_table = t;
  for (const auto& [h, v] : std::vector<std::pair<double, double>>{{0.5, 5.0}, {1.0, 10.0}, {2.5, 40.0}}) {
    tank.load_chamber_initial_state(h);
    EXPECT_TRUE(test::close(tank.volume(1), v, 1e-12, 0.0)) << h;
    EXPECT_TRUE(test::close(tank.height(1), h, 1e-12, 0.0)) << h;
    EXPECT_EQ(tank.relation_table.abscissa_column, 2);
  }

  // A closed prismatic chamber of 10 m3 started with 4 m3 keeps 6 m3 of air at every step; at
  // or above its roof it starts full, without air, the water rising in the slot.
  CHAMBER& closed = n.chamber(4);
  closed.initialise_chamber(2, VERTEX{}, false, 0.0);
  closed.build_chamber_volume_relation(2.0, 5.0, 4, true, 0.05);
  closed.load_chamber_initial_state(2.0);
  for (int32_t s = 1; s <= 3; ++s) {
    EXPECT_EQ(closed.air_volume(s), 6.0);
    EXPECT_EQ(closed.air_pressure(s), 101300.0);
    EXPECT_EQ(closed.previous_air_volume(s), 6.0);
  }
  EXPECT_FALSE(closed.starts_full);
  closed.load_chamber_initial_state(7.0);
  EXPECT_TRUE(closed.starts_full);
  EXPECT_TRUE(test::close(closed.volume(1), 2.0 * 0.05 + 10.0, 1e-14, 0.0));
  for (int32_t s = 1; s <= 3; ++s) {
    EXPECT_EQ(closed.air_volume(s), 0.0);
    EXPECT_EQ(closed.air_mass(s), 0.0);
  }
}

TEST(LinkInitialisation, CircularSectionAndDischargeAtEveryStep) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.used_step_count = 5;
  n.step_count = 2;
  n.allocate_network_elements(0, 0, 2, 0, 0, 0, 0);
  for (const double d : {0.05, 0.3, 1.4}) {
    PIPE& p = n.pipes(1);
    p.initialise_pipe(d, 120.0, 1e-4, 0.4, 0.025, n.fluid, VERTEX{}, std::nullopt, 2);
    EXPECT_TRUE(test::close(p.area, std::numbers::pi * d * d / 4.0, 0.0, 1e-15)) << d;
    EXPECT_TRUE(test::close(p.perimeter, std::numbers::pi * d, 0.0, 1e-15)) << d;
    EXPECT_TRUE(test::close(4.0 * p.area / p.perimeter, d, 0.0, 1e-15)) << d;
    EXPECT_EQ(p.diameter, d);
    ASSERT_EQ(p.discharge.size(), 5);
    for (int32_t s = 1; s <= 5; ++s) {
      EXPECT_EQ(p.discharge(s), 0.025);
      EXPECT_EQ(p.previous_discharge(s), 0.025);
      EXPECT_EQ(p.friction_coefficient(s), 0.001);
      EXPECT_EQ(p.singular_loss(s), 0.4);
    }
    EXPECT_EQ(p.step_count, 2);
    EXPECT_EQ(p.name, "1");
    EXPECT_EQ(p.fitting_name, "PRV");
    EXPECT_TRUE(p.link_active);
    EXPECT_TRUE(p.with_friction);
  }
  // Law -1: no friction; a second initialisation keeps the series sizes.
  n.used_step_count = 8;
  PIPE& q = n.pipes(2);
  q.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, std::nullopt, -1);
  EXPECT_FALSE(q.with_friction);
  n.used_step_count = 3;
  q.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, std::nullopt, 2);
  EXPECT_EQ(q.discharge.size(), 8);
  // An opening series given but holding nothing leaves no openings.
  const Array1<double> none;
  q.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, n.fluid, VERTEX{}, std::nullopt, 2,
                    std::nullopt, std::nullopt, std::nullopt, &none);
  EXPECT_FALSE(q.relative_opening.is_allocated());
}

// A link initialised again is unconnected: joined then to other chambers, its ends take the
// kinds of the new chambers only (an end at a junction is no plain-chamber end, whatever the
// link was joined to before).
TEST(LinkInitialisation, ASecondInitialisationForgetsTheFormerEndChambers) {
  // Slots 1 and 2 are plain chambers, 3 and 4 junctions.
  const struct {
    int32_t from1, to1, from2, to2;
    int32_t upstream_plain, downstream_plain;
  } cases[] = {
      {1, 2, 3, 4, 0, 0},
      {1, 3, 4, 2, 0, 1},
      {3, 1, 2, 4, 1, 0},
      {1, 2, 2, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from1) + "-" + std::to_string(c.to1) + ", then " +
                 std::to_string(c.from2) + "-" + std::to_string(c.to2));
    NETWORK_BERNOULLI n;
    n.reset_network_lists();
    n.used_step_count = 2;
    n.allocate_network_elements(2, 0, 1, 0, 0, 0, 2);
    for (int32_t k = 1; k <= 4; ++k) {
      n.chamber(k).initialise_chamber(4, VERTEX{}, false, 0.0);
      if (k <= 2) n.chamber(k).build_chamber_volume_relation(10.0, 20.0);
      n.chamber(k).load_chamber_initial_state(1.0);
    }
    PIPE& p = n.pipes(1);
    p.initialise_pipe(0.2, 50.0, 1e-4, 0.0, 0.01, n.fluid, VERTEX{}, std::nullopt, 2);
    p.connect_pipe_to_chambers(n.chamber(c.from1), n.chamber(c.to1));
    p.initialise_pipe(0.2, 50.0, 1e-4, 0.0, 0.01, n.fluid, VERTEX{}, std::nullopt, 2);
    EXPECT_EQ(p.upstream_is_plain_chamber, 0);
    EXPECT_EQ(p.downstream_is_plain_chamber, 0);
    p.connect_pipe_to_chambers(n.chamber(c.from2), n.chamber(c.to2));
    EXPECT_EQ(p.upstream_is_plain_chamber, c.upstream_plain);
    EXPECT_EQ(p.downstream_is_plain_chamber, c.downstream_plain);
  }
}

TEST(PumpInitialisation, DefaultsAndSeriesByStep) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.used_step_count = 4;
  n.allocate_network_elements(0, 0, 0, 3, 0, 0, 0);
  PUMP_LINEAR& p = n.pumps(3);
  p.initialise_pump(1e-5, {0.0, 0.0, 0.0}, 0.0, 100.0);
  EXPECT_EQ(p.name, "3");
  EXPECT_EQ(p.curve_file_name, "X");
  EXPECT_EQ(p.curve_type, 4);
  EXPECT_EQ(p.head_coefficient_count, 0);
  EXPECT_EQ(p.start_ramp_time, 10.0);
  EXPECT_EQ(p.stop_ramp_time, 10.0);
  EXPECT_TRUE(p.running);
  EXPECT_EQ(p.start_limit, 1000);
  ASSERT_EQ(p.discharge.size(), 4);
  for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(p.discharge(s), 1e-5);
  ASSERT_EQ(p.opening_factor.size(), 4);
  EXPECT_EQ(p.opening_factor(4), 1.0);
  EXPECT_EQ(p.range_lower_bounds[0], 0.0);
  EXPECT_EQ(p.range_upper_bounds[0], 2.0);
  PUMP_LINEAR& single = n.pumps(1);
  single.initialise_pump(0.2, {1.0, 2.0, 3.0}, 0.0, 100.0, std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, nullptr, nullptr, true);
  EXPECT_EQ(single.opening_factor.size(), 1);
  EXPECT_EQ(single.opening_factor(1), 1.0);
}

// Every pump initialisation starts the network's per-step counters again: made with the used
// steps when the network has none, cleared (their size kept) when it has.
TEST(PumpInitialisation, StartsTheNetworksStepCountersAgain) {
  const struct {
    int32_t before;  // counters the network holds before, 0 for none
    int32_t size;
  } cases[] = {{0, 4}, {6, 6}};
  for (const auto& c : cases) {
    NETWORK_BERNOULLI n;
    n.reset_network_lists();
    n.used_step_count = 4;
    n.allocate_network_elements(0, 0, 0, 1, 0, 0, 0);
    n.step_counters.deallocate();
    if (c.before > 0) {
      n.step_counters.allocate(c.before);
      n.step_counters.fill(3);
    }
    n.pumps(1).initialise_pump(1e-5, {0.0, 0.0, 0.0}, 0.0, 100.0);
    ASSERT_EQ(n.step_counters.size(), c.size) << c.before;
    for (int32_t s = 1; s <= c.size; ++s) EXPECT_EQ(n.step_counters(s), 0) << c.before;
  }
}

// A pump initialised again starts without the mark of an earlier partition flood and without
// the size, aux and aux size series that its readers gave it: counts and arrays are both empty
// until they are read anew, so that no law or objective term reads the old values.
TEST(PumpInitialisation, ASecondInitialisationClearsThePartitionMarkAndTheReadSeries) {
  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.used_step_count = 3;
  n.allocate_network_elements(0, 0, 0, 1, 0, 0, 0);
  PUMP_LINEAR& p = n.pumps(1);
  p.initialise_pump(1e-5, {0.0, 0.0, 0.0}, 0.0, 100.0);
  p.partition_mark = -1;
  const std::vector<double> size{1.0, 2.0}, aux{3.0, 4.0, 5.0}, aux_size{6.0};
  p.set_pump_characteristic(nullptr, &size, &aux, &aux_size);
  ASSERT_EQ(p.aux_coefficient_count, 3);
  p.initialise_pump(2e-5, {0.0, 0.0, 0.0}, 0.0, 100.0);
  EXPECT_EQ(p.partition_mark, 0);
  EXPECT_EQ(p.size_coefficient_count, 0);
  EXPECT_EQ(p.aux_coefficient_count, 0);
  EXPECT_EQ(p.aux_size_coefficient_count, 0);
  EXPECT_FALSE(p.size_coefficients.is_allocated());
  EXPECT_FALSE(p.aux_coefficients.is_allocated());
  EXPECT_FALSE(p.aux_size_coefficients.is_allocated());
  EXPECT_EQ(p.discharge(3), 2e-5);
  // The objective term of the program reads the arrays themselves: with the series gone it
  // adds nothing, as the head equation, which reads the counts.
  p.opening_unknown = 1;
  double total = 1.0;
  Array2<double> gradient, second;
  p.evaluate_pump_characteristic(total, 1, 3, gradient, second, p.aux_coefficients,
                                 p.aux_size_coefficients, p.aux_steepness, true);
  EXPECT_EQ(total, 0.0);
}

}  // namespace
}  // namespace nolt
