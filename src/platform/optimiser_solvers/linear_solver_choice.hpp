#pragma once
// The optimiser's linear-solver choices on this platform. The HSL solvers ("ma27", "ma57",
// "ma77", "ma86", "ma97") and "pardiso" have no library here: they are sent as "mumps", the
// sparse direct solver the optimiser is built with, and the first such choice of the process
// prints one WARNING line. The problem record keeps the name asked for.

#include <string_view>

namespace nolt {

// The name to send for `requested` (trailing blanks and case ignored, as the optimiser reads
// its choices): "mumps" for a choice without a library, else `requested` unchanged.
std::string_view ipopt_linear_solver_sent(std::string_view requested);

}  // namespace nolt
