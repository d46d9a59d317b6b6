// Evaporation from a daily gridded temperature data set: the day's evapotranspiration of
// every cell from its minimum and maximum temperatures, spread over the hours of daylight.

#include "hydrology/models/inputs/gridded_evaporation.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/inputs/input_files.hpp"
#include "hydrology/series/histograph.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace nolt {

std::array<double, 24> daylight_hourly_values(double p, int rise, int set) {
  std::array<double, 24> v{};
  // The day's length is taken in single precision.
  const float length = static_cast<float>(set - rise) + 1.5f;
  const double w = std::numbers::pi / static_cast<double>(length);
  const double u = static_cast<double>(length) - 12.0;
  double s = std::sin(w * (set + u)) - std::sin(w * (rise + u));
  if (s == 0.0) s = 1.0;
  for (int h = 1; h <= 24; ++h) {
    if (h < rise || h > set) continue;
    v[h - 1] = 24.0 * p * w * std::cos(w * (h + u)) / s;
  }
  return v;
}

namespace {

// The values of the one-dimensional coordinate variable named by the last of `names` in the
// file's order.
std::vector<double> coordinate(const std::string& file, std::initializer_list<const char*> names) {
  NETCDF_FILE description;
  description.inquire_netcdf_file(file);
  std::string found;
  const DYNAMIC_LIST_OF_PARAM& variables = description.content.groups(3);
  for (int32_t k = 1; k <= variables.count; ++k) {
    for (const char* name : names) {
      if (variables.params(k).value == name) found = name;
    }
  }
  if (found.empty()) stop("ERROR: no coordinate variable in the netCDF file " + file);
  NETCDF_DATA d;
  d.inquire_netcdf_variable(found, file);
  d.set_netcdf_read_window({1, 1, 1, 1}, {d.dimension_lengths[0], 1, 1, 1}, {1, 1, 1, 1},
                           {1, 1, 1, 1});
  d.read_netcdf_data(file);
  std::vector<double> v;
  for (int32_t i = 1; i <= d.dimension_lengths[0]; ++i) v.push_back(d.value(i));
  return v;
}

// Days first_day .. first_day + days - 1 of a temperature grid over the coordinates' longitudes
// and latitudes, day 1 beginning at `origin`.
void read_days(NETCDF_DATA& data, const std::string& variable, const std::string& file,
               int32_t first_day, int32_t days, int32_t longitudes, int32_t latitudes,
               const std::string& grid_file, int64_t origin) {
  if (!file_exists(file)) stop("ERROR: the temperature grid " + file + " is missing");
  data.inquire_netcdf_variable(variable, file);
  if (data.variable_id == 0)
    stop("ERROR: the netCDF file " + file + " holds no \"" + variable + "\"");
  require_netcdf_grid_shape(data, file, longitudes, latitudes, grid_file);
  const auto& l = data.dimension_lengths;
  require_netcdf_time_steps(data, 3, file, first_day, first_day + days - 1, origin, 86400);
  data.set_netcdf_read_window({1, 1, first_day, 1}, {l[0], l[1], days, 1}, {1, 1, 1, 1},
                              netcdf_packed_map(l));
  data.read_netcdf_data(file);
}

// Temperature of cell (longitude b, latitude a) on day d, in hundredths of a degree as stored.
double stored_temperature(const NETCDF_DATA& data, const std::string& file, int32_t b, int32_t a,
                          int32_t d, int32_t first_day) {
  const float v = data.value(b, a, d);
  if (data.is_absent(v)) {
    stop("ERROR: the netCDF file " + file + " holds no \"" + data.variable_name + "\" value (" +
         netcdf_value_text(v) + ") at longitude " + integer_to_text(b) + ", latitude " +
         integer_to_text(a) + ", day " + integer_to_text(first_day + d - 1));
  }
  return static_cast<double>(v);
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::prepare_gridded_evaporation_inputs(
    std::string_view grid_folder, std::string_view stem, std::string_view output_folder,
    std::string_view radiation_file, DYNAMIC_LIST_OF_INTEGER& cells, int32_t lag) {
  const std::string coordinates = join_path(grid_folder, std::string(stem) + ".nc");
  if (!file_exists(coordinates)) stop("ERROR: the netCDF file " + coordinates + " is missing");
  const std::vector<double> latitudes = coordinate(coordinates, {"LAT", "lat", "latitude"});
  const auto nlat = static_cast<int32_t>(latitudes.size());
  // The cells of the grid reaching the basin, numbered latitude fastest.
  ZONES grid;
  DYNAMIC_LIST_OF_INTEGER numbers;
  numbers.init_list_of_integer();
  grid.read_zones_from_netcdf_grid(coordinates, numbers);
  const int32_t nlon = numbers.row_length;
  cells.reset_list_of_integer();
  cells.init_list_of_integer();
  cells.row_length = nlat;
  const double bx1 = origin.x + nbx * dx;
  const double by1 = origin.y + nby * dy;
  for (int32_t z = 1; z <= grid.zones.count && z <= numbers.count; ++z) {
    ZONE& zone = grid.zones.zone(z);
    bool reaches = false;
    for (int32_t v = 1; v <= zone.vectors.count; ++v) {
      double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
      zone.vectors.vector(v).get_vector_bounds(x0, x1, y0, y1);
      reaches = reaches || (x0 <= bx1 && y0 <= by1 && x1 >= origin.x && y1 >= origin.y);
    }
    if (!reaches) continue;
    int32_t b = 0;  // longitude
    int32_t a = 0;  // latitude
    split_linear_index_2d(numbers.values(z), nlon, b, a);
    cells.add_to_list_of_integer(linear_index_2d(a, b, nlat));
  }
  DATE_TIME origin_1950;
  origin_1950.day = 1;
  origin_1950.month = 1;
  origin_1950.year = 1950;
  origin_1950.compute_seconds_of_date();
  const int64_t t1950 = origin_1950.seconds_since_1970;
  const int64_t t_start = start_date.seconds_since_1970;
  const int64_t t_end = end_date.seconds_since_1970;
  if (t_start < t1950) {
    stop(
        "[Distributed Hydrological Model] Error: No evapotranspiration data available for the "
        "first period of the simulation",
        nullptr, true);
  }
  const auto d0 = static_cast<int32_t>((t_start - t1950) / 86400 + 1);
  const auto d1 = static_cast<int32_t>((t_end - t1950) / 86400 + 1);
  const int32_t days = d1 - d0 + 1;
  if (days < 2) stop("ERROR: the gridded evaporation needs a simulation of two days or more");
  const std::string data(stem);
  NETCDF_DATA tn;
  NETCDF_DATA tx;
  const std::string tn_file = join_path(data, "tn_0.25deg_reg_v17.0.nc");
  const std::string tx_file = join_path(data, "tx_0.25deg_reg_v17.0.nc");
  read_days(tn, "tn", tn_file, d0, days, nlon, nlat, coordinates, t1950);
  read_days(tx, "tx", tx_file, d0, days, nlon, nlat, coordinates, t1950);
  HIST_HYETO radiation;
  const std::string radiation_path = join_path(data, radiation_file);
  if (file_exists(radiation_path)) {
    radiation.read_histograph_file(get_folder_of_path(radiation_path),
                                   get_file_name_of_path(radiation_path));
  }
  // A radiation file's hours are those it holds values for: its count may promise more rows,
  // or a value column, than it has.
  const int64_t hours_held = radiation.flows.ubound(2) >= 1
                                 ? std::min<int64_t>(radiation.nb, radiation.flows.ubound(1))
                                 : 0;
  for (int32_t c = 1; c <= cells.count; ++c) {
    const int32_t k = cells.values(c);
    int32_t a = 0;
    int32_t b = 0;
    split_linear_index_2d(k, nlat, a, b);
    HIST_TEMPERATURE series;
    series.series_name = "temp";
    series.extension = "temp";
    series.nb = days;
    series.nb_columns = 2;
    series.times.allocate(days);
    series.flows.allocate(days, 2);
    series.time_steps.allocate(days - 1);
    for (int32_t d = 1; d <= days; ++d) {
      series.times(d) = t_start + int64_t{d - 1} * 86400;
      series.flows(d, 1) = stored_temperature(tn, tn_file, b, a, d, d0) / 100.0;
      series.flows(d, 2) = stored_temperature(tx, tx_file, b, a, d, d0) / 100.0;
      if (d < days) series.time_steps(d) = 86400;
    }
    series.first_time = t_start;
    series.last_time = t_end;
    series.compute_daily_histograph();
    series.etp_method = 2;
    series.y = a >= 1 && a <= nlat ? latitudes[a - 1] : 0.0;
    series.compute_monthly_evapotranspiration();
    std::vector<std::string> records;
    for (int32_t day = 1; day <= series.nb_days; ++day) {
      const int64_t tk = series.day_time(day);
      int rise = 0;
      int set = 0;
      bool found = false;
      const int64_t q = radiation.nb > 0 ? (tk - radiation.times(1)) / 3600 + 1 : 0;
      for (int h = 0; h < 24; ++h) {
        const int64_t r = q + h;
        if (r < 1 || r > hours_held || !(radiation.flows(static_cast<int32_t>(r), 1) > 0.0))
          continue;
        if (!found) rise = h;
        set = h;
        found = true;
      }
      const auto hours = daylight_hourly_values(series.H_day(day, 3), rise, set);
      for (int h = 1; h <= 24; ++h) {
        const double v = hours[h - 1] < 0.0 ? 0.0 : hours[h - 1];
        records.push_back(list_item(tk + int64_t{h - 1} * 3600 - lag) + list_item(v));
      }
    }
    write_series_file(join_path(output_folder, zone_series_name(k, false)),
                      count_line_15(static_cast<int64_t>(records.size())), records);
  }
}

}  // namespace nolt
