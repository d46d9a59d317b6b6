// Aggregation over a target cell: placeholder body until the aggregation layer lands; it
// prints one WARNING line naming itself and changes nothing.

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"

namespace nolt {

namespace {
void not_available(const char* operation) {
  write_line(std::string("WARNING: ") + operation + " is not available yet");
}
}  // namespace

void NOLT_REAL_2D::tabulate_border_real_2d(const HEADER_NOLT_ARRAY&,
                                           std::optional<std::array<int32_t, 2>>, float*,
                                           TABULAR_VALUES*, std::optional<int8_t>) {
  not_available("tabulate_border_real_2d");
}

}  // namespace nolt
