#pragma once
// The special-chamber export of the combination study: how many samples the chambers' statistics
// need, by hours or by days.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/params/generic_parameters.hpp"
#include "launcher/results/extracted_results.hpp"

namespace nolt {

void export_special_chmbr_results(DYNAMIC_LIST_OF_GROUP& params,
                                  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& element_lists,
                                  const Array1<int32_t>& set_sizes, int32_t total_samples,
                                  int32_t set_count, int32_t chamber_count,
                                  int32_t extraction_code, Array1<DOUBLE_ARRAY>& result_buffer,
                                  int32_t evaluation_basis, int32_t thread_count);

}  // namespace nolt
