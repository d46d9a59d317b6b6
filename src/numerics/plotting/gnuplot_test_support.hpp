#pragma once
// Helpers of the gnuplot tests: a stand-in program that records how it was started, and the
// check of a picture written by the real gnuplot.

#include <filesystem>
#include <initializer_list>
#include <string>

#include "numerics/plotting/gnuplot.hpp"
#include "test_support.hpp"

namespace nolt::test {

// The lines a new GPF writes before every plot: the window terminal and its defaults.
inline const std::string window_preset =
    "reset\n"
    "set term wxt font \"Arial,10\" size 1024,768\n"
    "set style data linespoints\n";

// The values as a 1-based array.
inline Array1<double> values(std::initializer_list<double> v) {
  Array1<double> a(static_cast<int64_t>(v.size()));
  int64_t i = 1;
  for (double x : v) a(i++) = x;
  return a;
}

// While it lives, the plots start a small script that writes its arguments, one per line, to
// "launched.txt" in the working directory instead of gnuplot.
class RecordingGnuplot {
 public:
  RecordingGnuplot() {
    const std::filesystem::path program = temp_dir() / "recording_gnuplot.sh";
    write_file(program,
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > launched.$$\n"
               "mv launched.$$ launched.txt\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    set_gnuplot_program(program.string());
  }
  ~RecordingGnuplot() { set_gnuplot_program("gnuplot"); }
  RecordingGnuplot(const RecordingGnuplot&) = delete;
  RecordingGnuplot& operator=(const RecordingGnuplot&) = delete;
  // The arguments of the last start ("" when none happened).
  static std::string arguments() { return read_file("launched.txt"); }
};

// True when the file exists, is not empty and begins with the PNG signature.
inline bool is_png(const std::string& name) {
  const std::string bytes = read_file(name);
  return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

}  // namespace nolt::test
