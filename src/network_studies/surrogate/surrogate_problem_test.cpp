#include "network_studies/surrogate/surrogate_problem.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/surrogate/polynomial_terms.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "python_script.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// A sample of the fit's layout: configuration J holds (x1, 1 - x1, x2, 1 - x2, ...).
SAMPLE pair_sample(const std::vector<std::vector<double>>& configurations) {
  std::vector<double> flat;
  for (const auto& c : configurations) {
    for (const double v : c) {
      flat.push_back(v);
      flat.push_back(1.0 - v);
    }
  }
  SAMPLE s;
  s.initsample_1D(VectorView<double>(flat.data(), static_cast<int64_t>(flat.size())));
  return s;
}

double quadratic(double x1, double x2) { return x1 * x1 + 2 * x2 * x2 + 3 * x1 + 4 * x2 + 5; }

// A 4 x 4 grid on [0, 1]^2 and the exact quadratic there.
std::vector<std::vector<double>> grid_points() {
  std::vector<std::vector<double>> p;
  for (const double a : {0.0, 0.3, 0.7, 1.0}) {
    for (const double b : {0.1, 0.4, 0.6, 0.9}) p.push_back({a, b});
  }
  return p;
}

Array1<double> values_of(const std::vector<std::vector<double>>& p,
                         double (*f)(double, double)) {
  Array1<double> y(static_cast<int64_t>(p.size()));
  for (size_t j = 0; j < p.size(); ++j) y(static_cast<int64_t>(j) + 1) = f(p[j][0], p[j][1]);
  return y;
}

// The exact quadratic on the grid, in the fit's layout.
struct GRID_FIT {
  SAMPLE points = pair_sample(grid_points()), none;
  Array1<double> y = values_of(grid_points(), quadratic);
};

std::vector<double> coefficients_of(const SURROGATE_PROBLEM& s) {
  std::vector<double> c;
  for (int32_t k = 1; k <= s.coefficients.size(); ++k) c.push_back(s.coefficients(k));
  return c;
}

// A problem of the given degree and term count over `samples` points of `variables`
// variables, its points, weights and responses allocated, to be filled by the test.
void size_problem(SURROGATE_PROBLEM& s, int32_t degree, int32_t variables, int32_t samples,
                  int32_t terms) {
  s.degree = degree;
  s.n_variables = variables;
  s.n_samples = samples;
  s.n_terms = terms;
  s.points.allocate(variables, samples);
  s.weights.allocate(variables, samples);
  s.observations.allocate(samples);
}

TEST(SurrogateFit, ExactQuadraticGivesItsCoefficientsAndRepeatsAfterRelease) {
  const GRID_FIT grid;
  const SAMPLE &points = grid.points, &none = grid.none;
  const Array1<double>& y = grid.y;
  SURROGATE_PROBLEM s;
  ConsoleCapture console;
  s.solve_surrogate_problem(2, y, points, none, 2, 16, 1, "", 0);
  // Order x1^2, x2^2, x1 x2, x1, x2, 1.
  EXPECT_TRUE(test::all_close(coefficients_of(s), std::vector<double>{1, 2, 0, 3, 4, 5}, 1e-6,
                              0.0));
  EXPECT_LT(s.objective_value, 1e-10);
  EXPECT_EQ(problem_list().count, 0);
  const std::vector<double> first = coefficients_of(s);
  // A second fit needs the release first; after it the same data give the same fit.
  EXPECT_THROW(s.solve_surrogate_problem(2, y, points, none, 2, 16, 1, "", 0), ProcessStop);
  s.free_surrogate_problem();
  EXPECT_EQ(s.n_terms, 0);
  s.solve_surrogate_problem(2, y, points, none, 2, 16, 1, "", 0);
  EXPECT_EQ(coefficients_of(s), first);
}

TEST(SurrogateFit, StopsWhenAnotherProblemIsListedOrTheSampleIsShort) {
  const GRID_FIT grid;
  const SAMPLE &points = grid.points, &none = grid.none;
  const Array1<double>& y = grid.y;
  ConsoleCapture console;
  {
    IPOPT_PROBLEM other;
    problem_list().append_problem_to_list(other);
    SURROGATE_PROBLEM s;
    EXPECT_THROW(s.solve_surrogate_problem(2, y, points, none, 2, 16, 1, "", 0), ProcessStop);
    problem_list().clear_list_of_problems();
  }
  SURROGATE_PROBLEM s;
  EXPECT_THROW(s.solve_surrogate_problem(2, y, points, none, 3, 16, 1, "", 0), ProcessStop);
  EXPECT_THROW(s.solve_surrogate_problem(2, y, points, none, 2, 17, 1, "", 0), ProcessStop);
  // 2 x 65536 x 32768 values are needed: 2^32, past any 32-bit count, stated whole.
  try {
    s.solve_surrogate_problem(2, y, points, none, 65536, 32768, 1, "", 0);
    ADD_FAILURE() << "a sample far too short was fitted";
  } catch (const ProcessStop& e) {
    EXPECT_EQ(e.message(),
              "The surrogate fit of 32768 samples in 65536 variables needs "
              "4294967296 sample values and 32768 observations; it has 64 and 16");
  }
  // A weight sample that covers only the first 15 of the 16 configurations: the last one has
  // no weight, and none is made up for it.
  std::vector<std::vector<double>> fifteen = grid_points();
  fifteen.pop_back();
  const SAMPLE short_weights = pair_sample(fifteen);
  try {
    s.solve_surrogate_problem(2, y, points, short_weights, 2, 16, 1, "", 0);
    ADD_FAILURE() << "a short weight sample was fitted";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("64 weight values or none; the weight sample has 60"),
              std::string::npos)
        << e.message();
  }
}

TEST(SurrogateFit, DerivativesAgreeWithFiniteDifferencesAndTheNormalMatrix) {
  std::mt19937 rng(97);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<double>> p, w;
  for (int32_t j = 0; j < 12; ++j) {
    p.push_back({u(rng), u(rng), u(rng)});
    w.push_back({u(rng), u(rng), u(rng)});
  }
  const SAMPLE points = pair_sample(p), weight_sample = pair_sample(w);
  SURROGATE_PROBLEM s;
  size_problem(s, 2, 3, 12, 10);
  for (int32_t j = 1; j <= 12; ++j) {
    for (int32_t v = 1; v <= 3; ++v) {
      s.points(v, j) = p[j - 1][v - 1];
      s.weights(v, j) = w[j - 1][v - 1];
    }
    s.observations(j) = std::sin(3.0 * j);
  }
  s.print_level = 0;
  s.build_surrogate_terms();
  ASSERT_EQ(s.n, 10);
  ASSERT_EQ(s.nele_hess, 55);
  for (int32_t k = 1; k <= 10; ++k) s.x(k) = u(rng) * 4.0 - 2.0;
  s.evaluate_surrogate_objective();
  const Array1<double> gradient = s.objective_gradient, hessian = s.hess_values;
  const Array1<double> at = s.x;
  const auto f = [&](const Array1<double>& c) {
    s.x = c;
    s.evaluate_surrogate_objective();
    return s.objective;
  };
  const double h = 1e-5;
  for (int32_t k = 1; k <= 10; ++k) {
    Array1<double> a = at, b = at;
    a(k) += h;
    b(k) -= h;
    const double fd = (f(a) - f(b)) / (2 * h);
    EXPECT_TRUE(test::close(gradient(k), fd, 1e-8, 1e-6)) << k;
  }
  // Hessian: packed upper triangle by rows, 2 Phi^T W Phi; and the central differences of the
  // gradient.
  int32_t e = 0;
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = i; j <= 10; ++j) {
      double sum = 0.0;
      for (int32_t c = 1; c <= 12; ++c) {
        double wc = 1.0, pi = 1.0, pj = 1.0;
        for (int32_t v = 1; v <= 3; ++v) {
          wc *= s.weights(v, c);
          pi *= std::pow(s.points(v, c), s.exponents(i, v));
          pj *= std::pow(s.points(v, c), s.exponents(j, v));
        }
        sum += 2.0 * wc * pi * pj;
      }
      ++e;
      EXPECT_TRUE(test::close(hessian(e), sum, 1e-14, 1e-12)) << i << " " << j;
      Array1<double> a = at, b = at;
      a(j) += h;
      b(j) -= h;
      s.x = a;
      s.evaluate_surrogate_objective();
      const double ga = s.objective_gradient(i);
      s.x = b;
      s.evaluate_surrogate_objective();
      const double gb = s.objective_gradient(i);
      EXPECT_TRUE(test::close(hessian(e), (ga - gb) / (2 * h), 1e-8, 1e-6)) << i << " " << j;
    }
  }
}

// A weighted configuration adds its weight times its squared residual, the square taken first:
// with the weight 0.1 and the residuals 1.3, 1.7 and 2.6 (the constant 1 less the responses
// -0.3, -0.7 and -1.6), (0.1 r) r rounds to other values than 0.1 (r r) in the last bit.
TEST(SurrogateFit, WeightedObjectiveIsTheWeightTimesTheSquaredResidual) {
  for (const double y : {-0.3, -0.7, -1.6}) {
    SCOPED_TRACE(y);
    SURROGATE_PROBLEM s;
    size_problem(s, 0, 1, 1, 1);
    s.points(1, 1) = 0.5;
    s.weights(1, 1) = 0.1;
    s.observations(1) = y;
    s.print_level = 0;
    s.build_surrogate_terms();
    ASSERT_EQ(s.n, 1);
    s.evaluate_surrogate_objective();  // at the start, coefficient 1
    const double r = 1.0 - y;
    EXPECT_EQ(s.objective, 0.1 * (r * r));
  }
}

// One sample of one variable under a straight line: the residual is the line's value less the
// response, and the constant term is 1 also where the variable is 0. A response of 1e16 over
// two terms of 1 keeps both (r = 2 - 1e16, exactly representable); taking the terms one by
// one from -1e16 would lose each of them to rounding.
TEST(SurrogateFit, ResidualIsThePolynomialLessTheResponse) {
  struct CASE {
    double point, response;
    double residual;            // exact, worked by hand
    double slope_term, constant_term;  // phi of the two terms at the point
  };
  const CASE cases[] = {{1.0, 1e16, 2.0 - 1e16, 1.0, 1.0}, {0.0, 0.25, 1.0 - 0.25, 0.0, 1.0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.point);
    SURROGATE_PROBLEM s;
    size_problem(s, 1, 1, 1, 2);
    s.points(1, 1) = c.point;
    s.weights(1, 1) = 1.0;
    s.observations(1) = c.response;
    s.print_level = 0;
    s.build_surrogate_terms();
    ASSERT_EQ(s.n, 2);
    s.x(1) = 1.0;
    s.x(2) = 1.0;
    s.evaluate_surrogate_objective();
    EXPECT_EQ(s.objective, c.residual * c.residual);
    for (int32_t j = 1; j <= 2; ++j) {
      const double phi = s.exponents(j, 1) == 0 ? c.constant_term : c.slope_term;
      EXPECT_EQ(s.objective_gradient(j), 2.0 * c.residual * phi) << j;
    }
  }
}

// numpy's weighted least-squares solution (rows scaled by sqrt(w)), or empty without numpy.
std::vector<double> numpy_weighted_fit(const std::vector<std::vector<double>>& p,
                                       const std::vector<double>& w,
                                       const std::vector<double>& y) {
  std::ostringstream script;
  script.precision(17);
  script << "import numpy as np\nP=np.array([";
  for (const auto& c : p) script << "[" << c[0] << "," << c[1] << "],";
  script << "])\nw=np.array([";
  for (const double v : w) script << v << ",";
  script << "])\ny=np.array([";
  for (const double v : y) script << v << ",";
  script << "])\nx1=P[:,0]\nx2=P[:,1]\n"
            "A=np.column_stack([x1*x1,x2*x2,x1*x2,x1,x2,np.ones_like(x1)])\n"
            "s=np.sqrt(w)\nc=np.linalg.lstsq(A*s[:,None],y*s,rcond=None)[0]\n"
            "print(' '.join(repr(float(v)) for v in c))\n";
  std::string out;
  if (test::run_python_script(script.str(), out) != 0 || out.empty()) return {};
  std::istringstream in(out);
  std::vector<double> c(6);
  for (double& v : c) in >> v;
  return c;
}

TEST(SurrogateFit, GaussWeightedNoisyFitIsTheWeightedLeastSquaresSolution) {
  // The 4-point Gauss rule on [0, 1] in each variable: 16 configurations whose weight is the
  // product of the two Gauss weights; the data carry a deterministic disturbance.
  LEGENDRE_POLYNOM rules;
  rules.max_points = 4;
  rules.build_gauss_legendre_rules();
  std::vector<std::vector<double>> p, w;
  std::vector<double> product, y;
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t j = 1; j <= 4; ++j) {
      const double a = (rules.node_sets.members(4).values(i) + 1) / 2;
      const double b = (rules.node_sets.members(4).values(j) + 1) / 2;
      const double wa = rules.weight_sets.members(4).values(i);
      const double wb = rules.weight_sets.members(4).values(j);
      p.push_back({a, b});
      w.push_back({wa, wb});
      product.push_back(wa * wb);
      y.push_back(quadratic(a, b) + 0.05 * std::sin(11.0 * static_cast<double>(y.size() + 1)));
    }
  }
  const std::vector<double> reference = numpy_weighted_fit(p, product, y);
  if (reference.empty()) GTEST_SKIP() << "no python3 with numpy";
  Array1<double> values(16);
  for (int32_t j = 1; j <= 16; ++j) values(j) = y[static_cast<size_t>(j - 1)];
  SURROGATE_PROBLEM s;
  ConsoleCapture console;
  s.solve_surrogate_problem(2, values, pair_sample(p), pair_sample(w), 2, 16, 1, "", 0);
  EXPECT_TRUE(test::all_close(coefficients_of(s), reference, 1e-9, 1e-6));
}

TEST(SurrogateFit, ReportAndCoefficientFilesAndTheirVerification) {
  // Degree 1 in 2 variables on four points of the plane 2 x1 - x2 + 0.5.
  const std::vector<std::vector<double>> p{{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}};
  const auto plane = [](double a, double b) { return 2 * a - b + 0.5; };
  Array1<double> y(4);
  for (int32_t j = 1; j <= 4; ++j) y(j) = plane(p[j - 1][0], p[j - 1][1]);
  const SAMPLE points = pair_sample(p), none;
  SURROGATE_PROBLEM s;
  {
    ConsoleCapture console;
    s.solve_surrogate_problem(1, y, points, none, 2, 4, 7, "out_", 3);
  }
  ASSERT_EQ(s.n_terms, 3);
  EXPECT_TRUE(test::all_close(coefficients_of(s), std::vector<double>{2, -1, 0.5}, 1e-7, 0.0));
  std::string expected = " Value of the coefficients for the model:\n";
  std::string stored;
  for (int32_t k = 1; k <= 3; ++k) stored += list_directed_double(s.coefficients(k)) + "\n";
  expected += stored + " Value of the objective function:\n" +
              list_directed_double(s.objective_value) + "\n" +
              " Active coefficients of the variables:\n"
              "1       \t0       \t\n"
              "0       \t1       \t\n"
              "0       \t0       \t\n"
              " Verification function:\n";
  std::vector<std::string> model_lines;
  for (int32_t j = 1; j <= 4; ++j) {
    const double m = s.coefficients(1) * p[j - 1][0] + s.coefficients(2) * p[j - 1][1] +
                     s.coefficients(3);
    EXPECT_NEAR(m, y(j), 1e-7);
    model_lines.push_back(list_directed_double(m));
  }
  const std::string report = test::read_file("out_Surr_Model_1_2_7_3.txt");
  ASSERT_EQ(report.substr(0, expected.size()), expected);
  EXPECT_EQ(test::read_file("out_Coeff_Leg_1_2_7_3.txt"), stored);

  // The stored model read back gives the fit's model values line by line, beside the new
  // observations.
  NETWORK_BERNOULLI network;
  network.directory = "ver_";
  DYNAMIC_LIST_OF_GROUP parameters =
      test::general_group({{"Degree of polynom", "1"}, {"Number of patterns", "2"}});
  std::string model = "out_Coeff_Leg_1_2_7_3.txt";
  Array1<double> observed(4);
  for (int32_t j = 1; j <= 4; ++j) observed(j) = 10.0 * j;
  verify_stored_surrogate_model(parameters, network, points, model, 4, observed);
  EXPECT_EQ(model, "ver_Comp_surr_Model_1_2_4.txt");
  std::string lines = " Verification function:\n";
  const std::string fit_lines = report.substr(report.find(" Verification function:\n") + 24);
  std::istringstream fit(fit_lines);
  for (int32_t j = 1; j <= 4; ++j) {
    std::string line;
    std::getline(fit, line);
    // The fit's model column, then the new observation.
    const std::string m = line.substr(0, line.find(' ', 1));
    lines += m + list_directed_double(observed(j)) + "\n";
  }
  EXPECT_EQ(test::read_file(model), lines);

  // "X" does nothing; a count other than C(V + D, D) stops naming the file.
  std::string x = "X";
  verify_stored_surrogate_model(parameters, network, points, x, 4, observed);
  EXPECT_EQ(x, "X");
  test::write_file("short.txt", " 1.0\n\n 2.0 9 9\n");
  std::string bad = "short.txt";
  try {
    verify_stored_surrogate_model(parameters, network, points, bad, 4, observed);
    ADD_FAILURE() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.message()).find("short.txt holds 2 coefficients; degree 1 in 2 "
                                            "variables has 3"),
              std::string::npos)
        << e.message();
  }
  std::string missing = "absent.txt";
  EXPECT_THROW(verify_stored_surrogate_model(parameters, network, points, missing, 4, observed),
               ProcessStop);
  // A coefficient that is no finite number stops naming the file, its line and the text.
  for (const auto& [text, message] :
       {std::pair<std::string, std::string>{" 1.0\n two\n 3.0\n", "at line 2 the coefficient \"two\""},
        {" 1.0\n 2.0\n nan\n", "at line 3 the coefficient \"nan\""},
        {" inf\n 2.0\n 3.0\n", "at line 1 the coefficient \"inf\""}}) {
    test::write_file("unusable.txt", text);
    std::string file = "unusable.txt";
    try {
      verify_stored_surrogate_model(parameters, network, points, file, 4, observed);
      ADD_FAILURE() << "no stop: " << text;
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.message()).find("unusable.txt holds " + message), std::string::npos)
          << e.message();
    }
  }
}

TEST(SurrogateFit, StoredCoefficientsAreTheFirstListItemOfEachLine) {
  // Each line gives its first item as a list-directed read takes it: tabs and commas separate
  // as blanks do, quotes are dropped, blank lines pass and a line opening with a comma (a null
  // item) leaves the text of the line before.
  const std::vector<std::pair<std::string, std::vector<double>>> cases{
      {" 2.0\n\n -1.0 9 9\n 0.5\n", {2.0, -1.0, 0.5}},
      {"\t2.0\t7\n-1.0,3\n  0.5\r\n", {2.0, -1.0, 0.5}},
      {"'2.0'\n\"-1.0\" x\n0.5/ 8\n", {2.0, -1.0, 0.5}},
      {"2.0\n, 4.0\n0.5\n", {2.0, 2.0, 0.5}},
      {"1.0D0\n\n\n", {1.0}},
      {"", {}}};
  for (const auto& [text, expected] : cases) {
    test::write_file("coefficients.txt", text);
    DYNAMIC_LIST_OF_DOUBLE c;
    read_surrogate_coefficients("coefficients.txt", c);
    std::vector<double> got;
    for (int32_t k = 1; k <= c.count; ++k) got.push_back(c.values(k));
    EXPECT_EQ(got, expected) << text;
  }
}

TEST(SurrogateFit, DegreeZeroIsTheWeightedMeanWithOneExponentFieldPerLine) {
  const std::vector<std::vector<double>> p{{0.2, 0.4}, {0.6, 0.8}};
  const std::vector<std::vector<double>> w{{1.0, 1.0}, {1.0, 3.0}};
  Array1<double> y(2);
  y(1) = 1.0;
  y(2) = 5.0;
  SURROGATE_PROBLEM s;
  {
    ConsoleCapture console;
    s.solve_surrogate_problem(0, y, pair_sample(p), pair_sample(w), 2, 2, 1, "", 0);
  }
  ASSERT_EQ(s.n_terms, 1);
  EXPECT_NEAR(s.coefficients(1), (1.0 * 1 + 3.0 * 5) / 4.0, 1e-7);
  const std::string report = test::read_file("Surr_Model_0_2_1_0.txt");
  EXPECT_NE(report.find(" Active coefficients of the variables:\n0       \t\n0       \t\n"
                        " Verification function:\n"),
            std::string::npos)
      << report;
}

// The self-test under its operation-table name: in order, points (1, 2), (3, 4), (5, 6) of the
// known quadratic, fitted with degree 2 in two variables under the directory prefix.
TEST(SurrogateFit, SelfTestFitsTheKnownQuadraticUnderItsPrefix) {
  SURROGATE_PROBLEM s;
  {
    ConsoleCapture console;
    s.test_surrogate_fit(3, "self_", false);
  }
  ASSERT_EQ(s.n_terms, 6);
  ASSERT_EQ(s.observations.size(), 3);
  EXPECT_EQ(std::vector<double>(s.observations.begin(), s.observations.end()),
            (std::vector<double>{25.0, 71.0, 141.0}));
  EXPECT_EQ(std::vector<double>(s.points.begin(), s.points.end()),
            (std::vector<double>{1, 2, 3, 4, 5, 6}));
  const std::string report = test::read_file("self_Surr_Model_2_2_1_0.txt");
  EXPECT_NE(report.find(" Verification function:\n"), std::string::npos) << report;
  std::string stored;
  for (int32_t k = 1; k <= 6; ++k) stored += list_directed_double(s.coefficients(k)) + "\n";
  EXPECT_EQ(test::read_file("self_Coeff_Leg_2_2_1_0.txt"), stored);
}

// The study refuses a point count it cannot sample, naming the key and its value: none, fewer
// than none, and one whose two values per point pass the 32-bit counts.
TEST(SurrogateFit, SelfTestStudyRefusesPointCountsItCannotSample) {
  for (const char* count : {"0", "-4", "1073741824"}) {
    DYNAMIC_LIST_OF_GROUP params;
    params.init_parameter_groups();
    params.add_group("General");
    params.add_parameter_to_group(count, "Number of MC configs", std::nullopt, "General");
    ConsoleCapture console;
    try {
      test_surrogate_quadratic_fit(params);
      ADD_FAILURE() << count << " was not refused";
    } catch (const ProcessStop&) {
      EXPECT_NE(console.text().find("\"Number of MC configs\""), std::string::npos)
          << console.text();
      EXPECT_NE(console.text().find(std::string(" : ") + count), std::string::npos)
          << console.text();
    }
  }
}

}  // namespace
}  // namespace nolt
