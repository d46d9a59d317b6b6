#pragma once
// Small arrays and patch lists for the tests of the patch operations.

#include <cstdint>
#include <vector>

#include "arrays/family/nolt_array.hpp"

namespace nolt::patch_test {

using Patches = std::vector<std::vector<int32_t>>;

// An array of nbx x nby cells whose values are given row by row from j = 1, i fastest.
template <class A, class T>
A grid(int32_t nbx, int32_t nby, const std::vector<T>& v, double dx = 1.0, double dy = 1.0) {
  A a;
  a.init_header_values(0, nbx, nby, dx, dy, 0.0, 0.0, 0.0, 0.0);
  a.allocate();
  for (int32_t j = 1; j <= nby; ++j)
    for (int32_t i = 1; i <= nbx; ++i) a.values(i, j) = v[(j - 1) * nbx + i - 1];
  return a;
}
inline NOLT_REAL_2D real(int32_t nbx, int32_t nby, const std::vector<float>& v, double dx = 1.0,
                         double dy = 1.0) {
  return grid<NOLT_REAL_2D>(nbx, nby, v, dx, dy);
}

// Mask selecting the cells listed by their linear numbers.
inline void select_only(NOLT_ARRAY& a, const std::vector<int32_t>& cells) {
  a.reset_mask();
  for (int32_t k : cells) a.mask((k - 1) % a.nbx + 1, (k - 1) / a.nbx + 1, 1) = mask_true;
}

inline std::vector<int32_t> cells_of_list(const DYNAMIC_LIST_OF_INTEGER& m) {
  return std::vector<int32_t>(m.values.data(), m.values.data() + m.count);
}

inline Patches cells_of(const NOLT_ARRAY& a) {
  Patches p;
  if (!a.patches) return p;
  for (int32_t q = 1; q <= a.patches->count; ++q) p.push_back(cells_of_list(a.patches->members(q)));
  return p;
}

// The array's patch list replaced by the given patches, in order.
inline void set_patches(NOLT_ARRAY& a, const Patches& patches) {
  a.init_patch_list();
  for (const auto& cells : patches) {
    add_patch_list_member(*a.patches, 10);
    DYNAMIC_LIST_OF_INTEGER& m = a.patches->members(a.patches->count);
    m.row_length = a.nbx;
    for (int32_t k : cells) add_cell_number(m, k);
  }
}

}  // namespace nolt::patch_test
