#pragma once
// The hourly spread of a day's evaporation over its daylight.

#include <array>

namespace nolt {

// The 24 hourly values of a day of evaporation p between the first (rise) and the last (set)
// hour of positive radiation (0 to 23): 24 p w cos(w (h + u)) / S on hours rise to set,
// w = pi / L, L = set - rise + 1.5, u = L - 12, S the difference of the sines at set and rise
// (1 when they are equal); 0 elsewhere. Hour h is position h (1 to 24) of the day.
std::array<double, 24> daylight_hourly_values(double p, int rise, int set);

}  // namespace nolt
