#include "vectors/trees/zone_trees.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using Point = std::tuple<double, double, double>;

// Appends to zone 1 of the set (made on first use) a vector in use through the points.
VECTOR* add_branch(TREE_ZONES& set, std::initializer_list<Point> points, bool in_use = true) {
  if (set.zones.count == 0) set.zones.add_zone_to_list(new ZONE);
  auto* v = new VECTOR;
  for (const auto& [x, y, z] : points) v->add_point_to_vector(x, y, z);
  v->used = in_use;
  set.zones.zone(1).vectors.add_vector_to_list(v);
  return v;
}

std::vector<int32_t> list(const DYNAMIC_LIST_OF_INTEGER& l) {
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= l.count; ++i) out.push_back(l.values(i));
  return out;
}

std::vector<int32_t> ends(const TREE_NODE& n) {
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= n.nb_ends; ++i) out.push_back(n.ends(i));
  return out;
}

// With one zone of plain vectors (N = 2) vector j has end index 1 + 2 (j - 1).
constexpr int32_t k(int32_t j) { return 1 + 2 * (j - 1); }

TEST(TreeNetwork, SingleBranchFlowsToItsLowerEnd) {
  struct Case {
    double z_first, z_last;
    int32_t outlet;
  };
  for (const Case& c : {Case{0, 0, -1}, Case{1, 0, -1}, Case{0, 1, 1}}) {
    TREE_ZONES set;
    VECTOR* v = add_branch(set, {{0, 0, c.z_first}, {1, 0, 0.5}, {2, 0, c.z_last}});
    add_branch(set, {{9, 9, 0}, {9, 8, 0}}, false);  // not in use: no branch
    set.build_tree_network();
    ASSERT_EQ(set.nb_trees, 1);
    const TREE_VECTORS& t = set.trees(1);
    EXPECT_EQ(t.outlet, c.outlet);
    EXPECT_EQ(list(t.branches), std::vector<int32_t>{c.outlet});
    EXPECT_EQ(list(t.sources), std::vector<int32_t>{-c.outlet});
    EXPECT_EQ(t.nodes.count, 0);
    EXPECT_EQ(t.loop_branches.count, 0);
    EXPECT_EQ(t.nb_levels, 1);
    EXPECT_EQ(t.level_start(1), 1);
    // Level 1 is closed: a walk over its positions visits the outlet alone.
    EXPECT_EQ(t.level_start(2), 2);
    EXPECT_EQ(v->level, 1);
    EXPECT_EQ(set.index_stride, 2);
  }
}

TEST(TreeNetwork, YJunction) {
  TREE_ZONES set;
  VECTOR* a = add_branch(set, {{0, 0, 1}, {0, -5, -1}});  // outlet at its last vertex
  VECTOR* b = add_branch(set, {{0, 0, 1}, {-3, 4, 5}});
  VECTOR* c = add_branch(set, {{3, 4, 6}, {0, 0, 1}});
  set.build_tree_network();
  ASSERT_EQ(set.nb_trees, 1);
  const TREE_VECTORS& t = set.trees(1);
  EXPECT_EQ(t.outlet, -k(1));
  EXPECT_EQ(list(t.branches), (std::vector<int32_t>{-k(1), k(2), -k(3)}));
  EXPECT_EQ(list(t.sources), (std::vector<int32_t>{-k(2), k(3)}));
  ASSERT_EQ(t.nodes.count, 1);
  const TREE_NODE* node = &t.nodes.node(1);
  EXPECT_EQ(node->nb_ends, 3);
  EXPECT_EQ(ends(*node), (std::vector<int32_t>{k(1), k(2), -k(3)}));
  EXPECT_EQ(node->position, 1);
  EXPECT_EQ(a->start_node, node);
  EXPECT_EQ(b->start_node, node);
  EXPECT_EQ(c->end_node, node);
  EXPECT_EQ(a->end_node, nullptr);
  EXPECT_FALSE(t.has_loops);
  // Levels: the outlet, then the two branches met at its upstream node.
  EXPECT_EQ(t.nb_levels, 2);
  EXPECT_EQ(t.level_start(1), 1);
  EXPECT_EQ(t.level_start(2), 2);
  EXPECT_EQ(t.level_start(3), 4);
  EXPECT_EQ(t.branches_by_level(1), -k(1));
  EXPECT_EQ(std::vector<int32_t>({a->level, b->level, c->level}),
            std::vector<int32_t>({1, 2, 2}));
  // Ordered again over the levels of the first ordering: the same levels, in the same order.
  a->level = 7;
  set.compute_tree_levels();
  EXPECT_EQ(t.nb_levels, 2);
  EXPECT_EQ(t.level_start(3), 4);
  EXPECT_EQ(std::vector<int32_t>({t.branches_by_level(2), t.branches_by_level(3)}),
            std::vector<int32_t>({k(2), -k(3)}));
  EXPECT_EQ(std::vector<int32_t>({a->level, b->level, c->level}),
            std::vector<int32_t>({1, 2, 2}));
  // Accessors follow the orientation of the index.
  EXPECT_EQ(&set.get_tree(-k(1)), a);
  EXPECT_EQ(set.get_tree_branch(-k(1)).y, -5.0);
  EXPECT_EQ(set.get_tree_branch(-k(1), true).y, 0.0);
  EXPECT_EQ(set.get_tree_node(-k(1)), nullptr);
  EXPECT_EQ(set.get_tree_node(-k(1), true), node);
  EXPECT_EQ(set.get_branch_of_node(k(2)), b->first_segment);
  EXPECT_EQ(set.get_branch_of_node(-k(3)), c->first_segment);  // the record before the last one
  EXPECT_EQ(set.get_vector_with_values_of_branch(k(2)), nullptr);

  // Sizes and numbering run over the branches in list order.
  Array2<int32_t> sizes;
  set.set_tree_branches(sizes);
  EXPECT_EQ(sizes(1, 1), 3);
  EXPECT_EQ(sizes(1, 2), 3);
  EXPECT_EQ(sizes(1, 3), 6);
  set.set_tree_node_position(100, 200);
  EXPECT_EQ(a->first_segment->vertex->id, 200);
  EXPECT_EQ(a->last_segment->vertex->id, 199);
  EXPECT_EQ(c->last_segment->vertex->id, 195);

  // A rebuild neither climbs the holder counts nor keeps stale nodes.
  const int32_t holders = a->ref_count;
  set.build_tree_network();
  EXPECT_EQ(a->ref_count, holders);
  set.reset_trees();
  EXPECT_EQ(a->ref_count, holders - 1);
  EXPECT_EQ(a->start_node, nullptr);
  EXPECT_EQ(a->level, -9999);
  EXPECT_EQ(set.nb_trees, 0);

  ConsoleCapture console;
  EXPECT_THROW(set.get_tree(k(4)), ProcessStop);
  EXPECT_THROW(set.get_tree(0), ProcessStop);
}

TEST(TreeNetwork, LoopsRiversAndRings) {
  {  // Two branches between the same two junctions, below an outlet branch.
    TREE_ZONES set;
    add_branch(set, {{0, -5, 0}, {0, 0, 1}});
    add_branch(set, {{0, 0, 1}, {3, 0, 2}, {5, 5, 3}});
    add_branch(set, {{0, 0, 1}, {0, 3, 2}, {5, 5, 3}});
    add_branch(set, {{5, 5, 3}, {6, 9, 4}});
    set.build_tree_network();
    ASSERT_EQ(set.nb_trees, 1);
    const TREE_VECTORS& t = set.trees(1);
    EXPECT_EQ(t.branches.count, 4);
    EXPECT_TRUE(t.has_loops);
    EXPECT_EQ(t.loop_branches.count, 1);
    EXPECT_EQ(t.nodes.count, 2);
    std::vector<int32_t> b = list(t.branches);
    EXPECT_EQ(std::count(b.begin(), b.end(), k(2)) + std::count(b.begin(), b.end(), -k(2)), 1);
    EXPECT_EQ(std::count(b.begin(), b.end(), k(3)) + std::count(b.begin(), b.end(), -k(3)), 1);
    EXPECT_EQ(t.nb_levels, 3);
  }
  {  // Two rivers: the lower outlet first. A ring without free end belongs to no tree.
    TREE_ZONES set;
    add_branch(set, {{10, 0, 5}, {10, 5, 9}});
    add_branch(set, {{0, 0, 1}, {0, 5, 3}});
    VECTOR* r1 = add_branch(set, {{20, 0, 0}, {25, 0, 0}});
    add_branch(set, {{25, 0, 0}, {22, 4, 0}});
    add_branch(set, {{22, 4, 0}, {20, 0, 0}});
    set.build_tree_network();
    ASSERT_EQ(set.nb_trees, 2);
    EXPECT_EQ(set.trees(1).outlet, k(2));
    EXPECT_EQ(set.trees(2).outlet, k(1));
    EXPECT_EQ(r1->start_node, nullptr);
    EXPECT_EQ(r1->level, -9999);
  }
}

TEST(TreeNetwork, EndsCoincideWithin1e8EachGroupFromItsFirstPoint) {
  struct Case {
    double dx, dy;
    int32_t trees;
  };
  for (const Case& c : {Case{0.9e-8, 0.9e-8, 1}, Case{1.1e-8, 0, 2}, Case{0, 1.1e-8, 2}}) {
    TREE_ZONES set;
    add_branch(set, {{0, 0, 0}, {-5, 0, -1}});
    add_branch(set, {{c.dx, c.dy, 0}, {5, 5, 1}});
    set.build_tree_network();
    EXPECT_EQ(set.nb_trees, c.trees) << c.dx << " " << c.dy;
  }
  TREE_ZONES set;
  add_branch(set, {{0, 0, 0}, {-5, 0, -1}});
  add_branch(set, {{0.6e-8, 0, 0}, {-5, 5, 1}});
  add_branch(set, {{1.2e-8, 0, 0}, {5, 5, 1}});
  set.build_tree_network();
  ASSERT_EQ(set.nb_trees, 2);
  EXPECT_EQ(set.trees(1).nodes.count, 1);
  EXPECT_EQ(set.trees(1).nodes.node(1).nb_ends, 2);
}

// A closed vector runs back to its first vertex: both its ends lie there. Alone, it is one tree
// whose outlet is its last end (equal heights); hung on a branch, its two ends join that
// branch's end in one node and the ring is a loop of the tree, with no free end of its own.
TEST(TreeNetwork, ClosedBranchEndsAtItsFirstVertex) {
  {
    TREE_ZONES set;
    VECTOR* ring = add_branch(set, {{0, 0, 2}, {3, 0, 1}, {3, 4, 0}});
    ring->close_vector();
    set.build_tree_network();
    EXPECT_EQ(&set.get_branch_end_vertex(-k(1)), ring->first_segment->vertex);
    EXPECT_EQ(&set.get_branch_end_vertex(k(1), true), ring->first_segment->vertex);
    ASSERT_EQ(set.nb_trees, 1);
    EXPECT_EQ(set.trees(1).outlet, -k(1));
    EXPECT_EQ(list(set.trees(1).sources), std::vector<int32_t>{k(1)});
  }
  TREE_ZONES set;
  add_branch(set, {{-5, 0, 0}, {10, 0, 1}});
  VECTOR* ring = add_branch(set, {{10, 0, 1}, {13, 0, 0}, {13, 4, 0}});
  ring->close_vector();
  set.build_tree_network();
  ASSERT_EQ(set.nb_trees, 1);
  const TREE_VECTORS& t = set.trees(1);
  EXPECT_EQ(t.outlet, k(1));
  ASSERT_EQ(t.branches.count, 2);
  EXPECT_EQ(std::abs(t.branches.values(2)), k(2));
  EXPECT_TRUE(t.has_loops);
  EXPECT_EQ(list(t.loop_branches), std::vector<int32_t>{2});
  EXPECT_EQ(t.sources.count, 0);
  ASSERT_EQ(t.nodes.count, 1);
  std::vector<int32_t> e = ends(t.nodes.node(1));
  std::sort(e.begin(), e.end());
  EXPECT_EQ(e, (std::vector<int32_t>{-k(2), -k(1), k(2)}));
  EXPECT_EQ(ring->start_node, &t.nodes.node(1));
  EXPECT_EQ(ring->end_node, &t.nodes.node(1));
}

TEST(TreeNetwork, NodeIndexBranchEndsAndHelpers) {
  TREE_ZONES set;
  set.nb_trees = 3;
  set.trees.allocate(3);
  for (int32_t t = 1; t <= 3; ++t) {
    set.trees(t).init_tree_vectors();
    for (int32_t p = 1; p <= 3; ++p) {
      auto* n = new TREE_NODE;
      n->nb_ends = 10 * t + p;
      set.trees(t).nodes.add_tree_node(n);
    }
  }
  EXPECT_EQ(set.get_tree_of_vector(7).nb_ends, 13);
  EXPECT_EQ(set.get_tree_of_vector(6).nb_ends, 32);
  EXPECT_EQ(set.trees(2).nodes.node(3).position, 3);
  set.reset_trees();

  // Branch ends of vectors with values, sorted by x then y.
  TREE_ZONES v;
  v.zones.add_zone_to_list(new ZONE);
  for (auto pts :
       {std::vector<Point>{{1, 2, 0}, {0, 0, -1}}, std::vector<Point>{{1, 2, 0}, {1, 1, 3}}}) {
    auto* vec = new VECTOR;
    for (const auto& [x, y, z] : pts) vec->add_point_to_vector(x, y, z);
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(vec, true, true);
    v.zones.zone(1).vectors_with_values.add_vector_with_values_to_list(o);
  }
  v.build_tree_network();
  ASSERT_EQ(v.nb_trees, 1);
  EXPECT_EQ(v.get_vector_with_values_of_branch(v.trees(1).outlet),
            v.zones.zone(1).vectors_with_values.items(1));
  // Stride 2: the two vectors with values are branches 2 and 4; they meet at (1, 2).
  VECTOR& second = *v.zones.zone(1).vectors_with_values.items(2)->vector;
  EXPECT_EQ(&get_vector_by_index(v, -4), &second);
  EXPECT_EQ(get_branch_node(v, 4), second.start_node);
  ASSERT_NE(get_branch_node(v, 4), nullptr);
  EXPECT_EQ(get_branch_node(v, 4, false), nullptr);  // present: the end, a free end here
  EXPECT_EQ(get_branch_node(v, -4), nullptr);
  EXPECT_EQ(get_branch_node(v, -4, true), second.start_node);
  EXPECT_EQ(&get_branch_start_vertex(v, 4), second.first_segment->vertex);
  EXPECT_EQ(get_branch_start_vertex(v, -4).y, 1.0);
  Array1<double> x, y;
  Array1<int32_t> tree, pos;
  int32_t count = 0;
  v.list_sorted_branch_ends(x, y, tree, pos, count);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::vector<double>({x(1), x(2), x(3), x(4)}), std::vector<double>({0, 1, 1, 1}));
  EXPECT_EQ(std::vector<double>({y(2), y(3), y(4)}), std::vector<double>({1, 2, 2}));
  EXPECT_EQ(std::vector<int32_t>({pos(1), pos(2)}), std::vector<int32_t>({-1, -2}));
  // The table's name for the sorted ends gives the same lists.
  Array1<double> sx, sy;
  Array1<int32_t> stree, spos;
  int32_t scount = 0;
  v.sort_tree_nodes(sx, sy, stree, spos, scount);
  ASSERT_EQ(scount, count);
  for (int32_t i = 1; i <= count; ++i) {
    EXPECT_EQ(sx(i), x(i));
    EXPECT_EQ(sy(i), y(i));
    EXPECT_EQ(stree(i), tree(i));
    EXPECT_EQ(spos(i), pos(i));
  }

  std::unique_ptr<VECTOR> four(new VECTOR);
  for (int32_t i = 0; i < 4; ++i) four->add_point_to_vector(i, 0);
  int32_t up = 1, down = 100;
  four->number_vector_vertices_with_ends(up, down);
  std::vector<int32_t> keys;
  for (SEGMENT_PTR* r = four->first_segment; r != nullptr; r = r->next) keys.push_back(r->vertex->id);
  EXPECT_EQ(keys, (std::vector<int32_t>{100, 1, 2, 99}));
  EXPECT_EQ(up, 3);
  EXPECT_EQ(down, 98);
  // A vector of one segment numbers both ends from down.
  std::unique_ptr<VECTOR> one(new VECTOR);
  one->add_point_to_vector(0, 0);
  one->add_point_to_vector(1, 0);
  up = 5, down = 50;
  one->number_vector_vertices_with_ends(up, down);
  EXPECT_EQ(one->first_segment->vertex->id, 50);
  EXPECT_EQ(one->first_segment->next->vertex->id, 49);
  EXPECT_EQ(up, 5);

  // The table's names answer as the operations that do their work.
  Array2<int32_t> sizes, same;
  v.set_tree_branches(sizes);
  v.get_tree_sizes(same);
  EXPECT_EQ(sizes.size(), same.size());
  for (int64_t k = 0; k < sizes.size(); ++k) EXPECT_EQ(sizes.data()[k], same.data()[k]);
  EXPECT_EQ(&v.get_branch_vector(4), &v.get_tree(4));
  EXPECT_EQ(&v.get_branch_end_vertex(-4), &v.get_tree_branch(-4));
  EXPECT_EQ(v.get_branch_end_node(4, true), v.get_tree_node(4, true));
  EXPECT_EQ(v.get_branch_end_segment(-4), v.get_branch_of_node(-4));

  std::unique_ptr<VECTOR> seg(new VECTOR);
  seg->add_point_to_vector(1, 4, 8);
  seg->add_point_to_vector(3);  // one coordinate: y and z count as 0
  const VERTEX m = get_segment_midpoint(*seg->first_segment);
  EXPECT_EQ(std::vector<double>({m.x, m.y, m.z}), std::vector<double>({2, 2, 4}));
  EXPECT_EQ(m.nb_coords, 3);
  const VERTEX e = get_segment_midpoint(*seg->first_segment->next);
  EXPECT_EQ(e.x, 3.0);
}

// The table's names give what the operations they stand for give, on a Y junction.
TEST(TreeNetwork, TableNamesMatchTheirOperations) {
  auto y_junction = [](TREE_ZONES& set) {
    add_branch(set, {{0, 0, 1}, {0, -5, -1}});
    add_branch(set, {{0, 0, 1}, {-3, 4, 5}});
    add_branch(set, {{3, 4, 6}, {0, 0, 1}});
    add_branch(set, {{10, 0, 0}, {11, 0, 1}});  // a second tree
    set.build_tree_network();
  };
  struct Case {
    const char* name;
    void (*named)(TREE_ZONES&);
    void (*existing)(TREE_ZONES&);
  };
  const Case cases[] = {
      {"get_tree_count", [](TREE_ZONES&) {}, [](TREE_ZONES&) {}},
      {"clear_tree_links", [](TREE_ZONES& s) { s.clear_tree_links(); },
       [](TREE_ZONES& s) { s.reset_trees(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TREE_ZONES a, b;
    y_junction(a);
    y_junction(b);
    ASSERT_EQ(a.get_tree_count(), 2);
    c.named(a);
    c.existing(b);
    EXPECT_EQ(a.get_tree_count(), b.nb_trees);
    for (int32_t j = 1; j <= 4; ++j) {
      const VECTOR& va = a.zones.zone(1).vectors.vector(j);
      const VECTOR& vb = b.zones.zone(1).vectors.vector(j);
      EXPECT_EQ(va.level, vb.level);
      EXPECT_EQ(va.start_node == nullptr, vb.start_node == nullptr);
      EXPECT_EQ(va.end_node == nullptr, vb.end_node == nullptr);
    }
  }
}

// A loop below an outlet branch, a Y and a lone branch with values in a second zone: three
// trees, nodes, a loop and plain and valued branches.
void loop_y_and_valued_branch(TREE_ZONES& set) {
  add_branch(set, {{0, -5, 0}, {0, 0, 1}});
  add_branch(set, {{0, 0, 1}, {3, 0, 2}, {5, 5, 3}});
  add_branch(set, {{0, 0, 1}, {0, 3, 2}, {5, 5, 3}});
  add_branch(set, {{5, 5, 3}, {6, 9, 4}});
  add_branch(set, {{20, 0, 1}, {20, -5, -1}});
  add_branch(set, {{20, 0, 1}, {17, 4, 5}});
  add_branch(set, {{23, 4, 6}, {20, 0, 1}});
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  auto* v = new VECTOR;
  v->add_point_to_vector(40, 0, 2);
  v->add_point_to_vector(41, 0, 3);
  auto* o = new VECTOR_WITH_VALUES;
  o->init_vector_with_values(v, true, true);
  zone->vectors_with_values.add_vector_with_values_to_list(o);
}

// Every vector of the set, plain ones then those with values, zone by zone.
std::vector<const VECTOR*> vectors_of(const TREE_ZONES& set) {
  std::vector<const VECTOR*> out;
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    for (int32_t j = 1; j <= zone.vectors.count; ++j) out.push_back(zone.vectors.items(j));
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j)
      out.push_back(zone.vectors_with_values.items(j)->vector);
  }
  return out;
}

// The ends of the node a vector end is linked to (empty at a free end).
std::vector<int32_t> node_ends(const TREE_NODE* node) {
  return node == nullptr ? std::vector<int32_t>{} : ends(*node);
}

bool is_node_of(const TREE_ZONES& set, const TREE_NODE* node) {
  for (int32_t t = 1; t <= set.nb_trees; ++t)
    for (int32_t i = 1; i <= set.trees(t).nodes.count; ++i)
      if (&set.trees(t).nodes.node(i) == node) return true;
  return false;
}

TEST(TreeNetwork, CopiedTreesAreTheTreesTheSetWouldBuild) {
  TREE_ZONES source, copy, built;
  loop_y_and_valued_branch(source);
  loop_y_and_valued_branch(copy);
  loop_y_and_valued_branch(built);
  source.build_tree_network();
  built.build_tree_network();
  copy.copy_tree_zones(source);
  copy.copy_tree_zones(source);  // a second copy replaces the first: holds do not climb
  ASSERT_EQ(built.nb_trees, 3);
  ASSERT_EQ(copy.nb_trees, built.nb_trees);
  EXPECT_EQ(copy.index_stride, built.index_stride);
  for (int32_t t = 1; t <= built.nb_trees; ++t) {
    SCOPED_TRACE(t);
    const TREE_VECTORS& c = copy.trees(t);
    const TREE_VECTORS& b = built.trees(t);
    EXPECT_EQ(c.tree_set, &copy);
    EXPECT_EQ(c.outlet, b.outlet);
    EXPECT_EQ(list(c.branches), list(b.branches));
    EXPECT_EQ(list(c.sources), list(b.sources));
    EXPECT_EQ(list(c.loop_branches), list(b.loop_branches));
    EXPECT_EQ(c.has_loops, b.has_loops);
    ASSERT_EQ(c.nodes.count, b.nodes.count);
    for (int32_t i = 1; i <= b.nodes.count; ++i) {
      EXPECT_EQ(ends(c.nodes.node(i)), ends(b.nodes.node(i)));
      EXPECT_EQ(c.nodes.node(i).position, i);
      EXPECT_NE(&c.nodes.node(i), &source.trees(t).nodes.node(i));  // its own nodes
    }
    EXPECT_EQ(c.nb_levels, b.nb_levels);
    EXPECT_EQ(std::vector<int32_t>(c.level_start.begin(), c.level_start.end()),
              std::vector<int32_t>(b.level_start.begin(), b.level_start.end()));
    EXPECT_EQ(std::vector<int32_t>(c.branches_by_level.begin(), c.branches_by_level.end()),
              std::vector<int32_t>(b.branches_by_level.begin(), b.branches_by_level.end()));
  }
  EXPECT_EQ(std::vector<bool>({built.trees(1).has_loops, built.trees(2).has_loops, built.trees(3).has_loops}),
            std::vector<bool>({false, true, false}));
  // The copy's vectors are linked to the copy's nodes, as the build links them.
  const auto cv = vectors_of(copy), bv = vectors_of(built);
  ASSERT_EQ(cv.size(), bv.size());
  for (size_t j = 0; j < cv.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(cv[j]->level, bv[j]->level);
    EXPECT_EQ(cv[j]->ref_count, bv[j]->ref_count);
    EXPECT_EQ(node_ends(cv[j]->start_node), node_ends(bv[j]->start_node));
    EXPECT_EQ(node_ends(cv[j]->end_node), node_ends(bv[j]->end_node));
    for (const auto& [n, b] : {std::pair{cv[j]->start_node, bv[j]->start_node},
                               std::pair{cv[j]->end_node, bv[j]->end_node}}) {
      if (b == nullptr) {
        EXPECT_EQ(n, nullptr);
      } else {
        EXPECT_TRUE(is_node_of(copy, n));
      }
    }
  }
  EXPECT_EQ(copy.zones.zone(2).vectors_with_values.items(1)->nb_holders,
            built.zones.zone(2).vectors_with_values.items(1)->nb_holders);
  copy.reset_trees();
  EXPECT_EQ(cv[0]->ref_count, bv[0]->ref_count - 1);

  // Trees whose indices name no vector of this set stop.
  TREE_ZONES small;
  add_branch(small, {{0, -5, 0}, {0, 0, 1}});
  ConsoleCapture console;
  EXPECT_THROW(small.copy_tree_zones(source), ProcessStop);
}

TEST(TreeNetwork, AllocatedTreeListHoldsEmptyTreesAndNoLinks) {
  TREE_ZONES set;
  loop_y_and_valued_branch(set);
  const int32_t holders = set.zones.zone(1).vectors.items(1)->ref_count;
  set.build_tree_network();
  set.allocate_tree_list(2);
  EXPECT_EQ(set.get_tree_count(), 2);
  ASSERT_EQ(set.trees.size(), 2);
  for (int32_t t = 1; t <= 2; ++t) {
    EXPECT_EQ(set.trees(t).branches.count, 0);
    EXPECT_EQ(set.trees(t).nodes.count, 0);
    EXPECT_EQ(set.trees(t).outlet, 0);
    EXPECT_FALSE(set.trees(t).has_loops);
    EXPECT_EQ(set.trees(t).tree_set, nullptr);
  }
  // The trees standing before went with their links and holds.
  for (const VECTOR* v : vectors_of(set)) {
    EXPECT_EQ(v->start_node, nullptr);
    EXPECT_EQ(v->end_node, nullptr);
    EXPECT_EQ(v->level, -9999);
  }
  EXPECT_EQ(set.zones.zone(1).vectors.items(1)->ref_count, holders);
}

// Vertex ids of the records that begin a segment, from a start number: an open vector leaves
// its last vertex alone, a ring numbers every vertex once, an empty vector numbers nothing.
TEST(TreeNetwork, ConsecutiveVertexIdsFromAStartNumber) {
  struct Case {
    int32_t points;
    bool ring;
    std::optional<int32_t> start;
    std::vector<int32_t> ids;
    int32_t next, result;
  };
  const std::vector<Case> cases = {
      {4, false, 7, {7, 8, 9, 0}, 10, 4},
      {4, false, std::nullopt, {1, 2, 3, 0}, 0, 4},
      {3, true, 5, {5, 6, 7}, 8, 4},
      {1, false, 3, {0}, 3, 1},
      {0, false, 3, {}, 3, 1},
  };
  for (const Case& c : cases) {
    VECTOR v;
    for (int32_t i = 0; i < c.points; ++i) v.add_point_to_vector(i, i * i);
    if (c.ring) v.close_vector();
    int32_t start = c.start.value_or(0);
    const int32_t result = v.number_vector_vertex_ids(c.start ? &start : nullptr);
    std::vector<int32_t> ids;
    SEGMENT_PTR* r = v.first_segment;
    for (int32_t i = 0; i < v.nb_vertices; ++i, r = r->next) ids.push_back(r->vertex->id);
    EXPECT_EQ(ids, c.ids) << c.points << " points";
    EXPECT_EQ(result, c.result) << c.points << " points";
    if (c.start) {
      EXPECT_EQ(start, c.next) << c.points << " points";
    }
  }
}

}  // namespace
}  // namespace nolt
