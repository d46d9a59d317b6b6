#include "core/timing/counter_time.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

// Readings fixed by the test, so that every report line is known exactly.
class FixedCounter : public COUNTER_TIME {
 public:
  float cpu = 1.5f;
  float real = 2.0f;
  float get_counter_cpu_time() override { return cpu; }
  float get_counter_real_time() override { return real; }
};

const char* const head = " iterate\tcpu_time\treal_time\tspeed_Mn/s\n";

TEST(CounterTime, ReportLinesAndCountFile) {
  FixedCounter c;
  c.open_counter_file("run");
  EXPECT_EQ(c.count_name, "run");
  EXPECT_EQ(c.count_unit, 0);
  EXPECT_EQ(test::read_file("run.count"), head);

  c.work_count = 4000000;  // 4e6 updates in 2 s: 2 million per second
  ConsoleCapture cap;
  c.print_counter_report(100, 5000, 3600.5);
  EXPECT_EQ(cap.text(),
            " Simulation\n"
            " **********\n"
            "          iterate :          100\n"
            "   simul time [s] :     3600.500\n"
            "     size [nodes] :         5000\n"
            " Computation speed\n"
            " *****************\n"
            "     cpu time [s] :        1.500\n"
            "    real time [s] :        2.000\n"
            " speed [Mnodes/s] :        2.000\n"
            " \n");
  EXPECT_EQ(c.work_count, 0);

  c.cpu = 10.25f;
  c.real = 12.5f;
  c.work_count = 25000000;
  cap.clear();
  c.print_counter_report(2500, 5000, 7200.0, true, false);  // file only
  EXPECT_EQ(cap.text(), "");
  EXPECT_EQ(test::read_file("run.count"), std::string(head) +
                                              "     100\t     1.5000\t     2.0000\t     2.0000\n"
                                              "    2500\t    10.2500\t    12.5000\t     2.0000\n");
  EXPECT_EQ(c.count_unit, 0);
  EXPECT_EQ(get_free_unit(), 501);  // every unit was closed
  release_unit(501);
}

TEST(CounterTime, BlankNameWritesNoReportLine) {
  FixedCounter c;
  c.open_counter_file();
  c.work_count = 7;
  ConsoleCapture cap;
  c.print_counter_report(1, 1, 0.0, true, false);
  EXPECT_EQ(c.work_count, 0);
  EXPECT_TRUE(std::filesystem::is_empty(test::temp_dir()));
}

TEST(CounterTime, CounterLines) {
  std::filesystem::create_directory("sim");
  FixedCounter c;
  c.open_counter_file("sim\\run");  // opened through the one open function
  c.work_count = 1234;
  ConsoleCapture cap;
  c.write_counter_line(true, "restart  ");
  EXPECT_EQ(cap.text(),
            "         cpu time :        1.500\n"
            "        real time :        2.000\n");
  cap.clear();
  c.write_counter_line(true, std::nullopt, false);
  c.write_counter_line(true, "   ", false);  // a blank comment is no comment
  c.write_counter_line(false);               // prints, writes nothing
  EXPECT_EQ(test::read_file("sim\\run.count"), "");
  EXPECT_EQ(test::read_file("sim/run.count"),
            std::string(head) +
                "   -1\t     1.5000\t     2.0000\t     0.0000\trestart    1234\n"
                "   -1\t     1.5000\t     2.0000\t     0.0000\t\n"
                "   -1\t     1.5000\t     2.0000\t     0.0000\t\n");
  EXPECT_EQ(c.count_unit, 0);
}

// Only a comment of blanks is no comment: quotes and tabs are text of the comment and are
// written with the work count like any other.
TEST(CounterTime, CounterLineCommentUnlessBlank) {
  struct Case {
    const char* comment;
    const char* tail;
  };
  const Case cases[] = {
      {"", "\t\n"},
      {"    ", "\t\n"},
      {"\t", "\t\t      42\n"},
      {"''", "\t''      42\n"},
      {"\"\"  ", "\t\"\"      42\n"},
      {" x ", "\t x      42\n"},
  };
  for (const Case& k : cases) {
    FixedCounter c;
    c.open_counter_file("line");
    c.work_count = 42;
    ConsoleCapture cap;
    c.write_counter_line(true, k.comment, false);
    EXPECT_EQ(test::read_file("line.count"),
              std::string(head) + "   -1\t     1.5000\t     2.0000\t     0.0000" + k.tail)
        << '"' << k.comment << '"';
  }
}

TEST(CounterTime, CounterLineWithoutANameMakesTheBareCountFile) {
  FixedCounter c;
  c.open_counter_file();
  ConsoleCapture cap;
  c.write_counter_line(false, std::nullopt, false);
  EXPECT_TRUE(std::filesystem::exists(".count"));
  EXPECT_EQ(test::read_file(".count"), "");
}

TEST(CounterTime, SpeedTooWideForItsFieldGivesAsterisks) {
  FixedCounter c;
  c.open_counter_file("fast");
  c.real = 0.001f;
  c.work_count = 2000000000;  // 2e12 updates per second: 2,000,000 Mnodes/s
  ConsoleCapture cap;
  c.print_counter_report(1, 1, 0.0, true, false);
  EXPECT_EQ(test::read_file("fast.count"),
            std::string(head) + "       1\t     1.5000\t     0.0010\t***********\n");
}

TEST(CounterTime, MissingFolderStopsTheProcess) {
  COUNTER_TIME c;
  ConsoleCapture cap;
  EXPECT_THROW(c.open_counter_file("no/such/folder/run"), ProcessStop);
  EXPECT_EQ(cap.text(), " Error opening file: no/such/folder/run.count\n");
  EXPECT_EQ(c.count_unit, 0);
}

TEST(CounterTime, ClockReadingsRunFromTheStart) {
  COUNTER_TIME c;
  c.start_counter();
  EXPECT_EQ(c.tick_rate, 1000000);
  EXPECT_GE(c.wall_start, 0.0f);
  EXPECT_LT(c.wall_start, 86401.0f);
  // Elapsed times are never negative, and the real time is never 0.
  EXPECT_GE(c.get_counter_real_time(), 0.001f);
  EXPECT_GE(c.get_counter_clock_time(), 0.0f);
  EXPECT_GE(c.get_counter_precise_time(), 0.0);
  EXPECT_GE(c.get_counter_cpu_time(), 0.0f);
  EXPECT_GE(c.tick_now, c.tick_start);
  c.close_counter_file();
  EXPECT_EQ(c.count_unit, 0);
}

}  // namespace
}  // namespace nolt
