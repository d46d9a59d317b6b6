#include "network/import/import_simplification.hpp"

#include <gtest/gtest.h>

#include <cmath>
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
  // exported. The vector file has no "Length": the merging says so and joins nothing; the
  // diameter simplification keeps the fixed pipe B below every class with its WARNING. All five
  // pipes and the five chambers are built, then the exports follow.
  std::string dir = copy_two_reservoirs("optional_steps");
  DYNAMIC_LIST_OF_GROUP options = options_with({{0, "1"}, {1, "1"}, {2, "1"}});
  IMPORT_SIMPLIFICATION_LISTS lists;
  lists.vector_export_name = "kept_pipes";
  lists.node_export_name = "nodes";
  NETWORK_BERNOULLI net;
  ConsoleCapture console;
  import_pipe_network(net, dir, std::nullopt, &options, std::nullopt, std::nullopt, nullptr,
                      &lists);
  ASSERT_NE(console.text().find("Network import operation completed successfully"),
            std::string::npos)
      << console.text();
  const std::string& text = console.text();
  const size_t merge = text.find("L attribut Longueur est indisponible pour permettre fusion");
  const size_t fixed = text.find("WARNING: fixed element below every class kept to stay connected : B");
  ASSERT_NE(merge, std::string::npos) << text;
  ASSERT_NE(fixed, std::string::npos) << text;
  EXPECT_LT(merge, fixed);
  EXPECT_EQ(net.pipe_count, 5);
  EXPECT_EQ(net.plain_chamber_count, 2);
  EXPECT_EQ(net.chamber_count, 5);
  double length = 0.0;
  for (int32_t p = 1; p <= net.pipe_count; ++p) length += net.pipes(p).length;
  // 100 + 200 + 2 x 100 sqrt(2) + 100 m.
  EXPECT_NEAR(length, 400.0 + 200.0 * std::sqrt(2.0), 1e-9 * length);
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

}  // namespace
}  // namespace nolt
