#include "hydrology/tools/soil_class_maps.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/soils/soil_properties.hpp"
#include "hydrology/tools/preparation_records.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The last class, in table order, whose name holds the zone's name; -10 when none does.
int32_t soil_class_of_zone(SOIL_PROPERTIES& soils, std::string_view zone_name) {
  const std::string_view wanted = trim_trailing_blanks(zone_name);
  int32_t found = -10;
  for (int32_t c = 1; c <= soils.n_classes; ++c) {
    const std::string& name = soils.class_law(c).name;
    if (name.find(wanted) != std::string::npos) found = c;
  }
  return found;
}

}  // namespace

void build_soil_class_maps(std::string_view ini_path) {
  ListRecordFile ini(ini_path);
  std::string label;
  int32_t n_maps = 0;
  ini.read({&label}, "label");
  ini.read({&n_maps}, "number of maps");
  for (int32_t e = 1; e <= n_maps; ++e) {
    const std::string map = "map " + std::to_string(e);
    // Each path is a folder record then a name record, read in that order.
    const auto path = [&](const std::string& what) {
      std::string folder = read_labelled_text(ini, map + " " + what + " folder");
      return folder + read_labelled_text(ini, map + " " + what + " file");
    };
    const std::string zones_path = path("zones");
    const std::string soils_path = path("soils");
    const std::string grid_path = path("grid");
    const std::string out_folder = read_labelled_text(ini, map + " output folder");
    const std::string out_name = read_labelled_text(ini, map + " output file");

    ZONES zones;
    zones.read_zones_file(zones_path);
    SOIL_PROPERTIES soils;
    soils.read_soil_properties(soils_path);
    NOLT_REAL_2D classes;
    classes.file_name = grid_path;
    classes.read_header();
    classes.allocate_real_2d();  // every cell 0
    for (int32_t z = 1; z <= zones.zones.count; ++z) {
      ZONE& zone = zones.zones.zone(z);
      const auto value = static_cast<float>(soil_class_of_zone(soils, zone.name));
      // The map was cleared once above: every zone adds to it.
      for (int32_t v = 1; v <= zone.vectors.count; ++v) {
        classes.find_cells_in_vector_real_2d(zone.vectors.vector(v), 0.0, 0.0, value, true,
                                             false, false);
      }
    }
    ListLine() << "Writing of " + out_name + ".vec file...";
    classes.write_array_within_size(out_folder + out_name);
  }
}

}  // namespace nolt
