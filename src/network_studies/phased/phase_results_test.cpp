// The result arrays of the first phase on disk: the saved-results text files and the swap
// files of the per-element result lists, read back byte by byte here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/phased/phased_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The four result folders of network "Net", made in the test's directory.
std::array<std::string, 4> made_folders() {
  const std::array<std::string, 4> folders = phased_result_folders("Net");
  for (const std::string& f : folders) fs::create_directories(f.substr(0, f.size() - 1));
  return folders;
}

// Distinct values: kind k, hour or position h, element e, sample i.
double value_of(int k, int h, int e, int i) { return 1000.0 * k + 100.0 * i + e + h / 100.0; }

struct ARRAYS {
  Array3<double> chambers, pipes, exchanges;
  Array2<double> reservoirs;
  ARRAYS(const NETWORK_BERNOULLI& w, int32_t n) {
    chambers.allocate(24, w.chamber_count, n);
    pipes.allocate(24, w.pipe_count, n);
    exchanges.allocate(3, w.chamber_count, n);
    reservoirs.allocate(w.plain_chamber_count, n);
    for (int32_t i = 1; i <= n; ++i) {
      for (int32_t h = 1; h <= 24; ++h) {
        for (int32_t e = 1; e <= w.chamber_count; ++e) chambers(h, e, i) = value_of(1, h, e, i);
        for (int32_t e = 1; e <= w.pipe_count; ++e) pipes(h, e, i) = value_of(2, h, e, i);
      }
      for (int32_t a = 1; a <= 3; ++a) {
        for (int32_t e = 1; e <= w.chamber_count; ++e) exchanges(a, e, i) = value_of(3, a, e, i);
      }
      for (int32_t r = 1; r <= w.plain_chamber_count; ++r) reservoirs(r, i) = value_of(4, 0, r, i);
    }
  }
};

// Which files each set of switches writes, and what they hold: 24 lines per sample for an
// entry or a pipe, one per sample for a reservoir, never a file for the exchanges.
TEST(PhaseResultFiles, SavedResultsFilesHoldEveryElementsValuesInSampleOrder) {
  test::temp_dir();
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, 1);
  const NETWORK_BERNOULLI& w = copies.first();
  struct CASE {
    std::array<int32_t, 4> switches;
    int32_t samples;
  };
  int case_number = 0;
  for (const CASE& k : {CASE{{1, 1, 1, 1}, 3}, CASE{{0, 0, 0, 1}, 2}, CASE{{1, 1, 0, 1}, 0}}) {
    const fs::path here = test::temp_dir() / ("case_" + std::to_string(++case_number));
    fs::create_directories(here);
    fs::current_path(here);
    const auto folders = made_folders();
    const ARRAYS a(w, k.samples);
    close_study_result_files(w, k.samples, k.switches, a.chambers, a.pipes, a.reservoirs, folders);
    const std::string label = std::to_string(k.switches[0]) + std::to_string(k.switches[3]) +
                              " N " + std::to_string(k.samples);
    const struct {
      int kind;
      int32_t count;
      int32_t lines;
    } kinds[] = {{1, w.chamber_count, 24}, {2, w.pipe_count, 24}, {4, w.plain_chamber_count, 1}};
    for (const auto& kind : kinds) {
      const std::string& folder = folders[static_cast<size_t>(kind.kind - 1)];
      for (int32_t e = 1; e <= kind.count; ++e) {
        const std::string name = test::file_of(folder, "Save_Res_" + std::to_string(e) + ".txt");
        ASSERT_EQ(fs::exists(name), k.switches[static_cast<size_t>(kind.kind - 1)] == 1)
            << name << " " << label;
        if (!fs::exists(name)) continue;
        std::vector<double> expected;
        for (int32_t i = 1; i <= k.samples; ++i) {
          for (int32_t h = 1; h <= kind.lines; ++h) {
            expected.push_back(kind.kind == 4 ? value_of(4, 0, e, i) : value_of(kind.kind, h, e, i));
          }
        }
        EXPECT_EQ(test::file_values(name), expected) << name << " " << label;
      }
    }
    EXPECT_TRUE(fs::is_empty(folders[2].substr(0, folders[2].size() - 1))) << label;
  }
}

// One record per sample in every swap file, the element as identifier and the sample's
// values in column 1: 24 rows, 1 for a reservoir, and for the exchanges 4 rows at "Brindel"
// and 3 elsewhere, zeros for an entry without free link position; the files stay on disk.
TEST(PhaseResultFiles, SwapFilesHoldOneRecordPerSampleAndStayOnDisk) {
  test::temp_dir();
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, 1);
  NETWORK_BERNOULLI& w = copies.first();
  w.chamber(3).name = "Brindel";
  const auto folders = made_folders();
  const int32_t n = 3;
  const ARRAYS a(w, n);
  {
    ConsoleCapture quiet;
    collect_phase_results(w, {1, 1, 1, 1}, a.chambers, a.pipes, a.reservoirs, a.exchanges, n,
                          folders);
  }
  const auto check = [&](int kind, int32_t count, auto rows_of, auto expected) {
    for (int32_t e = 1; e <= count; ++e) {
      const std::string name =
          test::file_of(folders[static_cast<size_t>(kind - 1)], "swap_" + std::to_string(e) + ".bin");
      const std::vector<test::RECORD> records = test::swap_records(name);
      ASSERT_EQ(records.size(), static_cast<size_t>(n)) << name;
      for (int32_t i = 1; i <= n; ++i) {
        const test::RECORD& r = records[static_cast<size_t>(i - 1)];
        EXPECT_EQ(r.identifier, e) << name;
        EXPECT_EQ(r.kind, 1) << name;
        ASSERT_EQ(r.rows, rows_of(e)) << name;
        EXPECT_EQ(r.columns, 2) << name;
        for (int32_t h = 1; h <= r.rows; ++h) {
          EXPECT_EQ(r.column1[static_cast<size_t>(h - 1)], expected(h, e, i)) << name << " row " << h;
          EXPECT_EQ(r.column2[static_cast<size_t>(h - 1)], 0.0) << name;
        }
      }
    }
  };
  const auto hourly = [](int32_t) { return 24; };
  check(1, w.chamber_count, hourly, [](int32_t h, int32_t e, int32_t i) { return value_of(1, h, e, i); });
  check(2, w.pipe_count, hourly, [](int32_t h, int32_t e, int32_t i) { return value_of(2, h, e, i); });
  check(4, w.plain_chamber_count, [](int32_t) { return 1; },
        [](int32_t, int32_t e, int32_t i) { return value_of(4, 0, e, i); });
  // Every junction has one free position (its demand); the reservoir none.
  check(3, w.chamber_count, [](int32_t e) { return e == 3 ? 4 : 3; },
        [](int32_t h, int32_t e, int32_t i) { return e >= 2 && h == 1 ? value_of(3, 1, e, i) : 0.0; });
}

TEST(PhaseResultFiles, NoSampleLeavesEmptySwapFiles) {
  test::temp_dir();
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, 1);
  const NETWORK_BERNOULLI& w = copies.first();
  const auto folders = made_folders();
  const ARRAYS a(w, 0);
  {
    ConsoleCapture quiet;
    collect_phase_results(w, {1, 0, 0, 1}, a.chambers, a.pipes, a.reservoirs, a.exchanges, 0,
                          folders);
  }
  for (int32_t e = 1; e <= w.chamber_count; ++e) {
    const std::string name = test::file_of(folders[0], "swap_" + std::to_string(e) + ".bin");
    EXPECT_TRUE(fs::exists(name) && fs::file_size(name) == 0) << name;
  }
  EXPECT_TRUE(fs::exists(test::file_of(folders[3], "swap_1.bin")));
  EXPECT_FALSE(fs::exists(test::file_of(folders[1], "swap_1.bin")));
}

// An entry with more free link positions than the three exchange positions stops, naming it,
// before any column of the sample is written.
TEST(PhaseResultFiles, MoreThanThreeFreePositionsStopNamingTheEntry) {
  test::temp_dir();
  const test::MC_CASE c = test::three_junction_case();
  test::MC_COPIES copies(c, 1);
  NETWORK_BERNOULLI& w = copies.first();
  CHAMBER& r = w.chamber(1);  // its pipe at position 1, positions 2 to 5 free
  r.exchange_base.allocate(6);
  r.exchange_base.fill(0.5);
  r.link_count = 5;
  ARRAYS a(w, 1);
  const double before = a.chambers(1, 2, 1);
  ConsoleCapture console;
  try {
    store_chamber_results_of_sample(w, {1, 1, 1, 1}, a.chambers, a.pipes, a.reservoirs,
                                    a.exchanges, 1);
    FAIL() << "no stop";
  } catch (const ProcessStop&) {
  }
  EXPECT_NE(console.text().find("R1"), std::string::npos) << console.text();
  EXPECT_EQ(a.chambers(1, 2, 1), before);
  // Three free positions fit.
  r.link_count = 4;
  EXPECT_NO_THROW(store_chamber_results_of_sample(w, {0, 0, 1, 0}, a.chambers, a.pipes,
                                                  a.reservoirs, a.exchanges, 1));
  EXPECT_EQ(a.exchanges(3, 1, 1), 0.5);
}

}  // namespace
}  // namespace nolt
