#include <gtest/gtest.h>

#include <algorithm>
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
// already in the tree, with z rising upstream; some branches are written upstream first. With
// `inner`, each branch has one or two vertices between its ends.
void add_random_tree(TREE_ZONES& set, unsigned seed, int branches, bool inner = false) {
  std::mt19937 rng(seed);
  std::vector<Point> points{{0, 0, 0}};
  for (int k = 1; k <= branches; ++k) {
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    const Point from = points[pick(rng)];
    const Point to(k, static_cast<double>(rng() % 1000), std::get<2>(from) + 1);
    points.push_back(to);
    std::vector<Point> line{from};
    for (int m = inner ? 1 + static_cast<int>(rng() % 2) : 0; m > 0; --m)
      line.emplace_back(k + 0.25 * m, static_cast<double>(rng() % 1000), std::get<2>(from) + 0.5);
    line.push_back(to);
    if (rng() % 2 != 0) std::reverse(line.begin(), line.end());
    auto* v = add_branch(set, {});
    for (const auto& [x, y, z] : line) v->add_point_to_vector(x, y, z);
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

// The reaches as an extraction that calls itself at every junction would store them.
void reach_by_recursion(TREE_ZONES& set, int32_t e, const std::vector<VERTEX>& listed,
                        bool& recording, std::vector<Points>& out) {
  const auto listed_at = [&](const VERTEX& v) {
    int32_t n = 0;
    for (const VERTEX& l : listed) n += l.is_same_vertex(v, 1e-8) ? 1 : 0;
    return n;
  };
  const VERTEX& s = set.get_tree_branch(e);
  const VERTEX& u = set.get_tree_branch(e, true);
  VECTOR& vector = set.get_tree(e);
  vector.level = -9999;
  const TREE_NODE* node = set.get_tree_node(e, true);
  Points reach;
  if (listed_at(s) > 0) recording = true;
  if (recording) reach.emplace_back(s.x, s.y);
  std::vector<const VERTEX*> walk;
  for (const SEGMENT_PTR* r = vector.first_segment; r != nullptr; r = r->next)
    walk.push_back(r->vertex);
  if (!s.is_same_vertex(*walk.front(), 1e-8)) std::reverse(walk.begin(), walk.end());
  for (size_t k = 1; k < walk.size(); ++k) {
    const VERTEX& c = *walk[k];
    if (c.is_same_vertex(u, 1e-8)) break;
    if (recording) reach.emplace_back(c.x, c.y);
    for (int32_t m = listed_at(c); m > 0; --m) {
      if (recording) {
        recording = false;
        out.push_back(reach);
        reach.clear();
      } else {
        recording = true;
        reach.emplace_back(c.x, c.y);
      }
    }
  }
  if (node != nullptr && node->nb_ends == 2) return;
  reach.emplace_back(u.x, u.y);
  if (recording) out.push_back(reach);
  if (node == nullptr || node->nb_ends < 3) return;
  for (int32_t i = 1; i <= node->nb_ends; ++i)
    if (set.get_tree(node->ends(i)).level != -9999)
      reach_by_recursion(set, node->ends(i), listed, recording, out);
}

TEST(TreeWalks, ReachesComeInTheOrderOfAnExtractionThatCallsItselfAtJunctions) {
  for (const unsigned seed : {8u, 9u, 10u}) {
    TREE_ZONES walked, recursive;
    add_random_tree(walked, seed, 80, true);
    add_random_tree(recursive, seed, 80, true);
    walked.build_tree_network();
    recursive.build_tree_network();
    ASSERT_EQ(walked.nb_trees, 1);
    // Every seventh vertex of the network is listed.
    std::vector<VERTEX> listed;
    const ZONE& zone = walked.zones.zone(1);
    int32_t k = 0;
    for (int32_t j = 1; j <= zone.vectors.count; ++j) {
      for (const SEGMENT_PTR* r = zone.vectors.vector(j).first_segment; r != nullptr; r = r->next)
        if (++k % 7 == 0) listed.emplace_back().set_vertex(r->vertex->x, r->vertex->y);
    }
    std::vector<VERTEX*> pointers;
    for (VERTEX& v : listed) pointers.push_back(&v);
    TREE_ZONES out;
    bool recording = false;
    out.extract_tree_reach(walked.trees(1).outlet, pointers, walked, recording);
    std::vector<Points> want;
    bool want_recording = false;
    reach_by_recursion(recursive, recursive.trees(1).outlet, listed, want_recording, want);
    ASSERT_EQ(out.zones.count, static_cast<int32_t>(want.size())) << "seed " << seed;
    EXPECT_GT(want.size(), 5u);
    for (int32_t z = 1; z <= out.zones.count; ++z)
      EXPECT_EQ(points_of(out, z), want[static_cast<size_t>(z - 1)]) << "seed " << seed;
    EXPECT_EQ(recording, want_recording);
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
