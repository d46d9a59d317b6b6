#include "numerics/quadrature/dqag.hpp"

#include <cmath>
#include <numbers>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const DQAG_RECORD no_record{0.0, 0.0, 0.0, 0.0, 0.0};

struct ClosedFormCase {
  const char* name;
  double (*f)(double);
  double a, b;
  double exact;
  bool needs_subdivision;
};

TEST(Dqag, IntegralsWithClosedForms) {
  const ClosedFormCase cases[] = {
      {"square", [](double x) { return x * x; }, 0.0, 1.0, 1.0 / 3.0, false},
      {"sine over a half period", [](double x) { return std::sin(x); }, 0.0, std::numbers::pi, 2.0,
       false},
      {"reversed bounds change the sign", [](double x) { return std::exp(x); }, 1.0, 0.0,
       1.0 - std::numbers::e, false},
      // A narrow peak of width 0.01 at the centre: one rule over [-1, 1] cannot resolve it.
      {"narrow peak", [](double x) { return 1.0 / (x * x + 1e-4); }, -1.0, 1.0,
       200.0 * std::atan(100.0), true},
      // Integrable singularity at the left end.
      {"inverse square root", [](double x) { return 1.0 / std::sqrt(x); }, 0.0, 1.0, 2.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t calls = 0;
    const auto f = [&](double x, const DQAG_RECORD&) {
      ++calls;
      return c.f(x);
    };
    const DqagResult r = dqag(f, c.a, c.b, 0.0, 1e-8, 6, no_record, 500);
    EXPECT_EQ(r.ier, 0);
    EXPECT_TRUE(test::close(r.result, c.exact, 0.0, 1e-8));
    EXPECT_LE(r.abserr, 1e-8 * std::fabs(r.result));
    EXPECT_EQ(r.neval, calls);
    EXPECT_EQ(r.last > 1, c.needs_subdivision) << "last = " << r.last;
    // 61 points for the first interval, two halves of 61 for every bisection.
    EXPECT_EQ(r.neval, 61 * (2 * r.last - 1));
  }
}

TEST(Dqag, RecordReachesEveryEvaluationUnchanged) {
  // Integral over [0, 2] of r1 + r2 x + r3 x^2 + r4 x^3 + r5 x^4.
  const DQAG_RECORD record{1.0, -2.0, 3.0, 0.5, 0.25};
  bool unchanged = true;
  const auto f = [&](double x, const DQAG_RECORD& r) {
    unchanged = unchanged && &r == &record && r == DQAG_RECORD{1.0, -2.0, 3.0, 0.5, 0.25};
    return r[0] + r[1] * x + r[2] * x * x + r[3] * x * x * x + r[4] * x * x * x * x;
  };
  const DqagResult r = dqag(f, 0.0, 2.0, 0.0, 1e-8, 6, record);
  const double exact = 2.0 - 4.0 + 8.0 + 2.0 + 1.6;
  EXPECT_EQ(r.ier, 0);
  EXPECT_TRUE(test::close(r.result, exact, 0.0, 1e-12));
  EXPECT_TRUE(unchanged);
}

TEST(Dqag, TooFewSubintervalsReportsCodeOneWithAnEstimate) {
  const auto f = [](double x, const DQAG_RECORD&) { return 1.0 / (x * x + 1e-4); };
  ConsoleCapture cap;
  const DqagResult r = dqag(f, -1.0, 1.0, 0.0, 1e-8, 6, no_record, 3);
  EXPECT_EQ(r.ier, 1);
  EXPECT_LE(r.last, 3);
  EXPECT_GT(r.abserr, 0.0);
  EXPECT_TRUE(test::close(r.result, 200.0 * std::atan(100.0), 0.0, 0.1));
  // Only invalid input is reported on the console.
  EXPECT_EQ(cap.text(), "");
}

TEST(Dqag, InvalidInputIsReportedAndComputesNothing) {
  struct Case {
    const char* name;
    double epsabs, epsrel;
    int32_t limit;
  };
  const Case cases[] = {
      {"no tolerance", 0.0, 0.0, 500},
      {"relative tolerance below round-off", 0.0, 1e-20, 500},
      {"no subinterval", 0.0, 1e-8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t calls = 0;
    const auto f = [&](double, const DQAG_RECORD&) {
      ++calls;
      return 1.0;
    };
    ConsoleCapture cap;
    const DqagResult r = dqag(f, 0.0, 1.0, c.epsabs, c.epsrel, 6, no_record, c.limit);
    EXPECT_EQ(r.ier, 6);
    EXPECT_EQ(r.result, 0.0);
    EXPECT_EQ(r.abserr, 0.0);
    EXPECT_EQ(r.neval, 0);
    EXPECT_EQ(r.last, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cap.text(),
              " abnormal return from dqag \n"
              " error number =           6, message level =           1\n");
  }
}

TEST(Dqag, AbsoluteToleranceAloneAndOtherRules) {
  // Key and the point count of its Kronrod rule (keys below 1 and above 6 are clamped).
  const struct {
    int32_t key;
    int32_t points;
  } rules[] = {{0, 15}, {1, 15}, {2, 21}, {3, 31}, {6, 61}, {9, 61}};
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.key);
    int32_t calls = 0;
    const auto f = [&](double x, const DQAG_RECORD&) {
      ++calls;
      return std::cos(x);
    };
    const DqagResult r = dqag(f, 0.0, 1.0, 1e-10, 0.0, rule.key, no_record);
    EXPECT_EQ(r.ier, 0);
    EXPECT_TRUE(test::close(r.result, std::sin(1.0), 1e-10, 0.0));
    EXPECT_EQ(r.neval, calls);
    EXPECT_EQ(r.neval, rule.points * (2 * r.last - 1));
  }
}

TEST(Dqag, StopInsideTheIntegrandReachesTheCaller) {
  const auto f = [](double x, const DQAG_RECORD&) -> double {
    if (x > 0.5) stop("");
    return x;
  };
  EXPECT_THROW(dqag(f, 0.0, 1.0, 0.0, 1e-8, 6, no_record), ProcessStop);
}

}  // namespace
}  // namespace nolt
