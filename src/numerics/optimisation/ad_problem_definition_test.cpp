#include "numerics/optimisation/ad_problem_definition.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_power.hpp"
#include "numerics/optimisation/chain_test_model.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/optimisation/optimisation_test_support.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::all_close;
using test::close;
using test::hs71_definition;
using test::hs71_objective;
using test::hs71_solution;
using test::values_of;

// Pairs (row, column) of entries first..last of a function, as Ipopt sees them.
std::vector<std::pair<int32_t, int32_t>> pairs_of(const IPOPT_PROBLEM& p, int32_t first,
                                                  int32_t last) {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t k = first; k <= last; ++k) {
    const int32_t e = p.hess_position(k);
    pairs.emplace_back(p.hess_index(e, 1), p.hess_index(e, 2));
  }
  return pairs;
}

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

class AdProblemTest : public test::ProblemListTest {
 protected:
  // A quiet problem of the list with the definition attached.
  std::unique_ptr<IPOPT_PROBLEM> listed(AD_PROBLEM_DEFINITION* definition) {
    auto p = std::make_unique<IPOPT_PROBLEM>();
    problem_list().append_problem_to_list(*p, definition);
    test::make_quiet(*p);
    return p;
  }
};

TEST_F(AdProblemTest, InitialiserFillsTheDefinition) {
  const AD_PROBLEM_DEFINITION d = hs71_definition();
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(d.m, 2);
  EXPECT_EQ(values_of(d.x_start), (std::vector<double>{1, 5, 5, 1}));
  EXPECT_EQ(values_of(d.lower_bounds), (std::vector<double>{1, 1, 1, 1, 25, 40}));
  EXPECT_EQ(values_of(d.upper_bounds), (std::vector<double>{5, 5, 5, 5, 1e40, 40}));
  EXPECT_EQ(d.evaluate, &evaluate_example_with_func);
}

TEST_F(AdProblemTest, TestProblemTwinHasTheBuiltInStructureAndValues) {
  AD_PROBLEM_DEFINITION d = hs71_definition();
  auto twin = listed(&d);
  EXPECT_EQ(twin->definition, &d);
  twin->setup_optimisation_problem();
  EXPECT_TRUE(hessian_on());
  EXPECT_EQ(twin->nele_jac, 8);
  EXPECT_EQ(twin->n_hess_entries, 16);
  EXPECT_EQ(twin->nele_hess, 10);
  EXPECT_EQ(values_of(twin->hess_function_start), (std::vector<int32_t>{7, 13, 17}));
  EXPECT_EQ(values_of(twin->jac_row_start), (std::vector<int32_t>{1, 5, 9}));
  EXPECT_EQ(pairs_of(*twin, 1, 6), (Pairs{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4}}));
  EXPECT_EQ(pairs_of(*twin, 7, 12), (Pairs{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
  EXPECT_EQ(pairs_of(*twin, 13, 16), (Pairs{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  EXPECT_EQ(twin->idat(1), 1);
  EXPECT_EQ(twin->setup_marker, 1);
  EXPECT_EQ(values_of(twin->x_lower), std::vector<double>(4, 1.0));
  EXPECT_EQ(values_of(twin->g_upper), (std::vector<double>{1e40, 40}));

  IPOPT_PROBLEM built_in;
  built_in.setup_optimisation_problem();
  EXPECT_EQ(std::vector<int32_t>(twin->jac_index.begin(), twin->jac_index.end()),
            std::vector<int32_t>(built_in.jac_index.begin(), built_in.jac_index.end()));
  EXPECT_EQ(std::vector<int32_t>(twin->hess_index.begin(), twin->hess_index.end()),
            std::vector<int32_t>(built_in.hess_index.begin(), built_in.hess_index.end()));
  EXPECT_EQ(values_of(twin->hess_position), values_of(built_in.hess_position));
  EXPECT_EQ(values_of(twin->jac_position), values_of(built_in.jac_position));

  // At the start point both give the same values.
  twin->evaluate_problem_at_point();
  built_in.evaluate_problem_at_point();
  EXPECT_EQ(twin->objective, 16.0);
  EXPECT_EQ(values_of(twin->g), values_of(built_in.g));
  EXPECT_EQ(values_of(twin->objective_gradient), values_of(built_in.objective_gradient));
  EXPECT_EQ(values_of(twin->jac_values), values_of(built_in.jac_values));
  EXPECT_EQ(values_of(twin->hess_values), values_of(built_in.hess_values));
}

TEST_F(AdProblemTest, TestProblemTwinSolvesToThePublishedOptimum) {
  AD_PROBLEM_DEFINITION d = hs71_definition();
  auto twin = listed(&d);
  twin->solve_optimisation_problem();
  ASSERT_EQ(twin->status, 0);
  EXPECT_TRUE(close(twin->objective, hs71_objective, 0.0, 2e-8));
  EXPECT_TRUE(all_close(values_of(twin->x), hs71_solution, 1e-7, 1e-7));
}

// minimise (x1 - 1)² + (x2 - 1)² subject to x1² x2 <= 0.5, from (0, 0): every derivative of
// the constraint vanishes at the start point.
void evaluate_curve(int32_t n, int32_t, FUNC& objective, Array1<FUNC>& constraints,
                    Array1<FUNC>& variables, const Array1<double>* x) {
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, variables(k), (*x)(k));
  const FUNC& x1 = variables(1);
  const FUNC& x2 = variables(2);
  objective = power_func_real(x1 - 1.0, 2.0) + power_func_real(x2 - 1.0, 2.0);
  constraints(1) = x1 * x1 * x2;
}

TEST_F(AdProblemTest, DerivativesVanishingAtTheStartStayInTheStructure) {
  AD_PROBLEM_DEFINITION d;
  init_problem_definition(d, 2, 1, std::vector<double>{0, 0}, std::vector<double>{-5, -5},
                          std::vector<double>{5, 5}, std::vector<double>{-1e20},
                          std::vector<double>{0.5}, evaluate_curve);
  auto p = listed(&d);
  p->setup_optimisation_problem();
  EXPECT_EQ(p->nele_jac, 2);
  EXPECT_EQ(p->nele_hess, 3);
  EXPECT_EQ(pairs_of(*p, 1, p->hess_function_start(1) - 1), (Pairs{{1, 1}, {2, 2}}));
  EXPECT_EQ(pairs_of(*p, p->hess_function_start(1), p->hess_function_start(2) - 1),
            (Pairs{{1, 1}, {1, 2}}));
  // The values left are the start point's.
  EXPECT_EQ(p->objective, 2.0);
  EXPECT_EQ(p->g(1), 0.0);
  p->solve_optimisation_problem();
  ASSERT_EQ(p->status, 0);
  // The nearest point of the curve x1² x2 = 0.5 to (1, 1), worked out by bisection.
  EXPECT_TRUE(
      all_close(values_of(p->x), std::vector<double>{0.7476282683, 0.8945375516}, 1e-7, 0.0));
  EXPECT_TRUE(close(p->objective, 0.0748138190, 1e-8, 0.0));
}

// Objective (x1 - 1)² + (x2 - 1)² with one constraint of a product form.
void evaluate_product(int32_t n, int32_t, FUNC& objective, Array1<FUNC>& constraints,
                      Array1<FUNC>& variables, const Array1<double>* x) {
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, variables(k), (*x)(k));
  objective = power_func_real(variables(1) - 1.0, 2.0) + power_func_real(variables(2) - 1.0, 2.0);
  constraints(1) = variables(1) * variables(2);
}

void evaluate_product_of_square(int32_t n, int32_t, FUNC& objective, Array1<FUNC>& constraints,
                                Array1<FUNC>& variables, const Array1<double>* x) {
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, variables(k), (*x)(k));
  objective = power_func_real(variables(1) - 1.0, 2.0) + power_func_real(variables(2) - 1.0, 2.0);
  constraints(1) = variables(1) * variables(2) * variables(2);
}

class AdStructure : public AdProblemTest {};

// A derivative that is exactly 0 at the start point but not near it stays in the structure:
// the optimiser meets it as soon as the point moves, and a structure without it would hand
// Ipopt a wrong Jacobian or Hessian from then on. The pattern is taken at the start point and
// at points moved within the bounds, so a variable held by its bounds adds nothing.
TEST_F(AdStructure, EntriesZeroAtTheStartAreKept) {
  using Evaluate = void (*)(int32_t, int32_t, FUNC&, Array1<FUNC>&, Array1<FUNC>&,
                            const Array1<double>*);
  struct Case {
    const char* what;
    Evaluate evaluate;
    std::vector<double> start, lower, upper;
    std::vector<int32_t> jacobian_variables;  // of the constraint
    Pairs constraint_pairs;
    // At the later point (2, 3) (or x1 = 0 where it is held): the constraint's Jacobian row
    // and its second derivatives at its pairs.
    std::vector<double> later, jacobian_later, second_later;
  };
  const Case cases[] = {
      // x1 x2 from x1 = 0: d/dx2 = x1 vanishes at the start.
      {"x1 x2 from (0, 2)", evaluate_product, {0, 2}, {-5, -5}, {5, 5}, {1, 2}, {{1, 2}},
       {2, 3}, {3, 2}, {1}},
      // x1 x2² from x2 = 0 on its lower bound: the whole Jacobian row and the cross derivative
      // vanish at the start; only the move upwards shows them.
      {"x1 x2² from (1, 0), x2 >= 0", evaluate_product_of_square, {1, 0}, {-5, 0}, {5, 5},
       {1, 2}, {{1, 2}, {2, 2}}, {2, 3}, {9, 12}, {6, 4}},
      // x1 held at 0 by its bounds: d/dx2 = x1 is 0 wherever the optimiser may go.
      {"x1 x2 with x1 fixed at 0", evaluate_product, {0, 2}, {0, -5}, {0, 5}, {1}, {{1, 2}},
       {0, 3}, {3}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AD_PROBLEM_DEFINITION d;
    init_problem_definition(d, 2, 1, c.start, c.lower, c.upper, std::vector<double>{-1e20},
                            std::vector<double>{1e20}, c.evaluate);
    auto p = listed(&d);
    p->setup_optimisation_problem();
    std::vector<int32_t> variables;
    for (int32_t k = p->jac_row_start(1); k < p->jac_row_start(2); ++k) {
      variables.push_back(p->jac_index(p->jac_position(k), 1));
    }
    EXPECT_EQ(variables, c.jacobian_variables);
    EXPECT_EQ(pairs_of(*p, 1, p->hess_function_start(1) - 1), (Pairs{{1, 1}, {2, 2}}));
    EXPECT_EQ(pairs_of(*p, p->hess_function_start(1), p->hess_function_start(2) - 1),
              c.constraint_pairs);
    // The values left are those of the start point.
    EXPECT_EQ(p->g(1), 0.0);
    // Later, the entries carry the derivatives of that point.
    p->x(1) = c.later[0];
    p->x(2) = c.later[1];
    p->evaluate_problem_at_point();
    std::vector<double> row, second;
    for (int32_t k = p->jac_row_start(1); k < p->jac_row_start(2); ++k) {
      row.push_back(p->jac_values(k));
    }
    for (int32_t k = p->hess_function_start(1); k < p->hess_function_start(2); ++k) {
      second.push_back(p->hess_values(k));
    }
    EXPECT_EQ(row, c.jacobian_later);
    EXPECT_EQ(second, c.second_later);
  }
}

void evaluate_bowl(int32_t n, int32_t, FUNC& objective, Array1<FUNC>&, Array1<FUNC>& variables,
                   const Array1<double>* x) {
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, variables(k), (*x)(k));
  // (x1 - 2)² + x1 x3 + 3 (x3 + 1)²; x2 does not occur.
  objective = power_func_real(variables(1) - 2.0, 2.0) + variables(1) * variables(3) +
              3.0 * power_func_real(variables(3) + 1.0, 2.0);
}

TEST_F(AdProblemTest, ProblemWithoutConstraints) {
  AD_PROBLEM_DEFINITION d;
  init_problem_definition(d, 3, 0, std::vector<double>{0, 0, 0}, std::vector<double>(3, -10),
                          std::vector<double>(3, 10), {}, {}, evaluate_bowl);
  auto p = listed(&d);
  p->setup_optimisation_problem();
  EXPECT_EQ(p->nele_jac, 0);
  EXPECT_EQ(p->nele_hess, 3);
  EXPECT_EQ(p->n_hess_entries, 3);
  EXPECT_EQ(pairs_of(*p, 1, 3), (Pairs{{1, 1}, {1, 3}, {3, 3}}));
  p->solve_optimisation_problem();
  ASSERT_EQ(p->status, 0);
  // Stationary point: 2 (x1 - 2) + x3 = 0, x1 + 6 (x3 + 1) = 0 -> x1 = 30/11, x3 = -16/11.
  EXPECT_TRUE(close(p->x(1), 30.0 / 11.0, 1e-7, 0.0));
  EXPECT_TRUE(close(p->x(3), -16.0 / 11.0, 1e-7, 0.0));
}

TEST_F(AdProblemTest, DenseStructure) {
  IPOPT_PROBLEM p;
  p.n = 2;
  p.m = 2;
  p.nele_jac = 4;
  p.nele_hess = 3;
  p.n_hess_entries = 9;
  p.allocate_problem_arrays(3);
  p.build_dense_derivative_structure();
  EXPECT_EQ(values_of(p.jac_row_start), (std::vector<int32_t>{1, 3, 5}));
  EXPECT_EQ(std::vector<int32_t>(p.jac_index.begin(), p.jac_index.end()),
            (std::vector<int32_t>{1, 2, 1, 2, 1, 1, 2, 2}));  // column 1, then column 2
  EXPECT_EQ(std::vector<int32_t>(p.hess_index.begin(), p.hess_index.end()),
            (std::vector<int32_t>{1, 1, 2, 1, 2, 2}));
  EXPECT_EQ(values_of(p.hess_position), (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(values_of(p.hess_function_start), (std::vector<int32_t>{4, 7, 10}));
}

void evaluate_eleven(int32_t n, int32_t, FUNC& objective, Array1<FUNC>&, Array1<FUNC>& variables,
                     const Array1<double>* x) {
  for (int32_t k = 1; k <= n; ++k) indep_scalar(k, variables(k), (*x)(k));
  objective = variables(1);
}

TEST_F(AdProblemTest, MoreVariablesThanAFuncFollowsStops) {
  AD_PROBLEM_DEFINITION d;
  init_problem_definition(d, 11, 0, std::vector<double>(11, 0.0), std::vector<double>(11, -1),
                          std::vector<double>(11, 1), {}, {}, evaluate_eleven);
  auto p = listed(&d);
  ConsoleCapture cap;
  EXPECT_THROW(p->setup_optimisation_problem(), ProcessStop);
  EXPECT_EQ(cap.text(), " error in auto_deriv: indep_scalar\n");
}

// Ipopt's derivative checker, first and second order, on the problem's own callbacks, at a
// point drawn within `radius` of the start point.
void expect_derivatives_pass(IPOPT_PROBLEM& p, double radius = 10.0) {
  p.setup_optimisation_problem();
  p.create_ipopt_handle();
  p.set_ipopt_options();
  ASSERT_EQ(ipaddnumoption(p.handle, "point_perturbation_radius", radius), 0);
  ASSERT_EQ(ipaddstroption(p.handle, "derivative_test", "second-order"), 0);
  ASSERT_EQ(ipaddstroption(p.handle, "output_file", "checker.out"), 0);
  ASSERT_EQ(ipaddintoption(p.handle, "file_print_level", 5), 0);
  p.run_ipopt_solver();
  EXPECT_EQ(p.status, 0);
  const std::string out = test::read_file("checker.out");
  EXPECT_NE(out.find("Starting derivative checker for second derivatives."), std::string::npos);
  EXPECT_NE(out.find("No errors detected by derivative checker."), std::string::npos) << out;
  EXPECT_EQ(out.find("Derivative checker detected"), std::string::npos) << out;
}

TEST_F(AdProblemTest, DerivativeCheckerPassesOnTheTestProblemsAndTheChainModel) {
  {
    SCOPED_TRACE("built-in");
    auto p = listed(nullptr);
    expect_derivatives_pass(*p);
  }
  {
    SCOPED_TRACE("automatic differentiation");
    AD_PROBLEM_DEFINITION d = hs71_definition();
    auto p = listed(&d);
    expect_derivatives_pass(*p);
  }
  {
    SCOPED_TRACE("chain model");
    test_models::ChainModel model(12, 0.5);
    model.create_model_optimisation_problem();
    IPOPT_PROBLEM& p = *model.optimisation_problem;
    p.print_level = 0;
    p.linear_solver = "mumps";
    // Far from the start the exponential term grows so large that the checker's forward
    // differences lose every digit.
    expect_derivatives_pass(p, 1.0);
  }
}

}  // namespace
}  // namespace nolt
