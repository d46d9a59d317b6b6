// Gradients, the walk along south links and the stencil rows of finite-difference nodes, on
// small node sets laid out by hand on a grid that gives the cell sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mesh/grids/fd_grid_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Field = std::function<double(double, double)>;

// Nodes placed by hand: cell (i, j) of the set lies at ((i - 0.5) dx, (j - 0.5) dy); other
// nodes anywhere, with cell indices 0. Value 10 (and value 5) carry the field.
class NodeSet {
 public:
  NodeSet(double dx, double dy) {
    grid.dx = dx;
    grid.dy = dy;
  }

  NODE_2D_FD& at(double x, double y, int8_t kind, int32_t i = 0, int32_t j = 0) {
    auto n = std::make_unique<NODE_2D_FD>();
    n->init_node_2d_fd(12);
    n->set_place(x, y);
    n->status = static_cast<uint8_t>(kind);
    n->i = i;
    n->j = j;
    n->owner_grid = &grid;
    n->set_equation_number(static_cast<int32_t>(nodes.size()) + 1);
    nodes.push_back(std::move(n));
    return *nodes.back();
  }
  NODE_2D_FD& cell(int32_t i, int32_t j, int8_t kind = 0) {
    return at((i - 0.5) * grid.dx, (j - 0.5) * grid.dy, kind, i, j);
  }
  void set(const Field& f, int32_t k = 10) {
    for (auto& n : nodes) n->values(k) = f(n->place().x, n->place().y);
  }
  NODE_2D_FD& by_equation(int32_t e) { return *nodes.at(static_cast<size_t>(e - 1)); }

  MESH_2D_FD grid;
  std::vector<std::unique_ptr<NODE_2D_FD>> nodes;
};

using test::link_x;
using test::link_y;

void chain(NODE_FD& previous, NODE_FD& node, NODE_FD& next) {
  node.set_neighbour_5(&previous);
  previous.set_neighbour_6(&node);
  node.set_neighbour_6(&next);
  next.set_neighbour_5(&node);
}

// A node of cell (3, 3) of kind `kind` with its four neighbours at the given distances in cells
// (west, east, south, north); the neighbours are placed off the cell centres, with indices 0.
NODE_2D_FD& cross(NodeSet& s, int8_t kind, double w, double e, double so, double no) {
  NODE_2D_FD& c = s.cell(3, 3, kind);
  const double x = c.place().x, y = c.place().y;
  link_x(s.at(x - w * s.grid.dx, y, 0), c);
  link_x(c, s.at(x + e * s.grid.dx, y, 0));
  link_y(s.at(x, y - so * s.grid.dy, 0), c);
  link_y(c, s.at(x, y + no * s.grid.dy, 0));
  return c;
}

template <size_t N>
std::vector<double> coefficients(const STENCIL_ROW<N>& row) {
  return {row.coefficients.begin(), row.coefficients.begin() + row.entry_count};
}

// Sum over a row's entries of coefficient x value k of the node that has the entry's equation.
template <size_t N>
double apply(NodeSet& s, const STENCIL_ROW<N>& row, int32_t k = 10) {
  double sum = 0.0;
  for (int32_t p = 0; p < row.entry_count; ++p) {
    sum += row.coefficients[static_cast<size_t>(p)] *
           s.by_equation(row.equations[static_cast<size_t>(p)]).values(k);
  }
  return sum;
}

TEST(FdStencils, GradientByKind) {
  // Kind 0: centred on one cell whatever the node positions; kind 1: measured spacings, exact
  // for a quadratic; kind 5: from the links that are set.
  NodeSet s(2.0, 0.5);
  NODE_2D_FD& a = cross(s, 0, 0.4, 1.0, 0.7, 1.3);
  s.set([](double x, double y) { return 3.0 * x * x - 2.0 * y * y + x * y; });
  a.compute_node_gradient_2d_fd(10, 1, 2);
  const double ue = a.east->values(10), uw = a.west->values(10);
  const double un = a.north->values(10), us = a.south->values(10);
  EXPECT_TRUE(test::close(a.values(1), (ue - uw) / (2 * 2.0), 1e-14, 1e-14));
  EXPECT_TRUE(test::close(a.values(2), (un - us) / (2 * 0.5), 1e-14, 1e-14));

  a.status = 1;
  a.compute_node_gradient_2d_fd(10, 1, 2);
  const double x = a.place().x, y = a.place().y;
  EXPECT_TRUE(test::close(a.values(1), 6.0 * x + y, 1e-12, 1e-12));
  EXPECT_TRUE(test::close(a.values(2), -4.0 * y + x, 1e-12, 1e-12));

  NodeSet t(2.0, 0.5);
  NODE_2D_FD& b = t.cell(2, 2, 5);
  NODE_2D_FD& w = t.cell(1, 2);
  link_x(w, b);
  b.values(10) = 7.0;
  w.values(10) = 4.0;
  b.compute_node_gradient_2d_fd(10, 1, 2);
  EXPECT_DOUBLE_EQ(b.values(1), 3.0 / 2.0);
  EXPECT_EQ(b.values(2), 0.0);
  NODE_2D_FD& n = t.cell(2, 3);
  link_y(b, n);
  n.values(10) = 8.0;
  b.compute_node_gradient_2d_fd(10, 1, 2);
  EXPECT_DOUBLE_EQ(b.values(2), 1.0 / 0.5);
  NODE_2D_FD& e = t.cell(3, 2);
  link_x(b, e);
  e.values(10) = 10.0;
  b.compute_node_gradient_2d_fd(10, 1, 2);
  EXPECT_DOUBLE_EQ(b.values(1), (10.0 - 4.0) * 0.5 / 2.0);

  // A cell node that lacks a neighbour never follows the unset link.
  NODE_2D_FD& lone = t.cell(5, 5, 1);
  lone.values(1) = 9.0;
  lone.compute_node_gradient_2d_fd(10, 1, 2);
  EXPECT_EQ(lone.values(1), 0.0);
  EXPECT_EQ(lone.values(2), 0.0);
}

TEST(FdStencils, ResetMakesAKnownBorderNodeOfItsGrid) {
  NodeSet s(2.0, 0.5);
  NODE_2D_FD& c = s.cell(3, 4, 1);
  MESH_2D_FD other;
  c.reset_node_2d_fd(&other);
  EXPECT_EQ(c.kind(), 2);
  EXPECT_EQ(c.i, 0);
  EXPECT_EQ(c.j, 0);
  EXPECT_EQ(c.owner_grid.get(), &other);
}

TEST(FdStencils, FivePointRow) {
  NodeSet s(1.0, 1.0);
  NODE_2D_FD& c = cross(s, 0, 1, 1, 1, 1);
  STENCIL_ROW<5> row;
  c.build_stencil_2d_fd(row);
  EXPECT_EQ(coefficients(row), (std::vector<double>{0.5, 0.5, 0.5, 0.5, -2.0}));
  EXPECT_EQ(row.equations[4], c.equation_number());
  EXPECT_EQ(row.own_equation, c.equation_number());
  EXPECT_EQ(row.right_hand_side, 0.0);

  // A known neighbour: its entry moves to the right-hand side.
  c.north->status = 2;
  c.north->values(3) = 3.0;
  c.values(3) = 1.25;
  c.build_stencil_2d_fd(row, 3);
  EXPECT_EQ(row.entry_count, 4);
  EXPECT_EQ(row.right_hand_side, -1.5);
  EXPECT_EQ(row.own_value, 1.25);
  EXPECT_EQ(row.equations[2], c.south->equation_number());

  // Measured spacings (kind 1): exact for a quadratic, half the Laplacian in cell units.
  NodeSet m(2.0, 3.0);
  NODE_2D_FD& q = cross(m, 1, 0.3, 1.0, 1.0, 0.6);
  m.set([](double x, double y) { return x * x + 2.0 * y * y - x * y + x; });
  q.build_stencil_2d_fd(row);
  EXPECT_EQ(row.entry_count, 5);
  const double half_laplacian = 0.5 * (2.0 * 2.0 * 2.0 + 4.0 * 3.0 * 3.0);
  EXPECT_TRUE(test::close(apply(m, row), half_laplacian, 1e-11, 1e-12));

  NODE_2D_FD& lone = m.cell(7, 7);
  lone.build_stencil_2d_fd(row);
  EXPECT_EQ(row.entry_count, 0);
}

// A plus of cell nodes around (5, 5): arm lengths west, east, south, north (1 or 2).
NODE_2D_FD& plus(NodeSet& s, int32_t w, int32_t e, int32_t so, int32_t no) {
  NODE_2D_FD& c = s.cell(5, 5);
  NODE_FD* p = &c;
  for (int32_t a = 1; a <= w; ++a) {
    NODE_2D_FD& n = s.cell(5 - a, 5);
    link_x(n, *p);
    p = &n;
  }
  p = &c;
  for (int32_t a = 1; a <= e; ++a) {
    NODE_2D_FD& n = s.cell(5 + a, 5);
    link_x(*p, n);
    p = &n;
  }
  p = &c;
  for (int32_t a = 1; a <= so; ++a) {
    NODE_2D_FD& n = s.cell(5, 5 - a);
    link_y(n, *p);
    p = &n;
  }
  p = &c;
  for (int32_t a = 1; a <= no; ++a) {
    NODE_2D_FD& n = s.cell(5, 5 + a);
    link_y(*p, n);
    p = &n;
  }
  return c;
}

TEST(FdStencils, FourthOrderRowsOnUniformCells) {
  struct Case {
    std::string name;
    int32_t w, e, so, no;
    std::vector<double> expected;
  };
  const double a = -1.0 / 12.0, b = 4.0 / 3.0;
  const std::vector<Case> cases = {
      {"all second neighbours", 2, 2, 2, 2, {a, b, b, a, a, b, b, a, -5.0}},
      {"none", 1, 1, 1, 1, {1, 1, 1, 1, -4}},
      {"west-west missing", 1, 2, 1, 1, {1, 1, 0, 1, 1, -4}},
      {"east-east missing", 2, 1, 1, 1, {0, 1, 1, 1, 1, -4}},
  };
  for (const Case& c : cases) {
    NodeSet s(1.0, 1.0);
    NODE_2D_FD& node = plus(s, c.w, c.e, c.so, c.no);
    STENCIL_ROW<9> row;
    node.build_stencil_fourth_order_2d_fd(row);
    EXPECT_TRUE(test::all_close(coefficients(row), c.expected, 1e-15, 1e-14)) << c.name;
    EXPECT_EQ(row.equations[static_cast<size_t>(row.entry_count - 1)], node.equation_number());
  }
  // Entry order with all neighbours: x (west-west .. east-east), then y (south-south ..
  // north-north).
  NodeSet s(1.0, 1.0);
  NODE_2D_FD& node = plus(s, 2, 2, 2, 2);
  STENCIL_ROW<9> row;
  node.build_stencil_fourth_order_2d_fd(row);
  const NODE_FD* order[] = {node.west->west, node.west, node.east, node.east->east,
                            node.south->south, node.south, node.north, node.north->north};
  for (size_t p = 0; p < 8; ++p) EXPECT_EQ(row.equations[p], order[p]->equation_number()) << p;
}

TEST(FdStencils, FourthOrderRowIsExactForQuarticsOnUnequalSpacings) {
  // Border nodes (indices 0) at fractional distances: the weights of every case reproduce the
  // second derivatives of a polynomial of the case's degree (in cell units).
  struct Case {
    std::string name;
    bool far_down, far_up;
    int degree;
  };
  const std::vector<Case> cases = {{"both", true, true, 4},
                                   {"far up only", false, true, 3},
                                   {"far down only", true, false, 3},
                                   {"neither", false, false, 2}};
  for (const Case& c : cases) {
    NodeSet s(2.0, 0.5);
    NODE_2D_FD& node = s.cell(5, 5);
    const double x = node.place().x, y = node.place().y;
    NODE_2D_FD& w = s.at(x - 0.35 * 2.0, y, -1);
    NODE_2D_FD& e = s.cell(6, 5);
    NODE_2D_FD& so = s.cell(5, 4);
    NODE_2D_FD& no = s.at(x, y + 0.8 * 0.5, -1);
    link_x(w, node);
    link_x(node, e);
    link_y(so, node);
    link_y(node, no);
    if (c.far_down) {
      link_x(s.cell(3, 5), w);  // 2.5 cells west of a node that has no index
      link_y(s.cell(5, 3), so);
    }
    if (c.far_up) {
      link_x(e, s.at(x + 2.6 * 2.0, y, -1));
      link_y(no, s.cell(5, 7));
    }
    const int d = c.degree;
    s.set([&](double px, double py) {
      const double u = (px - x) / 2.0, v = (py - y) / 0.5;
      return std::pow(u + 0.3, d) - 2.0 * std::pow(v - 0.2, d) + u * v;
    });
    STENCIL_ROW<9> row;
    node.build_stencil_fourth_order_2d_fd(row);
    const double second = d * (d - 1) * (std::pow(0.3, d - 2) - 2.0 * std::pow(-0.2, d - 2));
    EXPECT_TRUE(test::close(apply(s, row), second, 1e-10, 1e-10)) << c.name;
  }
}

// A border node B at the origin of a 1 m grid with the chain previous -> B -> next and the
// remaining neighbours given; u = 1 + 2x - 3y.
struct BorderCase {
  std::string name;
  std::pair<double, double> previous, next;
  std::vector<std::pair<int, std::pair<double, double>>> links;  // 0 west 1 east 2 north 3 south
};

TEST(FdStencils, BorderGradientAndNormalRowAreTheFieldsOnChainsOfBothDirections) {
  const std::vector<BorderCase> cases = {
      {"no remaining neighbour", {-1.0, 0.2}, {1.0, 0.5}, {}},
      {"one", {-0.9, 0.1}, {1.1, -0.2}, {{2, {0.0, 1.0}}}},
      {"two", {-0.8, -0.6}, {0.9, 0.7}, {{0, {-1.0, 0.1}}, {2, {0.1, 1.0}}}},
      {"three", {0.2, -1.0}, {-0.3, 0.9}, {{0, {-1.0, 0.0}}, {1, {1.0, 0.1}}, {2, {0.0, 1.1}}}},
      {"links to the chain nodes", {-1.0, 0.0}, {1.0, 0.0}, {{2, {0.0, -1.0}}}},
  };
  const Field u = [](double x, double y) { return 1.0 + 2.0 * x - 3.0 * y; };
  for (const BorderCase& c : cases) {
    for (const bool reversed : {false, true}) {
      NodeSet s(1.0, 1.0);
      NODE_2D_FD& b = s.at(0.0, 0.0, -1);
      NODE_2D_FD& p = s.at(c.previous.first, c.previous.second, -1);
      NODE_2D_FD& n = s.at(c.next.first, c.next.second, -1);
      reversed ? chain(n, b, p) : chain(p, b, n);
      double mx = 0.0, my = 0.0;
      for (const auto& [side, xy] : c.links) {
        NODE_2D_FD& r = s.at(xy.first, xy.second, 0);
        NODE_FD* NODE_FD::*own[] = {&NODE_FD::west, &NODE_FD::east, &NODE_FD::north, &NODE_FD::south};
        b.*own[side] = &r;
        mx += xy.first;
        my += xy.second;
      }
      if (c.name == "links to the chain nodes") {
        b.west = &p;  // a chain node met through a link is not a remaining neighbour
        b.east = &n;
      }
      s.set(u);
      s.set(u, 5);
      const std::string what = c.name + (reversed ? ", reversed" : "");

      GRADIENT_POLYGON polygon;
      b.build_gradient_polygon_2d_fd(polygon);
      EXPECT_EQ(polygon.vertex_count, static_cast<int32_t>(c.links.size()) + 3) << what;
      b.compute_node_gradient_2d_fd(10, 1, 2);
      EXPECT_TRUE(test::close(b.values(1), 2.0, 1e-12, 0.0)) << what;
      EXPECT_TRUE(test::close(b.values(2), -3.0, 1e-12, 0.0)) << what;

      // The normal of the chord, towards the remaining neighbours (for none: away from B, as
      // remaining neighbours lie on the other side of the chord from B).
      const NODE_FD& from = *b.previous_on_boundary();
      const NODE_FD& to = *b.next_on_boundary();
      const double cx = to.place().x - from.place().x, cy = to.place().y - from.place().y;
      const double len = std::hypot(cx, cy);
      double nx = cy / len, ny = -cx / len;
      const double side_x = c.links.empty() ? from.place().x : mx / c.links.size() - from.place().x;
      const double side_y = c.links.empty() ? from.place().y : my / c.links.size() - from.place().y;
      if (nx * side_x + ny * side_y < 0.0) {
        nx = -nx;
        ny = -ny;
      }
      b.values(3) = 0.25;
      STENCIL_ROW<6> row;
      b.build_stencil_normal_derivative_2d_fd(row);
      EXPECT_EQ(row.entry_count, polygon.vertex_count) << what;
      EXPECT_EQ(row.right_hand_side, 0.25) << what;
      EXPECT_TRUE(test::close(apply(s, row, 5), 2.0 * nx - 3.0 * ny, 1e-12, 0.0)) << what;

      // A known vertex moves to the right-hand side.
      n.status = 2;
      b.build_stencil_normal_derivative_2d_fd(row);
      EXPECT_EQ(row.entry_count, polygon.vertex_count - 1) << what;
      EXPECT_TRUE(test::close(apply(s, row, 5) - row.right_hand_side + 0.25,
                              2.0 * nx - 3.0 * ny, 1e-12, 0.0))
          << what;
    }
  }
}

// The weights of a border polygon to the last bit: each edge (a, b) adds (y_b - y_a, x_a - x_b)
// to both its vertices, and the pairs are divided by twice the signed area; the normal row
// scales the chord by the distance of its two nodes. Here B's pair sums (0.7 - 0.1) and
// (0.3 - 0.7), 0.2, where the difference across it, 0.3 - 0.1, is 0.19999999999999998; the
// chord (1.9, 0.3 - 0.1) is 1.91049731745428 long by the distance and 1.9104973174542799 by a
// hypot. The polygon B, next, south neighbour, previous turns clockwise: 2A = -2.85.
TEST(FdStencils, BorderWeightsSumTheirTwoEdgesToTheLastBit) {
  NodeSet s(1.0, 1.0);
  NODE_2D_FD& b = s.at(0.0, 0.7, -1);
  NODE_2D_FD& p = s.at(-1.0, 0.1, -1);
  NODE_2D_FD& n = s.at(0.9, 0.3, -1);
  chain(p, b, n);
  b.south = &s.at(0.0, -0.8, 0);
  GRADIENT_POLYGON polygon;
  b.build_gradient_polygon_2d_fd(polygon);
  ASSERT_EQ(polygon.vertex_count, 4);
  const double area = -2.85;
  const std::array<std::array<double, 2>, 4> pairs = {{
      {(0.7 - 0.1) + (0.3 - 0.7), (-1.0 - 0.0) + (0.0 - 0.9)},    // B: from previous, to next
      {(0.3 - 0.7) + (-0.8 - 0.3), (0.0 - 0.9) + (0.9 - 0.0)},    // next
      {(-0.8 - 0.3) + (0.1 - -0.8), (0.9 - 0.0) + (0.0 - -1.0)},  // south neighbour
      {(0.1 - -0.8) + (0.7 - 0.1), (0.0 - -1.0) + (-1.0 - 0.0)},  // previous
  }};
  ASSERT_EQ(pairs[0][0], 0.2);
  for (size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(polygon.weights[v][0], pairs[v][0] / area) << v;
    EXPECT_EQ(polygon.weights[v][1], pairs[v][1] / area) << v;
  }
  const double cx = 0.9 - -1.0, cy = 0.3 - 0.1;
  const double length = std::sqrt(cx * cx + cy * cy);
  ASSERT_EQ(length, 1.91049731745428);
  STENCIL_ROW<6> row;
  b.build_stencil_normal_derivative_2d_fd(row);
  ASSERT_EQ(row.entry_count, 4);
  for (size_t v = 0; v < 4; ++v) {
    EXPECT_EQ(row.coefficients[v],
              pairs[v][0] / area * (cy / length) + pairs[v][1] / area * (-cx / length))
        << v;
  }
}

TEST(FdStencils, PolygonsWithoutWeights) {
  NodeSet s(1.0, 1.0);
  NODE_2D_FD& b = s.at(0.0, 0.0, 3);
  NODE_2D_FD& p = s.at(-1.0, 0.0, -1);
  NODE_2D_FD& n = s.at(1.0, 0.0, -1);
  chain(p, b, n);
  s.set([](double x, double) { return x; });
  b.values(1) = 5.0;
  // On one line: no area, zero weights and a zero gradient.
  b.compute_node_gradient_2d_fd(10, 1, 2);
  EXPECT_EQ(b.values(1), 0.0);
  GRADIENT_POLYGON polygon;
  b.build_gradient_polygon_2d_fd(polygon);
  EXPECT_EQ(polygon.vertex_count, 3);
  for (const auto& w : polygon.weights) EXPECT_EQ(w, (std::array<double, 2>{0.0, 0.0}));
  // Four remaining neighbours: no polygon.
  b.west = &s.at(-0.5, 0.5, 0);
  b.east = &s.at(0.5, 0.5, 0);
  b.north = &s.at(0.0, 1.0, 0);
  b.south = &s.at(0.0, -1.0, 0);
  b.build_gradient_polygon_2d_fd(polygon);
  EXPECT_EQ(polygon.vertex_count, 0);
  // Off the chain: none either.
  NODE_2D_FD& lone = s.at(3.0, 3.0, -1);
  lone.build_gradient_polygon_2d_fd(polygon);
  EXPECT_EQ(polygon.vertex_count, 0);
}

TEST(FdStencils, WalkAlongSouthLinks) {
  // A column of four nodes with unequal steps; the walk from the top adds the three steps and
  // the squares of all four.
  // Nodes at the given points, each linked to the one before it as its south neighbour; the
  // last is the top of the column.
  const auto column = [](NodeSet& set,
                         std::initializer_list<std::pair<double, double>> points) -> NODE_2D_FD& {
    NODE_2D_FD* below = nullptr;
    for (const auto& [x, y] : points) {
      NODE_2D_FD& n = set.at(x, y, 0);
      if (below != nullptr) link_y(*below, n);
      below = &n;
    }
    return *below;
  };
  NodeSet s(1.0, 1.0);
  NODE_2D_FD& top = column(s, {{0.0, 0.0}, {0.0, 1.0}, {0.3, 3.0}, {0.3, 3.5}});
  double squares = 0.0;
  for (auto& n : s.nodes) {
    n->values(1) = n->place().y + 1.0;
    n->values(2) = n->place().x - 2.0;
    squares += n->values(1) * n->values(1) + n->values(2) * n->values(2);
  }
  PATH_ACCUMULATOR acc{9.0, 9.0, 9.0};
  top.accumulate_path_length_and_slope(acc);
  EXPECT_TRUE(test::close(acc.length, 1.0 + std::hypot(0.3, 2.0) + 0.5, 1e-14, 1e-14));
  EXPECT_EQ(acc.end_ordinate, 0.0);
  EXPECT_TRUE(test::close(acc.sum_of_squares, squares, 1e-14, 1e-14));

  // The shares are added from the end of the walk back to its start: a large square at the
  // top comes last, after the small ones have been summed.
  NodeSet t(1.0, 1.0);
  NODE_2D_FD& peak = column(t, {{0.0, 0.0}, {0.0, 1.0}, {0.0, 2.0}, {0.0, 3.0}});
  for (auto& n : t.nodes) {
    n->values(1) = 1.0;
    n->values(2) = 0.0;
  }
  peak.values(1) = 1e8;
  PATH_ACCUMULATOR back{};
  peak.accumulate_path_length_and_slope(back);
  const double from_the_end = ((1.0 + 1.0) + 1.0) + 1e16;  // 1e16 + 4 once rounded
  EXPECT_EQ(back.sum_of_squares, from_the_end);
  EXPECT_EQ(back.length, 3.0);

  // A node with no south or north link hands the walk west; a lone node ends it with zeros.
  NODE_2D_FD& side = s.at(1.0, 3.5, 0);
  link_x(top, side);
  PATH_ACCUMULATOR via{};
  side.accumulate_path_length_and_slope(via);
  EXPECT_EQ(via.length, acc.length);
  EXPECT_EQ(via.sum_of_squares, acc.sum_of_squares);
  NODE_2D_FD& lone = s.at(5.0, 5.0, 0);
  lone.accumulate_path_length_and_slope(via);
  EXPECT_EQ(via.length, 0.0);
  EXPECT_EQ(via.sum_of_squares, 0.0);
  // Two nodes linked only to each other sideways: the walk ends instead of going round.
  NODE_2D_FD& a = s.at(8.0, 8.0, 0);
  NODE_2D_FD& b = s.at(9.0, 8.0, 0);
  link_x(a, b);
  b.accumulate_path_length_and_slope(via);
  EXPECT_EQ(via.length, 0.0);
  EXPECT_EQ(via.end_ordinate, 0.0);
}

}  // namespace
}  // namespace nolt
