// Arrays read along vectors: the value of the cell under each vertex given to the vertex as
// its z, and one statistic of a real array over the cells inside a polygon, each cell
// weighing the area of it that the polygon covers.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "arrays/family/nolt_array.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Every vertex of the chain, for the vector's vertex count, takes the converted value of the
// cell holding it (the array's own frame) as z, and 0 off the grid; it then has three
// coordinates. A cell the values do not reach (an array whose values were never allocated)
// samples 0 as well.
template <class A, class Convert>
void sample_vertices(const A& a, VECTOR& vector, Convert convert) {
  const int64_t ni = std::min<int64_t>(a.nbx, a.values.size(1));
  const int64_t nj = std::min<int64_t>(a.nby, a.values.size(2));
  SEGMENT_PTR* record = vector.first_segment;
  for (int32_t k = 1; k <= vector.nb_vertices && record != nullptr; ++k, record = record->next) {
    VERTEX* v = record->vertex;
    if (v == nullptr) continue;
    double x = v->x;
    double y = v->y;
    int32_t i = 0, j = 0;
    a.get_ij_from_xy(x, y, i, j);
    const bool on_grid = i >= 1 && i <= ni && j >= 1 && j <= nj;
    v->nb_coords = 3;
    v->z = on_grid ? convert(a.values(i, j)) : 0.0;
  }
}

}  // namespace

void NOLT_REAL_2D::set_vector_values_real_2d(VECTOR& vector) {
  sample_vertices(*this, vector, [](float v) { return double(v); });
}

void NOLT_DOUBLE_2D::set_vector_values_double_2d(VECTOR& vector) {
  sample_vertices(*this, vector, [](double v) { return v; });
}

void NOLT_INTEGER_2D::set_vector_values_integer_2d(VECTOR& vector) {
  sample_vertices(*this, vector, [](int32_t v) { return double(v); });
}

void NOLT_INTEGER8_2D::set_vector_values_integer8_2d(VECTOR& vector) {
  sample_vertices(*this, vector, [](int64_t v) { return double(v); });
}

void NOLT_LOGICAL4_2D::set_vector_values_logical4_2d(VECTOR& vector) {
  sample_vertices(*this, vector, [](int32_t v) { return (v & 1) != 0 ? 1.0 : 0.0; });
}

// The 3D and multi-block types leave the vector as it is.
void NOLT_REAL_3D::set_vector_values_real_3d(VECTOR&) {}
void NOLT_REAL_MB_2D::set_vector_values_real_mb_2d(VECTOR&) {}
void NOLT_INTEGER_MB_2D::set_vector_values_integer_mb_2d(VECTOR&) {}

float NOLT_REAL_2D::get_statistic_in_vector_real_2d(VECTOR& vector, std::optional<double> shift_x,
                                                    std::optional<double> shift_y,
                                                    std::optional<int32_t> code) {
  if (!has_mask()) {
    reset_mask();
    mask.fill(mask_true);
  }
  const int32_t statistic = code.value_or(1);
  if (statistic != 1 && statistic != 3 && statistic != 4) return 0.0f;

  // Weight of each cell: the area of it inside the polygon (every cell whole when the vector
  // is not a usable polygon).
  NOLT_REAL_2D weights;
  weights.init_header_values(1, nbx, nby, dx, dy, origx, origy, 0.0, 0.0);
  weights.allocate_real_2d();
  weights.values.fill(static_cast<float>(dx * dy));
  weights.find_cells_in_vector_real_2d(vector, shift_x.value_or(0.0), shift_y.value_or(0.0),
                                       std::nullopt, true, true, true);

  const auto counted = [&](int32_t i, int32_t j) {
    return mask_flag(mask(i, j, 1)) && weights.values(i, j) > 0.0f;
  };
  if (statistic == 1) {
    // Double sums: single ones stall once the weight sum passes 2^24 cell areas.
    double weight_sum = 0.0;
    double weighted = 0.0;
    for (int32_t i = 1; i <= nbx; ++i) {
      for (int32_t j = 1; j <= nby; ++j) {
        if (!counted(i, j)) continue;
        weight_sum += weights.values(i, j);
        weighted += double(weights.values(i, j)) * double(values(i, j));
      }
    }
    return static_cast<float>(weighted / weight_sum);  // NaN without a counted cell
  }
  float r = statistic == 3 ? std::numeric_limits<float>::infinity()
                           : -std::numeric_limits<float>::infinity();
  bool found = false;
  for (int32_t j = 1; j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) {
      if (!counted(i, j)) continue;
      found = true;
      if (statistic == 3 ? values(i, j) < r : values(i, j) > r) r = values(i, j);
    }
  }
  if (!found) {
    return statistic == 3 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  return r;
}

}  // namespace nolt
