// The lumped inputs of a sub-basin: its cells from the extent file, then, over the simulation
// intervals, the areal rain and evaporation, the cumulative, effective and net transmitted
// rain of every step, written as text and stream pairs beside the model's files.

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/progress_bar.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {
namespace {

// (sum of the grid x cell area) x (1000 x 3600 / area): m/s over the cells to mm/h.
double lumped_value(const Array2<double>& grid, double cell_area, double area) {
  double sum = 0.0;
  for (const double v : grid) sum += v;
  return (sum * cell_area) * (1000.0 * 3600.0 / area);
}

void write_file(const std::string& name, const std::string& contents) {
  if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
}

}  // namespace

int32_t HYDRO_MODEL::window_instant_count() const {
  const double steps =
      std::trunc(static_cast<double>(simulation_end - simulation_start) / time_step + 1.0);
  if (!(std::fabs(steps) < 2147483647.0)) {
    stop("ERROR: the sub-basin " + std::string(trim_trailing_blanks(simulation_path)) +
         " has no count of time steps over its window with a time step of " +
         std::string(trim_blanks(list_directed_double(time_step))) + " s");
  }
  return static_cast<int32_t>(steps);
}

void HYDRO_MODEL::write_lumped_inputs_hydro_model() {
  const HEADER_NOLT_ARRAY header = get_mesh_header_hydro_model();
  const int32_t nx = header.nbx;
  const int32_t ny = header.nby;
  rain_grid = Array2<double>(nx, ny);
  evaporation_grid = Array2<double>(nx, ny);
  nb_time_steps = window_instant_count();
  const int32_t n = std::max(nb_time_steps, 0);
  lumped_rain = Array1<double>(n);
  lumped_evaporation = Array1<double>(n);
  cumulative_rain = Array1<double>(n);
  const std::string base(trim_trailing_blanks(simulation_path));
  NOLT_REAL_2D extent;
  extent.read_array(base + ".subbasin_extent");
  if (!nap_storage.is_allocated()) nap_storage = Array3<int8_t>(extent.nbx, extent.nby, 1);
  nap_storage.fill(0);
  const auto number = static_cast<float>(subbasin_number);
  int64_t cells = 0;
  for (int32_t j = 1; j <= std::min<int32_t>(extent.nby, nap_storage.size(2)); ++j) {
    for (int32_t i = 1; i <= std::min<int32_t>(extent.nbx, nap_storage.size(1)); ++i) {
      if (extent.values(i, j) != number) continue;
      nap_storage(i, j, 1) = 1;
      ++cells;
    }
  }
  // Every lumped value divides by the sub-basin's area.
  if (cells == 0) {
    stop("ERROR: the sub-basin " + std::to_string(subbasin_number) +
         " has no cell in its extent file " + base + ".subbasin_extent");
  }
  subbasin_area = static_cast<double>(cells) * cell_measure;
  read_sub_basin_time_and_coeff(0);
  const auto step_seconds = static_cast<int64_t>(std::trunc(time_step));
  const auto cumulate = [&](int32_t k) {
    cumulative_rain(k) =
        lumped_rain(k) * time_step / 3600.0 + (k > 1 ? cumulative_rain(k - 1) : 0.0);
  };
  PROGRESS_BAR bar;
  const auto rewind = [&]() {
    current_time = static_cast<double>(simulation_start);
    time_index = 1;
    bar.init_progress_bar(1, n, 10);
  };
  // One pass over the simulation intervals; steps no interval covers are not visited.
  const auto pass = [&](const auto& body) {
    for (int32_t p = 1; p <= simulation_intervals.count; ++p) {
      const INTERVAL& interval = simulation_intervals.intervals(p);
      current_time = static_cast<double>(interval.begin.seconds_since_1970);
      const int64_t offset = interval.begin.seconds_since_1970 - simulation_start;
      int64_t k = step_seconds > 0 ? offset / step_seconds + 1 : 1;
      const auto last =
          static_cast<double>(std::min<int64_t>(interval.end.seconds_since_1970, simulation_end));
      while (current_time <= last) {
        time_index = static_cast<int32_t>(k);
        bar.draw_progress_bar(time_index);
        if (k >= 1 && k <= n) body(time_index);
        ++k;
        current_time += time_step;
      }
      time_index = static_cast<int32_t>(k);
    }
  };
  const auto update_inputs = [&]() {
    if (rain_updater != nullptr) rain_updater(*this);
    if (evaporation_updater != nullptr) evaporation_updater(*this);
  };
  if (rain_source == 4) {
    // Scenario rain: no evaporation; the unit hydrograph of the classes is written.
    rewind();
    log.write_to_file("Evaporation", std::nullopt, std::nullopt, true, verbose);
    for (int32_t k = 1; k <= n; ++k) {
      if (verbose) bar.draw_progress_bar(k);
      ++time_index;
      lumped_evaporation(k) = 0.0;
      current_time += time_step;
    }
    prepare_input_access_by_source_hydro_model();
    rewind();
    log.write_to_file("Rain", std::nullopt, std::nullopt, true, verbose);
    build_unit_hydrograph_hydro_model();
    pass([&](int32_t k) {
      if (rain_updater != nullptr) rain_updater(*this);
      lumped_rain(k) = lumped_value(rain_grid, cell_measure, subbasin_area);
      cumulate(k);
    });
  } else {
    // The zone sets of the other sources give the rain and the evaporation of every step; the
    // updaters installed for the source refresh both fields from them.
    prepare_input_access_by_source_hydro_model();
    rewind();
    const bool effective = model_code == 4 && runoff_coefficients.is_allocated() &&
                           effective_rain.size() >= n;
    const double to_mm_per_hour = 1000.0 * 3600.0 / subbasin_area;
    pass([&](int32_t k) {
      update_inputs();
      lumped_rain(k) = lumped_value(rain_grid, cell_measure, subbasin_area);
      lumped_evaporation(k) = lumped_value(evaporation_grid, cell_measure, subbasin_area);
      if (effective) {
        // Every cell of the grid, its rain weighted by its runoff coefficient, not clipped.
        const int32_t mx = std::min<int32_t>(rain_grid.size(1), runoff_coefficients.size(1));
        const int32_t my = std::min<int32_t>(rain_grid.size(2), runoff_coefficients.size(2));
        for (int32_t j = 1; j <= my; ++j) {
          for (int32_t i = 1; i <= mx; ++i) {
            effective_rain(k) +=
                ((static_cast<double>(runoff_coefficients(i, j)) * rain_grid(i, j)) *
                 cell_measure) *
                to_mm_per_hour;
          }
        }
      }
      cumulate(k);
    });
  }
  rewind();
  pass([&](int32_t k) {
    update_inputs();
    route_rain_by_isochrones_hydro_model(k);
  });
  Array1<double> net(n);
  for (int32_t k = 1; k <= n; ++k) {
    net(k) = k <= net_transmitted_rain.size() ? net_transmitted_rain(k) * cell_measure : 0.0;
  }
  write_file(base + "_net_trans_rain.txt",
             dated_series_text(simulation_start, step_seconds, net, 15, false));
  write_file(base + "_lumped_rain.txt",
             dated_series_text(simulation_start, step_seconds, lumped_rain, 15, true));
  write_file(base + "_lumped_evap.txt",
             dated_series_text(simulation_start, step_seconds, lumped_evaporation, 15, true));
  write_file(base + "_net_trans_rain.dat",
             dated_series_stream(simulation_start, step_seconds, net, false));
  write_file(base + "_lumped_rain.dat",
             dated_series_stream(simulation_start, step_seconds, lumped_rain, true));
  write_file(base + "_lumped_evap.dat",
             dated_series_stream(simulation_start, step_seconds, lumped_evaporation, true));
  if (model_code == 4) {
    write_file(base + "_effective_rain.txt",
               dated_series_text(simulation_start, step_seconds, effective_rain, 15, false));
    write_file(base + "_effective_rain.dat",
               dated_series_stream(simulation_start, step_seconds, effective_rain, true));
  }
}

}  // namespace nolt
