#include "network_studies/synthetic_tests/pattern_builders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/connections/connections.hpp"
#include "numerics/statistics/sample.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A client network of `storages` storage chambers S1.. and `junctions` junctions J1.. (room
// for eight links each, no pipe), `steps` hourly steps, and named exchanges in slots 1.. (a
// factor 1 every step, three columns).
struct CLIENT_NETWORK {
  NETWORK_BERNOULLI net;
  std::vector<std::unique_ptr<TABULAR_VALUES>> tables;

  CLIENT_NETWORK(int32_t storages, int32_t junctions, const std::vector<std::string>& names,
                 int32_t steps = 24, int32_t slots = 0) {
    net.reset_network_lists();
    net.used_step_count = steps;
    net.time_step = 3600.0;
    net.allocate_network_elements(storages, 0, 0, 0, 0, 0, junctions);
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const std::string name =
          k <= storages ? "S" + std::to_string(k) : "J" + std::to_string(k - storages);
      net.chamber(k).chamber_number = k;
      net.chamber(k).initialise_chamber(8, VERTEX{}, false, 0.0, std::nullopt, std::nullopt,
                                        std::nullopt, name);
    }
    const int32_t n = std::max<int32_t>(static_cast<int32_t>(names.size()), slots);
    net.exchange_count = n;
    net.exchange_series.allocate(n);
    net.exchange_series.fill(nullptr);
    net.exchange_chambers.allocate(n);
    for (size_t i = 0; i < names.size(); ++i) add_table(static_cast<int32_t>(i) + 1, names[i], 3);
  }
  TABULAR_VALUES& add_table(int32_t slot, const std::string& name, int32_t columns,
                            int32_t rows = 24) {
    tables.push_back(std::make_unique<TABULAR_VALUES>());
    TABULAR_VALUES& t = *tables.back();
    t.init_tabular_values();
    t.allocate_tabular_values(rows, columns);
    for (int32_t r = 1; r <= rows; ++r) {
      t.values(r, 1) = (r - 1) * 3600.0;
      t.values(r, 2) = 1.0;
      if (columns >= 3) t.values(r, 3) = r;
    }
    t.user_code = 2;
    t.name = name;
    t.tag = slot;
    net.exchange_series(slot) = &t;
    return t;
  }
  CHAMBER& chamber(const std::string& name) {
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      if (net.chamber(k).name == name) return net.chamber(k);
    }
    throw std::runtime_error("no chamber " + name);
  }
  // Links the exchange of that slot to the chamber with its customers.
  void link(const std::string& chamber_name, int32_t slot, double customers) {
    ASSERT_TRUE(attach_exchange_with_customers(net, chamber(chamber_name),
                                               *net.exchange_series(slot), customers));
  }
  // Exchange name -> customers of the chamber.
  std::map<std::string, double> customers(const std::string& chamber_name) {
    std::map<std::string, double> out;
    const CHAMBER& c = chamber(chamber_name);
    for (int32_t j = 1; j <= c.exchange_name_count; ++j) {
      out[c.exchange_names(j)] += j <= c.exchange_factor.size() ? c.exchange_factor(j) : 0.0;
    }
    return out;
  }
  double total_customers() {
    double s = 0.0;
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      const CHAMBER& c = net.chamber(k);
      for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_factor.size(); ++j) {
        s += c.exchange_factor(j);
      }
    }
    return s;
  }
};

using CUSTOMERS = std::map<std::string, double>;

Array1<std::string> texts(std::initializer_list<std::string> list) {
  Array1<std::string> a(static_cast<int64_t>(list.size()));
  int32_t i = 0;
  for (const std::string& s : list) a(++i) = s;
  return a;
}

// Distinct hourly values: pattern (h, k) = h + 100 k, main (h, g, f) = h + 100 g + 1000 f.
void hourly_tables(Array2<double>& pattern, Array3<double>& main) {
  pattern.allocate(24, 3);
  main.allocate(24, 4, 3);
  for (int32_t h = 1; h <= 24; ++h) {
    for (int32_t k = 1; k <= 3; ++k) pattern(h, k) = h + 100.0 * k;
    for (int32_t g = 1; g <= 4; ++g) {
      for (int32_t f = 1; f <= 3; ++f) main(h, g, f) = h + 100.0 * g + 1000.0 * f;
    }
  }
}

const std::vector<std::string> ten_exchanges{
    "Brin_Reserv", "Orl_Reserv", "Vossdal_Pattern", "E4", "E5", "E6", "E7", "E8", "E9", "E10"};

TEST(SyntheticClientGroups, GroupTablesFollowTheirHourlyColumns) {
  CLIENT_NETWORK n(1, 1, ten_exchanges, 48, 17);
  n.add_table(15, "Keep15", 3);
  Array2<double> pattern;
  Array3<double> main;
  hourly_tables(pattern, main);
  Array1<std::string> groups, former;
  const Array1<double> totals = [] {
    Array1<double> t(2);
    t(1) = 30.0, t(2) = 10.0;
    return t;
  }();
  build_client_type_patterns(n.net, pattern, main, groups, former, totals);
  ASSERT_EQ(groups.size(), 14);
  ASSERT_EQ(former.size(), 10);
  for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(former(i), ten_exchanges[size_t(i - 1)]);
  const std::vector<std::string> names{
      "Orlhain_1", "Orlhain_2", "Orlhain_3", "Orlhain_4", "Brindel_1", "Brindel_2", "Brindel_3",
      "Brindel_4", "Vossdal_1", "Vossdal_2", "Vossdal_3", "Other_1",   "Other_2",   "Other_3"};
  const double s = 40.0;
  for (int32_t j = 1; j <= 14; ++j) {
    const TABULAR_VALUES& t = *n.net.exchange_series(j);
    EXPECT_EQ(t.name, names[size_t(j - 1)]);
    EXPECT_EQ(t.tag, j);
    ASSERT_GE(t.values.size(1), 48);
    for (const int32_t row : {1, 7, 25, 48}) {
      const int32_t h = ((row - 1) % 24) + 1;
      // Sub-network groups read their family's block (Vossdal with the opposite sign), the
      // others minus their pattern column over the other customers.
      double expected = 0.0;
      if (j <= 4)
        expected = h + 100.0 * j + 1000.0;
      else if (j <= 8)
        expected = h + 100.0 * (j - 4) + 2000.0;
      else if (j <= 11)
        expected = -(h + 100.0 * (j - 8) + 3000.0);
      else
        expected = -(h + 100.0 * ((j % 3) + 1)) / s;
      EXPECT_EQ(t.values(row, 2), expected) << j << " " << row;
      EXPECT_EQ(t.values(row, 3), h);
      EXPECT_EQ(t.values(row, 1), (row - 1) * 3600.0);
    }
  }
  // Other_1, Other_2, Other_3 read columns 1, 2, 3.
  EXPECT_EQ(n.net.exchange_series(12)->values(1, 2), -101.0 / s);
  EXPECT_EQ(n.net.exchange_series(14)->values(1, 2), -301.0 / s);
  EXPECT_EQ(n.net.exchange_series(15)->name, "Keep15");  // beyond the groups

  // A second copy reuses the lists; more groups than the list holds is refused.
  CLIENT_NETWORK m(1, 1, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, 24, 16);
  build_client_type_patterns(m.net, pattern, main, groups, former, totals);
  EXPECT_EQ(former(1), "Brin_Reserv");
  EXPECT_EQ(groups.size(), 14);
  EXPECT_EQ(m.net.exchange_series(1)->name, "Orlhain_1");
  {
    ConsoleCapture quiet;
    EXPECT_THROW(build_client_type_patterns(m.net, pattern, main, groups, former, totals, 16),
                 ProcessStop);
  }
  // 16 groups add Other_4 (column 1) and Other_5 (column 2).
  Array1<std::string> more;
  Array1<std::string> other_former;
  CLIENT_NETWORK k(1, 1, ten_exchanges, 24, 16);
  build_client_type_patterns(k.net, pattern, main, more, other_former, totals, 16);
  ASSERT_EQ(more.size(), 16);
  EXPECT_EQ(more(15), "Other_4");
  EXPECT_EQ(more(16), "Other_5");
  EXPECT_EQ(k.net.exchange_series(15)->values(2, 2), -(2 + 100.0) / s);
  EXPECT_EQ(k.net.exchange_series(16)->values(2, 2), -(2 + 200.0) / s);
  // A count below 14 still writes the fourteen groups.
  Array1<std::string> few, few_former;
  CLIENT_NETWORK f(1, 1, ten_exchanges, 24, 14);
  build_client_type_patterns(f.net, pattern, main, few, few_former, totals, 5);
  EXPECT_EQ(few.size(), 14);
  // Tables smaller than a day of the groups are refused.
  {
    Array2<double> short_pattern(23, 3);
    short_pattern.fill(0.0);
    Array1<std::string> g1, f1;
    ConsoleCapture quiet;
    EXPECT_THROW(build_client_type_patterns(f.net, short_pattern, main, g1, f1, totals),
                 ProcessStop);
  }
  // Without other customers the other groups carry no demand instead of dividing by zero.
  Array1<std::string> g0, f0;
  CLIENT_NETWORK z(1, 1, ten_exchanges, 24, 14);
  build_client_type_patterns(z.net, pattern, main, g0, f0, Array1<double>(0));
  EXPECT_EQ(z.net.exchange_series(12)->values(1, 2), 0.0);
  EXPECT_EQ(z.net.exchange_series(9)->values(1, 2), -3101.0);
}

TEST(SyntheticClientGroups, ReservoirPatternsFollowTheFormerExchange) {
  Array2<double> pattern;
  Array3<double> main;
  hourly_tables(pattern, main);
  for (const bool sixteen : {false, true}) {
    CLIENT_NETWORK n(1, 4, ten_exchanges, 24, sixteen ? 16 : 14);
    n.link("S1", 1, 9.0);
    n.link("J1", 1, 4.0);  // Brin_Reserv
    n.link("J1", 5, 6.0);
    n.link("J2", 3, 2.0);  // Vossdal_Pattern
    n.link("J2", 6, 3.0);
    n.link("J3", 2, 7.0);  // Orl_Reserv
    // J4 has no exchange.
    Array1<std::string> groups, former;
    Array1<double> totals(1);
    totals(1) = 1.0;
    const std::optional<int32_t> count = sixteen ? std::optional<int32_t>(16) : std::nullopt;
    build_client_type_patterns(n.net, pattern, main, groups, former, totals, count);
    assign_reservoir_patterns(n.net, groups, former, count);
    EXPECT_EQ(
        n.customers("J1"),
        (CUSTOMERS{{"Orlhain_1", 10}, {"Orlhain_2", 10}, {"Orlhain_3", 10}, {"Orlhain_4", 10}}));
    EXPECT_EQ(n.customers("J2"), (CUSTOMERS{{"Vossdal_1", 5}, {"Vossdal_2", 5}, {"Vossdal_3", 5}}));
    EXPECT_EQ(n.customers("J3"),
              (CUSTOMERS{{"Brindel_1", 7}, {"Brindel_2", 7}, {"Brindel_3", 7}, {"Brindel_4", 7}}));
    CUSTOMERS others{{"Other_1", 0}, {"Other_2", 0}, {"Other_3", 0}};
    if (sixteen) others.insert({{"Other_4", 0}, {"Other_5", 0}});
    EXPECT_EQ(n.customers("J4"), others);
    // The storage chamber keeps its exchange; the chamber lists of the exchanges are rebuilt.
    EXPECT_EQ(n.customers("S1"), (CUSTOMERS{{"Brin_Reserv", 9}}));
    const DYNAMIC_LIST_OF_INTEGER& first = n.net.exchange_chambers(1);
    ASSERT_EQ(first.count, 1);
    EXPECT_EQ(first.values(1), n.chamber("J1").chamber_number);
    EXPECT_EQ(n.chamber("J1").link_count, 4);
  }
}

TEST(SyntheticClientGroups, ClientTypeSharesPoolRepeatedTypes) {
  CLIENT_NETWORK n(0, 4, {"P"});
  for (const char* name : {"J1", "J2", "J3", "J4"}) n.link(name, 1, 10.0);
  Array1<DYNAMIC_LIST_OF_DOUBLE> lists(3);
  const char* list_names[] = {"House", "Flat", "J3"};
  for (int32_t i = 1; i <= 3; ++i) {
    lists(i).init_list_of_double(1);
    lists(i).name = list_names[i - 1];
  }
  Array1<CHAMBER_CLIENT_TYPES> types(4);
  const auto entries = [&](int32_t c, std::initializer_list<std::pair<const char*, double>> e) {
    types(c).names = Array1<std::string>(static_cast<int64_t>(e.size()));
    types(c).values = Array1<double>(static_cast<int64_t>(e.size()));
    int32_t j = 0;
    for (const auto& [name, value] : e) {
      ++j;
      types(c).names(j) = name;
      types(c).values(j) = value;
    }
  };
  entries(1, {{"House", 3}, {"House", 2}});             // pooled on the first: 5, -1
  entries(2, {{"Flat", 1}, {"Flat", 2}, {"Flat", 4}});  // 7, -2, -1
  entries(3, {{"House", 4}, {"Flat", 6}});              // shares sum to 1: remainder 0
  entries(4, {{"House", 8}, {"Flat", 8}});              // sum 1.6: no remainder
  build_chamber_client_type_shares(n.net, types, lists, 3, 0);
  const auto shares = [&](int32_t c) {
    std::vector<double> v;
    for (int32_t i = 1; i <= types(c).shares.count; ++i) v.push_back(types(c).shares.values(i));
    return v;
  };
  const auto positions = [&](int32_t c) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= types(c).type_positions.count; ++i) {
      v.push_back(types(c).type_positions.values(i));
    }
    return v;
  };
  EXPECT_EQ(types(1).values(1), 5.0);
  EXPECT_EQ(types(1).values(2), -1.0);
  EXPECT_EQ(positions(1), (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(test::all_close(shares(1), std::vector<double>{0.5, 0.0, 0.5}, 1e-15, 0.0));
  EXPECT_EQ(types(2).values(1), 7.0);
  EXPECT_EQ(types(2).values(2), -2.0);
  EXPECT_EQ(types(2).values(3), -1.0);
  EXPECT_EQ(positions(3), (std::vector<int32_t>{1, 2, 3}));  // the chamber's own name last
  EXPECT_TRUE(test::all_close(shares(3), std::vector<double>{0.4, 0.6, 0.0}, 1e-15, 0.0));
  EXPECT_EQ(shares(4).size(), 2u);
  // The single-pattern form gives share 1 and the position of the chamber's own name; a second
  // call appends.
  build_chamber_client_type_shares(n.net, types, lists, 3, 1);
  EXPECT_EQ(shares(3).back(), 1.0);
  EXPECT_EQ(positions(3), (std::vector<int32_t>{1, 2, 3, 3}));
  EXPECT_EQ(shares(1).size(), 4u);
  EXPECT_EQ(positions(1), (std::vector<int32_t>{1, 1}));
}

TEST(SyntheticClientGroups, DemandTransferMatchesChambersByName) {
  CLIENT_NETWORK to(0, 3, {"P", "Q"}), from(0, 2, {"P", "Q"});
  to.chamber("J3").name = "K";
  from.link("J1", 1, 4.0);
  from.link("J1", 2, 6.0);
  to.link("J1", 1, 1.0);
  to.link("J1", 2, 1.0);
  to.link("J2", 1, 5.0);
  from.chamber("J1").exchange_base(1) = 0.25;
  from.chamber("J1").exchange_base(2) = 0.75;
  Array1<int32_t> map;
  transfer_chamber_demands(to.net, from.net, map);
  ASSERT_EQ(map.size(), 3);
  EXPECT_EQ(map(1), 1);
  EXPECT_EQ(map(2), 2);
  EXPECT_EQ(map(3), -1);
  EXPECT_EQ(to.customers("J1"), (CUSTOMERS{{"P", 4}, {"Q", 6}}));
  EXPECT_EQ(to.customers("J2"), (CUSTOMERS{{"P", 0}}));  // its namesake has no customers
  to.chamber("K").exchange_base.fill(9.0);
  transfer_chamber_demands(to.net, from.net, map);
  EXPECT_EQ(to.chamber("J1").exchange_base(1), 0.25);
  EXPECT_EQ(to.chamber("J1").exchange_base(2), 0.75);
  // The namesake has no exchange link; the chamber without namesake ends at 0.
  EXPECT_EQ(to.chamber("J2").exchange_base(1), 0.0);
  EXPECT_EQ(to.chamber("K").exchange_base(1), 0.0);

  // Only the chambers at positions 28 and 29 write the values they receive.
  CLIENT_NETWORK big(0, 30, {"P"}), source(0, 30, {"P"});
  for (int32_t j = 1; j <= 30; ++j) {
    const std::string name = "J" + std::to_string(j);
    big.link(name, 1, 1.0);
    source.link(name, 1, 1.0);
    source.chamber(name).exchange_base(1) = 0.5 * j;
  }
  Array1<int32_t> all;
  transfer_chamber_demands(big.net, source.net, all);
  ConsoleCapture console;
  transfer_chamber_demands(big.net, source.net, all);
  EXPECT_EQ(console.text(), list_directed_double(14.0) + "\n" + list_directed_double(14.5) + "\n");
  EXPECT_EQ(big.chamber("J30").exchange_base(1), 15.0);
}

TEST(SyntheticClientGroups, DemandTransferFillsSlotsFromTheFirstExchangeLinkOn) {
  // J1 of the copy: slots 1 pipe, 2 and 4 exchange links, 3 pipe. Its namesake: slot 1 a pipe,
  // slots 2 and 3 exchange links. The namesake's two values go to slots 2 and 3 (the first
  // exchange link and the slot after it, a pipe link), slot 4 ends at 0.
  PIPE pipe;  // outlives the networks that point to it
  CLIENT_NETWORK to(0, 2, {"P", "Q", "R", "S"}), from(0, 3, {"P", "Q", "R"});
  for (int32_t slot = 1; slot <= 4; ++slot) to.link("J1", slot, 1.0);
  for (int32_t slot = 1; slot <= 3; ++slot) from.link("J1", slot, 2.0 * slot);
  CHAMBER& receiver = to.chamber("J1");
  receiver.pipes(1) = &pipe;
  receiver.pipes(3) = &pipe;
  CHAMBER& giver = from.chamber("J1");
  giver.pipes(1) = &pipe;
  giver.exchange_base(1) = 0.5;
  giver.exchange_base(2) = 0.25;
  giver.exchange_base(3) = 0.75;
  // Two chambers of the comparison bear the name J2: each copies its customers in turn onto
  // the first entries, so the last one wins where it has entries.
  to.link("J2", 1, 1.0);
  to.link("J2", 2, 1.0);
  from.link("J2", 1, 3.0);
  from.link("J2", 2, 5.0);
  from.link("J3", 1, 7.0);
  from.chamber("J3").name = "J2";
  Array1<int32_t> map;
  transfer_chamber_demands(to.net, from.net, map);
  ASSERT_EQ(map.size(), 2);
  EXPECT_EQ(map(1), 1);
  EXPECT_EQ(map(2), 3);
  EXPECT_EQ(to.customers("J2"), (CUSTOMERS{{"P", 7}, {"Q", 5}}));
  receiver.exchange_base.fill(9.0);
  transfer_chamber_demands(to.net, from.net, map);
  const std::vector<double> bases(receiver.exchange_base.begin(),
                                  receiver.exchange_base.begin() + 4);
  EXPECT_EQ(bases, (std::vector<double>{0.0, 0.25, 0.75, 0.0}));
  receiver.pipes.fill(nullptr);
  giver.pipes.fill(nullptr);
}

TEST(SyntheticClientGroups, BuildingClassesKeepTheTableOfClasses) {
  struct CASE {
    int32_t count;
    std::vector<std::string> kept;
  };
  const std::string r = "Residential buildings_";
  for (const CASE& c :
       std::vector<CASE>{{0, {}},
                         {1, {r + "1"}},
                         {2, {r + "1", r + "4"}},
                         {3, {r + "1", r + "3", r + "5"}},
                         {5, {r + "1", r + "3", r + "5", r + "6", r + "2"}},
                         {7, {r + "1", r + "3", r + "5", r + "6", r + "2", r + "4", r + "1"}}}) {
    CLIENT_NETWORK n(1, 1, {"Brin_Reserv", "Vossdal_Pattern", "Orl_Reserv", r + "1"});
    Array1<double> pipes, valves, heads, totals;
    Array1<int32_t> flags;
    Array1<std::string> classes, others;
    double sum = 0.0;
    int32_t other_count = 0, fixed = 0;
    build_building_class_patterns(n.net, c.count, pipes, valves, heads, flags, classes, totals,
                                  others, sum, other_count, fixed);
    ASSERT_EQ(classes.size(), static_cast<int64_t>(c.kept.size())) << c.count;
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(classes(int32_t(i) + 1), c.kept[i]);
    EXPECT_FALSE(valves.is_allocated());  // no valve
    EXPECT_EQ(fixed, 3);
    EXPECT_EQ(other_count, 1);
  }
}

TEST(SyntheticClientGroups, BuildingClassesPrepareTheNetwork) {
  const std::string r = "Residential buildings_";
  CLIENT_NETWORK n(2, 3, {"Brin_Reserv", "X", r + "1", r + "2", "Vossdal_Pattern"}, 48, 6);
  n.add_table(6, "Two", 2);
  n.chamber("S2").name = std::string(main_storage_name);
  n.chamber("J1").name = "Orlhain";
  n.chamber("J2").name = "Vossdal";
  n.link("Orlhain", 1, 5.0);
  n.link("Vossdal", 3, 2.0);
  n.link("J3", 3, 4.0);
  n.link("J3", 4, 6.0);  // class 2 moves onto the kept class 1
  n.net.pipes.allocate(2);
  n.net.pipe_count = 2;
  n.net.pipes(1).material = "PVC";
  n.net.pipes(2).material = "PE";
  for (int32_t p = 1; p <= 2; ++p) {
    n.net.pipes(p).discharge.allocate(48);
    n.net.pipes(p).discharge.fill(0.1 * p);
  }
  Array1<double> pipes, valves, heads, totals;
  Array1<int32_t> flags;
  Array1<std::string> classes, others;
  double sum = 0.0;
  int32_t other_count = 0, fixed = 0;
  build_building_class_patterns(n.net, 1, pipes, valves, heads, flags, classes, totals, others, sum,
                                other_count, fixed);
  EXPECT_EQ(pipes(2), 0.2);
  EXPECT_EQ(heads.size(), 5);
  EXPECT_EQ(n.net.pipes(1).friction_law, 8);
  EXPECT_EQ(n.net.pipes(1).roughness, 145.0);
  EXPECT_EQ(n.net.pipes(2).roughness, 120.0);
  EXPECT_FALSE(n.net.pipes(1).with_inertia);
  EXPECT_EQ(n.net.start_chamber, 2);
  EXPECT_EQ(n.customers("Orlhain"), (CUSTOMERS{{"Brin_Reserv", 1}}));
  EXPECT_EQ(n.customers("Vossdal"), (CUSTOMERS{{"Vossdal_Pattern", 1}}));
  // "X" is never listed; the entries left over stay "X".
  ASSERT_EQ(others.size(), 3);
  EXPECT_EQ(others(1), r + "1");
  EXPECT_EQ(others(2), r + "2");
  EXPECT_EQ(others(3), "Two");
  EXPECT_EQ(totals(1), 4.0);
  EXPECT_EQ(totals(2), 6.0);
  EXPECT_EQ(sum, 10.0);
  EXPECT_EQ(n.customers("J3"), (CUSTOMERS{{r + "1", 10}, {r + "2", 0}}));
  EXPECT_EQ(flags.size(), 6);
  EXPECT_EQ(flags(3), 0);
  EXPECT_EQ(flags(4), -1);
  // Three-column tables repeat their first day; two-column tables are left as they are.
  const TABULAR_VALUES& three = *n.net.exchange_series(3);
  EXPECT_EQ(three.values(25, 3), 1.0);
  EXPECT_EQ(three.values(48, 3), 24.0);
  EXPECT_EQ(n.net.exchange_series(6)->values.size(1), 24);
  EXPECT_EQ(n.net.step_count, 48);
  // A second call keeps the lists of the first, whatever the network.
  CLIENT_NETWORK m(1, 1, {"Brin_Reserv", "Vossdal_Pattern", "Orl_Reserv", "Other", "More"});
  build_building_class_patterns(m.net, 3, pipes, valves, heads, flags, classes, totals, others, sum,
                                other_count, fixed);
  EXPECT_EQ(classes.size(), 1);
  EXPECT_EQ(others(1), r + "1");
  EXPECT_EQ(flags.size(), 6);
  EXPECT_EQ(other_count, 2);
}

// The copies after the first keep the first copy's lists, and their customer totals count
// every listed name, also when a later copy has fewer exchanges than the first: with or
// without the random redraw, and whether or not the first copy has pipes.
TEST(SyntheticClientGroups, BuildingClassesLaterCopiesCountEveryListedName) {
  const std::string r = "Residential buildings_";
  for (const bool with_pipes : {true, false}) {
    for (const bool redraw : {false, true}) {
      SCOPED_TRACE(std::string(with_pipes ? "pipes" : "no pipe") + (redraw ? ", redrawn" : ""));
      CLIENT_NETWORK first(1, 1, {"Brin_Reserv", "Vossdal_Pattern", "Orl_Reserv", r + "1", "Shop",
                                  r + "4"});
      if (with_pipes) {
        first.net.pipes.allocate(1);
        first.net.pipe_count = 1;
      }
      first.link("J1", 5, 2.0);
      Array1<double> pipes, valves, heads, totals;
      Array1<int32_t> flags;
      Array1<std::string> classes, others;
      double sum = 0.0;
      int32_t other_count = 0, fixed = 0;
      build_building_class_patterns(first.net, 2, pipes, valves, heads, flags, classes, totals,
                                    others, sum, other_count, fixed, redraw);
      ASSERT_EQ(others.size(), 3);
      EXPECT_EQ(sum, 2.0);
      // A later copy whose only other exchange is the kept class listed third.
      CLIENT_NETWORK later(1, 2, {"Brin_Reserv", "Vossdal_Pattern", "Orl_Reserv", r + "4"});
      later.link("J1", 4, 5.0);
      later.link("J2", 4, 3.0);
      build_building_class_patterns(later.net, 2, pipes, valves, heads, flags, classes, totals,
                                    others, sum, other_count, fixed, redraw);
      EXPECT_EQ(other_count, 1);
      ASSERT_EQ(others.size(), 3);
      EXPECT_EQ(others(1), r + "1");
      EXPECT_EQ(others(2), "Shop");
      EXPECT_EQ(others(3), r + "4");
      ASSERT_EQ(flags.size(), 6);
      EXPECT_EQ(heads.size(), 2);
      // The only kept class of a chamber takes its whole customers, redrawn or not.
      EXPECT_EQ(later.customers("J1"), (CUSTOMERS{{r + "4", 5.0}}));
      EXPECT_EQ(later.customers("J2"), (CUSTOMERS{{r + "4", 3.0}}));
      ASSERT_EQ(totals.size(), 3);
      EXPECT_EQ(totals(1), 0.0);
      EXPECT_EQ(totals(2), 0.0);
      EXPECT_EQ(totals(3), 8.0);
      EXPECT_EQ(sum, 8.0);
    }
  }
}

// Mode 2 with the kept classes at positions 1 and 4: each group moves to the nearest kept
// class, lower side first; customer totals are preserved.
TEST(SyntheticClientGroups, RedistributionMovesToTheNearestKeptClass) {
  const std::string r = "Residential buildings_";
  const Array1<std::string> order =
      texts({r + "1", r + "2", r + "3", r + "4", r + "5", r + "6", "Other"});
  CLIENT_NETWORK n(0, 5, {r + "1", r + "2", r + "3", r + "4", r + "5", r + "6", "Other"});
  n.link("J1", 2, 3.0);
  n.link("J1", 3, 5.0);
  n.link("J1", 5, 7.0);
  n.link("J1", 6, 1.25);
  n.link("J1", 7, 11.5);
  n.link("J2", 4, 2.0);  // J2 has class 4 already: class 3 adds to it
  n.link("J2", 3, 6.0);
  n.link("J3", 2, 0.6);  // stays: below one customer
  n.link("J3", 6, 1.6);  // moves whole
  n.link("J4", 2, 8.0);  // excluded chamber
  n.link("J5", 3, 4.0);
  n.chamber("J4").name = "Vossdal";
  const double before = n.total_customers();
  redistribute_customers(n.net, 2, texts({r + "1", r + "4"}), texts({"Vossdal"}), order, 2);
  EXPECT_EQ(n.customers("J1"), (CUSTOMERS{{r + "2", 0},
                                          {r + "3", 0},
                                          {r + "5", 0},
                                          {r + "6", 0},
                                          {"Other", 0},
                                          {r + "1", 3},
                                          {r + "4", 5 + 7 + 1.25 + 11.5}}));
  EXPECT_EQ(n.customers("J2"), (CUSTOMERS{{r + "4", 8}, {r + "3", 0}}));
  EXPECT_EQ(n.customers("J3"), (CUSTOMERS{{r + "2", 0.6}, {r + "6", 0}, {r + "4", 1.6}}));
  EXPECT_EQ(n.customers("Vossdal"), (CUSTOMERS{{r + "2", 8}}));
  EXPECT_EQ(n.customers("J5"), (CUSTOMERS{{r + "3", 0}, {r + "4", 4}}));
  EXPECT_TRUE(test::close(n.total_customers(), before, 1e-12, 0.0));
  // The optimisation groups are left as they were.
  EXPECT_EQ(n.net.exchange_unknowns.size(), 0);
  // Any other mode changes nothing.
  redistribute_customers(n.net, 2, texts({r + "1", r + "4"}), texts({}), order, 3);
  EXPECT_EQ(n.customers("Vossdal"), (CUSTOMERS{{r + "2", 8}}));
}

TEST(SyntheticClientGroups, RedistributionInEqualShares) {
  const std::string r = "Residential buildings_";
  const Array1<std::string> kept = texts({r + "1", r + "4"});
  CLIENT_NETWORK n(0, 3, {r + "1", r + "4", "Shop", "Office"});
  n.link("J1", 1, 1.0);
  n.link("J1", 2, 2.0);
  n.link("J1", 3, 5.0);
  n.link("J1", 4, 3.0);
  n.link("J2", 1, 4.0);  // only kept classes: unchanged
  n.link("J2", 2, 6.0);
  n.link("J3", 3, 9.0);  // no kept class: the classes are attached, then shared
  const double before = n.total_customers();
  redistribute_customers(n.net, 2, kept, texts({}), kept, 1);
  EXPECT_EQ(n.customers("J1"),
            (CUSTOMERS{{r + "1", 1 + 3 + 2}, {r + "4", 2 + 3}, {"Shop", 0}, {"Office", 0}}));
  EXPECT_EQ(n.customers("J2"), (CUSTOMERS{{r + "1", 4}, {r + "4", 6}}));
  EXPECT_EQ(n.customers("J3"), (CUSTOMERS{{"Shop", 0}, {r + "1", 5}, {r + "4", 4}}));
  EXPECT_TRUE(test::close(n.total_customers(), before, 1e-12, 0.0));
  ASSERT_EQ(n.net.exchange_unknowns.size(), 4);
  EXPECT_EQ(n.net.exchange_unknowns(1), 0);
  EXPECT_EQ(n.net.exchange_unknowns(2), 0);
  EXPECT_EQ(n.net.exchange_unknowns(3), -1);
  EXPECT_EQ(n.net.exchange_unknowns(4), -1);
}

// A customer number that is no number has no negative marker: in either mode it stays on its
// exchange, and the kept classes keep whole numbers (moved or pooled, it made them all NaN).
TEST(SyntheticClientGroups, RedistributionLeavesCustomersThatAreNoNumber) {
  const std::string r = "Residential buildings_";
  const Array1<std::string> kept = texts({r + "1", r + "4"});
  const double nan = std::nan("");
  struct Case {
    int32_t mode;
    std::vector<std::pair<int32_t, double>> links;  // slot, customers
    CUSTOMERS finite;                               // the other exchanges afterwards
  };
  // Slots: 1 r1, 2 r2, 3 r4, 4 "Office"; the NaN group sits on r2.
  const Case cases[] = {
      {2, {{1, 3.0}, {2, nan}}, {{r + "1", 3.0}}},
      {1, {{1, 4.0}, {3, 2.0}, {2, nan}, {4, 3.0}}, {{r + "1", 6.0}, {r + "4", 3.0}, {"Office", 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    CLIENT_NETWORK n(0, 1, {r + "1", r + "2", r + "4", "Office"});
    for (const auto& [slot, customers] : c.links) n.link("J1", slot, customers);
    redistribute_customers(n.net, 2, kept, texts({}), texts({r + "1", r + "2", r + "3", r + "4"}),
                           c.mode);
    CUSTOMERS after = n.customers("J1");
    EXPECT_TRUE(std::isnan(after.at(r + "2")));
    after.erase(r + "2");
    EXPECT_EQ(after, c.finite);
  }
}

TEST(SyntheticClientGroups, RandomCustomersAreWholeAndTakeTheChamberTotal) {
  const std::string r = "Residential buildings_";
  CLIENT_NETWORK n(0, 3, {r + "1", r + "4", "Shop"});
  n.link("J1", 1, 7.0);
  n.link("J1", 3, 3.0);
  n.link("J2", 1, 4.0);
  n.link("J2", 2, 6.0);
  n.link("J3", 3, 5.0);  // no kept class
  Array1<double> totals(3);
  totals.fill(0.0);
  randomise_class_customers(n.net, 2, texts({r + "1", r + "4"}), texts({r + "1", r + "4", "Shop"}),
                            totals, 3, 5);
  EXPECT_EQ(n.customers("J1"), (CUSTOMERS{{r + "1", 10}, {"Shop", 3}}));
  const CUSTOMERS two = n.customers("J2");
  EXPECT_EQ(two.at(r + "1") + two.at(r + "4"), 10.0);
  for (const auto& [name, v] : two) EXPECT_EQ(v, std::trunc(v)) << name;
  EXPECT_EQ(n.customers("J3"), (CUSTOMERS{{"Shop", 5}}));
  EXPECT_EQ(totals(1), 10.0 + two.at(r + "1"));
  EXPECT_EQ(totals(2), two.at(r + "4"));
  EXPECT_EQ(totals(3), 8.0);
}

// The draws are shared by the chambers in order: one per matched exchange, none for a chamber
// without a kept class, and each share is the whole part of the total times its draw over the
// chamber's sum of draws.
TEST(SyntheticClientGroups, RandomCustomersTakeTheDrawsInChamberOrder) {
  const std::string r = "Residential buildings_";
  CLIENT_NETWORK n(0, 3, {r + "1", r + "4", "Shop"});
  n.link("J1", 3, 5.0);  // no kept class: no draw
  n.link("J2", 1, 4.0);
  n.link("J2", 2, 6.0);
  n.link("J3", 1, 5.0);
  n.link("J3", 2, 2.5);
  n.link("J3", 3, 1.0);
  const int32_t state = minimal_standard_state();
  SAMPLE same;
  same.draw_uniform_sample({0.0, 1.0}, 6);
  const auto u = [&same](int32_t i) { return same.sample_values(i); };
  set_minimal_standard_state(state);
  Array1<double> totals(3);
  randomise_class_customers(n.net, 2, texts({r + "1", r + "4"}), texts({r + "1", r + "4", "Shop"}),
                            totals, 3, 6);
  const double two = std::trunc(10.0 * u(1) / (u(1) + u(2)));
  EXPECT_EQ(n.customers("J2"), (CUSTOMERS{{r + "1", two}, {r + "4", 10.0 - two}}));
  // T = 7 (the whole part after each addition), A = 8.
  const double three = std::trunc(7.0 * u(3) / (u(3) + u(4)));
  EXPECT_EQ(n.customers("J3"),
            (CUSTOMERS{{r + "1", three}, {r + "4", 8.0 - three}, {"Shop", 1.0}}));
  EXPECT_EQ(n.customers("J1"), (CUSTOMERS{{"Shop", 5.0}}));
  EXPECT_EQ(totals(1), two + three);
  EXPECT_EQ(totals(2), 18.0 - two - three);
  EXPECT_EQ(totals(3), 6.0);
}

TEST(SyntheticClientGroups, ChamberValuesFileSetsTheStorages) {
  CLIENT_NETWORK n(2, 1, {"P"}, 4);
  for (const char* name : {"S1", "S2"}) {
    CHAMBER& c = n.chamber(name);
    c.position.z = 100.0;
    c.build_chamber_volume_relation(10.0, 20.0);
    c.load_chamber_initial_state(1.0);
  }
  n.net.chamber(1).network = &n.net;
  n.net.chamber(2).network = &n.net;
  const Array1<double> s2 = n.chamber("S2").volume;
  const double junction = n.chamber("J1").volume(1);
  const std::string file = (test::temp_dir() / "volumes.txt").string();
  std::ofstream(file) << "3\nS1,30\nno comma here\nJ1,70\nS1,50,ignored\n";
  {
    ConsoleCapture quiet;
    read_chamber_values_file(n.net, file);
    read_chamber_values_file(n.net, "X");
  }
  const CHAMBER& s1 = n.chamber("S1");
  EXPECT_EQ(s1.volume_start(1), 50.0);  // the later line wins
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(s1.volume(i), 50.0);
    EXPECT_TRUE(test::close(s1.level(i), 105.0, 1e-12, 0.0));
  }
  EXPECT_TRUE(test::all_close(n.chamber("S2").volume, s2, 0.0, 0.0));
  EXPECT_EQ(n.chamber("J1").volume(1), junction);
  // A missing file changes nothing.
  read_chamber_values_file(n.net, (test::temp_dir() / "none.txt").string());
  EXPECT_EQ(s1.volume(1), 50.0);
}

// The file fills storage chambers only: a junction that bears a storage's name leaves the
// storage to be filled and is not filled itself, and an entry that names no storage chamber
// (which the reader marks "X") fills no chamber, not even one named "X".
TEST(SyntheticClientGroups, ChamberValuesFileFillsTheStorageOfTheName) {
  const struct {
    const char* storage;   // name of the second storage chamber
    const char* junction;  // name of the junction
    const char* line;
    double expected;  // volume of the second storage afterwards (its start: 10)
  } cases[] = {{"S2", "S2", "S2,50", 50.0}, {"X", "J1", "Nobody,70", 10.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CLIENT_NETWORK n(2, 1, {"P"}, 4);
    n.net.chamber(2).name = c.storage;
    n.net.chamber(3).name = c.junction;
    for (int32_t k = 1; k <= 2; ++k) {
      CHAMBER& ch = n.net.chamber(k);
      ch.network = &n.net;
      ch.position.z = 100.0;
      ch.build_chamber_volume_relation(10.0, 20.0);
      ch.load_chamber_initial_state(1.0);
    }
    const Array1<double> junction = n.net.chamber(3).volume;
    const std::string file = (test::temp_dir() / "named_volumes.txt").string();
    std::ofstream(file) << "1\n" << c.line << "\n";
    read_chamber_values_file(n.net, file);
    const CHAMBER& storage = n.net.chamber(2);
    EXPECT_EQ(storage.volume_start(1), c.expected);
    for (int32_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(storage.volume(i), c.expected);
      EXPECT_TRUE(test::close(storage.level(i), 100.0 + c.expected / 10.0, 1e-12, 0.0));
    }
    EXPECT_TRUE(test::all_close(n.net.chamber(3).volume, junction, 0.0, 0.0));
  }
}

// A volume left blank (read as -99999), not a number or below 0 is no filling of a storage:
// the read stops naming the file, the chamber and the value, before any chamber is changed.
TEST(SyntheticClientGroups, ChamberValuesFileRefusesVolumesNoStorageHolds) {
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {{"S2, ,note", "S2"}, {"S2,NaN", "NaN"}, {"S2,-5", "-5"}, {"S2,inf", "inf"}};
  for (const auto& c : cases) {
    CLIENT_NETWORK n(2, 1, {"P"}, 4);
    for (const char* name : {"S1", "S2"}) {
      CHAMBER& ch = n.chamber(name);
      ch.position.z = 100.0;
      ch.build_chamber_volume_relation(10.0, 20.0);
      ch.load_chamber_initial_state(1.0);
    }
    n.net.chamber(1).network = &n.net;
    n.net.chamber(2).network = &n.net;
    const Array1<double> s1 = n.chamber("S1").volume;
    const std::string file = (test::temp_dir() / "bad_volumes.txt").string();
    std::ofstream(file) << "2\nS1,30\n" << c.line << "\n";
    std::string message;
    try {
      ConsoleCapture quiet;
      read_chamber_values_file(n.net, file);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    EXPECT_NE(message.find(file), std::string::npos) << c.line << ": " << message;
    EXPECT_NE(message.find("S2"), std::string::npos) << c.line << ": " << message;
    EXPECT_NE(message.find(c.shown), std::string::npos) << c.line << ": " << message;
    EXPECT_TRUE(test::all_close(n.chamber("S1").volume, s1, 0.0, 0.0)) << c.line;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

TEST(SyntheticClientGroups, ReservedLinksKeepThePipesAndTakeTheGroups) {
  CLIENT_NETWORK n(1, 1, {"A", "B", "C", "D", "E"});
  CHAMBER& j = n.chamber("J1");
  j.initialise_chamber(2, VERTEX{}, false, 0.0, std::nullopt, std::nullopt, std::nullopt, "J1");
  PIPE pipe;
  pipe.discharge.allocate(24);
  pipe.discharge.fill(0.5);
  j.add_link_position(&pipe, nullptr, pipe.discharge, 1);
  reserve_chamber_exchange_links(n.net, 4);
  EXPECT_EQ(j.link_capacity, 5);
  EXPECT_EQ(j.pipes(1), &pipe);
  EXPECT_EQ(*j.link_values(1, 3), 0.5);
  for (int32_t slot = 1; slot <= 4; ++slot) n.link("J1", slot, 1.0);
  EXPECT_EQ(j.link_count, 5);
  EXPECT_EQ(j.exchange_name_count, 4);
  EXPECT_EQ(n.chamber("S1").link_capacity, 8);  // storage chambers are left as they are
}

}  // namespace
}  // namespace nolt
