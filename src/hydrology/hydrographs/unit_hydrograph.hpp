#pragma once
// UNIT_HYDROGRAPH: the share of one unit of input (rain, runoff) that leaves a catchment or a
// transfer step in each time step after it, from one of six shapes, normalised to a sum of 1,
// convolved with input series and stored in three files of a folder.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/intervals.hpp"
#include "hydrology/stations/discrete_variable.hpp"

namespace nolt {

// Size of the work buffer of the shapes: no unit hydrograph holds more ordinates.
inline constexpr int32_t unit_hydrograph_buffer_size = 1000;

class UNIT_HYDROGRAPH {
 public:
  int32_t uh_type = 0;       // shape code 1 to 6
  int32_t nb_ordinates = 0;  // an input of shapes 5 and 6, else set by the normalisation
  Array1<double> ordinates;
  Array1<double> reversed_ordinates;  // ordinates(n + 1 - j): the convolution reads this copy
  double time_parameter = 0.0;        // time to peak in hours (1 to 3); time base in s (5, 6)
  double shape_parameter = 0.0;       // reservoirs of the cascade (1); S-curve exponent (5, 6)
  double base_time = 0.0;             // total duration of the asymmetric triangle, hours
  double area = 0.0;                  // km2
  int32_t time_step = 0;              // seconds; 0: shapes 1 to 3 take 3600
  Array1<int32_t> delay_counts;       // shape 4: contributing cells per travel-time step

  virtual ~UNIT_HYDROGRAPH() = default;

  // 0. Fills the ordinates from the shape.
  virtual void compute_unit_hydrograph();
  // 1. The values normalised in place; their leading part up to the last non-zero value
  //    becomes the ordinates. A sum that is not positive only sets nb_ordinates to 0.
  virtual void normalise_unit_hydrograph(Array1<double>& values);
  // 2. Discharges (m3/s) of a series of intensities (mm/h) over the interval; empty when the
  //    series has another step or does not cover the interval. A step that an input marked
  //    missing (-99999, or no number) reaches through a non-zero ordinate is missing too.
  virtual DISCRETE_VARIABLE convolve_series_with_unit_hydrograph(const DISCRETE_VARIABLE& series,
                                                                 const INTERVAL& interval,
                                                                 bool with_tail = false);
  // 3. The response at step t to the inputs 1..min(t, count) of the series.
  virtual double convolve_unit_hydrograph_at_step(int32_t t, const DISCRETE_VARIABLE& series);
  // Its two parts: the sum over the inputs before t, then that sum with the term of input t
  // added last, as the whole sum adds it.
  double convolve_unit_hydrograph_before_step(int32_t t, const DISCRETE_VARIABLE& series) const;
  double add_convolution_term_at_step(int32_t t, const DISCRETE_VARIABLE& series, double sum) const;
  // Whether missing inputs lie in the window of step t: none, only under zero ordinates (their
  // water has not reached the step), or under a non-zero one (the step's discharge is unknown).
  enum class MISSING_INPUTS { none, not_yet_arrived, arrived };
  MISSING_INPUTS missing_inputs_at_step(int32_t t, const DISCRETE_VARIABLE& series) const;
  // The response at step t to the inputs that are known.
  double convolve_known_inputs_at_step(int32_t t, const DISCRETE_VARIABLE& series) const;
  // 4. "unit_hydro.hdr", "unit_hydro.dat" and "unit_hydro.txt" in the folder.
  virtual void write_unit_hydrograph(std::string_view directory);
  // 5. The header and the values of the folder, normalised.
  virtual void read_unit_hydrograph(std::string_view directory);
};

// The sum of the values; when it is positive the values are divided by it in place.
double normalise_vector(Array1<double>& values);

// The shape-1 values (gamma density of a reservoir cascade, 1/h) for a time to peak in seconds,
// written into a buffer of unit_hydrograph_buffer_size values that is cleared first.
void fill_gamma_unit_hydrograph(Array1<double>& buffer, double shape, double time_to_peak,
                                int32_t time_step);

}  // namespace nolt
