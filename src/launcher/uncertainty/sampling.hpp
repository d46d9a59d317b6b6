#pragma once
// The random variables of an uncertainty study and the points of its propagation methods.
//
// STOCHASTIC_PROPERTIES holds each variable's mean, skewness, kurtosis, bounds and law, and the
// covariance with its factor F (eigenvectors times the square roots of the eigenvalues when
// the variables are correlated, the standard deviations otherwise), F F^T being the
// covariance. MULTIVARIATE_SAMPLE places the points of one method in standard coordinates
// (zero mean, unit variance, independent) and maps them to the variables' values, mean + F xi.
// The order of the points is part of the contract: the result of point p is matched to it by p.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"

namespace nolt {

// Laws of the random draws.
inline constexpr int8_t distribution_normal = 1;
inline constexpr int8_t distribution_gamma = 2;
inline constexpr int8_t distribution_without_law = 3;

class STOCHASTIC_PROPERTIES {
 public:
  virtual ~STOCHASTIC_PROPERTIES() = default;

  // Stores the variables (the covariance by columns, n x n), the bounds (+-1e20 when absent)
  // and the laws (0 when absent), then decides the correlation and factorises the covariance.
  // A covariance that the factorisation cannot take stops, naming the variable.
  virtual void set_stochastic_properties(int32_t n, const Array1<double>& mean_values,
                                         const Array2<double>& covariance_matrix,
                                         const Array1<double>& gamma_values,
                                         const Array1<double>& kappa_values,
                                         const Array1<double>* maximum_values = nullptr,
                                         const Array1<double>* minimum_values = nullptr,
                                         const Array1<int8_t>* distribution_codes = nullptr);
  // True when an entry below the diagonal of the covariance is not 0.
  virtual void check_independent_variables();
  // The variances, or the eigenvalues (ascending) and eigenvectors of the covariance.
  virtual void factorise_covariance();

  int32_t nb_variables = 0;
  Array1<double> mean;
  Array2<double> covariance;
  Array1<double> gamma;
  Array1<double> kappa;
  bool correlated = false;
  Array1<double> eigenvalues;
  Array2<double> eigenvectors;
  Array1<double> maximum;
  Array1<double> minimum;
  Array1<int8_t> distribution;
};

// Sample method codes.
inline constexpr int8_t sample_pem = 1;
inline constexpr int8_t sample_pmm = 2;
inline constexpr int8_t sample_rosenblueth = 3;
inline constexpr int8_t sample_random = 4;
inline constexpr int8_t sample_srsm_2 = 5;
inline constexpr int8_t sample_srsm_3 = 6;

class MULTIVARIATE_SAMPLE {
 public:
  virtual ~MULTIVARIATE_SAMPLE() = default;

  // Points, weights, simulation flags and indices, priority flags for N points of n variables.
  virtual void allocate_sample_arrays();
  // The method, the properties (not owned), N by the method (count: random draws only) and the
  // priority variable (0 for none).
  virtual void initialise_multivariate_sample(int8_t method_code, STOCHASTIC_PROPERTIES& owner,
                                              int32_t count,
                                              std::optional<int32_t> priority = std::nullopt);
  // Standard coordinates to variable values.
  virtual void finalise_sample_points();
  // The points of the method, then their finalisation.
  virtual void generate_sample_points();
  virtual void generate_random_sample_points();
  virtual void generate_pem_points();
  virtual void generate_pmm_points();
  virtual void rosenblueth_not_available();
  // Response-surface collocation points of order 2 or 3 (any other order becomes 2).
  virtual void generate_srsm_points(int32_t& order);
  // 1 - weight(2k) - weight(2k + 1) of a point-moment sample.
  virtual double central_point_weight(int32_t k) const;

  int32_t nb_variables = 0;
  int32_t nb_points = 0;
  int8_t method = 0;
  Array2<double> points;  // N x n
  Array1<double> weights;
  Array1<bool> runs_simulation;
  Array1<int32_t> simulation_index;
  int32_t priority_dimension = 0;
  Array1<bool> priority_point;
  STOCHASTIC_PROPERTIES* properties = nullptr;  // not owned
};

// initialise_multivariate_sample without a priority variable.
void initialise_multivariate_sample_no_priority(MULTIVARIATE_SAMPLE& sample, int8_t method_code,
                                                STOCHASTIC_PROPERTIES& owner, int32_t count);

// The point count of a method for n variables (-1 for a code outside 1 to 6).
int32_t sample_point_count(int8_t method_code, int32_t n, int32_t count);

}  // namespace nolt
