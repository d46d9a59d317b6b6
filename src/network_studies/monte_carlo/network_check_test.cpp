// The check of an imported network copy, and the Monte Carlo test's refusal of an unknown
// variant before it writes anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string stop_text(const NETWORK_BERNOULLI& network) {
  ConsoleCapture console;
  try {
    check_network_copy(network);
  } catch (const ProcessStop&) {
    return console.text();
  }
  return "";
}

TEST(NetworkVerification, FaultyElementsStopWithTheirName) {
  struct CASE {
    const char* what;
    void (*change_case)(test::MC_CASE&);
    void (*change_network)(NETWORK_BERNOULLI&);
    const char* message;
  };
  const CASE cases[] = {
      {"sound", nullptr, nullptr, ""},
      {"a junction without pipe",
       [](test::MC_CASE& c) { c.network.junctions.push_back({0.0, 0.0, 40.0}); }, nullptr,
       " Junction J5 is not connected to any reservoir\n"},
      {"a junction linked only to another lone junction",
       [](test::MC_CASE& c) {
         c.network.junctions.push_back({0.0, 0.0, 40.0});
         c.network.junctions.push_back({0.0, 0.0, 40.0});
         c.network.links.push_back({5, 6, 0.1, 10.0, 1e12, 8, 0.0});
       },
       nullptr,
       " Junction J5 is not connected to any reservoir\n"},
      {"a negative diameter", nullptr, [](NETWORK_BERNOULLI& n) { n.pipes(2).diameter = -0.2; },
       " Pipe L2 has a non-positive diameter : -0.2\n"},
      {"a zero length", nullptr, [](NETWORK_BERNOULLI& n) { n.pipes(3).length = 0.0; },
       " Pipe L3 has a non-positive length : 0\n"},
  };
  for (const CASE& k : cases) {
    test::MC_CASE c = test::three_junction_case();
    if (k.change_case != nullptr) k.change_case(c);
    test::HOURLY_HOLDER h;
    test::install_program_operations();
    test::build_program_copy(h, c);
    if (k.change_network != nullptr) k.change_network(h.net);
    EXPECT_EQ(stop_text(h.net), k.message) << k.what;
  }
}

TEST(NetworkVerification, AnUnknownVariantStopsBeforeAnyFileIsWritten) {
  const fs::path work = test::temp_dir() / "unknown_variant";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  int32_t groups = 3, samples = 4, threads = 2, option = 164;
  bool random = false, redistribution = false;
  std::string solver = "ma97";
  ConsoleCapture console;
  EXPECT_THROW(test_monte_carlo_synthetic_network(groups, samples, random, threads, option,
                                                  redistribution, solver),
               ProcessStop);
  fs::current_path(before);
  EXPECT_NE(console.text().find("Unknown network variant code : 164"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Per-step series of 24 rows named `name`, identifier `tag`.
void group_table(TABULAR_VALUES& t, const std::string& name, int32_t tag) {
  t.init_tabular_values();
  t.allocate_tabular_values(24, 2);
  t.row_count = 24;
  for (int32_t p = 1; p <= 24; ++p) {
    t.values(p, 1) = p;
    t.values(p, 2) = tag + 0.01 * p;
  }
  t.user_code = 2;
  t.tag = tag;
  t.name = name;
}

// The tables whose values position e of the chamber reads at step 1, by name.
std::vector<std::string> tables_read(const CHAMBER& c, const std::vector<TABULAR_VALUES>& tables) {
  std::vector<std::string> read;
  for (int32_t e = 1; e <= c.link_count; ++e) {
    for (const TABULAR_VALUES& t : tables) {
      if (c.link_values(e, 1) == &t.values(1, 2)) read.push_back(t.name);
    }
  }
  return read;
}

// The demand groups of a sample built from the groups: a table is read by every chamber that
// names it with a positive multiplier, by no chamber that names it with 0 or below, a table
// named by no chamber is read by none, and the next sample's connection (the tables rebuilt in
// place) leaves every chamber's positions as they were.
TEST(GroupTableConnections, PositiveMultipliersConnectTheirTablesOnceAcrossSamples) {
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.used_step_count = 24;
  net.allocate_network_elements(3, 0, 0, 0, 0, 0, 0);
  for (int32_t k = 1; k <= 3; ++k) {
    net.chamber(k).chamber_number = k;
    net.chamber(k).initialise_chamber(4, VERTEX{}, false, 0.0);
  }
  std::vector<TABULAR_VALUES> tables(3);
  group_table(tables[0], "G1", 1);
  group_table(tables[1], "G2", 2);
  group_table(tables[2], "Other", 3);
  net.exchange_count = 3;
  net.exchange_series.allocate(3);
  net.exchange_chambers.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) net.exchange_series(i) = &tables[size_t(i - 1)];
  const auto name_groups = [&](int32_t k, std::vector<std::pair<std::string, double>> groups) {
    CHAMBER& c = net.chamber(k);
    const auto n = static_cast<int32_t>(groups.size());
    c.exchange_names.allocate(n);
    c.exchange_factor.allocate(n);
    for (int32_t g = 1; g <= n; ++g) {
      c.exchange_names(g) = groups[size_t(g - 1)].first;
      c.exchange_factor(g) = groups[size_t(g - 1)].second;
    }
    c.exchange_name_count = n;
  };
  name_groups(1, {{"G1", 0.4}, {"G2", 0.0}});
  name_groups(2, {{"G2", -1.0}});
  name_groups(3, {{"G2", 2.0}, {"G1", 1.0}});
  connect_group_tables(net);
  const std::vector<std::vector<std::string>> expected{{"G1"}, {}, {"G2", "G1"}};
  std::vector<int32_t> link_counts, exchange_counts;
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(tables_read(net.chamber(k), tables), expected[size_t(k - 1)]) << k;
    link_counts.push_back(net.chamber(k).link_count);
    exchange_counts.push_back(net.chamber(k).exchange_count);
  }
  connect_group_tables(net);
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(tables_read(net.chamber(k), tables), expected[size_t(k - 1)]) << k;
    EXPECT_EQ(net.chamber(k).link_count, link_counts[size_t(k - 1)]) << k;
    EXPECT_EQ(net.chamber(k).exchange_count, exchange_counts[size_t(k - 1)]) << k;
  }
}

}  // namespace
}  // namespace nolt
