#pragma once
// A nonlinear program given as one routine over FUNC values: automatic differentiation gives
// its gradients and Hessians, and the problem it is attached to derives its sparse derivative
// structure from it (IPOPT_PROBLEM::build_derivative_structure).

#include <cstdint>
#include <span>

#include "core/containers/array.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

// Given x, makes variables(k) independent variable k with value x(k), then computes the
// objective and the m constraints over them. x is optional (nullptr: the variables as they
// stand).
using AD_EVALUATION = void (*)(int32_t n, int32_t m, FUNC& objective, Array1<FUNC>& constraints,
                               Array1<FUNC>& variables, const Array1<double>* x);

struct AD_PROBLEM_DEFINITION {
  int32_t kind = 0;  // 3: derivatives by automatic differentiation
  Array1<double> x_start;
  int32_t n = 0;  // at most 10, the independent variables of a FUNC
  int32_t m = 0;
  // Variables' bounds in 1..n, then the constraints' in n + 1..n + m.
  Array1<double> lower_bounds;
  Array1<double> upper_bounds;
  AD_EVALUATION evaluate = nullptr;
};

// Fills the definition (kind 3). Entries missing from a shorter array stay 0.
void init_problem_definition(AD_PROBLEM_DEFINITION& definition, int32_t n, int32_t m,
                             std::span<const double> x_start, std::span<const double> x_lower,
                             std::span<const double> x_upper, std::span<const double> g_lower,
                             std::span<const double> g_upper, AD_EVALUATION evaluate);

// The built-in test problem (Hock-Schittkowski 71) over FUNC values: objective
// x1 x4 (x1 + x2 + x3) + x3, constraints x1 x2 x3 x4 and x1² + x2² + x3² + x4².
void evaluate_example_with_func(int32_t n, int32_t m, FUNC& objective, Array1<FUNC>& constraints,
                                Array1<FUNC>& variables, const Array1<double>* x);

}  // namespace nolt
