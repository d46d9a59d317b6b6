// Resampling onto another header: placeholder bodies until the resampling layer lands; each
// prints one WARNING line naming itself and changes nothing.

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"

namespace nolt {

namespace {
void not_available(const char* operation) {
  write_line(std::string("WARNING: ") + operation + " is not available yet");
}
}  // namespace

void NOLT_REAL_2D::resample_to_header_real_2d(NOLT_ARRAY&, std::optional<double>,
                                              std::optional<double>, std::optional<bool>) {
  not_available("resample_to_header_real_2d");
}

void NOLT_DOUBLE_2D::resample_to_header_double_2d(NOLT_ARRAY&, std::optional<double>,
                                                  std::optional<double>, std::optional<bool>) {
  not_available("resample_to_header_double_2d");
}

}  // namespace nolt
