// Meshing a 2000 x 2000 block mask (a disc of active cells with holes, its outer ring
// inactive), against a plain pass over the same mask bytes in the same run. The mesher's
// counter "bytes_per_cell" is the heap that the meshed block holds per active cell (cells,
// borders, their values and the node-number grid), measured with the allocator's own count.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"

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

BENCHMARK(BM_MaskPass)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_Mesher)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_mesher"));
}
