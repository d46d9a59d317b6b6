#include "core/tables/constance.hpp"

#include <array>
#include <cmath>

#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The frame of every fill: defaults, n = T/dt truncated + 1 rows of (time, 0), regular step.
// Returns n.
int32_t start_series(CONSTANCE& table, double t, double dt) {
  table.init_tabular_values();
  const double rows = std::trunc(t / dt) + 1.0;
  // A step that is not positive (or a duration that asks for more rows than a table can hold)
  // would allocate without bound.
  if (!(dt > 0.0) || !(rows >= 1.0 && rows < 2147483647.0)) {
    stop("The time series cannot be filled with the duration " + double_to_text(t) +
         " and the step " + double_to_text(dt));
  }
  const int32_t n = static_cast<int32_t>(rows);
  table.allocate_tabular_values(n, 2);
  for (int32_t k = 1; k <= n; ++k) table.values(k, 1) = (k - 1) * dt;
  return n;
}

void finish_series(CONSTANCE& table, double t, double dt) {
  table.abscissa_column = 1;
  table.min_abscissa = 0.0;
  table.max_abscissa = t;  // even when t is not a multiple of dt
  table.regular_step = true;
  table.step = dt;
  table.enabled = true;
}

}  // namespace

void CONSTANCE::set_constant_value(double value) {
  init_tabular_values();
  constant_value = value;
}

void CONSTANCE::fill_constant_time_series(double t, double dt) {
  const int32_t n = start_series(*this, t, dt);
  for (int32_t k = 1; k <= n; ++k) values(k, 2) = constant_value;
  finish_series(*this, t, dt);
}

void fill_ramp_time_series(CONSTANCE& table, double t, double dt, double tr) {
  const int32_t n = start_series(table, t, dt);
  const double c = table.constant_value;
  for (int32_t k = 0; k < n; ++k) {
    const double time = k * dt;
    table.values(k + 1, 2) = tr > time ? (k + 1) * dt * c / tr : c;
  }
  finish_series(table, t, dt);
}

void fill_random_time_series(CONSTANCE& table, double t, double dt) {
  const int32_t n = start_series(table, t, dt);
  for (int32_t k = 1; k <= n; ++k) {
    table.values(k, 2) =
        table.constant_value * static_cast<double>(minimal_standard_uniform_float());
  }
  finish_series(table, t, dt);
}

void fill_daily_pattern_time_series(CONSTANCE& table, double t, double dt) {
  const int32_t n = start_series(table, t, dt);
  // Hourly-pair factors of a day's demand, placed at the centres of 12 equal parts.
  static constexpr std::array<double, 13> f = {0.0, 0.8, 0.6, 0.6, 1.0, 1.4, 1.3,
                                               1.1, 1.1, 1.2, 1.1, 1.0, 0.8};
  const double d = n / 24.0;  // rows per twenty-fourth of the series
  auto p = [d](int32_t m) { return (2 * m - 1) * d; };
  auto factor = [&](int32_t i, int32_t j) {
    if (i > 12) return f[1];
    return f[i - 1] + (j - p(i - 1)) / (2.0 * d) * (f[i] - f[i - 1]);
  };
  int32_t i = 2;
  for (int32_t j = 1; j <= n; ++j) {
    double fj = 0.0;
    if (j < d) {
      fj = f[1];
    } else if (j < (2 * i - 1) * d) {
      fj = factor(i, j);
    } else {
      ++i;
      fj = factor(i, j);
    }
    table.values(j, 2) = table.constant_value * fj;
  }
  finish_series(table, t, dt);
}

void fill_three_level_time_series(CONSTANCE& table, double t, double dt, double l1, double l2,
                                  double l3, double h1, double h2, double h3) {
  const int32_t n = start_series(table, t, dt);
  // Switch times in seconds; the fourth closes the profile at ten times the third.
  const std::array<double, 4> h = {3600.0 * h1, 3600.0 * h2, 3600.0 * h3, 36000.0 * h3};
  const std::array<double, 4> v = {l1, l2, l3, l3};
  int32_t w = 0;
  for (int32_t k = 0; k < n; ++k) {
    const double time = k * dt;
    // Beyond the fourth switch time the third level holds.
    if (!(h[w] > time) && w < 3) ++w;
    table.values(k + 1, 2) = v[w];
  }
  finish_series(table, t, dt);
}

}  // namespace nolt
