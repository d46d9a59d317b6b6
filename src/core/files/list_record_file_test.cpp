#include "core/files/list_record_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string write_case(const std::string& text) {
  const std::string path = (test::temp_dir() / "records.txt").string();
  test::write_file(path, text);
  return path;
}

TEST(ListRecordFile, RecordsStartOnNewLinesAndSpanShortOnes) {
  // A comment after the value, a blank line passed over, a record over two lines, CRLF.
  ListRecordFile file(write_case("12.5 the cell size\n\n3 7\r\n2, 0.15 rest\n-4 9\n"));
  double a = 0;
  int32_t i = 0, j = 0;
  int64_t code = 0;
  double v = 0;
  int8_t small = 0;
  file.read({&a});
  file.read({&i, &j, &code, &v});
  EXPECT_EQ(a, 12.5);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 7);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(v, 0.15);
  EXPECT_TRUE(file.try_read({&small}));
  EXPECT_EQ(small, -4);
  EXPECT_FALSE(file.try_read({&a}));
  file.rewind();
  file.read({&a});
  EXPECT_EQ(a, 12.5);
}

TEST(ListRecordFile, BadValuesAndEndsStopNamingRecordAndLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  for (const Case& c : {Case{"", "record 1, line 1"}, Case{"1\n\nx\n", "record 2, line 3"},
                        Case{"1\n2\n", "record 2, line 3"}, Case{"1.5\n2.5 3\n", "record 2, line 2"}}) {
    const std::string path = write_case(c.text);
    ListRecordFile file(path);
    int32_t n = 0;
    double x = 0;
    try {
      file.read({&x});
      file.read({&n, &n});
      ADD_FAILURE() << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "Error reading the file " + path + " at " + c.where) << c.text;
    }
  }
  EXPECT_THROW(ListRecordFile("/no/such/folder/file.txt"), ProcessStop);
}

}  // namespace
}  // namespace nolt
