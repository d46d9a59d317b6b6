#include "hydrology/tools/array_conversion.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

std::string dir() { return "'" + test::temp_dir().string() + "/'"; }

// A 3 x 2 grid of 5 m cells from (10, 20), values 1 to 6 row by row from the north.
void write_sources() {
  std::filesystem::create_directories("in/a");
  std::filesystem::create_directories("out");
  test::write_file("in/a/dem.asc",
                   "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n"
                   "NODATA_value -9999\n1 2 3\n4 5 6\n");
  test::write_file("in/rain.hdr",
                   "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n"
                   "nodata_value -9999\nbyteorder LSBFIRST\n");
  const float v[6] = {1, 2, 3, 4, 5, 6};
  std::string bytes(sizeof v, '\0');
  std::memcpy(bytes.data(), v, sizeof v);
  test::write_file("in/rain.flt", bytes);
}

TEST(ArrayConversionTools, ListedArraysBecomeBinArraysOfTheSameGrid) {
  write_sources();
  const std::string in = test::temp_dir().string() + "/in/";
  test::write_file("list.txt", "2\n'" + in + "a/dem.asc'\n'" + in + "rain.flt'\n");
  // The output folder is the temporary folder followed by "out/".
  test::write_file("convert.ini", "list folder\n" + dir() + "\nlist\nlist.txt\nout\n'" +
                                      test::temp_dir().string() + "/out/'\n");
  ConsoleCapture capture;
  convert_array_files_to_bin("convert.ini");
  EXPECT_EQ(capture.text(), " Writing of dem.asc.bin file...\n Writing of rain.flt.bin file...\n");
  for (const char* name : {"out/dem.asc.bin", "out/rain.flt.bin"}) {
    NOLT_REAL_2D a;
    a.read_array(name);
    ASSERT_EQ(a.nbx, 3) << name;
    ASSERT_EQ(a.nby, 2) << name;
    EXPECT_EQ(a.values(1, 2), 1.0f) << name;  // north-west cell
    EXPECT_EQ(a.values(3, 1), 6.0f) << name;  // south-east cell
    // The toolkit's ".bin" arrays are not a GDAL format: the grid is checked through our
    // own reader of the written header.
    EXPECT_EQ(a.dx, 5.0) << name;
    EXPECT_EQ(a.dy, 5.0) << name;
    EXPECT_EQ(a.origx + a.translx, 10.0) << name;
    EXPECT_EQ(a.origy + a.transly, 20.0) << name;
  }
}

TEST(ArrayConversionTools, NoListedFileWritesNothingAndAMissingListStops) {
  test::write_file("list.txt", "0\n");
  test::write_file("convert.ini", "l\n" + dir() + "\nl\nlist.txt\nl\n" + dir() + "\n");
  ConsoleCapture capture;
  convert_array_files_to_bin("convert.ini");
  EXPECT_EQ(capture.text(), "");
  test::write_file("convert.ini", "l\n" + dir() + "\nl\nabsent.txt\nl\n" + dir() + "\n");
  try {
    convert_array_files_to_bin("convert.ini");
    ADD_FAILURE();
  } catch (const ProcessStop& e) {
    EXPECT_NE(e.message().find("absent.txt"), std::string::npos) << e.message();
  }
}

VECTOR* triangle(double x) {
  auto* v = new VECTOR();
  v->add_point_to_vector(x, 0);
  v->add_point_to_vector(x + 1, 0);
  v->add_point_to_vector(x, 1);
  v->close_vector();
  return v;
}

TEST(ArrayConversionTools, ShapefilesBecomeZonesNamedFromAFieldOrByNumber) {
  ZONES source;
  for (const char* name : {"north", "south", "east"}) {
    auto* z = new ZONE();
    z->name = name;
    z->vectors.add_vector_to_list(triangle(source.zones.count * 2.0));
    source.zones.add_zone_to_list(z);
  }
  export_zones_to_shapefile(source, "soils");  // one column "data" with the names
  test::write_file("shapes.ini", "conversions\n2\n"
                                 "l\n" + dir() + "\nl\nsoils\nl\n" + dir() + "\nl\nnamed.vec\nl\n1\n"
                                 "l\n" + dir() + "\nl\nsoils\nl\n" + dir() + "\nl\nnumbered.vec\nl\n0\n");
  ConsoleCapture capture;
  convert_shapefiles_to_zones_files("shapes.ini");
  EXPECT_EQ(capture.text(), " Writing of named.vec file...\n Writing of numbered.vec file...\n");
  const struct {
    const char* file;
    std::vector<std::string> names;
  } cases[] = {{"named.vec", {"north", "south", "east"}},
               {"numbered.vec", {"zone_1", "zone_2", "zone_3"}}};
  for (const auto& c : cases) {
    ZONES back;
    back.read_zones_file(c.file);
    ASSERT_EQ(back.zones.count, 3) << c.file;
    for (int32_t z = 1; z <= 3; ++z) {
      EXPECT_EQ(back.zones.zone(z).name, c.names[static_cast<size_t>(z - 1)]) << c.file;
      EXPECT_EQ(back.zones.zone(z).vectors.count, 1) << c.file;
    }
  }
}

}  // namespace
}  // namespace nolt
