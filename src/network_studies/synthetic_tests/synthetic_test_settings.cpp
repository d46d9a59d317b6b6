#include "network_studies/synthetic_tests/synthetic_test_settings.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "core/threads/thread_setting.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";
constexpr std::string_view group_count_key = "Number of water demand groups";
constexpr std::string_view thread_count_key = "Number of used threads";
constexpr std::string_view tested_samples_key = "Number of Tested Samples";

[[noreturn]] void stop_for_key(const std::string& file, std::string_view key,
                               std::string_view reason) {
  stop("The test file " + file + " " + std::string(reason) + " \"" + std::string(key) +
       "\" of group \"" + std::string(general_group) + "\"");
}

}  // namespace

Array1<int32_t> build_tested_sample_counts(int32_t n, int32_t equal_samples,
                                           const std::array<int32_t, 10>& test_values,
                                           int32_t simulation_count) {
  static constexpr std::array<int32_t, 9> nine{100, 250, 400, 500, 750, 1000, 1500, 2000, 2500};
  static constexpr std::array<int32_t, 8> eight{250, 500, 750, 1000, 2000, 2500, 3500, 5000};
  Array1<int32_t> counts(n > 0 ? n : 0);
  for (int32_t j = 1; j <= n; ++j) {
    if (n == 9) {
      counts(j) = nine[static_cast<size_t>(j - 1)];
    } else if (n == 8) {
      counts(j) = eight[static_cast<size_t>(j - 1)];
    } else if (j <= 10 && test_values[static_cast<size_t>(j - 1)] >= 1) {
      counts(j) = test_values[static_cast<size_t>(j - 1)];
    } else {
      // Divisors from n + 1 down to 2: the sizes rise towards half the simulations. n + 1
      // passes 32 bits for the largest n.
      counts(j) = static_cast<int32_t>(static_cast<int64_t>(simulation_count) /
                                       (static_cast<int64_t>(n) + 2 - j));
    }
  }
  if (equal_samples == 1 && n >= 1) counts(1) = simulation_count;
  return counts;
}

bool read_synthetic_test_settings(std::string_view file_name, SYNTHETIC_TEST_SETTINGS& s) {
  const std::string file(trim_trailing_blanks(file_name));
  s = SYNTHETIC_TEST_SETTINGS{};
  s.parameters.init_parameter_groups();
  s.tested_sample_counts = Array1<int32_t>(1);
  s.tested_sample_counts(1) = s.simulation_count;
  if (!file_exists(file)) stop("Missing file : " + file);
  DYNAMIC_LIST_OF_GROUP& p = s.parameters;
  p.read_parameters_from_file(file);
  int32_t tested = 1;
  int32_t equal_samples = 1;
  int32_t redistribution = 0;
  p.get_integer_parameter("Type of simulation", general_group, s.simulation_type);
  p.get_integer_parameter(group_count_key, general_group, s.group_count);
  p.get_integer_parameter("Number of simulations", general_group, s.simulation_count);
  p.get_integer_parameter("Number of saved simulations", general_group, s.saved_simulation_count);
  p.get_integer_parameter(tested_samples_key, general_group, tested);
  p.get_integer_parameter("Equal samples/simulations", general_group, equal_samples);
  p.get_integer_parameter(thread_count_key, general_group, s.thread_count);
  p.get_integer_parameter("Redistribution of customers according to groups", general_group,
                          redistribution);
  p.get_text_parameter("Linear solver", general_group, s.linear_solver);
  // Absence is told by the keys themselves: every 32-bit value is a count some file may hold.
  if (p.find_parameter(group_count_key, general_group) < 1) {
    stop_for_key(file, group_count_key, "lacks the key");
  }
  if (p.find_parameter(thread_count_key, general_group) < 1) {
    stop_for_key(file, thread_count_key, "lacks the key");
  }
  // Copy 1 serves the tests before and after their parallel parts: at least one thread.
  if (s.thread_count < 1) {
    stop("The test file " + file + " gives " + integer_to_text(s.thread_count) + " for the key \"" +
         std::string(thread_count_key) + "\" of group \"" + std::string(general_group) +
         "\"; at least 1 thread is needed");
  }
  const std::string excess = thread_count_excess(s.thread_count);
  if (!excess.empty()) {
    stop("The test file " + file + " gives " + integer_to_text(s.thread_count) + " for the key \"" +
         std::string(thread_count_key) + "\" of group \"" + std::string(general_group) +
         "\", which " + excess);
  }
  std::array<int32_t, 10> test_values{};
  for (int32_t i = 1; i <= 10; ++i) {
    const std::string key =
        concatenate_texts(concatenate_texts("Number Test MC", integer_to_text(i)), "croissant");
    p.get_integer_parameter(key, general_group, test_values[static_cast<size_t>(i - 1)]);
  }
  if (s.saved_simulation_count < s.simulation_count) {
    s.saved_simulation_count = s.simulation_count;
  }
  // From entry 11 on no key gives a size: entry 11 is simulation_count / (n - 9), and a count
  // that makes it a set of no sample is one no test can evaluate.
  if (tested > 10 && static_cast<int64_t>(tested) - 9 > s.simulation_count) {
    const int64_t most = std::max<int64_t>(10, static_cast<int64_t>(s.simulation_count) + 9);
    stop("The test file " + file + " gives " + integer_to_text(tested) + " for the key \"" +
         std::string(tested_samples_key) + "\" of group \"" + std::string(general_group) +
         "\"; with " + integer_to_text(s.simulation_count) + " simulations a list of more than " +
         std::to_string(most) + " sizes holds sets of no sample");
  }
  s.tested_sample_counts =
      build_tested_sample_counts(tested, equal_samples, test_values, s.simulation_count);
  s.customer_redistribution = redistribution == 1;
  return true;
}

}  // namespace nolt
