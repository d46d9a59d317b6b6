#pragma once
// The files through which the meteorological inputs reach the sub-basins: the common folder
// "Whole_basin" of the model, one series file per input zone and quantity (the zone id
// followed by "rain.hyeto" or "evap.hyeto"), the zone geometries and, beside every sub-basin,
// the access files that list the series of the zones touching it. Every writer here writes
// its file whole (a temporary renamed over the target).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nolt {

class ZONE;
class ZONES;

// The model directory joined with "Whole_basin".
std::string common_folder_of(std::string_view model_directory);
// The zone id in decimal followed by "rain.hyeto" (rain) or "evap.hyeto".
std::string zone_series_name(int64_t zone_id, bool rain);

// The count line of most series files and of the gauge tables: the integer right-aligned in 15
// characters.
std::string count_line_15(int64_t n);
// List-directed items of a record line: a 32-bit integer in 12 characters, a 64-bit one in 22,
// a real as a blank and the shortest text that reads back to it.
std::string list_item(int32_t value);
std::string list_item(int64_t value);
std::string list_item(double value);

// A series file: the count line, then one line per record as `record` formats it.
void write_series_file(std::string_view path, std::string_view count_line,
                       std::span<const std::string> records);

// An access file: the entry count right-aligned in 8 columns, then one quoted path per zone:
// the common folder joined with the zone's series name.
void write_access_file(std::string_view path, std::string_view common_folder,
                       std::span<const int32_t> zone_ids, bool rain);

// The 32-bit id an input zone carries: the number that names its series files. The id is kept
// on the zone object; a zone whose id was never set has id 0.
int32_t zone_id(const ZONE& zone);
void set_zone_id(ZONE& zone, int32_t id);
// Every zone of the set takes its name read as an integer as its id.
void set_zone_ids_from_names(ZONES& zones);

// A zone set written as a vector file and as a shapefile of the same name.
void write_zone_geometry(ZONES& zones, std::string_view path);

// Deletes the file when it exists; true when it is gone.
bool delete_existing_file(std::string_view path);

// The record positions of a series' window: the last record within one step of the start and
// the last within one step of the end (strict, whole seconds); 0 when none is.
std::pair<int32_t, int32_t> series_record_window(std::span<const int64_t> times, int64_t start,
                                                 int64_t end, double step);

}  // namespace nolt
