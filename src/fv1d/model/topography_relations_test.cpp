#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv1d/zones/zones_of_influence.hpp"
#include "fv1d/zones/zones_test_support.hpp"

namespace nolt {
namespace {

// The rows of a relation as (depth, area, width).
std::vector<std::array<double, 3>> rows_of(const TABULAR_VALUES& t) {
  std::vector<std::array<double, 3>> out;
  for (int32_t r = 1; r <= t.row_count; ++r) out.push_back({t.values(r, 1), t.values(r, 2), t.values(r, 3)});
  return out;
}

int32_t count_of(const std::string& text, const std::string& line) {
  int32_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The network's zones of influence made of one rectangle (x0, y0)-(x1, y1) for node 1.
void one_rectangle_for_node_1(NETWORK_1D_FV_PW& network, double x0, double y0, double x1,
                              double y1) {
  network.zones_of_influence = std::make_unique<ZONES>();
  auto* zone = new ZONE;
  zone->vectors.add_vector_to_list(test::rectangle_polygon(x0, y0, x1, y1));
  network.zones_of_influence->zones.add_zone_to_list(zone);
  for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->influence_zone_index = 0;
  network.nodes(1)->influence_zone_index = 1;
}

// The two elevation cases: cells of 2 x 2 m (area 4) under a node of length 2; a fourth cell
// holds the null value and a fifth 0.0, outside the polygon.
TEST(TopographyRelations1d, LevelGroupsOfTheSortedCells) {
  struct Case {
    std::vector<float> elevations;  // of the three covered cells, in grid order
    std::vector<std::array<double, 3>> rows;
  };
  const std::vector<Case> cases = {
      // 1.05 lies less than 0.1 above 1.0: one group up to 1.25, which does not count.
      {{1.25f, 1.0f, 1.05f}, {{0, 0, 0}, {0.25, 0.9, 4}}},
      {{1.5f, 1.25f, 1.0f}, {{0, 0, 0}, {0.25, 0.5, 2}, {0.5, 1.5, 4}}},
  };
  const std::filesystem::path folder = test::temp_dir() / "levels";
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    NETWORK_1D_FV_PW network;
    network.impose_model_parameters();
    test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
    // Cells 1 to 3 covered; cell 4 (null) covered too; cell 5 (0.0) outside.
    const std::vector<float> row = {c.elevations[0], c.elevations[1], c.elevations[2], -99999.0f, 0.0f};
    NETWORK_TOPOGRAPHY_1D topography;
    topography.topography_files.allocate(1);
    topography.topography_files(1) = test::write_grid(
        folder, "t.bin", 5, 1, 2.0, 0.0, 0.0, [&](double x, double) { return row[size_t(x / 2.0)]; });
    one_rectangle_for_node_1(network, 0.0, 0.0, 8.0, 2.0);
    network.nodes(1)->length = 2.0;
    ConsoleCapture capture;
    initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
    ASSERT_TRUE(network.nodes(1)->relation);
    const auto rows = rows_of(*network.nodes(1)->relation);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(test::close(rows[r][k], c.rows[r][k], 1e-6, 1e-6)) << r << " " << k;
    }
    EXPECT_EQ(network.nodes(1)->unknowns(1).start_value, 1.0);
    // The other nodes have no polygon: one caution each.
    EXPECT_EQ(count_of(capture.text(), "CAUTION: A tabrel of a node is not assigned"),
              network.node_count - 1);
  }
}

// A null value that is no number leaves out the covered cells that hold it, as a numeric
// null value leaves out its own: the same relation either way.
TEST(TopographyRelations1d, ANullValueThatIsNoNumberLeavesItsCellsOut) {
  const std::filesystem::path folder = test::temp_dir() / "nan_null";
  std::filesystem::create_directories(folder);
  const std::vector<std::array<double, 3>> expected = {{0, 0, 0}, {0.25, 0.5, 2}, {0.5, 1.5, 4}};
  for (const float null : {-99999.0f, std::nanf("")}) {
    NETWORK_1D_FV_PW network;
    network.impose_model_parameters();
    test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
    const std::vector<float> row = {1.5f, null, 1.25f, 1.0f};
    NETWORK_TOPOGRAPHY_1D topography;
    topography.topography_null_value = null;
    topography.topography_files.allocate(1);
    topography.topography_files(1) =
        test::write_grid(folder, "t.bin", 4, 1, 2.0, 0.0, 0.0,
                         [&](double x, double) { return row[size_t(x / 2.0)]; });
    one_rectangle_for_node_1(network, 0.0, 0.0, 8.0, 2.0);
    network.nodes(1)->length = 2.0;
    ConsoleCapture capture;
    initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
    ASSERT_TRUE(network.nodes(1)->relation) << null;
    const auto rows = rows_of(*network.nodes(1)->relation);
    ASSERT_EQ(rows.size(), expected.size()) << null;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(test::close(rows[r][k], expected[r][k], 1e-6, 1e-6)) << null << " " << r;
    }
  }
}

// A covered cell whose elevation is no finite number stops, naming the file, the cell and
// the value, before any relation is built from it.
TEST(TopographyRelations1d, ElevationsThatAreNoNumberStop) {
  const std::filesystem::path folder = test::temp_dir() / "no_number";
  std::filesystem::create_directories(folder);
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {std::nanf(""), "NaN"},
      {HUGE_VALF, "Infinity"},
      {-HUGE_VALF, "-Infinity"},
  };
  for (const auto& c : cases) {
    NETWORK_1D_FV_PW network;
    network.impose_model_parameters();
    test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
    const std::vector<float> row = {1.0f, c.value, 1.5f, -99999.0f};
    NETWORK_TOPOGRAPHY_1D topography;
    topography.topography_files.allocate(1);
    topography.topography_files(1) = test::write_grid(
        folder, "t.bin", 4, 1, 2.0, 0.0, 0.0, [&](double x, double) { return row[size_t(x / 2.0)]; });
    one_rectangle_for_node_1(network, 0.0, 0.0, 8.0, 2.0);
    ConsoleCapture capture;
    std::string message;
    try {
      initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(message, "Error reading " + topography.topography_files(1) +
                           ": the elevation of cell (2, 1) under the zone of influence 1 is " +
                           c.text + ", no level of the bed");
    EXPECT_FALSE(network.nodes(1)->relation) << c.text;
  }
}

TEST(TopographyRelations1d, FirstVertexOutsideAGridTakesNoneOfItsCells) {
  const std::filesystem::path folder = test::temp_dir() / "outside";
  std::filesystem::create_directories(folder);
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
  NETWORK_TOPOGRAPHY_1D topography;
  topography.topography_files.allocate(2);
  // The first grid lies under the polygon but not under its first vertex (-1, 0); the second
  // holds the vertex.
  topography.topography_files(1) =
      test::write_grid(folder, "a.bin", 4, 2, 1.0, 0.0, 0.0, [](double, double) { return 5.0; });
  topography.topography_files(2) =
      test::write_grid(folder, "b.bin", 2, 2, 1.0, -2.0, 0.0, [](double, double) { return 3.0; });
  one_rectangle_for_node_1(network, -1.0, 0.0, 3.0, 2.0);
  ConsoleCapture capture;
  initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
  ASSERT_TRUE(network.nodes(1)->relation);
  EXPECT_EQ(network.nodes(1)->unknowns(1).start_value, 3.0);
  // Two cells of 3.0 (1 m² each) at one level: the first row, then the lower cell's plan
  // area at depth 0.
  const auto rows = rows_of(*network.nodes(1)->relation);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], 0.0);
  EXPECT_EQ(rows[1][1], 0.0);
  EXPECT_TRUE(test::close(rows[1][2], 1.0 / network.nodes(1)->length, 1e-12, 1e-9));
}

// An outline that covers no cell (here one left open) gives its node nothing, whatever the
// polygon before it covered.
TEST(TopographyRelations1d, AnOpenOutlineTakesNoCellsOfThePolygonBefore) {
  const std::filesystem::path folder = test::temp_dir() / "open_outline";
  std::filesystem::create_directories(folder);
  NETWORK_1D_FV_PW network;
  network.impose_model_parameters();
  test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
  NETWORK_TOPOGRAPHY_1D topography;
  topography.topography_files.allocate(1);
  topography.topography_files(1) = test::write_grid(folder, "t.bin", 4, 2, 1.0, 0.0, 0.0,
                                                    [](double x, double) { return 1.0 + x; });
  network.zones_of_influence = std::make_unique<ZONES>();
  auto* zone = new ZONE;
  zone->vectors.add_vector_to_list(test::rectangle_polygon(0.0, 0.0, 4.0, 2.0));
  auto* open = new VECTOR;
  for (const std::array<double, 2>& v : {std::array<double, 2>{0.5, 0.5}, {3.5, 0.5}, {3.5, 1.5}})
    open->add_point_to_vector(v[0], v[1]);
  zone->vectors.add_vector_to_list(open);
  network.zones_of_influence->zones.add_zone_to_list(zone);
  for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->influence_zone_index = 0;
  network.nodes(1)->influence_zone_index = 1;
  network.nodes(2)->influence_zone_index = 2;
  ConsoleCapture capture;
  initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
  ASSERT_TRUE(network.nodes(1)->relation);
  EXPECT_FALSE(network.nodes(2)->relation);
  EXPECT_EQ(count_of(capture.text(), "CAUTION: A tabrel of a node is not assigned"),
            network.node_count - 1);
}

// The cells a polygon covers in two separate groups are all used, with a message; groups
// that touch at a corner are one (8 neighbours).
TEST(TopographyRelations1d, GroupsOfCoveredCells) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> ring;
    bool message;
    int32_t cells;
  };
  const std::vector<Case> cases = {
      // Two 2 x 2 squares joined by a corridor of no width along y = 1.
      {"apart",
       {{0, 0}, {2, 0}, {2, 1}, {6, 1}, {6, 0}, {8, 0}, {8, 2}, {6, 2}, {6, 1}, {2, 1}, {2, 2}, {0, 2}},
       true, 8},
      // Two squares meeting at the corner (2, 2).
      {"corner", {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}, false, 8},
  };
  const std::filesystem::path folder = test::temp_dir() / "groups";
  std::filesystem::create_directories(folder);
  NETWORK_TOPOGRAPHY_1D topography;
  topography.topography_files.allocate(1);
  // Every cell at its own elevation, at least 1 m from any other: one level group per cell.
  topography.topography_files(1) = test::write_grid(
      folder, "g.bin", 10, 6, 1.0, 0.0, 0.0, [](double x, double y) { return x + 10.0 * y; });
  for (const Case& c : cases) {
    NETWORK_1D_FV_PW network;
    network.impose_model_parameters();
    test::mesh_river(network, {{{100, 0, 2}, {110, 0, 1}, {120, 0, 0}}}, 5.0);
    network.zones_of_influence = std::make_unique<ZONES>();
    auto* zone = new ZONE;
    auto* p = new VECTOR;
    for (const auto& v : c.ring) p->add_point_to_vector(v[0], v[1]);
    p->close_vector();
    zone->vectors.add_vector_to_list(p);
    network.zones_of_influence->zones.add_zone_to_list(zone);
    for (int32_t i = 1; i <= network.node_count; ++i) network.nodes(i)->influence_zone_index = 0;
    network.nodes(1)->influence_zone_index = 1;
    ConsoleCapture capture;
    initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
    EXPECT_EQ(capture.text().find(" Attention: plusieurs patch dans "
                                  "interpolate_tabrel_from_topo_array_1D_FV_pw\n") != std::string::npos,
              c.message)
        << c.name;
    ASSERT_TRUE(network.nodes(1)->relation) << c.name;
    // Every cell its own group above the first row, the last cell never counted.
    EXPECT_EQ(network.nodes(1)->relation->row_count, c.cells) << c.name;
  }
}

// Around a confluence, the end nodes of the reaches at the junction have no polygon: each
// takes its upstream or downstream neighbour's bed level and a copy of its relation.
class ConfluenceRelations : public ::testing::Test {
 protected:
  void SetUp() override {
    network.impose_model_parameters();
    test::mesh_river(network,
                     {{{0, 30, 5}, {10, 20, 4}, {20, 10, 3}, {30, 0, 2}},
                      {{60, 30, 5}, {50, 20, 4}, {40, 10, 3}, {30, 0, 2}},
                      {{30, 0, 2}, {30, -10, 1.5}, {30, -20, 1}, {30, -30, 0.5}}},
                     4.0);
    network.merge_crossing_influence_lines_1d();
    network.build_zones_of_influence_1d();
    folder = test::temp_dir() / "confluence";
    std::filesystem::create_directories(folder);
    topography.topography_files.allocate(1);
    // A plane sloping down to the south, 0.5 m cells.
    topography.topography_files(1) = test::write_grid(
        folder, "plane.bin", 160, 160, 0.5, -10.0, -40.0, [](double, double y) { return 10.0 + 0.05 * y; });
  }
  // The nodes touching the junction.
  std::vector<NODE_1D_FV*> junction_nodes() {
    std::vector<NODE_1D_FV*> out;
    const TREE_NODE& point = network.skeleton.get_tree_of_vector(network.junctions(1)->junction_index);
    for (int32_t e = 1; e <= point.nb_ends; ++e)
      out.push_back(network.nodes(network.skeleton.get_branch_of_node(point.ends(e))->position).get());
    return out;
  }

  NETWORK_1D_FV_PW network;
  std::filesystem::path folder;
  NETWORK_TOPOGRAPHY_1D topography;
};

TEST_F(ConfluenceRelations, JunctionNodeCopiesItsNeighbour) {
  ASSERT_EQ(network.nb_junctions, 1);
  const std::vector<NODE_1D_FV*> at_junction = junction_nodes();
  ASSERT_EQ(at_junction.size(), 3u);
  for (NODE_1D_FV* n : at_junction) EXPECT_LE(n->influence_zone_index, 0);
  ConsoleCapture capture;
  initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
  EXPECT_EQ(capture.text().find("CAUTION"), std::string::npos) << capture.text();
  for (NODE_1D_FV* n : at_junction) {
    ASSERT_TRUE(n->relation);
    // Its one neighbour: across the border that is not the junction's.
    NODE_1D_FV* neighbour = nullptr;
    for (BORDER_FV_1D* b : {n->first_border, n->second_border}) {
      NODE_1D_FV* o = b->first_node == n ? b->second_node : b->first_node;
      if (o != nullptr && o != n) neighbour = o;
    }
    ASSERT_NE(neighbour, nullptr);
    EXPECT_EQ(n->unknowns(1).start_value, neighbour->unknowns(1).start_value);
    EXPECT_EQ(rows_of(*n->relation), rows_of(*neighbour->relation));
    EXPECT_NE(n->relation.get(), neighbour->relation.get());
  }
}

TEST_F(ConfluenceRelations, CautionsOfJunctionNodesAndNodesLeftWithout) {
  // Without any grid no node has a relation: each junction node cautions that it has no
  // neighbour to copy, and every node that it is left without.
  {
    NETWORK_TOPOGRAPHY_1D none;
    ConsoleCapture capture;
    initialise_unk_topo_and_tabrel_from_topo_array(network, none);
    const std::string text = capture.text();
    EXPECT_EQ(count_of(text,
                       " CAUTION: deux jonctions successives, ce qui ne permet pas de transfert de "
                       "relation tabul\xC3\xA9" "e => discretise plus\n"),
              3);
    EXPECT_EQ(count_of(text, " CAUTION: A tabrel of a node is not assigned in "
                             "initialise_unk_topo_and_tabrel_from_topo_array\n"),
              network.node_count);
  }
  // A junction node given a polygon of its own keeps its relation, with the caution, and takes
  // the neighbour's bed level. A second run starts afresh.
  NODE_1D_FV* j = junction_nodes()[0];
  ZONE& zone = network.zones_of_influence->zones.zone(1);
  zone.vectors.add_vector_to_list(test::rectangle_polygon(-5, -35, -4, -34));
  j->influence_zone_index = zone.vectors.count;
  ConsoleCapture capture;
  initialise_unk_topo_and_tabrel_from_topo_array(network, topography);
  const std::string text = capture.text();
  EXPECT_EQ(count_of(text, " CAUTION: un noeud jonction a sa relation tabulee deja construite dans "
                           "initialise_unk_topo_and_tabrel_from_topo_array\n"),
            1);
  EXPECT_EQ(text.find("not assigned"), std::string::npos);
  ASSERT_TRUE(j->relation);
  // Its own cells, at 10 + 0.05 y between y = -35 and -34: a bed near 8.25, replaced.
  EXPECT_NE(j->unknowns(1).start_value, static_cast<double>(static_cast<float>(8.2625)));
  EXPECT_GT(j->unknowns(1).start_value, 9.0);
}

}  // namespace
}  // namespace nolt
