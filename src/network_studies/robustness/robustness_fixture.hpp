#pragma once
// Test and benchmark helper of the client-network studies: the current folder made a study
// folder, with the two-reservoir fixture network (24 hourly steps, five pipes, chambers R1,
// R2, J1, J2, J3) as the folder of network type 6 and the hourly pattern file.

#include <filesystem>
#include <string>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "network_studies/common/study_test_support.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

inline const std::string type_six_folder = "DischEucl_Option_Steady";

inline void prepare_type_six_study_folder() {
  install_network_run_operations();
  install_network_nlp();
  install_network_nlp_values();
  problem_list().init_list_of_problems();
  if (!std::filesystem::exists(type_six_folder)) {
    std::filesystem::copy(std::string(NOLT_NETWORK_FIXTURE) + "two_reservoirs", type_six_folder,
                          std::filesystem::copy_options::recursive);
  }
  write_hourly_pattern_file();
}

}  // namespace nolt::test
