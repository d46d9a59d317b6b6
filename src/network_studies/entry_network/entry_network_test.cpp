#include "network_studies/entry_network/entry_network.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

struct EXCHANGE {
  std::string name;
  double coefficient;
};
struct NODE {
  std::string name;
  std::vector<EXCHANGE> exchanges;
};

// A network of junctions named as given, each with room for 8 exchanges, the exchanges of the
// reference chambers given as names and coefficients, and pattern tables of `rows` hourly rows
// (table i: value i + row / 100).
struct TEST_NETWORK {
  NETWORK_BERNOULLI net;
  std::vector<std::unique_ptr<TABULAR_VALUES>> tables;

  TEST_NETWORK(const std::vector<NODE>& nodes, const std::vector<std::string>& patterns,
               int32_t rows = 10) {
    net.step_count = net.used_step_count = rows;
    net.allocate_network_elements(0, 0, 0, 0, 0, 0, static_cast<int32_t>(nodes.size()));
    for (size_t k = 0; k < nodes.size(); ++k) {
      CHAMBER& c = net.chamber(static_cast<int32_t>(k) + 1);
      c.initialise_chamber(8, VERTEX{}, false, 0.0, std::nullopt, std::nullopt, std::nullopt,
                           nodes[k].name);
      const auto n = static_cast<int32_t>(nodes[k].exchanges.size());
      if (n == 0) continue;
      c.exchange_names = Array1<std::string>(n);
      c.exchange_factor = Array1<double>(n);
      for (int32_t v = 1; v <= n; ++v) {
        c.exchange_names(v) = nodes[k].exchanges[static_cast<size_t>(v - 1)].name;
        c.exchange_factor(v) = nodes[k].exchanges[static_cast<size_t>(v - 1)].coefficient;
      }
      c.exchange_name_count = n;
    }
    net.exchange_series = Array1<TABULAR_VALUES*>(static_cast<int32_t>(patterns.size()));
    for (size_t i = 0; i < patterns.size(); ++i) {
      auto t = std::make_unique<TABULAR_VALUES>();
      t->allocate_tabular_values(rows, 2);
      for (int32_t r = 1; r <= rows; ++r) {
        t->values(r, 1) = 3600.0 * (r - 1);
        t->values(r, 2) = static_cast<double>(i + 1) + r / 100.0;
      }
      t->name = patterns[i];
      net.exchange_series(static_cast<int32_t>(i) + 1) = t.get();
      tables.push_back(std::move(t));
    }
    net.exchange_count = static_cast<int32_t>(patterns.size());
  }
  CHAMBER& named(const std::string& name) {
    for (int32_t k = 1; k <= net.chamber_count; ++k) {
      if (net.chamber(k).name == name) return net.chamber(k);
    }
    throw std::runtime_error("no chamber " + name);
  }
};

std::vector<std::string> names_of(const CHAMBER& c) {
  std::vector<std::string> names;
  for (int32_t j = 1; j <= c.exchange_name_count; ++j) names.push_back(c.exchange_names(j));
  return names;
}
std::vector<double> coefficients_of(const CHAMBER& c) {
  std::vector<double> v;
  for (int32_t j = 1; j <= c.exchange_factor.size(); ++j) v.push_back(c.exchange_factor(j));
  return v;
}

const std::vector<std::string> patterns{"Pat_A", "Pat_B", "Pat_C", "Pat_D"};

// The reference: the two client chambers, J1 with two client groups, the inlets' namesakes
// (whose own exchanges the inlets do not take).
std::vector<NODE> reference_nodes(double j1_first) {
  return {{"Brindel", {{"Pat_C", 3.0}}},
          {"Orlhain", {{"Pat_D", 7.0}}},
          {"J1", {{"Pat_A", j1_first}, {"Pat_B", 5.0}, {"None", 2.0}}},
          {"In1", {{"Pat_A", 1000.0}}},
          {"In2", {}}};
}

ENTRY_NETWORK_SETTINGS inlets(int32_t leakages = 0) {
  ENTRY_NETWORK_SETTINGS s;
  s.inlet_nodes = {"In1", "In2"};
  s.special_leakages = leakages;
  return s;
}

TEST(EntryNetwork, ChambersTakeTheExchangesOfTheirNamesakesAndTheInletsThoseOfTheClients) {
  TEST_NETWORK reference(reference_nodes(10.0), patterns);
  // The entry network's own table of slot 1 and J3's own exchange give way.
  TEST_NETWORK entry({{"J1", {}}, {"J3", {{"Pat_A", 4.0}}}, {"In1", {}}, {"In2", {}}},
                     {"Own"});
  const double d = build_entry_network(reference.net, entry.net, inlets());
  // J1: 10 + 5 + 2 (a name without table still counts), In1: 3 (Brindel), In2: 7 (Orlhain).
  EXPECT_EQ(d, 27.0);
  EXPECT_EQ(names_of(entry.named("J1")), (std::vector<std::string>{"Pat_A", "Pat_B"}));
  EXPECT_EQ(coefficients_of(entry.named("J1")), (std::vector<double>{10.0, 5.0, 2.0}));
  EXPECT_EQ(names_of(entry.named("In1")), (std::vector<std::string>{"Pat_C"}));
  EXPECT_EQ(coefficients_of(entry.named("In1")), (std::vector<double>{3.0}));
  EXPECT_EQ(names_of(entry.named("In2")), (std::vector<std::string>{"Pat_D"}));
  EXPECT_TRUE(names_of(entry.named("J3")).empty());
  // The tables are copies: names, positions, kind 2, the row number in column 3; the inlets'
  // tables scaled by 27 / 16646, the others as in the reference.
  ASSERT_EQ(entry.net.exchange_count, 4);
  for (int32_t i = 1; i <= 4; ++i) {
    const TABULAR_VALUES& t = *entry.net.exchange_series(i);
    EXPECT_EQ(t.name, patterns[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(t.tag, i);
    EXPECT_EQ(t.user_code, 2);
    ASSERT_EQ(t.values.size(1), 10);
    const double scale = i >= 3 ? 27.0 / 16646.0 : 1.0;
    for (int32_t r = 1; r <= 10; ++r) {
      EXPECT_EQ(t.values(r, 1), 3600.0 * (r - 1));
      EXPECT_TRUE(test::close(t.values(r, 2), (i + r / 100.0) * scale, 0.0, 1e-15)) << i << r;
      EXPECT_EQ(t.values(r, 3), r);
    }
  }
  // The reference network is not changed.
  EXPECT_EQ(reference.net.exchange_series(3)->values(1, 2), 3.01);
}

TEST(EntryNetwork, TheClientTotalScalesTheInletPatterns) {
  // D = 16646 leaves them, D = 8323 halves them, D = 0 empties them.
  struct CASE {
    double j1_first, factor;
  };
  for (const CASE& c : {CASE{16646.0 - 17.0, 1.0}, CASE{8323.0 - 17.0, 0.5}, CASE{-17.0, 0.0}}) {
    TEST_NETWORK reference(reference_nodes(c.j1_first), patterns);
    TEST_NETWORK entry({{"J1", {}}, {"In1", {}}, {"In2", {}}}, {});
    build_entry_network(reference.net, entry.net, inlets());
    EXPECT_TRUE(test::close(entry.net.exchange_series(3)->values(1, 2), 3.01 * c.factor, 1e-15,
                            1e-12))
        << c.factor;
    EXPECT_TRUE(test::close(entry.net.exchange_series(4)->values(10, 2), 4.1 * c.factor, 1e-15,
                            1e-12));
    EXPECT_EQ(entry.net.exchange_series(1)->values(1, 2), 1.01);
  }
}

TEST(EntryNetwork, OnlyLeakageSetting1AddsTheLeakagePatternToEveryChamber) {
  for (const int32_t leakages : {1, 2}) {
    TEST_NETWORK reference(reference_nodes(10.0), patterns);
    TEST_NETWORK entry({{"J1", {}}, {"J3", {}}, {"In1", {}}, {"In2", {}}}, {});
    build_entry_network(reference.net, entry.net, inlets(leakages));
    if (leakages != 1) {
      EXPECT_EQ(entry.net.exchange_count, 4);
      continue;
    }
    ASSERT_EQ(entry.net.exchange_count, 5);
    const TABULAR_VALUES& leak = *entry.net.exchange_series(5);
    EXPECT_EQ(leak.name, "Leakage");
    EXPECT_EQ(leak.tag, 5);
    for (int32_t r = 1; r <= 10; ++r) {
      EXPECT_EQ(leak.values(r, 1), 3600.0 * (r - 1));  // the times of the last pattern
      EXPECT_EQ(leak.values(r, 2), 0.0);
      EXPECT_EQ(leak.values(r, 3), r);
    }
    for (int32_t k = 1; k <= entry.net.chamber_count; ++k) {
      const std::vector<std::string> names = names_of(entry.net.chamber(k));
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(names.back(), "Leakage") << entry.net.chamber(k).name;
    }
  }
}

TEST(EntryNetwork, SettingsKeepTheirPresetsWhenTheKeysAreAbsent) {
  DYNAMIC_LIST_OF_GROUP none = test::general_group({});
  const ENTRY_NETWORK_SETTINGS d = read_entry_network_settings(none);
  EXPECT_EQ(d.reference_network, "Brindel_Original");
  EXPECT_EQ(d.entry_network, "Ostmere_Rough");
  EXPECT_EQ(d.export_network, "Ostmere");
  EXPECT_EQ(d.inlet_nodes, (std::array<std::string, 2>{"X", "X"}));
  EXPECT_EQ(d.special_leakages, 0);
  DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Reference network", "Ref"}});
  p.add_group("Ostmere");
  p.add_parameter_to_group("2", "Spec. leakages");
  p.add_parameter_to_group("In9", "Inlet node 2");
  const ENTRY_NETWORK_SETTINGS s = read_entry_network_settings(p);
  EXPECT_EQ(s.reference_network, "Ref");
  EXPECT_EQ(s.inlet_nodes[1], "In9");
  EXPECT_EQ(s.special_leakages, 2);
}

TEST(EntryNetwork, TheOptionsReplaceTheGroupsOfTheStudySet) {
  // The first group becomes "Active options" with what it held; the others are gone.
  DYNAMIC_LIST_OF_GROUP p = test::general_group({{"Reference network", "Ref"}});
  p.add_group("Ostmere");
  p.add_parameter_to_group("Rough", "Entry Ostmere network");
  set_entry_network_options(p, 3);
  ASSERT_EQ(p.count, 1);
  EXPECT_EQ(p.get_text_value("Reference network", "Active options"), "Ref");
  EXPECT_EQ(p.get_text_value("Number of imposed exchanges for each junction", "Active options"),
            "4");
  EXPECT_EQ(p.get_text_value("Number of considered columns. Coeff 1", "Active options"), "3");
  EXPECT_EQ(p.find_group("Ostmere"), 0);
}

TEST(EntryNetwork, TheStudyWritesTheEntryNetworkFolderWithTheReferencePatterns) {
  const std::string fixture = std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs_demands";
  fs::copy(fixture, "Brindel_Original", fs::copy_options::recursive);
  fs::copy(fixture, "Rough", fs::copy_options::recursive);
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  p.add_group("Ostmere");
  p.add_parameter_to_group("Rough", "Entry Ostmere network");
  p.add_parameter_to_group("J1", "Inlet node 1");
  p.add_parameter_to_group("J2", "Inlet node 2");
  p.add_parameter_to_group("1", "Spec. leakages");
  {
    ConsoleCapture console;
    prepare_ostmere_entry_network(p);
  }
  ASSERT_TRUE(fs::is_directory("Ostmere"));
  NETWORK_BERNOULLI again;
  std::string folder = "Ostmere";
  ConsoleCapture console;
  import_pipe_network(again, folder);
  EXPECT_NE(console.text().find("Network import operation completed successfully"),
            std::string::npos)
      << console.text();
  std::vector<std::string> tables;
  for (int32_t e = 1; e <= again.exchange_count; ++e) {
    if (again.exchange_series(e) != nullptr) tables.push_back(again.exchange_series(e)->name);
  }
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"Brin_Reserv", "Leakage", "Orl_Reserv",
                                              "Residential buildings_1", "Vossdal_Pattern"}));
  EXPECT_EQ(p.count, 1);  // the study set holds the options it was given
}

}  // namespace
}  // namespace nolt
