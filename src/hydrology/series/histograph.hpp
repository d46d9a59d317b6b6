#pragma once
// HISTOGRAPH: a measured hydrological series (discharge, groundwater level, rain, temperature)
// read from its text file, with its calendar aggregates: daily values, monthly and yearly
// means, the same by meteorological season, and their statistics. Its four kinds add the
// processing of their kind (base discharge, measured heads, rain depths, evapotranspiration).
//
// The series' times, values and count are the hydrograph's `times`, `flows` and `nb`.
// Operations are virtual in the order of the operation table (slots 10 to 19 after the
// hydrograph's) and call each other through it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "hydrology/hydrographs/hydrograph.hpp"

namespace nolt {

// Marker of an aggregate that holds no value.
inline constexpr double histograph_missing = -9999.0;
inline constexpr int64_t histograph_missing_time = -9999;

class HISTOGRAPH : public YEAR_HYDRO {
 public:
  std::string coordinate_label;  // 20 characters in the coordinates file
  std::string directory;
  std::string file_name;
  std::string output_file_name;
  std::string extension;  // after the last '.' of file_name: the kind of the columns
  std::string series_name;
  int8_t day_start_hour = 0;
  int32_t nb_columns = 0;
  int32_t nb_days = 0;
  int32_t nb_months = 0;
  int32_t nb_years = 0;
  int32_t daily_status = 0;  // 1 once H_day is built
  int64_t first_time = 0;
  int64_t last_time = 0;
  Array1<int32_t> time_steps;
  Array1<int64_t> day_time;
  Array1<int64_t> month_time;
  Array1<int64_t> year_time;
  Array2<int64_t> season_day_time;  // rows x 4 seasons
  Array2<int64_t> season_month_time;
  Array2<int64_t> season_year_time;
  double x = 0.0;
  double y = 0.0;  // latitude in degrees for the evapotranspiration
  double z = 0.0;
  Array2<double> H_day;  // rows x kind columns
  Array2<double> H_month;
  Array2<double> H_year;
  Array2<double> season_day;  // column 4 (c - 1) + s: season s of column c
  Array2<double> season_month;
  Array2<double> season_year;
  Array2<double> statistics_min;  // row 1 over H_day, 2 over H_month, 3 over H_year
  Array2<double> statistics_max;
  Array2<double> statistics_mean;

  // 10. The series file: name, column counts, then one dated row per record.
  virtual void read_histograph_file(std::string_view directory, std::string_view file_name);
  // 11. The processing of the series' kind; nothing for a series of no kind.
  virtual void process_histograph(std::optional<int32_t> option = std::nullopt);
  // 12.
  virtual void set_day_start_hour(int8_t hour);
  // 13. Daily values of daily or hourly records.
  virtual void compute_daily_histograph();
  // 14. Monthly and yearly means of the daily values; mode 1 raw, 2 transformed columns.
  virtual void compute_monthly_and_yearly_histograph(int8_t mode = 1);
  // 15. Minimum, maximum and mean of each column at level 1 (days), 2 (months) or 3 (years).
  virtual void compute_histograph_statistics(int8_t level, int8_t mode = 1);
  // 16. One aggregate (1 daily, 2 monthly, 3 yearly, 4 to 6 the same by season) of the raw (1)
  //     or transformed (2) columns as a text file of layout 1 (dates, with a header) or 2
  //     (times in seconds) in the folder; its name goes to output_file_name.
  virtual void write_histograph_aggregates(int8_t code, int8_t layout, int8_t column_set,
                                           std::string_view folder);
  // 17. The daily, monthly and yearly values split by season.
  virtual void compute_seasonal_histograph(int8_t mode = 1);
  // 18, 19. The address of a kind parameter by its code; another code leaves `address` alone.
  virtual void get_integer_parameter_address(int32_t*& address, int32_t code);
  virtual void get_real_parameter_address(double*& address, int32_t code);

 protected:
  // The columns of the mode for the series' extension; empty for none.
  Array1<int32_t> kind_columns(int8_t mode, int32_t& nb_kind_columns) const;
};

class HIST_HYDRO : public HISTOGRAPH {
 public:
  int32_t kSF = -9999;    // time constant of the base-flow filter, days
  double wSF = -9999.0;   // weight of the base-flow filter
  void process_histograph(std::optional<int32_t> option = std::nullopt) override;
  void get_integer_parameter_address(int32_t*& address, int32_t code) override;
  void get_real_parameter_address(double*& address, int32_t code) override;
  // Column 2 of H_day: the base discharge of column 1; a plot flag of 1 draws both.
  virtual void separate_base_discharge(std::optional<int32_t> plot = std::nullopt);

 private:
  void filter_base_discharge();
  void plot_base_discharge() const;
};

class HIST_PIEZO : public HISTOGRAPH {
 public:
  void process_histograph(std::optional<int32_t> option = std::nullopt) override;
  // H_day from the records that hold a measurement.
  virtual void keep_measured_heads();
};

class HIST_HYETO : public HISTOGRAPH {
 public:
  void process_histograph(std::optional<int32_t> option = std::nullopt) override;
  // Column 2: rain depths in mm, whose monthly, yearly and seasonal values are totals.
  virtual void compute_cumulated_rains();
};

class HIST_TEMPERATURE : public HISTOGRAPH {
 public:
  int32_t etp_method = 1;  // 1 monthly (Thornthwaite), 2 daily (from the radiation)
  void process_histograph(std::optional<int32_t> option = std::nullopt) override;
  void get_integer_parameter_address(int32_t*& address, int32_t code) override;
  // Column 3: the potential evapotranspiration in m/s; a plot flag of 1 draws the months.
  virtual void compute_monthly_evapotranspiration(std::optional<int32_t> plot = std::nullopt);
};

// The part of a series name before its first blank; empty when the name starts with a blank or
// fills its 255 characters without one.
std::string series_prefix(std::string_view series_name);

// The number of aggregate columns of an extension ("hyd", "piezo", "hyeto", "temp") and its
// raw (mode 1) or transformed (mode 2) columns; `columns` stays unallocated for none and
// `nb_kind_columns` unchanged for an unknown extension.
void get_kind_columns(std::string_view extension, int32_t& nb_kind_columns,
                      Array1<int32_t>& columns, std::optional<int8_t> mode = std::nullopt);

// A cell of the list: a series held elsewhere.
struct LIST_OF_HISTOGRAPHS {
  HISTOGRAPH* histograph = nullptr;
};

class DYNAMIC_LIST_OF_HISTOGRAPHS {
 public:
  Array1<LIST_OF_HISTOGRAPHS> cells;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_LIST_OF_HISTOGRAPHS() = default;
  virtual void grow_histograph_list(int32_t n);
  virtual void append_histograph(HISTOGRAPH& series);
  virtual void init_list_of_histographs();
};

}  // namespace nolt
