// A polygon cut by the centre lines of a grid: the crossing outline and the sorted crossing
// lists of every row and column.
//
// Everything the cut needs between edges (the expected rotation, the record where the current
// inclusion was entered, whether the walk is inside one) lives in one per-call context, and the
// polygon is only read, so that several threads may cut the same polygon, each with its own
// results.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

// The side of the line v = c (v: x, or y when `on_row`) on which the polygon lies on leaving
// the point of `from` (forward from its next vertex, or backward from its own), past the
// vertices lying on the line: 1 below, 2 above, 0 not known (an open end first, or a vertex on
// the line beyond the grid's extent [low, high] along it, whose crossings were moved onto its
// limits). A ring of a polygon with inclusions runs from the record after a ring jump to the
// next jump's record, which repeats its first point: the walk goes round it there.
uint8_t polygon_side(const SEGMENT_PTR& from, double c, double at, bool on_row, bool forward,
                     double low, double high, int32_t bound, double tolerance, bool& along) {
  along = false;
  const SEGMENT_PTR* q = forward ? from.next : &from;
  int32_t k = 0;
  // The other end of the ring that q starts (backward) or closes (forward), holding the same
  // point; nullptr when the ring does not repeat its first point.
  const auto other_end = [&](const SEGMENT_PTR* e) -> const SEGMENT_PTR* {
    const SEGMENT_PTR* r = e;
    for (; k <= bound; ++k) {
      const SEGMENT_PTR* n = forward ? r->previous : r->next;
      if (n == nullptr) return nullptr;
      if (forward ? !n->edge_valid : !r->edge_valid) break;
      r = n;
    }
    if (k > bound || !r->vertex->is_same_vertex(*e->vertex, tolerance)) return nullptr;
    return r;
  };
  for (; q != nullptr && k <= bound; ++k) {
    const double v = on_row ? q->vertex->y : q->vertex->x;
    if (std::fabs(v - c) > tolerance) return v < c ? 1 : 2;
    const double w = on_row ? q->vertex->x : q->vertex->y;
    if (w < low || w > high) return 0;
    if (std::fabs(w - at) > tolerance) along = true;
    const SEGMENT_PTR* step = forward ? q : q->previous;
    if (step == nullptr) return 0;
    if (!step->edge_valid) {
      q = other_end(q);
      if (q == nullptr) return 0;
    }
    q = forward ? q->next : q->previous;
  }
  return 0;
}

// One placed crossing of edge record R with a centre line, held by the outline and by the line's
// list, the two records designating each other.
void add_crossing(VECTOR& outline, std::vector<VECTOR>& rows, std::vector<VECTOR>& columns,
                  const SEGMENT_PTR& edge, const LINE_CROSSING& crossing,
                  const HEADER_NOLT_ARRAY& g, int32_t bound, double tolerance) {
  VECTOR& list = (crossing.on_column ? columns : rows)[static_cast<size_t>(crossing.line - 1)];
  auto* vertex = new VERTEX;
  vertex->set_vertex(crossing.x, crossing.y);
  vertex->owned_by_records = true;
  outline.add_vertex_to_vector(*vertex);
  SEGMENT_PTR* in_outline = outline.current_segment;
  list.add_vertex_to_vector(*vertex);
  SEGMENT_PTR* in_list = list.current_segment;
  in_outline->tag = edge.tag;
  in_list->tag = edge.tag;
  in_outline->partner = in_list;
  in_list->partner = in_outline;
  // Which way the polygon comes to the point and leaves it, for the clean-up of stretches along
  // a line that go out and straight back. A point on the grid's limits from an edge reaching
  // beyond them may have been moved there, away from the polygon: not known.
  const double x0 = g.origx, x1 = g.origx + g.nbx * g.dx;
  const double y0 = g.origy, y1 = g.origy + g.nby * g.dy;
  const VERTEX& a = *edge.vertex;
  const VERTEX& b = *edge.next->vertex;
  if ((crossing.x <= x0 && std::min(a.x, b.x) < x0 - tolerance) ||
      (crossing.x >= x1 && std::max(a.x, b.x) > x1 + tolerance) ||
      (crossing.y <= y0 && std::min(a.y, b.y) < y0 - tolerance) ||
      (crossing.y >= y1 && std::max(a.y, b.y) > y1 + tolerance)) {
    return;
  }
  // Column before and after, row before and after: the sides from the lowest bits up, and the
  // along flags kAlongColumnBefore to kAlongRowAfter.
  uint8_t sides = 0, along = 0;
  for (int k = 0; k < 4; ++k) {
    const bool on_row = k >= 2, forward = k % 2 == 1;
    bool on_line = false;
    sides |= static_cast<uint8_t>(
        polygon_side(edge, on_row ? crossing.y : crossing.x, on_row ? crossing.x : crossing.y,
                     on_row, forward, on_row ? x0 : y0, on_row ? x1 : y1, bound, tolerance, on_line)
        << (2 * k));
    if (on_line) along |= static_cast<uint8_t>(SEGMENT_PTR::kAlongColumnBefore << k);
  }
  // The first and the repeated last point of a ring behind ring jumps are one point of the
  // polygon, held by two records of the outline that the inclusions' crossings keep apart.
  const auto at = [&](const VERTEX& v) {
    return std::fabs(crossing.x - v.x) <= tolerance && std::fabs(crossing.y - v.y) <= tolerance;
  };
  if (at(a) && edge.previous != nullptr && !edge.previous->edge_valid) {
    along |= SEGMENT_PTR::kOpensRing;
  }
  if (at(b) && !edge.next->edge_valid) along |= SEGMENT_PTR::kClosesRing;
  in_outline->crossing_sides = sides;
  in_outline->crossing_along = along;
}

}  // namespace

void cut_edge_by_centre_lines(const HEADER_NOLT_ARRAY& g, const CENTRE_LINE_CUT_STATE& c,
                              bool clamp, double tolerance, const SEGMENT_PTR& edge, bool on_column,
                              std::vector<LINE_CROSSING>& out) {
  cut_edge_by_centre_lines(g, GRID_AXES(g), c, clamp, tolerance, edge, on_column, out);
}

void cut_edge_by_centre_lines(const HEADER_NOLT_ARRAY& g, const GRID_AXES& axes,
                              const CENTRE_LINE_CUT_STATE& c, bool clamp, double tolerance,
                              const SEGMENT_PTR& edge, bool on_column,
                              std::vector<LINE_CROSSING>& out) {
  const VERTEX& a = *edge.vertex;
  const VERTEX& b = *edge.next->vertex;
  const double origin = on_column ? g.origx : g.origy;
  const double step = on_column ? g.dx : g.dy;
  const int32_t n = on_column ? g.nbx : g.nby;
  // The edge's coordinates across the lines and along them.
  const double across_a = on_column ? a.x : a.y;
  const double across_b = on_column ? b.x : b.y;
  const double along_a = on_column ? a.y : a.x;
  const double along_b = on_column ? b.y : b.x;
  const GRID_AXIS& across = on_column ? axes.x : axes.y;
  const GRID_AXIS& free_axis = on_column ? axes.y : axes.x;
  const int32_t ia = across.index(across_a);
  const int32_t ib = across.index(across_b);
  const int32_t i1 = std::max(1, std::min(ia, ib));
  const int32_t i2 = std::min(n, std::max(ia, ib));
  if (i1 > i2) return;
  // At most two crossings a line: the storage is kept from edge to edge.
  out.reserve(out.size() + 2 * static_cast<size_t>(i2 - i1 + 1));
  for (int32_t i = i1; i <= i2; ++i) {
    const double line = index_to_coordinate(i, origin, step);
    // A line that neither end of the edge lies on is crossed inside the edge, where the end
    // rules of cross_edge_with_line have nothing to decide: the point is taken here, with the
    // same arithmetic.
    const double o = line - across_a;
    const double d = line - across_b;
    if (std::fabs(o) > tolerance && std::fabs(d) > tolerance &&
        std::fabs(across_b - across_a) > tolerance) {
      const double h = o / (across_b - across_a);
      if (h >= 0.0 && h < 1.0) {
        const double other = (1.0 - h) * along_a + h * along_b;
        LINE_CROSSING x{on_column ? line : other, on_column ? other : line, i, on_column};
        if (place_crossing(g, free_axis, x.x, x.y, on_column, clamp, tolerance)) out.push_back(x);
        continue;
      }
      if (h != 1.0) continue;  // beyond the edge: no crossing
    }
    VERTEX first, second;
    int32_t count = 0;
    if (!cross_edge_with_line(edge, line, first, second, count, on_column ? 2 : 1, c.sense,
                              tolerance, c.next_to_inclusion, c.inside_inclusion)) {
      continue;
    }
    for (VERTEX* p : {&first, &second}) {
      if (p == &second && count != 2) break;
      LINE_CROSSING x{p->x, p->y, i, on_column};
      if (place_crossing(g, free_axis, x.x, x.y, on_column, clamp, tolerance)) out.push_back(x);
    }
  }
}

int8_t polygon_rotation(const VECTOR& polygon) {
  const int32_t n = polygon.nb_vertices;
  if (n < 1 || polygon.first_segment == nullptr) return 0;
  double mx = 0.0, my = 0.0;
  int32_t m = 0;
  const SEGMENT_PTR* r = polygon.first_segment;
  for (; m < n && r != nullptr; ++m, r = r->next) {
    mx += r->vertex->x;
    my += r->vertex->y;
  }
  mx /= m;
  my /= m;
  double sum = 0.0;
  r = polygon.first_segment;
  const SEGMENT_PTR* start = r;
  for (int32_t k = 0; k < m && r != nullptr; ++k, r = r->next) {
    const VERTEX& a = *r->vertex;
    const VERTEX& b = (k + 1 < m && r->next != nullptr) ? *r->next->vertex : *start->vertex;
    sum += (a.x - mx) * (b.y - my) - (b.x - mx) * (a.y - my);
  }
  return sum < 0.0 ? 1 : (sum > 0.0 ? -1 : 0);
}

bool SEGMENT_PTR::crossing_at_segment_end(double& o, const VERTEX& b, int32_t axis_factor,
                                          double tolerance, int8_t sense, double& q) const {
  const SEGMENT_PTR* t = next;
  if (t == nullptr || t->next == nullptr) return true;
  const VERTEX& c = *t->next->vertex;
  const double length = vertex_distance(*t->vertex, c);
  q = axis_factor == 1 ? c.x - b.x : c.y - b.y;
  if (std::fabs(o) <= tolerance) o = 0.0;
  if (std::fabs(q) <= tolerance) q = 0.0;
  if (o * q != 0.0) return o * q < 0.0 || length <= tolerance;
  return !(same_rotation_for_seg_next_to_inclusion(sense, *t->next, tolerance) &&
           length > tolerance);
}

std::unique_ptr<VECTOR> VECTOR::intersect_vectors(const HEADER_NOLT_ARRAY& grid,
                                                  std::vector<VECTOR>& row_lists,
                                                  std::vector<VECTOR>& column_lists,
                                                  bool clamp_to_grid, bool clean_outline,
                                                  double tolerance, int32_t mark_ring_jumps) const {
  auto outline = std::make_unique<VECTOR>();
  row_lists = std::vector<VECTOR>(static_cast<size_t>(std::max(0, grid.nby)));
  column_lists = std::vector<VECTOR>(static_cast<size_t>(std::max(0, grid.nbx)));
  for (VECTOR& v : row_lists) v.init_vector();
  for (VECTOR& v : column_lists) v.init_vector();
  if (first_segment == nullptr) {
    outline->closed = closed;
    return outline;
  }
  const bool mark = (mark_ring_jumps % 2) != 0;

  // The walk starts from the polygon's first point, which stays only if it is a crossing.
  outline->add_point_to_vector(first_segment->vertex->x, first_segment->vertex->y);
  SEGMENT_PTR* initial = outline->first_segment;
  bool pending = false;
  // Whether the polygon has stayed on the column (x) and the row (y) line of the outline's last
  // record since that record: the run merging of the clean-up takes two consecutive crossings
  // of one line for a stretch along it only when the outline between them does stay on it.
  bool tail_on_column = true;
  bool tail_on_row = true;
  const auto link_mark = [](bool along_column, bool along_row) {
    return static_cast<uint8_t>(SEGMENT_PTR::kCrossingLinkKnown |
                                (along_column ? SEGMENT_PTR::kCrossingLinkAlongColumn : 0) |
                                (along_row ? SEGMENT_PTR::kCrossingLinkAlongRow : 0));
  };
  walk_centre_line_cut(
      *this, grid, true, clamp_to_grid, tolerance,
      [&] {
        pending = pending || mark;
        tail_on_column = tail_on_row = false;  // a ring jump is no stretch of outline
      },
      [&](const SEGMENT_PTR& r, std::span<const LINE_CROSSING> crossings) {
        SEGMENT_PTR* before = outline->last_segment;
        SEGMENT_PTR* before_previous = before->previous;
        for (const LINE_CROSSING& x : crossings) {
          add_crossing(*outline, row_lists, column_lists, r, x, grid, nb_vertices, tolerance);
        }
        const VERTEX& a = *r.vertex;
        const VERTEX& b = *r.next->vertex;
        if (outline->last_segment != before) {
          // The crossings of one edge follow each other in the order met from its start.
          SEGMENT_PTR* start = before->next;
          SEGMENT_PTR* end = outline->last_segment;
          outline->set_keys_to_distance(start, end, &r);
          outline->sort_vector_records_by_key(start, end);
          outline->merge_coincident_vertices(before, outline->last_segment, tolerance);
        }
        // The record in the last one's place (it may have been merged into its coincident next).
        SEGMENT_PTR* p =
            before->removed == 0
                ? before
                : (before_previous != nullptr ? before_previous->next : outline->first_segment);
        if (p != nullptr && p != outline->last_segment) {
          // From p to the edge's first crossing the polygon runs on to the edge's start and then
          // along the edge; between two crossings of the edge it runs along the edge.
          const bool edge_on_column = std::fabs(b.x - a.x) <= tolerance;
          const bool edge_on_row = std::fabs(b.y - a.y) <= tolerance;
          bool first = true;
          for (int32_t k = 0; k < outline->nb_vertices && p != outline->last_segment; ++k) {
            SEGMENT_PTR* q = p->next;
            const bool same_x = std::fabs(q->vertex->x - p->vertex->x) <= tolerance;
            const bool same_y = std::fabs(q->vertex->y - p->vertex->y) <= tolerance;
            p->crossing_link = first ? link_mark(tail_on_column && same_x, tail_on_row && same_y)
                                     : link_mark(edge_on_column && same_x, edge_on_row && same_y);
            first = false;
            p = q;
          }
          tail_on_column = std::fabs(b.x - p->vertex->x) <= tolerance;
          tail_on_row = std::fabs(b.y - p->vertex->y) <= tolerance;
        } else if (p != nullptr) {
          tail_on_column = tail_on_column && std::fabs(b.x - p->vertex->x) <= tolerance;
          tail_on_row = tail_on_row && std::fabs(b.y - p->vertex->y) <= tolerance;
        }
        if (pending && before->next != nullptr) {
          before->edge_valid = false;
          pending = false;
        }
      });
  outline->number_records();

  // The last point of the closed outline goes into its first, which it repeats; a record that
  // carries a crossing stays, and goes on as the first did.
  const auto merge_last_into_first = [&] {
    const uint8_t first_link = outline->first_segment->crossing_link;
    SEGMENT_PTR* kept = outline->first_segment;
    SEGMENT_PTR* leaving = kept->previous;
    if (kept->partner == nullptr && leaving->partner != nullptr) std::swap(kept, leaving);
    SEGMENT_PTR* const gone = leaving;
    outline->rebuild_vector_from_segments(leaving, kept);
    kept->crossing_link = first_link;
    // The leaving record may hold the crossings of both lines through the point (a grid node
    // met by the last edge): every entry that designates it now designates the kept one, or
    // the clean-up would take it for the entry of a point taken out and drop it.
    for (bool on_row : {true, false}) {
      const double v = on_row ? kept->vertex->y : kept->vertex->x;
      const int32_t k = on_row ? coordinate_to_index(v, grid.origy, grid.dy)
                               : coordinate_to_index(v, grid.origx, grid.dx);
      std::vector<VECTOR>& lists = on_row ? row_lists : column_lists;
      if (k < 1 || static_cast<size_t>(k) > lists.size()) continue;
      VECTOR& list = lists[static_cast<size_t>(k - 1)];
      SEGMENT_PTR* e = list.first_segment;
      for (int32_t n = 0; n < list.nb_vertices && e != nullptr; ++n, e = e->next) {
        if (e->partner == gone) e->partner = kept;
      }
    }
  };
  if (closed) {
    if (outline->nb_segments == 0) {
      outline->closed = true;
    } else if (outline->first_segment->vertex->is_same_vertex(*outline->last_segment->vertex, tolerance)) {
      outline->close_vector();
      merge_last_into_first();
    } else {
      // The closing stretch runs from the last record round to the polygon's first point.
      SEGMENT_PTR* last = outline->last_segment;
      const VERTEX& start = *outline->first_segment->vertex;
      last->crossing_link =
          link_mark(tail_on_column && std::fabs(start.x - last->vertex->x) <= tolerance,
                    tail_on_row && std::fabs(start.y - last->vertex->y) <= tolerance);
      outline->close_vector();
      if (pending) outline->first_segment->previous->edge_valid = false;
    }
  }

  // The polygon's first point leaves the outline unless it is a crossing (a record merged away
  // by the edge clean-up is out of the chain already, removed), before the lists are sorted:
  // a merge at the point where the outline then closes moves entries, as the one above does.
  if (initial->removed == 0 && initial->partner == nullptr) {
    // The stretch through the first point stays on a line only where both its halves do.
    if (initial->previous != nullptr && initial->previous != initial) {
      initial->previous->crossing_link &= initial->crossing_link;
    }
    outline->remove_segment(initial, true);
    // The crossings on either side of the first point may be one point (a first point beyond
    // the grid's extent, whose crossings were moved onto its limits): the outline then closes on
    // it as it would have on a crossing, or the clean-up would take the run along a line into
    // the point for one more passage of the polygon there and unpair the line.
    const SEGMENT_PTR* first = outline->first_segment;
    if (closed && outline->nb_vertices > 1 && first != nullptr && first->previous != nullptr &&
        first->previous != first && first->previous->edge_valid &&
        first->vertex->is_same_vertex(*first->previous->vertex, tolerance)) {
      merge_last_into_first();
    }
  }

  // Columns sorted by y, rows by x.
  const auto sort_lists = [](std::vector<VECTOR>& lists, int8_t selector) {
    for (VECTOR& list : lists) {
      if (list.nb_vertices < 2) continue;
      list.set_record_keys_to_coordinate(selector);
      SEGMENT_PTR* s = list.first_segment;
      SEGMENT_PTR* e = list.last_segment;
      list.sort_vector_records_by_key(s, e);
    }
  };
  sort_lists(column_lists, 2);
  sort_lists(row_lists, 1);
  if (clean_outline && outline->nb_vertices > 1) {
    outline->clean_crossing_outline(grid, row_lists, column_lists);
  }
  return outline;
}

void VECTOR::clean_crossing_outline(const HEADER_NOLT_ARRAY& grid, std::span<VECTOR> row_lists,
                                    std::span<VECTOR> column_lists) {
  merge_runs_on_centre_lines(grid, row_lists, column_lists);
  remove_double_crossings(grid, row_lists, column_lists);
}

}  // namespace nolt
