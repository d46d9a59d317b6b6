// The other tool's files imported into a network and the nodes written back as PointZ
// shapefiles, each export read back by ogrinfo.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "core/console/console.hpp"
#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "network_studies/client_shapefiles/model_shapefiles.hpp"
#include "network_studies/client_shapefiles/node_client_counts.hpp"
#include "network_studies/client_shapefiles/node_results.hpp"
#include "test_support.hpp"
#include "vectors/shapefiles/shapefile_test_support.hpp"

namespace nolt {
namespace {

using test::feature;
using test::point_geometry;

// One feature as ogrinfo -al lists it: its fields by name (the text after "= ") and its
// point.
struct OGR_FEATURE {
  std::map<std::string, std::string> fields;
  std::string geometry;
};

// The features of the one layer of a file, in order, and the layer's geometry type.
std::vector<OGR_FEATURE> ogr_features(const std::string& file, std::string* geometry_type) {
  std::string out;
  EXPECT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "./" + file}, out), 0) << file;
  std::vector<OGR_FEATURE> features;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Geometry: ", 0) == 0 && geometry_type) *geometry_type = line.substr(10);
    if (line.rfind("OGRFeature(", 0) == 0) {
      features.emplace_back();
      continue;
    }
    if (features.empty()) continue;
    const size_t at = line.find(") = ");
    if (line.rfind("  ", 0) == 0 && at != std::string::npos &&
        line.find(" (") != std::string::npos) {
      const std::string name = line.substr(2, line.find(" (") - 2);
      features.back().fields[name] = line.substr(at + 4);
    } else if (line.rfind("  POINT", 0) == 0) {
      features.back().geometry = line.substr(2);
    }
  }
  return features;
}

// A PointZ record as GDAL reads it: with its measure, which the writer leaves 0.
std::string point_z(double x, double y, double z) {
  std::ostringstream out;
  out << "POINT ZM (" << x << " " << y << " " << z << " 0)";
  return out.str();
}

const std::string four = "4.0000000000000000E+00";
const std::string two = "2.0000000000000000E+00";
const std::string zero = "0.0000000000000000E+00";

class ClientShapefileImportOgrinfo : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_OGR2OGR();
    if (!program_available("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    test::build_located_network(
        net, {{"R1", 0, 0, 50}, {"R2", 2000, 0, 60}}, {{"C1", 500, 500, 10}},
        {{"J1", 100, 0, 3}, {"J2", 200, 0, 4}, {"J3", 300, 0, 5.5}, {"J4", 400, 0, 6}},
        {{1, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 2, "PVC", 0.001}});
    std::vector<std::string> meters;
    for (int k = 0; k < 4; ++k) {
      meters.push_back(
          feature(point_geometry(101, k), "\"Name_Gr\":\"Residential buildings\",\"Surface\":120"));
    }
    meters.push_back(feature(point_geometry(199, 1), "\"Name_Gr\":\"Shop\",\"Surface\":10"));
    meters.push_back(feature(point_geometry(201, 1), "\"Name_Gr\":\"School\",\"Surface\":10"));
    meters.push_back(feature(point_geometry(205, 1), "\"Name_Gr\":\"Water tank\",\"Surface\":1"));
    meters.push_back(feature(point_geometry(400, 3), "\"Name_Gr\":\"Office\",\"Surface\":1"));
    ASSERT_TRUE(test::write_other_tool_shapefile("meters", test::feature_collection(meters)));
    std::vector<std::string> pipes;
    const auto line = [](double x0, double x1) {
      std::ostringstream out;
      out << "{\"type\":\"LineString\",\"coordinates\":[[" << x0 << ",0],[" << x1 << ",0]]}";
      return out.str();
    };
    pipes.push_back(feature(line(0, 100), "\"MATERIAL\":\"GGG\""));
    pipes.push_back(feature(line(300, 200), "\"MATERIAL\":\"AZ\""));
    ASSERT_TRUE(test::write_other_tool_shapefile("pipes", test::feature_collection(pipes)));
  }
  NETWORK_BERNOULLI net;
};

TEST_F(ClientShapefileImportOgrinfo, ImportCompletesTheNetworkAndExportsTheJunctions) {
  import_model_shapefiles(net, "pipes", "meters", true, std::nullopt, true);
  EXPECT_EQ(net.pipes(1).material, "GGG");
  EXPECT_EQ(net.pipes(3).material, "AZ");
  EXPECT_EQ(net.pipes(2).material, "GG");
  EXPECT_EQ(net.pipes(5).roughness, 0.000015);
  std::string type;
  const auto features = ogr_features("Nodes_with_DemandInd_Results.shp", &type);
  EXPECT_EQ(type, "3D Measured Point");
  ASSERT_EQ(features.size(), 4u);
  // J1: four residential meters of one class; J2: "Other" twice (the water tank dropped); J3
  // none; J4 one "Other".
  const std::vector<std::string> clients{four, two, zero, "1.0000000000000000E+00"};
  for (size_t k = 0; k < 4; ++k) {
    const CHAMBER& c = net.chamber(4 + int32_t(k));
    EXPECT_EQ(features[k].fields.size(), 1u);
    EXPECT_EQ(features[k].fields.at("AsgRsrv"), clients[k]) << c.name;
    EXPECT_EQ(features[k].geometry, point_z(c.position.x, c.position.y, c.position.z)) << c.name;
  }
  EXPECT_EQ(net.chamber(4).exchange_names(1), "Residential buildings_3");
  EXPECT_EQ(net.chamber(5).exchange_names(1), "Other");
}

TEST_F(ClientShapefileImportOgrinfo, DefaultsReadThePipeFileOfTheConfiguredFolderOnly) {
  std::filesystem::create_directories("model");
  for (const char* e : {".shp", ".shx", ".dbf"}) {
    std::filesystem::copy_file(std::string("pipes") + e,
                               std::string("model/BrindelModel_PIPE") + e);
  }
  BRINDEL_NETWORK_CONFIGURATION configuration;
  configuration.model_pipe_folder = "model/";
  EXPECT_EQ(default_model_pipe_file(net, configuration), "model/BrindelModel_PIPE");
  net.directory = "elsewhere/";
  EXPECT_EQ(default_model_pipe_file(net, {}), "elsewhere/BrindelModel_PIPE");
  import_model_shapefiles(net, std::nullopt, std::nullopt, false, false, std::nullopt,
                          configuration);
  EXPECT_EQ(net.pipes(1).material, "GGG");
  EXPECT_EQ(net.pipes(2).material, "GG");
  EXPECT_EQ(net.pipes(1).roughness, 0.001) << "roughness left as it was";
  EXPECT_FALSE(std::filesystem::exists("Nodes_with_DemandInd_Results.shp"));
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    EXPECT_EQ(net.chamber(k).exchange_factor.size(), 0) << "no meter read";
  }
}

TEST_F(ClientShapefileImportOgrinfo, MetersWithoutAttributesCountOnTheFirstCoefficient) {
  import_model_shapefiles(net, "pipes", "meters", true);
  const auto features = ogr_features("Nodes_with_DemandInd_Results.shp", nullptr);
  ASSERT_EQ(features.size(), 4u);
  EXPECT_EQ(features[0].fields.at("AsgRsrv"), four);
  EXPECT_EQ(features[1].fields.at("AsgRsrv"), "3.0000000000000000E+00") << "the water tank too";
}

TEST_F(ClientShapefileImportOgrinfo, ReservoirsAndJunctionsWithComparisonClasses) {
  import_model_shapefiles(net, "pipes", "meters", false, std::nullopt, true);
  std::filesystem::create_directories("cmp");
  // Rows: C1 (not written), J1 to J4, then one line too many.
  test::write_file("cmp/Compare_Results_1.txt",
                   "name,value\nC1,0.5\nJ1,-0.5\r\nJ2,,0\nJ3,0.00005\nJ4,0.0001\nX,7\n");
  test::write_file("cmp/Compare_Results_2.txt", "header only\n");
  BRINDEL_NETWORK_CONFIGURATION configuration;
  configuration.comparison_folder = "cmp";
  {
    ConsoleCapture console;
    export_node_results(net, 1, "Res", 2, configuration);
    export_node_results(net, 2, "Cmp", 2, configuration);
    const std::string text = console.text();
    const size_t first = text.find("WARNING");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("WARNING", text.find("WARNING", first + 1) + 1), std::string::npos)
        << "one WARNING per export: " << text;
  }
  const auto reservoirs = ogr_features("ResInd_Results.shp", nullptr);
  ASSERT_EQ(reservoirs.size(), 2u);
  EXPECT_EQ(reservoirs[0].fields, (std::map<std::string, std::string>{{"AsgRsrv", "1"}}));
  EXPECT_EQ(reservoirs[1].fields, (std::map<std::string, std::string>{{"AsgRsrv", "2"}}));
  EXPECT_EQ(reservoirs[1].geometry, point_z(2000, 0, 60));
  const auto junctions = ogr_features("CmpInd_Results.shp", nullptr);
  ASSERT_EQ(junctions.size(), 4u);
  const std::vector<std::string> classes{"3", "1", "1", "2"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(junctions[k].fields.at("GrNa_1"), classes[k]) << "J" << k + 1;
    const std::string blank = junctions[k].fields.at("GrNa_2");
    EXPECT_TRUE(blank == "" || blank == "(null)") << blank;
    EXPECT_EQ(junctions[k].geometry,
              point_z(100.0 * double(k + 1), 0, net.chamber(4 + int32_t(k)).position.z));
  }
  EXPECT_EQ(junctions[0].fields.at("AsgRsrv"), four);
}

TEST_F(ClientShapefileImportOgrinfo, RefusedKindsAndMissingComparisonFiles) {
  const std::string kind = test::stop_message([&] { export_node_results(net, 3, "Bad"); });
  EXPECT_NE(kind.find("node kind 3"), std::string::npos) << kind;
  EXPECT_FALSE(std::filesystem::exists("BadInd_Results.shp"));
  const std::string missing = test::stop_message([&] { export_node_results(net, 2, "Bad", 1); });
  EXPECT_NE(missing.find("Compare_Results_1.txt"), std::string::npos) << missing;
  EXPECT_FALSE(std::filesystem::exists("BadInd_Results.shp"));
}

TEST(ClientShapefileImportOgrinfoClasses, ComparisonClassBounds) {
  const std::vector<std::pair<double, std::string>> cases = {
      {-0.5, "3"}, {-1e-12, "3"}, {0.0, "1"}, {0.00005, "1"}, {0.0001, "2"}, {3.0, "2"}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(comparison_class(value), expected) << value;
}

// A comparison line whose value field is blank or NaN holds no value: its cell gets no class,
// while a negative value next to it still gives "3".
TEST(ClientShapefileImportOgrinfoClasses, BlankOrNaNValuesGiveNoClass) {
  test::write_file("Compare_Results_1.txt",
                   "name,value\nJ1, ,1\nJ2,NaN\nJ3,  \nJ4,-0.5\nJ5,nan,2\n");
  Array2<std::string> table(5, 1);
  table.fill("-");
  read_comparison_file("Compare_Results_1.txt", 1, table);
  const std::vector<std::string> expected{"-", "-", "-", "3", "-"};
  for (int32_t r = 1; r <= 5; ++r) EXPECT_EQ(table(r, 1), expected[size_t(r - 1)]) << "J" << r;
}

TEST_F(ClientShapefileImportOgrinfo, ClientCountsOnTheOtherToolsNodePoints) {
  import_model_shapefiles(net, "pipes", "meters", false, std::nullopt, true);
  net.chamber(7).exchange_factor(1) = 12.0;
  std::vector<std::string> nodes;
  const auto node = [&](double x, double y, int id) {
    nodes.push_back(feature(point_geometry(x, y), "\"ID\":" + std::to_string(id) + ",\"Z\":1.5"));
  };
  node(100.5, 0, 1);   // 0.5 from J1
  node(200, 0.99, 2);  // J2
  node(0, 0, 3);       // on reservoir R1 only
  node(301, 0, 4);     // 1.0 from J3
  node(400, 0, 5);     // J4, twelve clients
  ASSERT_TRUE(test::write_other_tool_shapefile("nodes", test::feature_collection(nodes)));
  export_node_client_counts(net, "nodes");
  const auto features = ogr_features("nodes_export.shp", nullptr);
  ASSERT_EQ(features.size(), 5u);
  const std::vector<std::string> counts{"0" + four, "0" + two, "0", "0", "1.2000000000000000E+01"};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(features[k].fields.size(), 3u);
    EXPECT_EQ(features[k].fields.at("Nb_Clients"), counts[k]) << "point " << k + 1;
    EXPECT_EQ(features[k].fields.at("ID"), std::to_string(k + 1));
  }
  // The input's columns first, in their order, then the count.
  std::string out;
  ASSERT_EQ(run_command_capture("ogrinfo", {"-ro", "-al", "-so", "./nodes_export.shp"}, out), 0);
  const size_t id = out.find("ID: "), z = out.find("Z: "), clients = out.find("Nb_Clients: ");
  ASSERT_NE(clients, std::string::npos) << out;
  EXPECT_LT(id, z);
  EXPECT_LT(z, clients);
}

}  // namespace
}  // namespace nolt
