// Quintile groups and bounds of per-element statistics, their bound file and the node export
// read back by ogrinfo (GDAL).
#include "network_studies/synthetic_tests/error_groups.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

Array1<double> values_of(const std::vector<double>& v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int64_t>(i) + 1) = v[i];
  return a;
}

TEST(QuantileGroups, GroupsAndBoundsByAscendingPosition) {
  struct Case {
    std::vector<double> values;
    std::vector<int32_t> groups;  // by position before the sort
    std::vector<double> bounds;
  };
  // Worked by hand: positions up to trunc(0.2 n) are group 1, up to trunc(0.4 n) group 2, ...
  // and a position that opens a group gives its bound; unreached groups repeat the last bound.
  const std::vector<Case> cases = {
      {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {5, 5, 4, 4, 3, 3, 2, 2, 1, 1}, {1, 3, 5, 7, 9, 10}},
      // n = 7: truncations 1, 2, 4, 5, 7.
      {{3, 1, 7, 5, 2, 6, 4}, {3, 1, 5, 4, 2, 5, 3}, {1, 2, 3, 5, 6, 7}},
      // n = 1: position 1 exceeds trunc(0.2) = 0, so group 2; groups 3 to 5 are not reached.
      {{4.5}, {2}, {4.5, 4.5, 4.5, 4.5, 4.5, 4.5}},
      // Quintiles of a 10-value table given out of order.
      {{0.3, 2.5, 0.1, 9.0, 4.0, 1.1, 0.7, 6.2, 3.3, 5.5},
       {1, 3, 1, 5, 4, 2, 2, 5, 3, 4},
       {0.1, 0.7, 2.5, 4.0, 6.2, 9.0}},
  };
  Array1<double> fractions = values_of({0.2, 0.4, 0.6, 0.8, 1.0});
  for (const Case& c : cases) {
    Array1<double> v = values_of(c.values);
    Array1<int32_t> groups;
    Array1<double> bounds;
    const auto n = static_cast<int32_t>(c.values.size());
    classify_into_quantile_groups(n, v, groups, bounds, fractions);
    ASSERT_EQ(groups.size(), n);
    ASSERT_EQ(bounds.size(), 6);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(groups(i), c.groups[i - 1]) << "n " << n << " " << i;
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(bounds(k), c.bounds[k - 1]) << "n " << n << " " << k;
    for (int32_t i = 2; i <= n; ++i) EXPECT_LE(v(i - 1), v(i));  // sorted in place
  }
}

std::string ogrinfo(const std::string& shapefile) {
  std::string out;
  EXPECT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", shapefile}, out), 0) << out;
  return out;
}

std::vector<std::string> field_values(const std::string& listing, const std::string& name) {
  std::vector<std::string> out;
  const std::regex line("\\n  " + name + " \\([A-Za-z0-9]+\\) = ([^\\n]*)");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), line);
       it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(GroupErrorBounds, BoundFileAndNodeExportByStrategy) {
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 5, {{'P', 1, 2, 1.0}, {'P', 2, 3, 1.0}, {'P', 3, 4, 1.0},
                                     {'P', 4, 5, 1.0}});
  for (int32_t k = 1; k <= 5; ++k) {
    net.chamber(k).name = "N" + std::to_string(k);
    net.chamber(k).position = VERTEX{10.0 * k, 0.0, 0.0};
  }
  net.directory = "net/";
  std::filesystem::create_directories("net");
  Array1<int32_t> codes(2);
  codes(1) = 9;
  codes(2) = 4;
  // Means 5 4 3 2 1 and deviations 1 3 5 2 4: with n = 5 every position is a group.
  Array1<double> mean = values_of({5, 4, 3, 2, 1}), dev = values_of({1, 3, 5, 2, 4});
  write_group_error_bounds(net, "net/", 2, 100, 5, mean, dev, codes, 2, 1);
  std::string bounds;
  for (double b : {1, 2, 3, 4, 5, 5, 1, 2, 3, 4, 5, 5}) bounds += list_directed_double(b) + "\n";
  EXPECT_EQ(test::read_file("net/Bound_Groups_Val_4_100_1.txt"), bounds);
  EXPECT_EQ(mean(1), 1.0);  // the caller's arrays come back sorted
  EXPECT_EQ(dev(5), 5.0);
  const std::string out = ogrinfo("net/Error_Groups_Val4_2_1.txt.shp");
  EXPECT_EQ(field_values(out, "Mean_Err"), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_EQ(field_values(out, "STD_Err"), (std::vector<std::string>{"1", "3", "5", "2", "4"}));

  // The export name keeps its ".txt" and the shapefile adds its own extensions. Strategy 0
  // names the relative forms; without a kind the names end at the second number.
  Array1<double> a = values_of({1, 2, 3, 4, 5}), b = values_of({1, 2, 3, 4, 5});
  write_group_error_bounds(net, "net/", 1, 7, 5, a, b, codes, 0);
  EXPECT_TRUE(std::filesystem::exists("net/Bound_Groups_Rel_9_7.txt"));
  EXPECT_TRUE(std::filesystem::exists("net/Error_Groups_Rel9_0.txt.shp"));
}

}  // namespace
}  // namespace nolt
