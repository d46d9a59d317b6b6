#include "launcher/results/extracted_results.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A record of kind 1 holding rows (t, v).
EXTRACTED_RESULT record_of(std::initializer_list<std::pair<double, double>> rows) {
  EXTRACTED_RESULT r;
  r.kind = 1;
  r.nb_values = static_cast<int32_t>(rows.size());
  r.values.allocate(r.nb_values, 2);
  int64_t i = 0;
  for (const auto& [t, v] : rows) {
    ++i;
    r.values(i, 1) = t;
    r.values(i, 2) = v;
  }
  r.has_values = true;
  return r;
}

TEST(ExtractedResults, AggregatesOfColumnTwoByCode) {
  const EXTRACTED_RESULT r = record_of({{0, 2}, {1, 5}, {2, 3}});
  const struct { int32_t code; double value; } cases[] = {
      {1, 10.0 / 3.0}, {3, 2.0}, {4, 5.0}, {20, 3.0}, {2, 0.0}};
  for (const auto& c : cases) {
    int32_t status = -1;
    EXPECT_DOUBLE_EQ(r.compute_extracted_result_value(c.code, status), c.value) << c.code;
    EXPECT_EQ(status, 0);
  }
}

TEST(ExtractedResults, FailedFreshAndOtherKindRecords) {
  EXTRACTED_RESULT failed;
  failed.nb_values = -7;
  EXTRACTED_RESULT fresh;
  EXTRACTED_RESULT kind0 = record_of({{0, 2}, {1, 5}, {2, 3}});
  kind0.kind = 0;
  // A damaged spill record may hold the lowest 32-bit count, which has no negation.
  EXTRACTED_RESULT lowest;
  lowest.nb_values = std::numeric_limits<int32_t>::min();
  const struct { const EXTRACTED_RESULT* r; int32_t status; } cases[] = {
      {&failed, 7}, {&fresh, 0}, {&kind0, 0}, {&lowest, std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    for (int32_t code : {1, 3, 4, 20}) {
      int32_t status = -1;
      EXPECT_EQ(c.r->compute_extracted_result_value(code, status), 0.0);
      EXPECT_EQ(status, c.status);
    }
  }
  for (const EXTRACTED_RESULT* r : {&failed, &fresh}) {
    Array2<double> copy;
    int32_t status = -1;
    r->extracted_result_copy(copy, status);
    ASSERT_EQ(copy.size(1), 1);
    ASSERT_EQ(copy.size(2), 1);
    EXPECT_EQ(copy(1, 1), 0.0);
    EXPECT_EQ(status, r == &failed ? 7 : 0);
  }
}

TEST(ExtractedResults, UpdateKeepsIdentifierAndStopsOnAnotherRowCount) {
  EXTRACTED_RESULT r = record_of({{0, 2}, {1, 5}, {2, 3}});
  r.identifier = 5;
  Array2<double> three(3, 2);
  three.fill(9.0);
  r.update_extracted_result(three);
  EXPECT_EQ(r.values(3, 2), 9.0);
  EXPECT_EQ(r.identifier, 5);
  Array2<double> four(4, 2);
  ConsoleCapture console;
  EXPECT_THROW(r.update_extracted_result(four), ProcessStop);
  EXPECT_EQ(console.text(),
            " ERROR: the dimensions of the extracted results must coincide to be updated!\n");
  EXTRACTED_RESULT source = record_of({{1, 1}});
  source.identifier = 12;
  EXTRACTED_RESULT target;
  target.identifier = 5;
  target.assign_extracted_result(source);
  EXPECT_EQ(target.identifier, 5);
  EXPECT_EQ(target.nb_values, 1);
  EXPECT_EQ(target.values(1, 2), 1.0);
}

class SpillFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = nolt::test::temp_dir() / "spill";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string folder() const { return folder_.string(); }

  // Adds a result of `rows` rows whose values are identifier + row / 10 (failed when status).
  static void add(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t identifier, int32_t rows,
                  int32_t status = 0) {
    list.set_extracted_result_entry(identifier, 1);
    if (status != 0) {
      list.set_extracted_result_failure(status);
      return;
    }
    std::vector<double> data(2 * static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) {
      data[static_cast<size_t>(i)] = i;
      data[static_cast<size_t>(rows + i)] = identifier + (i + 1) / 10.0;
    }
    list.set_extracted_result_values(rows, data.data());
  }
  static std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path folder_;
};

TEST_F(SpillFile, TheFourthResultSpillsTheFirstThreeInOrder) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(10, 3, 1, folder());
  EXPECT_EQ(list.increment, 3);
  for (int32_t id = 1; id <= 3; ++id) add(list, id, 2);
  EXPECT_EQ(bytes_of(list.swap_filename).size(), 0u);
  add(list, 4, 2);
  EXPECT_EQ(list.nb, 1);
  EXPECT_EQ(list.results(1).identifier, 4);
  const std::string bytes = bytes_of(list.swap_filename);
  ASSERT_EQ(bytes.size(), 3u * (13 + 32));
  for (int32_t r = 0; r < 3; ++r) {
    int32_t identifier = 0;
    std::memcpy(&identifier, bytes.data() + r * 45, 4);
    EXPECT_EQ(identifier, r + 1);
  }
  // A second spill appends after the first: records 1 to 6 in the order they came.
  for (int32_t id = 5; id <= 7; ++id) add(list, id, 2);
  EXPECT_EQ(list.nb, 1);
  const std::string more = bytes_of(list.swap_filename);
  ASSERT_EQ(more.size(), 6u * (13 + 32));
  EXPECT_EQ(more.substr(0, bytes.size()), bytes);
  for (int32_t r = 0; r < 6; ++r) {
    int32_t identifier = 0;
    std::memcpy(&identifier, more.data() + r * 45, 4);
    EXPECT_EQ(identifier, r + 1);
  }
}

TEST_F(SpillFile, RecordLayoutOfAValidAndOfAFailedResult) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(10, 1, 2, folder());
  add(list, 9, 24);
  add(list, 10, 0, 6);
  add(list, 11, 1);  // spills the failed one
  const std::string bytes = bytes_of(list.swap_filename);
  ASSERT_EQ(bytes.size(), 397u + 13u);
  int32_t nb = 0, columns = 0, failed = 0;
  std::memcpy(&nb, bytes.data() + 5, 4);
  std::memcpy(&columns, bytes.data() + 9, 4);
  std::memcpy(&failed, bytes.data() + 397 + 5, 4);
  EXPECT_EQ(nb, 24);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(failed, -6);
  double last = 0.0;
  std::memcpy(&last, bytes.data() + 13 + 8 * 47, 8);
  EXPECT_DOUBLE_EQ(last, 9 + 2.4);
}

TEST_F(SpillFile, FileNamesWithAndWithoutThePrefixSwitch) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT plain;
  plain.init_extracted_result_list(std::nullopt, 5, 12, folder());
  EXPECT_EQ(plain.swap_filename, folder() + "/swap_12.bin");
  DYNAMIC_LIST_OF_EXTRACTED_RESULT prefixed;
  prefixed.init_extracted_result_list(std::nullopt, 5, 12, folder() + "/case_", true);
  EXPECT_EQ(prefixed.swap_filename, folder() + "/case_swap_12.bin");
  EXPECT_TRUE(fs::exists(prefixed.swap_filename));
  ConsoleCapture console;
  plain.destroy_extracted_result_list();
  EXPECT_FALSE(fs::exists(folder() + "/swap_12.bin"));
  EXPECT_EQ(console.text(), " Destructing the dynamic_list_of_extracted_result object ...\n");
}

TEST_F(SpillFile, WithoutLimitTheListGrowsByItsIncrement) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(10, std::nullopt, 1, folder());
  EXPECT_EQ(list.swap_unit, 0);
  for (int32_t id = 1; id <= 11; ++id) add(list, id, 3);
  EXPECT_EQ(list.nb_allocated, 20);
  for (int32_t id = 1; id <= 11; ++id) EXPECT_EQ(list.results(id).values(3, 2), id + 0.3);
  DYNAMIC_LIST_OF_EXTRACTED_RESULT none;
  none.init_extracted_result_list(0, std::nullopt, 1, folder());
  for (int32_t id = 1; id <= 3; ++id) add(none, id, 1);
  EXPECT_GE(none.nb_allocated, 3);
}

TEST_F(SpillFile, AGrowthBeyondTheLimitStopsWithTheTwoLines) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(2, 2, 1, folder());
  ConsoleCapture console;
  EXPECT_THROW(list.allocate_extracted_result_list(3), ProcessStop);
  EXPECT_EQ(console.text(),
            " Erreur : incrément de liste supérieur à la place totale dispo pour allocation "
            "(restriction memoire) !!\n Le programme va s arreter !! Il faut debugger... Désolé\n");
}

// Identifiers 5, 3, 4 with limit 2: 5 and 3 spilled, 4 in memory.
class SpillReaders : public SpillFile {
 protected:
  void fill(int32_t failed_status = 0) {
    list.init_extracted_result_list(10, 2, 1, folder());
    add(list, 5, 3);
    add(list, 3, 2, failed_status);
    add(list, 4, 4);
  }
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
};

TEST_F(SpillReaders, StatisticsComeSortedByIdentifierFromBothStores) {
  fill();
  Array1<double> values;
  Array1<int32_t> statuses;
  list.compute_extracted_statistics(values, 4, 3, statuses);
  EXPECT_DOUBLE_EQ(values(1), 3.2);
  EXPECT_DOUBLE_EQ(values(2), 4.4);
  EXPECT_DOUBLE_EQ(values(3), 5.3);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(statuses(i), 0);
  // A caller asking for fewer results gets no more.
  Array1<double> two;
  Array1<int32_t> two_statuses;
  list.compute_extracted_statistics(two, 4, 2, two_statuses);
  EXPECT_EQ(two.size(), 2);
}

TEST_F(SpillReaders, AFailedResultGivesZeroAndItsStatus) {
  fill(2);
  Array1<double> values;
  Array1<int32_t> statuses;
  list.compute_extracted_statistics(values, 4, 3, statuses);
  EXPECT_EQ(values(1), 0.0);
  EXPECT_EQ(statuses(1), 2);
  EXPECT_DOUBLE_EQ(values(3), 5.3);
}

TEST_F(SpillReaders, AllResultsSortedOrInStoreOrder) {
  fill();
  Array1<DOUBLE_ARRAY> results;
  Array1<int32_t> statuses;
  list.get_all_extracted_results(results, 3, statuses);
  EXPECT_EQ(results(1).values.size(1), 2);  // identifier 3
  EXPECT_EQ(results(2).values.size(1), 4);  // identifier 4
  EXPECT_DOUBLE_EQ(results(3).values(3, 2), 5.3);
  list.get_all_extracted_results(results, 3, statuses, std::nullopt, false);
  EXPECT_DOUBLE_EQ(results(1).values(1, 2), 5.1);
  EXPECT_DOUBLE_EQ(results(2).values(1, 2), 3.1);
  EXPECT_DOUBLE_EQ(results(3).values(1, 2), 4.1);
}

TEST_F(SpillReaders, ByIdentifierWarnsOnlyForSpilledResults) {
  fill();
  int32_t status = -1;
  {
    ConsoleCapture console;
    const DOUBLE_ARRAY r = list.get_extracted_result_by_id(4, status);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(r.nb_rows, 4);
    EXPECT_EQ(r.nb_columns, 2);
  }
  {
    ConsoleCapture console;
    const DOUBLE_ARRAY r = list.get_extracted_result_by_id(3, status);
    EXPECT_EQ(console.text(), " WARNING : Not validated yet!\n");
    EXPECT_DOUBLE_EQ(r.values(2, 2), 3.2);
  }
  {
    ConsoleCapture console;
    const DOUBLE_ARRAY r = list.get_extracted_result_by_id(99, status, std::nullopt, false);
    EXPECT_EQ(console.text(), "");
    EXPECT_FALSE(r.values.is_allocated());
    EXPECT_EQ(status, 0);
  }
}

TEST_F(SpillReaders, OccurrencesCountConsecutiveRecords) {
  list.init_extracted_result_list(10, 1, 1, folder());
  add(list, 7, 1);
  add(list, 7, 2);
  add(list, 8, 3);
  add(list, 7, 4);
  add(list, 9, 1);  // spills the fourth
  int32_t status = 0;
  EXPECT_EQ(list.get_extracted_result_by_id(7, status, 2, false).nb_rows, 2);
  EXPECT_EQ(list.get_extracted_result_by_id(7, status, 1, false).nb_rows, 1);
  EXPECT_EQ(list.get_extracted_result_by_id(7, status, std::nullopt, false).nb_rows, 1);
}

TEST_F(SpillReaders, ACutSpillFileGivesItsWholeRecords) {
  fill();
  const std::string bytes = bytes_of(list.swap_filename);
  {
    std::ofstream out(list.swap_filename, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 5));
  }
  Array1<double> values;
  Array1<int32_t> statuses;
  ConsoleCapture console;
  list.compute_extracted_statistics(values, 4, 3, statuses);
  EXPECT_NE(console.text().find("WARNING"), std::string::npos);
  // Identifier 5 (whole) and 4 (memory) are read; identifier 3 was cut.
  EXPECT_DOUBLE_EQ(values(1), 4.4);
  EXPECT_DOUBLE_EQ(values(2), 5.3);
}

}  // namespace
}  // namespace nolt
