#include "network/nlp/nlp_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_structure.hpp"
#include "network/numbering/numbering.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "network/model/network_equations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// The program of the test network (3 steps: an open and a closed chamber, junctions, pipes
// with a roughness unknown, a valve, a weir, a pump with its opening, Qbep and
// relative-discharge constraint, and the pump's term in the objective) at an interior point
// near its start.
class NetworkNlpValues : public ::testing::Test {
 protected:
  explicit NetworkNlpValues(int32_t steps = 3) : f{steps, true, true, true, true} {}
  void SetUp() override {
    install_network_nlp_values();
    f.net.optimisation_problem->setup_optimisation_problem();
    IPOPT_PROBLEM& p = problem();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    point = p.x;
    for (int32_t j = 1; j <= p.n; ++j) {
      double v = point(j) * (1.0 + 1e-3 * u(random)) + 1e-4 * u(random);
      if (p.x_lower(j) > -1e39) v = std::max(v, p.x_lower(j) + 1e-3);
      if (p.x_upper(j) < 1e39) v = std::min(v, p.x_upper(j) - 1e-3);
      point(j) = v;
    }
    evaluate(point);
  }
  IPOPT_PROBLEM& problem() { return *f.net.optimisation_problem; }
  void evaluate(const Array1<double>& x) {
    problem().x = x;
    f.net.evaluate_optimiser_derivatives();
  }
  // Dense Jacobian of the evaluation at x (duplicates summed), m by n.
  std::vector<std::vector<double>> jacobian(const Array1<double>& x) {
    evaluate(x);
    const IPOPT_PROBLEM& p = problem();
    std::vector<std::vector<double>> a(p.m + 1, std::vector<double>(p.n + 1, 0.0));
    for (int32_t k = 1; k <= p.nele_jac; ++k)
      a[p.jac_index(k, 2)][p.jac_index(k, 1)] += p.jac_values(k);
    return a;
  }
  // Gradient of sigma f + lambda' g at x.
  std::vector<double> lagrangian_gradient(const Array1<double>& x, const std::vector<double>& l,
                                          double sigma) {
    const auto a = jacobian(x);
    const IPOPT_PROBLEM& p = problem();
    std::vector<double> g(p.n + 1, 0.0);
    for (int32_t j = 1; j <= p.n; ++j) {
      g[j] = sigma * p.objective_gradient(j);
      for (int32_t i = 1; i <= p.m; ++i) g[j] += l[i] * a[i][j];
    }
    return g;
  }
  static double step_of(double v) { return 1e-6 * std::max(std::abs(v), 1e-2); }
  // Every Jacobian value against the central difference of its constraint; the number of
  // non-zero values checked.
  int32_t expect_jacobian_matches_differences();
  // Every gradient value against the central difference of the objective, within
  // relative + absolute; the number of moving unknowns.
  int32_t expect_gradient_matches_differences(double relative = 1e-7, double absolute = 1e-9);
  void expect_hessian_matches_differences();

  test::NLP_NETWORK f;
  Array1<double> point;
};

int32_t NetworkNlpValues::expect_jacobian_matches_differences() {
  IPOPT_PROBLEM& p = problem();
  const auto a = jacobian(point);
  double scale = 0.0;
  for (int32_t i = 1; i <= p.m; ++i) {
    for (int32_t j = 1; j <= p.n; ++j) scale = std::max(scale, std::abs(a[i][j]));
  }
  int32_t checked = 0;
  for (int32_t j = 1; j <= p.n; ++j) {
    Array1<double> x = point;
    const double h = step_of(point(j));
    x(j) = point(j) + h;
    evaluate(x);
    const Array1<double> up = p.g;
    x(j) = point(j) - h;
    evaluate(x);
    for (int32_t i = 1; i <= p.m; ++i) {
      const double fd = (up(i) - p.g(i)) / (2.0 * h);
      EXPECT_NEAR(a[i][j], fd, 1e-6 * std::abs(fd) + 1e-7 * scale)
          << "constraint " << i << " unknown " << j;
      if (a[i][j] != 0.0) ++checked;
    }
  }
  return checked;
}

TEST_F(NetworkNlpValues, JacobianEqualsCentralDifferencesOfTheConstraints) {
  IPOPT_PROBLEM& p = problem();
  EXPECT_GT(expect_jacobian_matches_differences(), 40);
  // The weir's row is among them.
  ASSERT_GT(f.net.weirs(1).constraint_number, 0);
  const int32_t w = global_constraint_index(f.net, f.net.weirs(1).constraint_number, 2);
  EXPECT_GT(p.jac_row_start(w + 1) - p.jac_row_start(w), 1);
}

int32_t NetworkNlpValues::expect_gradient_matches_differences(double relative, double absolute) {
  IPOPT_PROBLEM& p = problem();
  evaluate(point);
  const Array1<double> gradient = p.objective_gradient;
  int32_t moving = 0;
  for (int32_t j = 1; j <= p.n; ++j) {
    Array1<double> x = point;
    const double h = step_of(point(j));
    x(j) = point(j) + h;
    evaluate(x);
    const double up = p.objective;
    x(j) = point(j) - h;
    evaluate(x);
    const double fd = (up - p.objective) / (2.0 * h);
    EXPECT_NEAR(gradient(j), fd, relative * std::abs(fd) + absolute) << "unknown " << j;
    if (gradient(j) != 0.0) ++moving;
  }
  return moving;
}

// Each element's own value operation, called element by element at the loaded point, writes
// the values, Jacobian and Hessian entries of its rows that the whole evaluation writes: every
// row but the closed chamber's air rows (the whole evaluation's) matches bit for bit.
TEST_F(NetworkNlpValues, ElementValueOperationsWriteTheWholeEvaluationsRows) {
  IPOPT_PROBLEM& p = problem();
  f.net.fix_flat_roughness = false;
  evaluate(point);
  const Array1<double> g = p.g, jac = p.jac_values, hess = p.hess_values;
  std::set<int32_t> air_rows;
  for (int32_t k = 1; k <= f.net.chamber_count; ++k) {
    const CHAMBER& c = f.net.chamber(k);
    if (c.air_constraint_number < 1) continue;
    for (int32_t r = 1; r <= f.net.step_count; ++r) {
      air_rows.insert(global_constraint_index(f.net, c.air_constraint_number, r));
    }
  }
  ASSERT_FALSE(air_rows.empty());
  p.g.fill(0.0);
  p.jac_values.fill(0.0);
  p.hess_values.fill(0.0);
  int32_t junctions = 0;
  visit_program_elements(
      f.net,
      [&](CHAMBER& c) {
        if (is_junction(c)) {
          ++junctions;
          evaluate_junction_constraints(c);
        } else {
          evaluate_chamber_constraints(c);
        }
      },
      [&](PIPE& l) { fill_pipe_constraint_values(l); },
      [&](PUMP_LINEAR& u) { fill_pump_constraint_values(u); });
  EXPECT_EQ(junctions, 3);
  int32_t compared = 0;
  for (int32_t s = 1; s <= p.m; ++s) {
    if (air_rows.count(s) > 0) continue;
    EXPECT_EQ(p.g(s), g(s)) << "constraint " << s;
    for (int32_t d = p.jac_row_start(s); d < p.jac_row_start(s + 1); ++d) {
      EXPECT_EQ(p.jac_values(d), jac(d)) << "constraint " << s << " slot " << d;
    }
    for (int32_t e = p.hess_function_start(s); e < p.hess_function_start(s + 1); ++e) {
      EXPECT_EQ(p.hess_values(e), hess(e)) << "constraint " << s << " entry " << e;
    }
    if (g(s) != 0.0) ++compared;
  }
  EXPECT_GT(compared, 30);
  // Without a network the operations write nothing and do not fail.
  CHAMBER alone;
  PIPE link;
  PUMP_LINEAR pump;
  evaluate_chamber_constraints(alone);
  fill_pipe_constraint_values(link);
  fill_pump_constraint_values(pump);
}

TEST_F(NetworkNlpValues, ObjectiveGradientEqualsCentralDifferencesOfTheObjective) {
  IPOPT_PROBLEM& p = problem();
  evaluate(point);
  const double objective = p.objective;
  // Only the pump's term is in this objective: its total, recorded at every step.
  ASSERT_NE(objective, 0.0);
  for (double v : f.net.pumps(1).step_objective) EXPECT_EQ(v, -objective);
  const int32_t moving = expect_gradient_matches_differences();
  // The pump's discharge at each step, its opening factor at each step and Qbep.
  EXPECT_EQ(moving, 7);
}

void NetworkNlpValues::expect_hessian_matches_differences() {
  IPOPT_PROBLEM& p = problem();
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> lambda(p.m + 1, 0.0);
  for (int32_t i = 1; i <= p.m; ++i) lambda[i] = u(random);
  const double sigma = 0.7;
  // Central differences of the Lagrangian gradient, column by column.
  std::vector<std::vector<double>> fd(p.n + 1, std::vector<double>(p.n + 1, 0.0));
  for (int32_t j = 1; j <= p.n; ++j) {
    Array1<double> x = point;
    const double h = step_of(point(j));
    x(j) = point(j) + h;
    const auto up = lagrangian_gradient(x, lambda, sigma);
    x(j) = point(j) - h;
    const auto down = lagrangian_gradient(x, lambda, sigma);
    for (int32_t i = 1; i <= p.n; ++i) fd[i][j] = (up[i] - down[i]) / (2.0 * h);
  }
  evaluate(point);
  std::vector<double> values(p.nele_hess);
  std::vector<int32_t> rows(p.nele_hess), cols(p.nele_hess);
  p.get_problem_hessian(values.data(), lambda.data() + 1, sigma, rows.data(), cols.data(), 0);
  p.get_problem_hessian(values.data(), lambda.data() + 1, sigma, rows.data(), cols.data(), 1);
  std::vector<std::vector<bool>> in(p.n + 1, std::vector<bool>(p.n + 1, false));
  double scale = 0.0;
  for (int32_t i = 1; i <= p.n; ++i) {
    for (int32_t j = 1; j <= p.n; ++j) scale = std::max(scale, std::abs(fd[i][j]));
  }
  for (int32_t k = 0; k < p.nele_hess; ++k) {
    const int32_t i = rows[k], j = cols[k];
    in[i][j] = in[j][i] = true;
    const double expected = 0.5 * (fd[i][j] + fd[j][i]);
    EXPECT_NEAR(values[k], expected, 1e-5 * std::abs(expected) + 1e-6 * scale)
        << "entry (" << i << ", " << j << ")";
  }
  // No second derivative lies outside the structure.
  for (int32_t i = 1; i <= p.n; ++i) {
    for (int32_t j = 1; j <= p.n; ++j) {
      if (!in[i][j]) {
        EXPECT_NEAR(fd[i][j], 0.0, 1e-6 * scale) << "(" << i << ", " << j << ")";
      }
    }
  }
}

TEST_F(NetworkNlpValues, HessianEqualsCentralDifferencesOfTheLagrangianGradient) {
  expect_hessian_matches_differences();
}

// The same program with a leak at junction J4 (slot 4) along its attached pipes.
class NetworkNlpLeakageValues : public NetworkNlpValues {
 protected:
  void SetUp() override {
    CHAMBER& j4 = f.net.chamber(4);
    j4.has_leakage = true;
    j4.leakage_coefficient = 1e-3;
    NetworkNlpValues::SetUp();
  }
};

// The leak's rows agree with differences, and its curvature in the junction's head is the
// law's own at every step: 1.18 0.18 L / p^0.82.
TEST_F(NetworkNlpLeakageValues, ValuesEqualDifferencesAndTheLeakCurvatureIsTheLaws) {
  EXPECT_GT(expect_jacobian_matches_differences(), 0);
  expect_hessian_matches_differences();
  NETWORK_BERNOULLI& net = f.net;
  const IPOPT_PROBLEM& p = problem();
  const CHAMBER& j4 = net.chamber(4);
  ASSERT_GT(j4.attached_half_length, 0.0);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t w = time_step_index(net, r);
    const double h = leakage_pressure_head(j4.head(w), j4.position.z);
    ASSERT_GT(h, 0.0) << "step " << r;
    const double expected =
        1.18 * 0.18 * (j4.leakage_coefficient * j4.attached_half_length) / std::pow(h, 0.82);
    const int32_t s = global_constraint_index(net, j4.constraint_number, r);
    EXPECT_EQ(p.hess_values(p.hess_function_start(s)), expected) << "step " << r;
  }
}

// The leak's curvature enters the Hessian only under the junction's switch: switched off, the
// junction's rows own no second derivative at any step and every other entry stays as it was.
// The leakage entry of a node alone: the law's curvature at the head of step 1 for a leaking
// node, none without leakage or above no pressure; a held chamber reports none and takes its
// series' volume.
TEST(NetworkNlpLeakageEntry, NodesGiveTheirLeakCurvature) {
  const auto node = [](CHAMBER& c, bool leaks, double head) {
    c.unknown_number = 7;
    c.has_leakage = leaks;
    c.leakage_coefficient = 1e-3;
    c.attached_half_length = 50.0;
    c.position.z = 2.0;
    c.head.allocate(1);
    c.head(1) = head;
    c.volume.allocate(1);
    c.volume(1) = 0.0;
  };
  Array1<double> values(1);
  Array1<int32_t> first(1), second(1);
  int32_t count = -1;
  double residual = 9.0, other = 9.0;
  const double head = 2.0 + 10.326197757390418 + 4.0;  // 4 m of pressure
  INCOMPRESSIBLE_JUNCTION j;
  node(j, true, head);
  evaluate_junction_leakage_hessian(j, values, first, second, count, residual, other);
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(values(1), 1.18 * 0.18 * (1e-3 * 50.0) / std::pow(4.0, 0.82));
  EXPECT_EQ(first(1), 7);
  EXPECT_EQ(second(1), 7);
  EXPECT_EQ(residual, 0.0);
  EXPECT_EQ(other, 0.0);
  CHAMBER dry;
  node(dry, false, head);
  evaluate_chamber_leakage_hessian(dry, values, first, second, count, residual, other);
  EXPECT_EQ(count, 0);
  CHAMBER empty;
  node(empty, true, 1.0);  // below its bottom: it loses nothing
  evaluate_chamber_leakage_hessian(empty, values, first, second, count, residual, other);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(values(1), 0.0);
  CHAMBER held;
  node(held, true, head);
  held.imposed_head = held.imposed_from_series = true;
  held.imposed_values.allocate(1);
  held.imposed_values(1) = 123.0;
  evaluate_chamber_leakage_hessian(held, values, first, second, count, residual, other);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values(1), 1.0);
  EXPECT_EQ(held.volume(1), 123.0);
}

// Above the atmosphere the pressure height is the head less the atmospheric head, less the
// bottom, in that order: bottoms and heads where the other order rounds differently, and one
// just above the switch where it would round to no pressure at all. At the switch itself the
// height is the head over the bottom.
TEST(NetworkNlpLeakageEntry, PressureHeightTakesTheAtmosphereOffFirst) {
  const double atmosphere = 10.326197757390418;
  struct CASE {
    double z, head;
  };
  const std::vector<CASE> cases = {{0.3, 0.3 + atmosphere + 0.7},
                                   {0.3, 0.3 + atmosphere + 4.0},
                                   {1.1, 1.1 + atmosphere + 0.7},
                                   {-3.7, -3.7 + atmosphere + 123.456},
                                   {-3.7, std::nextafter(-3.7 + atmosphere, 1e9)},
                                   {2.0, 2.0 + atmosphere}};
  for (const CASE& c : cases) {
    INCOMPRESSIBLE_JUNCTION j;
    j.unknown_number = 3;
    j.has_leakage = true;
    j.leakage_coefficient = 1e-3;
    j.attached_half_length = 40.0;
    j.position.z = c.z;
    j.head.allocate(1);
    j.head(1) = c.head;
    const double p = c.head <= c.z + atmosphere ? c.head - c.z : c.head - atmosphere - c.z;
    ASSERT_GT(p, 0.0) << c.z << " " << c.head;
    const double expected = 1.18 * 0.18 * (1e-3 * 40.0) / std::pow(p, 0.82);
    Array1<double> values(1);
    Array1<int32_t> first(1), second(1);
    int32_t count = 0;
    double residual = 0.0, other = 0.0;
    evaluate_junction_leakage_hessian(j, values, first, second, count, residual, other);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(values(1), expected) << c.z << " " << c.head;
    EXPECT_EQ(leakage_curvature(j, c.head), expected) << c.z << " " << c.head;
  }
}

TEST(NetworkNlpLeakageSwitch, TheLeakCurvatureEntersOnlyUnderTheSwitch) {
  struct OWNED {
    int32_t entries = 0;
    std::vector<int32_t> junction_counts;
    std::vector<double> other_values;
  };
  const auto run = [](int32_t hessian_switch) {
    install_network_nlp_values();
    test::NLP_NETWORK f{3, true, true, true, true};
    CHAMBER& j4 = f.net.chamber(4);
    j4.has_leakage = true;
    j4.leakage_coefficient = 1e-3;
    j4.leakage_hessian_switch = hessian_switch;
    IPOPT_PROBLEM& p = *f.net.optimisation_problem;
    p.setup_optimisation_problem();
    f.net.evaluate_optimiser_derivatives();
    OWNED o;
    o.entries = p.nele_hess;
    std::vector<bool> junction_row(p.m + 2, false);
    for (int32_t r = 1; r <= 3; ++r) {
      const int32_t s = global_constraint_index(f.net, j4.constraint_number, r);
      junction_row[s] = true;
      o.junction_counts.push_back(p.hess_function_start(s + 1) - p.hess_function_start(s));
    }
    // The objective's entries come first, then each constraint's from its start on.
    for (int32_t e = 1; e < p.hess_function_start(1); ++e) {
      o.other_values.push_back(p.hess_values(e));
    }
    for (int32_t s = 1; s <= p.m; ++s) {
      if (junction_row[s]) continue;
      for (int32_t e = p.hess_function_start(s); e < p.hess_function_start(s + 1); ++e) {
        o.other_values.push_back(p.hess_values(e));
      }
    }
    return o;
  };
  const OWNED on = run(1), off = run(0);
  EXPECT_EQ(on.junction_counts, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(off.junction_counts, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(off.entries, on.entries - 3);
  EXPECT_EQ(off.other_values, on.other_values);
}

// The chamber's target term follows its switch, whatever the target: switched on, a target of 0
// adds (x - 0)^2 at every step with one diagonal place per step; switched off, a target of 151
// adds nothing.
TEST(NetworkNlpTargetSwitch, TheTargetTermFollowsTheSwitchAndNotTheTargetsValue) {
  install_network_nlp_values();
  test::NLP_NETWORK plain{3, true, true, true, true};
  IPOPT_PROBLEM& q = *plain.net.optimisation_problem;
  q.setup_optimisation_problem();
  plain.net.evaluate_optimiser_derivatives();
  const struct {
    bool on;
    double target;
    int32_t places;
  } cases[] = {{true, 0.0, 3}, {false, 151.0, 0}, {true, 151.0, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.on) + " " + std::to_string(k.target));
    test::NLP_NETWORK f{3, true, true, true, true};
    NETWORK_BERNOULLI& net = f.net;
    CHAMBER& c = net.chamber(1);
    c.objective_target.allocate(3);
    c.objective_target.fill(k.target);
    c.target_objective = k.on;
    IPOPT_PROBLEM& p = *net.optimisation_problem;
    p.setup_optimisation_problem();
    ASSERT_EQ(p.n, q.n);
    p.x = q.x;
    net.evaluate_optimiser_derivatives();
    EXPECT_EQ(p.hess_function_start(1) - q.hess_function_start(1), k.places);
    double squares = 0.0;
    for (int32_t r = 1; r <= 3 && k.on; ++r) {
      const double d = q.x(global_unknown_index(net, c.unknown_number, r)) - k.target;
      squares += d * d;
    }
    EXPECT_NEAR(p.objective - q.objective, squares, 1e-9 * (1.0 + squares));
  }
}

// The same program with pipes P1 and P4 in one roughness group ("Rgh_Opti" 1) of 5 mm.
class NetworkNlpGroupedRoughnessValues : public NetworkNlpValues {
 protected:
  void SetUp() override {
    NETWORK_BERNOULLI& net = f.net;
    net.roughness_group_unknowns.add_to_list_of_integer(0);
    net.roughness_group_values.add_to_list_of_double(5e-3);
    test::group_pipes_one_and_four(net, 5e-3);
    NetworkNlpValues::SetUp();
  }
};

// The group has one roughness unknown, in the rows of both its pipes at every step, starting
// from the group's roughness; values and derivatives agree with differences.
TEST_F(NetworkNlpGroupedRoughnessValues, TheGroupSharesOneUnknownAndValuesEqualDifferences) {
  NETWORK_BERNOULLI& net = f.net;
  const IPOPT_PROBLEM& p = problem();
  const int32_t k = net.pipes(1).parameter_unknown;
  ASSERT_GT(k, 0);
  EXPECT_EQ(net.pipes(4).parameter_unknown, k);
  // As many unknowns as with P1's roughness alone.
  test::NLP_NETWORK alone{3, true, true, true, true};
  alone.net.optimisation_problem->setup_optimisation_problem();
  EXPECT_EQ(p.n, alone.net.optimisation_problem->n);
  const auto a = jacobian(point);
  for (int32_t j : {1, 4}) {
    for (int32_t r = 1; r <= 3; ++r) {
      const int32_t row = global_constraint_index(net, net.pipes(j).constraint_number, r);
      EXPECT_NE(a[row][k], 0.0) << "pipe " << j << " step " << r;
    }
  }
  EXPECT_GT(expect_jacobian_matches_differences(), 0);
  expect_hessian_matches_differences();
  // Loading the point gives both pipes the group's roughness.
  Array1<double> x = point;
  x(k) = 4e-3;
  evaluate(x);
  EXPECT_EQ(net.pipes(1).roughness, 4e-3);
  EXPECT_EQ(net.pipes(4).roughness, 4e-3);
}

// The same program with minus the squared discharge of P2 and minus the squared heights of C1
// (a volume unknown, 50 m2, with a target as well) and C2 (10 m2) in the objective.
class NetworkNlpSquareTermValues : public NetworkNlpValues {
 protected:
  void SetUp() override {
    NETWORK_BERNOULLI& net = f.net;
    net.pipes(2).discharge_objective = 1;
    net.chamber(1).height_objective = true;
    net.chamber(2).height_objective = true;
    net.chamber(1).objective_target.deallocate();
    net.chamber(1).objective_target.allocate(3);
    net.chamber(1).objective_target.fill(151.0);
    net.chamber(1).target_objective = true;
    NetworkNlpValues::SetUp();
  }
};

TEST_F(NetworkNlpSquareTermValues, TermsAreTheSquaresAndDerivativesEqualDifferences) {
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = problem();
  evaluate(point);
  const double objective = p.objective;
  // The same program without the new terms, at the same point.
  test::NLP_NETWORK plain{3, true, true, true, true};
  plain.net.chamber(1).objective_target.deallocate();
  plain.net.chamber(1).objective_target.allocate(3);
  plain.net.chamber(1).objective_target.fill(151.0);
  plain.net.chamber(1).target_objective = true;
  plain.net.optimisation_problem->setup_optimisation_problem();
  IPOPT_PROBLEM& q = *plain.net.optimisation_problem;
  ASSERT_EQ(q.n, p.n);
  // Two diagonal places per step for the discharge and C2's height, one more for C1's height.
  EXPECT_EQ(p.hess_function_start(1) - q.hess_function_start(1), 9);
  q.x = point;
  plain.net.evaluate_optimiser_derivatives();
  double squares = 0.0;
  for (int32_t r = 1; r <= 3; ++r) {
    const double discharge = point(global_unknown_index(net, net.pipes(2).unknown_number, r));
    // The heights of the prismatic chambers are their volumes over their areas.
    const double h1 = point(global_unknown_index(net, net.chamber(1).unknown_number, r)) / 50.0;
    const double h2 = point(global_unknown_index(net, net.chamber(2).unknown_number, r)) / 10.0;
    squares += discharge * discharge + h1 * h1 + h2 * h2;
  }
  EXPECT_NEAR(objective, q.objective - squares, 1e-12 * std::abs(objective));
  // The gradient against central differences of the objective, whose size (the squared
  // heights) sets the rounding of a difference over a small discharge's step.
  const int32_t moving = expect_gradient_matches_differences(1e-6, 1e-7);
  // The pump's 7 and the 3 steps of P2, C1 and C2.
  EXPECT_EQ(moving, 7 + 9);
  expect_hessian_matches_differences();
}

TEST(NetworkObjectiveFlags, TheInitialisersSetTheSquareTermsAndClearThemByDefault) {
  CHAMBER c;
  c.initialise_chamber(2, VERTEX{}, false, 0.0, std::nullopt, std::nullopt, std::nullopt,
                       std::string("C"), true);
  EXPECT_TRUE(c.height_objective);
  c.initialise_chamber(2, VERTEX{}, false, 0.0);
  EXPECT_FALSE(c.height_objective);
  PIPE p;
  const FLUID_PROPERTIES water{};
  p.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, water, VERTEX{}, std::nullopt, 2, std::nullopt,
                    std::nullopt, std::nullopt, nullptr, 0, std::nullopt, std::nullopt,
                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1);
  EXPECT_EQ(p.discharge_objective, 1);
  p.initialise_pipe(0.2, 10.0, 1e-4, 0.0, 0.0, water, VERTEX{}, std::nullopt, 2);
  EXPECT_EQ(p.discharge_objective, 0);
}

// The same program with a measured demand on the chamber of `Slot` whose multiplier is an
// unknown at every step.
template <int32_t Slot>
class NetworkNlpDemandValues : public NetworkNlpValues {
 protected:
  void SetUp() override {
    demand.attach(f.net, 2, Slot);
    NetworkNlpValues::SetUp();
  }
  // The one entry of the exchange unknown in the chamber's row at every step: its value.
  void expect_exchange_entries(double slope) {
    NETWORK_BERNOULLI& net = f.net;
    const IPOPT_PROBLEM& p = problem();
    const int32_t d = net.exchange_unknowns(1);
    for (int32_t r = 1; r <= 3; ++r) {
      const int32_t row = global_constraint_index(net, net.chamber(Slot).constraint_number, r);
      const int32_t column = global_unknown_index(net, d, r);
      int32_t found = 0;
      for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
        if (p.jac_index(k, 1) != column) continue;
        EXPECT_EQ(p.jac_values(k), slope) << "step " << r;
        ++found;
      }
      EXPECT_EQ(found, 1) << "step " << r;
    }
  }
  test::MEASURED_DEMAND demand;
};
using NetworkNlpExchangeValues = NetworkNlpDemandValues<3>;
// The demand on the open chamber C1.
using NetworkNlpTankExchangeValues = NetworkNlpDemandValues<1>;

// The exchange unknown of each step enters J3's row with the junction's demand slope, and
// the measured steps put it into the objective; values and derivatives agree with
// differences.
TEST_F(NetworkNlpExchangeValues, ValuesEqualCentralDifferences) {
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = problem();
  const int32_t d = net.exchange_unknowns(1);
  ASSERT_GT(d, 0);
  // The front gives it at J3's exchange slot: C1 1, P1 2 (roughness 3), W1 4, U1 5-7, J3 8,
  // C2 9 (air 10), J5 11, then J3's expansion P2 12, P4 13 and the exchange 14; the step has
  // 18 unknowns.
  EXPECT_EQ(d, 14);
  EXPECT_EQ(net.step_counts(1, 1), 18);
  // E = -s f b m dc (1 + mu) with s = f = b = dc = 1, mu = 0.
  expect_exchange_entries(-1.0);
  for (int32_t r = 1; r <= 3; ++r) {
    // The start point (perturbed by the set-up of the test) is the multiplier of the step.
    EXPECT_NEAR(point(global_unknown_index(net, d, r)), 0.01 * time_step_index(net, r),
                1.1e-3 * 0.05 + 1.1e-4);
  }
  expect_jacobian_matches_differences();
  // The measured demand adds (w (m - o))^2 at steps 1 and 3, w the time step.
  Array1<double> x = point;
  const int32_t m3 = global_unknown_index(net, d, 3);
  x(m3) = 0.02;
  evaluate(x);
  const double at_measure = p.objective;
  x(m3) = 0.03;
  evaluate(x);
  EXPECT_NEAR(p.objective - at_measure, 100.0 * 0.01 * 0.01, 1e-12);
  EXPECT_NEAR(p.objective_gradient(m3), 2.0 * 100.0 * 0.01, 1e-12);
  EXPECT_EQ(p.objective_gradient(global_unknown_index(net, d, 2)), 0.0);
  // The pump's 7 moving unknowns and the two measured steps.
  EXPECT_EQ(expect_gradient_matches_differences(), 9);
  expect_hessian_matches_differences();
}

// The open chamber's volume row keeps the exchange's entry with the slope -dt s b f of its
// balance.
TEST_F(NetworkNlpTankExchangeValues, ValuesEqualCentralDifferences) {
  ASSERT_GT(f.net.exchange_unknowns(1), 0);
  expect_exchange_entries(-f.net.time_step);
  expect_jacobian_matches_differences();
  expect_hessian_matches_differences();
}

TEST_F(NetworkNlpExchangeValues, LoadingAndCollectingThePointAreInverse) {
  IPOPT_PROBLEM& p = problem();
  Array1<double> back;
  collect_optimisation_point(f.net, back);
  ASSERT_EQ(back.size(), p.n);
  for (int32_t j = 1; j <= p.n; ++j) EXPECT_EQ(back(j), point(j)) << "unknown " << j;
  // The multiplier of step 2 is the table's row of that step.
  const int32_t column = global_unknown_index(f.net, f.net.exchange_unknowns(1), 2);
  EXPECT_EQ(demand.demand.values(time_step_index(f.net, 2), 2), point(column));
}

// The exchange's own bounds, by row of its table (lower -row, upper +row).
class NetworkNlpBoundedExchange : public NetworkNlpValues {
 protected:
  void SetUp() override {
    demand.attach(f.net, 2, 3);
    const int64_t rows = demand.demand.values.size(1);
    f.net.exchange_bounds.allocate(1, 2, rows);
    for (int64_t k = 1; k <= rows; ++k) {
      f.net.exchange_bounds(1, 1, k) = -static_cast<double>(k);
      f.net.exchange_bounds(1, 2, k) = static_cast<double>(k);
    }
    NetworkNlpValues::SetUp();
  }
  test::MEASURED_DEMAND demand;
};

TEST_F(NetworkNlpBoundedExchange, EachStepTakesTheBoundsOfTheRowItReads) {
  const IPOPT_PROBLEM& p = problem();
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t column = global_unknown_index(f.net, f.net.exchange_unknowns(1), r);
    const double row = time_step_index(f.net, r);
    EXPECT_EQ(p.x_lower(column), -row) << "step " << r;
    EXPECT_EQ(p.x_upper(column), row) << "step " << r;
  }
}

// The optimiser asks for the objective, its gradient, the constraints, the Jacobian and the
// Hessian at each point: the network evaluates its program once per new point.
TEST_F(NetworkNlpValues, TheNetworkEvaluatesOncePerNewPoint) {
  IPOPT_PROBLEM& p = problem();
  int32_t evaluations = 0;
  std::function<void(NETWORK_BERNOULLI&)>& evaluator = network_program_evaluator();
  const std::function<void(NETWORK_BERNOULLI&)> installed = evaluator;
  evaluator = [&](NETWORK_BERNOULLI& net) {
    ++evaluations;
    installed(net);
  };
  std::vector<double> g(p.m), gradient(p.n), jacobian(p.nele_jac), hessian(p.nele_hess);
  std::vector<double> lambda(p.m, 0.5);
  std::vector<int32_t> rows(std::max(p.nele_jac, p.nele_hess)), columns(rows.size());
  const auto ask = [&](const Array1<double>& x) {
    int32_t ierr = 0;
    double objective = 0.0;
    evaluate_objective_for_ipopt(p.n, x.data(), 1, objective, p.idat.data(), p.ddat.data(), ierr);
    evaluate_gradient_for_ipopt(p.n, x.data(), 0, gradient.data(), p.idat.data(), p.ddat.data(), ierr);
    evaluate_constraints_for_ipopt(p.n, x.data(), 0, p.m, g.data(), p.idat.data(), p.ddat.data(), ierr);
    evaluate_jacobian_for_ipopt(1, p.n, x.data(), 0, p.m, p.nele_jac, rows.data(), columns.data(),
                                jacobian.data(), p.idat.data(), p.ddat.data(), ierr);
    evaluate_hessian_for_ipopt(1, p.n, x.data(), 0, 1.0, p.m, lambda.data(), 1, p.nele_hess,
                               rows.data(), columns.data(), hessian.data(), p.idat.data(),
                               p.ddat.data(), ierr);
    EXPECT_EQ(ierr, 0);
  };
  ask(point);
  const int32_t first = evaluations;
  ask(point);
  EXPECT_EQ(evaluations, first);
  Array1<double> other = point;
  other(1) *= 1.0 + 1e-6;
  ask(other);
  EXPECT_EQ(evaluations, first + 1);
  EXPECT_LE(first, 1);
  evaluator = installed;
}

// Each evaluation balances the listed chambers' demands before its rows: listed chambers clear
// every chamber's demand multipliers (no chamber here has an exchange to balance); with none
// listed the evaluation leaves them.
TEST_F(NetworkNlpValues, EachEvaluationBalancesTheListedChambersDemands) {
  CHAMBER& j = f.net.chamber(3);
  ASSERT_GT(j.demand_multipliers.size(), 0);
  j.demand_multipliers.fill(5.0);
  evaluate(point);
  EXPECT_EQ(j.demand_multipliers(1, 1), 5.0);
  f.net.demand_balance_chambers.add_to_list_of_integer(1);
  f.net.demand_balance_chambers.add_to_list_of_integer(2);
  Array1<double> other = point;
  other(1) *= 1.0 + 1e-6;
  evaluate(other);
  EXPECT_EQ(j.demand_multipliers(1, 1), 0.0);
}

TEST_F(NetworkNlpValues, LoadingAndCollectingThePointAreInverse) {
  IPOPT_PROBLEM& p = problem();
  Array1<double> back;
  collect_optimisation_point(f.net, back);
  ASSERT_EQ(back.size(), p.n);
  for (int32_t j = 1; j <= p.n; ++j) {
    EXPECT_NEAR(back(j), point(j), 1e-12 * std::max(1.0, std::abs(point(j)))) << j;
  }
  // The loaded states are those of the point: a pipe's discharge of step 2, the closed
  // chamber's volume of step 3.
  const NETWORK_BERNOULLI& net = f.net;
  EXPECT_EQ(net.pipes(2).discharge(time_step_index(net, 2)),
            point(global_unknown_index(net, net.pipes(2).unknown_number, 2)));
  EXPECT_EQ(net.chamber_slots(2)->volume(time_step_index(net, 3)),
            point(global_unknown_index(net, net.chamber_slots(2)->unknown_number, 3)));
}

// A link outside the program takes only the discharge of the first step from the point; a
// chamber in level form whose point is its bottom holds no water; the evaluation's per-step
// totals start again from 0 at every step of the horizon.
TEST(NetworkNlpPoint, LoadingThePointFollowsTheFormsAndClearsTheTotals) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  PIPE& outside = net.pipes(2);
  outside.in_program = false;
  CHAMBER& c1 = net.chamber(1);
  c1.evaluation_mode = 2;
  c1.position.z = 2.0;
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t w = time_step_index(net, r);
    outside.discharge(w) = -7.0;
    p.x(global_unknown_index(net, outside.unknown_number, r)) = 0.1 * r;
    p.x(global_unknown_index(net, c1.unknown_number, r)) = 2.0;
    net.step_leakage_volumes(w) = net.step_exchange_volumes(w) = 5.0;
  }
  net.accumulated_count = 4;
  load_optimisation_point(net);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t w = time_step_index(net, r);
    EXPECT_EQ(outside.discharge(w), r == 1 ? 0.1 : -7.0) << r;
    EXPECT_EQ(c1.volume(w), 0.0) << r;
    EXPECT_EQ(net.step_leakage_volumes(w), 0.0) << r;
    EXPECT_EQ(net.step_exchange_volumes(w), 0.0) << r;
  }
  EXPECT_EQ(net.accumulated_count, 0);
}

// A chamber whose head is imposed reads nothing from the point, and its level follows the
// volume it holds at every step: 50 m2 over a bottom at 0 m, so 60, 75 and 100 m3 stand at
// 1.2, 1.5 and 2 m (they stood at 3 m when the program was set up).
TEST(NetworkNlpPoint, AnImposedChamberKeepsItsVolumeAndTakesItsLevel) {
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  CHAMBER& c1 = net.chamber(1);
  c1.imposed_head = true;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  p.x.fill(0.5);
  const double volumes[3] = {60.0, 75.0, 100.0}, levels[3] = {1.2, 1.5, 2.0};
  for (int32_t r = 1; r <= 3; ++r) c1.volume(time_step_index(net, r)) = volumes[r - 1];
  load_optimisation_point(net);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t w = time_step_index(net, r);
    EXPECT_EQ(c1.volume(w), volumes[r - 1]) << r;
    EXPECT_TRUE(test::close(c1.level(w), levels[r - 1], 1e-12, 1e-12)) << r;
  }
}

// A roughness unknown that no row of the horizon moves with (its pipe at rest at every step)
// takes 1 at each of its Jacobian slots and 0 at its second derivatives in itself, unless the
// network keeps such a column as it is; a pipe that moves at one step keeps its derivatives.
TEST(NlpValues, FlatRoughnessGetsItsUnitColumn) {
  struct CASE {
    const char* name;
    double moving_at_step_2;  // P1's discharge at step 2 (0 at the others)
    bool fix;
  };
  const CASE cases[] = {
      {"at rest", 0.0, true},
      {"at rest, column kept", 0.0, false},
      {"moving at step 2", 0.02, true},
      {"moving at step 2, column kept", 0.02, false},
  };
  // The roughness slots and second derivatives of the moving cases, by `fix`.
  std::vector<double> moving[2], moving_seconds[2];
  for (const CASE& c : cases) {
    install_network_nlp_values();
    test::NLP_NETWORK f(3);
    NETWORK_BERNOULLI& net = f.net;
    net.fix_flat_roughness = c.fix;
    IPOPT_PROBLEM& p = *net.optimisation_problem;
    p.setup_optimisation_problem();
    const PIPE& pipe = net.pipes(1);
    ASSERT_TRUE(pipe.has_parameter_unknown);
    for (int32_t r = 1; r <= 3; ++r) {
      p.x(global_unknown_index(net, pipe.unknown_number, r)) = r == 2 ? c.moving_at_step_2 : 0.0;
    }
    net.evaluate_optimiser_derivatives();
    const int32_t column = link_column(net, pipe, pipe.parameter_unknown, 1);
    std::vector<double> slots, seconds;
    for (int32_t r = 1; r <= 3; ++r) {
      const int32_t row = global_constraint_index(net, pipe.constraint_number, r);
      for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
        if (p.jac_index(k, 1) == column) slots.push_back(p.jac_values(k));
      }
      for (int32_t e = p.hess_function_start(row); e < p.hess_function_start(row + 1); ++e) {
        const int32_t slot = p.hess_position(e);
        if (p.hess_index(slot, 1) != column || p.hess_index(slot, 2) != column) continue;
        seconds.push_back(p.hess_values(e));
      }
    }
    ASSERT_EQ(slots.size(), 3u) << c.name;
    ASSERT_EQ(seconds.size(), 3u) << c.name;
    if (c.moving_at_step_2 == 0.0) {
      for (double v : slots) EXPECT_EQ(v, c.fix ? 1.0 : 0.0) << c.name;
      for (double v : seconds) EXPECT_EQ(v, 0.0) << c.name;
    } else {
      EXPECT_EQ(slots[0], 0.0) << c.name;
      EXPECT_NE(slots[1], 0.0) << c.name;
      EXPECT_NE(slots[1], 1.0) << c.name;
      EXPECT_EQ(slots[2], 0.0) << c.name;
      moving[c.fix ? 1 : 0] = slots;
      moving_seconds[c.fix ? 1 : 0] = seconds;
    }
  }
  EXPECT_EQ(moving[0], moving[1]);
  EXPECT_EQ(moving_seconds[0], moving_seconds[1]);
}

// In simulation mode the program is one step of a longer run: the evaluation works on that
// step and leaves the run's count of used steps as it found it.
TEST(NlpValues, SimulationModeEvaluatesOneStepAndKeepsTheUsedSteps) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3);
  NETWORK_BERNOULLI& net = f.net;
  net.current_time = 0.0;
  net.single_step = 1;
  build_network_nlp(net);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  ASSERT_EQ(net.step_count, 1);
  ASSERT_EQ(net.used_step_count, 3);
  ASSERT_GT(p.m, 0);
  for (int32_t k = 1; k <= p.n; ++k) p.x(k) = 0.01 * k;
  net.evaluate_optimiser_derivatives();
  EXPECT_EQ(net.used_step_count, 3);
  EXPECT_EQ(net.step_count, 1);
  int32_t written = 0;
  for (int32_t c = 1; c <= p.m; ++c) {
    EXPECT_TRUE(std::isfinite(p.g(c))) << c;
    written += p.g(c) != 0.0;
  }
  EXPECT_GT(written, 0);
}

// The constraint that bounds the pump's Qbep unknown is its value; its derivative is 1 at any
// value, below 0 too (a slope of -1 there would not be the constraint's derivative).
TEST(NlpValues, QbepConstraintIsItsValueWithSlopeOne) {
  for (const double qbep : {-0.5, 0.0, 0.05}) {
    install_network_nlp_values();
    test::NLP_NETWORK f(3);
    NETWORK_BERNOULLI& net = f.net;
    IPOPT_PROBLEM& p = *net.optimisation_problem;
    p.setup_optimisation_problem();
    const PUMP_LINEAR& u = net.pumps(1);
    ASSERT_GT(u.bep_unknown, 0);
    ASSERT_GT(u.bep_range_constraint, 0);
    const int32_t column = pump_column(net, u, u.bep_unknown, 1);
    p.x(column) = qbep;
    net.evaluate_optimiser_derivatives();
    const int32_t m = global_constraint_index(net, u.bep_range_constraint, 1);
    EXPECT_EQ(p.g(m), qbep);
    ASSERT_EQ(p.jac_row_start(m + 1) - p.jac_row_start(m), 1) << qbep;
    const int32_t k = p.jac_row_start(m);
    EXPECT_EQ(p.jac_index(k, 1), column) << qbep;
    EXPECT_EQ(p.jac_values(k), 1.0) << qbep;
  }
}

TEST_F(NetworkNlpValues, ValueDumpsFollowTheirLimit) {
  const std::filesystem::path dir =
      nolt::test::temp_dir() / "nlp_values";
  std::filesystem::create_directories(dir);
  // The dumps land in the process's current folder, not in the network's.
  const std::filesystem::path kept = std::filesystem::current_path();
  const std::filesystem::path elsewhere = dir.parent_path() / "nlp_values_network";
  f.net.directory = elsewhere.string() + "/";
  f.net.write_nlp_values = true;
  f.net.value_dump_limit = 2;
  f.net.nlp_evaluation_count = 0;
  int32_t dumps = 0;
  for (int32_t k = 1; k <= 5; ++k) {
    std::filesystem::current_path(kept);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    evaluate(point);
    if (std::filesystem::exists(dir / "Value_Jac_G.txt")) ++dumps;
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "Value_Jac_G.txt"));
  }
  EXPECT_EQ(dumps, 3);
  // One value per line, the constraints in index order.
  f.net.value_dump_limit = 0;
  evaluate(point);
  std::ifstream in(dir / "Value_constraint.txt");
  std::vector<double> g;
  for (double v; in >> v;) g.push_back(v);
  const IPOPT_PROBLEM& p = problem();
  ASSERT_EQ(static_cast<int32_t>(g.size()), p.m);
  for (int32_t i = 1; i <= p.m; ++i)
    EXPECT_NEAR(g[i - 1], p.g(i), 1e-15 * std::abs(p.g(i)) + 1e-300);
  std::filesystem::current_path(kept);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The optimality conditions at the optimiser's solution, from its multipliers and the values
// of the program at that point.
void expect_optimality_conditions(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  net.evaluate_optimiser_derivatives();
  double violation = 0.0;
  for (int32_t i = 1; i <= p.m; ++i) {
    violation = std::max({violation, p.g_lower(i) - p.g(i), p.g(i) - p.g_upper(i)});
  }
  EXPECT_LE(violation, 1e-8);
  std::vector<double> r(p.n + 1, 0.0);
  for (int32_t j = 1; j <= p.n; ++j) {
    r[j] = p.objective_gradient(j) - p.lower_bound_multipliers(j) + p.upper_bound_multipliers(j);
  }
  for (int32_t k = 1; k <= p.nele_jac; ++k) {
    r[p.jac_index(k, 1)] += p.constraint_multipliers(p.jac_index(k, 2)) * p.jac_values(k);
  }
  for (int32_t j = 1; j <= p.n; ++j) {
    EXPECT_LE(std::abs(r[j]), 1e-6) << "unknown " << j;
    EXPECT_GE(p.lower_bound_multipliers(j), 0.0);
    EXPECT_GE(p.upper_bound_multipliers(j), 0.0);
    if (p.x_lower(j) > -1e39) {
      EXPECT_LE(p.lower_bound_multipliers(j) * (p.x(j) - p.x_lower(j)), 1e-6);
    }
    if (p.x_upper(j) < 1e39) {
      EXPECT_LE(p.upper_bound_multipliers(j) * (p.x_upper(j) - p.x(j)), 1e-6);
    }
  }
}

// The same program with P1's roughness placed in the centre of the matrix, over 3 steps
// (middle step 2) and 4 steps (middle step 3).
template <int32_t Steps>
class NetworkNlpCentredRoughnessValues : public NetworkNlpValues {
 protected:
  NetworkNlpCentredRoughnessValues() : NetworkNlpValues(Steps) {}
  void SetUp() override {
    f.net.roughness_in_centre = true;
    NetworkNlpValues::SetUp();
  }
  void expect_centred_program();
};
using NetworkNlpCentredRoughness3 = NetworkNlpCentredRoughnessValues<3>;
using NetworkNlpCentredRoughness4 = NetworkNlpCentredRoughnessValues<4>;

// The roughness opens the middle step's block; at their starting points the program and the
// one that keeps the roughness in step 1 give the same objective and constraints (the
// constraints keep their rows), and the values and derivatives agree with differences.
template <int32_t Steps>
void NetworkNlpCentredRoughnessValues<Steps>::expect_centred_program() {
  NETWORK_BERNOULLI& net = f.net;
  const int32_t middle = Steps / 2 + 1;
  const int32_t k = net.pipes(1).parameter_unknown;
  EXPECT_EQ(k, global_unknown_index(net, 1, middle) - 1);
  EXPECT_EQ(k, first_unknown_of_step(net, middle) - 1);
  EXPECT_EQ(middle_step_shift(net, middle), 1);
  EXPECT_EQ(problem().x_lower(k), net.pipes(1).roughness_lower_bound);
  const auto start_values = [](bool centred) {
    test::NLP_NETWORK g{Steps, true, true, true, true};
    g.net.roughness_in_centre = centred;
    IPOPT_PROBLEM& p = *g.net.optimisation_problem;
    p.setup_optimisation_problem();
    g.net.evaluate_optimiser_derivatives();
    std::vector<double> v{p.objective};
    for (int32_t i = 1; i <= p.m; ++i) v.push_back(p.g(i));
    v.push_back(p.x(g.net.pipes(1).parameter_unknown));
    return v;
  };
  const std::vector<double> centred = start_values(true), first = start_values(false);
  ASSERT_EQ(centred.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(centred[i], first[i], 1e-12 * (1.0 + std::abs(first[i]))) << "value " << i;
  }
  EXPECT_GT(expect_jacobian_matches_differences(), 40);
  EXPECT_EQ(expect_gradient_matches_differences(), 2 * Steps + 1);
  expect_hessian_matches_differences();
}

TEST_F(NetworkNlpCentredRoughness3, TheMiddleStepTakesTheRoughnessAndValuesEqualDifferences) {
  expect_centred_program();
}

TEST_F(NetworkNlpCentredRoughness4, TheMiddleStepTakesTheRoughnessAndValuesEqualDifferences) {
  expect_centred_program();
}

// Solves the network's program without output; the optimiser's status.
int32_t solve_quietly(IPOPT_PROBLEM& p) {
  p.print_level = 0;
  p.print_report = false;
  p.solve_optimisation_problem();
  return p.status;
}

// The 3-step program solved with a target on the open chamber's volume that the pump's
// opening factors and Qbep steer: the optimiser's multipliers satisfy the optimality
// conditions of the program that our values define.
TEST(NetworkNlpKkt, TheOptimumSatisfiesTheOptimalityConditions) {
  install_network_nlp_values();
  // The roughness is no unknown here: a free one could leave the friction law's range.
  test::NLP_NETWORK f(3, true, false);
  NETWORK_BERNOULLI& net = f.net;
  CHAMBER& c = net.chamber(1);
  c.objective_target.allocate(3);
  c.objective_target.fill(c.volume(1) - 100.0);
  c.target_objective = true;
  ASSERT_EQ(solve_quietly(*net.optimisation_problem), 0);
  expect_optimality_conditions(net);
}

// The program with P1's roughness bounded (0.1 to 50 mm) and placed in the centre of the
// matrix, over 3 and 4 steps, solved with a target 1 m3 below the open chamber's volume,
// which the roughness helps to reach from inside its bounds: the optimality conditions hold,
// the point loads the roughness at the middle step's first position, and the optimum is that
// of the program with the roughness in step 1.
TEST(NetworkNlpKkt, CentredRoughnessOverThreeAndFourSteps) {
  install_network_nlp_values();
  for (int32_t steps : {3, 4}) {
    SCOPED_TRACE(steps);
    const auto solve = [&](bool centred, double& objective, double& roughness) {
      test::NLP_NETWORK f(steps, true, true);
      NETWORK_BERNOULLI& net = f.net;
      net.roughness_in_centre = centred;
      PIPE& p1 = net.pipes(1);
      p1.roughness_lower_bound = 1e-4;
      p1.roughness_upper_bound = 5e-2;
      CHAMBER& c = net.chamber(1);
      c.objective_target.allocate(steps);
      c.objective_target.fill(c.volume(1) - 1.0);
      c.target_objective = true;
      IPOPT_PROBLEM& p = *net.optimisation_problem;
      ASSERT_EQ(solve_quietly(p), 0);
      expect_optimality_conditions(net);
      const int32_t k = p1.parameter_unknown;
      EXPECT_EQ(k, centred ? global_unknown_index(net, 1, steps / 2 + 1) - 1
                           : p1.unknown_number + 1);
      EXPECT_EQ(p1.roughness, p.x(k));
      objective = p.objective;
      roughness = p.x(k);
    };
    double centred = 0.0, first = 0.0, r_centred = 0.0, r_first = 0.0;
    solve(true, centred, r_centred);
    solve(false, first, r_first);
    EXPECT_NEAR(centred, first, 1e-7 * std::abs(first));
    EXPECT_NEAR(r_centred, r_first, 1e-6 * r_first);
    // Inside its bounds.
    EXPECT_GT(r_centred, 2e-4);
    EXPECT_LT(r_centred, 4e-2);
  }
}

// The program with the pump on its two-factor curve and its term alone in the objective,
// solved once freely; then the pump's discharge is bounded above just below its largest
// free value (a larger opening factor lowers the head gain) and solved again
// from there: at the new optimum the bound holds the discharge of one step, with a positive
// multiplier, and the optimality conditions hold with it.
TEST(NetworkNlpKkt, PumpTermAndAnActiveDischargeBound) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, true, false, false, true);
  NETWORK_BERNOULLI& net = f.net;
  // The two-factor curve: the opening factor of each step steers the pump's discharge.
  PUMP_LINEAR& u = net.pumps(1);
  test::make_two_factor_pump(u);
  u.bep_discharge = 0.1;
  // The term alone is the objective: the most of 2u - u^2 is at a relative discharge of 1.
  const std::vector<double> phi{0.4, 2.0, -1.0};
  u.set_pump_characteristic(nullptr, nullptr, &phi);
  // The cushion at atmospheric pressure: the water goes from C1 to C2 through the pump.
  net.chamber(2).load_chamber_initial_state(2.0, 101300.0);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.print_level = 0;
  p.print_report = false;
  const auto discharge = [&](int32_t r) {
    return global_unknown_index(net, u.discharge_unknown, r);
  };
  // Each solve starts from the elements' states: the second from the first's optimum.
  const auto solve = [&](double upper) {
    p.setup_optimisation_problem();
    for (int32_t r = 1; r <= 3; ++r) p.x_upper(discharge(r)) = upper;
    // The optimiser's own relaxation of the bounds is switched off: its solution is then
    // projected onto no bound, and the values at the returned point are those it solved.
    p.create_ipopt_handle();
    p.set_ipopt_options();
    EXPECT_EQ(ipaddnumoption(p.handle, "bound_relax_factor", 0.0), 0);
    p.run_ipopt_solver();
    return p.status;
  };
  ASSERT_EQ(solve(1e40), 0);
  expect_optimality_conditions(net);
  std::vector<double> sorted;
  for (int32_t r = 1; r <= 3; ++r) sorted.push_back(p.x(discharge(r)));
  std::sort(sorted.begin(), sorted.end());
  ASSERT_GT(sorted[2] - sorted[1], 1e-6) << "the free optimum's largest discharges coincide";
  // Just below the largest: within what the pump's head gain can still take off.
  const double bound = sorted[2] - 0.05 * (sorted[2] - sorted[1]);
  ASSERT_EQ(solve(bound), 0);
  expect_optimality_conditions(net);
  int32_t active = 0;
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t j = discharge(r);
    EXPECT_LE(p.x(j), bound + 1e-12);
    if (bound - p.x(j) < 1e-9) {
      ++active;
      EXPECT_GT(p.upper_bound_multipliers(j), 1e-8) << "step " << r;
    }
  }
  EXPECT_EQ(active, 1);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// The measured demand alone in the objective: the optimiser takes the measured multipliers at
// steps 1 and 3, and the optimality conditions hold with the exchange unknowns in the program.
TEST(NetworkNlpKkt, MeasuredDemandOfAnExchangeUnknown) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, true, false);
  test::MEASURED_DEMAND demand;
  demand.attach(f.net);
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  ASSERT_EQ(solve_quietly(p), 0);
  expect_optimality_conditions(net);
  const int32_t d = net.exchange_unknowns(1);
  EXPECT_NEAR(p.x(global_unknown_index(net, d, 1)), 0.015, 1e-7);
  EXPECT_NEAR(p.x(global_unknown_index(net, d, 3)), 0.02, 1e-7);
}

// Rows of J3 at step r of the program as the set-up recorded them: the columns of its
// Jacobian entries.
std::vector<int32_t> junction_columns(NETWORK_BERNOULLI& net, int32_t r) {
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  const int32_t row = global_constraint_index(net, net.chamber(3).constraint_number, r);
  std::vector<int32_t> columns;
  for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
    columns.push_back(p.jac_index(k, 1));
  }
  return columns;
}

// A step-link column: step 3 of the demand's table links to step 1, so J3's row at step 3
// takes step 1's exchange unknown, and loading the point gives row 3 the value of step 1.
TEST(NetworkNlpExchanges, StepLinkColumnMovesTheExchangeUnknown) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, true, false);
  test::MEASURED_DEMAND demand;
  demand.attach(f.net, 3);
  NETWORK_BERNOULLI& net = f.net;
  demand.demand.values(3, 3) = -1.0;
  // The row of each step reads the row its step-link column names.
  CHAMBER& j3 = net.chamber(3);
  j3.link_values(j3.link_count, 3) = &demand.demand.values(1, 2);
  net.optimisation_problem->setup_optimisation_problem();
  const int32_t d = net.exchange_unknowns(1);
  const auto has = [](const std::vector<int32_t>& v, int32_t c) {
    return std::find(v.begin(), v.end(), c) != v.end();
  };
  EXPECT_TRUE(has(junction_columns(net, 2), global_unknown_index(net, d, 2)));
  const std::vector<int32_t> third = junction_columns(net, 3);
  EXPECT_TRUE(has(third, global_unknown_index(net, d, 1)));
  EXPECT_FALSE(has(third, global_unknown_index(net, d, 3)));
  // Step 3 has no exchange unknown of its own.
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  EXPECT_EQ(net.step_counts(3, 1), net.step_counts(2, 1) - 1);
  EXPECT_EQ(p.n, net.step_counts(1, 1) + net.step_counts(2, 1) + net.step_counts(3, 1));
  Array1<double> back;
  collect_optimisation_point(net, back);
  for (int32_t j = 1; j <= p.n; ++j) EXPECT_EQ(back(j), p.x(j)) << "unknown " << j;
  p.x(global_unknown_index(net, d, 1)) = 0.125;
  net.evaluate_optimiser_derivatives();
  EXPECT_EQ(demand.demand.values(3, 2), 0.125);
  EXPECT_EQ(demand.demand.values(1, 2), 0.125);
}

// An exchange of a group: its slot becomes the entries of the group's members 2..M with
// -s phi^e, e from M - 2 down to 0, phi the fractional part of the table's abscissa over the
// group's period.
TEST(NetworkNlpExchanges, GroupMembersTakeTheExchangeSlot) {
  test::NLP_NETWORK f(3, true, false);
  test::MEASURED_DEMAND demand;
  demand.attach(f.net);
  NETWORK_BERNOULLI& net = f.net;
  net.exchange_unknowns(1) = 40;
  net.group_index.allocate(1);
  net.group_index(1) = 1;
  net.exchange_groups.allocate(1);
  net.exchange_groups(1).init_list_of_integer(4);
  for (int32_t m : {40, 41, 42, 43}) net.exchange_groups(1).add_to_list_of_integer(m);
  net.exchange_group_coefficients.allocate(1);
  net.exchange_group_coefficients(1).init_list_of_double(1);
  net.exchange_group_coefficients(1).add_to_list_of_double(4.0);
  CHAMBER& j3 = net.chamber(3);
  j3.link_sign(j3.link_count) = -1.0;
  NETWORK_EQUATION_ROW row;
  row.size_row(12);
  // Step 1: abscissa 10, 10 / 4 = 2.5, phi = 0.5; the demand is taken (the tanks hold water).
  evaluate_junction_equation(j3, row, net.time_step, 1, 0, 2);
  const std::vector<std::pair<int32_t, double>> expected{{41, 0.25}, {42, 0.5}, {43, 1.0}};
  for (const auto& [column, coefficient] : expected) {
    int32_t found = 0;
    for (int32_t k = 1; k <= row.count; ++k) {
      if (row.columns(k) == column) {
        EXPECT_DOUBLE_EQ(row.coefficients(k), coefficient) << "member " << column;
        ++found;
      }
    }
    EXPECT_EQ(found, 1) << "member " << column;
  }
  for (int32_t k = 1; k <= row.count; ++k) EXPECT_NE(row.columns(k), 40);
  // Equation mode 1 drops the slot.
  evaluate_junction_equation(j3, row, net.time_step, 1, 0, 1);
  for (int32_t k = 1; k <= row.count; ++k) EXPECT_LT(row.columns(k), 40);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A series that controls an unknown (values 0.1 s, step-link codes `codes`) acting on J3,
// and J3's measurement of it at step 2 (0.4).
struct SERIES_UNKNOWN {
  TABULAR_VALUES series;
  TABULAR_VALUES measured;

  SERIES_UNKNOWN(NETWORK_BERNOULLI& net, const std::vector<double>& codes) {
    const int32_t rows = static_cast<int32_t>(codes.size());
    series.init_tabular_values();
    series.allocate_tabular_values(rows, 3);
    series.row_count = rows;
    for (int32_t s = 1; s <= rows; ++s) {
      series.values(s, 1) = 10.0 * s;
      series.values(s, 2) = 0.1 * s;
      series.values(s, 3) = codes[static_cast<size_t>(s - 1)];
    }
    net.n_series = 1;
    net.series_tables.allocate(1);
    net.series_tables(1) = &series;
    net.series_unknown.allocate(1);
    net.series_unknown(1) = 0;
    net.series_members.allocate(1);
    net.series_members(1).init_list_of_integer(1);
    net.series_members(1).add_to_list_of_integer(3);
    measured.init_tabular_values();
    measured.allocate_tabular_values(1, 2);
    measured.row_count = 1;
    measured.values(1, 1) = 2.0;
    measured.values(1, 2) = 0.4;
    measured.tag = 1;
    CHAMBER& j3 = net.chamber(3);
    j3.measured_exchange_series.allocate(1);
    j3.measured_exchange_series(1) = measured;
    j3.measured_exchange_count = 1;
    j3.measured_exchange_set = true;
  }

  // Bounds -s and 2 s at step s.
  static void bound_steps(NETWORK_BERNOULLI& net, int32_t steps) {
    net.series_bounds.allocate(1, 2, steps);
    for (int32_t s = 1; s <= steps; ++s) {
      net.series_bounds(1, 1, s) = -1.0 * s;
      net.series_bounds(1, 2, s) = 2.0 * s;
    }
  }
};

// A series that controls an unknown, its step-link codes 1, 1, 2 over the 3 steps: step 2
// meets code 1 again and takes step 1's unknown, so it has one unknown fewer; the series'
// bounds bound its unknowns, loading the point writes its value rows, and a measurement of
// the series at a junction it acts on enters the objective at the unknown of the step that
// serves it.
TEST(NetworkNlpSeries, StepLinkCodesShareTheUnknownOfTheirFirstStep) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, true, false);
  NETWORK_BERNOULLI& net = f.net;
  SERIES_UNKNOWN attached(net, {1.0, 1.0, 2.0});
  TABULAR_VALUES& series = attached.series;
  SERIES_UNKNOWN::bound_steps(net, 3);

  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  const int32_t u = net.series_unknown(1);
  ASSERT_EQ(u, net.step_counts(1, 1));
  // Steps 2 and 3 differ by the series alone (step 1 holds the pump's Qbep as well).
  EXPECT_EQ(net.step_counts(2, 1), net.step_counts(3, 1) - 1);
  EXPECT_EQ(series.values(2, 3), -1.0);
  EXPECT_EQ(p.n, net.step_counts(1, 1) + net.step_counts(2, 1) + net.step_counts(3, 1));
  for (int32_t r : {1, 3}) {
    const int32_t q = global_unknown_index(net, u, r);
    EXPECT_EQ(p.x(q), 0.1 * r);
    EXPECT_EQ(p.x_lower(q), -1.0 * r);
    EXPECT_EQ(p.x_upper(q), 2.0 * r);
  }
  // Step 3's series unknown is the last of the program.
  EXPECT_EQ(global_unknown_index(net, u, 3), p.n);
  const int32_t first = global_unknown_index(net, u, 1);
  p.x(first) = 0.5;
  net.evaluate_optimiser_derivatives();
  EXPECT_EQ(series.values(1, 2), 0.5);
  EXPECT_EQ(series.values(2, 2), 0.5);
  EXPECT_EQ(series.values(3, 2), p.x(p.n));
  // The measurement at step 2 compares step 1's unknown: (10 (0.5 - 0.4))^2.
  EXPECT_NEAR(p.objective_gradient(first), 2.0 * 100.0 * 0.1, 1e-12);
  Array1<double> back;
  collect_optimisation_point(net, back);
  for (int32_t j = 1; j <= p.n; ++j) EXPECT_EQ(back(j), p.x(j)) << "unknown " << j;
}

// Codes 1, -0.5, -1: -0.5 truncates to the new code 0, so step 2 has an unknown of its own
// with its start and bounds; -1 meets code 1 again and step 3 sets nothing, leaving step 1's
// unknown with step 1's values.
TEST(NetworkNlpSeries, AStepLinkCodeAppliesWhenItsIntegerPartIsNotNegative) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, true, false);
  NETWORK_BERNOULLI& net = f.net;
  SERIES_UNKNOWN attached(net, {1.0, -0.5, -1.0});
  SERIES_UNKNOWN::bound_steps(net, 3);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  const int32_t u = net.series_unknown(1);
  EXPECT_EQ(net.step_counts(3, 1), net.step_counts(2, 1) - 1);
  for (int32_t r : {1, 2}) {
    const int32_t q = global_unknown_index(net, u, r);
    EXPECT_EQ(p.x(q), 0.1 * r) << r;
    EXPECT_EQ(p.x_lower(q), -1.0 * r) << r;
    EXPECT_EQ(p.x_upper(q), 2.0 * r) << r;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// J3's demand with its factor b an unknown of the program (mode 2: the factors also sum to
// the junction's target in the row of step 1), its multiplier m an unknown of every step as
// well: E = -s f b m dc (1 + mu) is bilinear in the two.
class NetworkNlpDemandFactorValues : public NetworkNlpValues {
 protected:
  void SetUp() override {
    demand.attach(f.net, 2, 3);
    CHAMBER& j3 = f.net.chamber(3);
    j3.demand_unknown_mode = 2;
    j3.demand_upper_bound = 4.0;
    j3.exchange_base(j3.link_count) = 1.25;
    NetworkNlpValues::SetUp();
  }
  test::MEASURED_DEMAND demand;
};

TEST_F(NetworkNlpDemandFactorValues, TheFactorServesTheHorizonAndValuesEqualDifferences) {
  NETWORK_BERNOULLI& net = f.net;
  IPOPT_PROBLEM& p = problem();
  const CHAMBER& j3 = net.chamber(3);
  ASSERT_EQ(j3.demand_unknown_count(), 1);
  // The factor follows the junction's own unknown and has its place in step 1 only.
  const int32_t b = j3.unknown_number + 1;
  EXPECT_EQ(net.unknown_owner(b), 3);
  // Step 1 holds the factor, the pump's Qbep and P1's roughness beyond the later steps.
  EXPECT_EQ(net.step_counts(1, 1) - net.step_counts(2, 1), 3);
  EXPECT_EQ(p.x_lower(b), 0.0);
  EXPECT_EQ(p.x_upper(b), 4.0);
  EXPECT_EQ(p.n, net.step_counts(1, 1) + net.step_counts(2, 1) + net.step_counts(3, 1));
  // The factor's entry in J3's row of every step: -s f m dc (1 + mu) = -m(step), and the
  // sum's entry 1 in the row of step 1.
  const int32_t d = net.exchange_unknowns(1);
  for (int32_t r = 1; r <= 3; ++r) {
    const int32_t row = global_constraint_index(net, j3.constraint_number, r);
    std::vector<double> at_b;
    for (int32_t k = p.jac_row_start(row); k < p.jac_row_start(row + 1); ++k) {
      if (p.jac_index(k, 1) == b) at_b.push_back(p.jac_values(k));
    }
    const double m = point(global_unknown_index(net, d, r));
    ASSERT_EQ(at_b.size(), r == 1 ? 2u : 1u) << "step " << r;
    EXPECT_DOUBLE_EQ(at_b[0], -m) << "step " << r;
    if (r == 1) {
      EXPECT_EQ(at_b[1], 1.0);
    }
  }
  expect_jacobian_matches_differences();
  expect_hessian_matches_differences();
  Array1<double> back;
  collect_optimisation_point(net, back);
  for (int32_t j = 1; j <= p.n; ++j) EXPECT_EQ(back(j), point(j)) << "unknown " << j;
  EXPECT_EQ(j3.exchange_base(j3.exchange_position(1)), point(b));
}

// The factor of J3's demand steers the open chamber's volume towards a target far below it:
// the most demand the factor's bound allows, held by the bound with a positive multiplier,
// and the optimality conditions hold with the factor in the program.
TEST(NetworkNlpKkt, DemandFactorHeldByItsBound) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3, false, false);
  test::MEASURED_DEMAND demand;
  demand.attach(f.net, 2, 3);
  NETWORK_BERNOULLI& net = f.net;
  // The multiplier is data here; the factor alone is the demand's unknown.
  net.exchange_unknowns(1) = -1;
  CHAMBER& j3 = net.chamber(3);
  j3.demand_unknown_mode = 1;
  j3.demand_upper_bound = 3.0;
  // A withdrawal.
  j3.link_sign(j3.link_count) = -1.0;
  // A time step's numbering takes the demands as data.
  net.step_coupling_mode = 0;
  number_network_unknowns(net);
  EXPECT_EQ(j3.demand_unknown_count(), 0);
  CHAMBER& c = net.chamber(1);
  c.objective_target.allocate(3);
  c.objective_target.fill(c.volume(1) - 100.0);
  c.target_objective = true;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.print_level = 0;
  p.print_report = false;
  p.setup_optimisation_problem();
  const int32_t b = j3.unknown_number + 1;
  ASSERT_EQ(net.unknown_owner(b), 3);
  p.create_ipopt_handle();
  p.set_ipopt_options();
  EXPECT_EQ(ipaddnumoption(p.handle, "bound_relax_factor", 0.0), 0);
  p.run_ipopt_solver();
  ASSERT_EQ(p.status, 0);
  expect_optimality_conditions(net);
  EXPECT_NEAR(p.x(b), 3.0, 1e-8);
  EXPECT_GT(p.upper_bound_multipliers(b), 1e-8);
  // The loaded state carries the factor.
  EXPECT_EQ(j3.exchange_base(j3.exchange_position(1)), p.x(b));
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A series with a step-link column placed over the horizon (the network's switch set): each
// code's unknown sits in the mean step of the steps that met it, its position in column 3 at
// the row of its first step; every unknown of the program keeps a position of its own, and
// the loading, the bounds, the collection and a measurement all reach the code's position.
TEST(NetworkNlpSeries, CodesPlacedInTheirMeanSteps) {
  struct CASE {
    const char* name;
    std::vector<double> codes;
    std::vector<int32_t> first_steps, mean_steps;
  };
  const CASE cases[] = {
      {"codes 1 1 1 2", {1.0, 1.0, 1.0, 2.0}, {1, 4}, {2, 4}},
      {"codes 1 1 2 2: the first code in step 1", {1.0, 1.0, 2.0, 2.0}, {1, 3}, {1, 3}},
  };
  for (const CASE& c : cases) {
    install_network_nlp_values();
    test::NLP_NETWORK f(4, false, false);
    NETWORK_BERNOULLI& net = f.net;
    SERIES_UNKNOWN attached(net, c.codes);
    TABULAR_VALUES& series = attached.series;
    net.series_global_positions = true;

    IPOPT_PROBLEM& p = *net.optimisation_problem;
    p.setup_optimisation_problem();
    ASSERT_GT(net.series_unknown(1), 0) << c.name;
    int32_t total = 0, plain = 0;
    for (int32_t r = 1; r <= 4; ++r) {
      total += net.step_counts(r, 1);
      if (std::find(c.mean_steps.begin(), c.mean_steps.end(), r) == c.mean_steps.end()) {
        plain = net.step_counts(r, 1);
      }
    }
    EXPECT_EQ(p.n, total) << c.name;
    std::set<int32_t> positions;
    std::vector<int32_t> placed;
    for (size_t i = 0; i < c.first_steps.size(); ++i) {
      const int32_t m = c.mean_steps[i];
      EXPECT_EQ(net.step_counts(m, 1), plain + 1) << c.name << " step " << m;
      const int32_t position = static_cast<int32_t>(series.values(c.first_steps[i], 3));
      int32_t before = 0;
      for (int32_t r = 1; r < m; ++r) before += net.step_counts(r, 1);
      EXPECT_GT(position, before) << c.name;
      EXPECT_LE(position, before + net.step_counts(m, 1)) << c.name;
      placed.push_back(position);
      positions.insert(position);
      // Its start value is the table's value at the code's first step.
      EXPECT_EQ(p.x(position), 0.1 * c.first_steps[i]) << c.name;
    }
    for (int32_t s = 1; s <= 4; ++s) {
      if (std::find(c.first_steps.begin(), c.first_steps.end(), s) != c.first_steps.end()) continue;
      EXPECT_LT(series.values(s, 3), 0.0) << c.name << " row " << s;
    }
    // Every element's unknown of every step has its own position besides the codes'.
    for (int32_t r = 1; r <= 4; ++r) {
      for (int32_t q = 1; q <= net.unknown_owner.size(); ++q) {
        const int32_t j = global_unknown_index(net, q, r);
        EXPECT_TRUE(j >= 1 && j <= p.n) << c.name;
        EXPECT_TRUE(positions.insert(j).second) << c.name << " unknown " << q << " step " << r;
      }
    }
    EXPECT_EQ(static_cast<int32_t>(positions.size()), p.n) << c.name;
    // Loading: every row takes the position of its code.
    for (int32_t j = 1; j <= p.n; ++j) p.x(j) = 0.001 * j;
    net.evaluate_optimiser_derivatives();
    for (int32_t s = 1; s <= 4; ++s) {
      const size_t code = c.codes[static_cast<size_t>(s - 1)] == 1.0 ? 0 : 1;
      EXPECT_EQ(series.values(s, 2), 0.001 * placed[code]) << c.name << " row " << s;
    }
    // The measurement at step 2 compares the first code's unknown: 2 (10)^2 (x - 0.4).
    EXPECT_NEAR(p.objective_gradient(placed[0]), 200.0 * (0.001 * placed[0] - 0.4), 1e-12)
        << c.name;
    Array1<double> back;
    collect_optimisation_point(net, back);
    for (int32_t j = 1; j <= p.n; ++j) EXPECT_EQ(back(j), p.x(j)) << c.name << " unknown " << j;
  }
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Codes placed over the horizon with P1's roughness in the centre of the matrix, over 4
// steps: the codes 1, 2, 2, 3 take their unknowns in steps 1, 2 and 4, two of them before
// the middle step 3. The roughness opens step 3's block once the counts of the steps hold
// the codes: position S(3) + 1 = 14 + 14 + 1 (13 unknowns of the numbering a step, one code
// in each of steps 1 and 2). Code 1 takes the last position of step 1, codes 2 and 3 the
// middle of their steps' blocks, S + 7; every unknown has a position of its own.
TEST(NetworkNlpSeries, CodesPlacedAroundTheCentredRoughness) {
  install_network_nlp_values();
  test::NLP_NETWORK f(4, false, true);
  NETWORK_BERNOULLI& net = f.net;
  SERIES_UNKNOWN attached(net, {1.0, 2.0, 2.0, 3.0});
  TABULAR_VALUES& series = attached.series;
  net.series_global_positions = true;
  net.roughness_in_centre = true;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  const int32_t counts[4] = {14, 14, 14, 14};
  for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(net.step_counts(r, 1), counts[r - 1]) << r;
  ASSERT_EQ(p.n, 56);
  const PIPE& p1 = net.pipes(1);
  EXPECT_EQ(p1.parameter_unknown, 29);
  EXPECT_EQ(p.x(29), p1.roughness);
  EXPECT_EQ(p.x_lower(29), p1.roughness_lower_bound);
  const double column_3[4] = {14.0, 21.0, -2.0, 49.0};
  for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(series.values(s, 3), column_3[s - 1]) << "row " << s;
  std::set<int32_t> positions{29, 14, 21, 49};
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t q = 1; q <= 13; ++q) {
      const int32_t j = global_unknown_index(net, q, r);
      EXPECT_TRUE(j >= 1 && j <= p.n) << "unknown " << q << " step " << r;
      EXPECT_TRUE(positions.insert(j).second) << "unknown " << q << " step " << r << " at " << j;
    }
  }
  EXPECT_EQ(static_cast<int32_t>(positions.size()), p.n);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// J3's demand exchange in a series group of 3 unknowns (starting values 0, 0.3, 0.7): the
// numbering gives the exchange d and the group d, d, d + 1; the counts give them step 1's
// block only (16 + 2, then 14 a step), every unknown of every step takes a position of its
// own; the set-up starts positions d and d + 1 from the group's values (no bounds given);
// loading the point writes them into the group's starting values, and collecting it gives
// them back.
TEST(NetworkNlpSeries, AGroupsUnknownsServeTheHorizonFromStepOne) {
  install_network_nlp_values();
  test::NLP_NETWORK f(3);
  test::MEASURED_DEMAND demand;
  demand.attach(f.net);
  NETWORK_BERNOULLI& net = f.net;
  demand.demand.series_group = 1;
  net.series_groups.allocate(1);
  net.series_groups(1).n_group_unknowns = 3;
  net.group_unknowns().allocate(1);
  net.group_unknowns()(1).init_list_of_integer(3);
  net.group_start_values.allocate(1);
  net.group_start_values(1).init_list_of_double(3);
  for (double v : {0.0, 0.3, 0.7}) net.group_start_values(1).add_to_list_of_double(v);
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  const int32_t d = net.exchange_unknowns(1);
  ASSERT_GT(d, 0);
  const DYNAMIC_LIST_OF_INTEGER& group = net.group_unknowns()(1);
  ASSERT_EQ(group.count, 3);
  EXPECT_EQ(group.values(1), d);
  EXPECT_EQ(group.values(2), d);
  EXPECT_EQ(group.values(3), d + 1);
  const int32_t counts[3] = {18, 14, 14};
  for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(net.step_counts(r, 1), counts[r - 1]) << r;
  ASSERT_EQ(p.n, 46);
  // Step 1's only: P1's roughness, the Qbep and the group's two.
  const std::set<int32_t> once{net.pipes(1).parameter_unknown, net.pumps(1).bep_unknown, d,
                               d + 1};
  ASSERT_EQ(once.size(), 4u);
  std::set<int32_t> positions;
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t q = 1; q <= 18; ++q) {
      if (r > 1 && once.contains(q)) continue;
      const int32_t j = global_unknown_index(net, q, r);
      EXPECT_TRUE(j >= 1 && j <= p.n) << "unknown " << q << " step " << r;
      EXPECT_TRUE(positions.insert(j).second) << "unknown " << q << " step " << r << " at " << j;
    }
  }
  EXPECT_EQ(static_cast<int32_t>(positions.size()), p.n);
  // J3's rows of every step name the group's unknowns at those step-1 positions (from step 2
  // the step's own rule would put them on other unknowns' places).
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t q : {d, d + 1}) EXPECT_EQ(exchange_rule_column(net, q, r), q) << q << " " << r;
  }
  EXPECT_EQ(exchange_rule_column(net, d + 2, 2), global_unknown_index(net, d + 2, 2));
  EXPECT_EQ(p.x(d), 0.3);
  EXPECT_EQ(p.x(d + 1), 0.7);
  EXPECT_EQ(p.x_lower(d + 1), -1e40);
  EXPECT_EQ(p.x_upper(d + 1), 1e40);
  p.x(d) = 1.5;
  p.x(d + 1) = 2.5;
  load_optimisation_point(net);
  EXPECT_EQ(net.group_start_values(1).values(1), 0.0);
  EXPECT_EQ(net.group_start_values(1).values(2), 1.5);
  EXPECT_EQ(net.group_start_values(1).values(3), 2.5);
  // The exchange's own rows are not the group's to write.
  for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(demand.demand.values(s, 2), 0.01 * s) << s;
  net.group_start_values(1).values(2) = -1.25;
  Array1<double> back;
  collect_optimisation_point(net, back);
  EXPECT_EQ(back(d), -1.25);
  EXPECT_EQ(back(d + 1), 2.5);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// A horizon of three steps that starts at the third row of five: the pump's relative-discharge
// rows take their second derivatives from the discharges and opening factors of their own
// rows, as their values and first derivatives do.
TEST(NlpValues, RelativeDischargeCurvatureOfAHorizonThatStartsLater) {
  install_network_nlp_values();
  test::NLP_NETWORK f(5);
  NETWORK_BERNOULLI& net = f.net;
  net.step_count = 3;
  net.current_time = 30.0;
  PUMP_LINEAR& u = net.pumps(1);
  for (int32_t s = 1; s <= 5; ++s) {
    u.opening_factor(s) = 0.5 + 0.1 * s;
    u.discharge(s) = 0.02 + 0.01 * s;
  }
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  ASSERT_EQ(time_step_index(net, 1), 3);
  ASSERT_GT(u.operating_range_constraint, 0);
  ASSERT_GT(u.opening_unknown, 0);
  std::vector<double> lambda(p.m + 1, 0.0);
  for (int32_t r = 1; r <= 3; ++r) {
    lambda[global_constraint_index(net, u.operating_range_constraint, r)] = 1.0;
  }
  const Array1<double> point = p.x;
  // The relative-discharge rows' Jacobian, summed with their factors, at x.
  const auto rows_gradient = [&](const Array1<double>& x) {
    p.x = x;
    net.evaluate_optimiser_derivatives();
    std::vector<double> g(p.n + 1, 0.0);
    for (int32_t k = 1; k <= p.nele_jac; ++k) {
      g[p.jac_index(k, 1)] += lambda[p.jac_index(k, 2)] * p.jac_values(k);
    }
    return g;
  };
  p.x = point;
  net.evaluate_optimiser_derivatives();
  std::vector<double> values(p.nele_hess);
  std::vector<int32_t> rows(p.nele_hess), cols(p.nele_hess);
  p.get_problem_hessian(values.data(), lambda.data() + 1, 0.0, rows.data(), cols.data(), 0);
  p.get_problem_hessian(values.data(), lambda.data() + 1, 0.0, rows.data(), cols.data(), 1);
  std::vector<std::vector<double>> h(p.n + 1, std::vector<double>(p.n + 1, 0.0));
  for (int32_t k = 0; k < p.nele_hess; ++k) {
    h[rows[k]][cols[k]] += values[k];
    if (rows[k] != cols[k]) h[cols[k]][rows[k]] += values[k];
  }
  int32_t moving = 0;
  for (int32_t j = 1; j <= p.n; ++j) {
    Array1<double> x = point;
    const double step = 1e-6 * std::max(std::abs(point(j)), 1e-2);
    x(j) = point(j) + step;
    const auto up = rows_gradient(x);
    x(j) = point(j) - step;
    const auto down = rows_gradient(x);
    for (int32_t i = 1; i <= p.n; ++i) {
      const double fd = (up[i] - down[i]) / (2.0 * step);
      EXPECT_NEAR(h[i][j], fd, 1e-6 * std::abs(fd) + 1e-6) << "(" << i << ", " << j << ")";
      if (fd != 0.0) ++moving;
    }
  }
  EXPECT_GT(moving, 6);
}

// A horizon of three steps that starts at the third row of five, with a pump on the
// two-factor curve, which stores a negative opening factor of the row it reads as 0: the
// evaluation reads rows 3 to 5 (and the curve row 1 in any case), so a negative factor of
// row 2, before the horizon, keeps its value, and the horizon's own rows hold the point.
TEST(NlpValues, AnEvaluationLeavesTheOpeningFactorsBeforeTheHorizonAlone) {
  install_network_nlp_values();
  test::NLP_NETWORK f(5);
  NETWORK_BERNOULLI& net = f.net;
  net.step_count = 3;
  net.current_time = 30.0;
  PUMP_LINEAR& u = net.pumps(1);
  test::make_two_factor_pump(u);
  u.bep_discharge = 0.1;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.setup_optimisation_problem();
  ASSERT_EQ(time_step_index(net, 1), 3);
  ASSERT_GT(u.opening_unknown, 0);
  ASSERT_FALSE(u.single_opening_factor);
  u.opening_factor(2) = -0.4;
  for (int32_t r = 1; r <= 3; ++r) {
    p.x(global_unknown_index(net, u.opening_unknown, r)) = 0.5 + 0.1 * r;
  }
  net.evaluate_optimiser_derivatives();
  EXPECT_EQ(u.opening_factor(2), -0.4);
  for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(u.opening_factor(r + 2), 0.5 + 0.1 * r) << r;
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// Where every unknown of the program sits, by (kind, element, step): kind 1 a water unknown,
// 2 an air mass, 3 a link discharge, 4 a roughness, 5 a pump discharge, 6 an opening factor,
// 7 a Qbep; the unknowns that serve the horizon at step 0.
using UNKNOWN_ID = std::array<int32_t, 3>;

std::map<UNKNOWN_ID, int32_t> positions_by_unknown(NETWORK_BERNOULLI& net) {
  std::map<UNKNOWN_ID, int32_t> at;
  const auto each_step = [&](int32_t q, int32_t kind, int32_t element) {
    if (q < 1) return;
    for (int32_t r = 1; r <= net.step_count; ++r) {
      at[{kind, element, r}] = global_unknown_index(net, q, r);
    }
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    each_step(net.chamber(k).unknown_number, 1, k);
    each_step(net.chamber(k).air_unknown_number, 2, k);
  }
  int32_t links = 0;
  visit_program_elements(
      net, [](CHAMBER&) {},
      [&](PIPE& l) {
        each_step(l.unknown_number, 3, ++links);
        if (l.has_parameter_unknown && l.parameter_unknown > 0) {
          at[{4, links, 0}] = l.parameter_unknown;
        }
      },
      [&](PUMP_LINEAR& u) {
        each_step(u.discharge_unknown, 5, u.pump_number);
        if (u.single_opening_factor && u.opening_unknown > 0) {
          at[{6, u.pump_number, 0}] = u.opening_unknown;
        } else {
          each_step(u.opening_unknown, 6, u.pump_number);
        }
        if (u.bep_unknown > 0) at[{7, u.pump_number, 0}] = u.bep_unknown;
      });
  return at;
}

// The unknown-major layout evaluates the program of the step-major one: at the same point,
// given unknown by unknown, the constraints, the objective, its gradient and the Jacobian
// values (summed by constraint and unknown) are the same numbers.
TEST(NlpValues, TheUnknownMajorLayoutEvaluatesTheSameProgram) {
  install_network_nlp_values();
  test::NLP_NETWORK by_step(3, true, true, true, true), by_unknown(3, true, true, true, true);
  by_unknown.net.single_unknown_layout = true;
  IPOPT_PROBLEM& a = *by_step.net.optimisation_problem;
  IPOPT_PROBLEM& b = *by_unknown.net.optimisation_problem;
  a.setup_optimisation_problem();
  b.setup_optimisation_problem();
  const auto at_a = positions_by_unknown(by_step.net);
  const auto at_b = positions_by_unknown(by_unknown.net);
  ASSERT_EQ(static_cast<int32_t>(at_a.size()), a.n);
  ASSERT_EQ(b.n, a.n);
  ASSERT_EQ(b.m, a.m);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Array1<double> xa = a.x, xb = b.x;
  for (const auto& [id, j] : at_a) {
    const double v = a.x(j) * (1.0 + 1e-3 * u(random)) + 1e-4 * u(random);
    xa(j) = v;
    xb(at_b.at(id)) = v;
  }
  a.x = xa;
  b.x = xb;
  by_step.net.evaluate_optimiser_derivatives();
  by_unknown.net.evaluate_optimiser_derivatives();
  for (int32_t i = 1; i <= a.m; ++i) EXPECT_EQ(b.g(i), a.g(i)) << "constraint " << i;
  EXPECT_EQ(b.objective, a.objective);
  std::map<int32_t, UNKNOWN_ID> id_a, id_b;
  for (const auto& [id, j] : at_a) {
    EXPECT_EQ(b.objective_gradient(at_b.at(id)), a.objective_gradient(j))
        << id[0] << " " << id[1] << " " << id[2];
    id_a[j] = id;
  }
  for (const auto& [id, j] : at_b) id_b[j] = id;
  std::map<std::pair<int32_t, UNKNOWN_ID>, double> jacobian_a, jacobian_b;
  for (int32_t k = 1; k <= a.nele_jac; ++k) {
    jacobian_a[{a.jac_index(k, 2), id_a[a.jac_index(k, 1)]}] += a.jac_values(k);
  }
  for (int32_t k = 1; k <= b.nele_jac; ++k) {
    jacobian_b[{b.jac_index(k, 2), id_b[b.jac_index(k, 1)]}] += b.jac_values(k);
  }
  EXPECT_EQ(jacobian_b, jacobian_a);
}

}  // namespace
}  // namespace nolt
