#include "network/preparation/chamber_exchanges.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "network/connections/connections.hpp"
#include "network/import/simplification_fixture.hpp"
#include "network/input/element_files.hpp"
#include "network/preparation/consumer_groups.hpp"

namespace nolt {
namespace {

// A network of four chambers C1..C4 (room for six links each) and its named exchanges, every
// exchange a constant series over three steps.
struct EXCHANGE_NETWORK {
  NETWORK_BERNOULLI net;
  std::vector<TABULAR_VALUES> tables;

  explicit EXCHANGE_NETWORK(const std::vector<std::string>& names) : tables(names.size()) {
    net.reset_network_lists();
    net.used_step_count = 3;
    net.allocate_network_elements(4, 0, 0, 0, 0, 0, 0);
    for (int32_t k = 1; k <= 4; ++k) {
      net.chamber(k).chamber_number = k;
      net.chamber(k).initialise_chamber(6, VERTEX{}, false, 0.0, std::nullopt, std::nullopt,
                                        std::nullopt, "C" + std::to_string(k));
    }
    const int32_t n = static_cast<int32_t>(names.size());
    net.exchange_count = n;
    net.exchange_series.allocate(n);
    net.exchange_chambers.allocate(n);
    for (int32_t i = 1; i <= n; ++i) {
      TABULAR_VALUES& t = tables[static_cast<size_t>(i - 1)];
      t.init_tabular_values();
      t.allocate_tabular_values(3, 2);
      t.row_count = 3;
      for (int32_t p = 1; p <= 3; ++p) t.values(p, 1) = p, t.values(p, 2) = 1.0;
      t.user_code = 2;
      t.name = names[static_cast<size_t>(i - 1)];
      t.tag = i;
      net.exchange_series(i) = &t;
    }
  }
  int32_t number_of(const std::string& name) const {
    for (size_t i = 0; i < tables.size(); ++i) {
      if (tables[i].name == name) return static_cast<int32_t>(i) + 1;
    }
    return 0;
  }
  // Links the named exchanges to chamber c with their values.
  void link(int32_t c, const std::vector<std::pair<std::string, double>>& exchanges) {
    for (const auto& [name, value] : exchanges) {
      CHAMBER& ch = net.chamber(c);
      connect_chamber_exchanges(net, ch, tables[static_cast<size_t>(number_of(name) - 1)]);
      ch.exchange_factor(ch.exchange_name_count) = value;
    }
  }
  // Exchange name -> value of chamber c.
  std::map<std::string, double> exchanges(int32_t c) const {
    std::map<std::string, double> out;
    const CHAMBER& ch = *net.chamber_slots(c);
    for (int32_t j = 1; j <= ch.exchange_name_count; ++j) {
      out[ch.exchange_names(j)] = j <= ch.exchange_factor.size() ? ch.exchange_factor(j) : -1.0;
    }
    return out;
  }
};

using VALUES = std::map<std::string, double>;

TEST(NetworkChamberExchanges, DemandPatternsReplaceTheExchangesWithTheirTotal) {
  // Exchange 1 is the special pattern (P = 1); 2 to 4 the main patterns (U = 4).
  EXCHANGE_NETWORK n({"SP", "M1", "M2", "M3", "Ea", "Eb"});
  n.link(1, {{"Ea", 2.0}, {"Eb", 3.0}});  // special, its pattern present once
  n.link(2, {{"Ea", 4.0}});               // ordinary
  n.link(3, {{"Eb", 6.0}});               // special, its pattern absent
  Array2<std::string> links(2, 2);
  links(1, 1) = "C1", links(1, 2) = "SP";
  links(2, 1) = "C3", links(2, 2) = "NOPE";
  Array1<std::string> ids(4);
  assign_demand_patterns_to_chambers(n.net, ids, 1, links);
  EXPECT_EQ(n.exchanges(1), (VALUES{{"SP", 5.0}}));
  EXPECT_EQ(n.exchanges(2), (VALUES{{"M1", 4.0}, {"M2", 4.0}, {"M3", 4.0}}));
  EXPECT_EQ(n.exchanges(3), VALUES{});
  EXPECT_EQ(n.net.chamber(3).link_count, 0);
  // A chamber without exchanges gains the main patterns with the value 0.
  EXPECT_EQ(n.exchanges(4), (VALUES{{"M1", 0.0}, {"M2", 0.0}, {"M3", 0.0}}));
  // The exchanges list their chambers afresh; the replaced ones list none.
  EXPECT_EQ(n.net.exchange_chambers(1).count, 1);
  EXPECT_EQ(n.net.exchange_chambers(2).count, 2);
  EXPECT_EQ(n.net.exchange_chambers(5).count, 0);
  EXPECT_EQ(n.net.chamber(2).link_count, 3);

  // U not above P: the ordinary chambers get no exchange.
  EXCHANGE_NETWORK m({"SP", "M1"});
  m.link(2, {{"M1", 4.0}});
  Array1<std::string> one(1);
  assign_demand_patterns_to_chambers(m.net, one, 1, Array2<std::string>());
  EXPECT_EQ(m.exchanges(2), VALUES{});
  EXPECT_EQ(m.exchanges(4), VALUES{});
}

TEST(NetworkChamberExchanges, TreeElementsGiveTheChambersTheirMeters) {
  EXCHANGE_NETWORK n({"Ea", "M1", "DUP", "DUP"});
  n.link(1, {{"Ea", 1.0}});
  n.link(2, {{"Ea", 8.0}});
  n.link(3, {{"Ea", 9.0}});
  // C1 at the last vertex of P1 (group 1), C3 at the first vertex of P2 (no group), C4 at the
  // last vertex of P3 (group 2); no vertex is named C2, and the unused P4 names C2 in vain.
  TREE_ZONES set;
  test::make_network_vectors(set,
                             {{"P1", 0, 0, 10, 0}, {"P2", 20, 0, 30, 0}, {"P3", 30, 0, 40, 0},
                              {"P4", 40, 0, 50, 0}},
                             {{10, 0, "C1"}, {20, 0, "C3"}, {40, 0, "C4"}, {50, 0, "C2"}});
  network_vector_at(set, 1, 4)->used = false;
  network_vector_at(set, 1, 4)->last_segment->vertex->mark = 1;
  network_vector_at(set, 1, 1)->last_segment->vertex->mark = 1;
  network_vector_at(set, 1, 3)->last_segment->vertex->mark = 2;
  JUNCTION_EXTRA_DATA d;
  d.meter_consumptions.init_set_of_double();
  d.meter_exchanges.init_set_of_character();
  d.chamber_names.init_set_of_character();
  d.chamber_values.init_set_of_double();
  const auto meters = [&](const std::vector<std::pair<std::string, double>>& m) {
    const int32_t g = add_consumer_group(d);
    for (const auto& [name, value] : m) {
      d.meter_consumptions.members(g).add_to_list_of_double(value);
      d.meter_exchanges.members(g).add_text_to_list_of_character(name);
    }
  };
  // Group 1: a meter on a linked exchange, one on a new one, one on no exchange of the network.
  meters({{"Ea", 7.0}, {"M1", 2.5}, {"NONE", 3.0}});
  // Group 2: two network exchanges of the meter's name.
  meters({{"DUP", 4.0}});
  attach_tree_elements(n.net, set, d.meter_consumptions, d.meter_exchanges, "X");
  EXPECT_EQ(n.exchanges(1), (VALUES{{"Ea", 7.0}, {"M1", 2.5}}));
  EXPECT_EQ(n.exchanges(2), (VALUES{{"Ea", 8.0}}));
  EXPECT_EQ(n.exchanges(3), (VALUES{{"Ea", 9.0}}));
  EXPECT_EQ(n.exchanges(4), (VALUES{{"DUP", 4.0}}));
  EXPECT_EQ(n.net.exchange_chambers(3).find_in_list_of_integer(4) >= 1, true);
  EXPECT_EQ(n.net.exchange_chambers(4).find_in_list_of_integer(4) >= 1, true);
  EXPECT_EQ(n.net.exchange_chambers(2).count, 1);
}

}  // namespace
}  // namespace nolt
