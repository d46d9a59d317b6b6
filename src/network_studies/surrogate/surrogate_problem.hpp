#pragma once
// SURROGATE_PROBLEM: the weighted least-squares fit of a polynomial response surface, posed as
// an unconstrained program for the optimiser. The unknowns are the K coefficients of the terms
// of the exponent table; the objective is sum_J w_J (sum_k c_k phi_k(J) - y_J)^2 with the
// configuration weight w_J = prod_v omega(v, J) and phi_k(J) = prod_v x(v, J)^e(k, v).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

class NETWORK_BERNOULLI;

class SURROGATE_PROBLEM : public IPOPT_PROBLEM {
 public:
  // The set-up and the evaluation of the wrapper are the surrogate's own.
  void setup_optimisation_problem() override { build_surrogate_terms(); }
  void evaluate_problem_at_point() override { evaluate_surrogate_objective(); }

  // n = K unknowns starting at 1 and free, no constraint, the dense Hessian triangle, and the
  // exponent table of `degree` in `n_variables` variables.
  virtual void build_surrogate_terms();
  // Objective, gradient and the packed upper Hessian triangle (by rows) at the coefficients x.
  virtual void evaluate_surrogate_objective();

  // Fits the polynomial of `degree` to the observations of the configurations: factor v of
  // configuration J is value 2 V (J - 1) + 2 (v - 1) + 1 of the point sample, its weight the
  // same value of the weight sample (1 where that sample holds none). Writes the report
  // "Surr_Model_D_V_l1_l2.txt" and the coefficients "Coeff_Leg_D_V_l1_l2.txt" under the
  // directory prefix. Stops when the problem list is in use, when the object still holds a fit
  // (free_surrogate_problem first), or when the samples are too short.
  virtual void solve_surrogate_problem(int32_t degree, const Array1<double>& values,
                                       const SAMPLE& point_sample, const SAMPLE& weight_sample,
                                       int32_t variables, int32_t samples, int32_t first_label,
                                       std::string_view directory, int32_t second_label);
  // The fit of x1^2 + 2 x2^2 + 3 x1 + 4 x2 + 5 on n points: uniform on the unit square, or
  // the values 1, 2, ..., 2n in order when `random` is false; point i is (value 2i - 1,
  // value 2i), handed to the fit in its (factor, complement) layout.
  virtual void sample_surrogate_configurations(int32_t n, std::string_view name, bool random);
  // The self-test of the fit under the name of the type's operation table: the same sample,
  // fit and files, with `directory` as the file-name prefix.
  void test_surrogate_fit(int32_t n, std::string_view directory, bool random) {
    sample_surrogate_configurations(n, directory, random);
  }
  // Releases the fit's own arrays and sets n_terms to 0 (not the wrapper's arrays).
  virtual void free_surrogate_problem();

  int32_t degree = 0;
  int32_t n_terms = 0;
  int32_t n_variables = 0;
  int32_t n_samples = 0;
  Array2<int32_t> exponents;
  Array1<double> observations;
  Array2<double> points;
  Array2<double> weights;
  Array1<double> coefficients;
  double objective_value = 0.0;
};

// The model value sum_k c_k prod_v x(v, J)^e(k, v) of configuration J.
double surrogate_model_value(const Array2<int32_t>& exponents, const double* coefficients,
                             int32_t terms, const Array2<double>& points, int32_t j);

// The coefficients of a coefficient file: the first blank- or comma-separated value of every
// non-empty line. Stops naming the file when it cannot be opened.
void read_surrogate_coefficients(std::string_view file_name, DYNAMIC_LIST_OF_DOUBLE& values);

// Compares a stored model (its coefficient file; "X": nothing is done) with the observed
// values of the configurations of the point sample, degree and variable count from "Degree of
// polynom" and "Number of patterns" of group "General" (3 when absent); writes
// "Comp_surr_Model_D_V_S.txt" under the network's directory and puts its name in `model_file`.
// Stops when the file holds other than C(V + D, D) coefficients.
void verify_stored_surrogate_model(DYNAMIC_LIST_OF_GROUP& parameters,
                                   const NETWORK_BERNOULLI& network, const SAMPLE& point_sample,
                                   std::string& model_file, int32_t configurations,
                                   const Array1<double>& observed);

// Study code 97: the fit of the known quadratic on "Number of MC configs" points (6), random
// when "Random Option" is not 0.
void test_surrogate_quadratic_fit(DYNAMIC_LIST_OF_GROUP& parameters);
// The same study under its name in the study table.
inline void run_random_monte_carlo_option(DYNAMIC_LIST_OF_GROUP& parameters) {
  test_surrogate_quadratic_fit(parameters);
}

}  // namespace nolt
