// Station description files (eleven free-form values a line) and their "_refZ" reference-level
// files (eight values a line), read together; then the lookups the model set-up makes.

#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/stations/stations.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  clear_scratch_folder();
  write_scratch_file("stations.txt", parts[0]);
  write_scratch_file("stations_refZ.txt", parts[1]);
  STATIONS set;
  set.read_stations_specifics(scratch_folder(), "stations.txt");
  set.find_station_by_code(1002);
  set.find_station_by_name_and_river("liege", "meuse");
  set.find_station_by_name_and_river("", "");
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"1, \"first\", 1002, \"La Meuse a Liege\", \"Meuse\", 5, 3, 2010, 100.5, 200.5, "
                  "55.0\n2 'b' 2041 Liege Meuse 1 1 2011 10 20 12.5\n",
                  "a 2041 b c 5 3 2010 12.25\na 9999 b c 1 1 2011 7.0\n"}),
      join_parts({"1,x,15,\"n\",\"r\",1,1,2000,0,0,0\r\n\r\n", ""}),
  };
}

}  // namespace nolt::fuzz
