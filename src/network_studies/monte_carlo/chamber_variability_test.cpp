// The chamber variability read back from swap files written by the result lists, against
// the figures worked out from the stored days; swap files that break the contract stop.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// Day k of entry m: column 1 of a 24-row table.
using DAY = std::vector<double>;

void write_swap(const fs::path& folder, int32_t m, const std::vector<DAY>& days) {
  fs::create_directories(folder);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(std::nullopt, 1000, m, folder.string());
  for (size_t k = 0; k < days.size(); ++k) {
    std::vector<double> data(days[k]);
    data.resize(2 * days[k].size(), 0.0);
    list.set_extracted_result_entry(static_cast<int32_t>(k) + 1, 1);
    list.set_extracted_result_values(static_cast<int32_t>(days[k].size()), data.data());
  }
  list.spill_extracted_results();
  list.swap_unit = 0;  // the file stays for the reader
}

DAY alternating(double low, double high, int32_t rows = 24) {
  DAY d;
  for (int32_t h = 1; h <= rows; ++h) d.push_back(h % 2 == 0 ? high : low);
  return d;
}

struct LINE {
  int32_t mean_entry, spread_entry;
  double mean, spread;
};

std::vector<LINE> read_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<LINE> lines;
  LINE l{};
  while (in >> l.mean_entry >> l.mean >> l.spread_entry >> l.spread) lines.push_back(l);
  return lines;
}

// Entry 1 holds a constant day: d = 0; entry 2 days of amplitude 1 and 3: d = 1, 3 (mean 2,
// spread 1); entry 3 days of amplitude 0.5 and 0.5 (mean 0.5, spread 0). Ordered by mean:
// 1, 3, 2; by spread: 1 and 3 (both 0), then 2.
TEST(ChamberVariability, ReadBackRankingEqualsTheStoredArrays) {
  const fs::path root = test::temp_dir() / "variability";
  const fs::path swaps = root / "Memory_Directory";
  write_swap(swaps, 1, {DAY(24, 4.0), DAY(24, 7.0)});
  write_swap(swaps, 2, {alternating(-1.0, 1.0), alternating(2.0, 8.0)});
  write_swap(swaps, 3, {alternating(0.0, 1.0), alternating(10.0, 11.0)});
  const fs::path out = root / "Results_Mean_1.txt";
  ConsoleCapture quiet;
  write_sorted_variability_of_entries(2, 3, swaps.string(), out.string());
  const std::vector<LINE> lines = read_lines(out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].mean_entry, 1);
  EXPECT_EQ(lines[1].mean_entry, 3);
  EXPECT_EQ(lines[2].mean_entry, 2);
  EXPECT_TRUE(test::close(lines[0].mean, 0.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(lines[1].mean, 0.5, 1e-15, 0.0));
  EXPECT_TRUE(test::close(lines[2].mean, 2.0, 1e-15, 0.0));
  EXPECT_EQ(lines[2].spread_entry, 2);
  EXPECT_TRUE(test::close(lines[2].spread, 1.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(lines[0].spread, 0.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(lines[1].spread, 0.0, 1e-15, 0.0));
  // The swap files are left in place.
  EXPECT_TRUE(fs::exists(swaps / "swap_2.bin"));
}

// Days of one value whose 24 additions round (0.1, 1/3, a head of 91.37 m) do not vary: the
// entries have mean and spread 0 exactly and come first in both orders, ahead of an entry
// whose day varies by a micrometre.
TEST(ChamberVariability, ConstantDaysOfInexactValuesHaveNoVariability) {
  const fs::path swaps = test::temp_dir() / "variability_constant" / "Memory_Directory";
  write_swap(swaps, 1, {alternating(5.0, 5.000001), alternating(5.0, 5.000001)});
  write_swap(swaps, 2, {DAY(24, 0.1), DAY(24, 1.0 / 3.0)});
  DAY padded(24, 91.37);
  padded.push_back(0.0);  // a row beyond the day that holds nothing
  write_swap(swaps, 3, {padded, DAY(24, -7.3)});
  const fs::path out = swaps.parent_path() / "out.txt";
  ConsoleCapture quiet;
  write_sorted_variability_of_entries(2, 3, swaps.string(), out.string());
  const std::vector<LINE> lines = read_lines(out);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t t = 0; t < 2; ++t) {
    EXPECT_NE(lines[t].mean_entry, 1) << t;
    EXPECT_NE(lines[t].spread_entry, 1) << t;
    EXPECT_EQ(lines[t].mean, 0.0) << "entry " << lines[t].mean_entry;
    EXPECT_EQ(lines[t].spread, 0.0) << "entry " << lines[t].spread_entry;
  }
  EXPECT_EQ(lines[2].mean_entry, 1);
  EXPECT_TRUE(test::close(lines[2].mean, 0.5e-6, 1e-15, 1e-9));
}

// Rows beyond 24 enter the day's sum (divided by 24 all the same), not the spread's terms;
// with one result the spread is 0.
TEST(ChamberVariability, RowsBeyondTheDayMoveTheMeanOnly) {
  const fs::path swaps = test::temp_dir() / "variability_rows" / "Memory_Directory";
  DAY day(24, 1.0);
  day.push_back(24.0);  // sum 48: mu = 2, every hour 1 below it
  write_swap(swaps, 1, {day});
  const fs::path out = swaps.parent_path() / "out.txt";
  ConsoleCapture quiet;
  write_sorted_variability_of_entries(1, 1, swaps.string(), out.string());
  const std::vector<LINE> lines = read_lines(out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(test::close(lines[0].mean, 1.0, 1e-15, 0.0));
  EXPECT_EQ(lines[0].spread, 0.0);
}

TEST(ChamberVariability, ShortOrCutSwapFilesStopNamingTheFile) {
  const fs::path swaps = test::temp_dir() / "variability_bad" / "Memory_Directory";
  write_swap(swaps, 1, {DAY(24, 1.0), DAY(24, 2.0)});
  write_swap(swaps, 2, {DAY(24, 1.0)});  // one record where two are needed
  write_swap(swaps, 3, {DAY(12, 1.0), DAY(12, 2.0)});  // half days
  const fs::path out = swaps.parent_path() / "out.txt";
  for (int32_t m : {2, 3}) {
    ConsoleCapture console;
    try {
      read_swap_file_results((swaps / ("swap_" + std::to_string(m) + ".bin")).string(), 2, 24);
      ADD_FAILURE() << "swap file " << m << " was accepted";
    } catch (const ProcessStop&) {
      EXPECT_NE(console.text().find("swap_" + std::to_string(m) + ".bin"), std::string::npos)
          << console.text();
    }
  }
  // A file cut inside its second record.
  const fs::path cut = swaps / "swap_1.bin";
  const auto size = fs::file_size(cut);
  fs::resize_file(cut, size - 20);
  ConsoleCapture console;
  EXPECT_THROW(write_sorted_variability_of_entries(2, 1, swaps.string(), out.string()), ProcessStop);
  EXPECT_FALSE(fs::exists(out));
  // A missing file.
  EXPECT_THROW(read_swap_file_results((swaps / "swap_9.bin").string(), 1, 24), ProcessStop);
}

// A swap file that is there but cannot be opened (a socket: no one opens it, not even root)
// stops as a file that cannot be opened, never as a file of no records.
TEST(ChamberVariability, AnUnopenableSwapFileStopsAsUnopenable) {
  test::WORKING_FOLDER work("variability_unopenable");
  fs::create_directories("Memory_Directory");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "Memory_Directory/swap_1.bin";
  std::copy(name.begin(), name.end(), address.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(s);
  ASSERT_TRUE(fs::exists(name));
  for (const bool whole_study : {false, true}) {
    ConsoleCapture console;
    EXPECT_THROW(whole_study
                     ? write_sorted_variability_of_entries(2, 1, "Memory_Directory", "out.txt")
                     : static_cast<void>(read_swap_file_results(name, 2, 24)),
                 ProcessStop);
    EXPECT_NE(console.text().find("The swap file " + name + " cannot be opened"), std::string::npos)
        << console.text();
    EXPECT_EQ(console.text().find("holds"), std::string::npos) << console.text();
  }
  EXPECT_FALSE(fs::exists("out.txt"));
}

// A result count far beyond what the swap files hold stops naming the file, before anything
// is sized by that count.
TEST(ChamberVariability, ResultCountsBeyondTheFilesStop) {
  const fs::path swaps = test::temp_dir() / "variability_count" / "Memory_Directory";
  write_swap(swaps, 1, {DAY(24, 1.0)});
  const fs::path out = swaps.parent_path() / "out.txt";
  for (const int32_t count : {1000000000, 2147483647}) {
    ConsoleCapture console;
    EXPECT_THROW(read_swap_file_results((swaps / "swap_1.bin").string(), count, 24), ProcessStop)
        << count;
    EXPECT_NE(console.text().find("swap_1.bin"), std::string::npos) << console.text();
    EXPECT_THROW(write_sorted_variability_of_entries(count, 1, swaps.string(), out.string()),
                 ProcessStop)
        << count;
  }
  EXPECT_FALSE(fs::exists(out));
}

// Without the variant's swap folder nothing is imported or written; an unknown code stops.
TEST(ChamberVariability, WithoutTheSwapFolderNothingIsWritten) {
  const fs::path work = test::temp_dir() / "variability_none";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  ConsoleCapture console;
  write_sorted_chamber_variability(3, 4);
  EXPECT_FALSE(fs::exists("Results_Mean_4.txt"));
  EXPECT_THROW(write_sorted_chamber_variability(3, 164), ProcessStop);
  EXPECT_NE(console.text().find("Unknown network variant code : 164"), std::string::npos);
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(work));
}

TEST(ChamberVariability, VariantNamesOfTheTable) {
  const std::pair<int32_t, std::string> cases[] = {
      {1, "Euclidian_Option"}, {4, "Brindel_Original"}, {5, "Diameter_Option"},
      {8, "DischProp_Option_Steady"}, {0, ""}, {164, ""}, {175, ""}};
  for (const auto& [code, name] : cases) EXPECT_EQ(list_extraction_names(code), name) << code;
}

}  // namespace
}  // namespace nolt
