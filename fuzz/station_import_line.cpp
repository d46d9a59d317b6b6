// Provider lines imported into a station series: one day of hourly values (code 2), one
// forecast line (code 3, which appends to the forecast file) and one hour of five-minute values
// (code 4).

#include "fuzz/station_fuzz_series.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  STATION_FUZZ_SERIES series;
  HOURLY_VALUES& hourly = series.hourly;
  FIVEMIN_VALUES& five = series.five;
  last_observation_time() = 0;
  for (const int32_t code : {2, 3, 4}) {
    hourly.import_station_series_file(code, "", 0, bytes);
    five.import_station_series_file(code, "", 0, bytes);
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      "a;b;c;05/01/2010;0;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24",
      "x;2010/01/05 03;7;0.5;1.5;2.5;3.5;4.5;5.5;6.5;7.5;8.5;9.5;10.5;11.5",
      "a;b;2010-01-05 04:00:00+01;4.0;c;d;FF;2010-01-05 00:30:00+01;",
      "a;b;2010-01-05 01:00:00+01;1.0;c;d;O ;",
  };
}

}  // namespace nolt::fuzz
