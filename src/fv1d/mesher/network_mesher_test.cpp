#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/network/network_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::add_zone;
using test::TestNetwork;
using Points = std::vector<std::array<double, 3>>;

// Three reaches of three segments: A and B end at the junction (10, 0), C starts there and
// runs down to the outlet. The tree lists C (the outlet), then A and B: reaches 1, 2, 3.
void y_network(TestNetwork& network) {
  add_zone(network.skeleton, {{{0, 10, 5}, {5, 8, 4}, {8, 6, 3}, {10, 0, 2}},
                              {{20, 10, 5}, {15, 8, 4}, {12, 6, 3}, {10, 0, 2}},
                              {{10, 0, 2}, {10, -5, 1.5}, {10, -10, 1}, {10, -15, 0.5}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
}

TEST(NetworkMesher, OneReachNumbersItsEndsFromTheTop) {
  TestNetwork network;
  add_zone(network.skeleton, {{{0, 0, 10}, {10, 0, 8}, {30, 0, 6}, {60, 0, 4}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  EXPECT_EQ(network.node_count, 3);
  EXPECT_EQ(network.nb_borders, 4);
  EXPECT_EQ(network.nb_inner_borders, 2);
  EXPECT_EQ(network.nb_end_borders, 2);
  EXPECT_EQ(network.nb_junctions, 0);
  EXPECT_FALSE(network.junctions.is_allocated());
  const VECTOR& v = network.skeleton.zones.zone(1).vectors.vector(1);
  std::vector<int32_t> segments, vertices;
  for (const SEGMENT_PTR* r = v.first_segment; r != nullptr; r = r->next) {
    if (r->next != nullptr) segments.push_back(r->position);
    vertices.push_back(r->vertex->id);
  }
  EXPECT_EQ(segments, (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(vertices, (std::vector<int32_t>{4, 1, 2, 3}));
  const REACH_1D_FV& reach = network.reaches(1);
  EXPECT_EQ(reach.nb_inner_nodes, 1);
  EXPECT_EQ(reach.second_node_index, 1);
  EXPECT_EQ(reach.first_node, network.nodes(3).get());
  EXPECT_EQ(reach.last_node, network.nodes(2).get());
  // Geometry: midpoints, plane lengths, bed levels, spacings and links.
  const NODE_1D_FV& first = *network.nodes(3);
  EXPECT_EQ(first.x, 5.0);
  EXPECT_EQ(first.z, 9.0);
  EXPECT_EQ(first.length, 10.0);
  EXPECT_EQ(first.unknowns(1).start_value, 9.0);
  EXPECT_EQ(first.skeleton_position, 1);
  EXPECT_EQ(first.skeleton_index, 3);
  EXPECT_EQ(network.nodes(1)->skeleton_position, 2);
  EXPECT_EQ(network.nodes(2)->length, 30.0);
  const std::vector<double> spacings = {15, 25, 15, 5};  // borders 1, 2, 3, 4
  for (int32_t b = 1; b <= 4; ++b) EXPECT_EQ(network.borders(b)->spacing, spacings[b - 1]) << b;
  EXPECT_EQ(network.borders(4)->x, 0.0);
  EXPECT_EQ(network.borders(3)->x, 60.0);
  EXPECT_EQ(first.first_border, network.borders(4).get());
  EXPECT_EQ(first.second_border, network.borders(1).get());
  EXPECT_EQ(network.borders(4)->first_node, &first);
  EXPECT_EQ(network.borders(4)->second_node, &first);
  EXPECT_EQ(network.borders(1)->second_node, network.nodes(1).get());
}

TEST(NetworkMesher, ThreeReachesMeetAtOneJunction) {
  TestNetwork network;
  y_network(network);
  EXPECT_EQ(network.node_count, 9);
  EXPECT_EQ(network.nb_borders, 12);
  ASSERT_EQ(network.nb_junctions, 1);
  const JUNCTION_1D_FV& j = *network.junctions(1);
  EXPECT_EQ(j.nb_connected_borders, 3);
  EXPECT_EQ(j.junction_index, 1);
  // A's last border, B's last border, C's first border: +1 at a last vertex, -1 at a first.
  ASSERT_EQ(j.connected_borders.size(), 3);
  EXPECT_EQ(j.connected_borders(1), network.borders(9).get());
  EXPECT_EQ(j.connected_borders(2), network.borders(7).get());
  EXPECT_EQ(j.connected_borders(3), network.borders(12).get());
  EXPECT_EQ(j.border_signs(1), 1.0);
  EXPECT_EQ(j.border_signs(2), 1.0);
  EXPECT_EQ(j.border_signs(3), -1.0);
  EXPECT_EQ(network.reaches(1).start_junction, &j);
  EXPECT_EQ(network.reaches(1).end_junction, nullptr);
  EXPECT_EQ(network.reaches(2).end_junction, &j);
  EXPECT_EQ(network.reaches(3).end_junction, &j);
  EXPECT_EQ(network.reaches(2).first_node, network.nodes(7).get());
  EXPECT_EQ(network.reaches(3).last_node, network.nodes(4).get());
  // The outlet border and the upstream end borders.
  network.select_reach_end_border_1d();
  EXPECT_EQ(network.reach_end_border, network.borders(11).get());
  network.collect_reach_borders_1d();
  ASSERT_EQ(network.border_list_1.count, 2);
  std::set<BORDER_FV_1D*> ends = {&network.border_list_1.at(1), &network.border_list_1.at(2)};
  EXPECT_EQ(ends, (std::set<BORDER_FV_1D*>{network.borders(10).get(), network.borders(8).get()}));
}

TEST(NetworkMesher, JunctionsOfTheSecondTreeTakeItsNumber) {
  TestNetwork network;
  // Tree 1, the lowest outlet: a single reach. Tree 2: a confluence.
  add_zone(network.skeleton, {{{100, 0, -1}, {101, 0, -2}, {102, 0, -3}}});
  add_zone(network.skeleton, {{{0, 10, 5}, {5, 8, 4}, {10, 0, 2}},
                              {{20, 10, 5}, {15, 8, 4}, {10, 0, 2}},
                              {{10, 0, 2}, {10, -5, 1.5}, {10, -15, 0.5}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  ASSERT_EQ(network.skeleton.nb_trees, 2);
  ASSERT_EQ(network.nb_junctions, 1);
  EXPECT_EQ(network.junctions(1)->junction_index, 2);
}

TEST(NetworkMesher, ReachGeometryFromItsVertices) {
  TestNetwork network;
  // Two nodes: a bend, and a segment whose vertices differ in z only.
  add_zone(network.skeleton, {{{0, 0, 3}, {3, 4, 2}, {3, 4, 0}}});
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  ASSERT_EQ(network.node_count, 2);
  const NODE_1D_FV& a = *network.reaches(1).first_node;
  const NODE_1D_FV& b = *network.reaches(1).last_node;
  EXPECT_EQ(a.length, 5.0);
  EXPECT_EQ(a.x, 1.5);
  EXPECT_EQ(a.y, 2.0);
  EXPECT_EQ(a.z, 2.5);
  EXPECT_EQ(b.length, 0.0);
  EXPECT_EQ(b.z, 1.0);
  EXPECT_EQ(a.first_border->spacing, 2.5);
  EXPECT_EQ(a.second_border->spacing, 2.5);
  EXPECT_EQ(b.second_border->spacing, 0.0);
  EXPECT_EQ(a.second_border, b.first_border);
  EXPECT_EQ(a.second_border->x, 3.0);
}

TEST(NetworkMesher, ASingleSegmentVectorStopsNamingIt) {
  TestNetwork network;
  add_zone(network.skeleton, {{{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}, {{10, 0, 3}, {11, 0, 2}}});
  network.init_node_and_border_lists_1d_fv();
  try {
    network.mesh_network_1d_fv();
    FAIL() << "no stop";
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("vector 2 of zone 1"), std::string::npos) << e.message();
  }
}

// A reach drawn from a junction round an island and back to the same point, either way, or
// alone: its two ends took one border and the junction one connection for both, so that its
// network lost or made water (217 m3 of 10600 in 10^4 steps behind a 0.4 m3/s inflow). The
// mesher stops naming the vector.
TEST(NetworkMesher, AReachStartingAndEndingAtOnePointStopsNamingIt) {
  const Points loop = {{5, 0, 2}, {8, 2, 2.5}, {8, -2, 2.5}, {5, 0, 2}};
  Points reversed = loop;
  std::reverse(reversed.begin(), reversed.end());
  const Points outlet = {{5, 0, 2}, {3, 0, 1}, {0, 0, 0}};
  const Points feeder = {{5, 6, 3}, {5, 3, 2.5}, {5, 0, 2}};
  struct Case {
    const char* name;
    std::vector<Points> reaches;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"loop at a junction", {outlet, feeder, loop}, "vector 3 of zone 1"},
      {"loop drawn the other way", {outlet, reversed, feeder}, "vector 2 of zone 1"},
      {"a loop and its feeder alone", {feeder, loop}, "vector 2 of zone 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestNetwork network;
    add_zone(network.skeleton, c.reaches);
    network.init_node_and_border_lists_1d_fv();
    try {
      network.mesh_network_1d_fv();
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.named), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("starts and ends at one point"), std::string::npos) << e.message();
    }
  }
}

// The trees are walked from the free ends. Reaches that close a ring with no free end (two
// halves of a channel round an island) belonged to no tree: alone they gave a network of no
// node, and beside another reach they were left out of it unsaid. Such a skeleton stops,
// naming a vector of the ring; with a reach from the ring to a free end it meshes whole.
TEST(NetworkMesher, ARingWithNoFreeEndStopsNamingIt) {
  const Points north = {{10, 0, 2}, {0, 10, 2}, {-10, 0, 2}};
  const Points south = {{-10, 0, 2}, {0, -10, 2}, {10, 0, 2}};
  Points south_reversed = south;
  std::reverse(south_reversed.begin(), south_reversed.end());
  const Points apart = {{50, 0, 1}, {60, 0, 0.5}, {70, 0, 0}};
  const Points outlet = {{10, 0, 2}, {20, 0, 1}, {30, 0, 0}};
  struct Case {
    const char* name;
    std::vector<Points> reaches;
    const char* named;  // none: the network meshes
  };
  const std::vector<Case> cases = {{"a ring alone", {north, south}, "vector 1 of zone 1"},
                                   {"a ring drawn both ways", {north, south_reversed}, "vector 1 of zone 1"},
                                   {"a ring beside a reach", {apart, north, south}, "vector 2 of zone 1"},
                                   {"a ring with an outlet", {north, south, outlet}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestNetwork network;
    add_zone(network.skeleton, c.reaches);
    network.init_node_and_border_lists_1d_fv();
    if (c.named == nullptr) {
      network.mesh_network_1d_fv();
      EXPECT_EQ(network.nb_reaches, 3);
      EXPECT_EQ(network.nb_junctions, 2);
      EXPECT_EQ(network.node_count, 6);
      continue;
    }
    try {
      network.mesh_network_1d_fv();
      ADD_FAILURE() << "no stop: " << network.nb_reaches << " reaches, " << network.node_count << " nodes";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.named), std::string::npos) << e.message();
      EXPECT_NE(e.message().find("a ring of reaches with no free end"), std::string::npos) << e.message();
    }
  }
}

// A random tree of n reaches grown upstream from an outlet at the origin, each reach of 2 to
// 5 segments, half of them drawn from downstream to upstream; every zone holds up to 4.
void random_tree(TestNetwork& network, int32_t n, std::mt19937& random) {
  std::uniform_real_distribution<double> offset(1.0, 9.0);
  std::uniform_int_distribution<int32_t> segments(2, 5), coin(0, 1);
  struct End {
    double x, y, z;
  };
  std::vector<End> upstream_ends = {{0, 0, 0}};
  std::vector<Points> reaches;
  for (int32_t r = 0; r < n; ++r) {
    // Two branches at most grow from a junction, so that no end is reused more than twice.
    std::uniform_int_distribution<size_t> pick(0, upstream_ends.size() - 1);
    const size_t at = r == 0 ? 0 : pick(random);
    const End d = upstream_ends[at];
    const End u = {d.x + offset(random) - 5.0, d.y + offset(random), d.z + 1.0};
    const int32_t s = segments(random);
    Points points;
    for (int32_t k = 0; k <= s; ++k) {
      const double t = static_cast<double>(k) / s;
      points.push_back({d.x + t * (u.x - d.x), d.y + t * (u.y - d.y), d.z + t * (u.z - d.z)});
    }
    if (coin(random) == 1) std::reverse(points.begin(), points.end());
    reaches.push_back(points);
    if (r > 0 && coin(random) == 1) upstream_ends.erase(upstream_ends.begin() + at);
    upstream_ends.push_back(u);
  }
  for (size_t z = 0; z < reaches.size(); z += 4)
    add_zone(network.skeleton, std::vector<Points>(reaches.begin() + z,
                                                   reaches.begin() + std::min(z + 4, reaches.size())));
}

TEST(NetworkMesher, RandomTreesNumberEveryNodeAndBorderOnce) {
  std::mt19937 random(20261227);
  for (int32_t n = 1; n <= 50; ++n) {
    TestNetwork network;
    random_tree(network, n, random);
    network.init_node_and_border_lists_1d_fv();
    network.mesh_network_1d_fv();
    ASSERT_EQ(network.nb_reaches, n);
    std::vector<int32_t> node_numbers, border_numbers;
    for (int32_t z = 1; z <= network.skeleton.zones.count; ++z) {
      const ZONE& zone = network.skeleton.zones.zone(z);
      for (int32_t j = 1; j <= zone.vectors.count; ++j) {
        for (const SEGMENT_PTR* r = zone.vectors.vector(j).first_segment; r != nullptr; r = r->next) {
          if (r->next != nullptr) node_numbers.push_back(r->position);
          border_numbers.push_back(r->vertex->id);
        }
      }
    }
    std::sort(node_numbers.begin(), node_numbers.end());
    std::sort(border_numbers.begin(), border_numbers.end());
    for (int32_t i = 1; i <= network.node_count; ++i) ASSERT_EQ(node_numbers[i - 1], i) << n;
    for (int32_t b = 1; b <= network.nb_borders; ++b) ASSERT_EQ(border_numbers[b - 1], b) << n;
    ASSERT_EQ(static_cast<int32_t>(node_numbers.size()), network.node_count);
    ASSERT_EQ(static_cast<int32_t>(border_numbers.size()), network.nb_borders);
    // Each node's borders point back at it; a junction connects the ends of its reaches.
    for (int32_t i = 1; i <= network.node_count; ++i) {
      const NODE_1D_FV& node = *network.nodes(i);
      ASSERT_EQ(node.first_border->second_node, &node) << n << " node " << i;
      ASSERT_EQ(node.second_border->first_node, &node) << n << " node " << i;
    }
    int32_t connections = 0;
    for (int32_t j = 1; j <= network.nb_junctions; ++j) {
      connections += network.junctions(j)->nb_connected_borders;
      for (int32_t k = 1; k <= network.junctions(j)->nb_connected_borders; ++k) {
        const BORDER_FV_1D* b = network.junctions(j)->connected_borders(k);
        ASSERT_NE(b, nullptr);
        ASSERT_GT(b->index, network.nb_inner_borders) << "a junction links reach ends";
      }
    }
    // Every reach end that is not a free end of its tree is one connection.
    int32_t free_ends = 0;
    for (int32_t t = 1; t <= network.skeleton.nb_trees; ++t)
      free_ends += 1 + network.skeleton.trees(t).sources.count;
    EXPECT_EQ(connections, 2 * n - free_ends) << n;
  }
}

}  // namespace
}  // namespace nolt
