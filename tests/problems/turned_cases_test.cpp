// The same physical case turned: a closed box of U x V cells of du x dv is laid on the grid in
// each of its eight orientations (along x or along y, each axis either way), and every run must
// give the mirrored state of the others, cell by cell, to rounding: depths and beds where they
// are, the unit discharges turned with the axes (negated where an axis is reversed, qx and qy
// exchanged where the box is transposed), the same time reached and the same volume kept; and
// likewise with the box's corner far from the grid's origin or below it.
//
// The cases are a dam break along a channel of 40 x 3 cells of 1 m x 2 m (the column behind
// u = 15 m, its gate shifted by a cell on one side of the channel so that the flow is not one
// dimensional), onto still water over a flat bed or onto a dry sloping bed; and a column in a
// corner of a box of 16 x 10 cells of 1 m x 1.5 m over a bed that rises along both axes, onto a
// dry bed, and the same in an L-shaped box with a hole; a dam break along a channel one cell
// wide; and 0.5 m2/s let into the channel through its whole upstream side, onto a dry bed or
// still water over a falling bed, imposed on each border or as the total along a polyline over
// them, where the box must also hold what came in. Both block types, codes 20 and 27, constant
// and linear reconstruction, one and two stages (the L, the narrow channel and the inflows on
// two of these schemes), 300 steps each.
//
// A total along a polyline was spread as if every border were dx long: let in across x, where
// the borders are dy long, the channel of 1 m x 2 m cells took twice the discharge it took
// along y.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

// A state on the box's own axes (u, v): cell (a, b), 1-based.
struct BOX_CASE {
  std::string name;
  int32_t nu, nv;
  double du, dv;
  // Bed and initial level at a point (u, v) of the box, its corner (0, 0) at cell (1, 1).
  CELL_FUNCTION bed, level;
  // A unit discharge into the box through its whole low-u side (0: none), as a condition on
  // each border (code 31) or as the total along a polyline (code 3).
  double inflow = 0.0;
  bool inflow_along_polyline = false;
  // Where given, the active cells of the box by their centre (u, v).
  std::function<bool(double, double)> active = {};
};

struct ORIENTATION {
  bool transposed;  // u along y
  bool flip_u;      // u runs against its grid axis
  bool flip_v;
  // The lower-left corner of the box on the grid.
  double x0 = 0.0, y0 = 0.0;
  std::string name() const {
    return std::string(transposed ? "T" : "-") + (flip_u ? "U" : "-") + (flip_v ? "V" : "-") +
           (x0 != 0.0 || y0 != 0.0 ? "_at_" + std::to_string(x0) + "_" + std::to_string(y0)
                                   : "");
  }
};

struct SCHEME {
  bool wet_and_dry;
  int32_t model;
  int32_t reconstruction;
  int32_t stages;
  std::string name() const {
    return std::string(wet_and_dry ? "wd" : "pw") + "_" + std::to_string(model) + "_r" +
           std::to_string(reconstruction) + "_s" + std::to_string(stages);
  }
};

// The case run in one orientation: its state read back on the box's axes.
struct TURNED_STATE {
  double time = 0.0;
  double volume = 0.0;
  // (bed, depth, qu, qv) of box cell (a, b) at [(b - 1) nu + a - 1].
  std::vector<std::array<double, 4>> cells;
};

TURNED_STATE run_turned(const BOX_CASE& c, const ORIENTATION& o, const SCHEME& m,
                        int32_t steps) {
  const double length_u = c.nu * c.du, length_v = c.nv * c.dv;
  // Grid coordinates (x, y) back to the box's (u, v).
  auto to_box = [&](double x, double y) {
    x -= o.x0;
    y -= o.y0;
    double u = o.transposed ? y : x, v = o.transposed ? x : y;
    if (o.flip_u) u = length_u - u;
    if (o.flip_v) v = length_v - v;
    return std::pair{u, v};
  };
  PROBLEM_SETUP s;
  s.folder =
      (test::temp_dir() / ("turned_" + c.name + "_" + m.name() + "_" + o.name())).string();
  s.wet_and_dry = m.wet_and_dry;
  s.model_code = m.model;
  s.reconstruction = m.reconstruction;
  s.stages = m.stages;
  s.nbx = o.transposed ? c.nv : c.nu;
  s.nby = o.transposed ? c.nu : c.nv;
  s.dx = o.transposed ? c.dv : c.du;
  s.dy = o.transposed ? c.du : c.dv;
  s.x0 = o.x0;
  s.y0 = o.y0;
  if (c.active) {
    s.active = [&](double x, double y) {
      const auto [u, v] = to_box(x, y);
      return c.active(u, v);
    };
  }
  s.bed = [&](double x, double y) {
    const auto [u, v] = to_box(x, y);
    return c.bed(u, v);
  };
  s.level = [&](double x, double y) {
    const auto [u, v] = to_box(x, y);
    return c.level(u, v);
  };
  if (c.inflow != 0.0) {
    s.inputs = [&](BLOCKS_2D_FV_PW& b) {
      // The box's low-u side on the grid (inside the inactive ring): the first or the last
      // active cells along the u axis, whose condition gives the discharge along that axis.
      const double q = o.flip_u ? -c.inflow : c.inflow;
      if (!c.inflow_along_polyline) {
        const int32_t gu = o.flip_u ? c.nu + 2 : 2;
        for (int32_t gv = 2; gv <= c.nv + 1; ++gv) {
          if (o.transposed) {
            impose_border_condition(b, gv, gu, 2, 31, q);
          } else {
            impose_border_condition(b, gu, gv, 1, 31, q);
          }
        }
        return;
      }
      // A positive discharge crosses a polyline from its right to its left: the line runs
      // with the inward normal on its left.
      const double side = o.flip_u ? length_u : 0.0;
      std::pair<double, double> p1{side, 0.0}, p2{side, length_v};
      if (o.transposed) {
        p1 = {p1.second, p1.first};
        p2 = {p2.second, p2.first};
      }
      // The inward normal n (along the u axis) and the direction of travel t = (n_y, -n_x).
      const double nx = o.transposed ? 0.0 : (o.flip_u ? -1.0 : 1.0);
      const double ny = o.transposed ? (o.flip_u ? -1.0 : 1.0) : 0.0;
      if ((p2.first - p1.first) * ny - (p2.second - p1.second) * nx < 0.0) std::swap(p1, p2);
      VECTOR line;
      line.add_point_to_vector(o.x0 + p1.first, o.y0 + p1.second);
      line.add_point_to_vector(o.x0 + p2.first, o.y0 + p2.second);
      double total = c.inflow * length_v;
      select_borders_by_geometry(b, line, 3, total);
    };
  }
  PROBLEM p(s);
  int32_t cells = 0;
  for (int32_t b = 1; b <= c.nv; ++b)
    for (int32_t a = 1; a <= c.nu; ++a)
      cells += !c.active || c.active((a - 0.5) * c.du, (b - 0.5) * c.dv);
  EXPECT_EQ(p.block->node_count, cells) << o.name();
  const double v0 = p.volume();
  p.run(steps);
  // What entered is what the box holds more (the pure-water block makes the water its dry
  // cells lack).
  if (c.inflow != 0.0 && (m.wet_and_dry || c.name.rfind("dry", 0) != 0)) {
    const double entered = c.inflow * length_v * p.block->current_time;
    EXPECT_NEAR(p.volume() - v0, entered, 1e-9 * entered) << o.name();
  }
  TURNED_STATE r;
  r.time = p.block->current_time;
  r.volume = p.volume();
  for (int32_t b = 1; b <= c.nv; ++b)
    for (int32_t a = 1; a <= c.nu; ++a) {
      if (c.active && !c.active((a - 0.5) * c.du, (b - 0.5) * c.dv)) {
        r.cells.push_back({0.0, 0.0, 0.0, 0.0});
        continue;
      }
      const int32_t ga = o.flip_u ? c.nu + 1 - a : a, gb = o.flip_v ? c.nv + 1 - b : b;
      const int32_t i = o.transposed ? gb : ga, j = o.transposed ? ga : gb;
      const auto& v = p.cell(i, j).values();
      double qu = o.transposed ? v.previous(4) : v.previous(3);
      double qv = o.transposed ? v.previous(3) : v.previous(4);
      if (o.flip_u) qu = -qu;
      if (o.flip_v) qv = -qv;
      r.cells.push_back({v.previous(1), v.previous(2), qu, qv});
    }
  return r;
}

std::vector<ORIENTATION> all_orientations() {
  std::vector<ORIENTATION> list;
  for (const bool t : {false, true})
    for (const bool fu : {false, true})
      for (const bool fv : {false, true}) list.push_back({t, fu, fv});
  // Away from the origin: projected coordinates of a study, and a local frame below 0.
  list.push_back({false, false, false, 612345.0, 5123456.0});
  list.push_back({true, true, false, 612345.0, 5123456.0});
  list.push_back({false, true, true, -1234.5, -777.25});
  return list;
}

std::vector<BOX_CASE> turned_cases() {
  std::vector<BOX_CASE> cases;
  // The gate at u = 15 m, at 16 m on the first 2 m of the channel's width.
  auto gate = [](double u, double v) { return u < (v < 2.0 ? 16.0 : 15.0); };
  cases.push_back({"wet_channel", 40, 3, 1.0, 2.0, [](double, double) { return 0.0; },
                   [=](double u, double v) { return gate(u, v) ? 1.0 : 0.25; }});
  cases.push_back({"dry_slope", 40, 3, 1.0, 2.0, [](double u, double) { return 0.0078125 * u; },
                   [=](double u, double v) { return gate(u, v) ? 1.0 : 0.0; }});
  cases.push_back({"dry_corner", 16, 10, 1.0, 1.5,
                   [](double u, double v) { return 0.015625 * u + 0.03125 * v; },
                   [](double u, double v) { return u < 5.0 && v < 4.5 ? 1.0 : 0.0; }});
  // An L with a hole: the corner of u > 11 m, v > 9 m out, and 2 x 2 cells in the middle.
  cases.push_back({"l_shape_with_hole", 16, 10, 1.0, 1.5,
                   [](double u, double v) { return 0.015625 * u + 0.03125 * v; },
                   [](double u, double v) { return u < 5.0 && v < 4.5 ? 1.0 : 0.0; }, 0.0, false,
                   [](double u, double v) {
                     return !(u > 11.0 && v > 9.0) && !(u > 7.0 && u < 9.0 && v > 6.0 && v < 9.0);
                   }});
  // One cell wide.
  cases.push_back({"one_cell_wide", 30, 1, 1.0, 2.0, [](double, double) { return 0.0; },
                   [](double u, double) { return u < 10.0 ? 1.0 : 0.0; }});
  for (const bool polyline : {false, true}) {
    const std::string how = polyline ? "_total" : "_unit";
    cases.push_back({"dry_inflow" + how, 40, 3, 1.0, 2.0, [](double, double) { return 0.0; },
                     [](double, double) { return 0.0; }, 0.5, polyline});
    cases.push_back({"wet_inflow" + how, 40, 3, 1.0, 2.0,
                     [](double u, double) { return -0.0078125 * u; },
                     [](double, double) { return 0.25; }, 0.5, polyline});
  }
  return cases;
}

TEST(TurnedCases, EveryOrientationGivesTheMirroredState) {
  const THREADS one_thread(1);
  std::vector<SCHEME> schemes;
  for (const bool wet_and_dry : {false, true})
    for (const int32_t model : {20, 27})
      for (const int32_t reconstruction : {1, 2})
        for (const int32_t stages : {1, 2})
          schemes.push_back({wet_and_dry, model, reconstruction, stages});
  ConsoleCapture quiet;
  for (const BOX_CASE& c : turned_cases())
    for (const SCHEME& m : schemes) {
      // The L, the narrow channel and the inflows on code 20, first order on one stage and
      // linear on two.
      const bool dam_break = c.inflow == 0.0 && c.nv > 1 && !c.active;
      if (!dam_break && (m.model != 20 || m.reconstruction != m.stages)) continue;
      SCOPED_TRACE(c.name + " " + m.name());
      const ORIENTATION plain{false, false, false};
      const TURNED_STATE ref = run_turned(c, plain, m, 300);
      double largest_q = 0.0, wettest = 0.0;
      for (const auto& cell : ref.cells) {
        largest_q = std::max({largest_q, std::fabs(cell[2]), std::fabs(cell[3])});
        wettest = std::max(wettest, cell[1]);
      }
      // The case moves: its water has left the column.
      ASSERT_GT(largest_q, 0.05);
      for (const ORIENTATION& o : all_orientations()) {
        if (!o.transposed && !o.flip_u && !o.flip_v && o.x0 == 0.0 && o.y0 == 0.0) continue;
        SCOPED_TRACE(o.name());
        const TURNED_STATE r = run_turned(c, o, m, 300);
        EXPECT_NEAR(r.time, ref.time, 1e-9 * ref.time);
        EXPECT_NEAR(r.volume, ref.volume, 1e-11 * ref.volume);
        double worst[4] = {0, 0, 0, 0};
        size_t worst_at[4] = {0, 0, 0, 0};
        for (size_t n = 0; n < ref.cells.size(); ++n)
          for (int k = 0; k < 4; ++k) {
            const double d = std::fabs(r.cells[n][k] - ref.cells[n][k]);
            if (d > worst[k]) {
              worst[k] = d;
              worst_at[k] = n;
            }
          }
        const char* what[4] = {"bed", "depth", "qu", "qv"};
        for (int k = 0; k < 4; ++k)
          EXPECT_LT(worst[k], 1e-8 * (k < 2 ? std::max(1.0, wettest) : largest_q))
              << what[k] << " at box cell (" << worst_at[k] % c.nu + 1 << ", "
              << worst_at[k] / c.nu + 1 << "): " << r.cells[worst_at[k]][k] << " against "
              << ref.cells[worst_at[k]][k];
      }
    }
}

}  // namespace
}  // namespace nolt::problems
