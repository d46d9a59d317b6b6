// Selection of cells by comparison of their values with a scalar, written into the mask:
// replacing the selection, or restricting it (logical AND with the flags already set). The
// values are never changed.

#include <algorithm>
#include <cmath>

#include "arrays/family/nolt_array.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {

namespace {

// Comparison codes: 1 >, 2 <, 3 =, 4 >=, 5 <=, 6 /= (IEEE rules for reals: only /= holds
// with a NaN, and -0 equals +0).
template <class T>
bool satisfies(int32_t code, T v, T s) {
  switch (code) {
    case 1:
      return v > s;
    case 2:
      return v < s;
    case 3:
      return v == s;
    case 4:
      return v >= s;
    case 5:
      return v <= s;
    case 6:
      return v != s;
    default:
      return false;
  }
}

bool valid_code(int32_t code) { return code >= 1 && code <= 6; }

void set_first_layer(Array3<uint8_t>& mask, uint8_t flag) {
  for (int64_t j = 1; j <= mask.size(2); ++j) {
    for (int64_t i = 1; i <= mask.size(1); ++i) mask(i, j, 1) = flag;
  }
}

// The comparison on the first layer of the mask: replacing the flags, or ANDed with them when
// `combine`; an unknown code leaves them.
template <class A, class T>
void compare_into_mask(A& a, int32_t code, T s, bool combine) {
  if (!valid_code(code)) return;
  const int64_t ni = std::min(a.mask.size(1), a.values.size(1));
  const int64_t nj = std::min(a.mask.size(2), a.values.size(2));
  for (int64_t j = 1; j <= nj; ++j) {
    for (int64_t i = 1; i <= ni; ++i) {
      const bool ok = satisfies<T>(code, static_cast<T>(a.values(i, j)), s);
      a.mask(i, j, 1) = (ok && (!combine || mask_flag(a.mask(i, j, 1)))) ? mask_true : mask_false;
    }
  }
}

// The single-block rule on the first layer. `fill_true_when_missing`: a missing mask is made
// with every first-layer flag true (the real member in restrict mode, and every member but the
// logical and 3D ones in the hydrology library); otherwise a missing mask made in restrict
// mode ends the call with every flag false.
template <class A, class T>
void select_2d(A& a, int32_t code, T s, bool keep, bool real_member) {
  const bool hydrology = library_variant() == LibraryVariant::nolt_hydrology;
  if (!a.mask.is_allocated()) {
    a.reset_mask();
    if (!a.mask.is_allocated()) return;
    if (hydrology || (keep && real_member)) {
      set_first_layer(a.mask, mask_true);
    } else if (keep) {
      return;
    }
  }
  compare_into_mask<A, T>(a, code, s, keep);
}

// NoltHydrology's form on one block: a missing mask made with every first-layer flag true,
// then the comparison copied in or ANDed in; an unknown code leaves the mask as it is.
template <class A, class T>
void apply_cell_operation(A& a, int32_t code, T s, bool combine) {
  if (!a.mask.is_allocated()) {
    a.reset_mask();
    if (!a.mask.is_allocated()) return;
    set_first_layer(a.mask, mask_true);
  }
  compare_into_mask<A, T>(a, code, s, combine);
}

bool& integer_2d_combine_setting() {
  static bool combine = false;
  return combine;
}

bool& real_2d_combine_setting() {
  static bool combine = false;
  return combine;
}

bool& real_mb_2d_combine_setting() {
  static bool combine = false;
  return combine;
}

bool& integer8_2d_combine_setting() {
  static bool combine = false;
  return combine;
}

}  // namespace

void NOLT_INTEGER_2D::apply_cell_operation_integer_2d(const FILTER_HEADER& condition,
                                                      std::optional<bool> combine) {
  if (combine) integer_2d_combine_setting() = *combine;
  apply_cell_operation<NOLT_INTEGER_2D, int32_t>(*this, condition.filter_code, condition.int_value,
                                                 integer_2d_combine_setting());
}

void NOLT_REAL_MB_2D::apply_cell_operation_real_mb_2d(const FILTER_HEADER& condition,
                                                      std::optional<bool> combine) {
  const int64_t n = std::min<int64_t>(std::max(nb_blocks, 0), real_blocks.size());
  if (n < 1) return;
  if (combine) real_mb_2d_combine_setting() = *combine;
  for (int64_t b = 1; b <= n; ++b) {
    apply_cell_operation<NOLT_REAL_2D, float>(real_blocks(b), condition.filter_code,
                                              condition.real_value, real_mb_2d_combine_setting());
  }
}

void NOLT_REAL_2D::apply_cell_operation_real_2d(const FILTER_HEADER& request,
                                                std::optional<bool> combine) {
  if (combine) real_2d_combine_setting() = *combine;
  apply_cell_operation<NOLT_REAL_2D, float>(*this, request.filter_code, request.real_value,
                                            real_2d_combine_setting());
}

void NOLT_REAL_2D::select_cells_by_condition_real_2d(const FILTER_HEADER& condition,
                                                     std::optional<bool> keep) {
  select_2d<NOLT_REAL_2D, float>(*this, condition.filter_code, condition.real_value,
                                 keep.value_or(false), true);
}

void NOLT_DOUBLE_2D::select_cells_by_condition_double_2d(const FILTER_HEADER& condition,
                                                         std::optional<bool> keep) {
  select_2d<NOLT_DOUBLE_2D, double>(*this, condition.filter_code, condition.double_value,
                                    keep.value_or(false), false);
}

void NOLT_INTEGER_2D::select_cells_by_condition_integer_2d(const FILTER_HEADER& condition,
                                                           std::optional<bool> keep) {
  if (library_variant() == LibraryVariant::nolt_hydrology) {
    apply_cell_operation_integer_2d(condition, keep);
    return;
  }
  select_2d<NOLT_INTEGER_2D, int32_t>(*this, condition.filter_code, condition.int_value,
                                      keep.value_or(false), false);
}

void NOLT_INTEGER8_2D::apply_cell_operation_integer8_2d(const FILTER_HEADER& condition,
                                                        std::optional<bool> combine) {
  if (combine) integer8_2d_combine_setting() = *combine;
  apply_cell_operation<NOLT_INTEGER8_2D, int64_t>(
      *this, condition.filter_code, condition.int8_value, integer8_2d_combine_setting());
}

void NOLT_INTEGER8_2D::select_cells_by_condition_integer8_2d(const FILTER_HEADER& condition,
                                                             std::optional<bool> keep) {
  select_2d<NOLT_INTEGER8_2D, int64_t>(*this, condition.filter_code, condition.int8_value,
                                       keep.value_or(false), false);
}

void NOLT_LOGICAL4_2D::select_cells_by_condition_logical4_2d(const FILTER_HEADER& condition,
                                                             std::optional<bool> keep) {
  // A logical compares by its stored 32-bit value; the hydrology rule does not apply here.
  const bool restrict_mode = keep.value_or(false);
  if (!mask.is_allocated()) {
    reset_mask();
    if (restrict_mode || !mask.is_allocated()) return;
  }
  if (!valid_code(condition.filter_code)) return;
  const int64_t ni = std::min(mask.size(1), values.size(1));
  const int64_t nj = std::min(mask.size(2), values.size(2));
  for (int64_t j = 1; j <= nj; ++j) {
    for (int64_t i = 1; i <= ni; ++i) {
      const bool ok = satisfies<int32_t>(condition.filter_code, values(i, j), condition.int_value);
      const bool before = mask_flag(mask(i, j, 1));
      mask(i, j, 1) = (restrict_mode ? before && ok : ok) ? mask_true : mask_false;
    }
  }
}

void NOLT_REAL_3D::select_cells_by_condition_real_3d(const FILTER_HEADER& condition,
                                                     std::optional<bool> keep) {
  const bool restrict_mode = keep.value_or(false);
  const int32_t code = condition.filter_code;
  const float s = condition.real_value;
  if (!mask.is_allocated()) {
    reset_mask();
    if (restrict_mode || !mask.is_allocated()) return;
  }
  if (!valid_code(code)) return;
  if (!restrict_mode) {
    // Every layer of the mask, each from the values of its own layer.
    const int64_t ni = std::min(mask.size(1), values.size(1));
    const int64_t nj = std::min(mask.size(2), values.size(2));
    const int64_t nk = std::min(mask.size(3), values.size(3));
    for (int64_t k = 1; k <= nk; ++k) {
      for (int64_t j = 1; j <= nj; ++j) {
        for (int64_t i = 1; i <= ni; ++i) {
          mask(i, j, k) = satisfies<float>(code, values(i, j, k), s) ? mask_true : mask_false;
        }
      }
    }
    return;
  }
  // Restriction over the cells of the value array; the mask then takes the value array's
  // extents (a flag outside the old mask counts as false).
  const int64_t ni = values.size(1), nj = values.size(2), nk = values.size(3);
  if (ni < 1 || nj < 1 || nk < 1) return;
  Array3<uint8_t> result(ni, nj, nk);
  for (int64_t k = 1; k <= nk; ++k) {
    for (int64_t j = 1; j <= nj; ++j) {
      for (int64_t i = 1; i <= ni; ++i) {
        const bool before =
            i <= mask.size(1) && j <= mask.size(2) && k <= mask.size(3) && mask_flag(mask(i, j, k));
        result(i, j, k) =
            before && satisfies<float>(code, values(i, j, k), s) ? mask_true : mask_false;
      }
    }
  }
  mask = std::move(result);
}

void NOLT_REAL_MB_2D::select_cells_by_condition_real_mb_2d(const FILTER_HEADER& condition,
                                                           std::optional<bool> keep) {
  if (library_variant() == LibraryVariant::nolt_hydrology) {
    apply_cell_operation_real_mb_2d(condition, keep);
    return;
  }
  const int64_t n = std::min<int64_t>(std::max(nb_blocks, 0), real_blocks.size());
  for (int64_t b = 1; b <= n; ++b)
    real_blocks(b).select_cells_by_condition_real_2d(condition, keep);
}

void deselect_nan_nodata_cells(NOLT_REAL_2D& a, float nodata) {
  if (!std::isnan(nodata) || !a.mask.is_allocated()) return;
  const int64_t ni = std::min(a.mask.size(1), a.values.size(1));
  const int64_t nj = std::min(a.mask.size(2), a.values.size(2));
  for (int64_t j = 1; j <= nj; ++j) {
    for (int64_t i = 1; i <= ni; ++i) {
      if (is_nodata_value(a.values(i, j), nodata)) a.mask(i, j, 1) = mask_false;
    }
  }
}

void NOLT_INTEGER_MB_2D::select_cells_by_condition_integer_mb_2d(const FILTER_HEADER& condition,
                                                                 std::optional<bool> keep) {
  const int64_t n = std::min<int64_t>(std::max(nb_blocks, 0), integer_blocks.size());
  for (int64_t b = 1; b <= n; ++b) {
    integer_blocks(b).select_cells_by_condition_integer_2d(condition, keep);
  }
}

}  // namespace nolt
