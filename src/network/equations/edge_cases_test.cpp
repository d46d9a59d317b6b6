#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/model/network.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double h_atm = 10.326197757390418;

NETWORK_EQUATION_ROW sized_row() {
  NETWORK_EQUATION_ROW row;
  row.size_row(12);
  return row;
}

// Two open chambers of 10 m2 at z 0 (levels l1, l2), a junction and a pipe of 0.3 m from 1 to
// 2 with its ends at z1, z2.
struct TWO_CHAMBERS {
  NETWORK_BERNOULLI net;
  TWO_CHAMBERS(double l1, double l2, double z1 = 0.0, double z2 = 0.0, int32_t steps = 1) {
    net.reset_network_lists();
    net.used_step_count = steps;
    net.time_step = 1.0;
    net.allocate_network_elements(2, 0, 2, 1, 0, 1, 1, std::nullopt, nullptr, nullptr,
                                  std::nullopt, std::nullopt, std::nullopt, 1);
    net.outflow_limiting_steps.allocate(1);
    net.outflow_limiting_steps.fill(true);
    net.step_exchange_volumes.allocate(1);
    net.step_exchange_volumes.fill(0.0);
    net.step_leakage_volumes.allocate(1);
    net.step_leakage_volumes.fill(0.0);
    for (int32_t k = 1; k <= 3; ++k) {
      CHAMBER& c = net.chamber(k);
      c.initialise_chamber(6, VERTEX{}, false, 0.0);
      c.unknown_number = k;
      if (k < 3) {
        c.build_chamber_volume_relation(10.0, 10.0);
        c.load_chamber_initial_state(k == 1 ? l1 : l2);
      }
    }
    PIPE& p = net.pipes(1);
    p.initialise_pipe(0.3, 100.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{0, 0, z1}, VERTEX{0, 0, z2},
                      2);
    p.unknown_number = 4;
    p.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
  }
  PIPE& pipe() { return net.pipes(1); }
};

// Between two held chambers a link at rest whose row has no discharge coefficient (neither
// inertia nor friction, or friction alone in the program's exact rows, where its slope at rest
// is 0) is held at rest by the unit row; otherwise (the Newton loop's rows keep a friction
// slope at rest; at any flow at all) it keeps its energy row, so that a head difference
// between two fixed-head reservoirs drives a link started at rest.
TEST(NetworkLinkRows, ConstantVolumeEndsWithNoFlowGiveTheUnitRow) {
  struct CASE {
    bool inertia, friction;
    double q;
    bool newton_rows;
    bool unit_row;
  };
  const CASE cases[] = {{false, false, 0.0, true, true},   {true, true, 0.0, true, false},
                        {false, true, 0.0, true, false},   {true, false, 0.0, true, false},
                        {false, false, 1e-9, true, false}, {true, true, 1e-9, true, false},
                        {false, true, 0.0, false, true},   {true, true, 0.0, false, false}};
  for (const CASE& k : cases) {
    std::optional<NEWTON_SLOPE_FLOORS> floors;
    if (k.newton_rows) floors.emplace();
    TWO_CHAMBERS f(3.0, 2.0);
    f.net.chamber(1).volume_constant = f.net.chamber(2).volume_constant = true;
    f.pipe().with_inertia = k.inertia;
    f.pipe().with_friction = k.friction;
    f.pipe().discharge(1) = k.q;
    NETWORK_EQUATION_ROW row = sized_row();
    evaluate_pipe_equation(f.pipe(), row, 1.0);
    const std::string what = std::string("inertia ") + (k.inertia ? "on" : "off") +
                             ", friction " + (k.friction ? "on" : "off") + ", Q " +
                             std::to_string(k.q) + (k.newton_rows ? ", Newton" : ", exact");
    if (k.unit_row) {
      EXPECT_EQ(row.count, 1) << what;
      EXPECT_EQ(row.columns(1), 4) << what;
      EXPECT_EQ(row.coefficients(1), 1.0) << what;
      EXPECT_EQ(row.residual, 0.0) << what;
    } else {
      EXPECT_GT(row.count, 1) << what;
      EXPECT_NE(row.residual, 0.0) << what;
      if (k.inertia || k.friction) {
        EXPECT_GT(row.coefficients(1), 0.0) << what;
      }
    }
  }
}

// Without inertia and friction the row is o (Hd - Hu) with o = g dt Ae / L.
double head_row_area(TWO_CHAMBERS& f) {
  f.pipe().with_inertia = false;
  f.pipe().with_friction = false;
  NETWORK_EQUATION_ROW row = sized_row();
  evaluate_pipe_equation(f.pipe(), row, 1.0);
  const double hu = std::max(f.net.chamber(1).head(1), f.pipe().upstream_point.z);
  const double hd = std::max(f.net.chamber(2).head(1), f.pipe().downstream_point.z);
  return -row.residual * f.pipe().length / (9.81 * (hd - hu));
}

TEST(NetworkLinkRows, EndSmoothingTakesTheLargerEndAreaAndTheBelowInvertRule) {
  // Upstream level 0.2 m below its end, downstream 0.05 m above: both ends within a radius.
  TWO_CHAMBERS f(1.0, 1.05, 1.2, 1.0);
  const double a = f.pipe().area;
  const double r = 0.15;
  const double ad = a * std::exp(2.0 * (0.05 / r - 1.0));
  EXPECT_TRUE(test::close(head_row_area(f), ad, 0.0, 1e-12));
  // Rule 1: the dry upstream end stands at its elevation plus the atmospheric head and keeps
  // the full area, the larger one.
  TWO_CHAMBERS g(1.0, 1.05, 1.2, 1.0);
  g.pipe().below_invert_rule = 1;
  g.pipe().with_inertia = false;
  g.pipe().with_friction = false;
  NETWORK_EQUATION_ROW row = sized_row();
  evaluate_pipe_equation(g.pipe(), row, 1.0);
  const double hd = g.net.chamber(2).head(1);
  EXPECT_TRUE(test::close(-row.residual, 9.81 * a / 100.0 * (hd - (1.2 + h_atm)), 0.0, 1e-12));
}

TEST(NetworkLinkRows, HeadTypesWithoutAnEquation) {
  // 701 clears its row; any other type but 1 leaves it as it was, with a zero residual.
  for (const int32_t type : {701, 2}) {
    TWO_CHAMBERS f(3.0, 2.0);
    NETWORK_EQUATION_ROW row = sized_row();
    row.coefficients.fill(9.0);
    row.count = 5;
    row.residual = 3.0;
    f.pipe().equation_form = type;
    evaluate_pipe_equation(f.pipe(), row, 1.0);
    EXPECT_EQ(row.count, type == 701 ? 0 : 5) << type;
    EXPECT_EQ(row.residual, 0.0) << type;
    for (int32_t j = 1; j <= 7; ++j) EXPECT_EQ(row.coefficients(j), type == 701 ? 0.0 : 9.0);
  }
}

TEST(NetworkLinkRows, ValveControlForms) {
  TWO_CHAMBERS f(3.0, 4.0);
  VALVE& v = f.net.valves(1);
  v.allocate_valve_arrays(0.3, 0.3, false, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt);
  v.initialise_pipe(0.3, 10.0, 1e-4, 0.0, 0.05, f.net.fluid, VERTEX{}, VERTEX{}, 2, true,
                    std::string("CV"), 0);
  v.unknown_number = 5;
  v.connect_pipe_to_chambers(f.net.chamber(1), f.net.chamber(2));
  NETWORK_EQUATION_ROW row = sized_row();
  // A check valve facing a higher downstream head closes in the Newton loop: its row is
  // Q = 0, on the columns of its open row (the sparse structure holds them whatever the
  // state). Outside the Newton loop (the nonlinear program, which bounds the valve's discharge
  // at 0) the open valve keeps its loss row on the heads: a row Q = 0 there would drop the
  // heads' columns wherever an iterate's heads cross, and the discharge of the point stays.
  evaluate_valve_equation(v, row, 1.0);
  EXPECT_EQ(v.discharge(1), 0.05);
  EXPECT_NE(row.residual, -0.05);
  int32_t head_columns = 0;
  for (int32_t j = 1; j <= row.count; ++j) {
    head_columns += row.columns(j) != 5 && row.coefficients(j) != 0.0;
  }
  EXPECT_EQ(head_columns, 2);
  // In the Newton loop the row puts the discharge at 0 and leaves nothing to solve.
  {
    const NEWTON_SLOPE_FLOORS floors;
    evaluate_valve_equation(v, row, 1.0);
  }
  EXPECT_EQ(v.discharge(1), 0.0);
  ASSERT_GT(row.count, 1);
  for (int32_t j = 1; j <= row.count; ++j) {
    EXPECT_EQ(row.coefficients(j), row.columns(j) == 5 ? 1.0 : 0.0) << row.columns(j);
  }
  EXPECT_EQ(std::count(&row.columns(1), &row.columns(1) + row.count, 5), 1);
  EXPECT_EQ(row.residual, 0.0);
  // An inactive PRV keeps the energy row.
  v.fitting_name = "PRV";
  v.discharge(1) = 0.05;
  evaluate_valve_equation(v, row, 1.0);
  EXPECT_GT(row.count, 1);
  // A blocked valve carries its imposed discharge.
  v.blocked.allocate(1);
  v.blocked.fill(true);
  v.imposed_discharge.allocate(1);
  v.imposed_discharge(1) = 0.125;
  evaluate_valve_equation(v, row, 1.0);
  EXPECT_EQ(v.discharge(1), 0.125);
  EXPECT_EQ(row.count, 1);
  EXPECT_EQ(row.residual, 0.0);
  v.blocked.fill(false);
  // A valve whose equation is off writes an empty row; one between fixed chambers says so.
  v.equation_off = true;
  f.net.chamber(1).volume_constant = f.net.chamber(2).volume_constant = true;
  evaluate_valve_equation(v, row, 1.0);
  EXPECT_EQ(row.count, 0);
  EXPECT_EQ(row.residual, 0.0);
  EXPECT_TRUE(v.between_fixed_chambers);
}

TEST(NetworkLinkRows, DryWeirWritesNothing) {
  TWO_CHAMBERS f(0.5, 0.4);
  DEVERSOIR& w = f.net.weirs(1);
  w.initialise_pipe(1.0, 1.0, 0.0, 0.0, 0.1, f.net.fluid, VERTEX{}, VERTEX{}, -1);
  w.crest_level = 1.0;
  w.unknown_number = 6;
  w.connect_pipe_to_chambers(f.net.chamber(1), f.net.chamber(2));
  NETWORK_EQUATION_ROW row = sized_row();
  evaluate_weir_equation(w, row, 1.0);
  // Both levels below the crest: the row takes the 0.1 m3/s it carried back to nothing.
  EXPECT_EQ(row.residual, -0.1);
  EXPECT_EQ(row.coefficients(1), 1.0);
  EXPECT_EQ(row.count, 3);
  EXPECT_EQ(row.coefficients(2), 0.0);
  EXPECT_EQ(row.coefficients(3), 0.0);
}

// A weir whose upstream level has fallen below its crest during step 2 (from 1.5 m to 0.5 m,
// crest at 1 m) takes its law at the level the step started from, 0.5 m over the crest: the
// row of the weir running at that level. The start of step 1 (at 0.5 m) is not that of step 2.
TEST(NetworkLinkRows, WeirFallenDryTakesTheLevelItsStepStartedFrom) {
  TWO_CHAMBERS f(0.5, 0.4, 0.0, 0.0, 2);
  DEVERSOIR& w = f.net.weirs(1);
  w.initialise_pipe(1.0, 1.0, 0.0, 0.0, 0.1, f.net.fluid, VERTEX{}, VERTEX{}, -1);
  w.crest_level = 1.0;
  w.unknown_number = 6;
  w.connect_pipe_to_chambers(f.net.chamber(1), f.net.chamber(2));
  f.net.current_step_index = 2;
  CHAMBER& up = f.net.chamber(1);
  const auto row_at = [&](double level, double start_level) {
    up.volume(2) = 10.0 * level;
    up.volume_start(2) = 10.0 * start_level;
    up.compute_chamber_level(2);
    NETWORK_EQUATION_ROW row = sized_row();
    evaluate_weir_equation(w, row, 1.0);
    return row.residual;
  };
  const double running = row_at(1.5, 1.5);
  ASSERT_GT(std::fabs(running), 0.1);
  EXPECT_TRUE(test::close(row_at(0.5, 1.5), running, 1e-12, 1e-12));
  // Started below the crest too: nothing passes, the 0.1 m3/s it carried is taken back.
  EXPECT_EQ(row_at(0.5, 0.8), -0.1);
}

// A weir drawn the other way (from chamber 2 to chamber 1) writes the mirrored row at every
// state: the same residual for the opposite discharge and the same level entries with their
// chambers exchanged. The states: running free, nearly level (0.4 mm apart), nearly level
// over a dry tail, the high side fallen below the crest during the step, and dry.
TEST(NetworkLinkRows, WeirDrawnEitherWayWritesTheMirroredRow) {
  struct CASE {
    const char* name;
    double high, low, high_start;  // levels (m), crest at 1 m
  };
  const CASE cases[] = {{"free", 1.5, 0.5, 1.5},
                        {"nearly level", 1.2004, 1.2, 1.2004},
                        {"nearly level, dry tail", 1.0004, 0.5, 1.0004},
                        {"fallen below the crest", 0.5, 0.4, 1.5},
                        {"dry", 0.5, 0.4, 0.8}};
  for (const CASE& k : cases) {
    double residual[2] = {}, high_entry[2] = {}, low_entry[2] = {};
    for (const bool turned : {false, true}) {
      TWO_CHAMBERS f(1.0, 1.0, 0.0, 0.0, 2);
      f.net.current_step_index = 2;
      CHAMBER& high = f.net.chamber(turned ? 2 : 1);
      CHAMBER& low = f.net.chamber(turned ? 1 : 2);
      high.volume(2) = 10.0 * k.high;
      high.volume_start(2) = 10.0 * k.high_start;
      low.volume(2) = low.volume_start(2) = 10.0 * k.low;
      high.compute_chamber_level(2);
      low.compute_chamber_level(2);
      DEVERSOIR& w = f.net.weirs(1);
      w.initialise_pipe(1.0, 1.0, 0.0, 0.0, turned ? -0.01 : 0.01, f.net.fluid, VERTEX{}, VERTEX{},
                        -1);
      w.crest_level = 1.0;
      w.unknown_number = 6;
      w.connect_pipe_to_chambers(f.net.chamber(1), f.net.chamber(2));
      NETWORK_EQUATION_ROW row = sized_row();
      evaluate_weir_equation(w, row, 1.0);
      ASSERT_EQ(row.count, 3) << k.name;
      residual[turned] = row.residual;
      high_entry[turned] = row.coefficients(turned ? 3 : 2);
      low_entry[turned] = row.coefficients(turned ? 2 : 3);
    }
    EXPECT_TRUE(test::close(residual[1], -residual[0], 1e-15, 1e-12)) << k.name;
    EXPECT_TRUE(test::close(high_entry[1], -high_entry[0], 1e-15, 1e-12)) << k.name;
    EXPECT_TRUE(test::close(low_entry[1], -low_entry[0], 1e-15, 1e-12)) << k.name;
  }
}

// The pump of the two chambers on the polynomial 12 - 3 |q| (unknown 7, q = 0.02 m3/s).
PUMP_LINEAR& polynomial_pump(TWO_CHAMBERS& f) {
  PUMP_LINEAR& u = f.net.pumps(1);
  u.initialise_pump(0.02, {0, 0, 0}, 0.0, 100.0);
  u.discharge_unknown = 7;
  connect_pump_to_chambers(u, f.net.chamber(1), f.net.chamber(2));
  u.head_coefficients.allocate(2);
  u.head_coefficients(1) = 12.0;
  u.head_coefficients(2) = -3.0;
  u.head_coefficient_count = 2;
  return u;
}

TEST(NetworkPumpRows, SpeedRatioInactivePumpAndReversedFittedPump) {
  TWO_CHAMBERS f(3.0, 5.0);
  PUMP_LINEAR& u = polynomial_pump(f);
  NETWORK_EQUATION_ROW row = sized_row();
  // A zero speed ratio reads as 1 and stays 1: F = 12 - 3 |q| + (H1 - H2).
  u.bep_discharge = 0.0;
  evaluate_pump_equation(u, row, 1.0, 1);
  EXPECT_EQ(u.bep_discharge, 1.0);
  const double h1 = f.net.chamber(1).head(1), h2 = f.net.chamber(2).head(1);
  EXPECT_TRUE(test::close(-row.residual, 12.0 - 3.0 * 0.02 + h2 - h1, 0.0, 1e-13));
  // An inactive pump names its columns with zero coefficients.
  u.in_operation = false;
  evaluate_pump_equation(u, row, 1.0, 1);
  EXPECT_EQ(row.count, 3);
  EXPECT_EQ(row.columns(1), 7);
  EXPECT_EQ(row.columns(2), 2);
  EXPECT_EQ(row.columns(3), 1);
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(row.coefficients(j), 0.0);
  EXPECT_EQ(row.residual, 0.0);
  // A fitted pump against its flow: no discharge term, the heads alone.
  u.in_operation = true;
  u.curve_type = -1;
  u.zero_when_opposed = true;
  u.discharge(1) = -0.01;
  // Its Qbep of 1, and a Qbep of 0, which counts as positive as well.
  for (const double bep : {1.0, 0.0}) {
    u.bep_discharge = bep;
    evaluate_pump_equation(u, row, 1.0, 1);
    EXPECT_EQ(row.coefficients(1), 0.0) << bep;
    EXPECT_TRUE(test::close(row.coefficients(2), 0.1, 0.0, 1e-15));  // + dH2/dV2 = 1/10
    EXPECT_TRUE(test::close(row.coefficients(3), -0.1, 0.0, 1e-15));
    EXPECT_TRUE(test::close(row.residual, h1 - h2, 0.0, 1e-13)) << bep;
  }
}

// A two-factor pump whose second characteristic is switched on keeps its value at each step
// its row is evaluated at, forward and against its flow; without the switch nothing is kept.
TEST(NetworkPumpRows, FittedPumpKeepsItsSecondCharacteristicPerStep) {
  TWO_CHAMBERS f(3.0, 5.0, 0.0, 0.0, 2);
  PUMP_LINEAR& u = polynomial_pump(f);
  u.curve_type = -1;
  u.discharge.allocate(2);
  u.opening_factor.allocate(2);
  u.opening_factor.fill(0.9);
  u.bep_discharge = 0.05;
  const std::vector<double> phi{0.4, -1.5, 2.0, 0.8}, w{-1.0, 2.0, -10.0};
  u.set_pump_characteristic(nullptr, nullptr, &phi, &w);
  u.aux_steepness = 8.0;
  NETWORK_EQUATION_ROW row = sized_row();
  u.discharge.fill(0.03);
  evaluate_pump_equation(u, row, 1.0, 1);
  EXPECT_FALSE(u.characteristic_series.is_allocated());
  u.characteristic_on = true;
  for (const double q : {0.03, -0.02}) {
    for (const int32_t s : {2, 1}) {
      u.discharge(1) = q;
      u.discharge(2) = 2.0 * q;
      evaluate_pump_equation(u, row, 1.0, s);
      PUMP_LINEAR alone = u;
      double expected = 0.0;
      Array2<double> g, h;
      alone.evaluate_pump_characteristic(expected, s, s, g, h, alone.aux_coefficients,
                                         alone.aux_size_coefficients, 8.0, true);
      ASSERT_EQ(u.characteristic_series.size(), 2);
      EXPECT_NE(expected, 0.0);
      EXPECT_EQ(u.characteristic_series(s), expected) << q << " step " << s;
    }
  }
}

// A polynomial pump's Qbep of 0 (the attribute's default) reads as 1 in its second
// derivatives too, whether or not its row was evaluated first: they are those of Qbep 1.
TEST(NetworkPumpRows, ZeroBepDischargeReadsAsOneInTheSecondDerivatives) {
  const auto second_derivatives = [](double bep, bool row_first) {
    TWO_CHAMBERS f(3.0, 5.0);
    PUMP_LINEAR& u = polynomial_pump(f);
    u.head_coefficients.allocate(4);
    u.head_coefficients(1) = 12.0;
    u.head_coefficients(2) = -3.0;
    u.head_coefficients(3) = -40.0;
    u.head_coefficients(4) = 25.0;
    u.head_coefficient_count = 4;
    u.bep_discharge = bep;
    if (row_first) {
      NETWORK_EQUATION_ROW row = sized_row();
      evaluate_pump_equation(u, row, 1.0, 1);
    }
    Array1<double> values(8);
    Array1<int32_t> first(8), second(8);
    int32_t count = 0;
    evaluate_pump_hessian(u, values, first, second, count, 1);
    std::vector<double> out;
    for (int32_t i = 1; i <= count; ++i) out.push_back(values(i));
    return out;
  };
  const std::vector<double> at_one = second_derivatives(1.0, false);
  ASSERT_FALSE(at_one.empty());
  EXPECT_NE(at_one[0], 0.0);
  for (const bool row_first : {false, true}) {
    const std::vector<double> at_zero = second_derivatives(0.0, row_first);
    ASSERT_EQ(at_zero.size(), at_one.size()) << row_first;
    for (size_t i = 0; i < at_one.size(); ++i) {
      EXPECT_EQ(at_zero[i], at_one[i]) << "entry " << i + 1 << (row_first ? ", row first" : "");
    }
  }
}

TEST(NetworkPumpRows, TimePatternScalesTheLawAtTheCurrentTime) {
  TWO_CHAMBERS f(3.0, 5.0);
  PUMP_LINEAR& u = polynomial_pump(f);
  u.bep_discharge = 1.0;
  // Factor 1 at 0 s, 0.5 at 100 s, 0.9 at 200 s.
  TABULAR_VALUES& t = u.pattern_table;
  t.init_tabular_values();
  t.allocate_tabular_values(3, 2);
  for (const auto& [time, factor] : {std::pair{0.0, 1.0}, {100.0, 0.5}, {200.0, 0.9}}) {
    t.append_value_to_tabular_column(time, 1);
    t.append_value_to_tabular_column(factor, 2);
  }
  t.select_tabular_abscissa_column(1);
  const double h1 = f.net.chamber(1).head(1), h2 = f.net.chamber(2).head(1);
  NETWORK_EQUATION_ROW row = sized_row();
  // Without its switch the table is not read.
  evaluate_pump_equation(u, row, 1.0, 1);
  EXPECT_TRUE(test::close(-row.residual, 12.0 - 3.0 * 0.02 + h2 - h1, 0.0, 1e-13));
  u.pattern_on = true;
  for (const auto& [time, omega] : {std::pair{50.0, 0.75}, {150.0, 0.7}, {0.0, 1.0}}) {
    f.net.current_time = time;
    evaluate_pump_equation(u, row, 1.0, 1);
    EXPECT_TRUE(test::close(-row.residual, omega * (12.0 - 3.0 * 0.02) + h2 - h1, 0.0, 1e-13))
        << time;
    EXPECT_TRUE(test::close(row.coefficients(1), -3.0 * omega, 0.0, 1e-13)) << time;
  }
}

// Before its first row and past its last, a pattern holds its end factor: carried on along
// its end slope, a pattern falling to 0.5 at 100 s would give -0.5 at 300 s, and one rising
// from 0.5 at 300 s to 1 at 400 s would give -1 at 0 s, a pump driving water back. A pattern
// of one row holds its factor at any time.
TEST(NetworkPumpRows, TimePatternHoldsItsEndFactorsOutsideItsRows) {
  struct CASE {
    std::vector<std::pair<double, double>> rows;  // time (s), factor
    double time;                                  // the network's current time (s)
    double omega;                                 // the factor the law is scaled by
  };
  for (const CASE& k : {CASE{{{0.0, 1.0}, {100.0, 0.5}}, 300.0, 0.5},
                        CASE{{{0.0, 1.0}, {100.0, 0.5}}, 50.0, 0.75},
                        CASE{{{300.0, 0.5}, {400.0, 1.0}}, 0.0, 0.5},
                        CASE{{{300.0, 0.5}, {400.0, 1.0}}, 500.0, 1.0},
                        CASE{{{100.0, 0.8}}, 0.0, 0.8}}) {
    TWO_CHAMBERS f(3.0, 5.0);
    PUMP_LINEAR& u = polynomial_pump(f);
    u.bep_discharge = 1.0;
    TABULAR_VALUES& t = u.pattern_table;
    t.init_tabular_values();
    t.allocate_tabular_values(static_cast<int32_t>(k.rows.size()), 2);
    for (const auto& [time, factor] : k.rows) {
      t.append_value_to_tabular_column(time, 1);
      t.append_value_to_tabular_column(factor, 2);
    }
    t.select_tabular_abscissa_column(1);
    u.pattern_on = true;
    f.net.current_time = k.time;
    const double h1 = f.net.chamber(1).head(1), h2 = f.net.chamber(2).head(1);
    NETWORK_EQUATION_ROW row = sized_row();
    evaluate_pump_equation(u, row, 1.0, 1);
    EXPECT_TRUE(test::close(-row.residual, k.omega * (12.0 - 3.0 * 0.02) + h2 - h1, 0.0, 1e-13))
        << k.rows.front().first << " at " << k.time;
    EXPECT_TRUE(test::close(row.coefficients(1), -3.0 * k.omega, 0.0, 1e-13))
        << k.rows.front().first << " at " << k.time;
  }
}

// Curve points: head difference (m) against discharge (m3/s).
void set_curve(PUMP_LINEAR& u, std::initializer_list<std::pair<double, double>> points) {
  TABULAR_VALUES& t = u.curve_points;
  t.init_tabular_values();
  t.allocate_tabular_values(static_cast<int32_t>(points.size()), 2);
  for (const auto& [h, q] : points) {
    t.append_value_to_tabular_column(h, 1);
    t.append_value_to_tabular_column(q, 2);
  }
  t.select_tabular_abscissa_column(1);
}

// A pump between the two chambers on a falling curve; its curve discharge at their heads.
double pump_on_a_falling_curve(TWO_CHAMBERS& f) {
  PUMP_LINEAR& u = f.net.pumps(1);
  u.initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
  connect_pump_to_chambers(u, f.net.chamber(1), f.net.chamber(2));
  set_curve(u, {{-50.0, 0.2}, {50.0, 0.0}});
  const double dh = f.net.chamber(1).head(1) - f.net.chamber(2).head(1);
  return 0.2 * (50.0 - dh) / 100.0;
}

TEST(NetworkPumpOperation, RampsOfThePumpsOwnUpdate) {
  TWO_CHAMBERS f(3.0, 5.0);
  PUMP_LINEAR& u = f.net.pumps(1);
  const double qc = pump_on_a_falling_curve(f);
  // Stopped, suction head above the start level, time step half the start ramp.
  u.running = false;
  u.lower_switch_head = 5.0;
  u.upper_switch_head = 1.0;
  u.start_ramp_time = 20.0;
  update_pump_operation(u, 10.0, 1, 0, 0.0, false);
  EXPECT_TRUE(u.running);
  EXPECT_TRUE(test::close(u.discharge(1), 0.5 * qc, 0.0, 1e-13));
  EXPECT_EQ(u.ramp_clock, 20.0);
  // Stopping with a time step at least the stop ramp: factor 1, then 0.
  u.upper_switch_head = 100.0;
  u.lower_switch_head = 100.0;
  u.stop_ramp_time = 5.0;
  update_pump_operation(u, 10.0, 1, 0, 0.0, false);
  EXPECT_TRUE(u.stopping);
  EXPECT_TRUE(test::close(u.discharge(1), qc, 0.0, 1e-13));
  update_pump_operation(u, 10.0, 1, 0, 0.0, false);
  EXPECT_FALSE(u.stopping);
  EXPECT_EQ(u.discharge(1), 0.0);
}

// The discharge forms of the pump's own update and the branches that hold or end a ramp.
TEST(NetworkPumpOperation, DischargeFormsHeldStartsAndStopRamps) {
  struct CASE {
    const char* what;
    bool running, stopping, above_start, hold;
    double hold_value, clock;
    int32_t fill, set_only;
    double factor;  // the speed factor r of the new discharge
    bool averaged, advances, running_after;
  };
  const CASE cases[] = {
      {"running, averaging form", true, false, true, false, 0.0, 50.0, 0, 0, 1.0, true, true, true},
      {"running, set only", true, false, true, false, 0.0, 50.0, 0, 1, 1.0, false, false, true},
      {"start held", false, false, true, true, 0.0, 0.0, 1, 0, 1.0, false, true, false},
      {"start not held by a negative value", false, false, true, true, -1.0, 0.0, 1, 0, 0.5, false,
       true, true},
      {"stopping mid-ramp", false, true, false, false, 2.0, 2.0, 1, 0, 0.75, false, true, false},
      {"stopped", false, false, false, false, 0.0, 9.0, 1, 0, 0.0, false, true, false},
  };
  for (const CASE& c : cases) {
    TWO_CHAMBERS f(3.0, 5.0);
    PUMP_LINEAR& u = f.net.pumps(1);
    const double qc = pump_on_a_falling_curve(f);
    u.running = c.running;
    u.stopping = c.stopping;
    u.lower_switch_head = c.above_start ? -1e3 : 1e3;
    u.upper_switch_head = -1e3;
    u.start_ramp_time = 20.0;
    u.stop_ramp_time = 8.0;
    u.ramp_clock = c.clock;
    u.discharge.fill(0.1);
    u.initial_condition = u.discharge;
    u.initial_condition.fill(-7.0);
    update_pump_operation(u, 10.0, c.fill, c.set_only, c.hold_value, c.hold);
    const double expected = c.averaged ? 0.5 * (0.1 + qc * c.factor) : qc * c.factor;
    EXPECT_TRUE(test::close(u.discharge(1), expected, 0.0, 1e-13)) << c.what;
    EXPECT_EQ(u.running, c.running_after) << c.what;
    const double clock_set = (!c.running && c.above_start && (!c.hold || c.hold_value < 0.0))
                                 ? 10.0
                                 : c.clock;
    EXPECT_EQ(u.ramp_clock, c.advances ? clock_set + 10.0 : clock_set) << c.what;
    // The copy of the new discharge is taken with the clock, not by the set-only form.
    EXPECT_EQ(u.initial_condition(1), c.set_only == 1 ? -7.0 : u.discharge(1)) << c.what;
  }
}

// A suction head that is no number is neither at nor below the start level, nor above it: a
// stopped or stopping pump does not start on it, and stops at the next call whose suction
// head is at or below the start level.
TEST(NetworkPumpOperation, NoNumberSuctionHeadStartsNoPump) {
  struct CASE {
    const char* what;
    bool stopping;
    double clock;
  };
  for (const CASE& c : {CASE{"stopped", false, 9.0}, CASE{"stopping", true, 2.0}}) {
    TWO_CHAMBERS f(3.0, 5.0);
    PUMP_LINEAR& u = f.net.pumps(1);
    pump_on_a_falling_curve(f);
    u.running = false;
    u.stopping = c.stopping;
    u.lower_switch_head = 100.0;
    u.upper_switch_head = -1e3;
    u.start_ramp_time = 20.0;
    u.stop_ramp_time = 8.0;
    u.ramp_clock = c.clock;
    const double suction = f.net.chamber(1).head(1);
    f.net.chamber(1).head(1) = std::numeric_limits<double>::quiet_NaN();
    update_pump_operation(u, 10.0, 1, 0, 0.0, false);
    EXPECT_FALSE(u.running) << c.what;
    EXPECT_EQ(u.stopping, c.stopping) << c.what;
    EXPECT_EQ(u.ramp_clock, c.clock + 10.0) << c.what;
    f.net.chamber(1).head(1) = suction;  // below the start level
    update_pump_operation(u, 10.0, 1, 0, 0.0, false);
    EXPECT_FALSE(u.running) << c.what;
    EXPECT_FALSE(u.stopping) << c.what;
    EXPECT_EQ(u.discharge(1), 0.0) << c.what;
  }
}

struct REGULATED {
  TWO_CHAMBERS f{3.0, 5.0};
  PUMP_REGULATED u;
  double h1 = 15.0, h2 = 5.0;
  REGULATED() {
    u.initialise_pump(0.0, {0, 0, 0}, 5.0, 8.0);
    u.first_chamber_head = &h1;
    u.second_chamber_head = &h2;
    u.running = false;
    u.start_ramp_time = 40.0;
    u.stop_ramp_time = 40.0;
    set_curve(u, {{-100.0, 0.4}, {100.0, 0.0}});
  }
  double curve(double x) const { return 0.4 * (100.0 - x) / 200.0; }
  // Already running, its ramp clock at `clock`, the first head at `head`.
  void run(double clock, double head) {
    u.running = true;
    u.ramp_clock = clock;
    h1 = head;
  }
};

TEST(NetworkPumpOperation, RegulatedPumpReferenceHeadAndCurve) {
  REGULATED r;
  r.u.air_pressure_reference = 1;
  int32_t starts = 0;
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  // x = 15 - 10.326198 is below the lower switch head of 5 m.
  EXPECT_FALSE(r.u.running);
  EXPECT_EQ(r.u.discharge(1), 0.0);
  EXPECT_EQ(r.u.curve_points.values(1, 1), -100.0);
  EXPECT_EQ(r.u.curve_points.values(2, 1), 100.0);
  {
    // Abscissas that a raise by h_ref and a lowering do not give back (0.1 + h_ref - h_ref is
    // 0.09999999999999964): the table keeps them as they were, whatever the calls.
    REGULATED t;
    t.u.air_pressure_reference = 1;
    set_curve(t.u, {{0.1, 0.4}, {2.2, 0.3}, {30.7, 0.0}});
    int32_t none = 0;
    for (int i = 0; i < 3; ++i) {
      update_regulated_pump_operation(t.u, 10.0, 1, 1, 0.0, false, none);
    }
    EXPECT_EQ(t.u.curve_points.values(1, 1), 0.1);
    EXPECT_EQ(t.u.curve_points.values(2, 1), 2.2);
    EXPECT_EQ(t.u.curve_points.values(3, 1), 30.7);
  }
  // Without the reference the head itself starts it; the curve is read at H1 - H2.
  r.u.air_pressure_reference = 0;
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  EXPECT_TRUE(r.u.running && r.u.start_held);
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(test::close(r.u.discharge(1), r.curve(10.0) * 0.25, 0.0, 1e-13));
  EXPECT_EQ(r.u.ramp_clock, 20.0);
  EXPECT_EQ(r.u.initial_condition(1), r.u.discharge(1));
}

TEST(NetworkPumpOperation, RegulatedPumpStartsAreCountedAndHeld) {
  REGULATED r;
  int32_t starts = 0;
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  EXPECT_EQ(starts, 1);
  // The head falls below the stop head: the held start keeps ramping (g = 20/40).
  r.h1 = 7.0;
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  EXPECT_TRUE(r.u.running);
  EXPECT_TRUE(test::close(r.u.discharge(1), r.curve(2.0) * 0.5, 0.0, 1e-13));
  r.u.ramp_clock = 40.0;
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  EXPECT_FALSE(r.u.start_held);
  EXPECT_EQ(starts, 0);
  // The next call with x at or below the stop head stops it.
  update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
  EXPECT_FALSE(r.u.running);
  EXPECT_TRUE(r.u.stopping);
  EXPECT_EQ(starts, 0);
}

TEST(NetworkPumpOperation, RegulatedPumpRefusedStartsAndPasses) {
  {
    REGULATED r;
    int32_t starts = 1000;
    r.u.discharge.fill(3.0);
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_FALSE(r.u.running);
    EXPECT_EQ(r.u.discharge(1), 0.0);
    EXPECT_EQ(starts, 1000);
  }
  for (const auto& [guard, allowed] : {std::pair{0.0, true}, std::pair{1e-9, false}}) {
    REGULATED r;
    int32_t starts = 0;
    update_regulated_pump_operation(r.u, 10.0, 1, 1, guard, true, starts);
    EXPECT_EQ(r.u.running, allowed) << guard;
  }
  {
    // Three passes: the first sets, the later ones average, and only they move the clock.
    REGULATED r;
    r.run(100.0, 20.0);
    int32_t starts = 0;
    update_regulated_pump_operation(r.u, 10.0, 3, 1, 0.0, false, starts);
    EXPECT_EQ(r.u.ramp_clock, 100.0);
    const double qc = r.curve(15.0);
    EXPECT_TRUE(test::close(r.u.discharge(1), qc, 0.0, 1e-14));
    r.u.discharge.fill(2.0 * qc);
    update_regulated_pump_operation(r.u, 10.0, 3, 2, 0.0, false, starts);
    EXPECT_TRUE(test::close(r.u.discharge(1), 1.5 * qc, 0.0, 1e-14));
    EXPECT_EQ(r.u.ramp_clock, 110.0);
  }
}

// Ramps not longer than the step never divide: a start runs at full speed at once and is
// released at the next call; a stop keeps full speed in its pass and ends at the next one. A
// running pump without a held start ramps up from its clock and leaves the counter alone.
TEST(NetworkPumpOperation, RegulatedPumpShortRampsAndAnUnheldRun) {
  {
    REGULATED r;
    r.u.start_ramp_time = 10.0;
    int32_t starts = 0;
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_TRUE(test::close(r.u.discharge(1), r.curve(10.0), 0.0, 1e-14));
    EXPECT_EQ(starts, 1);
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_FALSE(r.u.start_held);
    EXPECT_EQ(starts, 0);
  }
  {
    REGULATED r;
    r.u.running = true;
    r.u.stop_ramp_time = 5.0;
    r.h1 = 6.0;  // below the stop head, above the start head
    int32_t starts = 0;
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_TRUE(!r.u.running && r.u.stopping);
    EXPECT_TRUE(test::close(r.u.discharge(1), r.curve(1.0), 0.0, 1e-14));
    r.h1 = 4.0;
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_FALSE(r.u.stopping);
    EXPECT_EQ(r.u.discharge(1), 0.0);
  }
  {
    REGULATED r;
    r.run(0.0, 20.0);
    int32_t starts = 0;
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_EQ(r.u.discharge(1), 0.0);
    update_regulated_pump_operation(r.u, 10.0, 1, 1, 0.0, false, starts);
    EXPECT_TRUE(test::close(r.u.discharge(1), r.curve(15.0) * 0.25, 0.0, 1e-14));
    EXPECT_EQ(starts, 0);
  }
}

TEST(NetworkChamberRows, ImposedChamberWithdrawalAndLeakage) {
  TWO_CHAMBERS f(3.0, 2.0);
  CHAMBER& c = f.net.chamber(1);
  NETWORK_EQUATION_ROW row = sized_row();
  c.imposed_head = true;
  c.has_leakage = true;
  evaluate_chamber_equation(c, row, 1.0);
  EXPECT_EQ(row.count, 1);
  EXPECT_EQ(row.coefficients(1), 1.0);
  EXPECT_EQ(row.residual, 0.0);
  // A withdrawal larger than the water the chamber can give over the step (the 30 m3 it
  // holds at the start less the 0.3 m3 its pipe takes) takes that water: the row drives the
  // chamber's volume to 0, whatever the iterate holds.
  c.imposed_head = false;
  c.has_leakage = false;
  f.net.outflow_limiting_steps.fill(false);
  double demand = -1e3;
  const int32_t k = ++c.link_count;
  c.link_values(k, 1) = &demand;
  c.link_sign(k) = 1.0;
  c.exchange_base(k) = 1.0;
  c.exchange_count = 1;
  c.exchange_factor.allocate(1);
  c.exchange_factor(1) = 1.0;
  f.pipe().discharge(1) = 0.3;
  c.volume(1) = c.volume_start(1) + 0.1;
  evaluate_chamber_equation(c, row, 1.0);
  EXPECT_TRUE(test::close(row.residual, -c.volume(1), 1e-12, 0.0));
  EXPECT_TRUE(test::close(c.exchange_volume(1), 29.7, 1e-12, 0.0));
  EXPECT_EQ(row.count, 2);  // own unknown and the pipe; the exchange entry is dropped
}

TEST(NetworkChamberRows, OutflowLimitingOfADryChamber) {
  TWO_CHAMBERS f(0.0, 2.0);
  CHAMBER& c = f.net.chamber(1);
  PIPE& second = f.net.pipes(2);
  second.initialise_pipe(0.3, 100.0, 1e-4, 0.0, 0.0, f.net.fluid, VERTEX{}, VERTEX{}, 2);
  second.connect_pipe_to_chambers(c, f.net.chamber(2));
  // Two outflows of 2 and 1 m3/s over 1 s with 0.6 m3 held: 0.4 and 0.2 m3/s.
  c.volume_start(1) = 0.6;
  f.pipe().discharge(1) = 2.0;
  second.discharge(1) = 1.0;
  limit_chamber_outflows(c, 1.0);
  EXPECT_TRUE(c.is_dry);
  EXPECT_TRUE(test::close(f.pipe().discharge(1), 0.4, 0.0, 1e-14));
  EXPECT_TRUE(test::close(second.discharge(1), 0.2, 0.0, 1e-14));
  EXPECT_TRUE(test::close(c.available_outflow, 0.6, 0.0, 1e-14));
  // A predicted volume of exactly 1e-10 m3 is dry, a larger one is not.
  for (const auto& [v, dry] : {std::pair{1e-10, true}, std::pair{2e-10, false}}) {
    c.is_dry = false;
    f.pipe().discharge(1) = 0.0;
    second.discharge(1) = 0.0;
    c.volume_start(1) = v;
    limit_chamber_outflows(c, 1.0);
    EXPECT_EQ(c.is_dry, dry) << v;
  }
}

TEST(NetworkChamberRows, PeriodicFirstStepClosesOnTheLastUsedStep) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = 3;
  net.used_step_count = 3;
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
  CHAMBER& c = net.chamber(1);
  c.initialise_chamber(2, VERTEX{}, false, 0.0);
  c.build_chamber_volume_relation(10.0, 10.0);
  c.load_chamber_initial_state(1.0);
  c.unknown_number = 1;
  c.volume(1) = 12.0;
  c.volume(3) = 11.0;
  NETWORK_EQUATION_ROW row = sized_row();
  c.periodic = true;
  evaluate_chamber_equation(c, row, 1.0, 1);
  EXPECT_EQ(row.count, 2);
  EXPECT_EQ(row.coefficients(2), -1.0);
  EXPECT_EQ(row.residual, -1.0);
  c.periodic = false;
  evaluate_chamber_equation(c, row, 1.0, 1);
  EXPECT_EQ(row.count, 1);
  EXPECT_EQ(row.residual, -(12.0 - c.volume_start(1)));
}

TEST(NetworkChamberRows, JunctionLeakageBelowTheAtmosphereAndInactivePipes) {
  TWO_CHAMBERS f(3.0, 2.0);
  CHAMBER& j = f.net.chamber(3);
  PIPE& p = f.net.pipes(2);
  p.initialise_pipe(0.3, 100.0, 1e-4, 0.0, 0.1, f.net.fluid, VERTEX{}, VERTEX{}, 2);
  p.unknown_number = 5;
  p.connect_pipe_to_chambers(f.net.chamber(1), j);
  j.has_leakage = true;
  j.leakage_coefficient = 1e-4;
  j.attached_half_length = 50.0;
  j.position.z = 1.0;
  j.head(1) = 4.0;  // below z_b + H_atm: p = H - z_b = 3 m
  NETWORK_EQUATION_ROW row = sized_row();
  evaluate_junction_equation(j, row, 1.0);
  EXPECT_EQ(row.count, 2);
  EXPECT_TRUE(test::close(row.coefficients(2), 1.18 * 5e-3 * std::pow(3.0, 0.18), 0.0, 1e-14));
  EXPECT_TRUE(test::close(-row.residual, -0.1 + 5e-3 * std::pow(3.0, 1.18), 0.0, 1e-14));
  p.link_active = false;
  evaluate_junction_equation(j, row, 1.0);
  EXPECT_EQ(row.count, 1);
}

}  // namespace
}  // namespace nolt
