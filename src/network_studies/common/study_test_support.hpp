#pragma once
// Test helper of the network studies: a parameter set of the single group "General".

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

}  // namespace nolt::test
