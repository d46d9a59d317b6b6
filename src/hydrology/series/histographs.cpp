#include "hydrology/series/histographs.hpp"

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/series/series_formats.hpp"

namespace nolt {
namespace {

// The file suffix of a kind and column set; "" where there is none.
std::string list_suffix(int32_t kind, int8_t column_set) {
  static const char* const suffixes[4][2] = {
      {"_raw_discharges.txt", "_base_discharges.txt"},
      {"_raw_piezometric_heads.txt", ""},
      {"_raw_hyetographs.txt", "_cumulated_rains.txt"},
      {"_raw_temperatures.txt", "_ETp.txt"},
  };
  if (kind < 1 || kind > 4 || column_set < 1 || column_set > 2) return {};
  return suffixes[kind - 1][column_set - 1];
}

void write_or_stop(const std::string& path, const std::string& contents) {
  if (!write_whole_file(path, contents)) stop("Error writing file: " + path);
}

}  // namespace

std::unique_ptr<HISTOGRAPH> new_histograph_of_kind(int8_t kind) {
  switch (kind) {
    case 1: return std::make_unique<HIST_HYDRO>();
    case 2: return std::make_unique<HIST_PIEZO>();
    case 3: return std::make_unique<HIST_HYETO>();
    case 4: return std::make_unique<HIST_TEMPERATURE>();
    default: return nullptr;
  }
}

void HISTOGRAPHS::read_station_coordinates_histographs(std::string_view folder,
                                                       std::string_view list_name, int8_t kind_in,
                                                       std::optional<std::string_view> coordinates) {
  kind = kind_in;
  init_list_of_histographs();
  owned_.clear();
  const std::string input(trim_trailing_blanks(folder));
  const std::string path = input + std::string(trim_trailing_blanks(list_name));
  {
    FreeFormatFile list(path);
    if (!list.is_open()) stop("Missing file : " + path);
    int32_t n = 0;
    list.read_item(n, "line 1 (the number of series)");
    for (int32_t i = 1; i <= n; ++i) {
      std::string entry;
      list.read_item(entry, "line " + std::to_string(i + 1) + " (a series file)");
      // A path splits at its last separator, '\' or '/'.
      const size_t cut = entry.find_last_of("\\/");
      const std::string series_folder = cut == std::string::npos ? "" : entry.substr(0, cut + 1);
      const std::string series_file = cut == std::string::npos ? entry : entry.substr(cut + 1);
      std::unique_ptr<HISTOGRAPH> series = new_histograph_of_kind(kind);
      if (series == nullptr) stop("No series of the kind " + std::to_string(kind) + " for " + path);
      append_histograph(*series);
      owned_.push_back(std::move(series));
      cells(count).histograph->read_histograph_file(series_folder, series_file);
    }
  }
  input_directory = input;
  list_file_name = std::string(trim_trailing_blanks(list_name));
  if (!coordinates) return;
  const std::string coordinates_path = input + std::string(trim_trailing_blanks(*coordinates));
  FreeFormatFile file(coordinates_path);
  if (!file.is_open()) stop("Missing file : " + coordinates_path);
  std::string label;
  int32_t dimension = 0;
  int32_t m = 0;
  file.read_item(label, "line 1 (the label)");
  file.read_item(dimension, "line 2 (the dimension)");
  file.read_item(m, "line 3 (the number of records)");
  if (m != count) {
    write_list() << "The number of coordinates does not correspond to the number of histographs!";
    write_list() << "pass through...";
    return;
  }
  if (dimension != 2 && dimension != 3) {
    write_list() << "Coordinates are missing in the present vertex!";
    return;
  }
  for (int32_t i = 1; i <= count; ++i) {
    std::vector<double> xyz;
    file.append_values(xyz, dimension, "line " + std::to_string(i + 3) + " (a coordinate record)");
    HISTOGRAPH& series = *cells(i).histograph;
    series.x = xyz[0];
    series.y = xyz[1];
    if (dimension == 3) series.z = xyz[2];
    // A text of 20 characters: cut there, held without its trailing blanks.
    series.coordinate_label =
        std::string(trim_trailing_blanks(std::string_view(label).substr(0, 20)));
  }
}

void HISTOGRAPHS::write_histograph_lists(int8_t code, int8_t layout, int8_t column_set,
                                         std::string_view folder_in) {
  static const char* const prefixes[] = {"list_of_daily",        "list_of_monthly",
                                         "list_of_yearly",       "list_of_season_daily",
                                         "list_of_season_monthly", "list_of_season_yearly"};
  const std::string suffix = list_suffix(kind, column_set);
  if (suffix.empty() || code < 1 || code > 6) return;
  const std::string folder(trim_trailing_blanks(folder_in));
  const bool all = nb_daily_series == -9999;
  std::string out = std::to_string(all ? count : nb_daily_series) + "\n";
  for (int32_t i = 1; i <= count; ++i) {
    HISTOGRAPH& series = *cells(i).histograph;
    series.write_histograph_aggregates(code, layout, column_set, folder);
    if (!all && series.daily_status == 0) continue;
    const std::string name(trim_trailing_blanks(series.output_file_name));
    write_list() << "File " << name << " is being written";
    out += "'" + folder + name + "'\n";
  }
  write_or_stop(folder + prefixes[code - 1] + suffix, out);
}

void HISTOGRAPHS::write_ensemble_statistics(int8_t level, int8_t column_set,
                                            std::string_view folder_in) {
  static const char* const prefixes[] = {"ensemble_statistics_of_daily",
                                         "ensemble_statistics_of_monthly",
                                         "ensemble_statistics_of_yearly"};
  const std::string suffix = list_suffix(kind, column_set);
  std::string file_suffix;
  ValueRendering render;
  if (suffix.empty() || level < 1 || level > 3 ||
      !aggregate_rendering(kind_extension(kind), column_set, file_suffix, render)) {
    return;
  }
  const std::string folder(trim_trailing_blanks(folder_in));
  const std::string name = std::string(prefixes[level - 1]) + suffix;
  write_list() << "File " << name << " is being written";
  std::string out = std::to_string(count) + "\n";
  for (int32_t i = 1; i <= count; ++i) {
    const HISTOGRAPH& series = *cells(i).histograph;
    const std::string prefix = series_prefix(series.series_name);
    if (!series.statistics_min.is_allocated()) {
      out += prefix + " \tno data\n";
      continue;
    }
    int32_t nk = 0;
    Array1<int32_t> columns;
    get_kind_columns(series.extension, nk, columns, column_set);
    out += prefix + '\t';
    for (const Array2<double>* table :
         {&series.statistics_mean, &series.statistics_min, &series.statistics_max}) {
      for (const int32_t c : columns) {
        if (c <= table->size(2)) out += render((*table)(level, c)) + '\t';
      }
    }
    out += '\n';
  }
  write_or_stop(folder + name, out);
}

}  // namespace nolt
