#include <gtest/gtest.h>

#include <memory>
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
