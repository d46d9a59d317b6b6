#pragma once
// Shared helpers of the test programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nolt::test {

// |a - b| <= atol + rtol * |b|; NaN equals NaN only when both are NaN.
inline ::testing::AssertionResult close(double a, double b, double atol, double rtol) {
  if (std::isnan(a) && std::isnan(b)) return ::testing::AssertionSuccess();
  if (a == b) return ::testing::AssertionSuccess();
  const double d = std::fabs(a - b);
  if (d <= atol + rtol * std::fabs(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by " << d << " (atol "
                                       << atol << ", rtol " << rtol << ")";
}

// Element-wise `close`; fails on a length mismatch.
template <class A, class B>
::testing::AssertionResult all_close(const A& a, const B& b, double atol, double rtol) {
  const auto na = static_cast<size_t>(std::size(a));
  const auto nb = static_cast<size_t>(std::size(b));
  if (na != nb) {
    return ::testing::AssertionFailure() << "lengths differ: " << na << " and " << nb;
  }
  auto ia = std::begin(a);
  auto ib = std::begin(b);
  for (size_t k = 0; k < na; ++k, ++ia, ++ib) {
    auto r = close(static_cast<double>(*ia), static_cast<double>(*ib), atol, rtol);
    if (!r) return ::testing::AssertionFailure() << "at element " << k << ": " << r.message();
  }
  return ::testing::AssertionSuccess();
}

// Whether `text` has the fixed layout `mask`: '#' stands for one digit, a run of n '~' for an
// integer right-aligned in n characters (blanks, then at least one digit); every other
// character stands for itself.
inline ::testing::AssertionResult fits_layout(std::string_view text, std::string_view mask) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const auto fail = [&] {
    return ::testing::AssertionFailure() << '"' << text << "\" does not fit \"" << mask << '"';
  };
  if (text.size() != mask.size()) return fail();
  for (size_t k = 0; k < mask.size();) {
    if (mask[k] == '~') {
      const size_t end = std::min(mask.find_first_not_of('~', k), mask.size());
      size_t p = k;
      while (p < end && text[p] == ' ') ++p;
      if (p == end) return fail();
      for (; p < end; ++p) {
        if (!digit(text[p])) return fail();
      }
      k = end;
    } else {
      if (mask[k] == '#' ? !digit(text[k]) : text[k] != mask[k]) return fail();
      ++k;
    }
  }
  return ::testing::AssertionSuccess();
}

// The fresh temporary directory of the running test; it is also the current directory.
const std::filesystem::path& temp_dir();

// A fresh folder `name` under temp_dir(), the current directory while the object lives; the
// directory current before it is current again afterwards.
struct WORKING_FOLDER {
  std::filesystem::path before = std::filesystem::current_path();
  explicit WORKING_FOLDER(const std::string& name) {
    const std::filesystem::path work = temp_dir() / name;
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
  }
  WORKING_FOLDER(const WORKING_FOLDER&) = delete;
  WORKING_FOLDER& operator=(const WORKING_FOLDER&) = delete;
  ~WORKING_FOLDER() { std::filesystem::current_path(before); }
};

// Reads a whole file as bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace nolt::test
