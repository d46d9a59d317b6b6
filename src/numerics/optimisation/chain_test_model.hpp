#pragma once
// A scalable model problem for the tests and the benchmark of the optimisation problem: the
// chained Rosenbrock objective with the Luksan-Vlcek constraints,
//   minimise  sum_{i=1}^{n-1} 100 (x_i² - x_{i+1})² + (x_i - 1)²
//   subject to 3 x_{i+1}³ + 2 x_{i+2} - 5 + sin(x_{i+1} - x_{i+2}) sin(x_{i+1} + x_{i+2})
//              + 4 x_{i+1} - x_i exp(x_i - x_{i+1}) - 3 = 0,  i = 1..n-2,
// whose solution is x_i = 1 with objective 0 (every constraint vanishes there and the
// objective is a sum of squares). The Jacobian has three entries per constraint; the
// Lagrangian Hessian is tridiagonal, its upper triangle numbered (1,1), (1,2), (2,2), (2,3), ...

#include <cmath>
#include <cstdint>

#include "numerics/optimisation/optimisation_hooks.hpp"

namespace nolt::test_models {

class ChainModel : public OptimisationHooks {
 public:
  explicit ChainModel(int32_t size, double start = 3.0) : size_(size), start_(start) {}

  void define_optimisation_problem() override {
    IPOPT_PROBLEM& p = *optimisation_problem;
    const int32_t n = size_;
    p.n = n;
    p.m = n - 2;
    p.allocate_problem_arrays(1);
    for (int32_t i = 1; i <= n; ++i) {
      p.x(i) = start_;
      p.x_lower(i) = -1e20;
      p.x_upper(i) = 1e20;
    }
    for (int32_t r = 1; r <= p.m; ++r) {
      p.g_lower(r) = 0.0;
      p.g_upper(r) = 0.0;
    }
    p.nele_jac = 3 * p.m;
    p.nele_hess = 2 * n - 1;
    p.n_hess_entries = 3 * (n - 1) + 4 * p.m;
    p.allocate_problem_arrays(3);
    for (int32_t r = 1; r <= p.m; ++r) {
      p.jac_row_start(r) = 3 * (r - 1) + 1;
      for (int32_t q = 0; q < 3; ++q) {
        const int32_t k = 3 * (r - 1) + 1 + q;
        p.jac_index(k, 1) = r + q;
        p.jac_index(k, 2) = r;
        p.jac_position(k) = k;
      }
    }
    p.jac_row_start(p.m + 1) = p.nele_jac + 1;
    for (int32_t i = 1; i <= n; ++i) {
      p.hess_index(2 * i - 1, 1) = i;
      p.hess_index(2 * i - 1, 2) = i;
      if (i < n) {
        p.hess_index(2 * i, 1) = i;
        p.hess_index(2 * i, 2) = i + 1;
      }
    }
    int32_t k = 1;
    for (int32_t i = 1; i < n; ++i) {
      p.hess_position(k++) = 2 * i - 1;
      p.hess_position(k++) = 2 * i;
      p.hess_position(k++) = 2 * i + 1;
    }
    for (int32_t r = 1; r <= p.m; ++r) {
      p.hess_function_start(r) = k;
      p.hess_position(k++) = 2 * r - 1;
      p.hess_position(k++) = 2 * r;
      p.hess_position(k++) = 2 * r + 1;
      p.hess_position(k++) = 2 * r + 3;
    }
    if (p.m == 0) p.hess_function_start(1) = k;
    p.hess_function_start(p.m + 1) = k;
  }

  void evaluate_optimiser_derivatives() override {
    IPOPT_PROBLEM& p = *optimisation_problem;
    const int32_t n = p.n;
    double f = 0.0;
    p.objective_gradient.fill(0.0);
    int32_t k = 1;
    for (int32_t i = 1; i < n; ++i) {
      const double a = p.x(i), b = p.x(i + 1), t = a * a - b;
      f += 100.0 * t * t + (a - 1.0) * (a - 1.0);
      p.objective_gradient(i) += 400.0 * a * t + 2.0 * (a - 1.0);
      p.objective_gradient(i + 1) += -200.0 * t;
      p.hess_values(k++) = 1200.0 * a * a - 400.0 * b + 2.0;
      p.hess_values(k++) = -400.0 * a;
      p.hess_values(k++) = 200.0;
    }
    p.objective = f;
    for (int32_t r = 1; r <= p.m; ++r) {
      const double a = p.x(r), b = p.x(r + 1), c = p.x(r + 2), e = std::exp(a - b);
      p.g(r) = 3.0 * b * b * b + 2.0 * c - 5.0 + std::sin(b - c) * std::sin(b + c) + 4.0 * b -
               a * e - 3.0;
      const int32_t j = 3 * (r - 1) + 1;
      p.jac_values(j) = -(1.0 + a) * e;
      p.jac_values(j + 1) = 9.0 * b * b + std::sin(2.0 * b) + 4.0 + a * e;
      p.jac_values(j + 2) = 2.0 - std::sin(2.0 * c);
      p.hess_values(k++) = -(2.0 + a) * e;
      p.hess_values(k++) = (1.0 + a) * e;
      p.hess_values(k++) = 18.0 * b + 2.0 * std::cos(2.0 * b) - a * e;
      p.hess_values(k++) = -2.0 * std::cos(2.0 * c);
    }
  }

 private:
  int32_t size_;
  double start_;
};

}  // namespace nolt::test_models
