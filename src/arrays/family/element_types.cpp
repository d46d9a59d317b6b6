// Set-up from a header, allocation, clearing and release of the single-block element types,
// and the row or column flip of a real array.

#include <algorithm>
#include <initializer_list>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

int64_t extent(int32_t n) { return std::max<int64_t>(0, n); }

template <class A>
void allocate_2d(A& a) {
  a.values.deallocate();
  require_cell_storage(a, "values", sizeof(typename decltype(a.values)::value_type), 1);
  a.values.allocate(extent(a.nbx), extent(a.nby));  // value-initialised: all zero
}

template <class A>
void reset_2d(A& a) {
  if (a.values.is_allocated()) a.values.fill(typename decltype(a.values)::value_type{});
}

// Header, element size and storage code of a single-block type, then zero values.
void init_single(NOLT_ARRAY& a, const HEADER_NOLT_GENERIC& header, int32_t bytes, int32_t code) {
  a.set_header(header);
  a.bytes_per_value = bytes;
  a.storage_type = code;
  a.nb_blocks = 0;
  a.allocate();
}

}  // namespace

void require_cell_storage(const NOLT_ARRAY& a, std::string_view part, int64_t bytes_per_cell,
                          int32_t layers) {
  const double nx = a.nbx, ny = a.nby, nz = layers;
  if (grid_storage_fits({nx, ny, nz}, bytes_per_cell)) return;
  const std::string name = clean_text(a.file_name);
  std::string what = "The " + std::string(part) + " of the array" +
                     (name.empty() ? "" : " " + name) + " (nbx = " + integer_to_text(a.nbx) +
                     ", nby = " + integer_to_text(a.nby);
  if (layers == 1) {
    require_grid_storage(what + ")", {nx, ny}, bytes_per_cell);
  } else {
    require_grid_storage(what + ", nbz = " + integer_to_text(a.nbz) + ")", {nx, ny, nz},
                         bytes_per_cell);
  }
}

void NOLT_REAL_2D::allocate_real_2d() { allocate_2d(*this); }
void NOLT_DOUBLE_2D::allocate_double_2d() { allocate_2d(*this); }
void NOLT_INTEGER_2D::allocate_integer_2d() { allocate_2d(*this); }
void NOLT_INTEGER8_2D::allocate_integer8_2d() { allocate_2d(*this); }
void NOLT_LOGICAL4_2D::allocate_logical4_2d() { allocate_2d(*this); }
void NOLT_REAL_3D::allocate_real_3d() {
  values.deallocate();
  require_cell_storage(*this, "values", sizeof(float), std::max(nbz, 0));
  values.allocate(extent(nbx), extent(nby), extent(nbz));
}

void NOLT_REAL_2D::reset_values_real_2d() { reset_2d(*this); }
void NOLT_DOUBLE_2D::reset_values_double_2d() { reset_2d(*this); }
void NOLT_INTEGER_2D::reset_values_integer_2d() { reset_2d(*this); }
void NOLT_INTEGER8_2D::reset_values_integer8_2d() { reset_2d(*this); }
void NOLT_LOGICAL4_2D::reset_values_logical4_2d() { reset_2d(*this); }
void NOLT_REAL_3D::reset_values_real_3d() {
  if (values.is_allocated()) values.fill(0.0f);
}

void NOLT_REAL_2D::init_from_header_real_2d(const HEADER_NOLT_GENERIC& header) {
  init_single(*this, header, 4, 1);
}
void NOLT_DOUBLE_2D::init_from_header_double_2d(const HEADER_NOLT_GENERIC& header) {
  init_single(*this, header, 8, 2);
}
void NOLT_LOGICAL4_2D::init_from_header_logical4_2d(const HEADER_NOLT_GENERIC& header) {
  init_single(*this, header, 4, 4);
}
void NOLT_INTEGER_2D::init_from_header_integer_2d(const HEADER_NOLT_GENERIC& header) {
  init_single(*this, header, 4, 6);
}
void NOLT_INTEGER8_2D::init_from_header_integer8_2d(const HEADER_NOLT_GENERIC& header) {
  init_single(*this, header, 8, 8);
}
void NOLT_REAL_3D::init_from_header_real_3d(const HEADER_NOLT_GENERIC& header) {
  // 32-bit reals like the 2D real type, so that size checks count the 3D array too.
  init_single(*this, header, 4, 7);
}

void NOLT_REAL_2D::flip_values_real_2d(int32_t direction) {
  if (direction != 1 && direction != 2) return;
  if (!values.is_allocated()) return;
  const Array2<float> old = values;
  const int32_t ni = static_cast<int32_t>(values.size(1));
  const int32_t nj = static_cast<int32_t>(values.size(2));
  for (int32_t j = 1; j <= nj; ++j) {
    for (int32_t i = 1; i <= ni; ++i) {
      values(i, j) = direction == 1 ? old(i, nj + 1 - j) : old(ni + 1 - i, j);
    }
  }
}

void NOLT_REAL_2D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}
void NOLT_DOUBLE_2D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}
void NOLT_LOGICAL4_2D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}
void NOLT_INTEGER_2D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}
void NOLT_REAL_3D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}
void NOLT_INTEGER8_2D::release() {
  values.deallocate();
  NOLT_ARRAY::release();
}

}  // namespace nolt
