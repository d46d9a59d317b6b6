// The positional comparison definitions ("compare.how"): a count, then per comparison a record
// of type, mesh, file and factor count and a record of that many factor numbers.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "python_api/comparison/comparison_definitions.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string path = write_scratch_file("compare.how", bytes);
  COMPARISON_METHOD method;
  try {
    method.read_comparison_method(path);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"2\n1 3 5 2\n1 3\n2 4 6 0\n\n", "1\n1,1,1,1\n1\n", "0\n",
          "3\n1 1 1 3\n1, 2,\n3\n2 2 2 1\n2 /\n1 1 1 0\n\n"};
}

}  // namespace nolt::fuzz
