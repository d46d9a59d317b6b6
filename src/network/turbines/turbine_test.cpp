#include "network/turbines/turbine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/console/stop.hpp"
#include "network/turbines/pump.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

bool unset(const NETWORK_ELEMENT_REFERENCE& r) { return std::holds_alternative<std::monostate>(r); }

TEST(Turbine, InitialiserSizesTheGroupsByTheDynamicType) {
  TURBINE_BYPASS_INTERN bypass;
  COMPLEXE_TURBINE& as_base = bypass;
  as_base.initialise_turbine();
  EXPECT_EQ(bypass.turbine_valves.numbers.size(), 2);
  EXPECT_EQ(bypass.turbine_unit.numbers.size(), 1);
  EXPECT_EQ(bypass.five_member_group.numbers.size(), 5);
  EXPECT_EQ(bypass.four_member_group.numbers.size(), 4);
  int32_t references = 0;
  for (const TURBINE_MEMBER_GROUP* g : {&bypass.turbine_valves, &bypass.turbine_unit,
                                        &bypass.five_member_group, &bypass.four_member_group}) {
    for (const auto& m : g->members) {
      EXPECT_TRUE(unset(m));
      ++references;
    }
  }
  EXPECT_EQ(references, 12);

  COMPLEXE_TURBINE plain;
  plain.initialise_turbine();
  EXPECT_EQ(plain.turbine_unit.count, 1);
  EXPECT_EQ(plain.turbine_valves.count, 0);
  EXPECT_EQ(plain.five_member_group.count, 0);
  EXPECT_EQ(plain.four_member_group.count, 0);
  // A plain turbine has no valve pair to copy and no valve place to fill.
  plain.assign_turbine_connection_c();
  EXPECT_TRUE(unset(plain.first_valve));
  VALVE v;
  EXPECT_THROW(plain.assign_turbine_connection_b(&v, 1), ProcessStop);
}

TEST(Turbine, MembersAreNumberedFromTheGivenValuesByGroupCount) {
  TURBINE_BYPASS_INTERN bypass;
  bypass.initialise_turbine();
  const auto values = [](std::initializer_list<int32_t> v) {
    Array1<int32_t> a(static_cast<int64_t>(v.size()));
    int32_t i = 0;
    for (int32_t x : v) a(++i) = x;
    return a;
  };
  bypass.number_turbine_unknowns(values({10, 20}), values({7}), values({1, 2, 3, 4, 5}),
                                 values({0, 10, 20, 30}));
  const auto numbers = [](const TURBINE_MEMBER_GROUP& g) {
    return std::vector<int32_t>(g.numbers.begin(), g.numbers.end());
  };
  EXPECT_EQ(numbers(bypass.turbine_valves), (std::vector<int32_t>{12, 22}));
  EXPECT_EQ(numbers(bypass.turbine_unit), (std::vector<int32_t>{8}));
  EXPECT_EQ(numbers(bypass.five_member_group), (std::vector<int32_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(numbers(bypass.four_member_group), (std::vector<int32_t>{4, 14, 24, 34}));
  // A plain turbine's groups without members stay as they are.
  COMPLEXE_TURBINE plain;
  plain.initialise_turbine();
  plain.number_turbine_unknowns(values({10, 20}), values({7}), values({1}), values({1}));
  EXPECT_EQ(numbers(plain.turbine_unit), (std::vector<int32_t>{8}));
  EXPECT_EQ(plain.turbine_valves.numbers.size(), 0);
}

TEST(Turbine, AssembledFromItsMembers) {
  TURBINE_BYPASS_INTERN t;
  t.initialise_turbine();
  CHAMBER upstream;
  CHAMBER_UNDER_PRESSURE downstream;
  PUMP_REGULATED machine;
  VALVE_REGULATED bypass_valve;
  VALVE main_valve, spare;
  PIPE members[9];

  t.assign_turbine_connection_c();  // before the valves: unset copies
  EXPECT_TRUE(unset(t.first_valve));
  EXPECT_TRUE(unset(t.second_valve));

  t.assign_turbine_connection_a(&machine, 1);
  t.assign_turbine_connection_b(&main_valve, 1);
  t.assign_turbine_connection_b(&spare, 2);
  t.assign_turbine_connection_b(&bypass_valve, 2);  // the last assignment holds
  t.assign_turbine_pair(&upstream, &downstream);
  for (int32_t q = 1; q <= 5; ++q) t.assign_turbine_connection_d(&members[q - 1], q);
  for (int32_t q = 1; q <= 4; ++q) t.assign_turbine_connection_e(&members[4 + q], q);
  t.assign_turbine_connection_c();

  // Every reference keeps its target and the target's dynamic type.
  PUMP_LINEAR* unit = std::get<PUMP_LINEAR*>(t.turbine_unit.members(1));
  EXPECT_EQ(unit, &machine);
  EXPECT_NE(dynamic_cast<PUMP_REGULATED*>(unit), nullptr);
  EXPECT_EQ(std::get<PIPE*>(t.first_valve), &main_valve);
  EXPECT_EQ(std::get<PIPE*>(t.second_valve), &bypass_valve);
  EXPECT_NE(dynamic_cast<VALVE_REGULATED*>(std::get<PIPE*>(t.second_valve)), nullptr);
  EXPECT_EQ(std::get<CHAMBER*>(t.first_end_chamber), &upstream);
  EXPECT_NE(dynamic_cast<CHAMBER_UNDER_PRESSURE*>(std::get<CHAMBER*>(t.second_end_chamber)),
            nullptr);
  for (int32_t q = 1; q <= 5; ++q) EXPECT_EQ(std::get<PIPE*>(t.five_member_group.members(q)), &members[q - 1]);
  for (int32_t q = 1; q <= 4; ++q) EXPECT_EQ(std::get<PIPE*>(t.four_member_group.members(q)), &members[4 + q]);
  EXPECT_THROW(t.assign_turbine_connection_d(&members[0], 6), ProcessStop);
  EXPECT_THROW(t.assign_turbine_connection_e(&members[0], 0), ProcessStop);
}

// A turbine with internal bypass wired to its machine, its two valves (gates 0.5 m x 0.4 m,
// manoeuvres of 10 s) and its end chambers, over a network of three steps whose step 1 is
// under way.
struct STEP_SETTINGS : NETWORK_SETTINGS {
  double network_time_step() const override { return 2.0; }
};

struct BYPASS_FIXTURE {
  STEP_SETTINGS net;
  CHAMBER first, second;
  PUMP_REGULATED machine;
  VALVE_REGULATED v1, v2;
  TURBINE_BYPASS_INTERN turbine;
  BYPASS_FIXTURE() {
    net.step_count = net.used_step_count = 3;
    for (CHAMBER* c : {&first, &second}) {
      c->network = &net;
      c->initialise_chamber(2, VERTEX{}, false, 0.0);
      c->head.fill(20.0);
      c->level_bound = 0.0;
    }
    machine.network = &net;
    machine.initialise_pump(1.0, {0, 0, 0}, 0.0, 100.0);
    machine.minimum_discharge = 0.1;
    machine.maximum_discharge = 2.0;
    machine.discharge_floor = 0.0;
    machine.discharge_ceiling = 2.2;
    machine.opening_time_limit = machine.closing_time_limit = 6.0;
    for (VALVE_REGULATED* v : {&v1, &v2}) {
      v->network = &net;
      v->initialise_pipe(0.4, 2.0, 1e-4, 0.0, 0.5, network_water, VERTEX{}, VERTEX{}, 2);
      v->allocate_valve_arrays(0.5, 0.4, false, false, false, 10.0, 10.0, std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt);
      v->connect_pipe_to_chambers(first, second);
    }
    v1.closed = true;  // the bypass rests closed, the machine's valve open
    turbine.network = &net;
    turbine.initialise_turbine();
    turbine.assign_turbine_connection_a(&machine, 1);
    turbine.assign_turbine_connection_b(&v1, 1);
    turbine.assign_turbine_connection_b(&v2, 2);
    turbine.assign_turbine_pair(&first, &second);
    turbine.assign_turbine_connection_c();
  }
  // One step of the time loop: the machine's discharge and the first chamber's head of the
  // step, the control, then what the loop keeps of the step (clocks and timer references).
  void step(double q, double first_head, double dt) {
    machine.discharge(1) = q;
    first.head(1) = first_head;
    COMPLEXE_TURBINE& t = turbine;
    t.evaluate_turbine_bypass(0.0, dt);
    for (VALVE* v : {static_cast<VALVE*>(&v1), static_cast<VALVE*>(&v2)}) {
      v->clock_reference = v->clock;
    }
    machine.manoeuvre_timer_reference = machine.manoeuvre_timer;
  }
};

TEST(TurbineBypass, ValvesAndMachineFollowTheirDriveOverTenSteps) {
  // Steps of 2 s. The machine's discharge goes above its maximum (2), into its range, below
  // its minimum (0.1); the first chamber's head falls below its bound plus the atmospheric
  // head (10.33 m) at steps 7 and 8. Openings worked by hand from the control law: a
  // reversal mirrors the clock reference and toggles the clock rate (frozen at 0 until the
  // next reversal); a request whose timer reaches 6 s sets the second valve's recorded
  // opening to 1 or 0 and zeroes its clock; a closed gate records 1e-10 / (0.5 x 0.4).
  const double shut = 1e-10 / 0.2;
  struct ROW {
    double q, head, v1, v2;
    bool open_request, close_request, engaged, running, v1_closing;
    double v1_rate;
  };
  const std::vector<ROW> rows{
      {2.5, 20.0, 0.2, 0.8, false, true, false, true, false, 1.0},    // V1 opens, V2 closes
      {2.5, 20.0, 0.4, 0.6, false, true, false, true, false, 1.0},
      {1.0, 20.0, 0.4, 0.0, false, false, false, true, false, 1.0},   // V2's closing timed out
      {1.0, 20.0, 0.4, 0.0, false, false, false, true, false, 1.0},   // untouched
      {0.05, 20.0, 0.4, 1.0, true, false, true, true, true, 0.0},     // V1 reversed, V2 opens
      {0.05, 20.0, 0.4, shut, true, false, true, true, true, 0.0},    // V2 restarts from 0
      {1.0, 5.0, 0.4, shut, false, true, true, false, true, 0.0},     // first chamber low
      {1.0, 5.0, 0.4, shut, false, true, true, false, true, 0.0},
      {2.5, 20.0, 0.6, 0.0, false, false, true, false, false, 1.0},   // V1 reversed again
      {0.05, 20.0, 0.8, 0.2, true, false, true, false, false, 1.0}};  // V2 reopens
  BYPASS_FIXTURE f;
  f.machine.discharge(3) = -1.0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ROW& r = rows[i];
    f.step(r.q, r.head, 2.0);
    const std::string at = "step " + std::to_string(i + 1);
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_TRUE(test::close(f.v1.relative_opening(k), r.v1, 1e-14, 1e-12)) << at << " V1";
      EXPECT_TRUE(test::close(f.v2.relative_opening(k), r.v2, 1e-14, 1e-12)) << at << " V2";
      EXPECT_GE(f.machine.discharge(k), 0.0) << at;
      EXPECT_LE(f.machine.discharge(k), 2.2) << at;
    }
    EXPECT_EQ(f.machine.open_request, r.open_request) << at;
    EXPECT_EQ(f.machine.close_request, r.close_request) << at;
    EXPECT_EQ(f.machine.control_engaged, r.engaged) << at;
    EXPECT_EQ(f.machine.running, r.running) << at;
    EXPECT_EQ(f.v1.closing, r.v1_closing) << at;
    EXPECT_EQ(f.v1.clock_rate, r.v1_rate) << at;
  }
  // Clamped at every step: 2.5 lowered to the ceiling at step 1, -1 raised to the floor.
  EXPECT_EQ(f.machine.discharge(3), 0.0);
  EXPECT_TRUE(f.v2.closed == false && f.v2.opening);
}

TEST(TurbineBypass, EdgeCasesOfTheControl) {
  const double ha = 10.326197757390418;
  {
    // Both chambers at their bound plus the atmospheric head exactly (not low), the discharge
    // in range, nothing engaged or requested: only the clamp acts.
    BYPASS_FIXTURE f;
    f.first.head(1) = ha;
    f.second.head(1) = ha;
    f.machine.discharge(2) = 3.0;
    f.v1.relative_opening.fill(0.3);
    f.v2.relative_opening.fill(0.7);
    COMPLEXE_TURBINE& t = f.turbine;
    t.evaluate_turbine_bypass(0.0, 2.0);
    EXPECT_TRUE(f.v1.closed);
    EXPECT_FALSE(f.v1.opening || f.v1.closing || f.v2.opening || f.v2.closing);
    EXPECT_EQ(f.v1.relative_opening(1), 0.3);
    EXPECT_EQ(f.v2.relative_opening(1), 0.7);
    EXPECT_FALSE(f.machine.open_request || f.machine.close_request || f.machine.control_engaged);
    EXPECT_TRUE(f.machine.running);
    EXPECT_EQ(f.machine.discharge(2), 2.2);
  }
  {
    // A bound of -1e40 never counts as low, whatever the head.
    BYPASS_FIXTURE f;
    f.first.level_bound = f.second.level_bound = -1e40;
    f.first.head(1) = f.second.head(1) = -500.0;
    f.step(1.0, -500.0, 2.0);
    EXPECT_TRUE(f.v1.closed);
    EXPECT_FALSE(f.machine.close_request);
  }
  {
    // The second chamber low with the first normal: the bypass opens as for a discharge
    // above the maximum, and the machine's valve is asked to close.
    BYPASS_FIXTURE f;
    f.second.head(1) = ha - 1e-9;
    f.step(1.0, 20.0, 2.0);
    EXPECT_TRUE(f.v1.opening);
    EXPECT_TRUE(f.machine.close_request);
    EXPECT_FALSE(f.machine.open_request);
  }
  {
    // The first chamber low while the bypass opens: the opening turns into a closing from the
    // mirrored clock reference, the rate 1 becomes 0.
    BYPASS_FIXTURE f;
    f.v1.closed = false;
    f.v1.opening = true;
    f.v1.clock_reference = 3.0;
    f.step(1.0, 5.0, 2.0);
    EXPECT_TRUE(f.v1.closing);
    EXPECT_FALSE(f.v1.opening);
    EXPECT_EQ(f.v1.clock_reference, 7.0);
    EXPECT_EQ(f.v1.clock_rate, 0.0);
    EXPECT_TRUE(test::close(f.v1.relative_opening(2), 0.3, 1e-14, 0.0));  // 1 - 7 / 10
  }
  {
    // A turbine not wired to its members is left as it is.
    TURBINE_BYPASS_INTERN bare;
    bare.initialise_turbine();
    COMPLEXE_TURBINE& t = bare;
    EXPECT_NO_THROW(t.evaluate_turbine_bypass(0.0, 1.0));
  }
}

TEST(TurbineBypass, AShutBypassStaysShutWhileTheFirstChamberIsLow) {
  // The bypass rests closed; the first chamber falls below its bound for three steps: the
  // control that closes the bypass leaves it shut (a closing restarted on it would open its
  // gate to 1 - 2/10 and close it again over its manoeuvre).
  const double shut = 1e-10 / 0.2;
  BYPASS_FIXTURE f;
  for (int32_t i = 1; i <= 3; ++i) {
    f.step(1.0, 5.0, 2.0);
    const std::string at = "step " + std::to_string(i);
    EXPECT_TRUE(f.v1.closed) << at;
    EXPECT_FALSE(f.v1.closing || f.v1.opening) << at;
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_TRUE(test::close(f.v1.relative_opening(k), shut, 1e-14, 1e-12)) << at;
    }
  }
}

TEST(TurbineBypass, DischargeIncrementReachesEveryStep) {
  PUMP_LINEAR p;
  p.discharge.allocate(3);
  p.discharge.fill(0.5);
  p.discharge_unknown = 2;
  Array1<double> increments(3);
  increments(1) = 9.0;
  increments(2) = -0.25;
  increments(3) = 9.0;
  add_discharge_increment(p, increments);
  for (double q : p.discharge) EXPECT_EQ(q, 0.25);
  p.discharge_unknown = 4;  // outside the increments: nothing is read or changed
  add_discharge_increment(p, increments);
  for (double q : p.discharge) EXPECT_EQ(q, 0.25);
}

TEST(PumpReset, ReturnsThePumpToRest) {
  PUMP_REGULATED p;
  PUMP_LINEAR& pump = p;
  p.discharge.allocate(3);
  p.discharge.fill(0.4);
  p.initial_condition.allocate(2);
  p.initial_condition.fill(7.0);
  p.ramp_clock = 12.0;
  p.running = true;
  p.stopping = true;
  p.start_held = true;
  p.connected = false;
  p.start_limit = 3;
  p.bep_discharge = 0.2;
  pump.reset_pump_arrays();
  for (double q : p.discharge) EXPECT_EQ(q, 0.0);
  for (double v : p.initial_condition) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(p.ramp_clock, 0.0);
  EXPECT_FALSE(p.running);
  EXPECT_FALSE(p.stopping);
  EXPECT_FALSE(p.start_held);
  EXPECT_TRUE(p.connected);
  EXPECT_EQ(p.start_limit, 1000);
  EXPECT_EQ(p.bep_discharge, 0.2);  // the characteristic is not state
}

TEST(PumpData, FreshPumpHasItsDischargeAsOnlyUnknown) {
  PUMP_LINEAR p;
  EXPECT_EQ(p.opening_unknown, -1);
  EXPECT_EQ(p.bep_unknown, -1);
  EXPECT_TRUE(p.in_operation);
  EXPECT_EQ(p.derivative_capacity, 8);
  EXPECT_EQ(p.bep_ratio_bounds[0], 1e-40);
  EXPECT_EQ(p.bep_ratio_bounds[1], 1e40);
  EXPECT_EQ(p.upper_switch_head, 100.0);
  EXPECT_EQ(p.curve_type, 4);
}

// The settings of a network of four used steps.
struct FOUR_STEP_SETTINGS : NETWORK_SETTINGS {
  FOUR_STEP_SETTINGS() { used_step_count = step_count = 4; }
  double network_time_step() const override { return 1.0; }
};

// An initialised pump of a network of four steps: its discharge as only unknown, the initial
// discharge and the opening factor 1 at every step (one factor when single), in operation.
TEST(PumpData, InitialisedPumpHoldsEveryStep) {
  for (const bool single : {false, true}) {
    FOUR_STEP_SETTINGS net;
    PUMP_LINEAR p;
    p.network = &net;
    p.initialise_pump(0.03, {0.0, 0.0, 0.0}, 2.0, 60.0, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, nullptr, nullptr, single);
    EXPECT_EQ(p.opening_unknown, -1) << single;
    EXPECT_EQ(p.bep_unknown, -1) << single;
    EXPECT_TRUE(p.in_operation) << single;
    EXPECT_EQ(p.start_limit, 1000) << single;
    ASSERT_EQ(p.discharge.size(), 4) << single;
    for (const double q : p.discharge) EXPECT_EQ(q, 0.03) << single;
    ASSERT_EQ(p.opening_factor.size(), single ? 1 : 4) << single;
    for (const double n : p.opening_factor) EXPECT_EQ(n, 1.0) << single;
    for (int32_t t = 1; t <= 4; ++t) EXPECT_EQ(p.step_opening_factor(t), 1.0) << single;
  }
}

// Initialised again, a pump takes its defaults back: the objective switches the readers set
// are cleared, the name is the number and the ramps are of 10 s.
TEST(PumpData, SecondInitialisationClearsTheObjectiveSwitches) {
  PUMP_LINEAR p;
  p.pump_number = 7;
  p.initialise_pump(0.02, {0.0, 0.0, 0.0}, 0.0, 100.0, std::nullopt, 30.0, 40.0);
  p.smoothing_off = p.zero_when_opposed = true;
  p.relative_discharge_floor = -0.5;
  p.initialise_pump(0.02, {0.0, 0.0, 0.0}, 0.0, 100.0);
  EXPECT_FALSE(p.smoothing_off);
  EXPECT_FALSE(p.zero_when_opposed);
  EXPECT_EQ(p.relative_discharge_floor, 0.0);
  EXPECT_EQ(p.name, "7");
  EXPECT_EQ(p.curve_file_name, "X");
  EXPECT_EQ(p.curve_type, 4);
  EXPECT_EQ(p.start_ramp_time, 10.0);
  EXPECT_EQ(p.stop_ramp_time, 10.0);
  EXPECT_EQ(p.range_lower_bounds[0], 0.0);
  EXPECT_EQ(p.range_upper_bounds[0], 2.0);
}

// A regulated pump answers every operation of the pump's table as a plain pump of the same
// state does, bit for bit.
TEST(PumpData, RegulatedPumpTakesThePlainPumpsOperations) {
  const auto prepare = [](PUMP_LINEAR& p) {
    p.initialise_pump(0.04, {0.0, 0.0, 0.0}, 0.0, 100.0);
    p.curve_type = -1;
    const std::vector<double> head{40.0, -5.0, -20.0, 3.0}, size{1.0, 2.0, 0.5};
    const std::vector<double> aux{0.4, -1.5, 2.0, 0.8}, aux_size{-1.0, 2.0, -10.0};
    const std::array<double, 2> steepness{20.0, 8.0}, size_steepness{10.0, 30.0};
    p.set_pump_characteristic(&head, &size, &aux, &aux_size, &steepness, &size_steepness);
    p.discharge_unknown = 1;
    p.opening_unknown = 2;
    p.bep_unknown = 3;
    p.bep_discharge = 0.05;
    p.opening_factor.fill(0.8);
  };
  using OPERATION = std::function<std::vector<double>(PUMP_LINEAR&)>;
  const std::vector<std::pair<std::string, OPERATION>> operations = {
      {"reset_pump_arrays",
       [](PUMP_LINEAR& p) {
         p.reset_pump_arrays();
         return std::vector<double>{p.discharge(1), double(p.start_limit), double(p.running)};
       }},
      {"set_pump_curve",
       [](PUMP_LINEAR& p) {
         TABULAR_VALUES t;
         t.init_tabular_values();
         t.allocate_tabular_values(3, 2);
         t.row_count = 3;
         const double points[3][2] = {{10.0, 48.75}, {20.0, 45.0}, {40.0, 30.0}};
         for (int32_t i = 1; i <= 3; ++i) {
           t.values(i, 1) = points[i - 1][0];
           t.values(i, 2) = points[i - 1][1];
         }
         p.set_pump_curve(t);
         return std::vector<double>{double(p.curve_type), p.head_coefficients(1),
                                    p.head_coefficients(2), p.head_coefficients(3)};
       }},
      {"compute_pump_head_hessian",
       [](PUMP_LINEAR& p) {
         Array1<double> v(8);
         Array1<int32_t> rows(8), cols(8);
         int32_t count = 0;
         double head = 0.0;
         p.compute_pump_head_hessian(v, rows, cols, count, head, 1);
         std::vector<double> out{double(count), head};
         for (int32_t k = 1; k <= count; ++k) {
           out.insert(out.end(), {v(k), double(rows(k)), double(cols(k))});
         }
         return out;
       }},
      {"relative_discharge_gradient and hessian",
       [](PUMP_LINEAR& p) {
         Array1<double> g(8);
         Array1<int32_t> rows(8), cols(8);
         int32_t count = 0;
         double value = 0.0;
         p.relative_discharge_gradient(value, count, g, cols, 1);
         std::vector<double> out{value, double(count)};
         for (int32_t k = 1; k <= count; ++k) out.insert(out.end(), {g(k), double(cols(k))});
         p.relative_discharge_hessian(count, g, rows, cols, 1);
         for (int32_t k = 1; k <= count; ++k) {
           out.insert(out.end(), {g(k), double(rows(k)), double(cols(k))});
         }
         return out;
       }},
      {"smoothed polynomials",
       [](PUMP_LINEAR& p) {
         std::vector<double> out(6);
         p.evaluate_odd_smoothed_polynomial(p.head_coefficients, {20.0, 8.0}, 0.7, out[0], out[1],
                                            out[2], true);
         p.evaluate_even_smoothed_polynomial(p.size_coefficients, {10.0, 30.0}, -0.4, out[3],
                                             out[4], out[5], true);
         return out;
       }},
      {"evaluate_pump_characteristic",
       [](PUMP_LINEAR& p) {
         double total = 0.0;
         Array2<double> g, h;
         p.evaluate_pump_characteristic(total, 1, 1, g, h, p.aux_coefficients,
                                        p.aux_size_coefficients, 8.0, false);
         std::vector<double> out{total};
         for (int32_t j = 1; j <= 3; ++j) out.push_back(g(1, j));
         for (int32_t j = 1; j <= 6; ++j) out.push_back(h(1, j));
         return out;
       }},
      {"copy_pump_to_subnetwork",
       [&](PUMP_LINEAR& p) {
         PUMP_LINEAR source;
         prepare(source);
         source.discharge(1) = 0.07;
         p.copy_pump_to_subnetwork(source);
         return std::vector<double>{p.discharge(1), double(p.curve_type), p.opening_factor(1)};
       }},
  };
  for (const auto& [name, operation] : operations) {
    PUMP_LINEAR plain;
    PUMP_REGULATED regulated;
    prepare(plain);
    prepare(regulated);
    PUMP_LINEAR& through_base = regulated;
    const std::vector<double> a = operation(plain), b = operation(through_base);
    ASSERT_EQ(a.size(), b.size()) << name;
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(std::bit_cast<uint64_t>(a[k]), std::bit_cast<uint64_t>(b[k]))
          << name << " value " << k << ": " << a[k] << " " << b[k];
    }
  }
}

}  // namespace
}  // namespace nolt
