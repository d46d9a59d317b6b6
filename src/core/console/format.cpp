#include "core/console/format.hpp"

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

// Decimal digits of |value| rounded to `ndigits` significant digits, ties away from zero.
// Returns the digit string and the decimal exponent e such that |value| = 0.d1d2... * 10^e.
void significant_digits(double a, int ndigits, std::string& digits, int& exp10) {
  // %.*e gives round-half-even on the exact binary value; a true tie needs a second look.
  static thread_local char buf[1200];
  int prec = ndigits - 1;
  if (prec < 0) prec = 0;
  std::snprintf(buf, sizeof buf, "%.*e", prec + 24, a);
  // buf: d.ddd...e±xx with prec+24 decimals
  const char* epos = std::strchr(buf, 'e');
  int e = std::atoi(epos + 1);
  std::string all;
  all.reserve(prec + 26);
  all.push_back(buf[0]);
  for (const char* p = buf + 2; p < epos; ++p) all.push_back(*p);
  // all holds prec + 25 digits; round to ndigits.
  bool round_up = false;
  if (static_cast<int>(all.size()) > ndigits) {
    char next = all[ndigits];
    if (next > '5') {
      round_up = true;
    } else if (next == '5') {
      round_up = true;  // ties go away from zero; anything above a tie also rounds up
    }
  }
  std::string kept = all.substr(0, ndigits);
  if (round_up) {
    int k = ndigits - 1;
    while (k >= 0 && kept[k] == '9') {
      kept[k] = '0';
      --k;
    }
    if (k >= 0) {
      ++kept[k];
    } else {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++e;
    }
  }
  if (ndigits == 0) kept.clear();
  digits = kept;
  exp10 = e + 1;
}

std::string exponent_form(double value, int width, int decimals, int exponent_digits,
                          bool scientific, char letter) {
  std::string special;
  if (special_value(value, width, special)) return special;
  if (decimals < 0 || width <= 0) return asterisks(width);
  const bool neg = std::signbit(value) && value != 0.0;
  const double a = std::fabs(value);
  const int ndig = scientific ? decimals + 1 : decimals;
  std::string digits;
  int e = 0;
  if (a == 0.0) {
    digits.assign(ndig, '0');
    e = scientific ? 1 : 0;
  } else {
    significant_digits(a, ndig, digits, e);
  }
  int shown_exp = scientific ? e - 1 : e;
  if (a == 0.0) shown_exp = 0;
  std::string mant;
  if (scientific) {
    mant.push_back(digits.empty() ? '0' : digits[0]);
    mant.push_back('.');
    mant.append(digits.substr(1));
  } else {
    mant = "0.";
    mant.append(digits);
  }
  std::string ex;
  const int ae = std::abs(shown_exp);
  const char sign = shown_exp < 0 ? '-' : '+';
  char tmp[16];
  if (exponent_digits > 0) {
    std::snprintf(tmp, sizeof tmp, "%0*d", exponent_digits, ae);
    if (static_cast<int>(std::strlen(tmp)) > exponent_digits) return asterisks(width);
    ex.push_back(letter);
    ex.push_back(sign);
    ex.append(tmp);
  } else if (ae <= 99) {
    std::snprintf(tmp, sizeof tmp, "%02d", ae);
    ex.push_back(letter);
    ex.push_back(sign);
    ex.append(tmp);
  } else if (ae <= 999) {
    std::snprintf(tmp, sizeof tmp, "%03d", ae);
    ex.push_back(sign);
    ex.append(tmp);
  } else {
    return asterisks(width);
  }
  std::string s = (neg ? "-" : "") + mant + ex;
  if (static_cast<int>(s.size()) > width && !scientific) {
    // the optional leading zero goes first
    s = (neg ? "-" : "") + mant.substr(1) + ex;
  }
  return right_align(s, width);
}

}  // namespace

std::string format_integer(int64_t value, int width, int min_digits) {
  if (width <= 0) return std::string();
  const bool neg = value < 0;
  uint64_t mag = neg ? (~static_cast<uint64_t>(value) + 1) : static_cast<uint64_t>(value);
  char buf[32];
  int n = 0;
  while (mag > 0) {
    buf[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  }
  std::string digits(buf, buf + n);
  digits = std::string(digits.rbegin(), digits.rend());
  if (min_digits < 0) {
    if (digits.empty()) digits = "0";
  } else if (static_cast<int>(digits.size()) < min_digits) {
    digits.insert(0, min_digits - digits.size(), '0');
  }
  // Iw.0 of zero is an all-blank field
  if (neg) digits.insert(digits.begin(), '-');
  return right_align(digits, width);
}

std::string format_fixed(double value, int width, int decimals) {
  std::string special;
  if (special_value(value, width, special)) return special;
  if (decimals < 0 || width <= 0) return asterisks(width);
  const double a = std::fabs(value);
  if (a >= 1e300 || (a >= 1.0 && std::log10(a) >= width)) return asterisks(width);
  // digits of |value| with `decimals` places, ties away from zero
  static thread_local char buf[1400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals + 24, a);
  std::string all(buf);
  const size_t dot = all.find('.');
  std::string ip = all.substr(0, dot);
  std::string fp = all.substr(dot + 1);
  std::string kept = ip + fp.substr(0, decimals);
  const char next = fp[decimals];
  if (next >= '5') {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') {
      kept[k] = '0';
      --k;
    }
    if (k >= 0) {
      ++kept[k];
    } else {
      kept.insert(kept.begin(), '1');
    }
  }
  const size_t nint = kept.size() - decimals;
  std::string intpart = kept.substr(0, nint);
  std::string frac = kept.substr(nint);
  // strip leading zeros of the integer part, keep one
  size_t nz = 0;
  while (nz + 1 < intpart.size() && intpart[nz] == '0') ++nz;
  intpart.erase(0, nz);
  const bool neg = value < 0.0;
  std::string s = (neg ? "-" : "") + intpart + (decimals > 0 ? "." + frac : "");
  if (static_cast<int>(s.size()) > width && intpart == "0" && decimals > 0) {
    s = (neg ? "-" : "") + ("." + frac);
  }
  if (decimals == 0 && static_cast<int>(s.size()) + 1 <= width + 0) {
    s += ".";  // Fw.0 keeps the decimal point
  } else if (decimals == 0) {
    return asterisks(width);
  }
  return right_align(s, width);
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

}  // namespace nolt
