#pragma once
// What the residence-time blocks share of their inputs: the names of their files and their
// infiltration zones, read at set-up and again for the pass on the reversed flow.

#include <string>
#include <string_view>

namespace nolt {

class INFILTRATION_ZONE;
class MESH_2D_FV;

// Stops, naming the block's model code, when its configuration cannot carry the residence-time
// computation: its cells must hold the age in unknown 5, its border scheme code must put the
// stored discharges on the borders, and its cells and borders must hold the sources, rates and
// fluxes that the rates of residual code 1 read (source 4, rates 1 to 3, fluxes 1 to 6).
void check_residence_time_model_code(const MESH_2D_FV& block);

// The base path, cleaned, followed by the extension.
std::string residence_time_file_name(std::string_view base_path, std::string_view extension);

// The block's zones from ".fil", else from ".infil", each with ".inf" as the zone-index grid;
// without either file nothing is read and nothing is said.
void read_residence_time_zones(MESH_2D_FV& block);

// Every column of the zone's series after the first set to 0 in every row, then its cells'
// shares cleared and given again from the zeroed series.
void switch_off_zone(INFILTRATION_ZONE& zone);
// The same for every zone whose value in the first row is strictly positive (a zone that adds
// water); the others keep their series.
void switch_off_inflow_zones(MESH_2D_FV& block);

}  // namespace nolt
