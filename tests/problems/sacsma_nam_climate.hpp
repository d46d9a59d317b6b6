#pragma once
// The climate the mass-balance problems of the additional modules run under: hourly rain of
// wet and dry spells of random length, with showers and storms up to 50 mm/h, from a seed,
// and a daily potential evapotranspiration cycle.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace nolt::climate_problem {

// Rain (mm/h) of hours 1 to `hours` (index 0 unused, 0).
inline std::vector<double> seeded_rain(int32_t hours, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::exponential_distribution<double> shower(1.0 / 1.5);
  std::vector<double> rain(hours + 1, 0.0);
  bool wet = false;
  for (int32_t h = 1; h <= hours; ++h) {
    wet = wet ? uniform(random) > 0.15 : uniform(random) < 0.03;
    if (!wet) continue;
    rain[h] =
        uniform(random) < 0.02 ? 20.0 + 30.0 * uniform(random) : std::min(shower(random), 50.0);
  }
  return rain;
}

// Potential evapotranspiration (mm/h): a daily cycle peaking at 0.5 mm/h at noon, 0 at night.
inline double pet_at(int32_t h) {
  return std::max(0.0, 0.5 * std::sin(2.0 * std::numbers::pi * ((h % 24) - 6) / 24.0));
}

}  // namespace nolt::climate_problem
