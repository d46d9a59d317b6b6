#include "network/import/import_simplification.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nolt
