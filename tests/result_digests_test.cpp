// The results of the 2D block, to the bit, against digests recorded once: the final states of
// the physical cases (every unknown of every cell at its three levels, as raw doubles), the
// result files of the two end-to-end folder runs, and a two-stage run with linear
// reconstruction in front of inner walls. A change of how the block holds its cells and
// borders must leave every one of them as it was.
//
// The recorded digests are in result_digests.hpp. After a change that is meant to change
// results, rebuild and run this test once with NOLT_REGENERATE_DIGESTS=1 in the environment:
//   NOLT_REGENERATE_DIGESTS=1 build/tests/tests/nolt_fv2d_run_host_test
//     --gtest_filter=CellStorage.ResultDigestsUnchanged   (one command line)
// It writes the file anew from the digests it computes (and passes), and the file's diff shows
// which results moved.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "problem_block.hpp"
#include "result_digests.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// FNV-1a over bytes, 64 bits.
struct DIGEST {
  uint64_t h = 14695981039346656037ull;
  void add(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t k = 0; k < n; ++k) {
      h ^= b[k];
      h *= 1099511628211ull;
    }
  }
};

// Every unknown of every cell at its three levels (next, previous, estimation), cell by cell.
uint64_t state_digest(const MESH_2D_FV& b) {
  DIGEST d;
  for (int32_t c = 1; c <= b.node_count; ++c) {
    const UNKNOWN_TRIPLES v = b.block_nodes(c)->values();
    for (int32_t slot = 1; slot <= 3; ++slot)
      for (int32_t k = 1; k <= v.count(); ++k) {
        const double x = v(slot, k);
        d.add(&x, sizeof x);
      }
  }
  return d.h;
}

uint64_t file_digest(const std::string& path) {
  const std::string bytes = test::read_file(path);
  DIGEST d;
  d.add(bytes.data(), bytes.size());
  return d.h;
}

using DIGESTS = std::map<std::string, uint64_t>;

// ---- the physical cases of tests/problems, on shorter runs where theirs are long ----

double quantised(double v, double unit) { return std::round(v / unit) * unit; }

void problem_digests(DIGESTS& out) {
  using problems::PROBLEM;
  using problems::PROBLEM_SETUP;
  const auto folder = [](const std::string& name) { return (test::temp_dir() / name).string(); };
  const auto run = [&](const std::string& name, PROBLEM_SETUP s, int32_t steps) {
    s.folder = folder(name);
    PROBLEM p(s);
    p.run(steps);
    out["problem " + name] = state_digest(*p.block);
  };
  for (int32_t stages : {1, 2}) {
    PROBLEM_SETUP s;
    s.nbx = 20;
    s.nby = 12;
    s.stages = stages;
    s.manning = 0.02;
    s.bed = [](double x, double y) { return 0.1 * std::sin(0.5 * x) * std::cos(0.4 * y); };
    s.level = [](double x, double y) { return 1.0 + 0.05 * (x - 10.0) / 10.0 + 0.02 * y / 12.0; };
    run("closed_basin_wet_" + std::to_string(stages), s, 2000);
    PROBLEM_SETUP beach;
    beach.nbx = 30;
    beach.nby = 8;
    beach.stages = stages;
    beach.bed = [](double x, double) { return 0.05 * x; };
    beach.level = [](double x, double) { return x < 8.0 ? 1.0 : 0.5; };
    run("closed_basin_beach_" + std::to_string(stages), beach, 2000);
  }
  for (double dx : {2.0, 1.0, 0.5, 0.25}) {
    PROBLEM_SETUP s;
    s.folder = folder("dam_break");
    s.nbx = static_cast<int32_t>(std::lround(100.0 / dx));
    s.nby = 3;
    s.dx = s.dy = dx;
    s.level = [](double x, double) { return x < 50.0 ? 1.0 : 0.1; };
    PROBLEM p(s);
    p.run_until(10.0);
    out["problem stoker_dam_break_dx_" + std::to_string(dx)] = state_digest(*p.block);
  }
  for (int32_t stages : {1, 2}) {
    PROBLEM_SETUP s;
    s.nbx = 24;
    s.nby = 16;
    s.stages = stages;
    s.bed = [](double x, double y) {
      const double ripples = 0.2 + 0.15 * std::sin(0.9 * x) * std::cos(0.7 * y);
      const double a = 1.1 * std::exp(-((x - 6.5) * (x - 6.5) + (y - 5.5) * (y - 5.5)) / 4.0);
      const double b = 1.3 * std::exp(-((x - 17.0) * (x - 17.0) + (y - 10.0) * (y - 10.0)) / 6.0);
      return quantised(ripples + a + b, 1.0 / 256.0);
    };
    run("lake_at_rest_" + std::to_string(stages), s, 1000);
  }
  for (bool wet_and_dry : {false, true}) {
    const std::string type = wet_and_dry ? "wd" : "pw";
    for (int32_t stages : {1, 2, 3}) {
      PROBLEM_SETUP s;
      s.nbx = 12;
      s.nby = 10;
      s.dx = s.dy = 0.1;
      s.wet_and_dry = wet_and_dry;
      s.stages = stages;
      s.bed = [](double x, double y) {
        const double ripples = 0.1 + 0.08 * std::sin(7.0 * x) * std::cos(5.0 * y);
        const double hill = 0.7 * std::exp(-((x - 0.6) * (x - 0.6) + (y - 0.5) * (y - 0.5)) / 0.05);
        return quantised(ripples + hill, 1.0 / 65536.0);
      };
      s.level = [](double, double) { return 0.5; };
      run("lake_long_run_" + type + "_" + std::to_string(stages), s, 3000);
    }
    PROBLEM_SETUP s;
    s.nbx = 50;
    s.nby = 25;
    s.dx = s.dy = 0.04;
    s.wet_and_dry = wet_and_dry;
    s.stages = 2;
    s.bed = [](double x, double y) {
      return 0.8 * std::exp(-5.0 * (x - 0.9) * (x - 0.9) - 50.0 * (y - 0.5) * (y - 0.5));
    };
    s.level = [](double x, double) { return x > 0.05 && x < 0.15 ? 1.001 : 1.0; };
    run("leveque_pulse_" + type, s, 1000);
  }
}

// ---- a two-stage run with linear reconstruction in front of inner walls ----

void walled_digests(DIGESTS& out) {
  for (bool wet_and_dry : {false, true}) {
    problems::PROBLEM_SETUP s;
    s.folder = (test::temp_dir() / "linear_walls").string();
    s.nbx = 16;
    s.nby = 6;
    s.stages = 2;
    s.reconstruction = 2;
    s.manning = 0.03;
    s.wet_and_dry = wet_and_dry;
    // Water against a raised floor from x = 10 on: the borders in front of it become inner
    // walls while the front stands below them.
    s.bed = [](double x, double) { return x > 10.0 ? 2.0 : 0.0; };
    s.level = [](double x, double) { return x < 5.0 ? 1.5 : 1.0; };
    problems::PROBLEM p(s);
    int32_t walls = 0;
    for (int32_t e = 1; e <= p.block->computed_borders.count; ++e) {
      const BORDER_FV_2D& x = p.block->computed_borders.at(e);
      walls += !x.multiple && border_values(x).side_links().replaced_border != nullptr;
    }
    ASSERT_GT(walls, 0) << "the raised floor must stand behind inner walls";
    p.run(300);
    out[std::string("linear walls ") + (wet_and_dry ? "wd" : "pw")] = state_digest(*p.block);
  }
}

// ---- the two end-to-end folder runs ----

void folder_digests(DIGESTS& out) {
  struct RUN {
    const char* name;
    int32_t block_type;
    CELL_VALUE bed;
    CELL_VALUE depth;
  };
  for (const RUN& r : {RUN{"dam", block_type_pure_water, dam_break_bed, dam_break_depth},
                       RUN{"lake", block_type_wet_and_dry, lake_bed, lake_depth}}) {
    const std::string dir = (test::temp_dir() / "digest_folders" / r.name).string() + "/";
    write_folder(dir, r.bed, r.depth);
    {
      ConsoleCapture quiet;
      run_simulation_folder(dir, "simul", r.block_type, 20);
    }
    for (const char* suffix : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"})
      out[std::string("folder ") + r.name + " bloc1" + suffix] =
          file_digest(dir + "bloc1" + suffix);
  }
}

void write_digests(const DIGESTS& d) {
  const std::filesystem::path target = NOLT_RESULT_DIGESTS_FILE;
  const std::filesystem::path temporary = target.string() + ".new";
  {
    std::ofstream f(temporary);
    f << "#pragma once\n"
         "// The digests of result_digests_test.cpp, computed by the block as it stood when they\n"
         "// were last recorded; see that test for the way to record them anew.\n"
         "#include <cstdint>\n"
         "#include <map>\n"
         "#include <string>\n\n"
         "namespace nolt {\n\n"
         "inline const std::map<std::string, uint64_t>& recorded_result_digests() {\n"
         "  static const std::map<std::string, uint64_t> d = {\n";
    for (const auto& [name, value] : d) {
      char hex[32];
      std::snprintf(hex, sizeof hex, "0x%016llxull", static_cast<unsigned long long>(value));
      f << "      {\"" << name << "\", " << hex << "},\n";
    }
    f << "  };\n  return d;\n}\n\n}  // namespace nolt\n";
  }
  std::filesystem::rename(temporary, target);
}

TEST(CellStorage, ResultDigestsUnchanged) {
  // One step thread: the thread counts give the same states to the bit (the step tests check
  // it), and one thread keeps this test's time when other tests load every core.
  const int32_t threads = block_step_thread_count();
  block_step_thread_count() = 1;
  DIGESTS got;
  problem_digests(got);
  walled_digests(got);
  folder_digests(got);
  block_step_thread_count() = threads;
  const char* regenerate = std::getenv("NOLT_REGENERATE_DIGESTS");
  if (regenerate != nullptr && std::strcmp(regenerate, "1") == 0) {
    write_digests(got);
    GTEST_SKIP() << "digests recorded in " << NOLT_RESULT_DIGESTS_FILE;
  }
  const std::map<std::string, uint64_t>& recorded = recorded_result_digests();
  for (const auto& [name, value] : recorded) {
    const auto at = got.find(name);
    ASSERT_NE(at, got.end()) << name;
    EXPECT_EQ(at->second, value) << name;
  }
  EXPECT_EQ(got.size(), recorded.size());
}

}  // namespace
}  // namespace nolt
