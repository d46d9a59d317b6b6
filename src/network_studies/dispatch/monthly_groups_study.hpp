#pragma once
// The parameters of the monthly-groups study (study code 6): six keys of group "General",
// two of them turned into switches, handed to the study of the user groups solved month by
// month.

#include <cstdint>
#include <string>

#include "core/params/generic_parameters.hpp"

namespace nolt {

struct MONTHLY_GROUPS_SETTINGS {
  int32_t user_groups = 1;
  bool steady_state = true;  // false exactly when "Steady-state case" is 0
  int32_t configurations = 0;
  std::string alternative_volumes = "X";
  bool median_exchanges = false;  // true exactly when "Median exchanges" is 1
  int32_t representative_results = 1;
};

// Reads the keys; a file without "Number of MC configs" stops with a message naming it.
MONTHLY_GROUPS_SETTINGS read_monthly_groups_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// Study code 6: the keys read, then the monthly-groups study of the client network started
// with them, with the client-type patterns.
void read_monthly_groups_study(DYNAMIC_LIST_OF_GROUP& parameters);

}  // namespace nolt
