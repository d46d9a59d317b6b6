// The run of the distributed model: every simulation interval in turn, step by step, the
// sub-basins back to their initial state between intervals; for the VHMmodif2 and two-layer
// types, first the routing data of every sub-basin whose recompute switch is on.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {

namespace {

// Nolt_tools' routing pass of the two-layer type: when the first computed sub-basin's
// exchanged row of 14 values ends with a switch of exactly 1, its columns 9 to 13 set the
// catchment's Froude parameters and discharge, the travel-time map is read afresh from its
// ".time" file, the time delays recomputed from it, the window of every flagged sub-basin
// written as its ".subbasin_time" file (the switches cleared), and the map released.
void recompute_two_layer_routing_from_files(DISTRIBUTED_HYDRO_MODEL& d) {
  if (d.nb_computed_subbasins() < 1) return;
  HYDRO_MODEL* first = d.subbasin_model(d.computation_order.values(1));
  if (first == nullptr) return;
  constexpr int32_t width = 14;
  Array2<double> row(1, width);
  first->get_exchange_values_hydro_model(&row(1, 1), 1, width, 1);
  if (row(1, width) != 1.0) return;
  SUB_BASIN* catchment = d.basin_sub_basins.size() >= 1 ? d.basin_sub_basins(1).get() : nullptr;
  if (catchment != nullptr) {
    catchment->read_froude_and_runoff_parameters(row(1, 9), row(1, 10), row(1, 11), row(1, 12),
                                                 row(1, 13));
    catchment->compute_time_delays_and_sort_rivers(false, 0, false);
  }
  d.time_delay_map = std::make_unique<NOLT_REAL_2D>();
  d.time_delay_map->read_array(join_path(d.characteristic_maps_directory, "Drainage_basin") +
                                ".time");
  Array1<double> delays(d.nb_subbasins);
  d.compute_time_delays_distributed_hydro_model(delays, d.time_delay_map.get());
  d.subbasin_time_delays = delays;
  Array2<double> rows(d.nb_computed_subbasins(), width);
  d.write_sub_basin_time_arrays(width - 1, rows);
  d.time_delay_map.reset();
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::get_froude_parameters_distributed_hydro_model(
    std::array<std::optional<double>, 5>& values, int32_t subbasin, const double* matrix) {
  HYDRO_MODEL* s = subbasin_model(subbasin);
  if (s == nullptr) return;
  Array1<int32_t> identifiers;
  int32_t rows = 0;
  int32_t n = 0;
  s->list_parameters_subbasin(identifiers, rows, n, 0);
  if (n < 1) return;
  Array1<double> work(n);
  if (matrix != nullptr) {
    for (int32_t j = 1; j <= n; ++j) work(j) = matrix[j - 1];
  } else {
    s->get_parameters_column_subbasin(work.data(), 1, n);
  }
  for (int32_t j = 1; j <= n && j <= identifiers.size(); ++j) {
    const int32_t id = identifiers(j);
    if (id >= 101 && id <= 105) values[static_cast<size_t>(id - 101)] = work(j);
  }
}

void DISTRIBUTED_HYDRO_MODEL::run_distributed_hydro_model() {
  const int32_t type = hydrological_model_type;
  if (type == 7 && library_variant() == LibraryVariant::nolt_tools) {
    recompute_two_layer_routing_from_files(*this);
  } else if (type == 5 || type == 7) {
    int64_t total = 0;
    for (int32_t i = 1; i <= nb_parameters_by_subbasin.size(); ++i) {
      total += nb_parameters_by_subbasin(i);
    }
    Array1<double> column(static_cast<int32_t>(std::max<int64_t>(total, 0)));
    const int32_t computed = std::min<int32_t>(
        nb_computed_subbasins(), static_cast<int32_t>(nb_parameters_by_subbasin.size()));
    for (int32_t i = 1; i <= computed; ++i) {
      const int32_t index = computation_order.values(i);
      HYDRO_MODEL* s = subbasin_model(index);
      const int32_t n = nb_parameters_by_subbasin(i);
      if (s == nullptr || n < 1 || n > column.size()) continue;
      s->get_parameter_values_subbasin(column.data(), 1, n);
      if (column(n) != 1.0) continue;
      SUB_BASIN* catchment = basin_sub_basins.size() >= 1 ? basin_sub_basins(1).get() : nullptr;
      if (catchment != nullptr) {
        // The five routing values are found by their identifiers, wherever the modules put
        // them in the sub-basin's column.
        std::array<std::optional<double>, 5> p;
        get_froude_parameters_distributed_hydro_model(p, index);
        catchment->read_froude_and_runoff_parameters(p[0], p[1], p[2], p[3], p[4]);
        catchment->compute_time_delays_and_sort_rivers(false, 0, false);
      }
      if (type == 5) {
        if (catchment != nullptr) catchment->build_unit_hydrographs(std::nullopt, s->directory);
        column(n) = 0.0;
        s->set_parameter_values_subbasin(column.data(), 1, n);
        continue;
      }
      if (time_delay_map) {
        // The map exists: the basin's nodes give the current travel times.
        if (drainage_basin) {
          drainage_basin->collect_basin_nodes_for_time_delays(7, *time_delay_map);
        }
      } else {
        time_delay_map = std::make_unique<NOLT_REAL_2D>();
        time_delay_map->read_array(join_path(characteristic_maps_directory, "Drainage_basin") +
                                    ".time");
      }
      Array1<double> delays(nb_subbasins);
      compute_time_delays_distributed_hydro_model(delays, time_delay_map.get());
      subbasin_time_delays = delays;
      update_subbasin_travel_times(n, index, column.data());
    }
  }
  time_index = 1;
  const auto step = static_cast<int64_t>(std::trunc(time_step));
  const int64_t model_start = start_date.seconds_since_1970;
  const int64_t model_end = end_date.seconds_since_1970;
  if (library_variant() != LibraryVariant::nolt_tools) {
    clear_results_distributed_hydro_model(time_index);
  } else if (nb_simulation_intervals() >= 1) {
    // Nolt_tools keeps what was saved before the first interval. From there on a run starts
    // clean: the routing of types 3, 7 and 8 adds every node's flow into the steps ahead, and
    // a run that found the last run's outflows there (the launcher's next simulation) gave
    // the two runs' water at once.
    int64_t first = std::numeric_limits<int64_t>::max();
    for (int32_t k = 1; k <= nb_simulation_intervals(); ++k) {
      first = std::min(first, simulation_intervals.intervals(k).begin.seconds_since_1970);
    }
    first = std::max(first, model_start);
    const int64_t index = step > 0 ? (first - model_start) / step + 1 : 1;
    if (index <= std::numeric_limits<int32_t>::max()) {
      clear_results_distributed_hydro_model(static_cast<int32_t>(index));
    }
  }
  for (int32_t k = 1; k <= nb_simulation_intervals(); ++k) {
    const INTERVAL& interval = simulation_intervals.intervals(k);
    int64_t begin = interval.begin.seconds_since_1970;
    // An interval cannot start before the model: its steps would lie before the series.
    if (begin < model_start) {
      write_list() << "WARNING : the simulation interval " << k
                   << " starts before the start of the model: it is clipped to it";
      begin = model_start;
    }
    current_time = static_cast<double>(begin);
    // Whole 64-bit second counts: no wrap after 2038.
    time_index = step > 0 ? static_cast<int32_t>((begin - model_start) / step + 1) : 1;
    const auto stop_time =
        static_cast<double>(std::min(interval.end.seconds_since_1970, model_end));
    while (stop_time > current_time) {
      compute_time_step_distributed_hydro_model();
      ++time_index;
      current_time += time_step;
    }
    set_initial_conditions_distributed_hydro_model();
    clear_results_distributed_hydro_model(time_index);
  }
}

void DISTRIBUTED_HYDRO_MODEL::update_subbasin_travel_times(int32_t n, int32_t k, double* column) {
  if (n < 1 || column == nullptr || column[n - 1] != 1.0) return;
  HYDRO_MODEL* model = subbasin_model(k);
  if (model != nullptr && subbasin_map && time_delay_map) {
    // A sub-basin without its map reads it first.
    if (!model->travel_time_map) model->build_travel_time_classes_subbasin();
    const HEADER_NOLT_ARRAY h = subbasin_map->get_header();
    int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    subbasin_map->get_patch_extent(k, i1, j1, i2, j2);
    double x1 = h.origx + (i1 - 0.5) * h.dx - h.dx / 2.0;
    double x2 = h.origx + (i2 - 0.5) * h.dx + h.dx / 2.0;
    double y1 = h.origy + (j1 - 0.5) * h.dy - h.dy / 2.0;
    double y2 = h.origy + (j2 - 0.5) * h.dy + h.dy / 2.0;
    if (model->travel_time_map) {
      time_delay_map->copy_values_between_points_real_2d(*model->travel_time_map, x1, x2, y1, y2,
                                                          time_delay_map->dx, time_delay_map->dy);
    }
  }
  column[n - 1] = 0.0;
  if (model != nullptr) model->set_parameter_values_subbasin(column, 1, n);
}

bool DISTRIBUTED_HYDRO_MODEL::find_topography_file(std::string_view folder,
                                                   std::string& file_name) const {
  // A step that is no number, or past any listed one, names no file (and takes no cast that
  // no integer holds).
  if (!(std::fabs(space_step) < 1.0e9)) return false;
  const auto step = static_cast<int64_t>(std::trunc(space_step));
  const char* name = nullptr;
  switch (step) {
    case 10:
      name = "mnt_m_s10.bin";
      break;
    case 20:
      name = "mnt_m_s10_m_s2.bin";
      break;
    case 100:
      name = "mnt_m_s10_m_s2_m_s5.bin";
      break;
    case 250:
      name = "Eastmark_250.bin";
      break;
    case 500:
      name = "mnt_m_s10_m_s2_m_s5_m_s5.bin";
      break;
    case 5000:
      name = "mnt_m_s10_m_s2_m_s5_m_s5_m_s10.bin";
      break;
    default:
      return false;
  }
  file_name = join_path(folder, name);
  return file_exists(file_name);
}

}  // namespace nolt
