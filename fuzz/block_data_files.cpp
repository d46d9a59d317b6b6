// The small text inputs among a 2D block's data files: the data list (".lst": category names,
// counts and array file names), the translation (".trl": a label and two coordinates) and the
// global granulometry (".granulo": a table of friction factors and values), one input cut into
// the three, each read by a block of 3 x 2 cells in a run of its own (a list replaces the whole
// sequence). A "%" in the list stands for the scratch folder, which holds
// a 3 x 2 real array "grid.bin" that the list can name.

#include <filesystem>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/conditions/conditions_test_support.hpp"

namespace nolt::fuzz {

namespace {

void read_in_block() {
  test::ConditionBlock block({"###", "###"}, 1.0, 1.0, 0.0, 0.0);
  block.verbose = false;
  block.set_simulation_paths(scratch_folder(), "case");
  try {
    block.read_block_data_files();
  } catch (const ProcessStop&) {
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 3);
  NOLT_REAL_2D grid;
  grid.init_header_values(1, 3, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  grid.allocate();
  grid.values.fill(2.5f);
  grid.write_array_within_size(scratch_folder() + "grid.bin");
  if (!parts[0].empty()) {
    std::string list(parts[0]);
    for (size_t p = 0; (p = list.find('%', p)) != std::string::npos; p += scratch_folder().size()) {
      list.replace(p, 1, scratch_folder());
    }
    const std::string path = write_scratch_file("case.lst", list);
    read_in_block();
    std::filesystem::remove(path);
  }
  if (!parts[1].empty()) {
    const std::string path = write_scratch_file("case.trl", parts[1]);
    read_in_block();
    std::filesystem::remove(path);
  }
  if (!parts[2].empty()) {
    write_scratch_file("case.granulo", parts[2]);
    read_in_block();
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      join_parts({"topographie\n1\n'%grid.bin'\nh\n0\n\nfrottement, more\n 1 \n\"%grid.bin\"\n",
                  "'frame'\n\n250.5, 1.0\n-12.25\n"}),
      join_parts({"qx\n2\n'%grid.bin'\n'%grid.bin' x\nqy\n-1\n", "label\n1D2\n-3.5E1\n"}),
      join_parts({"infiltration\n1\n'%grid.bin'\n", ""}),
      join_parts({"", "'a, b'\n,\n7\n"}),
      join_parts({"", "", "3\n0.001 0.1\n0.01 0.5\n0.01 0.9\n"}),
      join_parts({"", "'frame'\n1\n2\n", "1\n0.01, 0.5\n"}),
  };
}

}  // namespace nolt::fuzz
