#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fv1d/zones/zones_of_influence.hpp"
#include "fv1d/zones/zones_test_support.hpp"

namespace nolt {
namespace {

using test::points_of;

// A set of one zone per reach, each holding the given two-point (or longer) lines.
std::unique_ptr<ZONES> line_set(const std::vector<std::vector<std::vector<std::array<double, 2>>>>& reaches) {
  auto set = std::make_unique<ZONES>();
  for (const auto& lines : reaches) {
    auto* zone = new ZONE;
    zone->parent = set.get();
    for (const auto& points : lines) {
      auto* v = new VECTOR;
      for (const auto& p : points) v->add_point_to_vector(p[0], p[1]);
      v->parent_zone = zone;
      zone->vectors.add_vector_to_list(v);
    }
    set->zones.add_zone_to_list(zone);
  }
  return set;
}

// A network frame whose first side holds the given lines and whose second side holds none.
void merge_lines(test::TestNetwork& network, std::unique_ptr<ZONES> first) {
  network.influence_lines_first = std::move(first);
  network.influence_lines_second = std::make_unique<ZONES>();
  network.merge_crossing_influence_lines_1d();
}

const VERTEX* last_vertex(const VECTOR& v) { return v.last_segment->vertex; }

TEST(ZonesOfInfluence, StraightReachGivesOneRectanglePerNode) {
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  // Borders every 10 m along x, half-lines of 50 m on both sides.
  test::mesh_river(network, {{{0, 0, 4}, {10, 0, 3}, {20, 0, 2}, {30, 0, 1}, {40, 0, 0}}}, 50.0);
  network.merge_crossing_influence_lines_1d();
  network.build_zones_of_influence_1d();
  ASSERT_EQ(network.zones_of_influence->zones.count, 1);
  const ZONE& zone = network.zones_of_influence->zones.zone(1);
  ASSERT_EQ(zone.vectors.count, network.node_count);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& node = *network.nodes(i);
    ASSERT_GE(node.influence_zone_index, 1);
    VECTOR& polygon = zone.vectors.vector(node.influence_zone_index);
    EXPECT_TRUE(polygon.closed);
    EXPECT_EQ(polygon.nb_vertices, 6);
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    polygon.get_vector_bounds(xmin, xmax, ymin, ymax);
    const double a = std::min(node.first_border->x, node.second_border->x);
    EXPECT_TRUE(test::close(xmin, a, 1e-12, 0)) << i;
    EXPECT_TRUE(test::close(xmax, a + 10.0, 1e-12, 0)) << i;
    EXPECT_TRUE(test::close(ymin, -50.0, 1e-12, 0)) << i;
    EXPECT_TRUE(test::close(ymax, 50.0, 1e-12, 0)) << i;
    // A simple ring: the area of the rectangle, not of a bow tie.
    polygon.compute_area_and_orientation();
    EXPECT_TRUE(test::close(std::fabs(polygon.area), 1000.0, 1e-9, 0)) << i;
    // Every vertex a corner or an axis point of the node's two borders.
    for (const auto& p : points_of(polygon)) {
      EXPECT_TRUE(std::fabs(p[0] - a) < 1e-12 || std::fabs(p[0] - a - 10.0) < 1e-12) << i;
      EXPECT_TRUE(std::fabs(std::fabs(p[1]) - 50.0) < 1e-12 || std::fabs(p[1]) < 1e-12) << i;
    }
  }
  // Numbered in node order.
  for (int32_t i = 1; i <= network.node_count; ++i)
    EXPECT_EQ(network.nodes(i)->influence_zone_index, i);
}

TEST(ZonesOfInfluence, NodesWithoutHalfLinesLeaveNoGap) {
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  test::mesh_river(network, {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}}}, 5.0);
  // The first node's upstream border loses its half-lines.
  NODE_1D_FV* first = nullptr;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    NODE_1D_FV& n = *network.nodes(i);
    if (std::min(n.first_border->x, n.second_border->x) == 0.0) first = &n;
  }
  ASSERT_NE(first, nullptr);
  (first->first_border->x == 0.0 ? first->first_border : first->second_border)->influence_line_index = -9999;
  first->influence_zone_index = -7;
  network.build_zones_of_influence_1d();
  EXPECT_EQ(network.zones_of_influence->zones.zone(1).vectors.count, 2);
  EXPECT_EQ(first->influence_zone_index, -7);
  std::vector<int32_t> given;
  for (int32_t i = 1; i <= network.node_count; ++i) {
    if (network.nodes(i).get() != first) given.push_back(network.nodes(i)->influence_zone_index);
  }
  EXPECT_EQ(given, (std::vector<int32_t>{1, 2}));
}

// The crossing cases of one side: each line listed at a junction ends at the junction's one
// point object; the others keep their two vertices.
TEST(ZonesOfInfluence, CrossingHalfLinesEndWhereTheyMeet) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::array<double, 2>>> lines;
    std::vector<int32_t> cut;             // lines that end at the junction
    std::array<double, 2> junction;
  };
  const std::vector<Case> cases = {
      {"one crossing", {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}, {{20, 0}, {20, 10}}}, {1, 2}, {5, 5}},
      {"three through one point",
       {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}, {{5, -5}, {5, 15}}}, {1, 2, 3}, {5, 5}},
      {"four through one point",
       {{{0, 0}, {10, 10}}, {{10, 0}, {0, 10}}, {{5, -5}, {5, 15}}, {{-5, 5}, {15, 5}}},
       {1, 2, 3, 4}, {5, 5}},
      // Line 2 zigzags across line 1 twice: only its first crossing (at x = 2) counts.
      {"two crossings", {{{0, 0}, {10, 0}}, {{1, -1}, {3, 1}, {5, -1}}}, {1, 2}, {2, 0}},
  };
  for (const Case& c : cases) {
    test::TestNetwork network;
    merge_lines(network, line_set({c.lines}));
    const ZONE& zone = network.influence_lines_first->zones.zone(1);
    const VERTEX* shared = nullptr;
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      const VECTOR& line = zone.vectors.vector(v);
      const auto p = points_of(line);
      const bool cut = std::find(c.cut.begin(), c.cut.end(), v) != c.cut.end();
      if (!cut) {
        EXPECT_EQ(p, c.lines[v - 1]) << c.name << " line " << v;
        continue;
      }
      // The start, then the junction (the zigzag keeps no vertex beyond it).
      ASSERT_EQ(p.size(), 2u) << c.name << " line " << v;
      EXPECT_EQ(p[0], c.lines[v - 1][0]) << c.name;
      EXPECT_TRUE(test::close(p[1][0], c.junction[0], 1e-12, 0)) << c.name << " line " << v;
      EXPECT_TRUE(test::close(p[1][1], c.junction[1], 1e-12, 0)) << c.name << " line " << v;
      // One junction: one point object for all its lines.
      if (shared == nullptr) shared = last_vertex(line);
      EXPECT_EQ(last_vertex(line), shared) << c.name << " line " << v;
    }
  }
}

TEST(ZonesOfInfluence, LineAtTwoJunctionsEndsAtTheNearerAndOtherReachesStay) {
  test::TestNetwork network;
  // Line 1 along x meets line 2 at x = 4 and line 3 at x = 8; reach 2 holds the same crossing
  // lines, which are never merged.
  const std::vector<std::vector<std::array<double, 2>>> lines = {
      {{0, 0}, {10, 0}}, {{4, -1}, {4, 5}}, {{8, -5}, {8, 1}}};
  merge_lines(network, line_set({lines, lines}));
  const ZONE& first = network.influence_lines_first->zones.zone(1);
  EXPECT_EQ(points_of(first.vectors.vector(1)), (std::vector<std::array<double, 2>>{{0, 0}, {4, 0}}));
  EXPECT_EQ(points_of(first.vectors.vector(2)), (std::vector<std::array<double, 2>>{{4, -1}, {4, 0}}));
  EXPECT_EQ(points_of(first.vectors.vector(3)), (std::vector<std::array<double, 2>>{{8, -5}, {8, 0}}));
  const ZONE& second = network.influence_lines_first->zones.zone(2);
  for (int32_t v = 1; v <= 3; ++v) EXPECT_EQ(points_of(second.vectors.vector(v)), lines[v - 1]);
}

TEST(ZonesOfInfluence, InnerSideOfABendCrossesAndPolygonsStaySimple) {
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  // A right-angle bend: along x to (20, 0), then up to (20, 20); half-lines of 30 m.
  test::mesh_river(network, {{{0, 0, 4}, {10, 0, 3}, {20, 0, 2}, {20, 10, 1}, {20, 20, 0}}}, 30.0);
  network.merge_crossing_influence_lines_1d();
  network.build_zones_of_influence_1d();
  const ZONE& zone = network.zones_of_influence->zones.zone(1);
  ASSERT_EQ(zone.vectors.count, 4);
  // The inner (second) side: the half-lines of the three inner borders run through (10, 10)
  // and now end there, on one point; the outer side does not cross.
  const ZONE& inner = network.influence_lines_second->zones.zone(1);
  const VERTEX* j = nullptr;
  int32_t ending = 0;
  for (int32_t v = 1; v <= inner.vectors.count; ++v) {
    const VECTOR& line = inner.vectors.vector(v);
    if (!line.last_segment->vertex->is_same_vertex(VERTEX{10.0, 10.0, 0.0}, 1e-9)) continue;
    if (j == nullptr) j = line.last_segment->vertex;
    EXPECT_EQ(line.last_segment->vertex, j);
    EXPECT_EQ(line.nb_vertices, 2);
    ++ending;
  }
  EXPECT_EQ(ending, 3);
  const ZONE& outer = network.influence_lines_first->zones.zone(1);
  for (int32_t v = 1; v <= outer.vectors.count; ++v) {
    const VECTOR& line = outer.vectors.vector(v);
    const double d = std::hypot(line.last_segment->vertex->x - line.first_segment->vertex->x,
                                line.last_segment->vertex->y - line.first_segment->vertex->y);
    EXPECT_TRUE(test::close(d, 30.0, 1e-9, 0)) << v;
  }
  // Every polygon keeps a positive area.
  for (int32_t v = 1; v <= zone.vectors.count; ++v) {
    VECTOR& polygon = zone.vectors.vector(v);
    polygon.compute_area_and_orientation();
    EXPECT_GT(std::fabs(polygon.area), 100.0) << v;
  }
}

}  // namespace
}  // namespace nolt
