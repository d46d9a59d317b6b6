// Control sections of a stored 2D simulation: the block map (sim.mnap), its translation
// (sim.trl), the sections' vector file and the initial bed (sim.topini), one part of the input
// each, read as the block reads them before it replays the stored steps (the result set itself
// is the result readers' programs' input: here there is none, and its absence stops).

#include <memory>
#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/convergence/convergence_borders.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 4);
  write_scratch_file("sim.mnap", parts[0]);
  write_scratch_file("sim.trl", parts[1]);
  const std::string sections = write_scratch_file("sections.vec", parts[2]);
  write_scratch_file("sim.topini", parts[3]);
  BLOCKS_2D_FV_PW model;
  std::unique_ptr<CONVERGENCE_BORDERS_2D> borders;
  model.build_convergence_borders_from_results(borders, scratch_folder() + "sim", sections, 0,
                                               "");
}

std::vector<std::string> fuzz_seeds() {
  const std::string attributes =
      "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
      "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
      "\"arial\",          10,           0,#FALSE#\n#FALSE#\n";
  const std::string map =
      "1\n1.0 1.0\n0.0 4.0\n0.0 2.0\n4 2\n1\t1\t1\t1\t\n1\t1\t-1\t0\t\n2\n0.0 0.0\n1.0 1.0\n";
  const std::string bed(4 * 2 * 4, '\0');
  const std::string line = "0 0\n1\nzone\n1\nsection\n2\n2.0 0.0\n2.0 2.0\n" + attributes;
  return {
      join_parts({map, "translation\n0.0\n0.0\n", line, bed}),
      join_parts({map, "translation\n100.0\n200.0\n",
                  "0 0\n1\nzone\n1\nsection\n3\n100.5 200.0\n102.5 200.0\n102.5 202.0\n" +
                      attributes,
                  bed}),
      join_parts({"2\n1.0 1.0\n0.0 2.0\n0.0 1.0\n2 1\n1\t1\t\n0\n"
                  "0.5 0.5\n0.0 2.0\n0.0 1.0\n4 2\n1\t1\t1\t1\t\n1\t1\t1\t1\t\n0\n",
                  "t\n0\n0\n", line, bed}),
  };
}

}  // namespace nolt::fuzz
