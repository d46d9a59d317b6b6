#pragma once
// HISTOGRAPHS: the measured series of one kind for many stations, in the order of a list
// file, with the list files and ensemble statistics that sum them up; and the station series
// batch that reads, aggregates, processes and writes them from one control file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/free_format_file.hpp"
#include "hydrology/series/histograph.hpp"

namespace nolt {

class HISTOGRAPHS : public DYNAMIC_LIST_OF_HISTOGRAPHS {
 public:
  std::string input_directory;
  std::string list_file_name;
  int8_t kind = 0;  // 1 discharge, 2 groundwater level, 3 rain, 4 temperature
  int32_t nb_daily_series = -9999;
  // The number of series of the set: the count of its list part.
  int32_t nb_histographs() const { return count; }

  // One read series per entry of the list file; the coordinates of each from the coordinates
  // file when one is named.
  virtual void read_station_coordinates_histographs(
      std::string_view input_directory, std::string_view list_file_name, int8_t kind,
      std::optional<std::string_view> coordinates_file = std::nullopt);
  // Every series writes one aggregate file; the list file names those with daily values (all
  // of them while nb_daily_series is -9999).
  virtual void write_histograph_lists(int8_t code, int8_t layout, int8_t column_set,
                                      std::string_view folder);
  // Mean, minimum and maximum of every series at a level (1 days, 2 months, 3 years).
  virtual void write_ensemble_statistics(int8_t level, int8_t column_set, std::string_view folder);

 private:
  std::vector<std::unique_ptr<HISTOGRAPH>> owned_;  // the series the cells reference
};

// A new series of the type of a kind code; null for another code.
std::unique_ptr<HISTOGRAPH> new_histograph_of_kind(int8_t kind);

// Reads the label record (the next line with a non-blank character, discarded) and the value
// record that follows it (its first free-form item) of a control file.
template <class T>
void read_labelled_value(FreeFormatFile& file, T& value, std::string_view what) {
  file.skip_record(what);
  file.read_item(value, what);
}

// The entries of a batch control file; those that its kind does not have stay absent.
struct STATIONS_BATCH_CONTROL {
  int8_t kind = 0;
  std::string input_directory;
  std::string list_file_name;
  std::string first_output_directory;
  std::string second_output_directory;
  std::optional<std::string> zones_folder;
  std::optional<std::string> zones_name;
  std::optional<int8_t> etp_method;
  std::optional<int32_t> kSF;
  std::optional<double> wSF;
};

// Reads the control file; a missing or short file, or an entry that does not read as its
// type, stops naming the file and the line.
STATIONS_BATCH_CONTROL read_stations_batch_control(std::string_view control_file);
// The batch of the control file at `control_file`.
void process_stations_batch_file(std::string_view control_file);
void process_stations_batch(int8_t kind, std::string_view input_directory,
                            std::string_view list_file_name,
                            std::string_view first_output_directory,
                            std::string_view second_output_directory,
                            std::optional<std::string_view> zones_folder = std::nullopt,
                            std::optional<std::string_view> zones_name = std::nullopt,
                            std::optional<int8_t> etp_method = std::nullopt,
                            std::optional<int32_t> kSF = std::nullopt,
                            std::optional<double> wSF = std::nullopt);
// The vector file of the zones (shape i for series i) of the series with daily values:
// "hyeto_rain.vec" for rain, "temp_etp.vec" for temperature.
void associate_zones_with_stations(const HISTOGRAPHS& batch, std::string_view zones_folder,
                                   std::string_view zones_name, std::string_view output_folder,
                                   int32_t name_field);

}  // namespace nolt
