#include "core/console/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace nolt {
namespace {

struct IntCase {
  int64_t value;
  int width;
  int min_digits;
  const char* expected;
};

TEST(FormatInteger, EditDescriptorTable) {
  const IntCase cases[] = {
      {0, 12, -1, "           0"},
      {42, 12, -1, "          42"},
      {-15, 12, -1, "         -15"},
      {2147483647, 12, -1, "  2147483647"},
      {-2147483648LL, 12, -1, " -2147483648"},
      {12345678, 8, -1, "12345678"},
      {123456789, 8, -1, "********"},
      {-1234567, 8, -1, "-1234567"},
      {-12345678, 8, -1, "********"},
      {7, 7, -1, "      7"},
      {99999, 5, -1, "99999"},
      {100000, 5, -1, "*****"},
      {-999, 4, -1, "-999"},
      {1000, 3, -1, "***"},
      {5, 2, 2, "05"},
      {0, 2, 2, "00"},
      {-5, 2, 2, "**"},
      {-5, 3, 2, "-05"},
      {123, 2, 2, "**"},
      {0, 3, 0, "   "},
      {10, 2, -1, "10"},
      {std::numeric_limits<int64_t>::min(), 20, -1, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_integer(c.value, c.width, c.min_digits), c.expected)
        << c.value << " in I" << c.width << "." << c.min_digits;
  }
}

// Iw and Iw.m agree with C's "%*lld" and "%*.*lld" (whose precision is the minimum digit
// count, with an empty text for 0 at precision 0) wherever the text fits the field, and give
// asterisks where it does not: extremes, every digit count, signs and widths around the fit.
TEST(FormatInteger, AgreesWithPrintfOrFillsWithAsterisks) {
  std::vector<int64_t> values = {0,
                                 1,
                                 -1,
                                 9,
                                 -9,
                                 10,
                                 -10,
                                 99,
                                 100,
                                 std::numeric_limits<int32_t>::max(),
                                 std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int64_t>::min()};
  int64_t p = 1;
  for (int d = 1; d <= 18; ++d, p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) values.push_back(v);
  }
  std::mt19937_64 gen(5);
  for (int k = 0; k < 200; ++k) {
    const int64_t v = static_cast<int64_t>(gen());
    values.push_back(v >> (gen() % 63));
  }
  char expected[64];
  for (int64_t v : values) {
    for (int width = 1; width <= 22; ++width) {
      for (int m = -1; m <= width + 1; ++m) {
        const int len = m < 0 ? std::snprintf(expected, sizeof expected, "%*lld", width,
                                              static_cast<long long>(v))
                              : std::snprintf(expected, sizeof expected, "%*.*lld", width, m,
                                              static_cast<long long>(v));
        const std::string want = len > width ? std::string(width, '*') : std::string(expected);
        ASSERT_EQ(format_integer(v, width, m), want) << v << " in I" << width << "." << m;
      }
    }
  }
  EXPECT_EQ(format_integer(5, 0), "");
  EXPECT_EQ(format_integer(5, -3), "");
  EXPECT_EQ(format_integer(-5, 30, 1 << 30), std::string(30, '*'));
}

struct RealCase {
  double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, EditDescriptorTable) {
  const RealCase cases[] = {
      {0.0, 14, 4, "        0.0000"},
      {-0.0, 6, 2, "  0.00"},
      {3.14159, 14, 4, "        3.1416"},
      {-3.14159, 12, 3, "      -3.142"},
      {2.5, 11, 4, "     2.5000"},
      {0.125, 5, 2, " 0.13"},  // exact tie: away from zero
      {-0.125, 6, 2, " -0.13"},
      {0.5, 3, 2, ".50"},  // the leading zero goes when the field needs it
      {0.5, 4, 2, "0.50"},
      {-0.001, 6, 2, " -0.00"},
      {9.9999, 6, 3, "10.000"},
      {99.9999, 6, 3, "******"},
      {123456.789, 12, 3, "  123456.789"},
      {1e12, 12, 0, "************"},
      {1e10, 12, 0, "10000000000."},
      {1e300, 14, 4, "**************"},
      {1.5, 14, 2, "          1.50"},
      {1234567.0, 14, 4, "  1234567.0000"},
      {1e-300, 14, 4, "        0.0000"},
      {std::numeric_limits<double>::quiet_NaN(), 8, 2, "     NaN"},
      {std::numeric_limits<double>::infinity(), 12, 2, "    Infinity"},
      {-std::numeric_limits<double>::infinity(), 5, 2, " -Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.width, c.decimals), c.expected)
        << c.value << " in F" << c.width << "." << c.decimals;
  }
}

TEST(FormatFixed, LeastWidth) {
  const struct {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {0.25, 3, "0.250"},       {-0.25, 3, "-0.250"},     {12.5, 3, "12.500"},
      {-9999.0, 2, "-9999.00"}, {0.0, 2, "0.00"},         {1234567.891, 2, "1234567.89"},
      {0.0005, 3, "0.001"},     {-1e20, 1, "-100000000000000000000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed_minimal(c.value, c.decimals), c.expected) << c.value;
}

TEST(FormatExponent, EAndDForms) {
  const RealCase e_cases[] = {
      {0.0, 13, 6, " 0.000000E+00"},
      {1.5, 13, 6, " 0.150000E+01"},
      {-1.5, 13, 6, "-0.150000E+01"},
      {123456.7, 15, 6, "   0.123457E+06"},
      {0.999999951, 13, 6, " 0.100000E+01"},  // rounding carries into the exponent
      {1e-5, 13, 6, " 0.100000E-04"},
      {1.234e100, 13, 6, " 0.123400+101"},  // three-digit exponent: no letter
      {-1.234e-200, 13, 6, "-0.123400-199"},
      {5e-324, 13, 6, " 0.494066-323"},
  };
  for (const auto& c : e_cases) {
    EXPECT_EQ(format_exponent(c.value, c.width, c.decimals), c.expected)
        << c.value << " in E" << c.width << "." << c.decimals;
  }
  EXPECT_EQ(format_exponent(1.5, 12, 6), "0.150000E+01");
  EXPECT_EQ(format_exponent(-1.5, 12, 6), "-.150000E+01");  // the optional zero goes first
  EXPECT_EQ(format_exponent(1.5, 11, 6), ".150000E+01");
  EXPECT_EQ(format_exponent(1.5, 10, 6), "**********");
  EXPECT_EQ(format_exponent(1.5, 12, 3, 3), "  0.150E+001");
  EXPECT_EQ(format_d_exponent(1.5, 16, 9), " 0.150000000D+01");
  EXPECT_EQ(format_d_exponent(-2.0e-7, 20, 6), "       -0.200000D-06");
  EXPECT_EQ(format_d_exponent(3.0e150, 16, 9), " 0.300000000+151");
}

TEST(FormatScientific, EsForms) {
  EXPECT_EQ(format_scientific(1.5, 12, 4), "  1.5000E+00");
  EXPECT_EQ(format_scientific(-9.99995, 12, 4), " -1.0000E+01");
  EXPECT_EQ(format_scientific(0.0, 10, 3), " 0.000E+00");
  EXPECT_EQ(format_scientific(6.02214076e23, 12, 3), "   6.022E+23");
  EXPECT_EQ(format_scientific(1e-100, 11, 3), "  1.000-100");
  EXPECT_EQ(format_scientific(1.5, 5, 4), "*****");
}

TEST(FormatScientific17, SystemNumberTexts) {
  EXPECT_EQ(format_scientific_17(1.5), "1.5000000000000000E+00");
  EXPECT_EQ(format_scientific_17(-2.0), "-2.0000000000000000E+00");
  EXPECT_EQ(format_scientific_17(static_cast<double>(0.1f)), "1.0000000149011612E-01");
  EXPECT_EQ(format_scientific_17(0.0), "0.0000000000000000E+00");
  EXPECT_EQ(format_scientific_17(1e300), "1.0000000000000001+300");
  EXPECT_EQ(format_scientific_17(std::numeric_limits<double>::denorm_min()),
            "4.9406564584124654-324");
}

// The values of messages read back as they are, however many digits that takes.
TEST(FormatShortest, ReadsBackAsTheValue) {
  const std::pair<double, const char*> cases[] = {
      {-8.0, "-8"}, {0.0, "0"}, {0.25, "0.25"}, {1e-7, "1e-07"}, {0.1 + 0.2, "0.30000000000000004"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_shortest(value), text) << text;
}

TEST(FormatText, RightAlignedOrCut) {
  EXPECT_EQ(format_text("abc", 6), "   abc");
  EXPECT_EQ(format_text("abcdef", 3), "abc");
  EXPECT_EQ(format_text("", 2), "  ");
  EXPECT_EQ(format_text("xy", 2), "xy");
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Away from exact ties, rounding to nearest must agree digit for digit with the C library.
TEST(FormatRounding, AgreesWithCorrectRoundingAwayFromTies) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> ex(-30, 30);
  char ref[128];
  for (int k = 0; k < 20000; ++k) {
    const double v = (k % 2 ? -1 : 1) * mant(gen) * std::pow(10.0, ex(gen));
    std::snprintf(ref, sizeof ref, "%.6E", v);
    std::string expect(ref);
    // ESw.d writes the same digits; the exponent has at least two digits in both
    EXPECT_EQ(format_scientific(v, 20, 6), std::string(20 - expect.size(), ' ') + expect) << v;
    std::snprintf(ref, sizeof ref, "%.60f", v);
    const std::string tail = std::string(ref).substr(std::string(ref).find('.') + 5);
    const bool tie = tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5';
    std::snprintf(ref, sizeof ref, "%.4f", v);
    expect = ref;
    if (expect.size() <= 40 && !tie) {
      EXPECT_EQ(format_fixed(v, 40, 4), std::string(40 - expect.size(), ' ') + expect) << v;
    }
  }
}

TEST(FormatRounding, ExactTiesGoAwayFromZero) {
  EXPECT_EQ(format_fixed(2.5, 3, 0), " 3.");
  EXPECT_EQ(format_fixed(-2.5, 3, 0), "-3.");
  EXPECT_EQ(format_fixed(0.375, 5, 2), " 0.38");
  EXPECT_EQ(format_fixed(1.0625, 6, 3), " 1.063");
  EXPECT_EQ(format_scientific(1.25, 8, 1), " 1.3E+00");
  EXPECT_EQ(format_scientific(125.0, 8, 1), " 1.3E+02");
  EXPECT_EQ(format_scientific(9.5, 8, 0), "  1.E+01");
  EXPECT_EQ(format_exponent(0.125, 9, 2), " 0.13E+00");
  EXPECT_EQ(format_exponent(9995.0, 10, 3), " 0.100E+05");
  // not ties: the binary value lies below or above the decimal midpoint
  EXPECT_EQ(format_fixed(0.15, 4, 1), " 0.1");
  EXPECT_EQ(format_fixed(0.35, 4, 1), " 0.3");
  EXPECT_EQ(format_fixed(0.45, 4, 1), " 0.5");
}

}  // namespace
}  // namespace nolt
