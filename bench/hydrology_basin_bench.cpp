// The drainage basin on a synthetic DEM of n x n cells (4000 by default; NOLT_BASIN_BENCH_SIZE
// sets another), beside a plain D8 on flat arrays with the same rule and the same node order:
// steepest of the 8 neighbours (diagonals only towards interior cells, cardinals winning ties)
// and one accumulation sweep from the highest node. Results are compared before any timing.
//
// Counters: ratio_directions (every find_steepest_downstream_neighbour over the plain
// directions), ratio_accumulation (compute_flux_drainage_basin with threshold 0 over the plain
// sweep), bytes_per_node (peak resident growth while the basin is built and its fluxes
// computed, per node), the sort of the nodes and the correction of a 1000 x 1000 DEM.
// The flux computation writes its maps and temporary files to /dev/null.

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/files/whole_file.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/basin_test_support.hpp"

namespace {

using namespace nolt;

int32_t grid_size() {
  const char* text = std::getenv("NOLT_BASIN_BENCH_SIZE");
  return text ? std::max(8, std::atoi(text)) : 4000;
}

// A tilted surface with ridges and a seeded term: every interior cell drains, towards the
// corner (3, 3) at the bottom of a wall ring.
double elevation(int32_t i, int32_t j, int32_t n, uint32_t noise) {
  if (i == 2 || j == 2 || i == n - 1 || j == n - 1) return 1e5;
  return 10.0 * (i + j) + 40.0 * std::fabs(std::sin(0.01 * i) * std::cos(0.013 * j)) +
         (noise % 8192) / 1024.0;
}

long peak_resident_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Plain {
  int32_t n = 0;
  std::vector<double> z;        // by cell (i - 1) + n (j - 1)
  std::vector<uint8_t> active;  // 1 interior, 2 border cell
  std::vector<int32_t> cells;   // cell of each node position
  std::vector<int32_t> down;    // downstream cell by cell, -1 none
  std::vector<int32_t> order;   // cells from the highest node
  std::vector<double> accumulated;

  int32_t at(int32_t i, int32_t j) const { return (i - 1) + n * (j - 1); }

  void directions() {
    const double diagonal = std::sqrt(2.0);
    for (const int32_t c : cells) {
      const int32_t i = c % n + 1, j = c / n + 1;
      double best = 1.0;
      int32_t target = -1;
      static constexpr int32_t diagonals[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
      for (const auto& d : diagonals) {
        const int32_t m = at(i + d[0], j + d[1]);
        if (active[static_cast<size_t>(m)] != 1) continue;
        const double g = (z[static_cast<size_t>(m)] - z[static_cast<size_t>(c)]) / diagonal;
        if (g < best) {
          best = g;
          target = m;
        }
      }
      static constexpr int32_t cardinals[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      for (const auto& d : cardinals) {
        const int32_t m = at(i + d[0], j + d[1]);
        if (active[static_cast<size_t>(m)] == 0) continue;
        const double g = z[static_cast<size_t>(m)] - z[static_cast<size_t>(c)];
        if (g <= best) {
          best = g;
          target = m;
        }
      }
      down[static_cast<size_t>(c)] = best > 0.0 ? -1 : target;
    }
  }

  void accumulate() {
    std::fill(accumulated.begin(), accumulated.end(), 1.0);
    for (const int32_t c : order) {
      const int32_t m = down[static_cast<size_t>(c)];
      if (m >= 0) accumulated[static_cast<size_t>(m)] += accumulated[static_cast<size_t>(c)];
    }
  }
};

struct Fixture {
  int32_t n = grid_size();
  DRAINAGE_BASIN basin;
  Plain plain;
  double bytes_per_node = 0.0;
  bool equal = false;

  Fixture() {
    set_library_variant(LibraryVariant::nolt_hydrology);
    redirect_whole_file_writes("/dev/null");
    basin.set_simulation_paths(bench::scratch_folder("basin").string() + "/", "basin");
    std::mt19937 random(4000);
    std::vector<uint32_t> noise(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (uint32_t& v : noise) v = random();
    const auto noise_at = [&](int32_t i, int32_t j) {
      return noise[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * static_cast<size_t>(j - 1)];
    };
    const long before = peak_resident_kb();
    {
      ConsoleCapture quiet;
      test::make_basin(basin, n, n, 25.0, [&](int32_t i, int32_t j) { return test::inner_cells(i, j, n, n); },
                       [&](int32_t i, int32_t j) { return elevation(i, j, n, noise_at(i, j)); });
    }
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).link_node_to_mesh();
    steepest();
    {
      ConsoleCapture quiet;
      basin.limit_local_exchanges();
      basin.sort_nodes_drainage_basin();
      basin.compute_flux_drainage_basin(0.0);
    }
    bytes_per_node = 1024.0 * static_cast<double>(peak_resident_kb() - before) /
                     std::max(1, basin.basin_node_count());

    plain.n = n;
    const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    plain.z.assign(cells, 0.0);
    plain.active.assign(cells, 0);
    plain.down.assign(cells, -1);
    plain.accumulated.assign(cells, 1.0);
    for (int32_t j = 1; j <= n; ++j) {
      for (int32_t i = 1; i <= n; ++i) {
        const size_t c = static_cast<size_t>(plain.at(i, j));
        plain.z[c] = elevation(i, j, n, noise_at(i, j));
        plain.active[c] = basin.MESH_2D::nap(i, j) == 0 ? 0 : basin.MESH_2D::border_codes(i, j) == 0 ? 1 : 2;
      }
    }
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      plain.cells.push_back(plain.at(basin.node(p).i, basin.node(p).j));
    }
    for (int32_t r = 1; r <= basin.basin_node_count(); ++r) {
      plain.order.push_back(plain.cells[static_cast<size_t>(basin.node_order(r) - 1)]);
    }
    plain.directions();
    plain.accumulate();
    equal = true;
    const double cell_area = 25.0 * 25.0 / 1e6;
    for (int32_t p = 1; p <= basin.basin_node_count() && equal; ++p) {
      const NODE_2D_FD_BASIN& b = basin.node(p);
      const int32_t c = plain.at(b.i, b.j);
      const int32_t d = plain.down[static_cast<size_t>(c)];
      const int32_t ours = b.downstream ? plain.at(b.downstream->i, b.downstream->j) : -1;
      equal = ours == d &&
              std::fabs(b.values(5) / cell_area - plain.accumulated[static_cast<size_t>(c)]) <=
                  1e-6 * plain.accumulated[static_cast<size_t>(c)];
    }
  }

  void steepest() {
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
      basin.node(p).find_steepest_downstream_neighbour(8);
    }
  }
  void clear_downstream() {
    for (int32_t p = 1; p <= basin.basin_node_count(); ++p) basin.node(p).downstream = nullptr;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BasinDirections(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.equal) state.SkipWithError("the basin and the plain D8 differ");
  bench::TURNS t;
  for (auto _ : state) {
    t = bench::time_in_turns(
        3, 1, [&] { f.clear_downstream(); }, [&] { f.steepest(); }, [] {},
        [&] { f.plain.directions(); });
  }
  state.counters["ratio_directions"] = t.ratio;
  state.counters["basin_ms"] = t.ours_ms;
  state.counters["plain_ms"] = t.peer_ms;
  state.counters["bytes_per_node"] = f.bytes_per_node;
  state.counters["nodes"] = f.basin.basin_node_count();
}

void BM_BasinAccumulation(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.equal) state.SkipWithError("the basin and the plain D8 differ");
  bench::TURNS t;
  for (auto _ : state) {
    ConsoleCapture quiet;
    t = bench::time_in_turns(5, 1, [&] { f.basin.compute_flux_drainage_basin(0.0); },
                             [&] { f.plain.accumulate(); });
  }
  state.counters["ratio_accumulation"] = t.ratio;
  state.counters["basin_ms"] = t.ours_ms;
  state.counters["plain_ms"] = t.peer_ms;
}

void BM_BasinSort(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    ConsoleCapture quiet;
    f.basin.sort_nodes_drainage_basin();
  }
  state.counters["nodes"] = f.basin.basin_node_count();
}

// The correction loop on a 1000 x 1000 DEM of seeded integers 1 to 400 with a tilt.
void BM_Correction1000(benchmark::State& state) {
  const int32_t n = 1000;
  std::mt19937 random(1000);
  std::uniform_int_distribution<int32_t> pick(1, 400);
  HEADER_NOLT_ARRAY h;
  h.nbx = n;
  h.nby = n;
  h.dx = 1.0;
  h.dy = 1.0;
  TOPOGRAPHIC_CORRECTION source;
  source.integer_dem.init_from_header_integer8_2d(h);
  source.integer_dem.allocate_mask();
  source.max_elevation = 0;
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      const int64_t z = (pick(random) * 1000 + 125 * i + 250 * j) * 1000;
      source.integer_dem.values(i, j) = z;
      const bool out = i == 1 || j == 1 || i == n || j == n;
      source.integer_dem.mask(i, j, 1) = out ? mask_true : mask_false;
      if (!out) source.max_elevation = std::max(source.max_elevation, z);
    }
  }
  source.neighbourhood_size = 9;
  for (auto _ : state) {
    state.PauseTiming();
    TOPOGRAPHIC_CORRECTION t = source;
    int32_t treatment = 0;
    state.ResumeTiming();
    ConsoleCapture quiet;
    t.iterate_depression_filling(treatment, false);
    benchmark::DoNotOptimize(t.integer_dem.values.data());
  }
}

}  // namespace

BENCHMARK(BM_BasinDirections)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasinAccumulation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasinSort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Correction1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("basin")); }
