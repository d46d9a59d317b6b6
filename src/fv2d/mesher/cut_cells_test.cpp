// The cut sides of a block: their codes from polygons and from the fine source array, their
// open lengths and closings, the application of the block's cut-cell geometry and the mesher's
// cut-cell steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/mesher/cut_cells_test_support.hpp"
#include "fv2d/mesher/storage_porosity.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

using test::temp_dir;

// A closed vector through the points, in their order.
VECTOR* new_polygon(const std::vector<std::array<double, 2>>& points) {
  auto* v = new VECTOR;
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  v->add_point_to_vector(points.front()[0], points.front()[1]);
  v->closed = true;
  return v;
}
// The rectangle clockwise (an obstacle).
VECTOR* new_clockwise_rectangle(double x1, double y1, double x2, double y2) {
  return new_polygon({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}
void add_zone(ZONES& set, const std::vector<VECTOR*>& vectors) {
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  for (VECTOR* v : vectors) zone->vectors.add_vector_to_list(v);
}

// A block in its own folder, its mask from the rows, meshed without cut cells (the tests run
// the cut-cell operations on its borders), pure water.
void mesh_plain(CUT_TEST_BLOCK& block, const std::string& name, const std::vector<std::string>& rows,
                double dx = 1.0, double dy = 1.0, double ox = 0.0, double oy = 0.0) {
  place_block_in_folder(block, (temp_dir() / name).string() + "/");
  set_block_mask(block, rows, dx, dy);
  block.origin.set_vertex(ox, oy);
  block.mesher_2D_FV();
  block.multiple_borders.init_list_of_multiple_borders();
  block.minimum_conveyance_porosity = 0.1;
}

// ---- codes -------------------------------------------------------------------------------

TEST(CutCells, BorderCodesAreAppendedOnceWhateverTheListWent) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer();
  CUT_BORDER_MARKS marks;
  // The side between nodes 7 (left) and 8 (right): 29 as the west side of 8, 26 as the east
  // side of 7.
  EXPECT_TRUE(add_shared_border_code(list, 1, 8, 7, marks));
  EXPECT_FALSE(add_shared_border_code(list, 1, 8, 7, marks));
  EXPECT_FALSE(add_border_code(list, 1, 8, marks));
  list.init_list_of_integer();
  list.add_to_list_of_integer(26);  // appended behind the marks' back
  EXPECT_FALSE(add_shared_border_code(list, 1, 8, 7, marks));
  EXPECT_FALSE(add_border_code(list, 2, 7, marks));
  EXPECT_TRUE(add_border_code(list, 4, 100000, marks));
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.values(1), 26);
  EXPECT_EQ(list.values(2), (100000 - 1) * 4 + 4);
  int32_t s = 0, n = 0;
  split_cut_border_code(29, s, n);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(n, 8);
  split_cut_border_code(0, s, n);
  EXPECT_EQ(s, 0);
}

// ---- cut-border list from polygons -------------------------------------------------------

struct LIST_CASE {
  const char* name;
  std::vector<std::vector<std::array<double, 2>>> polygons;  // closed, in their order
  std::vector<int32_t> codes;
  int horizontal_messages = 0;
  bool in_use = true;
  bool open_zigzag = false;  // the first polygon left open
};

// A 4 by 3 grid of 1 m cells from the origin, every cell numbered in scan order:
// n(i, j) = (i - 1) 3 + j.
TEST(CutCells, CutBorderListFromPolygons) {
  const std::vector<LIST_CASE> cases = {
      {"corners inside cells", {{{0.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}, {0.5, 1.5}}},
       {7, 31, 13, 17, 25, 29}},
      {"stretch from grid line to grid line",
       {{{1.0, 0.5}, {3.0, 0.5}, {3.0, 1.5}, {1.0, 1.5}}},
       {13, 17, 25, 29, 37, 41}},
      {"stretch inside one cell", {{{0.2, 0.5}, {0.7, 0.5}, {0.7, 1.5}, {0.2, 1.5}}}, {7}},
      {"end within 1e-6 of a grid line",
       {{{0.2, 0.5}, {0.9999995, 0.5}, {0.9999995, 1.5}, {0.2, 1.5}}},
       {7, 19}},
      {"end 1e-6 from a grid line", {{{0.2, 0.5}, {0.999999, 0.5}, {0.999999, 1.5}, {0.2, 1.5}}},
       {7}},
      {"side on the lower edge of the grid",
       {{{0.2, -0.5}, {0.7, -0.5}, {0.7, 0.5}, {0.2, 0.5}}},
       {3}},
      {"two polygons cutting one side",
       {{{0.2, 0.5}, {0.7, 0.5}, {0.7, 1.5}, {0.2, 1.5}},
        {{0.3, 0.6}, {0.6, 0.6}, {0.6, 1.4}, {0.3, 1.4}}},
       {7}},
      {"vector not in use", {{{0.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}, {0.5, 1.5}}}, {}, 0, false},
      {"line crossed at three points: the last left out",
       {{{0.3, 0.5}, {1.3, 1.5}, {2.3, 0.5}, {3.3, 1.5}}},
       {7, 19},
       1,
       true,
       true},
  };
  for (const LIST_CASE& c : cases) {
    CUT_TEST_BLOCK block;
    set_block_grid(block, 4, 3);
    CELL_NUMBERS numbers(block.node_numbers, block);
    for (int32_t i = 1; i <= 4; ++i)
      for (int32_t j = 1; j <= 3; ++j) numbers.set(i, j, (i - 1) * 3 + j);
    block.nb_cut_borders = 5;
    ZONES set;
    std::vector<VECTOR*> vectors;
    for (const auto& p : c.polygons) vectors.push_back(new_polygon(p));
    if (c.open_zigzag) {
      delete vectors[0];
      vectors[0] = new VECTOR;
      for (const auto& [x, y] : c.polygons[0]) vectors[0]->add_point_to_vector(x, y);
    }
    for (VECTOR* v : vectors) v->used = c.in_use;
    add_zone(set, vectors);
    ConsoleCapture console;
    block.evaluate_cutcell_borders_from_vectors(set);
    std::vector<int32_t> got;
    for (int32_t k = 1; k <= block.cut_borders.count; ++k) got.push_back(block.cut_borders.values(k));
    EXPECT_EQ(got, c.codes) << c.name;
    EXPECT_EQ(block.nb_cut_borders, 5 + static_cast<int32_t>(c.codes.size())) << c.name;
    int messages = 0;
    for (size_t at = console.text().find("horizontal impair"); at != std::string::npos;
         at = console.text().find("horizontal impair", at + 1)) {
      ++messages;
    }
    EXPECT_EQ(messages, c.horizontal_messages) << c.name << console.text();
    EXPECT_EQ(console.text().find("vertical impair"), std::string::npos) << c.name;
  }
}

// The cut-border list of random polygons, partly beyond the grid, is the one the pairs of
// crossings with the whole grid's lines give.
TEST(CutCells, BoundingBoxLinesGiveTheWholeGridsCrossings) {
  uint32_t seed = 12345u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  for (int round = 0; round < 40; ++round) {
    CUT_TEST_BLOCK block;
    set_block_grid(block, 30, 25, 1.0, 1.0, 0.25, -0.5);
    CELL_NUMBERS numbers(block.node_numbers, block);
    for (int32_t i = 1; i <= 30; ++i)
      for (int32_t j = 1; j <= 25; ++j) numbers.set(i, j, (i - 1) * 25 + j);
    // A star-shaped polygon, partly beyond the grid in some rounds.
    const double cx = -5 + 40 * next(), cy = -5 + 35 * next(), r = 1 + 8 * next();
    std::vector<std::array<double, 2>> points;
    const int n = 3 + static_cast<int>(9 * next());
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * k / n, rk = r * (0.4 + 0.6 * next());
      points.push_back({cx + rk * std::cos(a), cy + rk * std::sin(a)});
    }
    std::unique_ptr<VECTOR> polygon(new_polygon(points));
    ConsoleCapture quiet;  // lines crossed an odd number of times beyond the grid
    block.cut_borders.init_list_of_integer();
    block.evaluate_nbr_cutcell_borders_from_vector(*polygon);
    // The same walk with the whole corner grid.
    HEADER_NOLT_ARRAY corners;
    corners.reset_header();
    corners.nbx = 31;
    corners.nby = 26;
    corners.dx = corners.dy = 1.0;
    corners.origx = 0.25 - 0.5;
    corners.origy = -0.5 - 0.5;
    std::vector<VECTOR> rows, columns;
    polygon->intersect_vectors(corners, rows, columns);
    std::vector<int32_t> whole;
    DYNAMIC_LIST_OF_INTEGER list;
    list.init_list_of_integer();
    CUT_BORDER_MARKS marks;
    const auto node = [&](int32_t i, int32_t j) { return node_number_at(block, i, j); };
    const auto record = [&](int32_t up, int32_t low, int32_t s) {
      if (up >= 1 && low >= 1) {
        add_shared_border_code(list, s, up, low, marks);
      } else if (up >= 1) {
        add_border_code(list, s, up, marks);
      } else if (low >= 1) {
        add_border_code(list, opposite_side(s), low, marks);
      }
    };
    const auto walk = [&](std::vector<VECTOR>& lines, bool horizontal) {
      for (size_t l = 0; l < lines.size(); ++l) {
        const int32_t line = static_cast<int32_t>(l) + 1;
        const SEGMENT_PTR* p = lines[l].first_segment;
        const double o = horizontal ? 0.25 : -0.5;
        for (int32_t k = 1; k + 1 <= lines[l].nb_vertices; k += 2) {
          const double c1 = horizontal ? p->vertex->x : p->vertex->y;
          const double c2 = horizontal ? p->next->vertex->x : p->next->vertex->y;
          int32_t k1 = cut_cell_index(c1, o, 1.0), k2 = cut_cell_index(c2, o, 1.0);
          if (on_grid_line(c2, o, 1.0)) --k2;
          const auto side = [&](int32_t cell) {
            if (horizontal) {
              record(node(cell, line), node(cell, line - 1), 3);
            } else {
              record(node(line, cell), node(line - 1, cell), 1);
            }
          };
          if (k1 != k2) {
            if (strictly_inside_cell(c1, o, 1.0)) side(k1);
            if (strictly_inside_cell(c2, o, 1.0)) side(k2);
          } else if (std::fabs(c2 - c1 - 1.0) > 1e-8) {
            side(k1);
          }
          p = p->next->next;
        }
      }
    };
    walk(rows, true);
    walk(columns, false);
    for (int32_t k = 1; k <= list.count; ++k) whole.push_back(list.values(k));
    std::vector<int32_t> got;
    for (int32_t k = 1; k <= block.cut_borders.count; ++k) got.push_back(block.cut_borders.values(k));
    EXPECT_EQ(got, whole) << "round " << round;
  }
}

// ---- open lengths and closings from polygons -------------------------------------------------

// The sides whose open length or type changed: orientation, midpoint, own length or -1 when
// closed (type 14 or 15).
struct SIDE_STATE {
  int32_t orientation;
  double x;
  double y;
  double length;
  bool operator==(const SIDE_STATE& o) const {
    return orientation == o.orientation && std::fabs(x - o.x) < 1e-9 &&
           std::fabs(y - o.y) < 1e-9 && std::fabs(length - o.length) < 1e-9;
  }
  bool operator<(const SIDE_STATE& o) const {
    if (orientation != o.orientation) return orientation < o.orientation;
    if (std::fabs(x - o.x) > 1e-9) return x < o.x;
    return y < o.y - 1e-9;
  }
};
std::ostream& operator<<(std::ostream& out, const SIDE_STATE& s) {
  return out << "{" << s.orientation << ", " << s.x << ", " << s.y << ", " << s.length << "}";
}

std::vector<SIDE_STATE> changed_sides(CUT_TEST_BLOCK& block) {
  std::vector<SIDE_STATE> out;
  for (int32_t k = 1; k <= block.nb_borders; ++k) {
    BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
    const bool shared = b.length() == &block.dx || b.length() == &block.dy;
    const bool closed = b.type_code == 14 || b.type_code == 15;
    if (shared && !closed) continue;
    out.push_back({b.orientation, b.x(), b.y(), closed ? -1.0 : *b.length()});
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<SIDE_STATE> sorted(std::vector<SIDE_STATE> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A 6 by 6 mask whose inner 4 by 4 cells are active, origin (-1, -1): the cells cover
// [-1, 5] x [-1, 5], the active ones [0, 4] x [0, 4].
const std::vector<std::string> square_mask = {"......", ".1111.", ".1111.",
                                              ".1111.", ".1111.", "......"};

struct LENGTH_CASE {
  const char* name;
  std::vector<std::vector<VECTOR*>> zones;
  std::vector<SIDE_STATE> changed;
};

TEST(CutCells, OpenLengthsFromPolygons) {
  // The sides at the ends of the square's stretches, on the lines 1, 2 and 3 of each direction.
  std::vector<SIDE_STATE> ends_open, ends_closed;
  for (double line : {1.0, 2.0, 3.0}) {
    for (double end : {0.5, 3.5}) {
      ends_open.push_back({2, end, line, 0.5});
      ends_open.push_back({1, line, end, 0.5});
    }
    for (double mid : {1.5, 2.5}) {
      ends_closed.push_back({2, mid, line, -1.0});
      ends_closed.push_back({1, line, mid, -1.0});
    }
  }
  std::vector<SIDE_STATE> ends_and_closed = ends_open;
  ends_and_closed.insert(ends_and_closed.end(), ends_closed.begin(), ends_closed.end());
  const auto domain = [] { return new_rectangle_vector(0.0, 0.0, 4.0, 4.0); };
  std::vector<LENGTH_CASE> cases;
  cases.push_back({"first vector of a zone: the inside opened, nothing closed",
                   {{new_rectangle_vector(0.5, 0.5, 3.5, 3.5)}},
                   ends_open});
  cases.push_back({"a further vector, clockwise: the outside kept, the covered sides closed",
                   {{domain(), new_clockwise_rectangle(0.5, 0.5, 3.5, 3.5)}},
                   ends_and_closed});
  cases.push_back({"a stretch inside one column", {{new_rectangle_vector(1.2, 0.5, 1.7, 1.5)}},
                   {{2, 1.5, 1.0, 0.5}}});
  // Its vertical sides are cut from y = 0.5 to 1.5: the halves below and above y = 1.
  cases.push_back({"a stretch over one whole side: that side untouched",
                   {{new_rectangle_vector(1.0, 0.5, 2.0, 1.5)}},
                   {{1, 1.0, 0.5, 0.5}, {1, 1.0, 1.5, 0.5}, {1, 2.0, 0.5, 0.5}, {1, 2.0, 1.5, 0.5}}});
  cases.push_back({"a zone without vector", {{}}, {}});
  // A wall 0.2 m thick along the row of sides y = 1, drawn from grid node to grid node: the
  // sides under it close, the ends' sides too (lying between a node and the next); the sides
  // across it keep 0.9 m.
  const std::vector<SIDE_STATE> across_wall = {
      {1, 2.0, 0.5, 0.9}, {1, 2.0, 1.5, 0.9}, {1, 3.0, 0.5, 0.9}, {1, 3.0, 1.5, 0.9}};
  std::vector<SIDE_STATE> wall_closed = across_wall;
  wall_closed.push_back({2, 1.5, 1.0, -1.0});
  wall_closed.push_back({2, 2.5, 1.0, -1.0});
  cases.push_back({"a wall from node to node: every side under it closed",
                   {{domain(), new_clockwise_rectangle(1.0, 0.9, 3.0, 1.1)}},
                   wall_closed});
  cases.push_back({"a wall over one whole side: that side closed",
                   {{domain(), new_clockwise_rectangle(1.0, 0.9, 2.0, 1.1)}},
                   {{1, 2.0, 0.5, 0.9}, {1, 2.0, 1.5, 0.9}, {2, 1.5, 1.0, -1.0}}});
  // Ends 5e-7 short of a grid line take the cell after it, which the stretch covers whole
  // (first end) or not at all (second end).
  std::vector<SIDE_STATE> short_wall = {{2, 1.5, 1.0, -1.0}, {2, 2.5, 1.0, -1.0}};
  for (double x : {1.0, 2.0}) {
    for (double y : {0.5, 1.5}) short_wall.push_back({1, x, y, 0.9});
  }
  cases.push_back({"a wall ending just short of grid lines",
                   {{domain(), new_clockwise_rectangle(0.9999995, 0.9, 2.9999995, 1.1)}},
                   short_wall});
  cases.push_back(
      {"an outline ending just short of grid lines: the sides inside it open",
       {{new_rectangle_vector(0.9999995, 0.5, 2.9999995, 3.5)}},
       {{1, 1.0, 0.5, 0.5}, {1, 1.0, 3.5, 0.5}, {1, 2.0, 0.5, 0.5}, {1, 2.0, 3.5, 0.5}}});
  for (LENGTH_CASE& c : cases) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_lengths", square_mask, 1.0, 1.0, -1.0, -1.0);
    block.nb_cut_borders = 99;
    ZONES set;
    for (const auto& z : c.zones) add_zone(set, z);
    ConsoleCapture console;  // the domain's edges run along grid lines
    block.update_cutcell_borders_from_vectors(set);
    EXPECT_EQ(changed_sides(block), sorted(c.changed)) << c.name;
    EXPECT_EQ(block.nb_cut_borders, block.multiple_borders.count) << c.name;
  }
}

// A side that one polygon leaves open in two parts is closed only when the parts together are
// narrower than "Minimum conveyance porosity" (0.1 of the side here), whichever part the
// crossings of its line meet first: a notch 0.25 wide down through the rows of sides y = 2 and
// y = 3 leaves their sides in column x 1 to 2 open 0.05 on one side of it and 0.7 on the
// other, 0.75 in all, and the notch and its mirror image about x = 2 keep the same sides open.
// (The narrow part met first closed the side, and the mirror image kept it open.)
TEST(CutCells, ASideOpenInTwoPartsIsClosedOnlyWhenBothTogetherAreNarrow) {
  struct Case {
    const char* what;
    double notch_left;  // the notch runs from x = notch_left to notch_left + 0.25
    double column;      // the midpoint in x of the sides it crosses
  };
  const Case cases[] = {
      {"the narrow part first", 1.05, 1.5},
      {"the narrow part last, the mirror image", 2.7, 2.5},
  };
  for (const Case& c : cases) {
    for (const bool closing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (closing ? ", second vector" : ""));
      const double a = c.notch_left, b = c.notch_left + 0.25;
      const std::vector<std::array<double, 2>> outline = {
          {0.5, 0.5}, {3.5, 0.5}, {3.5, 3.5}, {b, 3.5}, {b, 1.5}, {a, 1.5}, {a, 3.5}, {0.5, 3.5}};
      CUT_TEST_BLOCK block;
      mesh_plain(block, "cut_two_parts", square_mask, 1.0, 1.0, -1.0, -1.0);
      ZONES set;
      if (closing) {
        // The same outline as an obstacle inside the domain, clockwise: its outside is water.
        std::vector<std::array<double, 2>> reversed(outline.rbegin(), outline.rend());
        add_zone(set, {new_rectangle_vector(-0.5, -0.5, 4.5, 4.5), new_polygon(reversed)});
      } else {
        add_zone(set, {new_polygon(outline)});
      }
      ConsoleCapture console;
      block.update_cutcell_borders_from_vectors(set);
      const std::vector<SIDE_STATE> sides = changed_sides(block);
      // Water on the sides the outline leaves open: in the domain 0.75, beside the obstacle
      // the rest, 0.25, open either way.
      const double open = closing ? 0.25 : 0.75;
      for (const double y : {2.0, 3.0}) {
        const SIDE_STATE want{2, c.column, y, open};
        EXPECT_NE(std::find(sides.begin(), sides.end(), want), sides.end()) << "y " << y;
      }
    }
  }
}

// A polygon drawn in cell units cuts the same sides, with the same open lengths in cell units,
// on a grid of unit cells from 0 and on a grid of 0.1 m cells far from its origin, whose grid
// lines carry rounding in their last bits: vertices on grid lines and corners, in both
// directions of drawing, with and without the closing of the sides covered whole. (Edges that
// run along a grid line are left out: which of their sides the crossings of the line give is
// the crossing search's own rule.)
TEST(CutCells, OpenLengthsDoNotDependOnTheGridsStepsAndOrigin) {
  struct SHAPE {
    const char* name;
    std::vector<std::array<double, 2>> points;  // cell units from the grid's corner
  };
  const std::vector<SHAPE> shapes = {
      {"triangle through corners", {{2, 2}, {2, 4}, {4, 4}}},
      {"diamond through corners", {{5, 2}, {3, 4}, {5, 6}, {7, 4}}},
      {"vertices on lines and inside cells", {{2.5, 2}, {2, 6}, {4, 6}, {6, 4.5}, {6, 2}}},
      {"wall thinner than a cell along a grid line", {{2, 3.7}, {2, 4}, {8, 4}, {8, 3.7}}},
  };
  std::vector<std::string> rows(10, ".1111111111.");
  rows.front() = rows.back() = std::string(12, '.');
  for (const SHAPE& shape : shapes) {
    for (const bool reversed : {false, true}) {
      for (const bool closing : {false, true}) {
        const std::string name = std::string(shape.name) + (reversed ? ", reversed" : "") +
                                 (closing ? ", closing" : "");
        std::vector<std::vector<SIDE_STATE>> sides;
        std::vector<int32_t> multiples;
        for (const std::array<double, 3> grid : {std::array<double, 3>{1.0, 0.0, 0.0},
                                                 std::array<double, 3>{0.1, 1000.3, -77.7}}) {
          const auto [d, ox, oy] = grid;
          CUT_TEST_BLOCK block;
          mesh_plain(block, "cut_grid_steps", rows, d, d, ox, oy);
          std::vector<std::array<double, 2>> points;
          for (const auto& [u, v] : shape.points) points.push_back({ox + u * d, oy + v * d});
          if (reversed) std::reverse(points.begin(), points.end());
          std::unique_ptr<VECTOR> polygon(new_polygon(points));
          ConsoleCapture quiet;
          if (closing) {
            block.update_length_borders_cutcell_from_vector(*polygon);
          } else {
            block.update_length_borders_cutcell_from_intersections_vector(*polygon);
          }
          std::vector<SIDE_STATE> in_cells;
          for (const SIDE_STATE& s : changed_sides(block)) {
            in_cells.push_back({s.orientation, (s.x - ox) / d, (s.y - oy) / d,
                                s.length < 0.0 ? s.length : s.length / d});
          }
          // Positions and lengths in cell units, rounded to 1e-6 of a cell.
          for (SIDE_STATE& s : in_cells) {
            for (double* v : {&s.x, &s.y, &s.length}) *v = std::round(*v * 1e6) / 1e6;
          }
          sides.push_back(in_cells);
          multiples.push_back(block.multiple_borders.count);
        }
        EXPECT_EQ(sides[1], sides[0]) << name;
        EXPECT_EQ(multiples[1], multiples[0]) << name;
      }
    }
  }
}

// An obstacle thinner than a cell parts the cells it runs across: the sides between the cells
// whose centres it separates are closed (one WARNING line), the sides it cuts keep their open
// lengths. A strip 0.2 m wide (x from 1.1 to 1.3) across the 4 x 4 square parts the cells of
// column x 1 to 2, whose centres lie east of it: the four sides on x = 1 close; their south and
// north sides keep 0.8 m open. A thicker obstacle (x from 1.1 to 2.3) parts no cell.
TEST(CutCells, AThinObstacleBecomesTheClosedSidesAlongIt) {
  const auto run = [](double east, std::string& text) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_thin_wall", square_mask, 1.0, 1.0, -1.0, -1.0);
    ZONES set;
    add_zone(set, {new_rectangle_vector(0.0, 0.0, 4.0, 4.0),
                   new_clockwise_rectangle(1.1, -0.5, east, 4.5)});
    ConsoleCapture console;
    block.update_cutcell_borders_from_vectors(set);
    text = console.text();
    return changed_sides(block);
  };
  std::string text;
  const std::vector<SIDE_STATE> thin = run(1.3, text);
  std::vector<SIDE_STATE> expected;
  for (double y : {0.5, 1.5, 2.5, 3.5}) expected.push_back({1, 1.0, y, -1.0});
  for (double y : {0.0, 1.0, 2.0, 3.0, 4.0}) expected.push_back({2, 1.5, y, 0.8});
  EXPECT_EQ(thin, sorted(expected));
  EXPECT_EQ(text.find("WARNING: the cut-cell obstacle"), text.rfind("WARNING: the cut-cell obstacle"));
  EXPECT_NE(text.find("WARNING: the cut-cell obstacle \"vector\" is thinner than cell (3, 3)"),
            std::string::npos)
      << text;
  // The same strip with a sliver out to a thousand kilometres on both sides, through the
  // inactive row below the cells (vertices beyond any cell index), closes the same sides.
  {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_thin_far", square_mask, 1.0, 1.0, -1.0, -1.0);
    ZONES set;
    add_zone(
        set,
        {new_rectangle_vector(0.0, 0.0, 4.0, 4.0),
         new_polygon(
             {{1.1, -0.5}, {1.1, 4.5}, {1.3, 4.5}, {1.3, -0.5}, {1e12, -0.6}, {-1e12, -0.6}})});
    ConsoleCapture console;
    block.update_cutcell_borders_from_vectors(set);
    EXPECT_EQ(changed_sides(block), sorted(expected));
    EXPECT_NE(console.text().find("is thinner than cell (3, 3)"), std::string::npos)
        << console.text();
  }
  const std::vector<SIDE_STATE> thick = run(2.3, text);
  EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
  for (double y : {0.5, 1.5, 2.5, 3.5}) {
    EXPECT_EQ(std::count_if(thick.begin(), thick.end(),
                            [&](const SIDE_STATE& s) { return s.orientation == 1 && s.x == 1.0 && s.y == y; }),
              0);
  }
}

// A thin obstacle and its mirror image close the mirror images of each other's sides. A spike
// 0.2 m wide at x = -0.5, beyond the active cells, along y = 1.2 to its tip on the grid line
// x = 3, parts the cell x 1 to 2 away from its vertices and closes the sides across it on x 0
// to 3; mirrored in x = 2, the spike with its tip at x = 1 closes the mirrored sides. Before, the tip counted as a vertex of the cell after the line, which lies
// beside the cell x 2 to 3 of the mirror image (the mirror of x 1 to 2) but not beside the cell
// x 1 to 2 of the strip as drawn: the mirror image kept every side open.
TEST(CutCells, AThinObstacleAndItsMirrorImageCloseMirroredSides) {
  const auto run = [](bool mirrored) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, mirrored ? "cut_thin_mirror" : "cut_thin_drawn", square_mask, 1.0, 1.0,
               -1.0, -1.0);
    const auto x = [mirrored](double v) { return mirrored ? 4.0 - v : v; };
    std::vector<PLANE_POINT> strip = {{x(-0.5), 1.1}, {x(-0.5), 1.3}, {x(3.0), 1.2}};
    if (mirrored) std::reverse(strip.begin(), strip.end());  // clockwise as drawn
    ZONES set;
    add_zone(set, {new_rectangle_vector(0.0, 0.0, 4.0, 4.0), new_polygon(strip)});
    ConsoleCapture console;
    block.update_cutcell_borders_from_vectors(set);
    std::vector<SIDE_STATE> sides = changed_sides(block);
    if (mirrored) {
      for (SIDE_STATE& s : sides) s.x = 4.0 - s.x;
      std::sort(sides.begin(), sides.end());
    }
    return std::make_pair(sides, console.text());
  };
  const auto [drawn, drawn_text] = run(false);
  const auto [mirror, mirror_text] = run(true);
  std::vector<SIDE_STATE> closed;
  for (const SIDE_STATE& s : drawn) {
    if (s.length < 0.0) closed.push_back(s);
  }
  // The sides on y = 1 between the cells of row y 0 to 1 and row y 1 to 2, x 0 to 3.
  EXPECT_EQ(closed, sorted({{2, 0.5, 1.0, -1.0}, {2, 1.5, 1.0, -1.0}, {2, 2.5, 1.0, -1.0}}));
  EXPECT_EQ(mirror, drawn);
  EXPECT_NE(drawn_text.find("is thinner than cell"), std::string::npos) << drawn_text;
  EXPECT_NE(mirror_text.find("is thinner than cell"), std::string::npos) << mirror_text;
}

// The geometry of the thin obstacles: which polygons part a cell, and which segments between
// two centres they meet.
TEST(CutCells, ThinObstacleGeometry) {
  const auto strip = [](double x0, double x1, double y0, double y1) {
    return std::vector<PLANE_POINT>{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  };
  struct Case {
    const char* name;
    std::vector<PLANE_POINT> polygon;
    bool parts;  // the cell [0, 1] x [0, 1]
  };
  const double r = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"a strip across it", strip(0.4, 0.6, -1.0, 2.0), true},
      {"a diagonal strip across it", {{-0.1, 0.1}, {0.9, 1.1}, {1.1, 0.9}, {0.1, -0.1}}, true},
      {"a strip ending inside it", strip(0.4, 0.6, -1.0, 0.5), false},
      {"a corner cut off", {{0.7, -1.0}, {-1.0, 0.7}, {-1.0, -1.0}}, false},
      {"a half covered", strip(-1.0, 0.5, -1.0, 2.0), false},
      {"the cell covered", strip(-1.0, 2.0, -1.0, 2.0), false},
      {"inside it, touching nothing", strip(0.4, 0.6, 0.4, 0.6), false},
      {"outside it", strip(2.0, 3.0, 0.0, 1.0), false},
      {"two corners of a square turned by 45 degrees across it",
       {{0.5, 0.5 - 2 * r}, {0.5 - 2 * r, 0.5}, {0.5, 0.5 + 2 * r}, {0.5 + 2 * r, 0.5}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(polygon_parts_rectangle(c.polygon, 0.0, 0.0, 1.0, 1.0), c.parts) << c.name;
  }
  const std::vector<PLANE_POINT> wall = strip(1.1, 1.3, -1.0, 2.0);
  EXPECT_TRUE(segment_meets_polygon(wall, {0.5, 0.5}, {1.5, 0.5}));   // across it
  EXPECT_TRUE(segment_meets_polygon(wall, {1.2, 0.5}, {2.2, 0.5}));   // from inside it
  EXPECT_FALSE(segment_meets_polygon(wall, {1.5, 0.5}, {2.5, 0.5}));  // beside it
  EXPECT_FALSE(segment_meets_polygon(wall, {1.5, 0.5}, {1.5, 1.5}));  // along it
  EXPECT_TRUE(segment_meets_polygon(wall, {0.5, 2.0}, {1.5, 2.0}));   // along its end
}

// One side of 1 m (x from 2 to 3 on the line y = 2, between two active cells), crossed by polygons in turn.
struct CROSSING {
  double area;  // its sign: the polygon's sense
  double from;  // the covered part of the side, from 0 to 1
  double to;
};
struct UPDATE_CASE {
  const char* name;
  std::vector<CROSSING> crossings;
  double length;  // -1: closed, its length still the cell size
  bool degenerate_message = false;
};

TEST(CutCells, OpenLengthUpdatesOfOneSide) {
  const std::vector<UPDATE_CASE> cases = {
      {"counter-clockwise over [0.3, 1]", {{1, 0.3, 1}}, 0.7},
      {"clockwise over [0.3, 1]", {{-1, 0.3, 1}}, 0.3},
      {"clockwise over [0.05, 1]: closed", {{-1, 0.05, 1}}, -1},
      {"two clockwise ends", {{-1, 0, 0.2}, {-1, 0.8, 1}}, 0.6},
      {"two clockwise halves: fully open again", {{-1, 0, 0.5}, {-1, 0.5, 1}}, 1.0},
      {"counter-clockwise 0.3 over an own 0.9", {{-1, 0.9, 1}, {1, 0.2, 0.5}}, 0.2},
      {"clockwise inside the side", {{-1, 0.2, 0.4}}, 0.8},
      {"zero area: an obstacle", {{0, 0.3, 1}}, 0.3, true},
  };
  for (const UPDATE_CASE& c : cases) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_updates", {".....", ".111.", ".111.", "....."});
    ConsoleCapture console;
    for (const CROSSING& x : c.crossings) {
      double value = 0.0;
      if (x.to == 1.0) {
        value = 2.0 + x.from;
        block.update_cut_border_length(3, 3, 2, x.area, value, 1);
      } else if (x.from == 0.0) {
        value = 2.0 + x.to;
        block.update_cut_border_length(3, 3, 2, x.area, value, 2);
      } else {
        value = x.to - x.from;
        block.update_cut_border_length(3, 3, 2, x.area, value);
      }
      EXPECT_NEAR(value, x.to - x.from, 1e-12) << c.name;
    }
    BORDER_VALUES_2D& b = border_values(*block.side_border(3, 3, 2));
    if (c.length < 0) {
      EXPECT_TRUE(b.type_code == 15) << c.name;
      EXPECT_EQ(b.length(), &block.dx) << c.name;
    } else {
      EXPECT_NE(b.length(), &block.dx) << c.name;
      EXPECT_NEAR(*b.length(), c.length, 1e-12) << c.name;
      // A multiple of 1e-8.
      EXPECT_NEAR(*b.length() / 1e-8, std::round(*b.length() / 1e-8), 1e-6) << c.name;
      EXPECT_NE(b.type_code, 15) << c.name;
    }
    EXPECT_EQ(console.text().find("Un contour dégénere en une ligne") != std::string::npos,
              c.degenerate_message)
        << c.name;
  }
}

TEST(CutCells, MeasuredOpeningsCloseOrShortenABorder) {
  struct CASE {
    double opening;
    double length;  // -1 closed, 0 unchanged
    bool message;
  };
  for (const CASE& c : std::vector<CASE>{{0.05, -1, false},
                                        {0.6, 0.6, false},
                                        {1.0000004, 0, true},
                                        {-999999.0, -1, false}}) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_porosity", {".....", ".111.", ".111.", "....."});
    BORDER_FV_2D& border = *block.side_border(3, 3, 2);
    ConsoleCapture console;
    block.evaluate_border_porosity(border, c.opening, 1.0);
    BORDER_VALUES_2D& b = border_values(border);
    EXPECT_EQ(console.text().find("Erreur dans evaluation porosite de bord") != std::string::npos,
              c.message)
        << c.opening;
    if (c.length < 0) {
      EXPECT_EQ(b.type_code, 15) << c.opening;
      EXPECT_EQ(block.multiple_borders.count, 0) << c.opening;
    } else if (c.length > 0) {
      EXPECT_EQ(*b.length(), c.length);
      EXPECT_EQ(block.multiple_borders.count, 1);
      EXPECT_EQ(block.side_link(3, 3, 2), block.multiple_borders.items(1));
      // Measured again: the border of the multiple border is acted on, no second one made.
      block.evaluate_border_porosity(border, 0.4, 1.0);
      EXPECT_EQ(*b.length(), 0.4);
      EXPECT_EQ(block.multiple_borders.count, 1);
      block.evaluate_border_porosity(border, 0.01, 1.0);
      EXPECT_EQ(b.type_code, 15);
    } else {
      EXPECT_EQ(b.length(), &block.dx);
      EXPECT_EQ(b.type_code, 1);
    }
  }
  CUT_TEST_BLOCK block;
  mesh_plain(block, "cut_classify", {".....", ".111.", ".111.", "....."});
  BORDER_FV_2D& border = *block.side_border(3, 3, 2);
  static_cast<NODE_2D_PURE_WATER*>(border.first_node())->used = false;
  block.classify_cutcell_border_type(border);
  EXPECT_EQ(border_values(border).type_code, 14);
}

}  // namespace
}  // namespace nolt

namespace nolt {
namespace {

// ---- cut sides on the fine source array ---------------------------------------------------

// A fine array over the block's grid (nbx dx by nby dy from its origin), every fine cell open
// but those that `closed` names by their centre.
template <class Closed>
NOLT_REAL_2D fine_array(const MESH_2D_FV& block, int32_t per_cell, Closed closed) {
  HEADER_NOLT_ARRAY h;
  h.reset_header();
  h.nbx = block.nbx * per_cell;
  h.nby = block.nby * per_cell;
  h.dx = block.dx / per_cell;
  h.dy = block.dy / per_cell;
  h.origx = block.origin.x;
  h.origy = block.origin.y;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  a.reset_values();
  a.reset_mask();
  a.allocate_mask();
  a.mask.fill(mask_true);
  for (int32_t i = 1; i <= h.nbx; ++i) {
    for (int32_t j = 1; j <= h.nby; ++j) {
      const double x = h.origx + (i - 0.5) * h.dx, y = h.origy + (j - 0.5) * h.dy;
      if (closed(x, y)) a.mask(i, j, 1) = mask_false;
    }
  }
  return a;
}

std::vector<int32_t> listed(const MESH_2D_FV& block) {
  std::vector<int32_t> out;
  for (int32_t k = 1; k <= block.cut_borders.count; ++k) out.push_back(block.cut_borders.values(k));
  return out;
}

struct RASTER_CASE {
  const char* name;
  int32_t method;
  double dy;
  // Closed fine cells by centre, on the one-cell block whose cell covers [1, 2] x [dy, 2 dy].
  bool (*closed)(double x, double y, double dy);
  std::vector<int32_t> codes;
  float west_opening;  // the west border's opening by the same method
};

bool none_closed(double, double, double) { return false; }
// The fine column [0.75, 1] west of the cell's west side: closed over its lower half.
bool west_column_half_closed(double x, double y, double dy) {
  return x > 0.75 && x < 1.0 && y < 1.5 * dy;
}
bool west_column_closed(double x, double, double) { return x > 0.75 && x < 1.0; }

// The border's opening by the operation of that "Cutcell border" method.
void measure_border(int32_t method, const BORDER_FV_2D& border, const NOLT_REAL_2D& fine,
                    float& opening, double& length) {
  switch (method) {
    case 0:
      compute_length_border_from_mean_local_rows(border, fine, opening, length);
      break;
    case 1:
      compute_length_border_from_min_local_rows(border, fine, opening, length);
      break;
    case 2:
      compute_length_border_from_min_semicells(border, fine, opening, length);
      break;
    default:
      compute_length_border_from_min_cells(border, fine, opening, length);
      break;
  }
}

TEST(CutCells, CutSidesOnTheSourceArray) {
  const std::vector<RASTER_CASE> cases = {
      {"all open, 1 m cells, mean of local rows", 0, 1.0, none_closed, {}, 1.0f},
      {"all open, min of local rows", 1, 1.0, none_closed, {}, 1.0f},
      {"all open, min of semicells", 2, 1.0, none_closed, {}, 1.0f},
      {"all open, min of cells", 3, 1.0, none_closed, {}, 1.0f},
      // 100.1 in single precision is 1.5e-6 short: the vertical sides count as cut.
      {"dy 100.1, min of local rows", 1, 100.1, none_closed, {1, 2}, 100.1f},
      {"dy 100.1, min of semicells", 2, 100.1, none_closed, {1, 2}, 100.1f},
      {"dy 100.1, min of cells", 3, 100.1, none_closed, {1, 2}, 100.1f},
      // 20.1 is 3.8e-7 long in single precision, within the tolerance.
      {"dy 20.1, min of local rows", 1, 20.1, none_closed, {}, 20.1f},
      {"dy 20.1, min of cells", 3, 20.1, none_closed, {}, 20.1f},
      {"a fine line without open cell", 1, 1.0, west_column_closed, {}, no_opening},
      {"west column open over half: 0.75 dy", 0, 1.0, west_column_half_closed, {1}, 0.75f},
      {"west column closed: no value", 0, 1.0, west_column_closed, {}, no_opening},
  };
  for (const RASTER_CASE& c : cases) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_raster", {"....", ".1..", "...."}, 1.0, c.dy);
    block.cutcell_border_mode = c.method;
    block.nb_cut_borders = 3;
    const double dy = c.dy;
    const NOLT_REAL_2D fine =
        fine_array(block, 4, [&](double x, double y) { return c.closed(x, y, dy); });
    block.evaluate_nbr_cutcell_borders_from_matrix(fine);
    EXPECT_EQ(listed(block), c.codes) << c.name;
    EXPECT_EQ(block.nb_cut_borders, 3 + static_cast<int32_t>(c.codes.size())) << c.name;
    float opening = 0.0f;
    double length = 0.0;
    measure_border(c.method, *block.side_border(2, 2, 1), fine, opening, length);
    EXPECT_EQ(length, c.dy) << c.name;
    EXPECT_EQ(opening, c.west_opening) << c.name;
  }
}

// The methods differ in the width of fine cells they look at across the side: a fine cell
// closed a quarter of a cell east of the side shortens the opening of the semicells and the
// cells, not that of the local rows.
TEST(CutCells, MeasuringWidthsOfTheMethods) {
  CUT_TEST_BLOCK block;
  mesh_plain(block, "cut_widths", {".....", ".111.", "....."});
  const NOLT_REAL_2D fine = fine_array(block, 8, [](double x, double y) {
    return x > 2.25 && x < 2.375 && y > 1.0 && y < 1.125;  // cell (3, 2), 0.25 east of x = 2
  });
  const std::array<float, 4> expected = {1.0f, 1.0f, 0.875f, 0.875f};
  BORDER_FV_2D& side = *block.side_border(3, 2, 1);
  for (int32_t method = 0; method <= 3; ++method) {
    float opening = 0.0f;
    double length = 0.0;
    const float v = measure_side_opening(fine, method, true, 2.0, 1.5, 1.0, 1.0);
    EXPECT_EQ(v, expected[static_cast<size_t>(method)]) << method;
    if (method == 2) compute_length_border_from_min_semicells(side, fine, opening, length);
    if (method == 3) compute_length_border_from_min_cells(side, fine, opening, length);
    if (method >= 2) {
      EXPECT_EQ(opening, v) << method;
    }
  }
  // Rectangles leaving the source array are measured on the part inside it: the cell of the
  // array's first column has its west side on the array's edge.
  const float edge = measure_side_opening(fine, 3, true, 0.0, 1.5, 1.0, 1.0);
  EXPECT_EQ(edge, 1.0f);
}

// Cells of 2 m by 1 m: the rectangles reach across a vertical side by the cell's width and
// across a horizontal side by its height, so that a closed fine cell seen by one method across
// one orientation is out of reach of the same method across the other. Cell (3, 2) covers
// [4, 6] x [1, 2]; its west side lies on x = 4 (length 1), its south side on y = 1 (length 2).
// Fine cells are 0.25 by 0.125.
TEST(CutCells, MeasuringRectanglesFollowTheSidesOrientation) {
  struct CASE {
    const char* name;
    int32_t orientation;          // 1 the west side, 2 the south side
    double x1, x2, y1, y2;        // the one closed fine cell
    std::array<float, 4> opening;  // methods 0 to 3
  };
  const std::vector<CASE> cases = {
      // 0.75 to 1 east of x = 4: within the semicells (half of dx = 1), not the local rows.
      {"vertical side, closed cell 0.75 m east", 1, 4.75, 5.0, 1.5, 1.625,
       {1.0f, 1.0f, 0.875f, 0.875f}},
      // 1.25 to 1.5 east: beyond the semicells, within the cells (dx = 2).
      {"vertical side, closed cell 1.25 m east", 1, 5.25, 5.5, 1.5, 1.625,
       {1.0f, 1.0f, 1.0f, 0.875f}},
      // 0.625 to 0.75 north of y = 1: beyond the semicells (half of dy = 0.5), within the cells.
      {"horizontal side, closed cell 0.625 m north", 2, 5.0, 5.25, 1.625, 1.75,
       {2.0f, 2.0f, 2.0f, 1.75f}},
      // 0.25 to 0.375 north: within the semicells.
      {"horizontal side, closed cell 0.25 m north", 2, 5.0, 5.25, 1.25, 1.375,
       {2.0f, 2.0f, 1.75f, 1.75f}},
      // Just north of the line: the second local row loses a quarter of its 2 m.
      {"horizontal side, closed cell on the line", 2, 5.0, 5.25, 1.0, 1.125,
       {1.875f, 1.75f, 1.75f, 1.75f}},
  };
  for (const CASE& c : cases) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_rectangles", {".....", ".111.", "....."}, 2.0, 1.0);
    const NOLT_REAL_2D fine = fine_array(block, 8, [&](double x, double y) {
      return x > c.x1 && x < c.x2 && y > c.y1 && y < c.y2;
    });
    const bool vertical = c.orientation == 1;
    BORDER_FV_2D& side = *block.side_border(3, 2, c.orientation);
    for (int32_t method = 0; method <= 3; ++method) {
      float opening = 0.0f;
      double length = 0.0;
      measure_border(method, side, fine, opening, length);
      EXPECT_EQ(opening, c.opening[static_cast<size_t>(method)]) << c.name << ", method " << method;
      EXPECT_EQ(length, vertical ? 1.0 : 2.0) << c.name << ", method " << method;
      // The scan measures the same side the same way.
      EXPECT_EQ(measure_side_opening(fine, method, vertical, vertical ? 4.0 : 1.0,
                                     vertical ? 1.5 : 5.0, 2.0, 1.0),
                opening)
          << c.name << ", method " << method;
    }
  }
}

// The raster driver: each listed side measured, then closed or shortened (a multiple border)
// or, equal to its length, reported.
TEST(CutCells, ListedSidesTakeTheirMeasuredOpenings) {
  {
    // dy 100.1: the open side between the two cells is partly open by single precision.
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_driver", {".....", ".11..", "....."}, 1.0, 100.1);
    block.cutcell_border_mode = 2;
    const NOLT_REAL_2D fine = fine_array(block, 4, [](double, double) { return false; });
    block.evaluate_nbr_cutcell_borders_from_matrix(fine);
    ConsoleCapture console;
    block.update_length_borders_cutcell_from_matrix(fine);
    // The outer sides (type 6) are left; the inner side takes its own length.
    BORDER_VALUES_2D& inner = border_values(*block.side_border(3, 2, 1));
    EXPECT_EQ(*inner.length(), static_cast<double>(100.1f));
    EXPECT_EQ(block.multiple_borders.count, 1);
    EXPECT_EQ(block.nb_cut_borders, 1);
    EXPECT_EQ(console.text(), "");
  }
  {
    // dy 20.1: equal within single precision; listed anyway, it is reported and left.
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_driver", {".....", ".11..", "....."}, 1.0, 20.1);
    block.cutcell_border_mode = 1;
    const NOLT_REAL_2D fine = fine_array(block, 4, [](double, double) { return false; });
    block.cut_borders.init_list_of_integer();
    const int32_t east = CELL_NUMBERS(block.node_numbers, block).get(3, 2);
    block.cut_borders.add_to_list_of_integer(cut_border_code(1, east));
    block.cut_borders.add_to_list_of_integer(0);   // no side: reported and skipped
    block.cut_borders.add_to_list_of_integer(-3);  // likewise
    block.nb_cut_borders = 7;
    ConsoleCapture console;
    block.update_length_borders_cutcell_from_matrix(fine);
    const std::string text = console.text();
    EXPECT_NE(text.find("Erreur dans evaluation porosite de bord"), std::string::npos) << text;
    size_t problems = 0;
    for (size_t at = text.find("Problem dans update_length_borders_cutcell_from_matrix");
         at != std::string::npos;
         at = text.find("Problem dans update_length_borders_cutcell_from_matrix", at + 1)) {
      ++problems;
    }
    EXPECT_EQ(problems, 2u);
    EXPECT_EQ(border_values(*block.side_border(3, 2, 1)).length(), &block.dy);
    EXPECT_EQ(block.nb_cut_borders, 0);
  }
}

// ---- the block's cut-cell geometry and the mesher's cut-cell steps -------------------------

TEST(CutCells, CutCellGeometryComesFromTheFileTheZonesOrTheArray) {
  const std::vector<std::string> mask = {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"};
  // The file's building and the zones' building cut different sides.
  const auto prepare = [&](CUT_TEST_BLOCK& block, bool file, ZONES* zones) {
    mesh_plain(block, "cut_apply", mask);
    if (file) {
      ZONES set;
      add_zone(set, {new_rectangle_vector(1.0, 1.0, 5.0, 5.0),
                     new_clockwise_rectangle(2.5, 1.5, 3.5, 3.5)});
      set.write_zones_file(block.directory + "cutcell.vec");
    }
    block.cutcell_zones = zones;
    block.cutcell_border_mode = 1;
    block.cutcell_node_mode = 1;  // a source array would be read from "block.hbin", absent
  };
  ZONES zones;
  add_zone(zones, {new_rectangle_vector(1.0, 1.0, 5.0, 5.0),
                   new_clockwise_rectangle(1.5, 2.5, 3.5, 3.5)});
  {
    CUT_TEST_BLOCK block;
    prepare(block, true, &zones);
    ConsoleCapture console;
    block.apply_cutcells_from_file();
    // The file's building covers the side x = 3 from y = 2 to 3 whole: closed.
    EXPECT_EQ(border_values(*block.side_border(4, 3, 1)).type_code, 15);
    EXPECT_NE(border_values(*block.side_border(3, 4, 2)).type_code, 15);
    EXPECT_EQ(block.nb_cut_borders, block.multiple_borders.count);
    EXPECT_GT(block.nb_cut_borders, 0);
  }
  {
    CUT_TEST_BLOCK block;
    prepare(block, false, &zones);
    ConsoleCapture console;
    block.apply_cutcells_from_file();  // the array is not read
    EXPECT_EQ(border_values(*block.side_border(3, 4, 2)).type_code, 15);
    EXPECT_NE(border_values(*block.side_border(4, 3, 1)).type_code, 15);
  }
  {
    // An empty file: nothing changes, and the count is the multiple borders'.
    CUT_TEST_BLOCK block;
    prepare(block, false, &zones);
    ZONES empty;
    empty.write_zones_file(block.directory + "cutcell.vec");
    block.nb_cut_borders = 7;
    block.apply_cutcells_from_file();
    EXPECT_EQ(block.nb_cut_borders, 0);
    EXPECT_EQ(changed_sides(block), std::vector<SIDE_STATE>{});
  }
  {
    // A vertex that is no point of the plane stops naming the file, the vertex and its
    // coordinates, before any side is changed.
    CUT_TEST_BLOCK block;
    prepare(block, false, &zones);
    ZONES set;
    add_zone(set, {new_rectangle_vector(1.0, 1.0, 5.0, 5.0),
                   new_polygon({{2.5, 1.5}, {2.5, std::nan("")}, {3.5, 3.5}, {3.5, 1.5}})});
    set.write_zones_file(block.directory + "cutcell.vec");
    try {
      block.apply_cutcells_from_file();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), "The cut-cell file " + block.directory +
                                 "cutcell.vec gives vertex 2 of vector \"vector\" of zone 1 a "
                                 "coordinate that is not a finite number: 2.5 nan");
    }
    EXPECT_EQ(changed_sides(block), std::vector<SIDE_STATE>{});
  }
  {
    // Neither: the array is read and measured for each listed side; none listed, none changed.
    CUT_TEST_BLOCK block;
    prepare(block, false, nullptr);
    block.cutcell_node_mode = 3;
    NOLT_REAL_2D fine = fine_array(block, 2, [](double, double) { return false; });
    fine.write_array_within_size(block.simulation_path + ".top");
    block.cut_borders.init_list_of_integer();
    block.apply_cutcells_from_file();
    EXPECT_EQ(changed_sides(block), std::vector<SIDE_STATE>{});
    // Without the array's file the reading stops: the array was read.
    std::filesystem::remove(block.simulation_path + ".top");
    EXPECT_THROW(block.apply_cutcells_from_file(), ProcessStop);
  }
}

// A domain outline that leaves the block's grid would cut no side beyond it and lose silently
// the open length it bounds there (a part of an inflow line): each reader of the outlines
// stops, naming the file or the lent set, the vector, its zone, the vertex and its place,
// before any side or cell is changed. An outline on the grid's outer edges is in it; an
// obstacle may run past it.
TEST(CutCellOutlines, OutlineOutOfTheBlockStops) {
  using POINTS = std::vector<std::array<double, 2>>;
  struct CASE {
    const char* name;
    POINTS domain, obstacle;
    bool lent, porosity;
    std::string stop;  // after the source's name; empty: no stop
  };
  const POINTS inside{{1.0, 1.0}, {5.0, 1.0}, {5.0, 5.0}, {1.0, 5.0}};
  const POINTS below{{1.0, 1.0}, {5.0, -2.0}, {5.0, 5.0}, {1.0, 5.0}};
  const POINTS building{{2.5, 1.5}, {2.5, 3.5}, {3.5, 3.5}, {3.5, 1.5}};
  const std::string below_stop =
      " places vertex 2 of vector \"channel\" of zone 1 at 5 -2, out of the block's grid from 0 0 to 6 6";
  const std::vector<CASE> cases = {
      {"a domain outline that runs below the grid", below, building, false, false, below_stop},
      {"the same outline in the storage porosity", below, building, false, true, below_stop},
      {"the same outline lent to the block", below, building, true, false, below_stop},
      {"a domain outline past the east edge", {{1.0, 1.0}, {5.0, 1.0}, {6.5, 5.0}, {1.0, 5.0}}, building,
       false, false, " places vertex 3 of vector \"channel\" of zone 1 at 6.5 5, out of the block's grid from 0 0 to 6 6"},
      // A wall drawn across the whole block and past it closes nothing beyond it.
      {"a building past the east edge", inside, {{2.5, 1.5}, {2.5, 3.5}, {6.5, 3.5}, {6.5, 1.5}}, false,
       false, ""},
      {"an outline on the grid's edges", {{0.0, 0.0}, {6.0, 0.0}, {6.0, 6.0}, {0.0, 6.0}}, building, false,
       false, ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_outside", {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"});
    block.cutcell_border_mode = 1;
    ZONES set;
    VECTOR* domain = new_polygon(c.domain);
    VECTOR* obstacle = new_polygon(c.obstacle);
    domain->name = "channel";
    obstacle->name = "building";
    add_zone(set, {domain, obstacle});
    const std::string file = block.directory + "cutcell.vec";
    if (c.lent) {
      block.cutcell_zones = &set;
    } else {
      set.write_zones_file(file);
    }
    const std::string source = c.lent ? std::string("The block's cut-cell zone set") : "The cut-cell file " + file;
    ConsoleCapture console;
    try {
      if (c.porosity) {
        compute_storage_porosity(block);
      } else {
        block.apply_cutcells_from_file();
      }
      EXPECT_EQ(c.stop, "") << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message(), source + c.stop);
    }
    if (!c.stop.empty()) {
      EXPECT_EQ(changed_sides(block), std::vector<SIDE_STATE>{});
    } else {
      EXPECT_NE(changed_sides(block), std::vector<SIDE_STATE>{});
    }
    block.cutcell_zones = nullptr;
  }
}

// A building in cutcell.vec with a vertex given twice in a row (a double click) cuts and closes
// the sides the building without it does, drawn either way. Its vertices lie on grid lines,
// where the repeated point was taken for the turn of the outline there: a crossing counted
// twice, and the stretches of the whole line paired wrongly.
TEST(CutCellOutlines, ABuildingVertexGivenTwiceCutsTheSameSides) {
  using POINTS = std::vector<std::array<double, 2>>;
  const POINTS domain{{0.0, 0.0}, {6.0, 0.0}, {6.0, 6.0}, {0.0, 6.0}};
  const std::vector<POINTS> buildings = {
      {{1.5, 1.0}, {4.0, 1.5}, {3.0, 4.0}, {1.0, 3.0}},
      {{3.0, 0.5}, {5.0, 3.0}, {3.0, 5.5}, {1.0, 3.0}},
  };
  const auto closed_polygon = [](const POINTS& points) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    v->close_vector();
    return v;
  };
  const auto sides_cut_by = [&](const POINTS& building) {
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_twice",
               {"........", ".111111.", ".111111.", ".111111.", ".111111.", ".111111.", ".111111.",
                "........"},
               1.0, 1.0, -1.0, -1.0);
    ZONES set;
    add_zone(set, {closed_polygon(domain), closed_polygon(building)});
    set.write_zones_file(block.directory + "cutcell.vec");
    ConsoleCapture console;  // the domain's edges run along grid lines
    block.apply_cutcells_from_file();
    return changed_sides(block);
  };
  for (size_t b = 0; b < buildings.size(); ++b) {
    const std::vector<SIDE_STATE> want = sides_cut_by(buildings[b]);
    EXPECT_FALSE(want.empty());
    for (const bool reversed : {false, true}) {
      for (size_t twice = 0; twice < buildings[b].size(); ++twice) {
        POINTS listed = buildings[b];
        if (reversed) std::reverse(listed.begin(), listed.end());
        listed.insert(listed.begin() + static_cast<std::ptrdiff_t>(twice), listed[twice]);
        EXPECT_EQ(sides_cut_by(listed), want) << "building " << b << (reversed ? ", clockwise" : "")
                                              << ", vertex " << twice << " twice";
      }
    }
  }
}

// Two domain outlines 0.1 m apart within column 4 (x from 3 to 4): its cells go to the second
// outline, which covers 0.8 of each, the cells of column 3 to the first; the strip parts their
// centres, so the sides between them on the line x = 3 are closed, each cell holding the water
// of its own outline, and the mesher says where. Outlines that touch, and a strip of two
// columns, close nothing.
TEST(CutCellOutlines, StripBetweenTwoOutlinesClosesTheSidesAcrossIt) {
  struct CASE {
    const char* name;
    double west_end, east_start;  // x where the first outline ends and the second begins
    bool closed;
  };
  const std::vector<CASE> cases = {
      {"a strip of 0.1 m inside column 4", 3.1, 3.2, true},
      {"two outlines that touch", 3.1, 3.1, false},
      {"a strip of two columns", 2.0, 4.0, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    CUT_TEST_BLOCK block;
    mesh_plain(block, "cut_strip", {".......", ".11111.", ".11111.", ".11111.", ".11111.", "......."});
    ZONES set;
    VECTOR* west = new_rectangle_vector(1.0, 1.0, c.west_end, 5.0);
    VECTOR* east = new_rectangle_vector(c.east_start, 1.0, 6.0, 5.0);
    west->name = "west";
    east->name = "east";
    add_zone(set, {west});
    add_zone(set, {east});
    set.write_zones_file(block.directory + "cutcell.vec");
    ConsoleCapture console;
    block.apply_cutcells_from_file();
    for (int32_t j = 2; j <= 5; ++j) {
      const int32_t type = border_values(*block.side_border(4, j, 1)).type_code;
      EXPECT_EQ(type == 14 || type == 15, c.closed) << "row " << j;
      // The sides across x = 2 and x = 4 stay open: each between two cells of one outline.
      EXPECT_NE(border_values(*block.side_border(3, j, 1)).type_code, 15) << "row " << j;
      EXPECT_NE(border_values(*block.side_border(5, j, 1)).type_code, 15) << "row " << j;
    }
    EXPECT_EQ(console.text(),
              c.closed ? "WARNING: the cut-cell outlines \"west\" of zone 1 and \"east\" of zone 2 come closer "
                         "at cell (3, 2) than the cells can hold apart: the sides between the cells of one "
                         "and the cells of the other are closed\n"
                       : "");
  }
}

TEST(CutCells, MesherStepsOfACutCellBlock) {
  const std::vector<std::string> mask = {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"};
  struct CASE {
    double impervious;
    int32_t model_code;
    bool cut_cells;
  };
  for (const CASE& c : std::vector<CASE>{{1.0, 6, true}, {0.0, 20, true}, {1.0, 1, true},
                                         {0.5, 6, false}}) {
    CUT_TEST_BLOCK block;
    const std::string dir = (temp_dir() / "cut_mesher").string() + "/";
    place_block_in_folder(block, dir);
    set_block_mask(block, mask, 2.0, 1.0);
    block.minimum_conveyance_porosity = 0.1;
    block.impervious_treatment = c.impervious;
    block.model_code = c.model_code;
    if (c.cut_cells) block.set_cutcell_options(1, 0);
    ZONES set;
    add_zone(set, {new_rectangle_vector(2.0, 1.0, 10.0, 5.0),
                   new_clockwise_rectangle(4.5, 2.5, 6.5, 3.5)});
    set.write_zones_file(dir + "cutcell.vec");
    ConsoleCapture console;
    block.mesher_2D_FV();
    for (int32_t k = 1; k <= block.nb_borders; ++k) {
      BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
      const double* side = b.orientation == 1 ? &block.dy : &block.dx;
      if (k <= block.nb_inner_borders || !c.cut_cells) {
        // Shared, unless the building cut it.
        if (b.length() != side) {
          EXPECT_TRUE(c.cut_cells && k <= block.nb_inner_borders) << k;
        }
      } else {
        EXPECT_NE(b.length(), side) << k;
        EXPECT_EQ(*b.length(), c.impervious * *side) << k;
      }
    }
    EXPECT_EQ(block.impervious_passes,
              c.cut_cells && (c.model_code == 6 || c.model_code == 20) ? 1 : 0);
    if (c.cut_cells) {
      // The building's sides: x = 5 is the line through its cells' middle, cut from 2.5 to 3.
      EXPECT_GT(block.multiple_borders.count, 0);
      EXPECT_EQ(block.nb_cut_borders, block.multiple_borders.count);
    } else {
      EXPECT_EQ(block.multiple_borders.count, 0);
    }
  }
}

// The cut cells bound the time step by their open perimeter, scaled so that a whole cell of
// 2 x 1 m gives 2 m (a third of its perimeter). The building over x 4.5 to 6.5, y 2.5 to 3.5
// leaves its two cells of the column x 4 to 6 1.25 m2 open, their sides open over 1, 0.5, 2
// and 0.5 m (a perimeter of 4 m, a length of 4 / 3 m), and its two of the column x 6 to 8
// 1.75 m2, sides of 0.5, 1, 2 and 1.5 m (5 m, 5 / 3 m). Before, no cell bounded the step and
// every length stayed 0.
TEST(CutCells, CutCellsTakeTheirOpenPerimeterForTheStepBound) {
  CUT_TEST_BLOCK block;
  const std::string dir = (temp_dir() / "cut_lengths").string() + "/";
  place_block_in_folder(block, dir);
  set_block_mask(block, {"......", ".1111.", ".1111.", ".1111.", ".1111.", "......"}, 2.0, 1.0);
  block.minimum_conveyance_porosity = 0.1;
  block.set_cutcell_options(1, 0);
  ZONES set;
  add_zone(set, {new_rectangle_vector(2.0, 1.0, 10.0, 5.0), new_clockwise_rectangle(4.5, 2.5, 6.5, 3.5)});
  set.write_zones_file(dir + "cutcell.vec");
  ConsoleCapture console;
  block.mesher_2D_FV();
  ASSERT_EQ(block.nb_cutcell_nodes, 4);
  ASSERT_EQ(block.cutcell_nodes.count, 4);
  for (int32_t p = 1; p <= 4; ++p) {
    const NODE_2D_FV& c = block.cutcell_nodes.at(p);
    ASSERT_TRUE(c.i == 3 || c.i == 4) << c.i;
    EXPECT_NEAR(c.open_area(), c.i == 3 ? 1.25 : 1.75, 1e-6) << c.i << ", " << c.j;
    EXPECT_NEAR(c.arrays().cutcell_length, c.i == 3 ? 4.0 / 3.0 : 5.0 / 3.0, 1e-12) << c.i << ", " << c.j;
  }
}

TEST(CutCells, BorderMethodOutsideItsRangeStopsWithoutPolygons) {
  CUT_TEST_BLOCK block;
  mesh_plain(block, "cut_method", {"....", ".1..", "...."});
  block.cutcell_border_mode = -1;
  try {
    block.evaluate_cutcell_borders_from_matrix();
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(std::string(e.what()).find("\"Cutcell border\""), std::string::npos) << e.what();
  }
  // With polygons the method is not used.
  ZONES none;
  none.write_zones_file(block.directory + "cutcell.vec");
  block.cut_borders.init_list_of_integer();
  block.cut_borders.add_to_list_of_integer(5);
  block.nb_cut_borders = 4;
  EXPECT_NO_THROW(block.evaluate_cutcell_borders_from_matrix());
  EXPECT_EQ(listed(block), std::vector<int32_t>{5});
  EXPECT_EQ(block.nb_cut_borders, 4);
}

}  // namespace
}  // namespace nolt
