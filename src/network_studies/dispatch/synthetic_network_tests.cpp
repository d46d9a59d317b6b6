#include "network_studies/dispatch/synthetic_network_tests.hpp"

#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "network_studies/synthetic_tests/synthetic_test_settings.hpp"

namespace nolt {

void run_synthetic_network_tests(std::string_view file_name) {
  SYNTHETIC_TEST_SETTINGS settings;
  if (!read_synthetic_test_settings(file_name, settings)) return;
  if (settings.simulation_type == 1) {
    test_monte_carlo_synthetic_network(settings.group_count, settings.simulation_count,
                                       settings.random_configurations, settings.thread_count,
                                       settings.network_option,
                                       settings.customer_redistribution, settings.linear_solver);
  } else if (settings.simulation_type == 2) {
    test_monte_carlo_parallel_synthetic_network(settings);
  }
}

}  // namespace nolt
