#include <algorithm>
#include <utility>

#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {

void release_stored_result_lists(const NETWORK_BERNOULLI& network,
                                 const std::array<int32_t, 4>& switches,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_lists_a,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_lists,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_lists_b,
                                 Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& reservoir_lists) {
  const std::array<std::pair<Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>*, int32_t>, 4> families{{
      {&chamber_lists, network.chamber_count},
      {&pipe_lists_a, network.pipe_count},
      {&pipe_lists_b, network.pipe_count},
      {&reservoir_lists, network.plain_chamber_count},
  }};
  for (size_t f = 0; f < families.size(); ++f) {
    auto& [lists, count] = families[f];
    if (switches[f] != 1 || count < 1) continue;
    for (int32_t i = 1; i <= std::min<int32_t>(count, static_cast<int32_t>(lists->size())); ++i) {
      DYNAMIC_LIST_OF_EXTRACTED_RESULT& list = (*lists)(i);
      for (int32_t e = 1;
           e <= std::min<int32_t>(list.nb, static_cast<int32_t>(list.results.size())); ++e) {
        EXTRACTED_RESULT& entry = list.results(e);
        entry.values.deallocate();
        entry.has_values = false;
        entry.nb_values = 0;
      }
    }
    for (int64_t i = 1; i <= lists->size(); ++i) (*lists)(i).nb = 0;
  }
}

}  // namespace nolt
