#include "core/params/positional_lines.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/params/runge_kutta_codes.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::string failure_text(PositionalLines::Failure f, const std::string& path, int32_t line) {
  return path + (f == PositionalLines::Failure::ended ? " ended at " : " bad at ") +
         std::to_string(line);
}

TEST(PositionalLines, ReadsTheFirstItemOfEachLineInOrder) {
  test::write_file("p.param", "25 iterations\n-3\n0.5, 7\n1e2\n");
  PositionalLines lines(open_file("p.param", "r"), "p.param", failure_text);
  int32_t n = 0;
  int8_t k = 0;
  double a = 0.0, b = 0.0;
  lines.read(n);
  lines.read(k);
  lines.read(a);
  lines.read(b);
  EXPECT_EQ(n, 25);
  EXPECT_EQ(k, -3);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 100.0);
  EXPECT_EQ(lines.line_number(), 4);
}

// Each failure stops with the caller's text for its kind and the line it met.
TEST(PositionalLines, FailuresStopWithTheCallersText) {
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c :
       {Case{"1\n2\n", "p.param ended at 3"}, Case{"", "p.param ended at 1"},
        Case{"1\nabc\n3\n", "p.param bad at 2"}, Case{"1\n2\n128\n", "p.param bad at 3"},
        Case{"1\n2\n-129\n", "p.param bad at 3"}, Case{"1\n2.5\n", "p.param bad at 2"}}) {
    test::write_file("p.param", c.text);
    PositionalLines lines(open_file("p.param", "r"), "p.param", failure_text);
    int32_t i = 0;
    int8_t k = 0;
    try {
      lines.read(i);
      lines.read(i);
      lines.read(k);
      ADD_FAILURE() << "no stop for " << c.text;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
}

TEST(RungeKuttaCodes, StagesAndLogEntriesOfBothForms) {
  struct Case {
    int32_t code;
    bool network;
    int32_t stages;
    std::string entry;
  };
  for (const Case& c :
       {Case{1, false, 1, "Euler Scheme"}, Case{2, false, 2, "RK Scheme 2x"},
        Case{21, false, 2, "RK Scheme 21"}, Case{22, false, 2, "RK Scheme 22"},
        Case{150, false, 2, ""}, Case{3, false, 3, "RK Scheme 3xx"},
        Case{311, false, 3, "RK Scheme 31a"}, Case{313, false, 3, "RK Scheme 31c"},
        Case{400, false, 3, ""}, Case{4, false, 0, ""}, Case{19, false, 0, ""},
        // The network's two further codes: 20 as 2 and 300 as 3.
        Case{20, false, 0, ""}, Case{20, true, 2, "RK Scheme 2x"}, Case{300, false, 0, ""},
        Case{300, true, 3, "RK Scheme 3xx"}, Case{4, true, 0, ""}}) {
    const RUNGE_KUTTA_CODE r = runge_kutta_scheme_of_code(c.code, c.network);
    EXPECT_EQ(r.stages, c.stages) << c.code << " " << c.network;
    EXPECT_EQ(r.log_entry, c.entry) << c.code << " " << c.network;
  }
}

}  // namespace
}  // namespace nolt
