#include "core/console/progress_bar.hpp"

#include <gtest/gtest.h>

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
  const Outputs out = run_loop(1, 1000, [&](int32_t i) { b.overwrite_progress_percent(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  EXPECT_EQ(out.text, "\r 10%\r 20%\r 30%\r 40%\r 50%\r 60%\r 70%\r 80%\r 90%\r100%");
}

TEST(ProgressBar, PercentCountsFromFirstForLoopsNotStartingAtOne) {
  PROGRESS_BAR b;
  b.init_progress_bar(101, 200, 25.0);  // 100 values, print step 25
  const Outputs out = run_loop(101, 200, [&](int32_t i) { b.overwrite_progress_percent(i); });
  EXPECT_EQ(out.at, (std::vector<int32_t>{125, 150, 175, 200}));
  EXPECT_EQ(out.text, "\r 25%\r 50%\r 75%\r100%");
}

TEST(ProgressBar, BarShowsFillPercentageAndLoopValue) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 200, 1.0);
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
  ConsoleCapture cap;
  b.draw_progress_bar(1050);  // half of the 100 values
  EXPECT_EQ(cap.text(), bar(25, 50, 1050));
}

TEST(ProgressBar, FillIsLimitedToTheBarAndAValueTooWideGivesAsterisks) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 10, 1.0);
  ConsoleCapture cap;
  b.draw_progress_bar(40);  // beyond last: the fill stops at 50 positions
  EXPECT_EQ(cap.text(), bar(50, 100, 40));
  cap.clear();
  PROGRESS_BAR wide;
  wide.init_progress_bar(1, 2000000000, 1.0);
  wide.draw_progress_bar(1999999999);
  EXPECT_EQ(cap.text(), "\r|" + std::string(49, '=') + " |  98% - ********");
}

TEST(ProgressBar, FillNeverShrinksWithinABarAndANewBarStartsEmpty) {
  PROGRESS_BAR b;
  b.init_progress_bar(1, 100, 1.0);
  ConsoleCapture cap;
  b.draw_progress_bar(100);
  cap.clear();
  b.draw_progress_bar(10);  // 5 positions now, but the earlier fill stays
  EXPECT_EQ(cap.text(), bar(50, 10, 10));
  PROGRESS_BAR next;
  next.init_progress_bar(1, 100, 1.0);
  cap.clear();
  next.draw_progress_bar(10);
  EXPECT_EQ(cap.text(), bar(5, 10, 10));
}

}  // namespace
}  // namespace nolt
