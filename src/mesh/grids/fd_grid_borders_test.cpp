// Border nodes on the boundary crossings of a finite-difference grid, and the restriction of its
// node set to a polygon.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "mesh/grids/fd_grid_test_support.hpp"
#include "mesh/regular/polygon_test_support.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::records_of;
using test::place_digest;

// ---- small grids with crossing lists given by hand -----------------------------------------

// A grid of unit cells at `origin` whose crossing lists are given (rows[j - 1] the x of row j's
// crossings, columns[i - 1] the y of column i's), its mask filled from them, its nodes made and
// listed with their border nodes.
void hand_grid(MESH_2D_FD& grid, int32_t nx, int32_t ny, double origin,
               const std::vector<std::vector<double>>& rows,
               const std::vector<std::vector<double>>& columns) {
  grid.set_mesh_from_header(test::grid_header(nx, ny, 1.0, 1.0, origin, origin));
  grid.row_crossings = std::vector<VECTOR>(static_cast<size_t>(ny));
  grid.column_crossings = std::vector<VECTOR>(static_cast<size_t>(nx));
  for (size_t j = 0; j < rows.size(); ++j) {
    for (double x : rows[j]) grid.row_crossings[j].add_point_to_vector(x, origin + 0.5 + j);
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    for (double y : columns[i]) grid.column_crossings[i].add_point_to_vector(origin + 0.5 + i, y);
  }
  grid.fill_nap_mask();
  grid.init_node_numbering_2d_fd();
  grid.create_nodes_2d_fd();
  grid.build_node_lists_2d_fd();
}

// The border node listed at the number a crossing record carries.
const NODE_FD* node_of_crossing(MESH_2D_FD& grid, const SEGMENT_PTR* crossing) {
  const int32_t n = crossing->second_number;
  return n >= 1 && n <= grid.all_nodes.count ? &grid.all_nodes.at(n) : nullptr;
}

TEST(BorderNodes, RowCrossingsMakeLinkedBorderNodesOrHandTheRoleToACentre) {
  // One row of six unit cells at 0 (centres 0.5 .. 5.5). For each case: the border nodes
  // expected, and for each crossing of the row, the cell whose node it links to along the row
  // ('w': the crossing is west of it, 'e': east of it), or 'c' when the crossing takes the node
  // of the cell it lies on, '-' none.
  struct Link {
    char side;
    int32_t cell;
  };
  struct Case {
    const char* name;
    std::vector<double> row;
    std::vector<int32_t> kinds;  // status of the nodes of cells 1..6 (0 for none)
    int32_t border_nodes;
    std::vector<Link> links;  // per crossing
  };
  const std::vector<Case> cases{
      {"ends off centres", {1.2, 3.7}, {0, 1, 0, 1, 0, 0}, 2, {{'w', 2}, {'e', 4}}},
      {"ends on centres", {0.5, 3.5}, {255, 1, 1, 255, 0, 0}, 0, {{'c', 1}, {'c', 4}}},
      {"two runs share an off-centre crossing",
       {0.2, 2.7, 2.7, 5.2},
       {1, 0, 1, 1, 1, 0},
       3,
       {{'w', 1}, {'e', 3}, {'w', 4}, {'e', 5}}},
      {"a third crossing is ignored", {0.2, 1.7, 3.2}, {1, 1, 0, 0, 0, 0}, 2, {{'w', 1}, {'e', 2}, {'-', 0}}},
      {"no centre between the ends", {1.6, 1.9}, {0, 0, 0, 0, 0, 0}, 2, {{'-', 0}, {'-', 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MESH_2D_FD grid;
    hand_grid(grid, 6, 1, 0.0, {c.row}, {});
    EXPECT_EQ(grid.nb_border_nodes, c.border_nodes);
    EXPECT_EQ(grid.all_node_total, grid.nb_cell_nodes + c.border_nodes);
    EXPECT_EQ(grid.all_node_total, grid.all_nodes.count);
    for (int32_t i = 1; i <= 6; ++i) {
      const NODE_2D_FD* n = grid.cell_node(i, 1);
      EXPECT_EQ(n ? n->status : 0, c.kinds[static_cast<size_t>(i - 1)]) << "cell " << i;
    }
    const std::vector<SEGMENT_PTR*> crossings = records_of(grid.row_crossings[0]);
    for (size_t e = 0; e < c.links.size(); ++e) {
      SCOPED_TRACE("crossing " + std::to_string(e + 1));
      const Link& l = c.links[e];
      const NODE_FD* b = node_of_crossing(grid, crossings[e]);
      if (l.side == '-') {
        // A border node without a cell beyond it, or no node at all for an ignored crossing.
        if (b != nullptr) {
          EXPECT_TRUE(b->east == nullptr && b->west == nullptr);
        }
        if (e == 2) {
          EXPECT_EQ(b, nullptr);
        }
        continue;
      }
      ASSERT_NE(b, nullptr);
      const NODE_2D_FD* cell = grid.cell_node(l.cell, 1);
      if (l.side == 'c') {
        EXPECT_EQ(b, cell);
        EXPECT_EQ(b->status, 255);
        continue;
      }
      EXPECT_EQ(b->status, 255);
      EXPECT_EQ(b->i, 0);
      EXPECT_EQ(b->place().x, c.row[e]);
      EXPECT_EQ(b->place().y, 0.5);
      if (l.side == 'w') {
        EXPECT_EQ(b->east, cell);
        EXPECT_EQ(cell->west, b);
      } else {
        EXPECT_EQ(b->west, cell);
        EXPECT_EQ(cell->east, b);
      }
    }
  }
}

TEST(BorderNodes, ExactlyTheToleranceFromACentreMakesANodeOnARowOnly) {
  // Centres at whole coordinates; each first crossing lies 1e-8 from the centre at 0.
  MESH_2D_FD row;
  hand_grid(row, 3, 1, -0.5, {{1e-8, 1.7}}, {});
  EXPECT_EQ(row.nb_border_nodes, 2);
  EXPECT_EQ(row.cell_node(1, 1)->status, 1);
  ASSERT_NE(row.cell_node(1, 1)->west, nullptr);
  EXPECT_EQ(row.cell_node(1, 1)->west->place().x, 1e-8);

  // Along a column the first crossing takes the node of cell (1, 1); the rows add four.
  MESH_2D_FD column;
  hand_grid(column, 1, 3, -0.5, {{-0.4, 0.4}, {-0.4, 0.4}}, {{1e-8, 1.7}});
  EXPECT_EQ(column.nb_border_nodes, 5);
  EXPECT_EQ(column.cell_node(1, 1)->status, 255);
  EXPECT_EQ(column.cell_node(1, 1)->south, nullptr);
  ASSERT_NE(column.cell_node(1, 2)->north, nullptr);
  EXPECT_EQ(column.cell_node(1, 2)->north->place().y, 1.7);
}

// ---- discs -----------------------------------------------------------------------------------

constexpr double cell = 2.0;
constexpr double grid_x = 1000.0;
constexpr double grid_y = 500.0;

std::unique_ptr<VECTOR> disc(double cx, double cy, double radius, int32_t n) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : test::circle_ring(cx, cy, radius, n)) v->add_point_to_vector(x, y);
  v->close_vector();
  return v;
}

// An 80 x 80 grid of 2 m cells whose domain is the disc, nodes made and listed.
void disc_grid(MESH_2D_FD& grid, const VECTOR& polygon) {
  test::polygon_grid(grid, test::grid_header(80, 80, cell, cell, grid_x, grid_y), polygon);
}

std::vector<std::pair<double, double>> points_of(const VECTOR& v) {
  std::vector<std::pair<double, double>> out;
  for (const SEGMENT_PTR* r : records_of(v)) out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

// Crossings of the polygon's edges with the centre lines (along a line: off its centres by more
// than 1e-8), by plain segment intersection.
int32_t off_centre_crossings(const std::vector<std::pair<double, double>>& p) {
  int32_t count = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const auto [ax, ay] = p[k];
    const auto [bx, by] = p[(k + 1) % p.size()];
    for (int32_t line = 1; line <= 80; ++line) {
      for (bool row : {true, false}) {
        const double c = (row ? grid_y : grid_x) + (line - 0.5) * cell;
        const double u = row ? ay : ax, v = row ? by : bx;
        if ((u - c) * (v - c) >= 0.0) continue;
        const double along = row ? ax + (c - ay) * (bx - ax) / (by - ay)
                                 : ay + (c - ax) * (by - ay) / (bx - ax);
        const double origin = row ? grid_x : grid_y;
        const double nearest = origin + (std::round((along - origin) / cell - 0.5) + 0.5) * cell;
        if (std::fabs(along - nearest) > 1e-8) ++count;
      }
    }
  }
  return count;
}

void expect_checks_hold(MESH_2D_FD& grid) {
  for (int32_t test = 1; test <= 6; ++test) EXPECT_TRUE(grid.check_nodes_2d_fd(test)) << test;
}

TEST(BorderNodes, DiscOfRadiusThirtyCellsGetsItsCrossingsAsChainedBorderNodes) {
  const auto polygon = disc(grid_x + 80.37, grid_y + 79.71, 30 * cell, 400);
  const auto corners = points_of(*polygon);
  MESH_2D_FD grid;
  disc_grid(grid, *polygon);
  ASSERT_GT(grid.nb_cell_nodes, 2500);
  EXPECT_EQ(grid.nb_border_nodes, off_centre_crossings(corners));
  EXPECT_EQ(grid.all_node_total, grid.nb_cell_nodes + grid.nb_border_nodes);
  for (int32_t p = grid.nb_cell_nodes + 1; p <= grid.all_node_total; ++p) {
    const NODE_FD& b = grid.all_nodes.at(p);
    EXPECT_EQ(b.i, 0);
    EXPECT_EQ(b.status, 255);
    EXPECT_LE(test::distance_to_rings({corners}, b.place().x, b.place().y), 1e-9);
    const auto on_line = [](double v, double origin) {
      const double t = (v - origin) / cell - 0.5;
      return std::fabs(t - std::round(t)) * cell <= 1e-9;
    };
    EXPECT_TRUE(on_line(b.place().x, grid_x) || on_line(b.place().y, grid_y));
    // Each border node is held by its cell node along its line.
    int32_t links = 0;
    for (const NODE_FD* n : {b.west, b.east, b.north, b.south}) {
      if (n == nullptr) continue;
      ++links;
      EXPECT_NE(n->i, 0);
      EXPECT_EQ(n->status, 1);
      EXPECT_LT(std::hypot(n->place().x - b.place().x, n->place().y - b.place().y), cell);
    }
    EXPECT_LE(links, 1);
  }
  expect_checks_hold(grid);
}

// Positions and numbers of the listed nodes.
std::vector<std::pair<const NODE_FD*, int32_t>> listing(const MESH_2D_FD& grid) {
  std::vector<std::pair<const NODE_FD*, int32_t>> out;
  for (int32_t p = 1; p <= grid.all_nodes.count; ++p) {
    out.emplace_back(&grid.all_nodes.at(p), grid.all_nodes.at(p).number);
  }
  return out;
}

// The cell nodes head the list, one per active cell, at their numbers; every other cell node is
// out of use.
void expect_dense_cell_nodes(MESH_2D_FD& grid) {
  EXPECT_EQ(grid.nb_cell_nodes, grid.active_cell_count);
  for (int32_t p = 1; p <= grid.nb_cell_nodes; ++p) {
    const NODE_FD& n = grid.all_nodes.at(p);
    ASSERT_NE(n.i, 0) << p;
    EXPECT_NE(grid.MESH_2D::nap(n.i, n.j), 0);
  }
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      const NODE_2D_FD* n = grid.cell_node(i, j);
      if (n == nullptr) continue;
      if (grid.MESH_2D::nap(i, j) != 0) {
        ASSERT_GE(n->number, 1);
        EXPECT_EQ(&grid.all_nodes.at(n->number), n);
      } else {
        EXPECT_EQ(n->number, -1);
      }
    }
  }
}

TEST(PolygonRestriction, TwentyMovedDiscsKeepEveryCheckAndTheNumbersDense) {
  const double cx = grid_x + 80.37, cy = grid_y + 79.71;
  MESH_2D_FD grid;
  disc_grid(grid, *disc(cx, cy, 30 * cell, 400));
  expect_checks_hold(grid);
  for (int32_t k = 0; k < 20; ++k) {
    SCOPED_TRACE("restriction " + std::to_string(k + 1));
    const double r = (1.0 + 0.35 * k) * cell;
    const double t = 2.3 * k;
    const auto polygon = disc(cx + r * std::cos(t), cy + r * std::sin(t), 20 * cell, 300);
    const auto outline = grid.restrict_nodes_to_polygon_2d_fd(*polygon);
    expect_checks_hold(grid);
    expect_dense_cell_nodes(grid);
    EXPECT_EQ(grid.nb_border_nodes, off_centre_crossings(points_of(*polygon)));
    // The discretised polygon's records carry the node at their point.
    for (const SEGMENT_PTR* s : records_of(*outline)) {
      const NODE_FD* n = node_of_crossing(grid, s);
      ASSERT_NE(n, nullptr);
      EXPECT_LE(std::hypot(n->place().x - s->vertex->x, n->place().y - s->vertex->y), 1e-8);
    }
  }
}

TEST(PolygonRestriction, SamePolygonTwiceKeepsEveryPositionAndNumber) {
  MESH_2D_FD grid;
  disc_grid(grid, *disc(grid_x + 80.37, grid_y + 79.71, 30 * cell, 400));
  const auto polygon = disc(grid_x + 81.1, grid_y + 78.3, 20 * cell, 300);
  grid.restrict_nodes_to_polygon_2d_fd(*polygon);
  const auto before = listing(grid);
  const int32_t spare = grid.free_border_nodes.count;
  std::vector<std::pair<double, double>> places;
  for (const auto& [n, number] : before) places.emplace_back(n->place().x, n->place().y);
  grid.restrict_nodes_to_polygon_2d_fd(*polygon);
  EXPECT_EQ(listing(grid), before);
  for (size_t e = 0; e < before.size(); ++e) {
    EXPECT_EQ(before[e].first->place().x, places[e].first);
    EXPECT_EQ(before[e].first->place().y, places[e].second);
  }
  EXPECT_EQ(grid.free_border_nodes.count, spare);
}

TEST(PolygonRestriction, CellsBroughtBackTakeTheFreedPositionsLargestFirst) {
  MESH_2D_FD grid;
  const double cx = grid_x + 80.37, cy = grid_y + 79.71;
  disc_grid(grid, *disc(cx, cy, 30 * cell, 400));
  grid.restrict_nodes_to_polygon_2d_fd(*disc(cx, cy, 20 * cell, 300));
  std::map<std::pair<int32_t, int32_t>, int32_t> position;
  for (int32_t p = 1; p <= grid.nb_cell_nodes; ++p) {
    position[{grid.all_nodes.at(p).i, grid.all_nodes.at(p).j}] = p;
  }
  // Moved by one whole cell: as many cells enter as leave.
  grid.restrict_nodes_to_polygon_2d_fd(*disc(cx + cell, cy, 20 * cell, 300));
  std::vector<int32_t> freed;
  std::vector<const NODE_2D_FD*> entered;  // in scan order
  for (int32_t i = 1; i <= grid.nbx; ++i) {
    for (int32_t j = 1; j <= grid.nby; ++j) {
      const bool was = position.count({i, j}) > 0;
      const bool is = grid.MESH_2D::nap(i, j) != 0;
      if (was && !is) freed.push_back(position[{i, j}]);
      if (!was && is) entered.push_back(grid.cell_node(i, j));
    }
  }
  ASSERT_EQ(entered.size(), freed.size());
  ASSERT_FALSE(freed.empty());
  std::sort(freed.rbegin(), freed.rend());
  for (size_t e = 0; e < entered.size(); ++e) EXPECT_EQ(entered[e]->number, freed[e]) << e;
  // Cells that stayed keep their numbers.
  for (const auto& [cell_ij, p] : position) {
    if (grid.MESH_2D::nap(cell_ij.first, cell_ij.second) != 0) {
      EXPECT_EQ(grid.cell_node(cell_ij.first, cell_ij.second)->number, p);
    }
  }
}

TEST(PolygonRestriction, SmallerPolygonFreesBorderNodesAndMarksTheirValues) {
  MESH_2D_FD grid;
  const double cx = grid_x + 80.37, cy = grid_y + 79.71;
  disc_grid(grid, *disc(cx, cy, 30 * cell, 400));
  const int32_t first_border_nodes = grid.nb_border_nodes;
  std::vector<double> values(static_cast<size_t>(first_border_nodes), 1.0);
  for (int32_t p = grid.nb_cell_nodes + 1, e = 0; p <= grid.all_node_total; ++p, ++e) {
    // One node designates no value: nothing is written for it.
    if (e > 0) grid.all_nodes.at(p).set_value_ref(&values[static_cast<size_t>(e)]);
  }
  const int32_t cells_before = grid.nb_cell_nodes;
  grid.restrict_nodes_to_polygon_2d_fd(*disc(cx + 3.1, cy - 2.2, 12 * cell, 200));
  EXPECT_LT(grid.nb_cell_nodes, cells_before);
  expect_dense_cell_nodes(grid);
  expect_checks_hold(grid);
  EXPECT_EQ(values[0], 1.0);
  for (size_t e = 1; e < values.size(); ++e) EXPECT_EQ(values[e], 99999.0) << e;
  // The new border nodes were drawn from those freed; none made beyond them.
  EXPECT_EQ(grid.free_border_nodes.count, first_border_nodes - grid.nb_border_nodes);
  EXPECT_EQ(grid.border_node_store.count, first_border_nodes);
  for (int32_t p = 1; p <= grid.free_border_nodes.count; ++p) {
    const NODE_FD& w = grid.free_border_nodes.at(p);
    EXPECT_EQ(w.number, -1);
    EXPECT_EQ(w.place().x, 0.0);
    EXPECT_EQ(w.neighbour_5(), nullptr);
    EXPECT_EQ(w.west, nullptr);
  }
}

TEST(PolygonRestriction, ACellWithoutANodeCannotEnter) {
  MESH_2D_FD grid;
  const double cx = grid_x + 80.37, cy = grid_y + 79.71;
  disc_grid(grid, *disc(cx, cy, 10 * cell, 200));
  ConsoleCapture console;
  EXPECT_THROW(grid.restrict_nodes_to_polygon_2d_fd(*disc(cx, cy, 20 * cell, 300)), ProcessStop);
  EXPECT_NE(console.text().find("enters the domain but has no node"), std::string::npos);
}

// ---- polygons reaching beyond the grid ------------------------------------------------------

// A 6 x 6 grid of unit cells at (10, 20). The crossings of a polygon beyond the grid are
// clamped onto its edge, where the domain ends: each gives a border node on the grid's edge,
// half a cell from the outermost cell node, and none lies beyond it.
constexpr double edge_x0 = 10.0, edge_y0 = 20.0, edge_x1 = 16.0, edge_y1 = 26.0;

std::unique_ptr<VECTOR> shifted_polygon(const std::vector<std::pair<double, double>>& corners) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : corners) v->add_point_to_vector(edge_x0 + x, edge_y0 + y);
  v->close_vector();
  return v;
}

struct BEYOND_CASE {
  const char* name;
  std::vector<std::pair<double, double>> corners;  // from the grid origin
  int32_t cells;
  int32_t border_nodes;
  int32_t on_grid_edge;  // border nodes of crossings clamped onto the grid's edge
};

const std::vector<BEYOND_CASE>& beyond_cases() {
  static const std::vector<BEYOND_CASE> cases{
      // Every row and column crosses the polygon twice beyond the grid.
      {"wholly around the grid", {{-3.3, -2.1}, {9.2, -2.7}, {9.7, 8.4}, {-2.2, 8.9}}, 36, 24, 24},
      // Left side inside (x 2.2 to 2.3), right side and bottom beyond the grid, top slanted
      // across columns 3 to 6.
      {"across the grid's edge", {{2.3, -2.1}, {9.2, -2.7}, {9.7, 8.4}, {2.2, 3.9}}, 20, 20, 10}};
  return cases;
}

// The border nodes of the grid lie within its extent, on the polygon or on the grid's edge,
// form one closed chain, and the node set passes every check.
void expect_border_nodes_within_grid(MESH_2D_FD& grid, const BEYOND_CASE& c) {
  EXPECT_EQ(grid.nb_cell_nodes, c.cells);
  EXPECT_EQ(grid.nb_border_nodes, c.border_nodes);
  EXPECT_EQ(grid.all_node_total, grid.all_nodes.count);
  std::vector<std::pair<double, double>> ring;
  for (const auto& [x, y] : c.corners) ring.emplace_back(edge_x0 + x, edge_y0 + y);
  int32_t on_edge = 0;
  for (int32_t p = grid.nb_cell_nodes + 1; p <= grid.all_node_total; ++p) {
    const NODE_FD& b = grid.all_nodes.at(p);
    SCOPED_TRACE("border node at (" + std::to_string(b.place().x) + ", " +
                 std::to_string(b.place().y) + ")");
    EXPECT_EQ(b.i, 0);
    EXPECT_TRUE(b.place().x >= edge_x0 && b.place().x <= edge_x1);
    EXPECT_TRUE(b.place().y >= edge_y0 && b.place().y <= edge_y1);
    const bool edge = b.place().x == edge_x0 || b.place().x == edge_x1 ||
                      b.place().y == edge_y0 || b.place().y == edge_y1;
    if (edge) {
      ++on_edge;
    } else {
      EXPECT_LE(test::distance_to_rings({ring}, b.place().x, b.place().y), 1e-9);
    }
    // Held by the outermost cell node of its line, half a cell away.
    int32_t links = 0;
    for (const NODE_FD* n : {b.west, b.east, b.north, b.south}) {
      if (n == nullptr) continue;
      ++links;
      EXPECT_NE(n->i, 0);
      if (edge) {
        EXPECT_DOUBLE_EQ(std::hypot(n->place().x - b.place().x, n->place().y - b.place().y),
                         0.5);
      }
    }
    if (edge) {
      EXPECT_EQ(links, 1);
    }
  }
  EXPECT_EQ(on_edge, c.on_grid_edge);
  // One closed chain through every border node.
  if (c.border_nodes > 0) {
    const NODE_FD* start = &grid.all_nodes.at(grid.nb_cell_nodes + 1);
    const NODE_FD* n = start;
    std::vector<const NODE_FD*> visited;
    for (int32_t s = 0; s < c.border_nodes && n != nullptr; ++s) {
      visited.push_back(n);
      n = n->neighbour_6();
    }
    EXPECT_EQ(n, start);
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(std::unique(visited.begin(), visited.end()) - visited.begin(), c.border_nodes);
  }
  expect_checks_hold(grid);
}

// The cell nodes of a disc's grid and its border nodes, then those of a smaller disc (some
// border nodes freed, cells left and taken back) and of the first again, keep the bits of
// their places: the digests are those of the grids whose nodes held their places themselves.
// Every cell node lies at its cell's centre, in the grid's own arithmetic.
TEST(BorderNodes, PlacesOfCellAndBorderNodesKeepTheirBits) {
  MESH_2D_FD grid;
  const double cx = grid_x + 80.37, cy = grid_y + 79.71;
  const auto digest = [&grid] {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (int32_t p = 1; p <= grid.all_nodes.count; ++p) h = place_digest(h, grid.all_nodes.at(p));
    for (int32_t p = 1; p <= grid.free_border_nodes.count; ++p)
      h = place_digest(h, grid.free_border_nodes.at(p));
    return h;
  };
  const auto expect_cells_at_centres = [&grid] {
    for (int32_t p = 1; p <= grid.nb_cell_nodes; ++p) {
      const NODE_FD& n = grid.all_nodes.at(p);
      const NODE_POSITION at = n.place();
      EXPECT_EQ(std::bit_cast<uint64_t>(at.x),
                std::bit_cast<uint64_t>(grid.origin.x + (n.i - 0.5) * grid.dx)) << p;
      EXPECT_EQ(std::bit_cast<uint64_t>(at.y),
                std::bit_cast<uint64_t>(grid.origin.y + (n.j - 0.5) * grid.dy)) << p;
      EXPECT_EQ(at.z, 0.0);
      EXPECT_EQ(at.nb_coordinates, 2);
    }
  };
  disc_grid(grid, *disc(cx, cy, 30 * cell, 400));
  expect_cells_at_centres();
  const uint64_t first = digest();
  grid.restrict_nodes_to_polygon_2d_fd(*disc(cx + 3.1, cy - 2.2, 12 * cell, 200));
  expect_cells_at_centres();
  const uint64_t smaller = digest();
  grid.restrict_nodes_to_polygon_2d_fd(*disc(cx, cy, 30 * cell, 400));
  expect_cells_at_centres();
  const uint64_t again = digest();
  // A copy of a cell node, or a node assigned one, is a node of its own at the same place.
  const NODE_2D_FD& cell_node = *grid.grid_nodes(1);
  const NODE_2D_FD copy = cell_node;
  NODE_2D_FD assigned;
  assigned = cell_node;
  for (const NODE_2D_FD* n : std::array<const NODE_2D_FD*, 2>{&copy, &assigned}) {
    EXPECT_FALSE(n->in_node_block);
    EXPECT_EQ(std::bit_cast<uint64_t>(n->place().x), std::bit_cast<uint64_t>(cell_node.place().x));
    EXPECT_EQ(std::bit_cast<uint64_t>(n->place().y), std::bit_cast<uint64_t>(cell_node.place().y));
    EXPECT_EQ(n->place().nb_coordinates, 2);
  }
  EXPECT_EQ(first, 0x024262e5c771a9f5ULL);
  EXPECT_EQ(smaller, 0x96777c29d2463922ULL);
  EXPECT_EQ(again, 0xd371074487ef543dULL);
}

TEST(BorderNodes, PolygonBeyondTheGridEndsItsDomainOnTheGridEdge) {
  for (const BEYOND_CASE& c : beyond_cases()) {
    SCOPED_TRACE(c.name);
    MESH_2D_FD grid;
    test::polygon_grid(grid, test::grid_header(6, 6, 1.0, 1.0, edge_x0, edge_y0),
                       *shifted_polygon(c.corners));
    expect_border_nodes_within_grid(grid, c);
  }
}

TEST(PolygonRestriction, PolygonsBeyondTheGridKeepTheirBorderNodesOnTheGrid) {
  const std::vector<BEYOND_CASE>& cases = beyond_cases();
  MESH_2D_FD grid;
  test::polygon_grid(grid, test::grid_header(6, 6, 1.0, 1.0, edge_x0, edge_y0),
                     *shifted_polygon(cases[0].corners));
  // Across the edge, then wholly around again: the whole grid comes back.
  for (size_t k : {size_t{1}, size_t{0}, size_t{1}}) {
    SCOPED_TRACE(cases[k].name);
    grid.restrict_nodes_to_polygon_2d_fd(*shifted_polygon(cases[k].corners));
    expect_border_nodes_within_grid(grid, cases[k]);
    expect_dense_cell_nodes(grid);
  }
}

// Every cell node of a cell with an active neighbour is linked to that neighbour's node, both
// ways, unless a border node lies between them.
void expect_cell_links_to_active_neighbours(MESH_2D_FD& grid) {
  struct SIDE {
    NODE_FD* NODE_FD::*own;
    NODE_FD* NODE_FD::*facing;
    int32_t di, dj;
  };
  const std::array<SIDE, 4> sides{{{&NODE_FD::west, &NODE_FD::east, -1, 0},
                                   {&NODE_FD::east, &NODE_FD::west, 1, 0},
                                   {&NODE_FD::south, &NODE_FD::north, 0, -1},
                                   {&NODE_FD::north, &NODE_FD::south, 0, 1}}};
  for (int32_t p = 1; p <= grid.nb_cell_nodes; ++p) {
    NODE_FD& n = grid.all_nodes.at(p);
    for (const SIDE& s : sides) {
      const int32_t i = n.i + s.di, j = n.j + s.dj;
      if (i < 1 || j < 1 || i > grid.nbx || j > grid.nby || grid.MESH_2D::nap(i, j) == 0) continue;
      if (n.*s.own != nullptr && (n.*s.own)->i == 0) continue;  // a border node between them
      SCOPED_TRACE("cell (" + std::to_string(n.i) + ", " + std::to_string(n.j) + ") towards (" +
                   std::to_string(i) + ", " + std::to_string(j) + ")");
      EXPECT_EQ(n.*s.own, grid.cell_node(i, j));
      if (n.*s.own != nullptr) {
        EXPECT_EQ((n.*s.own)->*s.facing, &n);
      }
    }
  }
}

TEST(PolygonRestriction, CornerCellsOnTheCentresOfAPreviousBoundaryGetTheirNeighboursBack) {
  // Sides of the rectangle on the centres of columns 3 and 6: the cells of those columns took
  // the role of border nodes, and the corner ones also held the border nodes of their columns
  // (top and bottom sides between centres). The wider domain that follows holds them inside.
  const auto rectangle = [](double x0, double y0, double x1, double y1) {
    auto v = std::make_unique<VECTOR>();
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
      v->add_point_to_vector(x, y);
    v->close_vector();
    return v;
  };
  MESH_2D_FD grid;
  const auto wide = rectangle(0.8, 0.8, 8.2, 8.2);
  test::polygon_grid(grid, test::grid_header(9, 9, 1.0, 1.0, 0.0, 0.0), *wide);
  ASSERT_EQ(grid.nb_cell_nodes, 49);
  expect_cell_links_to_active_neighbours(grid);
  grid.restrict_nodes_to_polygon_2d_fd(*rectangle(2.5, 2.2, 5.5, 6.8));
  expect_dense_cell_nodes(grid);
  grid.restrict_nodes_to_polygon_2d_fd(*wide);
  expect_dense_cell_nodes(grid);
  EXPECT_EQ(grid.nb_cell_nodes, 49);
  expect_cell_links_to_active_neighbours(grid);
  expect_checks_hold(grid);
}

}  // namespace
}  // namespace nolt
