#pragma once
// The optimiser's linear-solver choices on this platform. The HSL solvers ("ma27", "ma57",
// "ma77", "ma86", "ma97") and "pardiso" have no library here: they are sent as "mumps", the
// sparse direct solver the optimiser is built with. The caller reports the replacement.

#include <string_view>

namespace nolt {

// The solver that stands in for every choice without a library here.
inline constexpr std::string_view ipopt_substitute_linear_solver = "mumps";

// True when `name` (trailing blanks removed, lower case, as the optimiser reads its choices)
// names a linear solver that has no library on this platform.
bool ipopt_linear_solver_is_missing(std::string_view name);

}  // namespace nolt
