// Combination file of the combination study (method 2): S n_L sample numbers, one free-form
// read a line, copied across each row of the combination table.

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/synthetic_tests/combination_study.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("Combin_3_2.txt", bytes);
  combination_study_folders().combination_input = path.substr(0, path.size() - 14);
  Array1<int32_t> sizes(2);
  sizes(1) = 1;
  sizes(2) = 3;
  Array2<int32_t> table;
  try {
    build_combination_table(2, sizes, 8, 2, table);
  } catch (const ProcessStop&) {
    return;
  }
  for (int32_t r = 1; r <= 6; ++r) (void)table(r, 1), (void)table(r, 2);
}

std::vector<std::string> fuzz_seeds() {
  return {"1\n2\n3\n4\n5\n6\n", "8 7\n6\n5\n4\n3\n2\n1\n", "1\n2\n", "-1\n99999999999\n3\n4\n5\n6\n",
          ""};
}

}  // namespace nolt::fuzz
