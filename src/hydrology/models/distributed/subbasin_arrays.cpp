// The sub-basin model's travel-time and runoff-coefficient arrays, its isochrone routing and
// its time-area unit hydrograph.

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "hydrology/hydrographs/unit_hydrograph.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

int64_t HYDRO_MODEL::classify_travel_times_hydro_model(NOLT_REAL_2D& times) {
  const auto in_sub_basin = [&](int32_t i, int32_t j) {
    return nap_storage.is_allocated() && i <= nap_storage.size(1) && j <= nap_storage.size(2) &&
           nap_storage(i, j, 1) == 1;
  };
  // Grids of another size than the extent's are not supported: their common cells are read.
  const int32_t mx = std::min<int32_t>(travel_time_steps.size(1), times.values.size(1));
  const int32_t my = std::min<int32_t>(travel_time_steps.size(2), times.values.size(2));
  int64_t cells = 0;
  for (int32_t j = 1; j <= my; ++j) {
    for (int32_t i = 1; i <= mx; ++i) {
      if (!in_sub_basin(i, j)) continue;
      ++cells;
      // Halves go away from zero.
      const double steps = std::round(static_cast<double>(times.values(i, j)) / time_step);
      // A cell without a travel time (no data, NaN) would take no class and a step count that
      // no integer holds.
      if (!(std::fabs(steps) <= 2147483647.0)) {
        stop("ERROR: the travel time " + std::string(trim_blanks(list_directed_double(times.values(i, j)))) +
             " s of cell (" +
             std::to_string(i) + ", " + std::to_string(j) + ") of the sub-basin " +
             std::to_string(subbasin_number) + " in " +
             std::string(trim_trailing_blanks(simulation_path)) +
             ".subbasin_time is no number of time steps of " +
             std::string(trim_blanks(list_directed_double(time_step))) + " s");
      }
      travel_time_steps(i, j) = static_cast<int32_t>(steps);
    }
  }
  if (cells == 0) return 0;
  times.allocate_mask();
  times.mask.fill(0);
  for (int32_t j = 1; j <= my; ++j) {
    for (int32_t i = 1; i <= mx; ++i) times.mask(i, j, 1) = in_sub_basin(i, j) ? 1 : 0;
  }
  // Classes one time step wide from the quickest cell.
  FILTER_HEADER classes;
  classes.filter_code = 13;
  classes.real_value = static_cast<float>(time_step);
  classes.nb_classes = 0;
  classes.class_offset = 0.0f;
  times.build_patches_real_2d(classes, true);
  return cells;
}

void HYDRO_MODEL::read_sub_basin_time_and_coeff(int32_t) {
  const HEADER_NOLT_ARRAY header = get_mesh_header_hydro_model();
  const int32_t n = std::max(nb_time_steps, 0);
  net_transmitted_rain = Array1<double>(n);
  if (model_code == 4) effective_rain = Array1<double>(n);
  const int32_t nx = header.nbx;
  const int32_t ny = header.nby;
  travel_time_steps = Array2<int32_t>(nx, ny);
  runoff_coefficients = Array2<float>(nx, ny);
  const std::string base(trim_trailing_blanks(simulation_path));
  const auto in_sub_basin = [&](int32_t i, int32_t j) {
    return nap_storage.is_allocated() && i <= nap_storage.size(1) && j <= nap_storage.size(2) &&
           nap_storage(i, j, 1) == 1;
  };
  const auto no_cell = [&] {
    // Without a cell the classes have no quickest or slowest travel time.
    stop("ERROR: the sub-basin " + std::to_string(subbasin_number) + " of " + base +
         " has no cell in its travel-time file!");
  };
  NOLT_REAL_2D times;
  if (hydrology_libraries()) {
    // The travel times stay in memory between calls, where the distributed model may have
    // changed them: the file is read only when the sub-basin holds none yet.
    if (!travel_time_map) {
      travel_time_map = std::make_unique<NOLT_REAL_2D>();
      travel_time_map->read_array(base + ".subbasin_time");
    }
    travel_time_classes = nullptr;
    travel_time_map->patches.reset();
    if (classify_travel_times_hydro_model(*travel_time_map) == 0) no_cell();
    travel_time_classes = travel_time_map->patches.get();
    share_travel_time_classes_hydro_model();
  } else {
    times.read_array(base + ".subbasin_time");
    if (classify_travel_times_hydro_model(times) == 0) no_cell();
    isochrone_classes = std::move(times.patches);
  }
  if (!isochrone_classes) {
    isochrone_classes = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
    isochrone_classes->init_set_of_integers();
  }
  times.read_array(base + ".subbasin_coeff");
  if (!times.values.is_allocated()) {
    runoff_coefficients.deallocate();
    return;
  }
  for (int32_t j = 1; j <= std::min<int32_t>(ny, times.values.size(2)); ++j) {
    for (int32_t i = 1; i <= std::min<int32_t>(nx, times.values.size(1)); ++i) {
      if (in_sub_basin(i, j)) runoff_coefficients(i, j) = times.values(i, j);
    }
  }
}

void HYDRO_MODEL::share_travel_time_classes_hydro_model() {
  // The routing and the distributed transfer read the isochrone classes: they are the classes
  // of the map held in memory, as often as those are rebuilt.
  if (travel_time_classes == nullptr) {
    isochrone_classes.reset();
    return;
  }
  if (!isochrone_classes) isochrone_classes = std::make_unique<DYNAMIC_SET_OF_INTEGERS>();
  isochrone_classes->copy_set_of_integers(*travel_time_classes);
}

double HYDRO_MODEL::antecedent_factor(int32_t k) const {
  // Saturated: a step of a few microseconds holds more than 2^31 steps in six hours, which
  // look back before step 1 like any q of k or more.
  const int32_t q = detail::truncate_int32(std::floor(21600.0 / time_step));
  const double total = cumulative_rain(nb_time_steps);
  // A window without rain routes nothing through the factor (in place of 0 / 0).
  if (total == 0.0) return 0.0;
  const double s = q < k ? cumulative_rain(k - q) : cumulative_rain(1);
  constexpr double low = -0.055 - 0.93;
  return (1.0 + 0.055) + low * std::exp(-5.2832 * s / total);
}

void HYDRO_MODEL::route_rain_by_isochrones_hydro_model(int32_t k) {
  if (!isochrone_classes) return;
  const int32_t nx = rain_grid.size(1);
  for (int32_t c = 1; c <= isochrone_classes->count; ++c) {
    const int64_t m = int64_t{k} + c - 1;
    if (m > nb_time_steps || m < 1) continue;
    const DYNAMIC_LIST_OF_INTEGER& cells = isochrone_classes->members(c);
    for (int32_t l = 1; l <= cells.count; ++l) {
      int32_t i = 0;
      int32_t j = 0;
      split_linear_index_2d(cells.values(l), nx, i, j);
      if (i < 1 || j < 1 || i > nx || j > rain_grid.size(2)) continue;
      const double rain = rain_grid(i, j);
      const double p = rain > 0.0 ? rain : 0.0;  // NaN and negative rain count as 0
      const double coefficient =
          runoff_coefficients.is_allocated() ? static_cast<double>(runoff_coefficients(i, j)) : 1.0;
      if (coefficient == 1.0) {
        net_transmitted_rain(m) += p;
        continue;
      }
      // The factor reaches 1.05 once the window's rain has fallen: a coefficient above
      // 1 / 1.05 (or one above 1 in the file) would send on more than the cell's rain, and
      // a negative one would take water from the outlet. A cell sends on between none and
      // all of its rain.
      const double share = coefficient * antecedent_factor(k);
      if (share >= 1.0) {
        net_transmitted_rain(m) += p;
      } else if (share > 0.0) {
        net_transmitted_rain(m) += (p * coefficient) * antecedent_factor(k);
      }
    }
  }
}

void HYDRO_MODEL::build_unit_hydrograph_hydro_model() {
  UNIT_HYDROGRAPH uh;
  uh.uh_type = 4;
  const int32_t n = isochrone_classes ? isochrone_classes->count : 0;
  uh.delay_counts = Array1<int32_t>(n);
  for (int32_t c = 1; c <= n; ++c) uh.delay_counts(c) = isochrone_classes->members(c).count;
  uh.nb_ordinates = n;
  uh.area = subbasin_area;
  uh.time_step = static_cast<int32_t>(std::trunc(time_step));
  uh.compute_unit_hydrograph();
  uh.write_unit_hydrograph(directory);
}

}  // namespace nolt
