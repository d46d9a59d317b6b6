#pragma once
// The Monte Carlo test on a synthetic network: one network copy per thread, every demand
// sample solved as one nonlinear program over the horizon and folded onto its last day, the
// hourly results of every pipe and chamber entry kept in result lists that spill to swap
// files; then a verification pass that solves every sample again as an estimation, the
// systematic tests of the samples it marks, and the sorted chamber variability read back
// from the swap files.
//
// Counts of a network: E chamber entries (the first R = plain_chamber_count are the
// reservoirs, the junctions follow), P pipes, T time/value tables (the exchange series); the
// horizon is used_step_count hourly steps. Thread t (from 0) works on network copy t + 1 and
// on that copy's own problem; a problem stays listed at its own entry of the process-wide
// problem list while it is solved, and a thread only ever replaces its own entry.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// Checks an imported copy before any result is written: every junction has a path through
// pipes to a reservoir, every pipe a positive diameter and length. Stops with a message
// naming the first faulty element.
void check_network_copy(const NETWORK_BERNOULLI& network);

// The drawn exchange values of sample s go to places (s - 1) f + 1 .. s f of chamber j's list
// (f its free positions, in position order), whatever order the samples run in; the
// restoration puts them back as the positions' exchange values.
void record_drawn_exchange_values(const NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_DOUBLE& drawn,
                                  int32_t sample);
void restore_drawn_exchange_values(NETWORK_BERNOULLI& network, const DYNAMIC_SET_OF_DOUBLE& drawn,
                                   int32_t sample);

// The warm-start solve: the problem is set up again from its network and starts from its
// previous point and multipliers when it has them (a fresh problem starts cold).
void solve_optimisation_problem_warm_start(IPOPT_PROBLEM& problem);
// The pipe's stored series becomes a copy of the table (step: the network's time step), in use.
void export_pipe_series(PIPE& pipe, const TABULAR_VALUES& table, double time_step);

// What the driver shares with the per-sample body. Arrays are 1-based.
struct SYNTHETIC_SAMPLE_CONTEXT {
  int32_t sample_count = 0;
  int32_t progress_threshold = 1;
  Array1<NETWORK_BERNOULLI*> thread_networks;  // not owned; copy t + 1 for thread t
  bool random_configurations = false;
  int32_t draw_mode = 1;
  // The first draw position of sample 1; sample s starts where the draws of samples 1 to
  // s - 1 leave the cursor in a serial run (F numbers further each, back to 1 near the end).
  int32_t draw_position = 1;
  SAMPLE uniform_draws;
  bool first_draw = false;
  // One list per chamber entry: the drawn values of sample s at its own places.
  DYNAMIC_SET_OF_DOUBLE drawn_exchange_values;
  Array1<std::string> selected_table_names;
  int32_t selected_table_count = 0;
  Array2<double> hourly_patterns;  // 24 x 3
  Array3<double> kind_patterns;    // 24 x 4 x 3
  Array3<double> table_weights;    // S x 4 x T
  int32_t subtracted_pattern_count = 3;
  int32_t added_pattern_count = 4;
  double pattern_divisor = 1.0;
  Array1<double> initial_pipe_discharges;   // P
  Array1<double> initial_node_pressures;    // E
  Array1<double> initial_reservoir_volumes;  // R
  bool warm_start = true;
  std::string* linear_solver = nullptr;  // the test's own text, shared
  int32_t day_count = 0;
  Array1<int32_t> days_per_sample;  // S
  // The solver's return status of each sample's solve (S entries; none are kept when empty).
  Array1<int32_t> solve_statuses;
  // 1: one list for all pipes and one for all chamber entries; other values: a list per
  // element, one entry per sample whose identifier is the sample number.
  int32_t result_storage_mode = 2;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT* pipe_results = nullptr;
  DYNAMIC_LIST_OF_EXTRACTED_RESULT* node_results = nullptr;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>* pipe_result_lists = nullptr;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>* node_result_lists = nullptr;
  Array2<double> reservoir_start_volumes;  // R x S
  Array3<double> exchange_values;          // T x 24 x S
  // (P + J) x S: rows 1 to P the daily mean discharge of each pipe, row P + k the daily mean
  // head of junction k.
  Array2<double> results;
  bool export_pressure_statistics = false;
  int32_t pressure_statistics_number = 1;
  bool export_discharge_classes = false;
  bool skip_volume_table = true;
  bool export_volume_table = false;
  std::string volume_table_prefix;
};

// The per-sample body, run by every thread of the parallel region (as many threads as
// thread_networks has entries): the samples are cut into contiguous blocks in thread order,
// the k-th samples of all threads form cycle k, and every thread passes the three waits of
// every cycle, with a sample or without.
void test_monte_carlo_synthetic_network_parallel_body(SYNTHETIC_SAMPLE_CONTEXT& context);

// The columns of the samples whose solve succeeded (status 0, 1 or 3), in sample order, and
// their count: a sample that did not solve holds no result of the network and enters no mean
// or maximum. Without statuses every column is kept.
int32_t solved_sample_columns(const Array2<double>& results, const Array1<int32_t>& statuses,
                              int32_t samples, Array2<double>& solved);
// Runs the body in one parallel region of thread_networks threads, then writes what the
// lists still hold to their swap files and lists every copy's problem at the entry of its
// copy number.
void run_monte_carlo_samples(SYNTHETIC_SAMPLE_CONTEXT& context);

// The verification pass on copy 1: every sample restored, solved, then solved as an
// estimation; a sample is marked (1) when its volume error or its demand error exceeds 1e-6
// or when one of its solves ends with a status other than 0, 1 or 3. True when one is marked.
struct VERIFICATION_INPUTS {
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>* pipe_result_lists = nullptr;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>* node_result_lists = nullptr;
  const Array2<double>* reservoir_start_volumes = nullptr;
  const Array3<double>* exchange_values = nullptr;
  const Array1<int32_t>* table_marks = nullptr;  // negative: the table stays an input
  const Array1<std::string>* weighted_names = nullptr;
  const Array1<double>* name_weights = nullptr;
  int32_t weighted_name_count = 0;
  std::string linear_solver = "ma57";
  // Random configurations: the drawn values that give each sample its demand back.
  const DYNAMIC_SET_OF_DOUBLE* drawn_exchange_values = nullptr;
};
// The mark of a sample: an error above 1e-6 (strictly) or a solve that did not end with 0, 1
// or 3.
bool verification_marks(double volume_error, double demand_error, int32_t first_status,
                        int32_t estimation_status);
// The demand error of estimated table k of sample s: for every one of the first `names`
// weighted names equal to the table's name, `accumulator` (the sample's running total) gains
// the sum over hours h = 1..24 of dt w 1000 (exchange_values(k, h, s) - column 2 of row h)^2,
// and the result gains the accumulator as it then stands.
double add_estimated_table_demand_error(const TABULAR_VALUES& table, int32_t k, int32_t s,
                                        double dt, const VERIFICATION_INPUTS& in, int32_t names,
                                        double& accumulator);
bool verify_monte_carlo_samples(NETWORK_BERNOULLI& network, int32_t sample_count,
                                const VERIFICATION_INPUTS& inputs, Array1<int32_t>& sample_marks);

// What the systematic tests share with their variant threads (read-only but for each
// thread's own copy).
struct SYSTEMATIC_VARIANT_CONTEXT {
  Array1<NETWORK_BERNOULLI*> thread_networks;
  int32_t sample = 0;
  int32_t variant_count = 0;
  Array1<int32_t> sorted_entries;
  Array2<double> node_reference, reservoir_reference, pipe_reference, table_reference;
  Array1<int32_t> saved_table_indices;
  const Array1<double>* initial_node_pressures = nullptr;
  const Array2<double>* reservoir_start_volumes = nullptr;
  const Array1<double>* initial_pipe_discharges = nullptr;
  const Array1<std::string>* flattened_table_names = nullptr;
  const Array3<double>* exchange_values = nullptr;
  const DYNAMIC_SET_OF_DOUBLE* drawn_exchange_values = nullptr;
  // (variant, 1 final objective / 2 table departure / 3 junction, sample); -1 for the first
  // two after a failed solve (status other than 0, 1 and 3).
  Array3<double>* outcomes = nullptr;
};

// Each marked sample solved again on copy 1 and its V most variable junctions (V = 0.15 E
// rounded down to a multiple of thread_count) solved as variants in parallel. The outcome of
// variant v of sample s is outcomes(v, 1..3, s): the final objective, the sum of the tables'
// departures from the sample's exchange values, the junction of the variant; V x 3 x S.
void systematic_tests(Array1<NETWORK_BERNOULLI*>& thread_networks,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_result_lists,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& node_result_lists,
                      const Array3<double>& exchange_values,
                      const Array1<double>& initial_pipe_discharges,
                      const Array1<double>& initial_node_pressures,
                      const Array2<double>& reservoir_start_volumes,
                      const Array1<std::string>& flattened_table_names, int32_t sample_count,
                      const Array1<int32_t>& sample_marks, int32_t thread_count,
                      Array3<double>& outcomes,
                      const DYNAMIC_SET_OF_DOUBLE* drawn_exchange_values = nullptr);
// The variant number of E entries on `threads` threads.
int32_t systematic_variant_count(int32_t entries, int32_t threads);
// The variant loop of one thread of the region.
void systematic_tests_parallel_body(SYSTEMATIC_VARIANT_CONTEXT& context);
// The daily variability key of a history: the sum over t = 1..steps of (x(t) - m)^2 / 24, m the
// mean of x(1..24).
double daily_variability_key(const Array1<double>& x, int32_t steps);

// Every record of a swap file (the result-list layout), as the list's read-back gives them
// (sorted by identifier). A file that cannot be read, that holds fewer than `count` whole
// records or a record of fewer than `min_rows` rows stops with a message naming the file.
Array1<DOUBLE_ARRAY> read_swap_file_results(const std::string& file, int32_t count,
                                            int32_t min_rows);
// Entries sorted by the mean and by the spread of their results' daily standard deviations,
// written to "Results_Mean_" + code + ".txt". Nothing without the variant's Memory_Directory.
void write_sorted_chamber_variability(int32_t result_count, int32_t variant_code);
// The same for n entries whose swap files are in `swap_folder`, into `output_file`.
void write_sorted_variability_of_entries(int32_t result_count, int32_t entry_count,
                                         const std::string& swap_folder,
                                         const std::string& output_file);

// The Monte Carlo test on the synthetic network variant `network_option`.
void test_monte_carlo_synthetic_network(int32_t& group_count, int32_t& simulation_count,
                                        bool& random_configurations, int32_t& thread_count,
                                        int32_t& network_option, bool& customer_redistribution,
                                        std::string& linear_solver);

}  // namespace nolt
