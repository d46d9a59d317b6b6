#include "results/set_2d/result_tools.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/process/run_command.hpp"
#include "gdal_raw.hpp"
#include "results/set_2d/result_set_test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
using test::path;
using test::read_file;
using test::gdal_minimum_maximum;
using test::value_at;

// One block of 6 x 5 cells whose wet cells (all but those with i + j = 7) carry values built
// from the cell and the step; `change` alters one stored quantity before writing.
struct Change {
  int32_t step = 0;
  int32_t i = 0;
  int32_t j = 0;
  double dh = 0.0;
  double dqx = 0.0;
};

std::vector<test::StoredStep> steps_of(int32_t blocks, Change change = {}, double time_shift = 0.0) {
  std::vector<test::StoredStep> steps;
  for (int32_t s = 1; s <= 3; ++s) {
    test::StoredStep step{s, 10.0 * s + (s == 2 ? time_shift : 0.0), {}};
    for (int32_t b = 1; b <= blocks; ++b) {
      std::vector<test::StoredCell> cells;
      for (int32_t j = 1; j <= 5; ++j) {
        for (int32_t i = 1; i <= 6; ++i) {
          if (i + j == 7) continue;
          double h = 0.5 + 0.1 * i + 0.01 * j + s;
          double qx = 0.25 * h;
          if (b == (change.step < 0 ? 2 : 1) && std::abs(change.step) == s && i == change.i &&
              j == change.j) {
            h += change.dh;
            qx += change.dqx;
          }
          cells.push_back({i, j, h, qx, -0.5 * h, 0.02 * h, 0.03 * h});
        }
      }
      step.blocks.push_back(cells);
    }
    steps.push_back(step);
  }
  return steps;
}

void write_set(const std::string& name, const std::vector<test::StoredStep>& steps,
               int32_t precision = 4, int32_t blocks = 1, int32_t nx = 6) {
  test::SetLayout layout;
  for (int32_t b = 1; b <= blocks; ++b) layout.grids.push_back({nx, 5, 2.0f, 2.0f, 100.0f, 50.0f});
  layout.precision = precision;
  layout.turbulence = 1;
  NOLT_RESULTS set;
  test::write_result_set(set, path(name), layout, steps);
}

bool has_comparison_file() {
  for (const auto& e : fs::directory_iterator(test::temp_dir())) {
    if (e.path().filename().string().find("comp_") != std::string::npos) return true;
  }
  return false;
}

TEST(ResultComparison, DifferenceFileReadByGdal) {
  write_set("a", steps_of(1));
  write_set("copy", steps_of(1));
  NOLT_RESULTS_PAIR same;
  init_result_from_names(same, path("a"), path("copy"));
  for (int32_t step : {1, 2, 3}) {
    for (const char* e : {".rh", ".ruh", ".rvh", ".rte", ".rtk"}) {
      EXPECT_TRUE(compare_results_comparison(same, step, std::nullopt, e)) << step << e;
    }
  }
  EXPECT_FALSE(has_comparison_file());

  // The same values at steps of other times.
  write_set("later", steps_of(1, {}, 0.5));
  NOLT_RESULTS_PAIR shifted;
  init_result_from_names(shifted, path("a"), path("later"));
  EXPECT_TRUE(compare_results_comparison(shifted, 1, std::nullopt, ".rh"));
  EXPECT_FALSE(compare_results_comparison(shifted, 2, std::nullopt, ".rh"));
  EXPECT_FALSE(has_comparison_file());

  // One unit discharge changed at cell (4, 2) of step 2: ".ruh" differs there only.
  write_set("changed", steps_of(1, {2, 4, 2, 0.0, 0.75}));
  NOLT_RESULTS_PAIR pair;
  init_result_from_names(pair, path("a"), path("changed"));
  EXPECT_TRUE(compare_results_comparison(pair, 2, std::nullopt, ".rh"));
  EXPECT_FALSE(compare_results_comparison(pair, 2, std::nullopt, ".ruh"));
  const std::string data = pair.first_name + "comp_2.ruh";
  ASSERT_TRUE(fs::exists(data + ".txt"));
  const std::string bytes = read_file(data);
  ASSERT_EQ(bytes.size(), 6u * 5u * 4u);
  for (int32_t j = 1; j <= 5; ++j) {
    for (int32_t i = 1; i <= 6; ++i) {
      const float d = value_at<float>(bytes, 4 * size_t((j - 1) * 6 + i - 1));
      if (i == 4 && j == 2) {
        EXPECT_NEAR(d, -0.75f, 1e-6) << i << " " << j;
      } else {
        EXPECT_EQ(d, 0.0f) << i << " " << j;
      }
    }
  }
  const auto [minimum, maximum] = gdal_minimum_maximum(data, 6, 5, "Float32", 4);
  EXPECT_NEAR(minimum, -0.75, 1e-6);
  EXPECT_EQ(maximum, 0.0);
  // The header beside it places the difference on block 1's grid.
  NOLT_REAL_2D back;
  back.read_array(data);
  EXPECT_EQ(back.nbx, 6);
  EXPECT_EQ(back.nby, 5);
  EXPECT_EQ(back.dx, 2.0);
  EXPECT_EQ(back.origx, 100.0);

  // ".rvh" compares the velocity along x: a changed depth alone changes it.
  write_set("deeper", steps_of(1, {3, 2, 2, 0.5, 0.0}));
  NOLT_RESULTS_PAIR deeper;
  init_result_from_names(deeper, path("a"), path("deeper"));
  EXPECT_TRUE(compare_results_comparison(deeper, 3, std::nullopt, ".ruh"));
  EXPECT_FALSE(compare_results_comparison(deeper, 3, std::nullopt, ".rvh"));
  // The code wins over the extension, which still ends the name.
  EXPECT_FALSE(compare_results_comparison(deeper, 3, 1, ".rtk"));
  EXPECT_TRUE(fs::exists(deeper.first_name + "comp_3.rtk"));
  // A code alone: the name ends with the step.
  EXPECT_TRUE(compare_results_comparison(deeper, 3, 2));
  EXPECT_FALSE(compare_results_comparison(deeper, 3, 1));
  EXPECT_TRUE(fs::exists(deeper.first_name + "comp_3"));
}

TEST(ResultComparison, DoublesBlocksAndRefusals) {
  // A set of doubles writes "comp_dbl_" and 8-byte values.
  write_set("d1", steps_of(1), 8);
  write_set("d2", steps_of(1, {1, 6, 5, 0.125, 0.0}), 8);
  NOLT_RESULTS_PAIR doubles;
  init_result_from_names(doubles, path("d1"), path("d2"));
  EXPECT_FALSE(compare_results_comparison(doubles, 1, std::nullopt, ".rh"));
  const std::string data = doubles.first_name + "comp_dbl_1.rh";
  const std::string bytes = read_file(data);
  ASSERT_EQ(bytes.size(), 6u * 5u * 8u);
  EXPECT_EQ(value_at<double>(bytes, 8 * size_t(4 * 6 + 5)), -0.125);
  const auto [minimum, maximum] = gdal_minimum_maximum(data, 6, 5, "Float64", 8);
  EXPECT_EQ(minimum, -0.125);
  EXPECT_EQ(maximum, 0.0);

  // Only block 1 is compared: a difference in block 2 leaves the steps equal.
  write_set("b1", steps_of(2), 4, 2);
  write_set("b2", steps_of(2, {-2, 3, 3, 1.0, 1.0}), 4, 2);
  NOLT_RESULTS_PAIR blocks;
  init_result_from_names(blocks, path("b1"), path("b2"));
  EXPECT_TRUE(compare_results_comparison(blocks, 2, std::nullopt, ".rh"));

  // No unknown named, or first blocks of other sizes: a message, false, nothing written.
  write_set("wide", steps_of(1), 4, 1, 7);
  {
    ConsoleCapture console;
    EXPECT_FALSE(compare_results_comparison(blocks, 1));
    EXPECT_EQ(console.text(), " Une variable doit etre definie dans compare_results_comparison\n");
  }
  write_set("narrow", steps_of(1));
  NOLT_RESULTS_PAIR sizes;
  init_result_from_names(sizes, path("narrow"), path("wide"));
  ConsoleCapture console;
  EXPECT_FALSE(compare_results_comparison(sizes, 1, std::nullopt, ".rh"));
  EXPECT_NE(console.text().find("differ"), std::string::npos) << console.text();
  EXPECT_FALSE(fs::exists(sizes.first_name + "comp_1.rh"));
}

// A depth that is not a number in one set only (a run that failed in one cell) is a difference,
// in both precisions and whichever set holds it; in both sets at one cell it is the same value.
TEST(ResultComparison, ACellThatIsNotANumberDiffers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Change first, second;
    int32_t precision;
    bool same;
  };
  const std::vector<Case> cases = {
      {"first only", {2, 4, 2, nan, 0.0}, {}, 4, false},
      {"second only", {}, {2, 4, 2, nan, 0.0}, 4, false},
      {"first only, doubles", {2, 4, 2, nan, 0.0}, {}, 8, false},
      {"both at one cell", {2, 4, 2, nan, 0.0}, {2, 4, 2, nan, 0.0}, 4, true},
      {"both at other cells", {2, 4, 2, nan, 0.0}, {2, 3, 2, nan, 0.0}, 8, false},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    const std::string a = "nan_a" + std::to_string(++n), b = "nan_b" + std::to_string(n);
    write_set(a, steps_of(1, c.first), c.precision);
    write_set(b, steps_of(1, c.second), c.precision);
    NOLT_RESULTS_PAIR pair;
    init_result_from_names(pair, path(a), path(b));
    EXPECT_TRUE(compare_results_comparison(pair, 1, std::nullopt, ".rh")) << c.what;
    EXPECT_EQ(compare_results_comparison(pair, 2, std::nullopt, ".rh"), c.same) << c.what;
    const std::string data =
        pair.first_name + (c.precision == 4 ? "comp_2.rh" : "comp_dbl_2.rh");
    EXPECT_EQ(fs::exists(data), !c.same) << c.what;
    if (c.same) continue;
    const std::string bytes = read_file(data);
    ASSERT_EQ(bytes.size(), 6u * 5u * size_t(c.precision)) << c.what;
    const size_t cell = size_t((2 - 1) * 6 + 4 - 1) * size_t(c.precision);
    EXPECT_TRUE(std::isnan(c.precision == 4 ? value_at<float>(bytes, cell)
                                            : value_at<double>(bytes, cell)))
        << c.what;
  }
}

// numpy's reading of a dump file: the values at the given window cells (i, j).
std::vector<double> numpy_values(const std::string& file,
                                 const std::vector<std::pair<int32_t, int32_t>>& cells) {
  std::string script =
      "import sys, numpy as np\n"
      "a = np.fromfile(sys.argv[1], dtype='<f4')\n"
      "assert a.size == 640 * 480\n"
      "a = a.reshape(480, 640)\n"
      "for k in range(2, len(sys.argv), 2):\n"
      "    print(repr(float(a[int(sys.argv[k + 1]) - 10, int(sys.argv[k]) - 10])))\n";
  std::vector<std::string> arguments = {"-c", script, file};
  for (const auto& [i, j] : cells) {
    arguments.push_back(std::to_string(i));
    arguments.push_back(std::to_string(j));
  }
  std::string out;
  EXPECT_EQ(run_command_capture(NOLT_PYTHON, arguments, out), 0) << out;
  std::istringstream in(out);
  std::vector<double> values;
  double v = 0;
  while (in >> v) values.push_back(v);
  return values;
}

TEST(ResultDump, WindowFiles) {
  // Two blocks: 20 x 15 cells (the window reaches past it) and 6 x 5 (wholly outside it);
  // cell (i, j) of step s holds a depth of i + 100 j + 1000 s, and (12, 11) is dry.
  test::SetLayout layout;
  layout.grids = {{20, 15, 1.0f, 1.0f, 0.0f, 0.0f}, {6, 5, 1.0f, 1.0f, 30.0f, 0.0f}};
  std::vector<test::StoredStep> steps;
  for (int32_t s = 1; s <= 5; ++s) {
    test::StoredStep step{s, double(s), {{}, {}}};
    for (int32_t b = 0; b < 2; ++b) {
      for (int32_t j = 1; j <= layout.grids[size_t(b)].ny; ++j) {
        for (int32_t i = 1; i <= layout.grids[size_t(b)].nx; ++i) {
          if (i == 12 && j == 11) continue;  // a dry cell
          const double h = i + 100.0 * j + 1000.0 * s;
          step.blocks[size_t(b)].push_back({i, j, h, 2.0 * h, -h, 0.0, 0.0});
        }
      }
    }
    steps.push_back(step);
  }
  NOLT_RESULTS writer;
  const std::string base = path("run");
  test::write_result_set(writer, base, layout, steps);

  // Clamps.
  struct Case {
    int32_t first, last, used_first, used_last;
  };
  for (const Case& c : {Case{0, 9, 1, 5}, Case{4, 2, 4, 2}, Case{7, -3, 5, 1}}) {
    int32_t first = c.first;
    int32_t last = c.last;
    dump_result_steps(base + "   ", first, last);
    EXPECT_EQ(first, c.used_first) << c.first << " " << c.last;
    EXPECT_EQ(last, c.used_last) << c.first << " " << c.last;
  }
  // Steps 1 to 5 were dumped by the first case, nothing by the other two; six files a step.
  for (int32_t s = 1; s <= 5; ++s) {
    for (int32_t b = 1; b <= 2; ++b) {
      for (const char* q : {"_H", "_QX", "_QY"}) {
        const std::string f = base + "_bloc_" + std::to_string(b) + "_TS_" + std::to_string(s) + q;
        ASSERT_TRUE(fs::exists(f)) << f;
        EXPECT_EQ(fs::file_size(f), 1228800u) << f;
      }
    }
  }
  EXPECT_FALSE(fs::exists(base + "_bloc_1_TS_6_H"));

  const std::vector<std::pair<int32_t, int32_t>> cells = {{10, 10}, {20, 15}, {12, 11},
                                                         {21, 10}, {10, 16}, {649, 489}};
  EXPECT_EQ(numpy_values(base + "_bloc_1_TS_3_H", cells),
            (std::vector<double>{4010, 4520, 0, 0, 0, 0}));
  EXPECT_EQ(numpy_values(base + "_bloc_1_TS_3_QX", cells),
            (std::vector<double>{8020, 9040, 0, 0, 0, 0}));
  EXPECT_EQ(numpy_values(base + "_bloc_1_TS_3_QY", cells),
            (std::vector<double>{-4010, -4520, 0, 0, 0, 0}));
  // Byte for byte: the window's values, x fastest, 0 outside the block and on the dry cell.
  std::string expected(1228800, '\0');
  for (int32_t j = 10; j <= 15; ++j) {
    for (int32_t i = 10; i <= 20; ++i) {
      if (i == 12 && j == 11) continue;
      const float v = static_cast<float>(2.0 * (i + 100.0 * j + 5000.0));
      std::memcpy(expected.data() + 4 * (size_t(j - 10) * 640 + size_t(i - 10)), &v, 4);
    }
  }
  EXPECT_TRUE(read_file(base + "_bloc_1_TS_5_QX") == expected);
  const std::string outside = read_file(base + "_bloc_2_TS_1_H");
  EXPECT_EQ(outside, std::string(1228800, '\0'));
}

TEST(ResultDump, DoublesAreNarrowed) {
  test::SetLayout layout;
  layout.grids = {{11, 11, 1.0f, 1.0f, 0.0f, 0.0f}};
  layout.precision = 8;
  NOLT_RESULTS writer;
  const std::string base = path("dbl");
  test::write_result_set(writer, base, layout, {{1, 1.0, {{{11, 10, 0.1, 0.2, 0.3, 0, 0}}}}});
  int32_t first = 1;
  int32_t last = 1;
  dump_result_steps(base, first, last);
  const std::string h = read_file(base + "_bloc_1_TS_1_H");
  ASSERT_EQ(h.size(), 1228800u);
  EXPECT_EQ(value_at<float>(h, 4 * 1), 0.1f);
  EXPECT_EQ(value_at<float>(read_file(base + "_bloc_1_TS_1_QY"), 4 * 1), 0.3f);
}

}  // namespace
}  // namespace nolt
