#pragma once
// The turbine study of the client network: which pumps, run backwards as turbines, recover the
// most energy from the network's surplus pressure without starving a chamber. The network is
// prepared with residential demand patterns, solved once as the reference, and re-solved for
// each combination of pumps: a fixed table of combinations, or a greedy search that grows
// combinations of up to three pumps level by level.
//
// Every solve goes through the process-wide problem list: the network's problem is released,
// the list emptied, a new problem created from the default options and the list solved, so
// that the list holds exactly that one problem afterwards. One thread at a time may use a
// network and that list.
//
// Storage chambers are the network's plain chambers, slots 1 .. plain_chamber_count. A pump
// out of service is taken out of its chambers' links, so that the network's program leaves
// it out (no discharge through it); its best-efficiency variable is bep_unknown, its opening
// variable opening_unknown and its operating-range constraint operating_range_constraint (0:
// numbered by the program, negative: fixed or absent). A chamber's minimum head is its
// minimum_value, -1e40 for none. A network pattern is one of its exchange series; its
// balancing mark is the series' entry of exchange_unknowns (0 or more: a balancing pattern).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/copy_problems.hpp"

namespace nolt {

// Takes the pump out of its chambers' links (the study keeps its ends) or puts it back.
void set_pump_in_service(NETWORK_BERNOULLI& network, PUMP_LINEAR& pump, bool in_service);
bool pump_in_service(const PUMP_LINEAR& pump);
// The pump's first (second) end chamber, in service or not; nullptr for a pump never attached.
const CHAMBER* pump_end_chamber(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump,
                                bool second);

// A storage chamber's volume follows what is imposed on it (its head is held and its volume
// leaves the program's columns), or is free.
void set_storage_volume_imposed(CHAMBER& chamber, bool imposed);

// The value that stands for no minimum head.
inline constexpr double no_minimum_head = -1e40;

// Mode 1: every chamber after the storage chambers gets the minimum head elevation + offset;
// any other mode removes it (-1e40). Storage chambers are never changed.
void set_chamber_minimum_heads(NETWORK_BERNOULLI& network, double minimum_head_offset,
                               int32_t minimum_head_mode);

// One solve of the network as the study makes it: release the network's problem, empty the
// list, create a new problem and give it the study's options (report off, the print level,
// "ma97", tolerances 1e-7, acceptable 1e-6 after 8 iterations); `prepare` runs between the
// options and the solve. Returns the optimiser's status.
int32_t solve_study_problem(NETWORK_BERNOULLI& network, int32_t print_level,
                            const std::function<void(NETWORK_BERNOULLI&)>& prepare = {});
// The status of the network's problem; -199 when it has none.
int32_t network_problem_status(const NETWORK_BERNOULLI& network);

// The largest number of solves of one combination at its mean discharge, and of the
// fixed-point iterations of an evaluation.
inline constexpr int32_t combination_pass_limit = 50;

// Solves the network with the member pumps held fully open at their mean discharge (times
// `discharge_factor`), repeating with the new means while the mean deviation of the
// best-efficiency discharges from the first-step discharges exceeds the tolerance (once only
// when `iterate_mean_discharge` is false). Stops after combination_pass_limit passes with a
// WARNING line naming the combination; the network's problem then reports failure (-1).
void solve_combination_at_mean_discharge(NETWORK_BERNOULLI& network, bool iterate_mean_discharge,
                                         const DYNAMIC_LIST_OF_INTEGER& combination_members,
                                         double discharge_factor, double discharge_tolerance,
                                         int32_t solver_print_level);

// What a pump recovers at step t (kW): rho g Q (H_first - H_second) / 1000, the water power
// that the machine takes from the flow; positive when the flow loses head through it.
double pump_step_production(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump, int32_t t);
// The pump's production summed over the used steps.
double pump_production_sum(const NETWORK_BERNOULLI& network, const PUMP_LINEAR& pump);

// Np x Nt: |Q| times the mean pressure head (head above the bottom) of the pump's two outer
// chambers, over Nt. Chamber states are heads throughout the study, as the state copies keep them.
void compute_pump_production_matrix(Array2<double>& matrix, const NETWORK_BERNOULLI& network);
// The eligible pump (flag 0) with the largest |value|: mode 1 the mean discharge, mode 2 the
// discharge times the mean level of its outer chambers; lowest number on ties, 0 when none.
int32_t choose_next_pump(const NETWORK_BERNOULLI& network, const Array1<int32_t>& eligibility,
                         const Array2<double>& levels, const Array2<double>& discharges,
                         int32_t mode);
// Raises increase flags of pumps whose measure rose by more than 1e-5 against the reference,
// clears persistence flags of those whose did not.
void update_increase_flags(const NETWORK_BERNOULLI& network, Array1<int32_t>& increase_flags,
                           const Array2<double>& reference, const Array2<double>& current,
                           Array1<int32_t>& persistence_flags, int32_t mode);

// The largest number of combinations the search keeps (numbers 0 .. limit - 1).
inline constexpr int32_t combination_store_limit = 50000;

// What a search did, for its callers' checks.
struct PUMP_SEARCH_SUMMARY {
  int32_t accepted = 0;        // accepted combinations
  int32_t evaluated = 0;       // candidates evaluated
  int64_t store_capacity = 0;  // combination entries the store held at the end
};

// A candidate of the search is kept when all its members are productive and, grown from an
// accepted combination (parent number 1 or more), it beats the parent's production by more
// than 0.05.
bool combination_accepted(int32_t parent, double parent_production, double production,
                          bool productive);

// The greedy search of combinations of up to three pumps; writes
// "Heuristic_MethodProd_3.txt". `level_count` is left unchanged (the search uses 3 levels).
PUMP_SEARCH_SUMMARY search_pump_combinations(NETWORK_BERNOULLI& network, int32_t& level_count,
                                             int32_t selection_mode);

// The solver options of the evaluation's problems.
void set_combination_solver_options(NETWORK_BERNOULLI& network, int32_t print_level);

// Evaluates the combinations of the table against the reference first-step state; builds the
// table for modes 1 (every pump), 2 (every pair) and negative (the first |mode| pumps).
void evaluate_pump_combinations(NETWORK_BERNOULLI& network, int32_t& combination_mode,
                                double filter_value, const Array1<double>& reference_pump_discharges,
                                const Array1<double>& reference_pipe_discharges,
                                const Array1<double>& reference_chamber_states,
                                bool iterate_best_efficiency, Array1<double>& combination_values,
                                Array2<int32_t>& combination_table, double& minimum_head_offset);

// The residential demand-pattern study and its pump-combination phase.
void run_residential_turbine_study(NETWORK_BERNOULLI& network, bool assign_material_roughness,
                                   int32_t residential_class_count, bool use_daily_mean,
                                   double& first_combination_value, bool evaluate_pump_pairs,
                                   bool export_and_search);

// The study's settings: the site names of its storage chambers (the reference chamber's and
// those given fixed volumes) and the two data files of the measured flows.
struct TURBINE_STUDY_SETTINGS {
  std::string reference_site = "VOS";
  std::vector<std::string> volume_sites{"BRI", "VOS", "ORL"};
  std::vector<double> site_volumes{1248.590405, 766.1265482, 1233.774728};
  std::string exchange_discharge_file = "Brin_Basic_new/Exchange_Discharges.txt";
  std::string main_discharge_file = "Brin_Basic_new/Main_Discharges.txt";
};
// The settings from group "General" of the network's parameters, each key defaulting to the
// study's own value: "Turbine study reference site", "Turbine study volume site 1" .. 3,
// "Turbine study volume 1" .. 3, "Turbine study exchange discharges" and "Turbine study main
// discharges".
TURBINE_STUDY_SETTINGS read_turbine_study_settings(DYNAMIC_LIST_OF_GROUP& parameters);

// The residential study with one fixed turbine coefficient set on every pump, on the network
// imported from the folder "Brin_Basic_new/" (options true, 3 classes, daily means, pairs,
// export and search).
void run_fixed_coefficient_turbine_study();
// The same on a network already filled, holding its optimisation problem.
void run_fixed_coefficient_turbine_study(NETWORK_BERNOULLI& network);
// The pump step: the coefficient set, best-efficiency bounds 0 and 1, the status flag false,
// the operating-range constraint to be numbered within [0, 1.2] and the curve type -1.
void set_fixed_turbine_coefficients(NETWORK_BERNOULLI& network);

// Gives the three balancing patterns the per-client demand that closes the water balance,
// solves the list once with the storage volumes free and imposes them again.
void balance_reservoir_patterns(NETWORK_BERNOULLI& network);

}  // namespace nolt
