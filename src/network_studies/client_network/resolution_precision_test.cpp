#include "network_studies/client_network/resolution_precision.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/client_network/client_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

size_t count_messages(const std::string& text) {
  const std::string line = " " + std::string(resolution_precision_message) + "\n";
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

void make_pair(NETWORK_BERNOULLI& a, NETWORK_BERNOULLI& b, int32_t steps = 3) {
  const test::CLIENT_NETWORK_SHAPE shape{{"R1", "R2"}, {"J1", "J2"}, {"A", "B"}, 0, 0, steps};
  test::build_client_network(a, shape);
  test::build_client_network(b, shape);
}

TEST(ResolutionPrecision, DifferencesBeyondTheTolerancesGiveOneLineEach) {
  struct ROW {
    const char* what;
    void (*change)(NETWORK_BERNOULLI&);
    int32_t lines;
  };
  const ROW rows[] = {
      {"identical", [](NETWORK_BERNOULLI&) {}, 0},
      {"one head at one step", [](NETWORK_BERNOULLI& n) { n.chamber(4).head(2) = 0.2; }, 1},
      {"a head within 0.1", [](NETWORK_BERNOULLI& n) { n.chamber(3).head(3) = 0.0625; }, 0},
      {"a discharge of exactly 0.001",
       [](NETWORK_BERNOULLI& n) { n.pipes(2).discharge(1) = 0.001; }, 0},
      {"a discharge beyond 0.001", [](NETWORK_BERNOULLI& n) { n.pipes(2).discharge(1) = 0.0011; },
       1},
      {"a volume 0.5 off at three steps",
       [](NETWORK_BERNOULLI& n) { n.chamber(1).volume.fill(0.5); }, 3},
      {"a reservoir's head is not compared",
       [](NETWORK_BERNOULLI& n) { n.chamber(2).head.fill(9.0); }, 0},
      {"a junction's volume is not compared",
       [](NETWORK_BERNOULLI& n) { n.chamber(3).volume.fill(9.0); }, 0},
      {"a discharge that is no number",
       [](NETWORK_BERNOULLI& n) { n.pipes(1).discharge(2) = std::nan(""); }, 1},
      {"a head that is no number at every step",
       [](NETWORK_BERNOULLI& n) { n.chamber(3).head.fill(std::nan("")); }, 3},
  };
  for (const ROW& r : rows) {
    NETWORK_BERNOULLI a, b;
    make_pair(a, b);
    r.change(b);
    ConsoleCapture console;
    EXPECT_EQ(compare_network_solutions(a, b), r.lines) << r.what;
    EXPECT_EQ(count_messages(console.text()), static_cast<size_t>(r.lines)) << r.what;
    EXPECT_EQ(console.text().size(), r.lines * (resolution_precision_message.size() + 2)) << r.what;
  }
}

TEST(ResolutionPrecision, NamesakesAreTheLastOfTheSameKind) {
  {
    // Both pipes of the second network are named "A": pipe "A" of the first meets the later
    // one, and pipe "B" has no namesake.
    NETWORK_BERNOULLI a, b;
    make_pair(a, b);
    b.pipes(2).name = "A";
    b.pipes(1).discharge.fill(5.0);
    ConsoleCapture console;
    EXPECT_EQ(compare_network_solutions(a, b), 0);
    b.pipes(2).discharge(3) = 1.0;
    EXPECT_EQ(compare_network_solutions(a, b), 1);
  }
  {
    // A junction named like a reservoir of the second network is not matched with it.
    NETWORK_BERNOULLI a, b;
    make_pair(a, b);
    a.chamber(3).name = "R1";
    b.chamber(1).head.fill(7.0);
    ConsoleCapture console;
    EXPECT_EQ(compare_network_solutions(a, b), 0);
  }
  {
    NETWORK_BERNOULLI a, b;
    make_pair(a, b, 1);
    a.used_step_count = 0;
    b.chamber(3).head.fill(7.0);
    EXPECT_EQ(compare_network_solutions(a, b), 0);
  }
}

TEST(ResolutionPrecision, NetworksOfDifferentCountsOrFewerStepsStop) {
  NETWORK_BERNOULLI a, b, c;
  make_pair(a, b);
  test::build_client_network(c, {{"R1", "R2"}, {"J1"}, {"A", "B"}, 0, 0, 3});
  ConsoleCapture console;
  EXPECT_THROW(compare_network_solutions(a, c), ProcessStop);
  b.used_step_count = 2;
  EXPECT_THROW(compare_network_solutions(a, b), ProcessStop);
}

TEST(ResolutionPrecision, TwoFoldersOfTheSameNetworkAgree) {
  // The import writes beside the files it reads: each network gets a copy of its own.
  const fs::path first = test::temp_dir() / "first", second = test::temp_dir() / "second";
  for (const fs::path& to : {first, second}) {
    fs::remove_all(to);
    fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", to,
             fs::copy_options::recursive);
  }
  ConsoleCapture console;
  EXPECT_EQ(check_resolution_precision({first.string() + "/", second.string() + "/"}), 0);
  EXPECT_EQ(count_messages(console.text()), 0u);
  EXPECT_NE(console.text().find("Network import operation completed successfully"),
            std::string::npos);
}

}  // namespace
}  // namespace nolt
