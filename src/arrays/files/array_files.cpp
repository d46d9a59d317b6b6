// Array files, slopes, partial writes and assembly: placeholder bodies until the file layer
// lands; each prints one WARNING line naming itself and changes nothing.

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"

namespace nolt {

namespace {
void not_available(const char* operation) {
  write_line(std::string("WARNING: ") + operation + " is not available yet");
}
}  // namespace

void NOLT_ARRAY::read_array(std::string_view, const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_array");
}

void NOLT_ARRAY::read_array_c(std::string_view) { not_available("read_array_c"); }

void NOLT_ARRAY::read_header() { not_available("read_header"); }

void NOLT_ARRAY::write_header(std::optional<bool>) { not_available("write_header"); }

void NOLT_REAL_2D::read_binary_real_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_real_2d");
}

void NOLT_DOUBLE_2D::read_binary_double_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_double_2d");
}

void NOLT_REAL_MB_2D::read_binary_real_mb_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_real_mb_2d");
}

void NOLT_LOGICAL4_2D::read_binary_logical4_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_logical4_2d");
}

void NOLT_INTEGER_2D::read_binary_integer_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_integer_2d");
}

void NOLT_REAL_3D::read_binary_real_3d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_real_3d");
}

void NOLT_INTEGER8_2D::read_binary_integer8_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_integer8_2d");
}

void NOLT_INTEGER_MB_2D::read_binary_integer_mb_2d(const HEADER_NOLT_ARRAY*, std::optional<bool>) {
  not_available("read_binary_integer_mb_2d");
}

void NOLT_REAL_2D::write_binary_real_2d() { not_available("write_binary_real_2d"); }

void NOLT_DOUBLE_2D::write_binary_double_2d() { not_available("write_binary_double_2d"); }

void NOLT_REAL_MB_2D::write_binary_real_mb_2d() { not_available("write_binary_real_mb_2d"); }

void NOLT_LOGICAL4_2D::write_binary_logical4_2d() { not_available("write_binary_logical4_2d"); }

void NOLT_INTEGER_2D::write_binary_integer_2d() { not_available("write_binary_integer_2d"); }

void NOLT_REAL_3D::write_binary_real_3d() { not_available("write_binary_real_3d"); }

void NOLT_INTEGER8_2D::write_binary_integer8_2d() { not_available("write_binary_integer8_2d"); }

void NOLT_INTEGER_MB_2D::write_binary_integer_mb_2d() {
  not_available("write_binary_integer_mb_2d");
}

void NOLT_REAL_2D::compute_slope_real_2d(std::string_view, int32_t, std::optional<float>,
                                         std::optional<std::string>, const HEADER_NOLT_ARRAY*,
                                         std::optional<bool>) {
  not_available("compute_slope_real_2d");
}

void NOLT_REAL_2D::write_part_real_2d(const NOLT_REAL_2D&) { not_available("write_part_real_2d"); }

void NOLT_REAL_MB_2D::merge_blocks_real_mb_2d(const std::vector<NOLT_REAL_2D>*,
                                              DYNAMIC_LIST_OF_NOLT_ARRAY*) {
  not_available("merge_blocks_real_mb_2d");
}

}  // namespace nolt
