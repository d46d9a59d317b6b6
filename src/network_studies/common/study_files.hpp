#pragma once
// File names of the study results and the solver settings the studies give the optimiser.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/params/generic_parameters.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {

// One blank, then the double in the general form of 15 significant digits, as the comparison
// tables of networks write their numbers: 0.1 + 0.2 gives " 0.3", 1.0 / 3.0 gives
// " 0.333333333333333", 2.5e20 gives " 2.5e+20".
std::string general_double_15(double value);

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
// The machine's available physical memory in bytes; 0 when it does not tell.
double study_available_memory();
// Why a study's tables cannot be held (empty when they can): a sample of more values than its
// 32-bit count holds, or more bytes than `available` (not checked when 0). Counts are doubles,
// so that counts beyond any integer stay counts.
std::string study_tables_refusal(double sample_values, double bytes, double available);
// A count as a whole number where it is one, else as a real.
std::string study_count_text(double count);

// The study file group `group` of p was read from, empty when it came from none.
std::string study_file_of_group(DYNAMIC_LIST_OF_GROUP& p, std::string_view group);

[[noreturn]] void refuse_study_key(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                   std::string_view key, std::string_view wanted);

// Why a study's count of networks cannot be read from group `group` (empty when it can): past
// its `presets` networks every network needs a key of the group, so a count beyond the presets
// and one per entry of the group names networks the file cannot give, "more <what> than its
// <entries> entries give" (and a mistyped count near 2^31 would ask for gigabytes).
std::string study_count_past_group_entries(DYNAMIC_LIST_OF_GROUP& p, std::string_view group,
                                           int64_t count, int32_t presets, std::string_view what);

}  // namespace nolt
