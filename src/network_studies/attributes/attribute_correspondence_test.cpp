// Points placed on and near the chambers and pipes of the two-reservoir fixture network
// (chambers R2 (400, 0), R1 (0, 0), J2 (300, 0), J1 (100, 0), J3 (200, 100) in this order;
// pipes B J1-J2, D J3-J2, E J2-R2, A R1-J1, C J1-J3, imported without route vertices), tied to
// its chambers, and the node correspondence read back.
#include "network_studies/attributes/attribute_correspondence.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/attributes/attribute_transfer.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;
const std::string folder = "DischEucl_Option_Steady";  // network type 6

struct POINT {
  double x, y, z;
  std::string client;
};

// A PointZ shapefile of the points with the column "CLIENT".
void write_points(const std::string& base, const std::vector<POINT>& points) {
  std::vector<std::unique_ptr<VERTEX_WITH_VALUES>> owned;
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  list.init_vertex_with_values_list();
  for (const POINT& p : points) {
    auto* vertex = new VERTEX();
    vertex->set_vertex(p.x, p.y, p.z);
    auto point = std::make_unique<VERTEX_WITH_VALUES>();
    point->init_vertex_with_values(vertex, true, true);
    point->values(1).add_parameter(p.client, "CLIENT", std::nullopt, true, 'C');
    list.add_vertex_with_values_to_list(point.get());
    owned.push_back(std::move(point));
  }
  export_vertices_with_values_to_shapefile_z(list, base);
}

const VERTEX& position(const NETWORK_BERNOULLI& network, const std::string& name) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    if (network.chamber_slots(k)->name == name) return network.chamber_slots(k)->position;
  }
  throw std::runtime_error("no chamber " + name);
}

class AttributeCorrespondence : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", folder,
             fs::copy_options::recursive);
    ConsoleCapture console;
    std::string directory = folder;
    import_pipe_network(network, directory);
  }
  POINT at(const std::string& name, double dx, double dy, const std::string& client) {
    const VERTEX& p = position(network, name);
    return {p.x + dx, p.y + dy, p.z, client};
  }
  NETWORK_BERNOULLI network;
};

TEST_F(AttributeCorrespondence, PointsTieToTheNearestChamberOfTheirCell) {
  const VERTEX& r1 = position(network, "R1");
  const VERTEX& j1 = position(network, "J1");
  const VERTEX& j2 = position(network, "J2");
  const VERTEX& r2 = position(network, "R2");
  write_points("points", {at("J1", 0, 0, "C1"),
                          // 2.2 from the midpoint of pipe A: its first end chamber.
                          {(r1.x + j1.x) / 2 + 2, 1, (r1.z + j1.z) / 2, "C2"},
                          // 2 from the midpoint of pipe E: J2.
                          {(j2.x + r2.x) / 2 + 2, 0, (j2.z + r2.z) / 2, "C3"},
                          // Exactly the maximum distance from J2: not tied.
                          at("J2", 0, 10, "C4"),
                          at("J1", 1, 0, "C5")});
  {
    ConsoleCapture console;
    find_attribute_correspondence(6, "points", 300.0, 10.0, "X", "CLIENT");
  }
  EXPECT_EQ(test::read_file(folder + "Attr_Correspondance.txt"), " J1\n R1\n J2\n -1\n J1\n");
  EXPECT_EQ(test::read_file(folder + "Node_Correspondance.txt"),
            " J1,C1\n R1,C2\n J2,C3\n J1,C5\n");

  // The node correspondence reads back: chambers 1, 2, 3 always, 4 (J1) too; the last line of
  // J1 wins.
  DYNAMIC_LIST_OF_INTEGER chambers;
  Array1<std::string> names;
  read_node_correspondence(network, chambers, names, folder);
  EXPECT_EQ(std::vector<int32_t>(chambers.values.begin(), chambers.values.begin() + chambers.count),
            (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
            (std::vector<std::string>{"X", "C2", "C3", "C5", "X"}));

  // The status, distances and network points of each attribute point.
  Array1<VERTEX> network_points, attribute_points;
  Array1<int32_t> numbers, status, tied;
  Array1<double> distances;
  Array1<std::string> values;
  QUADTREE quadtree;
  build_network_point_set(network, network_points, numbers);
  ASSERT_EQ(network_points.size(), 5 + 5);  // five chambers, five midpoints
  ConsoleCapture console;
  match_points_to_network(network_points, attribute_points, "points", 300.0, "NONE", 10.0, status,
                          values, distances, tied, quadtree);
  EXPECT_EQ(std::vector<int32_t>(status.begin(), status.end()),
            (std::vector<int32_t>{2, 1, 1, 0, 1}));
  EXPECT_EQ(distances(1), 0.0);
  EXPECT_TRUE(test::close(distances(2), std::sqrt(5.0), 1e-12, 0.0));
  EXPECT_EQ(distances(3), 2.0);
  EXPECT_EQ(distances(4), 100000.0);
  EXPECT_EQ(tied(4), -1);
  EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()),
            std::vector<std::string>(5, "X"));  // no column "NONE"
}

// Interior route vertices carry the nearer end chamber, the second one on a tie.
TEST_F(AttributeCorrespondence, InteriorVerticesTakeTheNearerEndChamber) {
  PIPE& b = network.pipes(1);  // J1 (chamber 4) to J2 (chamber 3)
  ASSERT_EQ(b.name, "B");
  VERTEX route[4];
  const double xs[] = {100, 150, 200, 300};
  b.route_vertices.init_vertex_list(1);
  for (int i = 0; i < 4; ++i) {
    route[i].set_vertex(xs[i], 0.0, 5.0);
    b.route_vertices.add_vertex_to_list(route[i]);
  }
  Array1<VERTEX> points;
  Array1<int32_t> numbers;
  build_network_point_set(network, points, numbers);
  ASSERT_EQ(points.size(), 5 + 2 + 4);
  EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.end()),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 4, 3, 5, 3, 2, 4}));
  EXPECT_EQ(points(6).x, 150.0);
  EXPECT_EQ(points(7).x, 200.0);
  b.route_vertices.init_vertex_list(1);
}

TEST_F(AttributeCorrespondence, StudyEntryReadsItsKeys) {
  write_points("meters", {at("J3", 0.5, 0, "M1")});
  struct CASE {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string nodes;  // the node correspondence written, "" for none
  };
  const CASE cases[] = {
      // No attribute file: nothing is imported or written.
      {{{"Type of network", "6"}, {"Exit file", "X"}}, ""},
      // "X" followed by blanks is still no file.
      {{{"Type of network", "6"}, {"Attribute file", "X   "}}, ""},
      // The defaults: 100 and 300, no attribute carried.
      {{{"Type of network", "6"}, {"Attribute file", "meters"}, {"Exit file", "X"}}, " J3,X\n"},
      {{{"Type of network", "6"},
        {"Attribute file", "meters"},
        {"Exit file", "X"},
        {"Special parameter", "CLIENT"},
        {"Maximum distance between elem in network and attribute", "0.4"}},
       ""},
  };
  for (const CASE& c : cases) {
    fs::remove(folder + "Node_Correspondance.txt");
    DYNAMIC_LIST_OF_GROUP p = test::general_group(c.keys);
    ConsoleCapture console;
    read_attribute_transfer_study(p);
    if (c.nodes.empty() && c.keys.size() == 2) {
      EXPECT_FALSE(fs::exists(folder + "Node_Correspondance.txt"));
    } else {
      EXPECT_EQ(test::read_file(folder + "Node_Correspondance.txt"), c.nodes);
    }
  }
  // A file without points gives two empty tables.
  write_points("none", {});
  {
    DYNAMIC_LIST_OF_GROUP p = test::general_group(
        {{"Type of network", "6"}, {"Attribute file", "none"}, {"Exit file", "X"}});
    ConsoleCapture console;
    read_attribute_transfer_study(p);
  }
  EXPECT_EQ(test::read_file(folder + "Attr_Correspondance.txt"), "");
  EXPECT_EQ(test::read_file(folder + "Node_Correspondance.txt"), "");

  // An exit file in a missing folder stops; in an existing one it takes the attribute table.
  fs::create_directories("out");
  DYNAMIC_LIST_OF_GROUP p = test::general_group(
      {{"Type of network", "6"}, {"Attribute file", "meters"}, {"Exit file", "out/attr.txt"}});
  {
    ConsoleCapture console;
    read_attribute_transfer_study(p);
  }
  EXPECT_EQ(test::read_file("out/attr.txt"), " J3\n");
  DYNAMIC_LIST_OF_GROUP bad = test::general_group(
      {{"Type of network", "6"}, {"Attribute file", "meters"}, {"Exit file", "none/attr.txt"}});
  ConsoleCapture console;
  EXPECT_THROW(read_attribute_transfer_study(bad), ProcessStop);
  DYNAMIC_LIST_OF_GROUP no_exit =
      test::general_group({{"Type of network", "6"}, {"Attribute file", "meters"}});
  EXPECT_THROW(read_attribute_transfer_study(no_exit), ProcessStop);
  // The "X" that means no file is case-sensitive: "x" names a file, here one that is missing.
  DYNAMIC_LIST_OF_GROUP lower = test::general_group(
      {{"Type of network", "6"}, {"Attribute file", "x"}, {"Exit file", "X"}});
  EXPECT_THROW(read_attribute_transfer_study(lower), ProcessStop);
  // A cut distance of no length stops naming its key before the network is imported.
  for (const char* cut : {"0", "-5", "nan"}) {
    DYNAMIC_LIST_OF_GROUP p =
        test::general_group({{"Type of network", "6"},
                             {"Attribute file", "meters"},
                             {"Exit file", "X"},
                             {"Definition of the distance for the cut of the domain", cut}});
    try {
      read_attribute_transfer_study(p);
      ADD_FAILURE() << "no stop for " << cut;
    } catch (const ProcessStop& e) {
      EXPECT_EQ(e.message().rfind("The attribute-transfer study's key \"Definition of the "
                                  "distance for the cut of the domain\" of group \"General\" "
                                  "must be a length above 0: ",
                                  0),
                0u)
          << e.message();
    }
  }
}

// The stops of the study entry name the study file its keys were read from.
TEST_F(AttributeCorrespondence, StudyEntryStopsNameTheStudyFile) {
  write_points("meters", {at("J3", 0.5, 0, "M1")});
  const struct {
    std::string lines, message;
  } cases[] = {
      {"Attribute file\tmeters\nExit file\tX\n",
       "needs the key \"Type of network\" of group \"General\" (study file transfer.param)"},
      {"Type of network\t6\nAttribute file\tmeters\n",
       "needs the key \"Exit file\" of group \"General\" (study file transfer.param)"},
      // A code of no network folder: the lowest 32-bit code is one, not an absent key.
      {"Type of network\t-2147483648\nAttribute file\tmeters\nExit file\tX\n",
       "The network type -2147483648 has no network folder (key \"Type of network\" of group "
       "\"General\", study file transfer.param)"},
      {"Type of network\t4\nAttribute file\tmeters\nExit file\tX\n",
       "The network type 4 has no network folder (key \"Type of network\" of group "
       "\"General\", study file transfer.param)"},
      {"Type of network\t6\nAttribute file\tmeters\nExit file\tX\n"
       "Definition of the distance for the cut of the domain\t-5\n",
       "must be a length above 0: " + list_directed_double(-5.0) +
           " (study file transfer.param)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    test::write_file("transfer.param", "General :\n" + c.lines);
    DYNAMIC_LIST_OF_GROUP p;
    p.init_parameter_groups();
    p.read_parameters_from_file("transfer.param");
    ConsoleCapture console;
    try {
      read_attribute_transfer_study(p);
      ADD_FAILURE() << "no stop";
    } catch (const ProcessStop& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.message();
    }
  }
}

}  // namespace
}  // namespace nolt
