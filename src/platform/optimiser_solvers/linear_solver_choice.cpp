#include "platform/optimiser_solvers/linear_solver_choice.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>

#include "core/console/console.hpp"

namespace nolt {

std::string_view ipopt_linear_solver_sent(std::string_view requested) {
  static constexpr std::array<std::string_view, 6> without_library = {
      "ma27", "ma57", "ma77", "ma86", "ma97", "pardiso"};
  const size_t end = requested.find_last_not_of(' ');
  const std::string_view name =
      end == std::string_view::npos ? std::string_view{} : requested.substr(0, end + 1);
  for (std::string_view choice : without_library) {
    // The optimiser reads its choices without regard to case.
    const bool same = std::equal(name.begin(), name.end(), choice.begin(), choice.end(),
                                 [](char a, char b) {
                                   return std::tolower(static_cast<unsigned char>(a)) == b;
                                 });
    if (!same) continue;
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
