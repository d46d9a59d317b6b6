// A building group table: one row per line, a function code, a group name and a group
// index separated by commas.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/client_shapefiles/building_groups.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string name = write_scratch_file("groups.txt", bytes);
  read_building_group_table(name);
}

std::vector<std::string> fuzz_seeds() {
  return {"1000,Housing,1\n2000,Trade,2\n3000,Misc,3\n",
          "  1000,Housing,1\r\n2000, Trade,2\r\n3000,Misc,,3\r\n", "1000,Housing\n", ""};
}

}  // namespace nolt::fuzz
