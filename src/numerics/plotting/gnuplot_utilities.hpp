#pragma once
// Plot series and the small routines that every gnuplot plot shares: inline data blocks,
// evenly spaced values, rectangular grids and the text tests of the plot commands.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// Width of the style text of a series (longer styles keep their leading characters).
inline constexpr size_t gpf_vector_style_width = 512;

// Ordinate that write_series_data and plot_vectors leave out.
inline constexpr double gpf_series_missing_value = -99999.0;

// One plot series: its points, its gnuplot style (and title) and its own missing-value marker.
class GPF_VECTOR {
 public:
  Array1<double> x_values;
  Array1<double> y_values;
  std::string style;  // without trailing blanks; at most 512 characters
  // Positive 99999.0 by default, unlike the -99999.0 of write_series_data.
  double missing_value = 99999.0;

  // Writes the points (skipping ordinates equal to missing_value) and the closing "e" line.
  void write_gpf_vector_data(std::ostream& file) const;
  // Gives both arrays n elements (values not set), unless x_values has n elements already.
  void allocate_gpf_vector(int32_t n);
};

// Releases both arrays of the vector.
void free_gpf_vector(GPF_VECTOR& vector);

// Writes points 1..n of (x, y), skipping an ordinate of exactly -99999.0, then "e".
void write_series_data(std::ostream& file, int32_t n, const Array1<double>& x,
                       const Array1<double>& y);

// count values evenly spaced from first to last (100 by default; none when count <= 0).
Array1<double> linspace(double first, double last, int32_t count = 100);

// Grid matrices of ny rows and nx columns: each row of X holds the x values, each column of Y
// the y values (the x values again when no y vector is given). A vector holds (start, stop),
// giving 25 points, or (start, stop, step).
void meshgrid(Array2<double>& X, Array2<double>& Y, const Array1<double>& x,
              const Array1<double>* y = nullptr, int32_t* status = nullptr);

// The letters A-Z in lower case; every other byte unchanged.
std::string to_lower_text(std::string_view text);

// Writes the non-empty pieces between semicolons as lines (the whole text when it has none).
void split_at_semicolon(std::string_view text, std::ostream& file);

// True when the style holds "title" (any case) or the abbreviation t between blanks.
bool has_title_keyword(std::string_view style);

// True when a == b; otherwise prints the length error line and answers false.
bool check_equal_lengths(int32_t a, int32_t b);

// The texts of the plot object cut to a field width (keeping the leading characters) without
// trailing blanks; the script name before its ".plt" (empty when it has none or begins with
// it).
std::string gpf_fitted(std::string_view text, size_t width);
std::string gpf_script_stem(std::string_view script_name);

// Free numeric form of the data lines: full-precision exponent notation, the letter E kept
// before a three-digit exponent.
std::string gpf_free_double(double value);
// The number with the letter E put back before a three-digit exponent that lacks it.
std::string gpf_exponent_letter(std::string number);
std::string gpf_free_integer(int64_t value);

}  // namespace nolt
