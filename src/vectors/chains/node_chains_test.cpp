#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/containers/lists.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/model/vector_test_support.hpp"

namespace nolt {
namespace {

using test::chain_is_sound;
using test::close;
using test::make_vector;
using test::records_of;

// A network's nodes with their vector and value lists, over a zone set of one zone. The node
// vertices are the caller's and outlive the set.
struct Network {
  std::deque<VERTEX> points;
  ZONES set;
  DYNAMIC_LIST_OF_VERTEX nodes;
  Array1<DYNAMIC_LIST_OF_INTEGER> vectors;
  Array1<DYNAMIC_LIST_OF_DOUBLE> values;

  explicit Network(std::initializer_list<VECTOR*> zone_vectors) {
    set.zones.add_zone_to_list(new ZONE);
    for (VECTOR* v : zone_vectors) set.zones.zone(1).vectors.add_vector_to_list(v);
    nodes.init_vertex_list();
  }
  // Node at (x, y, z) on the given (vector, value) pairs.
  void node(double x, double y, double z,
            std::initializer_list<std::pair<int32_t, double>> entries) {
    points.emplace_back();
    points.back().set_vertex(x, y, z);
    nodes.add_vertex_to_list(points.back());
    lists.push_back(std::vector<std::pair<int32_t, double>>(entries));
  }
  void link(double length) {
    const auto n = static_cast<int32_t>(lists.size());
    vectors.allocate(n);
    values.allocate(n);
    for (int32_t i = 1; i <= n; ++i) {
      vectors(i).init_list_of_integer(10);
      values(i).init_list_of_double(10);
      for (const auto& [w, s] : lists[i - 1]) {
        vectors(i).add_to_list_of_integer(w);
        values(i).add_to_list_of_double(s);
      }
    }
    set.link_nodes_into_vectors(nodes, vectors, values, n, length);
  }
  VECTOR& vector(int32_t k) { return set.zones.zone(1).vectors.vector(k); }
  VERTEX& point(int32_t i) { return points[i - 1]; }
  std::vector<std::array<double, 2>> xy(int32_t k) {
    std::vector<std::array<double, 2>> out;
    for (SEGMENT_PTR* r : records_of(vector(k))) out.push_back({r->vertex->x, r->vertex->y});
    return out;
  }

  std::vector<std::vector<std::pair<int32_t, double>>> lists;
};

::testing::AssertionResult same_points(const std::vector<std::array<double, 2>>& got,
                                       const std::vector<std::array<double, 2>>& want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " points, " << want.size() << " wanted";
  }
  for (size_t k = 0; k < got.size(); ++k) {
    for (int c = 0; c < 2; ++c) {
      if (!close(got[k][c], want[k][c], 1e-12, 1e-12)) {
        return ::testing::AssertionFailure() << "point " << k + 1 << " coordinate " << c + 1 << ": "
                                             << got[k][c] << ", " << want[k][c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(NodeChains, TwoNodesOnOneVectorChainByValueAndExtendTheEnd) {
  // The node of value 2 owns the vector and the node of value 5 is its parent, whatever their
  // order in the node list; the end part then reaches `length` beyond the last inner vertex
  // along the arriving direction (a requested length equal to d ends on the last node).
  struct Case {
    double length;
    std::array<double, 2> extension;
  };
  for (const Case& c : {Case{10.0, {13.0, 0.0}}, Case{3.0, {6.0, 0.0}}}) {
    Network net({make_vector({{0, 0}, {1, 0}})});
    net.node(6, 0, 7, {{1, 5.0}});
    net.node(3, 0, 7, {{1, 2.0}});
    net.link(c.length);
    ASSERT_TRUE(chain_is_sound(net.vector(1)));
    EXPECT_TRUE(same_points(net.xy(1), {{0, 0}, {3, 0}, {6, 0}, c.extension}));
    std::vector<SEGMENT_PTR*> r = records_of(net.vector(1));
    EXPECT_EQ(r[1]->vertex, &net.point(2));  // references, not copies
    EXPECT_EQ(r[2]->vertex, &net.point(1));
    EXPECT_EQ(net.point(1).use_count, 1);
    EXPECT_EQ(net.point(2).use_count, 1);
    EXPECT_EQ(r[3]->vertex->nb_coords, 2);
    // The node whose segment arrives at the end reports two coordinates afterwards.
    EXPECT_EQ(net.point(2).nb_coords, 2);
    EXPECT_EQ(net.point(1).nb_coords, 3);
  }
}

TEST(NodeChains, TwoVertexVectorsArrivingAtTheEndJoinTheMeanDirection) {
  // Vector 2 (two vertices, listed by no node) ends on the last node: its direction (0, 1)
  // joins that of the node before, (1, 0); it is not extended and keeps its vertices, as does
  // vector 3 far away. Node 3 has empty lists and takes no part.
  Network net({make_vector({{0, 0}, {1, 0}}), new VECTOR, make_vector({{100, 100}, {101, 100}})});
  net.vector(2).add_point_to_vector(6.0, -3.0, 1.0);
  net.vector(2).add_point_to_vector(6.0, 0.0, 1.0);
  net.node(6, 0, 0, {{1, 5.0}});
  net.node(3, 0, 0, {{1, 2.0}});
  net.node(50, 50, 0, {});
  net.link(10.0);
  EXPECT_TRUE(same_points(net.xy(1), {{0, 0}, {3, 0}, {6, 0}, {9.5, 3.5}}));
  EXPECT_TRUE(same_points(net.xy(2), {{6, -3}, {6, 0}}));
  EXPECT_EQ(net.vector(2).first_segment->vertex->nb_coords, 2);
  EXPECT_EQ(net.vector(2).last_segment->vertex->nb_coords, 3);
  EXPECT_TRUE(same_points(net.xy(3), {{100, 100}, {101, 100}}));
  EXPECT_EQ(net.point(3).use_count, 0);
}

TEST(NodeChains, EqualValuesMakeTheVisitedNodeTheEndsParent) {
  // A is visited first (its smallest value, 0, is on vector 2) and owns both vectors; B then
  // meets A with the same value 4 on vector 1, so A's parent becomes B and both chains run
  // A -> B (taking vector 1 over instead would leave it {0,0}, {6,0} and its extension).
  Network net({make_vector({{0, 0}, {1, 0}}), make_vector({{3, -5}, {3, -4}})});
  net.node(3, 0, 0, {{2, 0.0}, {1, 4.0}});  // A
  net.node(6, 0, 0, {{1, 4.0}});            // B
  net.link(5.0);
  // Both end on B, reached from A along (1, 0) with d = 3: the end part goes 2 further.
  EXPECT_TRUE(same_points(net.xy(1), {{0, 0}, {3, 0}, {6, 0}, {8, 0}}));
  EXPECT_TRUE(same_points(net.xy(2), {{3, -5}, {3, 0}, {6, 0}, {8, 0}}));
}

TEST(NodeChains, ChainsOfSeveralVectorsWalkBackAndTakeOver) {
  {
    // Node g (value 5 on vector 1) comes between A (1) and B (9), already chained A -> B: the
    // walk back from B stops at A, whose parent becomes g. On vector 2, B (2) comes before
    // g (2.5), so B's parent is g as well.
    Network net({make_vector({{0, 0}, {0.5, 0}}), make_vector({{20, 20}, {21, 20}})});
    net.node(1, 0, 0, {{1, 1.0}});            // A
    net.node(5, 4, 0, {{1, 9.0}, {2, 2.0}});  // B
    net.node(5, 0, 0, {{1, 5.0}, {2, 2.5}});  // g
    net.link(6.0);
    // Both end on g, reached from A (direction (1, 0)) and from B ((0, -1)); d = 4 for both.
    EXPECT_TRUE(same_points(net.xy(1), {{0, 0}, {1, 0}, {5, 0}, {6, -1}}));
    EXPECT_TRUE(same_points(net.xy(2), {{20, 20}, {5, 4}, {5, 0}, {6, -1}}));
  }
  {
    // A is visited first (its smallest value is 0, on vector 2) but lies last on vector 1
    // (10): B (1) finds no node below A and takes vector 1 over; C (5) follows B. A keeps
    // vector 2 alone, which then has two vertices and extends along itself.
    Network net({make_vector({{0, 0}, {0.5, 0}}), make_vector({{10, -5}, {10, -4}})});
    net.node(10, 0, 0, {{1, 10.0}, {2, 0.0}});  // A
    net.node(1, 0, 0, {{1, 1.0}});              // B
    net.node(5, 0, 0, {{1, 5.0}});              // C
    net.link(8.0);
    EXPECT_TRUE(same_points(net.xy(1), {{0, 0}, {1, 0}, {5, 0}, {9, 0}}));
    EXPECT_TRUE(same_points(net.xy(2), {{10, -5}, {10, 0}, {10, 3}}));
    EXPECT_EQ(net.point(1).use_count, 1);
  }
}

}  // namespace
}  // namespace nolt
