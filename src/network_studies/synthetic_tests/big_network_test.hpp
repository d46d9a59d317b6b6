#pragma once
// The large synthetic network Monte Carlo test of one network variant: the settings, one
// network copy per thread with its building classes, client groups and starting volumes, the
// result stores, then the parallel sample loop (a full run) or the evaluation of the stored
// results of an earlier run (a set evaluation).

#include <array>
#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network_studies/synthetic_tests/big_network_parameters.hpp"
#include "network_studies/synthetic_tests/big_network_sample_loop.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

namespace nolt {

// Full run when set_sizes(1) equals total_samples, else a set evaluation. element_counts:
// pipes, chambers, storage chambers.
void test_mc_big_synthetic_network(
    DYNAMIC_LIST_OF_GROUP& params, int32_t class_count, Array1<int32_t>& set_sizes,
    int32_t total_samples, int32_t max_samples, bool use_client_type_patterns,
    Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists, std::array<std::string, 2>& pattern_files,
    Array3<double>& loop_setting, Array1<std::string>& chamber_names,
    Array1<std::string>& pipe_names, int32_t network_index, Array1<int32_t>& extraction_codes,
    DYNAMIC_LIST_OF_EXTRACTED_RESULT& chamber_shared_list, Array1<double>& storage_initial_values,
    DYNAMIC_LIST_OF_EXTRACTED_RESULT& pipe_shared_list, int32_t storage_mode,
    int32_t extraction_code, int32_t thread_count, std::string& memory_root,
    bool compose_memory_folders, const std::array<int32_t, 3>& element_counts,
    const STORE_FLAGS& store_flags, std::string& chamber_values_file, int32_t save_disk_mode);

// The folder of the network variant of that code; a code without a name stops, naming it.
std::string named_variant_folder(int32_t network_code);

// The network folder of a full run: the variant of code 11 when clients are simplified (1 or
// 2), else that of network_code.
std::string big_network_folder(int32_t network_code, int32_t simplified_clients);

// The import options of the copies: the two column counts, and with client-type patterns the
// 14 imposed exchanges.
void fill_big_network_import_options(DYNAMIC_LIST_OF_GROUP& options, bool client_type_patterns);


}  // namespace nolt
