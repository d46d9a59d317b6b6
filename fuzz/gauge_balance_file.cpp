// The rain-gauge files of a data provider: the balance file of the gauges' series (read as the
// gauge inputs read it, hour-only and to-the-second records) and the gauges' coordinate file.

#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/inputs/gauge_files.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 2);
  const std::string balance = write_scratch_file("Bilan_Phor.txt", parts[0]);
  const std::string coordinates = write_scratch_file("Pluviograph_code_coordinates.txt", parts[1]);
  for (const int32_t step : {3600, 600}) {
    try {
      const GAUGE_BALANCE b = read_gauge_balance_file(balance, step, 1577836800, 1577844000, 60);
      for (int32_t r = 1; r <= static_cast<int32_t>(b.times.size()); ++r) gauge_scenario_id(b, r);
      try {
        require_gauge_window(b, balance, step);
      } catch (const ProcessStop&) {
      }
      read_gauge_coordinates(coordinates, b.codes);
    } catch (const ProcessStop&) {
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"3\n2\n6526 7000\n01-01-20 0 1.5 -999999\n01-01-20 1 0 2\n"
                      "01-01-20 2 -999999 -999999\n",
                      "2\n6526 25.0 25.0\n7000 75 25\n"}),
          join_parts({"1\n1\n5\n31-12-19 23 0 0 4.0\n", "1\n5 0 0\n"}),
          // A negative rain in the window, a record short of a value, an empty file.
          join_parts({"2\n2\n5 6\n01-01-20 1 -99999 1\n01-01-20 2 NaN\n", "1\n5 0 0\n"}),
          join_parts({"", "1\n5 0 0\n"}),
          // Records to the second that fall on the window after the shift, ten minutes apart.
          join_parts({"4\n1\n5\n01-01-20 0 1 0 1.0\n01-01-20 0 11 0 2.0\n01-01-20 0 1 0 3.0\n"
                      "01-01-20 2 1 0 4.0\n",
                      "1\n5 0 0\n"})};
}

}  // namespace nolt::fuzz
