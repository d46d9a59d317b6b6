#pragma once
// What the tests of the optimisation problem share: a fresh problem list per test, the data and
// published optimum of the built-in test problem (Hock-Schittkowski 71), quiet solves.

#include <gtest/gtest.h>

#include <vector>

#include "core/containers/array.hpp"
#include "numerics/optimisation/ad_problem_definition.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

template <class T>
std::vector<T> values_of(const Array1<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

// Published optimum of Hock-Schittkowski problem 71. The optimiser relaxes the bounds by a
// relative 1e-8, so its optimum lies within that of the published one.
inline const std::vector<double> hs71_solution = {1.0, 4.74299963, 3.82114998, 1.37940829};
inline constexpr double hs71_objective = 17.0140172891;

// The test problem as a definition over FUNC values, with its usual data.
inline AD_PROBLEM_DEFINITION hs71_definition() {
  AD_PROBLEM_DEFINITION d;
  init_problem_definition(d, 4, 2, std::vector<double>{1, 5, 5, 1}, std::vector<double>(4, 1.0),
                          std::vector<double>(4, 5.0), std::vector<double>{25, 40},
                          std::vector<double>{1e40, 40}, evaluate_example_with_func);
  return d;
}

// No optimiser output, no report, and the linear solver this platform has.
inline void make_quiet(IPOPT_PROBLEM& p) {
  p.print_level = 0;
  p.print_report = false;
  p.linear_solver = "mumps";
}

// A fresh process-wide list for each test: problems of earlier tests are gone.
class ProblemListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    problem_list().clear_list_of_problems();
    problem_list().init_list_of_problems();
  }
  void TearDown() override { problem_list().clear_list_of_problems(); }
};

}  // namespace nolt::test
