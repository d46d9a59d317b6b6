#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {
namespace {

using Point = std::tuple<double, double, double>;

VECTOR* add_branch(TREE_ZONES& set, std::initializer_list<Point> points) {
  if (set.zones.count == 0) {
    set.zones.add_zone_to_list(new ZONE);
    set.zones.zone(1).name = "river";
  }
  auto* v = new VECTOR;
  for (const auto& [x, y, z] : points) v->add_point_to_vector(x, y, z);
  set.zones.zone(1).vectors.add_vector_to_list(v);
  return v;
}

// x, y of the vertices of the single vector of zone i.
std::vector<std::pair<double, double>> points_of(const ZONES& set, int32_t i) {
  std::vector<std::pair<double, double>> out;
  const VECTOR& v = set.zones.zone(i).vectors.vector(1);
  for (const SEGMENT_PTR* r = v.first_segment; r != nullptr; r = r->next)
    out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

using Points = std::vector<std::pair<double, double>>;

TEST(TreeWalks, ChainsJoinBranchesBetweenJunctions) {
  {  // One branch: its outlet and its other end.
    TREE_ZONES set;
    add_branch(set, {{0, 0, 5}, {1, 1, 3}, {2, 0, 1}});
    set.build_tree_network();
    std::unique_ptr<ZONES> out(set.rebuild_trees_as_zones());
    ASSERT_EQ(out->zones.count, 1);
    EXPECT_EQ(points_of(*out, 1), (Points{{2, 0}, {0, 0}}));
    EXPECT_EQ(out->zones.zone(1).name, "river");
  }
  {  // A, B, C end to end: one vector through the three starts and C's end.
    TREE_ZONES set;
    add_branch(set, {{0, 0, 0}, {1, 0, 1}});
    add_branch(set, {{2, 0, 2}, {1, 0, 1}});
    add_branch(set, {{2, 0, 2}, {3, 0, 3}, {3, 1, 3}});
    set.build_tree_network();
    std::unique_ptr<ZONES> out(set.rebuild_trees_as_zones());
    ASSERT_EQ(out->zones.count, 1);
    EXPECT_EQ(points_of(*out, 1), (Points{{0, 0}, {1, 0}, {2, 0}, {3, 1}}));
    {  // Walked from the outlet, the index ends on C, the last branch of the chain.
      ZONES again;
      int32_t e = set.trees(1).outlet;
      set.chain_tree_branches(again, e);
      int32_t z = 0, p = 0;
      bool positive = false, with_values = false;
      set.get_zone_and_vector_of_index(e, z, p, positive, with_values);
      EXPECT_EQ(p, 3);
    }
    // A pass-through node that does not hold the branch is reported and ends the chain there.
    set.compute_tree_levels();
    TREE_NODE* node = set.get_tree_node(set.trees(1).outlet, true);
    ASSERT_NE(node, nullptr);
    node->ends(1) = node->ends(2) = 3;
    ConsoleCapture console;
    ZONES broken;
    int32_t e = set.trees(1).outlet;
    set.chain_tree_branches(broken, e);
    EXPECT_NE(
        console.text().find("ATTENTION: la clef d un vertex de tree_node n est pas logique..."),
        std::string::npos);
    ASSERT_EQ(broken.zones.count, 1);
    EXPECT_EQ(points_of(broken, 1), (Points{{0, 0}, {1, 0}}));
  }
  {  // A junction of three upstream branches, the middle one continuing through a pass-through.
    TREE_ZONES set;
    add_branch(set, {{0, -1, 0}, {0, 0, 1}});
    add_branch(set, {{0, 0, 1}, {-1, 1, 2}});
    add_branch(set, {{0, 0, 1}, {0, 1, 2}});
    add_branch(set, {{0, 0, 1}, {1, 1, 2}});
    add_branch(set, {{0, 1, 2}, {0, 2, 3}});
    set.build_tree_network();
    ZONES out;
    int32_t e = set.trees(1).outlet;
    set.chain_tree_branches(out, e);
    ASSERT_EQ(out.zones.count, 4);
    EXPECT_EQ(points_of(out, 1), (Points{{0, -1}, {0, 0}}));
    EXPECT_EQ(points_of(out, 2), (Points{{0, 0}, {-1, 1}}));
    EXPECT_EQ(points_of(out, 3), (Points{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(points_of(out, 4), (Points{{0, 0}, {1, 1}}));
    // The branch index ends as the last branch of its own chain: the outlet branch, which
    // reaches the junction alone.
    EXPECT_EQ(e, set.trees(1).outlet);
    for (int32_t z = 1; z <= set.zones.zone(1).vectors.count; ++z)
      EXPECT_EQ(set.zones.zone(1).vectors.vector(z).level, -9999);
  }
}

// A random tree of branches between lattice points, each new branch starting at a point
// already in the tree, with z rising upstream; some branches are written upstream first.
void add_random_tree(TREE_ZONES& set, unsigned seed, int branches) {
  std::mt19937 rng(seed);
  std::vector<Point> points{{0, 0, 0}};
  for (int k = 1; k <= branches; ++k) {
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    const Point from = points[pick(rng)];
    const Point to(k, static_cast<double>(rng() % 1000), std::get<2>(from) + 1);
    points.push_back(to);
    if (rng() % 2 == 0) {
      add_branch(set, {from, to});
    } else {
      add_branch(set, {to, from});
    }
  }
}

// The chains as a walk that calls itself at every junction would write them.
void chain_by_recursion(TREE_ZONES& set, int32_t e, std::vector<Points>& out) {
  Points chain;
  const auto take = [&](int32_t k) {
    const VERTEX& s = set.get_tree_branch(k);
    chain.emplace_back(s.x, s.y);
    set.get_tree(k).level = -9999;
    return set.get_tree_node(k, true);
  };
  const TREE_NODE* node = take(e);
  while (node != nullptr && node->nb_ends == 2) {
    e = node->ends(1) == -e ? node->ends(2) : node->ends(1);
    node = take(e);
  }
  const VERTEX& end = set.get_tree_branch(e, true);
  chain.emplace_back(end.x, end.y);
  out.push_back(chain);
  if (node == nullptr || node->nb_ends < 3) return;
  for (int32_t i = 1; i <= node->nb_ends; ++i)
    if (set.get_tree(node->ends(i)).level != -9999) chain_by_recursion(set, node->ends(i), out);
}

TEST(TreeWalks, ChainsComeInTheOrderOfAWalkThatCallsItselfAtJunctions) {
  for (const unsigned seed : {3u, 4u, 5u}) {
    TREE_ZONES walked, recursive;
    add_random_tree(walked, seed, 120);
    add_random_tree(recursive, seed, 120);
    walked.build_tree_network();
    recursive.build_tree_network();
    ASSERT_EQ(walked.nb_trees, 1);
    std::unique_ptr<ZONES> out(walked.rebuild_trees_as_zones());
    std::vector<Points> want;
    chain_by_recursion(recursive, recursive.trees(1).outlet, want);
    ASSERT_EQ(out->zones.count, static_cast<int32_t>(want.size())) << "seed " << seed;
    EXPECT_GT(want.size(), 40u);
    for (int32_t z = 1; z <= out->zones.count; ++z)
      EXPECT_EQ(points_of(*out, z), want[static_cast<size_t>(z - 1)]) << "seed " << seed;
  }
}

TEST(TreeWalks, ReachesBetweenListedVertices) {
  TREE_ZONES set;
  add_branch(set, {{0, -2, 0}, {0, -1, 0.5}, {0, 0, 1}});  // outlet at its first vertex
  add_branch(set, {{0, 0, 1}, {-1, 1, 2}, {-2, 2, 3}});
  add_branch(set, {{0, 0, 1}, {1, 1, 2}});
  set.build_tree_network();
  VERTEX outlet, middle;
  outlet.set_vertex(0, -2);
  middle.set_vertex(-1, 1);
  const std::vector<VERTEX*> listed{&outlet, &middle};
  TREE_ZONES out;
  bool recording = false;
  out.extract_tree_reach(set.trees(1).outlet, listed, set, recording);
  ASSERT_EQ(out.zones.count, 2);
  EXPECT_EQ(points_of(out, 1), (Points{{0, -2}, {0, -1}, {0, 0}}));
  EXPECT_EQ(points_of(out, 2), (Points{{0, 0}, {-1, 1}}));
  EXPECT_FALSE(recording);
}

TEST(TreeWalks, SplitIntoOneZonePerBranch) {
  TREE_ZONES set;
  add_branch(set, {{0, 0, 0}, {0, 4, 1}});
  add_branch(set, {{0, 4, 1}, {3, 8, 2}});
  add_branch(set, {{0, 4, 1}, {-3, 8, 2}});
  set.build_tree_network();
  for (const bool even : {false, true}) {
    std::unique_ptr<ZONES> out(set.split_trees(1.0, 0.0, even));
    ASSERT_EQ(out->zones.count, 3);
    for (int32_t z = 1; z <= 3; ++z) {
      EXPECT_EQ(out->zones.zone(z).name, "river");
      ASSERT_EQ(out->zones.zone(z).vectors.count, 1);
      EXPECT_GE(out->zones.zone(z).vectors.vector(1).nb_vertices, 4);
    }
  }
  // Two trees: reported, the first one split; none: an empty set.
  add_branch(set, {{20, 0, 0}, {20, 3, 1}});
  set.build_tree_network();
  ConsoleCapture console;
  std::unique_ptr<ZONES> first(set.split_trees(1.0, 0.0, false));
  EXPECT_NE(console.text().find("ATTENTION: plusieurs arbres sont presents lors du splitting"),
            std::string::npos);
  EXPECT_EQ(first->zones.count, set.trees(1).branches.count);
  set.reset_trees();
  std::unique_ptr<ZONES> none(set.split_trees(1.0, 0.0, false));
  EXPECT_EQ(none->zones.count, 0);
}

}  // namespace
}  // namespace nolt
