#include "platform/optimiser_solvers/linear_solver_choice.hpp"

#include <array>

namespace nolt {

bool ipopt_linear_solver_is_missing(std::string_view name) {
  static constexpr std::array<std::string_view, 6> without_library = {"ma27", "ma57", "ma77",
                                                                      "ma86", "ma97", "pardiso"};
  for (std::string_view choice : without_library) {
    if (name == choice) return true;
  }
  return false;
}

}  // namespace nolt
