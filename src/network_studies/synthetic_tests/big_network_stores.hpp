#pragma once
// The result stores of the large synthetic network test: the memory folders of a network and
// the names of its comparison file and original-network result table, the spill files of the
// stored results of an earlier run, and the sub-network results extraction.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

namespace nolt {

// The four memory folders of a network: the network folder, then "Memory_Directory\Alter",
// "Memory_Directory_Pipe\Alter", "Memory_Directory_Exch\Alter" and "Mem_Dir_Prev_Chmbrs\Alter"
// (a full run) or the same without "Alter" (a set evaluation), "_", the network index and "_".
std::array<std::string, 4> network_memory_folders(std::string_view network_folder,
                                                  int32_t network_index, bool full_run);

// The spill file of element i under a folder prefix: prefix "swap_" i ".bin".
std::string spill_file_name(std::string_view prefix, int32_t i);

// network folder "\Rough_Head_Compare_" code "_" simplification "_" samples "_" chambers ".txt"
std::string comparison_file_name(std::string_view network_folder, int32_t code,
                                 int32_t simplification, int32_t samples, int32_t chambers);

// The variant name of code 4, "\Orig_Net_Res_" simplification "_" samples ".txt".
std::string original_network_result_table_name(int32_t simplification, int32_t samples);

// Opens prefix "swap_" i ".bin" for reading for i = 1..count on units(i) and names it in
// table(i); a file that cannot be opened stops with a message naming it. The lists are not
// given the file as their own spill file: releasing them never deletes these stored results.
void open_spill_files(std::string_view prefix, int32_t count,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& table, Array1<int32_t>& units);

// Prepares, for every element of each table the flags select, its extracted-result list with
// its spill file under the matching prefix (1 chambers, 2 pipes, 3 exchanges, 4 storages).
void extract_subnetwork_results(const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& exchange_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& storage_table,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_table,
                                int32_t chamber_count, int32_t storage_count, int32_t pipe_count,
                                const std::array<std::string, 4>& prefixes);

}  // namespace nolt
