#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "network/connections/connections.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// Stores 1..n (plain chambers of 1 m2 holding 1 m) with unknowns 10, 20, ...
void stores(NETWORK_HOLDER& h, int32_t n) {
  NETWORK_CASE c;
  for (int32_t k = 0; k < n; ++k) c.stores.push_back({0.0, 1.0, 1.0, 5.0, false});
  test::build_case(h, c);
  for (int32_t k = 1; k <= n; ++k) h.net.chamber(k).unknown_number = 10 * k;
}

// A tank (1 m of water on 10 m2) and a junction joined by a pipe, a pump from the junction to
// the tank and a valve, every series `periods` steps long.
void tank_and_junction(NETWORK_HOLDER& h, int32_t periods) {
  NETWORK_CASE n;
  n.stores = {{0.0, 1.0, 10.0, 50.0, false}};
  n.junctions = {{0.0, 0.0, 0.0}};
  n.links = {{1, 2, 0.2, 100.0, 120.0, 8, 0.01}};
  n.pumps = {{2, 1}};
  NETWORK_CASE::VALVE_LINK v;
  v.from = 1;
  v.to = 2;
  n.valves = {v};
  n.periods = periods;
  test::build_case(h, n);
}

TEST(NetworkBookkeeping, StartTimeComesFromTheParameterList) {
  NETWORK_BERNOULLI net;
  net.current_time = 50.0;
  net.iteration = 7;
  net.parameters.init_parameter_groups();
  read_network_start_time(net);
  EXPECT_EQ(net.current_time, 0.0);
  EXPECT_EQ(net.iteration, 0);
  net.parameters.add_group("Time");
  net.parameters.add_double_parameter(150.0, "Start Time", std::nullopt, "Time");
  read_network_start_time(net);
  EXPECT_EQ(net.current_time, 150.0);
}

// A "Start Time" that is no finite number would start a run that never steps or never ends:
// it stops, naming the network parameter file, the key and the value; a finite one sets the
// current time and the time the runs start from.
TEST(NetworkBookkeeping, StartTimeThatIsNoFiniteNumberStops) {
  for (const char* text : {"abc", "inf", "nan", "-inf", "12 s"}) {
    NETWORK_BERNOULLI net;
    net.directory = "/tmp/some_network";
    net.parameters.init_parameter_groups();
    net.parameters.add_group("Time");
    net.parameters.add_parameter_to_group(text, "Start Time", std::nullopt, "Time");
    try {
      read_network_start_time(net);
      ADD_FAILURE() << text;
    } catch (const ProcessStop& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("/tmp/some_network/General_Network.param"), std::string::npos) << m;
      EXPECT_NE(m.find("\"Start Time\""), std::string::npos) << m;
      EXPECT_NE(m.find(text), std::string::npos) << m;
    }
  }
  NETWORK_BERNOULLI net;
  net.parameters.init_parameter_groups();
  net.parameters.add_group("Time");
  net.parameters.add_parameter_to_group("-1800.5", "Start Time", std::nullopt, "Time");
  read_network_start_time(net);
  EXPECT_EQ(net.current_time, -1800.5);
  EXPECT_EQ(net.start_time, -1800.5);
}

// A start written with a double-precision exponent is the number the parameter reader gives,
// not a text that stops the run.
TEST(NetworkBookkeeping, StartTimeWithADoublePrecisionExponentIsRead) {
  for (const auto& [text, start] : {std::pair{"3.6D3", 3600.0}, std::pair{"1800d0", 1800.0},
                                    std::pair{"-2.5D+2", -250.0}}) {
    NETWORK_BERNOULLI net;
    net.parameters.init_parameter_groups();
    net.parameters.add_group("Time");
    net.parameters.add_parameter_to_group(text, "Start Time", std::nullopt, "Time");
    try {
      read_network_start_time(net);
    } catch (const ProcessStop& e) {
      ADD_FAILURE() << text << ": " << e.what();
      continue;
    }
    EXPECT_EQ(net.current_time, start) << text;
    EXPECT_EQ(net.start_time, start) << text;
  }
}

TEST(NetworkBookkeeping, CapacityCountsReservoirsFourTimes) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  // 2 plain, 1 closed, 4 junctions; 3 pipes, 1 pump, 2 valves, 1 weir, 1 river link, and
  // regulated elements that do not count.
  net.allocate_network_elements(2, 1, 3, 1, 0, 2, 4, std::nullopt, nullptr, nullptr, std::nullopt,
                                2, 2, 1, 1);
  EXPECT_EQ(count_network_unknowns(net), 7 + 3 * 2 + 3 + 1 + 2 + 1 + 1);
}

TEST(NetworkBookkeeping, ClampListHoldsEmptiedReservoirsInValueOrder) {
  struct CASE {
    std::vector<double> volumes;
    std::vector<bool> held;
    std::vector<double> values;
    std::vector<int32_t> positions;
  };
  const std::vector<CASE> cases = {
      {{-2.0, -5.0}, {false, true}, {-2.0}, {10}},
      {{-1.0, -3.0, -2.0}, {false, false, false}, {-3.0, -2.0, -1.0}, {20, 30, 10}},
      {{0.0, 1.0}, {false, false}, {0.0}, {10}},  // an empty reservoir is held too
  };
  for (const CASE& k : cases) {
    NETWORK_HOLDER h;
    stores(h, static_cast<int32_t>(k.volumes.size()));
    for (size_t i = 0; i < k.volumes.size(); ++i) {
      h.net.chamber(int32_t(i) + 1).volume(1) = k.volumes[i];
      h.net.chamber(int32_t(i) + 1).volume_constant = k.held[i];
    }
    Array1<int32_t> positions(6);
    Array1<double> values(6);
    positions.fill(99);
    int32_t m = -1;
    collect_clamped_unknowns(h.net, m, positions, values);
    ASSERT_EQ(m, static_cast<int32_t>(k.values.size()));
    for (int32_t i = 1; i <= m; ++i) {
      EXPECT_EQ(values(i), k.values[size_t(i - 1)]);
      EXPECT_EQ(positions(i), k.positions[size_t(i - 1)]);
    }
    for (int32_t i = m + 1; i <= 6; ++i) EXPECT_EQ(positions(i), 0);
  }
}

TEST(NetworkBookkeeping, AirMassOfZeroIsNotClamped) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(0, 2, 0, 0, 0, 0, 0);
  for (int32_t k = 1; k <= 2; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(2, VERTEX{}, false, 0.0);
    c.build_chamber_volume_relation(1.0, 5.0, 4, true);
    c.load_chamber_initial_state(1.0);
    c.air_unknown_number = 5 + k;
  }
  net.chamber(1).air_mass(1) = 0.0;
  net.chamber(2).air_mass(1) = -0.1;
  Array1<int32_t> positions(4);
  Array1<double> values(4);
  int32_t m = 0;
  collect_clamped_unknowns(net, m, positions, values);
  ASSERT_EQ(m, 1);
  EXPECT_EQ(positions(1), 7);
  EXPECT_EQ(values(1), -0.1);
}

TEST(NetworkBookkeeping, RestoreTakesBackTheStartOfTheStep) {
  NETWORK_HOLDER h;
  NETWORK_CASE c;
  c.stores = {{0.0, 2.0, 3.0, 5.0, false}, {0.0, 1.0, 3.0, 5.0, false}};
  c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.04}};
  test::build_case(h, c);
  h.net.chamber(1).volume(1) = 1.0;
  h.net.chamber(1).compute_chamber_level(1);
  h.net.pipes(1).discharge(1) = 0.5;
  restore_previous_step_state(h.net, 1);
  EXPECT_EQ(h.net.chamber(1).volume(1), 6.0);
  EXPECT_EQ(h.net.chamber(1).level(1), 2.0);
  EXPECT_EQ(h.net.pipes(1).discharge(1), 0.04);
}

// A stored step hands its valves' control states, and those its last accepted attempt took,
// to the next period, which its controls start from; a step computed in parts (not stored)
// keeps its own states and leaves the next period's alone.
TEST(NetworkBookkeeping, StoredStepHandsItsValveStatesToTheNextPeriod) {
  NETWORK_CASE c;
  c.stores = {{0.0, 50.0}};
  c.junctions = {{0.0, 0.01, 40.0}, {0.0, 0.01, 40.0}};
  c.links = {{1, 2, 0.2, 100.0, 120.0, 8, 0.01}};
  NETWORK_CASE::VALVE_LINK v;
  v.from = 2;
  v.to = 3;
  v.type = "PRV";
  v.setting = 20.0;
  c.valves = {v};
  c.periods = 3;
  NETWORK_HOLDER h;
  test::build_case(h, c);
  VALVE& valve = h.net.valves(1);
  valve.control_state(1) = -1;
  valve.saved_control_state(1) = 1;
  store_time_step_states(h.net, 1, true);
  EXPECT_EQ(valve.control_state(2), -1);
  EXPECT_EQ(valve.saved_control_state(2), 1);
  valve.control_state(2) = 1;
  store_time_step_states(h.net, 2, false);
  EXPECT_EQ(valve.control_state(2), 1);
  EXPECT_EQ(valve.saved_control_state(2), 1);
  EXPECT_EQ(valve.control_state(3), 0);
  // The last period has no next one.
  valve.control_state(3) = 1;
  store_time_step_states(h.net, 3, true);
  EXPECT_EQ(valve.control_state(3), 1);
  EXPECT_EQ(valve.control_state(2), 1);
}

// Where step s is stored, by the horizon (evaluated steps E, used steps U), the flag that lets
// the step prepare the next one, and whether the horizon was solved by optimisation. Every
// series holds its row number r as 100 r (a pipe 0.1 r, a junction head 10 + r); a stored
// row keeps the element's value there as its start value, a row prepared from s takes the
// value of s. A tank of 10 m2 on a bottom at 0 takes its height from its volume.
TEST(NetworkBookkeeping, StepStorageTargetsByHorizonFlagAndSolve) {
  struct Case {
    const char* what;
    int32_t evaluated, used, s;
    bool flag, solved;
    int32_t chamber, link, pump;  // row stored (0: none)
  } cases[] = {
      {"one evaluated step: every element at s", 1, 1, 1, true, false, 1, 1, 1},
      {"inside the horizon: every element at s + 1", 4, 4, 2, true, false, 3, 3, 3},
      {"a step computed in parts: each at s", 4, 4, 2, false, false, 2, 2, 2},
      {"last step after a solve: nothing", 4, 4, 4, true, true, 0, 0, 0},
      {"last step of the horizon, not of the run, after a solve", 3, 4, 3, true, true, 3, 3, 0},
      {"last step without a solve: at s", 4, 4, 4, true, false, 4, 4, 4},
  };
  for (const Case& c : cases) {
    NETWORK_HOLDER h;
    tank_and_junction(h, c.used);
    NETWORK_BERNOULLI& net = h.net;
    net.step_count = c.evaluated;
    net.solved_by_optimisation = c.solved;
    CHAMBER& tank = net.chamber(1);
    CHAMBER& junction = net.chamber(2);
    for (int32_t r = 1; r <= c.used; ++r) {
      tank.volume(r) = 100.0 * r;
      tank.volume_start(r) = -1.0;
      junction.head(r) = 10.0 + r;
      for (PIPE* l : {static_cast<PIPE*>(&net.pipes(1)), static_cast<PIPE*>(&net.valves(1))}) {
        l->discharge(r) = 0.1 * r;
        l->previous_discharge(r) = -1.0;
        ASSERT_GE(l->step_states.size(), r);
        l->step_states(r) = 1;
      }
      net.pumps(1).discharge(r) = 0.1 * r;
      net.pumps(1).initial_condition(r) = -1.0;
    }
    store_time_step_states(net, c.s, c.flag);
    const bool next = c.flag && c.s < c.evaluated;
    for (int32_t r = 1; r <= c.used; ++r) {
      const int32_t from = next && r == c.s + 1 ? c.s : r;
      SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(r));
      EXPECT_EQ(tank.volume(r), 100.0 * from);
      EXPECT_EQ(tank.volume_start(r), r == c.chamber ? 100.0 * from : -1.0);
      if (r == c.chamber) {
        EXPECT_NEAR(tank.height(r), 10.0 * from, 1e-12);
      }
      EXPECT_EQ(junction.head(r), 10.0 + from);
      for (const PIPE* l : {static_cast<PIPE*>(&net.pipes(1)), static_cast<PIPE*>(&net.valves(1))}) {
        EXPECT_EQ(l->discharge(r), 0.1 * from);
        EXPECT_EQ(l->previous_discharge(r), r == c.link ? 0.1 * from : -1.0);
        EXPECT_EQ(l->step_states(r), r == c.link ? 0 : 1);
      }
      EXPECT_EQ(net.pumps(1).discharge(r), 0.1 * from);
      EXPECT_EQ(net.pumps(1).initial_condition(r), r == c.pump ? 0.1 * from : -1.0);
    }
  }
}

// A stored chamber keeps the discharges its pipe, valve and pump positions point at in the
// stored step (exchange positions are no discharges); a second initialisation keeps them.
TEST(NetworkBookkeeping, StoredChamberKeepsTheDischargesOfItsLinks) {
  NETWORK_HOLDER h;
  tank_and_junction(h, 3);
  NETWORK_BERNOULLI& net = h.net;
  net.step_count = 1;
  for (int32_t r = 1; r <= 3; ++r) {
    net.pipes(1).discharge(r) = 0.1 * r;
    net.valves(1).discharge(r) = -0.2 * r;
    net.pumps(1).discharge(r) = 0.3 * r;
  }
  CHAMBER& tank = net.chamber(1);
  ASSERT_GE(tank.connected_discharges.size(), tank.link_count);
  tank.connected_discharges.fill(-9.0);
  store_time_step_states(net, 1, true);
  std::vector<double> kept;
  for (int32_t k = 1; k <= tank.link_count; ++k) {
    if (tank.pipes(k) == &net.pipes(1)) {
      EXPECT_EQ(tank.connected_discharges(k), 0.1);
    } else if (tank.pipes(k) == &net.valves(1)) {
      EXPECT_EQ(tank.connected_discharges(k), -0.2);
    } else if (tank.pumps(k) == &net.pumps(1)) {
      EXPECT_EQ(tank.connected_discharges(k), 0.3);
    } else {
      EXPECT_EQ(tank.connected_discharges(k), -9.0) << "exchange position " << k;
      continue;
    }
    kept.push_back(tank.connected_discharges(k));
  }
  EXPECT_EQ(kept.size(), 3u);
  const Array1<double> before = tank.connected_discharges;
  tank.initialise_chamber(tank.link_capacity + 2, tank.position, false, 0.0);
  ASSERT_EQ(tank.connected_discharges.size(), before.size());
  for (int32_t k = 1; k <= before.size(); ++k) EXPECT_EQ(tank.connected_discharges(k), before(k));
}

// A closed tank stored at step 1 keeps its own air; stored at step 3 it takes the air of
// step 2, which is the state the next step starts from. Each stored step counts one row of
// the histories more (a step inside the horizon fills row s + 1), up to the used steps; a
// step computed in parts counts none.
TEST(NetworkBookkeeping, ClosedTankStoresTheAirOfTheStepBeforeAndStoredRowsAreCounted) {
  NETWORK_CASE n;
  n.stores = {{0.0, 1.0, 10.0, 5.0, false}};
  n.periods = 4;
  NETWORK_HOLDER h;
  test::build_case(h, n);
  NETWORK_BERNOULLI& net = h.net;
  net.step_count = 1;
  CHAMBER& tank = net.chamber(1);
  tank.build_chamber_volume_relation(10.0, 5.0, 0, true);
  tank.initial_air_mass.allocate(4);
  for (int32_t r = 1; r <= 4; ++r) {
    tank.volume(r) = 10.0;
    tank.air_mass(r) = r;
    tank.air_volume(r) = 10.0 * r;
    tank.air_pressure(r) = 1000.0 * r;
  }
  store_time_step_states(net, 1, true);
  EXPECT_EQ(tank.air_mass(1), 1.0);
  EXPECT_EQ(tank.previous_air_mass(1), 1.0);
  EXPECT_EQ(tank.initial_air_mass(1), 1.0);
  EXPECT_EQ(net.stored_step_count, 1);
  store_time_step_states(net, 3, true);
  EXPECT_EQ(tank.air_mass(3), 2.0);
  EXPECT_EQ(tank.air_volume(3), 20.0);
  EXPECT_EQ(tank.air_pressure(3), 2000.0);
  EXPECT_EQ(tank.previous_air_mass(3), 2.0);
  EXPECT_EQ(tank.previous_air_volume(3), 20.0);
  EXPECT_EQ(tank.previous_air_pressure(3), 2000.0);
  EXPECT_EQ(tank.air_mass(4), 4.0);
  EXPECT_EQ(net.stored_step_count, 3);
  store_time_step_states(net, 1, false);
  EXPECT_EQ(net.stored_step_count, 3);
  // A horizon of four steps: step 3 prepares row 4; no more rows than the used steps.
  net.step_count = 4;
  net.stored_step_count = 0;
  store_time_step_states(net, 3, true);
  EXPECT_EQ(net.stored_step_count, 4);
  store_time_step_states(net, 3, true);
  EXPECT_EQ(net.stored_step_count, 4);
}

TEST(NetworkBookkeeping, LevelDifferenceBoundsFollowNeighbours) {
  NETWORK_HOLDER h;
  stores(h, 3);
  h.net.level_difference_bounds.allocate(3, 2);
  for (int32_t k = 1; k <= 3; ++k) {
    h.net.level_difference_bounds(k, 1) = 1e30;
    h.net.level_difference_bounds(k, 2) = -1e30;
  }
  for (const double top : {3.0, 1.5}) {
    h.net.chamber(2).level(1) = top;
    compute_level_difference_bounds(h.net);
  }
  EXPECT_EQ(h.net.level_difference_bounds(1, 1), 0.5);
  EXPECT_EQ(h.net.level_difference_bounds(1, 2), 2.0);
  EXPECT_EQ(h.net.level_difference_bounds(2, 2), 2.0);
  EXPECT_EQ(h.net.level_difference_bounds(3, 1), 1e30);
  // One chamber: nothing to compare.
  NETWORK_HOLDER one;
  stores(one, 1);
  one.net.level_difference_bounds.allocate(1, 2);
  one.net.level_difference_bounds.fill(7.0);
  compute_level_difference_bounds(one.net);
  EXPECT_EQ(one.net.level_difference_bounds(1, 1), 7.0);
}

TEST(NetworkBookkeeping, TurbineBranchIsRemovedFromItsPipe) {
  // 20 pipes, 6 valves and 3 pumps between 8 chambers; the branch of group 1 is pipes 17 to
  // 20, valves 5 and 6 and pump 3, and pipe 7 joins chambers 1 and 2.
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(8, 0, 20, 3, 0, 6, 0);
  for (int32_t k = 1; k <= 8; ++k) {
    net.chamber(k).initialise_chamber(40, VERTEX{double(k), 0, 0}, false, 0.0);
    net.chamber(k).build_chamber_volume_relation(1.0, 5.0);
    net.chamber(k).load_chamber_initial_state(1.0);
  }
  for (int32_t j = 1; j <= 20; ++j) {
    net.pipes(j).initialise_pipe(0.3, 100.0, 120.0, 0.0, 0.01, net.fluid, VERTEX{}, VERTEX{}, 8);
    const int32_t a = j == 7 ? 1 : 3 + j % 3, b = j == 7 ? 2 : (j == 20 ? 8 : 6);
    net.pipes(j).connect_pipe_to_chambers(net.chamber(a), net.chamber(b));
  }
  for (int32_t j = 1; j <= 6; ++j) {
    net.valves(j).initialise_pipe(0.3, 1.0, 120.0, 0.0, 0.01, net.fluid, VERTEX{}, VERTEX{}, 8);
    net.valves(j).connect_pipe_to_chambers(net.chamber(6), net.chamber(7));
  }
  for (int32_t j = 1; j <= 3; ++j) {
    net.pumps(j).initialise_pump(0.01, {0, 0, 0}, 0.0, 100.0);
    connect_pump_to_chambers(net.pumps(j), net.chamber(7), net.chamber(8));
  }
  remove_turbine_branch(net, 7, 1);
  EXPECT_EQ(net.pipes(7).upstream_chamber, &net.chamber(1));
  EXPECT_EQ(net.pipes(7).downstream_chamber, &net.chamber(8));
  EXPECT_EQ(net.pipes(7).length, 104.0);
  EXPECT_EQ(net.pipes(17).upstream_chamber, nullptr);
  EXPECT_EQ(net.pipes(17).downstream_chamber, nullptr);
  for (int32_t v : {5, 6}) EXPECT_EQ(net.valves(v).upstream_chamber, nullptr) << v;
  EXPECT_EQ(net.pumps(3).first_chamber, nullptr);
  EXPECT_NE(net.valves(4).upstream_chamber, nullptr);
  // Chamber 2 lost pipe 7, chamber 8 gained it and lost pipe 20 and pump 3.
  EXPECT_EQ(net.chamber(2).link_count, 0);
  int32_t found = 0;
  for (int32_t s = 1; s <= net.chamber(8).link_count; ++s) {
    found += net.chamber(8).pipes(s) == &net.pipes(7);
    EXPECT_NE(net.chamber(8).pipes(s), &net.pipes(20));
    EXPECT_NE(net.chamber(8).pumps(s), &net.pumps(3));
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(net.pipe_count, 20);
}

// The bookkeeping under the names of the network's operation table does what the operations
// it stands for do: on two copies of one network, the state each leaves is the same.
TEST(NetworkBookkeeping, TableNamesDoTheWorkOfTheirOperations) {
  using ACT = std::function<void(NETWORK_BERNOULLI&)>;
  struct CASE {
    const char* name;
    ACT existing, named;
  };
  Array1<int32_t> held[2] = {Array1<int32_t>(4), Array1<int32_t>(4)};
  Array1<double> values[2] = {Array1<double>(4), Array1<double>(4)};
  int32_t counts[2] = {-1, -1};
  const std::vector<CASE> cases = {
      {"head difference bounds", compute_level_difference_bounds, compute_head_difference_bounds},
      {"held unknowns",
       [&](NETWORK_BERNOULLI& n) { collect_clamped_unknowns(n, counts[0], held[0], values[0]); },
       [&](NETWORK_BERNOULLI& n) { reset_network_unknowns(n, counts[1], held[1], values[1]); }},
      {"chamber series",
       [](NETWORK_BERNOULLI& n) {
         const double q = n.pipes(1).discharge(1);
         restore_previous_step_state(n, 1);
         n.pipes(1).discharge(1) = q;  // the chambers' part of the restore alone
       },
       [](NETWORK_BERNOULLI& n) { update_chamber_series(n, 1); }},
      {"pipe step state", [](NETWORK_BERNOULLI& n) { store_time_step_states(n, 1, false); },
       [](NETWORK_BERNOULLI& n) {
         store_pipe_step_state(n.pipes(1), 1);
         // The chambers' part of the storage, which is not the link's.
         for (int32_t k = 1; k <= n.chamber_count; ++k) {
           CHAMBER& c = n.chamber(k);
           c.compute_chamber_level(1);
           c.volume_start(1) = c.volume(1);
         }
       }},
      {"step flows",
       [](NETWORK_BERNOULLI& n) {
         initialise_link_discharge_from_heads(n.pipes(1), n.time_step, 2, 1, 1);
       },
       [](NETWORK_BERNOULLI& n) { initialise_step_flows(n, n.time_step, 2, 1); }},
  };
  const auto state = [](NETWORK_BERNOULLI& n) {
    std::vector<double> s;
    for (int32_t k = 1; k <= n.chamber_count; ++k) {
      const CHAMBER& c = n.chamber(k);
      s.insert(s.end(), {c.volume(1), c.volume_start(1), c.level(1), c.head(1)});
    }
    const PIPE& p = n.pipes(1);
    s.insert(s.end(), {p.discharge(1), p.previous_discharge(1)});
    for (double b : n.level_difference_bounds) s.push_back(b);
    return s;
  };
  for (const CASE& c : cases) {
    std::vector<double> after[2];
    for (int i = 0; i < 2; ++i) {
      NETWORK_HOLDER h;
      NETWORK_CASE k;
      k.stores = {{0.0, 2.0, 3.0, 5.0, false}, {0.0, 1.0, 3.0, 5.0, false}};
      k.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.04}};
      test::build_case(h, k);
      h.net.time_step = 5.0;
      h.net.level_difference_bounds.allocate(2, 2);
      h.net.level_difference_bounds.fill(1.0);
      h.net.chamber(1).unknown_number = 10;
      h.net.chamber(2).unknown_number = 20;
      h.net.chamber(1).volume(1) = -1.0;
      h.net.chamber(2).volume(1) = 2.5;
      h.net.chamber(2).compute_chamber_level(1);
      h.net.pipes(1).discharge(1) = 0.5;
      (i == 0 ? c.existing : c.named)(h.net);
      after[i] = state(h.net);
    }
    EXPECT_EQ(after[1], after[0]) << c.name;
  }
  ASSERT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(held[1](1), held[0](1));
  EXPECT_EQ(values[1](1), values[0](1));
}

TEST(NetworkBookkeeping, SharedModelOperationsAnswerForANetwork) {
  install_network_run_operations();
  NETWORK_HOLDER h;
  stores(h, 2);
  NETWORK_BERNOULLI& net = h.net;
  // Exchanges: an empty point list, no lists built.
  const auto points = net.get_exchange_coordinates(1);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->vertex_count, 0);
  EXPECT_EQ(net.get_mesh_header().nbx, 0);
  EXPECT_EQ(net.get_infiltration_zone(3), nullptr);
  // The same answers under the network's own names: a fresh empty list, both counts of the
  // lists cleared, a header in its reset state, node records that give and take nothing.
  EXPECT_EQ(net.get_network_default_record(1)->vertex_count, 0);
  EXCHANGE_LIST_OF_VERTEX list;
  std::array<int32_t, 2> result{5, 5};
  net.clear_network_info_record(1, 1, list, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(net.init_network_small_record().nbx, 0);
  double values[2] = {1.5, 2.5};
  net.read_node_record_values(values, 2, 1, 1);
  net.write_node_record_values(values, 2, 1, 1);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 2.5);
  // And under the names of the network's operation table.
  EXPECT_EQ(net.get_exchange_coordinates_network(1)->vertex_count, 0);
  result = {5, 5};
  net.make_exchange_lists_network(1, 1, list, result);
  EXPECT_EQ(result, (std::array<int32_t, 2>{0, 0}));
  EXPECT_EQ(net.get_mesh_header_network().nbx, 0);
  net.get_exchange_values_network(values, 2, 1, 1);
  net.put_exchange_values_network(values, 2, 1, 1);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(values[1], 2.5);
  // The start preparation reads the start time.
  net.parameters.init_parameter_groups();
  net.parameters.add_group("Time");
  net.parameters.add_double_parameter(12.0, "Start Time", std::nullopt, "Time");
  net.prepare_simulation_start();
  EXPECT_EQ(net.current_time, 12.0);
}

}  // namespace
}  // namespace nolt
