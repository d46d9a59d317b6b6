#pragma once
// The mean, variance and third central moment of every uncertain result of one propagation
// method: weighted moments (point estimates and random draws), the point-moment formula
// variable by variable, or a response surface fitted to the collocation points and sampled by
// random draws.

#include <array>
#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

class MULTIVARIATE_SAMPLE;

// Moment method codes.
inline constexpr int32_t moments_weighted = 1;
inline constexpr int32_t moments_point_moment = 2;
inline constexpr int32_t moments_surface_2 = 3;
inline constexpr int32_t moments_surface_3 = 4;

class UNCERTAIN_RESULTS {
 public:
  virtual ~UNCERTAIN_RESULTS() = default;

  // The three moment arrays, nb_uncertain_results zeros each.
  virtual void allocate_uncertain_moments();
  // References the study's results (row s: simulation s; column r: result r), statuses and
  // sample, then allocates the moments.
  virtual void associate_uncertain_results(int32_t result_count, const Array2<double>& results,
                                           const Array1<int32_t>& statuses,
                                           MULTIVARIATE_SAMPLE& points, int32_t point_count);
  // Every result's moments by the method code; other codes leave them 0.
  virtual void compute_uncertain_moments(int32_t code);
  // (mean, variance, third central moment) of one result: column(s) and status(s) of the S
  // simulations.
  virtual std::array<double, 3> pem_moments(int32_t S, const Array1<double>& column,
                                            const Array1<int32_t>& status);
  virtual std::array<double, 3> pmm_moments(int32_t S, const Array1<double>& column,
                                            const Array1<int32_t>& status);
  virtual std::array<double, 3> srsm_moments(int32_t order, MULTIVARIATE_SAMPLE& draws, int32_t S,
                                             const Array1<double>& column,
                                             const Array1<int32_t>& status);

  const Array2<double>* simulation_results = nullptr;  // not owned
  const Array1<int32_t>* simulation_status = nullptr;  // not owned
  MULTIVARIATE_SAMPLE* sample = nullptr;               // not owned
  int32_t nb_points = 0;
  int32_t nb_uncertain_results = 0;
  Array1<double> mean;
  Array1<double> variance;
  Array1<double> third_moment;
};

}  // namespace nolt
