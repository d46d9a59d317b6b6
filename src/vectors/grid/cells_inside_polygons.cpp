// The cells of a grid whose centres lie inside a polygon, by scan lines along the row centres:
// the crossings of each row, taken in pairs, bound the runs of centres inside. The cost grows
// with the rows of the grid plus the polygon's crossings.

#include <algorithm>
#include <vector>

#include "core/containers/sets.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

constexpr double centre_tolerance = 1e-8;

// The window of the grid's cells under the polygon's box; false when the box misses the grid
// (or the polygon has no point): nothing to list.
bool window_over(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid, HEADER_NOLT_ARRAY& w,
                 int32_t& i1, int32_t& j1) {
  double xmin, xmax, ymin, ymax;
  polygon.get_vector_bounds(xmin, xmax, ymin, ymax);
  if (!(xmin <= xmax && ymin <= ymax)) return false;
  i1 = std::max(1, coordinate_to_index(xmin, grid.origx, grid.dx));
  const int32_t i2 = std::min(grid.nbx, coordinate_to_index(xmax, grid.origx, grid.dx));
  j1 = std::max(1, coordinate_to_index(ymin, grid.origy, grid.dy));
  const int32_t j2 = std::min(grid.nby, coordinate_to_index(ymax, grid.origy, grid.dy));
  if (i2 < i1 || j2 < j1) return false;
  w.copy_header(grid);
  w.nb_blocks = 0;
  w.nbx = i2 - i1 + 1;
  w.nby = j2 - j1 + 1;
  w.origx = grid.origx + (i1 - 1) * grid.dx;
  w.origy = grid.origy + (j1 - 1) * grid.dy;
  return true;
}

bool cell_taken(const Array2<uint8_t>* byte_mask, const Array2<int32_t>* logical_mask, int32_t i,
                int32_t j) {
  if (byte_mask != nullptr) return (*byte_mask)(i, j) != 0;
  if (logical_mask != nullptr) return ((*logical_mask)(i, j) & 1) != 0;
  return true;
}

}  // namespace

void scan_cells_inside_vector(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid,
                              const std::function<void(int32_t, int32_t, int32_t)>& take) {
  std::vector<VECTOR> rows, columns;
  polygon.intersect_vectors(grid, rows, columns, true, false, centre_tolerance, 0);
  columns.clear();
  for (int32_t j = 1; j <= grid.nby; ++j) {
    VECTOR& row = rows[static_cast<size_t>(j - 1)];
    // Crossings clamped onto the grid's side borders are trimmed there, so that the row keeps
    // its pairs.
    row.trim_border_crossings(grid.origx, grid.nbx, grid.dx);
    const SEGMENT_PTR* r = row.first;
    for (int32_t n = row.nb_vertices; n > 0 && r != nullptr;) {
      const SEGMENT_PTR* s = (n >= 2 && r->next != nullptr) ? r->next : r;
      const double xa = r->vertex->x;
      const double xb = s->vertex->x;
      int32_t k = coordinate_to_index(xa, grid.origx, grid.dx);
      if (index_to_coordinate(k, grid.origx, grid.dx) - xa < -centre_tolerance) ++k;
      k = std::max(1, k);
      int32_t m = coordinate_to_index(xb, grid.origx, grid.dx);
      if (index_to_coordinate(m, grid.origx, grid.dx) - xb > centre_tolerance) --m;
      m = std::min(grid.nbx, m);
      take(j, k, m);
      n -= s == r ? 1 : 2;
      r = s->next;
    }
  }
}

void VECTOR::get_cell_centres_inside_vector(const HEADER_NOLT_ARRAY& grid,
                                            DYNAMIC_LIST_OF_VERTEX& points,
                                            const Array2<uint8_t>* byte_mask,
                                            const Array2<int32_t>* logical_mask) const {
  if (!points.items.is_allocated()) points.init_vertex_list(1024);
  if (grid.nb_blocks != 0) return;
  HEADER_NOLT_ARRAY w;
  int32_t i1 = 0, j1 = 0;
  if (!window_over(*this, grid, w, i1, j1)) return;
  scan_cells_inside_vector(*this, w, [&](int32_t jw, int32_t k, int32_t m) {
    const int32_t j = j1 + jw - 1;
    const double y = index_to_coordinate(j, grid.origy, grid.dy);
    for (int32_t q = k; q <= m; ++q) {
      const int32_t i = i1 + q - 1;
      if (!cell_taken(byte_mask, logical_mask, i, j)) continue;
      auto* v = new VERTEX;
      v->set_vertex(index_to_coordinate(i, grid.origx, grid.dx), y);
      points.add_vertex_to_list(*v);
    }
  });
}

void VECTOR::get_cell_runs_inside_vector(const HEADER_NOLT_ARRAY& grid,
                                         DYNAMIC_SET_OF_INTEGERS& runs,
                                         const Array2<uint8_t>* byte_mask,
                                         const Array2<int32_t>* logical_mask) const {
  if (grid.nb_blocks != 0) return;
  HEADER_NOLT_ARRAY w;
  int32_t i1 = 0, j1 = 0;
  if (!window_over(*this, grid, w, i1, j1)) {
    runs.init_set_of_integers(1);
    return;
  }
  runs.init_set_of_integers(w.nby);
  runs.increase_set_of_integers(w.nby);
  for (int32_t jw = 1; jw <= w.nby; ++jw) {
    runs.members(jw).init_list_of_integer(10);
    runs.members(jw).label = j1 + jw - 1;
  }
  const bool masked = byte_mask != nullptr || logical_mask != nullptr;
  scan_cells_inside_vector(*this, w, [&](int32_t jw, int32_t k, int32_t m) {
    DYNAMIC_LIST_OF_INTEGER& member = runs.members(jw);
    if (!masked) {
      // Kept even when empty (m = k - 1): no centre lies between the two crossings.
      member.add_to_list_of_integer(k);
      member.add_to_list_of_integer(m);
      return;
    }
    // The runs of set cells within k..m, each as its first and last window column.
    const int32_t j = member.label;
    for (int32_t q = k; q <= m; ++q) {
      if (!cell_taken(byte_mask, logical_mask, i1 + q - 1, j)) continue;
      const int32_t start = q;
      while (q + 1 <= m && cell_taken(byte_mask, logical_mask, i1 + q, j)) ++q;
      member.add_to_list_of_integer(start);
      member.add_to_list_of_integer(q);
    }
  });
}

}  // namespace nolt
