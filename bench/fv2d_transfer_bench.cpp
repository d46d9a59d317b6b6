// Transferring a 4000 x 4000 topography (cells of 1 m) onto a block of 1000 x 1000 cells of
// 4 m by each aggregation method, against a plain pass over the same array in the same run.
// The counter "ns_per_cell" is the time per block cell.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "core/console/console.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"

namespace {

constexpr int32_t fine = 4000;
constexpr int32_t coarse = 1000;

class BENCH_BLOCK : public nolt::MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

nolt::HEADER_NOLT_ARRAY fine_grid() {
  nolt::HEADER_NOLT_ARRAY h;
  h.nbx = h.nby = fine;
  h.dx = h.dy = 1.0;
  return h;
}

// A wavy topography with a wet channel along x; its depth grid and topography files are
// written once beside the block.
const nolt::NOLT_REAL_2D& topography() {
  static const nolt::NOLT_REAL_2D a = [] {
    nolt::NOLT_REAL_2D t;
    t.init_from_header_real_2d(fine_grid());
    for (int32_t j = 1; j <= fine; ++j)
      for (int32_t i = 1; i <= fine; ++i)
        t.values(i, j) = static_cast<float>((i * 7 + j * 13) % 101) * 0.01f;
    return t;
  }();
  return a;
}

std::string block_path() {
  static const std::string path = [] {
    const std::string p = nolt::bench::scratch_folder("fv2d_transfer").string() + "/block";
    nolt::NOLT_REAL_2D t = topography();
    t.write_array_within_size(p + ".top");
    nolt::NOLT_REAL_2D h;
    h.init_from_header_real_2d(fine_grid());
    for (int32_t j = 1; j <= fine; ++j)
      for (int32_t i = 1; i <= fine; ++i) h.values(i, j) = (j % 400) < 100 ? 1.0f : 0.0f;
    h.write_array_within_size(p + ".hbin");
    return p;
  }();
  return path;
}

std::unique_ptr<BENCH_BLOCK> block_of_cells() {
  auto b = std::make_unique<BENCH_BLOCK>();
  b->simulation_path = block_path();
  nolt::HEADER_NOLT_ARRAY h;
  h.nbx = h.nby = coarse;
  h.dx = h.dy = 4.0;
  b->set_mesh_from_header(h);
  b->node_model = 21;
  b->state_count = 4;
  b->aux_count = 4;
  b->reserve_block_storage(coarse * coarse, 0);
  nolt::CELL_NUMBERS numbers(b->node_numbers, *b);
  int32_t n = 0;
  for (int32_t i = 1; i <= coarse; ++i) {
    for (int32_t j = 1; j <= coarse; ++j) {
      nolt::NODE_2D_PURE_WATER* c = nolt::create_block_node(*b, ++n);
      c->allocate_node_unknowns_2d_fv();
      c->i = i;
      c->j = j;
      numbers.set(i, j, n);
    }
  }
  b->node_count = n;
  b->aggregation_filter = 1;
  b->aggregation_threshold_1 = 0.5;
  return b;
}

void BM_PlainPass(benchmark::State& state) {
  const nolt::NOLT_REAL_2D& a = topography();
  for (auto _ : state) {
    // The reference: one pass over the fine values.
    const float* v = a.values.data();
    double sum = 0.0;
    for (int64_t k = 0; k < int64_t(fine) * fine; ++k) sum += v[k];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_cell"] =
      benchmark::Counter(double(coarse) * coarse, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_Transfer(benchmark::State& state) {
  auto b = block_of_cells();
  b->aggregation_method = static_cast<int32_t>(state.range(0));
  const nolt::NOLT_REAL_2D& a = topography();
  nolt::ConsoleCapture quiet;
  for (auto _ : state) b->put_array_values_into_nodes(a, 1, 1);
  state.counters["ns_per_cell"] =
      benchmark::Counter(double(coarse) * coarse, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transfer)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(2);
int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_transfer"));
}
