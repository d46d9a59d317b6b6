// netCDF files: the inquiry of the file, then each variable inquired by name (with its fill,
// missing and packing attributes) and read whole through the window that covers it (variables
// of up to 2^20 values).

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "core/console/stop.hpp"
#include "fuzz/netcdf_fuzz_files.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("grid.nc", bytes);
  NETCDF_FILE description;
  description.inquire_netcdf_file(path);
  DYNAMIC_LIST_OF_PARAM& variables = description.content.groups(3);
  for (int32_t k = 1; k <= variables.count; ++k) {
    NETCDF_DATA data;
    try {
      data.inquire_netcdf_variable(variables.params(k).value, path);
      std::array<int32_t, 4> count{1, 1, 1, 1}, map{1, 1, 1, 1};
      int64_t n = 1;
      for (int32_t d = 0; d < data.dimension_count; ++d) {
        map[d] = static_cast<int32_t>(n);
        count[d] = data.dimension_lengths[d];
        n *= count[d];
        if (n < 1 || n > (int64_t{1} << 20)) break;
      }
      if (n < 1 || n > (int64_t{1} << 20)) continue;
      data.set_netcdf_read_window({1, 1, 1, 1}, count, {1, 1, 1, 1}, map);
      data.read_netcdf_data(path);
      for (int64_t i = 1; i <= data.values.size(); ++i) {
        static_cast<void>(data.is_absent(data.values(i)));
      }
    } catch (const ProcessStop&) {
    }
  }
}

// Small files made by ncgen from CDL: a classic file and a netCDF-4 file.
std::vector<std::string> fuzz_seeds() {
  const std::string cdl =
      "netcdf seed {\ndimensions:\n lon = 3 ;\n lat = 2 ;\n time = UNLIMITED ;\nvariables:\n"
      " float lon(lon) ;\n float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n"
      " double rain(time, lat, lon) ;\n  rain:_FillValue = -1. ;\n"
      "  rain:missing_value = -2., -3. ;\n short mask(lat, lon) ;\n  mask:scale_factor = 0.5 ;\n"
      "  mask:add_offset = 1.f ;\n char label(lon) ;\n  label:_FillValue = \"x\" ;\n"
      ":title = \"seed\" ;\ndata:\n lon = 4.3, 4.35, 4.4 ;\n lat = 50.8, 50.85 ;\n"
      " rain = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n mask = 1, 0, 1, 0, 1, 0 ;\n"
      " label = \"abc\" ;\n}\n";
  std::vector<std::string> seeds;
  for (const char* kind : {"classic", "nc4"}) {
    const std::string bytes = ncgen_file(std::string("seed_") + kind, cdl, kind);
    if (!bytes.empty()) seeds.push_back(bytes);
  }
  return seeds;
}

}  // namespace nolt::fuzz
