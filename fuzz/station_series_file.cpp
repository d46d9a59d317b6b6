// Station series files: the 640-byte header, the values and the status bytes, read over
// windows that match, overlap or miss the file's, then written back over it.

#include "core/console/console.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/stations/station_series.hpp"
#include "hydrology/stations/stations.hpp"

#include <cstring>

namespace nolt::fuzz {

namespace {

std::string series_file(int64_t start, int64_t n, int64_t step, int64_t count) {
  std::string h(640, ' ');
  std::memset(h.data() + 512, 0, 128);
  std::memcpy(h.data() + 512, &n, 8);
  std::memcpy(h.data() + 520, &step, 8);
  std::memcpy(h.data() + 528, &start, 8);
  h += std::string(static_cast<size_t>(4 * count), '\x01');
  h += std::string(static_cast<size_t>(count), '\x0b');
  return h;
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  STATION station;
  station.code = 1002;
  const int64_t t0 = 1262304000;
  for (const int64_t shift : {int64_t{0}, int64_t{-24 * 3600}, int64_t{5 * 3600}}) {
    write_scratch_file("1002.bin", bytes);
    HOURLY_VALUES series;
    series.initialise(scratch_folder(), 1, station, t0 + shift, t0 + shift + 48 * 3600);
    series.read_station_series_file();
    series.write_station_series_file();
    series.read_station_series_file(3600);
  }
  // A series sized to nothing takes the file's length.
  write_scratch_file("1002.bin", bytes);
  HOURLY_VALUES empty;
  empty.folder = scratch_folder();
  empty.station_code = 1002;
  empty.read_station_series_file();
}

std::vector<std::string> fuzz_seeds() {
  return {series_file(1262304000, 48, 3600, 48), series_file(1262304000 - 86400, 72, 3600, 72),
          series_file(1262304000, 10, 300, 10), series_file(1262304000, 10, 3600, 3)};
}

}  // namespace nolt::fuzz
