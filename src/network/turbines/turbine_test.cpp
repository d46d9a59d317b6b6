#include "network/turbines/turbine.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "core/console/stop.hpp"
#include "network/turbines/pump.hpp"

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

}  // namespace
}  // namespace nolt
