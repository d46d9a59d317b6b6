// The conditions on vectors of a scenario's ".cl" file. The input is two files: the condition
// lines after the "$vec$" line and the vector file's name (the count, then the conditions), and
// the vector file they name.

#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/scenario/scenario.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  const std::string vectors = write_scratch_file("lines.vec", parts[1]);
  write_scratch_file("case.cl", "conditions $vec$\n" + vectors + "\n" + std::string(parts[0]));
  SCENARIO_FV scenario;
  scenario.directory = scratch_folder();
  scenario.generic_name = "case";
  read_scenario_vector_bc_file(scenario);
}

namespace {

// A polyline of the vector file with its two lines of display attributes and its use flag.
std::string line_text(const std::string& name, double y) {
  return name + "\n2\n0.0 " + std::to_string(y) + "\n1.0 " + std::to_string(y) + "\n" +
         "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
         "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
         "\"arial\",          10,           0,#FALSE#\n#TRUE#\n";
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  const std::string two_lines =
      "0 0\n1\nsections\n2\n" + line_text("south", 0.0) + line_text("north", 1.0);
  return {
      join_parts({"2\n1 1 0 1 0.5\n2 1 0 3 1.25\n", two_lines}),
      join_parts({"3\n1 1 0 1 0.5\n2 1 0 3 1.25\n4 4 4 4 4.0\n", two_lines}),
  };
}

}  // namespace nolt::fuzz
