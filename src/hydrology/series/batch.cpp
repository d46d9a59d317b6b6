// The station series batch: one control file gives the kind, the list of series and the
// output folders; every series is read, aggregated, processed by its kind and written, with
// the list files, the ensemble statistics and, for rain and temperature, the stations' zones.

#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/free_format_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/series/histographs.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

// The aggregate and column-set pairs of the list files of discharge, rain and temperature.
constexpr int8_t list_pairs[12][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2},
                                      {4, 1}, {5, 1}, {6, 1}, {4, 2}, {5, 2}, {6, 2}};
constexpr int8_t statistics_pairs[6][2] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}};

void all_statistics(HISTOGRAPH& series) {
  for (const int8_t set : {1, 2}) {
    for (const int8_t level : {1, 2, 3}) series.compute_histograph_statistics(level, set);
  }
}

}  // namespace

STATIONS_BATCH_CONTROL read_stations_batch_control(std::string_view control_file) {
  const std::string name(trim_trailing_blanks(control_file));
  FreeFormatFile file(name);
  if (!file.is_open()) stop("Missing file : " + name);
  STATIONS_BATCH_CONTROL c;
  file.skip_record("line 1 (a label)");
  // The kind is the digit of the first column; a blank reads as 0.
  const std::string kind_line = file.read_record("line 2 (the kind)");
  if (!kind_line.empty() && kind_line[0] != ' ') {
    if (kind_line[0] < '0' || kind_line[0] > '9') file.fail("line 2 (the kind)", "a value cannot be read");
    c.kind = static_cast<int8_t>(kind_line[0] - '0');
  }
  read_labelled_value(file, c.input_directory, "line 4 (the input folder)");
  read_labelled_value(file, c.list_file_name, "line 6 (the list file)");
  read_labelled_value(file, c.first_output_directory, "line 8 (the first output folder)");
  read_labelled_value(file, c.second_output_directory, "line 10 (the second output folder)");
  if (c.kind == 1) {
    int32_t k = 0;
    double w = 0.0;
    read_labelled_value(file, k, "line 12 (kSF)");
    read_labelled_value(file, w, "line 14 (wSF)");
    c.kSF = k;
    c.wSF = w;
  } else if (c.kind == 3 || c.kind == 4) {
    std::string folder, zones;
    read_labelled_value(file, folder, "line 12 (the zones folder)");
    read_labelled_value(file, zones, "line 14 (the zones name)");
    c.zones_folder = folder;
    c.zones_name = zones;
    if (c.kind == 4) {
      int32_t m = 0;
      read_labelled_value(file, m, "line 16 (the evapotranspiration method)");
      if (m < -128 || m > 127) file.fail("line 16 (the evapotranspiration method)", "a value out of its range");
      c.etp_method = static_cast<int8_t>(m);  // an 8-bit entry, widened with its sign
    }
  }
  return c;
}

void process_stations_batch_file(std::string_view control_file) {
  const STATIONS_BATCH_CONTROL c = read_stations_batch_control(control_file);
  if (c.kind < 1 || c.kind > 4) return;  // no kind: nothing to do
  const auto text = [](const std::optional<std::string>& t) {
    return t ? std::optional<std::string_view>(*t) : std::nullopt;
  };
  process_stations_batch(c.kind, c.input_directory, c.list_file_name, c.first_output_directory,
                         c.second_output_directory, text(c.zones_folder), text(c.zones_name),
                         c.etp_method, c.kSF, c.wSF);
}

void process_stations_batch(int8_t kind, std::string_view input_directory,
                            std::string_view list_file_name,
                            std::string_view first_output_directory,
                            std::string_view second_output_directory,
                            std::optional<std::string_view> zones_folder,
                            std::optional<std::string_view> zones_name,
                            std::optional<int8_t> etp_method, std::optional<int32_t> kSF,
                            std::optional<double> wSF) {
  if (kind < 1 || kind > 4) return;
  HISTOGRAPHS sets[4];
  HISTOGRAPHS& set = sets[kind - 1];
  set.read_station_coordinates_histographs(
      input_directory, list_file_name, kind,
      kind == 4 ? std::optional<std::string_view>("Coordinates_stations.txt") : std::nullopt);
  int32_t daily = 0;
  for (int32_t i = 1; i <= set.count; ++i) {
    write_list() << "Fichier en cours de traitement: " << i;
    HISTOGRAPH& s = *set.cells(i).histograph;
    if (kind == 2) {
      s.process_histograph(0);
      s.compute_histograph_statistics(1, 1);
      continue;
    }
    s.set_day_start_hour(0);
    s.compute_daily_histograph();
    daily += s.daily_status;
    s.compute_monthly_and_yearly_histograph(1);
    if (kind == 1) {
      int32_t* k = nullptr;
      double* w = nullptr;
      s.get_integer_parameter_address(k, 2);
      s.get_real_parameter_address(w, 1);
      if (k != nullptr && kSF) *k = *kSF;
      if (w != nullptr && wSF) *w = *wSF;
      s.process_histograph(0);
      s.compute_monthly_and_yearly_histograph(2);
      s.compute_seasonal_histograph(1);
      s.compute_seasonal_histograph(2);
    } else if (kind == 3) {
      s.compute_seasonal_histograph(1);
      s.process_histograph(0);
    } else {
      int32_t* method = nullptr;
      s.get_integer_parameter_address(method, 1);
      if (method != nullptr && etp_method) *method = *etp_method;
      s.process_histograph(0);
      s.compute_seasonal_histograph(1);
      s.compute_seasonal_histograph(2);
    }
    all_statistics(s);
  }
  if (kind != 2) set.nb_daily_series = daily;

  if (kind == 2) {
    set.write_histograph_lists(1, 1, 1, first_output_directory);
    set.write_ensemble_statistics(1, 1, first_output_directory);
    set.write_histograph_lists(1, 2, 1, second_output_directory);
    return;
  }
  for (const auto& p : list_pairs) set.write_histograph_lists(p[0], 1, p[1], first_output_directory);
  for (const auto& p : statistics_pairs) set.write_ensemble_statistics(p[0], p[1], first_output_directory);
  for (const auto& p : list_pairs) set.write_histograph_lists(p[0], 2, p[1], second_output_directory);
  if (kind == 3 || kind == 4) {
    associate_zones_with_stations(set, zones_folder.value_or(""), zones_name.value_or(""),
                                  second_output_directory, 4);
  }
}

void associate_zones_with_stations(const HISTOGRAPHS& batch, std::string_view zones_folder,
                                   std::string_view zones_name, std::string_view output_folder,
                                   int32_t name_field) {
  if (batch.kind != 3 && batch.kind != 4) {
    stop("associate_zones_with_stations: no zones file for the series kind " +
         std::to_string(batch.kind));
  }
  ZONES input;
  read_zones_from_shapefile(input, std::string(trim_trailing_blanks(zones_folder)) +
                                       std::string(trim_trailing_blanks(zones_name)),
                            name_field);
  ZONES output;
  output.zones.init_zone_list();
  if (input.zones.count != batch.count) return;
  for (int32_t i = 1; i <= batch.count; ++i) {
    if (batch.cells(i).histograph->daily_status != 1) continue;
    ZONE& zone = input.zones.zone(i);
    output.zones.add_zone_to_list(&zone);
    zone.parent = &output;
  }
  if (batch.nb_daily_series == output.zones.count) {
    write_list() << "Zones and data have been associated with success!";
    write_list() << "Writing of the .vec file...";
    output.write_zones_file(std::string(trim_trailing_blanks(output_folder)) +
                            (batch.kind == 3 ? "hyeto_rain.vec" : "temp_etp.vec"));
  }
  // The input set owns the zones again before both sets are released.
  for (int32_t i = 1; i <= output.zones.count; ++i) output.zones.zone(i).parent = &input;
}

}  // namespace nolt
