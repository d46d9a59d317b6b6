// Pipe materials and roughness from the other tool's polyline shapefile.

#include "network_studies/client_shapefiles/pipe_materials.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "network_studies/client_shapefiles/client_shapefiles_fixture.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

using test::PIPE_BETWEEN;

std::string line_geometry(std::vector<std::pair<double, double>> points) {
  std::ostringstream out;
  out.precision(17);
  out << "{\"type\":\"LineString\",\"coordinates\":[";
  for (size_t k = 0; k < points.size(); ++k) {
    out << (k ? "," : "") << "[" << points[k].first << "," << points[k].second << "]";
  }
  out << "]}";
  return out.str();
}

struct POLYLINE {
  std::vector<std::pair<double, double>> points;
  std::string material;
};

// Polylines in file order, each drawn from a node to the other end of one of its pipes.
const std::vector<POLYLINE> polylines = {
    {{{0.3, 0.0}, {50.0, 2.0}, {100.2, 0.5}}, "GGG"},  // R1 to J1: P1
    {{{100.0, 100.5}, {100.0, 0.4}}, "AZ"},            // J2 to J1: P2, drawn backwards
    {{{150.0, 50.0}, {200.0, 0.0}}, "PVC"},            // starts at no node
    {{{200.0, 0.0}, {300.0, 0.0}}, "PVC"},             // J3 to J4: P4 ...
    {{{200.0, 0.0}, {300.0, 0.0}}, "AZ"},              // ... again
    {{{300.0, 0.4}, {200.0, 0.5}}, "PE-HD"},           // J4 and R2 both 0.4 away: the junction, P4
    {{{500.2, 0.0}, {300.0, 0.3}}, "GGG"},             // R3 nearer than J5: P7, not P8
    {{{100.0, 100.0}, {300.0, 0.0}}, ""},              // a blank field: P5 keeps "X", then "GG"
    {{{0.0, 0.0}, {100.0, 0.0}}, ""},                  // ... and P1 keeps its "GGG"
    {{{101.0, 0.0}, {100.0, 100.0}}, "PVC"},           // J1 exactly 1 away: no node, P2 kept
    {{{200.0, 0.0}, {301.0, 0.0}}, "AZ"},              // J4's end exactly 1 away: P4 kept
};

std::string pipe_file(const std::string& column) {
  std::vector<std::string> features;
  for (const POLYLINE& p : polylines) {
    features.push_back(test::feature(line_geometry(p.points),
                                     "\"" + column + "\":\"" + p.material + "\",\"ID\":7"));
  }
  return test::feature_collection(features);
}

class ClientPipeMaterials : public ::testing::Test {
 protected:
  void build(NETWORK_BERNOULLI& net) {
    test::build_located_network(
        net, {{"R1", 0, 0}, {"R2", 300, 0.8}, {"R3", 500, 0}}, {},
        {{"J1", 100, 0}, {"J2", 100, 100}, {"J3", 200, 0}, {"J4", 300, 0}, {"J5", 500.9, 0}},
        {{1, 4},
         {4, 5},
         {4, 6, "PE-HD", 0.002},
         {6, 7},
         {5, 7},
         {5, 6, "pvc", 0.003},
         {3, 7},
         {8, 7}});
  }
  void SetUp() override { SKIP_WITHOUT_OGR2OGR(); }
};

struct EXPECTED_PIPE {
  std::string material;
  double roughness;  // with the roughness set
};

TEST_F(ClientPipeMaterials, PolylinesGiveTheirMaterialToThePipesJoiningTheirEnds) {
  ASSERT_TRUE(test::write_other_tool_shapefile("pipes", pipe_file("MATERIAL")));
  const std::vector<EXPECTED_PIPE> expected = {
      {"GGG", 0.00015}, {"AZ", 0.0015}, {"PE-HD", 0.000015}, {"PE-HD", 0.000015},
      {"GG", 0.00015},  {"pvc", 0.003}, {"GGG", 0.00015},    {"GG", 0.00015}};
  for (const bool set_roughness : {true, false}) {
    NETWORK_BERNOULLI net;
    build(net);
    assign_pipe_materials(net, "pipes", set_roughness);
    ASSERT_EQ(net.pipe_count, 8);
    for (int32_t p = 1; p <= 8; ++p) {
      const PIPE& pipe = net.pipes(p);
      EXPECT_EQ(pipe.material, expected[p - 1].material) << "P" << p;
      const double before = p == 3 ? 0.002 : p == 6 ? 0.003 : 0.001;
      EXPECT_EQ(pipe.roughness, set_roughness ? expected[p - 1].roughness : before)
          << "P" << p << (set_roughness ? " with" : " without") << " roughness";
    }
  }
}

// The column must be named exactly "MATERIAL": a "Material" column leaves the materials, and
// only "X" becomes "GG"; the roughness still follows the materials.
TEST_F(ClientPipeMaterials, WithoutTheMaterialColumnOnlyTheDefaultsApply) {
  ASSERT_TRUE(test::write_other_tool_shapefile("pipes", pipe_file("Material")));
  NETWORK_BERNOULLI net;
  build(net);
  assign_pipe_materials(net, "pipes", true);
  for (int32_t p = 1; p <= 8; ++p) {
    const PIPE& pipe = net.pipes(p);
    const std::string material = p == 3 ? "PE-HD" : p == 6 ? "pvc" : "GG";
    EXPECT_EQ(pipe.material, material) << "P" << p;
    EXPECT_EQ(pipe.roughness, p == 3 ? 0.000015 : p == 6 ? 0.003 : 0.00015) << "P" << p;
  }
}

TEST(ClientPipeMaterialsTable, RoughnessOfTheMaterials) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"GG", 0.00015}, {"GGG  ", 0.00015}, {"PVC", 0.000015}, {"PE-HD", 0.000015},
      {"AZ", 0.0015},  {"pvc", -1.0},      {" GG", -1.0},     {"X", -1.0}};
  for (const auto& [material, roughness] : cases) {
    EXPECT_EQ(material_roughness(material), roughness) << "'" << material << "'";
  }
}

}  // namespace
}  // namespace nolt
