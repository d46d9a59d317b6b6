#include "hydrology/models/inputs/input_files.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

std::string common_folder_of(std::string_view model_directory) {
  return join_path(model_directory, "Whole_basin");
}

std::string zone_series_name(int64_t zone_id, bool rain) {
  return integer_8_to_text(zone_id) + (rain ? "rain.hyeto" : "evap.hyeto");
}

std::string count_line_15(int64_t n) { return format_integer(n, 15); }

std::string list_item(int32_t value) { return format_integer(value, 12); }
std::string list_item(int64_t value) { return format_integer(value, 22); }
std::string list_item(double value) { return list_directed_double(value); }

void write_series_file(std::string_view path, std::string_view count_line,
                       std::span<const std::string> records) {
  std::string text(count_line);
  text += '\n';
  for (const std::string& r : records) {
    text += r;
    text += '\n';
  }
  if (!write_whole_file(path, text)) stop("Error writing file: " + std::string(path));
}

void write_access_file(std::string_view path, std::string_view common_folder,
                       std::span<const int32_t> ids, bool rain) {
  std::string text = format_integer(static_cast<int64_t>(ids.size()), 8) + "\n";
  for (const int32_t id : ids) {
    text += '"' + join_path(common_folder, zone_series_name(id, rain)) + "\"\n";
  }
  if (!write_whole_file(path, text)) stop("Error writing file: " + std::string(path));
}

int32_t zone_id(const ZONE& zone) { return zone.id; }

void set_zone_id(ZONE& zone, int32_t id) { zone.id = id; }

void set_zone_ids_from_names(ZONES& zones) {
  for (int32_t i = 1; i <= zones.zones.count; ++i) {
    ZONE& z = zones.zones.zone(i);
    set_zone_id(z, text_to_integer(z.name));
  }
}

void write_zone_geometry(ZONES& zones, std::string_view path) {
  zones.write_zones_file(path);
  export_zones_to_shapefile(zones, path);
}

bool delete_existing_file(std::string_view path) {
  if (!file_exists(path)) return true;
  delete_file(path);
  return !file_exists(path);
}

std::pair<int32_t, int32_t> series_record_window(std::span<const int64_t> times, int64_t start,
                                                 int64_t end, double step) {
  int32_t first = 0;
  int32_t last = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    if (static_cast<double>(std::llabs(times[i] - start)) < step)
      first = static_cast<int32_t>(i + 1);
    if (static_cast<double>(std::llabs(times[i] - end)) < step) last = static_cast<int32_t>(i + 1);
  }
  return {first, last};
}

}  // namespace nolt
