#include "core/text/list_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace nolt
