// The infiltration zone readers onto a small model grid: a ".fil" table of zone series with a
// cell table, an ".infil" list of per-zone series files (a total and a hyetogram) with a cell
// table, and a hydrograph list with a cell list. Each reading runs its linking as a block's
// set-up does.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/zone_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const auto parts = split_parts(bytes, 7);
  test::GridModel model(4, 3, 2.0);
  model.directory = scratch_folder();
  model.current_time = 10.0;
  model.time_step = 5.0;
  const std::string table = write_scratch_file("zones.fil", parts[0]);
  const std::string cells = write_scratch_file("cells.txt", parts[1]);
  const std::string list = write_scratch_file("zones.infil", parts[2]);
  write_scratch_file("a.txt", parts[3]);
  write_scratch_file("b.hyeto", parts[4]);
  const std::string hydrographs = write_scratch_file("h.txt", "2\n'" + scratch_folder() +
                                                                  "a.txt'\n'" + scratch_folder() +
                                                                  "b.hyeto'\n");
  const std::string cell_list = write_scratch_file("c.txt", parts[5]);
  const std::string geometry_kind(parts[6]);
  const auto run = [&](auto read) {
    try {
      INFILTRATION_ZONES zones;
      read(zones);
      zones.update_infiltration_discharges();
      zones.distribute_infiltration_to_cells(1);
      zones.distribute_infiltration_to_cells(2);
    } catch (const ProcessStop&) {
    }
  };
  run([&](INFILTRATION_ZONES& z) {
    z.read_infiltration_zones(table, cells, model, 1, std::nullopt, std::nullopt, 1);
  });
  run([&](INFILTRATION_ZONES& z) {
    z.read_infiltration_zones(list, cells, model, 1, std::nullopt, std::nullopt, 1);
  });
  run([&](INFILTRATION_ZONES& z) { z.read_infiltration_hydrographs(hydrographs, cell_list, model, 1); });
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"2\n0 1 5\n3600 2 6\n", "3\n1 1 1 1\n2 2 1 2\n4 3 1 2\n",
                  "2\na.txt\nb.hyeto\n", "2\n0 1\n60 2\n", "3\n0 1e-5\n30 2e-5\n60 0\n",
                  "3\n1 1 1 2.9\n3 3 1 0.5\n4 2 1 1.0\n", "1"}),
      join_parts({"1\n0 1\n", "1\n9 9 1 1\n", "0\n", "", "", "0\n", ""}),
  };
}

}  // namespace nolt::fuzz
