// The gauge scenario tables of a basin's common folder: "unique.txt" (the scenario ids) and
// "scenarios.txt" (the time and scenario number of every step), read as a sub-basin reads them.

#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "hydrology/models/inputs/input_access.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 2);
  write_scratch_file("unique.txt", parts[0]);
  write_scratch_file("scenarios.txt", parts[1]);
  try {
    read_gauge_scenario_tables(scratch_folder());
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {join_parts({"              3\n                     0\n10\n14\n",
                      "              3\n 1577840400 2\n1577844000 1\n1577847600 3\n"}),
          join_parts({"0\n", "0\n"})};
}

}  // namespace nolt::fuzz
