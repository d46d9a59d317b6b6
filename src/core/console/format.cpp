#include "core/console/format.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nolt {

std::string asterisks(int width) { return std::string(width > 0 ? width : 0, '*'); }

namespace {

std::string right_align(const std::string& s, int width) {
  if (static_cast<int>(s.size()) > width) return asterisks(width);
  return std::string(width - s.size(), ' ') + s;
}

// Infinity and NaN are written as words, right-aligned, as far as the field allows.
bool special_value(double value, int width, std::string& out) {
  if (std::isnan(value)) {
    out = width >= 3 ? right_align("NaN", width) : asterisks(width);
    return true;
  }
  if (std::isinf(value)) {
    const bool neg = value < 0;
    std::string word = neg ? "-Infinity" : "Infinity";
    if (static_cast<int>(word.size()) > width) word = neg ? "-Inf" : "Inf";
    out = static_cast<int>(word.size()) <= width ? right_align(word, width) : asterisks(width);
    return true;
  }
  return false;
}

// The exponent of a to_chars scientific text (not terminated): "e+05", "e-123".
int parse_exponent(const char* ep, const char* end) {
  const char* p = ep + 1;
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  int v = 0;
  for (; p < end; ++p) v = v * 10 + (*p - '0');
  return neg ? -v : v;
}

// Number of decimal digits after the point in the exact expansion of a finite a > 0.
int exact_fraction_digits(double a) {
  int e = 0;
  const double m = std::frexp(a, &e);
  const uint64_t bits = static_cast<uint64_t>(std::ldexp(m, 53));  // exact: a = bits * 2^(e-53)
  const int q = e - 53 + std::countr_zero(bits);
  return q < 0 ? -q : 0;
}

// Adds one unit in the last place of the digits d[0..n); true when it carried out of the
// front (the digits then read "1000...", one more than before: the caller shifts its exponent).
bool increment_digits(char* d, int n) {
  int k = n - 1;
  while (k >= 0 && d[k] == '9') {
    d[k] = '0';
    --k;
  }
  if (k >= 0) {
    ++d[k];
    return false;
  }
  if (n > 0) d[0] = '1';
  return true;
}

// Copies the digits of a to_chars scientific text "d.ddde+xx" into out; returns their count
// and sets the exponent.
int scientific_digits(const char* b, const char* end, char* out, int& exponent) {
  const char* ep = std::find(b, end, 'e');
  int n = 0;
  out[n++] = b[0];
  for (const char* p = b + 2; p < ep; ++p) out[n++] = *p;
  exponent = parse_exponent(ep, end);
  return n;
}

// Digits of a > 0 rounded to `ndigits` significant digits (ties away from zero) into out;
// returns the decimal exponent e such that a = 0.d1d2... * 10^e.
int significant_digits(double a, int ndigits, char* out) {
  char buf[1100];
  char* const end = buf + sizeof buf;
  if (ndigits <= 0) {
    auto r = std::to_chars(buf, end, a, std::chars_format::scientific, 0);
    int e = 0;
    char d[4];
    scientific_digits(buf, r.ptr, d, e);
    return e + 1 + (d[0] >= '5' ? 1 : 0);
  }
  // One digit more than asked: exact whenever the value is an exact tie.
  auto r2 = std::to_chars(buf, end, a, std::chars_format::scientific, ndigits);
  int e2 = 0;
  const int n2 = scientific_digits(buf, r2.ptr, out, e2);
  bool tie = false;
  if (out[n2 - 1] == '5') {
    const int f = exact_fraction_digits(a);
    if (f > 0) {
      tie = (e2 + 1 + f) == ndigits + 1;
    } else {
      // an integer value: its exact significant digits are those of its full decimal form
      char ibuf[400];
      auto rf = std::to_chars(ibuf, ibuf + sizeof ibuf, a, std::chars_format::fixed, 0);
      const char* last = rf.ptr;
      while (last > ibuf + 1 && *(last - 1) == '0') --last;
      tie = (last - ibuf) == ndigits + 1 && *(last - 1) == '5';
    }
  }
  if (tie) {
    if (increment_digits(out, ndigits)) ++e2;
    return e2 + 1;
  }
  if (out[n2 - 1] != '5') {
    // the extra digit is not a 5: rounding it off cannot be a double rounding
    if (out[n2 - 1] > '5' && increment_digits(out, ndigits)) ++e2;
    return e2 + 1;
  }
  auto r1 = std::to_chars(buf, end, a, std::chars_format::scientific, ndigits - 1);
  int e1 = 0;
  scientific_digits(buf, r1.ptr, out, e1);
  return e1 + 1;
}

// Right-aligns the n characters of s in a field of `width`, or asterisks when they do not fit.
std::string field(const char* s, int n, int width) {
  if (n > width) return asterisks(width);
  std::string out(width, ' ');
  std::copy(s, s + n, out.data() + (width - n));
  return out;
}

std::string exponent_form(double value, int width, int decimals, int exponent_digits,
                          bool scientific, char letter) {
  std::string special;
  if (special_value(value, width, special)) return special;
  if (decimals < 0 || width <= 0 || decimals > 1000 || exponent_digits > 9) {
    return asterisks(width);
  }
  const bool neg = std::signbit(value) && value != 0.0;
  const double a = std::fabs(value);
  const int ndig = scientific ? decimals + 1 : decimals;
  char digits[1104];
  int e = 0;
  if (a == 0.0) {
    std::fill(digits, digits + ndig, '0');
  } else {
    e = significant_digits(a, ndig, digits);
  }
  const int shown_exp = a == 0.0 ? 0 : (scientific ? e - 1 : e);
  char s[1140];
  int n = 0;
  if (neg) s[n++] = '-';
  if (scientific) {
    s[n++] = ndig > 0 ? digits[0] : '0';
    s[n++] = '.';
    for (int k = 1; k < ndig; ++k) s[n++] = digits[k];
  } else {
    s[n++] = '0';
    s[n++] = '.';
    for (int k = 0; k < ndig; ++k) s[n++] = digits[k];
  }
  const int ae = std::abs(shown_exp);
  const char sign = shown_exp < 0 ? '-' : '+';
  int ndexp = 0;
  if (exponent_digits > 0) {
    ndexp = exponent_digits;
    s[n++] = letter;
  } else if (ae <= 99) {
    ndexp = 2;
    s[n++] = letter;
  } else if (ae <= 999) {
    ndexp = 3;  // three digits: the sign stands where the letter was
  } else {
    return asterisks(width);
  }
  s[n++] = sign;
  int rest = ae;
  for (int k = ndexp - 1; k >= 0; --k) {
    s[n + k] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  if (rest != 0) return asterisks(width);
  n += ndexp;
  if (n > width && !scientific) {
    // the optional leading zero goes first
    const int z = neg ? 1 : 0;
    std::copy(s + z + 1, s + n, s + z);
    --n;
  }
  return field(s, n, width);
}

}  // namespace

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v > 0 (none for 0) two at a time, backwards from `end`;
// returns where they begin.
template <class Unsigned>
char* digits_before(Unsigned v, char* end) {
  while (v >= 100) {
    const auto k = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = digit_pairs[k];
    end[1] = digit_pairs[k + 1];
  }
  if (v >= 10) {
    end -= 2;
    end[0] = digit_pairs[v * 2];
    end[1] = digit_pairs[v * 2 + 1];
  } else if (v > 0) {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace

std::string format_integer(int64_t value, int width, int min_digits) {
  // One object returned on every path, so that it is built in place.
  std::string out(std::max(width, 0), ' ');
  if (width <= 0) return out;
  const bool neg = value < 0;
  const uint64_t mag = neg ? (~static_cast<uint64_t>(value) + 1) : static_cast<uint64_t>(value);
  char buf[20];
  char* const end = buf + sizeof buf;
  // 32-bit arithmetic where the magnitude allows it: the usual case, and cheaper.
  const char* const p =
      mag <= UINT32_MAX ? digits_before(static_cast<uint32_t>(mag), end) : digits_before(mag, end);
  const int n = static_cast<int>(end - p);
  // Iw writes 0 as one digit; Iw.m pads to m digits, so that Iw.0 of zero is an all-blank field.
  const int shown = min_digits < 0 ? std::max(n, 1) : std::max(n, min_digits);
  if (int64_t{shown} + (neg ? 1 : 0) > width) {
    std::fill(out.begin(), out.end(), '*');
    return out;
  }
  char* const field_end = out.data() + width;
  std::copy(p, static_cast<const char*>(end), field_end - n);
  std::fill(field_end - shown, field_end - n, '0');
  if (neg) field_end[-shown - 1] = '-';
  return out;
}

std::string format_fixed(double value, int width, int decimals) {
  std::string special;
  if (special_value(value, width, special)) return special;
  if (decimals < 0 || width <= 0 || decimals > 1000) return asterisks(width);
  const double a = std::fabs(value);
  if (a >= 1e300 || (a >= 1e15 && std::log10(a) >= width)) return asterisks(width);
  // digits of |value| with `decimals` places, ties away from zero
  char buf[1400];
  char* const end = buf + sizeof buf;
  const bool tie = a != 0.0 && exact_fraction_digits(a) == decimals + 1;
  auto r = std::to_chars(buf + 1, end, a, std::chars_format::fixed, tie ? decimals + 1 : decimals);
  // remove the point: buf+1 .. r.ptr holds "iii.fff"
  char* digits = buf + 1;
  int n = 0;
  int nint = 0;
  for (char* p = buf + 1; p < r.ptr; ++p) {
    if (*p == '.') {
      nint = n;
      continue;
    }
    digits[n++] = *p;
  }
  if (decimals == 0 && !tie) nint = n;
  if (tie) {
    if (decimals + 1 > 0 && nint == 0) nint = n - (decimals + 1);
    --n;  // drop the 5
    if (increment_digits(digits, n)) {
      // carried out of the front: one more integer digit
      --digits;
      digits[0] = '1';
      digits[1] = '0';
      ++n;
      ++nint;
    }
  }
  // digits[0..nint) integer part, digits[nint..n) the decimals
  int lead = 0;
  while (lead + 1 < nint && digits[lead] == '0') ++lead;
  const bool neg = value < 0.0;
  char s[1420];
  int m = 0;
  if (neg) s[m++] = '-';
  const bool zero_int = nint - lead == 1 && digits[lead] == '0';
  for (int k = lead; k < nint; ++k) s[m++] = digits[k];
  s[m++] = '.';
  for (int k = nint; k < n; ++k) s[m++] = digits[k];
  if (m > width && zero_int && decimals > 0) {
    // the optional leading zero goes first
    const int z = neg ? 1 : 0;
    std::copy(s + z + 1, s + m, s + z);
    --m;
  }
  return field(s, m, width);
}

std::string format_fixed_minimal(double value, int decimals) {
  // A field wide enough for the value keeps the leading zero; its blanks are then dropped. Most
  // values fit a narrow field; the widest holds any double.
  std::string field = format_fixed(value, 32 + std::max(decimals, 0), decimals);
  if (!field.empty() && field[0] == '*') field = format_fixed(value, 330 + std::max(decimals, 0), decimals);
  return field.substr(std::min(field.find_first_not_of(' '), field.size()));
}

std::string format_exponent(double value, int width, int decimals, int exponent_digits) {
  return exponent_form(value, width, decimals, exponent_digits, false, 'E');
}

std::string format_scientific(double value, int width, int decimals, int exponent_digits) {
  return exponent_form(value, width, decimals, exponent_digits, true, 'E');
}

std::string format_d_exponent(double value, int width, int decimals) {
  return exponent_form(value, width, decimals, 0, false, 'D');
}

std::string format_text(std::string_view text, int width) {
  if (width <= 0) return std::string();
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string format_scientific_17(double value) {
  std::string s = format_scientific(value, 40, 16);
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

std::string format_shortest(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace nolt
