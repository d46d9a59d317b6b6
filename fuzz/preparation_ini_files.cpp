// The ini files of the preparation tools (soil class maps, array conversion, shapefile
// conversion, soil-group maps with their land-use value table), over a small grid, zone file,
// soils file and shapefile of their own. Inputs with a path separator, "..", a drive colon or
// an absolute path are passed over, so that every file the tools read or write is one of the
// scratch folder.

#include <unistd.h>

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/tools/array_conversion.hpp"
#include "hydrology/tools/soil_class_maps.hpp"
#include "hydrology/tools/soil_group_maps.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt::fuzz {

namespace {

void write_fixture() {
  NOLT_REAL_2D grid;
  grid.init_header_values(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  grid.allocate_real_2d();
  grid.write_array_within_size("grid.bin");
  ZONES zones;
  auto* z = new ZONE();
  z->name = "Loam";
  auto* v = new VECTOR();
  v->add_point_to_vector(0.1, 0.1);
  v->add_point_to_vector(1.9, 0.1);
  v->add_point_to_vector(1.9, 1.9);
  v->close_vector();
  z->vectors.add_vector_to_list(v);
  zones.zones.add_zone_to_list(z);
  zones.write_zones_file("zones.vec");
  export_zones_to_shapefile(zones, "shapes");
  write_scratch_file("soils.txt",
                     "2\n'Loam' 1\n0.43 0.078 1e-6 1e-6 1e-6\n3.6 1.56\n'A' 'B'\n"
                     "'Clay loam' 2\n0.41 0.098 7e-7 7e-7 7e-7\n-1 0\n'C' 'D'\n");
  write_scratch_file("list.txt", "1\ngrid.bin\n");
  grid.values(1, 1) = 1.0f;
  grid.values(2, 2) = 23.0f;
  grid.write_array_within_size("soil.bin");
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  if (bytes.find('/') != std::string_view::npos || bytes.find('\\') != std::string_view::npos ||
      bytes.find("..") != std::string_view::npos || bytes.find(':') != std::string_view::npos) {
    return;
  }
  if (chdir(scratch_folder().c_str()) != 0) return;
  write_fixture();
  const auto parts = split_parts(bytes, 5);
  write_scratch_file("maps.ini", parts[0]);
  write_scratch_file("convert.ini", parts[1]);
  write_scratch_file("shapes.ini", parts[2]);
  write_scratch_file("groups.ini", parts[3]);
  write_scratch_file("table.txt", parts[4]);
  // Each tool on its own: a stop of one leaves the others to be tried.
  const auto attempt = [](auto&& run) {
    try {
      run();
    } catch (const ProcessStop&) {
    }
  };
  attempt([] { build_soil_class_maps("maps.ini"); });
  attempt([] { convert_array_files_to_bin("convert.ini"); });
  attempt([] { convert_shapefiles_to_zones_files("shapes.ini"); });
  build_hydrologic_soil_group_maps("groups.ini");
}

std::vector<std::string> fuzz_seeds() {
  const std::string groups =
      "g\n1\nl\n''\nl\nsoil.bin\nl\n''\nl\nsoils.txt\nl\n''\nl\ngrid.bin\nl\n''\n"
      "l\nsoils.txt\nl\n''\nl\ntable.txt\n7\nl\n''\nl\nsoil.bin\nl\n''\nl\ngrid.bin\n"
      "l\n''\nl\nd\nl\n''\nl\ns\n";
  const std::string table = "h\nA 1 2 3 4 5\nB 1 2 3 4 5\nC 1 2 3 4 5\nD 1 2 3 4 5\n";
  const std::string entry =
      "l\n''\nl\nzones.vec\nl\n''\nl\nsoils.txt\nl\n''\nl\ngrid.bin\nl\n''\nl\nout.bin\n";
  return {join_parts({"Soil class maps\n1\n" + entry, "l\n''\nl\nlist.txt\nl\n''\n",
                      "c\n1\nl\n''\nl\nshapes\nl\n''\nl\nnamed.vec\nl\n1\n", groups, table}),
          join_parts({"x\n0\n", "l\n''\nl\nlist.txt\nl\nout_\n", "c\n1\nl\n''\nl\nshapes\nl\n''\nl\nz.vec\nl\n0\n", groups, "h\nA,1,,3\n"})};
}

}  // namespace nolt::fuzz
