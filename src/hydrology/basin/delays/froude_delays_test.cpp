// Travel times of the Froude relations on V valleys whose delays can be written down: a
// channel of one or two slopes, straight hillsides of one slope draining across to it. A river
// cell's time is dx / V, V = Fr sqrt(9.81 h), h = K A^(1/3) / Fr^(2/3); a hillside cell's is
// dx / V, V = Fr sqrt(9.81) (Q / area x A / (sqrt(9.81) Fr dx))^(1/3); each is added to the
// delay of the cell below, the outlet's own cell included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/subbasin/subbasin_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

struct Case {
  double s1, s2, sh, d;
  int32_t w, rule, jb;
  bool percentile;
  double fr_min_r, fr_max_r, fr_min_b, fr_max_b;
};

std::string name_of(const Case& c) {
  return "s1 " + std::to_string(c.s1) + " s2 " + std::to_string(c.s2) + " sh " + std::to_string(c.sh) +
         " d " + std::to_string(c.d) + " w " + std::to_string(c.w) + " rule " + std::to_string(c.rule) +
         " jb " + std::to_string(c.jb) + " pct " + std::to_string(c.percentile) + " fr " +
         std::to_string(c.fr_min_r) + "/" + std::to_string(c.fr_max_r) + "/" +
         std::to_string(c.fr_min_b) + "/" + std::to_string(c.fr_max_b);
}

void run(const Case& c) {
  SCOPED_TRACE(name_of(c));
  const int32_t rows = 12;  // interior rows 2..13
  const int32_t ny = rows + 2, J = ny - 1;
  const int32_t nx = 2 * c.w + 3, cc = c.w + 2;
  const auto zc = [&](int32_t j) {
    return j <= c.jb ? c.s1 * c.d * j : c.s1 * c.d * c.jb + c.s2 * c.d * (j - c.jb);
  };
  ConsoleCapture quiet;
  test::ScratchFolder folder;
  DRAINAGE_BASIN basin;
  basin.set_simulation_paths(folder.dir(), "v");
  test::make_basin(basin, nx, ny, c.d, [&](int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny); },
                   [&](int32_t i, int32_t j) { return zc(j) + c.sh * c.d * std::abs(i - cc); });
  basin.nb_neighbours = c.rule;
  basin.link_nodes_to_mesh();
  basin.route_flow_drainage_basin(c.rule, nullptr, 0.0);
  const double ca = c.d * c.d / 1e6;
  SUB_BASIN sub;
  sub.delimit_outlet_catchment(*test::node_at(basin, cc, 3), (c.w + 0.5) * ca, basin);
  sub.find_local_outlets();
  sub.compute_min_max_slopes();
  sub.percentile_slopes = c.percentile;
  sub.read_froude_and_runoff_parameters(c.fr_min_r, c.fr_max_r, c.fr_min_b, c.fr_max_b, 100.0);
  sub.velocity_mode = 1;
  sub.compute_time_delays_and_sort_rivers(false, 0, false);
  // The slopes of the channel as the routing finds them, their range and the Froude numbers.
  const auto slope_c = [&](int32_t j) { return (zc(j) - zc(j - 1)) / c.d; };
  std::vector<double> rs;
  for (int32_t j = 3; j <= J; ++j) rs.push_back(slope_c(j));
  std::sort(rs.begin(), rs.end());
  const int32_t n = static_cast<int32_t>(rs.size());
  const auto pick = [&](float f) {
    return rs[static_cast<size_t>(std::clamp(static_cast<int32_t>(std::ceil(static_cast<float>(n) * f)), 1, n) - 1)];
  };
  const double lo = c.percentile ? pick(0.05f) : rs.front();
  const double hi = c.percentile ? pick(0.95f) : rs.back();
  const auto fr_of = [&](double s, double a, double b, double fmin, double fmax) {
    double u = b - a > 1e-9 * b ? (std::sqrt(s) - std::sqrt(a)) / (std::sqrt(b) - std::sqrt(a)) : 0.0;
    u = std::clamp(u, 0.0, 1.0);
    return fmin + u * (fmax - fmin);
  };
  const double s_out = slope_c(3);
  const double a_out = (J - 2) * (2 * c.w + 1) * ca;
  const double u_sq = hi - lo > 1e-9 * hi ? (std::sqrt(s_out) - std::sqrt(lo)) / (std::sqrt(hi) - std::sqrt(lo)) : 0.0;
  const double fr_sq = c.fr_min_r + u_sq * (c.fr_max_r - c.fr_min_r);
  const double dc = std::pow(100.0 / (fr_sq * std::sqrt(9.81) * 0.8), 2.0 / 3.0) / std::cbrt(a_out);
  const double fr_lin = (hi - lo > 1e-9 * hi ? (s_out - lo) / (hi - lo) : 0.0) * (c.fr_max_r - c.fr_min_r) + c.fr_min_r;
  const double k = dc * std::pow(fr_lin, 2.0 / 3.0) / std::cbrt(a_out);
  const double area = a_out;
  std::vector<double> river(static_cast<size_t>(ny) + 1, 0.0);
  double sum = 0.0;
  for (int32_t j = 3; j <= J; ++j) {
    const double fr = fr_of(slope_c(j), lo, hi, c.fr_min_r, c.fr_max_r);
    const double a = (J - j + 1) * (2 * c.w + 1) * ca;
    const double h = k * std::cbrt(a) / std::pow(fr, 2.0 / 3.0);
    sum += c.d / (fr * std::sqrt(9.81 * h));
    river[static_cast<size_t>(j)] = sum;
  }
  EXPECT_EQ(sub.river_nodes.count, J - 2);
  EXPECT_EQ(sub.basin_nodes.count, (J - 2) * 2 * c.w);
  // Every hillside cell has the slope sh: the minimum Froude number of the hillsides.
  const double fr_b = c.fr_min_b;
  for (int32_t j = 3; j <= J; ++j) {
    const double t_river = river[static_cast<size_t>(j)];
    ASSERT_TRUE(test::close(test::node_at(basin, cc, j)->values(7), t_river, 0.0, 1e-9))
        << "channel row " << j << ": " << test::node_at(basin, cc, j)->values(7) << " instead of " << t_river;
    for (const int32_t side : {-1, 1}) {
      double t = t_river;
      for (int32_t q = 1; q <= c.w; ++q) {
        const double a = (c.w - q + 1) * ca;
        const double width = std::cbrt(100.0 / area * a / (std::sqrt(9.81) * fr_b * c.d));
        t += c.d / (fr_b * std::sqrt(9.81) * width);
        const NODE_2D_FD_BASIN& b = *test::node_at(basin, cc + side * q, j);
        ASSERT_TRUE(test::close(b.values(7), t, 0.0, 1e-9))
            << "hillside (" << b.i << ", " << b.j << "): " << b.values(7) << " instead of " << t;
      }
    }
  }
}

TEST(FroudeDelays, ValleysOfOneAndTwoSlopesUnderBothNeighbourRules) {
  // s1 below row jb, s2 above it, hillsides of w cells at sh across; cell size d.
  const Case cases[] = {
      // A channel of one slope whose elevations are exact: the slope range is a single value.
      {0.0078125, 0.0078125, 0.05, 16.0, 3, 8, 13, false, 0.1, 2.0, 2.0, 20.0},
      {0.0078125, 0.0078125, 0.05, 1.0, 0, 4, 13, true, 0.1, 2.0, 2.0, 20.0},
      // Planes of one slope whose slopes differ in the last places.
      {0.01, 0.01, 0.3, 1.0, 3, 8, 13, false, 0.1, 2.0, 2.0, 20.0},
      {1e-4, 1e-4, 0.3, 25.0, 3, 4, 13, true, 0.5, 0.5, 1.0, 3.0},
      {0.05, 0.05, 0.3, 100.0, 0, 8, 13, false, 0.1, 2.0, 2.0, 20.0},
      // Cascades of two slopes, the steeper one above or below.
      {1e-3, 3e-3, 0.3, 25.0, 3, 8, 7, false, 0.1, 2.0, 2.0, 20.0},
      {0.05, 0.01, 0.3, 100.0, 3, 4, 7, true, 0.1, 2.0, 2.0, 20.0},
      {1e-4, 3e-4, 6e-4, 1.0, 3, 4, 3, false, 0.5, 0.5, 1.0, 3.0},
      {0.01, 0.002, 0.06, 16.0, 3, 8, 7, true, 0.1, 2.0, 2.0, 20.0},
      // A flat reach above the cascade's lower slope.
      {0.01, 0.0, 0.3, 25.0, 3, 8, 7, false, 0.1, 2.0, 2.0, 20.0},
      {1e-3, 0.0, 6e-3, 100.0, 3, 4, 3, true, 0.1, 2.0, 2.0, 20.0},
  };
  for (const Case& c : cases) run(c);
}

// Froude numbers and discharges that stop the water, and an outlet so much flatter than the
// 5 % slope of its river that its Froude number falls below 0, stop naming the key, the value
// and the parameter file instead of leaving every delay no number or without end.
TEST(FroudeDelays, ParametersThatStopTheWaterStop) {
  struct Stop {
    const char* name;
    std::array<double, 5> given;  // Froude min and max of the river, of the hillsides; discharge
    bool percentile;
    const char* message;
  };
  const Stop cases[] = {
      {"no river Froude number", {0.0, 2.0, 2.0, 20.0, 100.0}, false, "The Froude min (river) 0 of the sub-basin of outlet (3, 3)"},
      {"a negative river Froude number", {0.1, -2.0, 2.0, 20.0, 100.0}, false, "The Froude max (river) -2"},
      {"no hillside Froude number", {0.1, 2.0, 0.0, 20.0, 100.0}, false, "The Froude min (basin) 0"},
      {"a negative hillside Froude number", {0.1, 2.0, 2.0, -1.0, 100.0}, false, "The Froude max (basin) -1"},
      {"no discharge", {0.1, 2.0, 2.0, 20.0, 0.0}, false, "Discharge 0, group Froude parameters of "},
      {"a flat outlet below the river's 5 % slope", {0.1, 2.0, 2.0, 20.0, 100.0}, true,
       "The outlet (3, 3) of slope 9.999999999999999e-05 and the river slopes 0.009999999999999998 to "
       "0.05 give the outlet the Froude number -0.370"},
  };
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.name);
    // A channel in column 3 of 25 m cells: 1e-4 at the outlet's row 3, 1 % up to row 8 and
    // 5 % above, 22 river cells; hillsides of one cell at 30 % across.
    constexpr int32_t nx = 5, ny = 26;
    const auto zc = [](int32_t j) {
      return j <= 3 ? 1e-4 * 25.0 * j : j <= 8 ? 7.5e-3 + 0.25 * (j - 3) : 7.5e-3 + 1.25 + 1.25 * (j - 8);
    };
    ConsoleCapture quiet;
    test::ScratchFolder folder;
    DRAINAGE_BASIN basin;
    basin.set_simulation_paths(folder.dir(), "steps");
    test::make_basin(basin, nx, ny, 25.0, [&](int32_t i, int32_t j) { return test::inner_cells(i, j, nx, ny); },
                     [&](int32_t i, int32_t j) { return zc(j) + 0.3 * 25.0 * std::abs(i - 3); });
    basin.link_nodes_to_mesh();
    basin.route_flow_drainage_basin(8, nullptr, 0.0);
    SUB_BASIN sub;
    sub.delimit_outlet_catchment(*test::node_at(basin, 3, 3), 1.5 * 625e-6, basin);
    sub.find_local_outlets();
    sub.compute_min_max_slopes();
    sub.percentile_slopes = c.percentile;
    sub.read_froude_and_runoff_parameters(c.given[0], c.given[1], c.given[2], c.given[3], c.given[4]);
    sub.velocity_mode = 1;
    const std::string message =
        test::stop_message([&] { sub.compute_time_delays_and_sort_rivers(false, 0, false); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find(folder.file("steps.param")), std::string::npos) << message;
    // The velocity tables take no Froude number.
    sub.velocity_mode = 3;
    EXPECT_EQ(test::stop_message([&] { sub.compute_time_delays_and_sort_rivers(false, 0, false); }), "no stop");
  }
}

}  // namespace
}  // namespace nolt
