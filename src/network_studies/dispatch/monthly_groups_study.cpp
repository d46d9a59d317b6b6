#include "network_studies/dispatch/monthly_groups_study.hpp"

#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"
#include "network_studies/common/study_files.hpp"

namespace nolt {
namespace {

// Stops naming the study file, the key and its value.
[[noreturn]] void refuse(DYNAMIC_LIST_OF_GROUP& p, std::string_view group, std::string_view key,
                         const char* wanted) {
  refuse_study_key(p, group, key, wanted);
}

}  // namespace

MONTHLY_GROUPS_SETTINGS read_monthly_groups_settings(DYNAMIC_LIST_OF_GROUP& p) {
  constexpr std::string_view g = "General";
  MONTHLY_GROUPS_SETTINGS s;
  int32_t steady = 1, median = 0, configurations = 0;
  p.get_integer_parameter("Number of user groups in network", g, s.user_groups);
  p.get_integer_parameter("Steady-state case", g, steady);
  p.get_integer_parameter("Number of MC configs", g, configurations);
  p.get_text_parameter("File of alternative volume init. cond.", g, s.alternative_volumes);
  p.get_integer_parameter("Median exchanges", g, median);
  p.get_integer_parameter("Type results representative simulation", g,
                          s.representative_results);
  // Absence is told by the key itself: every 32-bit value is a count some file may hold.
  if (p.find_parameter("Number of MC configs", g) < 1) {
    const std::string source = study_file_of_group(p, g);
    const std::string holder =
        !source.empty() ? "the study file " + source : std::string("the study");
    stop(
        "The monthly-groups study needs the key \"Number of MC configs\" of group \"General\""
        " : " +
        holder + " has none");
  }
  // The clients are shared out among the user groups, so there is at least one; no
  // configuration at all is a study of its own (every pipe in class 1), fewer is none.
  if (s.user_groups < 1) {
    refuse(p, g, "Number of user groups in network", "no number of user groups of 1 or more");
  }
  if (configurations < 0) {
    refuse(p, g, "Number of MC configs", "no number of configurations of 0 or more");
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
