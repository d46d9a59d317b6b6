#pragma once
// The "RK model" codes of the models' parameter files: the stage count of a code and the entry
// the model's log gives it.

#include <cstdint>
#include <string_view>

namespace nolt {

struct RUNGE_KUTTA_CODE {
  int32_t stages;              // 0: the code names no scheme
  std::string_view log_entry;  // empty: none
};

// Codes 1, 2, 21, 22, 3, 311, 312, 313 name their schemes; 23..299 are two-stage and 301 and
// above three-stage schemes without a log entry. The 1D network also reads 20 as code 2 and
// 300 as code 3 (network_codes).
RUNGE_KUTTA_CODE runge_kutta_scheme_of_code(int32_t code, bool network_codes = false);

}  // namespace nolt
