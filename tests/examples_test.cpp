// The dam-break study of the examples from end to end: its stored inputs are those its
// generator writes, run_folder runs it and draws it, the stored volumes hold while the water
// stays in the valley, the water passes the first building, and the Python host reads the
// same values as the C host at every stored step. A folder that lacks its mask stops
// run_folder with the file's name; copies of the study with bad inputs stop with the file, the
// key or record and the value, and leave no result set that claims a step it does not hold.
// The calibration study made by its script from what ships calibrates through noltdll_host,
// by the host's search and by the library's annealing, and shows its result.
// Every program of the examples answers -h and --help with its usage, and an option it does
// not know with its usage and status 2, creating nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/process/run_command.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The grid of the study: 182 x 82 cells of 2 m, its outer ring out of the mesh; the valley
// floor starts at cell 2 in both directions.
constexpr int32_t nx = 182;
constexpr int32_t ny = 82;
constexpr double cell_area = 4.0;
// Rows added under the map of a picture for its colour scale, and pixels per cell.
constexpr int32_t picture_band_rows = 13;
constexpr int32_t picture_scale = 2;

const char* const input_files[] = {"simul.param", "simul.cl",      "simul.nap",  "simul.nap.txt",
                                   "simul.top",   "simul.top.txt", "simul.hbin", "simul.hbin.txt",
                                   "simul.frot",  "simul.frot.txt"};

// The study's inputs made afresh by the generator in a folder of the test.
std::string generated_study(const std::string& name) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::string output;
  EXPECT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir}, output), 0) << output;
  return dir;
}

// The program's output with its error stream merged into it.
int run_merged(const std::string& program, const std::vector<std::string>& arguments,
               std::string& output) {
  std::vector<std::string> a = {"-c", "exec \"$0\" \"$@\" 2>&1", program};
  a.insert(a.end(), arguments.begin(), arguments.end());
  return run_command_capture("bash", a, output);
}

int run_folder(const std::string& dir, std::string& output) {
  return run_command_capture(NOLT_RUN_FOLDER, {dir}, output);
}

std::vector<std::vector<std::string>> words_of_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

std::vector<float> floats(const std::vector<std::string>& words) {
  std::vector<float> v;
  for (size_t k = 1; k < words.size(); ++k) v.push_back(std::strtof(words[k].c_str(), nullptr));
  return v;
}

// Depths of every stored step, in the precision of the set's own files (single ones exactly
// as doubles): cell (i, j) at (j - 1) * nx + i - 1, on a grid of grid_nx x grid_ny cells.
std::vector<std::vector<double>> stored_depths(const std::string& dir, int32_t grid_nx = nx,
                                               int32_t grid_ny = ny) {
  NOLT_RESULTS set;
  set.init_result_object(dir + "bloc1", 1);
  const int32_t n = set.count_result_steps();
  std::vector<std::vector<double>> steps;
  for (int32_t s = 1; s <= n; ++s) {
    set.read_result_step(s);
    NOLT_RESULT_BLOCK& b = set.current.blocks(1);
    b.read_csr_structure();
    set.read_code = 1;
    b.read_block_step_values();
    const bool single = b.header->precision == 4;
    EXPECT_EQ(single ? b.array_sng_1.size(1) : b.array_dbl_1.size(1), grid_nx);
    EXPECT_EQ(single ? b.array_sng_1.size(2) : b.array_dbl_1.size(2), grid_ny);
    if (single) {
      steps.emplace_back(b.array_sng_1.begin(), b.array_sng_1.end());
    } else {
      steps.emplace_back(b.array_dbl_1.begin(), b.array_dbl_1.end());
    }
  }
  return steps;
}

double depth_at(const std::vector<double>& h, int32_t i, int32_t j) {
  return h[size_t(j - 1) * nx + size_t(i - 1)];
}

double volume_of(const std::vector<double>& h) {
  double v = 0.0;
  for (double d : h) v += d;
  return v * cell_area;
}

std::vector<float> grid_values(const std::string& file) {
  const std::string bytes = test::read_file(file);
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

// The number after `label` on its line of the output; NaN without one.
double value_after(const std::string& output, const std::string& label) {
  const size_t at = output.find("\n" + label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(output.c_str() + at + 1 + label.size(), nullptr);
}

TEST(Examples, DamBreakStudy) {
  // The stored inputs are the generator's.
  const std::string dir = generated_study("dam_break");
  for (const char* f : input_files) {
    EXPECT_EQ(test::read_file(dir + f), test::read_file(std::string(NOLT_DAM_BREAK_FOLDER) + f))
        << f << " differs from what dam_break_inputs writes";
  }

  std::string output;
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  for (const char* line :
       {"cells", "steps", "simulated time", "wall time", "cell updates per second",
        "volume in", "volume out", "volume at start", "volume at end", "relative imbalance",
        "wet cells", "maximum depth"}) {
    EXPECT_NE(output.find("\n " + std::string(line) + " "), std::string::npos) << line << "\n"
                                                                               << output;
  }
  EXPECT_NE(output.find("100% -"), std::string::npos) << output;
  // The water that left through the free end closes the balance.
  EXPECT_GT(value_after(output, " volume out "), 100.0) << output;
  EXPECT_LE(std::abs(value_after(output, " relative imbalance ")), 1e-9) << output;

  const std::vector<std::vector<double>> h = stored_depths(dir);
  ASSERT_GE(h.size(), 10u);
  const int32_t n = static_cast<int32_t>(h.size());

  // Into a pipe the progress is one line per stored step, none redrawn.
  EXPECT_EQ(output.find('\r'), std::string::npos);
  std::vector<std::string> progress_steps;
  {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("|", 0) != 0) continue;
      const size_t at = line.find(" simulated, step ");
      ASSERT_NE(at, std::string::npos) << line;
      progress_steps.push_back(line.substr(at + 17, line.find(',', at + 17) - at - 17));
      // The bar shows the whole seconds done of the 70: none at the start, all at the end.
      const int32_t percent = std::atoi(line.c_str() + 52);
      const int32_t seconds = std::atoi(line.c_str() + line.find("% -") + 3);
      EXPECT_EQ(percent, 2 * (50 * seconds / 70)) << line;
    }
  }
  EXPECT_EQ(progress_steps.size(), size_t(n)) << output;
  EXPECT_EQ(std::set<std::string>(progress_steps.begin(), progress_steps.end()).size(),
            progress_steps.size())
      << output;

  // Three pictures of the first, middle and last stored steps, the grid's cells square, with
  // the band of the colour scale under the map.
  for (const int32_t s : {1, (n + 1) / 2, n}) {
    const std::string picture = dir + "out/depth_" + std::to_string(s) + ".png";
    EXPECT_NE(output.find(picture), std::string::npos) << output;
    std::string size;
    ASSERT_EQ(run_command_capture("identify", {"-format", "%m %w %h", picture}, size), 0) << s;
    EXPECT_EQ(size, "PNG " + std::to_string(picture_scale * nx) + " " +
                        std::to_string(picture_scale * (ny + picture_band_rows)));
  }

  // The volume holds to round-off while the two columns next to the free side are dry; the
  // water leaves through that side before the end, and the volume never grows.
  const double start = volume_of(h[0]);
  ASSERT_GT(start, 40000.0);
  const auto near_free_side_dry = [&](const std::vector<double>& d) {
    for (int32_t j = 2; j <= ny - 1; ++j) {
      if (depth_at(d, nx - 1, j) > 0.0 || depth_at(d, nx - 2, j) > 0.0) return false;
    }
    return true;
  };
  int32_t closed_steps = 0;
  for (int32_t s = 0; s < n && near_free_side_dry(h[size_t(s)]); ++s, ++closed_steps) {
    EXPECT_TRUE(test::close(volume_of(h[size_t(s)]), start, 0.0, 1e-10)) << "stored step " << s + 1;
  }
  EXPECT_GE(closed_steps, 5);
  EXPECT_LT(closed_steps, n) << "the water never reaches the free side";
  for (int32_t s = 1; s < n; ++s) {
    EXPECT_LE(volume_of(h[size_t(s)]), volume_of(h[size_t(s - 1)]) * (1.0 + 1e-10)) << s + 1;
  }
  EXPECT_LT(volume_of(h.back()), start * (1.0 - 1e-3));

  // The first building covers cells 62 to 71 along x and 32 to 51 along y: the cells along
  // its downstream face, dry at the start, are all under water at the end.
  for (int32_t j = 32; j <= 51; ++j) {
    EXPECT_EQ(depth_at(h[0], 72, j), 0.0) << j;
    EXPECT_GT(depth_at(h.back(), 72, j), 0.01) << j;
  }

  // The C host's values of every stored step ...
  std::vector<std::string> requests = {"init", dir,     "nbblocks",       "header",
                                       "1",    "times", std::to_string(n)};
  for (int32_t s = 1; s <= n; ++s) {
    for (const std::string& w : {std::string("results"), std::to_string(s), std::to_string(nx),
                                 std::to_string(ny), std::string("1")}) {
      requests.push_back(w);
    }
  }
  std::vector<std::string> arguments = {NOLT_TOOLS_LIBRARY};
  arguments.insert(arguments.end(), requests.begin(), requests.end());
  std::string c_output;
  ASSERT_EQ(run_command_capture(NOLT_R2D_HOST, arguments, c_output), 0) << c_output;
  const auto c_lines = words_of_lines(c_output);
  ASSERT_EQ(c_lines.size(), size_t(6 + 3 * n));
  EXPECT_EQ(c_lines[1], (std::vector<std::string>{"nbblocks", "1"}));
  ASSERT_GE(c_lines[2].size(), 3u);
  EXPECT_EQ(c_lines[2][1], std::to_string(nx));
  EXPECT_EQ(c_lines[2][2], std::to_string(ny));

#if defined(__SANITIZE_ADDRESS__)
  // A Python interpreter cannot load a library built with the address sanitizer unless the
  // sanitizer's runtime is preloaded into it; the sanitizer build checks the C host only.
  return;
#endif
  // ... and the Python host's: its steps, and its arrays shaped (ny, nx), written raw.
  const std::string raw = dir + "python.raw";
  const std::string script =
      "import sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import numpy as np, read_results\n"
      "s = read_results.ResultSet(sys.argv[2], library=sys.argv[3])\n"
      "blocks = s.blocks()\n"
      "print(len(blocks), blocks[0].nx, blocks[0].ny)\n"
      "with open(sys.argv[4], 'wb') as f:\n"
      "    for step in s.steps():\n"
      "        print(step.index, repr(step.time), step.iteration)\n"
      "        for a in s.values(step.index):\n"
      "            assert a.shape == (blocks[0].ny, blocks[0].nx) and a.dtype == np.float32\n"
      "            f.write(a.tobytes())\n";
  std::string py_output;
  ASSERT_EQ(run_command_capture(NOLT_PYTHON,
                                {"-c", script, NOLT_EXAMPLES_FOLDER, dir, NOLT_TOOLS_LIBRARY, raw},
                                py_output),
            0)
      << py_output;
  const auto py_lines = words_of_lines(py_output);
  ASSERT_EQ(py_lines.size(), size_t(1 + n)) << py_output;
  EXPECT_EQ(py_lines[0], (std::vector<std::string>{"1", std::to_string(nx), std::to_string(ny)}));
  const std::vector<float> c_times = floats(c_lines[3]);
  ASSERT_EQ(c_times.size(), size_t(n));
  for (int32_t s = 1; s <= n; ++s) {
    const auto& w = py_lines[size_t(s)];
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], std::to_string(s));
    EXPECT_EQ(std::strtof(w[1].c_str(), nullptr), c_times[size_t(s - 1)]) << s;
    EXPECT_EQ(w[2], c_lines[4][size_t(s)]) << s;
  }
  const std::string bytes = test::read_file(raw);
  const size_t cells = size_t(nx) * ny;
  const std::vector<float> mask = grid_values(dir + "simul.nap");
  ASSERT_EQ(mask.size(), cells);
  ASSERT_EQ(bytes.size(), size_t(n) * 3 * cells * sizeof(float));
  for (int32_t s = 1; s <= n; ++s) {
    for (int32_t k = 0; k < 3; ++k) {
      const std::vector<float> c = floats(c_lines[size_t(5 + 3 * (s - 1) + k)]);
      ASSERT_EQ(c.size(), cells);
      std::vector<float> py(cells);
      std::memcpy(py.data(), bytes.data() + (size_t(3 * (s - 1) + k) * cells) * sizeof(float),
                  cells * sizeof(float));
      // The Python reader marks the cells out of the mesh (0 in the mask) as NaN.
      int32_t differing = 0;
      for (size_t cell = 0; cell < cells; ++cell) {
        const bool out = mask[cell] == 0.0f;
        if (out ? !std::isnan(py[cell]) || c[cell] != 0.0f : py[cell] != c[cell]) ++differing;
      }
      EXPECT_EQ(differing, 0) << "stored step " << s << ", array " << k;
    }
  }
}

// A study of one's own: the generator's reservoir level, cell size, end condition and duration.
// A level of 9 m on cells of 1 m behind a closed end: the grid has 362 x 162 cells, the
// deepest water at the start is the level less the lowest bed of the reservoir (the cells
// next to x = 80 m on the axis), the water reaches the closed end and the volume holds there.
TEST(Examples, OwnStudyVariants) {
  const std::string dir = (test::temp_dir() / "own_study").string() + "/";
  std::string output;
  ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS,
                                {dir, "--level", "9", "--cell", "1", "--end", "closed",
                                 "--duration", "60"},
                                output),
            0)
      << output;
  const int32_t fine_nx = 362, fine_ny = 162;
  const std::string header = test::read_file(dir + "simul.nap.txt");
  EXPECT_NE(header.find("NbX :   362\nNbY :   162\n"), std::string::npos) << header;
  EXPECT_NE(header.find("dX :     1.0000000000\ndY :     1.0000000000\n"), std::string::npos)
      << header;
  EXPECT_EQ(test::read_file(dir + "simul.cl"), "     0\n");
  const std::string param = test::read_file(dir + "simul.param");
  EXPECT_NE(param.find("Maximum time\t6.0000000000000000E+01\t"), std::string::npos) << param;
  EXPECT_NE(param.find("Write frequency\t4.2857142857142856E+00\t"), std::string::npos) << param;
  // Bed 0.005 (360 - x) + 2 ((y - 80) / 80)^2 at the centre (79.5, 79.5).
  const std::vector<float> h0 = grid_values(dir + "simul.hbin");
  ASSERT_EQ(h0.size(), size_t(fine_nx) * fine_ny);
  const double deepest = 9.0 - (0.005 * (360.0 - 79.5) + 2.0 * std::pow(0.5 / 80.0, 2));
  EXPECT_TRUE(test::close(*std::max_element(h0.begin(), h0.end()), deepest, 1e-6, 0.0));

  ASSERT_EQ(run_folder(dir, output), 0) << output;
  const std::vector<std::vector<double>> h = stored_depths(dir, fine_nx, fine_ny);
  ASSERT_EQ(h.size(), 15u);
  const auto sum = [](const std::vector<double>& d) {
    double v = 0.0;
    for (double x : d) v += x;
    return v;
  };
  const double start = sum(h[0]);
  for (size_t s = 1; s < h.size(); ++s) {
    EXPECT_TRUE(test::close(sum(h[s]), start, 0.0, 1e-9)) << "stored step " << s + 1;
  }
  double at_end = 0.0;
  for (int32_t j = 2; j <= fine_ny - 1; ++j) {
    at_end = std::max(at_end, h.back()[size_t(j - 1) * fine_nx + size_t(fine_nx - 2)]);
  }
  EXPECT_GT(at_end, 0.1) << "the water never reaches the closed end";

  // Values out of their range, or options without a value, write nothing.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"--cell", "7"}, {"--cell", "0.1"}, {"--level", "-1"},
        {"--level", "nan"}, {"--end", "half"}, {"--duration", "0"}, {"--duration"},
        {"--depth", "3"}}) {
    const std::string bad = (test::temp_dir() / "own_study_wrong").string() + "/";
    std::vector<std::string> arguments = {bad};
    arguments.insert(arguments.end(), wrong.begin(), wrong.end());
    EXPECT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, arguments, output), 2) << wrong[0];
    EXPECT_NE(output.find("usage: "), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(bad)) << wrong[0];
  }
}

// The Python package: `import nolt` through the README's PYTHONPATH line and after a
// `pip install` of python/ into a virtual environment; its depths are NaN out of the mesh, 0 on
// the dry cells of the mesh and the stored depths elsewhere. Where the interpreter has no
// numpy, read_results.py says how to get it.
TEST(Examples, PythonPackage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a Python interpreter cannot load a library built with the address sanitizer";
#endif
  std::string output;
  if (std::string(NOLT_PYTHON).empty() ||
      run_command_capture(NOLT_PYTHON, {"-c", "import numpy"}, output) != 0) {
    GTEST_SKIP() << "no python3 with numpy";
  }
  const std::string dir = (test::temp_dir() / "python_package").string() + "/";
  ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--duration", "5"}, output), 0)
      << output;
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  const std::vector<std::vector<double>> stored = stored_depths(dir);
  ASSERT_FALSE(stored.empty());
  const std::vector<float> mask = grid_values(dir + "simul.nap");
  const size_t cells = size_t(nx) * ny;
  ASSERT_EQ(mask.size(), cells);

  const std::string script =
      "import sys, nolt\n"
      "s = nolt.ResultSet(sys.argv[1], library=sys.argv[2])\n"
      "h, qx, qy = s.values(s.steps()[-1].index)\n"
      "open(sys.argv[3], 'wb').write(h.tobytes())\n"
      "print(nolt.__file__)\n";
  const std::string raw = dir + "h.raw";
  ASSERT_EQ(run_command_capture("env", {"PYTHONPATH=" + std::string(NOLT_PYTHON_PACKAGE),
                                        NOLT_PYTHON, "-c", script, dir, NOLT_TOOLS_LIBRARY, raw},
                                output),
            0)
      << output;
  const std::string bytes = test::read_file(raw);
  ASSERT_EQ(bytes.size(), cells * sizeof(float));
  std::vector<float> h(cells);
  std::memcpy(h.data(), bytes.data(), bytes.size());
  int32_t out = 0, dry = 0, wet = 0, wrong = 0;
  for (size_t k = 0; k < cells; ++k) {
    if (mask[k] == 0.0f) {
      ++out;
      if (!std::isnan(h[k])) ++wrong;
    } else {
      if (h[k] != float(stored.back()[k])) ++wrong;
      ++(h[k] == 0.0f ? dry : wet);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(out, 2 * nx + 2 * (ny - 2) + 2 * 10 * 20);  // the outer ring and the two buildings
  EXPECT_GT(dry, 1000);
  EXPECT_GT(wet, 1000);

  // pip installs the package from a copy of python/, so that the source tree stays as it is.
  const std::string copy = (test::temp_dir() / "python_copy").string();
  fs::copy(NOLT_PYTHON_PACKAGE, copy, fs::copy_options::recursive);
  const std::string venv = (test::temp_dir() / "venv").string();
  if (run_command_capture(NOLT_PYTHON, {"-m", "venv", "--system-site-packages", venv}, output) ==
      0) {
    ASSERT_EQ(run_command_capture(venv + "/bin/python",
                                  {"-m", "pip", "install", "--quiet", "--no-build-isolation",
                                   "--no-deps", copy},
                                  output),
              0)
        << output;
    ASSERT_EQ(run_command_capture(venv + "/bin/python",
                                  {"-c", script, dir, NOLT_TOOLS_LIBRARY, dir + "h_pip.raw"},
                                  output),
              0)
        << output;
    EXPECT_EQ(output.rfind(venv, 0), 0u) << output;
    EXPECT_EQ(test::read_file(dir + "h_pip.raw"), bytes);
  } else {
    ADD_FAILURE() << "no virtual environment: " << output;
  }

  // The system's interpreter without its site packages has no numpy.
  std::error_code ec;
  if (fs::equivalent(NOLT_PYTHON, "/usr/bin/python3", ec) &&
      run_command_capture(NOLT_PYTHON, {"-S", "-c", "import numpy"}, output) != 0) {
    EXPECT_EQ(run_merged(NOLT_PYTHON,
                         {"-S", std::string(NOLT_EXAMPLES_FOLDER) + "/read_results.py", dir},
                         output),
              2)
        << output;
    EXPECT_NE(output.find("numpy is missing for "), std::string::npos) << output;
    EXPECT_NE(output.find("scripts/install-deps.sh"), std::string::npos) << output;
  }
}

// A run of the study of a few seconds, for the Python package's own tests.
std::string short_study(const std::string& name) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::string output;
  EXPECT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--duration", "2"}, output), 0)
      << output;
  EXPECT_EQ(run_folder(dir, output), 0) << output;
  return dir;
}

// A Python command with no NOLT_TOOLS_LIBRARY in its environment (unless `variable` gives one),
// run from a folder of its own; its output with the error stream merged.
int run_python(const std::string& python, const std::vector<std::string>& environment,
               const std::string& script, const std::vector<std::string>& arguments,
               std::string& output) {
  std::vector<std::string> a = {"-u", "NOLT_TOOLS_LIBRARY"};
  a.insert(a.end(), environment.begin(), environment.end());
  a.insert(a.end(), {"bash", "-c", "cd \"$0\" && exec \"$@\" 2>&1",
                     test::temp_dir().string(), python, "-c", script});
  a.insert(a.end(), arguments.begin(), arguments.end());
  return run_command_capture("env", a, output);
}

bool python_with_numpy() {
#if defined(__SANITIZE_ADDRESS__)
  return false;  // an interpreter cannot load a library built with the address sanitizer
#endif
  std::string output;
  return !std::string(NOLT_PYTHON).empty() &&
         run_command_capture(NOLT_PYTHON, {"-c", "import numpy"}, output) == 0;
}

// The package finds the library of the build it comes with, with no variable set: from a
// source tree whose build/release holds it, and installed by pip from that tree into a virtual
// environment (the installation records the tree). Without that build it takes
// NOLT_TOOLS_LIBRARY; with neither, the error names every path it tried.
TEST(PythonPackage, FindsItsLibrary) {
  if (!python_with_numpy()) GTEST_SKIP() << "no python3 with numpy";
  const std::string study = short_study("python_library");
  const std::string tree = (test::temp_dir() / "python_tree").string();
  fs::create_directories(tree + "/build");
  fs::copy(NOLT_PYTHON_PACKAGE, tree + "/python", fs::copy_options::recursive);
  fs::remove_all(tree + "/python/build");
  const std::string script =
      "import sys, nolt\n"
      "s = nolt.ResultSet(sys.argv[1])\n"
      "print(len(s.steps()), s.steps()[-1].time)\n";
  std::string expected;
  {
    NOLT_RESULTS set;
    set.init_result_object(study + "bloc1", 1);
    const int32_t n = set.count_result_steps();
    set.read_result_step(n);
    ASSERT_GT(n, 1);
    expected = std::to_string(n) + " ";
  }
  std::string output;
  // No build in the tree, no variable: every place tried is named.
  EXPECT_NE(run_python(NOLT_PYTHON, {"PYTHONPATH=" + tree + "/python"}, script, {study}, output),
            0);
  EXPECT_NE(output.find("OSError: nolt cannot find libNolt_tools.so; it tried " + tree +
                        "/build/release/lib/libNolt_tools.so (the source tree's build: no such "
                        "file); NOLT_TOOLS_LIBRARY (not set); libNolt_tools.so (the system's "
                        "library paths: "),
            std::string::npos)
      << output;
  // The variable, when the tree has no build.
  EXPECT_EQ(run_python(NOLT_PYTHON,
                       {"PYTHONPATH=" + tree + "/python",
                        "NOLT_TOOLS_LIBRARY=" + std::string(NOLT_TOOLS_LIBRARY)},
                       script, {study}, output),
            0)
      << output;
  EXPECT_EQ(output.rfind(expected, 0), 0u) << output;
  // A variable naming no file is named too.
  EXPECT_NE(run_python(NOLT_PYTHON,
                       {"PYTHONPATH=" + tree + "/python", "NOLT_TOOLS_LIBRARY=" + tree + "/none.so"},
                       script, {study}, output),
            0);
  EXPECT_NE(output.find(tree + "/none.so (NOLT_TOOLS_LIBRARY: no such file)"), std::string::npos)
      << output;

  // The tree's build: found with no variable.
  fs::create_directory_symlink(NOLT_BUILD_FOLDER, tree + "/build/release");
  EXPECT_EQ(run_python(NOLT_PYTHON, {"PYTHONPATH=" + tree + "/python"}, script, {study}, output),
            0)
      << output;
  EXPECT_EQ(output.rfind(expected, 0), 0u) << output;

  // Installed from the tree: the package in the environment finds the tree's build.
  const std::string venv = (test::temp_dir() / "library_venv").string();
  ASSERT_EQ(run_command_capture(NOLT_PYTHON, {"-m", "venv", "--system-site-packages", venv}, output),
            0)
      << output;
  ASSERT_EQ(run_command_capture(venv + "/bin/python",
                                {"-m", "pip", "install", "--quiet", "--no-build-isolation",
                                 "--no-deps", tree + "/python"},
                                output),
            0)
      << output;
  EXPECT_EQ(run_python(venv + "/bin/python", {}, script + "print(nolt.__file__)\n", {study},
                       output),
            0)
      << output;
  EXPECT_EQ(output.rfind(expected, 0), 0u) << output;
  EXPECT_NE(output.find(venv), std::string::npos) << "not the installed package\n" << output;
}

// A folder that does not exist raises ResultError naming it, at once; a set named by its base
// name beside its files is read.
TEST(PythonPackage, MissingFolderRaises) {
  if (!python_with_numpy()) GTEST_SKIP() << "no python3 with numpy";
  const std::string study = short_study("python_missing");
  const std::string script =
      "import sys, nolt\n"
      "try:\n"
      "    nolt.ResultSet(sys.argv[1], library=sys.argv[2])\n"
      "    print('no error')\n"
      "except nolt.ResultError as e:\n"
      "    print('ResultError:', e)\n"
      "print(len(nolt.ResultSet(sys.argv[3], library=sys.argv[2]).steps()))\n";
  std::string output;
  for (const std::string& missing : {study + "no_such_folder", study + "no_such/folder/"}) {
    SCOPED_TRACE(missing);
    ASSERT_EQ(run_python(NOLT_PYTHON, {"PYTHONPATH=" + std::string(NOLT_PYTHON_PACKAGE)}, script,
                         {missing, NOLT_TOOLS_LIBRARY, study + "bloc1"}, output),
              0)
        << output;
    EXPECT_EQ(output.rfind("ResultError: " + missing + ": no such folder or result set\n", 0), 0u)
        << output;
    EXPECT_EQ(output.find("no error"), std::string::npos) << output;
    EXPECT_GT(std::atoi(output.substr(output.find('\n') + 1).c_str()), 1) << output;
  }

  // The example script on a folder that is missing, or that holds no stored step, says so on
  // one line and ends with status 1, without a traceback.
  const std::string empty = study + "empty/";
  fs::create_directories(empty);
  const struct {
    std::string folder, message;
  } cases[] = {
      {study + "no_such_folder", "error: " + study + "no_such_folder: no such folder or result set\n"},
      {empty, "error: " + empty + ": no stored step\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(run_python(NOLT_PYTHON, {}, "import runpy, sys\nsys.argv = sys.argv[1:]\n"
                                          "runpy.run_path(sys.argv[0], run_name='__main__')\n",
                         {std::string(NOLT_EXAMPLES_FOLDER) + "/read_results.py", c.folder,
                          "--library", NOLT_TOOLS_LIBRARY},
                         output),
              1)
        << output;
    EXPECT_EQ(output, c.message);
  }
}

// On a terminal the progress line is redrawn in place: the line of one stored step comes back
// after a carriage return, never on a new line, and the summary starts on a line of its own;
// in a fresh folder and over the set of an earlier run.
TEST(Examples, ProgressRedrawnOnATerminal) {
  std::string output;
  if (run_command_capture("script", {"--version"}, output) != 0) {
    GTEST_SKIP() << "no script(1) to give the run a terminal";
  }
  const std::string dir = (test::temp_dir() / "terminal").string() + "/";
  ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--duration", "10"}, output), 0)
      << output;
  ASSERT_EQ(run_command_capture("script", {"-qec", std::string(NOLT_RUN_FOLDER) + " " + dir,
                                           "/dev/null"},
                                output),
            0)
      << output;
  const auto expect_redrawn = [](const std::string& run) {
    size_t redraws = 0;
    for (size_t at = run.find("\r|"); at != std::string::npos; at = run.find("\r|", at + 1)) {
      ++redraws;
    }
    EXPECT_GT(redraws, 1u) << run;
    EXPECT_NE(run.find("\n cells "), std::string::npos) << run;
    EXPECT_EQ(run.find("\n|"), std::string::npos) << "a progress line not redrawn\n" << run;
  };
  // A fast run may have stored several steps before its first look at the folder.
  expect_redrawn(output);
  // Again over the set the first run left: the progress follows the new set once it replaces
  // the old one.
  ASSERT_EQ(run_command_capture("script", {"-qec", std::string(NOLT_RUN_FOLDER) + " " + dir,
                                           "/dev/null"},
                                output),
            0)
      << output;
  expect_redrawn(output);
}

// The shortest text that reads back to a stored time (a 32-bit real).
std::string stored_time(float time) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, time);
  return std::string(text, r.ptr);
}

// The gnuplot maps of a study with --all-maps: one picture per stored step, titled with the
// study and the time of the step as the set stores it (read back from the script), the cells
// out of the mesh drawn in their own colour (its pixels in the picture, class 2 in the data of
// the buildings' cells), and the palette pictures' console lines in the pictures' log instead
// of the screen.
TEST(Examples, StudyPictures) {
  const std::string dir = (test::temp_dir() / "pictured_study").string() + "/";
  std::string output;
  ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--duration", "20"}, output), 0)
      << output;
  ASSERT_EQ(run_command_capture(NOLT_RUN_FOLDER, {"--all-maps", dir}, output), 0) << output;
  EXPECT_NE(output.find(" 15 depth maps by gnuplot: " + dir + "out/map_<stored step>.png (" +
                        dir + "out/depth_maps.gp)\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("Update palette"), std::string::npos) << output;
  EXPECT_EQ(output.find("distribution of colors"), std::string::npos) << output;
  const std::string log = test::read_file(dir + "out/pictures.log");
  EXPECT_NE(log.find(" Update palette\n  - statistics\n  - distribution of colors\n"),
            std::string::npos)
      << log;

  NOLT_RESULTS set;
  set.init_result_object(dir + "bloc1", 1);
  const int32_t n = set.count_result_steps();
  ASSERT_EQ(n, 15);
  const std::string script = test::read_file(dir + "out/depth_maps.gp");
  for (int32_t s = 1; s <= n; ++s) {
    SCOPED_TRACE(s);
    set.read_result_step(s);
    const std::string time = stored_time(float(set.current.time));
    const std::string picture = dir + "out/map_" + std::to_string(s) + ".png";
    EXPECT_NE(script.find("set output '" + picture + "'\nset title 'pictured_study: water depth "
                          "at t = " + time + " s (stored step " + std::to_string(s) + " of 15)'\n"),
              std::string::npos)
        << script;
    std::string format;
    ASSERT_EQ(run_command_capture("identify", {"-format", "%m", picture}, format), 0);
    EXPECT_EQ(format, "PNG");
  }
  EXPECT_NE(script.find("set xlabel 'x (m)'\nset ylabel 'y (m)'\nset cblabel 'depth (m)'\n"),
            std::string::npos);
  EXPECT_NE(script.find("title 'out of the mesh'"), std::string::npos);

  // Cell (i, j) is line (j - 1) * (nx + 1) + i of a data file (a blank line ends each row):
  // the first building's cells (62..71, 32..51) are out of the mesh, the valley's cells
  // beyond the front dry at the start, the reservoir's wet with its depth.
  const auto cell_class = [&](int32_t s, int32_t i, int32_t j) {
    std::istringstream in(test::read_file(dir + "out/map_" + std::to_string(s) + ".dat"));
    std::string line;
    for (int32_t k = 0; k < (j - 1) * (nx + 1) + i; ++k) std::getline(in, line);
    return words_of_lines(line).at(0);
  };
  EXPECT_EQ(cell_class(1, 65, 40), (std::vector<std::string>{"129", "79", "NaN", "2"}));
  EXPECT_EQ(cell_class(1, 1, 1), (std::vector<std::string>{"1", "1", "NaN", "2"}));
  EXPECT_EQ(cell_class(1, 100, 40).back(), "1");
  EXPECT_EQ(cell_class(1, 10, 41).back(), "0");
  // Bed 0.005 (360 - 17) + 2 (1 / 80)^2 at the centre (17, 81): 6 m less that.
  EXPECT_TRUE(test::close(std::strtod(cell_class(1, 10, 41)[2].c_str(), nullptr),
                          6.0 - (0.005 * 343.0 + 2.0 / 6400.0), 1e-6, 0.0));

  // The outer ring and the two buildings in dark grey: at least one pixel per cell of theirs.
  std::string histogram;
  ASSERT_EQ(run_command_capture(program_available("magick") ? "magick" : "convert",
                                {dir + "out/map_15.png", "-format", "%c", "histogram:info:"},
                                histogram),
            0);
  const size_t at = histogram.find("#404040");
  ASSERT_NE(at, std::string::npos) << histogram;
  const size_t line_start = histogram.rfind('\n', at) + 1;
  const long grey = std::strtol(histogram.c_str() + line_start, nullptr, 10);
  EXPECT_GT(grey, 2 * nx + 2 * (ny - 2) + 2 * 10 * 20) << histogram;
}

// A study of 300 stored steps draws, by default, the three depth pictures and the three
// gnuplot maps of its first, middle and last stored steps, and names them; with --all-maps a
// map of every stored step. The titles give the stored times as stored.
TEST(Examples, PicturesStayCheap) {
  const std::string dir = (test::temp_dir() / "many_steps").string() + "/";
  std::string output;
  ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--cell", "8", "--duration", "70"},
                                output),
            0)
      << output;
  // Every time step stored: over 300 of them.
  std::string parameters = test::read_file(dir + "simul.param");
  for (const std::string line : {"Write frequency\t1\t", "Write type\t1\t"}) {
    const size_t key = parameters.find(line.substr(0, line.find('\t') + 1));
    ASSERT_NE(key, std::string::npos) << parameters;
    parameters.replace(key, parameters.find('\n', key) - key, line);
  }
  test::write_file(dir + "simul.param", parameters);

  const auto files = [&](const std::string& prefix) {
    std::set<int32_t> steps;
    for (const auto& e : fs::directory_iterator(dir + "out")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".png") {
        steps.insert(std::atoi(name.c_str() + prefix.size()));
      }
    }
    return steps;
  };
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  NOLT_RESULTS set;
  set.init_result_object(dir + "bloc1", 1);
  const int32_t n = set.count_result_steps();
  ASSERT_GE(n, 300);
  const std::set<int32_t> few = {1, (n + 1) / 2, n};
  EXPECT_EQ(files("depth_"), few);
  EXPECT_EQ(files("map_"), few);
  const std::string out = dir + "out/";
  EXPECT_NE(output.find(" 3 depth maps by gnuplot: " + out + "map_1.png, " + out + "map_" +
                        std::to_string((n + 1) / 2) + ".png, " + out + "map_" +
                        std::to_string(n) + ".png (" + out + "depth_maps.gp)\n" +
                        " (every stored step: run_folder --all-maps " + dir + ")\n"),
            std::string::npos)
      << output;
  set.read_result_step((n + 1) / 2);
  const std::string middle = stored_time(float(set.current.time));
  EXPECT_NE(output.find(" " + out + "depth_" + std::to_string((n + 1) / 2) + ".png  (stored step " +
                        std::to_string((n + 1) / 2) + ", t = " + middle + " s)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(test::read_file(out + "depth_maps.gp")
                .find("water depth at t = " + middle + " s (stored step " +
                      std::to_string((n + 1) / 2) + " of " + std::to_string(n) + ")"),
            std::string::npos);

  ASSERT_EQ(run_command_capture(NOLT_RUN_FOLDER, {dir, "--all-maps"}, output), 0) << output;
  EXPECT_EQ(files("depth_"), few);
  EXPECT_EQ(files("map_").size(), size_t(n));
  EXPECT_NE(output.find(" " + std::to_string(n) + " depth maps by gnuplot: " + out +
                        "map_<stored step>.png"),
            std::string::npos)
      << output;
}

// ---- the README -------------------------------------------------------------------------

struct CODE_BLOCK {
  std::string language;  // "sh" commands, "python" a script, "" an output
  std::vector<std::string> lines;
};

std::vector<CODE_BLOCK> code_blocks(const std::string& text) {
  std::vector<CODE_BLOCK> blocks;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), {}});
      inside = !inside;
    } else if (inside) {
      blocks.back().lines.push_back(line);
    }
  }
  return blocks;
}

// The lines of the main job's output that do not depend on the machine's speed.
std::vector<std::string> figures_of(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.rfind("|", 0) == 0 || line.rfind(" wall time ", 0) == 0 ||
        line.rfind(" cell updates per second ", 0) == 0) {
      continue;
    }
    kept.push_back(line);
  }
  return kept;
}

// The lines of a quoted output that the program printed, in the README's order: a line "..."
// stands for lines left out, and the progress and wall-time lines depend on the machine.
void expect_quoted_in_order(const std::vector<std::string>& printed,
                            const std::vector<std::string>& quoted) {
  size_t at = 0;
  for (const std::string& line : figures_of(quoted)) {
    if (line == "...") continue;
    while (at < printed.size() && printed[at] != line) ++at;
    EXPECT_LT(at, printed.size()) << "not printed, or not in this order: " << line;
    if (at == printed.size()) return;
    ++at;
  }
}

// The study command of the README that starts with `program`, run in the clone, against the
// README's quoted output that begins with `first_words`.
void expect_study_command(const std::vector<CODE_BLOCK>& blocks, const std::string& program,
                          const std::string& first_words,
                          const std::function<int(const std::string&, std::string&)>& run) {
  SCOPED_TRACE(program);
  std::string command;
  for (const CODE_BLOCK& b : blocks) {
    if (b.language != "sh") continue;
    for (const std::string& line : b.lines)
      if (command.empty() && line.rfind(program + " ", 0) == 0) command = line;
  }
  ASSERT_FALSE(command.empty()) << "no command of " << program << " in the README";
  const auto quoted = std::find_if(blocks.begin(), blocks.end(), [&](const CODE_BLOCK& b) {
    return b.language.empty() && !b.lines.empty() && b.lines[0].rfind(first_words, 0) == 0;
  });
  ASSERT_NE(quoted, blocks.end()) << "no output of " << program << " in the README";
  std::string output;
  ASSERT_EQ(run(command, output), 0) << output;
  std::vector<std::string> printed;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) printed.push_back(line);
  expect_quoted_in_order(printed, quoted->lines);
}

// A fresh copy of the source tree's examples and Python package, this build standing for
// build/release.
std::string readme_clone(const std::string& name) {
  const std::string source = NOLT_SOURCE_FOLDER;
  const std::string clone = (test::temp_dir() / name).string();
  fs::remove_all(clone);
  fs::create_directories(clone + "/build");
  fs::copy(source + "/examples", clone + "/examples", fs::copy_options::recursive);
  fs::copy(source + "/python", clone + "/python", fs::copy_options::recursive);
  // What a run left in the source tree is not in a fresh clone.
  for (const char* left : {"/examples/dam_break/out", "/python/build"}) fs::remove_all(clone + left);
  for (const auto& e : fs::directory_iterator(clone + "/examples/dam_break")) {
    const std::string name = e.path().filename();
    if (std::find(std::begin(input_files), std::end(input_files), name) == std::end(input_files) &&
        e.path().extension() != ".cpp" && name != ".gitignore") {
      fs::remove_all(e.path());
    }
  }
  fs::create_directory_symlink(NOLT_BUILD_FOLDER, clone + "/build/release");
  return clone;
}

// A command run from the top of a clone, with the python3 this build found first on the PATH;
// its output with the error stream merged.
int in_clone(const std::string& clone, const std::string& command, std::string& output) {
  const std::string path = "PATH=" + fs::path(NOLT_PYTHON).parent_path().string() + ":" +
                           std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
  return run_command_capture("env", {path, "bash", "-c", "cd \"$0\" && " + command + " 2>&1",
                                     clone},
                             output);
}

// The main job as scripts/build.sh runs it: the study's inputs copied into studies/dam_break,
// run from the top of the tree.
const std::string main_job =
    "mkdir -p studies/dam_break && cp examples/dam_break/simul.* studies/dam_break/ && "
    "build/release/examples/run_folder studies/dam_break";

// The README's commands from a fresh copy of the source tree's examples and Python package:
// the two commands are there to run (their full run is the job of scripts/build.sh and
// scripts/test.sh themselves), the main job prints the README's figures (all but its wall time
// and speed), and every other command and the Python script run as written, with the python3
// this build found first on the PATH (install-deps.sh gives it numpy), each twice in a row over
// what the first left. The README stays within 250 lines; the river and network commands print
// the lines of their quoted outputs in order.
TEST(Examples, ReadmeCommandsRun) {
  const std::string source = NOLT_SOURCE_FOLDER;
  const std::string readme = test::read_file(source + "/README.md");
  EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 250);
  const std::vector<CODE_BLOCK> blocks = code_blocks(readme);
  const std::string clone = readme_clone("clone");
  const std::string path = "PATH=" + fs::path(NOLT_PYTHON).parent_path().string() + ":" +
                           std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
  const auto in_this_clone = [&](const std::string& command, std::string& output) {
    return in_clone(clone, command, output);
  };

  // The main job, as scripts/build.sh runs it.
  std::string output;
  ASSERT_EQ(in_this_clone(main_job, output), 0) << output;
  std::vector<std::string> printed;
  {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) printed.push_back(line);
  }
  const auto quoted = std::find_if(blocks.begin(), blocks.end(), [](const CODE_BLOCK& b) {
    return b.language.empty() && !b.lines.empty() && b.lines[0].rfind(" Running ", 0) == 0;
  });
  ASSERT_NE(quoted, blocks.end()) << "no output of the main job in the README";
  EXPECT_EQ(figures_of(printed), figures_of(quoted->lines)) << output;

  int32_t commands = 0, scripts = 0;
  for (const CODE_BLOCK& b : blocks) {
    if (b.language == "sh") {
      for (const std::string& line : b.lines) {
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        if (line.rfind("scripts/", 0) == 0) {
          const std::string script = source + "/" + line.substr(0, line.find(' '));
          EXPECT_EQ(access(script.c_str(), X_OK), 0) << script;
          EXPECT_EQ(run_command_capture("bash", {"-n", script}, output), 0) << output;
          continue;
        }
#if defined(__SANITIZE_ADDRESS__)
        if (line.find("python") != std::string::npos) continue;
#endif
        // Each command twice in a row: a user runs them again, over what the first run left.
        for (int time = 1; time <= 2; ++time) {
          EXPECT_EQ(in_this_clone(line, output), 0) << "run " << time << ":\n" << output;
        }
        ++commands;
      }
    } else if (b.language == "python") {
#if !defined(__SANITIZE_ADDRESS__)
      std::string script;
      for (const std::string& line : b.lines) script += line + "\n";
      SCOPED_TRACE(script);
      EXPECT_EQ(run_command_capture("env", {path, "bash", "-c",
                                            "cd \"$0\" && PYTHONPATH=python python3 -c \"$1\" 2>&1",
                                            clone, script},
                                    output),
                0)
          << output;
      ++scripts;
#endif
    }
  }
  EXPECT_GE(commands, 3);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_GE(scripts, 1);
#endif
  // A copy of an example folder run twice fills its target again, never a copy inside it.
  static const std::regex copy(R"(^(?:.*&& )?cp [^&]*examples/(\w+)/? +(\S+)$)");
  int32_t copies = 0;
  for (const CODE_BLOCK& b : blocks) {
    for (const std::string& line : b.lines) {
      std::smatch m;
      if (b.language != "sh" || !std::regex_match(line, m, copy)) continue;
      EXPECT_FALSE(fs::exists(clone + "/" + m[2].str() + "/" + m[1].str()))
          << line << ": the second copy went inside the first";
      ++copies;
    }
  }
  EXPECT_GE(copies, 1);
  EXPECT_TRUE(fs::exists(clone + "/studies/deep/out/map_15.png"));

  // The river study and the pipe network print what the README quotes, and leave their
  // example folders as they were.
  const auto before = [&](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(clone + "/" + folder))
      names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto reach = before("examples/river_reach");
  const auto network = before("examples/network_directory");
  expect_study_command(blocks, "build/release/examples/run_river", " Running runs/", in_this_clone);
  expect_study_command(blocks, "build/release/examples/run_network", " Importing ", in_this_clone);
  EXPECT_EQ(before("examples/river_reach"), reach);
  EXPECT_EQ(before("examples/network_directory"), network);

  // Their gnuplot scripts, written by runs into folders named relative to the top of the
  // clone, draw their pictures again from the scripts' own folders.
  for (const char* script : {"runs/river_reach/out/water_line.gp",
                             "runs/network_directory/results/tanks_and_pumps.gp"}) {
    SCOPED_TRACE(script);
    const fs::path file = fs::path(clone) / script;
    const fs::path picture = fs::path(file).replace_extension(".png");
    ASSERT_TRUE(fs::remove(picture));
    EXPECT_EQ(run_command_capture("bash", {"-c", "cd \"$0\" && gnuplot \"$1\" 2>&1",
                                           file.parent_path().string(), file.filename().string()},
                                  output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(picture));
  }
}

// The lines of an output that begin with "ERROR" (after their leading blanks).
std::vector<std::string> lines_beginning(const std::string& output, const std::string& word) {
  std::vector<std::string> found;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, word.size(), word) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

std::vector<std::string> error_lines(const std::string& output) {
  return lines_beginning(output, "ERROR");
}

// The lines of a run's output or log that read as a failure to an engineer who runs the
// examples: a word of failure or warning, a number that is none (NaN, inf), a field of asterisks
// (a number that did not fit), a status other than 0 or a negative depth. Left out are the notes
// the system prints on every run of these studies whatever their data: the launcher's line on
// its sequential loop, the outlet of a sub-basin that a simulation does not delimit (once per
// sub-basin), and in a log the markers of the block that names an optional file left out
// ("Missing file : "), which may hold nothing else.
std::vector<std::string> alarming_lines(const std::string& text) {
  static const std::regex alarming(
      R"((^|[^a-z])(error|errors|fail|failed|fails|failure|warning|not converged|not available)"
      R"(|nan|inf|infinity)([^a-z]|$)|\*\*\*\*|status +-?[1-9]|depth[^0-9-]*-[0-9])",
      std::regex::icase);
  static const std::set<std::string> expected = {
      "WARNING: omp loop removed!",
      "WARNING : so far the outlet coordinates are not determined if 'Delimiting subbasin' is not "
      "activated!!!",
      // NoltDll's own word on a gauge balance file read at the stations' default position.
      "WARNING : the relative position of \"ZPH Rain\" is not 0 for Bilan_Phor.txt!"};
  std::vector<std::string> found;
  std::istringstream in(text);
  bool in_warning_block = false;
  for (std::string line; std::getline(in, line);) {
    const std::string bare = std::regex_replace(line, std::regex("^[ \t]+|[ \t]+$"), "");
    if (bare == ">>>> warning" || bare == "<<<< warning") {
      in_warning_block = bare[0] == '>';
      continue;
    }
    if (in_warning_block && bare.rfind("Missing file : ", 0) != 0) {
      found.push_back(line);
    } else if (!in_warning_block && std::regex_search(line, alarming) && !expected.count(bare)) {
      found.push_back(line);
    }
  }
  return found;
}

// The warnings of a calibration run, less the two that every run of a lumped study prints
// whatever its data: the launcher's line on its sequential loop and the sub-basin's outlet,
// which the simulation does not delimit. A warning of the model on the study's data (a
// reservoir emptied by a recession constant too short for the time step) remains.
std::vector<std::string> calibration_warnings(const std::string& output) {
  std::vector<std::string> found;
  for (const std::string& line : lines_beginning(output, "WARNING")) {
    const std::string text = line.substr(line.find_first_not_of(' '));
    if (text != "WARNING: omp loop removed!" &&
        text.rfind("WARNING : so far the outlet coordinates are not determined", 0) != 0) {
      found.push_back(line);
    }
  }
  return found;
}


// The calibration study as a user makes it from what ships: make_study.sh of a copy of the
// examples, this build standing for build/release, writes the study into a folder whose name
// holds a space and an ampersand, with the launcher naming the basin by its absolute path, and
// leaves nothing in the working folder. noltdll_host calibrates it by its own search and by
// the library's annealing: each prints the value it found, within 0.1 % of the basin's own, an
// efficiency above 0.99 and the reference value, then "done", with no line beginning "ERROR"
// and no warning on the study's data; run twice, the search prints the same lines and the
// annealing again a value within 0.1 %. A
// second make_study.sh on the same folder makes the study afresh, one on a folder of other
// files refuses it, and the host refuses a reference value that is not a number above 0.
TEST(Examples, CalibrationShowsItsResult) {
  const std::string clone = (test::temp_dir() / "calibration_clone").string();
  fs::remove_all(clone);
  fs::create_directories(clone + "/build");
  fs::copy(std::string(NOLT_EXAMPLES_FOLDER), clone + "/examples", fs::copy_options::recursive);
  fs::create_directory_symlink(NOLT_BUILD_FOLDER, clone + "/build/release");
  const std::string script = clone + "/examples/calibration_study/make_study.sh";
  const std::string study = (test::temp_dir() / "calibration study & co").string();
  fs::remove_all(study);

  test::WORKING_FOLDER work("calibration_work");
  std::string output;
  ASSERT_EQ(run_merged(script, {study}, output), 0) << output;
  EXPECT_EQ(output, "study ready in " + study + "\n");
  EXPECT_TRUE(fs::is_empty(fs::current_path())) << "the preprocessing wrote into the working folder";
  const std::string launcher = test::read_file(study + "/case/launcher.param");
  EXPECT_NE(launcher.find("\nRépertoire simulation de référence\t" + study + "/basin\n"),
            std::string::npos)
      << launcher;
  EXPECT_EQ(launcher.find('@'), std::string::npos) << launcher;
  EXPECT_TRUE(fs::exists(study + "/basin/Subbasin_1/simul_lumped_rain.dat"));
  const double reference =
      std::strtod(test::read_file(study + "/reference_parameter.txt").c_str(), nullptr);
  ASSERT_GT(reference, 0.0);

  const auto calibrate = [&](const std::vector<std::string>& mode) {
    std::vector<std::string> arguments = {clone + "/build/release/lib/libNoltDll.so", study};
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    std::string host;
    EXPECT_EQ(run_merged(clone + "/build/release/examples/noltdll_host", arguments, host), 0)
        << host;
    EXPECT_EQ(host.substr(host.rfind('\n', host.size() - 2) + 1), "done\n") << host;
    EXPECT_EQ(error_lines(host), std::vector<std::string>{}) << host;
    EXPECT_EQ(calibration_warnings(host), std::vector<std::string>{});
    const double found = value_after(host, "calibrated Parameter 1: ");
    EXPECT_LE(std::abs(found - reference), 0.001 * reference) << host;
    EXPECT_GT(value_after(host, "efficiency (Nash-Sutcliffe): "), 0.99) << host;
    EXPECT_EQ(value_after(host, "reference value: "), reference) << host;
    // The result, without the library's lines: from the line that names the search on.
    const size_t summary = std::min(host.rfind("golden-section search"), host.rfind("annealing of"));
    return summary == std::string::npos ? host : host.substr(summary);
  };
  const std::string searched = calibrate({});
  EXPECT_EQ(calibrate({}), searched);
  const std::string annealed = calibrate({"--annealing"});
  EXPECT_NE(annealed.find("annealing of Parameter 1"), std::string::npos) << annealed;
  calibrate({"--annealing"});

  // Made again over itself, the study is made afresh: the calibration's outputs are gone, the
  // launcher is the same. A folder of other files is refused and left as it was.
  ASSERT_EQ(run_merged(script, {study}, output), 0) << output;
  EXPECT_EQ(output, "study ready in " + study + " (made afresh over the earlier one)\n");
  EXPECT_EQ(test::read_file(study + "/case/launcher.param"), launcher);
  EXPECT_FALSE(fs::exists(study + "/result.rpt"));
  EXPECT_TRUE(fs::exists(study + "/basin/Subbasin_1/simul_lumped_rain.dat"));
  const std::string other = (test::temp_dir() / "not a study").string();
  fs::create_directories(other);
  test::write_file(other + "/notes.txt", "mine\n");
  ASSERT_EQ(run_merged(script, {other}, output), 1) << output;
  EXPECT_NE(output.find(other + " holds files but no study of this script"), std::string::npos)
      << output;
  EXPECT_EQ(test::read_file(other + "/notes.txt"), "mine\n");

  // A reference value the host cannot compare with (it divides by it) is refused before any
  // calibration, naming the file.
  const std::string reference_file = study + "/reference_parameter.txt";
  const std::string kept = test::read_file(reference_file);
  for (const char* bad : {"0\n", "-246.7\n", "nan\n", "inf\n", "about 246\n", ""}) {
    SCOPED_TRACE(bad);
    test::write_file(reference_file, bad);
    EXPECT_EQ(run_merged(clone + "/build/release/examples/noltdll_host",
                         {clone + "/build/release/lib/libNoltDll.so", study}, output),
              1)
        << output;
    EXPECT_EQ(output, "cannot read the reference value (a number above 0) from " + reference_file +
                          "\n");
  }
  test::write_file(reference_file, kept);
}

// An output as it compares between two runs: the clone's name replaced, and the lines that
// hold the machine's speed or memory (progress lines, wall times, the library's memory counts)
// left out.
std::vector<std::string> comparable(const std::string& output, const std::string& clone) {
  std::vector<std::string> kept;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("|", 0) == 0 || line.rfind(" wall time ", 0) == 0 ||
        line.rfind(" cell updates per second ", 0) == 0 ||
        line.find("emory available") != std::string::npos) {
      continue;
    }
    for (size_t at = line.find(clone); at != std::string::npos; at = line.find(clone, at)) {
      line.replace(at, clone.size(), "CLONE");
    }
    kept.push_back(line);
  }
  return kept;
}

// Every command of the README (but the two scripts), in its order, run on two fresh copies of
// the tree: each ends with status 0, with no line beginning "ERROR", and prints the same on
// both; the annealing, seeded from the clock, gives a value within 0.1 % of the basin's own on
// both, and neither calibration warns on the study's data. The hydrology host then initialises its copy of the basin once more, and the lines of
// the calibration's output that the README quotes are those the host printed.
TEST(Examples, HostsRunTwice) {
  const std::string readme = test::read_file(std::string(NOLT_SOURCE_FOLDER) + "/README.md");
  const std::vector<CODE_BLOCK> blocks = code_blocks(readme);
  std::vector<std::string> commands = {main_job};
  for (const CODE_BLOCK& b : blocks) {
    if (b.language != "sh") continue;
    for (const std::string& line : b.lines) {
      if (!line.empty() && line.rfind("scripts/", 0) != 0) commands.push_back(line);
    }
  }
  ASSERT_GE(commands.size(), 6u);
  std::vector<std::vector<std::vector<std::string>>> runs(2);
  std::string calibration;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::string clone = readme_clone("twice_" + std::to_string(pass));
    for (const std::string& command : commands) {
      SCOPED_TRACE(command);
#if defined(__SANITIZE_ADDRESS__)
      if (command.find("python") != std::string::npos) continue;
#endif
      std::string output;
      EXPECT_EQ(in_clone(clone, command, output), 0) << output;
      EXPECT_EQ(error_lines(output), std::vector<std::string>{}) << output;
      EXPECT_EQ(alarming_lines(output), std::vector<std::string>{});
      if (command.find("--annealing") != std::string::npos) {
        const double found = value_after(output, "calibrated Parameter 1: ");
        const double own = value_after(output, "reference value: ");
        EXPECT_LE(std::abs(found - own), 0.001 * own) << output;
        EXPECT_EQ(calibration_warnings(output), std::vector<std::string>{});
        EXPECT_GT(value_after(output, "efficiency (Nash-Sutcliffe): "), 0.99) << output;
        continue;
      }
      if (command.find("noltdll_host") != std::string::npos) {
        calibration = output;
        EXPECT_EQ(calibration_warnings(output), std::vector<std::string>{});
      }
      runs[size_t(pass)].push_back(comparable(output, clone));
      if (command.find("hydrology_init_host") != std::string::npos) {
        // The same folder once more: its parameter files were put back.
        EXPECT_EQ(in_clone(clone, command, output), 0) << output;
        EXPECT_EQ(output.substr(output.size() - 5), "done\n") << output;
        EXPECT_EQ(test::read_file(clone + "/studies/basin/Main_model.param"),
                  test::read_file(clone + "/examples/small_basin/Main_model.param"));
        EXPECT_EQ(alarming_lines(output), std::vector<std::string>{});
      }
    }
    // The logs the runs wrote read as clean as their outputs.
    int32_t logs = 0;
    for (const char* folder : {"/studies", "/runs"}) {
      for (const auto& e : fs::recursive_directory_iterator(clone + folder)) {
        if (!e.is_regular_file() || e.path().extension() != ".log") continue;
        SCOPED_TRACE(e.path().string());
        EXPECT_EQ(alarming_lines(test::read_file(e.path())), std::vector<std::string>{});
        ++logs;
      }
    }
    EXPECT_GE(logs, 6);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (size_t k = 0; k < runs[0].size(); ++k) EXPECT_EQ(runs[0][k], runs[1][k]) << k;

  const auto quoted = std::find_if(blocks.begin(), blocks.end(), [](const CODE_BLOCK& b) {
    return b.language.empty() && !b.lines.empty() &&
           b.lines[0].rfind("calibrated Parameter 1: ", 0) == 0;
  });
  ASSERT_NE(quoted, blocks.end()) << "no output of the calibration in the README";
  for (const std::string& line : quoted->lines) {
    EXPECT_NE(calibration.find(line + "\n"), std::string::npos) << line << "\n" << calibration;
  }
}

TEST(Examples, RunFolderStops) {
  const std::string dir = generated_study("no_mask");
  fs::remove(dir + "simul.nap");
  fs::remove(dir + "simul.nap.txt");
  std::string output;
  EXPECT_NE(run_folder(dir, output), 0) << output;
  EXPECT_NE(output.find("simul.nap"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir + "out")) << output;
}

// A study folder that is not there is told as such by each study program, with status 1 and
// nothing written, where run_folder told only that it could not open the run's log in it.
TEST(Examples, AMissingStudyFolderIsToldAsSuch) {
  struct Case {
    const char* program;
    const char* expected;  // the line the program prints
  };
  const std::string build = NOLT_BUILD_FOLDER;
  for (const Case& c : {Case{"run_folder", " The simulation folder no_such_study/ does not exist"},
                        Case{"run_river", " The study folder no_such_study/ does not exist"},
                        Case{"run_network", " The study folder no_such_study/ does not exist"}}) {
    SCOPED_TRACE(c.program);
    test::WORKING_FOLDER work(std::string("missing_study_") + c.program);
    std::string output;
    EXPECT_EQ(run_merged(build + "/examples/" + c.program, {"no_such_study"}, output), 1)
        << output;
    EXPECT_EQ(output, std::string(c.expected) + "\n");
    EXPECT_TRUE(fs::is_empty(fs::current_path())) << output;
  }
}

// The summary's volume rows by the block's model: a block that counts its boundaries' water
// closes a balance ("relative imbalance"); one that does not (model code 22) gives the relative
// change of what it holds and says that it is no balance, where it printed a bare "relative
// difference" that read as water lost once a wave leaves through the free end.
TEST(Examples, TheSummarySaysWhetherItsVolumesCloseABalance) {
  struct Case {
    const char* model_code;
    std::vector<std::string> expected;   // rows printed, by their start
    std::vector<std::string> forbidden;  // rows that must not be printed
  };
  const std::string note =
      " (the block does not count the water through its boundaries and sources: the change is no "
      "balance)";
  const std::vector<Case> cases = {
      {"20", {" volume in ", " volume out ", " relative imbalance "},
       {" relative change ", " relative difference ", note}},
      {"22", {" volume at start ", " volume at end ", " relative change ", note},
       {" volume in ", " relative imbalance ", " relative difference "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("model code ") + c.model_code);
    const std::string dir =
        (test::temp_dir() / (std::string("balance_rows_") + c.model_code)).string();
    fs::remove_all(dir);
    std::string output;
    ASSERT_EQ(run_command_capture(NOLT_DAM_BREAK_INPUTS, {dir, "--cell", "4", "--duration", "2"},
                                  output),
              0)
        << output;
    ASSERT_EQ(run_merged(NOLT_RUN_FOLDER, {dir, "4", c.model_code}, output), 0) << output;
    const auto printed = [&](const std::string& start) {
      return output.find("\n" + start) != std::string::npos;
    };
    for (const std::string& row : c.expected) EXPECT_TRUE(printed(row)) << row << "\n" << output;
    for (const std::string& row : c.forbidden) EXPECT_FALSE(printed(row)) << row << "\n" << output;
  }
}

// ---- cut-cell studies ----------------------------------------------------------------------

// A cut-cell folder of mx x my cells of 1 m (its ring out of the mask), a flat bed, 1 m of
// still water on every computed cell, the closed polygons of "cutcell.vec" in one zone (the
// domain's outline first, counter-clockwise, then the obstacles, clockwise), small cut cells
// merged, `end` s stored every second; the depth of cell (i, j) `depth(i, j)` where given, and
// the keys of `more` beside these.
std::string cut_cell_study(const std::string& name, int32_t mx, int32_t my,
                           const std::vector<std::vector<std::array<double, 2>>>& polygons,
                           double end, const CELL_VALUE& depth = {},
                           const std::vector<KEY>& more = {}) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  fs::remove_all(dir);
  const GRID g{mx, my};
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [&](int32_t i, int32_t j) { return !inner(i, j, g) ? 0.0f : depth ? depth(i, j) : 1.0f; },
      with_changed_keys({{"Time", "Maximum iteration", 10000000, true},
       {"Time", "Maximum time", end, false},
       {"Results", "Write type", 2, true},
       {"Results", "Write frequency", 1.0, false},
       {"Results", "Write last result", 1, true},
       {"Temporal scheme", "RK model", 2, true},
       {"Cutcell Method", "Cutcell border", 1, true},
       {"Cutcell Method", "Cutcell node", 0, true},
       {"Cutcell Method", "Minimum porosity", 0.3, false},
       {"Cutcell Method", "Minimum conveyance porosity", 0.1, false},
       {"Cutcell Method", "Fusion des mailles en cutcell", 1, true}}, more),
      g);
  grid_array([](int32_t, int32_t) { return 0.02f; }, g).write_array_within_size(dir + "simul.frot");
  ZONES vectors;
  auto* zone = new ZONE;
  vectors.zones.add_zone_to_list(zone);
  for (const auto& points : polygons) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->add_point_to_vector(points[0][0], points[0][1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
  }
  vectors.write_zones_file(dir + "cutcell.vec");
  test::write_file(dir + "simul.cl", "0\n");
  return dir;
}

// The lake: a circle of 20 m about the middle of 49 x 49 cells, of 240 vertices.
std::vector<std::array<double, 2>> lake_outline() {
  std::vector<std::array<double, 2>> circle;
  for (int32_t k = 0; k < 240; ++k) {
    const double a = 2.0 * M_PI * k / 240.0;
    circle.push_back({24.5 + 20.0 * std::cos(a), 24.5 + 20.0 * std::sin(a)});
  }
  return circle;
}

// The water of every stored step: depth times the cell's open area in the storage-porosity
// file, over the stored cells.
std::vector<double> stored_water(const std::string& dir) {
  NOLT_REAL_2D open_area;
  open_area.read_array(dir + "simul_storageporosity.nap");
  std::vector<double> water;
  for (const std::vector<double>& h : stored_depths(dir, open_area.nbx, open_area.nby)) {
    double v = 0.0;
    for (size_t k = 0; k < h.size() && k < size_t(open_area.values.size()); ++k)
      v += h[k] * double(open_area.values.data()[k]);
    water.push_back(v);
  }
  return water;
}

// The processes whose parent is `parent`, and that have not ended (zombies left out).
std::vector<pid_t> live_children(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = test::read_file(e.path() / "stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == parent && state != 'Z' && state != 'X') children.push_back(pid_t(std::stoi(name)));
  }
  return children;
}

bool ended(pid_t p) {
  if (kill(p, 0) != 0) return true;
  const std::string stat = test::read_file("/proc/" + std::to_string(p) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.size() < close + 3 || stat[close + 2] == 'Z' ||
         stat[close + 2] == 'X';
}

// run_folder's summary takes each cell's open area, as the result files do: the water of a
// circular lake cut out of its grid, and of a box around a building of 3 x 3 cells, whose
// cells hold none. Its volumes at the start and at the end are the files' water of the first
// and last stored steps (within 1e-6 of it, and the half unit of the summary's last decimal).
// Killing run_folder, by TERM or by KILL, ends its run's process with it.
TEST(Examples, CutCellStudyVolumes) {
  struct CASE {
    const char* name;
    int32_t mx, my;
    std::vector<std::vector<std::array<double, 2>>> polygons;
    double least, most;  // the bounds of the water (m3)
  };
  const CASE cases[] = {
      {"cut_lake", 49, 49, {lake_outline()}, 0.99 * M_PI * 400.0, 1.01 * M_PI * 400.0},
      {"building_box",
       12,
       8,
       {{{1.0, 1.0}, {11.0, 1.0}, {11.0, 7.0}, {1.0, 7.0}},
        {{4.0, 2.0}, {4.0, 5.0}, {7.0, 5.0}, {7.0, 2.0}}},
       51.0 - 1e-9,
       51.0 + 1e-9},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = cut_cell_study(c.name, c.mx, c.my, c.polygons, 3.0);
    std::string output;
    ASSERT_EQ(run_merged(NOLT_RUN_FOLDER, {dir}, output), 0) << output;
    const std::vector<double> water = stored_water(dir);
    ASSERT_GE(water.size(), 4u);
    EXPECT_GE(water.front(), c.least);
    EXPECT_LE(water.front(), c.most);
    const double start = value_after(output, " volume at start ");
    const double end = value_after(output, " volume at end ");
    EXPECT_TRUE(test::close(start, water.front(), 5e-4, 1e-6)) << output;
    EXPECT_TRUE(test::close(end, water.back(), 5e-4, 1e-6)) << output;
  }

  // A run of the lake that lasts: killed while it runs, its run goes with it.
  const std::string dir = cut_cell_study("cut_lake_killed", 49, 49, {lake_outline()}, 1e7);
  for (const int signal_number : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal_number == SIGTERM ? "TERM" : "KILL");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = NOLT_RUN_FOLDER;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(dir.c_str()),
                               nullptr};
    pid_t run = 0;
    ASSERT_EQ(posix_spawn(&run, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    std::vector<pid_t> children;
    for (int32_t wait = 0; wait < 600 && children.empty(); ++wait) {
      usleep(50000);
      children = live_children(run);
    }
    ASSERT_EQ(children.size(), 1u);
    // The run has begun its steps: its set holds a first step.
    for (int32_t wait = 0; wait < 600 && !fs::exists(dir + "bloc1.HEAD"); ++wait) usleep(50000);
    ASSERT_EQ(kill(run, signal_number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    bool gone = false;
    for (int32_t wait = 0; wait < 200 && !gone; ++wait) {
      gone = ended(children[0]);
      if (!gone) usleep(50000);
    }
    EXPECT_TRUE(gone) << "the run " << children[0] << " goes on";
    if (!gone) kill(children[0], SIGKILL);
  }
}

// A study folder whose simul.scen asks for a restart from the result folder of an earlier
// run_folder: its run starts from the earlier run's last stored state (the box's dam break
// after 3 s), not from its own still water, at its "Start Time", and its summary's volume at
// the start is that state's water.
TEST(Examples, RunFolderRestartsFromItsOwnResults) {
  const std::vector<std::vector<std::array<double, 2>>> box = {
      {{1.0, 1.0}, {11.0, 1.0}, {11.0, 7.0}, {1.0, 7.0}},
      {{4.0, 2.0}, {4.0, 5.0}, {7.0, 5.0}, {7.0, 2.0}}};
  const std::string first = cut_cell_study("restart_first", 12, 8, box, 3.0,
                                           [](int32_t i, int32_t) { return i < 4 ? 1.5f : 0.5f; });
  const std::string second = cut_cell_study("restart_second", 12, 8, box, 5.0, {},
                                            {{"Time", "Start Time", 3.0, false}});
  test::write_file(second + "simul.scen",
                   " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
                   "Simul filename\tsimul\nSimul directory\t" + first + "\n");
  std::string output;
  ASSERT_EQ(run_merged(NOLT_RUN_FOLDER, {first}, output), 0) << output;
  ASSERT_EQ(run_merged(NOLT_RUN_FOLDER, {second}, output), 0) << output;
  const std::vector<std::vector<double>> before = stored_depths(first, 12, 8);
  const std::vector<std::vector<double>> after = stored_depths(second, 12, 8);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), before.back());
  EXPECT_NE(after.front(), before.front());
  NOLT_RESULTS set;
  set.init_result_object(second + "bloc1", 1);
  set.read_result_step(1);
  EXPECT_EQ(set.current.time, 3.0);
  EXPECT_TRUE(test::close(value_after(output, " volume at start "), stored_water(first).back(),
                          5e-4, 1e-6))
      << output;
}

// A Courant number above 1 stops the run before its first step, naming the key, the file and
// the value; 0.9 with two stages runs to its end.
TEST(Examples, RunFolderCourantNumber) {
  struct Case {
    const char* courant;
    int status;
    const char* said;
  };
  for (const Case& c : {Case{"5.0", 1, "\"Courant Number\" of the group \"Temporal scheme\" in "},
                        Case{"0.9", 0, "\n volume at end "}}) {
    SCOPED_TRACE(c.courant);
    const std::string dir = generated_study(std::string("courant_") + c.courant);
    std::string param = test::read_file(dir + "simul.param");
    const size_t key = param.find("Courant Number\t");
    ASSERT_NE(key, std::string::npos);
    const size_t end = param.find('\t', key + 15);
    param.replace(key + 15, end - key - 15, c.courant);
    test::write_file(dir + "simul.param", param);
    std::string output;
    EXPECT_EQ(run_folder(dir, output), c.status) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    if (c.status != 0) {
      EXPECT_NE(output.find("simul.param is 5; an explicit time step is stable only"), std::string::npos) << output;
      EXPECT_FALSE(fs::exists(dir + "out")) << output;
    }
  }
}

// ---- bad inputs -----------------------------------------------------------------------------

// The stored copy of the study in a folder of the test.
std::string study_copy(const std::string& name) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  fs::create_directories(dir);
  for (const char* f : input_files) {
    fs::copy_file(std::string(NOLT_DAM_BREAK_FOLDER) + f, dir + f,
                  fs::copy_options::overwrite_existing);
  }
  return dir;
}

// The parameter file with the value of `key` replaced by `text`.
void set_parameter(const std::string& dir, const std::string& key, const std::string& text) {
  std::istringstream in(test::read_file(dir + "simul.param"));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "\t", 0) == 0) line = key + "\t" + text + "\t";
    out += line + "\n";
  }
  test::write_file(dir + "simul.param", out);
}

void write_grid_values(const std::string& file, const std::vector<float>& v) {
  test::write_file(file, std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4));
}

// The mask cut or grown to mx x my cells (new cells computed, the outer ring inactive), its
// header saying so.
void reshape_mask(const std::string& dir, int32_t mx, int32_t my) {
  const std::vector<float> mask = grid_values(dir + "simul.nap");
  std::vector<float> out(size_t(mx) * my, 1.0f);
  for (int32_t j = 1; j <= my; ++j) {
    for (int32_t i = 1; i <= mx; ++i) {
      float& v = out[size_t(j - 1) * mx + (i - 1)];
      if (i == 1 || j == 1 || i == mx || j == my) {
        v = 0.0f;
      } else if (i < nx && j < ny) {
        v = mask[size_t(j - 1) * nx + (i - 1)];
      }
    }
  }
  write_grid_values(dir + "simul.nap", out);
  std::string header = test::read_file(dir + "simul.nap.txt");
  header.replace(header.find("182"), 3, std::to_string(mx));
  header.replace(header.find(" 82"), 3, " " + std::to_string(my));
  test::write_file(dir + "simul.nap.txt", header);
}

void change_roughness(const std::string& dir, const std::function<void(std::vector<float>&)>& f) {
  std::vector<float> v = grid_values(dir + "simul.frot");
  f(v);
  write_grid_values(dir + "simul.frot", v);
}

// The text header of a grid from (0, 0) of square cells.
std::string grid_header(int32_t mx, int32_t my, double cell) {
  return "NbX : " + std::to_string(mx) + "\nNbY : " + std::to_string(my) +
         "\nOrigX : 0\nOrigY : 0\ndX : " + std::to_string(cell) + "\ndY : " +
         std::to_string(cell) + "\nTypeEnregistrement : 1\nTranslX : 0\nTranslY : 0\n";
}

// One more weak condition at the end of the boundary file.
void add_condition(const std::string& dir, const std::string& record) {
  std::istringstream in(test::read_file(dir + "simul.cl"));
  int32_t count = 0;
  in >> count;
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  test::write_file(dir + "simul.cl", std::to_string(count + 1) + rest + record + "\n");
}

// Every stored step of the folder's set is whole: its depths and discharges read. The count
// of stored steps; -1 when a step does not read.
int32_t whole_stored_steps(const std::string& dir) {
  if (!fs::exists(dir + "bloc1.HEAD")) return 0;
  NOLT_RESULTS set;
  set.init_result_object(dir + "bloc1", 1);
  const int32_t n = set.count_result_steps();
  try {
    for (int32_t s = 1; s <= n; ++s) {
      set.read_result_step(s);
      NOLT_RESULT_BLOCK& b = set.current.blocks(1);
      b.read_csr_structure();
      for (const int32_t code : {1, 2}) {
        set.read_code = code;
        b.read_block_step_values();
      }
    }
  } catch (const ProcessStop&) {
    return -1;
  }
  return n;
}

struct BAD_INPUT {
  const char* name;
  std::function<void(const std::string& dir)> damage;
  std::vector<std::string> said;  // parts of the message; "DIR" stands for the folder
};

TEST(RunFolderInputs, BadInputsStopWithTheFileTheKeyOrRecordAndTheValue) {
  const std::vector<BAD_INPUT> rows = {
      {"decimal comma",
       [](const std::string& d) { set_parameter(d, "Maximum time", "35,5"); },
       {"DIRsimul.param", "\"Time\"", "\"Maximum time\"", "\"35,5\""}},
      {"letter for a digit",
       [](const std::string& d) { set_parameter(d, "Courant Number", "O.25"); },
       {"DIRsimul.param", "\"Temporal scheme\"", "\"Courant Number\"", "\"O.25\""}},
      {"trailing letters",
       [](const std::string& d) { set_parameter(d, "Write frequency", "5s"); },
       {"DIRsimul.param", "\"Results\"", "\"Write frequency\"", "\"5s\""}},
      {"mask narrower than the grids",
       [](const std::string& d) { reshape_mask(d, 150, 82); },
       {"DIRsimul.top", "182 x 82 cells of 2 x 2 from (0, 0)",
        "mask (150 x 82 cells of 2 x 2 from (0, 0))"}},
      {"mask larger than the grids",
       [](const std::string& d) { reshape_mask(d, 200, 90); },
       {"DIRsimul.top", "(182 x 82 cells", "(200 x 90 cells"}},
      {"negative Manning",
       [](const std::string& d) {
         change_roughness(d, [](std::vector<float>& v) {
           for (float& x : v) x = -x;
         });
       },
       {"roughness coefficient of cell (3, 3)", "DIRsimul.frot", "-5.0000000"}},
      {"Manning not a number",
       [](const std::string& d) {
         change_roughness(d, [](std::vector<float>& v) { v[size_t(19) * nx + 9] = NAN; });
       },
       {"roughness coefficient of cell (10, 20)", "DIRsimul.frot"}},
      {"exfiltration zones on cells of another size",
       [](const std::string& d) {
         test::write_file(d + "simul.exfil", "1\n3\n2\n0.01\n0.1\n");
         write_grid_values(d + "simul.exf", std::vector<float>(size_t(91) * 41, 1.0f));
         test::write_file(d + "simul.exf.txt", grid_header(91, 41, 4.0));
       },
       {"DIRsimul.exf (91 x 41 cells of 4 x 4 from (0, 0)) does not lie on the cells of the "
        "block (182 x 82 cells of 2 x 2 from (0, 0))"}},
      {"exfiltration zone number above the laws' count",
       [](const std::string& d) {
         test::write_file(d + "simul.exfil", "1\n3\n2\n0.01\n0.1\n");
         std::vector<float> zones(size_t(nx) * ny, 0.0f);
         zones[size_t(19) * nx + 9] = 2.0f;
         write_grid_values(d + "simul.exf", zones);
         test::write_file(d + "simul.exf.txt", grid_header(nx, ny, 2.0));
       },
       {"the grid DIRsimul.exf gives cell (10, 20) the zone number 2, above the 1 zones of "
        "DIRsimul.exfil"}},
      {"infiltration zone number above the series' count",
       [](const std::string& d) {
         test::write_file(d + "zone.txt", "2\n0 0\n60 0\n");
         test::write_file(d + "simul.infil", "1\n'" + d + "zone.txt'\n");
         std::vector<float> zones(size_t(nx) * ny, 0.0f);
         zones[size_t(39) * nx + 29] = 3.0f;
         write_grid_values(d + "simul.inf", zones);
         test::write_file(d + "simul.inf.txt", grid_header(nx, ny, 2.0));
       },
       {"the grid DIRsimul.inf gives cell (30, 40) the zone number 3, above the 1 zones "
        "declared"}},
      {"infiltration polygon zones above the series' count",
       [](const std::string& d) {
         test::write_file(d + "zone.txt", "2\n0 0\n60 0\n");
         test::write_file(d + "simul.infil", "1\n'" + d + "zone.txt'\n");
         // Two zones of one square each, on the valley's cells of 2 m.
         std::string vec = "0.0 0.0\n2\n";
         for (const char* name : {"upstream", "downstream"}) {
           const double x = name[0] == 'u' ? 20.0 : 100.0;
           vec += std::string(name) + "\n1\nsquare\n5\n";
           for (const auto& [px, py] : {std::pair{x, 20.0}, {x + 10.0, 20.0}, {x + 10.0, 30.0},
                                        {x, 30.0}, {x, 20.0}}) {
             vec += std::to_string(px) + " " + std::to_string(py) + "\n";
           }
           vec += "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,"
                  "           0,#FALSE#\n\"...\",           5,       0.000000,       0.000000,"
                  "#FALSE#,#FALSE#,\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
         }
         test::write_file(d + "simul.inf.vec", vec);
       },
       {"max index > nb zones: the polygon file DIRsimul.inf.vec holds 2 zones of polygons; its "
        "zone \"downstream\" takes the zone number 2, above the 1 zones declared"}},
      {"variable infiltration zone number above the laws' count",
       [](const std::string& d) {
         test::write_file(d + "simul.varinfil", "1\n3\n0.5\n");
         write_grid_values(d + "simul.varinf", std::vector<float>(size_t(nx) * ny, 3.0f));
         test::write_file(d + "simul.varinf.txt", grid_header(nx, ny, 2.0));
       },
       {"The variable infiltration grid DIRsimul.varinf gives cell (",
        ") the zone number 3, above the 1 zones of DIRsimul.varinfil"}},
      {"aggregation filter of no cell value on a finer depth grid",
       [](const std::string& d) {
         write_grid_values(d + "simul.hbin", std::vector<float>(size_t(2 * nx) * 2 * ny, 0.5f));
         test::write_file(d + "simul.hbin.txt", grid_header(2 * nx, 2 * ny, 1.0));
         test::write_file(d + "simul.param", test::read_file(d + "simul.param") +
                                                 " Topographic Treatment :\nAggregation Filter\t2\t\n");
       },
       {"\"Aggregation Filter\" of the group \"Topographic Treatment\" is 2,",
        "DIRsimul.hbin off the block's grid"}},
      {"depths on cells of 1 m over half the valley",
       [](const std::string& d) {
         write_grid_values(d + "simul.hbin", std::vector<float>(size_t(182) * 164, 0.5f));
         test::write_file(d + "simul.hbin.txt", grid_header(182, 164, 1.0));
       },
       {"The grid of DIRsimul.hbin (182 x 164 cells of 1 x 1 from (0, 0)) gives no value over "
        "cell (", "a grid on other cells must cover every computed cell"}},
      {"watched side outside the block",
       [](const std::string& d) { test::write_file(d + "simul.cvg", "1\n1\n500 5 2\n"); },
       {"side 1 of section 1 of DIRsimul.cvg gives cell (500, 5), orientation 2",
        "outside the block of 182 x 82 cells"}},
      {"negative count of conditions",
       [](const std::string& d) { test::write_file(d + "simul.cl", "-80\n"); },
       {"DIRsimul.cl at record 1: the count of conditions -80 is below 0"}},
      {"condition outside the block",
       [](const std::string& d) { add_condition(d, "   500   500     7     5    0.0"); },
       {"boundary condition 81 of DIRsimul.cl", "side 7 of cell (500, 500)",
        "outside the block of 182 x 82 cells"}},
  };
  for (const BAD_INPUT& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string dir = study_copy(std::string("bad_") + std::to_string(&r - &rows[0]));
    r.damage(dir);
    std::string output;
    EXPECT_EQ(run_folder(dir, output), 1) << output;
    for (std::string part : r.said) {
      for (size_t at = part.find("DIR"); at != std::string::npos; at = part.find("DIR", at + dir.size()))
        part.replace(at, 3, dir);
      EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
    }
    EXPECT_GE(whole_stored_steps(dir), 0);
    EXPECT_FALSE(fs::exists(dir + "out")) << output;
  }
}

// Initial depths on cells of 1 m under the mask's 2 m, each value on the four fine cells of
// its coarse cell: the block averages them back, and the run starts from the volume of the
// study's own depths, not from the fine file read on the mask's cells.
TEST(RunFolderInputs, TheStartVolumeIsTheBlocksFirstStateOnAFinerDepthGrid) {
  const std::string dir = study_copy("finer_depths");
  const std::vector<float> h = grid_values(dir + "simul.hbin");
  const std::vector<float> mask = grid_values(dir + "simul.nap");
  double expected = 0.0;
  for (size_t k = 0; k < h.size(); ++k) expected += mask[k] != 0.0f ? double(h[k]) : 0.0;
  expected *= cell_area;
  std::vector<float> fine(size_t(2 * nx) * (2 * ny));
  for (int32_t j = 0; j < 2 * ny; ++j) {
    for (int32_t i = 0; i < 2 * nx; ++i) fine[size_t(j) * 2 * nx + i] = h[size_t(j / 2) * nx + i / 2];
  }
  write_grid_values(dir + "simul.hbin", fine);
  test::write_file(dir + "simul.hbin.txt", grid_header(2 * nx, 2 * ny, 1.0));
  set_parameter(dir, "Maximum time", "0.05");
  test::write_file(dir + "simul.param", test::read_file(dir + "simul.param") +
                                            " Topographic Treatment :\nAggregation Filter\t1\t\n");
  std::string output;
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  const size_t at = output.find("volume at start");
  ASSERT_NE(at, std::string::npos) << output;
  const double start = std::strtod(output.c_str() + at + 15, nullptr);
  EXPECT_NEAR(start, expected, 1e-3) << output;
}

TEST(RunFolderInputs, AFolderThatCannotBeWrittenSaysWhy) {
  const std::string dir = study_copy("read_only");
  fs::permissions(test::temp_dir(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  for (const char* f : input_files) {
    fs::permissions(dir + f, fs::perms::others_read, fs::perm_options::add);
  }
  std::string output;
  // Permissions hold a user other than root back only.
  const int status =
      geteuid() == 0
          ? run_command_capture(
                "setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", NOLT_RUN_FOLDER, dir}, output)
          : run_folder(dir, output);
  fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find(dir + "simul.log (" + std::strerror(EACCES) + ")"), std::string::npos)
      << output;
}

TEST(RunFolderInputs, AMissingParameterFileIsToldAndTheLastStepStoredOnce) {
  const std::string dir = study_copy("no_parameters");
  fs::remove(dir + "simul.param");
  std::string output;
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  EXPECT_NE(output.find("\n WARNING: the parameter file " + dir +
                        "simul.param is missing: every key takes its default (" + dir +
                        "simul.param.default lists them)\n"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::exists(dir + "simul.param.default"));
  // The defaults run ten iterations and store every one, then the end once.
  NOLT_RESULTS set;
  set.init_result_object(dir + "bloc1", 1);
  const int32_t n = set.count_result_steps();
  ASSERT_GE(n, 2);
  std::vector<int32_t> iterations;
  for (int32_t s = 1; s <= n; ++s) {
    set.read_result_step(s);
    iterations.push_back(set.current.step_number);
  }
  for (size_t k = 1; k < iterations.size(); ++k) {
    EXPECT_GT(iterations[k], iterations[k - 1]) << "stored step " << k + 1;
  }
}

TEST(RunFolderInputs, AFullDiskGivesTheReasonOnItsOwnLineAndKeepsWholeSteps) {
  const std::string dir = study_copy("full_disk");
  std::string output;
  // A file size limit stands for the full disk: a write beyond it fails, and the signal it
  // raises is ignored, as a write to a full disk raises none.
  const int status = run_command_capture(
      "bash", {"-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$1\"", NOLT_RUN_FOLDER, dir},
      output);
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("\n Error writing file: " + dir + "bloc1.R"), std::string::npos) << output;
  EXPECT_NE(output.find(" (" + std::string(std::strerror(EFBIG)) + ")\n"), std::string::npos)
      << output;
  EXPECT_GE(whole_stored_steps(dir), 1) << output;
  EXPECT_FALSE(fs::exists(dir + "out")) << output;
}

std::vector<std::string> pictures(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir + "out")) return names;
  for (const auto& e : fs::directory_iterator(dir + "out")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunFolderInputs, ARunOverAnEarlierOneLeavesOnlyItsOwnPictures) {
  // Stored every 5 s: a run of 20 s draws and maps stored steps 1, 3 and 5, one of 10 s draws
  // and maps 1, 2 and 3.
  const std::string dir = study_copy("two_runs");
  set_parameter(dir, "Maximum time", "2.0000000000000000E+01");
  std::string output;
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  const auto own = [](std::vector<std::string> names, const std::vector<int32_t>& maps) {
    for (const int32_t s : maps) {
      names.push_back("map_" + std::to_string(s) + ".dat");
      names.push_back("map_" + std::to_string(s) + ".png");
    }
    names.insert(names.end(), {"depth_maps.gp", "pictures.log"});
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(pictures(dir), own({"depth_1.png", "depth_3.png", "depth_5.png"}, {1, 3, 5}));
  set_parameter(dir, "Maximum time", "1.0000000000000000E+01");
  ASSERT_EQ(run_folder(dir, output), 0) << output;
  const std::vector<std::string> second =
      own({"depth_1.png", "depth_2.png", "depth_3.png"}, {1, 2, 3});
  EXPECT_EQ(pictures(dir), second) << output;
  // A run that stops draws nothing: the pictures of the run before it stay.
  set_parameter(dir, "Maximum time", "35,5");
  EXPECT_EQ(run_folder(dir, output), 1) << output;
  EXPECT_EQ(pictures(dir), second);
}

// A python3 first on PATH whose pip cannot install numpy ends scripts/install-deps.sh with
// status 3 and one line that names that Python and what to run (the line that
// scripts/build.sh repeats as its last).
TEST(BuildScripts, AFailedNumpyInstallEndsTheBuild) {
  const fs::path bin = test::temp_dir() / "fake_python";
  fs::create_directories(bin);
  test::write_file(bin / "python3", "#!/bin/sh\nexit 1\n");
  fs::permissions(bin / "python3", fs::perms::owner_all);
  const std::string path = "PATH=" + bin.string() + ":" +
                           std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string output;
  const int status = run_command_capture(
      "env", {path, "bash", "-c",
              "exec \"$0\" 2>&1", std::string(NOLT_SOURCE_FOLDER) + "/scripts/install-deps.sh"},
      output);
  if (output.find("Installing: ") != std::string::npos) {
    GTEST_SKIP() << "Debian packages are missing here: " << output;
  }
  EXPECT_EQ(status, 3) << output;
  const std::string python = (bin / "python3").string();
  EXPECT_NE(output.find("install-deps.sh: numpy and matplotlib could not be installed for " +
                        python + " (the python3 first on PATH); run \"" + python +
                        " -m pip install numpy matplotlib\""),
            std::string::npos)
      << output;
}

// ---- the programs' command lines ---------------------------------------------------------

TEST(ExamplePrograms, HelpAndWrongArguments) {
  struct PROGRAM {
    std::string name;
    std::vector<std::string> command;  // the program and the arguments before the tested one
  };
  const std::vector<PROGRAM> programs = {
      {"run_folder", {NOLT_RUN_FOLDER}},
      {"dam_break_inputs", {NOLT_DAM_BREAK_INPUTS}},
      {"r2d_host", {NOLT_R2D_HOST}},
      {"load_libraries", {NOLT_LOAD_LIBRARIES}},
      {"hydrology_host", {NOLT_HYDROLOGY_HOST}},
      {"hydrology_init_host", {NOLT_HYDROLOGY_INIT_HOST}},
      {"noltdll_host", {NOLT_NOLTDLL_HOST}},
      {"read_results.py", {NOLT_PYTHON, std::string(NOLT_EXAMPLES_FOLDER) + "/read_results.py"}},
      {"make_study.sh",
       {"bash", std::string(NOLT_EXAMPLES_FOLDER) + "/calibration_study/make_study.sh"}},
  };
  struct ARGUMENT {
    const char* text;
    int status;
  };
  for (const PROGRAM& p : programs) {
    for (const ARGUMENT& a :
         {ARGUMENT{"--help", 0}, ARGUMENT{"-h", 0}, ARGUMENT{"--no-such-option", 2}}) {
      SCOPED_TRACE(p.name + " " + a.text);
      test::WORKING_FOLDER work(std::string("arguments_") + std::to_string(&p - &programs[0]) +
                                "_" + std::to_string(a.status) + a.text);
      std::vector<std::string> arguments(p.command.begin() + 1, p.command.end());
      arguments.push_back(a.text);
      std::string output;
      EXPECT_EQ(run_merged(p.command[0], arguments, output), a.status) << output;
      EXPECT_NE(output.find("usage: "), std::string::npos) << output;
      EXPECT_TRUE(fs::is_empty(fs::current_path())) << output;
    }
  }
}

// ---- the example hosts' summaries --------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of `log`, in its order, among the lines of `output`.
void expect_log_shown(const std::string& output, const std::string& log) {
  const std::vector<std::string> shown = lines_of(output), kept = lines_of(log);
  ASSERT_GT(kept.size(), 40u);
  size_t at = 0;
  for (const std::string& line : kept) {
    while (at < shown.size() && shown[at] != line) ++at;
    ASSERT_LT(at, shown.size()) << "not shown, or not in the log's order: " << line;
    ++at;
  }
}

// The values after `label` on every line of the text that holds it.
std::vector<double> values_after(const std::string& text, const std::string& label) {
  std::vector<double> values;
  for (const std::string& line : lines_of(text)) {
    const size_t at = line.find(label);
    if (at != std::string::npos)
      values.push_back(std::strtod(line.c_str() + at + label.size(), nullptr));
  }
  return values;
}

// The row of the hydrology host's summary that begins with `label`: its area (km2, printed to
// 1e-3), rain and runoff (m3, to `volume_atol`) against those worked out.
void expect_summary_row(const std::string& output, const std::string& label,
                        const std::array<double, 3>& expected, double volume_atol) {
  const size_t at = output.find("\n" + label + " ");
  ASSERT_NE(at, std::string::npos) << "no row " << label << " in\n" << output;
  std::istringstream row(output.substr(at + 1));
  std::string name;
  std::array<double, 3> shown{};
  row >> name >> shown[0] >> shown[1] >> shown[2];
  EXPECT_TRUE(test::close(shown[0], expected[0], 5e-4, 0.0)) << label << "\n" << output;
  for (int32_t c = 1; c <= 2; ++c) {
    EXPECT_TRUE(test::close(shown[c], expected[c], volume_atol, 1e-9)) << label << "\n" << output;
  }
}

// The example hosts keep the library's lines in a log of their study folder and print at most
// 40 lines of their own: the hydrology host a line per initialisation and, for each sub-basin,
// its area (its cells in the sub-basin map, of 100 m), its rain (its mean rain, mm/h, over the
// hours of January 2023 on that area) and its runoff (its routed rain, m3/s, over those hours),
// worked out here from the sub-basins' text files; the calibration host the number of
// evaluations, the value and the efficiency the library's log and report give. With --verbose
// every line of the log is on the screen too. A stop of the library reaches the screen.
TEST(Examples, HostsSummarise) {
  std::string output;
  const fs::path basin = test::temp_dir() / "summarised_basin";
  fs::remove_all(basin);
  fs::copy(std::string(NOLT_EXAMPLES_FOLDER) + "/small_basin", basin, fs::copy_options::recursive);
  const std::vector<std::string> hydrology = {
      std::string(NOLT_BUILD_FOLDER) + "/lib/libNoltHydrology.so", basin.string(), "run",
      "Main_model_simulation.param"};
  ASSERT_EQ(run_merged(NOLT_HYDROLOGY_INIT_HOST, hydrology, output), 0) << output;
  const std::string log = test::read_file(basin / "hydrology_init_host.log");
  EXPECT_LE(lines_of(output).size(), 40u) << output;
  EXPECT_EQ(log.find("\ndone\n"), std::string::npos);
  EXPECT_EQ(output.find("We are outside the hydrological model"), std::string::npos) << output;
  EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 100) << log;
  EXPECT_EQ(output.substr(output.size() - 5), "done\n") << output;
  {
    const std::vector<float> map =
        grid_values((basin / "Characteristic_maps/Drainage_basin.sub").string());
    ASSERT_EQ(map.size(), 40u * 30u);
    double areas = 0.0, rains = 0.0, runoffs = 0.0;
    for (int32_t k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      const double area = 1e4 * double(std::count(map.begin(), map.end(), float(k)));
      const fs::path folder = basin / ("Subbasin_" + std::to_string(k));
      double rain = 0.0, runoff = 0.0;
      const std::vector<std::string> rain_lines =
          lines_of(test::read_file(folder / "simul_lumped_rain.txt"));
      ASSERT_EQ(rain_lines.size(), 2u + 744u);
      for (size_t r = 2; r < rain_lines.size(); ++r) {
        rain += std::strtod(rain_lines[r].substr(rain_lines[r].rfind('\t') + 1).c_str(), nullptr) *
                1e-3 * area;
      }
      for (const std::string& line :
           lines_of(test::read_file(folder / "simul_net_trans_rain.txt"))) {
        runoff += std::strtod(line.substr(line.rfind('\t') + 1).c_str(), nullptr) * 3600.0;
      }
      expect_summary_row(output, "Subbasin_" + std::to_string(k), {area / 1e6, rain, runoff}, 0.05);
      EXPECT_GT(runoff, 0.0);
      EXPECT_LT(runoff, rain);
      areas += area;
      rains += rain;
      runoffs += runoff;
    }
    // The totals of three rows, each printed to 0.05.
    expect_summary_row(output, "all", {areas / 1e6, rains, runoffs}, 0.15);
    EXPECT_NE(output.find("\n3 sub-basins, 744 steps of 3600 s;"), std::string::npos) << output;
  }
  std::vector<std::string> verbose = hydrology;
  verbose.push_back("--verbose");
  ASSERT_EQ(run_merged(NOLT_HYDROLOGY_INIT_HOST, verbose, output), 0) << output;
  expect_log_shown(output, test::read_file(basin / "hydrology_init_host.log"));
  EXPECT_EQ(output.substr(output.size() - 5), "done\n") << output;
  // A stop of the library: its message on the screen, within a few lines.
  fs::remove(basin / "Main_model.param");
  EXPECT_EQ(run_merged(NOLT_HYDROLOGY_INIT_HOST, hydrology, output), 1) << output;
  EXPECT_NE(output.find("\n Please provide a parameters file ! -- Try again\n"), std::string::npos)
      << output;
  EXPECT_LE(lines_of(output).size(), 40u) << output;

  // The calibration study as make_study.sh makes it, this build standing for build/release.
  const std::string clone = (test::temp_dir() / "summarised_clone").string();
  fs::remove_all(clone);
  fs::create_directories(clone + "/build");
  fs::copy(std::string(NOLT_EXAMPLES_FOLDER), clone + "/examples", fs::copy_options::recursive);
  fs::create_directory_symlink(NOLT_BUILD_FOLDER, clone + "/build/release");
  const std::string study = clone + "/studies/calibration";
  ASSERT_EQ(run_merged(clone + "/examples/calibration_study/make_study.sh", {study}, output), 0)
      << output;
  const std::string library = clone + "/build/release/lib/libNoltDll.so";
  for (const bool annealing : {false, true}) {
    SCOPED_TRACE(annealing ? "annealing" : "golden-section search");
    std::vector<std::string> a = {library, study};
    if (annealing) a.push_back("--annealing");
    ASSERT_EQ(run_merged(NOLT_NOLTDLL_HOST, a, output), 0) << output;
    EXPECT_LE(lines_of(output).size(), 40u) << output;
    const std::string calibration_log = test::read_file(study + "/noltdll_host.log");
    const std::vector<double> numbers = values_after(calibration_log, " Model evaluation number ");
    ASSERT_FALSE(numbers.empty()) << calibration_log;
    const double evaluations = value_after(
        output, annealing ? "annealing of Parameter 1 in [82.2297, 740.067], "
                          : "golden-section search of Parameter 1 in [82.2297, 740.067], ");
    EXPECT_EQ(evaluations, double(numbers.size())) << output;
    EXPECT_EQ(evaluations, numbers.back()) << output;
    const double found = value_after(output, "calibrated Parameter 1: ");
    const double efficiency = value_after(output, "efficiency (Nash-Sutcliffe): ");
    if (annealing) {
      // The report's best run, and its count of runs.
      const std::string report = test::read_file(study + "/result.rpt");
      std::istringstream best(report.substr(report.rfind("Best run :") + 10));
      double parameter = 0.0, value = 0.0;
      best >> parameter >> value;
      EXPECT_TRUE(test::close(found, parameter, 0.0, 5e-4)) << output << report;
      EXPECT_TRUE(test::close(efficiency, value, 5e-5, 0.0)) << output << report;
      EXPECT_TRUE(std::regex_search(
          report, std::regex("\\| *" + std::to_string(int32_t(evaluations)) + "\\|")))
          << report;
    } else {
      // The last evaluation is that of the value found.
      EXPECT_TRUE(
          test::close(found, values_after(calibration_log, " Hello! p = ").back(), 0.0, 5e-4))
          << output;
      EXPECT_TRUE(
          test::close(efficiency, values_after(calibration_log, " N-S = ").back(), 5e-5, 0.0))
          << output;
    }
    a.push_back("--verbose");
    ASSERT_EQ(run_merged(NOLT_NOLTDLL_HOST, a, output), 0) << output;
    expect_log_shown(output, test::read_file(study + "/noltdll_host.log"));
  }
  // A study the library refuses: its message on the screen.
  fs::remove(study + "/compare.txt");
  EXPECT_EQ(run_merged(NOLT_NOLTDLL_HOST, {library, study}, output), 1) << output;
  EXPECT_NE(output.find("compare.txt"), std::string::npos) << output;
  EXPECT_LE(lines_of(output).size(), 40u) << output;
}

// `import nolt` in an interpreter that cannot import numpy (here one started without its site
// packages) raises an ImportError that names numpy and the command that installs it for that
// interpreter.
TEST(PythonPackage, WithoutNumpy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an interpreter cannot load a library built with the address sanitizer";
#endif
  if (std::string(NOLT_PYTHON).empty()) GTEST_SKIP() << "no python3";
  std::string output;
  if (run_merged(NOLT_PYTHON, {"-S", "-c", "import numpy"}, output) == 0) {
    GTEST_SKIP() << NOLT_PYTHON << " imports numpy without its site packages";
  }
  ASSERT_EQ(
      run_command_capture(NOLT_PYTHON, {"-S", "-c", "import sys; print(sys.executable)"}, output),
      0);
  const std::string python = output.substr(0, output.find('\n'));
  EXPECT_NE(run_merged("env",
                       {"PYTHONPATH=" + std::string(NOLT_PYTHON_PACKAGE), NOLT_PYTHON, "-S", "-c",
                        "import nolt"},
                       output),
            0);
  EXPECT_NE(output.find("ImportError: nolt needs numpy, which " + python +
                        " cannot import: install it with \"" + python + " -m pip install numpy\""),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("No module named"), std::string::npos) << output;
}

// The generator of the dam-break inputs says on one line what it wrote: the folder, the grid
// with its ring of cells out of the mesh (360 m by 160 m of cells of 4 m: 92 x 42), the level,
// the end and the time, and what runs it.
TEST(Examples, DamBreakInputsSayWhatTheyWrote) {
  const std::string dir = (test::temp_dir() / "said").string() + "/";
  std::string output;
  ASSERT_EQ(
      run_merged(NOLT_DAM_BREAK_INPUTS,
                 {dir, "--cell", "4", "--level", "7.5", "--end", "closed", "--duration", "30"},
                 output),
      0)
      << output;
  EXPECT_EQ(output, " " + dir +
                        ": the dam-break study's inputs, 92 x 42 cells of 4 m, reservoir level "
                        "7.5 m, closed end, 30 s (run_folder " +
                        dir + " runs it)\n");
}

}  // namespace
}  // namespace nolt
