#pragma once
// File names of the study results and the solver settings the studies give the optimiser.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {

// The folder, then the pieces joined by `separator` (left out when it is "X"), then the
// extension (".txt" when absent); every text cleaned as clean_text cleans it.
std::string compose_result_file_name(std::string_view folder,
                                     const std::vector<std::string>& pieces,
                                     std::string_view separator,
                                     std::optional<std::string_view> extension = std::nullopt);

// Tolerances 1e-7 (dual infeasibility, constraint violation, overall), acceptable tolerance
// 1e-6 after 8 iterations, no report, print level 0, and the linear solver asked for (the
// optimiser wrapper maps a choice without a library here to MUMPS).
void configure_network_solver_options(IPOPT_PROBLEM& problem, std::string_view linear_solver);

// A new group list of the active options with which the studies import a client network:
// "Number of considered columns. Coeff 1" 3, "... Coeff 2" 2, "Exchanges have to be imposed"
// as given and "Number of imposed exchanges for each junction" 14.
void set_client_import_options(DYNAMIC_LIST_OF_GROUP& options, int32_t exchanges_imposed);

// Stops on a study setting no run can follow, naming the study file (the source of the group),
// the key, the group, what the key needs (`wanted`) and the value as the file gives it.
[[noreturn]] void refuse_study_key(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                   std::string_view key, std::string_view wanted);

}  // namespace nolt
