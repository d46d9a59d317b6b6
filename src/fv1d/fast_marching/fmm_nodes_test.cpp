#include "fv1d/fast_marching/fmm_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::linked_grid;
using test::node_at;

// A 5 x 5 grid of cells dx x dy, all active, every node accepted-far as the seedings leave it.
std::unique_ptr<FAST_MARCHING> five_by_five(double dx = 1.0, double dy = 1.0,
                                            std::optional<bool> ext = std::nullopt,
                                            std::optional<bool> thr = std::nullopt) {
  auto grid = std::make_unique<FAST_MARCHING>();
  NOLT_REAL_2D a = test::code_array(5, 5, dx, [](int, int) { return 1; });
  a.dy = dy;
  grid->initialise_fast_marching(a, ext, thr);
  grid->create_links();
  for (int32_t p = 1; p <= grid->nb_nodes; ++p) grid->nodes_by_code(1)(p)->pending = true;
  return grid;
}

void accept(FMM_NODE* node, double value) {
  node->values(1) = value;
  node->pending = false;
}

TEST(FmmNode, FirstOrderUpdateFromOneTwoAndFourNeighbours) {
  auto grid = five_by_five(2.0, 0.5);
  FAST_MARCHING& g = *grid;
  FMM_NODE* p = node_at(g, 3, 3);
  accept(node_at(g, 2, 3), 3.0);
  // One accepted neighbour: |T0| + sqrt(dx dy), with the node's sign.
  EXPECT_TRUE(test::close(p->solve_local_eikonal(std::nullopt, 2.0, 0.5), 4.0, 0, 1e-15));
  p->positive_side = false;
  EXPECT_TRUE(test::close(p->solve_local_eikonal(true, 2.0, 0.5), -4.0, 0, 1e-15));
  p->positive_side = true;
  // Two on one axis: one neighbour per axis takes the smaller; otherwise both count.
  accept(node_at(g, 4, 3), -2.5);
  EXPECT_TRUE(test::close(p->solve_local_eikonal(true, 2.0, 0.5), 3.5, 0, 1e-15));
  // n = 2, s1 = 5.5, s2 = 15.25, q = 15.25 - 1: t = (sqrt(121 - 114) + 11) / 4.
  EXPECT_TRUE(test::close(p->solve_local_eikonal(false, 2.0, 0.5), (std::sqrt(7.0) + 11.0) / 4.0,
                          0, 1e-15));
  // Far apart in value: the discriminant's magnitude still gives a number.
  auto far = five_by_five();
  FMM_NODE* q = node_at(*far, 3, 3);
  accept(node_at(*far, 2, 3), 0.0);
  accept(node_at(*far, 3, 2), 10.0);
  // s1 = 10, s2 = 100, q = 99, h = -20: (sqrt(|400 - 792|) + 20) / 4.
  EXPECT_TRUE(test::close(q->solve_local_eikonal(true, 1.0, 1.0), (std::sqrt(392.0) + 20.0) / 4.0,
                          0, 1e-15));
  // No accepted neighbour: 0.
  auto none = five_by_five();
  EXPECT_EQ(node_at(*none, 3, 3)->solve_local_eikonal(true, 1.0, 1.0), 0.0);
}

TEST(FmmNode, SecondOrderUpdateUsesTheNodeBeyond) {
  auto grid = five_by_five();
  FAST_MARCHING& g = *grid;
  FMM_NODE* p = node_at(g, 3, 3);
  // A plane front along x: T = x. With 1 and 2 to the west, the second-order value is 3 exactly.
  accept(node_at(g, 2, 3), 1.0);
  accept(node_at(g, 1, 3), 0.0);
  // qa = 2.25, qb = -1.5 (4 - 0), qc = 16 / 4 - 1: the larger root of 2.25 t^2 - 6 t + 3.
  const double expected = (6.0 + std::sqrt(36.0 - 27.0)) / 4.5;
  EXPECT_TRUE(test::close(p->solve_local_eikonal_second_order(true, 1.0, 1.0), expected, 0, 1e-15));
  EXPECT_TRUE(test::close(expected, 2.0, 0, 1e-15));
  // Equal magnitudes west and east: the west one is taken (its beyond node is accepted).
  accept(node_at(g, 4, 3), -1.0);
  EXPECT_TRUE(test::close(p->solve_local_eikonal_second_order(true, 1.0, 1.0), 2.0, 0, 1e-15));
  // The node beyond larger than the neighbour: first-order terms.
  node_at(g, 1, 3)->values(1) = 5.0;
  node_at(g, 5, 3)->pending = true;
  EXPECT_TRUE(test::close(p->solve_local_eikonal_second_order(true, 1.0, 1.0), 2.0, 0, 1e-15));
}

TEST(FmmNode, LevelCrossingsAndTheFirstDistance) {
  struct Case {
    const char* name;
    std::vector<double> level;  // value 3 of the 5 x 5 cells, row by row from j = 1
    double expected;            // value 1 of node (3, 3) after the two steps
  };
  const auto field = [](double (*f)(int, int)) {
    std::vector<double> v;
    for (int j = 1; j <= 5; ++j) {
      for (int i = 1; i <= 5; ++i) v.push_back(f(i, j));
    }
    return v;
  };
  const std::vector<Case> cases{
      // Level 0 at x = 3.3 (between centres 3 and 4 at 2.5, 3.5): east crossing 0.8 cell.
      {"east edge", field([](int i, int) { return i - 0.5 - 3.3; }), 0.8},
      // At x = 2.7: 0.2 from the node on its own east edge.
      {"near east", field([](int i, int) { return i - 0.5 - 2.7; }), 0.2},
      // At x = 2.2: on the west neighbour's edge, 0.3 from the node.
      {"west edge", field([](int i, int) { return i - 0.5 - 2.2; }), 0.3},
      // On the node itself: 0.
      {"on the node", field([](int i, int) { return i - 0.5 - 2.5; }), 0.0},
      // 0.3 cell beyond the east neighbour: used, 1.3.
      {"beyond east", field([](int i, int) { return i - 0.5 - 3.8; }), 1.3},
      // 0.3 cell beyond the west neighbour (0.7 from its own west): not used.
      {"beyond west", field([](int i, int) { return i - 0.5 - 1.2; }), -99999.0},
      // 0.05 cell beyond the west neighbour: used, 1.05.
      {"just beyond west", field([](int i, int) { return i - 0.5 - 1.45; }), 1.05},
      // Both axes: x = 3.0 and y = 3.0, half a cell each: d / sqrt 2.
      {"both axes", field([](int i, int j) { return (i - 0.5 - 3.0) * (j - 0.5 - 3.0) > 0 ? 1.0 : -1.0; }),
       0.5 / std::sqrt(2.0)},
      {"none", field([](int, int) { return 4.0; }), -99999.0},
  };
  for (const Case& c : cases) {
    auto grid = five_by_five();
    for (int32_t j = 1; j <= 5; ++j) {
      for (int32_t i = 1; i <= 5; ++i) node_at(*grid, i, j)->values(3) = c.level[static_cast<size_t>((j - 1) * 5 + i - 1)];
    }
    grid->locate_fmm_level_crossings(0.0);
    grid->init_fmm_distances_from_crossings();
    EXPECT_TRUE(test::close(node_at(*grid, 3, 3)->values(1), c.expected, 1e-12, 0)) << c.name;
  }
  // A node on the level: distance 0 on each edge that has a neighbour.
  auto grid = five_by_five();
  node_at(*grid, 5, 5)->values(3) = 0.0;
  node_at(*grid, 4, 5)->values(3) = 0.0;
  grid->locate_fmm_level_crossings(0.0);
  EXPECT_EQ(node_at(*grid, 4, 5)->values(5), 0.0);
  EXPECT_EQ(node_at(*grid, 4, 5)->values(4), 99999.0);  // no north neighbour
}

TEST(FmmNode, SpeedFactorFromTheSlopeOfTheLevelField) {
  auto grid = five_by_five(2.0, 1.0);
  FMM_NODE* p = node_at(*grid, 3, 3);
  for (std::optional<int32_t> mode : {std::optional<int32_t>{}, std::optional<int32_t>{1}}) {
    p->set_fmm_speed_factor(7.0, mode);
    EXPECT_EQ(p->values(2), 1.0);
  }
  p->set_fmm_speed_factor(2.0, 2);  // flat: slope 0.001
  EXPECT_TRUE(test::close(p->values(2), 0.002, 0, 1e-15));
  p->set_fmm_speed_factor(2.0, 3);
  EXPECT_TRUE(test::close(p->values(2), 2000.0, 0, 1e-12));
  // Slopes 3/2 along x (the steeper side) and 4 along y: sqrt(2.25 + 16).
  node_at(*grid, 4, 3)->values(3) = 3.0;
  node_at(*grid, 2, 3)->values(3) = 1.0;
  node_at(*grid, 3, 2)->values(3) = -4.0;
  p->set_fmm_speed_factor(1.0, 2);
  EXPECT_TRUE(test::close(p->values(2), std::sqrt(18.25), 0, 1e-15));
  p->set_fmm_speed_factor(1.0, 9);  // another mode leaves it
  EXPECT_TRUE(test::close(p->values(2), std::sqrt(18.25), 0, 1e-15));
}

TEST(FmmNode, NeighbourUpdateByScheme) {
  // A scheme other than 1 or 2 gives 0.
  auto grid = five_by_five();
  FAST_MARCHING& g = *grid;
  FMM_NODE* a = node_at(g, 3, 3);
  accept(a, 2.0);
  a->update_fmm_neighbours(1.0, 1.0, true, 3);
  EXPECT_EQ(node_at(g, 4, 3)->values(1), 0.0);
  EXPECT_TRUE(node_at(g, 4, 3)->in_band);
  EXPECT_EQ(g.narrow_bands(1).count, 4);
  // In the band already: lowered only by a smaller value, heap restored.
  auto other = five_by_five();
  FMM_NODE* b = node_at(*other, 2, 2);
  accept(b, 5.0);
  b->update_fmm_neighbours(1.0, 1.0, true, 1);
  EXPECT_EQ(node_at(*other, 3, 2)->values(1), 6.0);
  FMM_NODE* c = node_at(*other, 4, 2);
  accept(c, 1.0);
  c->update_fmm_neighbour(*node_at(*other, 3, 2), 1.0, 1.0, true, 1);
  EXPECT_EQ(node_at(*other, 3, 2)->values(1), 2.0);
  EXPECT_EQ(other->narrow_bands(1)(1), node_at(*other, 3, 2));
  // Accepted neighbours are never updated.
  c->update_fmm_neighbour(*b, 1.0, 1.0, true, 1);
  EXPECT_EQ(b->values(1), 5.0);
}

TEST(FmmNode, SevenValuesEnterOnlyAboveTheThreshold) {
  auto grid = five_by_five(1.0, 1.0, false, true);
  FAST_MARCHING& g = *grid;
  ASSERT_EQ(g.nb_values_per_node, 7);
  FMM_NODE* a = node_at(g, 3, 3);
  accept(a, 0.0);
  a->values(6) = 10.0;
  node_at(g, 4, 3)->values(7) = 10.0;  // mean 10 is not above 10
  node_at(g, 2, 3)->values(7) = 9.0;
  a->update_fmm_neighbours(1.0, 1.0, true, 1);
  EXPECT_EQ(node_at(g, 4, 3)->values(1), -99999.0);
  EXPECT_FALSE(node_at(g, 4, 3)->in_band);
  EXPECT_EQ(node_at(g, 2, 3)->values(1), 1.0);
  EXPECT_EQ(node_at(g, 2, 3)->values(6), 10.0);
  EXPECT_EQ(node_at(g, 2, 3)->average_accepted_extension(), 10.0);
  EXPECT_EQ(node_at(g, 1, 1)->average_accepted_extension(), 0.0);
}

TEST(FmmNode, ListsGrowByTheirStepAndLinksDetachBothWays) {
  DYNAMIC_LIST_OF_FMM_NODE list;
  list.init_list_of_fmm_nodes();
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.references.size(), 1);
  list.extend_list_of_fmm_nodes(1);
  EXPECT_EQ(list.capacity, 1000);
  list.extend_list_of_fmm_nodes(1500);
  EXPECT_EQ(list.capacity, 2500);
  EXPECT_EQ(list.count, 1501);

  auto grid = five_by_five();
  FMM_NODE* p = node_at(*grid, 3, 3);
  list.clear_fmm_node_link(*p);
  EXPECT_EQ(p->west, nullptr);
  EXPECT_EQ(p->north, nullptr);
  EXPECT_EQ(node_at(*grid, 2, 3)->east, nullptr);
  EXPECT_EQ(node_at(*grid, 3, 4)->south, nullptr);
  EXPECT_EQ(node_at(*grid, 3, 2)->north, nullptr);
  EXPECT_EQ(node_at(*grid, 4, 3)->west, nullptr);
  EXPECT_NE(node_at(*grid, 4, 3)->east, nullptr);
}

}  // namespace
}  // namespace nolt
