#include "core/containers/stack_and_heap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct Pair {
  double value, time;
  bool operator==(const Pair&) const = default;
};

// The ring from the top backwards, with a check that `next` walks it the other way round.
std::vector<Pair> from_top(const STACK& s) {
  std::vector<Pair> out;
  const STACK_VALUE* r = s.top;
  for (int32_t k = 0; k < s.count; ++k, r = r->previous) {
    EXPECT_EQ(r->previous->next, r);
    out.push_back({r->value, r->time});
  }
  EXPECT_EQ(r, s.top);  // one closed ring of `count` records
  return out;
}

// Values 10, 20, 40, 80 at times 1 to 4 in a bounded ring of four.
STACK doubling() {
  STACK s;
  s.init_stack(0.0, 0.0, 4);
  for (int k = 1; k <= 4; ++k) s.push_stack_value(10.0 * (1 << (k - 1)), k);
  return s;
}

TEST(Stack, BoundedRingOverwritesTheOldestRecord) {
  STACK s;
  s.init_stack(0.0, 0.0, 3);
  EXPECT_FALSE(s.unbounded);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{0, 0}, {0, 0}, {0, 0}}));
  for (int k = 1; k <= 4; ++k) s.push_stack_value(k, k);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{4, 4}, {3, 3}, {2, 2}}));
  EXPECT_EQ(s.top->next->time, 2.0);  // the oldest, reused next
  EXPECT_DOUBLE_EQ(s.sum_recent_stack_values(2), 7.0);
  EXPECT_DOUBLE_EQ(s.sum_recent_stack_values(), 9.0);
}

TEST(Stack, PushAtTheTopsTimeUpdatesInPlace) {
  STACK s;
  s.init_stack(0.0, 0.0, 3);
  s.push_stack_value(5.0, 1.0);
  s.push_stack_value(7.0, 1.0);  // replaces
  EXPECT_EQ(from_top(s).front(), (Pair{7.0, 1.0}));
  s.push_stack_value(2.0, 1.0, 1.0);  // adds
  EXPECT_EQ(from_top(s).front(), (Pair{9.0, 1.0}));
  s.push_stack_value(1.0, 0.5, 2.0);  // an earlier time too, and moves the top's time
  EXPECT_EQ(from_top(s).front(), (Pair{19.0, 0.5}));
  EXPECT_EQ(s.count, 3);
  // A new record starts from 0 whatever the factor.
  s.push_stack_value(3.0, 2.0, 10.0);
  EXPECT_EQ(from_top(s).front(), (Pair{3.0, 2.0}));
}

// A push at the top's time without a factor replaces its value, also one that is no number: a
// watched value that overflowed once would otherwise stay NaN for every later push at that time.
TEST(Stack, PushAtTheTopsTimeReplacesAValueThatIsNoNumber) {
  for (const double old : {std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(old);
    for (const int32_t size : {3, -1}) {
      STACK s;
      s.init_stack(0.0, 0.0, size);
      s.span = 10.0;
      s.push_stack_value(old, 1.0);
      s.push_stack_value(2.5, 1.0);
      EXPECT_EQ(from_top(s).front(), (Pair{2.5, 1.0}));
      // With a factor the old value takes part, as it is.
      s.push_stack_value(old, 1.0);
      s.push_stack_value(2.5, 1.0, 1.0);
      EXPECT_FALSE(std::isfinite(s.top->value));
    }
  }
}

TEST(Stack, MinimumStepBetweenRecords) {
  STACK s;
  s.init_stack(1.0, 100.0, 3);
  s.min_step = 10.0;
  s.push_stack_value(2.0, 105.0);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{2, 105}, {1, 100}, {1, 100}}));
  s.push_stack_value(3.0, 116.0);  // 11 after the top's new time
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{3, 116}, {2, 105}, {1, 100}}));
  s.push_stack_value(4.0, 126.0);  // exactly min_step: in place
  EXPECT_EQ(from_top(s).front(), (Pair{4, 126}));
}

TEST(Stack, UnboundedRingGrowsOverItsSpan) {
  STACK s;
  s.init_stack(0.0, 0.0, -1);
  EXPECT_TRUE(s.unbounded);
  EXPECT_FALSE(s.records.is_allocated());
  s.span = 10.0;
  for (const double t : {0.0, 4.0, 8.0, 12.0, 16.0}) s.push_stack_value(t * 10.0, t);
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{160, 16}, {120, 12}, {80, 8}, {40, 4}}));
  s.push_stack_value(300.0, 30.0);  // reuses the record of time 4
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{300, 30}, {160, 16}, {120, 12}, {80, 8}}));
}

TEST(Stack, UnboundedRingWithoutSpanKeepsOneRecord) {
  STACK s;
  s.init_stack(1.0, 0.0, -5);
  for (int k = 1; k <= 5; ++k) s.push_stack_value(k, k);
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{5, 5}}));
  EXPECT_DOUBLE_EQ(s.average_recent_stack_values(), 5.0);
  EXPECT_DOUBLE_EQ(s.average_recent_stack_values(std::nullopt, std::nullopt, 7), 5.0);
  EXPECT_DOUBLE_EQ(s.slope_of_recent_stack_values(), 0.0);
}

TEST(Stack, BothSelectorsGiveTheSentinel) {
  STACK s = doubling();
  EXPECT_EQ(s.sum_recent_stack_values(2, 1.0), -1e30);
  EXPECT_EQ(s.average_recent_stack_values(2, 1.0, 1), -1e30);
  EXPECT_EQ(s.slope_of_recent_stack_values(2, 1.0), -1e30);
}

TEST(Stack, SumsOverCountsAndSpans) {
  STACK s = doubling();  // from the top: 80@4, 40@3, 20@2, 10@1
  struct Case {
    std::optional<int32_t> n;
    std::optional<double> span;
    double sum;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 150.0}, {3, std::nullopt, 140.0},
      {10, std::nullopt, 150.0},           {0, std::nullopt, 80.0},
      {std::nullopt, 1.5, 120.0},          {std::nullopt, 0.5, 80.0},  // only the top inside
      {std::nullopt, 10.0, 150.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(s.sum_recent_stack_values(c.n, c.span), c.sum)
        << c.n.value_or(-1) << " " << c.span.value_or(-1);
  }
}

TEST(Stack, MeansOverIntervals) {
  STACK s = doubling();
  struct Case {
    std::optional<int32_t> n;
    std::optional<double> span;
    std::optional<int32_t> method;
    double mean;
  };
  const Case cases[] = {
      // trapezoids (60, 30, 15) divided by the number of intervals
      {std::nullopt, std::nullopt, std::nullopt, 35.0},
      {std::nullopt, std::nullopt, 1, 140.0 / 3.0},
      {2, std::nullopt, 2, 45.0},
      {2, std::nullopt, 1, 60.0},
      {std::nullopt, 1.5, 2, 45.0},
      {std::nullopt, 1.5, 1, 60.0},
      {std::nullopt, 0.5, 1, 80.0},  // no interval at all in the span
      {0, std::nullopt, 2, 80.0},
      {9, std::nullopt, 1, 140.0 / 3.0},
      {std::nullopt, std::nullopt, 3, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        test::close(s.average_recent_stack_values(c.n, c.span, c.method), c.mean, 1e-12, 1e-14))
        << c.n.value_or(-1) << " " << c.span.value_or(-1) << " " << c.method.value_or(-1);
  }
  // The case of values 4, 3, 2 at times 4, 3, 2.
  STACK t;
  t.init_stack(0.0, 0.0, 3);
  for (int k = 2; k <= 4; ++k) t.push_stack_value(k, k);
  EXPECT_DOUBLE_EQ(t.average_recent_stack_values(2, std::nullopt, 1), 3.5);
  EXPECT_DOUBLE_EQ(t.average_recent_stack_values(2, std::nullopt, 2), 3.0);
}

TEST(Stack, Slopes) {
  STACK s = doubling();
  struct Case {
    std::optional<int32_t> n;
    std::optional<double> span;
    double slope;
  };
  const Case cases[] = {
      {1, std::nullopt, 40.0},          {0, std::nullopt, 40.0},  // one step for n <= 1
      {2, std::nullopt, 30.0},          {3, std::nullopt, 70.0 / 3.0},
      {4, std::nullopt, 70.0 / 3.0},    {std::nullopt, 1.5, 30.0},
      {std::nullopt, 10.0, 70.0 / 3.0}, {std::nullopt, std::nullopt, 70.0 / 3.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(test::close(s.slope_of_recent_stack_values(c.n, c.span), c.slope, 1e-12, 1e-14))
        << c.n.value_or(-1) << " " << c.span.value_or(-1);
  }
  STACK same;
  same.init_stack(1.0, 5.0, 3);
  same.push_stack_value(9.0, 5.0);
  EXPECT_EQ(same.slope_of_recent_stack_values(2), 0.0);
}

TEST(Stack, ReadFromAFile) {
  test::write_file("history.txt", "5 50\r\n1, 10\n2\n  20\n3 30\n9 90\n");
  STACK s;
  s.init_stack_from_file("history.txt", 4);
  EXPECT_EQ(s.file_name, "history.txt");
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{50, 5}, {30, 3}, {20, 2}, {10, 1}}));
  EXPECT_TRUE(unit_is_open(s.unit));  // kept open on its unit
  // Further reads go on through the open file; a null value keeps the top's own.
  s.read_next_stack_value();
  EXPECT_EQ(s.records(1).time, 9.0);
  EXPECT_EQ(s.records(1).value, 90.0);
  test::write_file("nulls.txt", "5 50\n,7\n8,,\n9 /\n1 2\n");
  STACK n;
  n.init_stack_from_file("nulls.txt", 1);
  n.read_next_stack_value();
  EXPECT_EQ(from_top(n), (std::vector<Pair>{{7, 5}}));
  n.read_next_stack_value();
  EXPECT_EQ(from_top(n), (std::vector<Pair>{{7, 8}}));
  n.read_next_stack_value();  // a slash ends the record: the value is not sought further on
  EXPECT_EQ(from_top(n), (std::vector<Pair>{{7, 9}}));
  n.read_next_stack_value();
  EXPECT_EQ(from_top(n), (std::vector<Pair>{{2, 1}}));
  const int32_t unit = s.unit;
  s.reset_stack();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.top, nullptr);
  EXPECT_EQ(s.file_name, "history.txt");
  {
    STACK moved(std::move(s));
    EXPECT_EQ(moved.unit, unit);
  }
  EXPECT_FALSE(unit_is_open(unit));  // closed with the stack
}

TEST(Stack, MissingOrShortFileStops) {
  ConsoleCapture cap;
  STACK s;
  EXPECT_THROW(s.init_stack_from_file("missing.txt", 2), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: missing.txt\n");
  test::write_file("short.txt", "1 10\n2\n");
  EXPECT_THROW(s.init_stack_from_file("short.txt", 2), ProcessStop);
  test::write_file("bad.txt", "1 ten\n");
  EXPECT_THROW(s.init_stack_from_file("bad.txt", 1), ProcessStop);
  // The stop names the file and quotes the record at fault, with the number that is wrong.
  struct Case {
    const char* text;
    int32_t n;
    const char* message;
  };
  const Case cases[] = {
      {"1 10\n2\n", 2,
       " Error reading file: cut.txt: the file ends before the (time, value) record \"2\" is "
       "complete\n"},
      {"1 10\n", 2,
       " Error reading file: cut.txt: the file ends before the (time, value) record is "
       "complete\n"},
      {"1 10\n2\n  ten\n", 2,
       " Error reading file: cut.txt: the value of the record \"2   ten\" is no number\n"},
      {"x 10\n", 1, " Error reading file: cut.txt: the time of the record \"x 10\" is no number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::write_file("cut.txt", c.text);
    cap.clear();
    STACK t;
    EXPECT_THROW(t.init_stack_from_file("cut.txt", c.n), ProcessStop);
    EXPECT_EQ(cap.text(), c.message);
  }
}

TEST(Stack, CopiesShareNothing) {
  STACK bounded = doubling();
  STACK copy = bounded;
  bounded.push_stack_value(1.0, 9.0);
  EXPECT_EQ(from_top(copy), (std::vector<Pair>{{80, 4}, {40, 3}, {20, 2}, {10, 1}}));
  copy.push_stack_value(2.0, 5.0);
  EXPECT_EQ(from_top(copy).front(), (Pair{2, 5}));
  EXPECT_EQ(from_top(bounded).front(), (Pair{1, 9}));

  STACK unbounded;
  unbounded.init_stack(0.0, 0.0, -1);
  unbounded.span = 100.0;
  for (int k = 1; k <= 3; ++k) unbounded.push_stack_value(k, k);
  STACK other;
  other.init_stack(5.0, 5.0, 2);
  other = unbounded;
  unbounded.reset_stack();
  EXPECT_EQ(other.count, 4);
  EXPECT_EQ(from_top(other), (std::vector<Pair>{{3, 3}, {2, 2}, {1, 1}, {0, 0}}));
  other.push_stack_value(4.0, 4.0);
  EXPECT_EQ(other.count, 5);
}

TEST(Stack, ReinitialisationReusesOrRemakesTheRing) {
  STACK s;
  s.init_stack(1.0, 1.0, 3);
  const STACK_VALUE* first = &s.records(1);
  s.push_stack_value(2.0, 2.0);
  s.init_stack(7.0, 0.0, 3);  // same size: the same records
  EXPECT_EQ(&s.records(1), first);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{7, 0}, {7, 0}, {7, 0}}));
  s.init_stack(8.0, 1.0, 5);
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(from_top(s).size(), 5u);
  s.init_stack(8.0, 1.0, -1);  // to the unbounded form
  EXPECT_FALSE(s.records.is_allocated());
  EXPECT_EQ(s.count, 1);
  s.init_stack(3.0, 1.0, 0);  // a bounded size of 0 gives one record
  EXPECT_EQ(s.count, 1);
  s.push_stack_value(4.0, 2.0);
  EXPECT_EQ(from_top(s), (std::vector<Pair>{{4, 2}}));
}

// The final procedure empties either kind of ring and keeps the settings, as reset does; the
// stack is then initialised again.
TEST(Stack, FinalProcedureReleasesTheRecordsAndKeepsTheSettings) {
  for (const int32_t n : {3, -1}) {
    STACK s;
    s.init_stack(1.0, 1.0, n);
    s.span = 50.0;
    s.min_step = 0.5;
    for (int k = 2; k <= 4; ++k) s.push_stack_value(k, k);
    free_stack_storage(s);
    EXPECT_EQ(s.count, 0) << n;
    EXPECT_EQ(s.top, nullptr) << n;
    EXPECT_FALSE(s.records.is_allocated()) << n;
    EXPECT_EQ(s.unbounded, n < 0) << n;
    EXPECT_EQ(s.span, 50.0) << n;
    EXPECT_EQ(s.min_step, 0.5) << n;
    s.init_stack(7.0, 0.0, n);
    EXPECT_EQ(s.sum_recent_stack_values(), n < 0 ? 7.0 : 21.0) << n;
  }
}

}  // namespace
}  // namespace nolt
