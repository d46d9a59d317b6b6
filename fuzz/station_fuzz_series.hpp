#pragma once
// The station series the station-import fuzz programs read into: station 1002, hourly values
// over two days and five-minute values over one, from 2010-01-05, in the scratch folder (which
// the caller clears first).

#include <cstdint>

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/stations/station_series.hpp"
#include "hydrology/stations/stations.hpp"

namespace nolt::fuzz {

struct STATION_FUZZ_SERIES {
  static constexpr int64_t t0 = 1262649600;  // 2010-01-05
  STATION station;
  HOURLY_VALUES hourly;
  FIVEMIN_VALUES five;
  STATION_FUZZ_SERIES() {
    station.code = 1002;
    hourly.initialise(scratch_folder(), 1, station, t0, t0 + 48 * 3600);
    five.initialise(scratch_folder(), 1, station, t0, t0 + 86400);
  }
};

}  // namespace nolt::fuzz
