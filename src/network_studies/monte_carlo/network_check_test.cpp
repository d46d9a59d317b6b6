// The check of an imported network copy, and the Monte Carlo test's refusal of an unknown
// variant before it writes anything.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network_studies/monte_carlo/mc_network_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

std::string stop_text(const NETWORK_BERNOULLI& network) {
  ConsoleCapture console;
  try {
    check_network_copy(network);
  } catch (const ProcessStop&) {
    return console.text();
  }
  return "";
}

TEST(NetworkVerification, FaultyElementsStopWithTheirName) {
  struct CASE {
    const char* what;
    void (*change_case)(test::MC_CASE&);
    void (*change_network)(NETWORK_BERNOULLI&);
    const char* message;
  };
  const CASE cases[] = {
      {"sound", nullptr, nullptr, ""},
      {"a junction without pipe",
       [](test::MC_CASE& c) { c.network.junctions.push_back({0.0, 0.0, 40.0}); }, nullptr,
       " Junction J5 is not connected to any reservoir\n"},
      {"a junction linked only to another lone junction",
       [](test::MC_CASE& c) {
         c.network.junctions.push_back({0.0, 0.0, 40.0});
         c.network.junctions.push_back({0.0, 0.0, 40.0});
         c.network.links.push_back({5, 6, 0.1, 10.0, 1e12, 8, 0.0});
       },
       nullptr,
       " Junction J5 is not connected to any reservoir\n"},
      {"a negative diameter", nullptr, [](NETWORK_BERNOULLI& n) { n.pipes(2).diameter = -0.2; },
       " Pipe L2 has a non-positive diameter : -0.2\n"},
      {"a zero length", nullptr, [](NETWORK_BERNOULLI& n) { n.pipes(3).length = 0.0; },
       " Pipe L3 has a non-positive length : 0\n"},
  };
  for (const CASE& k : cases) {
    test::MC_CASE c = test::three_junction_case();
    if (k.change_case != nullptr) k.change_case(c);
    test::HOURLY_HOLDER h;
    test::install_program_operations();
    test::build_program_copy(h, c);
    if (k.change_network != nullptr) k.change_network(h.net);
    EXPECT_EQ(stop_text(h.net), k.message) << k.what;
  }
}

TEST(NetworkVerification, AnUnknownVariantStopsBeforeAnyFileIsWritten) {
  const fs::path work = test::temp_dir() / "unknown_variant";
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  int32_t groups = 3, samples = 4, threads = 2, option = 164;
  bool random = false, redistribution = false;
  std::string solver = "ma97";
  ConsoleCapture console;
  EXPECT_THROW(test_monte_carlo_synthetic_network(groups, samples, random, threads, option,
                                                  redistribution, solver),
               ProcessStop);
  fs::current_path(before);
  EXPECT_NE(console.text().find("Unknown network variant code : 164"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
}  // namespace nolt
