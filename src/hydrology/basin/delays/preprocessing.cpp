// The preprocessing sequence of a sub-basin: every step through the sub-basin's own
// operations, so that a derived sub-basin may replace any of them.

#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

void SUB_BASIN::preprocess_sub_basin(const STATIONS& stations) {
  sort_stations_by_kind(stations);
  find_local_outlets();
  determine_river_reaches();
  // The slopes and the Froude limits come before the travel times that use them.
  compute_min_max_slopes();
  read_froude_and_runoff_parameters();
  write_sub_basin_node_characteristics();
  treat_landuse();
  if (landuse_mapping_read) compute_runoff_coefficients();
  write_slope_map();
  write_sub_basin_characteristics();
  compute_time_delays_and_sort_rivers(interactive, 0);
  build_unit_hydrographs();
}

}  // namespace nolt
