#pragma once
// Evaluations of the results an earlier run of the large synthetic network test stored: the
// original-network result table, the comparison of stored chamber results with those of the
// network's memory folder, and the re-reading of the stored element results by export strategy.
//
// Daily statistics of a stored series divide by 24 (the hours of a day) whatever the number of
// values. File handles are units of the core unit table.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "launcher/results/extracted_results.hpp"
#include "network/model/network.hpp"
#include "network_studies/synthetic_tests/simulation_bookkeeping.hpp"

namespace nolt {

// Every stored result of a list, in the order stored (spill file first, then memory): entry k
// the k-th stored sample. A list given only the name of a stored spill file reads it too, and
// is left as it was, so that releasing it never deletes that file.
// With an element number, only that element's records of a shared list, in file order; with
// `sorted`, the results in increasing order of their identifiers.
void read_extracted_results(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t n,
                            Array1<DOUBLE_ARRAY>& results, Array1<int32_t>& statuses,
                            std::optional<int32_t> element = std::nullopt, bool sorted = false);

// Stops, naming `what`, unless results 1..last each hold at least one row.
void require_stored_results(const Array1<DOUBLE_ARRAY>& results, int32_t last,
                            const std::string& what);
// The same, and stops as well when one of them was stored as failed (status not 0): such a
// sample reads back as one row of 0 and holds no day.
void require_stored_results(const Array1<DOUBLE_ARRAY>& results,
                            const Array1<int32_t>& statuses, int32_t last,
                            const std::string& what);

// Daily mean and variance (the mean of the squared differences from it) of column 1 of a
// stored result over all its rows: 24 hourly rows as a rule; a result of another length is
// averaged over its own rows. No row gives 0 and 0.
void stored_daily_statistics(const DOUBLE_ARRAY& result, double& mean, double& variance);

// One line per stored chamber 1..nc: the mean over samples 1..last_sample of the daily means,
// then of the daily deviations. Closes `unit`.
void write_original_network_results(int32_t unit, Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored,
                                    int32_t nc, int32_t last_sample, int32_t max_samples,
                                    Array1<int32_t>& statuses);

// Compares, for every extracted chamber (index(i) >= 1) and sample first..last, the stored
// results A with the results B: mean_errors(i, j) = |mA - mB|, deviation_errors(i, j) =
// |sqrt vB - sqrt vA|; a result line "M V" per extracted chamber, the daily mean of B every
// gap-th sample to the comparison file (unit 0: none) for the chambers the filter keeps, the
// quintile groups of M and V (strategy 0) and, for special_sample >= 1, the hourly volumes of
// the storage chambers in both runs to folder "Spec_Simul_" network_index "_" sample ".txt".
// Chambers that are not extracted enter the grouping with 0.
void evaluate_stored_chamber_results(
    const NETWORK_BERNOULLI& network, Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& current, int32_t n, const Array1<int32_t>& index,
    const Array1<std::string>& chamber_names, int32_t special_sample, int32_t evaluation_kind,
    Array2<double>& mean_errors, Array2<double>& deviation_errors, int32_t first_sample,
    int32_t last_sample, int32_t last_sample_again, std::string_view network_folder,
    int32_t network_index, int32_t result_unit, int32_t comparison_unit, int32_t gap,
    const Array1<int32_t>& chamber_filter, int32_t max_samples, Array1<int32_t>& statuses,
    const Array1<int32_t>& extraction_codes);

// What the re-reading of one element kind reads besides the stored lists.
struct STORED_ELEMENT_SOURCES {
  const SIMULATION_BOOKKEEPING* bookkeeping = nullptr;  // opened with "read"
  int32_t direct_save_on_memory = 0;
  const Array2<double>* mean_table = nullptr;       // (sample, column), as recorded
  const Array2<double>* deviation_table = nullptr;  // (sample, column)
  int32_t text_or_binary = 0;
  int32_t save_disk_mode = 0;
  const Array1<int32_t>* order = nullptr;  // the sample order
};

// For each element i of kind k (1 chambers, 2 pipes) with index(i) >= 1: the statistics T1, T2
// and T3 of the export strategy over samples 1..last_sample, "name T1 T2" to result_unit and
// "name T3" to second_unit (when open), then, for strategies below 6, the quintile groups of T1
// and T2 (elements not extracted enter with 0). `column` is the first in-memory column of the
// kind less one; `ordinal` its bookkeeping table.
void write_element_result_statistics(
    const NETWORK_BERNOULLI& network, int32_t kind, int32_t ordinal, int32_t column,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored, int32_t n, int32_t last_sample,
    int32_t max_samples, const Array1<int32_t>& extraction_codes, Array1<int32_t>& statuses,
    const Array1<int32_t>& index, const STORED_ELEMENT_SOURCES& sources, int32_t strategy,
    int32_t result_unit, int32_t second_unit, std::string_view network_folder,
    int32_t network_index, const Array1<int32_t>& kind_units);

// The re-reading of the chambers and pipes whose store flags are on (kinds 3 and 4 are only
// counted in the bookkeeping's order).
void reread_stored_element_results(
    const NETWORK_BERNOULLI& network, const STORE_FLAGS& flags,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored_chambers,
    Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& stored_pipes, int32_t last_sample,
    std::string_view network_folder, int32_t result_unit, int32_t second_unit,
    const Array1<int32_t>& extraction_codes, int32_t network_index, int32_t max_samples,
    const Array1<int32_t>& chamber_index, const Array1<int32_t>& pipe_index,
    Array1<int32_t>& statuses, const STORED_ELEMENT_SOURCES& sources, int32_t strategy,
    const Array1<int32_t>& chamber_units, const Array1<int32_t>& pipe_units);

}  // namespace nolt
