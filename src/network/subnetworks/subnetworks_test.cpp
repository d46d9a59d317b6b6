#include "network/subnetworks/subnetworks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::NETWORK_CASE;
using test::NETWORK_HOLDER;

// Marks the case's valves v (1-based) closed and isolating, `open_isolating` ones isolating but
// open, `closed_only` ones closed but not isolating. Closed valves of a network run whole are
// held at no discharge.
void set_valves(NETWORK_BERNOULLI& net, const std::vector<int32_t>& separating,
                const std::vector<int32_t>& open_isolating = {},
                const std::vector<int32_t>& closed_only = {}, bool hold_closed = false) {
  for (const int32_t v : separating) net.valves(v).closed = net.valves(v).isolating = true;
  for (const int32_t v : open_isolating) net.valves(v).isolating = true;
  for (const int32_t v : closed_only) net.valves(v).closed = true;
  if (!hold_closed) return;
  for (VALVE& v : net.valves) {
    if (!v.closed) continue;
    v.blocked.allocate(net.used_step_count);
    v.blocked.fill(true);
    v.imposed_discharge.allocate(net.used_step_count);
    v.imposed_discharge.fill(0.0);
    v.discharge.fill(0.0);
  }
}

// Four parts in a chain: part p holds tanks T_p (slot p) and U_p (slot 4 + p) and junction J_p
// (slot 8 + p), with pipes T_p -> J_p -> U_p; valve p joins J_p to J_(p+1).
NETWORK_CASE chain_case() {
  NETWORK_CASE c;
  for (int p = 1; p <= 4; ++p) c.stores.push_back({0.0, 10.0 + p, 100.0, 100.0, false});
  for (int p = 1; p <= 4; ++p) c.stores.push_back({0.0, 4.0 + 0.5 * p, 80.0, 100.0, false});
  for (int p = 1; p <= 4; ++p) c.junctions.push_back({1.0 * p, 0.0, 1.0 * p});
  for (int p = 1; p <= 4; ++p) {
    c.links.push_back({p, 8 + p, 0.3, 800.0 + 50.0 * p, 120.0, 8, 0.01});
    c.links.push_back({8 + p, 4 + p, 0.25, 600.0, 110.0, 8, 0.01});
  }
  for (int p = 1; p <= 3; ++p) c.valves.push_back({8 + p, 9 + p, 0.2, 1.0, "GV", 0.0, 1.0, 0.0});
  c.time_step = 10.0;
  return c;
}

TEST(NetworkSubnetworks, ChainOfSeparatingValvesGivesOnePartPerSideInValveOrder) {
  NETWORK_HOLDER h;
  test::build_case(h, chain_case());
  NETWORK_BERNOULLI& net = h.net;
  set_valves(net, {1, 2, 3});
  ConsoleCapture capture;
  build_subnetworks(net);
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(net.subnetwork_count, 4);
  for (int32_t p = 1; p <= 4; ++p) {
    NETWORK_BERNOULLI& sub = *net.subnetworks(p);
    EXPECT_EQ(sub.plain_chamber_count, 2) << p;
    EXPECT_EQ(sub.n_junctions, 1) << p;
    EXPECT_EQ(sub.pipe_count, 2) << p;
    EXPECT_EQ(sub.valve_count, 0) << p;
    // The part flooded from J_p: J_p, then T_p and U_p as their pipes are crossed.
    for (const int32_t k : {p, 4 + p, 8 + p}) EXPECT_EQ(net.chamber(k).subnetwork_number, p);
    EXPECT_EQ(net.chamber(8 + p).subnetwork_position, 3);
    EXPECT_EQ(net.chamber(p).subnetwork_position, 1);
    EXPECT_EQ(net.chamber(4 + p).subnetwork_position, 2);
    EXPECT_EQ(net.pipes(2 * p - 1).subnetwork_number, p);
    // The copies are joined as the originals are.
    EXPECT_EQ(sub.pipes(1).upstream_chamber, &sub.chamber(1));
    EXPECT_EQ(sub.pipes(1).downstream_chamber, &sub.chamber(3));
    EXPECT_EQ(sub.pipes(2).upstream_chamber, &sub.chamber(3));
    EXPECT_EQ(sub.pipes(2).downstream_chamber, &sub.chamber(2));
    EXPECT_EQ(sub.chamber(1).area, net.chamber(p).area);
    EXPECT_EQ(sub.pipes(1).length, net.pipes(2 * p - 1).length);
  }
  // The separating valves belong to no part; the first flood that met one marked it.
  for (int32_t v = 1; v <= 3; ++v) {
    EXPECT_EQ(net.valves(v).subnetwork_position, 0);
    EXPECT_EQ(net.valves(v).unknown_number, -v);
  }
}

TEST(NetworkSubnetworks, PartsWithoutReservoirAreDropped) {
  // T1 (slot 1) -- J2 (slot 2); J3 (slot 3) alone; J4 -- J5 (slots 4, 5).
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false}};
  c.junctions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.0}, {4, 5, 0.3, 100.0, 120.0, 8, 0.0}};
  // Valve 1: lone junction J3 upstream of J2; valve 2: J2 to the junctions-only part.
  c.valves = {{3, 2, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}, {2, 4, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  struct CASE {
    std::vector<int32_t> separating;
    std::string message;
    int32_t lone_number, junctions_number;
  };
  const std::string message =
      " Problème de sous réseau : incalculable sans présence de réservoir\n";
  ASSERT_EQ(message.size(), 1u + 69u + 1u);
  for (const CASE& k : {CASE{{1}, "", -1, 1}, CASE{{1, 2}, message, -1, -9999}}) {
    NETWORK_HOLDER h;
    test::build_case(h, c);
    set_valves(h.net, k.separating);
    ConsoleCapture capture;
    build_subnetworks(h.net);
    EXPECT_EQ(capture.text(), k.message);
    // The lone junction was flooded first and silently dropped: T1's side is sub-network 1.
    ASSERT_EQ(h.net.subnetwork_count, 1);
    EXPECT_EQ(h.net.chamber(3).subnetwork_number, k.lone_number);
    EXPECT_EQ(h.net.chamber(4).subnetwork_number, k.junctions_number);
    EXPECT_EQ(h.net.chamber(1).subnetwork_number, 1);
    const NETWORK_BERNOULLI& sub = *h.net.subnetworks(1);
    EXPECT_EQ(sub.chamber_count, k.separating.size() == 1 ? 4 : 2);
  }
}

TEST(NetworkSubnetworks, WithoutSeparatingValveNothingChanges) {
  NETWORK_HOLDER h;
  test::build_case(h, chain_case());
  // Isolating but open, and closed but not isolating: both are crossed.
  set_valves(h.net, {}, {1, 2}, {3});
  h.net.subnetworks.allocate(1);
  h.net.subnetworks(1) = std::make_unique<NETWORK_BERNOULLI>();
  const NETWORK_BERNOULLI* before = h.net.subnetworks(1).get();
  h.net.subnetwork_count = 1;
  build_subnetworks(h.net);
  EXPECT_EQ(h.net.subnetwork_count, 1);
  EXPECT_EQ(h.net.subnetworks(1).get(), before);
  h.net.subnetwork_count = 0;
  h.net.subnetworks(1).reset();
}

TEST(NetworkSubnetworks, LoopsAndPumpsAreCopiedOnce) {
  // T1 (slot 1) and T2 (slot 2) joined by two parallel pipes; T2 -> pump -> J3 -> pipe -> T1;
  // a separating valve from J3 to T4 (slot 4... ) on the other side.
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false},
              {0.0, 6.0, 100.0, 100.0, false},
              {0.0, 3.0, 100.0, 100.0, false}};
  c.junctions = {{0, 0, 0}};
  c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.0},
             {1, 2, 0.2, 150.0, 120.0, 8, 0.0},
             {4, 1, 0.2, 150.0, 120.0, 8, 0.0}};
  c.pumps = {{2, 4, 20.0, 0.05, 0.05}};
  c.valves = {{4, 3, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  set_valves(h.net, {1});
  build_subnetworks(h.net);
  ASSERT_EQ(h.net.subnetwork_count, 2);
  NETWORK_BERNOULLI& a = *h.net.subnetworks(1);
  EXPECT_EQ(a.chamber_count, 3);
  EXPECT_EQ(a.pipe_count, 3);
  EXPECT_EQ(a.pump_count, 1);
  // J3 starts the flood; its pipe reaches T1, the pump T2 (the pump follows the pipe in J3's
  // positions); the parallel pipes are met from T1.
  EXPECT_EQ(h.net.chamber(4).subnetwork_position, 3);
  EXPECT_EQ(h.net.chamber(1).subnetwork_position, 1);
  EXPECT_EQ(h.net.chamber(2).subnetwork_position, 2);
  EXPECT_EQ(a.pumps(1).first_chamber, &a.chamber(2));
  EXPECT_EQ(a.pumps(1).second_chamber, &a.chamber(3));
  std::set<std::pair<const CHAMBER*, const CHAMBER*>> ends;
  for (const PIPE& p : a.pipes) ends.insert({p.upstream_chamber, p.downstream_chamber});
  EXPECT_EQ(ends, (std::set<std::pair<const CHAMBER*, const CHAMBER*>>{
                      {&a.chamber(1), &a.chamber(2)}, {&a.chamber(3), &a.chamber(1)}}));
  EXPECT_EQ(a.chamber(1).link_count, 3);
  const NETWORK_BERNOULLI& b = *h.net.subnetworks(2);
  EXPECT_EQ(b.chamber_count, 1);
  EXPECT_EQ(b.pipe_count, 0);
}

TEST(NetworkSubnetworks, WeirAroundASeparatingValveJoinsItsSidesInOnePart) {
  // T1 (slot 1) -> J3 (slot 3); separating valve J3 -> J4 (slot 4); J4 -> T2 (slot 2); and a
  // weir from J3 to T2: water passes the weir, so the valve separates nothing and the weir
  // brings T2, and J4 beyond it, into J3's part.
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false}, {0.0, 3.0, 100.0, 100.0, false}};
  c.junctions = {{0, 0, 0}, {0, 0, 0}};
  c.links = {{1, 3, 0.3, 100.0, 120.0, 8, 0.0}, {4, 2, 0.3, 100.0, 120.0, 8, 0.0}};
  c.valves = {{3, 4, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  net.weirs.allocate(1);
  net.weir_count = 1;
  DEVERSOIR& weir = net.weirs(1);
  weir.network = &net;
  weir.initialise_pipe(0.5, 1.0, 0.0, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2, false);
  weir.connect_pipe_to_chambers(net.chamber(3), net.chamber(2));
  weir.set_weir_parameters(0.35, 0.8, 1.25, 2);
  set_valves(net, {1});
  build_subnetworks(net);
  ASSERT_EQ(net.subnetwork_count, 1);
  NETWORK_BERNOULLI& first = *net.subnetworks(1);
  EXPECT_EQ(first.chamber_count, 4);
  EXPECT_EQ(first.pipe_count, 2);
  ASSERT_EQ(first.weir_count, 1);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_EQ(net.chamber(k).subnetwork_number, 1) << k;
  // The weir's copy is a weir with the weir's law, joined to the copies of its chambers.
  EXPECT_EQ(weir.subnetwork_position, 1);
  const DEVERSOIR& copy = first.weirs(1);
  EXPECT_EQ(copy.upstream_chamber, &first.chamber(net.chamber(3).subnetwork_position));
  EXPECT_EQ(copy.downstream_chamber, &first.chamber(net.chamber(2).subnetwork_position));
  EXPECT_EQ(copy.weir_coefficient, 0.35);
  EXPECT_EQ(copy.weir_width, 0.8);
  EXPECT_EQ(copy.crest_level, 1.25);
  EXPECT_EQ(copy.weir_law, 2);
  EXPECT_EQ(first.pipes(1).upstream_chamber, &first.chamber(1));
}

// T1 -> J4 -> (a link of one kind) -> J5 -> T2, and a separating valve J5 -> J6 -> T3 (tanks in
// slots 1 to 3, junctions in 4 to 6). Whatever the link's kind, the flood from J5 crosses it:
// J4 and T1 belong to J5's part, and the link's copy is one of the part's list of its kind,
// with the settings of its kind, joined to the copies of J4 and J5.
TEST(NetworkSubnetworks, FloodCrossesEveryLinkKindAndCopiesItIntoItsOwnList) {
  enum KIND { weir, river_link, regulated_valve };
  for (const KIND kind : {weir, river_link, regulated_valve}) {
    NETWORK_CASE c;
    c.stores = {{0.0, 5.0, 100.0, 100.0, false},
                {0.0, 4.0, 100.0, 100.0, false},
                {0.0, 3.0, 100.0, 100.0, false}};
    c.junctions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    c.links = {{1, 4, 0.3, 100.0, 120.0, 8, 0.0},
               {5, 2, 0.3, 110.0, 120.0, 8, 0.0},
               {6, 3, 0.3, 120.0, 120.0, 8, 0.0}};
    c.valves = {{5, 6, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
    if (kind == regulated_valve) {
      c.valves.push_back({4, 5, 0.15, 2.0, "vanne_levante", 0.0, 0.7, 0.02, true});
    }
    NETWORK_HOLDER h;
    test::build_case(h, c);
    NETWORK_BERNOULLI& net = h.net;
    PIPE* link = nullptr;
    if (kind == weir) {
      net.weirs.allocate(1);
      net.weir_count = 1;
      link = &net.weirs(1);
    } else if (kind == river_link) {
      net.river_links.allocate(1);
      net.river_link_count = 1;
      link = &net.river_links(1);
    } else {
      link = &net.regulated_valves(1);
      net.regulated_valves(1).closing_duration = 40.0;
    }
    if (kind != regulated_valve) {
      link->network = &net;
      link->initialise_pipe(0.4, 7.0, 0.0, 0.0, 0.02, net.fluid, VERTEX{}, VERTEX{}, 2, false);
      link->connect_pipe_to_chambers(net.chamber(4), net.chamber(5));
    }
    if (kind == weir) net.weirs(1).set_weir_parameters(0.35, 0.8, 1.25, 2);
    set_valves(net, {1});
    build_subnetworks(net);
    ASSERT_EQ(net.subnetwork_count, 2) << kind;
    NETWORK_BERNOULLI& sub = *net.subnetworks(1);
    ASSERT_EQ(sub.chamber_count, 4) << kind;
    for (const int32_t k : {1, 2, 4, 5}) {
      EXPECT_EQ(net.chamber(k).subnetwork_number, 1) << kind << " " << k;
      EXPECT_GT(net.chamber(k).subnetwork_position, 0) << kind << " " << k;
    }
    EXPECT_EQ(net.subnetworks(2)->chamber_count, 2) << kind;
    EXPECT_EQ(sub.pipe_count, 2) << kind;
    EXPECT_EQ(sub.valve_count, 0) << kind;
    EXPECT_EQ(sub.weir_count, kind == weir ? 1 : 0) << kind;
    EXPECT_EQ(sub.river_link_count, kind == river_link ? 1 : 0) << kind;
    EXPECT_EQ(sub.regulated_valve_count, kind == regulated_valve ? 1 : 0) << kind;
    PIPE* copy = kind == weir         ? static_cast<PIPE*>(&sub.weirs(1))
                 : kind == river_link ? static_cast<PIPE*>(&sub.river_links(1))
                                      : static_cast<PIPE*>(&sub.regulated_valves(1));
    EXPECT_EQ(link->subnetwork_position, 1) << kind;
    EXPECT_EQ(copy->upstream_chamber, &sub.chamber(net.chamber(4).subnetwork_position)) << kind;
    EXPECT_EQ(copy->downstream_chamber, &sub.chamber(net.chamber(5).subnetwork_position))
        << kind;
    EXPECT_EQ(copy->length, link->length) << kind;
    EXPECT_EQ(copy->discharge(1), link->discharge(1)) << kind;
    if (kind == weir) {
      EXPECT_EQ(sub.weirs(1).crest_level, 1.25);
      EXPECT_EQ(sub.weirs(1).weir_coefficient, 0.35);
      EXPECT_EQ(sub.weirs(1).weir_law, 2);
    }
    if (kind == regulated_valve) {
      const VALVE_REGULATED& v = sub.regulated_valves(1);
      EXPECT_EQ(v.valve_width, 0.15);
      EXPECT_EQ(v.valve_height, 0.15);
      EXPECT_EQ(v.closing_duration, 40.0);
      EXPECT_EQ(v.relative_opening(1), 0.7);
      EXPECT_EQ(v.fitting_name, "vanne_levante");
    }
  }
}

TEST(NetworkSubnetworks, PartWithASeriesIsKeptAndSharesIt) {
  // T1 (slot 1) -> J2 (slot 2); separating valve J2 -> J3; J3 -> J4, junctions only, J4 taking
  // the exchange series "Demand".
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false}};
  c.junctions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.0}, {3, 4, 0.3, 100.0, 120.0, 8, 0.0}};
  c.valves = {{2, 3, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  TABULAR_VALUES demand;
  demand.init_tabular_values();
  demand.allocate_tabular_values(2, 2);
  demand.name = "Demand";
  demand.tag = 5;
  net.exchange_count = 1;
  net.exchange_series.allocate(1);
  net.exchange_series(1) = &demand;
  net.exchange_chambers.allocate(1);
  CHAMBER& j4 = net.chamber(4);
  j4.exchange_names.allocate(1);
  j4.exchange_names(1) = "Demand";
  j4.exchange_name_count = 1;
  connect_chamber_exchanges(net, j4, demand);
  set_valves(net, {1});
  ConsoleCapture capture;
  build_subnetworks(net);
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(net.subnetwork_count, 2);
  NETWORK_BERNOULLI& sub = *net.subnetworks(2);
  EXPECT_EQ(sub.chamber_count, 2);
  EXPECT_EQ(sub.plain_chamber_count, 0);
  // The same series object, attached to J4's copy.
  EXPECT_EQ(sub.exchange_series(1), &demand);
  EXPECT_EQ(net.subnetworks(1)->exchange_series(1), nullptr);
  ASSERT_EQ(j4.subnetwork_position, 2);
  CHAMBER& copy = sub.chamber(2);
  bool reads = false;
  for (int32_t p = 1; p <= copy.link_values.size(1); ++p)
    reads |= copy.link_values(p, 1) == &demand.row(2);
  EXPECT_TRUE(reads);
  EXPECT_EQ(sub.exchange_chambers(1).count, 1);
  EXPECT_EQ(sub.exchange_chambers(1).values(1), 2);
  net.exchange_series.fill(nullptr);
  for (auto& s : net.subnetworks) s->exchange_series.fill(nullptr);
}

// The part's holders take the series in flood order, here the reverse of the network's: each
// copied chamber is attached to its own series only, and the network's series keep their
// identifiers.
TEST(NetworkSubnetworks, CopiedChambersTakeOnlyTheirOwnExchanges) {
  // T1 (slot 1) -> J2 (slot 2) -> J3 (slot 3); separating valve J3 -> J4 (a lone junction,
  // dropped). Exchange 1 "E1" feeds J2, exchange 2 "E2" feeds J3; the flood starts at J3.
  NETWORK_CASE c;
  c.stores = {{0.0, 5.0, 100.0, 100.0, false}};
  c.junctions = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  c.links = {{1, 2, 0.3, 100.0, 120.0, 8, 0.0}, {2, 3, 0.3, 100.0, 120.0, 8, 0.0}};
  c.valves = {{3, 4, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  NETWORK_HOLDER h;
  test::build_case(h, c);
  NETWORK_BERNOULLI& net = h.net;
  std::vector<TABULAR_VALUES> series(2);
  net.exchange_count = 2;
  net.exchange_series.allocate(2);
  net.exchange_chambers.allocate(2);
  for (int32_t e = 1; e <= 2; ++e) {
    TABULAR_VALUES& t = series[static_cast<size_t>(e - 1)];
    t.init_tabular_values();
    t.allocate_tabular_values(2, 2);
    t.name = "E" + std::to_string(e);
    t.tag = e;
    net.exchange_series(e) = &t;
  }
  connect_chamber_exchanges(net, net.chamber(2), series[0]);
  connect_chamber_exchanges(net, net.chamber(3), series[1]);
  set_valves(net, {1});
  ConsoleCapture capture;
  build_subnetworks(net);
  ASSERT_EQ(net.subnetwork_count, 1);
  NETWORK_BERNOULLI& sub = *net.subnetworks(1);
  ASSERT_EQ(sub.exchange_series(1), &series[1]);
  ASSERT_EQ(sub.exchange_series(2), &series[0]);
  const auto names = [](const CHAMBER& ch) {
    std::vector<std::string> n;
    for (int32_t j = 1; j <= ch.exchange_name_count; ++j) n.push_back(ch.exchange_names(j));
    return n;
  };
  for (const int32_t k : {2, 3}) {
    const CHAMBER& original = net.chamber(k);
    ASSERT_GE(original.subnetwork_position, 1) << k;
    EXPECT_EQ(names(sub.chamber(original.subnetwork_position)),
              std::vector<std::string>{"E" + std::to_string(k - 1)})
        << k;
  }
  EXPECT_EQ(series[0].tag, 1);
  EXPECT_EQ(series[1].tag, 2);
  net.exchange_series.fill(nullptr);
  sub.exchange_series.fill(nullptr);
}

// A regulated pump inside a part is copied and connected like any pump, and the copy reaches
// the chambers behind it.
TEST(NetworkSubnetworks, RegulatedPumpIsCopiedAndConnected) {
  // T1, T2 plain (slots 1, 2), J3, J4 junctions; pipe T1 -> J3, regulated pump J3 -> J4,
  // separating valve J4 -> T2.
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = net.used_step_count = 1;
  net.allocate_network_elements(2, 0, 1, 0, 0, 1, 2, std::nullopt, nullptr, nullptr, std::nullopt,
                                std::nullopt, 1);
  for (int32_t k = 1; k <= 4; ++k) {
    net.chamber(k).chamber_number = k;
    net.chamber(k).initialise_chamber(4, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
  }
  net.pipes(1).initialise_pipe(0.2, 100.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  net.pipes(1).connect_pipe_to_chambers(net.chamber(1), net.chamber(3));
  PUMP_REGULATED& u = net.regulated_pumps(1);
  u.initialise_pump(0.03, {0, 0, 0}, 0.0, 100.0);
  connect_pump_to_chambers(u, net.chamber(3), net.chamber(4));
  VALVE& v = net.valves(1);
  v.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  v.connect_pipe_to_chambers(net.chamber(4), net.chamber(2));
  set_valves(net, {1});
  ConsoleCapture capture;
  build_subnetworks(net);
  ASSERT_EQ(net.subnetwork_count, 2);
  NETWORK_BERNOULLI& sub = *net.subnetworks(1);
  ASSERT_EQ(sub.chamber_count, 3);
  // The copy is a regulated pump of the sub-network, as the pump is of the network.
  EXPECT_EQ(sub.pump_count, 0);
  ASSERT_EQ(sub.regulated_pump_count, 1);
  // Flooded from J4: J4, the pump, J3, the pipe, T1.
  for (const int32_t k : {1, 3, 4}) {
    const CHAMBER& c = net.chamber(k);
    EXPECT_EQ(c.subnetwork_number, 1) << k;
    ASSERT_GE(c.subnetwork_position, 1) << k;
    EXPECT_EQ(sub.chamber(c.subnetwork_position).position.x, double(k)) << k;
  }
  EXPECT_EQ(u.subnetwork_position, 1);
  const PUMP_REGULATED& copy = sub.regulated_pumps(1);
  EXPECT_EQ(copy.first_chamber, &sub.chamber(net.chamber(3).subnetwork_position));
  EXPECT_EQ(copy.second_chamber, &sub.chamber(net.chamber(4).subnetwork_position));
}

// Plain and regulated pumps of one part, met in the order plain, regulated, plain, regulated:
// each kind takes the positions of its own list in visit order, with its settings, and is
// connected there. Chain T1 -> J3 -> J4 -> J5 -> J6 (pumps 1 to 4 in that order), separating
// valve J6 -> T2.
TEST(NetworkSubnetworks, PlainAndRegulatedPumpsTakeTheirOwnLists) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.step_count = net.used_step_count = 1;
  net.allocate_network_elements(2, 0, 0, 2, 0, 1, 4, std::nullopt, nullptr, nullptr, std::nullopt,
                                std::nullopt, 2);
  for (int32_t k = 1; k <= 6; ++k) {
    net.chamber(k).chamber_number = k;
    net.chamber(k).initialise_chamber(4, VERTEX{double(k), 0.0, 0.0}, false, 0.0);
  }
  // (pump, first, second, initial discharge): plain 1, regulated 1, plain 2, regulated 2.
  PUMP_LINEAR* order[4] = {&net.pumps(1), &net.regulated_pumps(1), &net.pumps(2),
                           &net.regulated_pumps(2)};
  const int32_t ends[5] = {1, 3, 4, 5, 6};
  for (int32_t i = 0; i < 4; ++i) {
    order[i]->initialise_pump(0.01 * (i + 1), {0, 0, 0}, 0.0, 100.0);
    connect_pump_to_chambers(*order[i], net.chamber(ends[i]), net.chamber(ends[i + 1]));
  }
  net.regulated_pumps(1).air_pressure_reference = 1;
  net.regulated_pumps(2).minimum_discharge = 0.002;
  net.regulated_pumps(2).maximum_discharge = 0.2;
  VALVE& v = net.valves(1);
  v.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
  v.connect_pipe_to_chambers(net.chamber(6), net.chamber(2));
  set_valves(net, {1});
  ConsoleCapture capture;
  build_subnetworks(net);
  ASSERT_GE(net.subnetwork_count, 1);
  NETWORK_BERNOULLI& sub = *net.subnetworks(1);
  ASSERT_EQ(sub.pump_count, 2);
  ASSERT_EQ(sub.regulated_pump_count, 2);
  // Flooded from J6: regulated 2, plain 2, regulated 1, plain 1.
  const struct {
    PUMP_LINEAR* source;
    PUMP_LINEAR* copy;
    int32_t position;
  } cases[] = {{&net.regulated_pumps(2), &sub.regulated_pumps(1), 1},
               {&net.pumps(2), &sub.pumps(1), 1},
               {&net.regulated_pumps(1), &sub.regulated_pumps(2), 2},
               {&net.pumps(1), &sub.pumps(2), 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.source->subnetwork_position, c.position);
    EXPECT_EQ(c.copy->discharge(1), c.source->discharge(1));
    ASSERT_NE(c.copy->first_chamber, nullptr);
    EXPECT_EQ(c.copy->first_chamber,
              &sub.chamber(c.source->first_chamber->subnetwork_position));
    EXPECT_EQ(c.copy->second_chamber,
              &sub.chamber(c.source->second_chamber->subnetwork_position));
  }
  EXPECT_EQ(sub.regulated_pumps(2).air_pressure_reference, 1);
  EXPECT_EQ(sub.regulated_pumps(1).air_pressure_reference, 0);
  EXPECT_EQ(sub.regulated_pumps(1).minimum_discharge, 0.002);
  EXPECT_EQ(sub.regulated_pumps(1).maximum_discharge, 0.2);
}

// A network whose exchange e (tag 10 + e) is attached to the chambers at[e - 1], in order,
// and a part with as many empty exchange holders.
struct EXCHANGE_PART {
  NETWORK_BERNOULLI net, sub;
  std::vector<TABULAR_VALUES> series;

  EXCHANGE_PART(int32_t chambers, const std::vector<std::vector<int32_t>>& at)
      : series(at.size()) {
    const auto n = static_cast<int32_t>(at.size());
    net.reset_network_lists();
    net.allocate_network_elements(chambers, 0, 0, 0, 0, 0, 0);
    net.exchange_count = n;
    net.exchange_series.allocate(n);
    net.exchange_chambers.allocate(n);
    for (int32_t e = 1; e <= n; ++e) {
      series[static_cast<size_t>(e - 1)].tag = 10 + e;
      net.exchange_series(e) = &series[static_cast<size_t>(e - 1)];
      net.exchange_chambers(e).init_list_of_integer(2);
      for (const int32_t c : at[static_cast<size_t>(e - 1)]) {
        net.exchange_chambers(e).add_to_list_of_integer(c);
      }
    }
    sub.exchange_count = n;
    sub.exchange_series.allocate(n);
    sub.exchange_series.fill(nullptr);
  }
  ~EXCHANGE_PART() {
    net.exchange_series.fill(nullptr);
    sub.exchange_series.fill(nullptr);
  }
};

TEST(NetworkSubnetworks, ExchangesOfAChamberEnterOnceInConnectionOrder) {
  EXCHANGE_PART f(8, {{}, {}, {2}, {7}, {7, 2}});
  NETWORK_BERNOULLI& net = f.net;
  NETWORK_BERNOULLI& sub = f.sub;
  const std::vector<TABULAR_VALUES>& series = f.series;
  map_subnetwork_exchanges(sub, net, 2, 1);
  map_subnetwork_exchanges(sub, net, 2, 2);
  map_subnetwork_exchanges(sub, net, 2, 1);  // already entered
  map_subnetwork_exchanges(sub, net, 2, 3);  // no third occurrence
  EXPECT_EQ(sub.exchange_series(1), &series[2]);
  EXPECT_EQ(sub.exchange_series(2), &series[4]);
  EXPECT_EQ(sub.exchange_series(3), nullptr);
  map_subnetwork_exchanges(sub, net, 7, 1);
  EXPECT_EQ(sub.exchange_series(3), &series[3]);
}

// The count of a chamber's occurrences starts again after each entry: with three exchanges at
// one chamber, the call for its first connection enters the first and the third, the call for
// the second enters the second, so the part holds them in the order 1, 3, 2.
TEST(NetworkSubnetworks, ACallEntersEveryOccurrenceItsCountReachesAgain) {
  EXCHANGE_PART f(2, {{1}, {1}, {1}});
  const std::vector<TABULAR_VALUES>& series = f.series;
  const struct {
    int32_t k;
    std::vector<const TABULAR_VALUES*> held;
  } calls[] = {{1, {&series[0], &series[2], nullptr}},
               {2, {&series[0], &series[2], &series[1]}},
               {3, {&series[0], &series[2], &series[1]}}};
  for (const auto& c : calls) {
    map_subnetwork_exchanges(f.sub, f.net, 1, c.k);
    for (int32_t h = 1; h <= 3; ++h) {
      EXPECT_EQ(f.sub.exchange_series(h), c.held[static_cast<size_t>(h - 1)])
          << "after the call for connection " << c.k << ", holder " << h;
    }
  }
}

class NetworkSubnetworksSolve : public ::testing::Test {
 protected:
  void SetUp() override { install_network_run_operations(); }
};

TEST_F(NetworkSubnetworksSolve, EachPartRunAloneGivesTheWholeRun) {
  const NETWORK_CASE c = chain_case();
  constexpr double end_time = 900.0;
  NETWORK_HOLDER whole, parted;
  test::build_case(whole, c);
  test::build_case(parted, c);
  set_valves(whole.net, {1, 2, 3}, {}, {}, true);
  set_valves(parted.net, {1, 2, 3});
  whole.net.model_code = 402;
  whole.net.end_time = end_time;
  run_network_simulation(whole.net);
  build_subnetworks(parted.net);
  ASSERT_EQ(parted.net.subnetwork_count, 4);
  for (int32_t p = 1; p <= 4; ++p) {
    NETWORK_BERNOULLI& sub = *parted.net.subnetworks(p);
    sub.model_code = 402;
    sub.end_time = end_time;
    run_network_simulation(sub);
    EXPECT_DOUBLE_EQ(sub.current_time, whole.net.current_time);
  }
  // The tanks moved: the run is long enough to show it.
  EXPECT_GT(std::fabs(whole.net.chamber(1).height(1) - 11.0), 0.05);
  for (int32_t k = 1; k <= parted.net.chamber_count; ++k) {
    CHAMBER& c0 = parted.net.chamber(k);
    CHAMBER& copy = parted.net.subnetworks(c0.subnetwork_number)->chamber(c0.subnetwork_position);
    EXPECT_TRUE(test::close(copy.head(1), whole.net.chamber(k).head(1), 1e-9, 0.0)) << k;
  }
  for (int32_t i = 1; i <= parted.net.pipe_count; ++i) {
    const PIPE& p = parted.net.pipes(i);
    const PIPE& copy = parted.net.subnetworks(p.subnetwork_number)->pipes(p.subnetwork_position);
    EXPECT_GT(std::fabs(whole.net.pipes(i).discharge(1)), 1e-3) << i;
    EXPECT_TRUE(test::close(copy.discharge(1), whole.net.pipes(i).discharge(1), 1e-12, 0.0)) << i;
  }
  for (const VALVE& v : whole.net.valves) EXPECT_EQ(v.discharge(1), 0.0);
}

// Tanks T1 (10 m) and T2 (20 m) held at their heads, a regulated pump T1 -> T2 running or
// stopped, and a separating valve T2 -> T3. A stopped regulated pump holds the network's
// step: the doubling after eleven easy steps gives its own step only to the plain pumps, and
// the pump sets the step back at every iteration. The part that holds it does the same.
TEST_F(NetworkSubnetworksSolve, PartRegulatesItsRegulatedPumpAsTheWholeNetwork) {
  const auto build = [](NETWORK_BERNOULLI& net, bool running) {
    net.reset_network_lists();
    net.time_step = 1.0;
    net.step_count = net.used_step_count = 1;
    net.allocate_network_elements(3, 0, 0, 0, 0, 1, 0, std::nullopt, nullptr, nullptr,
                                  std::nullopt, std::nullopt, 1);
    for (int32_t k = 1; k <= 3; ++k) {
      net.chamber(k).initialise_chamber(4, VERTEX{double(k), 0, 0}, false, 0.0);
      net.chamber(k).build_chamber_volume_relation(1e4, 50.0);
      net.chamber(k).load_chamber_initial_state(k == 1 ? 10.0 : 20.0);
      net.chamber(k).imposed_head = k <= 2;
    }
    PUMP_REGULATED& u = net.regulated_pumps(1);
    u.initialise_pump(0.05, {0, 0, 0}, 0.0, 100.0);
    u.curve_type = 2;
    u.head_coefficients.allocate(3);
    u.head_coefficients(1) = 2.0;
    u.head_coefficients(2) = 20.0 / 3.0 / std::pow(3600.0 * 0.05, 2.0);
    u.head_coefficients(3) = 80.0 / 3.0;
    connect_pump_to_chambers(u, net.chamber(1), net.chamber(2));
    u.running = running;
    VALVE& v = net.valves(1);
    v.allocate_valve_arrays(0.2, 0.2, false, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, 0.0, std::nullopt);
    Array1<double> opening(net.used_step_count);
    opening.fill(1.0);
    v.initialise_pipe(0.2, 1.0, 0.0, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2, false, "GV", 0,
                      &opening);
    v.connect_pipe_to_chambers(net.chamber(2), net.chamber(3));
  };
  constexpr double end_time = 13.5;  // steps after the doubling, however many the first took
  for (const bool running : {false, true}) {
    NETWORK_BERNOULLI whole, parted;
    build(whole, running);
    build(parted, running);
    set_valves(whole, {1}, {}, {}, true);
    set_valves(parted, {1});
    whole.model_code = 402;
    whole.maximum_time_step = 10.0;
    whole.end_time = end_time;
    run_network_simulation(whole);
    build_subnetworks(parted);
    ASSERT_EQ(parted.subnetwork_count, 2) << running;
    NETWORK_BERNOULLI& sub = *parted.subnetworks(parted.regulated_pumps(1).subnetwork_number);
    sub.model_code = 402;
    sub.maximum_time_step = 10.0;
    sub.end_time = end_time;
    run_network_simulation(sub);
    EXPECT_DOUBLE_EQ(whole.time_step, running ? 2.0 : 1.0) << running;
    EXPECT_DOUBLE_EQ(sub.time_step, whole.time_step) << running;
    // The run went past the doubling (the closed valve's first step may take longer).
    EXPECT_GE(sub.current_time, 13.5) << running;
    EXPECT_EQ(sub.pump_count, 0) << running;
    ASSERT_EQ(sub.regulated_pump_count, 1) << running;
    EXPECT_EQ(sub.regulated_pumps(1).running, running) << running;
  }
}

// A gate of a part, open at 0.6, between J4 and T2 (T1 -> pipe -> J4 -> gate -> T2), and a
// separating valve T2 -> T3: the gate's copy is a valve of the part with the gate's opening,
// so that the part's run loses the gate's head as the whole network's does.
TEST_F(NetworkSubnetworksSolve, ValveOfAPartKeepsItsLawInTheCopy) {
  NETWORK_CASE c;
  c.stores = {{0.0, 10.0, 500.0, 50.0, false},
              {0.0, 4.0, 500.0, 50.0, false},
              {0.0, 3.0, 500.0, 50.0, false}};
  c.junctions = {{0.0, 0.0, 8.0}};
  c.links = {{1, 4, 0.2, 300.0, 120.0, 8, 0.02}};
  c.valves = {{4, 2, 0.15, 1.0, "GV", 0.0, 0.6, 0.01}, {2, 3, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
  c.time_step = 10.0;
  constexpr double end_time = 600.0;
  NETWORK_HOLDER whole, parted;
  test::build_case(whole, c);
  test::build_case(parted, c);
  set_valves(whole.net, {2}, {}, {}, true);
  set_valves(parted.net, {2});
  whole.net.model_code = 402;
  whole.net.end_time = end_time;
  run_network_simulation(whole.net);
  build_subnetworks(parted.net);
  ASSERT_EQ(parted.net.subnetwork_count, 2);
  for (int32_t p = 1; p <= 2; ++p) {
    NETWORK_BERNOULLI& part = *parted.net.subnetworks(p);
    part.model_code = 402;
    part.end_time = end_time;
    run_network_simulation(part);
  }
  // T1 drains into T2 through the gate.
  EXPECT_LT(whole.net.chamber(1).height(1), 9.95);
  for (int32_t k = 1; k <= parted.net.chamber_count; ++k) {
    const CHAMBER& c0 = parted.net.chamber(k);
    const CHAMBER& part_copy =
        parted.net.subnetworks(c0.subnetwork_number)->chamber(c0.subnetwork_position);
    // m of head, after 60 steps of the same Newton iterations.
    EXPECT_TRUE(test::close(part_copy.head(1), whole.net.chamber(k).head(1), 1e-9, 0.0)) << k;
  }
  const VALVE& gate = parted.net.valves(1);
  ASSERT_EQ(gate.subnetwork_number, 1);
  NETWORK_BERNOULLI& sub = *parted.net.subnetworks(1);
  EXPECT_EQ(sub.pipe_count, 1);
  ASSERT_EQ(sub.valve_count, 1);
  ASSERT_EQ(gate.subnetwork_position, 1);
  const VALVE& copy = sub.valves(1);
  EXPECT_EQ(copy.valve_width, gate.valve_width);
  EXPECT_EQ(copy.relative_opening(1), 0.6);
  EXPECT_EQ(copy.upstream_chamber, &sub.chamber(parted.net.chamber(4).subnetwork_position));
  EXPECT_EQ(copy.downstream_chamber, &sub.chamber(parted.net.chamber(2).subnetwork_position));
  EXPECT_TRUE(test::close(copy.discharge(1), whole.net.valves(1).discharge(1), 1e-12, 0.0));
}

// Tank A (2 m of water, 10 m2) passes water to tank B (0.2 m) over a weir of crest 1.5 m or
// through a regulated gate, and a separating valve joins B to tank C. The part that holds A and
// B, run alone, gives the whole network's run (its valve held closed): A's water reaches B.
TEST_F(NetworkSubnetworksSolve, PartRunsItsWeirOrRegulatedGateAsTheWholeNetwork) {
  for (const bool gate : {false, true}) {
    const auto build = [gate](NETWORK_HOLDER& h) {
      NETWORK_CASE c;
      c.stores = {{0.0, 2.0, 10.0, 10.0, false},
                  {0.0, 0.2, 10.0, 10.0, false},
                  {0.0, 0.1, 10.0, 10.0, false}};
      c.valves = {{2, 3, 0.2, 1.0, "GV", 0.0, 1.0, 0.0}};
      if (gate) c.valves.push_back({1, 2, 0.05, 1.0, "vanne_levante", 0.0, 1.0, 0.0, true});
      c.time_step = 1.0;
      test::build_case(h, c);
      NETWORK_BERNOULLI& net = h.net;
      if (gate) return;
      net.weirs.allocate(1);
      net.weir_count = 1;
      DEVERSOIR& weir = net.weirs(1);
      weir.network = &net;
      weir.initialise_pipe(0.5, 1.0, 0.0, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2, false);
      weir.set_weir_parameters(0.4, 0.5, 1.5, 1);
      weir.connect_pipe_to_chambers(net.chamber(1), net.chamber(2));
      net.partition_network();
    };
    constexpr double end_time = 200.0;
    NETWORK_HOLDER whole, parted;
    build(whole);
    build(parted);
    set_valves(whole.net, {1}, {}, {}, true);
    set_valves(parted.net, {1});
    whole.net.model_code = 402;
    whole.net.end_time = end_time;
    run_network_simulation(whole.net);
    build_subnetworks(parted.net);
    ASSERT_EQ(parted.net.subnetwork_count, 2) << gate;
    for (int32_t p = 1; p <= 2; ++p) {
      NETWORK_BERNOULLI& part = *parted.net.subnetworks(p);
      part.model_code = 402;
      part.end_time = end_time;
      run_network_simulation(part);
    }
    // A lost water to B.
    EXPECT_LT(whole.net.chamber(1).volume(1), 19.5) << gate;
    for (int32_t k = 1; k <= 3; ++k) {
      const CHAMBER& c0 = parted.net.chamber(k);
      ASSERT_GT(c0.subnetwork_position, 0) << gate << " " << k;
      const CHAMBER& copy =
          parted.net.subnetworks(c0.subnetwork_number)->chamber(c0.subnetwork_position);
      EXPECT_TRUE(test::close(copy.volume(1), whole.net.chamber(k).volume(1), 1e-9, 1e-12))
          << gate << " " << k;
    }
  }
}

// Random networks: every sub-network found is a connected component, found by networkx on
// the graph without the separating valves, that holds a plain chamber or a series.
TEST(NetworkSubnetworksNetworkx, AcceptedPartsAreTheComponentsHoldingAReservoir) {
  std::mt19937 random(20261227);
  for (int trial = 0; trial < 12; ++trial) {
    const int stores = 1 + static_cast<int>(random() % 4);
    const int junctions = 6 + static_cast<int>(random() % 14);
    const int n = stores + junctions;
    NETWORK_CASE c;
    for (int i = 0; i < stores; ++i) c.stores.push_back({0.0, 5.0, 100.0, 100.0, false});
    for (int i = 0; i < junctions; ++i) {
      c.junctions.push_back({0.0, random() % 5 == 0 ? 1e-3 : 0.0, 0.0});
    }
    // A random tree, each edge a pipe, a pump or a valve, then a few extra pipes as loops.
    std::vector<int> kinds;  // 0 pipe, 1 pump, 2 valve per tree edge
    for (int k = 2; k <= n; ++k) {
      const int a = 1 + static_cast<int>(random() % (k - 1));
      const int kind = static_cast<int>(random() % 10);
      if (kind < 5) {
        c.links.push_back({a, k, 0.3, 100.0, 120.0, 8, 0.0});
      } else if (kind < 6) {
        c.pumps.push_back({a, k, 20.0, 0.05, 0.0});
      } else {
        c.valves.push_back(
            {random() % 2 ? a : k, random() % 2 ? k : a, 0.2, 1.0, "GV", 0.0, 1.0, 0.0});
        if (c.valves.back().from == c.valves.back().to)
          c.valves.back().to = c.valves.back().from == a ? k : a;
      }
    }
    for (int e = 0; e < n / 4; ++e) {
      const int a = 1 + static_cast<int>(random() % n), b = 1 + static_cast<int>(random() % n);
      if (a != b) c.links.push_back({a, b, 0.3, 100.0, 120.0, 8, 0.0});
    }
    NETWORK_HOLDER h;
    test::build_case(h, c);
    std::vector<int32_t> separating, open_isolating, closed_only;
    std::ostringstream graph;
    for (int k = 1; k <= n; ++k) {
      CHAMBER& ch = h.net.chamber(k);
      graph << "node " << k << " " << (k <= stores || ch.exchange_count > 0 ? 1 : 0) << "\n";
    }
    for (const PIPE& p : h.net.pipes) {
      graph << "edge " << p.upstream_chamber->chamber_number << " "
            << p.downstream_chamber->chamber_number << "\n";
    }
    for (const PUMP_LINEAR& p : h.net.pumps) {
      graph << "edge " << p.first_chamber->chamber_number << " " << p.second_chamber->chamber_number
            << "\n";
    }
    for (int32_t v = 1; v <= h.net.valve_count; ++v) {
      const int r = static_cast<int>(random() % 4);
      (r < 2 ? separating : r == 2 ? open_isolating : closed_only).push_back(v);
      if (r >= 2) {
        graph << "edge " << h.net.valves(v).upstream_chamber->chamber_number << " "
              << h.net.valves(v).downstream_chamber->chamber_number << "\n";
      }
    }
    set_valves(h.net, separating, open_isolating, closed_only);
    ConsoleCapture capture;
    build_subnetworks(h.net);
    if (separating.empty()) continue;
    // Our parts: the chambers copied into each sub-network.
    std::set<std::set<int>> ours;
    for (int32_t s = 1; s <= h.net.subnetwork_count; ++s) {
      std::set<int> members;
      for (int k = 1; k <= n; ++k) {
        CHAMBER& ch = h.net.chamber(k);
        if (ch.subnetwork_number == s && ch.subnetwork_position > 0) members.insert(k);
      }
      EXPECT_EQ(static_cast<int32_t>(members.size()), h.net.subnetworks(s)->chamber_count);
      ours.insert(members);
    }
    const std::string file =
        (test::temp_dir() / ("graph" + std::to_string(trial) + ".txt")).string();
    test::write_file(file, graph.str());
    const std::string script =
        "import sys, networkx as nx\n"
        "g = nx.Graph(); held = set()\n"
        "for line in open(sys.argv[1]):\n"
        "    w = line.split()\n"
        "    if w[0] == 'node':\n"
        "        g.add_node(int(w[1]))\n"
        "        if w[2] == '1': held.add(int(w[1]))\n"
        "    else: g.add_edge(int(w[1]), int(w[2]))\n"
        "for c in nx.connected_components(g):\n"
        "    if c & held: print(' '.join(str(k) for k in sorted(c)))\n";
    std::string output;
    ASSERT_EQ(run_command_capture(NOLT_PYTHON, {"-c", script, file}, output), 0) << output;
    std::set<std::set<int>> theirs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::set<int> members;
      for (int k; words >> k;) members.insert(k);
      theirs.insert(members);
    }
    EXPECT_EQ(static_cast<int32_t>(theirs.size()), h.net.subnetwork_count) << trial;
    EXPECT_EQ(ours, theirs) << trial;
  }
}

}  // namespace
}  // namespace nolt
