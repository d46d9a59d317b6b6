#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::code_array;
using test::node_at;

// An anisotropic grid of n x m cells of 1 m with the same tensor in every cell.
template <class Grid>
std::unique_ptr<Grid> aniso_grid(int32_t n, int32_t m, float kxx, float kyy, float kxy = 0.0f) {
  auto grid = std::make_unique<Grid>();
  const NOLT_REAL_2D mask = code_array(n, m, 1.0, [](int, int) { return 1; });
  grid->initialise_fast_marching(mask);
  NOLT_REAL_2D xx = mask;
  NOLT_REAL_2D yy = mask;
  NOLT_REAL_2D xy = mask;
  xx.values.fill(kxx);
  yy.values.fill(kyy);
  xy.values.fill(kxy);
  set_aniso_coefficient_arrays(*grid, xx, yy, &xy);
  grid->create_links();
  return grid;
}

TEST(FastMarchingAniso, KindsNodesAndBands) {
  auto a = aniso_grid<FAST_MARCHING_ANISO>(3, 3, 1.0f, 1.0f);
  EXPECT_EQ(a->narrow_bands.size(), 2);
  EXPECT_EQ(a->narrow_bands(2).growth_step, 100);
  EXPECT_NE(dynamic_cast<FMM_NODE_ANISO*>(node_at(*a, 1, 1)), nullptr);
  EXPECT_EQ(dynamic_cast<FMM_NODE_ANISO_V2*>(node_at(*a, 1, 1)), nullptr);
  EXPECT_EQ(node_at(*a, 1, 1)->int_values.size(), 2);
  auto v2 = aniso_grid<FAST_MARCHING_ANISO_V2>(3, 3, 1.0f, 1.0f);
  EXPECT_NE(dynamic_cast<FMM_NODE_ANISO_V2*>(node_at(*v2, 1, 1)), nullptr);
  auto plain = test::linked_grid(3, 3, 1.0, [](int, int) { return 1; });
  EXPECT_EQ(plain->narrow_bands.size(), 1);
  EXPECT_EQ(node_at(*plain, 1, 1)->int_values.size(), 1);
}

TEST(FastMarchingAniso, TensorsBelowTheFloorBecomeTheIdentity) {
  auto grid = aniso_grid<FAST_MARCHING_ANISO>(2, 2, 1e-11f, 5e-11f, 0.3f);
  auto* node = dynamic_cast<FMM_NODE_ANISO*>(node_at(*grid, 1, 1));
  EXPECT_EQ(node->tensor_xx, 1.0);
  EXPECT_EQ(node->tensor_yy, 1.0);
  EXPECT_EQ(node->tensor_xy, 0.0);
  auto kept = aniso_grid<FAST_MARCHING_ANISO>(2, 2, 4.0f, 1e-11f, 0.5f);
  auto* k = dynamic_cast<FMM_NODE_ANISO*>(node_at(*kept, 2, 2));
  EXPECT_EQ(k->tensor_xx, 4.0);
  EXPECT_EQ(k->tensor_yy, 0.0);
  EXPECT_EQ(k->tensor_xy, 0.5);
  EXPECT_EQ(k->tensor_yx, 0.5);
}

TEST(FastMarchingAniso, PlaneFrontsTravelAtTheTensorsSpeeds) {
  // Kxx = 4: lengths along x count half; a seed column at i = 5 gives |x - x5| / 2, and a seed
  // row at j = 3 gives |y - y3| along y (Kyy = 1).
  for (int32_t v2 = 0; v2 <= 1; ++v2) {
    std::unique_ptr<FAST_MARCHING_ANISO> grid;
    if (v2 == 1) {
      grid = aniso_grid<FAST_MARCHING_ANISO_V2>(12, 6, 4.0f, 1.0f);
    } else {
      grid = aniso_grid<FAST_MARCHING_ANISO>(12, 6, 4.0f, 1.0f);
    }
    FAST_MARCHING& g = *grid;
    Array2<double> column(2, 6);
    for (int32_t j = 1; j <= 6; ++j) {
      column(1, j) = 4.5;
      column(2, j) = j - 0.5;
    }
    g.set_fmm_seeds_from_points(column);
    g.run_fast_marching();
    for (int32_t i = 1; i <= 12; ++i) {
      const double expected = i == 5 ? -0.001 : std::abs(i - 5) / 2.0 - 0.001;
      EXPECT_TRUE(test::close(node_at(g, i, 4)->values(1), expected, 1e-12, 0)) << v2 << " " << i;
    }
    Array2<double> row(2, 12);
    for (int32_t i = 1; i <= 12; ++i) {
      row(1, i) = i - 0.5;
      row(2, i) = 2.5;
    }
    g.set_fmm_seeds_from_points(row);
    g.run_fast_marching_two_bands();
    for (int32_t j = 1; j <= 6; ++j) {
      const double expected = std::abs(j - 3) - 0.001;
      EXPECT_TRUE(test::close(node_at(g, 7, j)->values(1), expected, 1e-12, 0)) << v2 << " " << j;
    }
  }
}

TEST(FastMarchingAniso, FullTensorWithoutDiagonalOnTheTriggerAxisGivesNoValue) {
  // Kxx = 0, Kyy = 2: reached along x the V2 node has no value and is not inserted.
  auto grid = aniso_grid<FAST_MARCHING_ANISO_V2>(3, 1, 0.0f, 2.0f);
  FAST_MARCHING& g = *grid;
  g.restart_fast_marching(*node_at(g, 1, 1));
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 2, 1)->values(1), -99999.0);
  EXPECT_FALSE(node_at(g, 2, 1)->in_band);
}

TEST(FastMarchingAniso, TwoNeighbourSolveOfTheFullTensor) {
  // Identity, equal sides: the diagonal update (2 t^2 - 4 t0 t + 2 t0^2 - 1 = 0).
  EXPECT_TRUE(test::close(solve_aniso_two_neighbours(1, 1, 0, 1, 1, 3, 3), 3 + std::sqrt(0.5), 0, 1e-15));
  // Sides a step apart: one-sided from the smaller.
  EXPECT_EQ(solve_aniso_two_neighbours(1, 1, 0, 1, 1, 5, 2), 3.0);
  EXPECT_EQ(solve_aniso_two_neighbours(1, 1, 0, 1, 1, 2, 5), 3.0);
  // o = a + b + 2g = 0: no value.
  EXPECT_EQ(solve_aniso_two_neighbours(1, 1, -1, 1, 1, 3, 3.5), -99999.0);
}

// The node at the centre of a 3 x 3 grid reached from its west neighbour Q, with its north
// neighbour R accepted too: the value through the segment QR is the least of
// l T(Q) + (1 - l) T(R) + |l e1 + (1 - l) e2|/F over l in [0, 1], with e1 = (1, 0),
// e2 = (0, -1) and the length of the node's tensor; on a tensor with one diagonal term, the
// step from the neighbour offset along the axis that term keeps.
TEST(FastMarchingAniso, SegmentUpdateTakesTheLeastValueAlongTheSegment) {
  struct CASE {
    double a, b, f, tq, tr;
  };
  const std::vector<CASE> cases{
      {1, 1, 1, 0, 0},      {4, 1, 1, 0, 0.3},  {1, 9, 2, 0.2, 0},
      {2, 0.5, 1, 0, 1.5},  {0.25, 3, 0.5, 1, 1.2}, {1, 1, 1, 2, 0},
      {5, 0, 1, 0.5, 0.1},  {0, 5, 2, 0.5, 0.1},
  };
  // T(Q) - T(R) = 2 exceeds what the segment allows: the stationarity condition has no real
  // root (ka = -4, kb = 4, kc = -3), its discriminant is taken as 0 and both points fall at
  // l = 1/2, so the segment gives 1 + sqrt(1/2) (the step from R alone, 1, is R's own update).
  const double no_stationary_point = 1.0 + std::sqrt(0.5);
  for (const CASE& c : cases) {
    auto grid = aniso_grid<FAST_MARCHING_ANISO>(3, 3, 1.0f, 1.0f);
    for (int32_t j = 1; j <= 3; ++j)
      for (int32_t i = 1; i <= 3; ++i) node_at(*grid, i, j)->pending = true;
    auto* p = dynamic_cast<FMM_NODE_ANISO*>(node_at(*grid, 2, 2));
    FMM_NODE& q = *node_at(*grid, 1, 2);
    FMM_NODE& r = *node_at(*grid, 2, 3);
    p->tensor_xx = c.a;
    p->tensor_yy = c.b;
    p->values(2) = c.f;
    q.pending = r.pending = false;
    q.values(1) = c.tq;
    r.values(1) = c.tr;
    double expected = 0.0;
    if (c.tq - c.tr == 2.0) {
      expected = no_stationary_point;
    } else if (c.a == 0.0 || c.b == 0.0) {
      // One diagonal term: the step with an offset along it, from Q along x (no y term) or
      // from R along y (no x term, where the step from Q has no length).
      expected = c.a != 0.0 ? c.tq + std::sqrt(1.0 / c.a) / c.f : c.tr + std::sqrt(1.0 / c.b) / c.f;
    } else {
      expected = 1e300;
      for (int32_t k = 0; k <= 200000; ++k) {
        const double l = k / 200000.0;
        const double len = std::sqrt(l * l / c.a + (1 - l) * (1 - l) / c.b);
        expected = std::min(expected, l * c.tq + (1 - l) * c.tr + len / c.f);
      }
    }
    const double t = p->solve_local_eikonal_aniso(true, 1.0, 1.0, q, 1, 1.0, 0.0);
    EXPECT_TRUE(test::close(t, expected, 1e-8, 1e-9))
        << c.a << " " << c.b << " " << c.f << " " << c.tq << " " << c.tr << ": " << t << " vs "
        << expected;
  }
}

TEST(FastMarchingAniso, SecondBandCorrectsAcceptedNodesAndSkipsEqualValues) {
  auto grid = aniso_grid<FAST_MARCHING_ANISO>(4, 1, 1.0f, 1.0f);
  FAST_MARCHING& g = *grid;
  // An accepted node at 10 next to one of 0: the push lowers it to 1 and puts it in band 2.
  for (int32_t i = 1; i <= 4; ++i) node_at(g, i, 1)->pending = true;
  FMM_NODE* a = node_at(g, 1, 1);
  FMM_NODE* b = node_at(g, 2, 1);
  a->values(1) = 0.0;
  a->pending = false;
  b->values(1) = 10.0;
  b->pending = false;
  a->push_neighbours_to_second_band();
  EXPECT_EQ(g.narrow_bands(2).count, 1);
  EXPECT_EQ(b->values(1), 1.0);
  a->push_neighbours_to_second_band();  // equal value: not again
  EXPECT_EQ(g.narrow_bands(2).count, 1);
  // The two-band march empties both bands; node 3 takes the smaller of its two routes.
  FMM_NODE* d = node_at(g, 4, 1);
  d->values(1) = 0.5;
  g.insert_narrow_band_node(*d, 1);
  d->in_band = true;
  g.run_fast_marching_two_bands();
  EXPECT_EQ(node_at(g, 3, 1)->values(1), 1.5);  // from d (0.5 + 1) rather than b (1 + 1)
  EXPECT_EQ(g.narrow_bands(1).count, 0);
  EXPECT_EQ(g.narrow_bands(2).count, 0);
}

TEST(FastMarchingAniso, SecondBandComparesTheValuesTheNodesHoldNow) {
  // A node corrected while an earlier entry of it waits in band 2: both entries weigh with its
  // new value, so the second one stays below the first and the top stays where it was.
  auto grid = aniso_grid<FAST_MARCHING_ANISO>(3, 1, 1.0f, 1.0f);
  FAST_MARCHING& g = *grid;
  FMM_NODE* a = node_at(g, 1, 1);
  FMM_NODE* b = node_at(g, 2, 1);
  FMM_NODE* c = node_at(g, 3, 1);
  a->values(1) = 5.0;
  b->values(1) = 3.0;
  c->values(1) = 4.0;
  for (FMM_NODE* n : {a, b, c}) g.insert_narrow_band_node(*n, 2);
  a->values(1) = 1.0;
  g.insert_narrow_band_node(*a, 2);
  ASSERT_EQ(g.narrow_bands(2).count, 4);
  EXPECT_EQ(g.narrow_bands(2)(1), b);
  EXPECT_EQ(a->int_values(2), 4);
  std::vector<FMM_NODE*> taken;
  while (g.narrow_bands(2).count > 0) {
    taken.push_back(g.narrow_bands(2)(1));
    g.remove_narrow_band_top(2);
  }
  EXPECT_EQ(taken, (std::vector<FMM_NODE*>{b, a, a, c}));
}

TEST(FastMarchingAniso, FirstBandComparesTheValuesTheNodesHoldNow) {
  // On the anisotropic grids the push of a corrected value also lowers a seed that still waits
  // in band 1: the band then weighs that entry with the seed's new value, as band 2 does.
  auto grid = aniso_grid<FAST_MARCHING_ANISO>(3, 1, 1.0f, 1.0f);
  FAST_MARCHING& g = *grid;
  FMM_NODE* a = node_at(g, 1, 1);
  FMM_NODE* b = node_at(g, 2, 1);
  FMM_NODE* c = node_at(g, 3, 1);
  a->values(1) = 1.0;
  b->values(1) = 2.0;
  c->values(1) = 3.0;
  for (FMM_NODE* n : {a, b, c}) g.insert_narrow_band_node(*n, 1);
  c->values(1) = 1.5;
  std::vector<FMM_NODE*> taken;
  while (g.narrow_bands(1).count > 0) {
    taken.push_back(g.narrow_bands(1)(1));
    g.remove_narrow_band_top(1);
  }
  EXPECT_EQ(taken, (std::vector<FMM_NODE*>{a, c, b}));
  // The same seen through a restoration and an insertion.
  a->values(1) = 1.0;
  b->values(1) = 2.0;
  c->values(1) = 3.0;
  for (FMM_NODE* n : {a, b}) g.insert_narrow_band_node(*n, 1);
  b->values(1) = 0.5;
  g.insert_narrow_band_node(*c, 1);  // 3 stays below its parent a (1), whose key is unchanged
  g.restore_narrow_band_at(1, 1);    // a (1) goes below its child b (0.5)
  EXPECT_EQ(g.narrow_bands(1)(1), b);
  EXPECT_EQ(b->int_values(1), 1);
}

TEST(FastMarchingAniso, CoefficientsFromVelocity) {
  auto grid = std::make_unique<FAST_MARCHING_ANISO>();
  NOLT_REAL_2D u = code_array(4, 1, 1.0, [](int i, int) { return std::array<int, 4>{3, 0, 0, 2}[i - 1]; });
  NOLT_REAL_2D v = code_array(4, 1, 1.0, [](int i, int) { return std::array<int, 4>{4, 0, 5, 0}[i - 1]; });
  NOLT_REAL_2D h = code_array(4, 1, 1.0, [](int, int) { return 2; });
  set_aniso_coefficients_from_velocity(*grid, u, v, &h);
  const double g = 9.81 * 2;
  EXPECT_TRUE(test::close(grid->Kxx.values(1, 1), 9 + g * 16 / 25, 0, 1e-6));
  EXPECT_TRUE(test::close(grid->Kyy.values(1, 1), 16 + g * 9 / 25, 0, 1e-6));
  const double t = 4.0 / 3.0;
  EXPECT_TRUE(test::close(grid->Kxy.values(1, 1), 0.5 * (25 - g) * 2 * t / (1 + t * t), 0, 1e-6));
  EXPECT_TRUE(test::close(grid->Kxx.values(2, 1), g, 0, 1e-6));  // still water
  EXPECT_TRUE(test::close(grid->Kyy.values(2, 1), g, 0, 1e-6));
  EXPECT_TRUE(test::close(grid->Kxx.values(3, 1), g, 0, 1e-6));  // U = 0: the limit
  EXPECT_EQ(grid->Kyy.values(3, 1), 25.0f);
  EXPECT_EQ(grid->Kxx.values(4, 1), 4.0f);  // V = 0
  EXPECT_TRUE(test::close(grid->Kyy.values(4, 1), g, 0, 1e-6));
  EXPECT_EQ(grid->Kxy.values(3, 1), 0.0f);
  // Without depth, still water gets 1.
  set_aniso_coefficients_from_velocity(*grid, u, v);
  EXPECT_EQ(grid->Kxx.values(2, 1), 1.0f);
  EXPECT_EQ(grid->Kxy.values(2, 1), 0.0f);
  // A velocity or depth array short of u's cells stops, naming the shapes; the tensor stays.
  const NOLT_REAL_2D short_row = code_array(3, 1, 1.0, [](int, int) { return 1; });
  const NOLT_REAL_2D short_column = code_array(4, 0, 1.0, [](int, int) { return 1; });
  struct CASE {
    const NOLT_REAL_2D* v;
    const NOLT_REAL_2D* h;
    std::string shapes;
  };
  for (const CASE& c : {CASE{&short_row, nullptr, "the velocity v 3 x 1"},
                        CASE{&v, &short_row, "the depth 3 x 1"},
                        CASE{&short_column, &h, "the velocity v 4 x 0"}}) {
    try {
      set_aniso_coefficients_from_velocity(*grid, u, *c.v, c.h);
      ADD_FAILURE() << "no stop for " << c.shapes;
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find(c.shapes), std::string::npos) << e.what();
    }
    EXPECT_EQ(grid->Kxx.values(2, 1), 1.0f);
  }
}

}  // namespace
}  // namespace nolt
