// The large synthetic network test: its settings and store names, and the parallel sample
// loop on a tree of Hazen-Williams pipes fed by three fixed-level reservoirs, whose junction
// heads are checked against the exact expectation of the head loss under uniform demand
// factors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "network/connections/connections.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"
#include "network_studies/synthetic_tests/big_network_parameters.hpp"
#include "network_studies/synthetic_tests/big_network_fixture.hpp"
#include "network_studies/synthetic_tests/big_network_sample_loop.hpp"
#include "network_studies/synthetic_tests/big_network_stores.hpp"
#include "network_studies/synthetic_tests/big_network_test.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "numerics/statistics/sample.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// ---- Settings and store names ----

TEST(SyntheticMonteCarloStores, EmptyGeneralGroupGivesTheDefaults) {
  DYNAMIC_LIST_OF_GROUP params;
  params.init_parameter_groups();
  params.add_group("General");
  const BIG_NETWORK_TEST_PARAMETERS s = read_big_network_test_parameters(params);
  EXPECT_EQ(s.evaluate_comparison, 1);
  EXPECT_EQ(s.linear_solver, "ma27");
  EXPECT_EQ(s.first_simulation, 1);
  EXPECT_EQ(s.text_or_binary, 1);
  EXPECT_EQ(s.special_variable_position, 6);
  EXPECT_EQ(s.export_strategy, -1);
  EXPECT_EQ(s.export_directory, "E:\\");
  EXPECT_EQ(s.special_export_folder, "X");
  EXPECT_EQ(s.export_special_chambers, 0);
  EXPECT_EQ(s.verified_chamber_name, "");
  EXPECT_DOUBLE_EQ(s.moment_order, 2.0);
  EXPECT_EQ(s.saved_simulation_gap, 1);
  EXPECT_FALSE(s.special_export);
  BIG_NETWORK_TEST_PARAMETERS d = s;
  read_day_evaluation_parameter(params, d);
  EXPECT_TRUE(d.day_evaluation);
}

TEST(SyntheticMonteCarloStores, SpecialExportOnlyForOne) {
  for (const auto& [value, expected] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}}) {
    DYNAMIC_LIST_OF_GROUP params;
    params.init_parameter_groups();
    params.add_group("General");
    params.add_integer_parameter(value, "Export special chambers");
    params.add_integer_parameter(5, "Saved simulation?");
    params.add_integer_parameter(3, "Gap between each saved simulation ");
    const BIG_NETWORK_TEST_PARAMETERS s = read_big_network_test_parameters(params);
    EXPECT_EQ(s.special_export, expected) << value;
    EXPECT_EQ(s.saved_simulation, 5);
    // The key's text keeps its trailing blank.
    EXPECT_EQ(s.saved_simulation_gap, 3);
  }
}

TEST(SyntheticMonteCarloStores, VariantNamesOfTheTable) {
  const std::pair<int32_t, std::string> cases[] = {
      {1, "Euclidian_Option"},
      {4, "Brindel_Original"},
      {11, "Brindel_Original_Alter"},
      {23, "Brin_Orig"},
      {88, "Brin_PrePro_Extreme_Value_3000_2000_7500_2000"},
      {128, "Extr_Th_Rem_1000Alt"},
      {120, "Extr_Th_Rem_1000"},
      {153, "Extr_Th_Rem_200_50"},
      {170, "Extr_Th_Rem_200_50New"},
      {173, "Extr_Th_Rem_200_50FreeEnds"},
      {174, "Extr_Th_Rem_20_50FreeEnds"},
      {167, "Extr_Th_Rem_200_T45"},
      {24, ""}, {56, ""}, {164, ""}, {169, ""}, {0, ""}, {-3, ""}, {175, ""}};
  for (const auto& [code, name] : cases) EXPECT_EQ(list_extraction_names(code), name) << code;
}

TEST(SyntheticMonteCarloStores, MemoryFolderAndResultFileNames) {
  const auto full = network_memory_folders("Brindel_Original_Alter", 3, true);
  EXPECT_EQ(full[0], "Brindel_Original_AlterMemory_Directory\\Alter_3_");
  EXPECT_EQ(full[1], "Brindel_Original_AlterMemory_Directory_Pipe\\Alter_3_");
  EXPECT_EQ(full[2], "Brindel_Original_AlterMemory_Directory_Exch\\Alter_3_");
  EXPECT_EQ(full[3], "Brindel_Original_AlterMem_Dir_Prev_Chmbrs\\Alter_3_");
  const auto sets = network_memory_folders("Brindel_Original_Alter", 3, false);
  EXPECT_EQ(sets[0], "Brindel_Original_AlterMemory_Directory\\_3_");
  EXPECT_EQ(spill_file_name("root\\Memory_Directory\\", 12), "root\\Memory_Directory\\swap_12.bin");
  EXPECT_EQ(comparison_file_name("Brindel_Original", 4, 1, 1600, 25),
            "Brindel_Original\\Rough_Head_Compare_4_1_1600_25.txt");
  EXPECT_EQ(comparison_file_name("Brindel_Original\\", 4, 0, 10, 3),
            "Brindel_Original\\Rough_Head_Compare_4_0_10_3.txt");
  EXPECT_EQ(original_network_result_table_name(2, 500), "Brindel_Original\\Orig_Net_Res_2_500.txt");
}

// ---- Bookkeeping ----

TEST(SyntheticMonteCarloStores, SampleOrderFileOrOneToN) {
  test::WORKING_FOLDER dir("mc_order");
  fs::create_directories("Memory_Directory");
  for (int i = 1; i <= 2; ++i) std::ofstream("Memory_Directory/Save_Res_" + std::to_string(i) + ".txt") << "1\n";
  std::array<std::string, 4> folders;
  Array1<int32_t> order, chambers, pipes, storages;
  open_simulation_order_files("", {1, 0, 0, 0}, order, folders, 4, 2, 0, 0, chambers, pipes,
                              storages, "read");
  EXPECT_EQ(std::vector<int32_t>(order.begin(), order.end()), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(folders[0], "Memory_Directory\\");
  EXPECT_EQ(folders[3], "Mem_Dir_Prev_Chmbrs\\");
  ASSERT_EQ(chambers.size(), 2);
  EXPECT_NE(chambers(1), 0);
  for (int32_t u : chambers) close_unit(u);
  std::ofstream("OrderSimul_4.txt") << "3 1\n4\n2\n";
  open_simulation_order_files("", {0, 0, 0, 0}, order, folders, 4, 2, 0, 0, chambers, pipes,
                              storages, "read");
  EXPECT_EQ(std::vector<int32_t>(order.begin(), order.end()), (std::vector<int32_t>{3, 1, 4, 2}));
  // A number outside 1..n would index past the per-sample tables.
  std::ofstream("OrderSimul_3.txt") << "1 5 2\n";
  ConsoleCapture quiet;
  EXPECT_THROW(read_simulation_order("OrderSimul_3.txt", 3, order), ProcessStop);
  std::ofstream("OrderSimul_5.txt") << "1 2\n";
  EXPECT_THROW(read_simulation_order("OrderSimul_5.txt", 5, order), ProcessStop);
}

TEST(SyntheticMonteCarloStores, MissingExportDirectoryStops) {
  test::WORKING_FOLDER dir("mc_export");
  NETWORK_BERNOULLI net;
  SIMULATION_BOOKKEEPING b;
  ConsoleCapture quiet;
  EXPECT_THROW(prepare_simulation_bookkeeping(net, "E:\\", {1, 0, 0, 0}, b, 4, 0, 1, "write"),
               ProcessStop);
}

// ---- The network of the sample loop ----

// Reservoirs "Orlhain" (60 m), "Brindel" (55 m), "Vossdal" (50 m) of fixed level. Orlhain
// feeds J1, which feeds J2 and J3; Brindel feeds J4; Vossdal feeds J5. Hazen-Williams pipes.
struct TREE {
  test::NETWORK_CASE c;
  std::vector<double> demand{0.004, 0.003, 0.002, 0.005, 0.006};  // q0 of J1..J5, m3/s
  TREE() {
    c.stores = {{0.0, 60.0, 1e4, 100.0, true}, {0.0, 55.0, 1e4, 100.0, true},
                {0.0, 50.0, 1e4, 100.0, true}};
    for (double q : demand) c.junctions.push_back({0.0, q, 45.0});
    c.links = {{1, 4, 0.15, 800.0, 110.0, 8, 0.009}, {4, 5, 0.10, 500.0, 120.0, 8, 0.003},
               {4, 6, 0.08, 400.0, 130.0, 8, 0.002}, {2, 7, 0.10, 600.0, 100.0, 8, 0.005},
               {3, 8, 0.12, 700.0, 140.0, 8, 0.006}};
    c.periods = 24;
    c.time_step = 3600.0;
  }
  // r of pipe p in h = r Q^1.852 (m, m3/s).
  double r(int32_t p) const {
    const auto& l = c.links[static_cast<size_t>(p - 1)];
    return 10.67 * l.length / (std::pow(l.roughness, 1.852) * std::pow(l.diameter, 4.8704));
  }
};

struct COPIES : test::BIG_NETWORK_COPIES {
  const TREE tree;
  COPIES(int32_t threads, int32_t samples, double a, double b, int32_t seed, bool day_evaluation)
      : BIG_NETWORK_COPIES(TREE().c, threads, samples, a, b, seed, day_evaluation) {}
};

// E[f^p] for f uniform on [a, b].
double uniform_moment(double a, double b, double p) {
  return (std::pow(b, p + 1.0) - std::pow(a, p + 1.0)) / ((p + 1.0) * (b - a));
}

// Junction J4 (slot 7) is fed by Brindel through pipe 4 alone and draws f q0: its head is
// H - r (f q0)^1.852.
struct EXPECTATION {
  double mean, sigma;
};
EXPECTATION j4_expectation(const COPIES& c, double a, double b) {
  const double r = c.tree.r(4), q0 = c.tree.demand[3];
  const double k = r * std::pow(q0, 1.852);
  const double m1 = uniform_moment(a, b, 1.852), m2 = uniform_moment(a, b, 3.704);
  return {c.reservoir_head(2) - k * m1, k * std::sqrt(m2 - m1 * m1)};
}

double sample_mean(const Array2<double>& table, int32_t column) {
  double sum = 0.0;
  for (int32_t s = 1; s <= table.size(1); ++s) sum += table(s, column);
  return sum / table.size(1);
}

TEST(SyntheticMonteCarloConvergence, JunctionHeadsFollowTheHeadLossOfEachSample) {
  // Each sample's stored head at J4 is H - r (f_s q0)^1.852 for its own factor f_s.
  const double a = 1.0, b = 2.0;
  COPIES c(2, 6, a, b, 7, false);
  c.run();
  const double r = c.tree.r(4), q0 = c.tree.demand[3];
  for (int32_t s = 1; s <= 6; ++s) {
    const double f = c.value_lists(1).values(s);
    const double expected = c.reservoir_head(2) - r * std::pow(f * q0, 1.852);
    EXPECT_TRUE(test::close(c.mean(s, 7), expected, 1e-4, 0.0)) << s << " " << c.mean(s, 7)
                                                                 << " " << expected;
    // A steady day: no spread over the hours.
    EXPECT_LT(c.deviation(s, 7), 1e-6) << s;
    // Pipe 4 (column chambers + 4) carries the junction's demand.
    EXPECT_TRUE(test::close(std::fabs(c.mean(s, 8 + 4)), f * q0, 1e-7, 1e-5)) << s;
    EXPECT_EQ(c.loop.sample_status(s), 1);
  }
}

// A junction's exchange table whose rows 2 .. N repeat row 1 (a third column of -1) holds
// row 1's value on every such row once a sample is solved.
TEST(SyntheticMonteCarloConvergence, RepeatedExchangeRowsAreFilledAfterEachSample) {
  COPIES c(1, 1, 1.0, 2.0, 7, false);
  NETWORK_BERNOULLI& w = *c.loop.copies(1);
  const int32_t steps = w.used_step_count;
  ASSERT_GE(steps, 2);
  TABULAR_VALUES table;
  table.name = "Repeats";
  table.allocate_tabular_values(steps, 3);
  for (int32_t r = 1; r <= steps; ++r) {
    table.values(r, 1) = (r - 1) * w.time_step;
    table.values(r, 2) = 1e-7 * r;  // m3/s, small beside the junctions' demands
    table.values(r, 3) = r == 1 ? 1.0 : -1.0;
  }
  test::give_network_one_exchange(w, table);
  CHAMBER& junction = w.chamber(w.chamber_count);
  connect_chamber_exchanges(w, junction, table);
  junction.exchange_factor(junction.exchange_factor.size()) = 1.0;
  c.run();
  for (int32_t r = 2; r <= steps; ++r) EXPECT_EQ(table.values(r, 2), 1e-7) << "row " << r;
}

TEST(SyntheticMonteCarloConvergence, SampleMeanConvergesAtOneOverRootN) {
  const double a = 1.0, b = 2.0;
  for (int32_t n : {100, 400, 1600}) {
    COPIES c(4, n, a, b, 11, false);
    c.run();
    const EXPECTATION e = j4_expectation(c, a, b);
    const double m = sample_mean(c.mean, 7);
    EXPECT_LE(std::fabs(m - e.mean), 4.0 * e.sigma / std::sqrt(double(n)))
        << n << " " << m << " " << e.mean;
  }
  double rms_100 = 0.0, rms_1600 = 0.0;
  // Seeds that are small multiples of each other start streams that are multiples of one
  // another (one congruential generator): the eight seeds are spread apart.
  for (int32_t seed = 1; seed <= 8; ++seed) {
    for (int32_t n : {100, 1600}) {
      COPIES c(4, n, a, b, 20261 + 7919 * seed, false);
      c.run();
      const double err = sample_mean(c.mean, 7) - j4_expectation(c, a, b).mean;
      (n == 100 ? rms_100 : rms_1600) += err * err / 8.0;
    }
  }
  const double ratio = std::sqrt(rms_100 / rms_1600);
  EXPECT_GE(ratio, 2.5) << ratio;
  EXPECT_LE(ratio, 6.5) << ratio;
}

// The optimiser path ("New Raphson methodology" 0): each sample's day as one program of 24
// hourly steps over the three separate trees, whose reservoirs' heads the program holds. Its
// stored day statistics are the Newton run's, within the solvers' tolerances; 5 samples on 2
// threads solve problems linked to the other thread's copy from the second position on.
TEST(SyntheticMonteCarloConvergence, OptimiserPathStoresTheNewtonPathsDayStatistics) {
  // The problem list is the process's one: each set of copies registers its problems when the
  // previous set has run.
  COPIES newton(2, 5, 1.0, 2.0, 7, false);
  newton.run();
  COPIES program(2, 5, 1.0, 2.0, 7, false);
  program.loop.newton_raphson = 0;
  program.run();
  const int32_t chambers = newton.loop.copies(1)->chamber_count;
  ASSERT_EQ(program.mean.size(2), newton.mean.size(2));
  for (int32_t s = 1; s <= 5; ++s) {
    EXPECT_EQ(program.loop.sample_status(s), 1) << s;
    for (int32_t k = 1; k <= newton.mean.size(2); ++k) {
      // Heads in m, then discharges in m3/s.
      const double tolerance = k <= chambers ? 1e-6 : 1e-9;
      EXPECT_TRUE(test::close(program.mean(s, k), newton.mean(s, k), tolerance, 0.0))
          << s << " " << k << " " << program.mean(s, k) - newton.mean(s, k);
      // Every hour of the day has its own solved row: no spread over a steady day.
      EXPECT_LT(program.deviation(s, k), tolerance) << s << " " << k;
    }
  }
}

// The optimiser path with day evaluation solves the day hour by hour, one-step programs one
// after another from the start of the day: with demands that change every hour, each sample's
// day statistics are the Newton run's. A single one-step program would solve the first hour
// only and leave the 23 others at their start values.
TEST(SyntheticMonteCarloConvergence, DayEvaluationOptimiserSolvesEveryHour) {
  TREE tree;
  for (auto& j : tree.c.junctions) j.pattern = {0.6, 0.8, 1.0, 1.3, 1.1, 0.9, 0.7, 1.4};
  test::BIG_NETWORK_COPIES newton(tree.c, 2, 5, 1.0, 2.0, 7, true);
  newton.run();
  test::BIG_NETWORK_COPIES program(tree.c, 2, 5, 1.0, 2.0, 7, true);
  program.loop.newton_raphson = 0;
  program.run();
  const int32_t chambers = newton.loop.copies(1)->chamber_count;
  for (int32_t s = 1; s <= 5; ++s) {
    EXPECT_EQ(program.loop.sample_status(s), 1) << s;
    // J4 follows the hourly demands: its day has a spread.
    EXPECT_GT(newton.deviation(s, 7), 0.1) << s;
    for (int32_t k = 1; k <= newton.mean.size(2); ++k) {
      const double tolerance = k <= chambers ? 1e-6 : 1e-9;  // m, then m3/s
      EXPECT_TRUE(test::close(program.mean(s, k), newton.mean(s, k), tolerance, 0.0))
          << s << " " << k << " " << program.mean(s, k) - newton.mean(s, k);
      EXPECT_TRUE(test::close(program.deviation(s, k), newton.deviation(s, k), tolerance, 0.0))
          << s << " " << k << " " << program.deviation(s, k) - newton.deviation(s, k);
    }
  }
}

// With reservoirs that empty over the day, each path's record after the one-step carry-over is
// the same: the volumes of the rotated day and the start volume of its first step, which is
// the volume at the end of the day's first hour (element t of the start volumes is the start
// of step t on both paths), not the volume the day started from.
TEST(SyntheticMonteCarloConvergence, DayEvaluationPathsCarryTheSameStartVolumes) {
  TREE tree;
  for (auto& store : tree.c.stores) store.fixed = false;
  for (auto& j : tree.c.junctions) j.pattern = {0.6, 0.8, 1.0, 1.3, 1.1, 0.9, 0.7, 1.4};
  test::BIG_NETWORK_COPIES newton(tree.c, 1, 2, 1.0, 2.0, 7, true);
  newton.run();
  test::BIG_NETWORK_COPIES program(tree.c, 1, 2, 1.0, 2.0, 7, true);
  program.loop.newton_raphson = 0;
  program.run();
  NETWORK_BERNOULLI& a = *newton.loop.copies(1);
  NETWORK_BERNOULLI& b = *program.loop.copies(1);
  ASSERT_EQ(b.used_step_count, a.used_step_count);
  const int32_t u = a.used_step_count;
  for (int32_t k = 1; k <= 3; ++k) {
    const CHAMBER& n = a.chamber(k);
    const CHAMBER& p = b.chamber(k);
    ASSERT_EQ(p.volume_start.size(), n.volume_start.size()) << k;
    // The reservoir gave water: the start of the next day is not the start of this one.
    EXPECT_LT(n.volume_start(1), newton.loop.initial_volumes(k, 2) - 1.0) << k;
    // The first hour's end, now the rotated day's last row.
    EXPECT_EQ(n.volume_start(1), n.volume(u)) << k;
    for (int32_t t = 1; t <= u; ++t) {
      // m3 on volumes of 5e5 to 6e5 m3: the solvers' head agreement times the area.
      EXPECT_TRUE(test::close(p.volume(t), n.volume(t), 1e-4, 0.0)) << k << " " << t;
      EXPECT_TRUE(test::close(p.volume_start(t), n.volume_start(t), 1e-4, 0.0))
          << k << " " << t << " " << p.volume_start(t) - n.volume_start(t);
    }
  }
}

// Row k of the storage volumes goes to the storage chamber named by storage name k, wherever
// it stands among the storage chambers; a name that no chamber bears sets nothing, and the
// sample's own column is taken.
TEST(SyntheticMonteCarloStores, StorageVolumesGoToTheChamberOfTheirName) {
  COPIES c(1, 2, 1.0, 2.0, 7, false);
  NETWORK_BERNOULLI& w = *c.loop.copies(1);
  const double brindel = w.chamber(2).volume_start(1);
  c.loop.storage_names = {"Vossdal", "Nowhere", "Orlhain"};
  for (int32_t s = 1; s <= 2; ++s) {
    for (int32_t k = 1; k <= 3; ++k) c.loop.initial_volumes(k, s) = 1000.0 * k + 10.0 * s;
  }
  c.run();
  ASSERT_EQ(c.loop.sample_status(2), 1);
  EXPECT_EQ(w.chamber(3).volume_start(1), 1020.0);  // Vossdal: row 1, sample 2
  EXPECT_EQ(w.chamber(1).volume_start(1), 3020.0);  // Orlhain: row 3
  EXPECT_EQ(w.chamber(2).volume_start(1), brindel);
}

// ---- Threads ----

TEST(SyntheticMonteCarloThreads, OneAndFourThreadsGiveTheSameStatistics) {
  for (bool day_evaluation : {false, true}) {
    COPIES one(1, 40, 1.0, 2.0, 5, day_evaluation);
    COPIES four(4, 40, 1.0, 2.0, 5, day_evaluation);
    one.run();
    four.run();
    for (int32_t s = 1; s <= 40; ++s) {
      for (int32_t k = 1; k <= one.mean.size(2); ++k) {
        if (!day_evaluation) {
          EXPECT_EQ(one.mean(s, k), four.mean(s, k)) << s << " " << k;
          EXPECT_EQ(one.deviation(s, k), four.deviation(s, k)) << s << " " << k;
        } else if (k <= 8) {
          EXPECT_TRUE(test::close(one.mean(s, k), four.mean(s, k), 1e-6, 0.0)) << s << " " << k;
        }
      }
    }
  }
}

TEST(SyntheticMonteCarloThreads, PositionsNotAMultipleOfTheThreadsEndWithoutDeadlock) {
  COPIES c(4, 103, 1.0, 2.0, 3, true);
  c.run();
  for (int32_t s = 1; s <= 103; ++s) EXPECT_EQ(c.loop.sample_status(s), 1) << s;
  // A first sample past the last runs nothing.
  COPIES none(2, 5, 1.0, 2.0, 3, false);
  none.loop.first_sample = 6;
  none.run();
  for (int32_t s = 1; s <= 5; ++s) EXPECT_EQ(none.loop.sample_status(s), 0);
  // Samples from the third on: the first two stay unsolved.
  COPIES later(3, 7, 1.0, 2.0, 3, false);
  later.loop.first_sample = 3;
  later.run();
  for (int32_t s = 1; s <= 7; ++s) EXPECT_EQ(later.loop.sample_status(s), s >= 3 ? 1 : 0) << s;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// ---- The driver's set evaluation ----

struct SET_EVALUATION {
  DYNAMIC_LIST_OF_GROUP params;
  Array1<int32_t> set_sizes{1}, codes{1};
  Array1<DYNAMIC_LIST_OF_DOUBLE> value_lists;
  std::array<std::string, 2> pattern_files{"X", "X"};
  Array3<double> loop_setting;
  Array1<std::string> chamber_names{2}, pipe_names;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT chamber_shared, pipe_shared;
  Array1<double> storage_values;
  std::string root = "stored\\", values_file = "X";
  bool compose = false;
  SET_EVALUATION() {
    params.init_parameter_groups();
    params.add_group("General");
    set_sizes(1) = 10;
    codes(1) = 4;
  }
  void run(const STORE_FLAGS& flags, const std::array<int32_t, 3>& counts) {
    test_mc_big_synthetic_network(params, 3, set_sizes, 100, 100, true, value_lists, pattern_files,
                                  loop_setting, chamber_names, pipe_names, 1, codes, chamber_shared,
                                  storage_values, pipe_shared, 1, 4, 1, root, compose, counts,
                                  flags, values_file, 1);
  }
};

TEST(SyntheticMonteCarloStores, SetEvaluationReopensTheChamberSpillFiles) {
  test::WORKING_FOLDER dir("mc_sets");
  ConsoleCapture console;
  SET_EVALUATION e;
  // No store flag of 1: nothing is opened and no combination is called.
  EXPECT_NO_THROW(e.run({0, 2, 0, 0}, {5, 3, 1}));
  fs::create_directories("stored/Memory_Directory");
  for (int i = 1; i <= 2; ++i) std::ofstream("stored/Memory_Directory/swap_" + std::to_string(i) + ".bin");
  // Three chambers: the third spill file is missing, and its name is given.
  try {
    e.run({1, 0, 0, 0}, {5, 3, 1});
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("Memory_Directory\\swap_3.bin"), std::string::npos)
        << stop.what();
  }
  // With every file there the run reaches the combination study, which needs its folder.
  std::ofstream("stored/Memory_Directory/swap_3.bin");
  try {
    e.run({1, 0, 0, 0}, {5, 3, 1});
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("Sensibility_Network"), std::string::npos)
        << stop.what();
  }
  // The stored results are never deleted by the lists' release.
  EXPECT_TRUE(fs::exists("stored/Memory_Directory/swap_1.bin"));
  EXPECT_TRUE(fs::exists("stored/Memory_Directory/swap_3.bin"));
}

// With the network's own memory folders composed, the set evaluation reads the chamber and pipe
// results stored there in place: a missing file stops with its name, and with every file there
// the run reaches the combination study with each file's records untouched.
TEST(SyntheticMonteCarloStores, SetEvaluationReadsTheComposedFoldersInPlace) {
  test::WORKING_FOLDER dir("mc_sets_composed");
  ConsoleCapture console;
  SET_EVALUATION e;
  e.compose = true;
  const std::string folder =
      big_network_folder(4, read_big_network_test_parameters(e.params).simplified_clients);
  const std::array<std::string, 4> prefixes = network_memory_folders(folder, 1, false);
  const auto on_disk = [](std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
  };
  // Chambers 1 and 2 (the third is missing at first), pipes 1 to 5.
  std::vector<std::string> files;
  for (int i = 1; i <= 2; ++i) files.push_back(on_disk(spill_file_name(prefixes[0], i)));
  for (int i = 1; i <= 5; ++i) files.push_back(on_disk(spill_file_name(prefixes[1], i)));
  const auto record = [](const std::string& f) { return "stored results of " + f; };
  for (const std::string& f : files) {
    fs::create_directories(fs::path(f).parent_path());
    test::write_file(f, record(f));
  }
  try {
    e.run({1, 1, 0, 0}, {5, 3, 1});
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find(spill_file_name(prefixes[0], 3)), std::string::npos)
        << stop.what();
  }
  files.push_back(on_disk(spill_file_name(prefixes[0], 3)));
  test::write_file(files.back(), record(files.back()));
  try {
    e.run({1, 1, 0, 0}, {5, 3, 1});
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& stop) {
    EXPECT_NE(std::string(stop.what()).find("Sensibility_Network"), std::string::npos)
        << stop.what();
  }
  for (const std::string& f : files) EXPECT_EQ(test::read_file(f), record(f)) << f;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The day statistics written to the bookkeeping files: one line per sample with the mean and
// the deviation, the current-sample counter rewritten each time.
TEST(SyntheticMonteCarloStores, DayStatisticsGoToTheElementFiles) {
  test::WORKING_FOLDER dir("mc_files");
  fs::create_directories("export");
  COPIES c(1, 3, 1.0, 2.0, 9, false);
  SIMULATION_BOOKKEEPING b;
  c.loop.store_flags = {1, 0, 0, 1};
  prepare_simulation_bookkeeping(*c.loop.copies(1), "export\\", c.loop.store_flags, b, 4, 1, 0,
                                 "write");
  ASSERT_EQ(b.units.size(), 3);
  EXPECT_EQ(b.folder, "export\\Alter4_");
  c.loop.bookkeeping = &b;
  c.loop.direct_save_on_memory = 0;
  c.loop.text_or_binary = 0;
  c.run();
  b.close_files();
  std::ifstream j4("export/Alter4_Chambers_7.txt");
  double mean = 0.0, deviation = -1.0;
  const double r = c.tree.r(4), q0 = c.tree.demand[3];
  for (int32_t s = 1; s <= 3; ++s) {
    ASSERT_TRUE(j4 >> mean >> deviation) << s;
    const double f = c.value_lists(1).values(s);
    EXPECT_TRUE(test::close(mean, c.reservoir_head(2) - r * std::pow(f * q0, 1.852), 1e-4, 0.0))
        << s;
    EXPECT_LT(deviation, 1e-6);
  }
  EXPECT_EQ(test::read_file("export/Alter4_Current_Nb_Simul.txt"), " 3\n");
  // The storage chambers' starting volumes, one per sample.
  std::ifstream storage("export/Alter4_Storages_2.txt");
  int32_t lines = 0;
  for (double v; storage >> v;) ++lines;
  EXPECT_EQ(lines, 3);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A junction with one pipe and six exchange links E1..E6, two consumer types and the
// remainder entry: the client-type demands of sample 2 on its links.
TEST(SyntheticMonteCarloStores, ClientTypeDemandsOfASample) {
  test::NETWORK_CASE c;
  c.stores = {{0.0, 60.0, 1e4, 100.0, true}};
  c.junctions = {{0.0, 0.0, 45.0}};
  c.links = {{1, 2, 0.2, 100.0, 120.0, 8, 0.0}};
  test::NETWORK_HOLDER h;
  test::build_case(h, c);
  CHAMBER& j = h.net.chamber(2);
  j.link_count = 7;
  j.link_kind = Array1<int32_t>(7);
  j.link_kind.fill(0);
  j.link_kind(1) = 1;
  j.exchange_base = Array1<double>(7);
  j.exchange_base.fill(9.0);
  j.exchange_names = Array1<std::string>(6);
  for (int32_t k = 1; k <= 6; ++k) j.exchange_names(k) = "E" + std::to_string(k);
  Array1<CHAMBER_CLIENT_TYPES> types(2);
  types(2).names = Array1<std::string>(2);
  types(2).values = Array1<double>(2);
  types(2).values(1) = 2.0;
  types(2).values(2) = 1.0;
  for (const auto& [position, share] : {std::pair{1, 0.5}, std::pair{2, 0.25}, std::pair{2, 0.25}}) {
    types(2).type_positions.add_to_list_of_integer(position);
    types(2).shares.add_to_list_of_double(share);
  }
  Array1<DYNAMIC_LIST_OF_DOUBLE> lists(2);
  lists(1).init_list_of_double();
  lists(2).init_list_of_double();
  for (double v : {0.2, 0.3, 0.5, 0.6}) lists(1).add_to_list_of_double(v);  // 2 per sample
  for (double v : {0.1, 0.2}) lists(2).add_to_list_of_double(v);            // 1 per sample
  Array1<int32_t> sizes(1);
  sizes(1) = 2;
  Array1<std::string> excluded(1);
  excluded(1) = "E2";
  set_sample_client_type_demands(h.net, types, lists, sizes, 2, excluded);
  // Value 1 = 0.5 x 0.5 + 0.2 x 0.25 + 0.2 x 0.25 = 0.35, value 2 = 0.6 x 0.5 = 0.3; the
  // remainder 1 - 0.65 goes to the first link set; E2 is left as it was; once four links are
  // set the others get 0.
  const double expected[7] = {9.0, 0.7, 9.0, 0.3, 0.0, 0.0, 0.0};
  for (int32_t k = 1; k <= 7; ++k) {
    EXPECT_TRUE(test::close(j.exchange_base(k), expected[k - 1], 1e-15, 0.0)) << k;
  }
  ConsoleCapture quiet;
  // Two values per sample cannot go to one group.
  EXPECT_THROW(set_sample_client_type_demands(h.net, types, lists, sizes, 2, excluded, 1),
               ProcessStop);
}

}  // namespace
}  // namespace nolt
