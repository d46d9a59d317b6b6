// The searches and sections of a 2D block on a small simulation folder: the flood fill of the
// computed cells connected to a seed, against a breadth-first search on the mask, and the
// cell values along a polyline laid on the block's grid.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

// Two wet regions of the 12 x 6 grid, apart by the dry column 6: on their left an L of
// columns 2-3 with row 2 out to column 5, on their right columns 7-11 of rows 2-5.
bool wet(int32_t i, int32_t j) {
  if (!inner(i, j) || i == 6) return false;
  if (i <= 5) return i <= 3 || j == 2;
  return true;
}

std::unique_ptr<BLOCKS_2D_FV_PW> two_region_block(const std::string& tag) {
  const std::string dir = test::temp_dir().string() + "/block_searches_" + tag + "/";
  write_folder(dir, dam_break_bed, [](int32_t i, int32_t j) { return wet(i, j) ? 1.0f : 0.0f; });
  grid_array([](int32_t i, int32_t j) { return wet(i, j) ? 1.0f : 0.0f; })
      .write_array_within_size(dir + "simul.nap");
  ConsoleCapture quiet;
  return initialise_simulation_folder(dir, "simul", block_type_pure_water, 20);
}

using CELL_MAP = std::map<std::pair<int32_t, int32_t>, NODE_2D_PURE_WATER*>;

CELL_MAP cells_of(MESH_2D_FV& b) {
  CELL_MAP cells;
  for (int32_t k = 1; k <= b.node_count; ++k) {
    NODE_2D_PURE_WATER* c = b.block_nodes(k);
    cells[{c->i, c->j}] = c;
  }
  return cells;
}

// The plain breadth-first distances from the seed over the computed cells of the grid.
std::map<std::pair<int32_t, int32_t>, int32_t> distances(const CELL_MAP& cells,
                                                         std::pair<int32_t, int32_t> seed) {
  std::map<std::pair<int32_t, int32_t>, int32_t> d{{seed, 0}};
  std::deque<std::pair<int32_t, int32_t>> queue{seed};
  while (!queue.empty()) {
    const auto [i, j] = queue.front();
    queue.pop_front();
    for (const auto& n : {std::pair{i - 1, j}, std::pair{i + 1, j}, std::pair{i, j + 1},
                          std::pair{i, j - 1}}) {
      const auto c = cells.find(n);
      if (c == cells.end() || !c->second->to_compute || d.count(n) != 0) continue;
      d[n] = d[{i, j}] + 1;
      queue.push_back(n);
    }
  }
  return d;
}

TEST(BlockSearches, FloodFillMarksExactlyTheCellsConnectedToTheSeed) {
  auto block = two_region_block("fill");
  MESH_2D_FV& b = *block;
  CELL_MAP cells = cells_of(b);
  ASSERT_EQ(cells.size(), 30u);
  for (const auto& [ij, c] : cells) ASSERT_TRUE(c->to_compute) << ij.first << "," << ij.second;
  struct CASE {
    const char* what;
    std::pair<int32_t, int32_t> seed;
    std::vector<std::pair<int32_t, int32_t>> not_computed;
    size_t reached;
  };
  const CASE cases[] = {
      {"the corner of the L", {2, 5}, {}, 10},
      {"the far end of the L's arm", {5, 2}, {}, 10},
      {"the right region", {9, 3}, {}, 20},
      // Column 9 taken out of the computation splits the right region in two.
      {"the right region cut by a column", {7, 2}, {{9, 2}, {9, 3}, {9, 4}, {9, 5}}, 8},
      // A seed whose every neighbour is out of the computation reaches itself only.
      {"an isolated seed", {2, 2}, {{3, 2}, {2, 3}}, 1},
  };
  for (const CASE& k : cases) {
    for (auto& [ij, c] : cells) c->to_compute = true;
    for (const auto& ij : k.not_computed) cells.at(ij)->to_compute = false;
    NODE_2D_PURE_WATER& seed = *cells.at(k.seed);
    b.flood_fill_from_node_2d_fv(seed);
    const auto d = distances(cells, k.seed);
    ASSERT_EQ(d.size(), k.reached) << k.what;
    const int32_t n = static_cast<int32_t>(d.size());
    EXPECT_EQ(b.flood_list.count, n) << k.what;
    EXPECT_EQ(&b.flood_list.at(1), &seed) << k.what;
    EXPECT_EQ(seed.region, n) << k.what;
    // Reached cells hold 1..n once each, the marks of the fill before cleared; a cell nearer
    // the seed has the greater number.
    std::vector<int32_t> seen(static_cast<size_t>(n) + 1, 0);
    for (const auto& [ij, c] : cells) {
      const auto r = d.find(ij);
      if (r == d.end()) {
        EXPECT_EQ(c->region, 0) << k.what << " at " << ij.first << "," << ij.second;
        continue;
      }
      ASSERT_GE(c->region, 1) << k.what;
      ASSERT_LE(c->region, n) << k.what;
      ++seen[static_cast<size_t>(c->region)];
      for (const auto& [other, dist] : d) {
        if (dist < r->second) {
          EXPECT_GT(cells.at(other)->region, c->region) << k.what;
        }
      }
    }
    for (int32_t p = 1; p <= n; ++p) EXPECT_EQ(seen[static_cast<size_t>(p)], 1) << k.what;
  }
}

std::vector<double> values_at(VECTOR_WITH_VALUES& r, int32_t v) {
  std::vector<double> out;
  DYNAMIC_LIST_OF_PARAM& list = r.values(v);
  for (int32_t k = 1; k <= list.count; ++k) out.push_back(std::stod(list.params(k).value));
  return out;
}

TEST(BlockSearches, SectionGivesTheCellsValuesAndCentresInOrder) {
  auto block = two_region_block("section");
  MESH_2D_FV& b = *block;
  const CELL_MAP cells = cells_of(b);
  // A known field at the third level: unknown 2 = i + 10 j, unknown 1 = -i; the current level
  // holds something else, so that the level read shows.
  const auto field = [](int32_t i, int32_t j) { return i + 10.0 * j; };
  for (const auto& [ij, c] : cells) {
    c->values()(3, 2) = field(ij.first, ij.second);
    c->values()(3, 1) = -ij.first;
    c->values()(2, 2) = -1000.0;
  }
  // Along row 2 from the ring cell (1, 2) across the dry column 6 into (8, 2).
  std::unique_ptr<VECTOR> line(new VECTOR);
  line->add_point_to_vector(0.5, 1.5);
  line->add_point_to_vector(7.5, 1.5);
  const std::vector<int32_t> indices{2, 1};
  std::unique_ptr<VECTOR_WITH_VALUES> r = b.extract_section_values_2d_fv(*line, indices);
  ASSERT_NE(r->vector, nullptr);
  EXPECT_NE(r->vector, line.get());
  EXPECT_TRUE(r->owns_vector);
  // The line laid on the grid runs through the cell corners of y = 1; a vertex on a corner
  // belongs to the cell above and right of it. Each row: the vertex, then unknowns 2 and 1 and
  // the centre of that cell; the ring cell (1, 2) and the dry column 6 have no cell: zeros.
  struct ROW {
    double x, y;
    std::vector<double> values;
  };
  const std::vector<ROW> expected{
      {0, 1, {0, 0, 0, 0}},         {1, 1, {22, -2, 1.5, 1.5}}, {2, 1, {23, -3, 2.5, 1.5}},
      {3, 1, {24, -4, 3.5, 1.5}},   {4, 1, {25, -5, 4.5, 1.5}}, {5, 1, {0, 0, 0, 0}},
      {6, 1, {27, -7, 6.5, 1.5}},   {7, 1, {28, -8, 7.5, 1.5}}, {8, 1, {29, -9, 8.5, 1.5}},
  };
  ASSERT_EQ(r->vector->nb_vertices, static_cast<int32_t>(expected.size()));
  ASSERT_EQ(r->values.size(), r->vector->nb_vertices);
  SEGMENT_PTR* s = r->vector->first_segment;
  for (int32_t v = 1; v <= r->vector->nb_vertices; ++v, s = s->next) {
    const ROW& e = expected[static_cast<size_t>(v - 1)];
    EXPECT_EQ(s->vertex->x, e.x) << v;
    EXPECT_EQ(s->vertex->y, e.y) << v;
    EXPECT_EQ(values_at(*r, v), e.values) << v;
  }

  // No unknown asked: the centres alone; an unknown the cells do not hold stops.
  std::unique_ptr<VECTOR_WITH_VALUES> bare = b.extract_section_values_2d_fv(*line, {});
  ASSERT_EQ(bare->vector->nb_vertices, static_cast<int32_t>(expected.size()));
  for (int32_t v = 1; v <= bare->vector->nb_vertices; ++v) {
    const std::vector<double>& e = expected[static_cast<size_t>(v - 1)].values;
    EXPECT_EQ(values_at(*bare, v), (std::vector<double>{e[2], e[3]})) << v;
  }
  const std::vector<int32_t> bad{2, 99};
  ConsoleCapture quiet;
  EXPECT_THROW(b.extract_section_values_2d_fv(*line, bad), ProcessStop);
}

}  // namespace
}  // namespace nolt
