// The common entry of the network studies on its study file "study.param", with the
// simplification options "simpl.param" that the file may name, over the two-reservoir network
// of the tests copied into the folders of network types 4 ("Brindel_Original") and 9
// ("Brindel_Original2"), in the program's private folder as the working folder. The studies
// that import the network of their type run (the export of code 10, the pre-processing of
// code 16), as do the stops on an absent key and the warning on an unknown code; the other
// codes start studies of their own files, which their own programs read, and are skipped.

#include <filesystem>
#include <string>

#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "fuzz/network_fuzz_files.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/dispatch/network_study.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  const auto parts = split_parts(bytes, 2);
  const std::string study = write_scratch_file("study.param", parts[0]);
  if (!parts[1].empty()) write_scratch_file("simpl.param", parts[1]);
  // The code as the entry reads it, to leave the studies of other files out.
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.read_parameters_from_file(study);
  int32_t code = -1;
  p.get_integer_parameter("Type of application", "General", code);
  std::string new_file;
  p.get_text_parameter("New param file", "General", new_file);
  const bool runs = !known_network_study_code(code) || code == 10 || code == 16 ||
                    (code == 0 && trim_blanks(new_file).empty());
  if (!runs) return;
  if (code == 10 || code == 16) {
    for (const char* folder : {"Brindel_Original/", "Brindel_Original2/"}) {
      std::filesystem::create_directories(scratch_folder() + folder + "Network_Vectors");
      for (const char* f : network_files) {
        write_scratch_file(std::string(folder) + f,
                           template_file(std::string(NOLT_NETWORK_FOLDER) + f));
      }
    }
  }
  run_network_study(study);
}

std::vector<std::string> fuzz_seeds() {
  const std::string options =
      "Active options :\nInformation sur la repartition des clients est connue\t1\n";
  return {
      "General :\nType of application\t10\nType of network\t9\nName exported network\tX\n",
      "General :\nType of application\t10\nType of network\t9\nName exported network\tpipes\n",
      join_parts({"General :\nType of application\t16\nSimpl param file\tsimpl.param\n", options}),
      join_parts({"General :\nType of application\t16\nType of network\t4\n"
                  "Simpl param file\tsimpl.param  \n",
                  ""}),
      "General :\nType of application\t0\n",
      "General :\nType of application\t10\n",
      "General :\nType of application\t12345\n",
  };
}

}  // namespace nolt::fuzz
