#include "network_studies/dispatch/monthly_groups_study.hpp"

#include <climits>

#include "core/console/stop.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"

namespace nolt {

MONTHLY_GROUPS_SETTINGS read_monthly_groups_settings(DYNAMIC_LIST_OF_GROUP& p) {
  constexpr std::string_view g = "General";
  MONTHLY_GROUPS_SETTINGS s;
  int32_t steady = 1, median = 0, configurations = INT32_MIN;
  p.get_integer_parameter("Number of user groups in network", g, s.user_groups);
  p.get_integer_parameter("Steady-state case", g, steady);
  p.get_integer_parameter("Number of MC configs", g, configurations);
  p.get_text_parameter("File of alternative volume init. cond.", g, s.alternative_volumes);
  p.get_integer_parameter("Median exchanges", g, median);
  p.get_integer_parameter("Type results representative simulation", g,
                          s.representative_results);
  if (configurations == INT32_MIN) {
    stop("The monthly-groups study needs the key \"Number of MC configs\" of group \"General\"");
  }
  s.configurations = configurations;
  s.steady_state = steady != 0;
  s.median_exchanges = median == 1;
  return s;
}

void read_monthly_groups_study(DYNAMIC_LIST_OF_GROUP& parameters) {
  MONTHLY_GROUPS_SETTINGS s = read_monthly_groups_settings(parameters);
  // The study may switch the median exchanges off; the reader does not look at them again.
  bool median = s.median_exchanges;
  run_monthly_groups_study(parameters, s.user_groups, s.configurations, s.steady_state, true,
                           s.representative_results, median, s.alternative_volumes);
}

}  // namespace nolt
