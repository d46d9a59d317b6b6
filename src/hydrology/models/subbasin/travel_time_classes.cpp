// The sub-basin's travel-time classes, rebuilt from its travel-time map when the routing
// values change.

#include "core/text/text.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

void HYDRO_MODEL::build_travel_time_classes_subbasin() {
  const HEADER_NOLT_ARRAY header = get_mesh_header_hydro_model();
  travel_time_steps = Array2<int32_t>(header.nbx, header.nby);
  if (!travel_time_map) {
    travel_time_map = std::make_unique<NOLT_REAL_2D>();
    travel_time_map->read_array(clean_text(simulation_path) + ".subbasin_time");
  }
  // The steps take the shape of the map's data.
  travel_time_steps =
      Array2<int32_t>(travel_time_map->values.size(1), travel_time_map->values.size(2));
  travel_time_classes = nullptr;
  travel_time_map->patches.reset();
  classify_travel_times_hydro_model(*travel_time_map);
  travel_time_classes = travel_time_map->patches.get();
  share_travel_time_classes_hydro_model();
}

}  // namespace nolt
