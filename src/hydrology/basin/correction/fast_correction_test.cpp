#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <random>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {
namespace {

struct Valley {
  int32_t nx = 300, ny = 200;
  double cell = 25.0;
  uint32_t seed = 1;
  int32_t hollow = 3;  // the edge or corner the hollow lies against: 0 west, 1 east, 2 south,
                       // 3 north, 4 south-west, 5 south-east, 6 north-west, 7 north-east
};

// A meandering valley falling west with cross slopes, a triangular ridge, a bowl on its floor,
// a hollow against an edge or a corner, a flat terrace and seeded roughness, in whole
// millimetres; the outer ring is inactive.
void set_valley(TOPOGRAPHIC_CORRECTION& t, const Valley& v) {
  std::mt19937 random(v.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double period = v.nx * (0.4 + 0.4 * u(random));
  const double swing = v.ny * (0.08 + 0.12 * u(random));
  const double centre = v.ny * (0.4 + 0.2 * u(random));
  const double bi = v.nx * (0.3 + 0.4 * u(random));
  const double hi = v.nx * (0.2 + 0.6 * u(random));
  const double hr = std::max(4.0, v.nx * (0.03 + 0.05 * u(random)));
  const int32_t ti = 2 + static_cast<int32_t>((v.nx - 35) * u(random));
  const int32_t tj = 2 + static_cast<int32_t>((v.ny - 25) * u(random));
  const int32_t tw = std::min(31, v.nx - 3), th = std::min(21, v.ny - 3);
  const double ridge_i = v.nx * (0.2 + 0.6 * u(random));
  std::uniform_int_distribution<int32_t> rough(0, 40);
  std::vector<int64_t> mm(static_cast<size_t>(v.nx) * static_cast<size_t>(v.ny));
  const auto y_of = [&](double i) { return centre + swing * std::sin(2.0 * M_PI * i / period); };
  for (int32_t j = 1; j <= v.ny; ++j) {
    for (int32_t i = 1; i <= v.nx; ++i) {
      const double x = i * v.cell;
      const double across = std::abs(j - y_of(i)) * v.cell;
      double z = 300.0 + 0.004 * x + 0.04 * across;
      z += std::max(0.0, 6.0 - 0.05 * std::abs(i - ridge_i) * v.cell);  // ridge across the valley
      const double rb = std::hypot(i - bi, j - y_of(bi));
      if (rb < 8.0) z -= 3.0 * (1.0 - rb * rb / 64.0);
      // The hollow's centre on the grid's edge, at hi along the northern and southern edges
      // and at the same fraction of the height along the others.
      const double along_y = hi * v.ny / v.nx;
      const double hollow_i[] = {1.0, double(v.nx), hi, hi, 1.0, double(v.nx), 1.0, double(v.nx)};
      const double hollow_j[] = {along_y, along_y, 1.0, double(v.ny), 1.0, 1.0, double(v.ny), double(v.ny)};
      const double rh = std::hypot(i - hollow_i[v.hollow], j - hollow_j[v.hollow]);
      if (rh < hr) z -= 12.0 * (1.0 - rh * rh / (hr * hr));
      mm[static_cast<size_t>((j - 1) * v.nx + (i - 1))] = std::llround(z * 1000.0) + rough(random);
    }
  }
  const int64_t terrace = mm[static_cast<size_t>((tj + th / 2 - 1) * v.nx + (ti + tw / 2 - 1))];
  for (int32_t j = tj; j < tj + th; ++j) {
    for (int32_t i = ti; i < ti + tw; ++i) mm[static_cast<size_t>((j - 1) * v.nx + (i - 1))] = terrace;
  }
  t.total_precision = 6;
  t.n_digits = 3;
  test::set_integer_dem(
      t, v.nx, v.ny, [&](int32_t i, int32_t j) { return mm[static_cast<size_t>((j - 1) * v.nx + (i - 1))] * 1000; },
      [&](int32_t i, int32_t j) { return i == 1 || j == 1 || i == v.nx || j == v.ny; });
}

struct Routed {
  std::vector<std::array<int32_t, 2>> downstream;  // (0, 0) for a pit
  std::vector<std::array<double, 4>> values;       // slope, shares and drained area
};

// The flow directions and drained areas of the corrected DEM over its active cells, by the
// grid's own routing or (general) by the node steps one after the other.
Routed route_masked(const TOPOGRAPHIC_CORRECTION& t, int32_t neighbours, const std::vector<uint8_t>& out,
                    bool general) {
  DRAINAGE_BASIN basin;
  const int32_t nx = t.integer_dem.nbx, ny = t.integer_dem.nby;
  test::make_basin(
      basin, nx, ny, 25.0, [&](int32_t i, int32_t j) { return out[static_cast<size_t>((j - 1) * nx + (i - 1))] == 0; },
      [&](int32_t i, int32_t j) { return static_cast<double>(t.integer_dem.values(i, j)) / 1e6; });
  ConsoleCapture quiet;
  basin.link_nodes_to_mesh();
  const std::function<void()> nothing = [] {};
  basin.route_flow_drainage_basin(neighbours, nullptr, 0.0, general ? nothing : std::function<void()>{});
  Routed r;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    const NODE_2D_FD_BASIN& n = basin.node(p);
    r.downstream.push_back(n.downstream ? std::array<int32_t, 2>{n.downstream->i, n.downstream->j}
                                        : std::array<int32_t, 2>{0, 0});
    r.values.push_back({n.values(2), n.values(3), n.values(4), n.values(5)});
  }
  return r;
}

// The flow directions and drained areas of the corrected DEM, every cell active but the ring.
Routed route(const TOPOGRAPHIC_CORRECTION& t, int32_t neighbours) {
  const int32_t nx = t.integer_dem.nbx, ny = t.integer_dem.nby;
  std::vector<uint8_t> out(static_cast<size_t>(nx) * ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) out[static_cast<size_t>((j - 1) * nx + (i - 1))] = !test::inner_cells(i, j, nx, ny);
  }
  return route_masked(t, neighbours, out, false);
}

TEST(BasinCorrection, FastPathEqualsThePasses) {
  struct Case {
    int32_t nx, ny, neighbours, treatment;
    uint32_t seed;
    int32_t hollow = 3;
    bool terraced = false;  // bowls and terraces close together: hundreds of flat zones
  };
  const Case cases[] = {
      // The hollow against the other edges and the corners, its rim in the frame.
      {120, 90, 8, 1, 21, 0}, {90, 120, 8, 0, 22, 1}, {100, 80, 8, 1, 23, 2}, {80, 100, 4, 1, 24, 4},
      {110, 70, 8, 1, 25, 5}, {70, 110, 8, 0, 26, 6}, {96, 96, 8, 1, 27, 7}, {96, 96, 4, 0, 28, 5},
      {300, 200, 8, 0, 1}, {300, 200, 8, 1, 2}, {300, 200, 4, 0, 3}, {300, 200, 4, 1, 4},
      {50, 50, 8, 0, 5},   {50, 80, 4, 0, 6},   {80, 50, 8, 1, 7},   {64, 120, 4, 1, 8},
      {120, 64, 8, 0, 9},  {150, 150, 4, 0, 10}, {150, 100, 8, 1, 11}, {100, 150, 4, 1, 12},
      {200, 120, 8, 0, 13}, {240, 90, 4, 0, 14}, {90, 240, 8, 1, 15}, {180, 180, 4, 1, 16},
      {250, 160, 8, 0, 17}, {300, 300, 8, 0, 18}, {300, 120, 4, 0, 5}, {260, 220, 8, 1, 19},
      {300, 300, 8, 0, 31, 0, true}, {360, 240, 8, 1, 32, 0, true}, {160, 240, 4, 0, 33, 0, true},
      {320, 320, 8, 0, 34, 0, true}, {200, 260, 4, 1, 35, 0, true}, {300, 280, 8, 0, 36, 0, true},
      {240, 240, 4, 0, 37, 0, true}, {280, 320, 8, 1, 38, 0, true}, {280, 180, 4, 1, 39, 0, true},
      {260, 320, 8, 0, 40, 0, true}};
  int32_t fast = 0, played = 0, raised = 0, cycled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", " + std::to_string(c.neighbours) +
                 " neighbours, treatment " + std::to_string(c.treatment) + ", seed " + std::to_string(c.seed) +
                 ", hollow " + std::to_string(c.hollow));
    Valley v;
    v.nx = c.nx;
    v.ny = c.ny;
    v.seed = c.seed;
    v.hollow = c.hollow;
    TOPOGRAPHIC_CORRECTION quick, passes;
    if (c.terraced) {
      const std::vector<int64_t> mm = test::terraced_valley_mm(c.nx, c.ny, c.seed, 300, 400);
      for (TOPOGRAPHIC_CORRECTION* t : {&quick, &passes}) {
        t->total_precision = 6;
        t->n_digits = 3;
        test::set_integer_dem(
            *t, c.nx, c.ny, [&](int32_t i, int32_t j) { return mm[static_cast<size_t>((j - 1) * c.nx + (i - 1))] * 1000; },
            [&](int32_t i, int32_t j) { return !test::inner_cells(i, j, c.nx, c.ny); });
      }
    } else {
      set_valley(quick, v);
      set_valley(passes, v);
    }
    const Array2<int64_t> input = quick.integer_dem.values;
    quick.neighbourhood_size = passes.neighbourhood_size = c.neighbours + 1;
    int32_t treatment = c.treatment;
    {
      ConsoleCapture quiet;
      const correction_passes::FlatPassTally before = correction_passes::flat_pass_tally();
      quick.iterate_depression_filling(treatment, false);
      fast += correction_passes::flat_pass_tally().by_distances > before.by_distances;
      played += correction_passes::flat_pass_tally().series_by_series > before.series_by_series;
      cycled += correction_passes::flat_pass_tally().later_cycles > before.later_cycles;
    }
    {
      ConsoleCapture quiet;
      int32_t passes_treatment = c.treatment;
      iterate_by_passes(passes, passes_treatment, c.terraced, nullptr);
      // The zones of the passes' flat-zone passes, those of every cycle.
      int32_t zones = 0;
      for (size_t at = quiet.text().find("zone plate identifiee"); at != std::string::npos;
           at = quiet.text().find("zone plate identifiee", at + 1)) {
        ++zones;
      }
      if (c.terraced) {
        EXPECT_GE(zones, 120);
      }
    }
    EXPECT_EQ(treatment, 0);
    EXPECT_EQ(quick.max_elevation, passes.max_elevation);
    int32_t differ = 0;
    for (int32_t j = 1; j <= v.ny; ++j) {
      for (int32_t i = 1; i <= v.nx; ++i) {
        raised += quick.z(i, j) != input(i, j);
        if (quick.z(i, j) == passes.z(i, j)) continue;
        if (differ++ == 0) {
          ADD_FAILURE() << "first at (" << i << ", " << j << "): " << quick.z(i, j) << " against "
                        << passes.z(i, j);
        }
      }
    }
    EXPECT_EQ(differ, 0);
    const Routed a = route(quick, c.neighbours);
    const Routed b = route(passes, c.neighbours);
    EXPECT_TRUE(a.downstream == b.downstream);
    // Every active cell drains to a border cell, which holds what it drains.
    const test::Drainage drained = test::drain(quick, c.neighbours, 0.0);
    EXPECT_EQ(drained.pit_cells + drained.cycle_cells, 0) << drained.pits << " interior pits, the first at "
                                                          << drained.first_pit;
    EXPECT_NEAR(drained.at_outlets, drained.active, 1e-9 * drained.active);
    // Bit for bit: the values are compared as stored, NaN or not.
    ASSERT_EQ(a.values.size(), b.values.size());
    EXPECT_EQ(std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(a.values[0])), 0);
  }
  // Most of these DEMs slope their flats by distances; the others play the series that the
  // distances cannot give.
  EXPECT_GE(fast, 15);
  EXPECT_GE(played, 1);
  EXPECT_GT(raised, 32 * 500);
  // The terraced DEMs, and some others, leave cells without a lower neighbour after the first
  // flat-zone pass: the cycles after it look only at the cells the passes changed.
  EXPECT_GE(cycled, 12);
}


// The flood works on the cells' offsets from the DEM's least value, masked cells included, in
// 32 bits where the DEM's range fits and in 64 elsewhere: on a DEM whose masked cells hold a
// no-data value far below the ground, one whose range is one unit short of 32 bits or just
// reaches them, and one whose ground alone spans more, its levels end the first fill series
// where the passes reach them, the DEM is the passes' DEM, and the ground's result does not
// depend on what its masked cells hold.
TEST(BasinCorrection, FastPathEqualsThePassesWhateverTheRangeOfTheDem) {
  constexpr int32_t nx = 200, ny = 160;
  const std::vector<int64_t> mm = test::terraced_valley_mm(nx, ny, 41, 300, 400);
  const auto ground = [&](int32_t i, int32_t j) { return mm[static_cast<size_t>((j - 1) * nx + (i - 1))] * 1000; };
  int64_t lowest = std::numeric_limits<int64_t>::max(), highest = std::numeric_limits<int64_t>::min();
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (!test::inner_cells(i, j, nx, ny)) continue;
      lowest = std::min(lowest, ground(i, j));
      highest = std::max(highest, ground(i, j));
    }
  }
  constexpr int64_t span32 = int64_t{1} << 32;
  ASSERT_LT(highest - lowest, span32 / 4);
  // A scale of the ground that takes its range beyond 32 bits.
  const int64_t wide = span32 / (highest - lowest) + 2;
  struct Case {
    const char* name;
    int64_t scale;         // of the ground's elevations
    bool ring_at_ground;   // the masked ring holds the ground's values, else `ring`
    int64_t ring;
  };
  const Case cases[] = {
      {"ring at the ground", 1, true, 0},
      {"ring one unit short of 32 bits below the highest cell", 1, false, highest - (span32 - 1)},
      {"ring 32 bits below the highest cell", 1, false, highest - span32},
      {"ring at a no-data value of -9999 m", 1, false, -9'999'000'000},
      {"ground spanning more than 32 bits", wide, true, 0},
  };
  std::vector<int64_t> first;
  for (const Case& c : cases) {
    for (const int32_t neighbours : {8, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(neighbours) + " neighbours");
      TOPOGRAPHIC_CORRECTION quick, passes;
      for (TOPOGRAPHIC_CORRECTION* t : {&quick, &passes}) {
        t->total_precision = 6;
        t->n_digits = 3;
        test::set_integer_dem(
            *t, nx, ny,
            [&](int32_t i, int32_t j) {
              return test::inner_cells(i, j, nx, ny) || c.ring_at_ground ? c.scale * ground(i, j) : c.ring;
            },
            [&](int32_t i, int32_t j) { return !test::inner_cells(i, j, nx, ny); });
        t->neighbourhood_size = neighbours + 1;
      }
      int32_t treatment = 0, passes_treatment = 0;
      {
        ConsoleCapture quiet;
        const int64_t before = correction_passes::flat_pass_tally().cut_short;
        quick.iterate_depression_filling(treatment, false);
        // The flood's levels, which the passes reach, end the first fill series.
        EXPECT_EQ(correction_passes::flat_pass_tally().cut_short, before + 1);
        iterate_by_passes(passes, passes_treatment, false, nullptr);
      }
      EXPECT_EQ(quick.max_elevation, passes.max_elevation);
      int32_t differ = 0, raised = 0;
      std::vector<int64_t> inner;
      for (int32_t j = 1; j <= ny; ++j) {
        for (int32_t i = 1; i <= nx; ++i) {
          if (quick.z(i, j) != passes.z(i, j) && differ++ == 0) {
            ADD_FAILURE() << "first at (" << i << ", " << j << "): " << quick.z(i, j) << " against " << passes.z(i, j);
          }
          if (!test::inner_cells(i, j, nx, ny)) continue;
          raised += quick.z(i, j) != c.scale * ground(i, j);
          inner.push_back(quick.z(i, j));
        }
      }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(raised, 1000);
      if (c.scale == 1 && neighbours == 8) {
        if (first.empty()) first = inner;
        EXPECT_TRUE(inner == first);
      }
    }
  }
}

struct SweepCase {
  int32_t nx, ny, neighbours, treatment, kind, holes;
  uint32_t seed;
};

// Small DEMs of the kinds where equal elevations meet: noise of a few units, steps, rings of
// plateaus, spikes on a flat and a tilt, in whole millimetres or in micrometres, with holes of
// inactive cells inside when asked (holes in 1,000ths of a cell's chance).
void set_sweep_dem(TOPOGRAPHIC_CORRECTION& t, const SweepCase& c, std::vector<uint8_t>& out) {
  std::mt19937 random(c.seed);
  std::uniform_int_distribution<int32_t> unit(0, 1000);
  out.assign(static_cast<size_t>(c.nx) * c.ny, 0);
  std::vector<int64_t> z(out.size());
  const int32_t span = 1 + unit(random) % 4;
  for (int32_t j = 1; j <= c.ny; ++j) {
    for (int32_t i = 1; i <= c.nx; ++i) {
      const size_t e = static_cast<size_t>((j - 1) * c.nx + (i - 1));
      int64_t v = 0;
      switch (c.kind) {
        case 0: v = unit(random) % (span + 1); break;                              // noise
        case 1: v = (i / (1 + span)) + (j / 3) + (unit(random) % 7 == 0); break;   // steps
        case 2: v = std::abs(i - c.nx / 2) / 4 + std::abs(j - c.ny / 2) / 4; break;  // plateau rings
        case 3: v = (unit(random) % 5 == 0) ? 5 : 2; break;                        // spikes on a flat
        default: v = 1000 + 3 * i - 2 * j + unit(random) % 3; break;               // tilt
      }
      z[e] = v;
      const bool ring = i == 1 || j == 1 || i == c.nx || j == c.ny;
      out[e] = ring || (c.holes > 0 && unit(random) < c.holes);
    }
  }
  t.total_precision = 6;
  t.n_digits = 3;
  test::set_integer_dem(
      t, c.nx, c.ny, [&](int32_t i, int32_t j) { return z[static_cast<size_t>((j - 1) * c.nx + (i - 1))] * (c.seed % 3 == 0 ? 1 : 1000); },
      [&](int32_t i, int32_t j) { return out[static_cast<size_t>((j - 1) * c.nx + (i - 1))] != 0; });
}

// Seeded DEMs of every size from 3 cells a side: the fast correction gives the passes' DEM
// (or the same stop), and the grid's routing on it the node steps' directions and values.
TEST(BasinCorrection, FastPathAndGridRoutingHoldOnTiesAndHoles) {
  std::mt19937 pick(12345);
  int32_t bad = 0, fast = 0, total = 0, route_bad = 0;
  for (int32_t k = 0; k < 400 && bad + route_bad < 10; ++k) {
    SweepCase c;
    c.nx = 3 + static_cast<int32_t>(pick() % 70);
    c.ny = 3 + static_cast<int32_t>(pick() % 70);
    c.neighbours = pick() % 2 ? 8 : 4;
    c.treatment = static_cast<int32_t>(pick() % 2);
    c.kind = static_cast<int32_t>(pick() % 5);
    c.holes = static_cast<int32_t>(pick() % 3) * 60;
    c.seed = pick();
    TOPOGRAPHIC_CORRECTION quick, passes;
    std::vector<uint8_t> out;
    set_sweep_dem(quick, c, out);
    set_sweep_dem(passes, c, out);
    quick.neighbourhood_size = passes.neighbourhood_size = c.neighbours + 1;
    int32_t treatment = c.treatment, passes_treatment = c.treatment;
    bool quick_stopped = false, passes_stopped = false;
    std::string qm, pm;
    try {
      ConsoleCapture quiet;
      const correction_passes::FlatPassTally before = correction_passes::flat_pass_tally();
      quick.iterate_depression_filling(treatment, false);
      fast += correction_passes::flat_pass_tally().by_distances > before.by_distances;
    } catch (const ProcessStop& e) { quick_stopped = true; qm = e.message(); }
    try {
      ConsoleCapture quiet;
      iterate_by_passes(passes, passes_treatment, false, nullptr);
    } catch (const ProcessStop& e) { passes_stopped = true; pm = e.message(); }
    ++total;
    const std::string label = std::to_string(c.nx) + "x" + std::to_string(c.ny) + " n" + std::to_string(c.neighbours) +
                              " t" + std::to_string(c.treatment) + " kind" + std::to_string(c.kind) + " holes" +
                              std::to_string(c.holes) + " seed" + std::to_string(c.seed);
    if (quick_stopped != passes_stopped || qm != pm) {
      ADD_FAILURE() << label << " stops differ: [" << qm << "] [" << pm << "]";
      ++bad;
      continue;
    }
    if (quick_stopped) continue;
    int32_t differ = 0;
    for (int32_t j = 1; j <= c.ny; ++j)
      for (int32_t i = 1; i <= c.nx; ++i) differ += quick.z(i, j) != passes.z(i, j);
    if (differ || treatment != passes_treatment || quick.max_elevation != passes.max_elevation) {
      ADD_FAILURE() << label << " differ " << differ << " treatment " << treatment << "/" << passes_treatment;
      ++bad;
      continue;
    }
    const Routed a = route_masked(quick, c.neighbours, out, false);
    const Routed b = route_masked(quick, c.neighbours, out, true);
    if (a.downstream != b.downstream || a.values.size() != b.values.size() ||
        std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(a.values[0])) != 0) {
      ADD_FAILURE() << label << " routing differs";
      ++route_bad;
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(route_bad, 0);
  // Both the fast path and the hand-over to the passes are met.
  EXPECT_GT(fast, total / 2);
  EXPECT_LT(fast, total);
}

// A neighbourhood cut off inside the offset table (2, 4, 6, 7 or 8 cells) lacks the opposite of
// some offset: a cell then drains into cells that do not see it as their neighbour, and a walk
// from the cells that drain out no longer retraces where water goes. Such DEMs go through the
// passes; the two cells along x, the four edge neighbours and the full block keep the fast path.
TEST(BasinCorrection, NeighbourhoodsWithoutOppositeOffsetsGoThroughThePasses) {
  struct Row {
    SweepCase c;
    bool fast;  // the flats are sloped by their distances
  };
  const Row rows[] = {
      {{18, 11, 1, 0, 1, 0, 6}, false},   {{13, 13, 3, 1, 2, 60, 1}, false},
      {{16, 15, 5, 0, 3, 60, 4}, false},  {{13, 15, 6, 1, 3, 60, 1}, false},
      {{16, 15, 7, 0, 3, 60, 4}, false},  {{13, 9, 7, 1, 0, 60, 1}, false},
      {{16, 9, 2, 0, 0, 60, 4}, true},    {{13, 13, 2, 1, 2, 60, 1}, true},
      {{16, 15, 4, 0, 3, 60, 4}, true},   {{16, 15, 8, 0, 3, 60, 4}, true},
  };
  for (const Row& r : rows) {
    const SweepCase& c = r.c;
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", " + std::to_string(c.neighbours) +
                 " neighbours, treatment " + std::to_string(c.treatment) + ", kind " + std::to_string(c.kind) +
                 ", seed " + std::to_string(c.seed));
    TOPOGRAPHIC_CORRECTION quick, passes;
    std::vector<uint8_t> out;
    set_sweep_dem(quick, c, out);
    set_sweep_dem(passes, c, out);
    quick.neighbourhood_size = passes.neighbourhood_size = c.neighbours + 1;
    int32_t treatment = c.treatment, passes_treatment = c.treatment;
    const bool fast = test::correct_by_loop_and_by_passes(quick, treatment, passes, passes_treatment);
    EXPECT_EQ(fast, r.fast);
    EXPECT_EQ(treatment, passes_treatment);
    EXPECT_EQ(quick.max_elevation, passes.max_elevation);
    int32_t differ = 0;
    for (int32_t j = 1; j <= c.ny; ++j) {
      for (int32_t i = 1; i <= c.nx; ++i) differ += quick.z(i, j) != passes.z(i, j);
    }
    EXPECT_EQ(differ, 0);
  }
}

// The DEMs on which the order of the passes' steps shows: flats and trenches one cell wide along
// either axis, flats against an edge and in a corner, a pit inside a depression inside another,
// islands inside a ring of no data (closed, or open by one cell), two outlets or two breaches of
// equal depth and length, and stairs of flats one and two cells wide; each with and without its
// outer ring inactive, under 4 and 8 neighbours and every treatment (3 a breach without retry).
// The correction gives the DEM, the treatment and the highest cell of its passes, bit for bit.
TEST(BasinCorrection, FastPathEqualsThePassesOnNarrowFlatsNestedPitsRingsAndTies) {
  struct Dem {
    const char* name;
    int32_t nx, ny;
    std::function<int64_t(int32_t, int32_t)> z;
    std::function<bool(int32_t, int32_t)> hole;  // no data inside the grid
  };
  const auto none = [](int32_t, int32_t) { return false; };
  const auto chebyshev = [](int32_t i, int32_t j, int32_t ci, int32_t cj) {
    return std::max(std::abs(i - ci), std::abs(j - cj));
  };
  // Ground rising from the western edge and away from the row j = 6.
  const auto ground = [](int32_t i, int32_t j) -> int64_t { return 150 + 3 * i + 2 * std::abs(j - 6); };
  const Dem dems[] = {
      {"flat trench along x to the western edge", 14, 11,
       [&](int32_t i, int32_t j) -> int64_t { return j == 6 ? (i == 1 ? 90 : 100) : ground(i, j); }, none},
      {"closed trench along x with a pit", 14, 11,
       [&](int32_t i, int32_t j) -> int64_t {
         if (j == 6 && i == 7) return 95;
         return j == 6 && i >= 3 && i <= 12 ? 100 : ground(i, j);
       },
       none},
      {"flat trench along y to the southern edge", 11, 14,
       [](int32_t i, int32_t j) -> int64_t {
         if (i == 6) return j == 1 ? 90 : 100;
         return 150 + 3 * j + 2 * std::abs(i - 6);
       },
       none},
      {"flat against the western edge", 14, 11,
       [&](int32_t i, int32_t j) -> int64_t { return i <= 5 && j >= 3 && j <= 8 ? 60 : ground(i, j); }, none},
      {"flat in the south-western corner", 12, 10,
       [&](int32_t i, int32_t j) -> int64_t { return i <= 4 && j <= 4 ? 60 : ground(i, j); }, none},
      {"flat against the eastern edge, lower than its ground", 14, 11,
       [&](int32_t i, int32_t j) -> int64_t { return i >= 10 && j >= 3 && j <= 8 ? 140 : ground(i, j); }, none},
      {"nested depressions", 15, 13,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 7);
         if (d == 0) return 10;
         if (d == 1) return i == 9 && j == 7 ? 45 : 50;
         if (d == 2) return 30;
         if (d == 3) return i == 11 && j == 7 ? 65 : 70;
         return 100 + 2 * i + std::abs(j - 7);
       },
       none},
      {"nested flats", 15, 13,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 7);
         if (d <= 1) return 20;
         if (d == 2) return 40;
         if (d == 3) return 30;
         if (d == 4) return 60;
         return 100 + 2 * i;
       },
       none},
      {"island in a ring of no data", 15, 13,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 7);
         if (d == 0) return 20;
         if (d <= 2) return 50 + i;
         return 100 + 2 * i + j;
       },
       [&](int32_t i, int32_t j) { return chebyshev(i, j, 8, 7) == 3; }},
      {"island in a ring of no data open by one cell", 15, 13,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 7);
         if (d <= 1) return 20;
         if (d == 2) return 50;
         if (d == 3) return 45;  // the gap
         return 100 + 2 * i + j;
       },
       [&](int32_t i, int32_t j) { return chebyshev(i, j, 8, 7) == 3 && !(i == 5 && j == 7); }},
      {"two outlets of one level", 15, 13,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 7);
         if (d == 0) return 10;
         if (d <= 2) return 50;
         if (d == 3) return j == 7 && (i == 5 || i == 11) ? 60 : 80;
         return j == 7 ? 55 - std::abs(i - 8) : 90 + std::abs(i - 8);
       },
       none},
      {"two breaches of one depth on a diagonal", 15, 15,
       [&](int32_t i, int32_t j) -> int64_t {
         const int32_t d = chebyshev(i, j, 8, 8);
         if (d == 0) return 10;
         if (d == 1) return (i == 9 && j == 9) || (i == 7 && j == 7) ? 40 : 70;
         if (d == 2) return (i == 10 && j == 10) || (i == 6 && j == 6) ? 30 : 90;
         return 20 + 3 * std::abs(i - j) + (i + j) / 2;
       },
       none},
      {"stairs of flats one and two cells wide", 14, 11,
       [](int32_t i, int32_t j) -> int64_t { return 100 + 5 * (i / 2) + (j % 3 == 0 ? 1 : 0); }, none},
  };
  int32_t fast = 0, total = 0;
  int64_t changed = 0;
  for (const Dem& d : dems) {
    for (const bool ring : {false, true}) {
      for (const int32_t size : {5, 9}) {
        for (const int32_t start : {0, 1, 2, 3}) {
          SCOPED_TRACE(std::string(d.name) + (ring ? ", outer ring inactive" : "") + ", size " +
                       std::to_string(size) + ", treatment " + std::to_string(start));
          const auto masked = [&](int32_t i, int32_t j) {
            return d.hole(i, j) || (ring && (i == 1 || j == 1 || i == d.nx || j == d.ny));
          };
          TOPOGRAPHIC_CORRECTION quick, passes;
          test::set_integer_dem(quick, d.nx, d.ny, d.z, masked);
          test::set_integer_dem(passes, d.nx, d.ny, d.z, masked);
          quick.neighbourhood_size = passes.neighbourhood_size = size;
          int32_t treatment = start, passes_treatment = start;
          fast += test::correct_by_loop_and_by_passes(quick, treatment, passes, passes_treatment);
          ++total;
          EXPECT_EQ(treatment, passes_treatment);
          EXPECT_EQ(quick.max_elevation, passes.max_elevation);
          int32_t differ = 0;
          for (int32_t j = 1; j <= d.ny; ++j) {
            for (int32_t i = 1; i <= d.nx; ++i) {
              differ += quick.z(i, j) != passes.z(i, j);
              changed += passes.z(i, j) != d.z(i, j);
            }
          }
          EXPECT_EQ(differ, 0);
        }
      }
    }
  }
  // Most of them take the distances, and the passes change many cells.
  EXPECT_GT(fast, total / 2);
  EXPECT_GT(changed, 20 * total);
}

// With verbose the loop runs every pass, and the console holds each line the passes write, the
// same as when they are run one after the other.
TEST(BasinCorrection, VerboseCorrectionWritesEveryLineOfItsPasses) {
  for (const int32_t start : {0, 1}) {
    for (const int32_t neighbours : {4, 8}) {
      SCOPED_TRACE("treatment " + std::to_string(start) + ", " + std::to_string(neighbours) + " neighbours");
      const Valley v{48, 36, 25.0, 5, 3};
      TOPOGRAPHIC_CORRECTION quick, passes;
      set_valley(quick, v);
      set_valley(passes, v);
      quick.neighbourhood_size = passes.neighbourhood_size = neighbours + 1;
      int32_t treatment = start, passes_treatment = start;
      std::string ours, theirs;
      {
        ConsoleCapture said;
        quick.iterate_depression_filling(treatment, true);
        ours = said.text();
      }
      {
        ConsoleCapture said;
        iterate_by_passes(passes, passes_treatment, true, nullptr);
        theirs = said.text();
      }
      EXPECT_NE(theirs.find("zone plate identifiee"), std::string::npos);
      EXPECT_NE(theirs.find("remplissage de la depression"), std::string::npos);
      EXPECT_TRUE(ours == theirs);
      EXPECT_TRUE(quick.integer_dem.values.size() == passes.integer_dem.values.size() &&
                  std::equal(quick.integer_dem.values.data(),
                             quick.integer_dem.values.data() + quick.integer_dem.values.size(),
                             passes.integer_dem.values.data()));
    }
  }
}

// A neighbourhood above the 9 cells of the offset table stops, as the first pass stops, also on a
// DEM that already drains everywhere and one that is flat, which the fast path would finish without
// a pass; the DEM is left as it was.
// The lists of cells the passes hand on, in storage order once each, whether sorted or put
// through the bits: cells at both ends of a word and of the grid, repeats, and one buffer of
// bits for every list, left cleared by each.
TEST(BasinCorrection, CellListsInStorageOrderOnceEach) {
  ZEROED_BUFFER<uint64_t> bits;
  std::mt19937 random(7);
  struct Case {
    size_t cells, listed;
  };
  const Case cases[] = {{64, 10}, {64, 64}, {130, 200}, {1000, 100}, {1000, 5000}, {100000, 20000}, {100000, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cells) + " cells, " + std::to_string(c.listed) + " listed");
    std::uniform_int_distribution<uint32_t> cell(0, static_cast<uint32_t>(c.cells - 1));
    std::vector<uint32_t> list;
    for (size_t k = 0; k < c.listed; ++k) list.push_back(k % 7 == 0 ? static_cast<uint32_t>(c.cells - 1) : cell(random));
    list.push_back(0);
    list.push_back(63);
    std::vector<uint32_t> expected = list;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    correction_passes::sort_cells_once(list, c.cells, bits);
    EXPECT_EQ(list, expected);
  }
  for (int64_t w = 0; w < bits.size(); ++w) ASSERT_EQ(bits.data()[w], 0u) << "word " << w;
}

// The cells' kinds from the mask, which the fill passes and the flood share, cell by cell by
// their rules: masked cells scattered singly and in blocks, a masked ring, none; with and
// without the basin's codes (inactive and negative cells among them), for neighbourhoods of
// 5, 7 and 9 entries.
TEST(BasinCorrection, MaskKindsFollowTheirRulesCellByCell) {
  namespace kinds = correction_passes::fill_kind;
  const int32_t nx = 23, ny = 17;
  struct Case {
    const char* name;
    int32_t masked_one_in;  // 0: none scattered
    bool ring, blocks, basin;
  };
  const Case cases[] = {{"no mask", 0, false, false, false},
                        {"ring", 0, true, false, false},
                        {"scattered", 5, false, false, false},
                        {"blocks and ring", 0, true, true, false},
                        {"basin codes alone", 0, false, false, true},
                        {"scattered with basin codes", 7, true, true, true}};
  for (const Case& k : cases) {
    for (const int32_t used : {5, 7, 9}) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(used) + " entries");
      std::mt19937 random(static_cast<uint32_t>(used));
      std::vector<uint8_t> out(static_cast<size_t>(nx) * ny, 0);
      for (int32_t j = 1; j <= ny; ++j) {
        for (int32_t i = 1; i <= nx; ++i) {
          uint8_t& o = out[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (j - 1)];
          o = (k.masked_one_in > 0 && random() % k.masked_one_in == 0) ||
              (k.ring && (i == 1 || j == 1 || i == nx || j == ny)) ||
              (k.blocks &&
               ((i >= 6 && i <= 8 && j >= 5 && j <= 6) || (i == 15 && j >= 9 && j <= 13)));
        }
      }
      const auto masked = [&](int32_t i, int32_t j) {
        return out[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (j - 1)] != 0;
      };
      TOPOGRAPHIC_CORRECTION t;
      test::set_integer_dem(
          t, nx, ny, [](int32_t i, int32_t j) -> int64_t { return 100 + i + 2 * j; }, masked);
      if (k.basin) {
        t.basin_mask = Array2<int8_t>(nx, ny);
        for (int32_t j = 1; j <= ny; ++j) {
          for (int32_t i = 1; i <= nx; ++i) {
            const uint32_t r = random() % 11;
            t.basin_mask(i, j) = static_cast<int8_t>(r == 0 ? 0 : r == 1 ? -1 : 1);
          }
        }
      }
      const std::vector<uint8_t> kind = correction_passes::mask_kinds(t, used);
      ASSERT_EQ(kind.size(), out.size());
      const auto closed = [&](int32_t i, int32_t j) {
        return !correction_passes::enters_diagonally(t, masked, i, j, nx, ny);
      };
      for (int32_t j = 1; j <= ny; ++j) {
        for (int32_t i = 1; i <= nx; ++i) {
          bool near = false;
          for (int32_t e = 5; e < used && i > 1 && j > 1 && i < nx && j < ny; ++e) {
            near = near || closed(i + neighbour_offsets[e][0], j + neighbour_offsets[e][1]);
          }
          const int expected =
              (masked(i, j) ? kinds::masked : 0) |
              (correction_passes::excluded_cell(masked, i, j, nx, ny, used) ? kinds::excluded : 0) |
              (closed(i, j) ? kinds::no_diagonal_inflow : 0) | (near ? kinds::near_frame : 0);
          EXPECT_EQ(kind[static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * (j - 1)], expected)
              << "cell (" << i << ", " << j << ")";
        }
      }
    }
  }
}

TEST(BasinCorrection, ANeighbourhoodAboveNineCellsStopsWithoutAPass) {
  for (const int32_t size : {10, 12}) {
    for (const bool flat : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + " cells, " + (flat ? "flat" : "tilted"));
      TOPOGRAPHIC_CORRECTION quick, passes;
      const auto elevation = [&](int32_t i, int32_t j) -> int64_t { return flat ? 5 : 100 + 3 * i + j; };
      for (TOPOGRAPHIC_CORRECTION* t : {&quick, &passes}) {
        test::set_integer_dem(*t, 8, 7, elevation, [](int32_t, int32_t) { return false; });
        t->neighbourhood_size = size;
      }
      int32_t treatment = 0, passes_treatment = 0;
      ConsoleCapture quiet;
      const std::string message = test::stop_message([&] { quick.iterate_depression_filling(treatment, false); });
      EXPECT_EQ(message, test::stop_message([&] { iterate_by_passes(passes, passes_treatment, false, nullptr); }));
      EXPECT_NE(message.find("Neighbourhood of the DEM correction above 9 cells: " + std::to_string(size)),
                std::string::npos)
          << message;
      for (int32_t j = 1; j <= 7; ++j) {
        for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(quick.z(i, j), elevation(i, j));
      }
    }
  }
}

}  // namespace
}  // namespace nolt
