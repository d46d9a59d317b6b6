#include "hydrology/basin/delays/time_delays.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::close;
using test::node_at;

constexpr double cell = 100.0;

// A straight channel of n cells of 100 m in column 2, draining south; its lowest cell (2, 2) is
// the outlet and has no downstream node. Every cell is a river node of the sub-basin.
struct Channel {
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  SUB_BASIN sub;
  int32_t n;

  explicit Channel(int32_t cells) : n(cells) {
    basin.set_simulation_paths(folder.dir(), "channel");
    std::vector<std::string> rows(static_cast<size_t>(n), "D");
    rows.back() = ".";
    test::route_by_map(basin, rows, cell);
    sub.basin = &basin;
    sub.dx = sub.dy = cell;
    sub.river_nodes.init_basin_node_list();
    sub.basin_nodes.init_basin_node_list();
    for (int32_t j = 2; j <= n + 1; ++j) sub.river_nodes.append_basin_node(at(j));
    sub.outlet = &at(2);
    sub.sort_nodes_by_elevation();
  }
  NODE_2D_FD_BASIN& at(int32_t j, int32_t i = 2) { return *node_at(basin, i, j); }
};

TEST(TimeDelays, ConstantSlopeChannelOfTheSteppedTable) {
  Channel c(6);
  for (int32_t j = 2; j <= 7; ++j) c.at(j).values(2) = 0.05;
  c.sub.velocity_mode = 3;
  ConsoleCapture console;
  c.sub.compute_river_time_delays();
  // 5 % is in the 4 to 8 % class: 0.65 m/s; the outlet's own cell counts as one step.
  for (int32_t j = 2; j <= 7; ++j) {
    EXPECT_TRUE(close(c.at(j).values(7), (j - 1) * cell / 0.65, 1e-9, 1e-12)) << j;
  }
  // One WARNING for the outlet without a downstream node.
  const std::string text = console.text();
  EXPECT_EQ(text.find("WARNING"), text.rfind("WARNING")) << text;
  EXPECT_NE(text.find("WARNING : the node (2, 2) has no downstream node"), std::string::npos) << text;
}

TEST(TimeDelays, FroudeChannelOfTwoSlopesSumsTheCellTravelTimes) {
  Channel c(6);
  // The lower three cells at the smallest slope, the upper three at the largest: their
  // Froude numbers are the two bounds of the river range.
  for (int32_t j = 2; j <= 7; ++j) c.at(j).values(2) = j <= 4 ? 0.01 : 0.04;
  SUB_BASIN& s = c.sub;
  s.velocity_mode = 1;
  s.min_slope_river = 0.01;
  s.max_slope_river = 0.04;
  s.low_slope_river = 0.02;  // not used without percentile slopes
  s.froude_min_river = 0.3;
  s.froude_max_river = 1.5;
  s.depth_coefficient = 0.8;
  ConsoleCapture console;
  s.compute_river_time_delays();
  // The outlet lies at the lowest slope: its Froude number is the minimum.
  EXPECT_DOUBLE_EQ(s.froude_outlet, 0.3);
  const double a_out = c.at(2).values(5);
  const double k = 0.8 * std::pow(0.3, 2.0 / 3.0) / std::cbrt(a_out);
  double expected = 0.0;
  for (int32_t j = 2; j <= 7; ++j) {
    const double fr = j <= 4 ? 0.3 : 1.5;
    const double a = c.at(j).values(5);
    EXPECT_TRUE(close(a, (7 - j + 1) * cell * cell / 1e6, 1e-12, 1e-9)) << "drained area " << j;
    const double h = k * std::cbrt(a) / std::pow(fr, 2.0 / 3.0);
    expected += cell / (fr * std::sqrt(9.81 * h));
    EXPECT_TRUE(close(c.at(j).values(7), expected, 1e-9, 1e-12)) << j;
  }
}

TEST(TimeDelays, SheetFlowVelocityOfTheBasinFroudeRelation) {
  Channel c(3);
  SUB_BASIN& s = c.sub;
  // A hillslope cell east of the channel's top cell drains into it.
  NODE_2D_FD_BASIN hill;
  hill.values = Array1<double>(10);
  hill.values.fill(0.0);
  hill.downstream = &c.at(4);
  // Halfway between the square roots of the bounds 0.01 and 0.09: the mean Froude number.
  hill.values(2) = 0.04;
  hill.values(5) = 0.25;
  s.basin_nodes.append_basin_node(hill);
  s.basin_order = Array1<int32_t>(1);
  s.basin_order(1) = 1;
  s.velocity_mode = 1;
  s.min_slope_basin = 0.01;
  s.max_slope_basin = 0.09;
  s.froude_min_basin = 2.0;
  s.froude_max_basin = 20.0;
  s.discharge = 100.0;
  s.area = 5.0;
  c.at(4).values(7) = 321.0;
  s.compute_basin_time_delays();
  const double fr = 11.0;
  const double w = std::cbrt(100.0 / 5.0 * 0.25 / (std::sqrt(9.81) * fr * cell));
  EXPECT_TRUE(close(hill.values(7), 321.0 + cell / (fr * std::sqrt(9.81) * w), 1e-9, 1e-12));
  // A negative downstream delay leaves the node as it is.
  c.at(4).values(7) = -1.0;
  hill.values(7) = 7.0;
  s.compute_basin_time_delays();
  EXPECT_EQ(hill.values(7), 7.0);
}

TEST(TimeDelays, OverlandVelocityLookups) {
  const double ft = 0.3048;
  struct Case {
    double slope;
    int32_t k;
    int8_t mode;
    double expected;
  };
  const std::vector<Case> cases = {
      // Mode 2: raised to 0.1 % (the single-precision constant), linear up to 4 %.
      {0.0, 1, 2, (1.0 - (4.0 - static_cast<double>(0.1f)) * 0.25) * 1.5 * ft},
      {0.04, 1, 2, 1.5 * ft},
      {0.04, 3, 2, 3.0 * ft},
      {0.06, 2, 2, (3.5 - 1.0 * 2.0 / 4.0) * ft},
      {0.10, 4, 2, (17.0 - (17.0 - 13.5) * 0.5) * ft},
      {0.12, 2, 2, 4.25 * ft},
      {0.30, 4, 2, 17.0 * ft},
      // Classes 5 and 6 of mode 2 take the stepped table.
      {0.10, 5, 2, 0.75},
      {0.02, 6, 2, 0.35},
      // Mode 3: a bound belongs to the class above it.
      {0.039, 1, 3, 0.15},
      {0.04, 1, 3, 0.20},
      {0.08, 3, 3, 0.55},
      {0.16, 1, 3, 0.30},
      {1.00, 6, 3, 0.65},
      // No velocity for another mode or a class outside the tables.
      {0.05, 1, 0, 0.0},
      {0.05, 1, 4, 0.0},
      {0.05, 7, 3, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(close(overland_velocity_for_slope(c.slope, c.k, c.mode), c.expected, 1e-15, 1e-12))
        << c.slope << " " << c.k << " " << int{c.mode};
  }
  // A coefficient above 1 in the table gives 1; the slope is a fraction, the bounds percent.
  Array2<double> table = default_runoff_coefficients();
  table(1, 2) = 1.7;
  EXPECT_EQ(runoff_coefficient_for_slope(0.05, 1, table), 1.0);
  EXPECT_EQ(runoff_coefficient_for_slope(0.03, 1, table), 0.4);
  EXPECT_EQ(runoff_coefficient_for_slope(0.5, 2, table), 0.4);
}

TEST(TimeDelays, RiverTableSpeedsAndNegativeDownstreamDelays) {
  struct Case {
    double slope;
    double speed;
  };
  for (const Case& k : std::vector<Case>{{0.05, 0.65}, {0.039, 0.55}, {0.0, 0.55}, {0.1, 0.75},
                                         {0.16, 0.85}, {0.9, 0.85}}) {
    for (const int8_t mode : {int8_t{2}, int8_t{3}}) {
      Channel c(2);
      c.at(3).values(2) = k.slope;
      c.at(2).values(2) = 0.05;
      c.sub.velocity_mode = mode;
      ConsoleCapture quiet;
      c.sub.compute_river_time_delays();
      EXPECT_TRUE(close(c.at(3).values(7) - c.at(2).values(7), cell / k.speed, 1e-9, 1e-12))
          << k.slope << " mode " << int{mode};
    }
  }
  // Below the outlet a node outside the sub-basin holding a delay of another sub-basin (here
  // negative): the outlet's delay counts from 0 in every mode.
  Channel c(2);
  c.at(2).values(2) = c.at(3).values(2) = 0.05;
  c.sub.min_slope_river = 0.01;
  c.sub.max_slope_river = 0.09;
  c.sub.froude_min_river = c.sub.froude_max_river = 1.0;
  c.sub.depth_coefficient = 1.0;
  NODE_2D_FD_BASIN below;
  below.values = Array1<double>(10);
  below.values.fill(0.0);
  below.values(7) = -50.0;
  c.at(2).downstream = &below;
  c.sub.river_order = Array1<int32_t>(1);
  c.sub.river_order(1) = 1;
  c.sub.river_nodes.count = 1;  // the outlet alone
  c.at(2).values(7) = 9.0;
  c.sub.velocity_mode = 3;
  c.sub.compute_river_time_delays();
  EXPECT_TRUE(close(c.at(2).values(7), cell / 0.65, 1e-9, 1e-12));
  c.sub.velocity_mode = 1;
  c.sub.compute_river_time_delays();
  // Fr = 1 everywhere, so the depth is the outlet depth of 1 m.
  EXPECT_TRUE(close(c.at(2).values(7), cell / std::sqrt(9.81), 1e-9, 1e-12));
  EXPECT_EQ(below.values(7), -50.0);
}

// A river node draining into a hillslope node of the same sub-basin that holds a negative
// delay: the Froude relation adds its travel time to it all the same, the table mode leaves
// the node's delay as it was.
TEST(TimeDelays, NegativeDelayBelowARiverNodeInsideTheSubBasin) {
  Channel c(2);
  SUB_BASIN& s = c.sub;
  NODE_2D_FD_BASIN& river = c.at(3);
  NODE_2D_FD_BASIN& hill = c.at(2);
  s.river_nodes.init_basin_node_list();
  s.river_nodes.append_basin_node(river);
  s.basin_nodes.append_basin_node(hill);
  s.river_order = Array1<int32_t>(1);
  s.river_order(1) = 1;
  river.values(2) = hill.values(2) = 0.05;
  s.min_slope_river = s.max_slope_river = 0.05;
  s.froude_min_river = s.froude_max_river = 1.0;
  s.depth_coefficient = 1.0;
  ConsoleCapture quiet;
  struct Case {
    int8_t mode;
    double expected;
  };
  // Fr = 1 everywhere: the depth is the outlet's 1 m scaled by the cube root of the areas.
  const double h = std::cbrt(river.values(5) / hill.values(5));
  const Case cases[] = {{1, cell / std::sqrt(9.81 * h) - 40.0}, {2, 9.0}, {3, 9.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int{k.mode});
    hill.values(7) = -40.0;
    river.values(7) = 9.0;
    s.velocity_mode = k.mode;
    s.compute_river_time_delays();
    EXPECT_TRUE(close(river.values(7), k.expected, 1e-9, 1e-12)) << river.values(7);
    EXPECT_EQ(hill.values(7), -40.0);
  }
}

TEST(TimeDelays, ForcedExchangeDistances) {
  // A forced pair sends the channel's top cell (2, 4) to the outlet (2, 2), 200 m away.
  Channel c(3);
  for (int32_t j = 2; j <= 4; ++j) c.at(j).values(2) = 0.05;
  NODE_2D_FD_BASIN& top = c.at(4);
  top.downstream = &c.at(2);
  top.kind() = 100;
  test::one_pair(c.basin.forced_exchanges, 3, 5, {2, 4}, {2, 2});
  SUB_BASIN& s = c.sub;
  s.min_slope_river = s.min_slope_basin = 0.01;
  s.max_slope_river = s.max_slope_basin = 0.09;
  s.froude_min_river = s.froude_max_river = 1.0;
  s.froude_min_basin = s.froude_max_basin = 1.0;
  s.depth_coefficient = 1.0;
  s.discharge = 10.0;
  s.area = 1.0;
  ConsoleCapture quiet;
  const auto travel = [&] { return top.values(7) - c.at(2).values(7); };
  // River table mode: always the straight distance.
  s.velocity_mode = 3;
  s.compute_river_time_delays();
  EXPECT_TRUE(close(travel(), 200.0 / 0.65, 1e-9, 1e-12));
  // River Froude mode: the straight distance only for a pair of type 1.
  s.velocity_mode = 1;
  s.compute_river_time_delays();
  const double v_top = std::sqrt(9.81 * std::cbrt(top.values(5) / c.at(2).values(5)));
  EXPECT_TRUE(close(travel(), cell / v_top, 1e-9, 1e-12));
  c.basin.forced_exchanges.pairs(1).exchange_type = 1;
  s.compute_river_time_delays();
  EXPECT_TRUE(close(travel(), 200.0 / v_top, 1e-9, 1e-12));

  // The same cell as a hillslope node: the land-use mode takes the straight distance, the
  // basin Froude mode never does.
  s.river_nodes.count = 2;
  s.sort_nodes_by_elevation();
  s.velocity_mode = 3;
  s.compute_river_time_delays();
  s.basin_nodes.append_basin_node(top);
  s.basin_order = Array1<int32_t>(1);
  s.basin_order(1) = 1;
  top.extras().landuse_areas = Array1<double>(2);
  top.extras().landuse_areas(1) = cell * cell;  // forest over the whole cell
  top.extras().landuse_areas(2) = 0.0;
  s.compute_basin_time_delays();
  EXPECT_TRUE(close(travel(), 200.0 / 0.20, 1e-9, 1e-12));
  // Without land use the cell flows at 1 m/s.
  top.extras().landuse_areas.fill(0.0);
  s.compute_basin_time_delays();
  EXPECT_TRUE(close(travel(), 200.0, 1e-9, 1e-12));
  s.velocity_mode = 1;
  s.compute_basin_time_delays();
  const double w = std::cbrt(10.0 / 1.0 * top.values(5) / (std::sqrt(9.81) * cell));
  EXPECT_TRUE(close(travel(), cell / (std::sqrt(9.81) * w), 1e-9, 1e-12));
}

TEST(TimeDelays, EqualSlopeBoundsAndAnUnknownVelocityMode) {
  Channel c(2);
  c.at(2).values(2) = c.at(3).values(2) = 0.03;
  SUB_BASIN& s = c.sub;
  s.min_slope_river = s.max_slope_river = 0.03;
  s.froude_min_river = 0.5;
  s.froude_max_river = 2.0;
  s.depth_coefficient = 1.0;
  s.velocity_mode = 1;
  ConsoleCapture quiet;
  s.compute_river_time_delays();
  // Equal bounds: the minimum Froude number, no division by zero.
  EXPECT_EQ(s.froude_outlet, 0.5);
  EXPECT_TRUE(std::isfinite(c.at(3).values(7)));
  for (const int8_t mode : {int8_t{0}, int8_t{4}}) {
    s.velocity_mode = mode;
    const std::string message = "The velocity mode " + std::to_string(mode) +
                                " of the time delays (\"How to compute local runoff speed?\" of "
                                "the group \"Runoff\") is none of 1 (Froude), 2 and 3 (velocity "
                                "tables)";
    EXPECT_EQ(test::stop_message([&] { s.compute_river_time_delays(); }), message);
    EXPECT_EQ(test::stop_message([&] { s.compute_basin_time_delays(); }), message);
  }
}

// Slopes of 0, the least a slope correction may give, on a channel whose range is then 0 to
// 0 or 0 to 1 %: every velocity law gives finite delays that grow upstream.
TEST(TimeDelays, ZeroSlopesGiveFiniteDelaysUnderEveryLaw) {
  for (const double high : {0.0, 0.01}) {
    for (const int8_t mode : {int8_t{1}, int8_t{2}, int8_t{3}}) {
      SCOPED_TRACE(std::to_string(high) + " mode " + std::to_string(mode));
      Channel c(4);
      for (int32_t j = 2; j <= 5; ++j) c.at(j).values(2) = 0.0;
      c.at(5).values(2) = high;
      SUB_BASIN& s = c.sub;
      s.min_slope_river = 0.0;
      s.max_slope_river = high;
      s.froude_min_river = 0.1;
      s.froude_max_river = 2.0;
      s.depth_coefficient = 1.0;
      s.velocity_mode = mode;
      ConsoleCapture quiet;
      ASSERT_EQ(test::stop_message([&] { s.compute_river_time_delays(); }), "no stop");
      for (int32_t j = 2; j <= 5; ++j) {
        EXPECT_TRUE(std::isfinite(c.at(j).values(7))) << j;
        EXPECT_GT(c.at(j).values(7), j == 2 ? 0.0 : c.at(j - 1).values(7)) << j;
      }
    }
  }
}

// A sub-basin whose outlet catchment was never delimited has no outlet: the river delays and
// the outlet dialogue stop naming the sub-basin, before anything reads the outlet.
TEST(TimeDelays, ASubBasinWithoutOutletStopsNamingIt) {
  Channel c(2);
  c.at(2).values(2) = c.at(3).values(2) = 0.03;
  c.sub.outlet = nullptr;
  c.sub.velocity_mode = 3;
  std::istringstream script("0\n");
  c.sub.console_script = &script;
  const std::string message = "The sub-basin of the drainage basin " + c.basin.generic_path() +
                              " has no outlet: its outlet catchment was never delimited";
  ConsoleCapture quiet;
  EXPECT_EQ(test::stop_message([&] { c.sub.compute_river_time_delays(); }), message);
  EXPECT_EQ(test::stop_message([&] { c.sub.edit_outlet_parameters_interactively(); }), message);
  EXPECT_EQ(test::stop_message([&] { c.sub.compute_time_delays_interactively(true, 0, false); }),
            message);
  EXPECT_EQ(quiet.text().find("Modifer?"), std::string::npos) << quiet.text();
  SUB_BASIN alone;
  EXPECT_EQ(test::stop_message([&] { alone.compute_river_time_delays(); }),
            "The sub-basin has no outlet: its outlet catchment was never delimited");
}

TEST(TimeDelays, RestartAndSoilTypeDialogue) {
  Channel c(3);
  for (int32_t j = 2; j <= 4; ++j) c.at(j).values(2) = 0.05;
  c.sub.velocity_mode = 3;
  // Pass 1: keep the outlet, restart, change the soil to 7 (4). Pass 2: restart, change it to
  // -3 (0). Pass 3: stop without a change.
  std::istringstream script("0\n1\n1\n7\n0\n1\n1\n-3\n0\n0\n0\n");
  c.sub.console_script = &script;
  ConsoleCapture console;
  c.sub.compute_time_delays_and_sort_rivers(true, 2);
  std::string text = console.text();
  const auto count = [&](const std::string& what) {
    text = console.text();
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" Recommencer (1 = OUI, 0 = NON)\n"), 3u) << text;
  EXPECT_EQ(count(" Modifer? (0 - NON      1 - OUI)\n"), 3u);
  EXPECT_EQ(count(" Changer le type de sol  (1 = OUI, 0 = NON)?           2\n"), 1u) << text;
  EXPECT_EQ(count(" Changer le type de sol  (1 = OUI, 0 = NON)?           4\n"), 1u);
  EXPECT_EQ(count(" Changer le type de sol  (1 = OUI, 0 = NON)?           0\n"), 1u);
  EXPECT_EQ(count(" 1 = foret, 2 = prairie, 3 = culture, 4 = pavés, 0 = relation théorique\n"), 2u);
  EXPECT_TRUE(close(c.at(4).values(7), 3 * cell / 0.65, 1e-9, 1e-12));
  // The area was computed, the delay map written and the rivers sorted by their delay codes.
  EXPECT_TRUE(close(c.sub.area, 3 * cell * cell / 1e6, 1e-15, 1e-12));
  EXPECT_TRUE(std::filesystem::exists(c.folder.file("channel.time")));
  EXPECT_EQ(c.sub.sort_state, 1);

  // The end of input answers 0; an answer that is no number ends the dialogue with a WARNING.
  for (const std::string answers : {"0\n", "0\n1\n", "0\nyes\n"}) {
    std::istringstream ended(answers);
    c.sub.console_script = &ended;
    console.clear();
    c.sub.compute_time_delays_interactively(true, 0, false);
    EXPECT_EQ(count(" Recommencer (1 = OUI, 0 = NON)\n"), 1u) << answers;
    EXPECT_EQ(count("WARNING : the answer \"yes\" is not a number; the dialogue ends"),
              answers == "0\nyes\n" ? 1u : 0u);
  }
}

// ---- the outlet dialogue -----------------------------------------------------------------------

struct Outlet {
  NODE_2D_FD_BASIN outlet;
  SUB_BASIN sub;
  Outlet() {
    outlet.values = Array1<double>(10);
    outlet.values.fill(0.0);
    outlet.values(5) = 100.0;
    sub.outlet = &outlet;
    sub.area = 12.5;
    sub.min_slope_river = 0.001;
    sub.max_slope_river = 0.25;
    sub.min_slope_basin = 0.002;
    sub.max_slope_basin = 0.5;
    sub.froude_min_river = 0.1;
    sub.froude_max_river = 2.0;
    sub.froude_min_basin = 2.0;
    sub.froude_max_basin = 20.0;
    sub.discharge = 100.0;
    sub.depth_coefficient = 1.5;
    sub.froude_outlet = 0.75;
  }
};

// The display, with the editable values of the sub-basin given.
std::string display(double fr_min_river, double fr_max_river, double fr_min_basin,
                    double fr_max_basin, double discharge, double depth) {
  const auto v = [](double x) { return list_directed_double(x); };
  return "\n"
         "   Surface totale de BV (km2) 12.5\n"
         "   Pentes :\n"
         "      - min riviere 0.001\n"
         "      - max riviere 0.25\n"
         "\n"
         "      - min BV 0.002\n"
         "      - max BV 0.5\n"
         "\n"
         "   Froude :\n"
         "      - min riviere" + v(fr_min_river) + "\n"
         "      - max riviere" + v(fr_max_river) + "\n"
         "\n"
         "      - min BV" + v(fr_min_basin) + "\n"
         "      - max BV" + v(fr_max_basin) + "\n"
         "\n"
         "   Debit de reference exutoire" + v(discharge) + "\n"
         "   Hauteur aval" + v(depth) + "\n"
         "\n"
         "   Caracteristiques exutoire :\n"
         "      - Largeur de riviere 8\n"
         "      - Froude  0.75\n"
         "\n"
         " Modifer? (0 - NON      1 - OUI)\n";
}

// The console text of the dialogue on a script of answers.
std::string run_dialogue(Outlet& o, const std::string& answers) {
  std::istringstream script(answers);
  o.sub.console_script = &script;
  ConsoleCapture console;
  o.sub.edit_outlet_parameters_interactively();
  o.sub.console_script = nullptr;
  return console.text();
}

TEST(OutletDialogue, ZeroOrAnotherAnswerLeavesEveryField) {
  for (const std::string answer : {"0", "2", "-1", "\n\n0"}) {
    Outlet o;
    EXPECT_EQ(run_dialogue(o, answer + "\n"), display(0.1, 2.0, 2.0, 20.0, 100.0, 1.5)) << answer;
    EXPECT_EQ(o.sub.froude_min_river, 0.1);
    EXPECT_EQ(o.sub.discharge, 100.0);
  }
}

TEST(OutletDialogue, SixValuesAreShownAgain) {
  Outlet o;
  // A null value keeps the river maximum; an empty line is skipped.
  const std::string text = run_dialogue(o, "1\n0.2\n,\n\n2.5\n3\n30\n150\n0\n");
  const std::string questions =
      "\n"
      " Froude minimum en riviere? 0.1\n"
      " Froude maximum en riviere? 2\n"
      " Hauteur aval? 1.5\n"
      " Froude minimum sur le BV? 2\n"
      " Froude maximum sur le BV? 20\n"
      " Debit a l'exutoire? 100\n";
  EXPECT_EQ(text, display(0.1, 2.0, 2.0, 20.0, 100.0, 1.5) + questions +
                                display(0.2, 2.0, 3.0, 30.0, 150.0, 2.5));
  EXPECT_EQ(o.sub.froude_min_river, 0.2);
  EXPECT_EQ(o.sub.froude_max_river, 2.0);
  EXPECT_EQ(o.sub.depth_coefficient, 2.5);
  EXPECT_EQ(o.sub.froude_min_basin, 3.0);
  EXPECT_EQ(o.sub.froude_max_basin, 30.0);
  EXPECT_EQ(o.sub.discharge, 150.0);
  // The outlet's Froude number and the slopes are shown only.
  EXPECT_EQ(o.sub.froude_outlet, 0.75);
  EXPECT_EQ(o.sub.max_slope_river, 0.25);
}

TEST(OutletDialogue, InputEndingOrNotANumberKeepsWhatWasRead) {
  {
    Outlet o;
    const std::string text = run_dialogue(o, "1\n0.4\n1.8\n");
    EXPECT_EQ(o.sub.froude_min_river, 0.4);
    EXPECT_EQ(o.sub.froude_max_river, 1.8);
    EXPECT_EQ(o.sub.depth_coefficient, 1.5);
    EXPECT_EQ(text.find("WARNING"), std::string::npos);
  }
  {
    Outlet o;
    const std::string text = run_dialogue(o, "1\n0.4\nabc\n0.7\n");
    EXPECT_EQ(o.sub.froude_min_river, 0.4);
    EXPECT_EQ(o.sub.froude_max_river, 2.0);
    EXPECT_NE(text.find(" WARNING : the answer \"abc\" is not a number; the dialogue ends\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Hauteur aval?"), std::string::npos);
  }
}

}  // namespace
}  // namespace nolt
