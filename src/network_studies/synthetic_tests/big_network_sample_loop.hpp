#pragma once
// The parallel sample loop of the large synthetic network test: one thread per network copy;
// each sample configures the copy's demands, start values and storage volumes, solves it
// (the network's own Newton run or the optimisation problem of the thread's position in the
// process-wide problem list), replaces the problems and records the day statistics.
//
// Seven named critical sections (demand configuration, solve, carry-over, release, creation,
// counters, statistics) and five team barriers per sample; a thread that has run out of
// positions still passes the barriers of the remaining loop steps, so that the count of
// positions need not be a multiple of the thread count. The client-type demands of a copy's
// own chambers are set outside the demand section, and the day statistics are computed
// outside theirs, which holds only their store: both read and write nothing but the thread's
// own copy and tables no thread writes.

#include <array>
#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

namespace nolt {

// What the loop shares with its threads. Pointers are not owned.
struct BIG_NETWORK_SAMPLE_LOOP {
  int32_t thread_count = 1;
  int32_t first_sample = 1;        // "Number of first simulation"
  Array1<int32_t> set_sizes;       // set_sizes(1): the last sample
  Array1<NETWORK_BERNOULLI*> copies, comparison_copies;
  int32_t special_chamber_flag = 0;
  bool use_client_type_patterns = true;
  Array1<int32_t> order;           // order(p): the sample of position p
  // The group demand rebuild.
  Array1<std::string> exchange_names;
  int32_t exchange_count = 0;
  Array2<double> pattern_table;
  Array3<double> main_consumption_table;
  const Array3<double>* loop_setting = nullptr;  // (sample, column or group, exchange)
  int32_t pattern_columns = 3, group_columns = 4;
  int32_t day_count = 1;
  double other_customer_sum = 0.0;
  int32_t simplified_clients = 0;
  // The client-type demands: the value lists, the client types of each copy's chambers (and
  // of the comparison copies'), the excluded names (empty).
  const Array1<DYNAMIC_LIST_OF_DOUBLE>* value_lists = nullptr;
  Array1<Array1<CHAMBER_CLIENT_TYPES>> client_types, comparison_client_types;
  Array1<std::string> excluded_names;
  Array1<int32_t> chamber_map;
  // Start values of every sample.
  Array1<double> pipe_start_discharges, valve_start_discharges, chamber_start_heads;
  std::array<std::string, 3> storage_names{"Orlhain", "Brindel", "Vossdal"};
  Array2<double> initial_volumes;  // (storage row k, sample)
  bool day_evaluation = true;
  std::array<int32_t, 2> carry_over_cells{0, 0};
  std::string linear_solver = "ma27";
  int32_t multiple_threads = 0;
  int32_t newton_raphson = 0;
  Array1<int32_t> sample_status;   // by sample number: the day count once solved
  // The day statistics.
  STORE_FLAGS store_flags{1, 0, 0, 0};
  SIMULATION_BOOKKEEPING* bookkeeping = nullptr;
  Array2<double>* mean_table = nullptr;
  Array2<double>* deviation_table = nullptr;
  int32_t direct_save_on_memory = 1;
  int32_t text_or_binary = 1;
};

// The body run by every thread of the region (thread t works on copies(t + 1)).
void test_mc_big_synthetic_network_parallel_body(BIG_NETWORK_SAMPLE_LOOP& loop);
// The loop's region of thread_count threads; nothing runs when the first sample is past the
// last.
void run_big_network_sample_loop(BIG_NETWORK_SAMPLE_LOOP& loop);

// Rebuilds the demand factors (column 2) of sample s of every exchange named exchange_names(k):
// row 24 (d - 1) + h of day d takes, for the eleven sub-network groups (k <= 11, the reserved
// exchanges' families of four, four and three), the main-consumption value (h, group in
// family, family) and for the others the pattern value (h, column) / other_customer_sum
// (column 1, 2, 3, 1, ... from k = 12), times loop_setting(s, group or column, k).
void rebuild_group_exchange_demands(NETWORK_BERNOULLI& network, int32_t s,
                                    const Array1<std::string>& exchange_names,
                                    int32_t exchange_count, const Array2<double>& pattern_table,
                                    const Array3<double>& main_consumption_table,
                                    const Array3<double>& loop_setting, int32_t pattern_columns,
                                    int32_t group_columns, int32_t day_count,
                                    double other_customer_sum);

}  // namespace nolt
