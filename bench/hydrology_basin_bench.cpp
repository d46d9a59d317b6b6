// The drainage basin on a synthetic DEM of n x n cells (4000 by default; NOLT_BASIN_BENCH_SIZE
// sets another), beside a plain D8 on flat arrays with the same rule and the same node order:
// steepest of the 8 neighbours (diagonals only towards interior cells, cardinals winning ties)
// and one accumulation sweep from the highest node. Results are compared before any timing.
//
// Counters: ratio_directions (the steepest neighbours of all nodes, found as the basin's
// set-up finds them, over the plain directions), ratio_accumulation (compute_flux_drainage_basin with threshold 0 over the plain
// sweep), bytes_per_node (peak resident growth while the basin is built and its fluxes
// computed, per node), the sort of the nodes and the correction of a 1000 x 1000 DEM.
// The flux computation writes its maps and temporary files to /dev/null.
//
// BM_BasinPreprocessing/n: the whole preprocessing of a valley DEM of n x n cells with pits
// and flats (rounded to 0.1 m), in its three steps: fill and flats (the correction loop), node
// set-up (mesher, node arrays, elevations and links) and D8 with accumulation (steepest
// neighbours, opposed exchanges, node order, drained areas at threshold 0, in the one routing
// pass of the basin's set-up). Beside it, in the same run: a plain priority-flood fill with flat resolution and a plain D8 with accumulation
// written flat below (to_priority_flood_fill, to_priority_flood_d8), and, where saga_cmd is
// installed, SAGA's Wang-Liu fill and D8 accumulation of the same DEM (to_saga: the whole of
// ours over both SAGA tools, their grid files included). bytes_per_cell is the peak resident
// growth of our whole preprocessing per cell; growth_2000_to_500 the time of our whole
// preprocessing at 2000 over 500. agreement is the share of nodes whose downstream cell is the
// plain D8's.
//
// BM_TerracedValleyPreprocessing/n: the same on a valley of n x n cells of 25 m in whole
// millimetres, with bowls and flat terraces (about 60 flat zones per million cells, many left
// without a lower neighbour by the first flat-zone pass, so that the correction runs several
// cycles); fill_growth_4000_to_2000 is the time of fill and flats at 4000 over 2000.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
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
    basin.link_nodes_to_mesh();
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

  void steepest() { basin.find_steepest_downstream_neighbours(8, nullptr); }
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

// Dispersive accumulation (a threshold of 30 cells) on 400 x 400 cells of a surface with ridges,
// one cell in 25 of a negative code, where frame cells beside them share past a side without a
// link.
void BM_BasinDispersiveAccumulation(benchmark::State& state) {
  constexpr int32_t n = 400;
  static DRAINAGE_BASIN basin;
  static bool made = false;
  const double cell = 25.0 * 25.0 / 1e6;
  if (!made) {
    made = true;
    ConsoleCapture quiet;
    std::mt19937 random(4001);
    std::vector<uint32_t> noise(static_cast<size_t>(n) * n);
    for (uint32_t& v : noise) v = random();
    const auto at = [&](int32_t i, int32_t j) { return noise[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)]; };
    basin.set_simulation_paths(bench::scratch_folder("dispersive").string() + "/", "basin");
    test::make_basin_of_codes(
        basin, n, n, 25.0,
        [&](int32_t i, int32_t j) -> int8_t {
          if (!test::inner_cells(i, j, n, n)) return 0;
          return at(i, j) % 25 == 0 ? -1 : 1;
        },
        [&](int32_t i, int32_t j) { return elevation(i, j, n, at(i, j)); });
    basin.nb_neighbours = 8;
    basin.link_nodes_to_mesh();
    basin.find_steepest_downstream_neighbours(8, nullptr);
    basin.limit_local_exchanges();
    basin.sort_nodes_drainage_basin();
  }
  for (auto _ : state) {
    ConsoleCapture quiet;
    basin.compute_flux_drainage_basin(30.0 * cell);
  }
  double at_outlets = 0.0;
  for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
    if (basin.node(p).downstream == nullptr) at_outlets += basin.node(p).values(5) / cell;
  }
  state.counters["nodes"] = basin.basin_node_count();
  state.counters["cells_not_at_outlets"] = basin.basin_node_count() - at_outlets;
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


// ---- the whole preprocessing against a plain priority flood and SAGA -------------------------

double valley(int32_t i, int32_t j, int32_t n, uint32_t noise) {
  const double x = static_cast<double>(i) / n, y = static_cast<double>(j) / n;
  const double z = 50.0 + 40.0 * y + 60.0 * std::fabs(x - 0.5) +
                   3.0 * std::sin(31.0 * x) * std::cos(23.0 * y) + (noise % 1000) / 1000.0;
  return std::round(z * 10.0) / 10.0;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The peak resident size is reset here, so that each size is measured on its own.
void reset_peak_resident() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}
double peak_resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  double kb = 0.0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> kb;
      break;
    }
  }
  return kb * 1024.0;
}
double resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string key;
  double kb = 0.0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> kb;
      break;
    }
  }
  return kb * 1024.0;
}

// A priority-flood fill with flat resolution and a D8 accumulation, on flat arrays in storage
// order: the cells next to the inactive ring are the seeds.
struct PlainFlood {
  int32_t n = 0;
  std::vector<int64_t> z;
  std::vector<uint8_t> active, seed;
  std::vector<int32_t> down;
  std::vector<double> area;
  static constexpr int32_t di[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
  static constexpr int32_t dj[8] = {0, 0, -1, 1, -1, 1, -1, 1};

  size_t at(int32_t i, int32_t j) const { return static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1); }

  void fill() {
    const size_t cells = z.size();
    std::vector<uint8_t> closed(cells, 0);
    using Item = std::pair<int64_t, size_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (size_t c = 0; c < cells; ++c) {
      if (seed[c]) {
        closed[c] = 1;
        open.push({z[c], c});
      }
    }
    while (!open.empty()) {
      const auto [level, c] = open.top();
      open.pop();
      const int32_t i = static_cast<int32_t>(c % n) + 1, j = static_cast<int32_t>(c / n) + 1;
      for (int e = 0; e < 8; ++e) {
        const size_t m = at(i + di[e], j + dj[e]);
        if (!active[m] || closed[m]) continue;
        closed[m] = 1;
        z[m] = std::max(z[m], level);
        open.push({z[m], m});
      }
    }
    // Flats: towards the lower cells twice, away from the higher ones once.
    const size_t none = cells;
    std::vector<int32_t> toward(cells, 0), away(cells, 0), label(cells, 0);
    std::vector<size_t> queue;
    const auto lower = [&](size_t c) {
      const int32_t i = static_cast<int32_t>(c % n) + 1, j = static_cast<int32_t>(c / n) + 1;
      for (int e = 0; e < 8; ++e) {
        const size_t m = at(i + di[e], j + dj[e]);
        if (active[m] && z[m] < z[c]) return true;
      }
      return false;
    };
    std::vector<uint8_t> flat(cells, 0);
    for (size_t c = 0; c < cells; ++c) flat[c] = active[c] && !seed[c] && !lower(c);
    int32_t labels = 0;
    std::vector<int32_t> highest(1, 0);
    for (size_t first = 0; first < cells; ++first) {
      if (!flat[first] || label[first]) continue;
      ++labels;
      std::vector<size_t> group{first}, high, low;
      label[first] = labels;
      for (size_t k = 0; k < group.size(); ++k) {
        const size_t c = group[k];
        const int32_t i = static_cast<int32_t>(c % n) + 1, j = static_cast<int32_t>(c / n) + 1;
        bool up = false, out = false;
        for (int e = 0; e < 8; ++e) {
          const size_t m = at(i + di[e], j + dj[e]);
          if (!active[m]) continue;
          if (z[m] > z[c]) up = true;
          if (z[m] == z[c] && !flat[m]) out = true;
          if (z[m] == z[c] && flat[m] && !label[m]) {
            label[m] = labels;
            group.push_back(m);
          }
        }
        if (up) high.push_back(c), away[c] = 1;
        if (out) low.push_back(c), toward[c] = 1;
      }
      int32_t top = 0;
      for (auto* front : {&high, &low}) {
        std::vector<int32_t>& d = front == &high ? away : toward;
        for (size_t k = 0; k < front->size(); ++k) {
          const size_t c = (*front)[k];
          top = front == &high ? std::max(top, d[c]) : top;
          const int32_t i = static_cast<int32_t>(c % n) + 1, j = static_cast<int32_t>(c / n) + 1;
          for (int e = 0; e < 8; ++e) {
            const size_t m = at(i + di[e], j + dj[e]);
            if (label[m] != labels || d[m] != 0) continue;
            d[m] = d[c] + 1;
            front->push_back(m);
          }
        }
      }
      for (const size_t c : group) toward[c] = 2 * toward[c] + (away[c] ? top - away[c] : 0);
    }
    for (size_t c = 0; c < cells; ++c) {
      if (flat[c]) z[c] += toward[c];
    }
    (void)none;
  }

  // Steepest of the 8 neighbours, then the drained cells from the highest cell down.
  void d8_accumulation() {
    const size_t cells = z.size();
    down.assign(cells, -1);
    std::vector<size_t> order;
    order.reserve(cells);
    for (size_t c = 0; c < cells; ++c) {
      if (!active[c]) continue;
      order.push_back(c);
      const int32_t i = static_cast<int32_t>(c % n) + 1, j = static_cast<int32_t>(c / n) + 1;
      double best = 0.0;
      for (int e = 0; e < 8; ++e) {
        const size_t m = at(i + di[e], j + dj[e]);
        if (!active[m]) continue;
        const double g = static_cast<double>(z[m] - z[c]) / (e < 4 ? 1.0 : std::sqrt(2.0));
        if (g < best) {
          best = g;
          down[c] = static_cast<int32_t>(m);
        }
      }
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z[a] > z[b]; });
    area.assign(cells, 1.0);
    for (const size_t c : order) {
      if (down[c] >= 0) area[static_cast<size_t>(down[c])] += area[c];
    }
  }
};

struct PreprocessingTimes {
  double fill = 0.0, nodes = 0.0, d8 = 0.0;
  double total() const { return fill + nodes + d8; }
};
std::map<int32_t, PreprocessingTimes>& preprocessing_times() {
  static std::map<int32_t, PreprocessingTimes> times;
  return times;
}

bool saga_installed() { return run_command("saga_cmd", {"--version"}) == 0; }

// SAGA's grid of the DEM: a header and single-precision cells, the bottom row first.
void write_saga_grid(const std::string& stem, int32_t n, const std::vector<float>& bottom_up) {
  std::ofstream header(stem + ".sgrd");
  header << "NAME\t= dem\nDATAFORMAT\t= FLOAT\nBYTEORDER_BIG\t= FALSE\nPOSITION_XMIN\t= 12.5\n"
         << "POSITION_YMIN\t= 12.5\nCELLCOUNT_X\t= " << n << "\nCELLCOUNT_Y\t= " << n
         << "\nCELLSIZE\t= 25.0\nZ_FACTOR\t= 1.000000\nNODATA_VALUE\t= -99999.000000\n"
         << "TOPTOBOTTOM\t= FALSE\n";
  std::ofstream cells(stem + ".sdat", std::ios::binary);
  cells.write(reinterpret_cast<const char*>(bottom_up.data()),
              static_cast<std::streamsize>(bottom_up.size() * sizeof(float)));
}

// The whole preprocessing of the integer DEM `units` (micrometres, by storage index) of n x n
// cells, its figures kept in `times` by size.
void run_preprocessing(benchmark::State& state, int32_t n, const std::vector<int64_t>& units,
                       std::map<int32_t, PreprocessingTimes>& times) {
  set_library_variant(LibraryVariant::nolt_hydrology);
  redirect_whole_file_writes("/dev/null");
  const auto inner = [n](int32_t i, int32_t j) { return i > 1 && j > 1 && i < n && j < n; };
  PreprocessingTimes ours;
  double bytes_per_cell = 0.0, agreement = 0.0;
  PlainFlood plain;
  double plain_fill = 0.0, plain_d8 = 0.0, saga = 0.0;
  for (auto _ : state) {
    const double resident_before = resident_bytes();
    reset_peak_resident();
    {
      DRAINAGE_BASIN basin;
      basin.set_simulation_paths(bench::scratch_folder("basin").string() + "/", "valley");
      basin.nb_neighbours = 8;
      ConsoleCapture quiet;
      // Fill and flats on the integer DEM, as the basin's import leaves it (3 decimals of 6).
      auto t0 = std::chrono::steady_clock::now();
      TOPOGRAPHIC_CORRECTION& t = basin.topo_correction;
      const HEADER_NOLT_ARRAY h = test::grid_header(n, n, 25.0, 25.0, 0.0, 0.0);
      t.integer_dem.init_from_header_integer8_2d(h);
      t.integer_dem.allocate_mask();
      t.max_elevation = 0;
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) {
          const int64_t v = units[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)];
          t.integer_dem.values(i, j) = v;
          t.integer_dem.mask(i, j, 1) = inner(i, j) ? mask_false : mask_true;
          if (inner(i, j)) t.max_elevation = std::max(t.max_elevation, v);
        }
      }
      t.neighbourhood_size = 9;
      int32_t treatment = 0;
      t.iterate_depression_filling(treatment, false);
      ours.fill = seconds_since(t0);

      t0 = std::chrono::steady_clock::now();
      // The corrected DEM as the basin's initialisation reads it back from its file,
      // after which the correction's grids are released.
      NOLT_DOUBLE_2D corrected;
      corrected.init_from_header_double_2d(h);
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) corrected.values(i, j) = static_cast<double>(t.z(i, j)) / 1e6;
      }
      t.integer_dem.release();
      t.real_dem.release();
      NOLT_REAL_2D mask;
      mask.init_from_header_real_2d(h);
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) mask.values(i, j) = inner(i, j) ? 1.0f : 0.0f;
      }
      basin.set_mesh_from_header(h);
      basin.fill_nap_from_array(mask);
      mask.release();
      basin.init_node_numbering_2d_fd();
      basin.create_nodes_with_arrays_2d_fd(10, 4);
      basin.fill_nodes_from_array_2d_fd(corrected, 1);
      corrected.release();
      release_free_heap_pages();
      basin.link_nodes_to_mesh();
      ours.nodes = seconds_since(t0);

      t0 = std::chrono::steady_clock::now();
      basin.route_flow_drainage_basin(8, nullptr, 0.0);
      ours.d8 = seconds_since(t0);
      bytes_per_cell = (peak_resident_bytes() - resident_before) / (static_cast<double>(n) * n);

      plain.n = n;
      plain.z.resize(units.size());
      plain.active.assign(units.size(), 0);
      plain.seed.assign(units.size(), 0);
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) {
          const size_t c = plain.at(i, j);
          plain.z[c] = units[c];
          plain.active[c] = inner(i, j);
          plain.seed[c] = inner(i, j) && (i == 2 || j == 2 || i == n - 1 || j == n - 1);
        }
      }
      t0 = std::chrono::steady_clock::now();
      plain.fill();
      plain_fill = seconds_since(t0);
      t0 = std::chrono::steady_clock::now();
      plain.d8_accumulation();
      plain_d8 = seconds_since(t0);
      int64_t same = 0;
      for (int32_t p = 1; p <= basin.basin_node_count(); ++p) {
        const NODE_2D_FD_BASIN& b = basin.node(p);
        const int32_t theirs = plain.down[plain.at(b.i, b.j)];
        const int32_t mine = b.downstream ? static_cast<int32_t>(plain.at(b.downstream->i, b.downstream->j)) : -1;
        same += theirs == mine;
      }
      agreement = static_cast<double>(same) / std::max(1, basin.basin_node_count());
    }
    if (saga_installed()) {
      const std::string stem = (bench::scratch_folder("basin") / "saga_dem").string();
      std::vector<float> bottom_up(units.size());
      for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i <= n; ++i) {
          bottom_up[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)] =
              inner(i, j) ? static_cast<float>(static_cast<double>(units[plain.at(i, j)]) / 1e6) : -99999.0f;
        }
      }
      write_saga_grid(stem, n, bottom_up);
      const auto t0 = std::chrono::steady_clock::now();
      std::string said;
      const int fill = run_command_capture(
          "saga_cmd", {"-f=q", "ta_preprocessor", "4", "-ELEV", stem + ".sgrd", "-FILLED",
                       stem + "_filled.sgrd", "-MINSLOPE", "0.01"},
          said);
      const int flow = run_command_capture(
          "saga_cmd", {"-f=q", "ta_hydrology", "0", "-ELEVATION", stem + "_filled.sgrd", "-FLOW",
                       stem + "_flow.sgrd", "-METHOD", "0"},
          said);
      saga = fill == 0 && flow == 0 ? seconds_since(t0) : 0.0;
    }
  }
  times[n] = ours;
  state.counters["fill_flats_ms"] = 1e3 * ours.fill;
  state.counters["nodes_ms"] = 1e3 * ours.nodes;
  state.counters["d8_accumulation_ms"] = 1e3 * ours.d8;
  state.counters["whole_ms"] = 1e3 * ours.total();
  state.counters["pf_fill_flats_ms"] = 1e3 * plain_fill;
  state.counters["pf_d8_accumulation_ms"] = 1e3 * plain_d8;
  state.counters["to_priority_flood_fill"] = ours.fill / plain_fill;
  state.counters["to_priority_flood_d8"] = ours.d8 / plain_d8;
  // What a user pays from the corrected DEM to its drained areas: the node set-up, the D8 and
  // the accumulation, against the plain D8 and accumulation on the same DEM.
  state.counters["whole_routing_to_priority_flood_d8"] = (ours.nodes + ours.d8) / plain_d8;
  state.counters["bytes_per_cell"] = bytes_per_cell;
  state.counters["agreement"] = agreement;
  if (saga > 0.0) {
    state.counters["saga_ms"] = 1e3 * saga;
    state.counters["to_saga"] = ours.total() / saga;
  }
  if (n == 2000 && times.count(500)) {
    state.counters["growth_2000_to_500"] = ours.total() / times[500].total();
  }
  if (n == 4000 && times.count(500)) {
    state.counters["growth_4000_to_500"] = ours.total() / times[500].total();
  }
  if (n == 4000 && times.count(2000)) {
    state.counters["fill_growth_4000_to_2000"] = ours.fill / times[2000].fill;
  }
}

void BM_BasinPreprocessing(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::mt19937 random(static_cast<uint32_t>(n));
  std::vector<int64_t> units(static_cast<size_t>(n) * n);
  for (int32_t j = 1; j <= n; ++j) {
    for (int32_t i = 1; i <= n; ++i) {
      units[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)] = std::llround(valley(i, j, n, random()) * 1000.0) * 1000;
    }
  }
  run_preprocessing(state, n, units, preprocessing_times());
}

// The same on a valley of bowls and terraces in whole millimetres, whose filled bowls and
// terraces make about 60 flat zones per million cells, of every shape.
void BM_TerracedValleyPreprocessing(benchmark::State& state) {
  static std::map<int32_t, PreprocessingTimes> times;
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int64_t> units = test::terraced_valley_mm(n, n, static_cast<uint32_t>(n));
  for (int64_t& v : units) v *= 1000;
  run_preprocessing(state, n, units, times);
}

}  // namespace

BENCHMARK(BM_BasinPreprocessing)->Arg(500)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TerracedValleyPreprocessing)->Arg(500)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_BasinDirections)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasinAccumulation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasinDispersiveAccumulation)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasinSort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Correction1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("basin")); }
