#include "network_studies/statistics/standard_resolution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// T copies of the two-reservoir fixture (24 hourly used steps), imported from one folder whose
// spill folder exists, and the share sample of N method-1 configurations.
struct FIXTURE {
  STUDY_NETWORK_COPIES copies;
  SAMPLE points, weights;
  Array1<double> pipe_starts, node_starts, first_states;
  std::vector<std::string> names;
  Array2<double> values;

  FIXTURE(int32_t threads, int32_t n) {
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    std::string dir = test::copy_network_fixture("two_reservoirs");
    const std::string name = dir.substr(0, dir.size() - 1);
    fs::create_directories(name + "Mem_Dir_Prev_Chmbrs");
    ConsoleCapture quiet;
    for (int32_t i = 1; i <= threads; ++i) {
      copies.networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
      copies.entries.emplace_back();
      std::string d = dir;
      import_pipe_network(copies.copy(i), d);
    }
    NETWORK_BERNOULLI& first = copies.copy(1);
    first_states.allocate(first.plain_chamber_count);
    for (int32_t q = 1; q <= first.plain_chamber_count; ++q) {
      first_states(q) = first.chamber(q).volume_start(1);
    }
    node_starts.allocate(first.chamber_count);
    for (int32_t j = 1; j <= first.chamber_count; ++j) node_starts(j) = first.chamber(j).head(1);
    pipe_starts.allocate(first.pipe_count);
    pipe_starts.fill(0.0);
    int32_t count = n;
    STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    set_site_pattern_shares(first, copies.entries[0], count, points, weights, true, index, 1,
                            0.5);
  }
  ~FIXTURE() { problem_list().init_list_of_problems(); }

  Array2<double> solve(int32_t threads, int32_t n, STUDY_INDEX_ARRAY& index, int32_t save) {
    Array2<double> results;
    ConsoleCapture quiet;
    standard_resolution(copies, threads, n, points, weights, index, pipe_starts, node_starts,
                        first_states, names, values, "mumps", results, 1, save);
    return results;
  }
};

// N = 8 on one and on four threads: the same matrix bit for bit, the index array advanced by
// 8 s, and the spill files of strategy 1 read back into the matrix.
TEST(StandardResolution, ThreadCountChangesNoResultAndSpillFilesReadBack) {
  constexpr int32_t n = 8;
  FIXTURE one(1, n);
  STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Array2<double> serial = one.solve(1, n, index, 1);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(index[static_cast<size_t>(i)], i + 1 + 8 * 11);
  const int32_t reservoirs = one.copies.copy(1).plain_chamber_count;
  ASSERT_EQ(serial.size(1), reservoirs);
  ASSERT_EQ(serial.size(2), n);
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_GE(serial(q, k), 0.0);
  }
  Array2<double> reread;
  {
    ConsoleCapture quiet;
    read_saved_chamber_results(one.copies.copy(1), reread, 1, n);
  }
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(reread(q, k), serial(q, k)) << q << " " << k;
  }

  FIXTURE four(4, n);
  STUDY_INDEX_ARRAY again{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Array2<double> parallel = four.solve(4, n, again, 0);
  EXPECT_EQ(again, index);
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(parallel(q, k), serial(q, k)) << q << " " << k;
  }
}

TEST(StandardResolution, NoConfigurationWritesEmptySpillFiles) {
  FIXTURE f(1, 1);
  STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Array2<double> results = f.solve(1, 0, index, 1);
  EXPECT_EQ(results.size(2), 0);
  EXPECT_EQ(index[0], 1);
  NETWORK_BERNOULLI& first = f.copies.copy(1);
  for (int32_t q = 1; q <= first.plain_chamber_count; ++q) {
    std::string file = chamber_spill_file_name(study_network_name(first), 1, 0, q);
    for (char& c : file) {
      if (c == '\\') c = '/';
    }
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), 0u);
  }
}

// Fewer than 24 used steps leave no day for the statistics; too few copies for the threads.
TEST(StandardResolution, ShortHorizonsAndMissingCopiesStop) {
  FIXTURE f(1, 2);
  STUDY_INDEX_ARRAY index{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  f.copies.copy(1).used_step_count = 23;
  EXPECT_THROW(f.solve(1, 2, index, 0), ProcessStop);
  f.copies.copy(1).used_step_count = 24;
  EXPECT_THROW(f.solve(2, 2, index, 0), ProcessStop);
}

TEST(StandardResolution, DrawStepOfTheSamplingMethods) {
  EXPECT_EQ(share_draw_step(1), 11);
  EXPECT_EQ(share_draw_step(3), 6);
  EXPECT_EQ(share_draw_step(5), 6);
  EXPECT_EQ(share_draw_step(0), 0);
  EXPECT_EQ(share_draw_step(-1), 0);
}

}  // namespace
}  // namespace nolt
