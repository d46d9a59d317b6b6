#pragma once
// HYDROGRAPH: flows on whole-second times; YEAR_HYDRO adds the floods cut out of it, by a
// number of floods, a flow threshold or a mask of steps, with a report of how each flood volume
// depends on where its bounds are put.
//
// Operations are virtual in the order of the operation table (HYDROGRAPH slots 0 to 5,
// YEAR_HYDRO 6 to 9; the measured series extend it from slot 10 on) and call each other
// through it.

#include <array>
#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"

namespace nolt {

class HYDROGRAPH {
 public:
  Array1<int64_t> times;  // seconds, increasing
  Array2<double> flows;   // one row per step; every operation works on column 1
  int32_t nb = 0;

  virtual ~HYDROGRAPH() = default;

  // 0. times and flow column 1 from two vectors of the same length (other columns kept).
  virtual void fill_hydro(const Array1<int64_t>& times_in, const Array1<double>& flows_in);
  // 1. The series on factor (nb - 1) + 1 evenly spaced steps, linearly between its steps.
  virtual void resample_hydrograph_in_place(int32_t factor);
  // 2. The same grid as a new hydrograph; this one is not changed.
  virtual HYDROGRAPH refine_hydrograph_by_factor(int32_t factor) const;
  // 3. Trapezoid integral of the flow over time (flow unit x seconds).
  virtual double hydrograph_volume() const;
  // 4. Seconds from the first step to the first maximum.
  virtual int64_t hydrograph_time_to_peak() const;
  // 5. Time of the first step (the last one excepted) whose flow reaches 1.05 times the first
  //    flow; -1 when none does.
  virtual int64_t hydrograph_rise_time() const;

 protected:
  // The regular grid of slots 1 and 2.
  void regular_grid(int32_t factor, Array1<int64_t>& new_times, Array1<double>& new_flows) const;
};

class YEAR_HYDRO : public HYDROGRAPH {
 public:
  int32_t nb_floods = 0;
  Array1<HYDROGRAPH> floods;  // chronological

  // 6. `count` floods, lowering a threshold from the top of the flows until enough separate
  //    events exist; events are widened by moving means of `window` steps.
  virtual void extract_floods_by_count(int32_t count, int32_t window);
  // 7. One flood per merged event above the threshold.
  virtual void extract_floods_above_threshold(double threshold, int32_t window);
  // 8. One flood per run of consecutive selected steps.
  virtual void extract_Mfloods(const Array1<bool>& mask);
  // 9. Per flood: its volume, and its volume minus those of the steps within the flood's
  //    bounds widened and narrowed by `margin` seconds.
  virtual std::vector<std::array<double, 3>> compute_flood_volumes(int64_t margin) const;

 private:
  struct EVENT {
    int32_t first_row = 0;
    int32_t last_row = 0;
  };
  // The events at threshold h, widened and merged.
  std::vector<EVENT> merged_events(double h, int32_t window) const;
  HYDROGRAPH flood_of(const EVENT& event) const;
  void keep_floods(const std::vector<EVENT>& events, size_t count);
};

// Trapezoid volume of `count` steps of two parallel series (0 below two steps).
double trapezoid_volume(const int64_t* times, const double* flows, int64_t count);

}  // namespace nolt
