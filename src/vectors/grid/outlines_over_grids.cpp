// Crossing outlines over grids and the cells they leave and re-enter.
//
// A crossing outline holds, in outline order, the points where a polygon crosses the centre
// lines of a grid's columns and rows; each point is held by one outline record and one record
// of its line's list (rows sorted by x, columns by y), linked to each other.

#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

// Exactly on a centre line: the crossings were snapped onto it beforehand.
bool on_centre_line(double v, double origin, double step) {
  return index_to_coordinate(coordinate_to_index(v, origin, step), origin, step) == v;
}

// The list records around `from` (itself included) that designate P lose that link; a walk
// ends at the first record designating another record, passing over records without one.
void clear_links_to(SEGMENT_PTR* from, const SEGMENT_PTR* p, int32_t bound) {
  SEGMENT_PTR* r = from;
  for (int32_t k = 0; r != nullptr && k < bound; ++k, r = r->next) {
    if (r->linked == nullptr) continue;
    if (r->linked != p) break;
    r->linked = nullptr;
  }
  r = from->previous;
  for (int32_t k = 0; r != nullptr && k < bound; ++k, r = r->previous) {
    if (r->linked == nullptr) continue;
    if (r->linked != p) break;
    r->linked = nullptr;
  }
}

// One list: doubled points off the other lines go, with their outline points.
void remove_doubles_in_list(VECTOR& outline, VECTOR& list, bool rows, const HEADER_NOLT_ARRAY& g) {
  SEGMENT_PTR* cur = list.first;
  // Each step passes over or removes at least one record.
  for (int32_t guard = list.nb_vertices; cur != nullptr && guard >= 0; --guard) {
    SEGMENT_PTR* nxt = cur->next;
    if (nxt == nullptr || nxt == list.first) break;
    const double across = rows ? cur->vertex->x : cur->vertex->y;
    const bool on_other_line =
        rows ? on_centre_line(across, g.origx, g.dx) : on_centre_line(across, g.origy, g.dy);
    if (!are_vertices_identical(*cur->vertex, *nxt->vertex) || on_other_line) {
      cur = nxt;
      continue;
    }
    SEGMENT_PTR* after = nxt->next;
    const int32_t bound = list.nb_vertices;
    if (cur->linked != nullptr && cur->linked == nxt->linked) {
      SEGMENT_PTR* p = cur->linked;
      clear_links_to(cur, p, bound);
      outline.remove_segment(p, true);
    } else {
      if (SEGMENT_PTR* p1 = cur->linked; p1 != nullptr) {
        clear_links_to(cur, p1, bound);
        outline.remove_segment(p1, true);
      }
      if (SEGMENT_PTR* p2 = nxt->linked; p2 != nullptr) {
        clear_links_to(cur, p2, bound);
        outline.remove_segment(p2, true);
      }
    }
    list.remove_segment(cur, true);
    list.remove_segment(nxt, true);
    cur = list.nb_vertices > 0 ? after : nullptr;
  }
}

}  // namespace

void VECTOR::remove_double_crossings(const HEADER_NOLT_ARRAY& grid, std::span<VECTOR> row_lists,
                                     std::span<VECTOR> column_lists) {
  const size_t nb_columns = std::min<size_t>(column_lists.size(), std::max(grid.nbx, 0));
  const size_t nb_rows = std::min<size_t>(row_lists.size(), std::max(grid.nby, 0));
  for (size_t i = 0; i < nb_columns; ++i) {
    remove_doubles_in_list(*this, column_lists[i], false, grid);
  }
  for (size_t j = 0; j < nb_rows; ++j) remove_doubles_in_list(*this, row_lists[j], true, grid);
}

void VECTOR::fill_array_from_vector(const std::array<double, 2>& entry,
                                    const std::array<double, 2>& exit, VECTOR& cell,
                                    double orientation) {
  if (cell.nb_vertices < 4 || cell.first == nullptr) return;
  // Corners in the cell's order: lower left, upper left, upper right, lower right.
  SEGMENT_PTR* corners[4];
  SEGMENT_PTR* r = cell.first;
  for (int k = 0; k < 4; ++k, r = r->next) {
    if (r == nullptr) return;
    corners[k] = r;
  }
  const double xmin = corners[0]->vertex->x;
  const double ymin = corners[0]->vertex->y;
  const double ymax = corners[1]->vertex->y;
  const double xmax = corners[2]->vertex->x;
  const auto eq = [](double u, double v) { return std::fabs(u - v) < 1e-8; };
  const auto below = [&](double u, double v) { return u < v && !eq(u, v); };
  const double bx = exit[0], by = exit[1], ax = entry[0], ay = entry[1];
  int side_b = -1, side_a = -1;
  const bool counter_clockwise = orientation > 0.0;
  if (counter_clockwise) {
    // Round the cell down the left side, along the bottom, up the right side.
    if (eq(by, ymin) && below(bx, xmax))
      side_b = 3;
    else if (eq(bx, xmax) && below(by, ymax))
      side_b = 2;
    else if (eq(by, ymax) && below(xmin, bx))
      side_b = 1;
    else if (eq(bx, xmin) && below(ymin, by))
      side_b = 0;
    if (eq(ay, ymin) && below(xmin, ax))
      side_a = 3;
    else if (eq(ax, xmax) && below(ymin, ay))
      side_a = 2;
    else if (eq(ay, ymax) && below(ax, xmax))
      side_a = 1;
    else if (eq(ax, xmin) && below(ay, ymax))
      side_a = 0;
  } else {
    if (eq(bx, xmin) && below(by, ymax))
      side_b = 0;
    else if (eq(by, ymax) && below(bx, xmax))
      side_b = 1;
    else if (eq(bx, xmax) && below(ymin, by))
      side_b = 2;
    else if (eq(by, ymin) && below(xmin, bx))
      side_b = 3;
    if (eq(ax, xmin) && below(ymin, ay))
      side_a = 0;
    else if (eq(ay, ymax) && below(xmin, ax))
      side_a = 1;
    else if (eq(ax, xmax) && below(ay, ymax))
      side_a = 2;
    else if (eq(ay, ymin) && below(ax, xmax))
      side_a = 3;
  }
  if (side_a < 0 && side_b < 0) return;
  if (side_a < 0 || side_b < 0) {
    write_list() << "problem dans fill_array_from_vector";
    wait_for_enter();
    return;
  }
  // Counter-clockwise the first corner of side s is corner s, and the walk goes backwards
  // through the cell's order; clockwise it is corner s + 1, going forwards.
  int side = side_b;
  int corner = counter_clockwise ? side : (side + 1) % 4;
  for (int k = 0; k < 4 && side != side_a; ++k) {
    add_vertex_to_vector(*corners[corner]->vertex);
    side = counter_clockwise ? (side + 3) % 4 : (side + 1) % 4;
    corner = counter_clockwise ? (corner + 3) % 4 : (corner + 1) % 4;
  }
}

}  // namespace nolt
