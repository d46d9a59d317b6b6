#include "network_studies/synthetic_tests/special_chamber_export.hpp"

#include "core/console/stop.hpp"

namespace nolt {

void export_special_chmbr_results(DYNAMIC_LIST_OF_GROUP&, Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>&,
                                  const Array1<int32_t>&, int32_t, int32_t, int32_t, int32_t,
                                  Array1<DOUBLE_ARRAY>&, int32_t, int32_t) {
  stop("The operation export_special_chmbr_results is not available in this build of the large "
       "synthetic network test");
}

}  // namespace nolt
