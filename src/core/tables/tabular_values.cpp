#include "core/tables/tabular_values.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {

namespace {

constexpr double huge_value = std::numeric_limits<double>::max();

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle open_for_reading(const std::string& path) {
  FileHandle f(open_file(path, "r"));
  if (!f) stop("Cannot open the file " + path);
  return f;
}

// The table and pattern writers build the whole text first, then write it in one go.
void write_text_file(const std::string& path, const std::string& text) {
  if (!write_whole_file(path, text)) stop("Cannot open the file " + path);
}

// Free-form reading of a text file, statement by statement as list-directed reads do: every
// read starts on a new line and goes on over as many lines as it needs; what is left of its
// last line is skipped.
class FreeFormReader {
 public:
  FreeFormReader(std::FILE* file, std::string what) : file_(file), what_(std::move(what)) {
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) file_bytes_ = info.st_size;
  }

  // Stops as at the end of the file when `count` values cannot be in it. Written without
  // repeat counts, every value takes at least one byte (a digit, or the comma of a null
  // value), so a count that the file's size does not back would only make work and storage
  // for values that a few "r*value" items fake.
  void require_backed(int64_t count) {
    if (count > file_bytes_) stop("End of file while reading " + what_);
  }

  // Reads up to k values into out[0..k-1]. Returns the number read, fewer than k only at the
  // end of the file (`at_end` is then set). A null value leaves its target as it was and
  // counts as read; with `null_at` given, the position (1-based) of the first one goes there
  // (0 when there is none). A field that is not a number stops the process. A read of no value
  // still takes one line.
  template <class T>
  int64_t read(T* out, int64_t k, bool& at_end, int64_t* null_at = nullptr) {
    at_end = false;
    if (null_at != nullptr) *null_at = 0;
    int64_t got = 0;
    bool first_line = true;
    while (got < k || first_line) {
      if (!read_line(file_, line_)) {
        at_end = true;
        return got;
      }
      first_line = false;
      ListReader r(line_);
      while (got < k) {
        const ListStatus st = r.read(out[got]);
        if (st == ListStatus::end) break;
        if (st == ListStatus::error) stop("Bad number in " + what_ + " : " + line_);
        if (st == ListStatus::null_value && null_at != nullptr && *null_at == 0) *null_at = got + 1;
        ++got;
      }
    }
    return got;
  }

  // One read statement of k values appended to `out`, which grows only with what the file
  // holds; the end of the file stops the process.
  template <class T>
  void read_into(std::vector<T>& out, int64_t k) {
    int64_t got = 0;
    bool first_line = true;
    while (got < k || first_line) {
      if (!read_line(file_, line_)) stop("End of file while reading " + what_);
      first_line = false;
      ListReader r(line_);
      while (got < k) {
        T v{};
        const ListStatus st = r.read(v);
        if (st == ListStatus::end) break;
        if (st == ListStatus::error) stop("Bad number in " + what_ + " : " + line_);
        out.push_back(v);
        ++got;
      }
    }
  }

  // Counts the values of one read statement that goes on to the end of the file, stopping at
  // `limit` values or at the first null value. The end of the file is not an error here.
  int64_t count_values(int64_t limit) {
    // Beyond one value per byte only repeat counts could go on.
    limit = std::min(limit, file_bytes_);
    int64_t counted = 0;
    while (counted < limit && read_line(file_, line_)) {
      ListReader r(line_);
      while (counted < limit) {
        double v = 0.0;
        const ListStatus st = r.read(v);
        if (st == ListStatus::end) break;
        if (st == ListStatus::error) stop("Bad number in " + what_ + " : " + line_);
        // A null value leaves its entry unfilled and ends the count, as the end of the file
        // does; every number read counts, -9999999 as well.
        if (st == ListStatus::null_value) return counted;
        ++counted;
      }
    }
    return counted;
  }

  // Reads exactly k values; the end of the file stops the process.
  template <class T>
  void read_all(T* out, int64_t k) {
    bool at_end = false;
    if (read(out, k, at_end) < k) stop("End of file while reading " + what_);
  }

 private:
  std::FILE* file_;
  std::string what_;
  std::string line_;
  int64_t file_bytes_ = std::numeric_limits<int64_t>::max();  // unknown: no bound
};

}  // namespace

// --- storage -------------------------------------------------------------------------------------

void TABULAR_VALUES::init_tabular_values() {
  row_count = 1;
  column_count = -1;
  row_capacity = 0;
  growth_factor = 2;
  abscissa_column = 1;
  current_row = -1;
  last_abscissa = 0.0;
  min_abscissa = 1e200;
  max_abscissa = -1e200;
  regular_step = false;
  extrapolate = true;
  step = 1.0;
  enabled = true;
  tag = 0;
  name = "XXX";
  user_code = 0;
}

void TABULAR_VALUES::allocate_tabular_values(std::optional<int32_t> rows,
                                             std::optional<int32_t> columns) {
  if (rows) row_count = *rows;
  if (columns) column_count = *columns;
  values.deallocate();
  row.deallocate();
  column_fill.deallocate();
  // A negative count allocates nothing in that dimension.
  values.allocate(std::max(row_count, 0), std::max(column_count, 0));
  row.allocate(std::max(column_count, 0));
  column_fill.allocate(std::max(column_count, 0));
}

void TABULAR_VALUES::clear_tabular_values() {
  values.deallocate();
  column_fill.deallocate();
  values.allocate(std::max(row_count, 0), std::max(column_count, 0));
  column_fill.allocate(std::max(column_count, 0));
}

void free_tabular_values_storage(TABULAR_VALUES& table) {
  table.values.deallocate();
  table.row.deallocate();
  table.column_fill.deallocate();
}

// --- table file ----------------------------------------------------------------------------------

void TABULAR_VALUES::detect_tabular_column_count(std::FILE* unit) {
  FreeFormReader reader(unit, "the table file " + std::string(trim_trailing_blanks(file_name)));
  int32_t n = 0;
  reader.read_all(&n, 1);
  row_count = n;
  // Count the numbers that follow, up to 255 per row; the end of the file, or a null value,
  // ends the count. A number equal to the unfilled mark of a prefilled buffer (-9999999) is
  // counted: it is a value of the file, whose row would otherwise lose its columns. They are
  // only counted, so a row count the file does not hold allocates nothing.
  const int64_t limit = n > 0 ? 255LL * n : 0;
  const int64_t counted = reader.count_values(limit);
  column_count = n > 0 ? static_cast<int32_t>(counted / n) : 0;
  std::rewind(unit);
}

void TABULAR_VALUES::read_tabular_values(int32_t columns_to_read) {
  const std::string path(trim_trailing_blanks(file_name));
  FileHandle file = open_for_reading(path);
  if (column_count == -1) {
    detect_tabular_column_count(file.get());
    // Rows without a whole column have no abscissa to look up.
    if (row_count > 0 && column_count == 0) {
      stop("No column of numbers in the table file " + path);
    }
  }
  const int32_t k = std::max(columns_to_read != -1 ? columns_to_read : column_count, 0);
  FreeFormReader reader(file.get(), "the table file " + path);
  int32_t n = 0;
  reader.read_all(&n, 1);
  // Every row is read before the table is allocated, so that a row count the file does not
  // hold stops with a message instead of allocating for it.
  std::vector<double> rows_read;
  std::vector<double> work(static_cast<size_t>(k), 0.0);
  for (int32_t i = 1; i <= n; ++i) {
    bool at_end = false;
    int64_t blank = 0;
    if (reader.read(work.data(), k, at_end, &blank) < k || (k == 0 && at_end)) {
      stop("End of file while reading the table file " + path + " : " + integer_to_text(i - 1) +
           " of " + integer_to_text(n) + " rows read");
    }
    // A blank field (two commas in a row) is no number: kept, it would be the row before's.
    if (blank > 0) {
      stop("The table file " + path + " gives in row " + integer_to_text(i) + ", column " +
           integer_to_text(static_cast<int32_t>(blank)) + " no value (a blank field)");
    }
    rows_read.insert(rows_read.end(), work.begin(), work.end());
  }
  file.reset();
  row_count = n;
  allocate_tabular_values();
  const int32_t stored = std::min(k, std::max(column_count, 0));
  for (int32_t i = 1; i <= n; ++i) {
    const double* w = rows_read.data() + static_cast<size_t>(i - 1) * static_cast<size_t>(k);
    for (int32_t j = 1; j <= stored; ++j) values(i, j) = w[j - 1];
    if (abscissa_column >= 1 && abscissa_column <= stored) {
      min_abscissa = std::min(min_abscissa, values(i, abscissa_column));
      max_abscissa = std::max(max_abscissa, values(i, abscissa_column));
    }
  }
  if (n > 2) detect_regular_step();
}

void check_tabular_file_rows(const TABULAR_VALUES& table) {
  const std::string file = "The table file " + std::string(trim_trailing_blanks(table.file_name));
  const int32_t n = table.row_count;
  if (n < 0) stop(file + " gives the row count " + integer_to_text(n));
  const int32_t columns = static_cast<int32_t>(
      std::min<int64_t>(std::max(table.column_count, 0), table.values.size(2)));
  if (table.values.size(1) < n) stop(file + " holds fewer rows than its count");
  const int32_t a = table.abscissa_column;
  const bool has_abscissa = a >= 1 && a <= columns;
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = 1; j <= columns; ++j) {
      if (std::isfinite(table.values(i, j))) continue;
      stop(file + " gives in row " + integer_to_text(i) + ", column " + integer_to_text(j) +
           " the value " + format_shortest(table.values(i, j)) + ", which is no finite number");
    }
    if (!has_abscissa || i == 1) continue;
    const double before = table.values(i - 1, a);
    const double here = table.values(i, a);
    if (here < before) {
      stop(file + " gives in row " + integer_to_text(i) + " the abscissa " +
           format_shortest(here) + ", below the abscissa " + format_shortest(before) +
           " of the row before");
    }
    if (n == 2 && here == before) {
      stop(file + " gives both its rows the abscissa " + format_shortest(here) +
           ": a table of two rows needs two abscissas");
    }
  }
}

void TABULAR_VALUES::set_tabular_file(std::string_view file, std::optional<int8_t> columns,
                                      int32_t columns_to_read) {
  file_name = std::string(
      trim_trailing_blanks(file.substr(0, std::min<size_t>(file.size(), fixed_text_length))));
  init_tabular_values();
  if (columns) column_count = *columns;
  read_tabular_values(columns_to_read);
}

void TABULAR_VALUES::write_tabular_values(std::optional<std::string_view> file, int32_t first_row,
                                          std::optional<int32_t> last_row, bool as_text) {
  if (file) file_name = clean_text(*file);
  const int32_t last = last_row.value_or(row_count);
  const std::string path(trim_trailing_blanks(file_name));
  if (first_row <= last && (first_row < 1 || last > row_count || column_count > values.size(2))) {
    stop("Rows " + integer_to_text(first_row) + " to " + integer_to_text(last) +
         " are not in the table written to " + path);
  }
  std::string text = format_integer(static_cast<int64_t>(last) - first_row + 1, 12);
  text += '\n';
  for (int32_t i = first_row; i <= last; ++i) {
    for (int32_t j = 1; j <= column_count; ++j) {
      // 16 characters, 9 significant digits, D exponent; or the 17-digit text in 24.
      text += as_text ? fit_text(double_to_text(values(i, j)), 24)
                      : format_d_exponent(values(i, j), 16, 9);
      text += '\t';
    }
    text += '\n';
  }
  write_text_file(path, text);
}

// --- index pattern files -------------------------------------------------------------------------

void read_index_pattern_file(INDEX_PATTERN& pattern, std::string_view file) {
  const std::string path = clean_text(file);
  FileHandle f = open_for_reading(path);
  FreeFormReader reader(f.get(), "the index pattern file " + path);
  int32_t n = 0;
  reader.read_all(&n, 1);
  if (n < 0) {
    stop("Negative group count " + integer_to_text(n) + " in the index pattern file " + path);
  }
  // Read into work storage first: counts from the file are only trusted once read.
  std::vector<int32_t> starts;
  reader.require_backed(int64_t{n} + 1);
  reader.read_into(starts, int64_t{n} + 1);
  const int64_t m = int64_t{starts.back()} - 1;
  if (m < 0) {
    stop("Bad start positions in the index pattern file " + path + ": the last one is " +
         integer_to_text(starts.back()) + ", below 1");
  }
  reader.require_backed(m);
  std::vector<int32_t> indices;
  reader.read_into(indices, m);
  pattern.count = n;
  pattern.starts.deallocate();
  pattern.indices.deallocate();
  pattern.starts.allocate(int64_t{n} + 1);
  std::copy(starts.begin(), starts.end(), pattern.starts.begin());
  pattern.indices.allocate(m);
  std::copy(indices.begin(), indices.end(), pattern.indices.begin());
}

void write_index_pattern_file(const INDEX_PATTERN& pattern, std::string_view file) {
  const std::string path = clean_text(file);
  std::string text = format_integer(pattern.count, 12) + "\n";
  for (int32_t v : pattern.starts) text += format_integer(v, 12);
  text += "\n";
  for (int32_t v : pattern.indices) text += format_integer(v, 12);
  text += "\n";
  write_text_file(path, text);
}

// --- rows ----------------------------------------------------------------------------------------

void TABULAR_VALUES::resize_tabular_rows(int32_t n) {
  const int32_t columns = std::max(column_count, 0);
  Array2<double> fresh(std::max(n, 0), columns);  // rows beyond the old ones are zero
  const int64_t keep = std::min<int64_t>(std::max(n, 0), values.size(1));
  const int64_t cols = std::min<int64_t>(columns, values.size(2));
  for (int64_t j = 1; j <= cols; ++j) {
    for (int64_t i = 1; i <= keep; ++i) fresh(i, j) = values(i, j);
  }
  values = std::move(fresh);
  row_count = n;
}

void TABULAR_VALUES::sort_tabular_values() {
  if (row_count < 1 || abscissa_column < 1 || abscissa_column > values.size(2)) return;
  // The leading dimension is that of the storage, which may hold more rows than row_count
  // while appending; only rows 1..row_count move.
  quicksort_rows_by_column(1, row_count, values.data(), static_cast<int32_t>(values.size(1)),
                           static_cast<int32_t>(values.size(2)), abscissa_column);
  min_abscissa = values(1, abscissa_column);
  max_abscissa = values(row_count, abscissa_column);
}

void TABULAR_VALUES::select_tabular_abscissa_column(int32_t column,
                                                    std::optional<bool> detect_step) {
  abscissa_column = column;
  if (row_count >= 1 && column >= 1 && column <= values.size(2)) {
    min_abscissa = values(1, column);
    max_abscissa = values(row_count, column);
  }
  if (detect_step ? *detect_step : regular_step) detect_regular_step();
}

void TABULAR_VALUES::append_value_to_tabular_column(double value, int32_t column) {
  if (row_capacity == 0) {
    allocate_tabular_values();
    row_capacity = row_count;
  } else if (column >= 1 && column <= column_fill.size() && column_fill(column) == row_capacity) {
    row_capacity *= 1 + growth_factor;
  }
  if (column < 1 || column > column_fill.size()) return;  // no such column
  // A capacity that did not grow (a growth factor of 0 before init) still gets the row the
  // value needs.
  row_capacity = std::max(row_capacity, column_fill(column) + 1);
  if (values.size(1) < row_capacity) {
    Array2<double> fresh(row_capacity, std::max(column_count, 0));
    for (int64_t j = 1; j <= std::min<int64_t>(values.size(2), fresh.size(2)); ++j) {
      for (int64_t i = 1; i <= values.size(1); ++i) fresh(i, j) = values(i, j);
    }
    values = std::move(fresh);
  }
  column_fill(column) += 1;
  values(column_fill(column), column) = value;
  row_count = std::max(row_count, column_fill(column));
}

void TABULAR_VALUES::add_tabular_values(const TABULAR_VALUES& other_table) {
  if (other_table.column_count != column_count) {
    write_list() << "The table cannot be added because they do not have the same number of "
                    "columns";
    return;
  }
  const TABULAR_VALUES other = other_table;  // the other table may be this one
  const int32_t columns = std::max(column_count, 0);
  const int32_t n2 = std::max(other.row_count, 0);
  if (row_count <= 0) {
    allocate_tabular_values(other.row_count, other.column_count);
    for (int32_t j = 1; j <= columns; ++j) {
      for (int32_t i = 1; i <= n2; ++i) values(i, j) = other.values(i, j);
    }
    return;
  }
  const int32_t n1 = row_count;
  Array2<double> fresh(int64_t{n1} + n2, columns);
  for (int32_t j = 1; j <= columns; ++j) {
    for (int32_t i = 1; i <= n1; ++i) fresh(i, j) = values(i, j);
    for (int32_t i = 1; i <= n2; ++i) fresh(n1 + i, j) = other.values(i, j);
  }
  values = std::move(fresh);
  row_count = n1 + n2;
}

void TABULAR_VALUES::detect_regular_step() {
  if (row_count < 2) return;  // no difference to measure
  double lo = huge_value;
  double hi = -huge_value;
  bool all_numbers = true;  // a difference that is no number is no equal step
  for (int32_t i = 1; i < row_count; ++i) {
    const double d = x_at(i + 1) - x_at(i);
    all_numbers = all_numbers && std::isfinite(d);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  if (all_numbers && hi - lo < 1e-8) {
    // A step of 0 would send every lookup to inf or NaN.
    if (hi == 0.0 && lo == 0.0) {
      stop("All abscissas are equal to " + format_shortest(x_at(1)) + " in the table " +
           (file_name.empty() ? name : "file " + file_name));
    }
    regular_step = true;
    step = x_at(2) - x_at(1);
  } else {
    regular_step = false;
  }
}

void TABULAR_VALUES::copy_tabular_values(const TABULAR_VALUES& source) {
  if (&source == this) return;
  row_count = source.row_count;
  column_count = source.column_count;
  row_capacity = source.row_capacity;
  growth_factor = source.growth_factor;
  abscissa_column = source.abscissa_column;
  current_row = source.current_row;
  last_abscissa = source.last_abscissa;
  min_abscissa = source.min_abscissa;
  max_abscissa = source.max_abscissa;
  regular_step = source.regular_step;
  extrapolate = source.extrapolate;
  range_status = source.range_status;
  step = source.step;
  enabled = source.enabled;
  tag = source.tag;
  name = source.name;
  interpolation_mode = source.interpolation_mode;
  series_group = source.series_group;
  negative_values_absent = source.negative_values_absent;
  modulation_factor = source.modulation_factor;
  // An unallocated source array frees this table's array.
  column_fill = source.column_fill;
  values = source.values;
  row = source.row;
}

void TABULAR_VALUES::modulate_tabular_column(int8_t target, int8_t reference) {
  if (modulation_factor == nullptr) return;  // no factor to modulate with
  const double f = *modulation_factor;
  if (f == 0.0) return;
  if (target < 1 || target > row.size() || reference < 1 || reference > row.size() ||
      reference > values.size(2)) {
    return;
  }
  double m = -huge_value;
  for (int64_t i = 1; i <= values.size(1); ++i) m = std::max(m, values(i, reference));
  row(target) = row(target) * (1.0 + f * row(reference) / m);
}

// --- lookups -------------------------------------------------------------------------------------

void TABULAR_VALUES::ensure_row() {
  if (row.size() != std::max(column_count, 0) || row.lbound() != 1) {
    row.allocate(std::max(column_count, 0));
  }
}

void TABULAR_VALUES::set_row_from(int32_t i) {
  const int32_t columns = std::max(column_count, 0);
  for (int32_t k = 1; k <= columns; ++k) row(k) = values(i, k);
}

namespace {

// The weight of the upper row of an interval (a, b) at x. Two rows of one abscissa are a step
// of the values, which the search may stop on when x is that abscissa: the lower row's values
// are taken, as the search coming from below the step gives them.
double interval_weight(double x, double a, double b) {
  const double width = b - a;
  return width == 0.0 ? 0.0 : (x - a) / width;
}

}  // namespace

void TABULAR_VALUES::set_row_between(int32_t lo, int32_t hi, double t) {
  const int32_t columns = std::max(column_count, 0);
  for (int32_t k = 1; k <= columns; ++k) row(k) = (1.0 - t) * values(lo, k) + t * values(hi, k);
}

namespace {

// The first row in lo + 1 .. hi whose abscissa is `high`, given that row lo is not and row hi
// is (0 and n + 1 stand for before the first row and past the last), `high` being false and
// then true along the rows of `column` (row i at column[i - 1]). Each step splits what is left
// in eight parts: the seven rows between them are read at once, so a step waits for one read
// from memory where halving would wait for three, and their outcomes (a coin toss for a random
// abscissa) are counted without branches. A wide bracket is split as part of the whole table,
// whose first steps read the same rows on every search and so find them in cache; rows outside
// the bracket take their known side.
template <class High>
int32_t first_high_row(const double* column, int32_t n, int32_t lo, int32_t hi, const High& high) {
  const auto is_high = [&](int32_t row) {
    return (row >= hi) | ((row > lo) & high(column[row - 1]));
  };
  int32_t a = lo;  // a is not high, b is
  int32_t b = hi;
  if (static_cast<int64_t>(hi) - lo > 64) {
    a = 0;
    b = n + 1;
  }
  while (b - a > 8) {
    const int32_t part = (b - a) / 8;
    int32_t low = 0;
    for (int32_t k = 1; k <= 7; ++k) low += !is_high(a + k * part);
    const int32_t last_low = a + low * part;
    b = low == 7 ? b : last_low + part;
    a = last_low;
  }
  int32_t low = 0;
  for (int32_t row = a + 1; row < b; ++row) low += !is_high(row);
  return a + low + 1;
}

// Rows at distances 0, 1, 3 and 7 from `from`, going `dir` (+1 or -1) but not past `last`: the
// short moves of a time loop cost what the row-by-row walk costs. Narrows lo .. hi (as for
// first_high_row) to the first probe that changes side and the probe before it.
template <class High>
void probe_near(const double* column, int32_t from, int32_t dir, int32_t last, int32_t& lo,
                int32_t& hi, const High& high) {
  for (const int32_t d : {0, 1, 3, 7}) {
    const int32_t row = from + dir * d;
    if ((row - last) * dir > 0) return;
    if (high(column[row - 1]) == (dir > 0)) {
      (dir > 0 ? hi : lo) = row;
      return;
    }
    (dir > 0 ? lo : hi) = row;
  }
}

}  // namespace

// The row the row-by-row walk from current_row stops at, found by probes at doubling distances
// from it, then by splitting the bracket they leave; the two agree on every table whose
// abscissas do not decrease (x may be NaN).
int32_t TABULAR_VALUES::find_interval(double x) const {
  const int32_t n = row_count;
  const int32_t r = current_row;
  if (n < 1) return 1;
  const double* const column = &values(1, abscissa_column);
  int32_t h = 1;  // the row that closes the interval
  if (r >= 1 && r <= n && x <= x_at(r)) {
    // Down from the row below r to the first row whose abscissa does not exceed x (row 1 when
    // none does): the row after it is the first above x among rows 1 .. from, or from + 1.
    const auto above = [x](double a) { return x < a; };
    const int32_t from = std::max(r - 1, 1);
    int32_t lo = 0;
    int32_t hi = from + 1;
    probe_near(column, from, -1, 1, lo, hi, above);
    h = first_high_row(column, n, lo, hi, above);
  } else if (r >= 1 && r <= n) {
    // Up from the row above r to the first row whose abscissa reaches x; none (x beyond the
    // table, or NaN) gives the last interval.
    const auto reaches = [x](double a) { return x <= a; };
    int32_t lo = r;
    int32_t hi = n + 1;
    probe_near(column, r + 1, 1, n, lo, hi, reaches);
    h = first_high_row(column, n, lo, hi, reaches);
  } else {
    // No previous interval: up from row 2 to the first row whose abscissa is not below x, the
    // last row closing the last interval.
    const auto not_below = [x](double a) { return !(a < x); };
    int32_t lo = 1;
    int32_t hi = n;
    probe_near(column, 2, 1, n - 1, lo, hi, not_below);
    h = first_high_row(column, n, lo, hi, not_below);
  }
  return std::clamp(h - 1, 1, std::max(n - 1, 1));
}

void TABULAR_VALUES::finish_lookup(int32_t new_row) {
  if (current_row != -1 && std::abs(new_row - current_row) > 1) {
    range_status = tabular_rows_skipped;
  }
  current_row = new_row;
}

void TABULAR_VALUES::extrapolate_below(double x, bool hold_first) {
  if (hold_first) {
    set_row_from(1);
    row(abscissa_column) = x;
  } else {
    const int32_t columns = std::max(column_count, 0);
    const double d = regular_step ? step : x_at(2) - x_at(1);
    if (d == 0.0) {
      // The first two rows are a step of the values at one abscissa: there is no slope to
      // carry on, and the values before the step hold.
      set_row_from(1);
      row(abscissa_column) = x;
    } else {
      for (int32_t k = 1; k <= columns; ++k) {
        row(k) = values(1, k) + (values(2, k) - values(1, k)) * (x - min_abscissa) / d;
      }
    }
  }
  finish_lookup(1);
}

void TABULAR_VALUES::interpolate_tabular_values(double x, bool hold_first, bool hold_last) {
  if (!enabled) return;
  last_abscissa = x;
  const int32_t n = row_count;
  ensure_row();
  bool below = false;
  if (regular_step) {
    const int32_t r = time_to_row_index(x, min_abscissa, step);
    if (r >= 1 && r < n) {
      range_status = tabular_inside;
      set_row_between(r, r + 1, (x - x_at(r)) / step);
      finish_lookup(r);
      return;
    }
    below = r < 1;
  } else if (x >= min_abscissa && x <= max_abscissa && n >= 1) {
    range_status = tabular_inside;
    if (n == 1) {
      set_row_from(1);  // a single row: the search has no interval
      finish_lookup(1);
      return;
    }
    const int32_t lo = find_interval(x);
    set_row_between(lo, lo + 1, interval_weight(x, x_at(lo), x_at(lo + 1)));
    finish_lookup(lo);
    return;
  } else {
    below = x < min_abscissa;
  }
  // Beyond the table.
  if (!extrapolate || n < 2) {
    range_status = tabular_out_of_range;
    return;
  }
  if (below) {
    extrapolate_below(x, hold_first);
  } else {
    const int32_t columns = std::max(column_count, 0);
    const double d = regular_step ? step : x_at(n) - x_at(n - 1);
    // The last two rows at one abscissa are a step of the values with no slope after it.
    if (hold_last || d == 0.0) {
      set_row_from(n);
      row(abscissa_column) = x;
    } else {
      for (int32_t k = 1; k <= columns; ++k) {
        row(k) = values(n, k) + (values(n, k) - values(n - 1, k)) * (x - max_abscissa) / d;
      }
    }
    finish_lookup(n);
  }
}

void interpolate_series_at_time(TABULAR_VALUES& series, double t) {
  const int32_t status = series.range_status;
  series.interpolate_tabular_values(t);
  if (!series.enabled || !series.extrapolate || series.row_count != 1 ||
      series.range_status != tabular_out_of_range || !series.values.is_allocated() ||
      series.values.size(1) < 1) {
    return;
  }
  const int32_t columns = static_cast<int32_t>(
      std::min<int64_t>(std::max(series.column_count, 0), series.values.size(2)));
  if (series.row.size() < columns) return;
  for (int32_t k = 1; k <= columns; ++k) series.row(k) = series.values(1, k);
  if (series.abscissa_column >= 1 && series.abscissa_column <= columns)
    series.row(series.abscissa_column) = t;
  series.range_status = status;  // a held end row leaves the status as it was
  series.current_row = 1;
}

void interpolate_series_holding_ends(TABULAR_VALUES& series, double t) {
  if (series.row_count >= 2) {
    series.interpolate_tabular_values(t, true, true);
  } else {
    interpolate_series_at_time(series, t);
  }
}

void TABULAR_VALUES::interpolate_tabular_values_cumulative(double x, bool hold_first,
                                                           bool hold_last) {
  if (!enabled) return;
  last_abscissa = x;
  const int32_t n = row_count;
  ensure_row();
  // Columns 1 to 4 are linked; with another abscissa column, or fewer columns, the in-range
  // and extrapolated-above cases leave `row` as it is.
  const int32_t mode = column_count >= 4 ? abscissa_column : 0;
  bool inside = false;
  bool below = false;
  int32_t lo = 1;
  double t = 0.0;
  if (regular_step) {
    const int32_t r = time_to_row_index(x, min_abscissa, step);
    if (r >= 1 && r < n) {
      inside = true;
      lo = r;
      t = (x - x_at(r)) / step;
    } else {
      below = r < 1;
    }
  } else if (x >= min_abscissa && x <= max_abscissa && n >= 2) {
    inside = true;
    lo = find_interval(x);
    t = interval_weight(x, x_at(lo), x_at(lo + 1));
  } else {
    below = x < min_abscissa;
  }
  if (inside) {
    range_status = tabular_inside;
    if (mode == 1) {
      set_row_between(lo, lo + 1, t);
      // Trapezoid integral of column 4 from row lo: exact for a linear column 4.
      row(2) = values(lo, 2) + (x - x_at(lo)) * (values(lo, 4) + row(4)) / 2.0;
    } else if (mode == 2) {
      const double p = values(lo, 4);
      const double q = values(lo + 1, 4);
      const double a = values(lo, 1);
      const double b = values(lo + 1, 1);
      const double u = values(lo, 2);
      if (q - p != 0.0) {
        // Column 4 linear in column 1: the integral is quadratic, solved for the distance.
        const double s = (q - p) / (b - a);
        const double dz = (std::sqrt(p * p + 2.0 * s * (x - u)) - p) / s;
        set_row_between(lo, lo + 1, dz / (b - a));
        row(2) = x;
      } else {
        set_row_between(lo, lo + 1, (x - u) / (values(lo + 1, 2) - u));
      }
    }
    finish_lookup(lo);
    return;
  }
  if (!extrapolate || n < 2) {
    range_status = tabular_out_of_range;
    return;
  }
  if (below) {
    extrapolate_below(x, hold_first);
    return;
  }
  if (hold_last) {
    set_row_from(n);
    row(abscissa_column) = x;
  } else if (mode == 1) {
    set_row_from(n);
    row(1) = x;
    const double d = x - max_abscissa;
    row(2) = row(2) + row(4) * d;
    row(3) = row(3) + 2.0 * d;  // the section's perimeter grows by two walls
  } else if (mode == 2) {
    set_row_from(n);
    row(2) = x;
    const double d = (x - max_abscissa) / row(4);
    row(1) = row(1) + d;
    row(3) = row(3) + 2.0 * d;
  }
  finish_lookup(n);
}

void TABULAR_VALUES::interpolate_tabular_values_quadratic(double x) {
  if (!enabled) return;
  const int32_t n = row_count;
  ensure_row();
  const int32_t columns = std::max(column_count, 0);
  if (n < 1) return;  // nothing to interpolate from
  // Lagrange polynomial through rows i0..i0 + m - 1 (m <= 3) at x.
  auto lagrange = [&](int32_t i0, int32_t m) {
    for (int32_t k = 1; k <= columns; ++k) {
      double sum = 0.0;
      for (int32_t i = i0; i < i0 + m; ++i) {
        double w = 1.0;
        for (int32_t j = i0; j < i0 + m; ++j) {
          if (j != i) w *= (x - x_at(j)) / (x_at(i) - x_at(j));
        }
        sum += values(i, k) * w;
      }
      row(k) = sum;
    }
  };
  if (x < min_abscissa) {
    row.fill(0.0);
    if (columns >= 1) row(1) = x;
    current_row = 1;
    return;
  }
  if (x > max_abscissa) {
    const int32_t m = std::min(n, 3);
    lagrange(n - m + 1, m);
    current_row = 1;
    return;
  }
  if (n == 1) {
    set_row_from(1);
    current_row = 1;
    return;
  }
  const int32_t lo = find_interval(x);
  if (x_at(lo) == x) {
    set_row_from(lo);
  } else if (x_at(lo + 1) == x) {
    set_row_from(lo + 1);
  } else {
    int32_t first = lo % 2 == 0 ? lo - 1 : lo;
    // The last interval of an even row count has no third row after it: use rows n-2..n.
    if (first + 2 > n) first = n - 2;
    const int32_t m = std::min(n, 3);
    lagrange(std::max(first, 1), m);
  }
  current_row = lo;
}

void TABULAR_VALUES::average_tabular_values_over_window(double x, std::optional<double> offset,
                                                        std::optional<double> half_width) {
  if (!enabled) return;
  if (offset) {
    window_offset = *offset;
  } else if (library_variant() != LibraryVariant::nolt_dll) {
    window_offset = 0.0;
  }
  last_abscissa = x;
  const int32_t n = row_count;
  ensure_row();
  double xe = x;
  bool below = false;
  bool above = false;
  int32_t r = 1;
  if (regular_step) {
    xe = x + window_offset * step;
    below = xe < min_abscissa;
    above = !below && xe >= max_abscissa + window_offset * step;
    // At least row 1: a NaN abscissa or a decreasing step gives no row of its own.
    if (!below && !above) r = std::max(time_to_row_index(xe, min_abscissa, step), 1);
  } else {
    // The window centre of an irregular table is the abscissa itself.
    below = x < min_abscissa;
    above = !below && x > max_abscissa;
    if (!below && !above && n >= 2) {
      const int32_t lo = find_interval(x);
      r = window_offset > 0.5 ? std::min(lo + 1, n - 1) : lo;
    }
  }
  if (below || above || n < 1) {
    // A table of one row holds that row on both sides; one without rows has nothing to hold.
    if (!extrapolate || n < 1) {
      range_status = tabular_out_of_range;
      return;
    }
    const int32_t end_row = below ? 1 : n;
    set_row_from(end_row);
    row(abscissa_column) = x;
    finish_lookup(end_row);
    return;
  }
  range_status = tabular_inside;
  if (r >= n) {
    // The offset carried the centre to the last row: its value holds.
    r = n;
    set_row_from(n);
  } else if (!half_width) {
    set_row_from(r);
  } else {
    const double a = *half_width;
    const int32_t columns = std::max(column_count, 0);
    auto blend = [&](int32_t other, double w) {
      for (int32_t k = 1; k <= columns; ++k) {
        const double here = values(r, k);
        const double there = values(other, k);
        if (negative_values_absent && k != abscissa_column && (here >= 0.0) != (there >= 0.0)) {
          // Only one of the two rows holds a datum: the window's mean over its data.
          row(k) = here >= 0.0 ? here : there;
          continue;
        }
        row(k) = (1.0 - w) * here + w * there;
      }
    };
    if (x_at(r + 1) - xe >= a && xe - x_at(r) >= a) {
      set_row_from(r);
    } else if (x_at(r + 1) - xe >= a) {
      blend(std::max(r - 1, 1), (x_at(r) + a - xe) / (2.0 * a));
    } else {
      const int32_t next = std::min(r + 1, n);
      blend(next, (xe + a - x_at(next)) / (2.0 * a));
    }
  }
  row(abscissa_column) = x;
  finish_lookup(r);
}

Array1<double> TABULAR_VALUES::integrate_tabular_values() const {
  const int32_t columns = std::max(column_count, 0);
  Array1<double> result(columns);
  for (int32_t i = 1; i < row_count; ++i) {
    const double dx = x_at(i + 1) - x_at(i);
    for (int32_t k = 1; k <= columns; ++k) {
      result(k) += dx * (values(i, k) + values(i + 1, k)) / 2.0;
    }
  }
  return result;
}

double TABULAR_VALUES::get_tabular_slope(int8_t column) const {
  const int32_t n = row_count;
  const int32_t j = column;
  if (n < 2 || j < 1 || j > values.size(2)) return 0.0;
  int32_t r = current_row;
  if (r < 1) return 0.0;  // no lookup yet
  if (r >= n) r = n - 1;  // the last interval
  return (values(r + 1, j) - values(r, j)) / (x_at(r + 1) - x_at(r));
}

void TABULAR_VALUES::resample_tabular_at_regular_step(int32_t n, int32_t abscissa, double h) {
  const int32_t columns = std::max(column_count, 0);
  Array2<double> work(std::max(n, 0), columns);
  for (int32_t k = 1; k <= columns; ++k) {
    for (int32_t i = 1; i <= n; ++i) {
      if (k == abscissa) {
        work(i, k) = i * h;
      } else {
        interpolate_tabular_values(i * h);
        work(i, k) = row.size() >= k ? row(k) : 0.0;
      }
    }
  }
  resize_tabular_rows(n);
  values = std::move(work);
}

// --- building from another table -----------------------------------------------------------------

void TABULAR_VALUES::build_tabular_from_other(TABULAR_VALUES& source, int32_t b, double s,
                                              int32_t fill, int32_t shape,
                                              std::optional<double> grid_end) {
  init_tabular_values();
  const int32_t ns = std::max(source.row_count, 0);
  const int32_t nc = source.column_count;
  const bool has_column_b = b >= 1 && b <= source.values.size(2) && ns <= source.values.size(1);
  // A step that is not positive puts every row at one instant (or asks for rows without end).
  const auto require_step = [&](bool too_many_rows) {
    if (!(s > 0.0) || !std::isfinite(s) || too_many_rows) {
      stop("The table " + source.name + " cannot be rebuilt on a regular grid of step " +
           double_to_text(s));
    }
  };
  if (shape == 1) {
    allocate_tabular_values(source.row_count, nc);
  } else if (shape == 2) {
    require_step(false);
    double m = -huge_value;
    if (has_column_b) {
      for (int32_t i = 1; i <= ns; ++i) m = std::max(m, source.values(i, b));
    }
    if (grid_end) m = std::max(*grid_end, m);
    // M / s rounded up; a grid that ends before 0 has no row.
    const double q = m / s;
    require_step(!(q < 2147483646.0));
    const int32_t rows = detail::truncate_int32(q) + (m - s * std::floor(q) > 0.0 ? 1 : 0);
    allocate_tabular_values(std::max(rows, 0), nc);
  }
  if (fill != 1) return;
  if ((shape != 1 && shape != 2) || !has_column_b) return;  // nothing to fill
  require_step(false);

  // Sort the source by its abscissa: each other column rides on a copy of column b, then
  // column b itself is sorted.
  Array1<double> keys(ns);
  for (int32_t j = 1; j <= nc && ns >= 1; ++j) {
    if (j == b) continue;
    for (int32_t i = 1; i <= ns; ++i) keys(i) = source.values(i, b);
    quicksort_doubles_with_doubles(1, ns, keys.data(), &source.values(1, j), ns, ns);
  }
  if (ns >= 1) quicksort_doubles(1, ns, &source.values(1, b), ns);

  // Work records: nearest grid index (held as a single real), distance to it, source row.
  Array1<double> grid(ns), distance(ns), source_row(ns);
  for (int32_t i = 1; i <= ns; ++i) {
    const double t = source.values(i, b);
    const double q = std::floor(t / s);
    const double r = t - q * s;
    // The instant at or below t, from which r is measured: t / s truncated toward 0 would name
    // the instant above it for times before 0 (from 0 on the two agree).
    const double k = q;
    if (r <= s / 2.0) {  // half a step past an instant goes down
      grid(i) = static_cast<double>(static_cast<float>(k));
      distance(i) = r;
    } else {
      grid(i) = static_cast<double>(static_cast<float>(k + 1.0));
      distance(i) = s - r;
    }
    source_row(i) = i;
  }
  values.fill(0.0);

  const int32_t n = row_count;
  int32_t group = 0;
  int32_t next_first_row = 1;
  int32_t g0 = 1;
  while (g0 <= ns) {
    // Consecutive records of one grid index; the last record is always a group of its own.
    int32_t g1 = g0;
    if (g0 < ns) {
      while (g1 + 1 < ns && grid(g1 + 1) == grid(g0)) ++g1;
    }
    if (g1 > g0) {
      quicksort_doubles_with_two_longs(g0, g1, distance.data(), grid.data(), source_row.data(), ns,
                                       ns, ns);
    }
    const int32_t nearest = static_cast<int32_t>(source_row(g0));
    const double k = grid(g0);
    ++group;
    if (shape == 1) {
      if (group <= n) {
        for (int32_t j = 1; j <= nc; ++j) {
          values(group, j) = j == b ? k : source.values(nearest, j);
        }
      }
    } else {
      const bool last_group = g1 == ns;
      const int32_t last_row = last_group ? n : std::min(detail::truncate_int32(k), n);
      for (int32_t r = std::max(next_first_row, 1); r <= last_row; ++r) {
        for (int32_t j = 1; j <= nc; ++j) {
          // The abscissa of a filled row is its grid instant.
          values(r, j) = j == b ? r * s : source.values(nearest, j);
        }
      }
      next_first_row = detail::truncate_int32(k) + 1;
    }
    g0 = g1 + 1;
  }
}

}  // namespace nolt
