#pragma once
// The phased parallel Monte Carlo study of one client-network variant. Its first phase draws
// the demand configurations of N samples and solves each on its own network copy, one copy per
// thread, folding each solution onto one representative day; the per-sample results of the
// chamber entries, pipes, exchanges and reservoirs go to result arrays that are then written
// as saved-results text files or as per-element result lists with swap files. Its second
// stage runs the large synthetic-network study once per submitted network variant.
//
// Counts of a network: E chamber entries (the first R are the reservoirs, the junctions
// follow), P pipes. Result kinds, in switch order: 1 chamber entries (24 x E x N, heads),
// 2 pipes (24 x P x N, discharges), 3 exchanges (3 x E x N, the exchange values of each
// entry's free link positions), 4 reservoirs (R x N, the volume the next period starts from).
// Thread t (from 0) works on copy t + 1 and on that copy's own problem, which stays at its own
// entry of the process-wide problem list while it is solved.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"
#include "network_studies/synthetic_tests/synthetic_test_settings.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// ---- Per-sample solve ----

// What the sample phase shares with the per-sample body. Arrays are 1-based; the result
// arrays exist only for the kinds whose switch is 1.
struct PHASED_SAMPLE_CONTEXT {
  int32_t sample_count = 0;
  Array1<NETWORK_BERNOULLI*> thread_networks;  // not owned; copy t + 1 for thread t
  bool hourly_switch = true;
  SAMPLE sample_record;               // the uniform numbers of every configuration
  Array1<int32_t> sample_index_map;   // first number that the draw of sample i reads
  bool first_draw_switch = false;
  int32_t second_draw_switch = -1;
  Array1<std::string> fixed_pattern_list;
  bool special_direct_switch = false;
  // One member per chamber entry: the drawn values of sample s at places (s - 1) f + 1 .. s f
  // (f the entry's free link positions), whatever thread draws it.
  DYNAMIC_SET_OF_DOUBLE* chamber_value_set = nullptr;
  Array1<double> initial_pipe_discharges;    // P
  Array1<double> initial_node_pressures;     // E
  Array1<double> initial_reservoir_volumes;  // R
  std::string linear_solver = "ma57";
  int32_t verification_load_time = 0;
  double acceptance_threshold = 0.02;
  // The load time of the copies ("Load Time Network"): above 0 the sample folds on the day of
  // its period start.
  double load_time = 0.0;
  Array1<int32_t> reservoir_markers;  // R; 5000: no stable day
  int32_t day_count = 0;              // D
  Array1<int32_t> days_per_sample;    // N: the day each sample was folded on
  int32_t save_disk_binary = 1;
  std::array<int32_t, 4> result_kind_switches{0, 0, 0, 0};
  Array3<double> chamber_result_array;    // 24 x E x N
  Array3<double> pipe_result_array;       // 24 x P x N
  Array2<double> reservoir_result_array;  // R x N
  Array3<double> exchange_result_array;   // 3 x E x N
};

// The body run by every thread of the sample region (as many threads as thread_networks has
// entries): the samples are cut into contiguous blocks in thread order, the first N mod T one
// sample longer; the k-th samples of all threads form cycle k and every thread passes the waits
// of every cycle, with a sample or without.
void test_monte_carlo_parallel_synthetic_network_parallel_body(PHASED_SAMPLE_CONTEXT& context);
// Runs the body in one parallel region of thread_networks threads, then lists every copy's
// problem at the entry of its copy number.
void run_phased_samples(PHASED_SAMPLE_CONTEXT& context);
// After a sample's draw, with the special-direct switch: the positions of the fixed patterns
// (the list exists for a single sample only) keep their whole demand.
void apply_special_direct_weights(const PHASED_SAMPLE_CONTEXT& context, NETWORK_BERNOULLI& network);

// Sample i's column of every result array whose switch is 1, read from the network. An entry
// with more free link positions than the three exchange positions stops, naming it, before
// anything is written.
void store_chamber_results_of_sample(const NETWORK_BERNOULLI& network,
                                     const std::array<int32_t, 4>& result_kind_switches,
                                     Array3<double>& chamber_result_array,
                                     Array3<double>& pipe_result_array,
                                     Array2<double>& reservoir_result_array,
                                     Array3<double>& exchange_result_array, int32_t sample);
// Stops, naming the first chamber entry with more free link positions than `positions`.
void check_exchange_positions(const NETWORK_BERNOULLI& network, int32_t positions);

// The day of a sample: with a positive load time the day of the period start (the period-start
// index over 24), otherwise the largest reservoir marker (the smallest integer without
// reservoir).
int32_t phased_sample_day(const NETWORK_BERNOULLI& network, double load_time,
                          const Array1<int32_t>& reservoir_markers);
// The day the histories fold on: a day outside 1 to D folds on the last day D.
int32_t folded_sample_day(int32_t day, int32_t day_count);
// The stability check over the days up to `last_day` (the sample's day): marker r becomes the
// first j + 1 (j = 1 .. last_day - 1) at which reservoir r's heads at hours 24 (j + 1) and 24 j
// differ by less than the threshold (strictly), 5000 when none does. The largest marker, or
// the smallest integer without reservoir.
int32_t check_reservoir_stability(const NETWORK_BERNOULLI& network, double threshold,
                                  int32_t last_day, Array1<int32_t>& reservoir_markers);

// The start position of the draw of each of N samples: the positions that N draws made one
// after another from position 1 would read (the cursor's wrap included).
void build_unknown_index_map(const NETWORK_BERNOULLI& network, int32_t sample_count,
                             const SAMPLE& sample_record, Array1<int32_t>& sample_index_map);

// ---- Phase result collection ----

// The result folders of the four kinds, in switch order: the network name followed by
// "Memory_Directory\", "Memory_Directory_Pipe\", "Memory_Directory_Exch\" and
// "Mem_Dir_Prev_Chmbrs\".
std::array<std::string, 4> phased_result_folders(const std::string& network_name);

// One saved-results file folder + "Save_Res_" + element + ".txt" per chamber entry (switch 1),
// pipe (2) and reservoir (4): one list-directed value per line, the 24 hours of sample 1, then
// of sample 2, ... (one line per sample for a reservoir). Each file is written whole.
void close_study_result_files(const NETWORK_BERNOULLI& network, int32_t sample_count,
                              const std::array<int32_t, 4>& result_kind_switches,
                              const Array3<double>& chamber_result_array,
                              const Array3<double>& pipe_result_array,
                              const Array2<double>& reservoir_result_array,
                              const std::array<std::string, 4>& result_folder_names);

// One per-element result list per element of every kind whose switch is 1, each with its
// swap file folder + "swap_" + element + ".bin" receiving one record per sample in sample
// order: identifier the element, the sample's values in column 1 (24 rows; 1 for a reservoir;
// for exchanges 4 rows for the entries "Orlhain" and "Brindel", 3 otherwise). The swap files
// stay on disk.
void collect_phase_results(const NETWORK_BERNOULLI& network,
                           const std::array<int32_t, 4>& result_kind_switches,
                           const Array3<double>& chamber_result_array,
                           const Array3<double>& pipe_result_array,
                           const Array2<double>& reservoir_result_array,
                           const Array3<double>& exchange_result_array, int32_t sample_count,
                           const std::array<std::string, 4>& result_folder_names);

// ---- The study ----

// The study keys of group "General", each at its default until read.
struct PHASED_STUDY_KEYS {
  int32_t first_phase_to_execute = 0;        // "First phase to execute"
  std::string exported_network_name = "X";   // "Name of exported network"
  int32_t hourly_resolution = 1;             // "Hourly resolution"
  int32_t main_network = 6;                  // "Main network"
  std::string new_ic_volume_file = "X";      // "Filename for new IC volume"
  int32_t verification_load_time = 0;        // "Verification load time"
  double acceptance_threshold = 0.02;        // "Threshold to accept simulation"
  double load_time = 0.0;                    // "Load Time Network" (above 0: 86400)
  int32_t read_pipe_iterates = 1;            // "Read Pipe Iterates"
  int32_t save_disk_binary = 1;              // "Save disk binary"
  std::string special_node = "HA018";        // "Special node" (no effect)
  int32_t spec_direct_case = 0;              // "Spec Direct Case"
  std::array<std::string, 4> fixed_patterns{"Orlhain_1", "Brindel_1", "Vossdal_1", "Other_1"};

  bool first_phase() const { return first_phase_to_execute == 1; }
  // True for "Main network" 4 (the original network) or a non-zero "Hourly resolution".
  bool hourly_switch() const { return main_network == 4 || hourly_resolution != 0; }
  bool special_direct() const { return spec_direct_case == 1; }
};
PHASED_STUDY_KEYS read_phased_study_keys(DYNAMIC_LIST_OF_GROUP& parameters);

// What the preparation gives every later step of one run of the study.
struct PHASED_STUDY {
  PHASED_STUDY_KEYS keys;
  std::string network_name;
  int32_t group_count = 0;
  int32_t sample_count = 0;  // N
  int32_t copy_count = 1;
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> owned_copies;
  Array1<NETWORK_BERNOULLI*> copies;
  Array2<double> pattern_table;    // 24 x 3
  Array3<double> discharge_table;  // 24 x 4 x 3
  // The building-class outputs: start discharges, valve starts, start heads, table marks,
  // group names, name weights, table-name list, divisor, their counts.
  Array1<double> pipe_starts, valve_starts, node_starts, name_weights;
  Array1<int32_t> table_marks;
  Array1<std::string> group_names, weighted_names;
  double pattern_divisor = 1.0;
  int32_t weighted_count = 0, fixed_count = 0;
  DYNAMIC_SET_OF_DOUBLE chamber_values;
  Array1<std::string> fixed_pattern_list;  // only for one sample with the special-direct case
  Array1<int32_t> reservoir_markers;
  Array1<std::string> table_names, chamber_names, pipe_names;
  int32_t day_count = 0;
  Array1<double> reservoir_start_volumes;
  std::array<int32_t, 4> result_kind_switches{0, 0, 0, 0};
  std::array<std::string, 4> result_folder_names;
};

// The copies imported with their option set, their demand patterns, chamber values, load time
// and leakage, and the shared data taken from copy 1.
void prepare_phased_study(PHASED_STUDY& study);
// The result storage, the first draw and the sample index map, then the parallel first phase
// (with its result collection) or the sequential draw of every sample on copy 1.
void run_phased_sample_phase(PHASED_STUDY& study);

// The second stage: the large synthetic-network study, with the arguments of
// test_mc_big_synthetic_network.
using BIG_NETWORK_STUDY = std::function<void(
    DYNAMIC_LIST_OF_GROUP&, int32_t, Array1<int32_t>&, int32_t, int32_t, bool,
    Array1<DYNAMIC_LIST_OF_DOUBLE>&, std::array<std::string, 2>&, Array3<double>&,
    Array1<std::string>&, Array1<std::string>&, int32_t, Array1<int32_t>&,
    DYNAMIC_LIST_OF_EXTRACTED_RESULT&, Array1<double>&, DYNAMIC_LIST_OF_EXTRACTED_RESULT&,
    int32_t, int32_t, int32_t, std::string&, bool, const std::array<int32_t, 3>&,
    const STORE_FLAGS&, std::string&, int32_t)>;

// The phased study with the settings of the test dispatcher; `second_stage` is run once per
// submitted network (the large synthetic-network study unless a caller replaces it). A "Main
// network" code without a variant name, or fewer than one thread, stops with a message.
void test_monte_carlo_parallel_synthetic_network(SYNTHETIC_TEST_SETTINGS& settings,
                                                 const BIG_NETWORK_STUDY& second_stage = {});

}  // namespace nolt
