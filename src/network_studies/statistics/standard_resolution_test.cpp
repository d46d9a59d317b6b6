#include "network_studies/statistics/standard_resolution.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/statistics/study_fixture.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// N = 8 on one and on four threads: the same matrix bit for bit, the index array advanced by
// 8 s, and the spill files of strategy 1 read back into the matrix.
TEST(StandardResolution, ThreadCountChangesNoResultAndSpillFilesReadBack) {
  constexpr int32_t n = 8;
  test::STUDY_FIXTURE one(test::temp_dir() / "one", 1, n);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  const Array2<double> serial = one.solve(1, n, index, 1);
  const STUDY_INDEX_ARRAY start = test::STUDY_FIXTURE::start_index();
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(index[i], start[i] + 8 * 6);
  const int32_t reservoirs = one.copies.copy(1).plain_chamber_count;
  ASSERT_EQ(serial.size(1), reservoirs);
  ASSERT_EQ(serial.size(2), n);
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_GE(serial(q, k), 0.0);
  }
  // Each configuration's shares reach the base demands of the junctions' exchange links.
  const NETWORK_BERNOULLI& copy = one.copies.copy(1);
  double shares = 0.0;
  for (int32_t j = copy.plain_chamber_count + 1; j <= copy.chamber_count; ++j) {
    const CHAMBER& c = *copy.chamber_slots(j);
    for (int32_t k = 1; k <= c.link_count; ++k) shares += c.exchange_base(k);
  }
  EXPECT_TRUE(test::close(shares, copy.chamber_count - copy.plain_chamber_count, 1e-12, 0.0));
  Array2<double> reread;
  {
    ConsoleCapture quiet;
    read_saved_chamber_results(one.copies.copy(1), reread, test::STUDY_FIXTURE::method, n);
  }
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(reread(q, k), serial(q, k)) << q << " " << k;
  }

  test::STUDY_FIXTURE four(test::temp_dir() / "four", 4, n);
  STUDY_INDEX_ARRAY again = test::STUDY_FIXTURE::start_index();
  const Array2<double> parallel = four.solve(4, n, again, 0);
  EXPECT_EQ(again, index);
  for (int32_t q = 1; q <= reservoirs; ++q) {
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(parallel(q, k), serial(q, k)) << q << " " << k;
  }
}

TEST(StandardResolution, NoConfigurationWritesEmptySpillFiles) {
  test::STUDY_FIXTURE f(test::temp_dir() / "empty", 1, 1);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  const Array2<double> results = f.solve(1, 0, index, 1);
  EXPECT_EQ(results.size(2), 0);
  EXPECT_EQ(index[0], 1);
  NETWORK_BERNOULLI& first = f.copies.copy(1);
  for (int32_t q = 1; q <= first.plain_chamber_count; ++q) {
    std::string file =
        chamber_spill_file_name(study_network_name(first), test::STUDY_FIXTURE::method, 0, q);
    for (char& c : file) {
      if (c == '\\') c = '/';
    }
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(fs::file_size(file), 0u);
  }
}

// Fewer than 24 used steps leave no day for the statistics; too few copies for the threads.
TEST(StandardResolution, ShortHorizonsAndMissingCopiesStop) {
  test::STUDY_FIXTURE f(test::temp_dir() / "short", 1, 2);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  f.copies.copy(1).used_step_count = 23;
  EXPECT_THROW(f.solve(1, 2, index, 0), ProcessStop);
  f.copies.copy(1).used_step_count = 24;
  EXPECT_THROW(f.solve(2, 2, index, 0), ProcessStop);
}

// A stop inside the parallel loop (here: configurations beyond the share sample) reaches the
// caller as a stop, whatever thread met it.
TEST(StandardResolution, StopInsideTheLoopReachesTheCaller) {
  test::STUDY_FIXTURE f(test::temp_dir() / "beyond", 2, 2);
  STUDY_INDEX_ARRAY index = test::STUDY_FIXTURE::start_index();
  EXPECT_THROW(f.solve(2, 6, index, 0), ProcessStop);
  EXPECT_EQ(index, test::STUDY_FIXTURE::start_index());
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
