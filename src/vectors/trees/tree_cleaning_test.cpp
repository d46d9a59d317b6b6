#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {
namespace {

using Point = std::tuple<double, double, double>;
using Points = std::vector<std::pair<double, double>>;

// A branch in zone 1 (made on first use): a plain vector, or a vector with values (one set).
VECTOR* add_branch(TREE_ZONES& set, std::initializer_list<Point> points, bool with_values = false) {
  if (set.zones.count == 0) set.zones.add_zone_to_list(new ZONE);
  auto* v = new VECTOR;
  for (const auto& [x, y, z] : points) v->add_point_to_vector(x, y, z);
  ZONE& zone = set.zones.zone(1);
  if (with_values) {
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(v, true, true);
    zone.vectors_with_values.add_vector_with_values_to_list(o);
  } else {
    zone.vectors.add_vector_to_list(v);
  }
  return v;
}

Points points_of(const VECTOR& v) {
  Points out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_vertices; ++k, r = r->next)
    out.emplace_back(r->vertex->x, r->vertex->y);
  return out;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Scratch : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("nolt_tree_cleaning_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

using SnapFreeEnds = Scratch;

TEST_F(SnapFreeEnds, MovesFreeEndsOntoTheNearestFreeEndAndWritesTheMoves) {
  TREE_ZONES set;
  // Distances count z: the ends that meet share their elevation.
  VECTOR* a = add_branch(set, {{0, 0, 0}, {10, 0, 1}});
  VECTOR* b = add_branch(set, {{10.5, 0, 1}, {20, 0, 3}});
  set.build_tree_network();
  ASSERT_EQ(set.nb_trees, 2);
  const std::string file = (dir / "moves.txt").string();
  set.snap_tree_free_ends(1.0, false, file);
  // A's upper end is the first free end met (tree 1, before its outlet); it moves onto B's
  // outlet, and the two branches make one tree. B's outlet, met later, is already in place.
  EXPECT_EQ(points_of(*a), (Points{{0, 0}, {10.5, 0}}));
  EXPECT_EQ(points_of(*b), (Points{{10.5, 0}, {20, 0}}));
  EXPECT_EQ(set.nb_trees, 1);
  EXPECT_EQ(read_file(file), "1.0500000000000000E+01,0.0000000000000000E+00\n");
}

TEST_F(SnapFreeEnds, TheToleranceItselfNeverSnapsAndTiesKeepTheFirstFound) {
  {
    TREE_ZONES set;
    add_branch(set, {{0, 0, 0}, {10, 0, 1}});
    add_branch(set, {{10.5, 0, 1}, {20, 0, 3}});
    const std::string file = (dir / "none.txt").string();
    ConsoleCapture capture;
    set.snap_tree_free_ends(0.5, false, file);
    EXPECT_EQ(capture.text(), " No modifications of coordinates in the trees\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(set.nb_trees, 2);
  }
  {  // (10, 0) has (10, 1) and (10, -1) at the same distance: the first tree's end wins.
    TREE_ZONES set;
    VECTOR* a = add_branch(set, {{0, 0, 0}, {10, 0, 5}});
    add_branch(set, {{10, 1, 5}, {20, 1, 1}});
    add_branch(set, {{10, -1, 5}, {20, -1, 2}});
    set.snap_tree_free_ends(1.5, false);
    // Tree order follows the outlets' elevations: the tree of (10, 1) comes before (10, -1)'s.
    EXPECT_EQ(points_of(*a).back(), (std::pair<double, double>{10, 1}));
  }
}

TEST_F(SnapFreeEnds, VectorEndsAreSearchedOnlyWithoutAFreeEndWithinTheTolerance) {
  // A Y whose junction J = (10, 0) is no free end; a lone branch ends 0.3 from it.
  auto build = [](TREE_ZONES& set, double lone_x) {
    add_branch(set, {{0, 0, 0}, {10, 0, 1}}, true);
    add_branch(set, {{10, 0, 1}, {20, 5, 2}}, true);
    add_branch(set, {{10, 0, 1}, {20, -5, 2}}, true);
    return add_branch(set, {{30, 30, 0}, {lone_x, 0.3, 1}}, true);
  };
  {
    TREE_ZONES set;
    VECTOR* lone = build(set, 10.0);
    set.snap_tree_free_ends(0.5, true);
    EXPECT_EQ(points_of(*lone).back(), (std::pair<double, double>{10, 0}));
  }
  {  // Without values only free ends count: nothing moves.
    TREE_ZONES set;
    VECTOR* lone = build(set, 10.0);
    set.snap_tree_free_ends(0.5, false);
    EXPECT_EQ(points_of(*lone).back(), (std::pair<double, double>{10, 0.3}));
  }
}

// A closed vector with values ends where it starts: its ring vertices are no ends to snap onto,
// only its first vertex is.
TEST_F(SnapFreeEnds, AClosedVectorWithValuesOffersOnlyItsFirstVertex) {
  struct Case {
    double x, y;  // the lone branch's free end
    std::pair<double, double> after;
  };
  const Case cases[] = {
      {0.3, 10.2, {0.3, 10.2}},  // 0.36 from the ring's last corner (0, 10): no end there
      {0.2, 0.3, {0, 0}},        // 0.36 from its first vertex (0, 0), a free end of the tree
      {10.2, 0.1, {10.2, 0.1}},  // near a corner in the middle: no end either
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    VECTOR* ring = add_branch(set, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
    ring->close_vector();
    VECTOR* lone = add_branch(set, {{50, 50, 0}, {c.x, c.y, 0}}, true);
    set.snap_tree_free_ends(0.5, true);
    EXPECT_EQ(points_of(*lone).back(), c.after) << c.x << ", " << c.y;
    EXPECT_EQ(points_of(*ring), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  }
}

TEST_F(SnapFreeEnds, CoordinateChangesAreOneLinePerMovedPosition) {
  const TREE_ZONES set;
  const std::string file = (dir / "changes.txt").string();
  const Points moved{{10.5, 0.0}, {-2.25, 1e-3}};
  set.write_tree_coordinate_changes(file, moved);
  EXPECT_EQ(read_file(file),
            "1.0500000000000000E+01,0.0000000000000000E+00\n"
            "-2.2500000000000000E+00,1.0000000000000000E-03\n");
  // Nothing moved: the file asked for is not written (a file there stays) and the console says so.
  std::ofstream(file) << "kept";
  ConsoleCapture capture;
  set.write_tree_coordinate_changes(file, Points{});
  EXPECT_EQ(capture.text(), " No modifications of coordinates in the trees\n");
  EXPECT_EQ(read_file(file), "kept");
}

// The free-end entries of every tree in order: its other free ends, then its outlet.
std::vector<int32_t> free_ends_of(const TREE_ZONES& set) {
  std::vector<int32_t> ends;
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    for (int32_t i = 1; i <= set.trees(t).sources.count; ++i)
      ends.push_back(set.trees(t).sources.values(i));
    ends.push_back(set.trees(t).outlet);
  }
  return ends;
}

// The search over every free end and every vector end, in the order the snapping takes them.
void snap_by_full_search(TREE_ZONES& set, double tolerance, bool with_values) {
  set.reset_trees();
  set.build_tree_network();
  const std::vector<int32_t> ends = free_ends_of(set);
  for (const int32_t e : ends) {
    VERTEX& v = set.get_tree_branch(e);
    double d = tolerance;
    const VERTEX* target = nullptr;
    for (const int32_t other : ends) {
      if (other == e) continue;
      const VERTEX& w = set.get_tree_branch(other);
      if (v.distance_to_vertex(w) < d) d = v.distance_to_vertex(w), target = &w;
    }
    for (int32_t z = 1; target == nullptr && with_values && z <= set.zones.count; ++z) {
      const ZONE& zone = set.zones.zone(z);
      for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
        const VECTOR& vector = *zone.vectors_with_values.items(j)->vector;
        const VERTEX& f = *vector.first_segment->vertex;
        const VERTEX& l = *vector.last_segment->vertex;
        const double d1 = v.distance_to_vertex(f), d2 = v.distance_to_vertex(l);
        const double m = std::min(d1, d2);
        if (m > 1e-8 && m < d) d = m, target = d2 < d1 ? &l : &f;
      }
    }
    if (target != nullptr) v.x = target->x, v.y = target->y;
  }
}

TEST_F(SnapFreeEnds, MovesWhatAFullSearchOfEveryEndMovesOnARandomNetwork) {
  // Ends near the points of a lattice, so that many lie within the tolerance of several others
  // and an end moved early is the target of a later one.
  for (const bool with_values : {false, true}) {
    TREE_ZONES indexed, full, original;
    for (TREE_ZONES* set : {&indexed, &full, &original}) {
      std::mt19937 rng(11);
      std::uniform_int_distribution<int> at(0, 12);
      std::uniform_real_distribution<double> off(-0.35, 0.35), z(0.0, 0.2);
      for (int k = 0; k < 300; ++k) {
        const double x0 = at(rng) + off(rng), y0 = at(rng) + off(rng);
        const double x1 = at(rng) + off(rng), y1 = at(rng) + off(rng);
        add_branch(*set, {{x0, y0, z(rng)}, {x1, y1, z(rng)}}, with_values);
      }
    }
    indexed.snap_tree_free_ends(0.5, with_values);
    snap_by_full_search(full, 0.5, with_values);
    const auto vector = [with_values](const TREE_ZONES& set, int32_t j) -> const VECTOR& {
      const ZONE& zone = set.zones.zone(1);
      return with_values ? *zone.vectors_with_values.items(j)->vector : zone.vectors.vector(j);
    };
    int32_t changed = 0;
    for (int32_t j = 1; j <= 300; ++j) {
      EXPECT_EQ(points_of(vector(indexed, j)), points_of(vector(full, j)))
          << "vector " << j << (with_values ? " with values" : "");
      if (points_of(vector(full, j)) != points_of(vector(original, j))) ++changed;
    }
    EXPECT_GT(changed, 30);
  }
}

TEST(SplitAtFreeEnds, CutsTheSegmentAFreeEndLiesOn) {
  {  // Two-vertex vector: the old one ends at the free end, the new one runs on to the old end.
    TREE_ZONES set;
    VECTOR* a = add_branch(set, {{0, 0, 0}, {10, 0, 0}});
    a->tag = 7;
    add_branch(set, {{4, 0, 0}, {4, 5, 2}});
    set.split_vectors_at_free_ends(false);
    ASSERT_EQ(set.zones.zone(1).vectors.count, 3);
    EXPECT_EQ(points_of(*a), (Points{{0, 0}, {4, 0}}));
    const VECTOR& piece = set.zones.zone(1).vectors.vector(3);
    EXPECT_EQ(points_of(piece), (Points{{4, 0}, {10, 0}}));
    EXPECT_EQ(piece.tag, 7);
  }
  {  // On the second segment of a longer vector: its first part is kept whole.
    TREE_ZONES set;
    VECTOR* a = add_branch(set, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    add_branch(set, {{7, 0, 0}, {7, 5, 2}});
    set.split_vectors_at_free_ends(false);
    ASSERT_EQ(set.zones.zone(1).vectors.count, 3);
    EXPECT_EQ(points_of(*a), (Points{{0, 0}, {5, 0}, {7, 0}}));
    EXPECT_EQ(points_of(set.zones.zone(1).vectors.vector(3)), (Points{{7, 0}, {10, 0}}));
  }
  {  // A free end within 1e-8 of a vertex of the segment, or a vector not in use: no cut.
    TREE_ZONES set;
    VECTOR* a = add_branch(set, {{0, 0, 0}, {10, 0, 0}});
    add_branch(set, {{10 - 5e-9, 0, 0}, {10, 5, 2}});
    VECTOR* c = add_branch(set, {{20, 0, 0}, {30, 0, 0}});
    c->used = false;
    add_branch(set, {{25, 0, 0}, {25, 5, 2}});
    set.split_vectors_at_free_ends(false);
    EXPECT_EQ(set.zones.zone(1).vectors.count, 4);
    EXPECT_EQ(points_of(*a), (Points{{0, 0}, {10, 0}}));
  }
  {  // Vectors with values: the new one carries the old one's values.
    TREE_ZONES set;
    add_branch(set, {{0, 0, 0}, {10, 0, 0}}, true);
    add_branch(set, {{4, 0, 0}, {4, 5, 2}}, true);
    set.zones.zone(1).vectors_with_values.vector_with_values(1).values(1).add_parameter("name",
                                                                                        "pipe");
    set.split_vectors_at_free_ends(true);
    ASSERT_EQ(set.zones.zone(1).vectors_with_values.count, 3);
    const VECTOR_WITH_VALUES& piece = set.zones.zone(1).vectors_with_values.vector_with_values(3);
    EXPECT_EQ(points_of(*piece.vector), (Points{{4, 0}, {10, 0}}));
    EXPECT_EQ(piece.values(1).count, 1);
  }
}

TEST(SplitAtFreeEnds, NoFreeEndIsLeftInsideASegmentOfARandomNetwork) {
  // Short horizontal and vertical pieces on a lattice, many of them ending inside others. A cut
  // moves the far vertex of the cut segment, which may be a free end met later: the free ends
  // are followed as vertices, wherever they end up.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> at(0, 40), length(1, 6), axis(0, 1);
  TREE_ZONES set;
  for (int k = 0; k < 400; ++k) {
    const double x = at(rng), y = at(rng), l = length(rng);
    const bool along_x = axis(rng) == 0;
    add_branch(set, {{x, y, 0}, {along_x ? x + l : x, along_x ? y : y + l, 0}});
  }
  set.build_tree_network();
  std::vector<const VERTEX*> free_ends;
  for (int32_t t = 1; t <= set.nb_trees; ++t) {
    const TREE_VECTORS& tree = set.trees(t);
    for (int32_t i = 1; i <= tree.sources.count; ++i) {
      free_ends.push_back(&set.get_tree_branch(tree.sources.values(i)));
    }
    free_ends.push_back(&set.get_tree_branch(tree.outlet));
  }
  set.reset_trees();
  set.split_vectors_at_free_ends(false);
  const ZONE& zone = set.zones.zone(1);
  EXPECT_GT(zone.vectors.count, 450);
  for (int32_t j = 1; j <= zone.vectors.count; ++j) {
    const Points p = points_of(zone.vectors.vector(j));
    ASSERT_EQ(p.size(), 2u);
    for (const VERTEX* v : free_ends) {
      const double x = v->x, y = v->y;
      const bool inside_x = p[0].second == y && p[1].second == y &&
                            std::min(p[0].first, p[1].first) < x &&
                            x < std::max(p[0].first, p[1].first);
      const bool inside_y = p[0].first == x && p[1].first == x &&
                            std::min(p[0].second, p[1].second) < y &&
                            y < std::max(p[0].second, p[1].second);
      EXPECT_FALSE(inside_x || inside_y) << "(" << x << ", " << y << ") inside vector " << j;
    }
  }
}

TEST(SplitAtFreeEnds, CutsWhatATestOfEveryVectorCutsOnARandomNetwork) {
  // Two-vertex pieces on a lattice: each free end is tested against every vector of the zone
  // as it stands when that end comes, and the pieces are appended in the order the cuts occur.
  const auto make = [](TREE_ZONES& set) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> at(0, 30), length(1, 5), axis(0, 1);
    for (int k = 0; k < 300; ++k) {
      const double x = at(rng), y = at(rng), l = length(rng);
      const bool along_x = axis(rng) == 0;
      add_branch(set, {{x, y, 0}, {along_x ? x + l : x, along_x ? y : y + l, 0}});
    }
  };
  TREE_ZONES indexed, full;
  make(indexed);
  make(full);
  indexed.split_vectors_at_free_ends(false);
  full.build_tree_network();
  ZONE& zone = full.zones.zone(1);
  for (const int32_t e : free_ends_of(full)) {
    VERTEX& v = full.get_tree_branch(e);
    const int32_t n = zone.vectors.count;
    for (int32_t j = 1; j <= n; ++j) {
      VECTOR& old = zone.vectors.vector(j);
      if (!old.used || !is_vertex_on_vector(v, old)) continue;
      v.nb_coords = 2;
      VERTEX& a = *old.first_segment->vertex;
      VERTEX& c = *old.first_segment->next->vertex;
      if (!(v.distance_to_vertex(a) > 1e-8) || !(v.distance_to_vertex(c) > 1e-8)) continue;
      auto* piece = new VECTOR;
      piece->copy_vector_attributes(old);
      piece->add_point_to_vector(v.x, v.y);
      piece->add_point_to_vector(c.x, c.y);
      c.x = v.x;
      c.y = v.y;
      zone.vectors.add_vector_to_list(piece);
    }
  }
  const ZONE& cut = indexed.zones.zone(1);
  ASSERT_EQ(cut.vectors.count, zone.vectors.count);
  EXPECT_GT(cut.vectors.count, 330);
  for (int32_t j = 1; j <= zone.vectors.count; ++j)
    EXPECT_EQ(points_of(cut.vectors.vector(j)), points_of(zone.vectors.vector(j))) << "vector " << j;
}

TEST(SimplifyTreeNetwork, ChainsTheCleanedCopyBetweenJunctions) {
  TREE_ZONES set;
  set.zones.add_zone_to_list(new ZONE);
  ZONE& zone = set.zones.zone(1);
  auto add = [&zone](std::initializer_list<std::pair<double, double>> points) {
    auto* v = new VECTOR;
    for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
    zone.vectors.add_vector_to_list(v);
  };
  add({{0, 0}, {5, 0}, {10, 0}});
  add({{10, 0}, {15, 5}});
  add({{10, 0}, {15, -5}});
  add({{15, 5}, {10, 0}});  // the second vector again, reversed
  std::unique_ptr<ZONES> out(set.simplify_tree_network(0.1));
  // One vector per reach between the junction and the free ends, whatever the outlet.
  std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> reaches;
  for (int32_t i = 1; i <= out->zones.count; ++i) {
    ASSERT_EQ(out->zones.zone(i).vectors.count, 1);
    Points p = points_of(out->zones.zone(i).vectors.vector(1));
    auto ends = std::minmax(p.front(), p.back());
    reaches.push_back({ends.first, ends.second});
  }
  std::sort(reaches.begin(), reaches.end());
  using R = decltype(reaches);
  EXPECT_EQ(reaches, (R{{{0, 0}, {10, 0}}, {{10, 0}, {15, -5}}, {{10, 0}, {15, 5}}}));
  // The set itself is left as it was.
  EXPECT_EQ(zone.vectors.count, 4);
  for (int32_t j = 1; j <= 4; ++j) EXPECT_TRUE(zone.vectors.vector(j).used);
  EXPECT_EQ(set.nb_trees, 0);
}

TEST(ZoneFromVertices, ReplacesTheZonesByOneResampledVector) {
  TREE_ZONES set;
  add_branch(set, {{0, 0, 0}, {1, 0, 1}});
  set.zones.add_zone_to_list(new ZONE);
  set.build_tree_network();
  std::vector<VERTEX> points(3);
  points[0].set_vertex(0, 0);
  points[1].set_vertex(10, 0);
  points[2].set_vertex(10, 10);
  set.create_zone_from_vertices(3, points, 4);
  ASSERT_EQ(set.zones.count, 1);
  EXPECT_EQ(set.nb_trees, 0);
  ASSERT_EQ(set.zones.zone(1).vectors.count, 1);
  const VECTOR& v = set.zones.zone(1).vectors.vector(1);
  EXPECT_TRUE(v.used);
  const Points p = points_of(v);
  ASSERT_GE(p.size(), 4u);
  // Parts of 20 / 4 = 5 along the line.
  EXPECT_EQ(p[0], (std::pair<double, double>{0, 0}));
  EXPECT_EQ(p[1], (std::pair<double, double>{5, 0}));
  EXPECT_EQ(p[2], (std::pair<double, double>{10, 0}));
  EXPECT_EQ(p[3], (std::pair<double, double>{10, 5}));
  // The caller's vertices are not held by anything left.
  for (const VERTEX& q : points) EXPECT_EQ(q.use_count, 0);
}

// A part count below one stops with its value and leaves the set's zones and trees as they were.
TEST(ZoneFromVertices, PartCountBelowOneStopsAndKeepsTheSet) {
  for (const int32_t parts : {0, -2}) {
    TREE_ZONES set;
    VECTOR* branch = add_branch(set, {{0, 0, 0}, {1, 0, 1}});
    set.build_tree_network();
    std::vector<VERTEX> points(2);
    points[0].set_vertex(0, 0);
    points[1].set_vertex(10, 0);
    try {
      set.create_zone_from_vertices(2, points, parts);
      ADD_FAILURE() << parts << " parts: no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(std::string(e.what()).find("number of parts " + std::to_string(parts)),
                std::string::npos)
          << e.what();
    }
    ASSERT_EQ(set.zones.count, 1) << parts;
    EXPECT_EQ(&set.zones.zone(1).vectors.vector(1), branch) << parts;
    EXPECT_EQ(set.nb_trees, 1) << parts;
  }
}

// Whatever the vertices, m parts give m + 1 points ending on the last vertex, planar or in
// space: a step that divides the length only up to rounding must not lose the last part.
TEST(ZoneFromVertices, EveryPartIsKeptUpToTheLastVertex) {
  struct Case {
    std::vector<Point> vertices;
    int32_t parts;
  };
  std::vector<Case> cases = {
      {{{0, 0, 0}, {3, 4, 12}, {3, 8, 12}, {0, 8, 0}}, 3},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, 3},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, 7},
  };
  std::mt19937 random(20270104);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  std::uniform_int_distribution<int32_t> count(2, 12), parts(1, 50);
  for (int k = 0; k < 300; ++k) {
    Case c;
    const int32_t n = count(random);
    for (int32_t i = 0; i < n; ++i)
      c.vertices.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    c.parts = parts(random);
    cases.push_back(c);
  }
  int failures = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    for (const int32_t in_space : {0, 1}) {
      std::vector<VERTEX> points(c.vertices.size());
      for (size_t i = 0; i < points.size(); ++i) {
        const auto& [x, y, z] = c.vertices[i];
        points[i].set_vertex(x, y, z);
      }
      TREE_ZONES set;
      set.create_zone_from_vertices(static_cast<int32_t>(points.size()), points, c.parts,
                                    in_space);
      const VECTOR& v = set.zones.zone(1).vectors.vector(1);
      const auto& [x, y, z] = c.vertices.back();
      const VERTEX& last = *v.last_segment->vertex;
      const bool ok = v.nb_vertices == c.parts + 1 && std::fabs(last.x - x) < 1e-9 &&
                      std::fabs(last.y - y) < 1e-9 &&
                      std::fabs(last.z - z) < 1e-9;
      if (!ok && ++failures <= 5) {
        ADD_FAILURE() << "case " << k << (in_space ? " in space" : " planar") << ", "
                      << c.parts << " parts: " << v.nb_vertices - 1 << " parts ending at ("
                      << last.x << ", " << last.y << ", " << last.z << ")";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}
TEST(ShrinkToStub, TheNearerEndComesNextToTheFartherOne) {
  TREE_ZONES set;
  for (int k = 0; k < 2; ++k) {
    auto* zone = new ZONE;
    set.zones.add_zone_to_list(zone);
    auto* v = new VECTOR;
    v->add_point_to_vector(0, 0);
    v->add_point_to_vector(10, 0);
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(v, true, true);
    zone->vectors_with_values.add_vector_with_values_to_list(o);
  }
  std::vector<int32_t> zones = {0, 1};
  const std::vector<double> x = {9.0, 1.0};
  set.shrink_vectors_to_stub(2, zones, x);
  EXPECT_EQ(zones, (std::vector<int32_t>{1, 2}));
  const double d = 0.100000001490116119384765625;  // the single real 0.1
  EXPECT_EQ(points_of(*set.zones.zone(1).vectors_with_values.vector_with_values(1).vector),
            (Points{{0, 0}, {d, d}}));
  EXPECT_EQ(points_of(*set.zones.zone(2).vectors_with_values.vector_with_values(1).vector),
            (Points{{10 + d, d}, {10, 0}}));
}

}  // namespace
}  // namespace nolt
