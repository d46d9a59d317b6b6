#pragma once
// Vectors meeting regular grids and each other: the crossing test of two straight segments,
// the distance between two segments, the cell-sized square around a point and the cell range
// of a point. The staircase of a polyline on a grid and the crossings of a segment with a
// vector are operations of VECTOR and ZONES (vectors/model/vector_model.hpp).

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/grid/grid_header.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// True when the segments of records a and b cross, in plan view and without tolerance: each
// segment's start excluded, its end included, parallel or degenerate segments never. The point
// (the mean of the two segments' points, two coordinates, z 0) goes into `crossing`, which is
// left untouched otherwise.
bool segments_cross(const SEGMENT_PTR& a, const SEGMENT_PTR& b, VERTEX& crossing);

// 0 with their crossing point when the segments cross; otherwise the smallest distance from
// an end of one to the line carrying the other (a's start, b's start, a's end, b's end, the
// first of equal ones), `nearest` taking a copy of that end.
double compute_segment_distance(const SEGMENT_PTR& a, const SEGMENT_PTR& b, VERTEX& nearest);

// The cell-sized outline around the vertex: two points across x for a one-coordinate vertex,
// nothing for three coordinates, otherwise the closed square of the four corners.
std::unique_ptr<VECTOR> make_cell_outline_around_vertex(const VERTEX& vertex,
                                                        const HEADER_NOLT_ARRAY& grid);
// make_cell_outline_around_vertex under the name of the point's operation table: `vector`
// takes the new outline.
inline void make_vector_from_vertices(std::unique_ptr<VECTOR>& vector, const VERTEX& vertex,
                                      const HEADER_NOLT_ARRAY& grid) {
  vector = make_cell_outline_around_vertex(vertex, grid);
}

// The range of cell centres around the vertex: i1 = max(1, column of x - dx/2),
// i2 = min(nbx, column of x + dx/2 - 1); likewise j in y and k in z when asked. Between two
// centres this gives the centre at or before the vertex; the range is empty (i1 > i2) before
// the first centre or after the last.
void get_cell_of_vertex(const VERTEX& vertex, const HEADER_NOLT_ARRAY& grid, int32_t& i1,
                        int32_t& i2, int32_t* j1 = nullptr, int32_t* j2 = nullptr,
                        int32_t* k1 = nullptr, int32_t* k2 = nullptr);

// The sign of the polygon's turning as compute_area_and_orientation gives it (shoelace sum over
// the chain's points about their mean): 1 clockwise, -1 counter-clockwise, 0 none. The cut of a
// polygon by the centre lines expects it of a polygon whose orientation is not set.
int8_t polygon_rotation(const VECTOR& polygon);

// A crossing (x, y) of a column (on_column) or row centre line placed as the cut by the centre
// lines places it: its free coordinate clamped onto the grid's extent (false, point unchanged,
// when it lies outside and `clamp` is false), then onto the centre of the other direction's
// line it lies within `tolerance` of.
// `free_axis` is the axis of the free coordinate (y on a column line, x on a row line).
inline bool place_crossing(const HEADER_NOLT_ARRAY& grid, const GRID_AXIS& free_axis, double& x,
                           double& y, bool on_column, bool clamp, double tolerance) {
  // The free coordinate runs across the other direction's lines.
  double& v = on_column ? y : x;
  const double lo = on_column ? grid.origy : grid.origx;
  const double step = on_column ? grid.dy : grid.dx;
  const double hi = lo + (on_column ? grid.nby : grid.nbx) * step;
  if (v < lo || v > hi) {
    if (!clamp) return false;
    v = v < lo ? lo : hi;
  }
  const double centre = index_to_coordinate(free_axis.index(v), lo, step);
  if (std::fabs(v - centre) <= tolerance) v = centre;
  return true;
}
inline bool place_crossing(const HEADER_NOLT_ARRAY& grid, double& x, double& y, bool on_column,
                           bool clamp, double tolerance) {
  const GRID_AXIS axis =
      on_column ? GRID_AXIS(grid.origy, grid.dy) : GRID_AXIS(grid.origx, grid.dx);
  return place_crossing(grid, axis, x, y, on_column, clamp, tolerance);
}

// A crossing of an edge with centre line `line` of the columns (on_column) or rows, placed.
struct LINE_CROSSING {
  double x = 0.0;
  double y = 0.0;
  int32_t line = 0;
  bool on_column = false;
};

// What the cut by the centre lines carries from edge to edge: the expected rotation, the
// record where the current inclusion was entered, whether the walk is inside one.
struct CENTRE_LINE_CUT_STATE {
  int8_t sense = 0;
  const SEGMENT_PTR* next_to_inclusion = nullptr;
  bool inside_inclusion = false;
};

// The grid's two axes, their inverse steps taken once for a whole cut.
struct GRID_AXES {
  GRID_AXIS x;
  GRID_AXIS y;
  explicit GRID_AXES(const HEADER_NOLT_ARRAY& grid)
      : x(grid.origx, grid.dx), y(grid.origy, grid.dy) {}
};

// The edge from `edge` against the centre lines of the columns (on_column) or rows it spans,
// its placed crossings appended to `out`; `axes` are the grid's.
void cut_edge_by_centre_lines(const HEADER_NOLT_ARRAY& grid, const GRID_AXES& axes,
                              const CENTRE_LINE_CUT_STATE& state, bool clamp, double tolerance,
                              const SEGMENT_PTR& edge, bool on_column,
                              std::vector<LINE_CROSSING>& out);
void cut_edge_by_centre_lines(const HEADER_NOLT_ARRAY& grid, const CENTRE_LINE_CUT_STATE& state,
                              bool clamp, double tolerance, const SEGMENT_PTR& edge, bool on_column,
                              std::vector<LINE_CROSSING>& out);

// The cut of a polygon by the grid's centre lines as intersect_vectors makes it, edge by edge in
// chain order: jump() at each ring jump (its expected rotation then turns), and, for every edge
// whose ends differ by more than the tolerance, edge(record, crossings) with the edge's placed
// crossings in the order of the cut: the column lines it spans (when `columns`), then the row
// lines, each line's one or two crossings (the second where the edge lies along the line). The
// actions are called directly, once per edge: no call through a type-erased function.
template <class Jump, class Edge>
void walk_centre_line_cut(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid, bool columns,
                          bool clamp, double tolerance, Jump&& jump, Edge&& edge) {
  if (polygon.first_segment == nullptr) return;
  CENTRE_LINE_CUT_STATE c;
  const GRID_AXES axes(grid);
  c.sense = polygon.rotation != 0 ? polygon.rotation : polygon_rotation(polygon);
  thread_local std::vector<LINE_CROSSING> storage;
  // An action that cuts another polygon on this thread gets storage of its own.
  std::vector<LINE_CROSSING> own;
  std::vector<LINE_CROSSING>& crossings = storage.empty() ? storage : own;
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 0; k < polygon.nb_segments && r != nullptr && r->next != nullptr;
       ++k, r = r->next) {
    if (!r->edge_valid) {
      // A ring jump: the step to the next record is no edge, and the rotation expected of the
      // ring entered is the other one.
      if (!c.inside_inclusion) c.next_to_inclusion = r;
      c.inside_inclusion = !c.inside_inclusion;
      c.sense = static_cast<int8_t>(-c.sense);
      jump();
      continue;
    }
    if (r->vertex->is_same_vertex(*r->next->vertex, tolerance)) continue;
    crossings.clear();
    if (columns) cut_edge_by_centre_lines(grid, axes, c, clamp, tolerance, *r, true, crossings);
    cut_edge_by_centre_lines(grid, axes, c, clamp, tolerance, *r, false, crossings);
    edge(*r, std::span<const LINE_CROSSING>(crossings));
  }
  crossings.clear();
}

// One run of cells inside a polygon: row j, columns first..last (first > last: none).
struct CELL_RUN {
  int32_t j = 0;
  int32_t first = 0;
  int32_t last = 0;
};

// The runs of scan_cells_inside_vector, in its order, appended to `runs`.
void find_cell_runs_inside_vector(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid,
                                  std::vector<CELL_RUN>& runs);

// The cells of the grid whose centres lie inside the polygon (within 1e-8), row by row: for
// each pair of crossings of row j's centre line, in the order of the row, take(j, first, last)
// with the columns first..last inside, clipped to 1..nbx (first > last: no centre between).
// The crossings are those of intersect_vectors without its clean-up (whose run merging takes
// consecutive crossings of one line for a stretch along it, even across a ring jump, and would
// unpair the row); crossings clamped onto the grid's side borders are trimmed there. The runs
// are found first and then handed to `take` directly, without a type-erased call per run.
template <class Take>
void scan_cells_inside_vector(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid, Take&& take) {
  thread_local std::vector<CELL_RUN> storage;
  // A `take` that scans another polygon on this thread gets storage of its own.
  std::vector<CELL_RUN> own;
  std::vector<CELL_RUN>& runs = storage.empty() ? storage : own;
  find_cell_runs_inside_vector(polygon, grid, runs);
  for (const CELL_RUN& run : runs) take(run.j, run.first, run.last);
  runs.clear();
}

}  // namespace nolt
