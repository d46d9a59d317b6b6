// Zones from the cells of a netCDF latitude-longitude grid. A grid the storage check lets
// through may still ask for more than the fuzzer's 512 MB: the zones are built only when the
// value counts of the coordinate variables multiply to at most 2^16 (axes of 2^16 cells, fields
// of 2^8), other files are only inquired. NetCDF-4 (HDF5) files are left to the netcdf_file
// program: on some damaged ones the netCDF library itself, in a bare nc_open, keeps a descriptor
// and a block open, which the zone building cannot give back.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/lists.hpp"
#include "fuzz/netcdf_fuzz_files.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

constexpr int64_t max_coordinate_values = int64_t{1} << 16;

}  // namespace

void fuzz_one(std::string_view bytes) {
  if (holds_hdf5(bytes)) return;
  const std::string path = write_scratch_file("grid.nc", bytes);
  if (!coordinates_within(path, max_coordinate_values)) return;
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
    const std::string content = ncgen_file("seed" + std::to_string(++n), cdl, kind);
    if (!content.empty()) seeds.push_back(content);
  }
  return seeds;
}

}  // namespace nolt::fuzz
