#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "network/tools/network_filling.hpp"
#include "network/tools/tree_layer_fixture.hpp"

namespace nolt {
namespace {

using test::LINE;
using test::XY;

// The stop message of a call, or "" when it returned.
template <class F>
std::string stop_message(F f) {
  try {
    f();
  } catch (const ProcessStop& e) {
    return e.message();
  }
  return "";
}

TEST(TreeNodes, NumberingMatchingAndMerging) {
  {  // Two branches in a row: three nodes, the shared end one node.
    TREE_ZONES set;
    test::make_tree_layer(set, {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}});
    TREE_BRANCH_ENDS ends;
    Array2<int32_t> nodes;
    int32_t first = 0, count = 0;
    number_tree_nodes(set, ends, nodes, first, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(nodes(1, 1), 1);
    EXPECT_EQ(nodes(2, 1), 2);
    EXPECT_EQ(nodes(1, 2), 2);
    EXPECT_EQ(nodes(2, 2), 3);
  }
  {  // Points within 1e-5 of an end, on either side in x, match; 2e-5 away they do not.
    TREE_ZONES set;
    test::make_tree_layer(set, {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}});
    struct Case {
      XY point;
      int32_t first_mark_of_1, last_mark_of_2;
    };
    for (const Case& c : std::vector<Case>{{{-5e-6, 0}, 7, 0},
                                           {{5e-6, 5e-6}, 7, 0},
                                           {{2 + 5e-6, 0}, 0, 7},
                                           {{2 - 5e-6, -5e-6}, 0, 7},
                                           {{-2e-5, 0}, 0, 0},
                                           {{2, 2e-5}, 0, 0}}) {
      test::HELD_POINT_LIST points;
      test::make_point_list(points, {c.point});
      TREE_BRANCH_ENDS ends;
      Array2<int32_t> marks;
      std::vector<int32_t> matched;
      int32_t n = 0;
      match_points_to_tree_ends(set, points, ends, marks, 7, matched, n);
      EXPECT_EQ(marks(1, 1), c.first_mark_of_1) << c.point.first << " " << c.point.second;
      EXPECT_EQ(marks(2, 2), c.last_mark_of_2) << c.point.first << " " << c.point.second;
      EXPECT_EQ(matched.size(), c.first_mark_of_1 + c.last_mark_of_2 > 0 ? 1u : 0u);
      EXPECT_EQ(n, 2);
      // After the node numbering has sorted the ends, the table is made all the same.
      TREE_BRANCH_ENDS numbered;
      Array2<int32_t> nodes, after;
      int32_t first = 0, count = 0, kept = 5;
      number_tree_nodes(set, numbered, nodes, first, count);
      match_points_to_tree_ends(set, points, numbered, after, 7, matched, kept);
      EXPECT_EQ(after(1, 1), c.first_mark_of_1);
      EXPECT_EQ(kept, 5);
    }
  }
  {  // Merging: three equal branches in a row become one; a fourth of another diameter and the
     // branches at a node of three stay apart; the far end's mark passes to the joined polyline.
    TREE_ZONES set;
    std::vector<LINE> lines{{{{0, 0}, {1, 0}}},
                            {{{1, 0}, {2, 0}, {3, 0}}},
                            {{{3, 0}, {4, 0}}},
                            {{{4, 0}, {5, 0}}, "150"},
                            {{{5, 0}, {6, 0}}, "150"},
                            {{{5, 0}, {5, 1}}, "150"},
                            {{{5, 1}, {5, 2}}, "150"}};
    test::make_tree_layer(set, lines);
    test::HELD_POINT_LIST points;
    test::make_point_list(points, {{0, 0}});
    TREE_BRANCH_ENDS ends;
    Array2<int32_t> marks;
    std::vector<int32_t> ids{9};
    int32_t n = 0;
    match_points_to_tree_ends(set, points, ends, marks, 3, ids, n, true);
    merge_equal_consecutive_branches(set, marks, {1, 2});
    std::vector<int32_t> active;
    for (int32_t z = 1; z <= 7; ++z)
      if (tree_branch_vector(set, z).used) active.push_back(z);
    // Zones 1-3 are one polyline (the first walked keeps it); 6 and 7 join; 4 and 5 stay.
    ASSERT_EQ(active.size(), 4u);
    VECTOR* joined = nullptr;
    for (int32_t z : active)
      if (tree_branch_vector(set, z).nb_vertices == 5) joined = &tree_branch_vector(set, z);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->measure_vector_length(), 4.0);
    for (int32_t z : {4, 5}) EXPECT_TRUE(tree_branch_vector(set, z).used) << z;
    EXPECT_NE(tree_branch_vector(set, 6).used, tree_branch_vector(set, 7).used);
    // The point's mark at (0, 0) stays with the polyline that now ends there.
    const int32_t b = std::find_if(active.begin(), active.end(), [&](int32_t z) {
                        return &tree_branch_vector(set, z) == joined;
                      })[0];
    const bool starts_at_origin = joined->first_segment->vertex->x == 0.0;
    EXPECT_EQ(marks(starts_at_origin ? 1 : 2, b), 3);
    EXPECT_EQ(marks(starts_at_origin ? 3 : 4, b), 9);
  }
  {  // Two parallel branches between the same two nodes are never joined.
    TREE_ZONES set;
    test::make_tree_layer(set, {{{{0, 0}, {1, 1}, {2, 0}}}, {{{0, 0}, {1, -1}, {2, 0}}}});
    Array2<int32_t> marks;
    marks.allocate(4, 2);
    marks.fill(0);
    merge_equal_consecutive_branches(set, marks, {1, 2});
    EXPECT_TRUE(tree_branch_vector(set, 1).used);
    EXPECT_TRUE(tree_branch_vector(set, 2).used);
    EXPECT_EQ(tree_branch_vector(set, 1).nb_vertices, 3);
  }
}

TEST(TreeNodes, BranchEndContacts) {
  // Only ends at a node are examined: the free end (2.01, 0.05), 0.051 from branch 1, is not;
  // the node ends lie on their neighbours' vertices, each place listed once at distance 0.
  TREE_ZONES set;
  test::make_tree_layer(set, {{{{0, 0}, {2, 0}, {4, 0}}},
                              {{{4, 0}, {6, 0}}},
                              {{{2.01, 0.05}, {2.01, 1}}},
                              {{{2.01, 1}, {3, 2}}}});
  BRANCH_CONTACTS contacts;
  find_branch_end_contacts(set, std::nullopt, contacts);
  ASSERT_EQ(contacts.x.size(), 2u);
  std::set<XY> listed;
  for (size_t i = 0; i < 2; ++i) {
    listed.insert({contacts.x[i], contacts.y[i]});
    EXPECT_EQ(contacts.distance[i], 0.0);
  }
  EXPECT_EQ(listed, (std::set<XY>{{4, 0}, {2.01, 1}}));
  for (int32_t z = 1; z <= 4; ++z) EXPECT_FALSE(tree_branch_vector(set, z).used);

  // The same layer 1000 m to the west: its contacts lie at x = -996 and -997.99 and are
  // listed all the same.
  TREE_ZONES west;
  test::make_tree_layer(west, {{{{-1000, 0}, {-998, 0}, {-996, 0}}},
                               {{{-996, 0}, {-994, 0}}},
                               {{{-997.99, 0.05}, {-997.99, 1}}},
                               {{{-997.99, 1}, {-997, 2}}}});
  BRANCH_CONTACTS west_contacts;
  find_branch_end_contacts(west, std::nullopt, west_contacts);
  ASSERT_EQ(west_contacts.x.size(), 2u);
  std::set<XY> west_listed;
  for (size_t i = 0; i < 2; ++i) west_listed.insert({west_contacts.x[i], west_contacts.y[i]});
  EXPECT_EQ(west_listed, (std::set<XY>{{-996, 0}, {-997.99, 1}}));
}

// The link table of a layer, points as chambers of mark 1, with or without merging.
struct LinkCase {
  TREE_ZONES set;
  test::TREE_BUILD b;
  LinkCase(const std::vector<LINE>& lines, const std::vector<XY>& points = {}) {
    test::make_tree_layer(set, lines);
    test::HELD_POINT_LIST list;
    test::make_point_list(list, points);
    test::build_link_table(set, list, b, false);
  }
  int32_t row(int32_t r, int32_t l) const { return b.table.links(r, l); }
};

// A layer with its nodes numbered and an end-mark table of zeros, to be marked by hand.
struct NumberedLayer {
  TREE_ZONES set;
  TREE_BRANCH_ENDS ends;
  Array2<int32_t> nodes, marks;
  int32_t first = 0, count = 0;
  explicit NumberedLayer(const std::vector<LINE>& lines) {
    test::make_tree_layer(set, lines);
    number_tree_nodes(set, ends, nodes, first, count);
    marks.allocate(4, set.zones.count);
    marks.fill(0);
  }
  void link(TREE_LINK_TABLE& table, const std::vector<int32_t>& given,
            const std::vector<int32_t>& valve, const std::vector<int32_t>& extra) {
    build_tree_link_table(set, marks, nodes, count, ends, first, given, valve, extra, table);
  }
};

TEST(TreeLinks, LinkTableRows) {
  {  // Two trees of three branches: the first is the largest.
    TREE_ZONES set;
    test::make_tree_layer(set, {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}, {{{2, 0}, {3, 0}}},
                                {{{10, 0}, {11, 0}}}, {{{11, 0}, {12, 0}}}, {{{12, 0}, {13, 0}}}});
    ASSERT_EQ(set.nb_trees, 2);
    EXPECT_EQ(find_largest_tree(set), 1);
    TREE_ZONES empty;
    EXPECT_EQ(find_largest_tree(empty), 0);
  }
  {  // One branch with two ordinary ends.
    LinkCase c({{{{0, 0}, {1, 0}}}});
    EXPECT_EQ(c.b.table.link_count, 1);
    EXPECT_EQ(c.row(1, 1), 1);
    EXPECT_EQ(c.row(2, 1), 2);
    EXPECT_EQ(c.row(3, 1), 0);
    EXPECT_EQ(c.row(4, 1), 0);
    EXPECT_EQ(c.row(5, 1), 1);
    EXPECT_EQ(c.b.table.chamber_counter, 3);
    EXPECT_EQ(c.b.table.chamber_links, (std::vector<int32_t>{1, 1}));
  }
  {  // A chain of two: the shared node has one chamber; a point gives a chamber of its mark.
    LinkCase c({{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 0}}}}, {{2, 0}});
    ASSERT_EQ(c.b.table.link_count, 2);
    EXPECT_EQ(c.row(2, 1), c.row(1, 2));
    EXPECT_EQ(c.row(2, 2), 1);  // the first chamber of mark 1
    EXPECT_EQ(c.row(4, 2), 1);
    EXPECT_EQ(c.row(7, 2), 1);  // its identifier
    EXPECT_EQ(c.b.table.given_mark_lists[0], (std::vector<int32_t>{1}));
    EXPECT_EQ(c.b.table.given_mark_lists[1], (std::vector<int32_t>{2}));
    EXPECT_EQ(c.b.table.node_x, (std::vector<double>{0, 1, 2}));
  }
  // Valve marks: the branch's link takes chamber r with the mark as end kind, the node r + 1,
  // and an extra link joins r + 1 (upstream) and r; valves at both ends take two extra links.
  for (bool both : {false, true}) {
    NumberedLayer layer({{{{0, 0}, {1, 0}}}});
    layer.marks(1, 1) = 2;
    if (both) layer.marks(2, 1) = 2;
    TREE_LINK_TABLE table;
    layer.link(table, {}, {2}, {both ? 2 : 1});
    ASSERT_EQ(table.link_count, both ? 3 : 2);
    EXPECT_EQ(table.links(1, 1), 1);
    EXPECT_EQ(table.links(3, 1), 2);
    EXPECT_EQ(table.links(1, 2), 2);
    EXPECT_EQ(table.links(2, 2), 1);
    EXPECT_EQ(table.links(3, 2), 2);
    EXPECT_EQ(table.links(4, 2), -2);
    EXPECT_EQ(table.links(5, 2), 1);
    if (both) {
      EXPECT_EQ(table.links(2, 1), 3);
      EXPECT_EQ(table.links(1, 3), 4);
      EXPECT_EQ(table.links(2, 3), 3);
      EXPECT_EQ(table.links(3, 3), -2);
      EXPECT_EQ(table.links(4, 3), 2);
      EXPECT_EQ(table.chamber_links, (std::vector<int32_t>{1, 2, 1, 3}));
    } else {
      EXPECT_EQ(table.links(2, 1), 3);
      EXPECT_EQ(table.chamber_links, (std::vector<int32_t>{1, 2, 1}));
    }
  }
}

// A branch that closes a loop meets two nodes that already carry chambers: its link joins
// them, and no chamber is added for it.
TEST(TreeLinks, ALoopBranchJoinsTheChambersOfTheNodesItMeets) {
  struct Case {
    const char* name;
    std::vector<LINE> lines;
    int32_t loop_branch;      // the branch reached last
    int32_t first_neighbour;  // the branch whose last-end chamber the loop's first end takes
    int32_t last_neighbour;   // the branch whose last-end chamber the loop's last end takes
  };
  const std::vector<Case> cases = {
      // (0, 0) -> (1, 0) -> (0, 1) -> back to (0, 0), on a tail from (-1, 0).
      {"triangle", {{{{-1, 0}, {0, 0}}}, {{{0, 0}, {1, 0}}}, {{{1, 0}, {0, 1}}}, {{{0, 0}, {0, 1}}}},
       3, 2, 4},
      // Two parallel branches from (0, 0) to (1, 0), on a tail from (-1, 0).
      {"two parallel branches",
       {{{{-1, 0}, {0, 0}}}, {{{0, 0}, {1, 0}}}, {{{0, 0}, {0.5, 0.5}, {1, 0}}}}, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string message;
    LinkCase* c = nullptr;
    message = stop_message([&] { c = new LinkCase(k.lines); });
    ASSERT_EQ(message, "");
    const std::unique_ptr<LinkCase> owned(c);
    const int32_t n = static_cast<int32_t>(k.lines.size());
    // One link per branch, one chamber per node: the loop adds a link and no chamber.
    ASSERT_EQ(c->b.table.link_count, n);
    EXPECT_EQ(c->b.table.chamber_counter, n == 4 ? 5 : 4);
    EXPECT_EQ(c->b.table.chamber_links.size(), static_cast<size_t>(n == 4 ? 4 : 3));
    std::set<int32_t> branches;
    for (int32_t l = 1; l <= n; ++l) {
      branches.insert(std::abs(c->row(5, l)));
      EXPECT_GE(c->row(1, l), 1);
      EXPECT_GE(c->row(2, l), 1);
      EXPECT_NE(c->row(1, l), c->row(2, l));
    }
    EXPECT_EQ(static_cast<int32_t>(branches.size()), n);
    if (k.loop_branch == 0) {
      // Both parallel branches run from the chamber at (0, 0) to the one at (1, 0).
      for (int32_t l = 2; l <= 3; ++l) {
        EXPECT_EQ(c->row(1, l), c->row(2, 1));
        EXPECT_EQ(c->row(2, l), 3);
      }
      continue;
    }
    auto link_of = [&](int32_t branch) {
      for (int32_t l = 1; l <= n; ++l)
        if (std::abs(c->row(5, l)) == branch) return l;
      return 0;
    };
    EXPECT_EQ(link_of(k.loop_branch), n);
    EXPECT_EQ(c->row(1, n), c->row(2, link_of(k.first_neighbour)));
    EXPECT_EQ(c->row(2, n), c->row(2, link_of(k.last_neighbour)));
  }
}

TEST(TreeLinks, BadLayersStopNamingThePolyline) {
  // A polyline of one vertex.
  const std::string one = stop_message([] { LinkCase c({{{{0, 0}, {1, 0}}}, {{{1, 0}}}}); });
  EXPECT_NE(one.find("zone 2 (zone_2) has fewer than two vertices"), std::string::npos) << one;
  // An end whose mark is neither a given chamber nor a valve.
  const std::string unmarked = stop_message([] {
    NumberedLayer layer({{{{0, 0}, {1, 0}}}});
    layer.marks(2, 1) = 5;
    TREE_LINK_TABLE table;
    layer.link(table, {1}, {2}, {});
  });
  EXPECT_NE(unmarked.find("the last end of the polyline of zone 1 (zone_1) has no chamber"),
            std::string::npos)
      << unmarked;
}

// Three layers through ogr2ogr and the shapefile reader: the node numbers tile 1..n and the
// counts of nodes and links equal those made on the lines themselves.
TEST(TreeLinks, ChainStarAndRandomTreeFromShapefiles) {
  std::vector<LINE> chain;
  for (int i = 0; i < 6; ++i)
    chain.push_back({{{2.0 * i, 0.0}, {2.0 * i + 1, 0.5}, {2.0 * i + 2, 0.0}}, i < 2 ? "200" : "150"});
  std::vector<LINE> star;
  for (int i = 0; i < 7; ++i) {
    const double a = 2 * M_PI * i / 7;
    star.push_back({{{0.0, 0.0}, {5 * std::cos(a), 5 * std::sin(a)}, {10 * std::cos(a), 9 * std::sin(a)}}});
  }
  const std::vector<LINE> random = test::random_tree(200, 7);
  // Two leaves of the random tree as reservoirs, snapped within the matching tolerance.
  std::map<XY, int> degree;
  for (const LINE& l : random) ++degree[l.xy.front()], ++degree[l.xy.back()];
  std::vector<XY> leaves;
  for (const auto& [p, d] : degree)
    if (d == 1 && leaves.size() < 2) leaves.push_back(p);
  ASSERT_EQ(leaves.size(), 2u);
  struct Case {
    const char* name;
    const std::vector<LINE>& lines;
    std::vector<XY> points;
  };
  for (const Case& c : std::vector<Case>{
           {"chain", chain, {}},
           {"star", star, {}},
           {"random", random,
            {{leaves[0].first + 4e-6, leaves[0].second - 3e-6},
             {leaves[1].first - 6e-6, leaves[1].second + 2e-6}}}}) {
    TREE_ZONES set;
    if (!test::read_tree_layer(set, c.lines, c.name)) GTEST_SKIP() << "ogr2ogr did not run";
    ASSERT_EQ(set.zones.count, static_cast<int32_t>(c.lines.size())) << c.name;
    ASSERT_EQ(set.nb_trees, 1) << c.name;
    test::HELD_POINT_LIST points;
    if (!c.points.empty()) {
      ASSERT_TRUE(test::ogr2ogr(test::geojson_points(c.points), std::string(c.name) + "_points"));
      read_vertices_with_values_from_shapefile(points, std::string(c.name) + "_points", true);
      ASSERT_EQ(points.count, 2);
    }
    test::TREE_BUILD b;
    test::build_link_table(set, points, b);
    const auto [nodes, branches] =
        test::count_merged_nodes_and_branches(c.lines, std::set<XY>(leaves.begin(), leaves.end()));
    // Merging shortens the chain and the random tree (chain: 6 polylines become 2).
    if (c.name != std::string("star")) {
      EXPECT_LT(branches, static_cast<int32_t>(c.lines.size())) << c.name;
    }
    EXPECT_EQ(b.node_count, nodes) << c.name;
    EXPECT_EQ(b.table.link_count, branches) << c.name;
    // Node numbers of the active branches tile 1..n.
    std::set<int32_t> numbers;
    int32_t active = 0;
    for (int32_t z = 1; z <= set.zones.count; ++z) {
      if (!tree_branch_vector(set, z).used) continue;
      ++active;
      numbers.insert(b.node_table(1, z));
      numbers.insert(b.node_table(2, z));
    }
    EXPECT_EQ(active, branches) << c.name;
    EXPECT_EQ(static_cast<int32_t>(numbers.size()), nodes) << c.name;
    EXPECT_EQ(*numbers.begin(), 1) << c.name;
    EXPECT_EQ(*numbers.rbegin(), nodes) << c.name;
    // One link per branch, every chamber given once: local ones and the reservoirs.
    std::set<int32_t> seen;
    for (int32_t l = 1; l <= b.table.link_count; ++l) {
      EXPECT_TRUE(seen.insert(std::abs(b.table.links(5, l))).second) << c.name << " link " << l;
      for (int32_t e = 1; e <= 2; ++e) EXPECT_GE(b.table.links(e, l), 1) << c.name;
    }
    const int32_t reservoirs = c.points.empty() ? 0 : b.table.given_counters[0] - 1;
    EXPECT_EQ(reservoirs, static_cast<int32_t>(c.points.size())) << c.name;
    EXPECT_EQ(b.table.chamber_counter - 1 + reservoirs, nodes) << c.name;
    EXPECT_EQ(static_cast<int32_t>(b.table.node_x.size()), nodes) << c.name;
  }
}

// Filling a small network: chambers on their ends, pipes and a valve, prisms from volumes.
TEST(NetworkFilling, ChambersLinksAndPrisms) {
  NumberedLayer layer({{{{0, 0}, {3, 4}}, "250", "fonte"},
                       {{{3, 4}, {3, 10}}, "100", "acier"},
                       {{{3, 4}, {9, 4}}, "150", "PEHD"}});
  ASSERT_EQ(layer.count, 4);
  layer.marks(2, 3) = 2;  // a valve at the last end of branch 3
  TREE_LINK_TABLE table;
  layer.link(table, {}, {2}, {1});
  const TREE_ZONES& set = layer.set;
  ASSERT_EQ(table.link_count, 4);
  const int32_t chambers = table.chamber_counter - 1;
  ASSERT_EQ(chambers, 5);

  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(chambers, 0, 3, 0, 0, 1, 0);
  int32_t offset = 0, length = chambers;
  initialise_chambers_from_tree_nodes(set, net, {}, table.links, offset, false, table.chamber_links,
                                      &length);
  EXPECT_EQ(offset, chambers);
  EXPECT_EQ(length, 0);
  // How many links each chamber can take: the branches at its node; the chamber between a
  // branch and its valve two.
  EXPECT_EQ(net.chamber(table.links(2, 1)).link_capacity, 3);  // the junction at (3, 4)
  EXPECT_EQ(net.chamber(table.links(1, 1)).link_capacity, 1);
  EXPECT_EQ(net.chamber(table.links(2, 3)).link_capacity, 2);
  EXPECT_EQ(net.chamber(table.links(2, 3)).position.x, 9.0);
  int32_t pipes = 0, valves = 0;
  const std::vector<std::string> materials{"acier", "fonte", "acier"};
  const std::vector<double> roughness{1e-4, 2e-4, 3e-4};
  ConsoleCapture console;
  create_link_from_table(set, net, table.links, 1, 1, 2, materials, roughness, 0, pipes, valves);
  // A valve without a valve type: the message and nothing made.
  int32_t valve_link = 0;
  for (int32_t l = 1; l <= 4; ++l)
    if (table.links(3, l) == -2 || table.links(4, l) == -2) valve_link = l;
  ASSERT_NE(valve_link, 0);
  create_link_from_table(set, net, table.links, valve_link, 1, 2, materials, roughness, 0, pipes,
                         valves);
  EXPECT_EQ(console.text(), " Problème avec intruction de données de vanne\n");
  EXPECT_EQ(valves, 0);
  create_link_from_table(set, net, table.links, valve_link, 1, 2, materials, roughness, 0, pipes,
                         valves, std::string("vanne_papillon"));
  for (int32_t l = 1; l <= 4; ++l)
    if (l != 1 && l != valve_link)
      create_link_from_table(set, net, table.links, l, 1, 2, materials, roughness, 0, pipes, valves);
  EXPECT_EQ(pipes, 3);
  EXPECT_EQ(valves, 1);
  EXPECT_EQ(net.pipes(1).diameter, 0.25);
  EXPECT_EQ(net.pipes(1).length, 5.0);
  EXPECT_EQ(net.pipes(1).roughness, 2e-4);  // "fonte"
  EXPECT_EQ(net.pipes(1).friction_law, 2);
  EXPECT_EQ(net.pipes(1).discharge(1), 0.01);
  for (int32_t i = 2; i <= 3; ++i) {
    const PIPE& p = net.pipes(i);
    // "acier" listed twice takes its first roughness; "PEHD" none, the first roughness.
    EXPECT_EQ(p.roughness, 1e-4) << i;
    EXPECT_EQ(p.length, 6.0) << i;
  }
  const VALVE& v = net.valves(1);
  EXPECT_EQ(v.length, 0.1);
  EXPECT_EQ(v.fitting_name, "vanne_papillon");
  EXPECT_EQ(v.valve_width, 0.2);
  EXPECT_EQ(v.upstream_point.x, 9.0);
  EXPECT_EQ(v.downstream_point.x, 9.0);
  EXPECT_EQ(v.diameter, 0.15);

  // Volumes 20, 50 and 200 (and two more): heights 2, 5, 5, areas 10, 10, 40.
  Array1<double> volumes;
  volumes.allocate(5);
  for (int32_t i = 1; i <= 5; ++i) volumes(i) = std::vector<double>{20, 50, 200, 100, 100}[i - 1];
  set_chamber_geometry_from_volumes(net, {1, 2, 3, 4, 5}, &volumes, chambers);
  const double heights[3] = {2, 5, 5}, areas[3] = {10, 10, 40};
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(net.chamber(i).roof_height, heights[i - 1]) << i;
    EXPECT_EQ(net.chamber(i).area, areas[i - 1]) << i;
  }
  int32_t n = chambers;
  load_initial_state_of_chambers(net, n, 1.5);
  EXPECT_TRUE(test::close(net.chamber(3).volume(1), 60.0, 1e-12, 0.0));
  EXPECT_EQ(stop_message([&] { set_chamber_geometry_from_volumes(net, {1}, nullptr, 1); }),
            "Problem : no volume detected");
}

// Given chambers (a reservoir point) numbered before the local ones: the local chamber that
// shares its number with the reservoir stands on its own end, and a valve and its branch join
// the chambers at the valve, shifted like every local chamber.
TEST(NetworkFilling, GivenChambersBeforeTheLocalOnes) {
  TREE_ZONES set;
  test::make_tree_layer(set, {{{{0, 0}, {3, 4}}, "250", "fonte"},
                              {{{3, 4}, {3, 10}}, "100", "acier"}});
  test::HELD_POINT_LIST points;
  test::make_point_list(points, {{0, 0}});
  test::TREE_BUILD b;
  std::vector<int32_t> identifiers{1};
  match_points_to_tree_ends(set, points, b.ends, b.end_marks, 1, identifiers, b.branch_count, true);
  b.end_marks(2, 2) = 2;  // a valve at the free end (3, 10)
  number_tree_nodes(set, b.ends, b.node_table, b.first_end, b.node_count);
  build_tree_link_table(set, b.end_marks, b.node_table, b.node_count, b.ends, b.first_end, {1},
                        {2}, {1}, b.table);
  const TREE_LINK_TABLE& t = b.table;
  ASSERT_EQ(t.link_count, 3);
  ASSERT_EQ(t.links(1, 1), 1);  // the reservoir, given chamber 1
  ASSERT_EQ(t.links(2, 1), 1);  // local chamber 1
  const int32_t given = t.given_counters[0] - 1, local = t.chamber_counter - 1;
  ASSERT_EQ(given, 1);
  ASSERT_EQ(local, 3);
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(given + local, 0, 2, 0, 0, 1, 0);
  int32_t count = given;
  initialise_chambers_from_tree_nodes(set, net, {t.given_mark_lists[0], t.given_mark_lists[1]},
                                      t.links, count, false, {});
  int32_t offset = given, length = local;
  initialise_chambers_from_tree_nodes(set, net, {}, t.links, offset, false, t.chamber_links,
                                      &length);
  const XY at[4] = {{0, 0}, {3, 4}, {3, 10}, {3, 10}};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(net.chamber(i).position.x, at[i - 1].first) << i;
    EXPECT_EQ(net.chamber(i).position.y, at[i - 1].second) << i;
  }
  ConsoleCapture console;
  int32_t pipes = 0, valves = 0;
  for (int32_t l = 1; l <= 3; ++l)
    create_link_from_table(set, net, t.links, l, 1, 2, {"fonte"}, {1e-4}, given, pipes, valves,
                           std::string("vanne_papillon"));
  EXPECT_EQ(console.text(), "");
  ASSERT_EQ(pipes, 2);
  ASSERT_EQ(valves, 1);
  const CHAMBER* ends[3][2] = {{net.pipes(1).upstream_chamber, net.pipes(1).downstream_chamber},
                               {net.pipes(2).upstream_chamber, net.pipes(2).downstream_chamber},
                               {net.valves(1).upstream_chamber, net.valves(1).downstream_chamber}};
  const int32_t expected[3][2] = {{1, 2}, {2, 3}, {4, 3}};
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t e = 0; e < 2; ++e) EXPECT_EQ(ends[k][e], &net.chamber(expected[k][e])) << k << e;
  for (int32_t i = 1; i <= 4; ++i)
    EXPECT_LE(net.chamber(i).link_count, net.chamber(i).link_capacity) << i;
}

// A diameter no pipe can have stops with the polyline's zone, the position and the text.
TEST(NetworkFilling, ADiameterThatIsNoPositiveNumberStops) {
  for (const std::string text : {"", "   ", "0", "-250"}) {
    NumberedLayer layer({{{{0, 0}, {3, 4}}, text, "fonte"}});
    TREE_LINK_TABLE table;
    layer.link(table, {}, {}, {});
    ASSERT_EQ(table.link_count, 1);
    NETWORK_BERNOULLI net;
    net.reset_network_lists();
    net.allocate_network_elements(2, 0, 1, 0, 0, 0, 0);
    int32_t offset = 0, length = 2;
    initialise_chambers_from_tree_nodes(layer.set, net, {}, table.links, offset, false,
                                        table.chamber_links, &length);
    int32_t pipes = 0, valves = 0;
    const std::string stopped = stop_message([&] {
      create_link_from_table(layer.set, net, table.links, 1, 1, 2, {"fonte"}, {1e-4}, 0, pipes,
                             valves);
    });
    EXPECT_NE(stopped.find("ERROR in the tree network: the polyline of zone 1 has the diameter \""),
              std::string::npos)
        << "[" << text << "] " << stopped;
    EXPECT_NE(stopped.find("at position 1, not a positive number of millimetres"),
              std::string::npos)
        << "[" << text << "] " << stopped;
    EXPECT_EQ(pipes, 0) << "[" << text << "]";
  }
}

// A polyline of no length gives no pipe: its friction and inertia rows divide by the length.
// The construction stops with the polyline's zone and its length, and builds nothing.
TEST(NetworkFilling, APolylineOfNoLengthStops) {
  NumberedLayer layer({{{{0, 0}, {3, 4}}, "250", "fonte"}, {{{3, 4}, {3, 4}}, "100", "fonte"}});
  TREE_LINK_TABLE table;
  layer.link(table, {}, {}, {});
  ASSERT_EQ(table.link_count, 2);
  const int32_t chambers = table.chamber_counter - 1;
  NETWORK_BERNOULLI net;
  net.reset_network_lists();
  net.allocate_network_elements(chambers, 0, 2, 0, 0, 0, 0);
  int32_t offset = 0, length = chambers;
  initialise_chambers_from_tree_nodes(layer.set, net, {}, table.links, offset, false,
                                      table.chamber_links, &length);
  int32_t pipes = 0, valves = 0;
  std::string stopped;
  for (int32_t l = 1; l <= 2 && stopped.empty(); ++l) {
    stopped = stop_message([&] {
      create_link_from_table(layer.set, net, table.links, l, 1, 2, {"fonte"}, {1e-4}, 0, pipes,
                             valves);
    });
  }
  EXPECT_EQ(stopped, "ERROR in the tree network: the polyline of zone 2 has the length 0, not a "
                     "positive length");
  EXPECT_LE(pipes, 1);
  for (int32_t i = 1; i <= pipes; ++i) EXPECT_EQ(net.pipes(i).length, 5.0);
}

}  // namespace
}  // namespace nolt
