// The cut sides of a block: their codes from polygons and from the fine source array, their
// open lengths and closings, the application of the block's cut-cell geometry and the mesher's
// cut-cell steps.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/cut_borders.hpp"
#include "fv2d/mesher/cut_cells_test_support.hpp"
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
  const std::string dir = (temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  block.directory = dir;
  block.simulation_path = dir + "block";
  block.simulation_type = 6;
  block.impose_model_parameters();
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
    for (VECTOR* v : vectors) v->in_use = c.in_use;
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

// The crossings of a polygon with only the grid lines of its bounding box are those of the
// whole grid: random polygons give the same cut-border list either way.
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
        const SEGMENT_PTR* p = lines[l].first;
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
    BORDER_VALUES_2D& b = border_values(*block.border_array(k));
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
  static_cast<NODE_2D_PURE_WATER*>(border.first_node)->used = false;
  block.classify_cutcell_border_type(border);
  EXPECT_EQ(border_values(border).type_code, 14);
}

}  // namespace
}  // namespace nolt
