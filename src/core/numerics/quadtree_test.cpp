#include "core/numerics/quadtree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

const char* const kOutside = " Noeud non compris dans la surface du quadtree\n";
const char* const kEmpty =
    " La discretisation choisie ne permet pas de trouver de bâtiments dans le quadrant final\n";

Array1<VERTEX> points_of(const std::vector<std::pair<double, double>>& xy) {
  Array1<VERTEX> points(static_cast<int64_t>(xy.size()));
  for (size_t j = 0; j < xy.size(); ++j) {
    points(static_cast<int64_t>(j) + 1).set_vertex(xy[j].first, xy[j].second);
  }
  return points;
}

VERTEX at(double x, double y) {
  VERTEX v;
  v.set_vertex(x, y);
  return v;
}

TEST(Quadtree, LevelsCoverTheLargerExtent) {
  struct Case {
    const char* what;
    double width, height;  // in finest sizes
    int want_levels;
    double want_side;  // in finest sizes
  } cases[] = {
      {"8 by 3", 8.0, 3.0, 5, 16.0},
      {"3 by 8", 3.0, 8.0, 5, 16.0},
      {"5 by 1", 5.0, 1.0, 4, 8.0},
      {"1 by 0.5", 1.0, 0.5, 2, 2.0},
      {"1 by 0 (a row of points)", 1.0, 0.0, 2, 2.0},
      {"one point", 0.0, 0.0, 2, 2.0},
      {"1000 by 1", 1000.0, 1.0, 11, 1024.0},
  };
  const double f = 2.5;
  for (const auto& c : cases) {
    QUADTREE tree;
    tree.finest_size = f;
    Array1<VERTEX> points = points_of({{10.0, -4.0}, {10.0 + c.width * f, -4.0 + c.height * f}});
    tree.init_quadtree_from_points(points, 2);
    EXPECT_EQ(tree.level_count, c.want_levels) << c.what;
    EXPECT_EQ(tree.side, c.want_side * f) << c.what;
    EXPECT_EQ(tree.origin.x, 10.0) << c.what;
    EXPECT_EQ(tree.origin.y, -4.0) << c.what;
    EXPECT_EQ(tree.origin.nb_coords, 2) << c.what;
  }
}

TEST(Quadtree, ChildPositions) {
  // Node corner (0, 0), children of side 1.
  struct Case {
    double x, y;
    int want;
  } cases[] = {{0.5, 0.5, 1}, {1.5, 0.5, 2},   {1.5, 1.5, 3},  {0.5, 1.5, 4},  {0.0, 0.0, 1},
               {1.0, 0.5, 2},  // the line between two children belongs to the right one
               {0.5, 1.0, 4}, {-0.5, 0.5, -1}, {2.5, 0.5, -1}, {0.5, 2.0, -1}, {-5e-9, 0.3, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(quadrant_of_point(c.x, c.y, 0.0, 0.0, 1.0), c.want) << c.x << ", " << c.y;
  }
}

TEST(Quadtree, QueriesReturnTheVerticesOfTheLeafInBuildOrder) {
  // Finest size 1 over 0..8 by 0..3: 5 levels, root side 16, leaves are the unit squares.
  Array1<VERTEX> points =
      points_of({{0.0, 0.0}, {8.0, 3.0}, {2.2, 1.7}, {5.5, 2.5}, {2.9, 1.1}, {2.5, 1.5}});
  points(3).name = "third";
  points(3).group = 6;
  QUADTREE tree;
  tree.finest_size = 1.0;
  tree.init_quadtree_from_points(points, 6);
  tree.build_quadtree(points, 6);
  for (int32_t j = 1; j <= 6; ++j) EXPECT_EQ(points(j).id, j);

  ConsoleCapture capture;
  VERTEX corner;
  Array1<VERTEX> found;
  tree.root->find_points_in_quadrant(at(2.2, 1.7), corner, found);  // at vertex 3 itself
  ASSERT_EQ(found.size(), 3);
  EXPECT_EQ(found(1).id, 3);
  EXPECT_EQ(found(2).id, 5);
  EXPECT_EQ(found(3).id, 6);
  EXPECT_EQ(found(1).x, 2.2);
  EXPECT_EQ(found(1).y, 1.7);
  EXPECT_EQ(found(1).name, "third");
  EXPECT_EQ(found(1).group, 6);
  EXPECT_EQ(corner.x, 2.0);
  EXPECT_EQ(corner.y, 1.0);
  EXPECT_EQ(corner.nb_coords, 2);

  tree.root->find_points_in_quadrant(at(8.5, 3.5), corner, found);  // the far corner's leaf
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found(1).id, 2);
  EXPECT_EQ(corner.x, 8.0);
  EXPECT_EQ(corner.y, 3.0);
  EXPECT_EQ(capture.text(), "");
  // Copies, not references: changing the result leaves the filed vertex alone.
  found(1).x = -1.0;
  EXPECT_EQ(points(2).x, 8.0);
}

TEST(Quadtree, QueriesWithoutALeafPrintAndReturnTheZeroVertex) {
  Array1<VERTEX> points = points_of({{0.0, 0.0}, {8.0, 3.0}});
  QUADTREE tree;
  tree.finest_size = 1.0;
  tree.init_quadtree_from_points(points, 2);
  tree.build_quadtree(points, 2);
  struct Case {
    const char* what;
    double x, y;
    const char* message;
    double corner_x, corner_y;  // corner of the last node visited
  } cases[] = {
      {"left of the origin", -0.5, 1.0, kOutside, 0.0, 0.0},
      {"above the root square", 1.0, 16.5, kOutside, 0.0, 0.0},
      {"empty quadrant of the root", 12.0, 12.0, kEmpty, 0.0, 0.0},
      {"empty leaf next to a filed one", 1.5, 0.5, kEmpty, 0.0, 0.0},
      {"empty leaf deeper down", 9.5, 2.5, kEmpty, 8.0, 2.0},
  };
  for (const auto& c : cases) {
    ConsoleCapture capture;
    VERTEX corner;
    Array1<VERTEX> found(4);
    tree.root->find_points_in_quadrant(at(c.x, c.y), corner, found);
    EXPECT_EQ(capture.text(), c.message) << c.what;
    ASSERT_EQ(found.size(), 1) << c.what;
    EXPECT_EQ(found(1).x, 0.0) << c.what;
    EXPECT_EQ(found(1).y, 0.0) << c.what;
    EXPECT_EQ(found(1).z, 0.0) << c.what;
    EXPECT_EQ(found(1).nb_coords, 3) << c.what;
    EXPECT_EQ(found(1).id, 0) << c.what;
    EXPECT_EQ(corner.x, c.corner_x) << c.what;
    EXPECT_EQ(corner.y, c.corner_y) << c.what;
  }
}

TEST(Quadtree, NumberingCodeOtherThanOneKeepsTheNumbers) {
  Array1<VERTEX> points = points_of({{0.0, 0.0}, {3.0, 3.0}});
  points(1).id = 41;
  points(2).id = 42;
  QUADTREE tree;
  tree.finest_size = 1.0;
  tree.init_quadtree_from_points(points, 2);
  tree.build_quadtree(points, 2, 0);
  EXPECT_EQ(points(1).id, 41);
  EXPECT_EQ(points(2).id, 42);
  VERTEX corner;
  Array1<VERTEX> found;
  tree.root->find_points_in_quadrant(at(3.2, 3.2), corner, found);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found(1).id, 42);
  tree.build_quadtree(points, 2, 1);
  EXPECT_EQ(points(1).id, 1);
  EXPECT_EQ(points(2).id, 2);
}

int count_nodes(const QUADTREE_NODE& node, bool* any_marked) {
  if (node.marked) *any_marked = true;
  int n = 1;
  for (const auto& child : node.children) {
    if (child) n += count_nodes(*child, any_marked);
  }
  return n;
}

void mark_all(QUADTREE_NODE& node) {
  node.marked = true;
  for (auto& child : node.children) {
    if (child) mark_all(*child);
  }
}

TEST(Quadtree, ClearingMarksReachesEveryNode) {
  Array1<VERTEX> points = points_of({{0.0, 0.0}, {8.0, 3.0}, {2.5, 1.5}, {5.5, 0.5}});
  QUADTREE tree;
  tree.finest_size = 1.0;
  tree.init_quadtree_from_points(points, 4);
  tree.build_quadtree(points, 4);
  mark_all(*tree.root);
  bool any = false;
  // Root, then one chain of four nodes per leaf below the root's first and second children.
  const int nodes = count_nodes(*tree.root, &any);
  EXPECT_TRUE(any);
  EXPECT_GT(nodes, 8);
  tree.call_quadtree_node_procedure();
  any = false;
  EXPECT_EQ(count_nodes(*tree.root, &any), nodes);
  EXPECT_FALSE(any);
}

TEST(Quadtree, NodeCornersAndLinks) {
  Array1<VERTEX> points = points_of({{0.0, 0.0}, {8.0, 3.0}});
  QUADTREE tree;
  tree.finest_size = 1.0;
  tree.init_quadtree_from_points(points, 2);
  tree.build_quadtree(points, 2);
  // The path of (8, 3) in a root of side 16, node by node: position in the parent and corner.
  const QUADTREE_NODE* node = tree.root.get();
  EXPECT_EQ(node->level, 1);
  EXPECT_EQ(node->child_index, 0);
  EXPECT_EQ(node->parent, nullptr);
  EXPECT_EQ(node->tree, &tree);
  const double want_corners[][2] = {{0, 0}, {8, 0}, {8, 0}, {8, 2}, {8, 3}};
  const int want_positions[] = {0, 2, 1, 4, 4};
  for (int level = 1; level <= 5; ++level) {
    ASSERT_NE(node, nullptr) << level;
    EXPECT_EQ(node->level, level);
    EXPECT_EQ(node->child_index, want_positions[level - 1]) << level;
    const VERTEX corner = node->get_quadtree_node_corner();
    EXPECT_EQ(corner.x, want_corners[level - 1][0]) << level;
    EXPECT_EQ(corner.y, want_corners[level - 1][1]) << level;
    const QUADTREE_NODE* next = nullptr;
    for (const auto& child : node->children) {
      if (child && child->get_quadtree_node_corner().x >= 8.0) next = child.get();
    }
    if (level < 5) {
      ASSERT_NE(next, nullptr) << level;
      EXPECT_EQ(next->parent, node);
      EXPECT_EQ(node->vertices, nullptr);
    } else {
      ASSERT_NE(node->vertices, nullptr);
      EXPECT_EQ(node->vertices->count, 1);
      EXPECT_EQ(&node->vertices->vertex(1), &points(2));
    }
    node = next;
  }
}

TEST(Quadtree, QueriesAgreeWithABruteForceSearch) {
  std::mt19937_64 gen(2024);
  std::uniform_real_distribution<double> ux(-350.0, 1250.0), uy(40.0, 640.0);
  const int32_t n = 5000;
  Array1<VERTEX> points(n);
  for (int32_t j = 1; j <= n; ++j) points(j).set_vertex(ux(gen), uy(gen));
  QUADTREE tree;
  tree.finest_size = 37.0;
  tree.init_quadtree_from_points(points, n);
  tree.build_quadtree(points, n);
  const double ox = tree.origin.x, oy = tree.origin.y, f = tree.finest_size;
  auto cell = [f](double v, double o) { return static_cast<long>(std::floor((v - o) / f)); };
  int empty = 0, outside = 0, checked = 0;
  for (int q = 0; q < 2000; ++q) {
    const double x = ux(gen), y = uy(gen);
    // Keep away from the leaf boundaries, where rounding of the corners decides.
    const double fx = (x - ox) / f - std::floor((x - ox) / f);
    const double fy = (y - oy) / f - std::floor((y - oy) / f);
    if (fx < 1e-9 || fx > 1 - 1e-9 || fy < 1e-9 || fy > 1 - 1e-9) continue;
    std::vector<int32_t> want;
    for (int32_t j = 1; j <= n; ++j) {
      if (cell(points(j).x, ox) == cell(x, ox) && cell(points(j).y, oy) == cell(y, oy)) {
        want.push_back(j);
      }
    }
    ConsoleCapture capture;
    VERTEX corner;
    Array1<VERTEX> found;
    tree.root->find_points_in_quadrant(at(x, y), corner, found);
    std::vector<int32_t> got;
    if (x < ox || y < oy) {
      ++outside;
      EXPECT_EQ(capture.text(), kOutside);
      ASSERT_EQ(found.size(), 1);
      EXPECT_EQ(found(1).id, 0);
    } else if (want.empty()) {
      ++empty;
      EXPECT_EQ(capture.text(), kEmpty);
      ASSERT_EQ(found.size(), 1);
      EXPECT_EQ(found(1).id, 0);
    } else {
      for (const VERTEX& v : found) got.push_back(v.id);
      EXPECT_EQ(got, want) << "query " << x << ", " << y;
      EXPECT_TRUE(test::close(corner.x, ox + cell(x, ox) * f, 1e-9, 0.0));
      EXPECT_TRUE(test::close(corner.y, oy + cell(y, oy) * f, 1e-9, 0.0));
    }
    ++checked;
  }
  EXPECT_GT(checked, 1900);
  EXPECT_GT(empty, 0);  // both outcomes were exercised
  EXPECT_LT(empty + outside, checked);
}

TEST(Quadtree, NonPositiveFinestSizeStops) {
  QUADTREE tree;
  ConsoleCapture capture;
  EXPECT_THROW(tree.init_quadtree(0.0, 1.0, 0.0, 1.0, 0.0), ProcessStop);
  Array1<VERTEX> points = points_of({{0.0, 0.0}});
  EXPECT_THROW(tree.build_quadtree(points, 1), ProcessStop);  // never initialised
  tree.finest_size = 1.0;
  EXPECT_THROW(tree.init_quadtree_from_points(points, 2), ProcessStop);  // n beyond the array
}

}  // namespace
}  // namespace nolt
