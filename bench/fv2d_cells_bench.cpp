// One Runge-Kutta stage of pure-water cells and borders on a block of 1000 x 1000 cells
// (state choice and fluxes of every border, friction, rates, update and accumulation of every
// cell, through the operation tables), against a plain triad-like kernel over the same arrays
// (the estimation of every unknown from its previous value and a rate, the mass flux of every
// border from its normal state), which only streams the memory the stage touches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_support.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {
namespace {

class BenchBlock : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

constexpr int32_t side = 1000;

// Cells (i, j) in row order; x borders (i - 1/2, j) numbered first, then y borders. Borders at
// the edge are walls whose both sides are the edge cell.
struct Grid {
  Grid() {
    b.node_model = 21;
    b.state_count = 4;
    b.aux_count = 3;
    b.residual_count = 3;
    b.node_work_count = 6;
    b.flux_count = 6;
    b.border_value_count = 1;
    b.reconstruction = 1;
    b.friction_law = 3;
    b.dx = b.dy = 1.0;
    b.time_step = 0.01;
    b.rk_coefficients.allocate(1);
    b.rk_coefficients(1) = 1.0;
    b.rk_stage = 1;
    const int32_t cells = side * side;
    const int32_t x_borders = (side + 1) * side;
    const int32_t borders = x_borders + side * (side + 1);
    b.reserve_block_storage(cells, borders);
    b.storage.reserve_objects<NODE_2D_PURE_WATER>(cells);
    b.storage.reserve_objects<BORDER_PURE_WATER>(borders);
    b.storage.reserve_objects<BORDER_IMPERVIOUS_INNER_BC_PURE_WATER>(4 * side);
    auto cell = [&](int32_t i, int32_t j) { return b.block_nodes(j * side + i + 1); };
    for (int32_t n = 1; n <= cells; ++n) {
      NODE_2D_PURE_WATER* c = create_block_node(b, n);
      c->allocate_node_unknowns_2d_fv();
      c->allocate_node_work_arrays_2d_fv();
      c->set_area(1.0);
      const int32_t i = (n - 1) % side, j = (n - 1) / side;
      c->values().previous(1) = 0.01 * std::sin(0.1 * i) * std::cos(0.07 * j);
      c->values().previous(2) = 1.0 + 0.1 * std::sin(0.05 * (i + j));
      c->values().previous(3) = 0.2;
      c->values().previous(4) = 0.1;
      for (int32_t k = 1; k <= 4; ++k) c->values().estimation(k) = c->values().previous(k);
      c->coefficients()(1) = 0.03;
      cells_list.push_back(c);
    }
    int32_t number = 0;
    auto make = [&](NODE_2D_PURE_WATER* first, NODE_2D_PURE_WATER* second, char direction) {
      const bool wall = first == second;
      auto* e = static_cast<BORDER_PURE_WATER*>(create_block_border(b, wall ? 4 : 1, ++number));
      e->init_border_fv_2d(direction, b, number);
      e->set_first_node(first);  // the cells as given (walls take the edge cell twice)
      e->set_second_node(second);
      e->link_border_to_node_unknowns(false, false);
      e->set_border_orientation_pointers();
      borders_list.push_back(e);
      return e;
    };
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i <= side; ++i) {
        NODE_2D_PURE_WATER* l = cell(i == 0 ? 0 : i - 1, j);
        NODE_2D_PURE_WATER* r = cell(i == side ? side - 1 : i, j);
        BORDER_PURE_WATER* e = make(i == 0 ? r : l, r == l ? l : r, 'x');
        if (i > 0) l->set_right_border(e);
        if (i < side) r->set_left_border(e);
        if (i == 0) r->set_left_border(e);
      }
    for (int32_t j = 0; j <= side; ++j)
      for (int32_t i = 0; i < side; ++i) {
        NODE_2D_PURE_WATER* d = cell(i, j == 0 ? 0 : j - 1);
        NODE_2D_PURE_WATER* u = cell(i, j == side ? side - 1 : j);
        BORDER_PURE_WATER* e = make(j == 0 ? u : d, u == d ? d : u, 'y');
        if (j > 0) d->set_up_border(e);
        if (j < side) u->set_down_border(e);
        if (j == 0) u->set_down_border(e);
      }
  }
  BenchBlock b;
  std::vector<NODE_2D_PURE_WATER*> cells_list;
  std::vector<BORDER_PURE_WATER*> borders_list;
};

Grid& grid() {
  static Grid g;
  return g;
}

void BM_PureWaterStage(benchmark::State& state) {
  Grid& g = grid();
  for (auto _ : state) {
    for (BORDER_PURE_WATER* e : g.borders_list) {
      e->compute_border_flux_by_code(4, 1);
      e->reconstruct_border_by_code(4);
    }
    for (NODE_2D_PURE_WATER* c : g.cells_list) {
      c->compute_node_friction_pure_water(1);
      c->compute_node_residual_pure_water(1);
      c->update_node_unknowns_pure_water(1);
      c->accumulate_rk_stage_by_code(1);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.cells_list.size()));
}

// The same arrays streamed by a triad: estimation = previous + dt x next for every unknown,
// flux 1 = normal value x length for every border.
void BM_TriadOverTheSameArrays(benchmark::State& state) {
  Grid& g = grid();
  // The levels are arrays one after another: next, previous, estimation.
  const double* next = g.b.storage.unknown_data();
  const double* previous = next + g.b.storage.unknown_level_stride();
  double* estimation = g.b.storage.unknown_data() + 2 * int64_t{g.b.storage.unknown_level_stride()};
  const int64_t unknowns = int64_t{4} * static_cast<int64_t>(g.cells_list.size());
  const double dt = g.b.time_step;
  for (auto _ : state) {
    for (int64_t t = 0; t < unknowns; ++t) estimation[t] = previous[t] + dt * next[t];
    for (BORDER_PURE_WATER* e : g.borders_list) e->flux_values()(1) = e->normal_state()->value * 1.0;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.cells_list.size()));
}

BENCHMARK(BM_PureWaterStage)->Apply(bench::real_time_with_fastest);
BENCHMARK(BM_TriadOverTheSameArrays)->Apply(bench::real_time_with_fastest);

}  // namespace
}  // namespace nolt

int main(int argc, char** argv) { return nolt::bench::run_benchmarks(argc, argv); }
