// The access files of the sub-basins: for every sub-basin, the input zones whose outline box
// overlaps its extent box, written as its zone geometry and as access files that list the
// zones' series.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_access.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {
namespace {

// The sub-basin's set while one sub-basin is handled: the preparation is not reentrant.
std::unique_ptr<ZONES>& subbasin_zone_set() {
  static std::unique_ptr<ZONES> set;
  return set;
}

// The zones of `input` whose outlines overlap the sub-basin's extent box (closed boxes), once
// per overlapping outline, named by their labels; their ids in set order.
std::vector<int32_t> select_subbasin_zones(ZONES& input, const HYDRO_MODEL& model,
                                           const std::function<int32_t(int32_t)>& label) {
  auto& set = subbasin_zone_set();
  set = std::make_unique<ZONES>();
  set->translx = input.translx;
  set->transly = input.transly;
  NOLT_REAL_2D extent;
  extent.file_name = clean_text(model.simulation_path) + ".subbasin_extent";
  extent.read_header();
  const HEADER_NOLT_ARRAY h = extent.get_header();
  const double bx0 = h.origx;
  const double by0 = h.origy;
  const double bx1 = h.origx + h.nbx * h.dx;
  const double by1 = h.origy + h.nby * h.dy;
  std::vector<int32_t> ids;
  for (int32_t i = 1; i <= input.zones.count; ++i) {
    ZONE& zone = input.zones.zone(i);
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
      zone.vectors.vector(v).get_vector_bounds(x0, x1, y0, y1);
      if (!(bx1 >= x0 && by1 >= y0 && x1 >= bx0 && y1 >= by0)) continue;
      set->zones.add_zone_to_list(&zone);
      zone.parent = set.get();
      zone.name = integer_to_text(label(i));
      ids.push_back(zone_id(zone));
    }
  }
  return ids;
}

// The members go back to the input set; the sub-basin's set frees none of them.
void release_subbasin_zones(ZONES& input) {
  auto& set = subbasin_zone_set();
  if (!set) return;
  for (int32_t i = 1; i <= set->zones.count; ++i) set->zones.zone(i).parent = &input;
  set.reset();
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::prepare_sub_basin_rain_access(std::string_view data_folder,
                                                            std::string_view common_folder, int32_t,
                                                            std::string_view balance_file) {
  {
    // The balance file must be there and begin with its two counts.
    ListRecordFile balance(join_path(data_folder, balance_file));
    int32_t records = 0;
    int32_t gauges = 0;
    balance.read({&records});
    balance.read({&gauges});
  }
  const std::vector<int64_t> ids = read_gauge_scenario_ids(common_folder);
  for (const int64_t s : ids) {
    if (s == 0) continue;
    const std::string g = integer_8_to_text(s);
    ZONES scenario;
    scenario.read_zones_file(join_path(common_folder, "Rain_basin_geom_" + g + ".vec"));
    set_zone_ids_from_names(scenario);
    for (int32_t b = 1; b <= nb_subbasins; ++b) {
      HYDRO_MODEL* model = subbasin_model(b);
      if (model == nullptr) continue;
      const std::vector<int32_t> zone_ids =
          select_subbasin_zones(scenario, *model, [](int32_t i) { return i; });
      const std::string base = clean_text(model->simulation_path);
      write_zone_geometry(*subbasin_zone_set(), base + "_rain_geom_" + g + ".vec");
      write_access_file(base + "_rain_access_" + g + ".infil", common_folder, zone_ids, true);
      release_subbasin_zones(scenario);
    }
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_sub_basin_rain_and_evaporation_access(
    std::string_view common_folder, ZONES& input, const DYNAMIC_LIST_OF_INTEGER& labels,
    int32_t kind) {
  if (labels.count < input.zones.count) {
    stop("ERROR: the sub-basin access needs one label per input zone: " +
         std::to_string(labels.count) + " labels for " + std::to_string(input.zones.count) +
         " zones");
  }
  for (int32_t b = 1; b <= nb_subbasins; ++b) {
    HYDRO_MODEL* model = subbasin_model(b);
    if (model == nullptr) continue;
    const std::vector<int32_t> zone_ids =
        select_subbasin_zones(input, *model, [&](int32_t i) { return labels.values(i); });
    const std::string base = clean_text(model->simulation_path);
    // One geometry serves rain and evaporation where the reader takes "_geom.vec": the grids,
    // the design storm and the netCDF cells.
    std::string geometry;
    if (source_type == 1 || source_type == 2 || source_type == 3) {
      geometry = base + "_geom.vec";
    } else if (kind == 20) {
      geometry = base + "_evap_geom.vec";
    } else {
      geometry = base + "_rain_geom.vec";
    }
    write_zone_geometry(*subbasin_zone_set(), geometry);
    if (kind != 20) write_access_file(base + "_rain_access.infil", common_folder, zone_ids, true);
    if (kind != 10) write_access_file(base + "_evap_access.infil", common_folder, zone_ids, false);
    release_subbasin_zones(input);
  }
}

}  // namespace nolt
