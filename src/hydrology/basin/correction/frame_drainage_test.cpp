// The DEM correction and the routing after it, near the frame of the active cells: the grid's
// inactive ring, inactive islands and holes of no data. Whatever way out the correction gives a
// depression must be a step the routing takes, so that every active cell drains to a border
// cell and the drained areas there hold the whole basin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "hydrology/basin/basin_test_support.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"

namespace nolt {
namespace {

void expect_drains_out(const TOPOGRAPHIC_CORRECTION& t, int32_t neighbours,
                       double threshold_cells) {
  SCOPED_TRACE("threshold " + std::to_string(threshold_cells) + " cells");
  const test::Drainage r = test::drain(t, neighbours, threshold_cells);
  ASSERT_EQ(r.stop, "no stop");
  EXPECT_EQ(r.pit_cells, 0) << r.pits << " interior pits, the first at " << r.first_pit;
  EXPECT_EQ(r.cycle_cells, 0);
  // Single-direction flow holds the basin exactly; dispersive flow but for the 0.001 cell the
  // sweeps may leave on its way.
  EXPECT_NEAR(r.at_outlets, r.active, (threshold_cells <= 1.0 ? 0.0 : 1e-3) + 1e-9 * r.active);
}

// How the basin's routing sees the cells that the correction does not mask.
enum class BasinCells {
  as_masked,      // no basin mask: the routing's inactive cells are the masked ones
  hidden_frame,   // the basin's inactive cells also include a column the correction keeps
  negative_code,  // the low cell is active with a negative code
};

// A bowl inside an inactive ring whose lowest way out is a saddle cell that meets a low cell at
// a corner only, the saddle beside the frame on the given side (0 west, 1 east, 2 south, 3
// north). With the cells as masked, the low cell lies on the frame of the active cells; else
// all lies one column in from the ring, behind a low column that the correction keeps, and the
// basin's mask makes the low cell one the routing never enters along a diagonal: on the frame
// of a column the basin leaves inactive, or of a negative code.
void set_corner_saddle_bowl(TOPOGRAPHIC_CORRECTION& t, int32_t side, BasinCells cells = BasinCells::as_masked) {
  const int32_t inset = cells == BasinCells::as_masked ? 0 : 1;
  const int32_t n = 12 + inset;
  // The west case, turned to the side.
  const auto turn = [side, n](int32_t i, int32_t j) -> std::array<int32_t, 2> {
    switch (side) {
      case 1:
        return {n + 1 - i, j};
      case 2:
        return {j, i};
      case 3:
        return {j, n + 1 - i};
      default:
        return {i, j};
    }
  };
  t.total_precision = 6;
  t.n_digits = 3;
  test::set_integer_dem(
      t, n, n,
      [&](int32_t i, int32_t j) -> int64_t {
        const auto [a, b] = turn(i, j);
        if (inset == 1 && a == 2) return 10'000'000;      // the low column
        if (a == 2 + inset && b == 5) return 20'000'000;  // low cell
        if (a == 3 + inset && b == 6) return 60'000'000;  // saddle, at its corner
        const int32_t r2 = (a - 7 - inset) * (a - 7 - inset) + (b - 7) * (b - 7);
        if (r2 <= 16) return 40'000'000 + 2'000'000 * r2;
        return 100'000'000;
      },
      [n](int32_t i, int32_t j) { return i == 1 || j == 1 || i == n || j == n; });
  if (cells == BasinCells::as_masked) return;
  t.basin_mask = Array2<int8_t>(n, n);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      const auto [a, b] = turn(i, j);
      int8_t code = t.masked(i, j) ? 0 : 1;
      if (cells == BasinCells::hidden_frame && a == 2) code = 0;
      if (cells == BasinCells::negative_code && a == 2 + inset && b == 5) code = -1;
      t.basin_mask(i, j) = code;
    }
  }
}

// The bowl drains out whether the routing's frame is the correction's mask, a column of the
// basin that the correction keeps (its external mask not used), or a cell of a negative code;
// the fast correction gives the passes' DEM.
TEST(FrameDrainage, ABowlWhoseSaddleTouchesTheFrameAtACornerDrainsOut) {
  for (const BasinCells cells : {BasinCells::as_masked, BasinCells::hidden_frame, BasinCells::negative_code}) {
    for (const int32_t side : {0, 1, 2, 3}) {
      for (const int32_t treatment : {0, 1}) {
        for (const int32_t neighbours : {4, 8}) {
          SCOPED_TRACE("basin cells " + std::to_string(static_cast<int>(cells)) + ", side " + std::to_string(side) +
                       ", treatment " + std::to_string(treatment) + ", " + std::to_string(neighbours) +
                       " neighbours");
          TOPOGRAPHIC_CORRECTION t, passes;
          set_corner_saddle_bowl(t, side, cells);
          set_corner_saddle_bowl(passes, side, cells);
          t.neighbourhood_size = passes.neighbourhood_size = neighbours + 1;
          int32_t type = treatment, passes_type = treatment;
          {
            ConsoleCapture quiet;
            t.iterate_depression_filling(type, false);
            iterate_by_passes(passes, passes_type, false, nullptr);
          }
          ASSERT_TRUE(std::equal(t.integer_dem.values.data(), t.integer_dem.values.data() + t.integer_dem.values.size(),
                                 passes.integer_dem.values.data()));
          expect_drains_out(t, neighbours, 0.0);
        }
      }
    }
  }
}

// ---- seeded DEMs -----------------------------------------------------------------------------

struct Terrain {
  int32_t nx = 40, ny = 40;
  int32_t place = 0;  // 0..3 the middle of the west, east, south, north edge; 4..7 a corner
  int32_t shape = 0;  // 0 valley falling into the place, 1 bowl, 2 hollow cut by the frame
  int32_t mask = 0;   // 0 ring, 1 ragged ring of 1 to 3 cells, 2 and islands, 3 and holes
  bool plateaus = false;
  uint32_t seed = 1;
  BasinCells cells = BasinCells::as_masked;  // hidden_frame: the correction masks the grid's outer lines only
};

// Elevations in whole millimetres (units of 1e-6 m); the inactive cells are masked.
void set_terrain(TOPOGRAPHIC_CORRECTION& t, const Terrain& s) {
  std::mt19937 random(s.seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int32_t nx = s.nx, ny = s.ny;
  const double px[] = {2.0, nx - 1.0, nx / 2.0, nx / 2.0, 2.0, nx - 1.0, 2.0, nx - 1.0};
  const double py[] = {ny / 2.0, ny / 2.0, 2.0, ny - 1.0, 2.0, 2.0, ny - 1.0, ny - 1.0};
  const double ci = px[s.place], cj = py[s.place];
  const double radius = std::max(4.0, std::min(nx, ny) * (0.2 + 0.2 * u(random)));
  std::vector<uint8_t> out(static_cast<size_t>(nx) * ny, 0);
  const auto at = [nx](int32_t i, int32_t j) {
    return static_cast<size_t>((j - 1) * nx + (i - 1));
  };
  // The ring, ragged where asked, then islands and holes.
  std::vector<int32_t> width_i(static_cast<size_t>(ny) + 1, 1),
      width_j(static_cast<size_t>(nx) + 1, 1);
  if (s.mask >= 1) {
    for (auto& w : width_i) w = 1 + static_cast<int32_t>(random() % 3);
    for (auto& w : width_j) w = 1 + static_cast<int32_t>(random() % 3);
  }
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const bool ring =
          i <= width_i[static_cast<size_t>(j)] || nx + 1 - i <= width_i[static_cast<size_t>(j)] ||
          j <= width_j[static_cast<size_t>(i)] || ny + 1 - j <= width_j[static_cast<size_t>(i)];
      out[at(i, j)] = ring || i == 1 || j == 1 || i == nx || j == ny;
    }
  }
  if (s.mask >= 2) {
    const int32_t islands = 1 + static_cast<int32_t>(random() % 4);
    for (int32_t k = 0; k < islands; ++k) {
      const int32_t ii =
          4 + static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(1, nx - 8)));
      const int32_t jj =
          4 + static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(1, ny - 8)));
      const double r = 1.0 + 3.0 * u(random);
      for (int32_t j = std::max(1, jj - 4); j <= std::min(ny, jj + 4); ++j) {
        for (int32_t i = std::max(1, ii - 4); i <= std::min(nx, ii + 4); ++i) {
          // A blob with ragged edges: corners of the mask inside the active cells.
          if (std::hypot(i - ii, j - jj) <= r + 0.8 * u(random)) out[at(i, j)] = 1;
        }
      }
    }
  }
  if (s.mask >= 3) {
    for (size_t c = 0; c < out.size(); ++c) {
      if (u(random) < 0.02) out[c] = 1;
    }
  }
  // A plane tilted away from the place, the shape at the place and a roughness of millimetres.
  const double tilt = 0.002 + 0.01 * u(random);
  std::vector<int64_t> mm(out.size());
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const double r = std::hypot(i - ci, j - cj);
      double z = 200.0 + tilt * 25.0 * r;
      switch (s.shape) {
        case 0: {  // a valley towards the place, its floor closed by a lip at the frame
          const double across = std::abs((i - ci) * (nx / 2.0 - cj) - (j - cj) * (nx / 2.0 - ci)) /
                                std::max(1.0, std::hypot(nx / 2.0 - ci, ny / 2.0 - cj));
          z += 0.05 * 25.0 * across;
          if (r < 3.0) z += 2.0;
          break;
        }
        case 1:  // a bowl whose rim meets the frame
          if (r < radius) z -= 4.0 * (1.0 - r * r / (radius * radius));
          break;
        default:  // a hollow centred on the frame itself
          if (r < radius) z -= 8.0 * (1.0 - r / radius);
          break;
      }
      int64_t v = std::llround(z * 1000.0) + static_cast<int64_t>(random() % 30);
      if (s.plateaus && ((i / 7 + j / 5) % 3 == 0)) v = (v / 500) * 500;  // flat steps of 0.5 m
      mm[at(i, j)] = v;
    }
  }
  t.total_precision = 6;
  t.n_digits = 3;
  const bool hidden = s.cells == BasinCells::hidden_frame;
  test::set_integer_dem(
      t, nx, ny, [&](int32_t i, int32_t j) { return mm[at(i, j)] * 1000; },
      [&](int32_t i, int32_t j) { return hidden ? i == 1 || j == 1 || i == nx || j == ny : out[at(i, j)] != 0; });
  if (s.cells == BasinCells::as_masked) return;
  // The basin's mask; negative codes on scattered cells and small blobs, drawn apart so that the
  // DEM and the inactive cells stay those of the other cases.
  std::mt19937 codes(s.seed ^ 0x9e3779b9U);
  std::vector<uint8_t> negative(out.size(), 0);
  if (s.cells == BasinCells::negative_code) {
    for (size_t c = 0; c < out.size(); ++c) negative[c] = u(codes) < 0.04;
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t ii = 1 + static_cast<int32_t>(codes() % static_cast<uint32_t>(nx));
      const int32_t jj = 1 + static_cast<int32_t>(codes() % static_cast<uint32_t>(ny));
      for (int32_t j = std::max(1, jj - 2); j <= std::min(ny, jj + 2); ++j) {
        for (int32_t i = std::max(1, ii - 2); i <= std::min(nx, ii + 2); ++i) {
          if (std::hypot(i - ii, j - jj) <= 1.0 + 1.5 * u(codes)) negative[at(i, j)] = 1;
        }
      }
    }
  }
  t.basin_mask = Array2<int8_t>(nx, ny);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const size_t c = at(i, j);
      t.basin_mask(i, j) = static_cast<int8_t>(out[c] != 0 ? 0 : negative[c] != 0 ? -1 : 1);
    }
  }
}

// Seeded DEMs of 20 to 200 cells a side with their shapes against every edge and corner, every
// mask, both neighbourhoods and both treatments: the fast correction gives the passes' DEM bit for
// bit, and on it every active cell drains to a border cell, with single-direction and with
// dispersive flow.
void sweep_seeded_dems(BasinCells cells, uint32_t first_seed) {
  std::mt19937 pick(first_seed);
  int32_t cases = 0, fast = 0;
  for (int32_t place = 0; place < 8; ++place) {
    for (int32_t shape = 0; shape < 3; ++shape) {
      for (int32_t mask = 0; mask < 4; ++mask) {
        for (const int32_t neighbours : {4, 8}) {
          for (const int32_t treatment : {0, 1}) {
            Terrain s;
            s.place = place;
            s.shape = shape;
            s.mask = mask;
            s.seed = pick();
            s.cells = cells;
            s.plateaus = pick() % 2 == 0;
            const int32_t big = pick() % 8 == 0 ? 200 : 60;
            s.nx = 20 + static_cast<int32_t>(pick() % static_cast<uint32_t>(big - 19));
            s.ny = 20 + static_cast<int32_t>(pick() % static_cast<uint32_t>(big - 19));
            SCOPED_TRACE(std::to_string(s.nx) + " x " + std::to_string(s.ny) + ", place " +
                         std::to_string(place) + ", shape " + std::to_string(shape) + ", mask " +
                         std::to_string(mask) + (s.plateaus ? ", plateaus" : "") + ", " +
                         std::to_string(neighbours) + " neighbours, treatment " +
                         std::to_string(treatment) + ", seed " + std::to_string(s.seed) + ", basin cells " +
                         std::to_string(static_cast<int>(cells)));
            TOPOGRAPHIC_CORRECTION quick, passes;
            set_terrain(quick, s);
            set_terrain(passes, s);
            quick.neighbourhood_size = passes.neighbourhood_size = neighbours + 1;
            int32_t quick_type = treatment, passes_type = treatment;
            fast += test::correct_by_loop_and_by_passes(quick, quick_type, passes, passes_type);
            ++cases;
            ASSERT_EQ(quick_type, passes_type);
            ASSERT_EQ(quick.max_elevation, passes.max_elevation);
            ASSERT_TRUE(
                std::equal(quick.integer_dem.values.data(),
                           quick.integer_dem.values.data() + quick.integer_dem.values.size(),
                           passes.integer_dem.values.data()));
            for (const double threshold : {0.0, 30.0}) {
              expect_drains_out(quick, neighbours, threshold);
            }
          }
        }
      }
    }
  }
  // Most of them take the fast path; with negative codes and 8 neighbours it is declined.
  if (cells != BasinCells::negative_code) {
    EXPECT_GT(fast, cases / 2);
  }
}

TEST(FrameDrainage, SeededDemsDrainOutAtEveryEdgeAndCorner) { sweep_seeded_dems(BasinCells::as_masked, 2027); }

// The same where the basin's inactive cells are unknown to the correction (its external mask not
// used) and where active cells of the basin carry negative codes.
TEST(FrameDrainage, SeededDemsDrainOutWithTheBasinsOwnCells) {
  sweep_seeded_dems(BasinCells::hidden_frame, 2028);
  sweep_seeded_dems(BasinCells::negative_code, 2029);
}

}  // namespace
}  // namespace nolt
