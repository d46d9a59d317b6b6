#pragma once
// Field formatters with the edit-descriptor layouts of the system's texts and files.
// Every formatter returns exactly `width` characters; a value that does not fit fills the
// field with asterisks. Rounding is to nearest on the exact binary value, ties away from zero.

#include <cstdint>
#include <string>
#include <string_view>

namespace nolt {

// Iw (min_digits < 0) and Iw.m: right-aligned decimal integer, at least m digits.
std::string format_integer(int64_t value, int width, int min_digits = -1);

// Fw.d: fixed point with d decimals; the leading zero is dropped only when the field needs it.
std::string format_fixed(double value, int width, int decimals);

// F0.d: fixed point with d decimals in the least width, a zero before the decimal point of a
// value below 1 in magnitude ("0.250", "-0.250").
std::string format_fixed_minimal(double value, int decimals);

// Ew.d[Ee]: "0.ddddE+xx". With exponent_digits 0 (the default) the exponent has two digits,
// and an exponent of three digits is written as its sign and three digits without the letter.
std::string format_exponent(double value, int width, int decimals, int exponent_digits = 0);

// ESw.d[Ee]: "d.ddddE+xx", same exponent rules.
std::string format_scientific(double value, int width, int decimals, int exponent_digits = 0);

// Dw.d: as Ew.d with the letter D.
std::string format_d_exponent(double value, int width, int decimals);

// Aw: the text right-aligned in w characters, or its first w characters when longer.
std::string format_text(std::string_view text, int width);

// The 1 + 16 digit scientific form, left-adjusted: 1.5 gives "1.5000000000000000E+00".
std::string format_scientific_17(double value);

// The shortest text that reads back as the value, for messages: "-8", "0.25", "1e-07", "nan",
// "inf".
std::string format_shortest(double value);

// A field of `width` asterisks.
std::string asterisks(int width);

}  // namespace nolt
