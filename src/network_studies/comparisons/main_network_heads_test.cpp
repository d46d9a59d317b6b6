#include "network_studies/comparisons/main_network_heads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/comparisons/comparison_fixture.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

void write_heads(const std::string& file, const std::vector<std::pair<double, double>>& rows) {
  std::string text;
  for (const auto& [a, b] : rows) text += list_directed_double(a) + list_directed_double(b) + "\n";
  test::write_file(file, text);
}

std::vector<double> numbers_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

TEST(MainNetworkHeads, FileNames) {
  EXPECT_EQ(head_value_file_name("Net", 6, 0, 100), "Net/Head_Value_6_0_100.txt");
  EXPECT_EQ(head_value_file_name("Net\\", -12345678, 3, 7), "Net\\Head_Value_-12345678_3_7.txt");
  EXPECT_EQ(head_value_file_name("N", -2147483647, 1, 100), "N/Head_Value_-214748364_1_100.txt");
}

// Main network 2 (the network type 2) and, at position 2 of the submitted list, identifier 6:
// every file carries "_6_0_100". The first submitted network, Sub_4, holds the main network's
// values (all differences 0); the second differs by 1 to 5 in its first values and by 0.5 to
// 2.5 in its second ones, and its bound file holds the five group starts and the largest value
// of each.
TEST(MainNetworkHeads, DifferencesReachTheErrorBoundTables) {
  for (const char* f : {"DischHigh_Option", "Sub_4", "DischEucl_Option_Steady"}) {
    test::copy_fixture_network(f);
  }
  const std::vector<std::pair<double, double>> main = {
      {30.0, 1.0}, {20.0, 2.0}, {25.0, 0.5}, {24.0, 0.25}, {23.0, 0.125}};
  write_heads("DischHigh_Option/Head_Value_6_0_100.txt", main);
  write_heads("Sub_4/Head_Value_6_0_100.txt", main);
  std::vector<std::pair<double, double>> other;
  for (size_t k = 0; k < main.size(); ++k) {
    const double d = static_cast<double>(5 - k);
    other.emplace_back(main[k].first - d, main[k].second + 0.5 * d);
  }
  write_heads("DischEucl_Option_Steady/Head_Value_6_0_100.txt", other);
  DYNAMIC_LIST_OF_GROUP p = test::general_group_of({{"Main network", "2"},
                                                    {"Suffix name network", "Sub_"},
                                                    {"Number submitted networks", "2"},
                                                    {"Name of network n1", "-4"},
                                                    {"Name of network n2", "6"}});
  {
    ConsoleCapture quiet;
    compare_head_values_with_main_network(p);
  }
  EXPECT_EQ(numbers_of(test::read_file("Sub_4/Bound_Groups_Rel_-4_100.txt")),
            std::vector<double>(12, 0.0));
  EXPECT_EQ(numbers_of(test::read_file("DischEucl_Option_Steady/Bound_Groups_Rel_6_100.txt")),
            (std::vector<double>{1, 2, 3, 4, 5, 5, 0.5, 1, 1.5, 2, 2.5, 2.5}));
}

TEST(MainNetworkHeads, StopsNamingKeyAndValue) {
  for (const char* f : {"DischHigh_Option", "Sub_4"}) test::copy_fixture_network(f);
  write_heads("DischHigh_Option/Head_Value_6_0_100.txt", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
  write_heads("Sub_4/Head_Value_6_0_100.txt", {{1, 1}, {2, 2}});
  test::expect_stops(
      "General",
      {{{}, "The key \"Main network\" is 4, not a position of the 3 submitted networks"},
       {{{"Main network", "2"},
         {"Number submitted networks", "2"},
         {"Name of network n1", "0"},
         {"Name of network n2", "6"}},
        "The key \"Name of network n1\" is 0: a non-positive identifier needs a \"Suffix name "
        "network\" other than X"},
       {{{"Main network", "2"},
         {"Number submitted networks", "2"},
         {"Name of network n1", "-4"},
         {"Name of network n2", "6"},
         {"Suffix name network", "Sub_"}},
        "The head value file Sub_4/Head_Value_6_0_100.txt holds 2 records for 5 chambers"},
       {{{"Main network", "4"}, {"Number submitted networks", "4"}},
        "The network type 4 of \"Main network\" has no network folder"}},
      [](DYNAMIC_LIST_OF_GROUP& p) { compare_head_values_with_main_network(p); });
}

}  // namespace
}  // namespace nolt
