#pragma once
// The synthetic-network tests' settings, read from group "General" of the test's own parameter
// file (the dispatcher that runs the chosen test is in the studies' dispatch topic).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"

namespace nolt {

struct SYNTHETIC_TEST_SETTINGS {
  DYNAMIC_LIST_OF_GROUP parameters;
  int32_t simulation_type = 1;
  int32_t group_count = 0;
  int32_t simulation_count = 2;
  int32_t saved_simulation_count = 2;
  // The sample sizes at which the phased study evaluates its results.
  Array1<int32_t> tested_sample_counts;
  int32_t thread_count = 0;
  bool customer_redistribution = false;
  std::string linear_solver = "ma97";
  // No key sets these two: the Monte Carlo test builds its configurations from the demand
  // groups with random shares, on the first network variant.
  bool random_configurations = false;
  int32_t network_option = 1;
};

// The tested sample sizes of step counts: n <= 0 gives none, 9 and 8 the fixed lists, any other
// n the "Number Test MC" value of entry j when positive (j <= 10), else simulation_count / (n +
// 2 - j). With `equal_samples` 1 the first entry becomes simulation_count.
Array1<int32_t> build_tested_sample_counts(int32_t n, int32_t equal_samples,
                                           const std::array<int32_t, 10>& test_values,
                                           int32_t simulation_count);

// Reads the settings of the file into `settings` and gives true. A missing file stops with
// "Missing file : " and the name (the caller's status tells its host). A file that lacks "Number of
// water demand groups" or "Number of used threads", or gives fewer than 1 thread, stops with a
// message naming the key; so does a "Number of Tested Samples" above 10 that exceeds the number
// of simulations by more than 9 (entry 11 would be a size of no sample).
bool read_synthetic_test_settings(std::string_view file_name, SYNTHETIC_TEST_SETTINGS& settings);

}  // namespace nolt
