#include "tools_api/reader/results_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "results/set_2d/result_set_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::path;
void write_set(const std::string& name, int32_t precision = 4) {
  test::SetLayout layout;
  layout.grids = {{2, 2, 0.5f, 0.5f, 1.0f, 2.0f}};
  layout.precision = precision;
  NOLT_RESULTS set;
  test::write_result_set(set, name, layout,
                         {{3, 0.5, {{{2, 1, 0.1, 0.2, 0.3}, {1, 2, 0.4, 0.5, 0.6}}}}});
}

TEST(ResultReader, BaseNamesResolveFromWhatThePathNames) {
  std::filesystem::create_directories(path("run/sub"));
  std::filesystem::create_directories(path("other"));
  write_set(path("run/bloc1"));
  write_set(path("other/simul"));
  write_set(path("direct"));
  struct Case {
    std::string given;
    std::string base;
  };
  const Case cases[] = {
      {path("direct"), path("direct")},
      {"  '" + path("direct") + "'  ", path("direct")},  // cleaned of blanks and quotes
      {path("run"), path("run/bloc1")},
      {path("run/"), path("run/bloc1")},
      {path("run/simulation.param"), path("run/bloc1")},  // a file inside the folder
      {path("other"), path("other/simul")},
      {path("nothing/here"), path("nothing/here")},  // kept as given
  };
  NOLTRESULTS2D_MATLAB reader;
  for (const Case& c : cases) {
    reader.resolve_result_base_name(c.given);
    EXPECT_EQ(reader.results.name, c.base) << c.given;
  }
}

TEST(ResultReader, BackendFillsFourLayersOfTheFirstBlock) {
  for (const int32_t precision : {4, 8}) {
    const std::string name = path("set" + std::to_string(precision));
    write_set(name, precision);
    NOLTRESULTS2D_MATLAB reader;
    reader.resolve_result_base_name(name);
    EXPECT_EQ(reader.count_result_steps_backend(), 1);
    std::array<int32_t, 2> sizes{0, 0};
    reader.read_step_backend(sizes, 1);
    EXPECT_EQ(sizes, (std::array<int32_t, 2>{2, 2}));
    std::vector<double> values(16, -1.0);
    reader.read_block_values_backend(values, sizes);
    // Cells (2, 1) and (1, 2) at positions 2 and 3 of each layer: in double precision as
    // stored, in single precision widened from the nearest single.
    const auto v = [precision](double x) { return precision == 4 ? double(float(x)) : x; };
    const std::vector<double> expected = {0, 0,      0,      0, 0, v(0.1), v(0.4), 0,
                                          0, v(0.2), v(0.5), 0, 0, v(0.3), v(0.6), 0};
    EXPECT_EQ(values, expected) << precision;
    // Sizes that are not the block's give zeros.
    reader.read_block_values_backend(values, {2, 1});
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 8), std::vector<double>(8));
  }
}

TEST(ResultReader, DoublePrecisionSetsReachTheHostNarrowed) {
  write_set(path("wide"), 8);
  const std::string p = path("wide");
  r2D_init(p.c_str(), int32_t(p.size()));
  std::vector<float> h(4, -1.0f), qx(4, -1.0f), qy(4, -1.0f);
  r2D_getresults(1, 2, 2, h.data(), qx.data(), qy.data(), 1);
  EXPECT_EQ(h, (std::vector<float>{0, 0.1f, 0.4f, 0}));
  EXPECT_EQ(qx, (std::vector<float>{0, 0.2f, 0.5f, 0}));
  EXPECT_EQ(qy, (std::vector<float>{0, 0.3f, 0.6f, 0}));
  EXPECT_EQ(result_reader_path().size(), 255u);
}

// A host that follows a run which has stored no whole step yet sees the run's blocks and no
// step, and goes on.
TEST(ResultReader, ARunWithoutAWholeStepGivesItsBlocksAndNoStep) {
  test::SetLayout layout;
  layout.grids = {{2, 2}, {3, 1}};
  NOLT_RESULTS run;
  const std::string name = path("begun");
  test::write_result_set(run, name, layout, {});
  run.current.write_step_header_record(1, 0.5);
  run.current.blocks(1).write_block_header_record();
  r2D_init(name.c_str(), int32_t(name.size()));
  EXPECT_EQ(r2D_nbblocks(), 2);
  EXPECT_EQ(r2D_getnbresults(), 0);
  int32_t nx = -1, ny = -1;
  r2D_getsizes(&nx, &ny, 1);
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(ny, 0);
  std::vector<float> h(4, -1.0f);
  r2D_getresults(1, 2, 2, h.data(), nullptr, nullptr, 1);
  EXPECT_EQ(h, std::vector<float>(4, 0.0f));
}

// A host reads a set through every export, then names another one, 10^4 times over: the
// reader's module state keeps nothing of the sets it has left.
TEST(ResultReader, SetsNamedOneAfterTheOtherKeepNoMemory) {
  if (test::freed_memory_is_held) GTEST_SKIP() << "the sanitizer holds freed memory";
  const std::string name = path("bloc1");
  test::write_two_block_set(name);
  const std::string nowhere = path("elsewhere/nothing");
  std::vector<float> h(120), qx(120), qy(120), k(120), e(120), times(3);
  std::vector<int32_t> steps(3);
  EXPECT_TRUE(test::keeps_resident_size([&](int32_t n) {
    r2D_init(name.c_str(), int32_t(name.size()));
    EXPECT_EQ(r2D_nbblocks(), 2);
    int32_t nx = 0, ny = 0;
    double dx, dy, ox, oy, tx, ty;
    r2D_header_block(&nx, &ny, &dx, &dy, &ox, &oy, &tx, &ty, 1);
    EXPECT_EQ(nx * ny, 120);
    r2D_getsizes(&nx, &ny, 1);
    EXPECT_EQ(r2D_getnbresults(), 3);
    r2D_getresults(n % 3 + 1, nx, ny, h.data(), qx.data(), qy.data(), 1);
    r2D_getturbresults(-1, nx, ny, k.data(), e.data(), 1);
    r2D_get_times_steps(times.data(), steps.data(), 3);
    // Released: the next calls read another set, which does not exist.
    r2D_init(nowhere.c_str(), int32_t(nowhere.size()));
    EXPECT_EQ(r2D_getnbresults(), 0);
  }));
}

}  // namespace
}  // namespace nolt
