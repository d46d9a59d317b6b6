// The rain of a regional climate model's yearly netCDF files: one input zone per grid cell,
// the cells reaching the basin kept, and for each kept cell a rain series of the step depths as
// rates and a zero evaporation series on the same times.

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "vectors/netcdf/netcdf_files.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

// The grid's zones, which the basin set shares: replaced by the next call.
std::unique_ptr<ZONES>& netcdf_grid_zone_set() {
  static std::unique_ptr<ZONES> set;
  return set;
}

// The rain of a step that the yearly files do not hold: no depth, a rate below 0 that the
// sub-basins take as a record without data.
constexpr double netcdf_no_rain_record = -9999.0;

int64_t seconds_of_new_year(int32_t year) {
  DATE_TIME d;
  d.day = 1;
  d.month = 1;
  d.year = static_cast<int16_t>(year);
  d.compute_seconds_of_date();
  return d.seconds_since_1970;
}

int32_t year_of(int64_t seconds) {
  DATE_TIME d;
  d.seconds_since_1970 = seconds;
  d.compute_date_of_seconds();
  return d.year;
}

// The variable of a yearly file; a missing file or variable stops with its name.
void inquire(NETCDF_DATA& data, const std::string& variable, const std::string& file) {
  if (!file_exists(file)) stop("ERROR: the yearly netCDF file " + file + " is missing");
  data.inquire_netcdf_variable(variable, file);
  if (data.variable_id == 0) {
    stop("ERROR: the netCDF file " + file + " holds no variable \"" + variable + "\"");
  }
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::prepare_netcdf_rain_and_evaporation_inputs(
    std::string_view netcdf_folder, std::string& first_file, std::string_view generic_name,
    std::string_view common_folder, std::unique_ptr<ZONES>& basin_zones, Array1<int32_t>& basin_ids,
    DYNAMIC_LIST_OF_INTEGER& cell_ids, Array1<int32_t>& columns, Array1<int32_t>& rows,
    int32_t lag) {
  basin_ids.deallocate();
  cell_ids.reset_list_of_integer();
  cell_ids.init_list_of_integer();
  first_file = join_path(netcdf_folder, first_file);
  if (!file_exists(first_file)) stop("ERROR: the netCDF file " + first_file + " is missing");
  auto& grid = netcdf_grid_zone_set();
  grid = std::make_unique<ZONES>();
  grid->read_zones_from_netcdf_grid(first_file, cell_ids);
  for (int32_t i = 1; i <= grid->zones.count; ++i) {
    set_zone_id(grid->zones.zone(i), i <= cell_ids.count ? cell_ids.values(i) : 0);
  }
  export_zones_to_shapefile(*grid, first_file);
  write_basin_input_geometry(*grid, common_folder, basin_zones, basin_ids, cell_ids, 10, false);
  const int32_t n = cell_ids.row_length;
  const int32_t grid_rows = n > 0 ? cell_ids.count / n : 0;
  const std::string grid_file = first_file;
  const int32_t kept = static_cast<int32_t>(basin_ids.size());
  columns.deallocate();
  rows.deallocate();
  columns.allocate(kept);
  rows.allocate(kept);
  for (int32_t k = 1; k <= kept; ++k) {
    int32_t i = 0;
    int32_t j = 0;
    split_linear_index_2d(basin_ids(k), n, i, j);
    columns(k) = i;
    rows(k) = j;
  }
  const int64_t t_start = start_date.seconds_since_1970;
  const int64_t t_end = end_date.seconds_since_1970;
  const int32_t y0 = year_of(t_start);
  const int32_t y1 = year_of(t_end);
  const int64_t j0 = seconds_of_new_year(y0);
  const int64_t j1 = seconds_of_new_year(y1);
  const int64_t step = atmospheric_time_step;
  if (step <= 0) stop("ERROR: the netCDF inputs need a positive atmospheric time step");
  for (int32_t k = 1; k <= kept; ++k) {
    for (const bool rain : {true, false}) {
      const std::string name = join_path(common_folder, zone_series_name(basin_ids(k), rain));
      if (!delete_existing_file(name)) {
        log.write_to_file(rain ? "ERROR: problem in the deletion of the rain.hyeto files"
                               : "ERROR: problem in the deletion of the evap.hyeto files");
      }
    }
  }
  // Every kept cell's records, written whole at the end under their true count.
  std::vector<std::vector<std::string>> rain(static_cast<size_t>(kept));
  std::vector<std::vector<std::string>> evaporation(static_cast<size_t>(kept));
  // Index k of the file of year Y stands for 1 January of Y plus (k - 1) steps, so that each
  // year's records start from its own new year: a leap year, or a file that ends early or runs
  // past its year, moves no later year. A start between two steps keeps its distance from the
  // step before it (0 <= offset < step, the start lying in the first year) on every year.
  const int64_t offset = (t_start - j0) % step;
  const int32_t passes = y1 - y0 + 1;
  for (int32_t y = 1; y <= passes; ++y) {
    const int32_t year = y0 + y - 1;
    const int64_t new_year = seconds_of_new_year(year);
    first_file =
        join_path(netcdf_folder, std::string(generic_name) + integer_to_text(year) + ".nc");
    NETCDF_DATA rf;
    inquire(rf, "RF", first_file);
    require_netcdf_grid_shape(rf, first_file, n, grid_rows, grid_file);
    const int32_t nt = rf.dimension_lengths[2];
    int64_t s = 1;
    if (y == 1) {
      const int64_t q = (t_start - j0) / step;
      s = q > 0 ? q + 1 : 1;
      // A file that ends before the start would give the year no record.
      if (s > nt) {
        stop("ERROR: the yearly netCDF file " + first_file + " holds " + integer_to_text(nt) +
             " steps of \"RF\": the simulation's start needs step " + integer_8_to_text(s));
      }
    }
    // The steps of the year: those after them stand for times of the next year's file.
    const int64_t year_steps = (seconds_of_new_year(year + 1) - new_year - offset - 1) / step + 1;
    int64_t e = nt;
    if (y == passes) e = std::min<int64_t>(nt, (t_end - j1) / step + 1);
    if (e > year_steps) {
      write_list() << "WARNING : the yearly netCDF file " << first_file << " holds "
                   << integer_to_text(nt) << " steps of \"RF\", its year "
                   << integer_8_to_text(year_steps) << ": the steps after them are not read";
      e = year_steps;
    } else if (y < passes && nt < year_steps) {
      write_list() << "WARNING : the yearly netCDF file " << first_file << " holds "
                   << integer_to_text(nt) << " steps of \"RF\", its year "
                   << integer_8_to_text(year_steps) << ": the series has no record from "
                   << integer_8_to_text(new_year + nt * step + offset - lag) << " to the next year";
    }
    const int64_t m = std::max<int64_t>(e - s + 1, 0);
    const int64_t cursor = new_year + (s - 1) * step + offset;
    // The steps of the year, or of the simulation's end, that the file does not reach: each
    // gets a record of the no-data value, so that no depth of the file holds over them (a
    // series read back holds each record up to the next one).
    const int64_t wanted =
        y < passes ? year_steps : std::min<int64_t>(year_steps, (t_end - j1) / step + 1);
    const int64_t gap_from = std::max<int64_t>(e, s - 1) + 1;
    if (y == passes && gap_from <= wanted) {
      write_list() << "WARNING : the yearly netCDF file " << first_file << " holds "
                   << integer_to_text(nt) << " steps of \"RF\", the simulation's end needs step "
                   << integer_8_to_text(wanted) << ": the series has no record from "
                   << integer_8_to_text(new_year + (gap_from - 1) * step + offset - lag)
                   << " to the end of the simulation";
    }
    NETCDF_DATA ru;
    inquire(ru, "RU", first_file);
    require_netcdf_grid_shape(ru, first_file, n, grid_rows, grid_file);
    if (ru.packed) {
      stop("ERROR: the variable \"RU\" of netCDF file " + first_file +
           " is packed (scale_factor, add_offset): its depths are read as stored, in mm");
    }
    const auto& a = ru.dimension_lengths;
    if (m > 0) {
      // A time axis of the file must put its steps where the index places them.
      require_netcdf_time_steps(ru, 3, first_file, static_cast<int32_t>(s), static_cast<int32_t>(e),
                                new_year, step);
      ru.set_netcdf_read_window({1, 1, static_cast<int32_t>(s), 1},
                                {a[0], a[1], static_cast<int32_t>(m), 1}, {1, 1, 1, 1},
                                netcdf_packed_map(a));
      ru.read_netcdf_data(first_file);
    }
    write_list() << y;
    for (int32_t k = 1; k <= kept; ++k) {
      // Each record one atmospheric step after the one before: the values are the depths of
      // those steps, whatever the model's own computation step.
      for (int64_t r = 1; r <= m; ++r) {
        const int64_t t = cursor + (r - 1) * step;
        const float stored = ru.value(columns(k), rows(k), static_cast<int32_t>(r));
        if (ru.is_absent(stored)) {
          stop("ERROR: the netCDF file " + first_file + " holds no \"RU\" value (" +
               netcdf_value_text(stored) + ") for cell " + integer_to_text(basin_ids(k)) +
               " (column " + integer_to_text(columns(k)) + ", row " + integer_to_text(rows(k)) +
               ") at time index " + integer_8_to_text(s + r - 1));
        }
        const double depth = static_cast<double>(stored);
        const std::string time = format_integer(t - lag, 23) + "\t";
        rain[k - 1].push_back(
            time + format_scientific(depth / (static_cast<double>(step) * 1000.0), 22, 15));
        evaporation[k - 1].push_back(time + format_scientific(0.0, 22, 15));
      }
      for (int64_t index = gap_from; index <= wanted; ++index) {
        const std::string time =
            format_integer(new_year + (index - 1) * step + offset - lag, 23) + "\t";
        rain[k - 1].push_back(time + format_scientific(netcdf_no_rain_record, 22, 15));
        evaporation[k - 1].push_back(time + format_scientific(0.0, 22, 15));
      }
    }
    release_netcdf_data(ru);
  }
  for (int32_t k = 1; k <= kept; ++k) {
    write_series_file(join_path(common_folder, zone_series_name(basin_ids(k), true)),
                      count_line_15(static_cast<int64_t>(rain[k - 1].size())), rain[k - 1]);
    write_series_file(join_path(common_folder, zone_series_name(basin_ids(k), false)),
                      count_line_15(static_cast<int64_t>(evaporation[k - 1].size())),
                      evaporation[k - 1]);
  }
}

}  // namespace nolt
