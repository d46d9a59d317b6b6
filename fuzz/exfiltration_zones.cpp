// The exfiltration zone reader onto a small model grid: an ".exfil" law file and an ".exf"
// zone-number grid (its text header and raw values), then one step's withdrawal.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 3);
  test::GridModel model(3, 2, 1.0);
  model.depth.fill(0.5);
  const std::string laws = write_scratch_file("block.exfil", parts[0]);
  write_scratch_file("block.exf.txt", parts[1]);
  const std::string grid = write_scratch_file("block.exf", parts[2]);
  try {
    EXFILTRATION_ZONES zones;
    zones.read_exfiltration_zones(laws, grid, model);
    zones.update_exfiltration_zones();
    zones.distribute_exfiltration_to_cells();
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "NbX :     3\nNbY :     2\nOrigX :           0.000000\nOrigY :           0.000000\n"
      "dX :     1.0000000000\ndY :     1.0000000000\n";
  const std::string translation = "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  std::string integers;
  for (const int32_t v : {1, 0, 2, 2, 0, 1}) integers.append(reinterpret_cast<const char*>(&v), 4);
  std::string reals;
  for (const float v : {0.4f, 1.5f, 2.5f, -0.6f, 1.0f, 0.0f}) {
    reals.append(reinterpret_cast<const char*>(&v), 4);
  }
  return {
      join_parts({"2\n1\n2\n1.0\n0.5\n4\n3\n1\n2\n3\n",
                  head + "TypeEnregistrement : 6\n" + translation, integers}),
      join_parts({"1\n3\n2\n0.2\n0.1\n", head + "TypeEnregistrement : 1\n" + translation, reals}),
  };
}

}  // namespace nolt::fuzz
