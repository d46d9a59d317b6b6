// Reading the records of the weak- and strong-condition files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv2d/conditions/condition_files.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string write_case(const std::string& name, const std::string& text) {
  const auto path = test::temp_dir() / name;
  test::write_file(path, text);
  return path.string();
}

TEST(ConditionFileRecords, FreeFormatRecordsGoOnOverLinesAndIgnoreTheRest) {
  // Commas and blanks mix; the second record runs over three lines; the words after the last
  // item of a record are ignored; CRLF endings read the same.
  const auto path = write_case("free.cl",
                               "3 conditions\r\n"
                               "2, 3, 1, 31, 0.5 first\r\n"
                               "4 5\r\n 2\r\n 32 -1.25E1\r\n"
                               "1,1,2,5,,\n");
  const auto records = read_weak_condition_file(path);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].i, 2);
  EXPECT_EQ(records[0].j, 3);
  EXPECT_EQ(records[0].d, 1);
  EXPECT_EQ(records[0].code, 31);
  EXPECT_EQ(records[0].value, 0.5);
  EXPECT_EQ(records[1].i, 4);
  EXPECT_EQ(records[1].j, 5);
  EXPECT_EQ(records[1].d, 2);
  EXPECT_EQ(records[1].code, 32);
  EXPECT_EQ(records[1].value, -12.5);
  EXPECT_EQ(records[2].code, 5);
  EXPECT_EQ(records[2].value, 0.0);  // a null value leaves the item as it was

  const auto strong =
      read_strong_condition_file(write_case("free.clf", "2\n7 8 21 10.5\n7,8,\n-3 2.0\n"));
  ASSERT_EQ(strong.size(), 2u);
  EXPECT_EQ(strong[0].i, 7);
  EXPECT_EQ(strong[0].type, 21);
  EXPECT_EQ(strong[0].value, 10.5);
  EXPECT_EQ(strong[1].type, -3);
  EXPECT_EQ(strong[1].value, 2.0);
}

// A count of 0 gives no record; one below 0, which left the block without any condition, stops
// naming the file and the count.
TEST(ConditionFileRecords, CountsOfZeroGiveNoRecordAndBelowZeroStop) {
  EXPECT_TRUE(read_weak_condition_file(write_case("zero.cl", "0\n1 1 1 1 1.0\n")).empty());
  EXPECT_TRUE(read_strong_condition_file(write_case("zero.clf", "0\n")).empty());
  const std::string weak = write_case("neg.cl", "-1\n1 1 1 1 1.0\n");
  const std::string strong = write_case("neg.clf", "-4\n");
  for (const auto& [path, read] :
       {std::pair<std::string, void (*)(const std::string&)>{
            weak, [](const std::string& p) { read_weak_condition_file(p); }},
        {strong, [](const std::string& p) { read_strong_condition_file(p); }}}) {
    try {
      read(path);
      ADD_FAILURE() << "no stop for " << path;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + path +
                                 " at record 1: the count of conditions " +
                                 (path == weak ? "-1" : "-4") + " is below 0");
    }
  }
}

TEST(ConditionFileRecords, BadRecordsStopNamingFileAndRecord) {
  struct Case {
    const char* text;
    const char* record;
  };
  const std::vector<Case> cases = {
      {"", "1, line 1"},                            // no count at all
      {"two\n", "1, line 1"},                       // a count that is no number
      {"2\n1 1 1 1 1.0\n", "3, line 3"},            // shorter than its count
      {"1\n1 1 1 1\n", "2, line 3"},                // a record cut by the end of the file
      {"1\n1 1 1 128 1.0\n", "2, line 2"},          // a one-byte code out of range
      {"1\n1 1 -129 1 1.0\n", "2, line 2"},         // a one-byte side out of range
      {"1\n1.5 1 1 1 1.0\n", "2, line 2"},          // a real where an integer stands
      {"1\n1 1 1 1 x\n", "2, line 2"},              // a text where a real stands
      {"1\n1 99999999999 1 1 1.0\n", "2, line 2"},  // an integer beyond 32 bits
  };
  for (const Case& c : cases) {
    const auto path = write_case("bad.cl", c.text);
    try {
      read_weak_condition_file(path);
      ADD_FAILURE() << "no stop for: " << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + path + " at record " + c.record) << c.text;
    }
  }
  const auto strong = write_case("bad.clf", "1\n1 1 300 1.0\n");
  EXPECT_THROW(read_strong_condition_file(strong), ProcessStop);
}

}  // namespace
}  // namespace nolt
