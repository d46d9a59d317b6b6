#include <string>
#include <vector>

#include "network/import/pipe_network_import.hpp"
#include "network_studies/turbines/turbine_study.hpp"

namespace nolt {

void set_fixed_turbine_coefficients(NETWORK_BERNOULLI& network) {
  // One pump-turbine coefficient set, the record of a ".tcef" file, for every pump.
  const std::vector<double> head{0.484, -0.406, 0.922};
  const std::vector<double> size{8.86991388651942, 94.6071368182992};
  const std::vector<double> aux{0, 0, 0.646111102326228, 0.353888836990894};
  const std::vector<double> aux_size{0, 64.5614445408389, 662.415597503271};
  const std::array<double, 2> head_pair{10, 80};
  const std::array<double, 2> size_pair{250, 200};
  const std::array<double, 2> bep_bounds{0, 1};
  for (int32_t i = 1; i <= network.pump_count; ++i) {
    PUMP_LINEAR& u = network.pumps(i);
    u.set_pump_turbine_coefficients(&head, &size, &aux, &aux_size, &head_pair, &size_pair,
                                    &bep_bounds);
    set_pump_in_service(network, u, false);
    u.operating_range_constraint = 0;
    u.range_upper_bounds = {1.2, 1.2};
    u.range_lower_bounds = {0.0, 0.0};
    u.curve_type = -1;
  }
}

void run_fixed_coefficient_turbine_study(NETWORK_BERNOULLI& network) {
  set_fixed_turbine_coefficients(network);
  double first_combination_value = 0.0;
  run_residential_turbine_study(network, true, 3, true, first_combination_value, true, true);
}

void run_fixed_coefficient_turbine_study() {
  NETWORK_BERNOULLI network;
  std::string folder = "Brin_Basic_new/";
  import_pipe_network(network, folder);
  if (!network.optimisation_problem) network.create_model_optimisation_problem();
  run_fixed_coefficient_turbine_study(network);
  network.free_network_components();
}

}  // namespace nolt
