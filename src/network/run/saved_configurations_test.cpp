#include "network/run/saved_configurations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "network/run/network_run.hpp"
#include "network/run/run_fixtures.hpp"

namespace nolt {
namespace {

// A reservoir and a junction joined by a pipe, over 5 positions; save interval 1 s.
struct SAVED {
  test::NETWORK_HOLDER h;
  explicit SAVED(int32_t positions = 5) {
    test::NETWORK_CASE c;
    c.stores = {{0.0, 10.0, 100.0, 100.0, false}};
    c.junctions = {{0.0, 0.0, 5.0}};
    c.links = {{1, 2}};
    c.periods = positions;
    test::build_case(h, c);
    h.net.step_count = 1;
    h.net.save_interval = 1.0;
    h.net.last_saved_configuration = 0;
  }
};

TEST(NetworkSavedConfigurations, EachDueConfigurationTakesTheWorkingStateIntoItsSlot) {
  SAVED f;
  NETWORK_BERNOULLI& net = f.h.net;
  for (int32_t t = 1; t <= 6; ++t) {
    net.current_time = t;
    net.chamber(1).volume(1) = 100.0 * t;
    net.pipes(1).discharge(1) = 0.01 * t;
    net.chamber(2).head(1) = 30.0 + t;
    ConsoleCapture capture;
    store_saved_configuration(net);
    // Configurations 1..4 go to slots 2..5 with the time printed; 5 (= N) saves nothing.
    if (t <= 4) {
      EXPECT_NE(capture.text().find(std::to_string(t)), std::string::npos) << t;
      EXPECT_EQ(net.chamber(1).volume(t + 1), 100.0 * t);
      EXPECT_NEAR(net.chamber(1).height(t + 1), t, 1e-12);
      EXPECT_EQ(net.pipes(1).discharge(t + 1), 0.01 * t);
      EXPECT_EQ(net.chamber(2).head(t + 1), 30.0 + t);
    } else {
      EXPECT_EQ(capture.text(), "") << t;
    }
  }
  // k = N still counted, k > N not.
  EXPECT_EQ(net.last_saved_configuration, 5);
}

// A due configuration also takes the exchange volumes of the step and an optimised roughness
// into its slot; a junction's leakage of the step changes place with the configuration's.
TEST(NetworkSavedConfigurations, LeakageIsExchangedAndTheRoughnessAndExchangeVolumesSaved) {
  SAVED f;
  NETWORK_BERNOULLI& net = f.h.net;
  CHAMBER& junction = net.chamber(2);
  junction.special_exchange = 1;
  junction.special_exchange_values.allocate(5);
  for (int32_t i = 1; i <= 5; ++i) junction.special_exchange_values(i) = 10.0 * i;
  PIPE& pipe = net.pipes(1);
  pipe.has_parameter_unknown = true;
  pipe.roughness = 2.5e-4;
  ASSERT_GE(net.step_exchange_volumes.size(), 5);
  net.step_exchange_volumes(1) = 7.0;
  net.current_time = 2.0;
  ConsoleCapture capture;
  store_saved_configuration(net);
  EXPECT_EQ(junction.special_exchange_values(1), 30.0);
  EXPECT_EQ(junction.special_exchange_values(3), 10.0);
  ASSERT_EQ(pipe.saved_roughness.size(), 5);
  EXPECT_EQ(pipe.saved_roughness(3), 2.5e-4);
  EXPECT_EQ(pipe.saved_roughness(2), 0.0);
  EXPECT_EQ(net.step_exchange_volumes(3), 7.0);
  // Without a leakage exchange or a roughness unknown nothing of the kind moves.
  SAVED g;
  g.h.net.chamber(2).special_exchange_values.allocate(5);
  g.h.net.chamber(2).special_exchange_values.fill(0.0);
  g.h.net.chamber(2).special_exchange_values(1) = 1.0;
  g.h.net.current_time = 2.0;
  store_saved_configuration(g.h.net);
  EXPECT_EQ(g.h.net.chamber(2).special_exchange_values(1), 1.0);
  EXPECT_FALSE(g.h.net.pipes(1).saved_roughness.is_allocated());
}

// The statistics line of an accepted step: the lowest and highest head with their chambers,
// the water of the plain chambers and the pumps' sum; nothing for a step not accepted.
TEST(NetworkStatistics, AcceptedStepPrintsItsAggregates) {
  SAVED f;
  NETWORK_BERNOULLI& net = f.h.net;
  net.current_time = 7200.0;
  net.chamber(1).head(1) = network_atmospheric_head + 12.5;
  net.chamber(2).head(1) = network_atmospheric_head + 8.25;
  net.chamber(1).volume(1) = 1250.0;
  net.chamber(1).name = "T1";
  net.chamber(2).name = "J1";
  {
    ConsoleCapture capture;
    print_network_statistics(net, true);
    EXPECT_EQ(capture.text(),
              " network at t = 7200.0 s: heads 8.250 m (J1) to 12.500 m (T1), stored 1250.000 m3\n");
  }
  ConsoleCapture capture;
  print_network_statistics(net, false);
  EXPECT_EQ(capture.text(), "");
}

// Steps shorter than the interval (the loop halves its step on a hard one) and a start
// before time 0: each configuration 1..N-1 is still saved once, at the first step in it, into
// its slot.
TEST(NetworkSavedConfigurations, EveryConfigurationIsSavedOnceWhateverTheStepsAndTheStart) {
  struct CASE {
    const char* what;
    std::vector<double> times;
    std::vector<int32_t> saved;  // the configuration each call saves, 0 for none
  };
  const CASE cases[] = {
      {"half steps", {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}, {0, 1, 0, 2, 0, 3}},
      {"start at -2", {-1.0, 0.0, 1.0, 2.0}, {0, 0, 1, 2}},
      {"a step halved after a save", {1.0, 2.0, 2.5, 3.0, 4.0}, {1, 2, 0, 3, 4}},
      {"double steps", {2.0, 4.0, 6.0}, {2, 4, 0}},
  };
  for (const CASE& c : cases) {
    SAVED f(6);
    NETWORK_BERNOULLI& net = f.h.net;
    for (size_t i = 0; i < c.times.size(); ++i) {
      net.current_time = c.times[i];
      net.chamber(2).head(1) = 100.0 + static_cast<double>(i);
      ConsoleCapture capture;
      store_saved_configuration(net);
      const int32_t k = c.saved[i];
      EXPECT_EQ(capture.text().empty(), k == 0) << c.what << " at " << c.times[i];
      if (k > 0) {
        EXPECT_EQ(net.chamber(2).head(k + 1), 100.0 + static_cast<double>(i)) << c.what;
      }
    }
  }
}

// A network run again on the same object saves its configurations as a run on a fresh
// network does: each run counts them from its own start, so that its slots hold its own
// states, not those of what ran before on the object (an earlier run with another demand, the
// start computation that users run before the time loop, which saves configuration 2 at its
// end time of 2 s). A fixed reservoir feeds a junction through a pipe; the run's demand is
// 12 l/s.
TEST(NetworkSavedConfigurations, ARunAfterAnotherSavesItsConfigurationsAsAFreshRun) {
  install_network_run_operations();
  const auto built = [](test::NETWORK_HOLDER& h) {
    test::NETWORK_CASE c;
    c.stores = {{0.0, 40.0}};
    c.junctions = {{0.0, 0.005, 35.0}};
    c.links = {{1, 2, 0.2, 500.0, 120.0, 8, 0.005}};
    c.periods = 6;
    c.time_step = 1.0;
    test::build_case(h, c);
    h.net.step_count = 1;
    h.net.save_interval = 1.0;
    h.net.saved_time_steps = true;
    h.net.end_time = 3.5;
  };
  // Slots 2..5 (configurations 1..4, saved at 1..4 s) of the junction's head and the pipe's
  // discharge, and what the run printed (its statistics, and the time of each configuration).
  struct SAVED_RUN {
    std::vector<double> heads, discharges;
    std::string printed;
  };
  const auto run = [](test::NETWORK_HOLDER& h) {
    ConsoleCapture capture;
    iterate_network_time_steps(h.net);
    SAVED_RUN r;
    for (int32_t d = 2; d <= 5; ++d) {
      r.heads.push_back(h.net.chamber(2).head(d));
      r.discharges.push_back(h.net.pipes(1).discharge(d));
    }
    r.printed = capture.text();
    return r;
  };
  const auto demand = [](test::NETWORK_HOLDER& h, double q) {
    for (double& d : h.demands) d = q;
  };
  test::NETWORK_HOLDER fresh;
  built(fresh);
  demand(fresh, 0.012);
  const SAVED_RUN reference = run(fresh);
  ASSERT_NE(reference.printed.find(" 4\n"), std::string::npos);
  for (const bool start_computation : {false, true}) {
    SCOPED_TRACE(start_computation ? "after the start computation" : "after a run at 5 l/s");
    test::NETWORK_HOLDER again;
    built(again);
    if (start_computation) {
      demand(again, 0.012);
      ConsoleCapture quiet;
      start_network_computation(again.net);
    } else {
      const SAVED_RUN first = run(again);
      // The demand moves the junction's head: the two runs' configurations differ.
      ASSERT_GT(first.heads[0] - reference.heads[0], 0.1);
      demand(again, 0.012);
    }
    const SAVED_RUN second = run(again);
    EXPECT_EQ(second.heads, reference.heads);
    EXPECT_EQ(second.discharges, reference.discharges);
    EXPECT_EQ(second.printed, reference.printed);
  }
}

TEST(NetworkSavedConfigurations, NothingIsSavedOverAHorizonOrWithOnePosition) {
  for (const auto& [steps, positions] : {std::pair{2, 5}, std::pair{1, 1}}) {
    SAVED f(positions);
    NETWORK_BERNOULLI& net = f.h.net;
    net.step_count = steps;
    net.current_time = 1.0;
    store_saved_configuration(net);
    EXPECT_EQ(net.last_saved_configuration, 0);
  }
}

}  // namespace
}  // namespace nolt
