#include "mesh/root/run_guards.hpp"

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"

namespace nolt {

double courant_stability_limit(int32_t stages, int32_t dimensions) {
  return dimensions >= 2 && stages <= 1 ? 0.5 : 1.0;
}

void check_courant_number(double courant, int32_t stages, int32_t dimensions, std::string_view file,
                          LOG_FILE* log) {
  const std::string where = "the key \"Courant Number\" of the group \"Temporal scheme\" in " + std::string(file);
  // The step is the Courant number times the cells' crossing time: 0 or less makes no step
  // forward in time.
  if (courant <= 0.0)
    stop("Error in the parameters : " + where + " is " + format_shortest(courant) +
             "; the time step is this fraction of the cells' crossing time, which must be above 0",
         log);
  if (!(courant <= 1.0))
    stop("Error in the parameters : " + where + " is " + format_shortest(courant) +
             "; an explicit time step is stable only with a Courant number not above 1",
         log);
  const double limit = courant_stability_limit(stages, dimensions);
  if (courant > limit)
    write_list() << "WARNING: " + where + " is " + format_shortest(courant) + ", above " +
                        format_shortest(limit) + ", the stable limit of " + std::to_string(stages) +
                        (stages == 1 ? " stage" : " stages");
}

std::string time_step_floor_text(double step, const TIME_STEP_FLOOR& floor) {
  return "the time step " + format_shortest(step) + " s fell below its floor " + format_shortest(floor.value()) +
         " s (" + format_shortest(floor.fraction) + " of the first step " + format_shortest(floor.first_step) +
         " s)";
}

}  // namespace nolt
