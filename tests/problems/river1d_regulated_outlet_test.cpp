// Regulated outlets and every outlet law over long unsteady runs.
//
// - A regulated outlet (condition kind 8) whose controller regulates the level (its kind 2)
//   imposes the level x that the controller drives: once per step x becomes x + dt u with
//   u = kp e + ki int e + kd de/dt and e = s - x, the measured value being x itself. With the
//   proportional term alone x - s falls as (1 - kp dt)^n, so x reaches the set point s; with
//   an integral term the pair (x, int e) is a damped oscillator for kp^2 > 4 ki, and x again
//   reaches s. A reach fed with Q behind the outlet runs to Q in every node and to the depth
//   s - z at the outlet's border; its volume is what came in less what went out.
//   A run that starts later (its clock starting there) regulates as one that starts at 0,
//   and takes an outlet level series at its own times as one that starts at 0 does.
// - A reach started away from its steady state (a step of depth along it) and fed with Q runs
//   through every outlet law for 2 10^4 steps: its depths stay positive and finite, its volume
//   is what came in less what went out, and the outflow settles at Q.
// - A free outlet (kind 5) lets out its reach's uniform flow: every node at Manning's normal
//   depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "balanced_reach.hpp"
#include "core/console/console.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using WET_AND_DRY_REACH = BALANCED_NETWORK<NETWORK_1D_FV_PW_WETANDDRY>;

bool long_runs() { return std::getenv("NOLT_LONG_RUNS") != nullptr; }

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// A controller's settings: its kind, set point and gains, no window.
struct Controller {
  int kind;
  double setpoint, kp, ki, kd;
};

// A reach of `cells` cells of 10 m on a 10 m rectangle of Manning 0.03, its bed falling from
// 10 + slope L to 10 m, fed with q at its first vertex, started at the depth start(x) with q
// everywhere, and `law` (a kind and the records after it) at its last vertex; controllers
// numbered 1, 2, ... in ".PIDs" when given. Run to the time `end` (s). With `up` the vector
// runs up the bed from the outlet: the same reach, fed at its last vertex, the law at its
// first, its discharges below 0.
std::unique_ptr<WET_AND_DRY_REACH> reach(const std::string& name, double slope, double q,
                                         const std::function<double(double)>& start, const std::string& law,
                                         const std::vector<Controller>& controllers, double end,
                                         int32_t cells = 100, bool up = false) {
  const double length = cells * 10.0;
  test::RiverFolder f;
  f.folder = test::temp_dir() / name;
  f.reaches = {up ? test::straight_reach(length, 0, 10.0, 0, 0, 10.0 + slope * length, cells)
                  : test::straight_reach(0, 0, 10.0 + slope * length, length, 0, 10.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(end, 1e15, 2, 0.4));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.03);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return start(x); });
  const double along = up ? -q : q;
  f.write_uniform(".qini", along);
  f.write(".cl", "2\n1 1 " + std::string(up ? "-1" : "1") + " 3 " + number(along) + "\n1 1 " +
                     std::string(up ? "1" : "-1") + " " + law + "\n");
  if (!controllers.empty()) {
    std::string list = std::to_string(controllers.size()) + "\n";
    for (size_t k = 0; k < controllers.size(); ++k) {
      const Controller& c = controllers[k];
      const std::string file = (f.folder / ("c" + std::to_string(k + 1) + ".pid")).string();
      test::write_file(file, std::to_string(c.kind) + "\n" + number(c.setpoint) + "\n" + number(c.kp) + "\n" +
                                 number(c.ki) + "\n" + number(c.kd) + "\nF\n");
      list += std::to_string(k + 1) + " '" + file + "'\n";
    }
    f.write(".PIDs", list);
  }
  return test::read_folder_network<WET_AND_DRY_REACH>(f);
}

const NODE_1D_FV& last_node(const NETWORK_1D_FV_PW& network) {
  const NODE_1D_FV* last = network.nodes(1).get();
  for (int32_t i = 2; i <= network.node_count; ++i)
    if (network.nodes(i)->x > last->x) last = network.nodes(i).get();
  return *last;
}

// The checks every long run shares: positive finite depths, the volume balance, q in every
// node to `q_tolerance` relative (q below 0 where the reach is drawn up its bed).
void expect_kept_and_settled(const WET_AND_DRY_REACH& network, double start_volume, double q, double q_tolerance) {
  EXPECT_FALSE(network.fell_dry);
  const double end = network.volume();
  EXPECT_TRUE(test::close(end - start_volume, network.volume_in - network.volume_out, 1e-10 * network.volume_in, 0.0))
      << (end - start_volume) - (network.volume_in - network.volume_out);
  double worst = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    ASSERT_TRUE(std::isfinite(node.unknowns(2).start_value) && node.unknowns(2).start_value > 0.0) << i;
    worst = std::max(worst, std::abs(node.unknowns(3).start_value - q));
  }
  EXPECT_LE(worst, q_tolerance * std::abs(q)) << "the discharge settles at the inflow";
}

// A level-regulating outlet drives its imposed level to the set point and the reach's outlet
// to the set point's depth: set points above and below the start, proportional and
// proportional-integral controllers (over- and underdamped), mild and steep reaches. Each run
// lasts at least 30 times the slowest decay time of the controller's loop, and 3 10^4 s for
// the reach to settle behind it.
TEST(River1dRegulatedOutlet, ALevelControllerDrivesTheOutletToItsSetPoint) {
  struct Row {
    double slope, q, setpoint, kp, ki;
  };
  std::vector<Row> rows = {{1e-3, 10.0, 12.5, 1e-2, 0.0}, {1e-3, 5.0, 12.0, 1e-2, 1e-5},
                           {1e-2, 10.0, 10.9, 1e-3, 1e-6}};
  if (long_runs())
    rows.insert(rows.end(), {{1e-3, 10.0, 11.2, 1e-2, 0.0}, {1e-2, 20.0, 11.5, 2e-3, 0.0},
                             {3e-4, 10.0, 13.0, 1e-3, 1e-7}, {1e-2, 40.0, 12.2, 2e-2, 5e-5}});
  test::RiverThreads threads(1);
  int row_number = 0;
  for (const Row& r : rows) {
    const std::string name = "regulated_" + std::to_string(++row_number);
    // The slowest rate of x'' + kp x' + ki x = 0, or of x' = -kp x without an integral.
    const double disc = r.kp * r.kp - 4.0 * r.ki;
    const double rate = r.ki == 0.0 ? r.kp : (disc > 0.0 ? 0.5 * (r.kp - std::sqrt(disc)) : 0.5 * r.kp);
    SCOPED_TRACE(name);
    ConsoleCapture quiet;
    auto network = reach(name, r.slope, r.q, [](double) { return 1.5; }, "8 1",
                         {{2, r.setpoint, r.kp, r.ki, 0.0}}, std::max(30.0 / rate, 3e4));
    network->prepare_time_loop();
    const double start = network->volume();
    ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
    const NODE_1D_FV& outlet_node = last_node(*network);
    const BORDER_FV_1D& outlet = *outlet_node.second_border;
    ASSERT_EQ(outlet.control_code, 8);
    EXPECT_TRUE(test::close(outlet.extra_values(1), r.setpoint, 1e-9, 0.0)) << outlet.extra_values(1) - r.setpoint;
    EXPECT_TRUE(test::close(outlet.section_states(2).value + outlet.states(1).value, r.setpoint, 1e-8, 0.0))
        << "the outlet's level";
    EXPECT_TRUE(test::close(outlet.work_values(1), r.q, 0.0, 1e-6));
    expect_kept_and_settled(*network, start, r.q, 1e-6);
  }
}

// A reach started with a step of depth along it and fed with q drains through every outlet
// law: positive finite depths, its volume kept, the discharge settled at q in every node.
TEST(River1dRegulatedOutlet, EveryOutletLawCarriesAnUnsteadyReachToItsSteadyFlow) {
  struct Row {
    std::string law;
    std::vector<Controller> controllers;
  };
  const double q = 10.0, slope = 1e-3;
  const std::vector<Row> rows = {{"1 2.2", {}},
                                 {"5 0", {}},
                                 {"2 12.1", {}},
                                 {"127 11.8", {}},
                                 {"4 0.6", {}},
                                 {"51 0\n4 0.5 1.5", {}},
                                 {"8 1", {{2, 12.0, 5e-3, 1e-6, 0.0}}},
                                 {"8 1", {{2, 11.6, 1e-2, 0.0, 0.9}}},
                                 {"8 1", {{1, 11.6, 1e-2, 0.0, 0.0}}}};
  test::RiverThreads threads(1);
  int row_number = 0;
  for (const Row& r : rows) {
    ++row_number;
    // The reach drawn down its bed and up it: the law at its last vertex or its first, the
    // same depths along the reach.
    std::vector<std::pair<double, double>> drawn_down;
    for (const bool up : {false, true}) {
      const std::string name = "unsteady_" + std::to_string(row_number) + (up ? "_drawn_up" : "");
      SCOPED_TRACE(name + " " + r.law);
      ConsoleCapture quiet;
      auto network = reach(name, slope, q, [](double x) { return x < 500.0 ? 3.0 : 1.0; }, r.law, r.controllers,
                           long_runs() ? 2e5 : 5e4, 100, up);
      network->prepare_time_loop();
      const double start = network->volume();
      ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
      expect_kept_and_settled(*network, start, up ? -q : q, 1e-6);
      std::vector<std::pair<double, double>> depths;
      for (int32_t i = 1; i <= network->node_count; ++i)
        depths.push_back({network->nodes(i)->x, *network->nodes(i)->section_values(2)});
      std::sort(depths.begin(), depths.end());
      if (!up) {
        drawn_down = depths;
        continue;
      }
      ASSERT_EQ(depths.size(), drawn_down.size());
      for (size_t k = 0; k < depths.size(); ++k)
        EXPECT_NEAR(depths[k].second, drawn_down[k].second, 1e-8) << "at x " << depths[k].first;
    }
  }
}

// A free outlet passes the uniform flow of its reach: fed with q and started off its steady
// state, every node settles at Manning's normal depth of q, Q = A R^(2/3) S^(1/2) / n, and
// at q, on mild and steep reaches. Before, the outlet took its node's level, the last cell
// had no fall to drive its flow and on a mild reach the inflow piled up behind it (the
// outlet's depth 9.9 m and rising after 10^5 s where the normal depth is 1.5 m).
TEST(River1dRegulatedOutlet, AFreeOutletPassesTheUniformFlowOfItsReach) {
  struct Row {
    double slope, q;
  };
  std::vector<Row> rows = {{1e-3, 10.0}, {1e-2, 40.0}};
  if (long_runs()) rows.insert(rows.end(), {{3e-4, 5.0}, {1e-4, 10.0}, {3e-3, 2.0}, {2e-2, 80.0}});
  test::RiverThreads threads(1);
  int row_number = 0;
  for (const Row& r : rows) {
    const std::string name = "free_outlet_" + std::to_string(++row_number);
    SCOPED_TRACE(name);
    // Manning's normal depth on the 10 m rectangle of n 0.03, by bisection.
    double lo = 0.0, hi = 50.0;
    for (int k = 0; k < 200; ++k) {
      const double h = 0.5 * (lo + hi), a = 10.0 * h;
      (a * std::pow(a / (10.0 + 2.0 * h), 2.0 / 3.0) * std::sqrt(r.slope) / 0.03 > r.q ? hi : lo) = h;
    }
    const double hn = 0.5 * (lo + hi);
    ConsoleCapture quiet;
    auto network = reach(name, r.slope, r.q, [&](double x) { return x < 500.0 ? 2.0 * hn : 0.5 * hn; }, "5 0", {},
                         r.slope < 3e-4 ? 1.6e6 : (r.slope < 1e-3 ? 4e5 : 1e5));
    network->prepare_time_loop();
    const double start = network->volume();
    ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
    expect_kept_and_settled(*network, start, r.q, 1e-6);
    for (int32_t i = 1; i <= network->node_count; ++i)
      EXPECT_TRUE(test::close(*network->nodes(i)->section_values(2), hn, 0.0, 1e-6)) << i;
  }
}

// A run that starts later regulates as one that starts at 0: the controller's clock starts
// with the run. With the clock at 0 a proportional-integral controller (kp 1e-2 1/s, ki 1e-5
// 1/s2, set point 12 m from 11.5 m) that started at 10^5 s took the error of its first call
// as integrated over the 10^5 s before the run, and drove the outlet's level to 53.3 m.
TEST(River1dRegulatedOutlet, ALaterStartRegulatesAsAStartAtZero) {
  struct Watched : WET_AND_DRY_REACH {
    const BORDER_FV_1D* outlet = nullptr;
    double lowest = 1e300, highest = -1e300;
    void finish_stage_1d() override {
      lowest = std::min(lowest, outlet->extra_values(1));
      highest = std::max(highest, outlet->extra_values(1));
      WET_AND_DRY_REACH::finish_stage_1d();
    }
  };
  test::RiverThreads threads(1);
  double extremes[2][2] = {};
  int k = 0;
  for (const double t0 : {0.0, 1e5, 3.6e6}) {
    SCOPED_TRACE(t0);
    ConsoleCapture quiet;
    const double length = 1000.0;
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("later_start_" + std::to_string(k));
    f.reaches = {test::straight_reach(0, 0, 10.0 + 1e-3 * length, length, 0, 10.0, 100)};
    f.write_skeleton();
    auto parameters = test::run_parameters(t0 + 2e4, 1e15, 2, 0.4);
    parameters[0].second.push_back({"Start Time", number(t0)});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 1.5);
    f.write_uniform(".qini", 5.0);
    f.write(".cl", "2\n1 1 1 3 5\n1 1 -1 8 1\n");
    test::write_file(f.folder / "c.pid", "2\n12\n1e-2\n1e-5\n0\nF\n");
    f.write(".PIDs", "1\n1 '" + (f.folder / "c.pid").string() + "'\n");
    auto network = test::read_folder_network<Watched>(f);
    network->prepare_time_loop();
    network->outlet = last_node(*network).second_border;
    ASSERT_EQ(network->current_time, t0);
    ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
    EXPECT_TRUE(test::close(network->outlet->extra_values(1), 12.0, 1e-6, 0.0));
    const int row = k == 0 ? 0 : 1;
    extremes[row][0] = network->lowest;
    extremes[row][1] = network->highest;
    // The later starts follow the start at 0 but for the rounding of their later clock.
    if (k > 0) {
      EXPECT_TRUE(test::close(extremes[1][0], extremes[0][0], 1e-6, 0.0));
      EXPECT_TRUE(test::close(extremes[1][1], extremes[0][1], 1e-6, 0.0));
    }
    ++k;
  }
  EXPECT_LT(extremes[0][1], 12.1);
}

// An outlet level read from its series (kind 21, ".evolcl") at the model time: a run that
// starts at t0 with the series shifted by t0 takes every level at the same time of its own
// clock as the run from 0, and ends in the same state but for the rounding of its later clock.
TEST(River1dRegulatedOutlet, ALaterStartReadsTheOutletSeriesAtItsOwnTimes) {
  test::RiverThreads threads(1);
  std::vector<double> first;
  for (const double t0 : {0.0, 1e5, 3.6e6}) {
    SCOPED_TRACE(t0);
    ConsoleCapture quiet;
    const double length = 1000.0;
    test::RiverFolder f;
    f.folder = test::temp_dir() / ("series_start_" + std::to_string(static_cast<int64_t>(t0)));
    f.reaches = {test::straight_reach(0, 0, 10.0 + 1e-3 * length, length, 0, 10.0, 100)};
    f.write_skeleton();
    auto parameters = test::run_parameters(t0 + 2e4, 1e15, 2, 0.4);
    parameters[0].second.push_back({"Start Time", number(t0)});
    f.write_parameters(parameters);
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_uniform(".hini", 1.5);
    f.write_uniform(".qini", 5.0);
    f.write(".cl", "2\n1 1 1 3 5\n1 1 -1 21 11.5\n");
    f.write(".evolcl", "3\n" + number(t0) + " 11.5\n" + number(t0 + 5000) + " 12.25\n" +
                           number(t0 + 2e4) + " 11.25\n");
    auto network = test::read_folder_network<WET_AND_DRY_REACH>(f);
    network->prepare_time_loop();
    ASSERT_EQ(network->current_time, t0);
    const double start_volume = network->volume();
    ASSERT_NO_THROW(network->run_time_loop()) << quiet.text();
    EXPECT_TRUE(test::close(network->current_time, t0 + 2e4, 1e-12, 1e-12));
    EXPECT_FALSE(network->fell_dry);
    EXPECT_TRUE(test::close(network->volume() - start_volume,
                            network->volume_in - network->volume_out,
                            1e-10 * network->volume_in, 0.0));
    const NODE_1D_FV& outlet = last_node(*network);
    // The level the series gives at the end: 11.25 m over the bed of 10 m.
    EXPECT_TRUE(test::close(outlet.unknowns(2).start_value / 10.0, 1.25, 0.05, 0.0));
    std::vector<double> state;
    for (int32_t i = 1; i <= network->node_count; ++i) {
      state.push_back(network->nodes(i)->unknowns(2).start_value);
      state.push_back(network->nodes(i)->unknowns(3).start_value);
    }
    if (first.empty()) {
      first = state;
    } else {
      EXPECT_TRUE(test::all_close(state, first, 1e-6, 1e-6));
    }
  }
}

}  // namespace
}  // namespace nolt
