#include <gtest/gtest.h>

#include <array>
#include <filesystem>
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

void mesh(TestNetwork& network) {
  network.init_node_and_border_lists_1d_fv();
  network.mesh_network_1d_fv();
  network.find_computed_nodes_and_borders_1d();
}

// The nodes of a reach from its first to its last.
std::vector<NODE_1D_FV*> nodes_of(const REACH_1D_FV& reach) {
  std::vector<NODE_1D_FV*> out = {reach.first_node};
  while (out.back() != reach.last_node) out.push_back(out.back()->second_border->second_node);
  return out;
}

TEST(NetworkDischargeSweep, OneReachAccumulatesItsInflowsDownstream) {
  for (const bool drawn_downstream : {true, false}) {
    TestNetwork network;
    // Drawn from upstream (z 3) to the outlet (z 0), or the other way round.
    std::vector<std::array<double, 3>> points = {{0, 0, 3}, {10, 0, 2}, {30, 0, 1}, {60, 0, 0}};
    if (!drawn_downstream) points = {{60, 0, 0}, {30, 0, 1}, {10, 0, 2}, {0, 0, 3}};
    add_zone(network.skeleton, {points});
    mesh(network);
    const std::vector<NODE_1D_FV*> reach = nodes_of(network.reaches(1));
    const std::vector<double> inflow = {0.5, 0.25, 0.1};  // per metre, upstream first
    const std::vector<double> infiltration = {0.0, -0.05, 0.0};
    for (size_t k = 0; k < 3; ++k) {
      NODE_1D_FV& node = *reach[drawn_downstream ? k : 2 - k];
      node.source_terms(1) = inflow[k];
      node.source_terms(3) = infiltration[k];
    }
    network.accumulate_discharges_along_trees_1d(true, 1);
    // Upstream first: 0.5 x 10 = 5; + 0.2 x 20 = 9; + 0.1 x 30 = 12. Drawn from the outlet,
    // the discharge counts against the vector: negative.
    const std::vector<double> expected = {5.0, 9.0, 12.0};
    for (size_t k = 0; k < 3; ++k) {
      const UNKNOWN_1D& q = reach[drawn_downstream ? k : 2 - k]->unknowns(3);
      const double e = drawn_downstream ? expected[k] : -expected[k];
      EXPECT_TRUE(test::close(q.start_value, e, 1e-12, 1e-12)) << k;
      EXPECT_EQ(q.current_value, q.start_value);
      EXPECT_EQ(q.stage_sum, q.start_value);
    }
  }
}

TEST(NetworkDischargeSweep, AConfluenceAddsItsBranches) {
  TestNetwork network;
  add_zone(network.skeleton, {{{0, 10, 5}, {5, 8, 4}, {8, 6, 3}, {10, 0, 2}},
                              {{20, 10, 5}, {15, 8, 4}, {12, 6, 3}, {10, 0, 2}},
                              {{10, 0, 2}, {10, -5, 1.5}, {10, -10, 1}, {10, -15, 0.5}}});
  mesh(network);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    network.nodes(i)->source_terms(1) = 1.0;
    network.nodes(i)->length = 1.0;
  }
  network.accumulate_discharges_along_trees_1d(true, 1);
  // Reaches 2 and 3 (A and B) carry 1, 2, 3; C starts from 3 + 3.
  for (const int32_t r : {2, 3}) {
    const std::vector<NODE_1D_FV*> reach = nodes_of(network.reaches(r));
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(reach[k]->unknowns(3).start_value, k + 1.0) << r;
  }
  const std::vector<NODE_1D_FV*> c = nodes_of(network.reaches(1));
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(c[k]->unknowns(3).start_value, 7.0 + k) << k;
  // Without the junction sums, C counts only its own inflows.
  network.accumulate_discharges_along_trees_1d(true, 0);
  EXPECT_EQ(c[0]->unknowns(3).start_value, 1.0);
}

// A border linking a node to itself (as the stand-ins at a wet-dry front or a window's end
// do) on the way: the walk never reached the reach's end and went round for ever. It stops,
// naming the reach, its end and the node, whichever way the reach is drawn.
TEST(NetworkDischargeSweep, AWalkLedBackToItsNodeStopsNamingIt) {
  for (const bool drawn_downstream : {true, false}) {
    SCOPED_TRACE(drawn_downstream ? "drawn downstream" : "drawn upstream");
    TestNetwork network;
    std::vector<std::array<double, 3>> points = {{0, 0, 3}, {10, 0, 2}, {30, 0, 1}, {60, 0, 0}};
    if (!drawn_downstream) points = {{60, 0, 0}, {30, 0, 1}, {10, 0, 2}, {0, 0, 3}};
    add_zone(network.skeleton, {points});
    mesh(network);
    const std::vector<NODE_1D_FV*> reach = nodes_of(network.reaches(1));
    NODE_1D_FV& middle = *reach[1];
    BORDER_FV_1D* left = middle.first_border;
    BORDER_FV_1D* right = middle.second_border;
    // Each border leads from the middle node back to it, whichever way the walk runs.
    middle.first_border = right;
    middle.second_border = left;
    std::string message;
    try {
      ConsoleCapture quiet;
      network.accumulate_discharges_along_trees_1d(true, 1);
    } catch (const ProcessStop& e) {
      message = e.message();
    }
    middle.first_border = left;
    middle.second_border = right;
    const NODE_1D_FV& end = *(drawn_downstream ? reach.back() : reach.front());
    const std::string side = drawn_downstream ? "right" : "left";
    EXPECT_EQ(message, "The discharge sweep of reach 1 does not reach its end node " +
                           std::to_string(end.index) + ": the " + side + " border of node " +
                           std::to_string(middle.index) + " leads back to it");
  }
}

TEST(NetworkBoundaries, MarkersOfOuterEndsAndWarningsOfOthers) {
  TestNetwork network;
  network.influence_distance = 2.0;
  // Two separate reaches along x of 3 and 2 segments: both ends of each are outer borders.
  add_zone(network.skeleton, {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}},
                              {{0, 50, 9}, {10, 50, 8}, {20, 50, 7}}});
  mesh(network);
  network.verbose = true;
  {
    ConsoleCapture capture;
    network.check_network_boundaries_1d();
    EXPECT_EQ(capture.text().find("ATTENTION"), std::string::npos);
  }
  ASSERT_EQ(network.influence_lines_first->zones.count, 2);
  for (int32_t i = 1; i <= 2; ++i) {
    const REACH_1D_FV& reach = network.reaches(i);
    const VECTOR& v = network.skeleton.get_vector_by_index(reach.vector_index);
    int32_t k = 0;
    for (const SEGMENT_PTR* r = v.first_segment; r != nullptr; r = r->next, ++k)
      EXPECT_EQ(network.border_at_vertex(*r->vertex)->influence_line_index, i + 2 * k) << i;
    EXPECT_EQ(network.influence_lines_first->zones.zone(i).vectors.count, v.nb_vertices);
  }
  // The half-lines stand across the reach: the plus one to the right of its direction.
  const REACH_1D_FV& first = network.reaches(1);
  const VECTOR& v = network.skeleton.get_vector_by_index(first.vector_index);
  const VECTOR& plus = network.influence_lines_first->zones.zone(1).vectors.vector(2);
  const VECTOR& minus = network.influence_lines_second->zones.zone(1).vectors.vector(2);
  const double direction = v.last_segment->vertex->x > v.first_segment->vertex->x ? 1.0 : -1.0;
  EXPECT_EQ(plus.last_segment->vertex->y, -2.0 * direction);
  EXPECT_EQ(minus.last_segment->vertex->y, 2.0 * direction);
  EXPECT_EQ(plus.first_segment->vertex->x, v.first_segment->next->vertex->x);
  // Ends that are no outer borders are reported, one line each.
  for (int32_t b = 1; b <= network.nb_borders; ++b) network.borders(b)->border_type = 1;
  ConsoleCapture capture;
  network.check_network_boundaries_1d();
  const std::string text = capture.text();
  int32_t lines = 0;
  for (size_t at = text.find("ATTENTION: un bord upstream n est pas CL"); at != std::string::npos;
       at = text.find("ATTENTION: un bord upstream n est pas CL", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4);
}

TEST(NetworkSetUp, FromFilesFromAPolylineAndRelease) {
  const std::filesystem::path folder = test::temp_dir() / "setup";
  std::filesystem::create_directories(folder);
  {
    TREE_ZONES skeleton;
    add_zone(skeleton, {{{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}}});
    skeleton.write_zones_file((folder / "river.vecz").string());
  }
  test::write_file(folder / "river.cl", "0\n");
  TestNetwork network;
  network.set_simulation_paths(folder.string() + "/", "river");
  network.initialise_model();
  EXPECT_EQ(network.node_count, 3);
  EXPECT_EQ(network.data_reads, 1);
  EXPECT_EQ(network.computed_nodes.count, 3);
  EXPECT_NE(network.reach_end_border, nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder / "river.param.default"));
  network.release_network_components_1d();
  EXPECT_FALSE(network.nodes.is_allocated());
  EXPECT_FALSE(network.borders.is_allocated());
  EXPECT_EQ(network.nb_reaches, 0);

  // A polyline of three vertices, 60 m long, in 4 equal parts: 4 nodes of 15 m.
  TestNetwork line;
  line.set_simulation_paths(folder.string() + "/", "line");
  std::vector<VERTEX> vertices(3);
  vertices[0].set_vertex(0, 0, 1);
  vertices[1].set_vertex(30, 0, 0.5);
  vertices[2].set_vertex(60, 0, 0);
  line.initialise_network_from_polyline_1d(3, vertices, 4);
  ASSERT_EQ(line.node_count, 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_TRUE(test::close(line.nodes(i)->length, 15.0, 1e-9, 0));
}

// A polyline whose length the part count divides only up to rounding (in space, 3 parts of
// 29.37 / 3 m) still gives every part a node: none is lost at the downstream end.
TEST(NetworkSetUp, APolylineInSpaceKeepsItsLastPart) {
  const std::filesystem::path folder = test::temp_dir() / "setup_in_space";
  std::filesystem::create_directories(folder);
  TestNetwork line;
  line.set_simulation_paths(folder.string() + "/", "line");
  std::vector<VERTEX> vertices(4);
  vertices[0].set_vertex(0, 0, 0);
  vertices[1].set_vertex(3, 4, 12);
  vertices[2].set_vertex(3, 8, 12);
  vertices[3].set_vertex(0, 8, 0);
  line.initialise_network_from_polyline_1d(4, vertices, 3, 1);
  EXPECT_EQ(line.node_count, 3);
  const VECTOR& axis = line.skeleton.zones.zone(1).vectors.vector(1);
  ASSERT_EQ(axis.nb_vertices, 4);
  const VERTEX& end = *axis.last_segment->vertex;
  EXPECT_EQ((std::vector<double>{end.x, end.y, end.z}), (std::vector<double>{0, 8, 0}));
}

// The operation table's names of the set-up from the held skeleton, the zones of influence,
// the section references, the node values and the release do what the operations of their
// slots do, on two like networks of one reach of 3 segments.
TEST(NetworkSetUp, TableNamesDoWhatTheirSlotsDo) {
  const std::filesystem::path folder = test::temp_dir() / "names";
  std::filesystem::create_directories(folder);
  const test::Reach reach = {{0, 0, 3}, {10, 0, 2}, {20, 0, 1}, {30, 0, 0}};

  // From the held skeleton: the log opened, the parameters read (their defaults written),
  // the lists and the mesher, as a plain meshing of the same skeleton gives them.
  TestNetwork held, plain;
  held.set_simulation_paths(folder.string() + "/", "held");
  add_zone(held.skeleton, {reach});
  add_zone(plain.skeleton, {reach});
  held.initialise_model_from_files_1d_fv();
  plain.init_node_and_border_lists_1d_fv();
  plain.mesh_network_1d_fv();
  EXPECT_NE(held.log.unit, 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "held.param.default"));
  ASSERT_EQ(held.node_count, 3);
  EXPECT_EQ(held.nb_borders, plain.nb_borders);
  EXPECT_EQ(held.nb_reaches, plain.nb_reaches);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(held.nodes(i)->length, plain.nodes(i)->length) << i;
    EXPECT_EQ(held.nodes(i)->x, plain.nodes(i)->x) << i;
  }
  // No data read, no computed list made.
  EXPECT_EQ(held.computed_nodes.count, 0);
  EXPECT_EQ(held.computed_borders.count, 0);

  // Zones of influence: the same polygons in the same file.
  TestNetwork named, shared;
  std::string text[2];
  int32_t k = 0;
  for (TestNetwork* n : {&named, &shared}) {
    n->set_simulation_paths(folder.string() + "/", k == 0 ? "named" : "shared");
    n->influence_distance = 5.0;
    add_zone(n->skeleton, {reach});
    if (k == 0)
      n->read_zones_of_influence_1d();
    else
      n->write_zones_of_influence_1d();
    text[k] = test::read_file(folder / (k == 0 ? "named_zoneof_influence.vec"
                                               : "shared_zoneof_influence.vec"));
    ++k;
  }
  EXPECT_FALSE(text[0].empty());
  EXPECT_EQ(text[0], text[1]);

  // Section references made anew, node by node.
  for (TestNetwork* n : {&named, &shared})
    for (int32_t i = 1; i <= n->node_count; ++i) n->nodes(i)->section_values.fill(nullptr);
  named.link_node_derivative_records_1d();
  shared.link_all_node_section_references_1d();
  for (int32_t i = 1; i <= named.node_count; ++i)
    for (int32_t r = 1; r <= 4; ++r) {
      ASSERT_NE(named.nodes(i)->section_values(r), nullptr) << i << " " << r;
      ASSERT_NE(shared.nodes(i)->section_values(r), nullptr) << i << " " << r;
      EXPECT_EQ(*named.nodes(i)->section_values(r), *shared.nodes(i)->section_values(r));
    }

  // One value per node by kind: the start areas.
  for (TestNetwork* n : {&named, &shared})
    for (int32_t i = 1; i <= n->node_count; ++i) n->nodes(i)->unknowns(2).start_value = 1.5 * i;
  Array1<float> by_name, by_slot;
  named.apply_to_network_items_by_kind_1d(by_name, 2, 1);
  shared.get_node_values_by_kind_1d(by_slot, 2, 1);
  ASSERT_EQ(by_name.size(), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(by_name(i), 1.5f * i);
    EXPECT_EQ(by_name(i), by_slot(i));
  }

  // The release of the junctions with the network's other components.
  named.free_network_junctions_1d();
  shared.release_network_components_1d();
  for (TestNetwork* n : {&named, &shared}) {
    EXPECT_FALSE(n->nodes.is_allocated());
    EXPECT_FALSE(n->borders.is_allocated());
    EXPECT_FALSE(n->junctions.is_allocated());
    EXPECT_EQ(n->nb_reaches, 0);
  }
}

}  // namespace
}  // namespace nolt
