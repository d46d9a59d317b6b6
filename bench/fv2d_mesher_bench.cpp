// Meshing a 2000 x 2000 block mask (a disc of active cells with holes, its outer ring
// inactive), against a plain pass over the same mask bytes in the same run. The mesher's
// counter "bytes_per_cell" is the heap that the meshed block holds per active cell (cells,
// borders, their values and the node-number grid), measured with the allocator's own count.
//
// Meshing with cut cells: a 1000 x 1000 block whose "cutcell.vec" holds 2000 rectangular
// buildings at random angles, against the plain mesher on the same mask in the same run
// (counter "ratio_to_plain_mesher"). The cut sides become multiple borders as in the cut-cell
// tests' block.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/mesher/cut_cells_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace {

constexpr int32_t side = 2000;

// Heap bytes in use, the large blocks the allocator maps on their own included.
double heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

class BENCH_BLOCK : public nolt::MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

// A disc filling most of the grid, with a square hole every 50 cells.
const nolt::NOLT_INTEGER_2D& disc_mask() {
  static const nolt::NOLT_INTEGER_2D mask = [] {
    nolt::HEADER_NOLT_ARRAY h;
    h.nbx = side;
    h.nby = side;
    h.dx = h.dy = 1.0;
    nolt::NOLT_INTEGER_2D a;
    a.init_from_header_integer_2d(h);
    const double c = 0.5 * side;
    const double r2 = (0.5 * side - 2.0) * (0.5 * side - 2.0);
    for (int32_t j = 1; j <= side; ++j) {
      for (int32_t i = 1; i <= side; ++i) {
        const double x = i - 0.5 - c;
        const double y = j - 0.5 - c;
        const bool hole = (i % 50) < 3 && (j % 50) < 3;
        a.values(i, j) = (x * x + y * y < r2 && !hole) ? 1 : 0;
      }
    }
    return a;
  }();
  return mask;
}

std::unique_ptr<BENCH_BLOCK> masked_block() {
  auto block = std::make_unique<BENCH_BLOCK>();
  block->directory = nolt::bench::scratch_folder("fv2d_mesher").string() + "/";
  block->simulation_path = block->directory + "disc";
  block->simulation_type = 6;  // pure water
  block->impose_model_parameters();
  nolt::HEADER_NOLT_ARRAY h;
  h.nbx = side;
  h.nby = side;
  h.dx = h.dy = 1.0;
  block->set_mesh_from_header(h);
  block->fill_nap_from_array(disc_mask());
  return block;
}

void BM_MaskPass(benchmark::State& state) {
  auto block = masked_block();
  for (auto _ : state) {
    // The reference: one pass over the mask bytes, counting the active cells and their
    // active east and north neighbours.
    const int8_t* nap = block->nap_storage.data();
    int64_t active = 0, sides = 0;
    for (int64_t j = 0; j < side; ++j) {
      const int8_t* row = nap + j * side;
      for (int64_t i = 0; i < side; ++i) {
        if (row[i] == 0) continue;
        ++active;
        sides += (i + 1 < side && row[i + 1] != 0) + (j + 1 < side && row[i + side] != 0);
      }
    }
    benchmark::DoNotOptimize(active);
    benchmark::DoNotOptimize(sides);
  }
  state.counters["cells"] = static_cast<double>(block->active_cell_count);
}

void BM_Mesher(benchmark::State& state) {
  double bytes = 0.0;
  int32_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto block = masked_block();
    const double before = heap_in_use();
    state.ResumeTiming();
    block->mesher_2D_FV();
    state.PauseTiming();
    cells = block->active_cell_count;
    bytes = (heap_in_use() - before) / std::max(cells, 1);
    block.reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = cells;
  state.counters["bytes_per_cell"] = bytes;
}

constexpr int32_t cut_side = 1000;

// The 1000 x 1000 block of 1 m cells, its outer ring inactive, in the folder of its
// "cutcell.vec": the domain [1, 999]^2, then 2000 rectangles of 3 to 8 m by 3 to 8 m at random
// angles, one in each place of a 45 x 45 lattice of 22 m but the last 25.
std::unique_ptr<nolt::CUT_TEST_BLOCK> cut_cell_block(bool cut_cells) {
  static const std::string folder = [] {
    const std::string dir = nolt::bench::scratch_folder("fv2d_mesher").string() + "/cut/";
    std::filesystem::create_directories(dir);
    nolt::ZONES set;
    auto* zone = new nolt::ZONE;
    set.zones.add_zone_to_list(zone);
    zone->vectors.add_vector_to_list(nolt::new_rectangle_vector(1, 1, cut_side - 1, cut_side - 1));
    std::mt19937 random(55);
    std::uniform_real_distribution<double> size(3.0, 8.0), turn(0.0, M_PI), shift(-4.0, 4.0);
    for (int k = 0; k < 2000; ++k) {
      const double cx = 12.0 + 22.0 * (k % 45) + shift(random);
      const double cy = 12.0 + 22.0 * (k / 45) + shift(random);
      const double w = size(random) / 2, h = size(random) / 2, a = turn(random);
      const double c = std::cos(a), s = std::sin(a);
      auto* v = new nolt::VECTOR;
      // Clockwise: an obstacle.
      for (const auto& [u, t] : {std::pair{-w, -h}, {-w, h}, {w, h}, {w, -h}, {-w, -h}}) {
        v->add_point_to_vector(cx + c * u - s * t, cy + s * u + c * t);
      }
      v->closed = true;
      zone->vectors.add_vector_to_list(v);
    }
    set.write_zones_file(dir + "cutcell.vec");
    return dir;
  }();
  auto block = std::make_unique<nolt::CUT_TEST_BLOCK>();
  block->directory = folder;
  block->simulation_path = folder + "city";
  block->simulation_type = 6;
  block->impose_model_parameters();
  nolt::HEADER_NOLT_ARRAY h;
  h.nbx = h.nby = cut_side;
  h.dx = h.dy = 1.0;
  block->set_mesh_from_header(h);
  static const nolt::NOLT_INTEGER_2D mask = [] {
    nolt::NOLT_INTEGER_2D a;
    nolt::HEADER_NOLT_ARRAY g;
    g.nbx = g.nby = cut_side;
    g.dx = g.dy = 1.0;
    a.init_from_header_integer_2d(g);
    for (int32_t j = 1; j <= cut_side; ++j)
      for (int32_t i = 1; i <= cut_side; ++i)
        a.values(i, j) = i > 1 && j > 1 && i < cut_side && j < cut_side ? 1 : 0;
    return a;
  }();
  block->fill_nap_from_array(mask);
  block->minimum_conveyance_porosity = 0.1;
  block->impervious_treatment = 1.0;
  if (cut_cells) block->set_cutcell_options(1, 0);
  return block;
}

double seconds_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CutCellMesher(benchmark::State& state) {
  double fastest_cut = 1e300, fastest_plain = 1e300;
  int32_t cut = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto block = cut_cell_block(true);
    state.ResumeTiming();
    fastest_cut = std::min(fastest_cut, seconds_of([&] { block->mesher_2D_FV(); }));
    state.PauseTiming();
    cut = block->nb_cut_borders;
    block.reset();
    // The plain mesher on the same mask.
    auto plain = cut_cell_block(false);
    fastest_plain = std::min(fastest_plain, seconds_of([&] { plain->mesher_2D_FV(); }));
    plain.reset();
    state.ResumeTiming();
  }
  state.counters["cut_sides"] = cut;
  state.counters["ratio_to_plain_mesher"] = fastest_cut / fastest_plain;
}

BENCHMARK(BM_MaskPass)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_Mesher)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_CutCellMesher)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_mesher"));
}
