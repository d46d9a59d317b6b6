#pragma once
// Lookups of the time delays on slope classes: the overland velocity of a land-use class and
// the runoff coefficient of a class from a sub-basin table.

#include <cstdint>

#include "core/containers/array.hpp"

namespace nolt {

// Overland velocity in m/s at a slope (m/m) of land-use class k: mode 2 interpolates the
// velocities of classes 1 to 4 (in ft/s) between the 4, 8 and 12 % rows, mode 3 (and mode 2 of
// classes 5 and 6) takes the row of the slope class; 0 for another mode or a class outside 1..6.
double overland_velocity_for_slope(double slope, int32_t k, int8_t mode);

// The coefficient of class k at a slope (m/m) from a table of rows 0 (bounds, percent) to the
// number of classes and columns 1 to 4; at most 1.
double runoff_coefficient_for_slope(double slope, int32_t k, const Array2<double>& table);

// Whether a slope range (lo <= hi, m/m) is one slope: bounds within a billionth of the larger
// one differ only by the rounding of the elevation differences (a plane of one slope gives
// slopes a few units of the last place apart), and placing a slope inside such a range would
// give cells of one slope Froude numbers anywhere between the two ends of the Froude range.
// The Froude relations take the minimum Froude number over a range of one slope.
inline bool single_slope_range(double lo, double hi) { return !(hi - lo > 1e-9 * hi); }

// The slope a velocity law takes for a slope (m/m): the slope itself, or 0 for a slope below 0.
// Only the first cell of a forced pair of type 1 that goes uphill has one (its drop over the
// pair's distance); the Froude relations take square roots of the slopes and of their range,
// so that a range reaching below 0 would give every node of the sub-basin no number. Such a
// pair flows as a level one: the smallest slope of every law.
inline double law_slope(double s) { return s < 0.0 ? 0.0 : s; }

}  // namespace nolt
