#pragma once
// Test helpers of the network studies: a parameter set of the single group "General", and the
// hourly pattern file of the client-network studies in the current folder.

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"

namespace nolt::test {

inline DYNAMIC_LIST_OF_GROUP general_group(
    const std::vector<std::pair<std::string, std::string>>& keys) {
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.add_group("General");
  for (const auto& [k, v] : keys) p.add_parameter_to_group(v, k);
  return p;
}

// "Patterns_NewApproach2.txt": four blocks of a title and 24 lines of four 12-character fields.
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

}  // namespace nolt::test
