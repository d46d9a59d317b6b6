#include "core/text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// Only the space is a blank: tabs, carriage returns and inner blanks stay.
TEST(Blanks, TrimmingAndLineEnds) {
  struct Case {
    std::string_view text, trailing, leading, both;
  };
  for (const Case& c : std::vector<Case>{{"", "", "", ""},
                                         {"   ", "", "", ""},
                                         {"  a b  ", "  a b", "a b  ", "a b"},
                                         {"\ta\t ", "\ta\t", "\ta\t ", "\ta\t"},
                                         {" x\r", " x\r", "x\r", "x\r"}}) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(trim_trailing_blanks(c.text), c.trailing);
    EXPECT_EQ(trim_leading_blanks(c.text), c.leading);
    EXPECT_EQ(trim_blanks(c.text), c.both);
  }
  // One carriage return at the very end goes; nothing else does.
  for (const auto& [line, kept] :
       std::vector<std::pair<std::string_view, std::string_view>>{{"a\r", "a"},
                                                                  {"a\r\r", "a\r"},
                                                                  {"a\r ", "a\r "},
                                                                  {"\ra", "\ra"},
                                                                  {"\r", ""},
                                                                  {"", ""}}) {
    EXPECT_EQ(drop_carriage_return(line), kept) << line;
  }
}

TEST(CleanText, QuoteTabAndBlankPasses) {
  struct Case {
    std::string text;
    bool folder;
    std::string expected;
  };
  const Case cases[] = {
      {"  'file.txt'  ", false, "file.txt"},
      {"\tabc\t", false, "abc"},
      {"'", false, ""},
      {"", true, ""},
      {"   ", true, ""},
      {"\"'abc", false, "'abc"},  // the double-quote pass comes after the single one
      {"\t'abc", false, "'abc"},  // and the tab pass after both
      {"'\"abc\"'", false, "abc"},
      {"abc' \"", false, "abc'"},  // the trailing pass stops at a blank
      {"  ' \"x\" '  ", false, "x\""},
      {"a 'b' c", false, "a 'b' c"},  // inner quotes stay
      {"C:\\data", true, "C:\\data/"},
      {"C:\\data\\", true, "C:\\data\\"},  // a backslash already ends the folder
      {"/home/run/", true, "/home/run/"},
      {"'results'", true, "results/"},
      {"\\share\\x", false, "\\share\\x"},  // backslashes are never rewritten
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_text(c.text, c.folder), c.expected) << "[" << c.text << "]";
  }
}

TEST(CleanText, QuotedForm) {
  EXPECT_EQ(clean_text_quoted(" a b ", false, true), "\"a b\"");
  EXPECT_EQ(clean_text_quoted("'  '", false, true), "");
  EXPECT_EQ(clean_text_quoted("dir", true, true), "\"dir/\"");
  EXPECT_EQ(clean_text_quoted("'x'"), "x");
}

TEST(CleanText, StripQuotesAndTabsInPlace) {
  struct Case {
    std::string text;
    bool folder;
    std::string expected;
  };
  const Case cases[] = {
      {" 'abc'", false, " 'abc"},  // a leading blank protects the leading quote
      {"'abc'", false, "abc"},    {"\"value\"", false, "value"},
      {"' \tx\t", false, "x"},  // the tab pass follows the quote pass
      {"'dir", true, "dir/"},     {"dir/", true, "dir/"},
      {"   ", true, ""},
  };
  for (auto c : cases) {
    std::string t = c.text;
    EXPECT_EQ(strip_quotes_and_tabs(t, c.folder), c.expected) << "[" << c.text << "]";
    EXPECT_EQ(t, c.expected);
  }
  std::string full(255, 'a');
  EXPECT_EQ(strip_quotes_and_tabs(full, true), std::string(255, 'a'));  // no room left
  std::string almost(254, 'a');
  EXPECT_EQ(strip_quotes_and_tabs(almost, true), std::string(254, 'a') + "/");
}

TEST(CleanText, JoinAndConcatenate) {
  EXPECT_EQ(join_path("C:\\data", "'file.txt'"), "C:\\data/file.txt");
  EXPECT_EQ(join_path("C:\\data\\", "file.txt"), "C:\\data\\file.txt");
  EXPECT_EQ(join_path(" run/ ", " b.param "), "run/b.param");
  EXPECT_EQ(join_path("", "'f.txt'"), "f.txt");
  EXPECT_EQ(concatenate_texts("simul   ", ".param"), "simul.param");
  EXPECT_EQ(concatenate_texts("'a'", "\tb\t"), "ab");
}

TEST(CleanText, RemoveBlanksAndCount) {
  EXPECT_EQ(remove_blanks("  a b   c "), "abc");
  EXPECT_EQ(remove_blanks("a\t b"), "a\tb");  // a tab is not a blank
  const std::string full(255, 'x');
  EXPECT_EQ(remove_blanks(full), full);
  EXPECT_EQ(remove_blanks(std::string(300, 'y')), std::string(255, 'y'));

  struct Case {
    std::string text, part;
    int32_t expected;
  };
  const Case cases[] = {
      {"a\t\tb", "\t", 2}, {"\tx", "\t", 1}, {"abc", "\t", 0}, {"aaaa", "aa", 2},
      {"aaa", "aa", 1},    {"", "x", 0},     {"abc", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_occurrences(c.text, c.part), c.expected) << "[" << c.text << "]";
  }
}

TEST(CleanText, FitText) {
  EXPECT_EQ(fit_text("abc", 5), "abc  ");
  EXPECT_EQ(fit_text("abcdef", 3), "abc");
  EXPECT_EQ(fit_text("", 2), "  ");
}

TEST(NumberText, TextToDouble) {
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"", -99999.0},   {"   ", -99999.0}, {"2.5e1", 25.0}, {"1,5", 1.0},
      {"  -3 4", -3.0}, {"1.0D-2", 0.01},  {"7", 7.0},      {"\t4\t", 4.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_double(c.text), c.expected) << "[" << c.text << "]";
  }
  EXPECT_EQ(text_to_real("0.1"), 0.1f);
  EXPECT_EQ(text_to_real(" "), -99999.0f);
}

TEST(NumberText, UnreadableNumberStopsNamingTheText) {
  ConsoleCapture cap;
  EXPECT_THROW(text_to_double("abc"), ProcessStop);
  EXPECT_EQ(cap.text(),
            " Input conversion error : no real value can be read from the text \"abc\"\n");
  for (const char* t : {"1.2.3", ".true.", ",", "'2.5'"}) {
    EXPECT_THROW(text_to_double(t), ProcessStop) << t;
    EXPECT_THROW(text_to_real(t), ProcessStop) << t;
  }
}

TEST(NumberText, TextToInteger) {
  struct Case {
    std::string text;
    int32_t expected;
  };
  const Case cases[] = {
      {"'42'", 42},
      {"7 days", 7},
      {"12.7", 12},
      {"-3.9", -3},
      {"   ", 0},
      {"", 0},
      {".true.", 0},
      {".false.", 0},
      {"\t15\t", 15},
      {"+8", 8},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_integer(c.text), c.expected) << "[" << c.text << "]";
  }
  ConsoleCapture cap;
  for (const char* t : {"abc", "1e3", "-", "3000000000", "12x"}) {
    EXPECT_THROW(text_to_integer(t), ProcessStop) << t;
  }
  EXPECT_NE(cap.text().find("\"1e3\""), std::string::npos);
}

TEST(NumberText, DoubleAndRealToText) {
  struct Case {
    double value;
    std::optional<int32_t> decimals;
    std::string expected;
  };
  const Case cases[] = {
      {3.14159, 2, "3.14"},
      {1e12, 0, std::string(12, '*')},  // at most 11 characters before the point
      {1e10, 0, "10000000000."},
      {-1e9, 0, "-1000000000."},
      {0.125, 2, "0.13"},  // ties away from zero
      {-0.5, 3, "-0.500"},
      {-2.0, std::nullopt, "-2.0000000000000000E+00"},
      {1.5, std::nullopt, "1.5000000000000000E+00"},
      {1e100, std::nullopt, "1.0000000000000000+100"},
      {2.5e-120, std::nullopt, "2.5000000000000000-120"},
      {0.0, std::nullopt, "0.0000000000000000E+00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_to_text(c.value, c.decimals), c.expected) << c.value;
  }
  EXPECT_EQ(real_to_text(0.1f), "1.0000000149011612E-01");  // the exact single value
  EXPECT_EQ(real_to_text(0.5f, 3), "0.500");
}

TEST(NumberText, IntegerTexts) {
  EXPECT_EQ(integer_to_text(-15), "-15");
  EXPECT_EQ(integer_to_text(0), "0");
  EXPECT_EQ(integer_to_text(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(integer_to_text_record(2024), "2024");
  EXPECT_EQ(integer_8_to_text(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(integer_8_to_text(1234567890123), "1234567890123");
}

TEST(GridIndex, LinearAndSplit) {
  EXPECT_EQ(linear_index_2d(5, 2, 5), 10);
  EXPECT_EQ(linear_index_2d_long(1, 100000, 100000), 9999900001LL);
  EXPECT_EQ(linear_index_2d_times_four(1, 1, 7), 1);
  EXPECT_EQ(linear_index_2d_times_four(2, 3, 7), 4 * 16 - 3);

  struct Case {
    int64_t k;
    int32_t n, i, j;
  };
  const Case cases[] = {
      {10, 5, 5, 2}, {11, 5, 1, 3}, {1, 5, 1, 1}, {5, 5, 5, 1}, {-3, 5, -3, 1}, {7, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t i = -1, j = -1;
    split_linear_index_2d(static_cast<int32_t>(c.k), c.n, i, j);
    EXPECT_EQ(i, c.i) << c.k;
    EXPECT_EQ(j, c.j) << c.k;
  }
  int32_t i = 0, j = 0;
  split_linear_index_2d_long(9999900001LL, 100000, i, j);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 100000);

  EXPECT_EQ(split_index_with_offset(17, 5, 2), std::make_pair(2, 3));
  EXPECT_EQ(split_index_with_offset(-7, 5, 0), std::make_pair(-2, -1));
  EXPECT_EQ(split_index_with_offset(3, 0, 1), std::make_pair(0, 0));
}

TEST(Flags, UnpackFourAndSix) {
  struct Case {
    int8_t code;
    std::array<bool, 4> flags;  // bit 1, 2, 4, 8
  };
  const Case cases[] = {
      {13, {true, false, true, true}},   {20, {true, true, true, true}},  // not reduced mod 16
      {6, {false, true, true, false}},   {-1, {false, false, false, false}},
      {0, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    std::array<bool, 4> f{};
    unpack_four_flags(f, c.code);
    EXPECT_EQ(f, c.flags) << int(c.code);
  }
  struct Case6 {
    int8_t code;
    std::array<bool, 6> flags;
    int8_t remainder;
  };
  const Case6 cases6[] = {
      {63, {true, true, true, true, true, true}, 1},
      {40, {false, false, false, true, false, true}, 0},
      {-5, {false, false, false, false, false, false}, -5},
  };
  for (const auto& c : cases6) {
    std::array<bool, 6> f{};
    int8_t code = c.code;
    unpack_six_flags(f, code);
    EXPECT_EQ(f, c.flags) << int(c.code);
    EXPECT_EQ(code, c.remainder) << int(c.code);
  }
}

TEST(PpmTag, HeaderFieldsAndLength) {
  std::istringstream in(std::string("P6\n640 480\n255\n") + std::string(40, '\x7f'));
  PpmHeader h;
  int32_t length = -1;
  read_tag_from_unit(h, length, in);
  EXPECT_EQ(h.magic, "P6");
  EXPECT_EQ(h.width, "640");
  EXPECT_EQ(h.height, "480");
  EXPECT_EQ(h.max_value, "255");
  EXPECT_EQ(length, 15);

  std::istringstream wide("P6\n123456789 2\n65535\nxxxxxxxxxxxxxx");
  read_tag_from_unit(h, length, wide);
  EXPECT_EQ(h.width, "1234567");  // fields hold 7 characters
  EXPECT_EQ(h.height, "2");
  EXPECT_EQ(h.max_value, "65535");
  EXPECT_EQ(length, 21);

  std::istringstream shortfile("P6\n64");
  read_tag_from_unit(h, length, shortfile);
  EXPECT_EQ(h.magic, "P6");
  EXPECT_EQ(h.width, "64");
  EXPECT_EQ(h.height, "");
  EXPECT_EQ(length, 0);
}

TEST(ByteCoding, WithoutLimits) {
  const std::vector<double> v = {0.25, 1.0, 0.5, 0.0};
  std::vector<int8_t> b(4);
  encode_doubles_as_bytes(v, b);
  EXPECT_EQ(b, (std::vector<int8_t>{-63, 127, 0, -127}));
  std::vector<double> back(4);
  decode_bytes_as_doubles(b, back);
  EXPECT_TRUE(
      test::all_close(back, std::vector<double>{-63.0 / 254 + 0.5, 1.0, 0.5, 0.0}, 1e-15, 0));
}

TEST(ByteCoding, TwoAndThreeLimits) {
  {
    const std::vector<double> v = {0.0, 2.0, 4.0, 10.0};
    std::vector<int8_t> b(4);
    std::vector<double> lim(2);
    encode_doubles_as_bytes(v, b, lim);
    EXPECT_EQ(lim, (std::vector<double>{2.0, 10.0}));
    EXPECT_EQ(b, (std::vector<int8_t>{-127, -126, -63, 126}));
    std::vector<double> back(4);
    decode_bytes_as_doubles(b, back, lim);
    EXPECT_TRUE(test::all_close(back, v, 1e-12, 0));
  }
  {
    // One distinct non-zero value: no spread to divide by, decoded exactly.
    const std::vector<double> v = {0.0, 3.0, 3.0};
    std::vector<int8_t> b(3);
    std::vector<double> lim(2);
    encode_doubles_as_bytes(v, b, lim);
    std::vector<double> back(3);
    decode_bytes_as_doubles(b, back, lim);
    EXPECT_EQ(back, v);
  }
  {
    // reference = 1 + (1-1)*1 + (2-1)*2 + (0-1)*0 = 3, above both values
    const std::vector<double> v = {1.0, 2.0, 0.0};
    std::vector<int8_t> b(3);
    std::vector<double> lim(3);
    encode_doubles_as_bytes(v, b, lim);
    EXPECT_EQ(lim, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(b, (std::vector<int8_t>{-126, -63, -127}));
    std::vector<double> back(3);
    decode_bytes_as_doubles(b, back, lim);
    EXPECT_TRUE(test::all_close(back, v, 1e-12, 0));
  }
  {
    // reference = 0.1 + 0.1 * 0.2 = 0.12: 0.2 lies above it
    const std::vector<double> v = {0.1, 0.2};
    std::vector<int8_t> b(2);
    std::vector<double> lim(3);
    encode_doubles_as_bytes(v, b, lim);
    EXPECT_TRUE(test::close(lim[2], 0.12, 1e-15, 0));
    EXPECT_EQ(b, (std::vector<int8_t>{-126, 126}));
    std::vector<double> back(2);
    decode_bytes_as_doubles(b, back, lim);
    EXPECT_TRUE(test::all_close(back, v, 1e-12, 0));
  }
}

TEST(NanRuns, InnerRunsUseTheDivisorLPlusTwo) {
  std::vector<double> v = {0.0, nan, 10.0, nan, nan, nan, 20.0};
  interpolate_nan_runs(v, 7);
  EXPECT_TRUE(test::all_close(v, std::vector<double>{0, 10.0 / 3, 10, 12, 14, 16, 20}, 1e-12, 0));

  std::vector<double> ends = {nan, 2.0, nan};
  interpolate_nan_runs(ends, 3);
  EXPECT_TRUE(std::isnan(ends[0]));
  EXPECT_TRUE(std::isnan(ends[2]));

  std::vector<double> cut = {1.0, nan, 3.0};
  interpolate_nan_runs(cut, 2);  // only the first two values are looked at
  EXPECT_TRUE(std::isnan(cut[1]));
  interpolate_nan_runs(cut, 99);
  EXPECT_TRUE(test::close(cut[1], 1.0 + 2.0 / 3.0, 1e-12, 0));
}

TEST(ReplaceC, FirstUpperThenLower) {
  EXPECT_EQ(replace_c_with_99("TEMPC"), "TEMP99");
  EXPECT_EQ(replace_c_with_99("abc"), "ab99");
  EXPECT_EQ(replace_c_with_99("cC"), "c99");
  EXPECT_EQ(replace_c_with_99("xyz"), "xyz");
}

TEST(CaseConversion, LettersAToZOnly) {
  EXPECT_EQ(to_upper_case("d\xc3\xa9"
                          "bit_max"),
            "D\xc3\xa9"
            "BIT_MAX");
  EXPECT_EQ(to_upper_case("ab  "), "AB  ");
  EXPECT_EQ(to_lower_case("\xc3\x89T\xc3\x89 Z_9"), "\xc3\x89t\xc3\x89 z_9");
  EXPECT_EQ(to_upper_character('_'), '_');
  EXPECT_EQ(to_upper_character('q'), 'Q');
  EXPECT_EQ(to_upper_character('7'), '7');
  EXPECT_EQ(to_lower_character('Q'), 'q');
  EXPECT_EQ(to_lower_character('_'), '_');
}

}  // namespace
}  // namespace nolt
