#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <algorithm>
#include "network/connections/connections.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// What a chamber's positions must hold: the connected links in connection order, then the
// exchange positions in theirs.
struct EXPECTED_POSITION {
  PIPE* pipe = nullptr;
  PUMP_LINEAR* pump = nullptr;
  double* exchange = nullptr;
  double sign = 0.0;
};

void expect_positions(const CHAMBER& c, const std::vector<EXPECTED_POSITION>& links,
                      const std::vector<EXPECTED_POSITION>& exchanges, int step) {
  std::vector<EXPECTED_POSITION> all = links;
  all.insert(all.end(), exchanges.begin(), exchanges.end());
  ASSERT_EQ(c.link_count, static_cast<int32_t>(all.size())) << "step " << step;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    const EXPECTED_POSITION& e = all[static_cast<size_t>(k - 1)];
    EXPECT_EQ(c.pipes(k), e.pipe) << "step " << step << " position " << k;
    EXPECT_EQ(c.pumps(k), e.pump) << "step " << step << " position " << k;
    EXPECT_EQ(c.link_sign(k), e.sign) << "step " << step << " position " << k;
    const double* ref = e.pipe ? &e.pipe->discharge(1) : e.pump ? &e.pump->discharge(1) : e.exchange;
    EXPECT_EQ(c.link_values(k, 1), ref) << "step " << step << " position " << k;
    EXPECT_EQ(c.link_kind(k), e.pipe ? 1 : e.pump ? 2 : 0) << "step " << step;
  }
}

// Plain chambers with room for `capacity` positions, pipes and pumps, none connected.
void make_unconnected_elements(NETWORK_BERNOULLI& net, int32_t chambers, int32_t capacity,
                               int32_t pipes, int32_t pumps) {
  net.reset_network_lists();
  net.allocate_network_elements(chambers, 0, pipes, pumps, 0, 0, 0);
  for (int32_t k = 1; k <= chambers; ++k) {
    net.chamber(k).initialise_chamber(capacity, VERTEX{}, false, 0.0);
  }
  for (int32_t j = 1; j <= pipes; ++j) {
    net.pipes(j).initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  }
  for (int32_t j = 1; j <= pumps; ++j) net.pumps(j).initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
}

TEST(NetworkConnections, RandomConnectionsKeepEveryChambersPositions) {
  NETWORK_BERNOULLI net;
  make_unconnected_elements(net, 4, 20, 6, 3);
  std::mt19937 rng(96);
  // Ends of each element (pipes 1..6, pumps 7..9) and the order of connection.
  const auto ends = [](int32_t e) {
    return std::pair<int32_t, int32_t>{1 + e % 4, 1 + (e + 1 + e / 4) % 4};
  };
  std::vector<int32_t> connected;  // in connection order
  std::vector<std::vector<double>> exchange_values(5);
  std::vector<std::vector<EXPECTED_POSITION>> exchanges(5);
  for (auto& v : exchange_values) v.reserve(20);
  for (int step = 0; step < 400; ++step) {
    const int32_t action = static_cast<int32_t>(rng() % 3);
    const int32_t e = 1 + static_cast<int32_t>(rng() % 9);
    const bool is_connected = std::find(connected.begin(), connected.end(), e) != connected.end();
    const auto [a, b] = ends(e);
    if (action == 2) {
      // An exchange position opened at the end of a chamber's list, as the exchange
      // connection does.
      const int32_t c = 1 + static_cast<int32_t>(rng() % 4);
      CHAMBER& ch = net.chamber(c);
      if (exchanges[c].size() >= 3) continue;
      exchange_values[c].push_back(0.0);
      const int32_t k = ++ch.link_count;
      ch.link_values(k, 1) = &exchange_values[c].back();
      exchanges[c].push_back({nullptr, nullptr, &exchange_values[c].back(), 0.0});
    } else if (!is_connected) {
      if (e <= 6) {
        net.pipes(e).connect_pipe_to_chambers(net.chamber(a), net.chamber(b));
      } else {
        connect_pump_to_chambers(net.pumps(e - 6), net.chamber(a), net.chamber(b));
      }
      connected.push_back(e);
    } else {
      if (e <= 6) {
        disconnect_pipe_from_chambers(net.pipes(e));
      } else {
        disconnect_pump_from_chambers(net.pumps(e - 6));
      }
      connected.erase(std::find(connected.begin(), connected.end(), e));
    }
    // Independent recount.
    for (int32_t c = 1; c <= 4; ++c) {
      std::vector<EXPECTED_POSITION> links;
      for (const int32_t x : connected) {
        const auto [u, d] = ends(x);
        PIPE* p = x <= 6 ? &net.pipes(x) : nullptr;
        PUMP_LINEAR* q = x > 6 ? &net.pumps(x - 6) : nullptr;
        if (u == c) links.push_back({p, q, nullptr, -1.0});
        if (d == c) links.push_back({p, q, nullptr, 1.0});
      }
      expect_positions(net.chamber(c), links, exchanges[c], step);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The rebuild takes every pipe, then every pump, off its chambers and joins it again: the
// chambers' positions come out in array order whatever order the elements joined in, before
// the exchange positions, with the same signs and discharges.
TEST(NetworkConnections, RebuiltConnectionsFollowTheArrayOrder) {
  NETWORK_BERNOULLI net;
  make_unconnected_elements(net, 2, 10, 3, 1);
  CHAMBER& a = net.chamber(1);
  CHAMBER& b = net.chamber(2);
  connect_pump_to_chambers(net.pumps(1), b, a);
  net.pipes(2).connect_pipe_to_chambers(b, a);
  net.pipes(1).connect_pipe_to_chambers(a, b);
  double exchange = 0.0;
  const int32_t k = ++a.link_count;
  a.link_values(k, 1) = &exchange;
  rebuild_element_connections(net);
  PIPE* p1 = &net.pipes(1);
  PIPE* p2 = &net.pipes(2);
  PUMP_LINEAR* u = &net.pumps(1);
  expect_positions(a, {{p1, nullptr, nullptr, -1.0}, {p2, nullptr, nullptr, 1.0},
                       {nullptr, u, nullptr, 1.0}},
                   {{nullptr, nullptr, &exchange, 0.0}}, 0);
  expect_positions(b, {{p1, nullptr, nullptr, 1.0}, {p2, nullptr, nullptr, -1.0},
                       {nullptr, u, nullptr, -1.0}},
                   {}, 0);
  // Pipe 3 joins no chamber and is left out; the pump is connected again.
  EXPECT_EQ(net.pipes(3).upstream_chamber, nullptr);
  EXPECT_TRUE(net.pumps(1).connected);
}

TEST(NetworkConnections, TurbineBranchInsertedIntoAPipe) {
  // Chambers: 1 U, 2 D, 3 X, 4..9 the branch nodes; pipe 1 U -> D, pipe 2 X -> U (before pipe
  // 1 in U's list), pipes 3..6 the branch, valves 1, 2, pump 1.
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(9, 0, 6, 1, 0, 2, 0);
  for (int32_t k = 1; k <= 3; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(4, VERTEX{}, false, 0.0);
    c.build_chamber_volume_relation(5.0, 10.0);
    c.load_chamber_initial_state(2.0);
  }
  for (int32_t j = 1; j <= 2; ++j) {
    net.pipes(j).initialise_pipe(0.2, 100.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  }
  net.pipes(2).connect_pipe_to_chambers(net.chamber(3), net.chamber(1));
  net.pipes(1).connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
  install_valves(net, 1, 1);
  PIPE& p = net.pipes(1);
  EXPECT_EQ(p.length, 96.0);
  EXPECT_EQ(p.downstream_chamber, &net.chamber(4));
  EXPECT_EQ(net.chamber(4).link_count, 3);
  EXPECT_EQ(net.chamber(4).pipes(1), &net.pipes(3));  // q1, q2, then p reconnected last
  EXPECT_EQ(net.chamber(4).pipes(3), &p);
  // U keeps its other link and p; D lost p and gained q3 and q4.
  const CHAMBER& u = net.chamber(1);
  ASSERT_EQ(u.link_count, 2);
  EXPECT_EQ(u.pipes(1), &net.pipes(2));
  EXPECT_EQ(u.pipes(2), &p);
  const CHAMBER& d = net.chamber(2);
  ASSERT_EQ(d.link_count, 2);
  EXPECT_EQ(d.pipes(1), &net.pipes(5));
  EXPECT_EQ(d.pipes(2), &net.pipes(6));
  EXPECT_EQ(net.valves(1).fitting_name, "vanne_levante");
  EXPECT_EQ(net.valves(2).fitting_name, "vanne_papillon");
  // Every link appears once leaving its upstream chamber and once entering its downstream
  // one: its signs over the chambers sum to 0.
  std::vector<const void*> elements;
  for (int32_t j = 1; j <= 6; ++j) elements.push_back(&net.pipes(j));
  for (int32_t j = 1; j <= 2; ++j) elements.push_back(&net.valves(j));
  elements.push_back(&net.pumps(1));
  for (const void* e : elements) {
    double sum = 0.0;
    int32_t seen = 0;
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const CHAMBER& c = net.chamber(k);
      for (int32_t i = 1; i <= c.link_count; ++i) {
        const void* here = c.pipes(i) ? static_cast<const void*>(c.pipes(i))
                                      : static_cast<const void*>(c.pumps(i));
        if (here != e) continue;
        ++seen;
        sum += c.link_sign(i);
        const PIPE* link = c.pipes(i);
        if (link) {
          EXPECT_EQ(c.link_sign(i) < 0.0 ? link->upstream_chamber : link->downstream_chamber, &c);
        } else {
          const PUMP_LINEAR* pump = c.pumps(i);
          EXPECT_EQ(c.link_sign(i) < 0.0 ? pump->first_chamber : pump->second_chamber, &c);
        }
      }
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(sum, 0.0);
  }
}

// Two chambers and a junction on a line, each with room for `links` links.
void chambers_on_a_line(NETWORK_BERNOULLI& net, int32_t pipes, int32_t pumps, int32_t links) {
  net.reset_network_lists();
  net.allocate_network_elements(2, 0, pipes, pumps, 0, 0, 1);
  for (int32_t k = 1; k <= 3; ++k) {
    net.chamber(k).initialise_chamber(links, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
  }
}

TEST(NetworkConnections, LinkKindsSupplyTestAndPassThroughNode) {
  NETWORK_BERNOULLI net;
  chambers_on_a_line(net, 1, 1, 3);
  CHAMBER& j = net.chamber(3);
  EXPECT_FALSE(any_listed_chamber_wet(net, j));
  j.supply_chambers.init_list_of_integer(2);
  j.supply_chambers.add_to_list_of_integer(1);
  j.supply_chambers.add_to_list_of_integer(2);
  net.chamber(1).is_dry = true;
  EXPECT_TRUE(any_listed_chamber_wet(net, j));
  net.chamber(2).is_dry = true;
  EXPECT_FALSE(any_listed_chamber_wet(net, j));
  PIPE& p = net.pipes(1);
  p.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  p.unknown_number = 4;
  p.connect_pipe_to_chambers(net.chamber(1), j);
  PUMP_LINEAR& u = net.pumps(1);
  u.initialise_pump(0.0, {0, 0, 0}, 0.0, 100.0);
  connect_pump_to_chambers(u, j, net.chamber(2));
  set_chamber_link_kinds(j);
  EXPECT_EQ(j.link_kind(1), 1);
  EXPECT_EQ(j.link_kind(2), 2);
  net.chamber(2).unknown_number = 2;
  int32_t result = 7;
  // A pipe and a connected pump: not a pass-through node.
  detect_pass_through_chamber(j, result);
  EXPECT_EQ(result, -1);
  u.connected = false;
  detect_pass_through_chamber(j, result);
  EXPECT_EQ(result, 0);
}

// Each chamber holds half the length of its active water pipes: a pipe that carries air or
// is not active adds nothing, and a second sum starts again from zero.
TEST(NetworkConnections, AttachedHalfLengthsOfActiveWaterPipes) {
  NETWORK_BERNOULLI net;
  chambers_on_a_line(net, 4, 0, 4);
  CHAMBER& j = net.chamber(3);
  struct LINK {
    double length;
    bool active, air;
  };
  const LINK links[] = {{100.0, true, false}, {50.0, true, false}, {80.0, true, true},
                        {30.0, false, false}};
  for (int32_t k = 1; k <= 4; ++k) {
    PIPE& p = net.pipes(k);
    p.initialise_pipe(0.2, links[k - 1].length, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
    p.connect_pipe_to_chambers(net.chamber(1 + (k - 1) % 2), j);
    p.link_active = links[k - 1].active;
    p.carries_air = links[k - 1].air;
  }
  set_chamber_link_kinds(j);
  net.sum_attached_half_lengths();
  EXPECT_EQ(j.attached_half_length, 75.0);
  // Chamber 1 holds the first and third pipes: the air pipe adds nothing.
  EXPECT_EQ(net.chamber(1).attached_half_length, 50.0);
  net.pipes(1).link_active = false;
  net.sum_attached_half_lengths();
  EXPECT_EQ(j.attached_half_length, 25.0);
}

TEST(NetworkConnections, ChamberCopiesIntoAnotherNetwork) {
  CHAMBER source;
  source.initialise_chamber(3, VERTEX{1.0, 2.0, 3.0}, true, 0.5, 2.0, 4.0, 2);
  source.build_chamber_volume_relation(7.0, 3.0);
  source.load_chamber_initial_state(1.5);
  source.height(1) = 1.5;
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 1);
  copy_chamber_from(net, 1, source);
  copy_chamber_from(net, 2, source);
  const CHAMBER& plain = net.chamber(1);
  EXPECT_EQ(plain.chamber_number, 1);
  EXPECT_EQ(plain.area, 7.0);
  EXPECT_EQ(plain.link_capacity, 3);
  EXPECT_EQ(plain.evaluation_mode, 2);
  EXPECT_TRUE(plain.has_leakage);
  EXPECT_EQ(plain.position.z, 3.0);
  EXPECT_TRUE(test::close(plain.volume(1), 10.5, 0.0, 1e-14));
  // A junction beyond the plain chambers gets no level-volume relation.
  EXPECT_EQ(net.chamber(2).area, 0.0);
  EXPECT_EQ(net.chamber(2).chamber_number, 2);
}

// A closed chamber whose plan area follows the height (a slot above the roof) is copied with
// its air cushion, its slot and its volumes: the copy's initialisation must not undo them.
TEST(NetworkConnections, AClosedChamberIsCopiedWithItsCushionSlotAndVolumes) {
  for (const int32_t kind : {0, 1, 2, 3}) {
    CHAMBER source;
    source.initialise_chamber(2, VERTEX{0.0, 0.0, 10.0}, false, 0.0);
    source.build_chamber_volume_relation(5.0, 4.0, kind, true, 0.02);
    source.load_chamber_initial_state(3.0, 1.0e5);
    source.height(1) = 3.0;  // a chamber outside a network computes no level
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
    copy_chamber_from(net, 1, source);
    const CHAMBER& copy = net.chamber(1);
    EXPECT_TRUE(copy.has_air_cushion) << kind;
    EXPECT_EQ(copy.slot_area, 0.02) << kind;
    EXPECT_EQ(copy.relation_kind, kind);
    EXPECT_EQ(copy.total_volume, source.total_volume) << kind;
    EXPECT_EQ(copy.total_volume, 20.0) << kind;
    EXPECT_EQ(copy.volume(1), source.volume(1)) << kind;
    EXPECT_EQ(copy.air_volume(1), source.air_volume(1)) << kind;
    EXPECT_GT(copy.air_volume(1), 0.0) << kind;
  }
}

// A per-step series of n rows and the given columns; column 3 (when there) names row n + 1 - p.
void per_step_series(TABULAR_VALUES& t, int32_t n, int32_t columns, int32_t tag,
                     const std::string& name) {
  t.init_tabular_values();
  t.allocate_tabular_values(n, columns);
  t.row_count = n;
  for (int32_t p = 1; p <= n; ++p) {
    t.values(p, 1) = p;
    t.values(p, 2) = 10.0 * p;
    if (columns >= 3) t.values(p, 3) = -(n + 1 - p);
  }
  t.user_code = 2;
  t.tag = tag;
  t.name = name;
}

TEST(NetworkConnections, ExchangesAttachByIdentifierAndBindTheirRows) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.used_step_count = 3;
  net.allocate_network_elements(2, 0, 0, 0, 0, 0, 0);
  for (int32_t k = 1; k <= 2; ++k) {
    net.chamber(k).chamber_number = k;
    net.chamber(k).initialise_chamber(4, VERTEX{}, false, 0.0);
  }
  std::vector<TABULAR_VALUES> tables(4);
  for (int32_t i = 0; i < 4; ++i) per_step_series(tables[i], 3, i == 3 ? 3 : 2, 20 + i, "S" + std::to_string(i));
  tables[3].name = "XXX";
  net.exchange_count = 4;
  net.exchange_series.allocate(4);
  net.exchange_chambers.allocate(4);
  for (int32_t i = 1; i <= 4; ++i) net.exchange_series(i) = &tables[i - 1];
  CHAMBER& c = net.chamber(1);
  connect_chamber_exchanges(net, c, tables[1]);
  EXPECT_EQ(c.link_count, 1);
  EXPECT_EQ(tables[1].tag, 2);
  for (int32_t p = 1; p <= 3; ++p) EXPECT_EQ(c.link_values(1, p), &tables[1].values(p, 2));
  // The unnamed series at position 4 is named after it; column 3 names the rows.
  connect_chamber_exchanges(net, c, tables[3]);
  EXPECT_EQ(tables[3].name, "Exchange4");
  EXPECT_EQ(c.link_count, 2);
  for (int32_t p = 1; p <= 3; ++p) EXPECT_EQ(c.link_values(2, p), &tables[3].values(4 - p, 2));
  // Attaching a series again lists the chamber once.
  connect_chamber_exchanges(net, c, tables[3]);
  EXPECT_EQ(net.exchange_chambers(4).count, 1);
  EXPECT_EQ(c.exchange_name_count, 2);
  // Clearing the exchange positions leaves the chamber without them.
  reset_chamber_exchange_history(c);
  EXPECT_EQ(c.link_count, 0);
  // A record without a name takes the chamber's.
  TABULAR_VALUES record;
  per_step_series(record, 1, 2, 0, "XXX");
  record.row.allocate(2);
  c.name = "R1";
  link_chamber_exchange_record(c, record);
  EXPECT_EQ(record.name, "R1");
  EXPECT_TRUE(c.volume_constant);
  EXPECT_EQ(c.imposed_volume, &record.row(2));
}

// The side gives the sign of the link's discharge in the chamber's balance: 1 enters, 2
// leaves, any other side leaves the fresh position without a sign.
TEST(NetworkConnections, SideGivesTheSignOfTheLinkInTheBalance) {
  const struct {
    int8_t side;
    double sign;
  } cases[] = {{1, 1.0}, {2, -1.0}, {0, 0.0}, {3, 0.0}};
  for (const auto& c : cases) {
    CHAMBER chamber;
    chamber.initialise_chamber(2, VERTEX{}, false, 0.0);
    PIPE pipe;
    pipe.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.5, FLUID_PROPERTIES{}, VERTEX{}, VERTEX{}, 2);
    PUMP_LINEAR pump;
    pump.discharge.allocate(1);
    connect_chamber_pipe(chamber, pipe, c.side);
    connect_chamber_pump(chamber, pump, c.side);
    ASSERT_EQ(chamber.link_count, 2) << int(c.side);
    EXPECT_EQ(chamber.link_sign(1), c.sign) << "pipe, side " << int(c.side);
    EXPECT_EQ(chamber.link_sign(2), c.sign) << "pump, side " << int(c.side);
    EXPECT_EQ(chamber.link_values(1, 1), &pipe.discharge(1));
  }
}

// Column 3 names a row by its magnitude: one of no row of the table, or too large for any
// integer, or no number, binds nothing (it was once converted to an integer it did not fit).
TEST(NetworkConnections, RowsColumnThreeCannotNameBindNothing) {
  const struct {
    double named;
    int32_t row;  // 0: bound to nothing
  } cases[] = {{2.9, 2},  {-3.0, 3},   {1.0, 1},     {0.5, 0},    {3.5, 3},   {4.0, 0},
               {1e10, 0}, {-1e12, 0}, {-2.2e9, 0}, {1e300, 0}, {NAN, 0},   {INFINITY, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.named);
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.used_step_count = 3;
    net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
    net.chamber(1).chamber_number = 1;
    net.chamber(1).initialise_chamber(4, VERTEX{}, false, 0.0);
    TABULAR_VALUES t;
    per_step_series(t, 3, 3, 30, "S");
    for (int32_t p = 1; p <= 3; ++p) t.values(p, 3) = k.named;
    net.exchange_count = 1;
    net.exchange_series.allocate(1);
    net.exchange_chambers.allocate(1);
    net.exchange_series(1) = &t;
    CHAMBER& c = net.chamber(1);
    connect_chamber_exchanges(net, c, t);
    ASSERT_EQ(c.link_count, 1);
    for (int32_t p = 1; p <= 3; ++p)
      EXPECT_EQ(c.link_values(1, p), k.row == 0 ? nullptr : &t.values(k.row, 2));
  }
}

// Clearing the exchange history empties the exchange positions after the chamber's links and
// gives them up; with the chamber's exchange names cleared too, as the callers do, the link
// stays and a later exchange takes the first position again, fresh: nothing of the emptied
// positions is read.
TEST(NetworkConnections, AnExchangeAttachedAfterAClearedHistoryTakesAFreshPosition) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.used_step_count = 2;
  net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
  net.chamber(1).chamber_number = 1;
  net.chamber(1).initialise_chamber(4, VERTEX{}, false, 0.0);
  CHAMBER& c = net.chamber(1);
  PIPE pipe;
  pipe.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.5, FLUID_PROPERTIES{}, VERTEX{}, VERTEX{}, 2);
  pipe.discharge.allocate(2);
  std::vector<TABULAR_VALUES> t(3);
  for (int32_t i = 0; i < 3; ++i) per_step_series(t[i], 2, 2, 40 + i, "E" + std::to_string(i));
  net.exchange_count = 3;
  net.exchange_series.allocate(3);
  net.exchange_chambers.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) net.exchange_series(i) = &t[i - 1];
  connect_chamber_pipe(c, pipe, 1);
  connect_chamber_exchanges(net, c, t[0]);
  connect_chamber_exchanges(net, c, t[1]);
  ASSERT_EQ(c.link_count, 3);
  c.exchange_base(2) = 0.25;  // a share given since
  reset_chamber_exchange_history(c);
  EXPECT_EQ(c.link_count, 1);
  for (int32_t k = 2; k <= 3; ++k) {
    for (int32_t p = 1; p <= 2; ++p) EXPECT_EQ(c.link_values(k, p), nullptr) << k;
  }
  c.exchange_ids.deallocate();
  c.exchange_count = 0;
  c.exchange_position_count = 0;
  c.exchange_names.deallocate();
  c.exchange_name_count = 0;
  connect_chamber_exchanges(net, c, t[2]);
  EXPECT_EQ(c.link_count, 2);
  for (int32_t p = 1; p <= 2; ++p) {
    EXPECT_EQ(c.link_values(1, p), &pipe.discharge(p));
    EXPECT_EQ(c.link_values(2, p), &t[2].values(p, 2));
    EXPECT_EQ(c.link_values(3, p), nullptr);
  }
  EXPECT_EQ(c.exchange_base(2), 1.0);
  EXPECT_EQ(c.link_sign(2), 1.0);
}

// The chamber's exchange group name, read from a file, pairs with its first free position;
// a name padded with blanks is the same name, and attaching the same series again counts
// nothing more.
TEST(NetworkConnections, ExchangeGroupNamesCompareTrimmedAndRepeatsCountOnce) {
  const struct {
    const char* group;
    int32_t calls;
    int32_t names;  // the chamber's exchange names afterwards
    int32_t slot;   // the position bound to the series
  } cases[] = {{"D1", 1, 1, 1}, {"D1   ", 1, 1, 1}, {"D2", 1, 2, 2},
               {"D1", 2, 1, 1}, {"D1 ", 2, 1, 1},   {"D2", 2, 2, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("'") + k.group + "' x" + std::to_string(k.calls));
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.used_step_count = 2;
    net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
    CHAMBER& c = net.chamber(1);
    c.chamber_number = 1;
    c.initialise_chamber(3, VERTEX{}, false, 0.0);
    c.exchange_names.allocate(1);
    c.exchange_names(1) = k.group;
    c.exchange_name_count = 1;
    TABULAR_VALUES t;
    per_step_series(t, 2, 2, 40, "D1");
    net.exchange_count = 1;
    net.exchange_series.allocate(1);
    net.exchange_chambers.allocate(1);
    net.exchange_series(1) = &t;
    for (int32_t n = 0; n < k.calls; ++n) connect_chamber_exchanges(net, c, t);
    EXPECT_EQ(c.link_count, 1);
    EXPECT_EQ(c.exchange_count, 1);
    EXPECT_EQ(c.exchange_name_count, k.names);
    EXPECT_EQ(c.exchange_ids(k.names), 1);
    EXPECT_EQ(net.exchange_chambers(1).count, 1);
    for (int32_t s = 1; s <= 3; ++s) {
      for (int32_t p = 1; p <= 2; ++p)
        EXPECT_EQ(c.link_values(s, p), s == k.slot ? &t.values(p, 2) : nullptr) << s;
    }
  }
}

// Exchange names read from a file pair in order with the free positions, whatever the order
// in which their series are attached: a series whose name comes second is bound ahead of the
// count and keeps its position when the first one is attached.
TEST(NetworkConnections, ExchangesAttachedOutOfNameOrderKeepTheirPositions) {
  const struct {
    std::vector<int32_t> order;  // series attached, 0-based
  } cases[] = {{{0, 1}}, {{1, 0}}, {{1, 0, 1}}, {{1, 1, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.order));
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.used_step_count = 2;
    net.allocate_network_elements(1, 0, 0, 0, 0, 0, 0);
    CHAMBER& c = net.chamber(1);
    c.chamber_number = 1;
    c.initialise_chamber(3, VERTEX{}, false, 0.0);
    c.exchange_names.allocate(2);
    c.exchange_names(1) = "D1";
    c.exchange_names(2) = "D2";
    c.exchange_name_count = 2;
    std::vector<TABULAR_VALUES> t(2);
    for (int32_t i = 0; i < 2; ++i) per_step_series(t[i], 2, 2, 50 + i, "D" + std::to_string(i + 1));
    net.exchange_count = 2;
    net.exchange_series.allocate(2);
    net.exchange_chambers.allocate(2);
    for (int32_t i = 1; i <= 2; ++i) net.exchange_series(i) = &t[i - 1];
    for (const int32_t s : k.order) connect_chamber_exchanges(net, c, t[s]);
    EXPECT_EQ(c.link_count, 2);
    EXPECT_EQ(c.exchange_count, 2);
    for (int32_t slot = 1; slot <= 3; ++slot) {
      for (int32_t p = 1; p <= 2; ++p) {
        EXPECT_EQ(c.link_values(slot, p), slot <= 2 ? &t[slot - 1].values(p, 2) : nullptr)
            << "position " << slot << " step " << p;
      }
    }
    for (int32_t slot = 1; slot <= 2; ++slot) {
      EXPECT_EQ(c.exchange_base(slot), 1.0) << slot;
      EXPECT_EQ(c.link_sign(slot), 1.0) << slot;
    }
  }
}

}  // namespace
}  // namespace nolt
