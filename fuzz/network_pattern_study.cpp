// The study that reads a network with the demand-pattern settings of its study file: the
// study file "study.param" (its group named as the network's folder holds the settings), the
// import options "options.param" and the two pattern tables the settings may name
// ("main.txt" and "demand.txt"), over the two-reservoir network of the tests copied into the
// folder "Net". The study's keys "Directory of network" and "Param file" are set to that
// folder and that file after the study file is read, so that an input never sends the import
// (which writes its lists into the network's folder) elsewhere.

#include <filesystem>
#include <string>

#include "core/params/generic_parameters.hpp"
#include "fuzz/network_fuzz_files.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/simplification/simplification_studies.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  std::filesystem::create_directories(scratch_folder() + "Net/Network_Vectors");
  for (const char* f : network_files) {
    write_scratch_file(std::string("Net/") + f,
                       template_file(std::string(NOLT_NETWORK_FOLDER) + f));
  }
  const auto parts = split_parts(bytes, 4);
  const std::string study = write_scratch_file("study.param", parts[0]);
  if (!parts[1].empty()) write_scratch_file("options.param", parts[1]);
  if (!parts[2].empty()) write_scratch_file("main.txt", parts[2]);
  if (!parts[3].empty()) write_scratch_file("demand.txt", parts[3]);
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.read_parameters_from_file(study);
  p.add_group("General");
  p.add_parameter_to_group("Net", "Directory of network");
  p.add_parameter_to_group("options.param", "Param file");
  read_network_with_pattern_settings(p);
}

std::vector<std::string> fuzz_seeds() {
  const std::string options =
      "Active options :\nInformation sur la repartition des clients est connue\t1\n";
  const std::string main_table = [] {
    std::string t;
    for (int b = 1; b <= 4; ++b) {
      t += "Block\n";
      for (int h = 1; h <= 24; ++h) t += "         1.0         2.0         3.0        10.0\n";
    }
    return t;
  }();
  return {
      join_parts({"General :\nType of application\t50\n", options, "", ""}),
      join_parts({"General :\nType of application\t50\nNet :\nNb. special nodes\t1\n", options,
                  "", ""}),
      join_parts({"Net :\nNb. special nodes\t2\nPattern file for water demand\tdemand.txt\n"
                  "Pattern file for main BC\tmain.txt\nNb used patterns\t3\n"
                  "Nb used patterns for special nodes\t2\nNb main patterns by nodes\t1\n"
                  "ID Pattern n1\tP1\nPattern sign n3\t-1\nDemand pattern sign n1\t2\n"
                  "Position of declared pattern n2\t1\nPosition of declared pattern n2A\t2\n"
                  "Number special links\t1\nSpecial link n1\tA,B\n"
                  "Introduction of leakages\tXX\n",
                  options, main_table, main_table}),
      join_parts({"Net :\nNb. special nodes\t1\nNb used patterns\t1\n"
                  "Nb used patterns for special nodes\t1\n",
                  "", "", ""}),
  };
}

}  // namespace nolt::fuzz
