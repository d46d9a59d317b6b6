// Zones from the cells of a netCDF latitude-longitude grid. A grid the storage check lets
// through may still ask for more than the fuzzer's 512 MB: the zones are built only when the
// value counts of the coordinate variables multiply to at most 2^16 (axes of 2^16 cells, fields
// of 2^8), other files are only inquired. NetCDF-4 (HDF5) files are left to the netcdf_file
// program: on some damaged ones the netCDF library itself, in a bare nc_open, keeps a descriptor
// and a block open, which the zone building cannot give back.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/process/run_command.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace nolt::fuzz {

namespace {

constexpr int64_t max_coordinate_values = int64_t{1} << 16;

// Whether the variables of coordinate names hold few enough values for the fuzzer's limits.
bool small_enough(const std::string& path) {
  NETCDF_FILE description;
  description.inquire_netcdf_file(path);
  DYNAMIC_LIST_OF_PARAM& variables = description.content.groups(3);
  int64_t n = 1;
  for (int32_t k = 1; k <= variables.count; ++k) {
    const std::string& name = variables.params(k).value;
    if (name != "LAT" && name != "lat" && name != "latitude" && name != "LON" &&
        name != "lon" && name != "longitude") {
      continue;
    }
    NETCDF_DATA data;
    data.inquire_netcdf_variable(name, path);
    for (int32_t d = 0; d < data.dimension_count && d < 4; ++d) {
      n *= std::max<int64_t>(data.dimension_lengths[static_cast<size_t>(d)], 0);
      if (n > max_coordinate_values) return false;
    }
  }
  return true;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  if (bytes.find(std::string_view("\x89HDF\r\n\x1a\n", 8)) != std::string_view::npos) return;
  const std::string path = write_scratch_file("grid.nc", bytes);
  if (!small_enough(path)) return;
  ZONES zones;
  DYNAMIC_LIST_OF_INTEGER numbers;
  zones.read_zones_from_netcdf_grid(path, numbers);
}

// Small grids made by ncgen from CDL: axes in a classic file, fields in a 64-bit-offset file.
std::vector<std::string> fuzz_seeds() {
  const std::string axes =
      "netcdf axes {\ndimensions:\n lon = 3 ;\n lat = 2 ;\nvariables:\n float rain(lat, lon) ;\n"
      " float lon(lon) ;\n float lat(lat) ;\ndata:\n lon = 4.3, 4.35, 4.4 ;\n"
      " lat = 50.8, 50.85 ;\n}\n";
  const std::string fields =
      "netcdf fields {\ndimensions:\n x = 2 ;\n y = 3 ;\nvariables:\n"
      " double longitude(y, x) ;\n  longitude:_FillValue = -999. ;\n float latitude(y, x) ;\n"
      "data:\n longitude = 4.3, 4.35, 4.3, 4.35, 4.3, 4.35 ;\n"
      " latitude = 50.8, 50.8, 50.85, 50.85, 50.9, 50.9 ;\n}\n";
  std::vector<std::string> seeds;
  int n = 0;
  for (const auto& [cdl, kind] : {std::pair{axes, "classic"}, std::pair{fields, "64-bit offset"}}) {
    const std::string name = "seed" + std::to_string(++n);
    const std::string cdl_path = write_scratch_file(name + ".cdl", cdl);
    const std::string out = scratch_folder() + name + ".nc";
    if (run_command("ncgen", {"-k", kind, "-o", out, cdl_path}) != 0) continue;
    std::ifstream file(out, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!content.empty()) seeds.push_back(content);
  }
  return seeds;
}

}  // namespace nolt::fuzz
