// The interactive resizing of an array file: the answers to its questions, one a line, over
// the array "dem.bin" (10 x 5 cells of 1 m at (0, 0), translation (1000, 2000)); the tool
// writes its tasks' files beside it, in the program's private folder. (The array's header and
// values are the array readers' own programs' inputs.)

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/interactive_tools.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  // A window the answers make of a great many cells, or whose cells of the array's own size
  // are many (a count or a cell size past 30, a cell size under 0.05 m on this 10 x 5 m
  // array), is sound but large, and skipped: every number of the answers is looked at,
  // whatever question it answers.
  {
    const std::string text(bytes);
    for (size_t at = 0; at < text.size();) {
      char* end = nullptr;
      const double v = std::strtod(text.c_str() + at, &end);
      if (end != text.c_str() + at) {
        if (!(std::fabs(v) <= 30.0) || (v != 0.0 && std::fabs(v) < 0.05)) return;
        at = static_cast<size_t>(end - text.c_str());
        // An exponent the answers' reader takes in forms strtod does not ("3-15", "1d-9").
        if (at < text.size() && std::string_view("+-dDeEqQ").find(text[at]) != std::string::npos)
          return;
      } else {
        ++at;
      }
    }
  }
  {
    NOLT_REAL_2D a;
    a.init_header_values(1, 10, 5, 1.0, 1.0, 0.0, 0.0, 1000.0, 2000.0);
    a.allocate();
    for (int32_t j = 1; j <= 5; ++j)
      for (int32_t i = 1; i <= 10; ++i) a.values(i, j) = static_cast<float>(i + 100 * j);
    a.write_array_within_size("dem.bin");
  }
  std::istringstream answers{std::string(bytes)};
  resize_array_file_interactive("dem.bin", answers);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "1\n1\n2\n2\n1\n",
      "1\n1\n0.5\n0.5\n1\n",
      "0\n1\n1\n5\n3\n10\n6\n1\n1\n2\n2\n2\n1\n5\n2\n1\n0\n",
      "1\n0\n0\n-1\n2\n2\n\n2\n3\n3\n1\n",
      "1\n0\n1\n2\n2\n1\n",
  };
}

}  // namespace nolt::fuzz
