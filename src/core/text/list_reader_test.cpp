#include "core/text/list_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace nolt {
namespace {

TEST(ListReader, RealNotations) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"2.5e1", 25.0},  {"  42 ", 42.0},    {"-3.", -3.0},          {".5", 0.5},
      {"1.0D-2", 0.01}, {"1.5d+3", 1500.0}, {"1.0-3", 1e-3},        {"+7", 7.0},
      {"1,5", 1.0},     {"3\t4", 3.0},      {"2.0E+308", INFINITY},
  };
  for (const auto& c : cases) {
    ListReader r(c.text);
    double v = -1;
    ASSERT_EQ(r.read(v), ListStatus::ok) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
}

TEST(ListReader, BadTokensAreErrors) {
  for (const char* t : {"abc", "1.2.3", "e5", "1e", "--1", "1x"}) {
    ListReader r(t);
    double v = 0;
    EXPECT_EQ(r.read(v), ListStatus::error) << t;
  }
  ListReader ri("12.7");
  int32_t i = 0;
  EXPECT_EQ(ri.read(i), ListStatus::error);
  ListReader big("3000000000");
  EXPECT_EQ(big.read(i), ListStatus::error);
}

TEST(ListReader, SeparatorsNullsRepeatsAndSlash) {
  ListReader r("1, 2 ,,4 3*5.5 2* 9 / 10");
  double v[9] = {0, 0, -1, 0, 0, 0, 0, -1, -1};
  EXPECT_EQ(r.read(v[0]), ListStatus::ok);
  EXPECT_EQ(r.read(v[1]), ListStatus::ok);
  EXPECT_EQ(r.read(v[2]), ListStatus::null_value);
  EXPECT_EQ(r.read(v[3]), ListStatus::ok);
  EXPECT_EQ(r.read(v[4]), ListStatus::ok);
  EXPECT_EQ(r.read(v[5]), ListStatus::ok);
  EXPECT_EQ(r.read(v[6]), ListStatus::ok);
  EXPECT_EQ(r.read(v[7]), ListStatus::null_value);
  EXPECT_EQ(r.read(v[8]), ListStatus::null_value);
  double last = 0;
  EXPECT_EQ(r.read(last), ListStatus::ok);
  EXPECT_EQ(last, 9.0);
  EXPECT_EQ(r.read(last), ListStatus::end);  // the slash ends the record
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);
  EXPECT_EQ(v[2], -1.0);
  EXPECT_EQ(v[3], 4.0);
  EXPECT_EQ(v[4], 5.5);
  EXPECT_EQ(v[6], 5.5);
}

TEST(ListReader, TextsLogicalsAndEnd) {
  ListReader r("'it''s here' \"b c\" plain .TRUE. f");
  std::string a, b, c;
  bool t = false, f = true;
  EXPECT_EQ(r.read(a), ListStatus::ok);
  EXPECT_EQ(r.read(b), ListStatus::ok);
  EXPECT_EQ(r.read(c), ListStatus::ok);
  EXPECT_EQ(r.read(t), ListStatus::ok);
  EXPECT_EQ(r.read(f), ListStatus::ok);
  EXPECT_EQ(a, "it's here");
  EXPECT_EQ(b, "b c");
  EXPECT_EQ(c, "plain");
  EXPECT_TRUE(t);
  EXPECT_FALSE(f);
  EXPECT_EQ(r.read(a), ListStatus::end);
  ListReader empty("   ");
  double v = 0;
  EXPECT_EQ(empty.read(v), ListStatus::end);
}

// What successive reads of one kind give on a record: each value, "null" or "error", up to the
// end of the record.
template <class T>
std::string transcript(std::string_view record) {
  ListReader r(record);
  std::string out;
  for (int k = 0; k < 40; ++k) {
    T v{};
    const ListStatus st = r.read(v);
    if (st == ListStatus::end) break;
    if (!out.empty()) out += '|';
    if (st == ListStatus::null_value) {
      out += "null";
    } else if (st == ListStatus::error) {
      out += "error";
    } else if constexpr (std::is_same_v<T, std::string>) {
      out += v;
    } else {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
      out += buf;
    }
  }
  return out;
}

struct RecordCase {
  const char* record;
  const char* expected;
};

TEST(ListReader, RecordsOfReals) {
  const RecordCase cases[] = {
      {"1 2 3", "1|2|3"},
      {"  \t1\t,\t2  ", "1|2"},
      {",5", "null|5"},
      {"5,,6", "5|null|6"},
      {"5,,,6", "5|null|null|6"},
      {"5,", "5"},
      {"  ,  ,  ", "null"},
      {"3*2.5 1", "2.5|2.5|2.5|1"},
      {"2* 7", "null|null|7"},
      {"3*", "null|null|null"},
      {"2*,5", "null|null|5"},
      {"1.5D+2 -2.5d-1 1.0-3 +4E1 .5 -3.", "150|-0.25|0.001|40|0.5|-3"},
      {"1.0+5 -1.5-2 2q1", "100000|-0.014999999999999999|20"},
      {"7/ 8", "7"},
      {"1 / 2", "1"},
      {"*5 0*5 -2*5 2", "error|error|error|2"},
      {"'3' 4", "error|4"},
      {"2*'a' 3", "error|error|3"},
      {"1.0e 1.0e+ 1.0E-x 1", "error|error|error|1"},
      {"1e400 -1e400 1e-400", "inf|-inf|0"},
      {"1 2\r", "1|2"},
      {"", ""},
      {"-1.2345678901234567E+02,4.9406564584124654E-324",
       "-123.45678901234567|4.9406564584124654e-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(transcript<double>(c.record), c.expected) << c.record;
}

TEST(ListReader, RecordsOfIntegersLogicalsAndTexts) {
  EXPECT_EQ(transcript<int64_t>("12 -7 +3 2*4 1.0 x"), "12|-7|3|4|4|error|error");
  EXPECT_EQ(transcript<int32_t>("2147483647 -2147483648 2147483648"),
            "2147483647|-2147483648|error");
  EXPECT_EQ(transcript<bool>(".TRUE. .false. t F 2*T x"), "1|0|1|0|1|1|error");
  // Doubled quotes, quoted repeats (a blank ends the repeated token even inside quotes),
  // a star that is no repeat count, and a text keeping its slashes (a path).
  EXPECT_EQ(transcript<std::string>("'it''s' \"q\"\"x\" 2*'ab' 3*\"c d\" plain*x a/b"),
            "it's|q\"x|ab|ab|c|c|c|d\"|plain*x|a/b");
  // Paths of this platform read whole as texts; a slash alone, or before a blank, a comma or
  // a slash, still ends the record; a number still ends at a slash.
  EXPECT_EQ(transcript<std::string>("/home/me/runs runs/case1,/tmp / ignored"),
            "/home/me/runs|runs/case1|/tmp");
  // A slash that leads on to nothing more of the text ends the record, as it always did.
  EXPECT_EQ(transcript<std::string>("ResB/ 4"), "ResB");
  EXPECT_EQ(transcript<std::string>("in/sub/, x"), "in/sub");
  EXPECT_EQ(transcript<std::string>("a //comment"), "a");
  EXPECT_EQ(transcript<std::string>("a /, b"), "a");
  EXPECT_EQ(transcript<double>("1.5/2 3"), "1.5");
}

}  // namespace
}  // namespace nolt
