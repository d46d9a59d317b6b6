#pragma once
// What the fuzz programs of the netCDF readers share: the size check that keeps a
// grid within the fuzzer's limits and files made by ncgen.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/process/run_command.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "vectors/netcdf/netcdf_files.hpp"

namespace nolt::fuzz {

// Whether the bytes hold the signature of a NetCDF-4 (HDF5) file: on some damaged ones the
// netCDF library itself, in a bare nc_open, keeps a descriptor and a block open, so these are
// left to the netcdf_file program.
inline bool holds_hdf5(std::string_view bytes) {
  return bytes.find(std::string_view("\x89HDF\r\n\x1a\n", 8)) != std::string_view::npos;
}

// Whether the variables of coordinate names hold at most `limit` values together, so that the
// zones of the cells stay within the fuzzer's time and memory.
inline bool coordinates_within(const std::string& path, int64_t limit) {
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
      if (n > limit) return false;
    }
  }
  return true;
}

// The bytes of the file that ncgen makes of a CDL text, of the given kind; empty when it fails.
inline std::string ncgen_file(const std::string& name, const std::string& cdl,
                              const std::string& kind = "classic") {
  const std::string cdl_path = write_scratch_file(name + ".cdl", cdl);
  const std::string out = scratch_folder() + name + ".nc";
  if (run_command("ncgen", {"-k", kind, "-o", out, cdl_path}) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  file.close();
  std::filesystem::remove(out);
  std::filesystem::remove(cdl_path);
  return content;
}

}  // namespace nolt::fuzz
