#include "numerics/plotting/gnuplot_utilities.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/text/text.hpp"

namespace nolt {

std::string gpf_exponent_letter(std::string number) {
  // A three-digit exponent comes without its letter ("1.0000000000000001+300"), which gnuplot
  // reads as 1.0000000000000001 followed by noise: the letter is put back.
  const size_t sign = number.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && number.find('E') == std::string::npos &&
      std::isdigit(static_cast<unsigned char>(number[sign - 1]))) {
    number.insert(sign, 1, 'E');
  }
  return number;
}

std::string gpf_free_double(double value) {
  return gpf_exponent_letter(format_scientific_17(value));
}

std::string gpf_free_integer(int64_t value) {
  return std::string(trim_leading_blanks(format_integer(value, 22)));
}

namespace {

void write_point(std::ostream& file, double x, double y) {
  file << gpf_free_double(x) << ' ' << gpf_free_double(y) << '\n';
}

}  // namespace

void GPF_VECTOR::write_gpf_vector_data(std::ostream& file) const {
  // The two arrays have one length as allocate_gpf_vector makes them; a shorter y is never
  // read beyond its end.
  const int64_t n = std::min(x_values.size(), y_values.size());
  for (int64_t i = 1; i <= n; ++i) {
    // A NaN ordinate equals no marker and is written.
    if (y_values(i) == missing_value) continue;
    write_point(file, x_values(i), y_values(i));
  }
  file << "e\n";
}

void GPF_VECTOR::allocate_gpf_vector(int32_t n) {
  if (x_values.is_allocated() && x_values.size() == n) return;
  const int64_t count = std::max<int32_t>(n, 0);
  x_values.allocate(count);
  y_values.allocate(count);
}

void free_gpf_vector(GPF_VECTOR& vector) {
  vector.x_values.deallocate();
  vector.y_values.deallocate();
}

void write_series_data(std::ostream& file, int32_t n, const Array1<double>& x,
                       const Array1<double>& y) {
  const int64_t last = std::min<int64_t>({n, x.size(), y.size()});
  for (int64_t i = 1; i <= last; ++i) {
    if (y(i) == gpf_series_missing_value) continue;
    write_point(file, x(i), y(i));
  }
  file << "e\n";
}

Array1<double> linspace(double first, double last, int32_t count) {
  Array1<double> result;
  if (count <= 0) return result;
  try {
    result.allocate(count);
  } catch (const std::exception&) {
    write_list() << "Fatal Error, Allocation failed in linspace function";
    return Array1<double>();
  }
  if (count == 1) {
    // The step of a single value is undefined; the one value is the first.
    result(1) = first;
    return result;
  }
  const double step = (last - first) / (count - 1);
  for (int32_t k = 1; k <= count; ++k) result(k) = first + (k - 1) * step;
  return result;
}

namespace {

struct GridAxis {
  bool valid = false;
  double start = 0.0;
  double step = 0.0;
  int64_t count = 0;
};

// (start, stop): 25 points; (start, stop, step): int((stop - start) / step) + 1 points.
GridAxis grid_axis(const Array1<double>& v) {
  GridAxis a;
  const int64_t lo = v.lbound();
  if (v.size() == 2) {
    a.valid = true;
    a.start = v(lo);
    a.count = 25;
    a.step = (v(lo + 1) - v(lo)) / 24.0;
  } else if (v.size() == 3) {
    a.valid = true;
    a.start = v(lo);
    a.step = v(lo + 2);
    const double q = (v(lo + 1) - v(lo)) / a.step;
    // A zero step or an infinite quotient gives no points rather than an undefined count.
    if (!std::isfinite(q)) {
      a.count = 0;
    } else if (q >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
      a.count = std::numeric_limits<int64_t>::max();
    } else if (q <= -1.0) {
      a.count = 0;  // a step against the range: no points, and no quotient past 64 bits cast
    } else {
      a.count = static_cast<int64_t>(std::trunc(q)) + 1;
    }
  }
  return a;
}

}  // namespace

void meshgrid(Array2<double>& X, Array2<double>& Y, const Array1<double>& x,
              const Array1<double>* y, int32_t* status) {
  X.deallocate();
  Y.deallocate();
  if (status) *status = 0;

  const GridAxis ax = grid_axis(x);
  if (!ax.valid) {
    write_list() << "wrong x vector to meshgrid";
    // A wrong y vector is reported as well, so that one call names every fault of its input.
    if (y && !grid_axis(*y).valid) write_list() << "wrong y vector to meshgrid";
    // Without a column count there is no grid: both matrices stay without elements.
    return;
  }
  GridAxis ay = ax;
  if (y) {
    ay = grid_axis(*y);
    if (!ay.valid) {
      write_list() << "wrong y vector to meshgrid";
      ay.count = 0;
      ay.step = 0.0;
      ay.start = 0.0;
    }
  }
  const int64_t nx = ax.count;
  const int64_t ny = ay.count;
  const bool too_large = nx > std::numeric_limits<int32_t>::max() ||
                         ny > std::numeric_limits<int32_t>::max() ||
                         (nx > 0 && ny > std::numeric_limits<int64_t>::max() / 16 / nx);
  bool failed = too_large;
  if (!failed) {
    try {
      X.allocate(ny, nx);
      Y.allocate(ny, nx);
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) {
    X.deallocate();
    Y.deallocate();
    write_list() << "allocataion erro in meshgrid";
    if (status) *status = 1;
    return;
  }
  for (int64_t j = 1; j <= nx; ++j) {
    for (int64_t i = 1; i <= ny; ++i) {
      X(i, j) = ax.start + static_cast<double>(j - 1) * ax.step;
      Y(i, j) = ay.start + static_cast<double>(i - 1) * ay.step;
    }
  }
}

std::string to_lower_text(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string gpf_fitted(std::string_view text, size_t width) {
  return std::string(trim_trailing_blanks(text.substr(0, std::min(text.size(), width))));
}

std::string gpf_script_stem(std::string_view script_name) {
  const size_t pos = script_name.find(".plt");
  return (pos == std::string_view::npos || pos == 0) ? std::string()
                                                     : std::string(script_name.substr(0, pos));
}

void split_at_semicolon(std::string_view text, std::ostream& file) {
  if (text.find(';') == std::string_view::npos) {
    file << text << '\n';
    return;
  }
  const std::string body(trim_trailing_blanks(text));
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find(';', start);
    if (end == std::string_view::npos) end = body.size();
    if (end > start) file << body.substr(start, end - start) << '\n';
    start = end + 1;
  }
}

bool has_title_keyword(std::string_view style) {
  const std::string lower = to_lower_text(style);
  if (lower.find("title") != std::string::npos) return true;
  return (" " + lower).find(" t ") != std::string::npos;
}

bool check_equal_lengths(int32_t a, int32_t b) {
  if (a == b) return true;
  write_line(" gpf - Fatal error!\r The length of x, and y vectors must be equal.");
  return false;
}

}  // namespace nolt
