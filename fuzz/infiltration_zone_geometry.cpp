// The infiltration zone reader with a zone geometry on a small model grid: a ".fil" table of
// zone series with a zone-number grid (its text header and raw values), and with a vector file
// of zone polygons, each followed by one step's distribution as a block's set-up does.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 4);
  test::GridModel model(4, 3, 2.0);
  model.directory = scratch_folder();
  model.current_time = 10.0;
  model.time_step = 5.0;
  const std::string table = write_scratch_file("zones.fil", parts[0]);
  write_scratch_file("block.inf.txt", parts[1]);
  const std::string grid = write_scratch_file("block.inf", parts[2]);
  const std::string polygons = write_scratch_file("block.inf.vec", parts[3]);
  for (const auto& [geometry, kind] :
       {std::pair{grid, zone_geometry_index_array}, std::pair{polygons, zone_geometry_polygons}}) {
    try {
      INFILTRATION_ZONES zones;
      zones.read_infiltration_zones(table, geometry, model, 1, std::nullopt, std::nullopt, kind);
      zones.update_infiltration_discharges();
      zones.distribute_infiltration_to_cells(1);
    } catch (const ProcessStop&) {
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "NbX :     4\nNbY :     3\nOrigX :           0.000000\nOrigY :           0.000000\n"
      "dX :     2.0000000000\ndY :     2.0000000000\n";
  const std::string translation = "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  std::string integers;
  for (const int32_t v : {1, 0, 2, 2, 0, 1, -1, 0, 0, 2, 2, 1}) {
    integers.append(reinterpret_cast<const char*>(&v), 4);
  }
  std::string reals;
  for (const float v : {1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f, 1.5f, 0.4f, -0.6f, 1.0f, 2.0f, 0.0f}) {
    reals.append(reinterpret_cast<const char*>(&v), 4);
  }
  const std::string vec = test::rectangles_file({{{0.0, 0.0, 3.0, 4.0}}, {{4.0, 2.0, 8.0, 6.0}}});
  return {
      join_parts({"2\n0 1 5\n3600 2 6\n", head + "TypeEnregistrement : 6\n" + translation,
                  integers, vec}),
      join_parts({"2\n0 1 5\n", head + "TypeEnregistrement : 1\n" + translation, reals,
                  test::rectangles_file({{{1.0, 1.0, 5.0, 5.0}, {6.0, 0.0, 8.0, 2.0}}})}),
  };
}

}  // namespace nolt::fuzz
