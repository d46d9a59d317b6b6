#include "core/console/progress_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/console.hpp"

namespace nolt {
namespace {

// The loop values at which an operation wrote something, and everything it wrote.
struct Outputs {
  std::vector<int32_t> at;
  std::string text;
};

template <class Op>
Outputs run_loop(int32_t first, int32_t last, Op op) {
  Outputs out;
  ConsoleCapture cap;
  for (int32_t i = first; i <= last; ++i) {
    cap.clear();
    op(i);
    if (!cap.text().empty()) {
      out.at.push_back(i);
      out.text += cap.text();
    }
  }
  return out;
}

std::string bar(int fill, int shown_percent, int32_t i) {
  std::string value = std::to_string(i);
  std::string pct = std::to_string(shown_percent);
  return "\r|" + std::string(fill, '=') + std::string(50 - fill, ' ') + "|" +
         std::string(4 - pct.size(), ' ') + pct + "% - " + std::string(8 - value.size(), ' ') +
         value;
}

TEST(ProgressBar, InitialisationSetsTheStepFromThePercentageOfTheRange) {
  struct Case {
    int32_t first, last;
    double step;
    int32_t print_step;
  };
  const Case cases[] = {
      {1, 1000, 10.0, 100},  // 10 % of 1000 values
      {1, 1000, 0.1, 1},     // 0.1 % of 1000 is 1: below 2 gives 1
      {1, 1000, 0.15, 1},    // 1.5 dropped to 1
      {1, 1000, 0.25, 2},    // 2.5 dropped to 2
      {11, 20, 50.0, 5},     // the range counts 10 values
  };
  for (const Case& c : cases) {
    PROGRESS_BAR b;
    b.init_progress_bar(c.first, c.last, c.step);
    EXPECT_EQ(b.print_step, c.print_step) << c.step;
    EXPECT_EQ(b.percent_scale, 100);
    EXPECT_EQ(b.tick, '.');
  }
}

TEST(ProgressBar, TicksAtEachStepFromFirstAndEndsTheLineAtLast) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 1000, 10.0);
  const Outputs out = run_loop(1, 1000, [&](int32_t i) { b.print_progress_tick(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{1, 101, 201, 301, 401, 501, 601, 701, 801, 901, 1000}));
  EXPECT_EQ(out.text, "..........\n");
}

TEST(ProgressBar, LastValueEndsTheLineEvenWithoutATickDue) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 11, 30.0, '#');  // print step 3: ticks at 1, 4, 7, 10
  const Outputs out = run_loop(1, 11, [&](int32_t i) { b.print_progress_tick(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{1, 4, 7, 10, 11}));
  EXPECT_EQ(out.text, "####\n");
}

TEST(ProgressBar, TinyStepTicksAtEveryValue) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 5, 1.0);
  const Outputs out = run_loop(1, 5, [&](int32_t i) { b.print_progress_tick(i); });
  EXPECT_EQ(out.text, ".....\n");
}

TEST(ProgressBar, PercentIsRewrittenInPlaceAtEachStep) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 1000, 10.0);
  b.redraw_in_place = true;  // a terminal
  const Outputs out = run_loop(1, 1000, [&](int32_t i) { b.overwrite_progress_percent(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  EXPECT_EQ(out.text, "\r 10%\r 20%\r 30%\r 40%\r 50%\r 60%\r 70%\r 80%\r 90%\r100%");
}

TEST(ProgressBar, PercentCountsFromFirstForLoopsNotStartingAtOne) {
  PROGRESS_BAR b;
  b.init_progress_bar(101, 200, 25.0);  // 100 values, print step 25
  b.redraw_in_place = true;  // a terminal
  const Outputs out = run_loop(101, 200, [&](int32_t i) { b.overwrite_progress_percent(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{125, 150, 175, 200}));
  EXPECT_EQ(out.text, "\r 25%\r 50%\r 75%\r100%");
}

TEST(ProgressBar, BarShowsFillPercentageAndLoopValue) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 200, 1.0);
  b.redraw_in_place = true;  // a terminal
  ConsoleCapture cap;
  b.draw_progress_bar(50);  // 50 / 200 * 50 = 12.5: 12 positions, 24 %
  EXPECT_EQ(cap.text(), bar(12, 24, 50));
  cap.clear();
  b.draw_progress_bar(200);
  EXPECT_EQ(cap.text(), bar(50, 100, 200));
}

TEST(ProgressBar, BarOfALoopNotStartingAtOne) {
  PROGRESS_BAR b;
  b.init_progress_bar(1001, 1100, 1.0);
  b.redraw_in_place = true;  // a terminal
  ConsoleCapture cap;
  b.draw_progress_bar(1050);  // half of the 100 values
  EXPECT_EQ(cap.text(), bar(25, 50, 1050));
}

TEST(ProgressBar, FillIsLimitedToTheBarAndAValueTooWideGivesAsterisks) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 10, 1.0);
  b.redraw_in_place = true;  // a terminal
  ConsoleCapture cap;
  b.draw_progress_bar(40);  // beyond last: the fill stops at 50 positions
  EXPECT_EQ(cap.text(), bar(50, 100, 40));
  cap.clear();
  PROGRESS_BAR wide;
  wide.init_progress_bar(1, 2000000000, 1.0);
  wide.redraw_in_place = true;  // a terminal
  wide.draw_progress_bar(1999999999);
  EXPECT_EQ(cap.text(), "\r|" + std::string(49, '=') + " |  98% - ********");
}

TEST(ProgressBar, FillNeverShrinksWithinABarAndANewBarStartsEmpty) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 100, 1.0);
  b.redraw_in_place = true;  // a terminal
  ConsoleCapture cap;
  b.draw_progress_bar(100);
  cap.clear();
  b.draw_progress_bar(10);  // 5 positions now, but the earlier fill stays
  EXPECT_EQ(cap.text(), bar(50, 10, 10));
  PROGRESS_BAR next;
  next.init_progress_bar(1, 100, 1.0);
  next.redraw_in_place = true;  // a terminal
  cap.clear();
  next.draw_progress_bar(10);
  EXPECT_EQ(cap.text(), bar(5, 10, 10));
}

// Into a file or a pipe the bar and the percentage are whole lines: one at each tenth of the
// loop reached and one at its last value, however many values the loop draws (a loop of 744
// steps gives 11 lines, not 744 redraws glued into one); a loop whose value jumps past several
// tenths writes one line; a new bar starts again.
TEST(ProgressBar, WithoutATerminalALineAtEachTenthAndAtTheLastValue) {
  struct Case {
    int32_t first, last;
    std::vector<int32_t> at;
  };
  const Case cases[] = {
      {1, 744, {1, 75, 149, 224, 298, 372, 447, 521, 596, 670, 744}},
      {1, 5, {1, 2, 3, 4, 5}},
      {101, 200, {101, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    PROGRESS_BAR b;
    b.init_progress_bar(c.first, c.last, 1.0);
    EXPECT_FALSE(b.redraw_in_place);  // the test's output is no terminal
    const Outputs out = run_loop(c.first, c.last, [&](int32_t i) { b.draw_progress_bar(i); });
    EXPECT_EQ(out.at, c.at);
    EXPECT_EQ(out.text.find('\r'), std::string::npos);
    EXPECT_EQ(size_t(std::count(out.text.begin(), out.text.end(), '\n')), c.at.size());
    EXPECT_NE(out.text.find("| 100% - "), std::string::npos) << out.text;
  }
  PROGRESS_BAR b;
  b.init_progress_bar(1, 100, 1.0);
  ConsoleCapture cap;
  b.draw_progress_bar(1);
  b.draw_progress_bar(95);
  b.draw_progress_bar(96);
  b.draw_progress_bar(100);
  b.draw_progress_bar(100);
  EXPECT_EQ(cap.text(), bar(0, 0, 1).substr(1) + "\n" + bar(47, 94, 95).substr(1) + "\n" +
                            bar(50, 100, 100).substr(1) + "\n");
  cap.clear();
  b.init_progress_bar(1, 100, 1.0);
  b.draw_progress_bar(1);
  EXPECT_EQ(cap.text(), bar(0, 0, 1).substr(1) + "\n");

  PROGRESS_BAR percent;
  percent.init_progress_bar(1, 1000, 1.0);
  const Outputs out =
      run_loop(1, 1000, [&](int32_t i) { percent.overwrite_progress_percent(i); });
  EXPECT_EQ(out.at.size(), 11u);
  EXPECT_EQ(out.text.substr(0, 10), "  1%\n 10%\n");  // the first print step, then each tenth
  EXPECT_EQ(out.text.substr(out.text.size() - 5), "100%\n");
}

}  // namespace
}  // namespace nolt
