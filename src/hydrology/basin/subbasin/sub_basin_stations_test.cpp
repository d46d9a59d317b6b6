#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt {
namespace {

using test::node_at;
using test::ScratchFolder;
using test::Valley;

// A source collection of stations (code, x, y, used), released at the end.
struct Source {
  STATIONS stations;
  Source(const std::vector<std::tuple<int32_t, double, double, bool>>& list) {
    const int32_t n = static_cast<int32_t>(list.size());
    stations.station_count = n;
    stations.directory = "data/";
    stations.stations = Array1<LIST_OF_STATIONS>(n);
    stations.selected = Array1<bool>(n);
    for (int32_t s = 1; s <= n; ++s) {
      const auto& [code, x, y, used] = list[static_cast<size_t>(s - 1)];
      stations.stations(s).station = new STATION();
      stations.stations(s).station->code = code;
      stations.stations(s).station->x = x;
      stations.stations(s).station->y = y;
      stations.stations(s).station->name = "s" + std::to_string(s);
      stations.selected(s) = used;
    }
  }
  ~Source() { stations.finalize_stations(); }
};

TEST(SubBasinStations, KindsByCodeAndAttachment) {
  Valley v;
  // Centres: channel (6, j) at (137.5, 25 j - 12.5); the outermost hillslope column is 10.
  const double top = 237.5;
  Source source({{102, 137.5, top, true},      // kind 1 on (6, 10)
                 {192, 137.5, 162.5, true},    // kind 1 on (6, 7)
                 {2, 362.5, top, true},        // kind 1, 9 cells east of (6, 10)
                 {10092, 140.0, 160.0, true},  // kind 1, also on (6, 7)
                 {15, 237.5, 187.5, true},     // kind 2 on (10, 8)
                 {515, 312.5, top, true},      // kind 2, 3 cells east of (10, 10): left out
                 {11, 137.5, 62.5, true},      // kind 3 on (6, 3)
                 {41, 137.5, 87.5, true},      // kind 3 on (6, 4)
                 {341, 137.5, 87.5, false},    // not used
                 {13, 137.5, 112.5, true}});   // no kind
  for (int32_t call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    v.sub.sort_stations_by_kind(source.stations);
    const auto& kinds = v.sub.stations_by_kind;
    ASSERT_EQ(kinds[0].station_count, 4);
    ASSERT_EQ(kinds[1].station_count, 1);
    ASSERT_EQ(kinds[2].station_count, 2);
    EXPECT_EQ(v.sub.n_stations_kind_1, 4);
    const std::vector<std::pair<int32_t, NODE_2D_FD_BASIN*>> first = {
        {102, node_at(v.basin, 6, 10)},
        {192, node_at(v.basin, 6, 7)},
        {2, node_at(v.basin, 6, 10)},
        {10092, node_at(v.basin, 6, 7)}};
    for (int32_t k = 1; k <= 4; ++k) {
      const LIST_OF_STATIONS& e = kinds[0].stations(k);
      EXPECT_EQ(e.station->code, first[static_cast<size_t>(k - 1)].first);
      EXPECT_EQ(e.station->first_number, k);
      EXPECT_EQ(e.tag, first[static_cast<size_t>(k - 1)].second->number);
    }
    EXPECT_EQ(kinds[0].directory, "data/");
    EXPECT_EQ(kinds[1].stations(1).tag, node_at(v.basin, 10, 8)->number);
    EXPECT_EQ(kinds[2].stations(2).station->code, 41);
    // Two stations on one node: the later position stays.
    EXPECT_TRUE(node_at(v.basin, 6, 10)->has_station()[0]);
    EXPECT_EQ(node_at(v.basin, 6, 10)->station_index()[0], 3);
    EXPECT_EQ(node_at(v.basin, 6, 7)->station_index()[0], 4);
    EXPECT_TRUE(node_at(v.basin, 10, 8)->has_station()[1]);
    EXPECT_FALSE(node_at(v.basin, 10, 10)->has_station()[1]);
    EXPECT_EQ(node_at(v.basin, 6, 4)->station_index()[2], 2);
  }
}

// Two first-kind stations on one channel cell, between a station upstream and one at the
// outlet: the cell keeps the later station's position, yet both stations take their place in
// the chain of gauged cells. The earlier one had no station upstream or downstream, and its
// deconvolution would have put the upstream station's discharge on its own partial catchment.
TEST(SubBasinStations, TwoStationsOnOneCellBothJoinTheGaugedChain) {
  Valley v;
  Source source({{102, 137.5, 212.5, true},   // 1 on (6, 9)
                 {192, 137.5, 112.5, true},   // 2 on (6, 5)
                 {2, 140.0, 110.0, true},     // 3 also on (6, 5), off its centre
                 {92, 137.5, 62.5, true}});   // 4 on the outlet (6, 3)
  v.sub.sort_stations_by_kind(source.stations);
  ASSERT_EQ(v.sub.n_stations_kind_1, 4);
  ASSERT_EQ(v.sub.stations_by_kind[0].stations(2).tag, v.at(6, 5).number);
  ASSERT_EQ(v.sub.stations_by_kind[0].stations(3).tag, v.at(6, 5).number);
  EXPECT_EQ(v.at(6, 5).station_index()[0], 3);
  v.sub.find_local_outlets();
  EXPECT_EQ(v.at(6, 9).downstream_gauged_node(), &v.at(6, 5));
  EXPECT_EQ(v.at(6, 5).downstream_gauged_node(), &v.at(6, 3));
  // Row: a station; column: 2 its next station downstream, 1 a station just upstream.
  const int8_t expected[4][4] = {{0, 2, 2, 0}, {1, 0, 0, 2}, {1, 0, 0, 2}, {0, 1, 1, 0}};
  for (int32_t a = 1; a <= 4; ++a) {
    for (int32_t b = 1; b <= 4; ++b) {
      EXPECT_EQ(v.sub.station_dependencies.codes(a, b), expected[a - 1][b - 1]) << a << " " << b;
    }
  }
  Array1<int32_t> columns;
  Array1<int8_t> codes;
  v.sub.station_dependencies.get_dependencies_of(2, columns, codes);
  ASSERT_EQ(columns.size(), 2);
  EXPECT_EQ(columns(1), 1);
  EXPECT_EQ(codes(1), 1);
  EXPECT_EQ(columns(2), 4);
  EXPECT_EQ(codes(2), 2);
}

TEST(SubBasinStations, NodeOfAStationByKindAndPosition) {
  Valley v;
  Source source({{102, 137.5, 237.5, true},   // kind 1, position 1, on (6, 10)
                 {15, 237.5, 187.5, true},    // kind 2, position 1, on (10, 8)
                 {192, 137.5, 162.5, true},   // kind 1, position 2, on (6, 7)
                 {11, 137.5, 62.5, true}});   // kind 3: reached by no kind code
  v.sub.sort_stations_by_kind(source.stations);
  struct Case {
    int32_t position;
    uint8_t kind;
    NODE_2D_FD_BASIN* node;
  };
  for (const Case c : {Case{1, 0, &v.at(6, 10)}, Case{2, 0, &v.at(6, 7)},
                       Case{1, 1, &v.at(10, 8)}, Case{3, 0, nullptr}, Case{0, 0, nullptr},
                       Case{-1, 0, nullptr}, Case{2, 1, nullptr}, Case{1, 2, nullptr},
                       Case{1, 255, nullptr}}) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << ", kind " << int{c.kind});
    EXPECT_EQ(v.sub.get_sub_basin_node(c.position, c.kind), c.node);
  }

  // A node of the table that is not a basin node gives null; the others are still found.
  const int32_t number = v.at(6, 7).number;
  GRID_NODE_HOLDER plain = std::make_unique<NODE_2D_FD>();
  std::swap(v.basin.grid_nodes(number), plain);
  EXPECT_EQ(v.sub.get_sub_basin_node(2, 0), nullptr);
  EXPECT_EQ(v.sub.get_sub_basin_node(1, 0), &v.at(6, 10));
  std::swap(v.basin.grid_nodes(number), plain);

  // A node number outside the basin's table, or no basin, reads nothing.
  v.sub.stations_by_kind[0].stations(2).tag = v.basin.basin_node_count() + 1;
  EXPECT_EQ(v.sub.get_sub_basin_node(2, 0), nullptr);
  v.sub.stations_by_kind[0].stations(2).tag = 0;
  EXPECT_EQ(v.sub.get_sub_basin_node(2, 0), nullptr);
  v.sub.basin = nullptr;
  EXPECT_EQ(v.sub.get_sub_basin_node(1, 0), nullptr);
}

TEST(SubBasinStations, StepCountsOfTheWindow) {
  struct Case {
    int64_t duration;
    int32_t step;
    int32_t hours, steps;
  };
  for (const Case c : {Case{18600, 600, 6, 31}, Case{3600, 600, 1, 1}, Case{3600, 60, 1, 1},
                       Case{3601, 600, 2, 7}, Case{7200, 900, 2, 5}, Case{36000, 7200, 10, 1}}) {
    SCOPED_TRACE(c.duration);
    SUB_BASIN sub;
    sub.set_regularisation_parameters(1, 1.0, c.step, 3, 1);
    sub.max_useful_rain = c.duration;
    sub.current_date.set_date_from_text("17/05/2024", "14:37:12");
    sub.compute_simulation_step_counts();
    EXPECT_EQ(sub.nb_hours, c.hours);
    EXPECT_EQ(sub.nb_steps, c.steps);
    EXPECT_EQ(sub.current_date.hour, 14);
    EXPECT_EQ(sub.current_date.minute, 0);
    EXPECT_EQ(sub.current_date.second, 0);
    DATE_TIME whole;
    whole.set_date_from_text("17/05/2024", "14:00:00");
    EXPECT_EQ(sub.current_date.seconds_since_1970, whole.seconds_since_1970);
  }
  SUB_BASIN plain;
  plain.set_regularisation_parameters(2, 0.5, std::nullopt, 1, 0);
  EXPECT_EQ(plain.time_step, 600);
  EXPECT_EQ(plain.regularisation_type, 2);
  EXPECT_EQ(plain.velocity_mode, 1);
  EXPECT_FALSE(plain.plot_results);
  // Steps of 0 or below stop before the window's count divides by them.
  for (const int32_t step : {0, -600}) {
    SUB_BASIN stepless;
    stepless.set_regularisation_parameters(1, 1.0, step, 3, 1);
    stepless.max_useful_rain = 3600;
    EXPECT_EQ(test::stop_message([&] { stepless.compute_simulation_step_counts(); }),
              "The time step " + std::to_string(step) +
                  " s of the sub-basin (the runoff time step given to the sub-basin) must be"
                  " above 0: its delays and unit hydrographs count steps of it");
  }
}

// The window's counts are taken in 64 bits: at the last hour count whose steps a 32-bit count
// holds they are as before; one hour more, or hours beyond 32 bits, stop naming the duration,
// the step and the counts instead of wrapping round to a negative window.
TEST(SubBasinStations, StepCountsPastThirtyTwoBitsStop) {
  SUB_BASIN edge;
  edge.set_regularisation_parameters(1, 1.0, 1, 3, 1);
  edge.max_useful_rain = int64_t{596524} * 3600;
  edge.compute_simulation_step_counts();
  EXPECT_EQ(edge.nb_hours, 596524);
  EXPECT_EQ(edge.nb_steps, 2147482801);
  struct Case {
    int64_t duration;
    std::string counts;
  };
  for (const Case& c : {Case{int64_t{596524} * 3600 + 1, "596525 hours and 2147486401 steps"},
                        Case{int64_t{10000000000000000}, "2777777777778 hours"}}) {
    SUB_BASIN sub;
    sub.set_regularisation_parameters(1, 1.0, 1, 3, 1);
    sub.max_useful_rain = c.duration;
    EXPECT_EQ(test::stop_message([&] { sub.compute_simulation_step_counts(); }),
              "The rain calibration window of " + std::to_string(c.duration) +
                  " s (the largest useful-rain delay) with time steps of 1 s counts " + c.counts +
                  ", more than a 32-bit count holds");
    EXPECT_EQ(sub.nb_steps, 0);
  }
}

TEST(SubBasinStations, ReconstructedRainAndPresentValues) {
  SUB_BASIN sub;
  sub.set_regularisation_parameters(1, 1.0, 600, 0, 1);
  sub.max_useful_rain = 18600;
  sub.current_date.set_date_from_text("17/05/2024", "14:00:00");
  sub.compute_simulation_step_counts();
  // One station of kind 1 whose series, every 600 s from 16:00 back, has two missing values.
  sub.stations_by_kind[0].station_count = 1;
  sub.stations_by_kind[0].stations = Array1<LIST_OF_STATIONS>(1);
  sub.measured_series = Array1<DISCRETE_VARIABLE>(1);
  DISCRETE_VARIABLE& q = sub.measured_series(1);
  q.time_step = 600;
  q.start = sub.current_date;
  q.start.add_steps_to_date(-40, 600);
  q.count = 52;
  q.values = Array1<double>(52);
  for (double& x : q.values) x = 1.0;
  q.values(41) = discrete_missing_value;  // 14:00, window step 31
  q.values(12) = discrete_missing_value;  // 9:10, window step 2
  q.values(10) = discrete_missing_value;  // 8:50, before the window
  q.missing_count = 3;
  sub.prepare_rain_reconstruction();
  EXPECT_EQ(sub.nb_observations, 31 - 3);
  EXPECT_EQ(sub.reconstructed_rain.count, 31);
  EXPECT_EQ(sub.reconstructed_rain.values.size(), 31);
  EXPECT_EQ(
      sub.current_date.seconds_since_1970 - sub.reconstructed_rain.start.seconds_since_1970,
      310 * 60);
  EXPECT_EQ(sub.reconstructed_rain.end.seconds_since_1970, sub.current_date.seconds_since_1970);
  sub.window_end = sub.current_date;
  EXPECT_EQ(sub.count_present_values_of_variable(1), 29);
  for (double& x : q.values) x = discrete_missing_value;
  EXPECT_EQ(sub.count_present_values_of_variable(1), 0);
  for (double& x : q.values) x = 2.0;
  EXPECT_EQ(sub.count_present_values_of_variable(1), 31);
  // A position without a series stops rather than reading past the series.
  for (const int32_t position : {0, 2, -1}) {
    EXPECT_EQ(test::stop_message([&] { sub.count_present_values_of_variable(position); }),
              "The first-kind station " + std::to_string(position) +
                  " of the sub-basin has no series");
  }
}

}  // namespace
}  // namespace nolt
