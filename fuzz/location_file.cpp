// Location files of a simulation: input directory, generic name, and optionally an output
// directory and an output name, one list-directed text a line; the model's four paths are
// then built from them.

#include "fuzz/support/fuzz_support.hpp"
#include "mesh/root/mesh_gen_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("emplacement.ini", bytes);
  test::PlainModel model;
  model.find_simul(path);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "'/runs'\ncase1\n",
      "'/in'\na\n'/out'\nb\n",
      "C:\\runs\ncase\r\n'D:\\out dir'\r\n\"b\"\r\n",
      "in\n'  '\n",
  };
}

}  // namespace nolt::fuzz
