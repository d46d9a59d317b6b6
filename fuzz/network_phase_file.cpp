// One phase file of the client network's phase step: text records of which the first field of
// the last non-blank one is read as a number.

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/phases/network_phases.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("Menge_1_2.bin", bytes);
  const std::string name =
      compose_phase_file_name(scratch_folder(), "", "Menge_", 1, 2);
  (void)read_phase_file_value(name);
}

std::vector<std::string> fuzz_seeds() {
  return {"5.0\n7.5\n9.25 1\n\n", "1.5,2\r\n", "  -3e2\t4\n   \n", "", "abc\n", "1e400\n"};
}

}  // namespace nolt::fuzz
