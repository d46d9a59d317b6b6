// Statistics of the values of a real array over each patch of its patch list, one result row
// per patch; the other element types give no result. Values enter every statistic widened to
// double precision, in the order of the patch's cells.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/patches/patch_support.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

using patch_detail::listed_count;

// Result columns of a statistic code; 0 for a code without result.
int32_t statistic_columns(int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 21:
      return 1;
    case 5:
    case 10:
      return 2;
    case 22:
      return 6;
    default:
      return 0;
  }
}

constexpr double no_minimum = 1e300;
constexpr double no_maximum = -1e300;

// Code 21: the first patch of the largest cell count is kept; the cells of every other patch
// take 0 in the array.
void keep_largest_patch(NOLT_REAL_2D& a, Array2<double>& result) {
  const DYNAMIC_SET_OF_INTEGERS& list = *a.patches;
  int32_t kept = 0;
  int32_t largest = 0;
  for (int32_t p = 1; p <= list.count; ++p) {
    if (listed_count(list.members(p)) > largest) {
      largest = listed_count(list.members(p));
      kept = p;
    }
  }
  for (int32_t p = 1; p <= list.count; ++p) {
    result(p, 1) = p == kept ? 1.0 : 0.0;
    if (p == kept) continue;
    const DYNAMIC_LIST_OF_INTEGER& patch = list.members(p);
    for (int32_t q = 1; q <= listed_count(patch); ++q) {
      int32_t i = 0, j = 0;
      if (patch_detail::cell_of_number(
              patch.values(q), patch.row_length > 0 ? patch.row_length : a.nbx, a.nby, i, j) &&
          i <= a.nbx) {
        a.values(i, j) = 0.0f;
      }
    }
  }
}

}  // namespace

Array2<double> NOLT_REAL_2D::get_patch_statistics_real_2d(const FILTER_HEADER& options,
                                                          bool use_mask) {
  const int32_t code = options.statistic_code;
  const int32_t columns = statistic_columns(code);
  if (columns == 0) return Array2<double>{};
  const int32_t np = patches ? patches->count : 0;
  Array2<double> result(np, columns);
  for (int64_t k = 0; k < result.size(); ++k) result.data()[k] = 0.0;
  if (np == 0) return result;
  if (code == 21) {
    keep_largest_patch(*this, result);
    return result;
  }

  // Selection grid taken once per call: the first mask layer, or every cell.
  const int32_t nx = std::max(nbx, 0);
  const int32_t ny = std::max(nby, 0);
  std::vector<uint8_t> selected(static_cast<size_t>(nx) * static_cast<size_t>(ny),
                                use_mask ? 0 : 1);
  if (use_mask && has_mask()) {
    const int32_t ni = static_cast<int32_t>(std::min<int64_t>(nx, mask.size(1)));
    const int32_t nj = static_cast<int32_t>(std::min<int64_t>(ny, mask.size(2)));
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) {
        selected[size_t(j - 1) * size_t(nx) + size_t(i - 1)] = mask_flag(mask(i, j, 1)) ? 1 : 0;
      }
    }
  }

  for (int32_t p = 1; p <= np; ++p) {
    const DYNAMIC_LIST_OF_INTEGER& patch = patches->members(p);
    const int32_t row = patch.row_length > 0 ? patch.row_length : nbx;
    const int32_t n = listed_count(patch);
    // Selected cells of the patch, each visited in list order; cells that decode off the grid
    // take no part.
    const auto for_selected = [&](auto visit) {
      for (int32_t q = 1; q <= n; ++q) {
        int32_t i = 0, j = 0;
        if (!patch_detail::cell_of_number(patch.values(q), row, ny, i, j) || i > nx) continue;
        if (selected[size_t(j - 1) * size_t(nx) + size_t(i - 1)] == 0) continue;
        visit(i, j, static_cast<double>(values(i, j)));
      }
    };
    double sum = 0.0;
    double count = 0.0;
    double lo = no_minimum;
    double hi = no_maximum;
    switch (code) {
      case 1:
      case 2:
      case 5:
        for_selected([&](int32_t, int32_t, double v) {
          sum += v;
          count += 1.0;
        });
        result(p, 1) = (code == 1 && count > 0.0) ? sum / count : sum;
        if (code == 5) result(p, 2) = count;
        break;
      case 3:
        for_selected([&](int32_t, int32_t, double v) { lo = std::min(lo, v); });
        result(p, 1) = lo;
        break;
      case 4:
        for_selected([&](int32_t, int32_t, double v) { hi = std::max(hi, v); });
        result(p, 1) = hi;
        break;
      case 10: {
        double sx = 0.0;
        double sy = 0.0;
        for_selected([&](int32_t i, int32_t j, double) {
          sx += index_to_coordinate(i, origx, dx);
          sy += index_to_coordinate(j, origy, dy);
          count += 1.0;
        });
        result(p, 1) = sx / count;  // 0 / 0 = NaN without a selected cell
        result(p, 2) = sy / count;
        break;
      }
      case 22: {
        for_selected([&](int32_t, int32_t, double v) {
          sum += v;
          count += 1.0;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        });
        result(p, 1) = n;
        result(p, 2) = count;
        if (lo != no_minimum) result(p, 3) = lo;
        if (hi != no_maximum) result(p, 5) = hi;
        const double mean = count > 0.0 ? sum / count : 0.0;
        result(p, 4) = mean;
        double squares = 0.0;
        for_selected([&](int32_t, int32_t, double v) { squares += (v - mean) * (v - mean); });
        result(p, 6) = count > 0.0 ? squares / count : 0.0;
        break;
      }
      default:
        break;
    }
  }
  return result;
}

// The other element types give no statistic: the result stays unallocated.
Array2<double> NOLT_DOUBLE_2D::get_patch_statistics_double_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_REAL_MB_2D::get_patch_statistics_real_mb_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_LOGICAL4_2D::get_patch_statistics_logical4_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_INTEGER_2D::get_patch_statistics_integer_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_REAL_3D::get_patch_statistics_real_3d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_INTEGER8_2D::get_patch_statistics_integer8_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}
Array2<double> NOLT_INTEGER_MB_2D::get_patch_statistics_integer_mb_2d(const FILTER_HEADER&, bool) {
  return Array2<double>{};
}

}  // namespace nolt
