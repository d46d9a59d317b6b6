#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sample_routines/sample_routines_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::column;
using test::TableNetwork;

// Withdrawal patterns (negative factors) of groups Other_1 to Other_6: two tables of group 5,
// one of each other group, and a table of no group.
struct PatternFixture : TableNetwork {
  Array1<std::string> groups{6};
  PatternFixture() : TableNetwork(1, 0, 0, 24) {
    for (int32_t i = 1; i <= 6; ++i) groups(i) = "Other_" + std::to_string(i);
    for (int32_t i = 1; i <= 6; ++i) add_pattern(groups(i), 0.1 * i);
    add_pattern("Other_5  ", 0.7);
    add_pattern("Residential", 0.2);
  }
  void add_pattern(const std::string& name, double scale) {
    TABULAR_VALUES& t = add_table(name, 24, 2);
    for (int32_t h = 1; h <= 24; ++h) t.values(h, 2) = -scale * (1.0 + std::sin(0.3 * h) * 0.5);
  }
};

double day_sum(const TABULAR_VALUES& t) {
  double s = 0.0;
  for (int32_t h = 1; h <= 24; ++h) s += t.values(h, 2);
  return s;
}

TEST(DemandPerturbation, WithdrawalDaysKeepTheirSumAndTheFirstGroupsStay) {
  PatternFixture f;
  std::vector<std::vector<double>> before;
  for (const TABULAR_VALUES& t : f.tables) before.push_back(column(t, 2));
  draw_uniform_demand_sample(f.network, f.groups, {0.5, 1.5}, 7);
  for (size_t k = 0; k < f.tables.size(); ++k) {
    const std::vector<double> after = column(f.tables[k], 2);
    double sum_before = 0.0;
    for (double v : before[k]) sum_before += v;
    EXPECT_TRUE(test::close(day_sum(f.tables[k]), sum_before, 0.0, 1e-12)) << k;
    if (k < 3 || k == 7) {
      EXPECT_EQ(after, before[k]) << k;  // groups 1 to 3 and tables of no group
      continue;
    }
    EXPECT_NE(after, before[k]) << k;
    // Hours 8 to 24 share the rest of the day evenly.
    for (int32_t h = 9; h <= 24; ++h) EXPECT_EQ(after[h - 1], after[7]) << k;
    for (int32_t h = 1; h <= 7; ++h) {
      const double r = after[h - 1] / before[k][h - 1];
      EXPECT_GE(r, 0.5 - 1e-12);
      EXPECT_LT(r, 1.5 + 1e-12);
    }
  }
  // Both tables of group 5 take the same factors.
  for (int32_t h = 1; h <= 7; ++h) {
    EXPECT_TRUE(test::close(f.tables[4].values(h, 2) / (-0.5), f.tables[6].values(h, 2) / (-0.7),
                            0.0, 1e-13));
  }
}

TEST(DemandPerturbation, EdgeCasesOfGroupsAndFreeHours) {
  {  // Three groups or fewer: nothing drawn, nothing changed.
    PatternFixture f;
    Array1<std::string> three(3);
    for (int32_t i = 1; i <= 3; ++i) three(i) = f.groups(i);
    const int32_t state = minimal_standard_state();
    const std::vector<double> before = column(f.tables[4], 2);
    draw_uniform_demand_sample(f.network, three, {0.5, 1.5}, 5);
    EXPECT_EQ(minimal_standard_state(), state);
    EXPECT_EQ(column(f.tables[4], 2), before);
  }
  {  // No free hour: every pattern of groups 4 to 6 becomes flat at -|S| / 24.
    PatternFixture f;
    const double s = day_sum(f.tables[3]);
    draw_uniform_demand_sample(f.network, f.groups, {0.5, 1.5}, 0);
    EXPECT_TRUE(test::all_close(column(f.tables[3], 2), std::vector<double>(24, -std::fabs(s) / 24),
                                0.0, 1e-15));
  }
  {  // All 24 hours drawn: nothing is rebalanced and the sum changes.
    PatternFixture f;
    const std::vector<double> before = column(f.tables[3], 2);
    double sum = 0.0;
    for (double v : before) sum += v;
    draw_uniform_demand_sample(f.network, f.groups, {0.2, 0.9}, 24);
    for (int32_t h = 1; h <= 24; ++h) {
      const double r = f.tables[3].values(h, 2) / before[h - 1];
      EXPECT_GE(r, 0.2 - 1e-12);
      EXPECT_LT(r, 0.9 + 1e-12);
    }
    EXPECT_LT(std::fabs(day_sum(f.tables[3])), 0.9 * std::fabs(sum));
  }
  {  // Scaled leading hours that outweigh the day keep the table as it was.
    PatternFixture f;
    const std::vector<double> before = column(f.tables[5], 2);
    draw_uniform_demand_sample(f.network, f.groups, {30.0, 40.0}, 12);
    EXPECT_EQ(column(f.tables[5], 2), before);
  }
  {  // Two copies of the same network get different perturbations.
    PatternFixture a, b;
    draw_uniform_demand_sample(a.network, a.groups, {0.5, 1.5}, 6);
    draw_uniform_demand_sample(b.network, b.groups, {0.5, 1.5}, 6);
    EXPECT_NE(column(a.tables[3], 2), column(b.tables[3], 2));
  }
}

TEST(DemandPerturbation, FreeHoursAndShortTablesStopBeforeAnyChange) {
  for (const int32_t g : {-1, 25}) {
    PatternFixture f;
    ConsoleCapture console;
    EXPECT_THROW(draw_uniform_demand_sample(f.network, f.groups, {0.5, 1.5}, g), ProcessStop);
  }
  PatternFixture f;
  f.add_table("Other_6", 23, 2);
  const std::vector<double> before = column(f.tables[3], 2);
  ConsoleCapture console;
  EXPECT_THROW(draw_uniform_demand_sample(f.network, f.groups, {0.5, 1.5}, 4), ProcessStop);
  EXPECT_NE(console.text().find("the table Other_6 has 23 rows and 2 columns; row 24"),
            std::string::npos);
  EXPECT_EQ(column(f.tables[3], 2), before);
}

// The perturbed tables after a run from the seed state `state`.
std::vector<double> perturbed(int32_t state) {
  set_minimal_standard_state(state);
  PatternFixture f;
  draw_uniform_demand_sample(f.network, f.groups, {0.5, 1.5}, 9);
  std::vector<double> v;
  for (const TABULAR_VALUES& t : f.tables) {
    for (double x : column(t, 2)) v.push_back(x);
  }
  return v;
}

TEST(DemandPerturbation, SameSeedGivesBitIdenticalTables) {
  const std::vector<double> first = perturbed(12345);
  EXPECT_EQ(perturbed(12345), first);
  EXPECT_NE(perturbed(54321), first);
  // A second process from the same seed state: its tables come back through a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::vector<double> v = perturbed(12345);
    const auto bytes = static_cast<ssize_t>(v.size() * sizeof(double));
    _exit(write(fds[1], v.data(), static_cast<size_t>(bytes)) == bytes ? 0 : 1);
  }
  close(fds[1]);
  std::vector<double> other(first.size());
  size_t got = 0;
  auto* p = reinterpret_cast<char*>(other.data());
  while (got < other.size() * sizeof(double)) {
    const ssize_t r = read(fds[0], p + got, other.size() * sizeof(double) - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(got, first.size() * sizeof(double));
  EXPECT_EQ(std::memcmp(other.data(), first.data(), got), 0);
}

}  // namespace
}  // namespace nolt
