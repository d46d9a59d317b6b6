#pragma once
// What every model's time loop checks of its settings and its steps: the Courant number
// against the stability of the scheme's stages, and the floor below which a time step means
// that the run has gone wrong.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/log/log_file.hpp"

namespace nolt {

// The largest Courant number at which an explicit scheme of `stages` Runge-Kutta stages keeps
// its cell means bounded, on a mesh of `dimensions` dimensions whose step rule takes the
// smallest cell size over the largest speed: 1 along a line; on a plane one Euler stage adds
// the Courant numbers of both directions and stays bounded only to 0.5, while two and three
// stages reach 1.
double courant_stability_limit(int32_t stages, int32_t dimensions);

// A Courant number above 1, or one that is no number, stops (no explicit step is stable
// there), and so does one of 0 or below (its step does not advance), with the parameter file,
// the key and the value; one above the limit of the stage count but not above 1 gives a
// WARNING line and the run goes on.
void check_courant_number(double courant, int32_t stages, int32_t dimensions, std::string_view file,
                          LOG_FILE* log);

// The relative imbalance of a model's water (made or lost beyond what its boundaries and
// sources moved, over the water it held and received) above which a stored step says so.
inline constexpr double volume_balance_tolerance = 1e-6;

// The time-step floor of a run: the fraction (a parameter, 1e-6 by default) of its first step.
struct TIME_STEP_FLOOR {
  double fraction = 1e-6;
  double first_step = 0.0;  // 0 until the run's first step is known
  // True when `step`, the step the stability rule asks for, lies below the floor; the first
  // positive finite step given sets the reference (a block at rest asks for no bound).
  bool below(double step) {
    if (!(first_step > 0.0)) {
      if (step > 0.0 && std::isfinite(step)) first_step = step;
      return false;
    }
    return step < fraction * first_step;
  }
  double value() const { return fraction * first_step; }
};

// The sentence of a stop for a step below the floor.
std::string time_step_floor_text(double step, const TIME_STEP_FLOOR& floor);

}  // namespace nolt
