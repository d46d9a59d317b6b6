#include "network/nlp/nlp_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "network/nlp/nlp_fixture.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {
namespace {

// The program of the test network (3 steps: an open and a closed chamber, junctions, pipes
// with a roughness unknown, a valve, a weir, a pump with its opening, Qbep and
// relative-discharge constraint, and the pump's term in the objective) at an interior point
// near its start.
class NetworkNlpValues : public ::testing::Test {
 protected:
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

  test::NLP_NETWORK f{3, true, true, true, true};
  Array1<double> point;
};

TEST_F(NetworkNlpValues, JacobianEqualsCentralDifferencesOfTheConstraints) {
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
  EXPECT_GT(checked, 40);
  // The weir's row is among them.
  ASSERT_GT(f.net.weirs(1).constraint_number, 0);
  const int32_t w = global_constraint_index(f.net, f.net.weirs(1).constraint_number, 2);
  EXPECT_GT(p.jac_row_start(w + 1) - p.jac_row_start(w), 1);
}

TEST_F(NetworkNlpValues, ObjectiveGradientEqualsCentralDifferencesOfTheObjective) {
  IPOPT_PROBLEM& p = problem();
  evaluate(point);
  const Array1<double> gradient = p.objective_gradient;
  const double objective = p.objective;
  // Only the pump's term is in this objective: its total, recorded at every step.
  ASSERT_NE(objective, 0.0);
  for (double v : f.net.pumps(1).characteristic_results) EXPECT_EQ(v, -objective);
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
    EXPECT_NEAR(gradient(j), fd, 1e-7 * std::abs(fd) + 1e-9) << "unknown " << j;
    if (gradient(j) != 0.0) ++moving;
  }
  // The pump's discharge at each step, its opening factor at each step and Qbep.
  EXPECT_EQ(moving, 7);
}

TEST_F(NetworkNlpValues, HessianEqualsCentralDifferencesOfTheLagrangianGradient) {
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

TEST_F(NetworkNlpValues, ValueDumpsFollowTheirLimit) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nlp_values_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  f.net.directory = dir.string() + "/";
  f.net.write_nlp_values = true;
  f.net.value_dump_limit = 2;
  f.net.nlp_evaluation_count = 0;
  int32_t dumps = 0;
  for (int32_t k = 1; k <= 5; ++k) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    evaluate(point);
    if (std::filesystem::exists(dir / "Value_Jac_G.txt")) ++dumps;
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
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  p.print_level = 0;
  p.print_report = false;
  p.solve_optimisation_problem();
  ASSERT_EQ(p.status, 0);
  expect_optimality_conditions(net);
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
