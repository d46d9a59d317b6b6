#include "hydrology/tools/array_conversion.hpp"

#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "hydrology/tools/preparation_records.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

void convert_array_files_to_bin(std::string_view ini_path) {
  std::string list_path, out_folder;
  {
    ListRecordFile ini(ini_path);
    list_path = read_labelled_text(ini, "list folder");
    list_path += read_labelled_text(ini, "list file");
    out_folder = read_labelled_text(ini, "output folder");
  }
  ListRecordFile list(list_path);
  int32_t n = 0;
  list.read({&n}, "number of array files");
  std::vector<std::unique_ptr<NOLT_REAL_2D>> arrays;
  for (int32_t i = 1; i <= n; ++i) {
    std::string path;
    list.read({&path}, "array file " + std::to_string(i));
    path = std::string(trim_trailing_blanks(path));
    // The name is what follows the last separator, extension included.
    const size_t cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    auto& a = arrays.emplace_back(std::make_unique<NOLT_REAL_2D>());
    a->read_array(folder + name);
    ListLine() << "Writing of " + name + ".bin file...";
    a->write_array_within_size(out_folder + name + ".bin");
  }
}

void convert_shapefiles_to_zones_files(std::string_view ini_path) {
  ListRecordFile ini(ini_path);
  std::string label;
  int32_t n = 0;
  ini.read({&label}, "label");
  ini.read({&n}, "number of conversions");
  for (int32_t c = 1; c <= n; ++c) {
    const std::string what = "conversion " + std::to_string(c);
    std::string shape = read_labelled_text(ini, what + " shapefile folder");
    shape += read_labelled_text(ini, what + " shapefile name");
    const std::string out_folder = read_labelled_text(ini, what + " output folder");
    const std::string out_name = read_labelled_text(ini, what + " output file");
    const int32_t field = read_labelled_integer(ini, what + " name field");
    ZONES zones;
    read_zones_from_shapefile(zones, shape,
                              field >= 1 ? std::optional<int32_t>(field) : std::nullopt);
    ListLine() << "Writing of " + out_name + " file...";
    zones.write_zones_file(out_folder + out_name);
  }
}

}  // namespace nolt
