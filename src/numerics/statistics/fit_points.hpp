#pragma once
// Module FITTING: one least-squares fitting problem. A law chosen by its kind code is fitted
// to points (one or more independent variables each) and their observed values (one or two
// per point) by Gauss-Newton iterations on the normal equations, with a step search by
// halving for the laws that are nonlinear in their parameters (4, 7 and 11).
//
// Law kinds (p1 .. pP the parameters):
//    1  p1 x^2 + p2 x + p3
//    2  two quadratics (outputs 1 and 2), p1..p3 and p4..p6
//    3  two cubics, p1..p4 and p5..p8
//    4  x^p1
//    5  biquadratic surface in (x1, x2), 9 terms
//    6  p1 x1^2 + p2 x1 + p3 x2^2 + p4 x2 + p5
//    7  (p1 x1^2 + p2 x1 + p3) (p4 x2^2 + p5 x2 + p6)
//    8, 9  Hermite polynomial chaos of order 2 or 3 in all variables
//   10  -(p1 x1 + p2 x2 + p3)
//   11  p3 - p2 x^p1
//   -d  (d = 1..100) two polynomials of degree d, highest power first
//   -(100 + d)  the same, the second polynomial with zero slope at the stationary abscissa
//        (its linear coefficient is derived, not fitted)
// Rows of the residuals and of the derivative matrix: row i is output 1 of point i, row
// n_points + i output 2 of point i.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/containers/array.hpp"

namespace nolt {

// The fit stops after this many iterations, converged or not.
inline constexpr int32_t fit_iteration_limit = 200;

class FIT_POINTS {
 public:
  FIT_POINTS() = default;
  FIT_POINTS(const FIT_POINTS&) = default;
  FIT_POINTS& operator=(const FIT_POINTS&) = default;
  FIT_POINTS(FIT_POINTS&&) = default;
  FIT_POINTS& operator=(FIT_POINTS&&) = default;
  virtual ~FIT_POINTS();

  // Sets the law's counts, allocates the arrays, sets the start parameters (all 1.0 when
  // none are given) and copies, or scales to [0, 1] when `normalise` is set, the points
  // (rows) and the values. The stationary abscissa is read by laws -101 to -200 only.
  virtual void init_fit_points(int32_t kind, const Array2<double>& point_rows,
                               const Array1<double>& observed,
                               std::optional<double> stationary = std::nullopt,
                               const Array1<double>* initial_params = nullptr);
  // Frees and allocates the six arrays with the extents of the current counts.
  virtual void allocate_fit_arrays();
  // residuals = values - law, with `params` or with the given vector (into which laws -101
  // to -200 write their derived coefficient).
  virtual void evaluate_fit_model(Array1<double>* parameters = nullptr);
  // The least-squares fit. The operation table holds it twice; both entries run this.
  virtual void fit_model_to_points(int32_t kind, const Array2<double>& point_rows,
                                   const Array1<double>& observed, bool normalise_data,
                                   std::optional<double> stationary = std::nullopt,
                                   const Array1<double>* initial_params = nullptr,
                                   std::optional<double> step_tolerance = std::nullopt,
                                   std::optional<double> change_tolerance = std::nullopt);
  // Clears `jacobian` and fills it for the current `params`.
  virtual void assemble_fit_jacobian();
  // Outputs 1 and 2 of the fitted law at one point given in data units, in data units.
  virtual std::pair<double, double> evaluate_fit_at_point(const Array1<double>& point);

  // Frees every array the object owns (also done on destruction).
  void finalize_fit_points();

  int32_t law_kind = 0;
  int32_t n_params = 0;
  int32_t n_points = 0;
  int32_t n_variables = 0;
  int32_t n_outputs = 0;
  int32_t param_count_offset = 0;
  int32_t iteration_count = 0;
  Array2<double> jacobian;
  Array1<double> params;
  Array2<double> points;
  Array1<double> residuals;
  Array1<double> values;
  double stationary_abscissa = 0.0;
  double value_min = 0.0;
  double value_max = 0.0;
  Array2<double> variable_bounds;
  bool normalise = false;
};

// fitted(r): output 1 of the fitted law at abscissa row r (one column per variable), in data
// units; `fitted` is reallocated to the number of rows.
void compute_fit_confidence_band(Array1<double>& fitted, FIT_POINTS& fit,
                                 const Array2<double>& rows);

// Evaluators of the law table; p holds at least the law's parameter count.
double evaluate_quadratic_law(double x, std::span<const double> p);
std::pair<double, double> evaluate_quadratic_pair_law(double x, std::span<const double> p);
std::pair<double, double> evaluate_cubic_pair_law(double x, std::span<const double> p);
double evaluate_power_law(double x, std::span<const double> p);
double evaluate_biquadratic_law(double x1, double x2, std::span<const double> p);
double evaluate_quadratic_sum_law(double x1, double x2, std::span<const double> p);
double evaluate_quadratic_product_law(double x1, double x2, std::span<const double> p);
// Sum of p_k phi_k over the Hermite basis of `order` (2 or 3) in the variables x.
double evaluate_hermite_chaos_law(std::span<const double> x, std::span<const double> p,
                                  int32_t order);
double evaluate_negated_plane_law(double x1, double x2, std::span<const double> p);
double evaluate_offset_power_law(double x, std::span<const double> p);
// Two polynomials of degree d, highest power first: p1 .. p(d+1), then p(d+2) .. p(2d+2).
std::pair<double, double> evaluate_polynomial_pair_law(double x, int32_t degree,
                                                       std::span<const double> p);
// As above, the second polynomial's linear coefficient p(2d+1) derived (and written into p)
// so that its slope is zero at the stationary abscissa z.
std::pair<double, double> evaluate_stationary_polynomial_pair_law(double x, int32_t degree,
                                                                  double z, std::span<double> p);

// Parameter count of the Hermite chaos of `order` (2 or 3) in n variables.
int32_t hermite_chaos_term_count(int32_t n_variables, int32_t order);

// Stand-alone derivative functions.
// Fills basis(1 .. count) with the Hermite basis of `order` at the point: 1, x_j,
// x_j^2 - 1, x_j x_k (j < k); then for order 3: x_j^3 - 3 x_j, x_j (x_k^2 - 1) (k != j),
// x_j x_k x_l (j < k < l).
void compute_hermite_chaos_basis(std::span<double> basis, int32_t n_variables,
                                 std::span<const double> point, int32_t order);
// Derivative of law 7 with respect to parameter k (0 for another k).
double compute_quadratic_product_derivative(double x1, double x2, std::span<const double> p,
                                            int32_t k);
// Term k of law 5 (0 for another k).
double compute_biquadratic_basis_term(double x1, double x2, int32_t k);
// Term k of law 6 (0 for another k).
double compute_quadratic_sum_basis_term(double x1, double x2, int32_t k);
// x^p ln x, 0 where x = 0.
double compute_power_law_derivative(double x, double p);
// -p2 x^p1 ln x, 0 where x = 0.
double compute_offset_power_law_derivative(double x, double p1, double p2);
// Derivative of the polynomial c1 x^(n-1) + ... + cn (highest power first); 0 when n < 2.
double compute_polynomial_derivative(double x, std::span<const double> c);

}  // namespace nolt
