#include "fv2d/transport/residence_time_inputs.hpp"

#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

std::string residence_time_file_name(std::string_view base_path, std::string_view extension) {
  return concatenate_texts(clean_text(base_path), extension);
}

void read_residence_time_zones(MESH_2D_FV& block) {
  const std::string base = block.simulation_path;
  const std::string grid = residence_time_file_name(base, ".inf");
  for (const char* extension : {".fil", ".infil"}) {
    const std::string series = residence_time_file_name(base, extension);
    if (!file_exists(series)) continue;
    block.infiltration_zones.read_infiltration_zones(series, grid, block, 1);
    return;
  }
}

void switch_off_zone(INFILTRATION_ZONE& zone) {
  for (int32_t r = 1; r <= zone.row_count; ++r)
    for (int32_t c = 2; c <= zone.column_count; ++c) zone.values(r, c) = 0.0;
  zone.clear_zone_cell_values();
  zone.update_zone_discharge();
  zone.distribute_zone_discharge();
}

void switch_off_inflow_zones(MESH_2D_FV& block) {
  INFILTRATION_ZONES& zones = block.infiltration_zones;
  for (int32_t n = 1; n <= zones.nb_zones; ++n) {
    INFILTRATION_ZONE& zone = zones.zone(n);
    if (zone.row_count >= 1 && zone.column_count >= 2 && zone.values(1, 2) > 0.0)
      switch_off_zone(zone);
  }
}

}  // namespace nolt
