#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

void draw_uniform_demand_sample(NETWORK_BERNOULLI& network, const Array1<std::string>& group_names,
                                const std::array<double, 2>& bounds, int32_t free_hours) {
  constexpr std::string_view routine = "draw_uniform_demand_sample";
  const auto groups = static_cast<int32_t>(group_names.size());
  if (groups <= 3) return;
  const int32_t g = free_hours;
  if (g < 0 || g > 24) {
    stop(std::string(routine) + ": " + integer_to_text(g) +
         " free hours; a day has 0 to 24 of them");
  }
  const int32_t tables = network_table_count(network);
  const auto of_group = [&](const TABULAR_VALUES* t, int32_t i) {
    return t != nullptr && network_names_match(t->name, group_names(i));
  };
  // Every pattern that will change must hold a day of factors, before any changes.
  for (int32_t i = 4; i <= groups; ++i) {
    for (int32_t k = 1; k <= tables; ++k) {
      const TABULAR_VALUES* t = network_table(network, k);
      if (of_group(t, i)) require_table_size(routine, *t, 24, 2);
    }
  }
  SAMPLE draws;
  draws.draw_uniform_sample(bounds, (groups - 3) * g);
  for (int32_t i = 4; i <= groups; ++i) {
    const int32_t block = (i - 4) * g;
    for (int32_t k = 1; k <= tables; ++k) {
      TABULAR_VALUES* t = network_table(network, k);
      if (!of_group(t, i)) continue;
      double day = 0.0;
      for (int32_t h = 1; h <= 24; ++h) day += t->values(h, 2);
      double scaled = 0.0;
      for (int32_t h = 1; h <= g; ++h) scaled += t->values(h, 2) * draws.sample_values(block + h);
      if (std::fabs(scaled) > std::fabs(day)) continue;
      for (int32_t h = 1; h <= g; ++h) t->values(h, 2) *= draws.sample_values(block + h);
      // Withdrawals are negative: the other hours share what is left of the day's demand.
      const double rest = -(std::fabs(day) - std::fabs(scaled)) / (24 - g);
      for (int32_t h = g + 1; h <= 24; ++h) t->values(h, 2) = rest;
    }
  }
}

}  // namespace nolt
