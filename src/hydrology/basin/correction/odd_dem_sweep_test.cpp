// The correction and the routing on the DEMs users meet beyond the other sweeps: grids of one
// row, one column or 2 x 2 cells, DEMs wholly flat or wholly without data, holes of no data
// touching the edge, borders that hold data, flats reaching the edge, nested depressions and
// elevations far below zero or near the top of the correction's integers. The fast correction
// gives the passes' DEM bit for bit; the corrected DEM lies at or above the priority flood of
// the input under filling, and leaves every cell that may be raised a way down; the routing of
// it on cells of other widths than heights follows the plain steepest descent and
// accumulation written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace nolt {
namespace {

struct OddDem {
  int32_t nx = 0, ny = 0;
  std::vector<int64_t> z;
  std::vector<uint8_t> masked;
  std::vector<uint8_t>
      negative;  // a basin cell of a negative code: active, never entered along a diagonal
  std::string label;
  int64_t at(int32_t i, int32_t j) const { return z[static_cast<size_t>((j - 1) * nx + (i - 1))]; }
  // Cells off the grid count as holding data.
  bool out(int32_t i, int32_t j) const {
    return i >= 1 && j >= 1 && i <= nx && j <= ny &&
           masked[static_cast<size_t>((j - 1) * nx + (i - 1))] != 0;
  }
  // Whether the basin's ring and holes are active: cells off the grid are, and with `basin` the
  // cells of the border lines are not.
  bool active(int32_t i, int32_t j, bool basin) const {
    if (i < 1 || j < 1 || i > nx || j > ny) return true;
    return !out(i, j) && (!basin || (i > 1 && j > 1 && i < nx && j < ny));
  }
  // Whether water may enter the cell along a diagonal: it and its four edge neighbours are
  // active, as the routing links diagonal neighbours.
  bool enters_diagonally(int32_t i, int32_t j, bool basin) const {
    if (basin && negative[static_cast<size_t>((j - 1) * nx + (i - 1))]) return false;
    for (const bool by_basin : {false, basin}) {
      if (!active(i, j, by_basin) || !active(i - 1, j, by_basin) || !active(i + 1, j, by_basin) ||
          !active(i, j - 1, by_basin) || !active(i, j + 1, by_basin)) {
        return false;
      }
    }
    return true;
  }
  // Whether water at (i, j) may take its neighbour by entry e of the offsets.
  bool takes(int32_t i, int32_t j, int32_t e, bool basin) const {
    const int32_t a = i + neighbour_offsets[static_cast<size_t>(e)][0];
    const int32_t b = j + neighbour_offsets[static_cast<size_t>(e)][1];
    if (a < 1 || b < 1 || a > nx || b > ny || out(a, b)) return false;
    return e < 5 || enters_diagonally(a, b, basin);
  }
};

// A seeded DEM of one of the shapes below over one of the masks below, at a base elevation from
// far below zero to near the 2^50 units the import takes.
OddDem odd_dem(uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  const int32_t sizes[] = {1, 2, 3, 4, 5, 7, 12, 19};
  OddDem d;
  d.nx = sizes[pick(8)];
  d.ny = sizes[pick(8)];
  const int32_t shape = pick(7), mask = pick(6);
  const int64_t top = (int64_t{1} << 50) - 4096;  // below the largest the import takes
  const int64_t bases[] = {1, 7000, -4'000'000'000, top, -top, 1'000'000'000'000};
  const int64_t base = bases[pick(6)];
  const int64_t unit = pick(2) ? 1 : 1000;
  const double ci = 1 + pick(static_cast<uint32_t>(d.nx)),
               cj = 1 + pick(static_cast<uint32_t>(d.ny));
  // The plane falls towards any corner.
  const int64_t fall_i = pick(2) ? 1 : -1, fall_j = pick(2) ? 1 : -1;
  d.z.resize(static_cast<size_t>(d.nx) * static_cast<size_t>(d.ny));
  d.masked.assign(d.z.size(), 0);
  d.negative.assign(d.z.size(), 0);
  const int32_t negatives = pick(3) == 0 ? 20 : 0;  // in 100ths of the cells
  for (int32_t j = 1; j <= d.ny; ++j) {
    for (int32_t i = 1; i <= d.nx; ++i) {
      const int64_t r = static_cast<int64_t>(std::max(std::abs(i - ci), std::abs(j - cj)));
      int64_t v = 0;
      switch (shape) {
        case 0:
          v = 10 * r + (r % 3 == 0 ? 25 : 0) + pick(3);
          break;  // nested depressions
        case 1:
          v = 0;
          break;  // wholly flat
        case 2:
          v = std::max(0, i - d.nx / 2) * 5;
          break;  // a flat against the west edge
        case 3:
          v = std::max(0, d.ny / 2 - j) * 3 + (pick(9) == 0);
          break;  // a flat against the north edge, bumps
        case 4:
          v = pick(4);
          break;  // noise of a few units
        case 5:
          v = fall_i * 3 * i + fall_j * 2 * j - (pick(6) == 0 ? 9 : 0);
          break;  // a plane with pits
        default:
          v = r <= 1 ? 0 : 4 * r;
          break;  // a bowl with a flat floor
      }
      d.z[static_cast<size_t>((j - 1) * d.nx + (i - 1))] = base + v * unit;
      bool out = false;
      switch (mask) {
        case 0:
          break;  // data everywhere
        case 1:
          out = i == 1 || j == 1 || i == d.nx || j == d.ny;
          break;  // a ring of no data
        case 2:
          out = pick(100) < 15;
          break;  // holes, on the edges too
        case 3:
          out = i <= 1 + d.nx / 3 && j >= d.ny - d.ny / 3;
          break;  // a hole in the north-west corner
        case 4:
          out = true;
          break;  // no data at all
        default:
          out = !(i == (d.nx + 1) / 2 && j == (d.ny + 1) / 2);
          break;  // one cell of data
      }
      d.masked[static_cast<size_t>((j - 1) * d.nx + (i - 1))] = out;
      d.negative[static_cast<size_t>((j - 1) * d.nx + (i - 1))] = pick(100) < negatives;
    }
  }
  d.label = std::to_string(d.nx) + " x " + std::to_string(d.ny) + ", shape " +
            std::to_string(shape) + ", mask " + std::to_string(mask) +
            (negatives > 0 ? ", negative codes" : "") + ", base " + std::to_string(base) +
            ", unit " + std::to_string(unit) + ", seed " + std::to_string(seed);
  return d;
}

// The basin's codes over the DEM: active where it holds data inside its border lines, the ring
// a mask made from a DEM leaves inactive; some cells of a negative code. The codes of either
// sign take every byte's value, as mask files hold them.
int8_t basin_code(const OddDem& d, int32_t i, int32_t j) {
  if (d.out(i, j) || !test::inner_cells(i, j, d.nx, d.ny)) return 0;
  const int32_t k = (i + 3 * j) % 4;
  static constexpr int8_t positive[] = {1, 2, 57, 127}, negative[] = {-1, -2, -77, -128};
  return d.negative[static_cast<size_t>((j - 1) * d.nx + (i - 1))] ? negative[k] : positive[k];
}

// The DEM as the import leaves it, with the basin's codes kept beside it when `basin` (the
// basin's mask not used to exclude cells, so that its inactive ring holds data).
void set_dem(TOPOGRAPHIC_CORRECTION& t, const OddDem& d, int32_t neighbours, bool basin) {
  t.total_precision = 6;
  t.n_digits = 3;
  t.neighbourhood_size = neighbours + 1;
  test::set_integer_dem(
      t, d.nx, d.ny, [&](int32_t i, int32_t j) { return d.at(i, j); },
      [&](int32_t i, int32_t j) { return d.out(i, j); });
  t.basin_mask = Array2<int8_t>();
  if (!basin) return;
  t.basin_mask = Array2<int8_t>(d.nx, d.ny);
  for (int32_t j = 1; j <= d.ny; ++j) {
    for (int32_t i = 1; i <= d.nx; ++i) t.basin_mask(i, j) = basin_code(d, i, j);
  }
}

// Whether the cell is on the border lines, masked or beside the mask along an edge (a masked
// cell takes nothing along a diagonal), as the correction sees it.
bool fixed(const OddDem& d, int32_t i, int32_t j, int32_t neighbours) {
  if (i == 1 || j == 1 || i == d.nx || j == d.ny) return true;
  for (int32_t e = 0; e <= std::min(neighbours, 4); ++e) {
    if (d.out(i + neighbour_offsets[static_cast<size_t>(e)][0],
              j + neighbour_offsets[static_cast<size_t>(e)][1])) {
      return true;
    }
  }
  return false;
}

// A plain priority flood: every cell that may be raised brought up to the lowest level at which
// water could leave it through a fixed cell, along the steps water may take.
std::vector<int64_t> priority_flood(const OddDem& d, int32_t neighbours, bool basin) {
  std::vector<int64_t> z = d.z;
  std::vector<uint8_t> done(z.size(), 0);
  using Item = std::pair<int64_t, size_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  for (int32_t j = 1; j <= d.ny; ++j) {
    for (int32_t i = 1; i <= d.nx; ++i) {
      const size_t c = static_cast<size_t>((j - 1) * d.nx + (i - 1));
      if (d.out(i, j)) {
        done[c] = 1;
      } else if (fixed(d, i, j, neighbours)) {
        done[c] = 1;
        open.push({z[c], c});
      }
    }
  }
  while (!open.empty()) {
    const auto [level, c] = open.top();
    open.pop();
    const int32_t i = static_cast<int32_t>(c % static_cast<size_t>(d.nx)) + 1;
    const int32_t j = static_cast<int32_t>(c / static_cast<size_t>(d.nx)) + 1;
    for (int32_t e = 1; e <= neighbours; ++e) {
      const int32_t a = i + neighbour_offsets[static_cast<size_t>(e)][0];
      const int32_t b = j + neighbour_offsets[static_cast<size_t>(e)][1];
      if (a < 1 || b < 1 || a > d.nx || b > d.ny) continue;
      const size_t m = static_cast<size_t>((b - 1) * d.nx + (a - 1));
      // From c to the cells whose water may take c.
      if (done[m] || (e >= 5 && !d.enters_diagonally(i, j, basin))) continue;
      done[m] = 1;
      z[m] = std::max(z[m], level);
      open.push({z[m], m});
    }
  }
  return z;
}

// Seeded odd DEMs under 4 and 8 neighbours and every treatment: the fast correction ends
// as its passes, bit for bit, with the same stop, treatment and highest cell; filling leaves
// every cell at or above the plain priority flood of the input and never lowers one; every
// cell that may be raised ends with a lower neighbour, and the others keep their elevation.
TEST(OddDems, TheFastCorrectionEqualsThePassesAndDrainsEveryCell) {
  int32_t failures = 0, raised = 0, runs = 0;
  for (uint32_t seed = 1; seed <= 1500 && failures < 8; ++seed) {
    const OddDem d = odd_dem(seed);
    const bool basin = seed % 2 == 0;
    for (const int32_t neighbours : {4, 8}) {
      for (const int32_t treatment : {0, 1, 2}) {
        SCOPED_TRACE(d.label + ", " + std::to_string(neighbours) + " neighbours, treatment " +
                     std::to_string(treatment) + (basin ? ", the basin's codes beside" : ""));
        TOPOGRAPHIC_CORRECTION quick, passes;
        set_dem(quick, d, neighbours, basin);
        set_dem(passes, d, neighbours, basin);
        int32_t quick_treatment = treatment, passes_treatment = treatment;
        std::string quick_stop, passes_stop;
        {
          ConsoleCapture quiet;
          quick_stop =
              test::stop_message([&] { quick.iterate_depression_filling(quick_treatment, false); });
          passes_stop = test::stop_message(
              [&] { iterate_by_passes(passes, passes_treatment, false, nullptr); });
        }
        ++runs;
        const auto fail = [&](const std::string& what) {
          ADD_FAILURE() << what;
          ++failures;
        };
        if (quick_stop != passes_stop) {
          fail("stops differ: [" + quick_stop + "] [" + passes_stop + "]");
          continue;
        }
        if (quick_stop != "no stop") {
          fail("stop " + quick_stop);
          continue;
        }
        if (quick_treatment != passes_treatment || quick.max_elevation != passes.max_elevation) {
          fail("treatment or highest cell differ");
          continue;
        }
        const std::vector<int64_t> flood = priority_flood(d, neighbours, basin);
        std::string first;
        for (int32_t j = 1; j <= d.ny && first.empty(); ++j) {
          for (int32_t i = 1; i <= d.nx && first.empty(); ++i) {
            const std::string cell = "(" + std::to_string(i) + ", " + std::to_string(j) + ") ";
            const int64_t z = quick.z(i, j), input = d.at(i, j);
            raised += z != input;
            if (z != passes.z(i, j)) {
              first = cell + std::to_string(z) + " against the passes' " +
                      std::to_string(passes.z(i, j));
            } else if (d.out(i, j) || fixed(d, i, j, neighbours)) {
              if (z != input)
                first = cell + "fixed, moved from " + std::to_string(input) + " to " +
                        std::to_string(z);
            } else {
              if (treatment == 0 && z < flood[static_cast<size_t>((j - 1) * d.nx + (i - 1))]) {
                first = cell + std::to_string(z) + " below the flood's " +
                        std::to_string(flood[static_cast<size_t>((j - 1) * d.nx + (i - 1))]);
              }
              bool lower = false;
              for (int32_t e = 1; e <= neighbours; ++e) {
                const int32_t a = i + neighbour_offsets[static_cast<size_t>(e)][0];
                const int32_t b = j + neighbour_offsets[static_cast<size_t>(e)][1];
                lower = lower || (d.takes(i, j, e, basin) && quick.z(a, b) < z);
              }
              if (!lower && first.empty()) first = cell + "left without a way down";
            }
          }
        }
        if (!first.empty()) fail(first);
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(runs, 1500 * 6);
  EXPECT_GT(raised, 1000);
}

// The basin of a corrected odd DEM on cells of dx x dy: active where the DEM holds data inside
// its border lines (the ring a mask made from a DEM leaves inactive), values(1) the corrected
// elevation at 6 decimals.
void make_odd_basin(DRAINAGE_BASIN& basin, const OddDem& d, const TOPOGRAPHIC_CORRECTION& t,
                    double dx, double dy) {
  const HEADER_NOLT_ARRAY h = test::grid_header(d.nx, d.ny, dx, dy, 0.0, 0.0);
  NOLT_REAL_2D mask;
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= d.ny; ++j) {
    for (int32_t i = 1; i <= d.nx; ++i) {
      mask.values(i, j) = static_cast<float>(basin_code(d, i, j));
    }
  }
  ConsoleCapture quiet;
  basin.set_mesh_from_header(h);
  basin.fill_nap_from_array(mask);
  basin.init_node_numbering_2d_fd();
  basin.create_nodes_with_arrays_2d_fd(10, 4);
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    NODE_2D_FD_BASIN& n = basin.node(p);
    n.values(1) = static_cast<double>(t.integer_dem.values(n.i, n.j)) / 1e6;
  }
}

// The steepest descent of a node by the plain rule: diagonals (8 neighbours) strictly steeper
// than the best so far, in the order sw, se, nw, ne, then the edge neighbours at least as steep,
// south, north, west, east; none when no neighbour is lower. A level neighbour is left to the
// routing's own choice among level cells, so none is reported for it either.
const NODE_FD* plain_steepest(const NODE_2D_FD_BASIN& b, bool eight, double dx, double dy) {
  const double diagonal = std::sqrt(dx * dx + dy * dy);
  const NODE_FD* best = nullptr;
  double g_best = 1.0;
  const auto consider = [&](const NODE_FD* m, double s, bool strict) {
    if (m == nullptr) return;
    const double g = (m->values(1) - b.values(1)) / s;
    if (strict ? g < g_best : g <= g_best) {
      g_best = g;
      best = m;
    }
  };
  if (eight) {
    for (const NODE_FD* m :
         {b.neighbour_sw(), b.neighbour_se(), b.neighbour_nw(), b.neighbour_ne()}) {
      consider(m, diagonal, true);
    }
  }
  consider(b.south, dy, false);
  consider(b.north, dy, false);
  consider(b.west, dx, false);
  consider(b.east, dx, false);
  return g_best < 0.0 ? best : nullptr;
}

// The sub-basins of every outlet of a routed basin, at river thresholds of no area and of 3
// cells: with no area (every cell a river cell) each cell belongs to the sub-basin its path ends
// at and to no other and the outlets' sub-basins hold the basin; with 3 cells a sub-basin holds
// at least the cells whose path ends at its outlet (a hillslope cell joins by any share of its
// flow), and each of its basin cells ends in one local sub-basin of its river. Under
// single-direction flow (`single`) each also holds its outlet's drained area, their areas
// summing to the basin's. The first fault, or empty.
std::string check_sub_basins(DRAINAGE_BASIN& basin, double cell, bool single = true) {
  const int32_t n = basin.basin_node_count();
  const auto end_of = [](const NODE_2D_FD_BASIN* b) {
    while (b->downstream != nullptr) b = b->downstream;
    return b;
  };
  for (const double h_cells : {0.0, 3.0}) {
    const std::string where = "threshold " + std::to_string(h_cells) + " cells: ";
    std::vector<int32_t> owners(static_cast<size_t>(n) + 1, 0);
    int32_t outlets = 0, held = 0;
    double area = 0.0;
    for (int32_t q = 1; q <= n; ++q) {
      NODE_2D_FD_BASIN& outlet = basin.node(q);
      if (outlet.downstream != nullptr) continue;
      ++outlets;
      const std::string at =
          where + "outlet (" + std::to_string(outlet.i) + ", " + std::to_string(outlet.j) + ") ";
      SUB_BASIN sub;
      const double h = h_cells * cell;
      std::string stop;
      {
        ConsoleCapture quiet;
        stop = test::stop_message([&] { sub.delimit_outlet_catchment(outlet, h, basin); });
      }
      if (stop != "no stop") return at + stop;
      int32_t members = 0, reaching = 0;
      for (int32_t p = 1; p <= n; ++p) {
        NODE_2D_FD_BASIN& b = basin.node(p);
        const int32_t code = b.codes()(1);
        const bool in = code >= 1 && code <= 9;
        const bool reaches = end_of(&b) == &outlet;
        members += in;
        reaching += reaches;
        if (reaches && !in)
          return at + "leaves out (" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")";
        if (h_cells == 0.0 && in && !reaches) {
          return at + "holds (" + std::to_string(b.i) + ", " + std::to_string(b.j) +
                 "), which drains elsewhere";
        }
        if (in) ++owners[static_cast<size_t>(p)];
      }
      if (members != sub.basin_nodes.count + sub.river_nodes.count)
        return at + "lists other cells than it codes";
      if (single && reaching * cell != outlet.values(5))
        return at + "drains other cells than its area";
      sub.compute_sub_basin_area();
      if (single && h_cells == 0.0 &&
          std::abs(sub.area - outlet.values(5)) > 1e-12 * outlet.values(5)) {
        return at + "of " + std::to_string(sub.area) + " km2 draining " +
               std::to_string(outlet.values(5));
      }
      area += sub.area;
      held += members;
      if (outlet.values(5) < h) continue;
      test::ScratchFolder folder;
      basin.set_simulation_paths(folder.dir(), "odd");
      {
        ConsoleCapture quiet;
        stop = test::stop_message([&] { sub.find_local_outlets(); });
      }
      if (stop != "no stop") return at + stop;
      int32_t listed = 0;
      for (int32_t k = 1; k <= sub.river_nodes.count; ++k) {
        NODE_2D_FD_BASIN* r = sub.river_nodes.at(k);
        for (int32_t g = 1; g <= r->n_local_sub_basins(); ++g)
          listed += r->extras().local_sub_basins(g).count;
      }
      if (listed != sub.basin_nodes.count) {
        return at + std::to_string(listed) + " cells in local sub-basins of " +
               std::to_string(sub.basin_nodes.count);
      }
    }
    if (outlets == 0) return where + "no outlet";
    if (h_cells == 0.0) {
      if (held != n)
        return where + "the sub-basins hold " + std::to_string(held) + " of " + std::to_string(n) +
               " cells";
      if (std::abs(area - n * cell) > 1e-12 * n * cell)
        return where + "the sub-basins' areas do not sum to the basin's";
      for (int32_t p = 1; p <= n; ++p) {
        if (owners[static_cast<size_t>(p)] != 1)
          return where + "a cell in " + std::to_string(owners[static_cast<size_t>(p)]) +
                 " sub-basins";
      }
    }
  }
  return {};
}

// The corrected odd DEMs routed on cells of other widths than heights, with 4 and 8 neighbours
// and thresholds of 0, 1 and 30 cells: the node operations and the whole-basin pass give the
// same links, slopes, shares and drained areas bit for bit; each link is the plain steepest
// descent where a neighbour is lower; no interior cell is left without a way down; no link path
// closes; each cell's points find its node; under single-direction flow each drained area is the
// count of the cells whose path passes the node, and the outlets hold the active cells, their
// sub-basins too.
TEST(OddDems, TheCorrectedDemsRouteAsAPlainSteepestDescent) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  int32_t failures = 0, routed = 0;
  const std::array<std::array<double, 2>, 3> cells{{{25.0, 25.0}, {25.0, 10.0}, {10.0, 40.0}}};
  for (uint32_t seed = 1; seed <= 250 && failures < 8; ++seed) {
    const OddDem d = odd_dem(seed);
    for (const int32_t neighbours : {4, 8}) {
      TOPOGRAPHIC_CORRECTION t;
      set_dem(t, d, neighbours, true);
      int32_t treatment = static_cast<int32_t>(seed % 2);
      {
        ConsoleCapture quiet;
        ASSERT_EQ(test::stop_message([&] { t.iterate_depression_filling(treatment, false); }),
                  "no stop");
      }
      const auto [dx, dy] = cells[seed % 3];
      for (const double threshold_cells : {0.0, 1.0, 30.0}) {
        SCOPED_TRACE(d.label + ", " + std::to_string(neighbours) + " neighbours, cells " +
                     std::to_string(dx) + " x " + std::to_string(dy) + ", threshold " +
                     std::to_string(threshold_cells) + " cells");
        const auto fail = [&](const std::string& what) {
          ADD_FAILURE() << what;
          ++failures;
        };
        test::ScratchFolder folder;
        DRAINAGE_BASIN by_node, by_pass;
        make_odd_basin(by_node, d, t, dx, dy);
        make_odd_basin(by_pass, d, t, dx, dy);
        by_node.set_simulation_paths(folder.dir(), "by_node");
        by_pass.set_simulation_paths(folder.dir(), "by_pass");
        const int32_t n = by_node.basin_node_count();
        if (n == 0) continue;
        ++routed;
        const double cell = dx * dy / 1e6;
        const double threshold = threshold_cells * cell;
        std::string node_stop, pass_stop;
        {
          ConsoleCapture quiet;
          node_stop = test::stop_message([&] {
            for (int32_t p = 1; p <= n; ++p) by_node.node(p).link_node_to_mesh();
            for (int32_t p = 1; p <= n; ++p)
              by_node.node(p).find_steepest_downstream_neighbour(neighbours);
            by_node.limit_local_exchanges();
            by_node.sort_nodes_drainage_basin();
            by_node.compute_flux_drainage_basin(threshold);
          });
          pass_stop = test::stop_message([&] {
            by_pass.link_nodes_to_mesh();
            by_pass.route_flow_drainage_basin(neighbours, nullptr, threshold);
          });
        }
        if (node_stop != "no stop" || pass_stop != "no stop") {
          fail("stops: [" + node_stop + "] [" + pass_stop + "]");
          continue;
        }
        std::vector<int32_t> reaching(static_cast<size_t>(n) + 1, 0);
        double at_outlets = 0.0;
        std::string first;
        for (int32_t p = 1; p <= n && first.empty(); ++p) {
          const NODE_2D_FD_BASIN& a = by_node.node(p);
          const NODE_2D_FD_BASIN& b = by_pass.node(p);
          const std::string at = "(" + std::to_string(a.i) + ", " + std::to_string(a.j) + ") ";
          const NODE_FD* twin =
              a.downstream ? test::node_at(by_pass, a.downstream->i, a.downstream->j) : nullptr;
          if (twin != b.downstream) first = at + "links differ";
          for (int32_t k = 2; k <= 5 && first.empty(); ++k) {
            if (std::memcmp(&a.values(k), &b.values(k), sizeof(double)) != 0)
              first = at + "value " + std::to_string(k) + " differs";
          }
          if (!first.empty()) break;
          // The node of its cell's centre, and of the corner it shares with the cells below and
          // to the left (a point on a cell's left or lower edge lies in that cell).
          if (threshold_cells == 0.0 &&
              (by_pass.get_basin_node_at_coordinates(a.x(), a.y()) != &b ||
               by_pass.get_basin_node_at_coordinates((a.i - 1) * dx, (a.j - 1) * dy) != &b)) {
            first = at + "not the node of its own cell";
          }
          const NODE_FD* steepest = plain_steepest(a, neighbours == 8, dx, dy);
          if (steepest != nullptr && a.downstream != steepest)
            first = at + "not the steepest descent";
          if (a.downstream == nullptr && a.kind() == 0)
            first = at + "an interior cell without a way down";
          const NODE_2D_FD_BASIN* k = &a;
          int32_t steps = 0;
          for (; k->downstream != nullptr && steps <= n; ++steps) k = k->downstream;
          if (steps > n) {
            first = at + "on a closed path";
            break;
          }
          for (const NODE_2D_FD_BASIN* m = &a; m != nullptr; m = m->downstream)
            ++reaching[static_cast<size_t>(m->number)];
          if (a.downstream == nullptr) at_outlets += a.values(5) / cell;
        }
        if (!first.empty()) {
          fail(first);
          continue;
        }
        if (threshold_cells <= 1.0) {
          for (int32_t p = 1; p <= n && first.empty(); ++p) {
            const NODE_2D_FD_BASIN& a = by_node.node(p);
            if (a.values(5) != reaching[static_cast<size_t>(a.number)] * cell) {
              first = "(" + std::to_string(a.i) + ", " + std::to_string(a.j) + ") drains " +
                      std::to_string(a.values(5) / cell) + " cells, not " +
                      std::to_string(reaching[static_cast<size_t>(a.number)]);
            }
          }
          if (!first.empty()) fail(first);
          if (threshold_cells == 0.0) {
            first = check_sub_basins(by_pass, cell);
            if (!first.empty()) fail(first);
          }
        } else if (std::abs(at_outlets - n) > 1e-3 + 1e-9 * n) {
          fail("the outlets hold " + std::to_string(at_outlets) + " of " + std::to_string(n) +
               " cells");
        } else if (seed % 3 == 0) {
          // A third of them, the sub-basins' files taking most of the time.
          first = check_sub_basins(by_pass, cell, false);
          if (!first.empty()) fail("dispersive: " + first);
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(routed, 500);
  set_library_variant(LibraryVariant::unset);
}

}  // namespace
}  // namespace nolt
