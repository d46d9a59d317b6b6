#pragma once
// Test helpers of the network studies: a parameter set of the single group "General", the
// hourly pattern file of the client-network studies in the current folder, and a recorder of
// the series rows each evaluation of a network program reads.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"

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

// While it lives, every evaluation of a network program records the series row of each step of
// its horizon (at least its first), one list per change; the evaluator it found is restored.
class HORIZON_ROW_RECORDER {
 public:
  HORIZON_ROW_RECORDER() : saved_(network_program_evaluator()) {
    network_program_evaluator() = [this](NETWORK_BERNOULLI& n) {
      std::vector<int32_t> r;
      for (int32_t i = 1; i <= std::max(n.step_count, 1); ++i) r.push_back(time_step_index(n, i));
      if (rows.empty() || rows.back() != r) rows.push_back(r);
      saved_(n);
    };
  }
  HORIZON_ROW_RECORDER(const HORIZON_ROW_RECORDER&) = delete;
  HORIZON_ROW_RECORDER& operator=(const HORIZON_ROW_RECORDER&) = delete;
  ~HORIZON_ROW_RECORDER() { network_program_evaluator() = saved_; }

  std::vector<std::vector<int32_t>> rows;

 private:
  std::function<void(NETWORK_BERNOULLI&)> saved_;
};

}  // namespace nolt::test
