// The computed domain of a 1000 x 1000 pure-water block while a circular wet front (about
// 2500 cells wide) moves out and back one cell per step: the update of the lists after each
// step against a rebuild of the lists from scratch on the same states, in the same run.
// The update is meant to cost in proportion to the front, the rebuild to the mesh. The update
// runs twice: on depths changed outside a step (it tests every wet cell) and with the marks a
// step's final pass leaves (it tests the marked cells only), the latter against a plain loop
// over the front's cells (the ring that changed and the strip).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "bench_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace {

constexpr int32_t side = 1000;
constexpr int32_t inner_radius = 400;  // the front moves between these radii (cells)
constexpr int32_t outer_radius = 420;

// The block, its cells grouped by whole distance from the centre, and the front's radius.
struct MOVING_FRONT {
  std::unique_ptr<nolt::BLOCKS_2D_FV_PW> block;
  std::vector<std::vector<nolt::NODE_2D_PURE_WATER*>> rings;
  int32_t radius = inner_radius;
  int32_t direction = 1;
  int64_t changed = 0;  // cells that changed state at the last move

  // One step: the ring just outside the front gets wet, or the one just inside dries.
  void move() {
    if (radius + direction > outer_radius || radius + direction < inner_radius)
      direction = -direction;
    const int32_t ring = direction > 0 ? radius : radius - 1;
    for (nolt::NODE_2D_PURE_WATER* c : rings[ring])
      c->values().previous(nolt::unknown_depth) = direction > 0 ? 1.0 : 0.0;
    changed = static_cast<int64_t>(rings[ring].size());
    radius += direction;
  }
};

MOVING_FRONT& front() {
  static MOVING_FRONT f = [] {
    MOVING_FRONT m;
    m.block = std::make_unique<nolt::BLOCKS_2D_FV_PW>();
    nolt::BLOCKS_2D_FV_PW& b = *m.block;
    b.directory = nolt::bench::scratch_folder("fv2d_domain").string() + "/";
    b.simulation_path = b.directory + "square";
    b.simulation_type = 6;
    b.model_code = 6;
    b.impose_model_parameters();
    b.reconstruction = 1;
    nolt::HEADER_NOLT_ARRAY h;
    h.nbx = side;
    h.nby = side;
    h.dx = h.dy = 1.0;
    nolt::NOLT_INTEGER_2D mask;
    mask.init_from_header_integer_2d(h);
    for (int32_t j = 1; j <= side; ++j)
      for (int32_t i = 1; i <= side; ++i)
        mask.values(i, j) = (i > 1 && i < side && j > 1 && j < side) ? 1 : 0;
    b.set_mesh_from_header(h);
    b.fill_nap_from_array(mask);
    b.mesher_2D_FV();
    m.rings.resize(side);
    const double c = 0.5 * side;
    for (int32_t k = 1; k <= b.active_cell_count; ++k) {
      nolt::NODE_2D_PURE_WATER& n = *b.block_nodes(k);
      const double r = std::hypot(n.i - 0.5 - c, n.j - 0.5 - c);
      n.values().previous(nolt::unknown_bed) = 0.0;
      n.values().previous(nolt::unknown_depth) = r < inner_radius ? 1.0 : 0.0;
      m.rings[static_cast<size_t>(r)].push_back(&n);
    }
    return m;
  }();
  return f;
}

void BM_RebuildComputedDomain(benchmark::State& state) {
  MOVING_FRONT& f = front();
  for (auto _ : state) {
    state.PauseTiming();
    f.move();
    state.ResumeTiming();
    f.block->find_computed_nodes_and_borders();
  }
  state.counters["computed_cells"] = f.block->computed_nodes.count;
  state.counters["computed_borders"] = f.block->computed_borders.count;
  state.counters["changed_cells"] = static_cast<double>(f.changed);
}

void BM_UpdateComputedDomain(benchmark::State& state) {
  MOVING_FRONT& f = front();
  f.block->find_computed_nodes_and_borders();
  for (auto _ : state) {
    state.PauseTiming();
    f.move();
    state.ResumeTiming();
    f.block->update_computed_domain();
  }
  state.counters["computed_cells"] = f.block->computed_nodes.count;
  state.counters["computed_borders"] = f.block->computed_borders.count;
  state.counters["changed_cells"] = static_cast<double>(f.changed);
}

// The marks a step's final pass leaves: the computed cells dry at their previous level.
void mark_dry_cells(nolt::BLOCKS_2D_FV_PW& b) {
  nolt::DRYING_MARKS& marks = b.drying_marks;
  marks.open(1);
  for (int32_t p = 1; p <= b.computed_nodes.count; ++p)
    if (static_cast<nolt::NODE_2D_PURE_WATER&>(b.computed_nodes.at(p))
            .is_node_dry(nolt::level_previous))
      marks.record(0, p);
  marks.close(b.computed_nodes.count);
}

// The update as it runs after a step, with the marks of the cells the step left dry.
void BM_UpdateComputedDomainAfterStep(benchmark::State& state) {
  MOVING_FRONT& f = front();
  f.block->find_computed_nodes_and_borders();
  for (auto _ : state) {
    state.PauseTiming();
    f.move();
    mark_dry_cells(*f.block);
    state.ResumeTiming();
    f.block->update_computed_domain();
  }
  nolt::BLOCKS_2D_FV_PW& b = *f.block;
  const int32_t strip = b.end_strip_nodes - b.nb_wet_nodes;
  const int32_t front_borders = b.computed_borders.count - b.nb_internal_borders;
  state.counters["computed_cells"] = b.computed_nodes.count;
  state.counters["computed_borders"] = b.computed_borders.count;
  state.counters["changed_cells"] = static_cast<double>(f.changed);
  state.counters["front_cells"] = static_cast<double>(f.changed + strip);
  state.counters["front_borders"] = front_borders;
  state.counters["ns_per_front_cell"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * (f.changed + strip) * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: a plain loop over the front's cells (the ring that changed and the strip),
// reading each cell's depth and the status of its four borders.
void BM_FrontCellsLoop(benchmark::State& state) {
  MOVING_FRONT& f = front();
  nolt::BLOCKS_2D_FV_PW& b = *f.block;
  b.find_computed_nodes_and_borders();
  auto visit = [](nolt::NODE_2D_PURE_WATER& c) {
    double s = c.values().previous(nolt::unknown_depth);
    for (nolt::BORDER_FV_2D* e : {c.left_border(), c.right_border(), c.down_border(), c.up_border()})
      if (e != nullptr) s += nolt::border_values(*e).status;
    return s;
  };
  int64_t cells = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.move();
    const int32_t ring = f.direction > 0 ? f.radius - 1 : f.radius;
    state.ResumeTiming();
    double sum = 0.0;
    for (nolt::NODE_2D_PURE_WATER* c : f.rings[ring]) sum += visit(*c);
    for (int32_t p = b.nb_wet_nodes + 1; p <= b.end_strip_nodes; ++p)
      sum += visit(static_cast<nolt::NODE_2D_PURE_WATER&>(b.computed_nodes.at(p)));
    benchmark::DoNotOptimize(sum);
    cells = static_cast<int64_t>(f.rings[ring].size()) + b.end_strip_nodes - b.nb_wet_nodes;
  }
  state.counters["front_cells"] = static_cast<double>(cells);
  state.counters["ns_per_front_cell"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * cells * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RebuildComputedDomain)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_UpdateComputedDomain)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_UpdateComputedDomainAfterStep)->Apply(nolt::bench::real_time_with_fastest);
BENCHMARK(BM_FrontCellsLoop)->Apply(nolt::bench::real_time_with_fastest);

}  // namespace

int main(int argc, char** argv) {
  return nolt::bench::run_benchmarks(argc, argv, &nolt::bench::scratch_folder("fv2d_domain"));
}
