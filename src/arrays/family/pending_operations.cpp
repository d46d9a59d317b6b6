// Operations of the patch, polygon, zone, image, import and block-map layers, which are not
// available yet: each prints one WARNING line naming itself and changes nothing.

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"

namespace nolt {

namespace {
void not_available(const char* operation) {
  write_line(std::string("WARNING: ") + operation + " is not available yet");
}
}  // namespace

bool NOLT_LOGICAL4_2D::mask_from_shapefile_logical4_2d(std::string_view, HEADER_NOLT_ARRAY&,
                                                       std::optional<int32_t>,
                                                       std::optional<int32_t>) {
  not_available("mask_from_shapefile_logical4_2d");
  return false;
}

}  // namespace nolt
