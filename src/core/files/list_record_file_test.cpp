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

// A slash ends the record where it stands: the items after it keep their values and the next
// record starts on the following line, not on the lines the short record did not need.
TEST(ListRecordFile, ASlashEndsTheRecordAndKeepsTheItemsAfterIt) {
  ListRecordFile file(write_case("1 2 5\n4 / 8 9\n7 8\n/\n6 / 5\n"));
  int32_t a = 0, b = 0, c = 0, d = 0, x = -1;
  file.read({&a, &b, &c, &d, &x});  // over two lines, ended by the slash of the second
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(x, -1);
  int32_t e = 0, f = -1;
  file.read({&e, &f});
  EXPECT_EQ(e, 7);
  EXPECT_EQ(f, 8);
  int32_t g = 3;
  file.read({&g});  // a slash alone: nothing read, one line taken
  EXPECT_EQ(g, 3);
  double h[2] = {-1.0, -2.0};
  file.read_values(h, 2);
  EXPECT_EQ(h[0], 6.0);
  EXPECT_EQ(h[1], -2.0);
  // Values that must all be given stop at a slash before the last one.
  ListRecordFile given(write_case("1 /\n2\n"));
  double v[2] = {0.0, 0.0};
  EXPECT_THROW(given.read_given_values(v, 2, [](int64_t k) { return "value " + std::to_string(k); }),
               ProcessStop);
}

}  // namespace
}  // namespace nolt
