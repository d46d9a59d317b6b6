#include "network_studies/synthetic_tests/study_precision.hpp"

#include <algorithm>

#include "network/chambers/network_settings.hpp"

namespace nolt {

STUDY_PRECISION_SETTINGS read_study_precision_settings(DYNAMIC_LIST_OF_GROUP& parameters) {
  STUDY_PRECISION_SETTINGS s;
  parameters.get_double_parameter("Precision verification methodology", "General", s.precision);
  parameters.get_double_parameter("Daily consumption of a user", "General", s.daily_consumption);
  return s;
}

void verify_study_precision(DYNAMIC_LIST_OF_GROUP& parameters, NETWORK_BERNOULLI& network,
                            const Array1<std::string>& names, const Array1<double>& values,
                            bool first_switch, const SAMPLE* draws, bool second_switch) {
  (void)first_switch, (void)draws, (void)second_switch;
  read_study_precision_settings(parameters);
  const int32_t steps = std::max(network.used_step_count, 0);
  const int32_t exchanges =
      std::max(std::min<int32_t>(network.exchange_count, network.exchange_series.size()), 0);
  if (network.exchange_step_values.size(1) != steps ||
      network.exchange_step_values.size(2) != exchanges) {
    network.exchange_step_values = Array2<double>(steps, exchanges);
  }
  network.exchange_step_values.fill(0.0);
  const int32_t listed = std::min<int32_t>(names.size(), values.size());
  for (int32_t p = 1; p <= exchanges; ++p) {
    const TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr || t->values.size(2) < 2) continue;
    for (int32_t u = 1; u <= listed; ++u) {
      if (!network_names_match(t->name, names(u))) continue;
      for (int32_t i = 1; i <= steps && i <= t->values.size(1); ++i) {
        network.exchange_step_values(i, p) = values(u) * t->values(i, 2);
      }
    }
  }
}

}  // namespace nolt
