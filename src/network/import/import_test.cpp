#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/import/import_options.hpp"
#include "network/import/name_transfer.hpp"
#include "network/import/network_fixture.hpp"
#include "network/import/node_import.hpp"
#include "network/import/vector_checks.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::LOADED_NETWORK;

std::vector<std::string> names_of(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= list.count; ++i) out.push_back(list.vertex_with_values(i).vertex->name);
  return out;
}

int32_t vector_count(const ZONE& z) { return z.vectors_with_values.count + z.vectors.count; }

// The nodes of the fixture by position (the one end without a node is at (40, 0)).
const std::map<std::pair<double, double>, std::string> fixture_nodes{
    {{0, 0}, "R1"},  {{0, 10}, "R2"},  {{10, 0}, "J1"}, {{20, 0}, "J2"}, {{30, 0}, "J3"},
    {{20, 10}, "J4"}, {{30, 10}, "J5"}, {{10, 10}, "J6"}, {{40, 0}, "-7"}};

TEST(NetworkReaders, FixtureReadsNodeListsCountsAndFixedVectors) {
  for (const bool crlf : {false, true}) {
    const std::string root = test::fixture_directory(crlf);
    LOADED_NETWORK f;
    f.options.init_parameter_groups();
    f.options.add_group("Active options");
    f.options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
    f.directory = "\"" + root.substr(0, root.size() - 1) + "\"";  // quoted, no final separator
    ConsoleCapture console;
    import_reservoirs_and_junctions(f.vectors, f.options, f.network, f.directory, f.nodes, f.fixed,
                                    f.success, f.exchange_count, f.imposed_volume_count,
                                    f.exchanges_imposed, f.vectors_name);
    ASSERT_TRUE(f.success) << console.text();
    EXPECT_EQ(f.directory, root);
    EXPECT_EQ(f.network.directory, root);
    EXPECT_EQ(f.vectors_name, "Network");
    EXPECT_EQ(f.vectors.nb_trees, 1);
    ASSERT_EQ(f.vectors.zones.count, 4);
    const int32_t per_zone[] = {8, 1, 1, 1};
    for (int32_t z = 1; z <= 4; ++z) EXPECT_EQ(vector_count(f.vectors.zones.zone(z)), per_zone[z - 1]);
    ASSERT_EQ(f.nodes.count, 2);
    // Sorted by x, then y; each node keeps its position in its file.
    EXPECT_EQ(names_of(f.nodes.members(1)), (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(names_of(f.nodes.members(2)),
              (std::vector<std::string>{"J1", "J6", "J2", "J4", "J3", "J5"}));
    EXPECT_EQ(f.nodes.members(2).vertex_with_values(2).vertex->group, 6);
    EXPECT_EQ(f.nodes.members(1).vertex_with_values(2).vertex->z, 0.0);
    ASSERT_EQ(f.fixed.count, 2);
    EXPECT_EQ(test::read_file(root + "Network_Vectors/Fixed_Vec.FV").empty(), false);
    EXPECT_EQ(word_of(f.fixed, 1), "P3");
    EXPECT_EQ(word_of(f.fixed, 2), "W1");
    // Patterns: "Pat_A", "Pat_V" holding one ".vimp" file, and a saved pattern.
    EXPECT_EQ(f.exchange_count, 1);
    EXPECT_EQ(f.imposed_volume_count, 1);
    EXPECT_EQ(f.exchanges_imposed, -1);
    // Every zone's vectors carry the same attributes: no check file.
    EXPECT_FALSE(std::filesystem::exists(root + "check_zone_1.s"));
    EXPECT_EQ(console.text().find("same coordinates"), std::string::npos);
  }
}

// The pattern counts of the folder give way to the options that impose them: an exchange
// count above 0 replaces the folder's, "Exchanges have to be imposed" 0 takes the exchange
// count, and a volume count above 0 replaces the folder's. A directory without its vector
// file fails silently and leaves the caller's lists and counts as they were.
TEST(NetworkReaders, PatternCountOptionsOverrideTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> options;
    int32_t exchange_count, imposed_volume_count, exchanges_imposed;
  } cases[] = {
      {"no option", {}, 1, 1, -1},
      {"three exchanges", {{"Number of imposed exchanges for each junction", 3}}, 3, 1, -1},
      {"three exchanges, imposed",
       {{"Number of imposed exchanges for each junction", 3}, {"Exchanges have to be imposed", 0}},
       3, 1, 3},
      {"imposed from the folder", {{"Exchanges have to be imposed", 0}}, 1, 1, 1},
      {"imposed flag kept", {{"Exchanges have to be imposed", 2}}, 1, 1, 2},
      {"zero leaves the folder's",
       {{"Number of imposed exchanges for each junction", 0},
        {"Number of relations for imposed volumes for each reservoir", 0}},
       1, 1, -1},
      {"five volumes", {{"Number of relations for imposed volumes for each reservoir", 5}}, 1, 5,
       -1},
  };
  const std::string root = test::fixture_directory(false);
  for (const Case& c : cases) {
    LOADED_NETWORK f;
    f.options.init_parameter_groups();
    const int32_t g = f.options.add_group("Active options");
    f.options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
    for (const auto& [key, value] : c.options) {
      f.options.groups(g).add_integer_to_parameter_list(value, key);
    }
    f.directory = root;
    ConsoleCapture console;
    import_reservoirs_and_junctions(f.vectors, f.options, f.network, f.directory, f.nodes, f.fixed,
                                    f.success, f.exchange_count, f.imposed_volume_count,
                                    f.exchanges_imposed, f.vectors_name);
    ASSERT_TRUE(f.success) << c.what;
    EXPECT_EQ(f.exchange_count, c.exchange_count) << c.what;
    EXPECT_EQ(f.imposed_volume_count, c.imposed_volume_count) << c.what;
    EXPECT_EQ(f.exchanges_imposed, c.exchanges_imposed) << c.what;
  }

  LOADED_NETWORK f;
  f.options.init_parameter_groups();
  f.directory = " \"" + root + "\" ";
  f.exchange_count = 7;
  f.imposed_volume_count = 8;
  f.exchanges_imposed = 9;
  test::init_two_node_lists(f.nodes);
  ConsoleCapture console;
  import_reservoirs_and_junctions(f.vectors, f.options, f.network, f.directory, f.nodes, f.fixed,
                                  f.success, f.exchange_count, f.imposed_volume_count,
                                  f.exchanges_imposed, f.vectors_name);
  EXPECT_FALSE(f.success);  // the fixture's vector file is "Network.vecz"
  EXPECT_EQ(console.text(), "");
  EXPECT_EQ(f.directory, root);
  EXPECT_EQ(f.network.directory, root);
  EXPECT_EQ(f.vectors_name, "Network_Vectors");
  EXPECT_EQ(f.exchanges_imposed, -1);
  EXPECT_EQ(f.exchange_count, 7);
  EXPECT_EQ(f.imposed_volume_count, 8);
  EXPECT_EQ(f.nodes.count, 2);
  EXPECT_EQ(f.fixed.count, 0);
}

TEST(NetworkReaders, NameTransferNamesEveryEndAndNumbersEachZone) {
  LOADED_NETWORK f;
  test::load_network_directory(test::network_fixture_root + "fixture/", f);
  ASSERT_TRUE(f.success);
  // The one end without a node became junction -7, after the six junctions of the file.
  ASSERT_EQ(f.nodes.members(2).count, 7);
  EXPECT_EQ(f.list_counters(1), 2);
  EXPECT_EQ(f.list_counters(2), 7);
  std::map<std::string, int32_t> number_of;  // node name -> number
  for (int32_t l = 1; l <= 2; ++l) {
    for (int32_t i = 1; i <= f.nodes.members(l).count; ++i) {
      const VERTEX& p = *f.nodes.members(l).vertex_with_values(i).vertex;
      number_of[p.name] = p.id;
      EXPECT_GE(p.id, 1) << p.name;
    }
  }
  EXPECT_EQ(number_of["-7"], 7);
  for (int32_t z = 1; z <= 4; ++z) {
    const ZONE& zone = f.vectors.zones.zone(z);
    std::vector<bool> seen(static_cast<size_t>(vector_count(zone)) + 1, false);
    for (int32_t p = 1; p <= vector_count(zone); ++p) {
      VECTOR& v = *network_vector_at(f.vectors, z, p);
      ASSERT_GE(v.level, 1);
      ASSERT_LE(v.level, vector_count(zone));
      EXPECT_FALSE(seen[static_cast<size_t>(v.level)]) << "zone " << z;
      seen[static_cast<size_t>(v.level)] = true;
      for (SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
        const VERTEX& end = *r->vertex;
        const std::string& want = fixture_nodes.at({end.x, end.y});
        EXPECT_EQ(end.name, want) << v.name;
        EXPECT_EQ(end.id, number_of[want]) << v.name;
        EXPECT_EQ(r->second_number, want[0] == 'R' ? 1 : 2) << v.name;
      }
    }
  }
  // The tree nodes at the two reservoirs are marked 1, the others 2.
  int32_t reservoirs = 0, junctions = 0;
  for (int32_t k = 1; k <= f.node_markers.size(); ++k) {
    (f.node_markers(k) == 1 ? reservoirs : junctions) += 1;
    EXPECT_TRUE(f.node_markers(k) == 1 || f.node_markers(k) == 2);
  }
  EXPECT_EQ(reservoirs, 2);
  EXPECT_EQ(junctions, 6);
  // A second transfer finds the created junction instead of creating it again.
  transfer_element_names(f.vectors, f.nodes, f.zone_counters, f.list_counters);
  EXPECT_EQ(f.nodes.members(2).count, 7);
  EXPECT_EQ(f.list_counters(2), 7);
}

using test::make_chain;

TEST(NetworkReaders, NameTransferCreatesJunctionsWithoutNodeFiles) {
  TREE_ZONES set;
  make_chain(set, {{0, 1}, {1, 2}, {2, 3}});
  set.build_tree_network();
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  Array1<int32_t> zones, lists;
  transfer_element_names(set, nodes, zones, lists);
  ASSERT_EQ(nodes.members(2).count, 4);
  EXPECT_EQ(lists(2), 4);
  std::map<double, std::string> name_at;
  for (int32_t p = 1; p <= 3; ++p) {
    VECTOR& v = set.zones.zone(1).vectors.vector(p);
    EXPECT_GE(v.level, 1);
    for (SEGMENT_PTR* r : {v.first_segment, v.last_segment}) {
      // Ends at a shared position carry the same name and number.
      auto [it, fresh] = name_at.emplace(r->vertex->x, r->vertex->name);
      EXPECT_EQ(it->second, r->vertex->name);
      EXPECT_EQ(r->vertex->name, integer_to_text(-r->vertex->id));
      EXPECT_EQ(r->second_number, 2);
    }
  }
  EXPECT_EQ(name_at.size(), 4u);
  EXPECT_EQ(zones(1), 3);
}

TEST(NetworkReaders, NameTransferWithoutTreesFollowsZoneAndVectorOrder) {
  // Without trees only the third pass runs: each vector's first end, then its last, in zone and
  // vector order. Hand table of the names each end receives.
  TREE_ZONES set;
  make_chain(set, {{0, 1}, {1, 2}, {2, 3}});
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  test::add_node(nodes, 1, 3.0, 0.0, 0.0, "R");
  Array1<int32_t> zones, lists;
  transfer_element_names(set, nodes, zones, lists);
  const std::vector<std::pair<int32_t, std::vector<std::string>>> want{
      {1, {"-1", "-2"}}, {2, {"-2", "-3"}}, {3, {"-3", "R"}}};
  for (int32_t p = 1; p <= 3; ++p) {
    VECTOR& v = set.zones.zone(1).vectors.vector(p);
    EXPECT_EQ(v.level, want[p - 1].first);
    EXPECT_EQ(v.first_segment->vertex->name, want[p - 1].second[0]) << p;
    EXPECT_EQ(v.last_segment->vertex->name, want[p - 1].second[1]) << p;
  }
  EXPECT_EQ(set.zones.zone(1).vectors.vector(3).last_segment->second_number, 1);
  EXPECT_EQ(set.zones.zone(1).vectors.vector(3).last_segment->vertex->id, 1);
  EXPECT_EQ(lists(1), 1);
  EXPECT_EQ(lists(2), 3);
}

// The name look-up of an element end at (x, y), the node counters starting at 0.
VERTEX look_up_end(DYNAMIC_SET_OF_VERTEX_WITH_VALUES& nodes, double x, double y, int32_t& kind,
                   int32_t& number) {
  Array1<int32_t> counters(2);
  counters.fill(0);
  VERTEX end;
  end.set_vertex(x, y, 0.0, 3);
  end.name = unnamed_node;
  find_node_name_by_position(end, nodes, counters, kind, number);
  return end;
}

TEST(NetworkReaders, NodeLookupTakesTheFirstListAndStopsBeyondX) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int32_t, double, double, double, std::string>> nodes;  // list, x, y, z
    double x, y;
    std::string name;
    int32_t kind;
  } cases[] = {
      {"reservoir before junction", {{1, 5, 5, 0, "R"}, {2, 5, 5, 0, "J"}}, 5, 5, "R", 1},
      {"z ignored within the tolerance", {{2, 5, 5.00005, 9, "J"}}, 5, 5, "J", 2},
      {"exactly the tolerance does not match", {{2, 1e-4, 0, 0, "J"}}, 0, 0, "-1", 2},
      {"a node named NoNameXX is no match", {{1, 5, 5, 0, "NoNameXX"}}, 5, 5, "-1", 2},
      {"the scan stops beyond x", {{2, 5.00001, 80, 0, "far"}, {2, 5.00002, 5, 0, "near"}}, 5, 5,
       "-1", 2},
      // The plan distance is sqrt(dx^2 + dy^2) as the vertex distance computes it: here it is
      // exactly 1e-4 (no match) and just below (a match), where a hypot rounds the other way.
      {"a distance rounding to the tolerance does not match",
       {{2, -1.2034155405131297, -1.0386393023617666, 0, "J"}}, -1.2035151462343112,
       -1.0386481736811675, "-1", 2},
      {"a distance rounding below the tolerance matches",
       {{2, -7.4935514810840544, 1.2894539647053604, 0, "J"}}, -7.4936488313574676,
       1.2894310971679683, "J", 2},
  };
  for (const Case& c : cases) {
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
    test::init_two_node_lists(nodes);
    for (const auto& [l, x, y, z, name] : c.nodes) test::add_node(nodes, l, x, y, z, name);
    for (int32_t l = 1; l <= 2; ++l) sort_vertices_with_values(nodes.members(l));
    int32_t kind = 0, number = 0;
    const VERTEX end = look_up_end(nodes, c.x, c.y, kind, number);
    EXPECT_EQ(end.name, c.name) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(number, 1) << c.what;
  }
}

// A node made where no node lies joins the junctions at the place a sort of the list gives
// it; junctions that share a position keep the order they had, and the made node goes after
// any at its own position, except before those named NoNameXX.
TEST(NetworkReaders, CreatedNodeTakesTheOrderOfTheSortedList) {
  using Node = std::tuple<double, double, std::string>;
  struct Case {
    const char* what;
    std::vector<Node> junctions;
    double x, y;  // the end that finds no node
    int32_t at;   // the made node's position in the list
    double tolerance;
    const char* made = "-1";  // its name
  } cases[] = {
      {"distinct positions", {{3, 0, "C"}, {1, 0, "A"}, {2, 5, "B"}, {2, 1, "D"}}, 2, 3, 3, 1e-4},
      {"five at one place, end after",
       {{0, 0, "A"}, {0, 0, "B"}, {0, 0, "C"}, {0, 0, "D"}, {0, 0, "E"}, {9, 9, "F"}},
       4,
       4,
       6,
       1e-4},
      {"pairs, end before",
       {{1, 1, "A"},
        {2, 2, "B"},
        {1, 1, "C"},
        {2, 2, "D"},
        {1, 1, "E"},
        {2, 2, "F"},
        {1, 1, "G"},
        {3, 3, "H"}},
       0,
       5,
       1,
       1e-4},
      {"at a shared position named NoNameXX",
       {{5, 5, "NoNameXX"}, {6, 0, "B"}, {5, 5, "NoNameXX"}, {1, 0, "A"}},
       5,
       5,
       2,
       1e-4,
       "-2"},  // the first NoNameXX node met takes junction number 1; the made node goes first
      // A tolerance of 0 matches nothing: the node is made at a position the list holds.
      {"on the ties at the head",
       {{1, 1, "A"}, {1, 1, "B"}, {2, 0, "C"}, {3, 3, "D"}},
       1,
       1,
       3,
       0.0},
      {"on the ties in the middle",
       {{0, 0, "A"}, {2, 2, "B"}, {2, 2, "C"}, {2, 2, "D"}, {2, 3, "E"}},
       2,
       2,
       5,
       0.0},
      {"on the ties at the tail", {{0, 0, "A"}, {4, 4, "B"}, {4, 4, "C"}}, 4, 4, 4, 0.0},
  };
  const auto names = [](DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
    std::vector<std::string> out;
    for (int32_t k = 1; k <= list.count; ++k) out.push_back(list.vertex_with_values(k).vertex->name);
    return out;
  };
  for (const Case& c : cases) {
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
    test::init_two_node_lists(nodes);
    for (const auto& [x, y, name] : c.junctions) test::add_node(nodes, 2, x, y, 0.0, name);
    sort_vertices_with_values(nodes.members(2));
    std::vector<std::string> expected = names(nodes.members(2));
    expected.insert(expected.begin() + (c.at - 1), c.made);
    Array1<int32_t> counters(2);
    counters.fill(0);
    VERTEX end;
    end.set_vertex(c.x, c.y, 0.0, 3);
    end.name = unnamed_node;
    int32_t kind = 0, number = 0;
    find_node_name_by_position(end, nodes, counters, kind, number, c.tolerance);
    EXPECT_EQ(end.name, c.made) << c.what;
    EXPECT_EQ(names(nodes.members(2)), expected) << c.what;
  }
}

// Junctions that share a position answer the look-ups there with one name through a transfer:
// the nodes the transfer makes elsewhere do not reorder them.
TEST(NetworkReaders, SharedPositionKeepsItsNameWhenNodesAreMade) {
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  const std::vector<std::tuple<double, double, std::string>> junctions{
      {1, 1, "A"}, {2, 2, "B"}, {1, 1, "C"}, {2, 2, "D"},
      {1, 1, "E"}, {2, 2, "F"}, {1, 1, "G"}, {3, 3, "H"}};
  for (const auto& [x, y, name] : junctions) test::add_node(nodes, 2, x, y, 0.0, name);
  sort_vertices_with_values(nodes.members(2));
  Array1<int32_t> counters(2);
  counters.fill(0);
  const auto look_up = [&](double x, double y) {
    VERTEX end;
    end.set_vertex(x, y, 0.0, 3);
    end.name = unnamed_node;
    int32_t kind = 0, number = 0;
    find_node_name_by_position(end, nodes, counters, kind, number);
    return end.name;
  };
  const std::string at_one = look_up(1, 1), at_two = look_up(2, 2);
  // Nodes made before, between and after the shared places (numbers 1 and 2 went to the
  // two junctions found).
  const std::vector<std::tuple<double, double, std::string>> made{
      {0, 5, "-3"}, {1.5, 0, "-4"}, {9, 9, "-5"}};
  for (const auto& [x, y, name] : made) {
    EXPECT_EQ(look_up(x, y), name);
    EXPECT_EQ(look_up(1, 1), at_one) << "after " << name;
    EXPECT_EQ(look_up(2, 2), at_two) << "after " << name;
  }
  EXPECT_EQ(nodes.members(2).count, 11);
}

// A junction named NoNameXX answers no name, so a node is made at its place; the made node is
// found by every later look-up there, and the ends at that place share one name and number.
TEST(NetworkReaders, NodeMadeAtANoNameJunctionAnswersLaterLookUps) {
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  test::add_node(nodes, 2, 5, 5, 0.0, "NoNameXX");
  test::add_node(nodes, 2, 5, 5, 0.0, "NoNameXX");
  sort_vertices_with_values(nodes.members(2));
  Array1<int32_t> counters(2);
  counters.fill(0);
  const struct {
    double x, y;
  } ends[] = {{5, 5}, {5, 5}, {5.00001, 5}, {5, 4.99995}};
  for (const auto& e : ends) {
    VERTEX end;
    end.set_vertex(e.x, e.y, 0.0, 3);
    end.name = unnamed_node;
    int32_t kind = 0, number = 0;
    find_node_name_by_position(end, nodes, counters, kind, number);
    EXPECT_EQ(end.name, "-2") << e.x << " " << e.y;
    EXPECT_EQ(number, 2) << e.x << " " << e.y;
    EXPECT_EQ(kind, 2);
  }
  EXPECT_EQ(nodes.members(2).count, 3);
  EXPECT_EQ(counters(2), 2);

  // Through a transfer: two pipes of a chain meet at the NoNameXX junction.
  TREE_ZONES set;
  make_chain(set, {{0, 1}, {1, 2}});
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES chain_nodes;
  test::init_two_node_lists(chain_nodes);
  test::add_node(chain_nodes, 2, 1.0, 0.0, 0.0, "NoNameXX");
  Array1<int32_t> zones, lists;
  transfer_element_names(set, chain_nodes, zones, lists);
  const VECTOR& a = set.zones.zone(1).vectors.vector(1);
  const VECTOR& b = set.zones.zone(1).vectors.vector(2);
  EXPECT_EQ(a.last_segment->vertex->name, "-3");
  EXPECT_EQ(b.first_segment->vertex->name, a.last_segment->vertex->name);
  EXPECT_EQ(b.first_segment->vertex->id, a.last_segment->vertex->id);
  EXPECT_EQ(b.last_segment->vertex->name, "-4");
  EXPECT_EQ(chain_nodes.members(2).count, 4);
}

TEST(NetworkReaders, ImportChecksReportDisconnectedElementsAndSharedNodes) {
  const std::string root = test::network_fixture_root + "disconnected/";
  test::copy_with_crlf(root, test::temp_dir() / "d");  // a writable copy
  const std::string dir = (test::temp_dir() / "d").string() + "/";
  LOADED_NETWORK f;
  f.options.init_parameter_groups();
  f.directory = dir;
  ConsoleCapture console;
  import_reservoirs_and_junctions(f.vectors, f.options, f.network, f.directory, f.nodes, f.fixed,
                                  f.success, f.exchange_count, f.imposed_volume_count,
                                  f.exchanges_imposed, f.vectors_name);
  EXPECT_FALSE(f.success);
  EXPECT_NE(console.text().find("Certains éléments du réseau ne sont pas connectés"),
            std::string::npos);
  EXPECT_NE(console.text().find("Disconnected elements. See file :"), std::string::npos);
  EXPECT_EQ(test::read_file(dir + "Disco_elems.txt"), "Arbre n*2\n1,3\n");
  EXPECT_EQ(f.nodes.count, 0);  // no node file is read

  // The two junctions at one place are reported with both names.
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  test::init_two_node_lists(nodes);
  read_node_file(nodes.members(1), dir + "Reservoirs.vecr", "reservoir", "bottom");
  read_node_file(nodes.members(2), dir + "Extra_data_Junctions.jun", "junction", "ground");
  console.clear();
  check_duplicate_node_coordinates(nodes);
  EXPECT_EQ(console.text(),
            " The two following nodes have the same coordinates : J1 and J1bis\n");

  // Five distinct end points: one reservoir, one closed reservoir and three other nodes.
  for (const auto& [count, warned] : {std::pair{3, false}, std::pair{2, true}}) {
    console.clear();
    check_network_node_count(count, dir);
    EXPECT_EQ(console.text().find("Problème observé quant à implémentation du réseau") !=
                  std::string::npos,
              warned);
  }
}

TEST(NetworkReaders, DuplicateCoordinatesWalkTheSortedLists) {
  using Node = std::tuple<double, double, double, std::string>;
  struct Case {
    const char* what;
    std::vector<Node> reservoirs, junctions;
    std::string messages;
  } cases[] = {
      {"z within 1e-5", {{0, 0, 0, "A"}, {0, 0, 5e-6, "B"}}, {}, "A and B\n"},
      {"z apart", {{0, 0, 0, "A"}, {0, 0, 1, "B"}}, {}, ""},
      {"three at one point", {{1, 1, 0, "A"}, {1, 1, 0, "B"}, {1, 1, 0, "C"}}, {},
       "A and B\n|A and C\n"},
      {"walk passes the reservoir", {{0, 5, 0, "R"}}, {{0, 1, 0, "J1"}, {0, 5, 0, "J2"}}, ""},
      {"across lists: junction first", {{2, 3, 0, "R"}}, {{2, 3, 0, "J"}}, "J and R\n"},
      {"empty lists", {}, {}, ""},
  };
  for (const Case& c : cases) {
    DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
    test::init_two_node_lists(nodes);
    for (const auto& [x, y, z, name] : c.reservoirs) test::add_node(nodes, 1, x, y, z, name);
    for (const auto& [x, y, z, name] : c.junctions) test::add_node(nodes, 2, x, y, z, name);
    ConsoleCapture console;
    check_duplicate_node_coordinates(nodes);
    std::string want;
    size_t start = 0;
    const std::string m = c.messages;
    while (start < m.size()) {
      const size_t bar = m.find('|', start);
      want += " The two following nodes have the same coordinates : " +
              m.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    EXPECT_EQ(console.text(), want) << c.what;
  }
}

TEST(NetworkReaders, ZoneAttributeCheckListsTheMissingAttributes) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> attributes;  // per vector
    std::string file;  // "" when no file is written
  } cases[] = {
      {"same counts, other names", {{"a", "b"}, {"a", "c"}}, ""},
      {"vector 4 lacks the second", {{"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {"a", "c"}},
       "2,4,v4,b\n"},
      {"vector 2 has one more", {{"a"}, {"a", "z"}}, "2,2,v1,z\n"},
  };
  for (const Case& c : cases) {
    ZONES set;
    auto* zone = new ZONE;
    zone->position = 2;
    zone->parent = &set;
    set.zones.add_zone_to_list(new ZONE);
    set.zones.add_zone_to_list(zone);
    int32_t k = 0;
    for (const auto& names : c.attributes) {
      auto* v = new VECTOR;
      v->name = "v" + std::to_string(++k);
      auto* o = new VECTOR_WITH_VALUES;
      o->init_vector_with_values(v, true, true);
      for (const std::string& n : names) o->values(1).add_parameter("1", n);
      zone->vectors_with_values.add_vector_with_values_to_list(o);
    }
    std::filesystem::remove("check.s");
    check_zone_attributes(*zone, "check.s");
    if (c.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists("check.s")) << c.what;
    } else {
      EXPECT_EQ(test::read_file("check.s"), c.file) << c.what;
    }
  }
  // Counts that differ while the richer vector only repeats a name: nothing is missing, and the
  // check file of an earlier run is overwritten, empty.
  ZONES set;
  auto* zone = new ZONE;
  zone->position = 1;
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"a", "a"}, std::vector<std::string>{"a"}}) {
    auto* v = new VECTOR;
    v->name = "v" + std::to_string(zone->vectors_with_values.count + 1);
    auto* o = new VECTOR_WITH_VALUES;
    o->init_vector_with_values(v, true, true);
    for (const std::string& n : names) {
      // Appended as a new entry even under a name the vector already holds.
      o->values(1).add_parameter("1", std::nullopt, std::nullopt, true);
      o->values(1).params(o->values(1).count).name = n;
    }
    zone->vectors_with_values.add_vector_with_values_to_list(o);
  }
  test::write_file("check.s", "1,2,v2,b\n");
  check_zone_attributes(*zone, "check.s");
  ASSERT_TRUE(std::filesystem::exists("check.s"));
  EXPECT_EQ(test::read_file("check.s"), "");
}

// The trees but the main one are listed, each element as zone and vector number. The main
// tree is the first of the largest: with 5, 9 and 9 elements tree 2.
TEST(NetworkReaders, DisconnectedElementsSkipTheFirstLargestTree) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> trees;  // (zone, vector) per element
    std::string file;
  };
  const auto tree_of = [](int32_t n, int32_t zone) {
    std::vector<std::pair<int32_t, int32_t>> t;
    for (int32_t e = 1; e <= n; ++e) t.emplace_back(zone, e);
    return t;
  };
  const auto lines_of = [](int32_t n, int32_t zone) {
    std::string out;
    for (int32_t e = 1; e <= n; ++e) out += std::to_string(zone) + "," + std::to_string(e) + "\n";
    return out;
  };
  const Case cases[] = {
      {"5, 9, 9", {tree_of(5, 1), tree_of(9, 2), tree_of(9, 4)},
       "Arbre n*1\n" + lines_of(5, 1) + "Arbre n*3\n" + lines_of(9, 4)},
      {"largest last", {tree_of(1, 3), {}, tree_of(2, 1)}, "Arbre n*1\n3,1\nArbre n*2\n"},
  };
  for (const Case& c : cases) {
    TREE_ZONES set;
    set.index_stride = 8;  // four zones
    set.allocate_tree_list(static_cast<int32_t>(c.trees.size()));
    for (int32_t t = 1; t <= set.nb_trees; ++t) {
      set.trees(t).init_tree_vectors();
      int32_t sign = 1;
      for (const auto& [zone, vector] : c.trees[static_cast<size_t>(t - 1)]) {
        // Vectors with values, of either orientation.
        set.trees(t).branches.add_to_list_of_integer(sign * ((vector - 1) * 8 + zone + 4));
        sign = -sign;
      }
    }
    std::string folder = "  out";
    std::filesystem::create_directories("out");
    ConsoleCapture console;
    write_disconnected_elements(set, folder);
    EXPECT_EQ(folder, "out/") << c.what;
    EXPECT_EQ(console.text(), " Disconnected elements. See file :\n out/Disco_elems.txt\n")
        << c.what;
    EXPECT_EQ(test::read_file("out/Disco_elems.txt"), c.file) << c.what;
  }
}

TEST(NetworkReaders, ImportOptionsTakeTheirPresetsOrTheFile) {
  const IMPORT_OPTIONS presets;
  const auto as_texts = [](const IMPORT_OPTIONS& o) {
    return std::vector<std::string>{
        std::to_string(o.client_information), std::to_string(o.merge_like_elements),
        std::to_string(o.diameter_simplification), o.client_count_file,
        std::to_string(o.import_attributes), o.merged_export_name,
        std::to_string(o.create_optimisation_problem), std::to_string(o.pattern_columns[0]),
        std::to_string(o.pattern_columns[1]), std::to_string(o.artificial_pumps),
        std::to_string(o.direct_simplified_export), std::to_string(o.simplification_technique),
        std::to_string(o.meter_redistribution), std::to_string(o.imposed_time_steps),
        std::to_string(o.discharge_file_mode), std::to_string(o.node_class_groups),
        std::to_string(o.real_length_method), std::to_string(o.demand_loop_option),
        std::to_string(o.loop_problem_export), std::to_string(o.loop_water_source),
        o.special_pipe, o.special_node, std::to_string(o.demand_preprocessing),
        std::to_string(o.minimum_simplification_level),
        std::to_string(o.special_preprocess_index)};
  };
  const std::vector<std::string> preset_table{"0", "0", "0", "X", "1", "X", "1", "-1", "-1",
                                              "0", "0", "1", "1", "-1", "1", "5", "0", "0",
                                              "1", "3", "X", "X", "0", "3", "0"};
  EXPECT_EQ(as_texts(presets), preset_table);
  {
    DYNAMIC_LIST_OF_GROUP empty;
    empty.init_parameter_groups();
    IMPORT_OPTIONS o;
    o.client_information = 7;
    read_import_options(empty, o);
    EXPECT_EQ(as_texts(o), preset_table);
  }
  // Five options in a file: those five change, the twenty others keep their presets; the
  // real-length method forces the technique to 2.
  test::write_file("import.param",
                   "Active options:\n"
                   "Nom fichier pour simplification de reseau via debit\t\"clients.txt\"\n"
                   "Number of considered columns. Coeff 2\t4\n"
                   "Used technique to simplify network\t3\n"
                   "Real length methodology to identify the closest node to a removed node with "
                   "simpl. procedure\t1\n"
                   "Special node for implementation verification\tN12\n");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file("import.param");
  IMPORT_OPTIONS o;
  read_import_options(set, o);
  std::vector<std::string> want = preset_table;
  want[3] = "clients.txt";
  want[8] = "4";
  want[11] = "2";
  want[16] = "1";
  want[21] = "N12";
  EXPECT_EQ(as_texts(o), want);
}

// The client-class count of the node export: a count below 3 (taken as 3 by the export) and
// the largest one kept are read as they stand; a count that no export could allocate stops
// at reading, naming the options file, the key and the value.
TEST(NetworkReaders, ImportOptionsStopOnAClientClassCountNoExportCanHold) {
  const std::string key = "Number classif. groups for user numbers at nodes for exporting data";
  const std::pair<const char*, int32_t> kept[] = {{"-4", -4}, {"2", 2}, {"10000", 10000}};
  for (const auto& [value, read] : kept) {
    test::write_file("classes.param", "Active options:\n" + key + "\t" + value + "\n");
    DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file("classes.param");
    IMPORT_OPTIONS o;
    ASSERT_NO_THROW(read_import_options(set, o)) << value;
    EXPECT_EQ(o.node_class_groups, read) << value;
  }
  for (const char* value : {"10001", "2000000000"}) {
    test::write_file("classes.param", "Active options:\n" + key + "\t" + value + "\n");
    DYNAMIC_LIST_OF_GROUP set;
    set.read_parameters_from_file("classes.param");
    IMPORT_OPTIONS o;
    std::string message;
    ConsoleCapture console;
    try {
      read_import_options(set, o);
    } catch (const ProcessStop& e) {
      message = e.what();
    }
    EXPECT_EQ(message,
              "The options file classes.param holds for \"" + key +
                  "\" of the group \"Active options\" more than 10000 client classes : " + value)
        << value;
  }
}

TEST(NetworkReaders, ElementNamesAndTextListsRoundTrip) {
  const std::vector<std::string> texts{"P1", "", "a name with blanks", std::string(255, 'x')};
  std::FILE* unit = nullptr;
  ASSERT_TRUE(write_text_list(4, texts, "names.txt", unit));
  std::string want;
  for (const std::string& t : texts) want += fit_text(t, 255) + "\n";
  EXPECT_EQ(test::read_file("names.txt"), want);
  DYNAMIC_LIST_OF_CHARACTER names;
  collect_element_names(names, "names.txt");
  ASSERT_EQ(names.count, 4);
  for (int32_t r = 1; r <= 4; ++r) EXPECT_EQ(names.cells(r, 1).text, fit_text(texts[r - 1], 255));
  // Into an open file, left open; a count of 0 writes an empty file.
  unit = std::fopen("open.txt", "wb");
  ASSERT_TRUE(write_text_list(1, texts, "ignored", unit, false));
  ASSERT_TRUE(write_text_list(1, texts, "ignored", unit, false));
  std::fclose(unit);
  EXPECT_EQ(test::read_file("open.txt"), fit_text("P1", 255) + "\n" + fit_text("P1", 255) + "\n");
  ASSERT_TRUE(write_text_list(0, texts, "names.txt", unit));
  EXPECT_EQ(test::read_file("names.txt"), "");
  collect_element_names(names, "names.txt");
  EXPECT_EQ(names.count, 0);
  ConsoleCapture console;
  collect_element_names(names, "absent.txt");
  EXPECT_EQ(names.count, 0);
  EXPECT_NE(console.text().find("Missing file : absent.txt"), std::string::npos);
}

TEST(NetworkReaders, DistinctPointsAndJunctionExchangeValues) {
  Array2<double> p(4, 2);
  const double xy[4][2] = {{1, 2}, {1, 1}, {0, 5}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    p(i + 1, 1) = xy[i][0];
    p(i + 1, 2) = xy[i][1];
  }
  int32_t distinct = 0;
  count_distinct_points(p, 2, distinct);
  EXPECT_EQ(distinct, 3);
  const double sorted[4][2] = {{0, 5}, {1, 1}, {1, 2}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p(i + 1, 1), sorted[i][0]);
    EXPECT_EQ(p(i + 1, 2), sorted[i][1]);
  }

  NETWORK_BERNOULLI n;
  n.reset_network_lists();
  n.allocate_network_elements(3, 0, 0, 0, 0, 0, 2);
  n.plain_chamber_count = 1;
  const auto set_values = [&](int32_t k, std::vector<double> v) {
    CHAMBER& c = n.chamber(k);
    c.exchange_name_count = static_cast<int32_t>(v.size());
    c.exchange_factor.allocate(static_cast<int64_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) c.exchange_factor(static_cast<int64_t>(i) + 1) = v[i];
  };
  set_values(1, {0.5});  // a reservoir: not looked at
  set_values(2, {1.0, 1.0});
  set_values(3, {1.0});
  EXPECT_FALSE(has_non_unit_junction_exchange_value(n));
  set_values(3, {1.0, 0.5});
  EXPECT_TRUE(has_non_unit_junction_exchange_value(n));
}

// Bad input of the node files and the fixed-vector list.
TEST(NetworkReadersBadInput, NodeFiles) {
  const std::string long_name(300, 'n');
  struct Case {
    const char* what;
    const char* contents;  // nullptr: no file
    std::vector<std::string> names;
    std::string message;
  };
  const std::string long_line = "1\n1.0,2.0," + long_name + "\n";
  const Case cases[] = {
      {"header only", "2\n", {}, ""},
      {"empty file", "", {}, ""},
      {"blank line ends the list", "3\n1,2,A\n\n3,4,B\n", {"A"}, ""},
      {"two fields", "1\n1.5,2.5\n", {"NoName"}, ""},
      {"empty field dropped, blank kept", "1\n1.5,,2.5, N1\n", {" N1"}, ""},
      {"six fields", "2\n1,2,A\n1,2,3,4,5,6\n7,8,C\n", {"A"}, "Problème de fichier"},

      {"line of 300", long_line.c_str(), {long_name}, "line 2"},
  };
  for (const Case& c : cases) {
    test::write_file("nodes.vecr", c.contents);
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES nodes;
    ConsoleCapture console;
    EXPECT_NO_THROW(read_node_file(nodes, "nodes.vecr", "reservoir", "bottom")) << c.what;
    EXPECT_EQ(names_of(nodes), c.names) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(console.text(), "") << c.what;
    } else {
      EXPECT_NE(console.text().find(c.message), std::string::npos) << c.what << console.text();
      if (c.message.find("line") == std::string::npos) {
        EXPECT_NE(console.text().find("nodes.vecr"), std::string::npos) << c.what;
      }
    }
    deallocate_vertices_with_values(nodes);
  }
  // A coordinate or an elevation that is no number, or a field of blanks in its place (the
  // blank reads as the missing-value sentinel), stops, naming the node, the value, the file and
  // its line: the node would otherwise stand at -99999.
  const std::pair<const char*, const char*> stops[] = {
      {"1\n1,abc,A\n", "reservoir A of file nodes.vecr (line 2) has the y coordinate \"abc\""},
      {"2\n1,2,3,A\n4,5,abc,B\n", "reservoir B of file nodes.vecr (line 3) has the bottom \"abc\""},
      {"2\n1,2,A\n1.5, ,B\n", "reservoir B of file nodes.vecr (line 3) has the y coordinate \"\""},
      {"1\n1.5,2.5,  ,C\n", "reservoir C of file nodes.vecr (line 2) has the bottom \"\""},
  };
  for (const auto& [contents, text] : stops) {
    test::write_file("nodes.vecr", contents);
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES nodes;
    ConsoleCapture console;
    std::string message;
    try {
      read_node_file(nodes, "nodes.vecr", "reservoir", "bottom");
    } catch (const ProcessStop& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(text), std::string::npos) << contents << message;
    deallocate_vertices_with_values(nodes);
  }
  // The fixed-vector list: a missing folder gives an empty list and no message; a count larger
  // than the names stops at the end of the file and says so.
  DYNAMIC_LIST_OF_CHARACTER fixed;
  ConsoleCapture console;
  read_fixed_vectors(fixed, "nowhere/");
  EXPECT_EQ(fixed.count, 0);
  EXPECT_EQ(console.text(), "");
  std::filesystem::create_directories("Network_Vectors");
  test::write_file("Network_Vectors/Fixed_Vec.FV", "5\nA\n");
  read_fixed_vectors(fixed, "./");
  EXPECT_EQ(fixed.count, 1);
  EXPECT_NE(console.text().find("Fixed_Vec.FV announces 5 rows"), std::string::npos);
  test::write_file("Network_Vectors/Fixed_Vec.FV", "two\nA\n");
  console.clear();
  read_fixed_vectors(fixed, "./");
  EXPECT_EQ(fixed.count, 0);
  EXPECT_NE(console.text().find("Fixed_Vec.FV, line 1"), std::string::npos);
}

}  // namespace
}  // namespace nolt
