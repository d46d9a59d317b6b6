// The representative results of the reference network that the monthly-groups study rewrites
// for its main network: one record of a mean and a spread per chamber.

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("Repr_Results.txt", bytes);
  (void)read_representative_results(scratch_folder() + "Repr_Results.txt", 3);
}

std::vector<std::string> fuzz_seeds() {
  return {" 21.5 0.5\n 39.25 0.25\n 23.0 1e-3\n", "1,2\r\n\n3,4\r\n5,6\r\n", "1 2\n", "",
          "nan 1\n2 3\n4 5\n", "1e400 2\n", "1 2 3\nx y\n"};
}

}  // namespace nolt::fuzz
