#include "platform/optimiser_solvers/linear_solver_choice.hpp"

#include <array>
#include <atomic>
#include <string>

#include "core/console/console.hpp"
#include "core/files/blanks_detail.hpp"
#include "core/text/text.hpp"

namespace nolt {

std::string_view ipopt_linear_solver_sent(std::string_view requested) {
  static constexpr std::array<std::string_view, 6> without_library = {
      "ma27", "ma57", "ma77", "ma86", "ma97", "pardiso"};
  const std::string_view name = detail::trim_trailing_blanks(requested);
  // The optimiser reads its choices without regard to case.
  const std::string folded = to_lower_case(name);
  for (std::string_view choice : without_library) {
    if (folded != choice) continue;
    // Solves may start from several threads at once: one of them writes the line.
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true)) {
      write_list() << "WARNING: linear solver " << name
                   << " is not available, mumps is used instead";
    }
    return "mumps";
  }
  return requested;
}

}  // namespace nolt
