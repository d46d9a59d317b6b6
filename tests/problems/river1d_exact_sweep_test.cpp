// River networks against exact solutions of the shallow-water equations in prismatic channels.
//
// - Dam breaks on a flat frictionless reach of 1 km, the gate at x0 = 500 m, compared at
//   t = 30 s before any wave meets a closed end (prismatic_riemann.hpp): on wet beds with the
//   bore of the section's own mass and momentum balances, on dry beds with the rarefaction
//   that runs out to its front; rectangles, trapezoids and an irregular section whose width
//   jumps (tables of four columns, exact for widths linear between their rows), under the
//   pure-water and the wet-and-dry networks. Each row in 100, 200 and 400 cells: the L1 depth
//   error falls at each refinement and stays under a bound of the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder_test_support.hpp"
#include "prismatic_riemann.hpp"
#include "river1d_sections.hpp"
#include "stoker_dam_break.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

constexpr double g = 9.81;

// A wet-and-dry network that counts the areas that any stage leaves negative and checks its
// lists after every rebuild.
class CheckedWetAndDry : public NETWORK_1D_FV_PW_WETANDDRY {
 public:
  void build_computed_lists_1d() override {
    NETWORK_1D_FV_PW_WETANDDRY::build_computed_lists_1d();
    check_network_consistency_1d(4);
  }
  void finish_stage_1d() override {
    for (int32_t i = 1; i <= computed_nodes.count; ++i)
      if (computed_nodes.at(i).unknowns(2).current_value < 0.0) ++negative_areas;
    NETWORK_1D_FV_PW_WETANDDRY::finish_stage_1d();
  }
  int32_t negative_areas = 0;
};

double volume(const NETWORK_1D_FV_PW& network) {
  double v = 0.0;
  for (int32_t i = 1; i <= network.node_count; ++i)
    v += network.nodes(i)->unknowns(2).start_value * network.nodes(i)->length;
  return v;
}

// A natural section, its width growing faster on its banks than at its foot (shape 5).
std::vector<test::SectionRow> natural_rows(int shape) {
  if (shape != 5) return test::shape_rows(shape);
  const std::vector<double> h = {0.0, 0.4, 1.0, 1.6, 2.5}, b = {3.0, 6.0, 7.5, 11.0, 13.0};
  return test::section_rows(h, [&](double y) {
    for (size_t k = 1; k < h.size(); ++k)
      if (y <= h[k]) return b[k - 1] + (b[k] - b[k - 1]) * (y - h[k - 1]) / (h[k] - h[k - 1]);
    return b.back();
  }, [](double y) { return 3.0 + 2.2 * y; });
}

// The widths of a section shape at the depths of its rows (0 the rectangle of 10 m).
void shape_widths(int shape, std::vector<double>& h, std::vector<double>& b) {
  h.clear();
  b.clear();
  if (shape == 0) {
    h = {0.0, 1.0};
    b = {10.0, 10.0};
    return;
  }
  for (const test::SectionRow& row : natural_rows(shape)) {
    h.push_back(row.h);
    b.push_back(row.b);
  }
}

struct DamBreak {
  const char* name;
  int shape;  // 0 the width file's rectangle, else the four-column table of a shape
  double hl, hr;
  bool wet_and_dry;
  double bound;  // on the L1 error of the finest grid, m2
};

test::RiverFolder dam_break_folder(const DamBreak& c, int32_t cells, double t_end) {
  test::RiverFolder f;
  f.folder = test::temp_dir() / (std::string(c.name) + std::to_string(cells));
  f.reaches = {test::straight_reach(0, 0, 0.0, 1000, 0, 0.0, cells)};
  f.write_skeleton();
  f.write_parameters(test::run_parameters(t_end, 1e9, 2, 0.5));
  f.write_uniform(".width", 10.0);
  f.write_uniform(".rough", 0.0);
  f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return x < 500.0 ? c.hl : c.hr; });
  f.write_uniform(".qini", 0.0);
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 99, 0.0}});
  if (c.shape != 0) test::write_section_tables(f, [&](int32_t, int32_t) { return 20 + c.shape; }, natural_rows);
  return f;
}

// The exact solver on the rectangle is Stoker's and Ritter's.
TEST(River1dExact, ThePrismaticSolverOnARectangleIsStokersAndRitters) {
  std::vector<double> h, b;
  shape_widths(0, h, b);
  const problems::PRISMATIC_RIEMANN wet(h, b, 1.0, 0.1, g);
  const problems::STOKER_DAM_BREAK stoker = problems::stoker_dam_break(1.0, 0.1, g, 0.0);
  EXPECT_NEAR(wet.middle_depth(), stoker.hm, 1e-9);
  EXPECT_NEAR(wet.bore_speed(), stoker.shock_speed, 1e-8);
  const problems::PRISMATIC_RIEMANN dry(h, b, 1.0, 0.0, g);
  const double c0 = std::sqrt(g);
  for (double xi : {-4.0, -2.0, 0.0, 1.5, 3.0, 6.0, 6.2, 7.0})
    EXPECT_NEAR(dry.depth(xi), xi <= -c0 ? 1.0 : (xi >= 2 * c0 ? 0.0 : (2 * c0 - xi) * (2 * c0 - xi) / (9 * g)), 1e-9)
        << xi;
}

TEST(River1dExact, DamBreaksInPrismaticSections) {
  test::RiverThreads threads(2);
  const double t_end = 30.0;
  const std::vector<DamBreak> rows = {
      {"rectangle_wet_pw", 0, 1.0, 0.1, false, 2.5}, {"rectangle_wet_wd", 0, 1.0, 0.1, true, 2.5},
      {"trapezoid_wet_pw", 2, 1.0, 0.1, false, 2.8}, {"trapezoid_wet_wd", 2, 1.0, 0.1, true, 2.8},
      {"natural_wet_pw", 5, 2.0, 0.2, false, 7.5},   {"natural_wet_wd", 5, 2.0, 0.2, true, 7.5},
      {"rectangle_dry_wd", 0, 1.0, 0.0, true, 2.2},  {"trapezoid_dry_wd", 2, 1.0, 0.0, true, 2.2},
      {"natural_dry_wd", 5, 2.0, 0.0, true, 4.6},
  };
  for (const DamBreak& c : rows) {
    SCOPED_TRACE(c.name);
    std::vector<double> h, b;
    shape_widths(c.shape, h, b);
    const problems::PRISMATIC_RIEMANN exact(h, b, c.hl, c.hr, g);
    ASSERT_TRUE(exact.fan_is_simple(c.hr > 0.0 ? exact.middle_depth() : 0.0, c.hl));
    const double cl = exact.celerity(c.hl);
    std::vector<double> errors;
    for (int32_t cells : {100, 200, 400}) {
      const test::RiverFolder f = dam_break_folder(c, cells, t_end);
      double start = 0.0, end = 0.0;
      int32_t negative = 0;
      const auto run = [&](NETWORK_1D_FV_PW& network) {
        network.set_simulation_paths(f.folder.string() + "/", f.name);
        network.read_skeleton_vecz_1d();
        network.results_enabled = false;
        start = volume(network);
        network.compute_model_1d_fv();
        ASSERT_TRUE(test::close(network.current_time, t_end, 1e-9, 0.0));
        end = volume(network);
        // On a dry bed the thin tip of the front is left out, as no first-order scheme
        // resolves it.
        const double reach = c.hr > 0.0 ? 1e9 : cl * t_end;
        errors.push_back(problems::l1_error(
            network, 500.0 - reach, 500.0 + reach,
            [&](double x) { return exact.depth((x - 500.0) / t_end); }, 16));
      };
      if (c.wet_and_dry) {
        CheckedWetAndDry network;
        run(network);
        negative = network.negative_areas;
      } else {
        NETWORK_1D_FV_PW network;
        run(network);
      }
      EXPECT_EQ(negative, 0);
      EXPECT_TRUE(test::close(end, start, 0.0, 1e-12)) << end - start;
    }
    ASSERT_EQ(errors.size(), 3u);
    for (size_t k = 1; k < errors.size(); ++k) EXPECT_LT(errors[k], errors[k - 1]) << k;
    EXPECT_LT(errors[2], c.bound);
    std::printf("%-18s hm %.6f s %.6f  L1 %.5g %.5g %.5g, orders %.2f %.2f\n", c.name, exact.middle_depth(),
                exact.bore_speed(), errors[0], errors[1], errors[2], std::log2(errors[0] / errors[1]),
                std::log2(errors[1] / errors[2]));
  }
}

// Hydraulic jumps in a frictionless flat rectangle 10 m wide: a supercritical stream of depth
// h1 and velocity u1 (its discharge held at the upstream end) meets a subcritical one of depth
// hr, held at the outlet. Seen from the jump, moving at s, the two depths are conjugate
// (Belanger): hr = h1 (sqrt(1 + 8 F^2) - 1) / 2 with F = (u1 - s) / sqrt(g h1), so that
//   s = u1 - sqrt(g hr (hr + h1) / (2 h1)),   ur hr = u1 h1 + s (hr - h1).
// At hr the conjugate depth of the stream the jump stands still over 10^4 steps; deeper water
// drives it upstream, shallower water lets it down, at s. The jump's place (where the depth
// crosses the mean of h1 and hr) follows x0 + s t to a cell, the depths on both sides stay
// conjugate.
struct Jump {
  const char* name;
  double depth_ratio;  // hr over the conjugate depth of the stream
  double t_end;
};

TEST(River1dExact, HydraulicJumpsMoveAtTheSpeedOfTheirConjugateDepths) {
  test::RiverThreads threads(2);
  const double h1 = 0.5, u1 = 5.0, x0 = 500.0, width = 10.0;
  const double conjugate = 0.5 * h1 * (std::sqrt(1.0 + 8.0 * u1 * u1 / (g * h1)) - 1.0);
  for (const Jump& c : {Jump{"standing", 1.0, 3600.0}, Jump{"upstream", 1.2, 200.0}, Jump{"downstream", 0.85, 100.0}}) {
    SCOPED_TRACE(c.name);
    const double hr = c.depth_ratio * conjugate;
    const double s = u1 - std::sqrt(g * hr * (hr + h1) / (2.0 * h1));
    const double ur = (u1 * h1 + s * (hr - h1)) / hr;
    ASSERT_LT(ur, std::sqrt(g * hr));
    const int32_t cells = 200;
    test::RiverFolder f;
    f.folder = test::temp_dir() / (std::string("jump_") + c.name);
    f.reaches = {test::straight_reach(0, 0, 0.0, 1000, 0, 0.0, cells)};
    f.write_skeleton();
    f.write_parameters(test::run_parameters(c.t_end, 1e9, 2, 0.5));
    f.write_uniform(".width", width);
    f.write_uniform(".rough", 0.0);
    f.write_values(".hini", [&](int32_t, int32_t, double x, double) { return x < x0 ? h1 : hr; });
    f.write_values(".qini", [&](int32_t, int32_t, double x, double) { return width * (x < x0 ? u1 * h1 : ur * hr); });
    f.write_conditions({{1, 1, 3, width * u1 * h1}, {1, -1, 1, hr}});
    NETWORK_1D_FV_PW network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    network.read_skeleton_vecz_1d();
    network.results_enabled = false;
    network.compute_model_1d_fv();
    ASSERT_TRUE(test::close(network.current_time, c.t_end, 1e-9, 0.0));
    if (c.depth_ratio == 1.0) { EXPECT_GT(network.iteration, 10000); }
    std::vector<std::pair<double, double>> profile;
    for (int32_t i = 1; i <= network.node_count; ++i)
      profile.push_back({network.nodes(i)->x, *network.nodes(i)->section_values(2)});
    std::sort(profile.begin(), profile.end());
    const double mid = 0.5 * (h1 + hr);
    double place = -1.0;
    for (size_t k = 1; k < profile.size(); ++k)
      if ((profile[k - 1].second - mid) * (profile[k].second - mid) <= 0.0 && place < 0.0)
        place = profile[k - 1].first + (mid - profile[k - 1].second) / (profile[k].second - profile[k - 1].second) *
                                           (profile[k].first - profile[k - 1].first);
    const double dx = 1000.0 / cells;
    const double expected = x0 + s * c.t_end;
    EXPECT_NEAR(place, expected, dx) << "s " << s;
    // Above the jump nothing reaches the stream; below it the small waves that a moving jump
    // sheds as it forms travel down and come back from the held outlet depth.
    double above = 0.0, below = 0.0;
    for (const auto& [x, h] : profile)
      if (x < expected - 10 * dx)
        above = std::max(above, std::fabs(h - h1) / h1);
      else if (x > expected + 10 * dx)
        below = std::max(below, std::fabs(h - hr) / hr);
    EXPECT_LT(above, 1e-4);
    EXPECT_LT(below, c.depth_ratio == 1.0 ? 1e-6 : 5e-3);
    std::printf("jump %-10s hr %.5f s %+.5f: at %.3f (exact %.3f), depths off by %.3g above, %.3g below\n", c.name,
                hr, s, place, expected, above, below);
  }
}


// Wetting and drying over 10^4 steps: a column of water released over dry, uneven beds runs
// up and down a closed reach or through a junction into dry reaches, and back. No water comes
// in or goes out: the volume sum(A dx) keeps its value to 1e-10 of itself, no stage leaves an
// area below 0 and the lists stay consistent after every rebuild.
//
// A junction passes water into the dry reaches whose beds lie below its level: 1.5 m of water
// stood at the confluence for 10^4 steps beside the dry ends of two reaches whose beds lay
// 0.2 to 0.5 m above the bed there, since water reaches the node of such an end through the
// junction alone and no front border lies between them to wet it. Both dry reaches now take
// water.
struct WetDry {
  const char* name;
  std::vector<test::Reach> reaches;
  std::function<double(int32_t reach, double x, double y)> bed;
  std::function<double(int32_t reach, double x, double y)> level;  // of the water at the start
  test::SectionOf section;
};

TEST(River1dExact, WetAndDryFrontsKeepTheirWaterOverLongRuns) {
  test::RiverThreads threads(2);
  using test::straight_reach;
  const auto bumpy = [](int32_t, double x, double) { return 0.4 * std::sin(x / 40.0) + 0.002 * x; };
  const auto column = [](int32_t r, double x, double) { return r == 1 && x < 200.0 ? 2.0 : -1e9; };
  const auto fixed = [](int code) { return test::SectionOf([code](int32_t, int32_t) { return code; }); };
  const test::SectionOf changing = [](int32_t, int32_t s) { return s % 3 == 0 ? 0 : (s % 3 == 1 ? 22 : 25); };
  const std::vector<test::Reach> y = {straight_reach(0, 0, 0, 300, 0, 0, 30), straight_reach(300, 0, 0, 600, 0, 0, 30),
                                      straight_reach(300, 300, 0, 300, 0, 0, 30)};
  const auto junction_bed = [](int32_t r, double x, double y) {
    return r == 1 ? 0.0 : 0.3 + 0.004 * (r == 2 ? x - 300.0 : y) + 0.2 * std::sin((x + y) / 30.0);
  };
  const auto junction_column = [](int32_t r, double, double) { return r == 1 ? 1.5 : -1e9; };
  const std::vector<WetDry> rows = {
      {"reach_natural", {straight_reach(0, 0, 0, 1000, 0, 0, 100)}, bumpy, column, fixed(25)},
      {"reach_changing", {straight_reach(0, 0, 0, 1000, 0, 0, 100)}, bumpy, column, changing},
      {"reach_rectangle", {straight_reach(0, 0, 0, 1000, 0, 0, 100)}, bumpy, column, fixed(0)},
      {"junction_changing", y, junction_bed, junction_column, changing},
      {"junction_trapezoid", y, junction_bed, junction_column, fixed(22)},
  };
  for (const WetDry& c : rows) {
    SCOPED_TRACE(c.name);
    test::RiverFolder f;
    f.folder = test::temp_dir() / (std::string("wetdry_") + c.name);
    f.reaches = c.reaches;
    f.write_skeleton();
    f.write_parameters(test::run_parameters(1e12, 1e15, 2, 0.5, 10000));
    f.write_uniform(".width", 10.0);
    f.write_uniform(".rough", 0.03);
    f.write_values(".top", [&](int32_t r, int32_t, double x, double yy) { return c.bed(r, x, yy); });
    f.write_values(".hini",
                   [&](int32_t r, int32_t, double x, double yy) { return std::max(0.0, c.level(r, x, yy) - c.bed(r, x, yy)); });
    f.write_uniform(".qini", 0.0);
    test::write_section_tables(f, c.section, natural_rows);
    std::vector<std::tuple<int32_t, int32_t, int32_t, double>> closed;
    if (c.reaches.size() == 1)
      closed = {{1, 1, 99, 0.0}, {1, -1, 99, 0.0}};
    else
      closed = {{1, 1, 99, 0.0}, {2, -1, 99, 0.0}, {3, 1, 99, 0.0}};
    f.write_conditions(closed);
    CheckedWetAndDry network;
    network.set_simulation_paths(f.folder.string() + "/", f.name);
    network.read_skeleton_vecz_1d();
    network.results_enabled = false;
    const double start = volume(network);
    ASSERT_GT(start, 0.0);
    network.compute_model_1d_fv();
    ASSERT_EQ(network.iteration, 10000);
    EXPECT_EQ(network.negative_areas, 0);
    int32_t wet = 0;
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const double area = network.nodes(i)->unknowns(2).start_value;
      EXPECT_GE(area, 0.0) << network.nodes(i)->x;
      if (area > 1e-6) ++wet;
    }
    EXPECT_GT(wet, 0);
    if (c.reaches.size() > 1) {
      int32_t wet_beyond[2] = {0, 0};
      for (int32_t i = 1; i <= network.node_count; ++i) {
        const NODE_1D_FV& node = *network.nodes(i);
        if (node.unknowns(2).start_value <= 1e-6) continue;
        if (node.x > 300.0) ++wet_beyond[0];
        if (node.y > 0.0) ++wet_beyond[1];
      }
      EXPECT_GT(wet_beyond[0], 5);
      EXPECT_GT(wet_beyond[1], 5);
    }
    EXPECT_TRUE(test::close(volume(network), start, 0.0, 1e-10)) << volume(network) - start;
    std::printf("%-18s %d steps to t = %.1f s, %d wet nodes, volume %.6f -> %.6f (%.3g)\n", c.name, network.iteration,
                network.current_time, wet, start, volume(network), (volume(network) - start) / start);
  }
}

}  // namespace
}  // namespace nolt
