// A pipe selection file of the network result series: an announced name count, then one pipe
// name per line.

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/client_network/result_exports.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string name = write_scratch_file("selection.txt", bytes);
  (void)read_pipe_selection_file(name);
}

std::vector<std::string> fuzz_seeds() {
  return {"2\nC\nA\n", "4\nC   \n", "", "-3\nA\n", "1e9\n", "2\r\nB\r\nnone\r\n"};
}

}  // namespace nolt::fuzz
