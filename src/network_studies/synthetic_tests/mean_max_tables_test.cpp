#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "network_studies/synthetic_tests/mean_max_tables.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A network of `reservoirs` storage chambers, then junctions J1, J2, ..., and `pipes` pipes.
void build_network(NETWORK_BERNOULLI& n, int32_t reservoirs, int32_t junctions, int32_t pipes) {
  n.allocate_network_elements(reservoirs, 0, pipes, 0, 0, 0, junctions);
  for (int32_t k = 1; k <= junctions; ++k) {
    n.chamber(reservoirs + k).name = "J" + std::to_string(k) + "   ";
  }
}

struct LINE {
  std::string name;
  double value;
};

std::vector<LINE> read_table(const fs::path& p) {
  std::istringstream in(test::read_file(p));
  std::vector<LINE> lines;
  LINE l;
  while (in >> l.name >> l.value) lines.push_back(l);
  return lines;
}

TEST(MeanMaxTables, JunctionRowsGiveMeanAndMaximumOverTheSamples) {
  const fs::path dir = test::temp_dir();
  NETWORK_BERNOULLI n;
  build_network(n, 2, 3, 4);
  const int32_t samples = 5;
  Array2<double> results(4 + 3, samples);
  for (int32_t r = 1; r <= 7; ++r) {
    for (int32_t s = 1; s <= samples; ++s) results(r, s) = 0.37 * r * s - 1.1 * s * s + 0.05 * r;
  }
  for (int32_t s = 1; s <= samples; ++s) results(7, s) = -1.0 - s;  // all negative
  fs::create_directories(dir / "out");
  write_mean_and_max_tables(n, results, samples, " 'out'\t");
  const auto means = read_table(dir / "out" / "Mean_Results_5_5.txt");
  const auto maxima = read_table(dir / "out" / "Max_Results_5_5.txt");
  ASSERT_EQ(means.size(), 3u);
  ASSERT_EQ(maxima.size(), 3u);
  for (int32_t k = 1; k <= 3; ++k) {
    double sum = 0.0;
    double largest = -INFINITY;
    for (int32_t s = 1; s <= samples; ++s) {
      sum += results(4 + k, s);
      largest = std::max(largest, results(4 + k, s));
    }
    EXPECT_EQ(means[k - 1].name, "J" + std::to_string(k));
    EXPECT_TRUE(test::close(means[k - 1].value, sum / samples, 0.0, 1e-14));
    EXPECT_EQ(maxima[k - 1].value, largest);
  }
  EXPECT_TRUE(test::close(means[2].value, -4.0, 0.0, 1e-14));
  // Values that all lie below 0 keep their own largest value, not a 0 that no sample gave.
  EXPECT_EQ(maxima[2].value, -2.0);
}

TEST(MeanMaxTables, EdgeCases) {
  const fs::path dir = test::temp_dir();
  {  // No junctions: two empty files, named by the entries and the samples.
    NETWORK_BERNOULLI n;
    build_network(n, 2, 0, 1);
    write_mean_and_max_tables(n, Array2<double>(1, 3), 3, "");
    EXPECT_TRUE(fs::exists(dir / "Mean_Results_2_3.txt"));
    EXPECT_EQ(test::read_file(dir / "Mean_Results_2_3.txt"), "");
    EXPECT_EQ(test::read_file(dir / "Max_Results_2_3.txt"), "");
  }
  {  // No samples: every junction at 0 in both files.
    NETWORK_BERNOULLI n;
    build_network(n, 1, 2, 0);
    write_mean_and_max_tables(n, Array2<double>(), 0, "");
    for (const char* f : {"Mean_Results_3_0.txt", "Max_Results_3_0.txt"}) {
      const auto lines = read_table(dir / f);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0].value, 0.0);
      EXPECT_EQ(lines[1].value, 0.0);
    }
  }
  {  // A matrix of the 2 samples that solved out of 3: the means and maxima of those 2, in the
     // files named after the 3 samples of the test.
    NETWORK_BERNOULLI n;
    build_network(n, 1, 1, 1);
    Array2<double> solved(2, 2);
    solved(2, 1) = 4.0;
    solved(2, 2) = 6.0;
    write_mean_and_max_tables(n, solved, 2, "", 3);
    EXPECT_FALSE(fs::exists(dir / "Mean_Results_2_2.txt"));
    const auto means = read_table(dir / "Mean_Results_2_3.txt");
    const auto maxima = read_table(dir / "Max_Results_2_3.txt");
    ASSERT_EQ(means.size(), 1u);
    ASSERT_EQ(maxima.size(), 1u);
    EXPECT_EQ(means[0].value, 5.0);
    EXPECT_EQ(maxima[0].value, 6.0);
  }
  {  // A matrix too small for the junctions stops before any file is written.
    NETWORK_BERNOULLI n;
    build_network(n, 1, 2, 3);
    EXPECT_THROW(write_mean_and_max_tables(n, Array2<double>(4, 2), 2, ""), ProcessStop);
    EXPECT_FALSE(fs::exists(dir / "Mean_Results_3_2.txt"));
    // A folder that does not exist stops too.
    EXPECT_THROW(write_mean_and_max_tables(n, Array2<double>(5, 2), 2, "absent"), ProcessStop);
  }
  {  // A quoted folder with a trailing tab, or one already ending with either separator, is the
     // same folder: the tables land inside it, never beside it under a joined name.
    NETWORK_BERNOULLI n;
    build_network(n, 1, 1, 1);
    Array2<double> r(2, 1);
    r(2, 1) = 7.0;
    for (const char* folder : {"\"out\"\t", "'out'", "out/", "out\\"}) {
      fs::remove_all(dir / "out");
      fs::create_directory(dir / "out");
      write_mean_and_max_tables(n, r, 1, folder);
      EXPECT_EQ(read_table(dir / "out" / "Mean_Results_2_1.txt").at(0).value, 7.0) << folder;
      EXPECT_EQ(read_table(dir / "out" / "Max_Results_2_1.txt").at(0).value, 7.0) << folder;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2)
          << folder;
    }
  }
}

}  // namespace
}  // namespace nolt
