// Provider files imported into a station series: the two day-first layouts with a time and a
// ";"-separated value (codes 0 and -1) and the quoted-date layout with a "," before the hour
// (code 1). Each import opens and closes an edit history in the folder "restore" of the
// scratch folder.

#include <string>

#include "fuzz/station_fuzz_series.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string file = write_scratch_file("import.txt", bytes);
  STATION_FUZZ_SERIES series;
  HOURLY_VALUES& hourly = series.hourly;
  FIVEMIN_VALUES& five = series.five;
  for (const int32_t code : {0, -1, 1}) {
    hourly.import_station_series_file(code, file, 11, "");
    five.import_station_series_file(code, file, 11, "");
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      "heading\n05/01/2010 03:00;12,5;ignored;9\n05/01/2010 04:00;-99999;x\n",
      "heading\r\n05/01/2010 04:00;skip;7,25\r\n",
      "heading\n\"05/01/2010\", 5, 3.5\n\"06/01/2010\", 24, 1\n",
      "heading only",
      "",
  };
}

}  // namespace nolt::fuzz
