#pragma once
// Test and benchmark helper of the client-network studies: the current folder made a study
// folder, with the two-reservoir fixture network (24 hourly steps, five pipes, chambers R1,
// R2, J1, J2, J3) as the folder of network type 6 and the hourly pattern file: four blocks of
// a title and 24 lines of four 12-character fields.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt::test {

inline const std::string type_six_folder = "DischEucl_Option_Steady";

inline void write_hourly_pattern_file() {
  std::ofstream out("Patterns_NewApproach2.txt");
  for (int b = 1; b <= 4; ++b) {
    out << "Block " << b << "\n";
    for (int h = 1; h <= 24; ++h) {
      for (int k = 1; k <= 4; ++k) {
        char field[13];
        std::snprintf(field, sizeof field, "%12.4f", 1.0 + 0.1 * ((h + 3 * k + b) % 7));
        out << field;
      }
      out << "\n";
    }
  }
}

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
