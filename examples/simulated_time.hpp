#pragma once
// The time a simulation folder runs to: "Maximum time" of group "Time" in its parameter file
// `file`, or `fallback` (the model's own default) when the file or the key is missing.

#include <string>

#include "core/files/folders.hpp"
#include "core/params/generic_parameters.hpp"

namespace nolt {

inline double simulated_time_of(const std::string& file, double fallback) {
  double end = fallback;
  if (!file_exists(file)) return end;
  DYNAMIC_LIST_OF_GROUP p;
  p.init_parameter_groups();
  p.read_parameters_from_file(file);
  p.get_double_parameter("Maximum time", "Time", end);
  return end;
}

}  // namespace nolt
