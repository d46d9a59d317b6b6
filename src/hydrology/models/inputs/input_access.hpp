#pragma once
// The sub-basin side of the meteorological inputs: the gauge scenario tables of the common
// folder, the cells of a sub-basin from its extent file, and the binding of a sub-basin
// pointer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nolt {

class HYDRO_MODEL;
class MESH_GEN;

// "unique.txt": the gauge scenario ids in ascending order; "scenarios.txt": per step, its
// time (seconds since 1970) and its scenario number (the line of the id in "unique.txt").
struct GAUGE_SCENARIO_TABLES {
  std::vector<int64_t> ids;
  std::vector<int64_t> times;
  std::vector<int32_t> numbers;
};
// The ids of "unique.txt"; a missing or short file stops with its name.
std::vector<int64_t> read_gauge_scenario_ids(std::string_view common_folder);
// Reads both tables of the folder; a missing or short file stops with its name.
GAUGE_SCENARIO_TABLES read_gauge_scenario_tables(std::string_view common_folder);

// The sub-basin's mask (nap_storage) and area from B".subbasin_extent": its cells are those
// whose value is at least (at_least) or equal to the sub-basin's number. The count of cells.
int64_t mark_subbasin_cells(HYDRO_MODEL& model, bool at_least);

// Binds the target to the source when the source is a sub-basin model; stops otherwise.
void associate_hydro_model_pointer(MESH_GEN* source, HYDRO_MODEL*& target);

}  // namespace nolt
