#include "network/numbering/numbering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "network/numbering/network_fixtures.hpp"

namespace nolt {
namespace {

// Every unknown 1..n held exactly once, and the owner table pointing back at its holder.
void expect_each_unknown_once(NETWORK_BERNOULLI& net, int32_t n) {
  std::map<int32_t, std::pair<int32_t, int32_t>> holder;  // unknown -> (kind, number)
  const auto hold = [&](int32_t q, int32_t kind, int32_t number) {
    if (q <= 0) return;
    EXPECT_LE(q, n);
    EXPECT_TRUE(holder.emplace(q, std::pair{kind, number}).second) << "unknown " << q << " twice";
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    for (int32_t q : {c.unknown_number, c.air_unknown_number, c.dry_unknown, c.dry_air_unknown}) {
      hold(q, network_chamber_element, k);
    }
  }
  for (int32_t j = 1; j <= net.pipe_count; ++j) hold(net.pipes(j).unknown_number, network_pipe_element, j);
  for (int32_t j = 1; j <= net.pump_count; ++j) hold(net.pumps(j).discharge_unknown, network_pump_element, j);
  EXPECT_EQ(static_cast<int32_t>(holder.size()), n);
  ASSERT_EQ(net.unknown_owner.size(), n);
  for (const auto& [q, who] : holder) {
    EXPECT_EQ(net.unknown_owner_kind(q), who.first) << q;
    EXPECT_EQ(net.unknown_owner(q), who.second) << q;
  }
}

const std::vector<std::pair<int32_t, int32_t>> six_eight = {{1, 2}, {2, 3}, {3, 4}, {4, 5},
                                                            {5, 6}, {6, 1}, {1, 4}, {2, 5}};

TEST(NetworkNumbering, StepCountNumbersEveryActiveElement) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 5, 1, six_eight);
  const int32_t n = count_step_unknowns(net);
  // Six chambers, eight pipes, the air of the closed chamber.
  EXPECT_EQ(n, 15);
  fill_unknown_owners(net, n);
  expect_each_unknown_once(net, n);
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(net.chamber(k).constraint_number, net.chamber(k).unknown_number);
  EXPECT_EQ(net.chamber(6).air_unknown_number, 15);
  // With the sparse solver's dry-chamber rows, each plain chamber's dry unknown follows its own.
  net.use_sparse_solver = true;
  EXPECT_EQ(prepare_links_for_step(net), 20);
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(net.chamber(k).dry_unknown, 2 * k);
  fill_unknown_owners(net, 20);
  expect_each_unknown_once(net, 20);
  // Counting only (front numbering in charge): the air is not counted.
  net.numbering_mode = 3;
  net.use_sparse_solver = false;
  EXPECT_EQ(prepare_links_for_step(net), 14);
}

TEST(NetworkNumbering, LinkFlowStateByEndChambers) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 2, 1, {{1, 2}, {1, 3}});
  PIPE& open_pair = net.pipes(1);
  // Two plain chambers empty at the pipe's ends: no flow, the step's discharge is 0.
  for (int32_t k : {1, 2}) {
    net.chamber(k).height(1) = 0.0;
    net.chamber(k).level(1) = 0.0;
  }
  update_link_flow_state(open_pair);
  EXPECT_FALSE(open_pair.link_active);
  EXPECT_EQ(open_pair.discharge(1), 0.0);
  net.chamber(2).height(1) = 0.001;
  update_link_flow_state(open_pair);
  EXPECT_TRUE(open_pair.link_active);
  // Towards a closed chamber the link stays active, carrying air of the upstream cushion when
  // the water is below both ends and the upstream air head is the higher.
  PIPE& to_closed = net.pipes(2);
  to_closed.upstream_point.z = to_closed.downstream_point.z = 2.0;
  CHAMBER& closed = net.chamber(3);
  closed.air_pressure(1) = 2 * 101300.0;
  net.chamber(1).has_air_cushion = true;
  net.chamber(1).air_pressure(1) = 3 * 101300.0;
  net.chamber(1).air_mass(1) = 6.0;
  net.chamber(1).air_volume(1) = 4.0;
  update_link_flow_state(to_closed);
  EXPECT_TRUE(to_closed.link_active);
  EXPECT_TRUE(to_closed.carries_air);
  EXPECT_EQ(to_closed.fluid.density, 1.5);
  // A link with a missing end is inactive and its discharge untouched.
  PIPE loose;
  loose.initialise_pipe(0.2, 5.0, 1e-4, 0.0, 0.3, network_water, VERTEX{}, VERTEX{}, 2);
  loose.link_active = true;
  update_link_flow_state(loose);
  EXPECT_FALSE(loose.link_active);
  EXPECT_EQ(loose.discharge(1), 0.3);
}

TEST(NetworkNumbering, LinkFlowStateCasesOfTheEndChambers) {
  // A pipe from chamber 1 (plain) to chamber 3 (under pressure), ends at z = 2, under the
  // given closures, levels and air states (air volumes 2 unless given); water of density
  // 1000, default air density 1.2.
  struct CASE {
    const char* what;
    bool up_closed, down_closed;
    double up_level, down_level, up_pressure, down_pressure, up_mass, down_mass;
    bool active, air;
    double density;
    double up_volume = 2.0;
  };
  const std::vector<CASE> cases{
      {"open to an open pressurised chamber, both dry", false, false, 0.0, 0.0, 0.0, 0.0, 1.0,
       1.0, true, false, 1000.0},
      {"both closed, the downstream air head the higher", true, true, 0.0, 0.0, 101300.0,
       2 * 101300.0, 4.0, 6.0, true, true, 3.0},
      {"both closed, equal air heads", true, true, 0.0, 0.0, 101300.0, 101300.0, 4.0, 6.0, true,
       true, 3.0},
      {"upstream open, downstream closed", false, true, 0.0, 0.0, 0.0, 2 * 101300.0, 4.0, 6.0,
       true, true, 1.2},
      {"upstream closed but its head the lower, downstream open", true, false, 0.0, 0.0,
       101300.0, 2 * 101300.0, 4.0, 6.0, true, true, 1.2},
      {"a negative air density", true, true, 0.0, 0.0, 3 * 101300.0, 101300.0, -4.0, 6.0, true,
       true, 1.2},
      {"an air mass over no air volume", true, true, 0.0, 0.0, 3 * 101300.0, 101300.0, 4.0, 6.0,
       true, true, 1.2, 0.0},
      {"water above the downstream end", true, true, 0.0, 2.5, 3 * 101300.0, 101300.0, 4.0, 6.0,
       true, false, 1000.0}};
  for (const CASE& c : cases) {
    NETWORK_BERNOULLI net;
    test::build_network(net, 2, 1, {{1, 3}});
    net.air_properties = FLUID_PROPERTIES{1.5e-5, 1.2, 1.4};
    PIPE& p = net.pipes(1);
    p.upstream_point.z = p.downstream_point.z = 2.0;
    CHAMBER& up = net.chamber(1);
    CHAMBER& down = net.chamber(3);
    const auto set = [](CHAMBER& ch, bool closed, double level, double pressure, double mass) {
      ch.has_air_cushion = closed;
      ch.level(1) = level;
      ch.height(1) = 0.0;
      ch.air_pressure(1) = pressure;
      ch.air_mass(1) = mass;
      ch.air_volume(1) = 2.0;
    };
    set(up, c.up_closed, c.up_level, c.up_pressure, c.up_mass);
    set(down, c.down_closed, c.down_level, c.down_pressure, c.down_mass);
    up.air_volume(1) = c.up_volume;
    p.discharge(1) = 0.3;
    update_link_flow_state(p);
    EXPECT_EQ(p.link_active, c.active) << c.what;
    EXPECT_EQ(p.carries_air, c.air) << c.what;
    EXPECT_EQ(p.fluid.density, c.density) << c.what;
    EXPECT_EQ(p.discharge(1), 0.3) << c.what;
  }
}

TEST(NetworkNumbering, StepCountTakesEachWeirAndRiverLinkOnce) {
  // Weirs and river links count without a state test, numbered after the valves in array
  // order when numbering, counted alike when the front numbering is in charge.
  NETWORK_BERNOULLI net;
  test::build_network(net, 2, 0, {{1, 2}});
  net.weirs.allocate(2);
  net.river_links.allocate(1);
  const int32_t n = count_step_unknowns(net);
  EXPECT_EQ(n, 2 + 1 + 2 + 1);
  EXPECT_EQ(net.weirs(1).unknown_number, 4);
  EXPECT_EQ(net.weirs(2).unknown_number, 5);
  EXPECT_EQ(net.river_links(1).unknown_number, 6);
  net.numbering_mode = 3;
  net.weirs(1).unknown_number = 0;
  EXPECT_EQ(count_step_unknowns(net), n);
  EXPECT_EQ(net.weirs(1).unknown_number, 0);
}

TEST(NetworkNumbering, FrontNumberingSpreadsFromTheStartChamber) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 5, 1, six_eight);
  number_network_unknowns(net);
  expect_each_unknown_once(net, 15);
  // Chamber 1, its pipes 1, 6, 7, the chambers they reach (2, 6 with its air, 4). The
  // expansion has one turn per chamber reached and the air takes one: chambers 2 and 6 give
  // pipes 2, 8 and 5, and chamber 4 (the last) waits. Pipes 2 and 8 reach chambers 3 and 5,
  // whose expansion gives pipes 3 and 4 of chamber 4 last.
  const std::vector<int32_t> chambers = {1, 5, 12, 8, 13, 6};
  for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(net.chamber(k).unknown_number, chambers[k - 1]) << k;
  EXPECT_EQ(net.chamber(6).air_unknown_number, 7);
  const std::vector<int32_t> pipes = {2, 9, 14, 15, 11, 3, 4, 10};
  for (int32_t j = 1; j <= 8; ++j) EXPECT_EQ(net.pipes(j).unknown_number, pipes[j - 1]) << j;

  // The sequential numbering: plain chambers, pipes, then the other chambers.
  assign_unknown_numbers(net);
  expect_each_unknown_once(net, 14);
  EXPECT_EQ(net.chamber(6).unknown_number, 14);
  EXPECT_EQ(net.pipes(1).unknown_number, 6);
  EXPECT_EQ(net.step_counts(1, 2), 14);
  // Reversed: n becomes N - n + 1 for chambers and pipes.
  reverse_unknown_numbering(net);
  EXPECT_EQ(net.chamber(1).unknown_number, 14);
  EXPECT_EQ(net.chamber(6).unknown_number, 1);
  EXPECT_EQ(net.pipes(8).unknown_number, 1 + 14 - 13);
}

TEST(NetworkNumbering, FrontNumberingZeroesTheSeriesWorkArrays) {
  // Sized by the series count whatever they held before, every entry 0; none without series.
  for (const int32_t series : {0, 3}) {
    NETWORK_BERNOULLI net;
    test::build_network(net, 3, 0, {{1, 2}, {2, 3}});
    net.n_series = series;
    net.series_unknown.allocate(series);
    net.series_unknown.fill(-1);  // no series controls an unknown
    net.series_work_a.allocate(5);
    net.series_work_a.fill(7);
    net.series_work_b.allocate(1);
    net.series_work_b.fill(-2);
    number_network_unknowns(net);
    ASSERT_EQ(net.series_work_a.size(), series);
    ASSERT_EQ(net.series_work_b.size(), series);
    for (int32_t k = 1; k <= series; ++k) {
      EXPECT_EQ(net.series_work_a(k), 0);
      EXPECT_EQ(net.series_work_b(k), 0);
    }
  }
}

TEST(NetworkNumbering, FrontCompanionsAndFixedCodes) {
  // Chamber 1 closed with free air: water, its companion, air, the air's companion in turn.
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 3}}, 1);
  net.companion_unknowns = true;
  number_network_unknowns(net);
  const CHAMBER& c = net.chamber(1);
  EXPECT_EQ(c.unknown_number, 1);
  EXPECT_EQ(c.dry_unknown, 2);
  EXPECT_EQ(c.air_unknown_number, 3);
  EXPECT_EQ(c.dry_air_unknown, 4);
  EXPECT_EQ(net.pipes(1).unknown_number, 5);
  expect_each_unknown_once(net, 2 * 3 + 2 + 2);
  // Coupled steps: a held volume without air, then a link without unknown, take -M, -(M + 1).
  net.companion_unknowns = false;
  net.step_coupling_mode = 2;
  net.chamber(2).imposed_head = true;
  net.pipes(2).not_an_unknown = true;
  net.chamber(1).has_air_cushion = false;
  number_network_unknowns(net);
  EXPECT_EQ(net.chamber(2).unknown_number, -1000000);
  EXPECT_EQ(net.pipes(2).unknown_number, -1000001);
  // Without coupling the held chamber is numbered like any other.
  net.step_coupling_mode = 0;
  net.pipes(2).not_an_unknown = false;
  number_network_unknowns(net);
  EXPECT_EQ(net.chamber(2).unknown_number, 3);
}

// The network's one pump, from `first` to `second`, in the next free slot of each.
PUMP_LINEAR& attach_one_pump(NETWORK_BERNOULLI& net, CHAMBER& first, CHAMBER& second,
                             bool in_operation) {
  net.pumps.allocate(1);
  net.pump_count = 1;
  PUMP_LINEAR& pump = net.pumps(1);
  pump.first_chamber = &first;
  pump.second_chamber = &second;
  pump.in_operation = in_operation;
  for (CHAMBER* end : {&first, &second}) {
    ++end->link_count;
    end->pumps(end->link_count) = &pump;
  }
  return pump;
}

TEST(NetworkNumbering, ChambersJoinedByAPumpOutOfOperationShareTheirUnknown) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 4, 0, {{1, 2}, {3, 4}});
  CHAMBER& b = net.chamber(2);
  CHAMBER& c = net.chamber(3);
  c.position = b.position;
  PUMP_LINEAR& pump = attach_one_pump(net, b, c, false);
  number_network_unknowns(net);
  EXPECT_EQ(net.chamber(1).unknown_number, 1);
  EXPECT_EQ(net.pipes(1).unknown_number, 2);
  EXPECT_EQ(b.unknown_number, 3);
  EXPECT_EQ(c.unknown_number, -3);
  EXPECT_FALSE(c.is_computed);
  EXPECT_EQ(net.pipes(2).unknown_number, 4);
  EXPECT_EQ(pump.discharge_unknown, -4);
  EXPECT_EQ(net.chamber(4).unknown_number, 5);
}

// The multiplier of the fixed codes follows the element count (chambers, pipes, valves and
// pumps): up to 1000000 the codes start at -1000000 silently, above it at -100000000 with one
// line of warning. Only the count is large here: the valves it adds are counted, never walked.
TEST(NetworkNumbering, FixedCodeMultiplierFollowsTheElementCount) {
  struct CASE {
    int32_t elements;
    int32_t first_code;
    const char* printed;
  };
  for (const CASE& t : {CASE{1000000, -1000000, ""},
                        CASE{1000001, -100000000, " Numbering problem is possible\n"}}) {
    NETWORK_BERNOULLI net;
    test::build_network(net, 3, 0, {{1, 2}, {2, 3}});
    net.valve_count = t.elements - net.chamber_count - net.pipe_count;
    net.step_coupling_mode = 2;
    net.chamber(2).imposed_head = true;
    net.pipes(2).not_an_unknown = true;
    ConsoleCapture capture;
    number_network_unknowns(net);
    EXPECT_EQ(capture.text(), t.printed) << t.elements;
    EXPECT_EQ(net.chamber(2).unknown_number, t.first_code) << t.elements;
    EXPECT_EQ(net.pipes(2).unknown_number, t.first_code - 1) << t.elements;
  }
}

// An active pump's parameter unknown held at -1 (not optimised) stays -1 and takes no number:
// the far chamber's unknown follows the pump's discharge directly.
TEST(NetworkNumbering, PumpParameterHeldOutKeepsItsCode) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}});
  PUMP_LINEAR& pump = attach_one_pump(net, net.chamber(2), net.chamber(3), true);
  pump.opening_unknown = -1;
  pump.bep_unknown = 0;
  number_network_unknowns(net);
  EXPECT_EQ(net.pipes(1).unknown_number, 2);
  EXPECT_EQ(net.chamber(2).unknown_number, 3);
  EXPECT_EQ(pump.discharge_unknown, 4);
  EXPECT_EQ(pump.opening_unknown, -1);
  // The parameter that was 0 takes the number after the discharge.
  EXPECT_EQ(pump.bep_unknown, 5);
  EXPECT_EQ(net.chamber(3).unknown_number, 6);
}

// Unknown-major layout over N used steps: without roughness or series positions left out, a
// number x becomes (x - 1) N + 1, so unknown 3 of 24 steps starts at 49; codes stay.
TEST(NetworkNumbering, UnknownMajorLayoutSpreadsEachUnknownOverTheSteps) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 3}}, 0, 24);
  net.single_unknown_layout = true;
  net.step_coupling_mode = 2;
  net.pipes(2).not_an_unknown = true;
  number_network_unknowns(net);
  // Front order 1 (chamber 1), 2 (pipe 1), 3 (chamber 2), then chamber 3 after the coded pipe.
  EXPECT_EQ(net.chamber(1).unknown_number, 1);
  EXPECT_EQ(net.pipes(1).unknown_number, 25);
  EXPECT_EQ(net.chamber(2).unknown_number, 49);
  EXPECT_EQ(net.pipes(2).unknown_number, -1000000);
  EXPECT_EQ(net.chamber(3).unknown_number, 73);
}

// A network of separate parts: the front that dies out in the start chamber's part starts
// again at the first chamber it has not reached, so that every counted unknown is numbered.
TEST(NetworkNumbering, FrontNumbersEveryPartOfTheNetwork) {
  NETWORK_BERNOULLI net;
  // Chambers 1-2 and 3-4 joined by a pipe each; chamber 5 alone.
  test::build_network(net, 5, 0, {{1, 2}, {3, 4}});
  net.start_chamber = 3;
  number_network_unknowns(net);
  expect_each_unknown_once(net, 5 + 2);
  const std::vector<int32_t> chambers = {4, 6, 1, 3, 7};
  for (int32_t k = 1; k <= 5; ++k) EXPECT_EQ(net.chamber(k).unknown_number, chambers[k - 1]) << k;
  EXPECT_EQ(net.pipes(2).unknown_number, 2);
  EXPECT_EQ(net.pipes(1).unknown_number, 5);
}

// The passes give each element the chamber of the link or pump it was reached from; where
// they would leave an element at 0 (it would write its program rows at position 0), the
// numbering goes on: each case gives the numbers of the elements the passes leave out.
TEST(NetworkNumbering, FrontNumbersWhatThePassesLeaveOut) {
  struct CASE {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> links;
    void (*set_up)(NETWORK_BERNOULLI&);
    int32_t unknowns;
    std::vector<int32_t> chambers;  // water unknowns
    std::vector<int32_t> pipes;
  };
  const std::vector<std::pair<int32_t, int32_t>> star = {{1, 2}, {1, 3}, {3, 4}};
  const CASE cases[] = {
      // Chamber 2's air takes the expansion's second turn: chamber 3 is never expanded, and
      // the passes end with its pipe 3 and chamber 4 at 0. Chamber 3 is expanded after them.
      {"after a closed chamber", star,
       [](NETWORK_BERNOULLI& net) { net.chamber(2).has_air_cushion = true; }, 8, {1, 4, 6, 8},
       {2, 3, 7}},
      // Chamber 2's reserved demand numbers 5 and 6 belong to no chamber's water: the
      // expansion's counter stops there, and chamber 3 is expanded after the passes.
      {"after a junction's reserved numbers", star,
       [](NETWORK_BERNOULLI& net) {
         net.step_coupling_mode = 2;
         net.chamber(2).demand_unknown_mode = 1;
         net.chamber(2).exchange_count = 2;
       },
       9, {1, 4, 7, 9}, {2, 3, 8}},
      // Chamber 2 held and pipe 2 without unknown: the expansion of chamber 2 gives a fixed
      // code only, and the passes go on to chamber 3 through it.
      {"after a fixed code", {{1, 2}, {2, 3}},
       [](NETWORK_BERNOULLI& net) {
         net.step_coupling_mode = 2;
         net.chamber(2).imposed_head = true;
         net.pipes(2).not_an_unknown = true;
       },
       3, {1, -1000000, 3}, {2, -1000001}},
      // A held closed chamber with free air has no water unknown: reached again through pipe
      // 3 it keeps its one air unknown 5, and it is expanded after the passes (nothing left).
      {"a held chamber with free air reached twice", {{1, 2}, {1, 3}, {2, 3}},
       [](NETWORK_BERNOULLI& net) {
         net.step_coupling_mode = 2;
         net.chamber(3).imposed_head = true;
         net.chamber(3).has_air_cushion = true;
       },
       6, {1, 4, 0}, {2, 3, 6}},
  };
  for (const CASE& t : cases) {
    NETWORK_BERNOULLI net;
    test::build_network(net, static_cast<int32_t>(t.chambers.size()), 0, t.links);
    t.set_up(net);
    number_network_unknowns(net);
    for (size_t k = 0; k < t.chambers.size(); ++k) {
      EXPECT_EQ(net.chamber(static_cast<int32_t>(k) + 1).unknown_number, t.chambers[k])
          << t.what << ", chamber " << k + 1;
    }
    for (size_t j = 0; j < t.pipes.size(); ++j) {
      EXPECT_EQ(net.pipes(static_cast<int32_t>(j) + 1).unknown_number, t.pipes[j])
          << t.what << ", pipe " << j + 1;
    }
    EXPECT_EQ(net.unknown_owner.size(), t.unknowns) << t.what;
  }
  // The air unknown of the held chamber once, its equation once.
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {1, 3}, {2, 3}});
  cases[3].set_up(net);
  number_network_unknowns(net);
  EXPECT_EQ(net.chamber(3).air_unknown_number, 5);
  EXPECT_EQ(net.chamber(3).air_constraint_number, 5);
  expect_each_unknown_once(net, 6);
}

// The network's next exchange k fed by `table`, attached to chamber `slot` at its next free
// connection (a slot that holds neither a link nor a pump).
void attach_exchange(NETWORK_BERNOULLI& net, int32_t k, TABULAR_VALUES& table, int32_t slot) {
  Array1<int32_t> unknowns(k);
  Array1<LIST_TV> series(k);
  for (int32_t i = 1; i < k; ++i) series(i) = net.exchange_series(i);
  series(k) = &table;
  net.exchange_count = k;
  net.exchange_unknowns = std::move(unknowns);
  net.exchange_series = std::move(series);
  CHAMBER& c = net.chamber(slot);
  ++c.link_count;
  Array1<int32_t> ids(c.exchange_ids.size() + 1);
  for (int32_t j = 1; j < ids.size(); ++j) ids(j) = c.exchange_ids(j);
  ids(ids.size()) = k;
  c.exchange_ids = std::move(ids);
}

// An exchange takes its number at its chamber's expansion, in the order of the chamber's
// connections, and the next visits step over it: chamber 1's exchange (its first connection)
// 2, pipes 1 and 2 then 3 and 4, and the chambers they reach 5 and 6.
TEST(NetworkNumbering, ExchangesAreNumberedAtTheirChambersExpansion) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 4, 0, {{1, 2}, {1, 3}, {2, 4}});
  TABULAR_VALUES table;
  attach_exchange(net, 1, table, 1);
  CHAMBER& c = net.chamber(1);
  // The exchange first: pipes 1 and 2 move one connection on.
  c.pipes(3) = c.pipes(2);
  c.pipes(2) = c.pipes(1);
  c.pipes(1) = nullptr;
  number_network_unknowns(net);
  EXPECT_EQ(net.exchange_unknowns(1), 2);
  EXPECT_EQ(net.unknown_owner_kind(2), network_exchange_element);
  EXPECT_EQ(net.unknown_owner(2), 1);
  const std::vector<int32_t> chambers = {1, 5, 6, 8};
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(net.chamber(k).unknown_number, chambers[k - 1]) << k;
  const std::vector<int32_t> pipes = {3, 4, 7};
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(net.pipes(j).unknown_number, pipes[j - 1]) << j;
  // Laid out unknown by unknown over 24 steps, the exchange's multiplier takes its own 24
  // positions like every other unknown (left at 2 it would share pipe 1's second step).
  net.single_unknown_layout = true;
  net.used_step_count = 24;
  number_network_unknowns(net);
  EXPECT_EQ(net.exchange_unknowns(1), 25);
  EXPECT_EQ(net.pipes(1).unknown_number, 49);
  EXPECT_EQ(net.chamber(4).unknown_number, 7 * 24 + 1);
  net.single_unknown_layout = false;
  // Under placed series positions the chambers' exchange slots number nothing: the exchange
  // follows every element.
  net.series_global_positions = true;
  number_network_unknowns(net);
  EXPECT_EQ(net.exchange_unknowns(1), 8);
  EXPECT_EQ(net.unknown_owner.size(), 8);
}

// The first exchange of a series group numbered at counter 20 gives the group's unknowns
// 20, 20, 21 and the next number is 22 (a series that controls an unknown, after every
// element); a group of one gives the exchange's number only; a second exchange of a group
// already numbered takes its own number.
TEST(NetworkNumbering, SeriesGroupTakesItsUnknownsFromTheExchangesNumber) {
  struct CASE {
    int32_t members;
    std::vector<int32_t> group;
    int32_t next;
  };
  for (const CASE& t : {CASE{3, {20, 20, 21}, 22}, CASE{1, {20}, 21}, CASE{2, {20, 20}, 21}}) {
    // A chain of 10 chambers: chamber 10 is 19, its expansion gives the exchange 20.
    NETWORK_BERNOULLI net;
    std::vector<std::pair<int32_t, int32_t>> chain;
    for (int32_t k = 1; k < 10; ++k) chain.emplace_back(k, k + 1);
    test::build_network(net, 10, 0, chain);
    TABULAR_VALUES table;
    table.series_group = 1;
    attach_exchange(net, 1, table, 10);
    net.series_groups.allocate(1);
    net.series_groups(1).n_group_unknowns = t.members;
    net.series_group_unknowns.allocate(1);
    net.series_group_unknowns(1).init_list_of_integer(1);
    // The group list as an earlier numbering left it: numbered again from 0.
    for (int32_t i = 1; i <= t.members; ++i) net.series_group_unknowns(1).add_to_list_of_integer(7);
    TABULAR_VALUES series;
    net.n_series = 1;
    net.series_tables.allocate(1);
    net.series_tables(1) = &series;
    net.series_unknown.allocate(1);
    net.series_unknown.fill(0);
    number_network_unknowns(net);
    EXPECT_EQ(net.chamber(10).unknown_number, 19);
    EXPECT_EQ(net.exchange_unknowns(1), 20) << t.members;
    const DYNAMIC_LIST_OF_INTEGER& group = net.group_unknowns()(1);
    ASSERT_EQ(group.count, t.members);
    for (int32_t i = 1; i <= t.members; ++i) EXPECT_EQ(group.values(i), t.group[i - 1]) << t.members;
    EXPECT_EQ(net.series_unknown(1), t.next) << t.members;
    ASSERT_EQ(net.unknown_owner.size(), t.next);
    for (int32_t q = 20; q < t.next; ++q) {
      EXPECT_EQ(net.unknown_owner_kind(q), network_exchange_element) << q;
      EXPECT_EQ(net.unknown_owner(q), 1) << q;
    }
  }
  // Exchanges 1 (chamber 2) and 2 (chamber 3) of one group of 3: the first gives the group.
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 3}});
  TABULAR_VALUES first, second;
  first.series_group = second.series_group = 1;
  attach_exchange(net, 1, first, 2);
  attach_exchange(net, 2, second, 3);
  net.series_groups.allocate(1);
  net.series_groups(1).n_group_unknowns = 3;
  net.series_group_unknowns.allocate(1);
  net.series_group_unknowns(1).init_list_of_integer(1);
  number_network_unknowns(net);
  // C1 1, P1 2, C2 3, P2 4 and the exchange 5 (group 5, 5, 6), C3 7, its exchange 8.
  EXPECT_EQ(net.exchange_unknowns(1), 5);
  EXPECT_EQ(net.group_unknowns()(1).values(3), 6);
  EXPECT_EQ(net.chamber(3).unknown_number, 7);
  EXPECT_EQ(net.exchange_unknowns(2), 8);
  // Laid out unknown by unknown over 4 steps, the group's list moves with its exchange.
  net.single_unknown_layout = true;
  net.used_step_count = 4;
  number_network_unknowns(net);
  EXPECT_EQ(net.exchange_unknowns(1), 17);
  EXPECT_EQ(net.group_unknowns()(1).values(1), 17);
  EXPECT_EQ(net.group_unknowns()(1).values(2), 17);
  EXPECT_EQ(net.group_unknowns()(1).values(3), 21);
  net.single_unknown_layout = false;
  EXPECT_EQ(net.unknown_owner.size(), 8);
}

// The roughness unknowns along a chain of five chambers: pipes 1 and 3 share group 1's
// (given after pipe 1's discharge), pipe 2 has its own, pipe 4's group 2 lies beyond the
// groups (no roughness unknown). The visit past pipe 1 marks the group visited.
TEST(NetworkNumbering, RoughnessUnknownsFollowTheirGroups) {
  const std::vector<std::pair<int32_t, int32_t>> chain = {{1, 2}, {2, 3}, {3, 4}, {4, 5}};
  const auto build = [&](NETWORK_BERNOULLI& net, int32_t steps) {
    test::build_network(net, 5, 0, chain, 0, steps);
    net.roughness_group_unknowns.init_list_of_integer(1);
    net.roughness_group_unknowns.add_to_list_of_integer(0);
    const int32_t groups[] = {1, 0, 1, 2};
    for (int32_t j = 1; j <= 4; ++j) {
      net.pipes(j).has_parameter_unknown = true;
      net.pipes(j).parameter_group = groups[j - 1];
      net.pipes(j).parameter_unknown = 77;
    }
  };
  NETWORK_BERNOULLI net;
  build(net, 1);
  number_network_unknowns(net);
  // C1 1, P1 2 (group 3), C2 4, P2 5 (own 6), C3 7, P3 8, C4 9, P4 10, C5 11.
  const std::vector<int32_t> pipes = {2, 5, 8, 10}, roughness = {3, 6, 3, 0};
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(net.pipes(j).unknown_number, pipes[j - 1]) << j;
    EXPECT_EQ(net.pipes(j).parameter_unknown, roughness[j - 1]) << j;
  }
  EXPECT_EQ(net.chamber(5).unknown_number, 11);
  EXPECT_EQ(net.roughness_group_unknowns.values(1), 3);
  EXPECT_EQ(net.unknown_owner_kind(3), network_pipe_element);
  EXPECT_EQ(net.unknown_owner(3), 1);
  EXPECT_EQ(net.unknown_owner(6), 2);
  EXPECT_EQ(net.unknown_owner.size(), 11);
  // A horizon of 3 steps with the roughness unknowns in the centre of the matrix: the front
  // gives none and leaves them as they are.
  NETWORK_BERNOULLI centre;
  build(centre, 3);
  centre.roughness_in_centre = true;
  number_network_unknowns(centre);
  for (int32_t j = 1; j <= 4; ++j) {
    EXPECT_EQ(centre.pipes(j).unknown_number, 2 * j) << j;
    EXPECT_EQ(centre.pipes(j).parameter_unknown, 77) << j;
  }
  EXPECT_EQ(centre.unknown_owner.size(), 9);
}

// Reversed with U = 10 unknowns: 1 becomes 10 and 10 becomes 1; a fixed code stays.
TEST(NetworkNumbering, ReverseNumberingMapsTheEndsAndKeepsCodes) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 3, 0, {{1, 2}, {2, 3}});
  net.step_counts.allocate(1, 2);
  net.step_counts(1, 1) = 10;
  net.step_counts(1, 2) = 5;
  net.chamber(1).unknown_number = 1;
  net.chamber(2).unknown_number = 10;
  net.pipes(1).unknown_number = -1000000;
  reverse_unknown_numbering(net);
  EXPECT_EQ(net.chamber(1).unknown_number, 10);
  EXPECT_EQ(net.chamber(2).unknown_number, 1);
  EXPECT_EQ(net.pipes(1).unknown_number, -1000000);
}

// Widest distance between the numbers of a pipe and of its end chambers: the half-bandwidth
// of the step's matrix, whose rows are the unknowns' own equations.
int32_t bandwidth(NETWORK_BERNOULLI& net) {
  int32_t w = 0;
  for (PIPE& p : net.pipes) {
    w = std::max({w, std::abs(p.unknown_number - p.upstream_chamber->unknown_number),
                  std::abs(p.unknown_number - p.downstream_chamber->unknown_number)});
  }
  return w;
}

TEST(NetworkNumbering, FrontNumberingNarrowsTheBandOfALattice) {
  NETWORK_BERNOULLI net;
  test::build_network(net, 400, 0, test::lattice_links(20, 20));
  number_network_unknowns(net);
  expect_each_unknown_once(net, 400 + 760);
  const int32_t front = bandwidth(net);
  assign_unknown_numbers(net);
  expect_each_unknown_once(net, 400 + 760);
  const int32_t sequential = bandwidth(net);
  EXPECT_LE(front, sequential);
  EXPECT_LT(front, 200) << "a front layer of a 20 x 20 lattice holds at most 20 chambers and 40 pipes";
}

}  // namespace
}  // namespace nolt
