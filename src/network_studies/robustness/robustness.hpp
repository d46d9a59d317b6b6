#pragma once
// The time-step study and its robustness test: the search, per number of demand groups, of
// the first time discretisation (number of steps, step length) for which every randomly drawn
// demand configuration of a client network solves. Each case evaluates its M configurations
// on T network copies (thread t on copy t + 1, through the problem that copy owns): a
// single-step solve whose chamber states are carried to the start of the period, then a full
// solve over the period whose status decides the case. Run j writes the tested cases to
// <folder>Robust_<j>.txt and the solver times (whole seconds) to <folder>Time_Tesult_<j>.txt.
//
// Configuration k of a case reads its demand values where the serial run would read them, so
// the robustness file and the tables of maxima do not depend on the number of threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "network_studies/statistics/progressive_study.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// ---- Time-step study parameters ----

// The keys of group "General" with their presets.
struct TIME_STEP_STUDY_SETTINGS {
  int32_t network_type = 6;            // "Type of network"
  int32_t groups = 1;                  // "Number of maximum water demand groups"
  int32_t configurations = 1;          // "Number of MC configs"
  int32_t delta_cases = 1;             // "Number of cases of delta time"
  int32_t step_cases = 1;              // "Number of cases of time step"
  int32_t restriction = 0;             // "Restriction for water exchanges"
  std::string simulation_solver = "ma57";
  std::string optimisation_solver = "ma97";
  std::array<double, 5> deltas{3600.0, 1800.0, 600.0, 300.0, 1.0};  // "Delta 1" .. "Delta 5"
  std::array<int32_t, 5> steps{24, 12, 6, 3, 1};  // "Nb time step 1" .. "Nb time step 5"
  double exchange_factor = 1.0;        // "Multiplication factor of exchanges"
  int32_t sensor_code = 0;             // "Analysis of sensor best locations"
  std::array<double, 2> pattern_bounds{0.5, 1.5};
  int32_t free_hours = 20;             // "Pattern number free hours"
  int32_t perturbation = 1;            // "Perturbation step for robustness"
};
TIME_STEP_STUDY_SETTINGS read_time_step_study_settings(DYNAMIC_LIST_OF_GROUP& parameters);
// The two case lists of the settings: the first counts of each kind of key (none for a count
// at or below 0, five at most).
Array1<double> time_step_lengths(const TIME_STEP_STUDY_SETTINGS& settings);
Array1<int32_t> time_step_numbers(const TIME_STEP_STUDY_SETTINGS& settings);
// Study code 1: reads the keys and runs the robustness test once on one thread.
void read_time_step_study(DYNAMIC_LIST_OF_GROUP& parameters);

// ---- Robustness test ----

// What a call leaves besides its files: the tables of maxima (time-step case x length case)
// and the sensor node list with its sums of the last run.
struct ROBUSTNESS_RESULTS {
  Array2<double> maximum_objective;
  Array2<double> maximum_deviation;
  DYNAMIC_LIST_OF_INTEGER sensors;
  Array1<double> objective_sums;
  Array1<double> deviation_sums;
  int32_t runs = 0;
};

// The exchange-column count of N groups: N + 11 above 3, 14 otherwise.
int32_t robustness_exchange_columns(int32_t groups);
// Whether a test of that many demand groups can be held: its exchange-column count within 32
// bits and its group names within the machine's available memory.
bool robustness_groups_fit(int32_t groups);
// "Other_1" .. "Other_N".
Array1<std::string> robustness_group_names(int32_t groups);
// The file names of run j.
std::string robustness_file_name(std::string_view folder, int32_t run);
std::string robustness_time_file_name(std::string_view folder, int32_t run);

// Fewer than one thread, one configuration or one group stops before any file is written.
void test_robustness_network(int32_t network_type, int32_t configurations, int32_t groups,
                             int32_t threads, const Array1<double>& lengths,
                             const Array1<int32_t>& steps, int32_t restriction,
                             std::string_view simulation_solver,
                             std::string_view optimisation_solver, double exchange_factor,
                             int32_t sensor_code, const std::array<double, 2>& pattern_bounds,
                             int32_t free_hours, int32_t perturbation,
                             ROBUSTNESS_RESULTS* results = nullptr);

// ---- Parallel evaluation ----

// The three state-save tables of one copy: (step, node), (step, pipe), (step, exchange).
struct NETWORK_STATE_TABLES {
  Array2<double> nodes, pipes, exchanges;
};

// What the configurations of one case leave for its results, kept per configuration and
// gathered in configuration order, so that the case's maxima and sensor sums are those of a
// serial pass whatever the number of threads and whichever thread finishes first. A serial
// pass stops at the first configuration that fails: a configuration is taken only while no
// configuration before it has failed, and what configurations after the first failure leave
// is not gathered. Safe to call from several threads.
class ROBUSTNESS_CASE_LEDGER {
 public:
  // `deviation`: the case's maximum deviation as the case begins, which the serial pass
  // raises (the analysis threshold is met against it).
  ROBUSTNESS_CASE_LEDGER(int32_t configurations, double deviation);
  // Whether configuration k is to be evaluated: no configuration before it has failed.
  bool takes(int32_t k) const;
  // The full solve of configuration k: accepted or not, and the final objective and largest
  // compared deviation it gave (as update_maximum_deviation raises them from -infinity).
  void finish(int32_t k, bool accepted, double objective, double deviation);
  // Whether configuration k, accepted, may have its sensor analysis gathered: no
  // configuration before it failed and the deviation maximum of configurations 1 .. k is over
  // 0.001 or not yet known (a configuration before k still running). One thread always knows.
  bool may_analyse(int32_t k) const;
  // Whether the serial pass would still be running after configuration k: k accepted and no
  // configuration before it failed as far as is known.
  bool continues_after(int32_t k) const;
  // The sensor sums of configuration k's analysis (its entries' running maxima, from zero).
  void analysed(int32_t k, Array1<double> objective_sums, Array1<double> deviation_sums);
  bool failed() const;
  // Raises the maxima and adds the sums of the configurations a serial pass takes into
  // account, in configuration order.
  void gather(double& maximum_objective, double& maximum_deviation, Array1<double>& objective_sums,
              Array1<double>& deviation_sums) const;

 private:
  struct OUTCOME {
    bool finished = false, accepted = false, analysed = false;
    double objective = 0.0, deviation = 0.0;
    Array1<double> objective_sums, deviation_sums;
  };
  bool knows_deviation_over_threshold(int32_t k, bool& known) const;
  mutable std::mutex mutex_;
  std::vector<OUTCOME> outcomes_;
  int32_t first_failed_;
  double start_deviation_;
  // The leading configurations 1 .. finished_prefix_ all finished, and their deviation maximum
  // (with the start's): what one thread asks for, kept so that its questions cost no scan.
  int32_t finished_prefix_ = 0;
  double prefix_deviation_;
};

// What a case shares with its threads.
struct ROBUSTNESS_CASE_CONTEXT {
  std::vector<NETWORK_BERNOULLI*> copies;  // not owned; copy t + 1 for thread t
  std::vector<NETWORK_STATE_TABLES>* state_tables = nullptr;  // one per copy
  std::atomic<int32_t> failure{0};
  SAMPLE* sample = nullptr;
  int32_t* cursor = nullptr;
  STUDY_START_TABLES* tables = nullptr;
  // The option group list, one copy per thread: the precision check reads it, and reading a
  // parameter marks it used.
  std::vector<std::unique_ptr<DYNAMIC_LIST_OF_GROUP>>* options = nullptr;
  Array1<double> chamber_starts;
  Array1<double> mean_exchanges;
  Array1<std::string> group_names;
  int32_t group_count = 0;  // G
  int32_t exchange_columns = 14;  // Q
  int32_t configurations = 0;  // M
  int32_t case_steps = 0, step_case = 1, length_case = 1;
  double case_length = 0.0;
  std::string simulation_solver, optimisation_solver;
  double exchange_factor = 1.0;
  int32_t perturbation = 1;
  int32_t sensor_code = 0;
  DYNAMIC_LIST_OF_INTEGER* sensors = nullptr;
  Array1<double>* objective_sums = nullptr;
  Array1<double>* deviation_sums = nullptr;
  Array2<double>* reference = nullptr;
  Array2<double>* maximum_objective = nullptr;
  Array2<double>* maximum_deviation = nullptr;
  std::string* time_lines = nullptr;  // the run's time file as written so far
  // The last solver times of each thread (whole seconds): a skipped configuration repeats them.
  std::vector<double> first_times, second_times;
  ROBUSTNESS_CASE_LEDGER* ledger = nullptr;  // set by the parallel evaluation for its loop
};

// Evaluates configurations 1 .. M of the case on as many threads as there are copies (static
// blocks in thread order); sets the failure mark when a full solve ends with a status other
// than 0, 1, 3 or -2, after which the configurations after it not yet started are skipped
// (each still writes its time line). The case's maxima and sensor sums are gathered in
// configuration order (ROBUSTNESS_CASE_LEDGER).
void test_robustness_network_parallel_body(ROBUSTNESS_CASE_CONTEXT& context);

// ---- Deviations and sensor perturbations ----

// The exchange elements named as one of the groups (the exchange slots whose table bears one
// of the names), in slot order.
std::vector<int32_t> group_exchange_elements(const NETWORK_BERNOULLI& network,
                                             const Array1<std::string>& names, int32_t count);
// Raises the maximum objective with the problem's final objective and the maximum deviation
// with the deviation of every compared exchange element (positive variable number, in slot
// order; the k-th compared with column k of the reference, those beyond its columns with
// nothing): the sum over the copy's time steps of |column 2 of its series - reference|.
void update_maximum_deviation(const IPOPT_PROBLEM& problem, double& maximum_objective,
                              const NETWORK_BERNOULLI& network, const Array2<double>& reference,
                              double& maximum_deviation);
// Mode 1 saves the pipes' discharges, the reservoirs' volumes, the other nodes' heads and
// column 2 of the exchange series into the tables (as many rows as they have); any other mode
// writes them back over the copy's time steps.
void save_or_restore_network_state(NETWORK_BERNOULLI& network, Array2<double>& nodes,
                                   Array2<double>& pipes, Array2<double>& exchanges,
                                   int32_t mode);
// Each positive entry v of the list in turn: the saved state restored, node v's head set free,
// the network solved again; sum k receives the running maxima of the objective and deviation
// over the entries analysed up to entry k. Other entries leave their sums unchanged.
void analyse_sensor_perturbations(NETWORK_BERNOULLI& network, Array2<double>& nodes,
                                  Array2<double>& pipes, Array2<double>& exchanges,
                                  const Array2<double>& reference,
                                  const DYNAMIC_LIST_OF_INTEGER& sensors,
                                  std::string_view linear_solver, Array1<double>& objective_sums,
                                  Array1<double>& deviation_sums);

}  // namespace nolt
