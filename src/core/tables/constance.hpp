#pragma once
// CONSTANCE: a table that remembers a constant and fills itself with a regularly spaced time
// function of it, so that code expecting a tabulated series can be given a constant, a ramp, a
// random signal, a daily pattern or a three-level profile.
//
// Every series has two columns, time (s) and value; row k holds the time (k - 1) dt. The fill
// leaves the table regular with step dt, so lookups take the direct-row path.

#include "core/tables/tabular_values.hpp"

namespace nolt {

class CONSTANCE : public TABULAR_VALUES {
 public:
  double constant_value = 0.0;

  // 23: the table's defaults, then the constant.
  virtual void set_constant_value(double value);
  // 24: the constant over duration t with step dt.
  virtual void fill_constant_time_series(double t, double dt);
};

// Rises linearly to the constant, reaching it one step before the ramp time tr.
void fill_ramp_time_series(CONSTANCE& table, double t, double dt, double tr);
// The constant times a uniform number in [0, 1) of the process-wide generator, per row.
void fill_random_time_series(CONSTANCE& table, double t, double dt);
// The constant times a daily factor, the series taken as one day of 24 equal parts.
void fill_daily_pattern_time_series(CONSTANCE& table, double t, double dt);
// Levels l1, l2, l3 switched at hours h1, h2, h3; the constant is not used.
void fill_three_level_time_series(CONSTANCE& table, double t, double dt, double l1, double l2,
                                  double l3, double h1, double h2, double h3);

}  // namespace nolt
