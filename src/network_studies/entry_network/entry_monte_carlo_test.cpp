#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/minimal_standard.hpp"
#include "core/process/run_command.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/horizon_row_recorder.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/entry_network/entry_network.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr const char* memory_folders[4] = {"Memory_Directory", "Memory_Directory_Pipe",
                                           "Memory_Directory_Exch", "Mem_Dir_Prev_Chmbrs"};

// The entry network of the tests: the two-reservoir fixture (R1, R2, junctions J1 to J3, five
// pipes, 24 hourly steps) with its problem asked for, the two entry tables "Osm_Entry" and
// "Kvl_Entry" among its patterns, and the memory directories given.
void make_entry_folder(const std::vector<int32_t>& directories) {
  const std::string fixture = std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs_demands";
  fs::copy(fixture, "Ostmere", fs::copy_options::recursive);
  for (const char* entry : {"Osm_Entry,5", "Kvl_Entry,6"}) {
    fs::copy(fixture + "/Patterns/Residential buildings_1,2", std::string("Ostmere/Patterns/") + entry,
             fs::copy_options::recursive);
  }
  const std::string parameters = test::read_file("Ostmere/General_Network.param");
  test::write_file("Ostmere/General_Network.param",
                   parameters + "IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\t\n");
  for (const int32_t k : directories) fs::create_directories(std::string("Ostmere/") + memory_folders[k - 1]);
}

DYNAMIC_LIST_OF_GROUP study(const std::vector<std::pair<std::string, std::string>>& keys) {
  DYNAMIC_LIST_OF_GROUP p = test::general_group({});
  p.add_group("Ostmere");
  for (const auto& [k, v] : keys) p.add_parameter_to_group(v, k);
  return p;
}

std::vector<std::pair<std::string, std::string>> three_simulations() {
  return {{"Entry Ostmere network", "Ostmere/"},
          {"Number of Ostmere simulations", "3"},
          {"Inlet node 1", "J1"},
          {"Inlet node 2", "J2"}};
}

// Runs the study from the process's first random state; returns the console.
std::string run_study(DYNAMIC_LIST_OF_GROUP& p) {
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  set_minimal_standard_state(1);
  ConsoleCapture console;
  test_monte_carlo_ostmere_network(p);
  problem_list().init_list_of_problems();
  return console.text();
}

// Every file under the folder, by relative name, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = test::read_file(e.path());
  }
  return files;
}

// Run by the test below in a process of its own: the run's memory directories are copied
// into the folder the environment names.
TEST(EntryNetwork, DISABLED_MonteCarloRunOfAFreshProcess) {
  const char* out = std::getenv("NOLT_ENTRY_MONTE_CARLO_OUTPUT");
  if (out == nullptr) GTEST_SKIP();
  make_entry_folder({1, 2, 4});
  DYNAMIC_LIST_OF_GROUP p = study(three_simulations());
  ConsoleCapture console;
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  test_monte_carlo_ostmere_network(p);
  fs::create_directories(out);
  for (const char* folder : memory_folders) {
    if (fs::exists(std::string("Ostmere/") + folder)) {
      fs::copy(std::string("Ostmere/") + folder, fs::path(out) / folder, fs::copy_options::recursive);
    }
  }
}

TEST(EntryNetwork, AMonteCarloRunWritesItsMemoryDirectoriesTheSameFromTheFirstState) {
  make_entry_folder({1, 2, 4});
  DYNAMIC_LIST_OF_GROUP p = study(three_simulations());
  const std::string text = run_study(p);
  // Every chamber (5), pipe (5) and reservoir (2) has its spill file of 3 records: 13 bytes of
  // identifier, kind and sizes, then the rows of both columns (24 hours, or 1 for a volume).
  const std::map<std::string, std::string> first = files_under("Ostmere/Memory_Directory");
  ASSERT_EQ(first.size(), 5u) << text;
  for (const auto& [name, bytes] : first) EXPECT_EQ(bytes.size(), 3u * (13 + 24 * 16)) << name;
  const auto pipes = files_under("Ostmere/Memory_Directory_Pipe");
  EXPECT_EQ(pipes.size(), 5u);
  const auto volumes = files_under("Ostmere/Mem_Dir_Prev_Chmbrs");
  ASSERT_EQ(volumes.size(), 2u);
  for (const auto& [name, bytes] : volumes) EXPECT_EQ(bytes.size(), 3u * (13 + 16)) << name;
  EXPECT_FALSE(fs::exists("Ostmere/Memory_Directory_Exch"));

  // The same run again from the first state writes the same bytes.
  fs::rename("Ostmere", "First");
  make_entry_folder({1, 2, 4});
  run_study(p);
  for (const char* folder : {"Memory_Directory", "Memory_Directory_Pipe", "Mem_Dir_Prev_Chmbrs"}) {
    EXPECT_EQ(files_under(std::string("Ostmere/") + folder), files_under(std::string("First/") + folder))
        << folder;
  }
  // And a fresh process, whose random state starts at 1.
  const std::string out = (test::temp_dir() / "fresh").string();
  setenv("NOLT_ENTRY_MONTE_CARLO_OUTPUT", out.c_str(), 1);
  const int status = run_command(
      "/proc/self/exe", {"--gtest_also_run_disabled_tests",
                         "--gtest_filter=EntryNetwork.DISABLED_MonteCarloRunOfAFreshProcess"});
  unsetenv("NOLT_ENTRY_MONTE_CARLO_OUTPUT");
  ASSERT_EQ(status, 0);
  for (const char* folder : {"Memory_Directory", "Memory_Directory_Pipe", "Mem_Dir_Prev_Chmbrs"}) {
    EXPECT_EQ(files_under(fs::path(out) / folder), files_under(std::string("First/") + folder))
        << folder;
  }
}

TEST(EntryNetwork, TheSecondSaveOptionWritesOneValueALine) {
  make_entry_folder({1, 4});
  auto keys = three_simulations();
  keys.push_back({"Save option", "2"});
  keys.push_back({"Number of Ostmere simulations", "2"});
  DYNAMIC_LIST_OF_GROUP p = study(keys);
  run_study(p);
  const auto count_lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  for (int32_t c = 1; c <= 5; ++c) {
    const std::string text =
        test::read_file("Ostmere/Memory_Directory/Save_Res_" + std::to_string(c) + ".txt");
    EXPECT_EQ(count_lines(text), 48) << c;
  }
  for (int32_t r = 1; r <= 2; ++r) {
    const std::string text =
        test::read_file("Ostmere/Mem_Dir_Prev_Chmbrs/Save_Res_" + std::to_string(r) + ".txt");
    EXPECT_EQ(count_lines(text), 2) << r;
  }
  EXPECT_FALSE(fs::exists("Ostmere/Memory_Directory_Pipe"));
}

TEST(EntryNetwork, ColdStartsAndTheResultListsOfSavingMethod1) {
  // Cold starts over the whole horizon, the load day verified on the reservoir heads: the
  // results are stored as with warm starts. Saving method 1 looks at no memory directory.
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    size_t chamber_files;
  };
  const CASE cases[] = {
      {{{"Hourly resolution", "0"}, {"Verification load time", "1"}}, 5},
      {{{"Saving method for results", "1"}}, 0},
  };
  for (const CASE& c : cases) {
    make_entry_folder({1});
    auto keys = three_simulations();
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    DYNAMIC_LIST_OF_GROUP p = study(keys);
    const std::string text = run_study(p);
    EXPECT_EQ(files_under("Ostmere/Memory_Directory").size(), c.chamber_files) << text;
    fs::remove_all("Ostmere");
  }
}

// Each simulation's solve is placed with its first hour under way: over the whole horizon
// (hourly resolution 0) every evaluation has hour r read and write row r of the element series,
// the last hour included; hour by hour, the one-hour program reads row 1. The rows of every
// evaluation are recorded, a repeat of the previous evaluation's rows left out.
TEST(EntryNetwork, EveryHourOfASimulationIsSolvedOnItsOwnRow) {
  struct CASE {
    std::string hourly_resolution;
    std::vector<int32_t> rows;
  };
  std::vector<int32_t> day(24);
  for (int32_t r = 1; r <= 24; ++r) day[size_t(r - 1)] = r;
  const CASE cases[] = {{"0", day}, {"1", {1}}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.hourly_resolution);
    make_entry_folder({1});
    auto keys = three_simulations();
    keys.push_back({"Hourly resolution", c.hourly_resolution});
    DYNAMIC_LIST_OF_GROUP p = study(keys);
    install_network_run_operations();
    install_network_nlp();
    install_network_nlp_values();
    problem_list().init_list_of_problems();
    set_minimal_standard_state(1);
    test::HORIZON_ROW_RECORDER recorder;
    const std::vector<std::vector<int32_t>>& rows = recorder.rows;
    {
      ConsoleCapture console;
      test_monte_carlo_ostmere_network(p);
    }
    problem_list().init_list_of_problems();
    EXPECT_EQ(rows, std::vector<std::vector<int32_t>>{c.rows});
    fs::remove_all("Ostmere");
  }
}

TEST(EntryNetwork, APhaseOtherThanTheFirstSolvesNothingAndWritesNothing) {
  make_entry_folder({1});
  auto keys = three_simulations();
  keys.push_back({"First phase to execute", "2"});
  DYNAMIC_LIST_OF_GROUP p = study(keys);
  run_study(p);
  EXPECT_TRUE(fs::is_empty("Ostmere/Memory_Directory"));
}

// A negative number of simulations is no run: it stops naming the key and its value before
// the memory directories are touched.
TEST(EntryNetwork, ANegativeNumberOfSimulationsStops) {
  make_entry_folder({1});
  auto keys = three_simulations();
  keys[1].second = "-3";
  DYNAMIC_LIST_OF_GROUP p = study(keys);
  std::string text;
  try {
    run_study(p);
  } catch (const ProcessStop& stop) {
    text = stop.what();
  }
  EXPECT_NE(text.find("\"Number of Ostmere simulations\" of group \"Ostmere\" is -3"),
            std::string::npos)
      << text;
  EXPECT_TRUE(fs::is_empty("Ostmere/Memory_Directory"));
  problem_list().init_list_of_problems();
}

TEST(EntryNetwork, InletNodesMustBeGivenAndNamed) {
  make_entry_folder({});
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string message;
  };
  const CASE cases[] = {
      {{{"Entry Ostmere network", "Ostmere/"}, {"Inlet node 1", "J1"}},
       "\"Inlet node 2\" of group \"Ostmere\" is absent"},
      {{{"Entry Ostmere network", "Ostmere/"}, {"Inlet node 1", "J9"}, {"Inlet node 2", "J2"}},
       "\"Inlet node 1\" of group \"Ostmere\" is J9"},
  };
  for (const CASE& c : cases) {
    DYNAMIC_LIST_OF_GROUP p = study(c.keys);
    std::string text;
    try {
      run_study(p);
    } catch (const ProcessStop& stop) {
      text = stop.what();
    }
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// Plain chambers and junctions with `steps` heads and pipes with `steps` discharges, the value
// of step t being 1000 k + t for element k.
void number_series(NETWORK_BERNOULLI& n, int32_t reservoirs, int32_t junctions, int32_t pipes,
                   int32_t steps) {
  n.step_count = n.used_step_count = steps;
  n.allocate_network_elements(reservoirs, 0, pipes, 0, 0, 0, junctions);
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    CHAMBER& c = n.chamber(k);
    c.initialise_chamber(1, VERTEX{}, false, 0.0);
    c.head.allocate(steps);
    for (int32_t t = 1; t <= steps; ++t) c.head(t) = 1000.0 * k + t;
  }
  for (int32_t p = 1; p <= pipes; ++p) {
    n.pipes(p).discharge.allocate(steps);
    n.pipes(p).previous_discharge.allocate(steps);
    for (int32_t t = 1; t <= steps; ++t) n.pipes(p).discharge(t) = 1000.0 * p + t;
  }
}

TEST(EntryNetwork, TheLoadDayIsRepeatedOverTheWholeDays) {
  // S = 100: D = 4 days; from load day 3 steps 1 to 24 take steps 49 to 72, days 2 to 4 are
  // copies and steps 97 to 100 keep their values; the pipe's previous discharge is step 48's.
  NETWORK_BERNOULLI n;
  number_series(n, 0, 2, 1, 100);
  extend_from_load_day(n, 3, 4);
  for (int32_t t = 1; t <= 100; ++t) {
    const double expected = t <= 96 ? 48.0 + ((t - 1) % 24) + 1 : t;
    EXPECT_EQ(n.chamber(2).head(t), 2000.0 + expected) << t;
    EXPECT_EQ(n.pipes(1).discharge(t), 1000.0 + expected) << t;
  }
  EXPECT_EQ(n.pipes(1).previous_discharge(1), 1048.0);
  // Days outside 2 to D change nothing.
  for (const int32_t d : {1, 5, INT32_MIN}) {
    NETWORK_BERNOULLI m;
    number_series(m, 0, 1, 0, 100);
    extend_from_load_day(m, d, 4);
    EXPECT_EQ(m.chamber(1).head(1), 1001.0) << d;
  }
}

TEST(EntryNetwork, TheVerifiedLoadDayIsTheFirstDayTheReservoirRepeats) {
  // Heads a day apart within 0.019 give the day after; 0.02 waits for a later day; none 5000.
  struct CASE {
    double difference;
    int32_t day;
  };
  for (const CASE& c : {CASE{0.019, 2}, CASE{0.02, 5000}}) {
    NETWORK_BERNOULLI n;
    number_series(n, 1, 0, 0, 96);
    for (int32_t t = 1; t <= 96; ++t) n.chamber(1).head(t) = 0.0;
    n.chamber(1).head(48) = c.difference;
    n.chamber(1).head(72) = 2.0 * c.difference;
    n.chamber(1).head(96) = 4.0 * c.difference;
    Array1<int32_t> days(1);
    EXPECT_EQ(verified_load_day(n, 4, days), c.day) << c.difference;
    EXPECT_EQ(days(1), c.day);
  }
  NETWORK_BERNOULLI none;
  number_series(none, 0, 1, 0, 48);
  Array1<int32_t> days;
  EXPECT_EQ(verified_load_day(none, 2, days), INT32_MIN);
}

}  // namespace
}  // namespace nolt
