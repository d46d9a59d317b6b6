// The sample-order file of the large synthetic network test ("OrderSimul_" n ".txt"): n
// sample numbers read free-form, each of them from 1 to n.

#include <string>

#include "core/containers/array.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("OrderSimul_5.txt", bytes);
  for (int32_t n : {5, 1, 0}) {
    Array1<int32_t> order;
    try {
      read_simulation_order(scratch_folder() + "OrderSimul_5.txt", n, order);
    } catch (const ProcessStop&) {
    }
  }
  std::array<std::string, 4> folders;
  Array1<int32_t> order, chambers, pipes, storages;
  open_simulation_order_files(scratch_folder(), {0, 0, 0, 0}, order, folders, 5, 0, 0, 0,
                              chambers, pipes, storages, "read");
}

std::vector<std::string> fuzz_seeds() {
  return {"3 1 4 2 5\n", "1\n2\n3\n4\n5\n", "5,4,3,2,1", "1 2\n", "0 9 -1 3 3\n", "x\n"};
}

}  // namespace nolt::fuzz
