#include "numerics/ad/ad_inquiry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.hpp"

namespace {

using nolt::FUNC;

FUNC of(double v) {
  FUNC f;
  f.value = v;
  f.gradient[0] = 1.0;
  return f;
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(AdInquiry, RoundingAndConversion) {
  const FUNC x = of(-2.7);
  EXPECT_EQ(nolt::int_func(x), -2);
  EXPECT_EQ(nolt::nint(x), -3);
  EXPECT_EQ(nolt::floor(x), -3);
  EXPECT_EQ(nolt::ceiling(x), -2);
  EXPECT_EQ(nolt::aint(x), -2.0);
  EXPECT_EQ(nolt::anint(of(2.5)), 3.0);
  EXPECT_EQ(nolt::anint(of(-2.5)), -3.0);
  EXPECT_EQ(nolt::nint(of(2.5)), 3);
  // Outside the 32-bit range the conversions saturate; a NaN converts to 0.
  EXPECT_EQ(nolt::int_func(of(1e10)), 2147483647);
  EXPECT_EQ(nolt::floor(of(-1e10)), -2147483647 - 1);
  EXPECT_EQ(nolt::nint(of(nan)), 0);
}

TEST(AdInquiry, ExponentFractionAndSetExponent) {
  EXPECT_EQ(nolt::exponent(of(1.0)), 1);
  EXPECT_EQ(nolt::fraction(of(1.0)), 0.5);
  EXPECT_EQ(nolt::exponent(of(-12.0)), 4);
  EXPECT_EQ(nolt::fraction(of(-12.0)), -0.75);
  EXPECT_EQ(nolt::exponent(of(0.0)), 0);
  EXPECT_EQ(nolt::exponent(of(inf)), 2147483647);
  EXPECT_EQ(nolt::exponent(of(nan)), 2147483647);
  EXPECT_EQ(nolt::set_exponent(of(-12.0), 2), -3.0);
  EXPECT_EQ(nolt::set_exponent(of(0.0), 5), 0.0);
}

// The significand 1.f of |v| times 2^52, by frexp (which handles subnormals).
double significand_as_whole(double v) {
  int e = 0;
  return std::ldexp(std::fabs(std::frexp(v, &e)), 53);
}

TEST(AdInquiry, SpacingAndRelativeSpacing) {
  struct Case {
    double v, spacing, rrspacing;
  };
  const double two52 = std::ldexp(1.0, 52);
  const Case cases[] = {
      {1.0, std::ldexp(1.0, -52), two52},
      {-3.0, std::ldexp(1.0, -51), 1.5 * two52},
      {0.0, 2.2250738585072014e-308, 0.0},
      {1e-310, 2.2250738585072014e-308, significand_as_whole(1e-310)},
      {inf, std::ldexp(1.0, 972), two52},
      {nan, std::ldexp(1.0, 972), 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nolt::spacing(of(c.v)), c.spacing) << c.v;
    EXPECT_EQ(nolt::rrspacing(of(c.v)), c.rrspacing) << c.v;
  }
  // A subnormal's significand: 3 * 2^-1074 is 1.5 * 2^-1073, read as 1.5 * 2^52.
  EXPECT_EQ(nolt::rrspacing(of(3 * std::numeric_limits<double>::denorm_min())), 1.5 * two52);
  EXPECT_EQ(nolt::spacing(of(1.0)), nolt::epsilon(of(1.0)));
}

TEST(AdInquiry, ConstantsWhateverTheArgument) {
  for (const FUNC& f : {FUNC(), of(123.0), of(nan)}) {
    EXPECT_EQ(nolt::digits(f), 53);
    EXPECT_EQ(nolt::epsilon(f), 2.220446049250313e-16);
    EXPECT_EQ(nolt::epsilon(f), std::ldexp(1.0, -52));
    EXPECT_EQ(nolt::huge(f), 1.7976931348623157e308);
    EXPECT_EQ(nolt::tiny(f), 2.2250738585072014e-308);
    EXPECT_EQ(nolt::tiny(f), std::ldexp(1.0, -1022));
    EXPECT_EQ(nolt::kind(f), 8);
    EXPECT_EQ(nolt::maxexponent(f), 1024);
    EXPECT_EQ(nolt::minexponent(f), -1021);
    EXPECT_EQ(nolt::precision(f), 15);
    EXPECT_EQ(nolt::radix(f), 2);
    EXPECT_EQ(nolt::range(f), 307);
  }
}

}  // namespace
