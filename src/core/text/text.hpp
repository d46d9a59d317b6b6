#pragma once
// Text and number helpers used for every name, path and value the system reads or writes.
// Fixed texts are held as std::string without trailing blanks; "blank" means the space
// character only (a tab is not a blank when left-adjusting or trimming).

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nolt {

// Length of the system's fixed texts.
inline constexpr size_t fixed_text_length = 255;

// Value returned by the text-to-real conversions for an empty or blank text.
inline constexpr double empty_text_real = -99999.0;

// ---- blanks and line ends -------------------------------------------------------------------

// Views of the same characters without the trailing, the leading, or both kinds of blanks.
constexpr std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}
constexpr std::string_view trim_leading_blanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}
constexpr std::string_view trim_blanks(std::string_view text) {
  return trim_leading_blanks(trim_trailing_blanks(text));
}

// The line without the carriage return that a file with CRLF endings leaves at its end.
constexpr std::string_view drop_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// ---- cleaning and joining ------------------------------------------------------------------

// Left-adjusted, trailing blanks removed, leading single quotes, then double quotes, then tabs
// removed, trailing quotes and tabs removed. With `folder`, a non-empty result that does not
// end with a separator ('/' or '\') gets a '/'.
std::string clean_text(std::string_view text, bool folder = false);

// As clean_text; a non-empty result is wrapped in double quotes when `quoted`.
std::string clean_text_quoted(std::string_view text, bool folder = false, bool quoted = false);

// The quote and tab passes of clean_text applied in place, without removing leading blanks
// first (a text that begins with a blank keeps its leading quotes). The folder separator is
// lost when the text already fills a fixed text.
std::string& strip_quotes_and_tabs(std::string& text, bool folder = false);

// Cleaned folder, a '/' unless it already ends with a separator, cleaned file name.
std::string join_path(std::string_view folder, std::string_view file);

// Cleaned first directly followed by cleaned second.
std::string concatenate_texts(std::string_view first, std::string_view second);

// The text (at most 255 characters) with every blank removed.
std::string remove_blanks(std::string_view text);

// Number of non-overlapping occurrences of `part` (an empty part counts 0).
int32_t count_occurrences(std::string_view text, std::string_view part);

// Cut or blank-padded to exactly `width` characters (fixed-width file and host buffers).
std::string fit_text(std::string_view text, size_t width);

// ---- number conversions --------------------------------------------------------------------

// First free-form value of the text; -99999.0 for an empty or blank text. A text holding no
// readable number stops the process.
double text_to_double(std::string_view text);
float text_to_real(std::string_view text);

// Cleaned text up to its first blank, cut before a decimal point (12.7 gives 12), read as an
// integer; an empty remainder (".true.", a blank text) gives 0. Letters stop the process.
int32_t text_to_integer(std::string_view text);

// With decimals d: Fd+12.d left-adjusted (asterisks when too large). Without: the 1 + 16 digit
// scientific form, e.g. 1.5000000000000000E+00.
std::string double_to_text(double value, std::optional<int32_t> decimals = std::nullopt);
// The same from the exact binary value of a single real (0.1f gives 1.0000000149011612E-01).
std::string real_to_text(float value, std::optional<int32_t> decimals = std::nullopt);

// Decimal digits, minus sign when negative, no blanks.
std::string integer_to_text(int32_t value);
std::string integer_to_text_record(int32_t value);
std::string integer_8_to_text(int64_t value);

// ---- grid index helpers (i the position in a row of n cells, j the row, both from 1) -------

int32_t linear_index_2d(int32_t i, int32_t j, int32_t n);
int64_t linear_index_2d_long(int32_t i, int32_t j, int32_t n);
// First of the four consecutive slots of cell (i, j).
int64_t linear_index_2d_times_four(int32_t i, int32_t j, int32_t n);
// Inverse of linear_index_2d. A row length of 0 gives i = j = 0.
void split_linear_index_2d(int32_t k, int32_t n, int32_t& i, int32_t& j);
void split_linear_index_2d_long(int64_t k, int32_t n, int32_t& i, int32_t& j);
// {k mod n, (k - s) / n}; a row length of 0 gives {0, 0}.
std::pair<int32_t, int32_t> split_index_with_offset(int32_t k, int32_t n, int32_t s);

// ---- other helpers -------------------------------------------------------------------------

// Flags in the order bit 1, bit 2, bit 4, bit 8 (and bit 16, bit 32 for six flags).
void unpack_four_flags(std::array<bool, 4>& flags, int8_t code);
// Leaves `code` holding the remainder after the six subtractions.
void unpack_six_flags(std::array<bool, 6>& flags, int8_t& code);

// Header fields of a binary PPM image, each at most 7 characters.
struct PpmHeader {
  std::string magic;
  std::string width;
  std::string height;
  std::string max_value;
};
// Reads the next 30 bytes of `unit` and splits the PPM header; `length` is the number of bytes
// up to and including the third line feed (0 when the bytes read hold fewer line feeds).
void read_tag_from_unit(PpmHeader& header, int32_t& length, std::istream& unit);

// One signed byte per value. Without limits (an empty span, or fewer than 2) the values are
// taken between 0 and 1; with 2 limits the smallest and largest non-zero values are written
// into them; with 3 a reference value as well. A zero is stored as -127.
void encode_doubles_as_bytes(std::span<const double> values, std::span<int8_t> bytes,
                             std::span<double> limits = {});
void decode_bytes_as_doubles(std::span<const int8_t> bytes, std::span<double> values,
                             std::span<const double> limits = {});

// Runs of NaN between two valid values become a + (b - a) * m / (L + 2); runs at either end
// keep their NaN values. Works on the first n values.
void interpolate_nan_runs(std::span<double> values, int32_t n);

// The first "C" (without one, the first "c") replaced by "99".
std::string replace_c_with_99(std::string_view text);

// ---- case conversion -----------------------------------------------------------------------

// Only the letters a to z change; every other byte (accented letters included) stays.
std::string to_upper_case(std::string_view text);
std::string to_lower_case(std::string_view text);
char to_upper_character(char c);
char to_lower_character(char c);

}  // namespace nolt
