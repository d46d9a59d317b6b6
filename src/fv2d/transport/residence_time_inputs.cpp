#include "fv2d/transport/residence_time_inputs.hpp"

#include <string>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

namespace {

// The border scheme codes whose state choice takes the discharges from the two cells, the
// flow direction set first (or, with code 40, by the larger discharge).
bool chooses_discharge_states(int32_t code) {
  switch (code) {
    case 4:
    case 8:
    case 10:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 103:
      return true;
    default:
      return false;
  }
}

}  // namespace

void check_residence_time_model_code(const MESH_2D_FV& block) {
  const std::string model = "The residence-time block cannot run model code " +
                            std::to_string(block.simulation_type) + ": ";
  if (block.state_count < 5) {
    stop(model + "its cells have no unknown 5 to hold the age (" +
         std::to_string(block.state_count) + " unknowns)");
  }
  if (!chooses_discharge_states(block.border_flux_code)) {
    stop(model + "its border scheme code " + std::to_string(block.border_flux_code) +
         " puts no stored discharge on the borders");
  }
  if (block.node_work_count < 4 || block.residual_count < 3 || block.flux_count < 6) {
    stop(model + "the rates of the stored flow read source 4, rate 3 and flux 6, and its cells "
                 "have " + std::to_string(block.node_work_count) + " sources and " +
         std::to_string(block.residual_count) + " rates, its borders " +
         std::to_string(block.flux_count) + " fluxes");
  }
}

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
    // A zone of water that no cell takes would bring it into none.
    require_zones_with_cells(block.infiltration_zones, grid, series);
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
