#pragma once
// TABULAR_VALUES: a table of doubles, rows by columns, in which one column is the abscissa
// (usually time in seconds) and every other column a value looked up by abscissa. It carries
// every time series and tabulated relation of the system.
//
// Rows and columns are numbered from 1. `values` is column-major (a column is contiguous) and
// has `row_count` rows, except while appending, when it has `row_capacity` rows. Lookups write
// their result into the table's own `row`, so a table serves one thread at a time.
//
// The operations are virtual in the order of the type's operation table (slots 0 to 22); they
// call one another through it, so an extension's replacement is the one used.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// Outcomes of a lookup in `range_status`.
inline constexpr int32_t tabular_inside = 0;
inline constexpr int32_t tabular_rows_skipped = 99998;  // current_row moved by more than one row
inline constexpr int32_t tabular_out_of_range = 99999;  // beyond the table, no extrapolation

class TABULAR_VALUES {
 public:
  std::string file_name;
  int32_t row_count = 0;
  int32_t column_count = 0;     // -1: the next read detects it from the file
  Array1<int32_t> column_fill;  // values appended so far to each column
  int32_t row_capacity = 0;     // rows allocated for appending; 0: appending not started
  int32_t growth_factor = 0;    // a full column multiplies row_capacity by 1 + growth_factor
  int32_t abscissa_column = 1;
  int32_t current_row = 1;  // lower row of the last lookup's interval; -1: none yet
  double last_abscissa = 1.0;
  double min_abscissa = 1.0;
  double max_abscissa = 1.0;
  bool regular_step = false;
  bool extrapolate = true;
  int32_t range_status = 0;
  double step = 0.0;
  Array2<double> values;
  Array1<double> row;                   // result row of the lookups
  double* modulation_factor = nullptr;  // owned elsewhere; a copy shares it
  bool enabled = true;
  int32_t tag = 0;
  std::string name;
  int32_t user_code = 0;
  double window_offset = 0.0;
  // A negative value (or one that is no number) is no datum: the window average gives the
  // other row's value instead of blending it in. Set on the rain zones, whose gauge series keep
  // their missing records as a negative marker.
  bool negative_values_absent = false;
  // How a network evaluates the table per step: 0 mean over a window, 1 linear interpolation,
  // 2 left out of the per-step evaluation of its pattern tables.
  int32_t interpolation_mode = 0;
  // Series group of a network series table (0: none; g >= 1: the table belongs to group g).
  int32_t series_group = 0;

  virtual ~TABULAR_VALUES() = default;

  // 0: defaults (1 row, column count -1, bounds +1e200 / -1e200, ...); frees nothing.
  virtual void init_tabular_values();
  // 1: stores the counts given, then allocates values, row and column_fill, all zero.
  virtual void allocate_tabular_values(std::optional<int32_t> rows = std::nullopt,
                                       std::optional<int32_t> columns = std::nullopt);
  // 2: values and column_fill allocated again, zero, with the current counts.
  virtual void clear_tabular_values();
  // 3: reads the table from `file_name`; -1 reads `column_count` numbers per row.
  virtual void read_tabular_values(int32_t columns_to_read = -1);
  // 4: stores the file name, sets the defaults, the column count when given, then reads.
  virtual void set_tabular_file(std::string_view file, std::optional<int8_t> columns = std::nullopt,
                                int32_t columns_to_read = -1);
  // 5: row count and column count from an open table file, which is then rewound.
  virtual void detect_tabular_column_count(std::FILE* unit);
  // 6: writes rows first..last (all by default) to a table file.
  virtual void write_tabular_values(std::optional<std::string_view> file = std::nullopt,
                                    int32_t first_row = 1,
                                    std::optional<int32_t> last_row = std::nullopt,
                                    bool as_text = false);
  // 7: values made n x column_count, rows 1..n kept (new rows zero); row_count = n.
  virtual void resize_tabular_rows(int32_t n);
  // 8: linear lookup.
  virtual void interpolate_tabular_values(double x, bool hold_first = false,
                                          bool hold_last = false);
  // 9: linear lookup of a table whose column 2 is the running integral of column 4 over
  //    column 1 (tabulated sections); the abscissa column is 1 or 2.
  virtual void interpolate_tabular_values_cumulative(double x, bool hold_first = false,
                                                     bool hold_last = false);
  // 10: piecewise quadratic lookup on row triples (1, 2, 3), (3, 4, 5), ...
  virtual void interpolate_tabular_values_quadratic(double x);
  // 11: mean of the step function over a window of half-width a around x + offset x step.
  virtual void average_tabular_values_over_window(double x,
                                                  std::optional<double> offset = std::nullopt,
                                                  std::optional<double> half_width = std::nullopt);
  // 12: trapezoid integral of every column over the abscissa.
  virtual Array1<double> integrate_tabular_values() const;
  // 13: row(target) scaled by 1 + f row(reference) / max of the reference column.
  virtual void modulate_tabular_column(int8_t target, int8_t reference);
  // 14: slope of a column on the interval of the last lookup; 0 before any lookup.
  virtual double get_tabular_slope(int8_t column) const;
  // 15: rows sorted by the abscissa column; bounds from the first and last rows.
  virtual void sort_tabular_values();
  // 16: abscissa column and its bounds; the step is detected again when asked, or when the
  //     flag is absent and the table is regular.
  virtual void select_tabular_abscissa_column(int32_t column,
                                              std::optional<bool> detect_step = std::nullopt);
  // 17: appends a value below the last value appended to the column.
  virtual void append_value_to_tabular_column(double value, int32_t column);
  // 18: the rows of the other table appended below this table's rows.
  virtual void add_tabular_values(const TABULAR_VALUES& other);
  // 19: regular_step and step from the spread of the abscissa differences.
  virtual void detect_regular_step();
  // 20: deep copy, except file_name, user_code and window_offset.
  virtual void copy_tabular_values(const TABULAR_VALUES& source);
  // 21: rebuilt from an irregular source (sorted in place) on a regular grid of step s.
  virtual void build_tabular_from_other(TABULAR_VALUES& source, int32_t abscissa, double s,
                                        int32_t fill = 1, int32_t shape = 1,
                                        std::optional<double> grid_end = std::nullopt);
  // 22: resampled at abscissas h, 2h, ..., nh through the table's own linear lookup.
  virtual void resample_tabular_at_regular_step(int32_t n, int32_t abscissa, double h);

 protected:
  double x_at(int32_t i) const { return values(i, abscissa_column); }
  // Lower row lo of the interval (lo, lo + 1) holding x, searched from current_row.
  int32_t find_interval(double x) const;
  // The 99998 rule and the new current row.
  void finish_lookup(int32_t new_row);
  // `row` with column_count entries (only reallocated when a holder changed the counts).
  void ensure_row();
  void set_row_from(int32_t i);
  void set_row_between(int32_t lo, int32_t hi, double t);
  // A lookup below the first row, where extrapolation is on: row 1 held with the abscissa x, or
  // the line through rows 1 and 2.
  void extrapolate_below(double x, bool hold_first);
};

// Frees values, row and column_fill where allocated (holders that discard tables).
void free_tabular_values_storage(TABULAR_VALUES& table);

// Stops, naming the table's file, the row and the value, on a table read from a file that no
// lookup can use: a negative row count, a number that is none (NaN, inf), an abscissa below
// the one of the row before, or two rows of one abscissa in a table of two rows. Equal
// abscissas of neighbouring rows in a longer table are a step of the values and pass. Holders
// that look their table up call it after the read; a table of points that are not looked up by
// abscissa (a curve fit's) needs no order.
void check_tabular_file_rows(const TABULAR_VALUES& table);

// A time series (a condition, an inflow, an imposed level) looked up at time t through the
// table's own linear lookup (slot 8). A series of one row has no interval to interpolate on nor
// two rows to extrapolate from: the lookup reports 99999 and leaves `row` as it was (zeros after
// the read, or the value of another time), so that row is held at every time, as beyond the
// ends of a longer series the lookup carries its end rows on. Without extrapolation the lookup's
// answer stands.
void interpolate_series_at_time(TABULAR_VALUES& series, double t);

// A time series looked up at time t that holds its end rows before its first row and past its
// last, never a value its end slopes lead to (a falling demand turned into an inflow, a pattern
// factor below 0): the table's lookup with both ends held, and for a series of one row that row
// at every time (interpolate_series_at_time). Inside its rows, the table's linear lookup.
void interpolate_series_holding_ends(TABULAR_VALUES& series, double t);

// A compressed index pattern: `count` groups, start positions starts(1..count + 1) and the
// indices of group g at indices(starts(g) .. starts(g + 1) - 1).
struct INDEX_PATTERN {
  int32_t count = 0;
  Array1<int32_t> starts;
  Array1<int32_t> indices;
};

void read_index_pattern_file(INDEX_PATTERN& pattern, std::string_view file);
void write_index_pattern_file(const INDEX_PATTERN& pattern, std::string_view file);

}  // namespace nolt
