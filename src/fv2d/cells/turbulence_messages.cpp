#include "fv2d/cells/turbulence_messages.hpp"

#include <string>

#include "core/console/console.hpp"
#include "fv2d/cells/block_context.hpp"

namespace nolt {

std::string_view turbulence_message_text(TURBULENCE_MESSAGE m) {
  switch (m) {
    case TURBULENCE_MESSAGE::friction_law:
      return "Friction law not implemented with turbulence ke (only Manning and Colebrook at this "
             "time) -- Retry";
    case TURBULENCE_MESSAGE::wall_side_x:
      return "Error in choice_deriv_ke_outer_bc 1";
    case TURBULENCE_MESSAGE::wall_side_y:
      return "Error in choice_deriv_ke_outer_bc 2";
  }
  return {};
}

void report_turbulence_message(BLOCK_CONTEXT& block, TURBULENCE_MESSAGE m) {
  int64_t& count = block.turbulence_messages.occurrences[static_cast<size_t>(m)];
  // Every cell or border of a loop may meet it at once: one writer, one count at a time.
#pragma omp critical(nolt_turbulence_messages)
  {
    if (count++ == 0) {
      if (m == TURBULENCE_MESSAGE::friction_law) {
        block.log.write_stop_block(turbulence_message_text(m));
      } else {
        write_line(" " + std::string(turbulence_message_text(m)));
      }
    }
  }
}

void report_repeated_turbulence_messages(BLOCK_CONTEXT& block) {
  for (size_t i = 0; i < block.turbulence_messages.occurrences.size(); ++i) {
    int64_t& count = block.turbulence_messages.occurrences[i];
    if (count > 1) {
      const std::string text(turbulence_message_text(static_cast<TURBULENCE_MESSAGE>(i)));
      block.log.write_to_file("Further occurrences of \"" + text + "\" : " +
                              std::to_string(count - 1));
    }
    count = 0;
  }
}

}  // namespace nolt
