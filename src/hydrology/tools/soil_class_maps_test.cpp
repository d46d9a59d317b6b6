#include "hydrology/tools/soil_class_maps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

VECTOR* rectangle(double x0, double y0, double x1, double y1) {
  auto* v = new VECTOR();
  v->add_point_to_vector(x0, y0);
  v->add_point_to_vector(x1, y0);
  v->add_point_to_vector(x1, y1);
  v->add_point_to_vector(x0, y1);
  v->close_vector();
  return v;
}

// A 4 x 4 grid of unit cells from (0, 0); zones "Loam" over cells (1..2, 1..2), "Nothing" over
// cells (3..4, 3..4) and "Clay" over cell (4, 1). Class names: case counts in the match, so
// "Loam" is held by class 3 only and "Clay" by classes 2 and 5.
void write_fixture() {
  NOLT_REAL_2D grid;
  grid.init_header_values(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  grid.allocate_real_2d();
  grid.write_array_within_size("grid.bin");
  ZONES zones;
  const auto zone_of = [&](const char* name, VECTOR* v) {
    auto* z = new ZONE();
    z->name = name;
    z->vectors.add_vector_to_list(v);
    zones.zones.add_zone_to_list(z);
  };
  zone_of("Loam", rectangle(0.1, 0.1, 1.9, 1.9));
  zone_of("Nothing", rectangle(2.1, 2.1, 3.9, 3.9));
  zone_of("Clay", rectangle(3.1, 0.1, 3.9, 0.9));
  zones.write_zones_file("zones.vec");
  std::string soils = "5\n";
  for (const char* name : {"Sandy loam", "Clay", "Loam", "Silty clay", "Clay loam"}) {
    soils += "'" + std::string(name) + "' 1\n0.43 0.078 1e-6 1e-6 1e-6\n3.6 1.56\n'A' 'B'\n";
  }
  test::write_file("soils.txt", soils);
}

std::string ini_entry(const std::string& out_name) {
  // A folder holds slashes, which end an unquoted item.
  const std::string dir = "'" + test::temp_dir().string() + "/'";
  std::string s;
  for (const std::string& v : {dir, std::string("zones.vec"), dir, std::string("soils.txt"), dir,
                               std::string("grid.bin"), dir, out_name}) {
    s += "label\n" + v + "\n";
  }
  return s;
}

TEST(SoilClassMaps, ZonesTakeTheLastClassHoldingTheirName) {
  write_fixture();
  test::write_file("maps.ini", "Soil class maps\n1\n" + ini_entry("classes.bin"));
  ConsoleCapture capture;
  build_soil_class_maps("maps.ini");
  EXPECT_NE(capture.text().find(" Writing of classes.bin.vec file...\n"), std::string::npos)
      << capture.text();
  NOLT_REAL_2D map;
  map.read_array("classes.bin");
  ASSERT_EQ(map.nbx, 4);
  // Row j = 4 first, as one reads a map.
  const std::vector<std::vector<float>> expected = {
      {0, 0, -10, -10}, {0, 0, -10, -10}, {3, 3, 0, 0}, {3, 3, 0, 5}};
  for (int32_t j = 1; j <= 4; ++j) {
    for (int32_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(map.values(i, j), expected[static_cast<size_t>(4 - j)][static_cast<size_t>(i - 1)])
          << i << ", " << j;
    }
  }
}

TEST(SoilClassMaps, MissingIniOrRecordStopsNamingTheFile) {
  write_fixture();
  ConsoleCapture capture;
  try {
    build_soil_class_maps("absent.ini");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("absent.ini"), std::string::npos) << e.message();
  }
  std::string cut = ini_entry("classes.bin");
  cut = cut.substr(0, cut.rfind("label"));  // the output name is missing
  test::write_file("maps.ini", "Soil class maps\n1\n" + cut);
  try {
    build_soil_class_maps("maps.ini");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("maps.ini"), std::string::npos) << e.message();
    EXPECT_NE(e.message().find("output file"), std::string::npos) << e.message();
  }
  EXPECT_FALSE(std::filesystem::exists("classes.bin"));
}

}  // namespace
}  // namespace nolt
