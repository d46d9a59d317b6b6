#include "network/input/patterns.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// An order number of the link file or a value of the two settings files that holds no integer
// stops the reading, naming the file, its line and the word; the values before it are read.
TEST(PatternsReaderBadInput, WordsThatHoldNoIntegerStopNamingTheFileAndLine) {
  struct Case {
    const char* what;
    const char* file;  // under the patterns folder
    const char* contents;
    const char* expected;
  } cases[] = {
      {"link order number", "Demand,1/Prtn_Link.I", "1,d.prrn\nsecond,e.prrn\n",
       "Demand,1/Prtn_Link.I holds at line 2 the value \"second\", not an integer"},
      {"exchange variable", "Exchange_var.I", "Demand,3\nDemand, five\n",
       "Exchange_var.I holds at line 2 the value \"five\", not an integer"},
      {"interpolation mode", "Interpol_exchange.I", "Demand,linear\n",
       "Interpol_exchange.I holds at line 1 the value \"linear\", not an integer"},
  };
  for (const Case& c : cases) {
    const std::string dir = (test::temp_dir() / "bad_pattern_words" / c.what).string() + "/";
    fs::remove_all(dir);
    fs::create_directories(dir + "Patterns/Demand,1");
    test::write_file(dir + "Patterns/Demand,1/d.prrn", "1\n0 1.0\n");
    test::write_file(dir + "Patterns/Demand,1/e.prrn", "1\n0 2.0\n");
    test::write_file(dir + "Patterns/" + c.file, c.contents);
    NETWORK_BERNOULLI net;
    net.directory = dir;
    allocate_pattern_lists(net, 1, 1);
    ConsoleCapture console;
    try {
      read_patterns(net);
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(dir + "Patterns/" + c.expected), std::string::npos)
          << c.what << ": " << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt
