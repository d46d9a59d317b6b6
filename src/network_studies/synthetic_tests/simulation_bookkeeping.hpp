#pragma once
// The run bookkeeping of the large synthetic network test: the sample-order file and the
// per-element result files of the memory folders, the run's result file, the positions of the
// extracted elements, the client-type demands of a sample and its day statistics.
//
// File handles are units of the core unit table (get_free_unit); 0 is no file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"

namespace nolt {

// The four store flags: chamber results, pipe results, chamber exchanges (the valves'
// discharges in the day statistics), storage-chamber states; a store is on when its flag is 1.
using STORE_FLAGS = std::array<int32_t, 4>;

// What prepare_simulation_bookkeeping opens: tables 1..f the element files of the f flagged
// kinds (in kind order), table f + 1 the counters (1 "Current_Nb_Simul.txt", 2
// "Max_Simul.txt").
struct SIMULATION_BOOKKEEPING {
  std::string folder;  // export folder, label, network code and "_"
  Array1<Array1<int32_t>> units;
  Array1<int32_t> kinds;  // kind of table j (1 chambers, 2 pipes, 3 valves, 4 storages)
  bool text_files = false;
  void close_files();
};

// Reads n sample numbers free-form from `file`; false (order untouched) when it cannot be
// opened. A file with fewer numbers, or a number outside 1..n, stops with a message.
bool read_simulation_order(const std::string& file, int32_t n, Array1<int32_t>& order);

// The sample order (from root "OrderSimul_" n ".txt" when it exists, else 1..n), the four
// memory folders under root, and the "Save_Res_" i ".txt" files of the chamber, pipe and
// storage stores opened with `action` ("read" or "write").
void open_simulation_order_files(std::string_view root, const STORE_FLAGS& flags,
                                 Array1<int32_t>& order, std::array<std::string, 4>& folders,
                                 int32_t n, int32_t chamber_count, int32_t pipe_count,
                                 int32_t storage_count, Array1<int32_t>& chamber_units,
                                 Array1<int32_t>& pipe_units, Array1<int32_t>& storage_units,
                                 std::string_view action);
// Opens one stored text result file on a new unit; a file that cannot be opened stops.
int32_t open_saved_results_file(const std::string& file, std::string_view action);

// The name of the run's result text file: the network folder, then "Results", the code, the
// flagged stores, the strategy, the sample count, the kind and the redistribution setting,
// joined by "_".
std::string result_file_name(std::string_view network_folder, int32_t code,
                             const STORE_FLAGS& flags, int32_t strategy, int32_t samples,
                             int32_t kind, int32_t redistribution);
// Opens that file for writing on a new unit (written whole when closed: through a temporary
// file renamed onto it).
void build_result_file_names(std::string_view network_folder, int32_t code,
                             const STORE_FLAGS& flags, int32_t strategy, int32_t samples,
                             int32_t kind, int32_t& unit, int32_t redistribution);
// Closes a unit opened by build_result_file_names, renaming its temporary file onto its name.
void close_result_file(int32_t& unit);

// index(k) = j when element k (kind 1 chambers, 2 pipes) bears names(j), the last equal entry
// winning; -1 otherwise.
void find_element_positions_by_name(const NETWORK_BERNOULLI& network,
                                    const Array1<std::string>& names, Array1<int32_t>& index,
                                    int32_t kind);

// The bookkeeping folder and files of a run under export_folder (which must exist: a missing
// one stops). Label "Simplified", "Alter" (setting 1) or "Leaks" (2).
void prepare_simulation_bookkeeping(const NETWORK_BERNOULLI& network,
                                    std::string_view export_folder, const STORE_FLAGS& flags,
                                    SIMULATION_BOOKKEEPING& bookkeeping, int32_t code,
                                    int32_t simplification, int32_t text_or_binary,
                                    std::string_view action);

// The base demands of sample s on the exchange links of every chamber from its client types
// (types(c) for chamber c) and value_lists; set_sizes(1) is the last sample number L. A value
// list holding more than group_count values per sample stops.
void set_sample_client_type_demands(NETWORK_BERNOULLI& network,
                                    const Array1<CHAMBER_CLIENT_TYPES>& types,
                                    const Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists,
                                    const Array1<int32_t>& set_sizes, int32_t s,
                                    const Array1<std::string>& excluded_names,
                                    int32_t group_count = 4);

// Mean and population standard deviation (divisor 24) of the first 24 values of a series.
void daily_mean_and_deviation(const Array1<double>& x, double& mean, double& deviation);

// The day statistics of sample s for the flagged kinds. In memory, kind after kind (flagged
// kinds only) take consecutive columns of the tables: chambers 1..C, then pipes C+1..C+P, ...
// (element k of the first flagged kind sits at (s, k)). Otherwise to the kinds' files.
// It computes them (compute_daily_statistics) and stores them (store_daily_statistics).
void record_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                             SIMULATION_BOOKKEEPING& bookkeeping, int32_t s, Array2<double>& mean,
                             Array2<double>& deviation, int32_t in_memory,
                             int32_t text_or_binary);

// The day means and deviations of the chambers', pipes' and valves' series of one network,
// flagged kinds only, entry k for the in-memory column k.
struct DAILY_STATISTICS {
  Array1<double> mean, deviation;
};
// Reads only the network's series; statistics keeps its storage from one call to the next.
void compute_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                              DAILY_STATISTICS& statistics);
// Stores what compute_daily_statistics gave for sample s, in memory or to the kinds' files as
// record_daily_statistics describes (the storage kind's starting volumes read from the network).
void store_daily_statistics(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                            const DAILY_STATISTICS& statistics,
                            SIMULATION_BOOKKEEPING& bookkeeping, int32_t s,
                            Array2<double>& mean, Array2<double>& deviation, int32_t in_memory,
                            int32_t text_or_binary);
// The column count record_daily_statistics needs in memory.
int32_t daily_statistics_columns(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags);

}  // namespace nolt
