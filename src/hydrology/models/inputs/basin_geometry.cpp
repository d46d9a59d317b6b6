// The whole-basin input zones of the distributed model: any zone set (municipalities, radar
// cells, netCDF cells) cut down to the zones whose outlines reach the basin grid, the design
// storm of the municipalities, and the series of the weather service's grid cells.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/hyetograms/hyetograms.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/series/histograph.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

// The source sets whose zones the basin sets share: one each, replaced by the next call (the
// zones a basin set still holds live on with it).
std::unique_ptr<ZONES>& municipality_zone_set() {
  static std::unique_ptr<ZONES> set;
  return set;
}
std::unique_ptr<ZONES>& radar_cell_set() {
  static std::unique_ptr<ZONES> set;
  return set;
}

// The ids 1 to n: a zone's id is its position in the source set.
void number_in_order(DYNAMIC_LIST_OF_INTEGER& ids, int32_t n) {
  ids.init_list_of_integer(std::max(n, 1));
  ids.increase_list_of_integer(n);
  for (int32_t i = 1; i <= n; ++i) ids.values(i) = i;
}

// The rate of a step without data in a zone series: below 0, no water for the sub-basins.
constexpr double no_data_depth_rate = -9999.0;

// The records of a weather-service series within the simulation, depth per step to m/s when
// `rate`; a series that does not cover the window, or of one record, stops.
std::vector<std::string> window_records(const HISTOGRAPH& series, const std::string& file,
                                        int64_t start, int64_t end, double step, int32_t lag,
                                        bool rate, const Array1<int64_t>& times,
                                        const std::function<double(int32_t)>& value) {
  const int32_t n = static_cast<int32_t>(times.size());
  if (rate && series.nb < 2) {
    stop("ERROR: the series " + file +
         " holds fewer than two records: no time step to turn its "
         "depths into rates");
  }
  const auto [first, last] = series_record_window(times.span(), start, end, step);
  if (first == 0 || last == 0 || last < first) {
    stop("ERROR: the series " + file + " does not cover the simulation from " +
         std::to_string(start) + " to " + std::to_string(end));
  }
  const int64_t series_step = rate ? series.times(2) - series.times(1) : 0;
  const double delta = rate ? static_cast<double>(series_step) : 1.0;
  std::vector<std::string> records;
  for (int32_t i = first; i <= last && i <= n; ++i) {
    // The steps of a depth series that the file leaves out (no row, a whole number of its
    // steps) have no data: each gets a record of the no-data value, which the sub-basins take
    // as no water, rather than the depth of the row before them holding over the gap (a series
    // read back holds each record up to the next one).
    const bool gap = rate && i > first && series_step > 0 &&
                     (times(i) - times(i - 1)) % series_step == 0;
    for (int64_t t = gap ? times(i - 1) + series_step : times(i); t < times(i); t += series_step) {
      records.push_back(list_item(t - int64_t{lag}) + list_item(no_data_depth_rate));
    }
    const double v = rate ? value(i) / (delta * 1000.0) : value(i);
    records.push_back(list_item(times(i) - int64_t{lag}) + list_item(v));
  }
  return records;
}

// The depth of record i of a weather-service series. A depth below 0 is a day the service did
// not measure and did not write as its no-data value (-9999, read as nothing): it is no water
// for a balance, and stops naming the file, the record and the depth.
std::function<double(int32_t)> measured_depth(const HISTOGRAPH& series, const std::string& file,
                                              const std::string& quantity) {
  return [&series, file, quantity](int32_t i) {
    const double v = series.flows(i, 1);
    if (!(v >= 0.0)) {
      stop("ERROR: the weather-service " + quantity + " series " + file + " gives at record " +
           std::to_string(i) + " (" + std::to_string(series.times(i)) +
           " s since 1970) the depth " + std::string(trim_blanks(list_directed_double(v))) +
           " mm: a " + quantity + " depth is 0 or above, and a missing day is -9999");
    }
    return v;
  };
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::write_basin_input_geometry(ZONES& source,
                                                         std::string_view common_folder,
                                                         std::unique_ptr<ZONES>& basin_zones,
                                                         Array1<int32_t>& basin_ids,
                                                         const DYNAMIC_LIST_OF_INTEGER& source_ids,
                                                         std::optional<int32_t> kind, bool remove) {
  basin_zones = std::make_unique<ZONES>();
  ZONES& basin = *basin_zones;
  basin.zones.init_zone_list();
  basin.translx = source.translx;
  basin.transly = source.transly;
  // The basin grid's box, its translation left out.
  const double bx0 = origin.x;
  const double by0 = origin.y;
  const double bx1 = origin.x + nbx * dx;
  const double by1 = origin.y + nby * dy;
  if (source_ids.count < source.zones.count) {
    stop("ERROR: the basin input geometry needs one id per source zone: " +
         std::to_string(source_ids.count) + " ids for " + std::to_string(source.zones.count) +
         " zones");
  }
  for (int32_t i = 1; i <= source.zones.count; ++i) {
    ZONE& zone = source.zones.zone(i);
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
      zone.vectors.vector(v).get_vector_bounds(x0, x1, y0, y1);
      if (!(x0 <= bx1 && y0 <= by1 && x1 >= bx0 && y1 >= by0)) continue;
      basin.zones.add_zone_to_list(&zone);
      zone.parent = &basin;
      const int32_t id = source_ids.values(i);
      set_zone_id(zone, id);
      zone.name = integer_to_text(id);
    }
  }
  const int32_t k = kind.value_or(10);
  write_zone_geometry(
      basin, join_path(common_folder, k == 20 ? "Evap_basin_geom.vec" : "Rain_basin_geom.vec"));
  const int32_t m = basin.zones.count;
  basin_ids.deallocate();
  basin_ids.allocate(std::max(m, 0));
  for (int32_t z = 1; z <= m; ++z) basin_ids(z) = zone_id(basin.zones.zone(z));
  // Only a kind code given as 10 or 20 names the series to clear.
  if (!remove || !kind || (k != 10 && k != 20)) return;
  for (int32_t z = 1; z <= m; ++z) {
    delete_existing_file(join_path(common_folder, zone_series_name(basin_ids(z), k == 10)));
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_design_rain_inputs(
    std::string_view municipality_folder, std::string_view qdf_file, std::string_view common_folder,
    std::string_view matching_file, double total_duration, double symmetry, int32_t value_kind,
    int32_t return_period, std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
    DYNAMIC_LIST_OF_INTEGER& source_ids) {
  // A storm lasts a finite time from its start: none is built over a duration before it.
  if (!(total_duration >= 0.0) || std::isinf(total_duration)) {
    stop("ERROR: " + join_path(directory, "Main_model.param") + ": the total duration of the " +
         "design storm (key \"Max time\" of group \"Municipality QDF\") is " +
         double_to_text(total_duration) + " s, not a time of a storm");
  }
  // The storm is built from the mean depths only: any other value code (the bounds of the
  // confidence interval among them) leaves the hyetogram one block of no rain, which would run
  // as a storm that never rained.
  if (value_kind != 1) {
    stop("ERROR: " + join_path(directory, "Main_model.param") + ": the QDF value (key \"Value\"" +
         " of group \"Municipality QDF\") is " + std::to_string(value_kind) +
         ": only the mean (1) gives a design storm");
  }
  basin_ids.deallocate();
  source_ids.reset_list_of_integer();
  auto& municipalities = municipality_zone_set();
  municipalities = std::make_unique<ZONES>();
  import_zones_from_shapefile(*municipalities, join_path(municipality_folder, "PDS__COMMUNES"));
  number_in_order(source_ids, municipalities->zones.count);
  write_basin_input_geometry(*municipalities, common_folder, basin_zones, basin_ids, source_ids, 10,
                             true);
  QDF_DATASET_OBJECT dataset;
  dataset.read_qdf_dataset(join_path(municipality_folder, qdf_file));
  const int32_t count = std::max(dataset.nb_municipalities, 0);
  const std::string matching = join_path(municipality_folder, matching_file);
  std::vector<int32_t> codes(static_cast<size_t>(count));
  {
    ListRecordFile file(matching);
    for (int32_t& code : codes) file.read({&code});
  }
  const int64_t start = start_date.seconds_since_1970;
  for (int32_t k = 1; k <= basin_ids.size(); ++k) {
    const int32_t z = basin_ids(k);
    if (z < 1 || z > count) {
      stop("ERROR: the municipality " + std::to_string(z) + " of " +
           join_path(municipality_folder, "PDS__COMMUNES") + " has no code in " + matching);
    }
    HYETOGRAM_OBJECT storm;
    storm.assign_hyetogram(dataset.build_design_hyetogram(
        codes[z - 1], return_period, static_cast<float>(symmetry), value_kind, total_duration));
    const TABULAR_VALUES& h = storm.hyetogram;
    if (h.row_count < 1 || h.values.size() == 0) {
      stop("ERROR: " + join_path(municipality_folder, qdf_file) +
           " gives no design storm of return period " + std::to_string(return_period) +
           " for the municipality " + std::to_string(codes[z - 1]));
    }
    std::vector<std::string> records;
    for (int32_t j = 1; j <= h.row_count; ++j) {
      // Halves away from zero. A block end that is no number, or whose date leaves the
      // reach of the 64-bit second count (a duration of the table or a total duration far
      // past any storm), gives no record.
      const double end = std::round(h.values(j, 1));
      if (!(std::fabs(end) < 4e18)) {
        stop("ERROR: " + join_path(municipality_folder, qdf_file) + ": the design storm of " +
             "return period " + std::to_string(return_period) + " for the municipality " +
             std::to_string(codes[z - 1]) + " over the total duration " +
             double_to_text(total_duration) + " s (key \"Max time\") has its block " +
             std::to_string(j) + " end at " + double_to_text(h.values(j, 1)) +
             " s, which is no time of a series");
      }
      const int64_t t = start + static_cast<int64_t>(end);
      records.push_back(format_integer(t, 23) + format_fixed(h.values(j, 2), 25, 20));
    }
    write_series_file(join_path(common_folder, zone_series_name(z, true)), list_item(h.row_count),
                      records);
    write_series_file(join_path(common_folder, zone_series_name(z, false)), list_item(int32_t{0}),
                      {});
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_national_grid_rain_inputs(std::string_view data_folder,
                                                                std::string_view common_folder,
                                                                const ZONES&,
                                                                const Array1<int32_t>& basin_ids,
                                                                int32_t lag) {
  const std::string folder = join_path(data_folder, "TKV/");
  const bool companions = library_variant() != LibraryVariant::nolt_tools;
  for (int32_t k = 1; k <= basin_ids.size(); ++k) {
    const std::string id = integer_to_text(basin_ids(k));
    const std::string name = id + ".rain";
    if (!file_exists(folder + name) && !(companions && file_exists(folder + name + ".dat")))
      continue;
    HIST_HYETO series;
    series.read_histograph_file(folder, name);
    const auto records = window_records(
        series, folder + name, start_date.seconds_since_1970, end_date.seconds_since_1970,
        time_step, lag, true, series.times, measured_depth(series, folder + name, "rain"));
    write_series_file(join_path(common_folder, zone_series_name(basin_ids(k), true)),
                      count_line_15(static_cast<int64_t>(records.size())), records);
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_national_grid_evaporation_inputs(
    std::string_view data_folder, std::string_view common_folder, const ZONES&,
    const Array1<int32_t>& basin_ids, int32_t method, int32_t lag) {
  const std::string folder = join_path(data_folder, "TKV/");
  const bool companions = library_variant() != LibraryVariant::nolt_tools;
  if (method != 0 && method != 2) {
    stop("ERROR: the evaporation method " + std::to_string(method) +
         " of the weather-service grids is not available (0 external etp, 2 Oudin)");
  }
  for (int32_t k = 1; k <= basin_ids.size(); ++k) {
    const std::string id = integer_to_text(basin_ids(k));
    const std::string out = join_path(common_folder, zone_series_name(basin_ids(k), false));
    std::vector<std::string> records;
    if (method == 2) {
      if (file_exists(folder + id + ".temp")) {
        HIST_TEMPERATURE series;
        series.etp_method = 2;
        series.read_histograph_file(folder, id + ".temp");
        series.compute_daily_histograph();
        series.compute_monthly_evapotranspiration();
        const std::string file = folder + id + ".temp";
        // A day of hourly records that are all gaps (below absolute zero) has no mean
        // temperature: its evapotranspiration is no number, which would spread through every
        // store of the cell. It stops, naming the file and the day.
        records = window_records(
            series, file, start_date.seconds_since_1970, end_date.seconds_since_1970, time_step,
            lag, false, series.day_time, [&series, file](int32_t i) {
              const double etp = series.H_day(i, 3);
              if (!std::isfinite(etp)) {
                stop("ERROR: the weather-service temperature series " + file + " gives on day " +
                     std::to_string(i) + " (from " + std::to_string(series.day_time(i)) +
                     " s since 1970) no hourly temperature of -273.15 degrees or above: the "
                     "day has no mean temperature for its evapotranspiration");
              }
              return etp;
            });
      } else {
        // Zero evaporation over the rain file's window.
        HIST_HYETO rain;
        rain.read_histograph_file(folder, id + ".rain");
        records = window_records(rain, folder + id + ".rain", start_date.seconds_since_1970,
                                 end_date.seconds_since_1970, time_step, lag, false, rain.times,
                                 [](int32_t) { return 0.0; });
      }
    } else {
      const std::string name = id + ".etp";
      if (!file_exists(folder + name) && !(companions && file_exists(folder + name + ".dat"))) {
        continue;
      }
      HIST_HYETO etp;
      etp.read_histograph_file(folder, name);
      records = window_records(etp, folder + name, start_date.seconds_since_1970,
                               end_date.seconds_since_1970, time_step, lag, true, etp.times,
                               measured_depth(etp, folder + name, "evapotranspiration"));
    }
    write_series_file(out, count_line_15(static_cast<int64_t>(records.size())), records);
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_radar_grid_inputs(
    std::string_view data_folder, std::string_view common_folder,
    std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
    DYNAMIC_LIST_OF_INTEGER& cell_ids, std::optional<int32_t> kind, int32_t method, int32_t lag) {
  const int32_t k = kind.value_or(10);
  auto& cells = radar_cell_set();
  cells = std::make_unique<ZONES>();
  import_zones_from_shapefile(*cells, join_path(data_folder, "Grid/Grid_radar"));
  number_in_order(cell_ids, cells->zones.count);
  // The kept cells' series of the kind go first: a cell without a weather-service file this
  // run must not keep the series of an earlier one.
  write_basin_input_geometry(*cells, common_folder, basin_zones, basin_ids, cell_ids, kind);
  if (k == 10 || k == 2) {
    prepare_national_grid_rain_inputs(data_folder, common_folder, *basin_zones, basin_ids, lag);
  }
  if (k == 20 || k == 2) {
    prepare_national_grid_evaporation_inputs(data_folder, common_folder, *basin_zones, basin_ids,
                                             method, lag);
  }
}

}  // namespace nolt
