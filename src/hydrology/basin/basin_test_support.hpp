#pragma once
// Helpers of the drainage-basin tests: basins and DEMs built in memory, a scratch folder, and
// the SAGA GIS runs that the fills and flow accumulations are compared with.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "core/process/run_command.hpp"
#include "hydrology/basin/correction/correction_frame.hpp"
#include "hydrology/basin/correction/topographic_correction.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt::test {

// A fresh folder removed with its content at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("nolt_basin_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

inline std::string stop_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProcessStop& s) {
    return s.message();
  }
  return "no stop";
}

// A basin grid of nx x ny cells of size d at the origin (0, 0), the mask code of each cell
// code(i, j), meshed, with 10 values and 4 codes per node and values(1) = elevation(i, j).
inline void make_basin_of_codes(DRAINAGE_BASIN& basin, int32_t nx, int32_t ny, double d,
                                const std::function<int8_t(int32_t, int32_t)>& code,
                                const std::function<double(int32_t, int32_t)>& elevation = {},
                                double x0 = 0.0, double y0 = 0.0) {
  const HEADER_NOLT_ARRAY h = grid_header(nx, ny, d, d, x0, y0);
  NOLT_REAL_2D mask;
  mask.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) mask.values(i, j) = static_cast<float>(code(i, j));
  }
  basin.set_mesh_from_header(h);
  basin.fill_nap_from_array(mask);
  basin.init_node_numbering_2d_fd();
  basin.create_nodes_with_arrays_2d_fd(10, 4);
  if (elevation) {
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      NODE_2D_FD_BASIN& n = basin.node(p);
      n.values(1) = elevation(n.i, n.j);
    }
  }
}

// The same, the cells where `active` holds active (code 1).
inline void make_basin(DRAINAGE_BASIN& basin, int32_t nx, int32_t ny, double d,
                       const std::function<bool(int32_t, int32_t)>& active,
                       const std::function<double(int32_t, int32_t)>& elevation = {},
                       double x0 = 0.0, double y0 = 0.0) {
  make_basin_of_codes(
      basin, nx, ny, d, [&](int32_t i, int32_t j) -> int8_t { return active(i, j) ? 1 : 0; }, elevation, x0, y0);
}

// Every cell active but the outer ring.
inline bool inner_cells(int32_t i, int32_t j, int32_t nx, int32_t ny) {
  return i > 1 && j > 1 && i < nx && j < ny;
}

inline NODE_2D_FD_BASIN* node_at(DRAINAGE_BASIN& basin, int32_t i, int32_t j) {
  const int32_t p = basin.node_numbers.get_value_at_ij_nodes_mb_2d(i, j);
  return p > 0 ? &basin.node(p) : nullptr;
}

// The integer DEM of a correction record set directly: elevation(i, j) in units, the cells
// where `masked` holds excluded.
inline void set_integer_dem(TOPOGRAPHIC_CORRECTION& c, int32_t nx, int32_t ny,
                            const std::function<int64_t(int32_t, int32_t)>& elevation,
                            const std::function<bool(int32_t, int32_t)>& masked) {
  const HEADER_NOLT_ARRAY h = grid_header(nx, ny, 1.0, 1.0, 0.0, 0.0);
  c.integer_dem.release();
  c.integer_dem.init_from_header_integer8_2d(h);
  c.integer_dem.allocate_mask();
  c.max_elevation = std::numeric_limits<int64_t>::min();
  c.min_elevation = std::numeric_limits<int64_t>::max();
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      c.integer_dem.values(i, j) = elevation(i, j);
      const bool out = masked(i, j);
      c.integer_dem.mask(i, j, 1) = out ? mask_true : mask_false;
      if (!out) {
        c.max_elevation = std::max(c.max_elevation, elevation(i, j));
        c.min_elevation = std::min(c.min_elevation, elevation(i, j));
      }
    }
  }
}

// A valley DEM in whole millimetres on cells of 25 m, by storage index (i - 1) + nx (j - 1):
// falling 0.4 % to the west, a meandering V-shaped floor with sides of 4 %, bowls 1-6 m deep
// and 100-400 m across (one per `cells_per_bowl` cells), flat terraces of 10-35 x 8-25 cells
// (one per `cells_per_terrace` cells, level with their centre) and 0-40 mm of roughness. Filled
// bowls and terraces make many flat zones of every shape on one DEM.
inline std::vector<int64_t> terraced_valley_mm(int32_t nx, int32_t ny, uint32_t seed, int64_t cells_per_bowl = 40000,
                                               int64_t cells_per_terrace = 100000) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const auto at = [nx](int32_t i, int32_t j) { return static_cast<size_t>(i - 1) + static_cast<size_t>(nx) * static_cast<size_t>(j - 1); };
  const double cell = 25.0;
  const double period = nx * (0.25 + 0.15 * u(random));
  const double swing = ny * (0.1 + 0.1 * u(random));
  const double centre = ny * (0.45 + 0.1 * u(random));
  std::vector<double> z(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (int32_t j = 1; j <= ny; ++j) {
    for (int32_t i = 1; i <= nx; ++i) {
      const double floor_j = centre + swing * std::sin(2.0 * M_PI * i / period);
      z[at(i, j)] = 200.0 + 0.004 * cell * i + 0.04 * cell * std::abs(j - floor_j);
    }
  }
  const int64_t cells = static_cast<int64_t>(nx) * ny;
  for (int64_t b = 0; b < std::max<int64_t>(1, cells / cells_per_bowl); ++b) {
    const double bi = 1.0 + (nx - 1) * u(random), bj = 1.0 + (ny - 1) * u(random);
    const double radius = (50.0 + 150.0 * u(random)) / cell, depth = 1.0 + 5.0 * u(random);
    for (int32_t j = std::max(1, static_cast<int32_t>(bj - radius)); j <= std::min(ny, static_cast<int32_t>(bj + radius) + 1); ++j) {
      for (int32_t i = std::max(1, static_cast<int32_t>(bi - radius)); i <= std::min(nx, static_cast<int32_t>(bi + radius) + 1); ++i) {
        const double r = std::hypot(i - bi, j - bj) / radius;
        if (r < 1.0) z[at(i, j)] -= depth * (1.0 - r * r);
      }
    }
  }
  std::uniform_int_distribution<int32_t> rough(0, 40);
  std::vector<int64_t> mm(z.size());
  for (size_t c = 0; c < z.size(); ++c) mm[c] = std::llround(z[c] * 1000.0) + rough(random);
  for (int64_t t = 0; t < std::max<int64_t>(1, cells / cells_per_terrace); ++t) {
    const int32_t w = 10 + static_cast<int32_t>(26 * u(random)), h = 8 + static_cast<int32_t>(18 * u(random));
    const int32_t ti = 2 + static_cast<int32_t>(std::max(0, nx - w - 2) * u(random));
    const int32_t tj = 2 + static_cast<int32_t>(std::max(0, ny - h - 2) * u(random));
    const int64_t level = mm[at(std::min(nx, ti + w / 2), std::min(ny, tj + h / 2))];
    for (int32_t j = tj; j < std::min(ny, tj + h); ++j) {
      for (int32_t i = ti; i < std::min(nx, ti + w); ++i) mm[at(i, j)] = level;
    }
  }
  return mm;
}

// One forced pair from (i1, j1) into (i2, j2) on a map of nx x ny cells, as the locating
// would leave it.
inline void one_pair(LIST_FORCED_EXCHANGE& pairs, int32_t nx, int32_t ny, std::array<int32_t, 2> from,
                     std::array<int32_t, 2> to, int8_t type = 0) {
  pairs.count = 1;
  pairs.pairs = Array1<FORCED_EXCHANGE>(1);
  pairs.pairs(1).first_cell = from;
  pairs.pairs(1).second_cell = to;
  pairs.pairs(1).exchange_type = type;
  pairs.cell_map = Array2<int32_t>(nx, ny);
  pairs.cell_map(from[0], from[1]) = 1;
  pairs.cell_map(to[0], to[1]) = -1;
}

// What the routing of a corrected DEM (on the basin mask the correction holds, if any) leaves:
// the interior cells without a downstream node and the cells that drain into them, the cells
// caught in a cycle, and the drained area at the outlets against the active area, in cells.
struct Drainage {
  std::string stop = "no stop";
  int32_t pits = 0, pit_cells = 0, cycle_cells = 0, active = 0;
  double at_outlets = 0.0;
  std::string first_pit;
};

inline Drainage drain(const TOPOGRAPHIC_CORRECTION& t, int32_t neighbours, double threshold_cells) {
  DRAINAGE_BASIN basin;
  const int32_t nx = t.integer_dem.nbx, ny = t.integer_dem.nby;
  const double d = 25.0;
  ConsoleCapture quiet;
  // The basin's own mask where the correction was given one, else the correction's.
  make_basin_of_codes(
      basin, nx, ny, d,
      [&](int32_t i, int32_t j) -> int8_t {
        if (t.basin_mask.is_allocated()) return t.basin_mask(i, j);
        return t.masked(i, j) ? 0 : 1;
      },
      [&](int32_t i, int32_t j) { return static_cast<double>(t.integer_dem.values(i, j)) / 1e6; });
  basin.link_nodes_to_mesh();
  const double cell = d * d / 1e6;
  Drainage r;
  r.stop = stop_message([&] { basin.route_flow_drainage_basin(neighbours, nullptr, threshold_cells * cell); });
  r.active = basin.basin_node_count();
  for (int32_t p = 1; p <= r.active; ++p) {
    const NODE_2D_FD_BASIN& b = basin.node(p);
    const NODE_2D_FD_BASIN* k = &b;
    int32_t steps = 0;
    for (; k->downstream != nullptr && steps <= r.active; ++steps) k = k->downstream;
    if (steps > r.active) {
      ++r.cycle_cells;
      continue;
    }
    if (k->kind() == 0) {
      ++r.pit_cells;
      if (k == &b && r.pits++ == 0) r.first_pit = "(" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")";
    }
    if (b.downstream == nullptr) r.at_outlets += b.values(5) / cell;
  }
  return r;
}

// ---- SAGA GIS --------------------------------------------------------------------------------

inline bool saga_available() { return run_command("saga_cmd", {"--version"}) == 0; }

// An ESRI ASCII grid of unit cells (rows from the top), nodata -9999 where `valid` fails.
inline void write_ascii_grid(const std::string& name, int32_t nx, int32_t ny,
                             const std::function<double(int32_t, int32_t)>& value,
                             const std::function<bool(int32_t, int32_t)>& valid) {
  std::ofstream out(name);
  out << "ncols " << nx << "\nnrows " << ny << "\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
      << "NODATA_value -9999\n";
  out.precision(17);
  for (int32_t j = ny; j >= 1; --j) {
    for (int32_t i = 1; i <= nx; ++i) {
      if (valid(i, j)) {
        out << value(i, j);
      } else {
        out << -9999;
      }
      out << (i == nx ? '\n' : ' ');
    }
  }
}

// The single-precision cells of a SAGA grid written bottom row first (its TOPTOBOTTOM FALSE),
// as (i, j) -> value.
inline std::vector<float> read_saga_grid(const std::string& sdat, int32_t nx, int32_t ny) {
  std::vector<float> v(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  std::FILE* f = std::fopen(sdat.c_str(), "rb");
  if (f == nullptr) return {};
  const size_t got = std::fread(v.data(), sizeof(float), v.size(), f);
  std::fclose(f);
  if (got != v.size()) return {};
  return v;
}

// The correction loop on `quick` and its passes one after the other on `passes` (the same DEM),
// without verbose and quietly; whether the loop sloped a flat-zone pass by its distances.
inline bool correct_by_loop_and_by_passes(TOPOGRAPHIC_CORRECTION& quick, int32_t& quick_treatment,
                                          TOPOGRAPHIC_CORRECTION& passes, int32_t& passes_treatment) {
  const correction_passes::FlatPassTally before = correction_passes::flat_pass_tally();
  {
    ConsoleCapture quiet;
    quick.iterate_depression_filling(quick_treatment, false);
  }
  const bool by_distances = correction_passes::flat_pass_tally().by_distances > before.by_distances;
  {
    ConsoleCapture quiet;
    iterate_by_passes(passes, passes_treatment, false, nullptr);
  }
  return by_distances;
}

}  // namespace nolt::test
