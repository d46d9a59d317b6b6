#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network/import/name_transfer_operations.hpp"
#include "network/import/network_fixture.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network/preparation/zone_operations.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::make_chain;

std::vector<int32_t> numbers(const TREE_ZONES& set) {
  std::vector<int32_t> out;
  const ZONE& z = set.zones.zone(1);
  for (int32_t p = 1; p <= z.vectors.count; ++p) {
    out.push_back(z.vectors.vector(p).level);
    EXPECT_EQ(z.vectors.vector(p).used, z.vectors.vector(p).level >= 1) << p;
  }
  return out;
}

// Two trees: 0-1-2-3 (three branches, two nodes) and the lone branch 7-8 (no node).
TEST(NetworkNameTransferOperations, TransferOverTheChosenTree) {
  struct CASE {
    std::optional<int32_t> tree;
    std::vector<int32_t> numbers;
  };
  TREE_ZONES probe;
  make_chain(probe, {{0, 1}, {1, 2}, {2, 3}, {7, 8}});
  probe.build_tree_network();
  ASSERT_EQ(probe.nb_trees, 2);
  const int32_t lone = probe.trees(1).branches.count == 1 ? 1 : 2;
  for (const CASE& c : {CASE{std::nullopt, {1, 2, 3, -1}}, CASE{lone, {1, 2, 3, 4}}}) {
    TREE_ZONES set;
    make_chain(set, {{0, 1}, {1, 2}, {2, 3}, {7, 8}});
    set.build_tree_network();
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
    test::init_two_node_lists(nodes);
    test::add_node(nodes, 1, 0.0, 0.0, 0.0, "R");
    Array1<int32_t> zones, lists, markers;
    transfer_element_names_for_tree(set, nodes, zones, lists, c.tree, &markers);
    std::vector<int32_t> got = numbers(set);
    // The main tree's branches are numbered in the order the passes reach them.
    std::vector<int32_t> main(got.begin(), got.begin() + 3);
    std::sort(main.begin(), main.end());
    got.erase(got.begin(), got.begin() + 3);
    got.insert(got.begin(), main.begin(), main.end());
    EXPECT_EQ(got, c.numbers);
    if (!c.tree) {
      EXPECT_EQ(markers.size(), 2);  // the two nodes of the main tree, both junctions
      EXPECT_EQ(set.zones.zone(1).vectors.vector(1).first_segment->vertex->name, "R");
    }
  }
}

// A transfer starts afresh: every element unnumbered and switched off, then the passes number
// and switch on the ones they reach. The second of two transfers on one set, whichever trees
// they choose, gives what it gives on a fresh set; an element that the first one left off is
// reached again by the second.
TEST(NetworkNameTransferOperations, ASecondTransferStartsAfresh) {
  TREE_ZONES probe;
  make_chain(probe, {{0, 1}, {1, 2}, {2, 3}, {7, 8}});
  probe.build_tree_network();
  ASSERT_EQ(probe.nb_trees, 2);
  const int32_t lone = probe.trees(1).branches.count == 1 ? 1 : 2;
  const auto transfer = [](TREE_ZONES& set, std::optional<int32_t> tree) {
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
    test::init_two_node_lists(nodes);
    test::add_node(nodes, 1, 0.0, 0.0, 0.0, "R");
    Array1<int32_t> zones, lists;
    transfer_element_names_for_tree(set, nodes, zones, lists, tree);
    std::vector<int32_t> got = numbers(set);
    std::sort(got.begin(), got.begin() + 3);  // the main tree's three, in the order reached
    return got;
  };
  const std::vector<std::optional<int32_t>> choices = {std::nullopt, lone};
  for (const std::optional<int32_t>& first : choices) {
    for (const std::optional<int32_t>& second : choices) {
      TREE_ZONES fresh;
      make_chain(fresh, {{0, 1}, {1, 2}, {2, 3}, {7, 8}});
      fresh.build_tree_network();
      const std::vector<int32_t> want = transfer(fresh, second);
      TREE_ZONES set;
      make_chain(set, {{0, 1}, {1, 2}, {2, 3}, {7, 8}});
      set.build_tree_network();
      transfer(set, first);
      EXPECT_EQ(transfer(set, second), want) << first.value_or(0) << " then " << second.value_or(0);
    }
  }
}

TEST(NetworkNameTransferOperations, VertexNamedFromTheFirstCloseListedPoint) {
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  test::add_node(nodes, 1, 0.0, 0.0, 0.0, "A");
  test::add_node(nodes, 1, 0.0, 5e-6, 0.0, "B");
  test::add_node(nodes, 1, 4.0, 0.0, 0.0, "C");
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = nodes.members(1);
  for (int32_t i = 1; i <= 3; ++i) {
    list.vertex_with_values(i).values(1).add_parameter(i == 1 ? "2" : "1", "Used", std::nullopt, true);
    list.vertex_with_values(i).values(1).add_parameter(i == 1 ? "x" : " ", "Spec", std::nullopt, true);
  }
  int32_t counter = 7;
  VERTEX v;
  v.set_vertex(0.0, 1e-6, 0.0, 3);
  int32_t result = -5;
  match_vertex_to_list(v, list, counter, true, std::nullopt, "Used", &result, "Spec");
  EXPECT_EQ(v.name, "A");  // the first of two close points
  EXPECT_EQ(v.id, 8);     // A had no number: the counter's next one, for both
  EXPECT_EQ(list.vertex_with_values(1).vertex->id, 8);
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(result, 2);  // "Used" 2, then "Spec" not blank
  // Sorted, and left of every listed point: only the first is looked at.
  VERTEX w;
  w.set_vertex(-1.0, 0.0, 0.0, 3);
  w.name = "none";
  match_vertex_to_list(w, list, counter, true, 10.0);
  EXPECT_EQ(w.name, "A");
  VERTEX far;
  far.set_vertex(-20.0, 0.0, 0.0, 3);
  far.name = "none";
  match_vertex_to_list(far, list, counter, true, 21.0);
  EXPECT_EQ(far.name, "A");
  VERTEX c;
  c.set_vertex(4.0, 0.0, 0.0, 3);
  match_vertex_to_list(c, list, counter, false, std::nullopt, "Used", &result);
  EXPECT_EQ(c.name, "C");
  EXPECT_EQ(c.id, 9);
  EXPECT_EQ(result, 0);  // column checks with the sorted scan only
}

TEST(NetworkNameTransferOperations, ValuePairsElementNamesAndCopies) {
  ZONE zone;
  auto* v = new VECTOR();
  v->add_point_to_vector(1.0, 2.0, 3.0);
  v->add_point_to_vector(4.0, 5.0, 6.0);
  v->name = "P9";
  v->level = 1;
  VECTOR_WITH_VALUES source;
  source.init_vector_with_values(v, true, true);
  source.values(1).add_parameter("steel", "Material", std::nullopt, true);
  const std::vector<std::string> names{"Material", "Material", "Colour"};
  EXPECT_EQ(find_value_pair_match(source, 2, names, {"PVC", "steel"}), 2);
  EXPECT_EQ(find_value_pair_match(source, 2, names, {"PVC", "iron"}), 0);
  EXPECT_EQ(find_value_pair_match(source, 3, names, {"steel", "steel", "red"}), 2);

  append_vector_with_values_copy(zone, source);
  ASSERT_EQ(zone.vectors_with_values.count, 1);
  VECTOR_WITH_VALUES& copy = zone.vectors_with_values.vector_with_values(1);
  v->first_segment->vertex->x = 99.0;  // the copy has vertices of its own
  EXPECT_EQ(copy.vector->first_segment->vertex->x, 1.0);
  EXPECT_EQ(copy.vector->last_segment->vertex->z, 6.0);
  EXPECT_EQ(copy.vector->name, "P9");
  EXPECT_EQ(copy.values(1).params(1).value, "steel");

  // Zones 1 to 3 hold one vector with values each, standing for pipe 1, pump 1, valve 1.
  TREE_ZONES set;
  const char* element[] = {"Pipe", "Pump", "Valve"};
  for (int32_t z = 1; z <= 3; ++z) {
    auto* zz = new ZONE();
    zz->position = z;
    zz->parent = &set;
    set.zones.add_zone_to_list(zz);
    for (int32_t j = 1; j <= 2; ++j) {
      auto* line = new VECTOR();
      line->add_point_to_vector(0.0, 0.0);
      line->add_point_to_vector(1.0, double(z));
      line->name = std::string(element[z - 1]) + std::to_string(j);
      line->parent_zone = zz;
      auto* w = new VECTOR_WITH_VALUES();
      w->init_vector_with_values(line, true, true);
      zz->vectors_with_values.add_vector_with_values_to_list(w);
    }
  }
  set.build_tree_network();
  // The element numbers, which the name transfer leaves in tree_index once the trees stand.
  for (int32_t z = 1; z <= 3; ++z) {
    for (int32_t j = 1; j <= 2; ++j) set.zones.zone(z).vectors_with_values.vector_with_values(j).vector->level = j;
  }
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 2, {{'P', 1, 2, 1.0}, {'P', 1, 2, 1.0}, {'U', 1, 2, 0.0},
                                     {'U', 1, 2, 0.0}, {'V', 1, 2, 1.0}, {'V', 1, 2, 1.0}});
  const int32_t stride = set.index_stride;
  ASSERT_EQ(stride, 6);
  for (int32_t z = 1; z <= 3; ++z) {
    // The second vector with values of zone z, named by its negative end index.
    name_element_from_tree_vector(net, set, -((z + 3) + stride));
  }
  EXPECT_EQ(net.pipes(2).name, "Pipe2");
  EXPECT_EQ(net.pipes(2).vector_index, 2);
  EXPECT_EQ(net.pipes(2).link_number, 2);
  EXPECT_EQ(net.pumps(2).name, "Pump2");
  EXPECT_EQ(net.pumps(2).link_number, 2);
  EXPECT_EQ(net.valves(2).name, "Valve2");
  EXPECT_EQ(net.valves(2).vector_index, 2);
  EXPECT_EQ(net.valves(2).link_number, 0);
  EXPECT_NE(net.pipes(1).name, "Pipe1");
}

// A polygon copied into a zone stays a polygon: its ring and closing side come along.
TEST(NetworkNameTransferOperations, CopyOfAClosedVectorIsARing) {
  auto* ring = new VECTOR();
  ring->add_point_to_vector(0.0, 0.0);
  ring->add_point_to_vector(3.0, 0.0);
  ring->add_point_to_vector(3.0, 4.0);
  ring->close_vector();
  VECTOR_WITH_VALUES source;
  source.init_vector_with_values(ring, true, true);
  ZONE zone;
  append_vector_with_values_copy(zone, source);
  ASSERT_EQ(zone.vectors_with_values.count, 1);
  VECTOR& copy = *zone.vectors_with_values.vector_with_values(1).vector;
  EXPECT_TRUE(copy.closed);
  EXPECT_EQ(copy.nb_vertices, 3);
  EXPECT_EQ(copy.nb_segments, 3);
  EXPECT_EQ(copy.last_segment, copy.first_segment);
  EXPECT_TRUE(test::close(copy.measure_vector_length(), 12.0, 1e-12, 0.0));  // 3 + 4 + 5
}

// The element kind of a vector is the number of its zone: the valves of zone 4 are named like
// those of zone 3 and recorded with the link number -1; a fifth zone names nothing.
TEST(NetworkNameTransferOperations, ValvesOfTheFourthZoneTakeLinkNumberMinusOne) {
  TREE_ZONES set;
  for (int32_t z = 1; z <= 5; ++z) {
    auto* zz = new ZONE();
    zz->position = z;
    zz->parent = &set;
    set.zones.add_zone_to_list(zz);
    auto* line = new VECTOR();
    line->add_point_to_vector(0.0, double(z));
    line->add_point_to_vector(1.0, double(z));
    line->name = "Element" + std::to_string(z);
    line->parent_zone = zz;
    auto* w = new VECTOR_WITH_VALUES();
    w->init_vector_with_values(line, true, true);
    zz->vectors_with_values.add_vector_with_values_to_list(w);
  }
  set.build_tree_network();
  for (int32_t z = 1; z <= 5; ++z) {
    set.zones.zone(z).vectors_with_values.vector_with_values(1).vector->level = z == 4 ? 2 : 1;
  }
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 2, {{'P', 1, 2, 1.0}, {'U', 1, 2, 0.0}, {'V', 1, 2, 1.0},
                                     {'V', 1, 2, 1.0}});
  for (VALVE& v : net.valves) v.link_number = 7;
  // The first vector with values of zone z has the linear index z + the zone count.
  for (int32_t z = 1; z <= 5; ++z) name_element_from_tree_vector(net, set, z + 5);
  EXPECT_EQ(net.pipes(1).name, "Element1");
  EXPECT_EQ(net.pumps(1).name, "Element2");
  EXPECT_EQ(net.valves(1).name, "Element3");
  EXPECT_EQ(net.valves(1).link_number, 0);
  EXPECT_EQ(net.valves(2).name, "Element4");
  EXPECT_EQ(net.valves(2).vector_index, 1);
  EXPECT_EQ(net.valves(2).link_number, -1);
}

}  // namespace
}  // namespace nolt
