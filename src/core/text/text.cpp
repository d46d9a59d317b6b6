#include "core/text/text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

inline bool is_separator(char c) { return c == '/' || c == '\\'; }
inline bool is_quote_or_tab(char c) { return c == '\'' || c == '"' || c == '\t'; }

// Bounds [b, e) of the text without leading and trailing blanks.
inline void trim_bounds(std::string_view t, size_t& b, size_t& e) {
  const std::string_view kept = trim_blanks(t);
  b = static_cast<size_t>(kept.data() - t.data());
  e = b + kept.size();
}

// The three leading passes: single quotes, then double quotes, then tabs, each followed by the
// blanks it uncovers. One pass each, in this order.
inline void strip_leading_passes(std::string_view t, size_t& b, size_t e) {
  for (const char q : {'\'', '"', '\t'}) {
    while (b < e && t[b] == q) {
      ++b;
      while (b < e && t[b] == ' ') ++b;
    }
  }
}

// Trailing quotes and tabs, stopping at the first other character (a blank included); then the
// blanks left behind.
inline void strip_trailing_pass(std::string_view t, size_t b, size_t& e) {
  while (e > b && is_quote_or_tab(t[e - 1])) --e;
  e = b + trim_trailing_blanks(t.substr(b, e - b)).size();
}

// Bounds of the cleaned text and whether a folder separator must follow it.
inline bool clean_bounds(std::string_view text, bool folder, size_t& b, size_t& e) {
  trim_bounds(text, b, e);
  strip_leading_passes(text, b, e);
  strip_trailing_pass(text, b, e);
  return folder && e > b && !is_separator(text[e - 1]);
}

[[noreturn]] void conversion_error(std::string_view what, std::string_view text) {
  std::string message = "Input conversion error : no ";
  message += what;
  message += " can be read from the text \"";
  message += text;
  message += "\"";
  stop(message);
}

// Decimals of the fixed-point form, kept within what a field of d + 12 characters can show.
inline int fixed_decimals(int32_t d) { return std::clamp<int32_t>(d, 0, 100); }

// Truncation toward zero into a signed byte; values beyond its range are held at its ends.
inline int8_t to_byte(double x) {
  if (std::isnan(x)) return 0;
  x = std::trunc(x);
  if (x < -128.0) return -128;
  if (x > 127.0) return 127;
  return static_cast<int8_t>(x);
}

constexpr int8_t zero_byte = -127;

// Smallest and largest non-zero values (the largest double and its opposite when none).
void non_zero_extremes(std::span<const double> values, size_t n, double& lo, double& hi) {
  lo = std::numeric_limits<double>::max();
  hi = -std::numeric_limits<double>::max();
  for (size_t k = 0; k < n; ++k) {
    const double v = values[k];
    if (v == 0.0) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
}

// a / b, with 0 when b is 0 (a single distinct value then decodes exactly).
inline double ratio(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

}  // namespace

// ---- cleaning and joining ------------------------------------------------------------------

std::string clean_text(std::string_view text, bool folder) {
  size_t b = 0;
  size_t e = 0;
  const bool add_separator = clean_bounds(text, folder, b, e);
  std::string out;
  out.reserve(e - b + (add_separator ? 1 : 0));
  out.append(text.substr(b, e - b));
  if (add_separator) out.push_back('/');
  return out;
}

std::string clean_text_quoted(std::string_view text, bool folder, bool quoted) {
  size_t b = 0;
  size_t e = 0;
  const bool add_separator = clean_bounds(text, folder, b, e);
  if (e == b) return std::string();
  std::string out;
  out.reserve(e - b + 3);
  if (quoted) out.push_back('"');
  out.append(text.substr(b, e - b));
  if (add_separator) out.push_back('/');
  if (quoted) out.push_back('"');
  return out;
}

std::string& strip_quotes_and_tabs(std::string& text, bool folder) {
  // Leading passes work only when the text begins with the character itself.
  size_t b = 0;
  for (const char q : {'\'', '"', '\t'}) {
    while (b < text.size() && text[b] == q) {
      ++b;
      while (b < text.size() && text[b] == ' ') ++b;
    }
  }
  text.erase(0, b);
  size_t e = trim_trailing_blanks(text).size();
  strip_trailing_pass(text, 0, e);
  text.resize(e);
  if (folder && e > 0 && !is_separator(text[e - 1]) && e < fixed_text_length) {
    text.push_back('/');
  }
  return text;
}

std::string join_path(std::string_view folder, std::string_view file) {
  size_t fb = 0;
  size_t fe = 0;
  const bool add_separator = clean_bounds(folder, true, fb, fe);
  size_t nb = 0;
  size_t ne = 0;
  clean_bounds(file, false, nb, ne);
  std::string out;
  out.reserve((fe - fb) + 1 + (ne - nb));
  out.append(folder.substr(fb, fe - fb));
  if (add_separator) out.push_back('/');
  out.append(file.substr(nb, ne - nb));
  return out;
}

std::string concatenate_texts(std::string_view first, std::string_view second) {
  size_t ab = 0;
  size_t ae = 0;
  clean_bounds(first, false, ab, ae);
  size_t bb = 0;
  size_t be = 0;
  clean_bounds(second, false, bb, be);
  std::string out;
  out.reserve((ae - ab) + (be - bb));
  out.append(first.substr(ab, ae - ab));
  out.append(second.substr(bb, be - bb));
  return out;
}

std::string remove_blanks(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  text = text.substr(b, fixed_text_length);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

int32_t count_occurrences(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  int32_t n = 0;
  size_t pos = text.find(part);
  while (pos != std::string_view::npos) {
    ++n;
    pos = text.find(part, pos + part.size());
  }
  return n;
}

std::string fit_text(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// ---- number conversions --------------------------------------------------------------------

namespace {

// The first free-form value of the text, read in the precision of T.
template <class T>
T text_to_floating(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  if (b == text.size()) return static_cast<T>(empty_text_real);
  ListReader reader(text.substr(b));
  T value = 0;
  if (reader.read(value) != ListStatus::ok) conversion_error("real value", text);
  return value;
}

}  // namespace

double text_to_double(std::string_view text) { return text_to_floating<double>(text); }

float text_to_real(std::string_view text) { return text_to_floating<float>(text); }

int32_t text_to_integer(std::string_view text) {
  size_t b = 0;
  size_t e = 0;
  clean_bounds(text, false, b, e);
  std::string_view field = text.substr(b, e - b);
  field = field.substr(0, field.find(' '));
  field = field.substr(0, field.find('.'));
  // A field without width reads as zero.
  if (field.empty()) return 0;
  int64_t value = 0;
  if (!parse_list_integer(field, value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    conversion_error("integer", text);
  }
  return static_cast<int32_t>(value);
}

std::string double_to_text(double value, std::optional<int32_t> decimals) {
  if (decimals) {
    const int d = fixed_decimals(*decimals);
    return std::string(trim_leading_blanks(format_fixed(value, d + 12, d)));
  }
  return format_scientific_17(value);
}

std::string real_to_text(float value, std::optional<int32_t> decimals) {
  return double_to_text(static_cast<double>(value), decimals);
}

std::string integer_to_text(int32_t value) {
  return std::string(trim_leading_blanks(format_integer(value, 11)));
}

std::string integer_to_text_record(int32_t value) { return integer_to_text(value); }

std::string integer_8_to_text(int64_t value) {
  return std::string(trim_leading_blanks(format_integer(value, 20)));
}

// ---- grid index helpers --------------------------------------------------------------------

int32_t linear_index_2d(int32_t i, int32_t j, int32_t n) {
  return static_cast<int32_t>(linear_index_2d_long(i, j, n));
}

int64_t linear_index_2d_long(int32_t i, int32_t j, int32_t n) {
  return (static_cast<int64_t>(j) - 1) * n + i;
}

int64_t linear_index_2d_times_four(int32_t i, int32_t j, int32_t n) {
  return 4 * linear_index_2d_long(i, j, n) - 3;
}

void split_linear_index_2d_long(int64_t k, int32_t n, int32_t& i, int32_t& j) {
  if (n == 0) {
    i = 0;
    j = 0;
    return;
  }
  // The remainder takes the sign of k; a remainder of 0 is the last cell of the row before.
  const int64_t r = n == -1 ? 0 : k % n;
  const int64_t ii = r == 0 ? n : r;
  i = static_cast<int32_t>(ii);
  j = static_cast<int32_t>((k - ii) / n + 1);
}

void split_linear_index_2d(int32_t k, int32_t n, int32_t& i, int32_t& j) {
  split_linear_index_2d_long(k, n, i, j);
}

std::pair<int32_t, int32_t> split_index_with_offset(int32_t k, int32_t n, int32_t s) {
  if (n == 0) return {0, 0};
  const int64_t kk = k;
  return {static_cast<int32_t>(kk % n), static_cast<int32_t>((kk - s) / n)};
}

// ---- other helpers -------------------------------------------------------------------------

void unpack_four_flags(std::array<bool, 4>& flags, int8_t code) {
  int32_t r = code;
  for (int32_t bit = 3; bit >= 1; --bit) {
    const int32_t v = 1 << bit;
    flags[bit] = r >= v;
    if (flags[bit]) r -= v;
  }
  flags[0] = r >= 1;
}

void unpack_six_flags(std::array<bool, 6>& flags, int8_t& code) {
  for (int32_t bit = 5; bit >= 1; --bit) {
    const int32_t v = 1 << bit;
    flags[bit] = code >= v;
    if (flags[bit]) code = static_cast<int8_t>(code - v);
  }
  flags[0] = code >= 1;
}

void read_tag_from_unit(PpmHeader& header, int32_t& length, std::istream& unit) {
  char buffer[30];
  unit.read(buffer, sizeof buffer);
  const std::string_view all(buffer,
                             static_cast<size_t>(std::max<std::streamsize>(unit.gcount(), 0)));
  const auto field = [](std::string_view s) {
    return std::string(trim_trailing_blanks(s.substr(0, 7)));
  };
  const auto after = [](std::string_view s, size_t pos) {
    return pos == std::string_view::npos ? std::string_view() : s.substr(pos + 1);
  };

  const size_t lf1 = all.find('\n');
  header.magic = field(all.substr(0, lf1));
  const std::string_view rest1 = after(all, lf1);
  const size_t blank = rest1.find(' ');
  header.width = field(rest1.substr(0, blank));
  const std::string_view rest_h = after(rest1, blank);
  const size_t lf2 = rest_h.find('\n');
  header.height = field(rest_h.substr(0, lf2));
  const std::string_view rest2 = after(rest_h, lf2);
  const size_t lf3 = rest2.find('\n');
  header.max_value = field(rest2.substr(0, lf3));
  length = lf3 == std::string_view::npos
               ? 0
               : static_cast<int32_t>(rest2.data() - all.data() + static_cast<ptrdiff_t>(lf3) + 1);
}

void encode_doubles_as_bytes(std::span<const double> values, std::span<int8_t> bytes,
                             std::span<double> limits) {
  const size_t n = std::min(values.size(), bytes.size());
  if (limits.size() < 2) {
    for (size_t k = 0; k < n; ++k) bytes[k] = to_byte((values[k] - 0.5) * 254.0);
    return;
  }
  double lo = 0.0;
  double hi = 0.0;
  non_zero_extremes(values, n, lo, hi);
  limits[0] = lo;
  limits[1] = hi;
  if (limits.size() != 3) {
    for (size_t k = 0; k < n; ++k) {
      const double v = values[k];
      bytes[k] = v == 0.0 ? zero_byte : to_byte((ratio(v - lo, hi - lo) - 0.5) * 252.0);
    }
    return;
  }
  // Reference value between the extremes: weights the values by themselves.
  double reference = lo;
  for (size_t k = 0; k < n; ++k) reference += (values[k] - lo) * values[k];
  limits[2] = reference;
  for (size_t k = 0; k < n; ++k) {
    const double v = values[k];
    if (v == 0.0) {
      bytes[k] = zero_byte;
    } else if (reference > v) {
      bytes[k] = to_byte((ratio(v - lo, reference - lo) - 1.0) * 126.0);
    } else {
      bytes[k] = to_byte(ratio(v - reference, hi - reference) * 126.0);
    }
  }
}

void decode_bytes_as_doubles(std::span<const int8_t> bytes, std::span<double> values,
                             std::span<const double> limits) {
  const size_t n = std::min(values.size(), bytes.size());
  for (size_t k = 0; k < n; ++k) {
    const int8_t byte = bytes[k];
    const double b = byte;
    if (byte == zero_byte) {
      values[k] = 0.0;
    } else if (limits.size() < 2) {
      values[k] = b / 254.0 + 0.5;
    } else if (limits.size() != 3) {
      values[k] = (b / 252.0 + 0.5) * (limits[1] - limits[0]) + limits[0];
    } else if (byte < 0) {
      values[k] = limits[0] + (b / 126.0 + 1.0) * (limits[2] - limits[0]);
    } else {
      values[k] = limits[2] + b / 126.0 * (limits[1] - limits[2]);
    }
  }
}

void interpolate_nan_runs(std::span<double> values, int32_t n) {
  const size_t m = n < 0 ? 0 : std::min(values.size(), static_cast<size_t>(n));
  if (m < 2) return;
  size_t k = 0;
  while (k < m) {
    if (!std::isnan(values[k])) {
      ++k;
      continue;
    }
    const size_t start = k;
    while (k < m && std::isnan(values[k])) ++k;
    if (start == 0 || k == m) continue;  // no neighbour on one side: the run stays NaN
    const double a = values[start - 1];
    const double b = values[k];
    const double divisor = static_cast<double>(k - start + 2);
    for (size_t q = 1; q <= k - start; ++q) {
      values[start + q - 1] = a + (b - a) * static_cast<double>(q) / divisor;
    }
  }
}

std::string replace_c_with_99(std::string_view text) {
  std::string out(trim_trailing_blanks(text));
  size_t pos = out.find('C');
  if (pos == std::string::npos) pos = out.find('c');
  if (pos != std::string::npos) out.replace(pos, 1, "99");
  return out;
}

// ---- case conversion -----------------------------------------------------------------------

char to_upper_character(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

char to_lower_character(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string to_upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_upper_character(c);
  return out;
}

std::string to_lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower_character(c);
  return out;
}

}  // namespace nolt
