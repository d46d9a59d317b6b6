// Study parameter files of the network studies: the grouped form with the dispatcher's keys
// and those of the network-creation study.

#include "core/params/generic_parameters.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/creation/network_creation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  write_scratch_file("study.param", bytes);
  DYNAMIC_LIST_OF_GROUP parameters;
  parameters.init_parameter_groups();
  parameters.read_parameters_from_file(scratch_folder() + "study.param");
  int32_t code = -1;
  parameters.get_integer_parameter("Type of application", "General", code);
  (void)read_network_creation_settings(parameters);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "General :\nType of application\t5\t\nType of network\t9\t\n",
      "General :\nType of application\t5\nSpecial network name\tMine\n"
      "Nb Groups of class. clients\t6\nPercen. or direct method for class. clients\t2\n"
      "Classif. clients n4\t12.5\nDiameter threshold n3\t0.2\n",
      "General :\nType of network\t-7\nNb Groups of class. clients\t2000000000\n",
  };
}

}  // namespace nolt::fuzz
