// The predefined parameter sets of a screening ("param.what"): a record of the set count and
// the parameter count, then one record of values per set, read for cases of four parameter
// zones.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string path = write_scratch_file("param.what", bytes);
  try {
    read_predefined_parameter_sets(path, 4);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"3 2\n1.0 0.5\n2.0, 1.0\n4.0 0.0\n", "1 4\n1 2\n3 4 trailing\n", "0 0\n",
          "2 1\n1e3\n\n-2.5D-1\n"};
}

}  // namespace nolt::fuzz
