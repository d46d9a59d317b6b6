// The periods of a network directory's run: every period the run keeps is computed, or the
// run stops before it starts, naming the network parameter file, the settings that prevent it
// and their values; a run of one period computes that one period and writes no step past it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/run/network_run.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// The example directory under `name`, its parameter file holding `parameters` (nullptr: the
// example's own).
std::string example_with_parameters(const std::string& name, const char* parameters) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  fs::remove_all(dir);
  fs::copy(std::string(NOLT_NETWORK_EXAMPLE), dir, fs::copy_options::recursive);
  if (parameters != nullptr) test::write_file(dir + "General_Network.param", parameters);
  return dir;
}

// The example's time group with its maximum time, evaluated periods and kept periods.
std::string time_group(const std::string& maximum, int32_t evaluated, int32_t kept) {
  return "Time :\nMaximum time\t" + maximum +
         "\t\nTime step\t3600\t\nMaximum time step allowed\t3600\t\n" +
         "Type of time network evaluation\t" + std::to_string(evaluated) +
         "\t\nNumber of time used steps\t" + std::to_string(kept) +
         "\t\nNumber of time save steps\t1\t\n";
}

// The example imported from `dir` and run; the stop's message, empty when it ran.
std::string import_and_run(NETWORK_BERNOULLI& net, std::string dir) {
  ConsoleCapture capture;
  try {
    import_pipe_network(net, dir);
    run_network_simulation(net);
  } catch (const ProcessStop& e) {
    return e.what();
  }
  return "";
}

TEST(NetworkRuns, EveryPeriodOrAStop) {
  install_network_run_operations();
  struct CASE {
    const char* what;
    std::optional<std::string> parameters;  // none: the example's own file
    std::vector<std::string> texts;         // of the stop's message; none: the run goes on
  };
  const std::vector<CASE> cases{
      {"the example's 24 periods", std::nullopt, {}},
      {"an end time a second before the last period's", time_group("86399", 24, 24), {}},
      {"an empty parameter file",
       "",
       {"General_Network.param", "\"Type of time network evaluation\" 1",
        "\"Number of time used steps\" 24", "only the first of its 24 periods"}},
      {"a maximum time of two periods for 24",
       time_group("7200", 24, 24),
       {"General_Network.param", "\"Maximum time\" 7200 s", "2 periods",
        "\"Number of time used steps\" 24", "a maximum time of 86400 s"}},
      {"a maximum time of two days for 24 periods",
       time_group("172800", 24, 24),
       {"\"Maximum time\" 172800 s", "48 periods", "\"Number of time used steps\" 24",
        "compute periods that it does not keep"}},
      {"12 evaluated periods for 24 kept",
       time_group("86400", 12, 24),
       {"\"Type of time network evaluation\" 12", "\"Number of time used steps\" 24",
        "computes 12 periods and would keep 24"}},
  };
  for (const CASE& k : cases) {
    const std::string dir =
        example_with_parameters("periods", k.parameters ? k.parameters->c_str() : nullptr);
    NETWORK_BERNOULLI net;
    const std::string message = import_and_run(net, dir);
    if (!k.texts.empty()) {
      for (const std::string& t : k.texts) {
        EXPECT_NE(message.find(t), std::string::npos) << k.what << ": " << message;
      }
      continue;
    }
    ASSERT_EQ(message, "") << k.what;
    ASSERT_EQ(net.used_step_count, 24) << k.what;
    // Every period is computed: each tank's level moves from period to period, as the
    // demands draw on it, and every period's flag is set.
    for (int32_t s = 1; s <= 24; ++s) {
      EXPECT_TRUE(net.period_computed(s)) << k.what << ", period " << s;
      for (int32_t c = 1; c <= net.plain_chamber_count; ++c) {
        const CHAMBER& t = net.chamber(c);
        const double before = s == 1 ? t.volume_start(1) : t.volume(s - 1);
        if (t.imposed_head) continue;
        EXPECT_NE(t.volume(s), before) << k.what << ", period " << s << ", " << t.name;
      }
    }
  }
}

// One evaluated period with 24 kept ones, saving its configurations every hour ("Saved time
// steps" 1): the run goes on, and position k + 1 holds the state of hour k, that of a run of
// one period ended at k hours; position 1 holds the last state, that of 24 hours.
TEST(NetworkRuns, ARunThatSavesItsConfigurationsKeepsEachHourInItsPosition) {
  install_network_run_operations();
  const std::string saving = time_group("86400", 1, 24) +
                             "Time between each saved configuration\t3600\t\nSaved time steps\t1\t\n";
  NETWORK_BERNOULLI saved;
  ASSERT_EQ(import_and_run(saved, example_with_parameters("saved", saving.c_str())), "");
  ASSERT_EQ(saved.used_step_count, 24);
  for (const int32_t hour : {1, 12, 23, 24}) {
    NETWORK_BERNOULLI one;
    const std::string end = std::to_string(3600 * hour);
    ASSERT_EQ(import_and_run(one, example_with_parameters("hour", time_group(end, 1, 1).c_str())),
              "");
    const int32_t k = hour == 24 ? 1 : hour + 1;
    for (int32_t c = 1; c <= one.chamber_count; ++c) {
      EXPECT_TRUE(test::close(saved.chamber(c).head(k), one.chamber(c).head(1), 1e-9, 0.0))
          << "hour " << hour << ", " << one.chamber(c).name;
    }
    for (int32_t p = 1; p <= one.pipe_count; ++p) {
      EXPECT_TRUE(test::close(saved.pipes(p).discharge(k), one.pipes(p).discharge(1), 1e-12, 0.0))
          << "hour " << hour << ", " << one.pipes(p).name;
    }
  }
}

// "Maximum time" 3600 s with one period: the state at 3600 s is that of the first period of
// the example's run of 24 periods, and the result files end at 3600 s.
TEST(NetworkRuns, OnePeriodIsOne) {
  install_network_run_operations();
  NETWORK_BERNOULLI day;
  ASSERT_EQ(import_and_run(day, example_with_parameters("day", nullptr)), "");
  NETWORK_BERNOULLI one;
  const std::string dir = example_with_parameters("one_period", time_group("3600", 1, 1).c_str());
  {
    ConsoleCapture capture;
    std::string path = dir;
    import_pipe_network(one, path);
    one.write_results = true;
    one.output_path = dir + "results_";
    run_network_simulation(one);
  }
  EXPECT_EQ(one.current_time, 3600.0);
  ASSERT_EQ(one.chamber_count, day.chamber_count);
  for (int32_t c = 1; c <= one.chamber_count; ++c) {
    EXPECT_TRUE(test::close(one.chamber(c).head(1), day.chamber(c).head(1), 1e-9, 0.0))
        << one.chamber(c).name;
  }
  for (int32_t p = 1; p <= one.pipe_count; ++p) {
    EXPECT_TRUE(test::close(one.pipes(p).discharge(1), day.pipes(p).discharge(1), 1e-12, 0.0))
        << one.pipes(p).name;
  }
  int32_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("results_", 0) != 0 || e.path().extension() != ".txt") continue;
    ++files;
    std::ifstream in(e.path());
    double last = -1.0;
    for (std::string line; std::getline(in, line);) {
      std::istringstream s(line);
      double t = 0.0;
      if (s >> t) last = std::max(last, t);
    }
    EXPECT_EQ(last, 3600.0) << name;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace nolt
