#include "platform/random/vsl_streams.hpp"

#include <gsl/gsl_cdf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/random/random_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::ks_distance;
using test::Mcg31Reference;

TEST(MCG31, MatchesTheLinearCongruentialEngine) {
  // 0 and 2^31 - 1 both reduce to the fixed point 0 and start from 1; a negative seed is
  // read as its unsigned 32-bit value.
  for (int32_t seed : {1, 48271, 2147483646, 0, 2147483647, -5, 123456789}) {
    MCG31 g(seed);
    Mcg31Reference ref(static_cast<uint32_t>(seed));
    for (int k = 0; k < 5000; ++k) {
      ASSERT_EQ(g.next(), ref()) << "seed " << seed << ", number " << k;
    }
  }
}

TEST(MCG31, UniformsLieStrictlyInsideTheUnitInterval) {
  // The state 1 is followed by the multiplier itself; 2^31 - 2 = -1 mod m by m - a.
  MCG31 g(1);
  EXPECT_EQ(g.uniform(), 1132489760.0 / 2147483647.0);
  MCG31 top(2147483646);
  EXPECT_EQ(top.next(), 2147483647u - 1132489760u);
  MCG31 h(777);
  for (int k = 0; k < 100000; ++k) {
    const double u = h.uniform();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(VslStreams, CreatesOnlyMcg31StreamsAndDeletesThem) {
  VSL_STREAM_PTR s;
  EXPECT_EQ(vslnewstream_(s, 1048577, 5), vsl_error_bad_generator);
  EXPECT_FALSE(s);
  EXPECT_EQ(vslnewstream_(s, vsl_brng_mcg31, 5), vsl_status_ok);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->generator.state(), 5u);
  EXPECT_EQ(vsldeletestream_(s), vsl_status_ok);
  EXPECT_FALSE(s);
  EXPECT_EQ(vsldeletestream_(s), vsl_error_no_stream);
  double r[2] = {7.0, 7.0};
  EXPECT_EQ(vdrnguniform_(0, s, 2, r, 0.0, 1.0), vsl_error_no_stream);
  EXPECT_EQ(r[0], 7.0);
}

TEST(VslStreams, UniformNumbersFollowTheGeneratorSequence) {
  VSL_STREAM_PTR s;
  vslnewstream_(s, vsl_brng_mcg31, 48271);
  std::vector<double> r(1000);
  ASSERT_EQ(vdrnguniform_(vsl_method_uniform_standard, s, 1000, r.data(), 2.0, 5.0), vsl_status_ok);
  Mcg31Reference ref(48271u);
  for (size_t k = 0; k < r.size(); ++k) {
    const double u = static_cast<double>(ref()) / 2147483647.0;
    ASSERT_TRUE(test::close(r[k], 2.0 + 3.0 * u, 0.0, 1e-15)) << k;
    ASSERT_GE(r[k], 2.0);
    ASSERT_LT(r[k], 5.0);
  }
}

TEST(VslStreams, UniformNeverReachesItsUpperBound) {
  // Over [1e16, 1e16 + 2] the double grid is 2 wide: most sums round to the upper bound.
  VSL_STREAM_PTR s;
  vslnewstream_(s, vsl_brng_mcg31, 3);
  std::vector<double> r(1000);
  vdrnguniform_(0, s, 1000, r.data(), 1e16, 1e16 + 2.0);
  for (double x : r) ASSERT_LT(x, 1e16 + 2.0);
}

TEST(InverseNormalCdf, InvertsTheDistributionFunction) {
  // Known quantiles, then the round trip PHI(PHI^-1(p)) = p from 1e-300 to 1 - 1e-12.
  EXPECT_EQ(inverse_normal_cdf(0.5), 0.0);
  EXPECT_TRUE(test::close(inverse_normal_cdf(0.975), 1.959963984540054, 0.0, 1e-14));
  EXPECT_TRUE(test::close(inverse_normal_cdf(0.001), -3.090232306167813, 0.0, 1e-14));
  EXPECT_TRUE(test::close(inverse_normal_cdf(0.8413447460685429), 1.0, 0.0, 1e-13));
  const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
  std::vector<double> ps;
  for (double e = -300.0; e < -1.0; e += 0.5) ps.push_back(std::pow(10.0, e));
  for (int k = 1; k < 1000; ++k) ps.push_back(k / 1000.0);
  for (double e = -2.0; e >= -12.0; e -= 0.5) ps.push_back(1.0 - std::pow(10.0, e));
  for (double p : ps) {
    const double x = inverse_normal_cdf(p);
    // A relative error e of x moves p by about x^2 e in the tails; near p = 1 the round trip
    // is limited by PHI's own rounding.
    const double rtol = 1e-14 * (1.0 + x * x) + (p > 0.9 ? 1e-15 / (1.0 - p) : 0.0);
    ASSERT_TRUE(test::close(phi(x), p, 0.0, rtol)) << "p = " << p;
  }
  EXPECT_EQ(inverse_normal_cdf(0.0), -INFINITY);
  EXPECT_EQ(inverse_normal_cdf(1.0), INFINITY);
  EXPECT_TRUE(std::isnan(inverse_normal_cdf(1.5)));
  EXPECT_TRUE(std::isnan(inverse_normal_cdf(-0.1)));
}

struct LawCase {
  std::string name;
  std::function<int32_t(const VSL_STREAM_PTR&, int32_t, double*)> draw;
  std::function<double(double)> cdf;
  double lowest;   // no number below it
  double highest;  // no number above it
};

TEST(VslStreams, EachLawPassesAKolmogorovSmirnovTest) {
  const std::vector<LawCase> cases = {
      {"gaussian 0 1",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggaussian_(vsl_method_gaussian_icdf, s, n, r, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_gaussian_P(x, 1.0); }, -INFINITY, INFINITY},
      {"gaussian 10 2.5",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggaussian_(vsl_method_gaussian_icdf, s, n, r, 10.0, 2.5);
       },
       [](double x) { return gsl_cdf_gaussian_P(x - 10.0, 2.5); }, -INFINITY, INFINITY},
      {"uniform 2 5",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnguniform_(vsl_method_uniform_standard, s, n, r, 2.0, 5.0);
       },
       [](double x) { return gsl_cdf_flat_P(x, 2.0, 5.0); }, 2.0, 5.0},
      {"gamma 0.3 displaced",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggamma_(vsl_method_gamma_standard, s, n, r, 0.3, 1.5, 2.0);
       },
       [](double x) { return gsl_cdf_gamma_P(x - 1.5, 0.3, 2.0); }, 1.5, INFINITY},
      {"gamma 1",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggamma_(vsl_method_gamma_standard, s, n, r, 1.0, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_gamma_P(x, 1.0, 1.0); }, 0.0, INFINITY},
      {"gamma 2.5 scaled",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggamma_(vsl_method_gamma_standard, s, n, r, 2.5, -3.0, 0.5);
       },
       [](double x) { return gsl_cdf_gamma_P(x + 3.0, 2.5, 0.5); }, -3.0, INFINITY},
      {"gamma 30",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrnggamma_(vsl_method_gamma_standard, s, n, r, 30.0, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_gamma_P(x, 30.0, 1.0); }, 0.0, INFINITY},
      {"beta 2 3",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 2.0, 3.0, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_beta_P(x, 2.0, 3.0); }, 0.0, 1.0},
      {"beta 20 30 displaced and scaled",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 20.0, 30.0, -1.0, 3.0);
       },
       [](double x) { return gsl_cdf_beta_P((x + 1.0) / 3.0, 20.0, 30.0); }, -1.0, 2.0},
      {"beta 0.5 0.5",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 0.5, 0.5, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_beta_P(x, 0.5, 0.5); }, 0.0, 1.0},
      {"beta 0.3 4",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 0.3, 4.0, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_beta_P(x, 0.3, 4.0); }, 0.0, 1.0},
      {"beta 5 0.7",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 5.0, 0.7, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_beta_P(x, 5.0, 0.7); }, 0.0, 1.0},
      {"beta 1 1",
       [](const VSL_STREAM_PTR& s, int32_t n, double* r) {
         return vdrngbeta_(vsl_method_beta_standard, s, n, r, 1.0, 1.0, 0.0, 1.0);
       },
       [](double x) { return gsl_cdf_beta_P(x, 1.0, 1.0); }, 0.0, 1.0},
  };
  constexpr int32_t n = 20000;
  // Critical distance at the 0.1 % level; the seed is fixed, so the outcome is too.
  const double critical = 1.949 / std::sqrt(static_cast<double>(n));
  for (const LawCase& c : cases) {
    VSL_STREAM_PTR s;
    vslnewstream_(s, vsl_brng_mcg31, 48271);
    std::vector<double> r(n);
    ASSERT_EQ(c.draw(s, n, r.data()), vsl_status_ok) << c.name;
    for (double x : r) {
      ASSERT_TRUE(std::isfinite(x)) << c.name;
      ASSERT_GE(x, c.lowest) << c.name;
      ASSERT_LE(x, c.highest) << c.name;
    }
    EXPECT_LT(ks_distance(r, c.cdf), critical) << c.name;
    // The same seed gives the same numbers.
    VSL_STREAM_PTR again;
    vslnewstream_(again, vsl_brng_mcg31, 48271);
    std::vector<double> r2(n);
    c.draw(again, n, r2.data());
    EXPECT_EQ(r, r2) << c.name;
  }
}

TEST(VslStreams, RefusedParametersGiveNotANumber) {
  struct Case {
    std::string name;
    std::function<int32_t(const VSL_STREAM_PTR&, double*)> draw;
  };
  const std::vector<Case> cases = {
      {"sigma 0",
       [](const VSL_STREAM_PTR& s, double* r) { return vdrnggaussian_(2, s, 3, r, 0.0, 0.0); }},
      {"uniform a = b",
       [](const VSL_STREAM_PTR& s, double* r) { return vdrnguniform_(0, s, 3, r, 1.0, 1.0); }},
      {"uniform a > b",
       [](const VSL_STREAM_PTR& s, double* r) { return vdrnguniform_(0, s, 3, r, 2.0, 1.0); }},
      {"gamma shape 0",
       [](const VSL_STREAM_PTR& s, double* r) { return vdrnggamma_(0, s, 3, r, 0.0, 0.0, 1.0); }},
      {"gamma scale -1",
       [](const VSL_STREAM_PTR& s, double* r) { return vdrnggamma_(0, s, 3, r, 2.0, 0.0, -1.0); }},
      {"beta q 0", [](const VSL_STREAM_PTR& s,
                      double* r) { return vdrngbeta_(0, s, 3, r, 1.0, 0.0, 0.0, 1.0); }},
      {"beta scale 0", [](const VSL_STREAM_PTR& s,
                          double* r) { return vdrngbeta_(0, s, 3, r, 1.0, 2.0, 0.0, 0.0); }},
  };
  for (const Case& c : cases) {
    VSL_STREAM_PTR s;
    vslnewstream_(s, vsl_brng_mcg31, 1);
    double r[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(c.draw(s, r), vsl_error_bad_parameters) << c.name;
    for (double x : r) EXPECT_TRUE(std::isnan(x)) << c.name;
    // The stream did not move.
    EXPECT_EQ(s->generator.state(), 1u) << c.name;
  }
  VSL_STREAM_PTR s;
  vslnewstream_(s, vsl_brng_mcg31, 1);
  double r[1] = {4.0};
  EXPECT_EQ(vdrnggaussian_(0, s, 1, r, 0.0, 1.0), vsl_error_bad_method);
  EXPECT_EQ(r[0], 4.0);
}

}  // namespace
}  // namespace nolt
