#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "fv1d/fast_marching/fast_marching.hpp"
#include "fv1d/fast_marching/fmm_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::linked_grid;
using test::node_at;

Array2<double> points_of(const std::vector<std::array<double, 2>>& xy) {
  Array2<double> p(3, static_cast<int64_t>(xy.size()));  // a third row is ignored
  for (size_t c = 0; c < xy.size(); ++c) {
    p(1, static_cast<int64_t>(c + 1)) = xy[c][0];
    p(2, static_cast<int64_t>(c + 1)) = xy[c][1];
    p(3, static_cast<int64_t>(c + 1)) = 1e9;
  }
  return p;
}

TEST(FastMarchingSeeding, SeedsOfOneMaskCode) {
  // Code 3 on column 1, the rest code 1; values 6 and 7 stay without arrays.
  auto grid = linked_grid(4, 2, 1.0, [](int i, int) { return i == 1 ? 3 : 1; }, true);
  FAST_MARCHING& g = *grid;
  g.reset_fmm_nodes_to_unknown(3);
  EXPECT_EQ(g.narrow_bands(1).count, 2);
  g.run_fast_marching();
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_TRUE(test::close(node_at(g, i, 2)->values(1), i - 1.0, 0, 1e-12)) << i;
  }
  EXPECT_EQ(node_at(g, 1, 1)->values(6), -99999.0);  // seeds without ext keep theirs
  // With ext, the seeds carry its values and the march spreads their mean.
  NOLT_REAL_2D ext = test::code_array(4, 2, 1.0, [](int, int j) { return j == 1 ? 4 : 8; });
  g.reset_fmm_nodes_to_unknown(3, &ext);
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 1, 2)->values(6), 8.0);
  EXPECT_EQ(node_at(g, 2, 1)->values(6), 4.0);
  EXPECT_EQ(node_at(g, 4, 2)->values(6), 8.0);
}

TEST(FastMarchingSeeding, ThresholdsStopTheFlood) {
  // A flood from column 1 carrying 5: it enters only cells whose threshold is below 5.
  auto grid = linked_grid(5, 1, 1.0, [](int i, int) { return i == 1 ? 2 : 1; }, false, true);
  FAST_MARCHING& g = *grid;
  NOLT_REAL_2D ext = test::code_array(5, 1, 1.0, [](int, int) { return 5; });
  NOLT_REAL_2D thr = test::code_array(5, 1, 1.0, [](int i, int) { return i == 4 ? 6 : 1; });
  g.reset_fmm_nodes_to_unknown(2, &ext, &thr);
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 3, 1)->values(1), 2.0);
  EXPECT_EQ(node_at(g, 4, 1)->values(1), -99999.0);
  EXPECT_EQ(node_at(g, 5, 1)->values(1), -99999.0);
}

TEST(FastMarchingSeeding, SeedsFromPoints) {
  // Cell (2, 2) has no node; h = 2.
  auto grid = linked_grid(4, 3, 2.0, [](int i, int j) { return (i == 2 && j == 2) ? 0 : 1; });
  FAST_MARCHING& g = *grid;
  g.set_fmm_seeds_from_points(points_of({{3.0, 3.0}, {50.0, 1.0}}));  // no node, outside
  EXPECT_EQ(g.narrow_bands(1).count, 0);
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 1, 1)->values(1), -99999.0);

  g.set_fmm_seeds_from_points(points_of({{1.0, 1.0}}));
  EXPECT_EQ(node_at(g, 1, 1)->values(1), -0.001);
  g.run_fast_marching();
  EXPECT_TRUE(test::close(node_at(g, 2, 1)->values(1), 2.001, 0, 1e-15));  // 0.001 + h
  EXPECT_TRUE(test::close(node_at(g, 1, 1)->values(1), -0.001, 0, 0));

  // Two points in one cell: the node enters the band twice.
  g.set_fmm_seeds_from_points(points_of({{1.2, 1.1}, {1.5, 0.5}}));
  EXPECT_EQ(g.narrow_bands(1).count, 2);
  g.run_fast_marching();
  EXPECT_TRUE(test::close(node_at(g, 2, 1)->values(1), 2.001, 0, 1e-15));
}

TEST(FastMarchingSeeding, SeedsFromSelectedZoneVectorsGiveAPlaneFront) {
  // A vertical line at x = 10.3 across a 30 x 12 grid of 1 m: every node ends at |x - 10.3|.
  auto grid = linked_grid(30, 12, 1.0, [](int, int) { return 1; });
  FAST_MARCHING& g = *grid;
  ZONES zones;
  auto* zone = new ZONE;
  auto* line = new VECTOR;
  line->add_point_to_vector(10.3, -5.0);
  line->add_point_to_vector(10.3, 20.0);
  auto* unused = new VECTOR;  // not selected: seeds nothing
  unused->add_point_to_vector(20.6, -5.0);
  unused->add_point_to_vector(20.6, 20.0);
  unused->used = false;
  zone->vectors.add_vector_to_list(line);
  zone->vectors.add_vector_to_list(unused);
  zones.zones.add_zone_to_list(zone);
  g.set_fmm_seeds_from_zones(zones);
  EXPECT_TRUE(test::close(node_at(g, 10, 5)->values(1), 0.8, 1e-12, 0));
  EXPECT_TRUE(test::close(node_at(g, 11, 5)->values(1), 0.2, 1e-12, 0));
  EXPECT_EQ(node_at(g, 20, 5)->values(1), -99999.0);
  g.run_fast_marching();
  for (int32_t j = 1; j <= 12; ++j) {
    for (int32_t i = 1; i <= 30; ++i) {
      EXPECT_TRUE(test::close(node_at(g, i, j)->values(1), std::fabs(i - 0.5 - 10.3), 1e-12, 0))
          << i << ", " << j;
    }
  }
}

TEST(FastMarchingSeeding, AcceptedValuesRestartAndNormalise) {
  auto grid = linked_grid(3, 1, 1.0, [](int, int) { return 1; });
  FAST_MARCHING& g = *grid;
  node_at(g, 1, 1)->values(1) = 99999.0;
  node_at(g, 2, 1)->values(1) = -99999.0;
  node_at(g, 3, 1)->values(1) = 5.0;
  g.accept_fmm_seed_nodes();
  EXPECT_EQ(g.narrow_bands(1).count, 1);
  EXPECT_FALSE(node_at(g, 3, 1)->pending);
  EXPECT_TRUE(node_at(g, 1, 1)->pending);
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 2, 1)->values(1), 6.0);
  // Restart from one node.
  g.restart_fast_marching(*node_at(g, 1, 1));
  g.run_fast_marching();
  EXPECT_EQ(node_at(g, 3, 1)->values(1), 2.0);
  // Normalising 0, 2, -4.
  node_at(g, 2, 1)->values(1) = 2.0;
  node_at(g, 3, 1)->values(1) = -4.0;
  g.normalise_fmm_values();
  EXPECT_EQ(node_at(g, 1, 1)->values(1), 0.0);
  EXPECT_EQ(node_at(g, 2, 1)->values(1), 0.5);
  EXPECT_EQ(node_at(g, 3, 1)->values(1), -1.0);
  // An unknown node takes part in the maximum.
  node_at(g, 1, 1)->values(1) = -99999.0;
  g.normalise_fmm_values();
  EXPECT_EQ(node_at(g, 1, 1)->values(1), -1.0);
  EXPECT_TRUE(test::close(node_at(g, 2, 1)->values(1), 0.5 / 99999.0, 0, 1e-15));
}

TEST(FastMarchingSeeding, MarchAndSortFromCodeTwo) {
  // Code 2 in the middle column of a 5 x 1 row: the sorted values are 0, 1, 1, 2, 2.
  auto grid = linked_grid(5, 1, 1.0, [](int i, int) { return i == 3 ? 2 : 1; });
  EXPECT_EQ(grid->march_and_sort_fmm_values(), 5);
  std::vector<double> sorted;
  for (int32_t p = 1; p <= 5; ++p) sorted.push_back(grid->nodes_by_code(1)(p)->values(1));
  EXPECT_EQ(sorted, (std::vector<double>{0, 1, 1, 2, 2}));
  EXPECT_EQ(grid->nodes_by_code(1)(1)->i, 3);
  // One node: no sort, count 1.
  auto one = linked_grid(2, 1, 1.0, [](int i, int) { return i == 1 ? 2 : 0; });
  EXPECT_EQ(one->march_and_sort_fmm_values(), 1);
}

TEST(FastMarchingSeeding, SeedingsAfterASortStartAtTheirOwnCells) {
  // The sort leaves list 1 out of node order; a later seeding from a point or a zone line must
  // still start at the nodes of its cells.
  auto grid = linked_grid(5, 1, 1.0, [](int i, int) { return i == 3 ? 2 : 1; });
  FAST_MARCHING& g = *grid;
  g.march_and_sort_fmm_values();
  // The node of column i, wherever the sort put it.
  const auto in_column = [&g](int32_t i) -> FMM_NODE* {
    for (int32_t p = 1; p <= g.nodes_by_code(1).count; ++p) {
      if (g.nodes_by_code(1)(p)->i == i) return g.nodes_by_code(1)(p);
    }
    return nullptr;
  };
  g.set_fmm_seeds_from_points(points_of({{0.5, 0.5}}));
  EXPECT_EQ(in_column(1)->values(1), -0.001);
  EXPECT_EQ(g.narrow_bands(1).count, 1);
  g.run_fast_marching();
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_TRUE(test::close(std::fabs(in_column(i)->values(1)), i - 1 + 0.001, 0, 1e-12)) << i;
  }

  // The crossings of a zone line are recorded on the nodes beside it, sorted or not.
  g.march_and_sort_fmm_values();
  ZONES zones;
  auto* zone = new ZONE;
  auto* line = new VECTOR;
  line->add_point_to_vector(1.3, -5.0);
  line->add_point_to_vector(1.3, 5.0);
  zone->vectors.add_vector_to_list(line);
  zones.zones.add_zone_to_list(zone);
  g.set_fmm_seeds_from_zones(zones);
  g.run_fast_marching();
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_TRUE(test::close(in_column(i)->values(1), std::fabs(i - 0.5 - 1.3), 1e-12, 0)) << i;
  }
}

TEST(FastMarchingSeeding, CoordinatesCopiesAndTheResultFile) {
  auto grid = std::make_unique<FAST_MARCHING>();
  grid->initialise_fast_marching(
      test::code_array(3, 2, 2.0, [](int i, int j) { return (i == 3 && j == 2) ? 0 : 1; }, 100.0, 50.0));
  grid->create_links();
  FAST_MARCHING& g = *grid;
  node_at(g, 2, 1)->set_place(VERTEX{});
  g.set_fmm_node_coordinates();
  EXPECT_EQ(node_at(g, 2, 1)->place().x, 103.0);
  EXPECT_EQ(node_at(g, 2, 1)->place().y, 51.0);
  for (int32_t p = 1; p <= g.nb_nodes; ++p) g.nodes_by_code(1)(p)->values(3) = 10.0 * p;
  NOLT_REAL_2D copy = test::code_array(3, 2, 2.0, [](int, int) { return 7; });
  g.copy_fmm_values_to_array(copy, 3);
  EXPECT_EQ(copy.values(1, 2), 20.0f);
  EXPECT_EQ(copy.values(3, 2), 0.0f);  // no node
  EXPECT_EQ(copy.storage_type, 1);

  // Only node (1, 1) seeded and (3, 1) cut off: the file holds the march, 0 off the nodes.
  g.nodes_by_code(1)(1)->east->west = nullptr;
  g.nodes_by_code(1)(1)->east = nullptr;
  g.restart_fast_marching(*node_at(g, 1, 1));
  g.run_fast_marching();
  const std::string name = (test::temp_dir() / "arrival.bin").string();
  g.write_fmm_result_array(name);
  NOLT_REAL_2D back;
  back.read_array(name);
  EXPECT_EQ(back.nbx, 3);
  EXPECT_EQ(back.nby, 2);
  EXPECT_EQ(back.dx, 2.0);
  EXPECT_EQ(back.origx, 100.0);
  EXPECT_EQ(back.values(1, 1), 0.0f);
  EXPECT_EQ(back.values(1, 2), 2.0f);
  EXPECT_EQ(back.values(2, 2), 4.0f);
  EXPECT_EQ(back.values(2, 1), 6.0f);
  EXPECT_EQ(back.values(3, 1), 8.0f);
  EXPECT_EQ(back.values(3, 2), 0.0f);
  // Unreached: (3, 1) cut off entirely.
  node_at(g, 3, 1)->west->east = nullptr;
  node_at(g, 3, 1)->west = nullptr;
  g.restart_fast_marching(*node_at(g, 1, 1));
  g.run_fast_marching();
  g.write_fmm_result_array(name);
  back.read_array(name);
  EXPECT_EQ(back.values(3, 1), -99999.0f);
}

}  // namespace
}  // namespace nolt
namespace nolt {
namespace {

TEST(FastMarchingSeeding, UnusualCodesAndArraysDoNotReachOutside) {
  // Codes 0 and -1 only: list 1 still holds every node, and the march gives negative values.
  auto grid = test::linked_grid(3, 1, 1.0, [](int i, int) { return i == 1 ? 0 : -1; });
  FAST_MARCHING& g = *grid;
  EXPECT_EQ(g.nodes_by_code.ubound(), 1);
  EXPECT_EQ(g.nb_nodes, 2);
  g.restart_fast_marching(*test::node_at(g, 2, 1));
  g.run_fast_marching();
  EXPECT_EQ(test::node_at(g, 3, 1)->values(1), -1.0);
  // A code without list seeds nothing; a small array and a missing value position are skipped.
  g.reset_fmm_nodes_to_unknown(5);
  EXPECT_EQ(g.narrow_bands(1).count, 0);
  NOLT_REAL_2D small = test::code_array(2, 1, 1.0, [](int, int) { return 9; });
  g.copy_fmm_values_to_array(small);
  EXPECT_EQ(small.values(2, 1), -99999.0f);
  g.copy_fmm_values_to_array(small, 8);
  EXPECT_EQ(small.values(2, 1), 0.0f);
}

}  // namespace
}  // namespace nolt
