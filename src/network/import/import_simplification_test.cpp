#include "network/import/import_simplification.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "network/import/import_options.hpp"
#include "network/import/pipe_network_import.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string copy_two_reservoirs(const std::string& as) {
  const fs::path to = test::temp_dir() / as;
  fs::remove_all(to);
  fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", to, fs::copy_options::recursive);
  return to.string() + "/";
}

DYNAMIC_LIST_OF_GROUP options_with(std::initializer_list<std::pair<int, std::string>> values) {
  DYNAMIC_LIST_OF_GROUP o;
  o.init_parameter_groups();
  o.add_group(std::string(active_options_group));
  for (const auto& [key, value] : values) {
    o.add_parameter_to_group(value, std::string(import_option_keys[static_cast<size_t>(key)]));
  }
  return o;
}

TEST(NetworkSimplification, ImportRunsTheStepsItsOptionsSelect) {
  // Client information alone: the clientless evaluation writes its list, nothing merges. The
  // merge option with an export name: the merged zone as a shapefile. The diameter option runs
  // its steps through the spatial simplification; the import completes.
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, std::string>> options;
    const char* file;

  } cases[] = {
      {"client information", {{0, "1"}}, "Unused_M.I"},
      {"merging", {{1, "1"}, {5, "merged_pipes"}}, "merged_pipes.shp"},
      {"diameter", {{2, "2"}, {10, "1"}}, "diameter_network.shp"},
  };
  for (const Case& c : cases) {
    std::string dir = copy_two_reservoirs(c.what);
    DYNAMIC_LIST_OF_GROUP options = options_with(c.options);
    NETWORK_BERNOULLI net;
    ConsoleCapture console;
    import_pipe_network(net, dir, std::nullopt, &options);
    EXPECT_NE(console.text().find("Network import operation completed successfully"),
              std::string::npos)
        << c.what << console.text();
    EXPECT_EQ(console.text().find("WARNING: this build has no"), std::string::npos) << c.what;
    const bool at_dir = fs::exists(dir + c.file);
    const bool at_cwd = fs::exists(c.file);
    EXPECT_TRUE(at_dir || at_cwd) << c.what << ": " << c.file;
    EXPECT_GE(net.chamber_count, 2) << c.what;
  }
}

TEST(NetworkImportOptionalSteps, MetersMergingDiameterAndBothExportsChainInImportOrder) {
  // Meters, merging and the diameter simplification selected; the pipe zone and the nodes
  // exported. C and D (both FONTE, 0.03 m) meet at the pass-through junction J3: D takes C over,
  // its length the sum, and C is no element of the built network. Thresholds 0.04 and 0.03 put
  // every pipe in a class up to the minimum level 3: all stay in use.
  std::string dir = copy_two_reservoirs("optional_steps");
  {
    std::ofstream length(dir + "Network_Vectors/Length.D");
    length << "1,1,100\n1,2,200\n1,3,141.4213562373095\n1,4,141.4213562373095\n1,5,100\n";
  }
  DYNAMIC_LIST_OF_GROUP options = options_with({{0, "1"}, {1, "1"}, {2, "1"}});
  IMPORT_SIMPLIFICATION_LISTS lists;
  lists.diameter_thresholds = {0.04, 0.03};
  lists.vector_export_name = "kept_pipes";
  lists.node_export_name = "nodes";
  NETWORK_BERNOULLI net;
  ConsoleCapture console;
  import_pipe_network(net, dir, std::nullopt, &options, std::nullopt, std::nullopt, nullptr,
                      &lists);
  const std::string& text = console.text();
  ASSERT_NE(text.find("Network import operation completed successfully"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("L attribut Longueur est indisponible"), std::string::npos) << text;
  EXPECT_EQ(text.find("WARNING: fixed element below every class"), std::string::npos) << text;
  // A, B, D and E between R1, R2, J1 and J2; J3 lies inside D.
  EXPECT_EQ(net.pipe_count, 4);
  EXPECT_EQ(net.plain_chamber_count, 2);
  EXPECT_EQ(net.chamber_count, 4);
  const PIPE* d = nullptr;
  for (int32_t p = 1; p <= net.pipe_count; ++p) {
    if (net.pipes(p).name == "D") d = &net.pipes(p);
  }
  ASSERT_NE(d, nullptr);
  EXPECT_NEAR(d->length, 200.0 * std::sqrt(2.0), 1e-9 * d->length);
  ASSERT_TRUE(d->upstream_chamber != nullptr && d->downstream_chamber != nullptr);
  EXPECT_EQ(std::set<std::string>({d->upstream_chamber->name, d->downstream_chamber->name}),
            (std::set<std::string>{"J1", "J2"}));
  // The node export name ends extended; every export is on disk.
  EXPECT_EQ(lists.node_export_name, "nodes_rsv");
  for (const char* f : {"kept_pipes.shp", "kept_pipes.dbf", "nodes.shp", "nodes_rsv.shp"}) {
    EXPECT_TRUE(fs::exists(dir + f)) << f;
  }
  // "X" exports nothing.
  std::string none = copy_two_reservoirs("optional_steps_none");
  IMPORT_SIMPLIFICATION_LISTS no_exports;
  NETWORK_BERNOULLI other;
  import_pipe_network(other, none, std::nullopt, nullptr, std::nullopt, std::nullopt, nullptr,
                      &no_exports);
  EXPECT_EQ(no_exports.node_export_name, "X");
  EXPECT_FALSE(fs::exists(none + "X.shp"));
  EXPECT_FALSE(fs::exists(none + "X_rsv.shp"));
}

TEST(NetworkImportOptionalSteps, DemandSimplificationTakesTheCallersThresholdsAgain) {
  // Client counts given, thresholds from the caller in increasing order. With the
  // pre-processing option 1 the meter step sorts its copy; the demand simplification starts
  // again from the caller's list, so it finds them unsorted too: two warnings. With the option
  // 0 only the demand simplification takes them: one warning.
  struct Case {
    const char* preprocessing;
    size_t warnings;
  } cases[] = {{"1", 2}, {"0", 1}};
  const std::string warning = "WARNING: class thresholds not in decreasing order, sorted";
  for (const Case& c : cases) {
    std::string dir = copy_two_reservoirs(std::string("demand_thresholds_") + c.preprocessing);
    {
      std::ofstream clients(dir + "clients.txt");
      clients << "A,x,40\nB,x,30\nC,x,3\nD,x,2\nE,x,40\n";
    }
    DYNAMIC_LIST_OF_GROUP options = options_with({{3, dir + "clients.txt"}, {22, c.preprocessing}});
    IMPORT_SIMPLIFICATION_LISTS lists;
    lists.class_thresholds = {5.0, 20.0};
    lists.class_fractions = {0.0, 0.5};
    NETWORK_BERNOULLI net;
    ConsoleCapture console;
    import_pipe_network(net, dir, std::nullopt, &options, std::nullopt, std::nullopt, nullptr,
                        &lists);
    const std::string& text = console.text();
    EXPECT_NE(text.find("Network import operation completed successfully"), std::string::npos)
        << c.preprocessing << text;
    size_t found = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) {
      ++found;
    }
    EXPECT_EQ(found, c.warnings) << c.preprocessing << text;
    // The caller's lists stay as given.
    EXPECT_EQ(lists.class_thresholds, (std::vector<double>{5.0, 20.0})) << c.preprocessing;
  }
}

// The meter step computes the class thresholds and turns a minimum level of 0 into 3, which
// the diameter and demand simplifications then apply: an option of 0 keeps the pipes that 3
// keeps, not those that 4 (the simplification's own default) would. The diameter thresholds
// put the pipes of 0.03 m, C and D, in class 4: a minimum level of 3 drops them, 4 keeps them.
TEST(NetworkImportOptionalSteps, MinimumLevelTheMeterStepSetsHoldsForTheSimplifications) {
  std::map<std::string, std::set<std::string>> kept;
  for (const char* level : {"0", "3", "4"}) {
    std::string dir = copy_two_reservoirs(std::string("minimum_level_") + level);
    {
      std::ofstream clients(dir + "clients.txt");
      clients << "A,x,40\nB,x,30\nC,x,3\nD,x,2\nE,x,40\n";
    }
    DYNAMIC_LIST_OF_GROUP options =
        options_with({{2, "1"}, {3, dir + "clients.txt"}, {22, "1"}, {23, level}});
    IMPORT_SIMPLIFICATION_LISTS lists;
    lists.diameter_thresholds = {0.06, 0.055, 0.05, 0.025};
    NETWORK_BERNOULLI net;
    ConsoleCapture console;
    import_pipe_network(net, dir, std::nullopt, &options, std::nullopt, std::nullopt, nullptr,
                        &lists);
    for (int32_t p = 1; p <= net.pipe_count; ++p) kept[level].insert(net.pipes(p).name);
  }
  const std::set<std::string> without_class_4{"A", "B", "E"};
  const std::set<std::string> every_pipe{"A", "B", "C", "D", "E"};
  EXPECT_EQ(kept["0"], without_class_4);
  EXPECT_EQ(kept["3"], without_class_4);
  EXPECT_EQ(kept["4"], every_pipe);
}

TEST(NetworkImportOptionalSteps, SpatialSimplificationKeepsTheWholeDemandOnTheChambers) {
  // Four meters (a junction's line gives its count): one at J1, one at J2, two at J3. The diameter simplification keeps every pipe
  // (thresholds 0.04 and 0.03 up to the minimum level 3); the spatial simplification hands
  // each metered junction to its nearest junction chamber, which keeps it with its share: the
  // chambers hold the four meters, each its own junction's.
  std::string dir = copy_two_reservoirs("spatial_demand");
  fs::create_directories(dir + "Extra_data_Junctions");
  {
    std::ofstream meters(dir + "Extra_data_Junctions/ConsMeters.I");
    meters << "3\nJ1,1\nJ3,2\nJ2,1\n";
  }
  DYNAMIC_LIST_OF_GROUP options = options_with({{2, "1"}});
  IMPORT_SIMPLIFICATION_LISTS lists;
  lists.diameter_thresholds = {0.04, 0.03};
  NETWORK_BERNOULLI net;
  ConsoleCapture console;
  import_pipe_network(net, dir, std::nullopt, &options, std::nullopt, std::nullopt, nullptr,
                      &lists);
  ASSERT_NE(console.text().find("Network import operation completed successfully"),
            std::string::npos)
      << console.text();
  double demand = 0.0;
  std::map<std::string, double> held;
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = *net.chamber_slots(k);
    ASSERT_EQ(c.absorbed_node_names.size(), c.absorbed_node_shares.size()) << c.name;
    for (size_t i = 0; i < c.absorbed_node_shares.size(); ++i) {
      demand += c.absorbed_node_shares[i];
      held[c.name + "<" + c.absorbed_node_names[i]] += c.absorbed_node_shares[i];
    }
    for (int32_t j = 1; j <= c.exchange_factor.size(); ++j) demand += c.exchange_factor(j);
  }
  EXPECT_NEAR(demand, 4.0, 1e-9 * 4.0) << console.text();
  EXPECT_EQ(held, (std::map<std::string, double>{{"J1<J1", 1.0}, {"J2<J2", 1.0}, {"J3<J3", 2.0}}));
}

}  // namespace
}  // namespace nolt
