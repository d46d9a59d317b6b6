// Crossing outlines over grids and the cells they leave and re-enter.
//
// A crossing outline holds, in outline order, the points where a polygon crosses the centre
// lines of a grid's columns and rows; each point is held by one outline record and one record
// of its line's list (rows sorted by x, columns by y), linked to each other.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/model/chain_records.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

// Exactly on a centre line: the crossings were snapped onto it beforehand.
bool on_centre_line(double v, double origin, double step) {
  return index_to_coordinate(coordinate_to_index(v, origin, step), origin, step) == v;
}

// The list records around `from` (itself included) that designate P lose that link; a walk
// ends at the first record designating another record, passing over records without one.
// P is freed next, so a record beyond such a stop that still designates it (a point doubled
// twice over, its entries designating P, Q, Q, P) loses its link too: else it would remove
// the freed P once more.
void clear_links_to(VECTOR& list, SEGMENT_PTR* from, const SEGMENT_PTR* p, int32_t bound) {
  SEGMENT_PTR* r = from;
  for (int32_t k = 0; r != nullptr && k < bound; ++k, r = r->next) {
    if (r->partner == nullptr) continue;
    if (r->partner != p) break;
    r->partner = nullptr;
  }
  r = from->previous;
  for (int32_t k = 0; r != nullptr && k < bound; ++k, r = r->previous) {
    if (r->partner == nullptr) continue;
    if (r->partner != p) break;
    r->partner = nullptr;
  }
  r = list.first_segment;
  for (int32_t k = 0; r != nullptr && k < list.nb_vertices; ++k, r = r->next) {
    if (r->partner == p) r->partner = nullptr;
  }
}

// One list: doubled points off the other lines go, with their outline points.
void remove_doubles_in_list(VECTOR& outline, VECTOR& list, bool rows, const HEADER_NOLT_ARRAY& g) {
  SEGMENT_PTR* cur = list.first_segment;
  // Each step passes over or removes at least one record.
  for (int32_t guard = list.nb_vertices; cur != nullptr && guard >= 0; --guard) {
    SEGMENT_PTR* nxt = cur->next;
    if (nxt == nullptr || nxt == list.first_segment) break;
    const double across = rows ? cur->vertex->x : cur->vertex->y;
    const bool on_other_line =
        rows ? on_centre_line(across, g.origx, g.dx) : on_centre_line(across, g.origy, g.dy);
    if (!are_vertices_identical(*cur->vertex, *nxt->vertex) || on_other_line) {
      cur = nxt;
      continue;
    }
    SEGMENT_PTR* after = nxt->next;
    const int32_t bound = list.nb_vertices;
    if (cur->partner != nullptr && cur->partner == nxt->partner) {
      SEGMENT_PTR* p = cur->partner;
      clear_links_to(list, cur, p, bound);
      outline.remove_segment(p, true);
    } else {
      if (SEGMENT_PTR* p1 = cur->partner; p1 != nullptr) {
        clear_links_to(list, cur, p1, bound);
        outline.remove_segment(p1, true);
      }
      if (SEGMENT_PTR* p2 = nxt->partner; p2 != nullptr) {
        clear_links_to(list, cur, p2, bound);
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

namespace {

// Positions along the outline, rising from its first record: a walk ends when they stop
// rising (once round a ring).
void number_positions(VECTOR& outline) {
  SEGMENT_PTR* r = outline.first_segment;
  for (int32_t k = 1; k <= outline.nb_vertices && r != nullptr; ++k, r = r->next) r->position = k;
}

// The list of the line of the given coordinate (rows by y, columns by x), when it is one.
VECTOR* list_of(double v, bool rows, const HEADER_NOLT_ARRAY& g, std::span<VECTOR> row_lists,
                std::span<VECTOR> column_lists) {
  const double origin = rows ? g.origy : g.origx;
  const double step = rows ? g.dy : g.dx;
  if (!on_centre_line(v, origin, step)) return nullptr;
  const int32_t k = coordinate_to_index(v, origin, step);
  std::span<VECTOR> lists = rows ? row_lists : column_lists;
  if (k < 1 || static_cast<size_t>(k) > lists.size()) return nullptr;
  return &lists[static_cast<size_t>(k - 1)];
}

// Takes an outline record out (freed, or kept with its removed flag); the records of its
// lines' lists that designate it lose that link first, so that none is left designating freed
// memory.
void drop_outline_record(VECTOR& outline, SEGMENT_PTR* record, bool release,
                         const HEADER_NOLT_ARRAY& g, std::span<VECTOR> row_lists,
                         std::span<VECTOR> column_lists) {
  for (bool rows : {true, false}) {
    const double v = rows ? record->vertex->y : record->vertex->x;
    VECTOR* list = list_of(v, rows, g, row_lists, column_lists);
    if (list == nullptr) continue;
    SEGMENT_PTR* r = list->first_segment;
    for (int32_t k = 0; k < list->nb_vertices && r != nullptr; ++k, r = r->next) {
      if (r->partner == record) r->partner = nullptr;
    }
  }
  // The stretch through the record stays on a line only where both its halves do.
  if (record->previous != nullptr && record->previous != record) {
    record->previous->crossing_link &= record->crossing_link;
  }
  outline.remove_segment(record, release);
}

// Removes from the list the record `target` when the list holds it.
void remove_from_list(VECTOR& list, SEGMENT_PTR* target) {
  if (target == nullptr) return;
  SEGMENT_PTR* r = list.first_segment;
  for (int32_t k = 0; k < list.nb_vertices && r != nullptr; ++k, r = r->next) {
    if (r == target) {
      if (r->partner != nullptr && r->partner->partner == r) r->partner->partner = nullptr;
      list.remove_segment(r, true);
      return;
    }
  }
}

// One phase of remove_edges_on_centre_lines: rows (horizontal edges) or columns. False when
// the outline has lost its last edge, which ends the operation.
bool remove_edges_phase(VECTOR& outline, bool rows, const HEADER_NOLT_ARRAY& g,
                        std::span<VECTOR> row_lists, std::span<VECTOR> column_lists) {
  number_positions(outline);
  SEGMENT_PTR* cur = outline.first_segment;
  if (cur == nullptr || cur->position < 1) return outline.nb_segments >= 1;
  const double along_origin = rows ? g.origx : g.origy;
  const double along_step = rows ? g.dx : g.dy;
  for (int32_t guard = outline.nb_vertices + 1; guard > 0; --guard) {
    if (outline.nb_segments < 1) return false;
    SEGMENT_PTR* nxt = cur->next;
    if (nxt == nullptr) break;  // an open outline ends at its last record
    const double across = rows ? cur->vertex->y : cur->vertex->x;
    const double across_next = rows ? nxt->vertex->y : nxt->vertex->x;
    VECTOR* list = list_of(across, rows, g, row_lists, column_lists);
    if (list != nullptr && across_next == across) {
      const double a = rows ? cur->vertex->x : cur->vertex->y;
      const double b = rows ? nxt->vertex->x : nxt->vertex->y;
      const double lo = std::min(a, b), hi = std::max(a, b);
      int32_t i1 = coordinate_to_index(lo, along_origin, along_step);
      if (index_to_coordinate(i1, along_origin, along_step) < lo) ++i1;
      int32_t i2 = coordinate_to_index(hi, along_origin, along_step);
      if (index_to_coordinate(i2, along_origin, along_step) > hi) --i2;
      if (i2 < i1) {
        // No centre of the other direction on the edge: it crosses no line, it only lies on
        // one.
        SEGMENT_PTR* after = nxt->next;
        if (list->nb_vertices > 0) remove_from_list(*list, cur->partner);
        if (list->nb_vertices > 0) remove_from_list(*list, nxt->partner);
        const int32_t previous = cur->position;
        const bool wrapped = after == cur || after == nullptr;
        drop_outline_record(outline, cur, true, g, row_lists, column_lists);
        drop_outline_record(outline, nxt, true, g, row_lists, column_lists);
        if (wrapped || outline.nb_vertices == 0) break;
        if (after->position <= previous) break;
        cur = after;
        continue;
      }
    }
    if (nxt->position <= cur->position) break;
    cur = nxt;
  }
  return outline.nb_segments >= 1;
}

// The list record of `list` whose vertex is identical to that of the partner of `s`, and its
// 1-based position; nullptr when none.
SEGMENT_PTR* entry_in_list(const VECTOR& list, const SEGMENT_PTR* s, int32_t& position) {
  if (s->partner == nullptr) return nullptr;
  SEGMENT_PTR* r = list.first_segment;
  for (int32_t k = 1; k <= list.nb_vertices && r != nullptr; ++k, r = r->next) {
    if (are_vertices_identical(*r->vertex, *s->partner->vertex)) {
      position = k;
      return r;
    }
  }
  return nullptr;
}

// E takes the end record's vertex and designates it.
void move_entry_to(SEGMENT_PTR* e, SEGMENT_PTR* end) {
  e->partner = end;
  if (e->vertex == end->vertex) return;
  VERTEX* old = e->vertex;
  e->vertex = end->vertex;
  ++end->vertex->use_count;
  chain::drop_user(old);
  chain::free_vertex_if_unused(old);
}

// A stretch of the outline along a line, merged to its ends, stands for the polygon passing the
// line there: once where the polygon comes from one side of the line and leaves to the other,
// twice (or not at all) where it comes and leaves on one side. The crossings of the edges into,
// along and out of a stretch that goes out and straight back along the line hold its points
// once too often (the turns at its ends are taken one by one): the entry of the far end, else of
// the start, then goes, with its outline point when nothing else holds it. `ends` are the
// stretch's end records in its order: its start, its far end, and between them, for a stretch
// that goes on round a ring from its last point to its first, the two records of that point.
// Outlines not made by the grid cut (no sides known) are left as they are.
void settle_stretch_count(VECTOR& outline, VECTOR& list, std::span<SEGMENT_PTR* const> ends,
                          bool rows, SEGMENT_PTR* w, bool& w_gone, SEGMENT_PTR*& w_after,
                          const HEADER_NOLT_ARRAY& g, std::span<VECTOR> row_lists,
                          std::span<VECTOR> column_lists) {
  SEGMENT_PTR* a = ends.front();
  SEGMENT_PTR* far = ends.back();
  const int shift = rows ? 4 : 0;
  const int before = (a->crossing_sides >> shift) & 3;
  const int after = (far->crossing_sides >> (shift + 2)) & 3;
  if (before == 0 || after == 0) return;
  int32_t count = 0;
  int32_t at_ends = 0;  // entries at the ends' points, whichever point they designate
  SEGMENT_PTR* of_a = nullptr;
  SEGMENT_PTR* of_far = nullptr;
  SEGMENT_PTR* of_inner_end = nullptr;
  // The other record of a ring's first point, when an end of the stretch is one.
  const auto twin = [](const SEGMENT_PTR* end, const SEGMENT_PTR* t) {
    constexpr uint8_t opens = SEGMENT_PTR::kOpensRing, closes = SEGMENT_PTR::kClosesRing;
    const uint8_t e = end->crossing_along & (opens | closes);
    const uint8_t o = t->crossing_along & (opens | closes);
    return (e == opens && o == closes) || (e == closes && o == opens);
  };
  SEGMENT_PTR* r = list.first_segment;
  for (int32_t k = 0; k < list.nb_vertices && r != nullptr; ++k, r = r->next) {
    bool at = false, held = false, paired = false;
    for (SEGMENT_PTR* e : ends) {
      if (!are_vertices_identical(*r->vertex, *e->vertex)) continue;
      at = true;
      if (r->partner == e) held = true;
      if (r->partner != nullptr && twin(e, r->partner)) paired = true;
    }
    if (at) ++at_ends;
    if (held || paired) ++count;
    if (r->partner == a) {
      of_a = r;
    } else if (r->partner == far) {
      of_far = r;
    } else if (held) {
      of_inner_end = r;
    }
  }
  // Only where the ends' points are the stretch's alone: another passage of the outline there,
  // or an entry no longer linked, leaves the count unsettled.
  if (at_ends != count || (count % 2 == 1) == (before != after)) return;
  SEGMENT_PTR* entry = of_far != nullptr ? of_far : (of_inner_end != nullptr ? of_inner_end : of_a);
  if (entry == nullptr) return;
  if (count == 2 && of_a != nullptr && of_far != nullptr &&
      !are_vertices_identical(*a->vertex, *far->vertex)) {
    // One entry is left, where a single entry of the stretch goes: at its lower end when it
    // stands at an odd place of the list, else at its upper end.
    const auto along = [rows](const SEGMENT_PTR* p) { return rows ? p->vertex->x : p->vertex->y; };
    SEGMENT_PTR* lower = along(a) < along(far) ? of_a : of_far;
    SEGMENT_PTR* upper = lower == of_a ? of_far : of_a;
    int32_t place = 1;
    for (const SEGMENT_PTR* q = list.first_segment; q != nullptr && q != lower; q = q->next) {
      ++place;
    }
    entry = place % 2 == 1 ? upper : lower;
  }
  SEGMENT_PTR* point = entry->partner;
  list.remove_segment(entry, true);
  r = list.first_segment;
  for (int32_t k = 0; k < list.nb_vertices && r != nullptr; ++k, r = r->next) {
    if (r->partner == point) {
      if (point->partner == entry) point->partner = r;
      return;
    }
  }
  // A point on a line of the other direction too (a grid node) stays while that line's list
  // holds it.
  if (VECTOR* other =
          list_of(rows ? point->vertex->x : point->vertex->y, !rows, g, row_lists, column_lists);
      other != nullptr) {
    r = other->first_segment;
    for (int32_t k = 0; k < other->nb_vertices && r != nullptr; ++k, r = r->next) {
      if (r->partner == point) {
        point->partner = r;
        return;
      }
    }
  }
  if (point == w) {
    w_gone = true;
    w_after = w->next;
  }
  point->partner = nullptr;
  drop_outline_record(outline, point, true, g, row_lists, column_lists);
}

// One phase of merge_runs_on_centre_lines. False when the outline has fewer than 3 points,
// which ends the operation.
bool merge_runs_phase(VECTOR& outline, bool rows, const HEADER_NOLT_ARRAY& g,
                      std::span<VECTOR> row_lists, std::span<VECTOR> column_lists) {
  number_positions(outline);
  SEGMENT_PTR* cur = outline.first_segment;
  if (cur == nullptr || cur->position < 1) return outline.nb_vertices >= 3;
  const auto across = [rows](const SEGMENT_PTR* r) { return rows ? r->vertex->y : r->vertex->x; };
  const auto along = [rows](const SEGMENT_PTR* r) { return rows ? r->vertex->x : r->vertex->y; };
  for (int32_t guard = outline.nb_vertices + 1; guard > 0; --guard) {
    if (outline.nb_vertices < 3) return false;
    VECTOR* list = list_of(across(cur), rows, g, row_lists, column_lists);
    SEGMENT_PTR* next_cur = cur->next;
    const int32_t cur_number = cur->position;  // cur may go as the end of its run
    if (list != nullptr) {
      // The run of records on the same line from cur. Two consecutive crossings of the line are
      // a stretch along it only when the outline stays on the line between them: crossings of
      // the line by different edges that leave it in between are no run (merging them would
      // drop crossings and unpair the line). Outlines that do not know it (not made by the grid
      // cut) take every such chain.
      const uint8_t along_bit =
          rows ? SEGMENT_PTR::kCrossingLinkAlongRow : SEGMENT_PTR::kCrossingLinkAlongColumn;
      const auto stays_on_line = [along_bit](const SEGMENT_PTR* r) {
        return (r->crossing_link & SEGMENT_PTR::kCrossingLinkKnown) == 0 ||
               (r->crossing_link & along_bit) != 0;
      };
      SEGMENT_PTR* a = cur;
      SEGMENT_PTR* w = cur;
      for (int32_t k = 0; k <= outline.nb_vertices; ++k) {
        if (w->next == nullptr || w->next == a || across(w->next) != across(a) ||
            !stays_on_line(w)) {
          break;
        }
        w = w->next;
      }
      if (w != a) {
        // Entries of the run's ends: the first record from each end, within the run, whose
        // partner's point the list holds.
        int32_t start_position = 0, end_position = 0;
        SEGMENT_PTR* s = a;
        SEGMENT_PTR* e_start = nullptr;
        for (;; s = s->next) {
          e_start = entry_in_list(*list, s, start_position);
          if (e_start != nullptr || s == w) break;
        }
        SEGMENT_PTR* u = w;
        SEGMENT_PTR* e_end = nullptr;
        for (;; u = u->previous) {
          e_end = entry_in_list(*list, u, end_position);
          if (e_end != nullptr || u == a || u->previous == nullptr) break;
        }
        const bool inner = a->next != w;
        // The single entry may sit on one end of the run and move to the other, and that end
        // then goes: the inner points stay those between the two ends' places, and the walk
        // goes on after W's place.
        bool a_gone = false, w_gone = false;
        SEGMENT_PTR* a_after = nullptr;
        SEGMENT_PTR* w_after = nullptr;
        if (e_start != nullptr && e_end != nullptr) {
          if (s == u) {
            SEGMENT_PTR* e = s->partner;
            SEGMENT_PTR* end = along(a) < along(w)
                                   ? (start_position % 2 == 1 ? a : w)
                                   : (along(a) > along(w) ? (start_position % 2 == 1 ? w : a) : w);
            move_entry_to(e, end);
            if (!are_vertices_identical(*s->vertex, *e->vertex)) {
              a_gone = s == a;
              w_gone = s == w;
              a_after = a->next;
              w_after = w->next;
              drop_outline_record(outline, s, true, g, row_lists, column_lists);
            }
          } else {
            // The entry found from each end moves onto that end; its own outline point goes.
            const auto settle = [&](SEGMENT_PTR* found, SEGMENT_PTR* end) {
              if (are_vertices_identical(*found->vertex, *end->vertex)) return;
              SEGMENT_PTR* e = found->partner;
              e->partner = end;
              end->partner = e;
              (rows ? e->vertex->x : e->vertex->y) = along(end);
              drop_outline_record(outline, found, true, g, row_lists, column_lists);
            };
            settle(s, a);
            settle(u, w);
          }
        }
        if (inner) {
          // Inner points of the run leave the list; those off the other direction's lines
          // leave the outline too (kept, flagged removed).
          const double other_origin = rows ? g.origx : g.origy;
          const double other_step = rows ? g.dx : g.dy;
          // T strictly inside the run: met before W walking from the record after A.
          const auto inside_run = [&](const SEGMENT_PTR* t) {
            if (a_gone) return t != w && (t == a_after || a_after->comes_before(t, w));
            if (w_gone) return a->comes_before(t, w_after);
            return a->comes_before(t, w);
          };
          // Entries further on that designated a point taken out here: dropping the point
          // clears their links, yet they go as entries of a removed point would.
          std::vector<const SEGMENT_PTR*> of_removed;
          SEGMENT_PTR* l = list->first_segment;
          for (int32_t k = list->nb_vertices; k > 0 && l != nullptr; --k) {
            SEGMENT_PTR* following = l->next;
            SEGMENT_PTR* t = l->partner;
            if ((t != nullptr && t->removed != 0) ||
                (t == nullptr &&
                 std::find(of_removed.begin(), of_removed.end(), l) != of_removed.end())) {
              list->remove_segment(l, true);
            } else if (t != nullptr && inside_run(t) &&
                       ((t->previous != nullptr && across(t->previous) == across(l)) ||
                        (t->next != nullptr && across(t->next) == across(l)))) {
              if (!on_centre_line(along(t), other_origin, other_step)) {
                const SEGMENT_PTR* m = following;
                for (int32_t q = k - 1; q > 0 && m != nullptr; --q, m = m->next) {
                  if (m->partner == t) of_removed.push_back(m);
                }
                drop_outline_record(outline, t, false, g, row_lists, column_lists);
              } else if (t->partner == l) {
                t->partner = nullptr;
              }
              list->remove_segment(l, true);
            }
            l = following;
          }
        }
        // The count of the polygon's whole stretch along the line is settled once, from the
        // run that ends it: a run that the walk meets in its middle (the outline starts along
        // the line) is left as it is, and one that ends at a ring's last point goes on from the
        // ring's first point, whose run the walk has met before.
        const uint8_t before_along =
            rows ? SEGMENT_PTR::kAlongRowBefore : SEGMENT_PTR::kAlongColumnBefore;
        const uint8_t after_along =
            rows ? SEGMENT_PTR::kAlongRowAfter : SEGMENT_PTR::kAlongColumnAfter;
        constexpr uint8_t ring_ends = SEGMENT_PTR::kOpensRing | SEGMENT_PTR::kClosesRing;
        if (!a_gone && !w_gone && a != w && (a->crossing_along & before_along) == 0) {
          SEGMENT_PTR* ends[4] = {a, w, nullptr, nullptr};
          size_t nb_ends = 2;
          if ((w->crossing_along & after_along) != 0 &&
              (w->crossing_along & ring_ends) == SEGMENT_PTR::kClosesRing) {
            // The ring's first point: the record at w's point that opens the ring, designated
            // by an entry of the list, and the run along the line from it.
            SEGMENT_PTR* t = nullptr;
            SEGMENT_PTR* e = list->first_segment;
            for (int32_t k = 0; k < list->nb_vertices && e != nullptr; ++k, e = e->next) {
              if (e->partner != nullptr && e->partner != w && e->partner->removed == 0 &&
                  (e->partner->crossing_along & ring_ends) == SEGMENT_PTR::kOpensRing &&
                  are_vertices_identical(*e->partner->vertex, *w->vertex)) {
                t = e->partner;
                break;
              }
            }
            if (t != nullptr) {
              SEGMENT_PTR* u = t;
              for (int32_t k = 0; k <= outline.nb_vertices; ++k) {
                if (u->next == nullptr || u->next == t || u->next == a ||
                    across(u->next) != across(t) || !stays_on_line(u)) {
                  break;
                }
                u = u->next;
              }
              ends[2] = t;
              ends[3] = u;
              nb_ends = u == t ? 3 : 4;
            }
          }
          if ((ends[nb_ends - 1]->crossing_along & after_along) == 0) {
            settle_stretch_count(outline, *list, std::span<SEGMENT_PTR* const>(ends, nb_ends), rows,
                                 w, w_gone, w_after, g, row_lists, column_lists);
          }
        }
        next_cur = w_gone ? w_after : w;
      }
    }
    if (next_cur == nullptr || next_cur->removed != 0 || next_cur->position <= cur_number) break;
    cur = next_cur;
  }
  return outline.nb_vertices >= 3;
}

}  // namespace

void VECTOR::remove_edges_on_centre_lines(const HEADER_NOLT_ARRAY& grid,
                                          std::span<VECTOR> row_lists,
                                          std::span<VECTOR> column_lists) {
  if (remove_edges_phase(*this, true, grid, row_lists, column_lists)) {
    remove_edges_phase(*this, false, grid, row_lists, column_lists);
  }
}

void VECTOR::merge_runs_on_centre_lines(const HEADER_NOLT_ARRAY& grid, std::span<VECTOR> row_lists,
                                        std::span<VECTOR> column_lists) {
  if (merge_runs_phase(*this, true, grid, row_lists, column_lists)) {
    merge_runs_phase(*this, false, grid, row_lists, column_lists);
  }
}

void VECTOR::fill_array_from_vector(const std::array<double, 2>& entry,
                                    const std::array<double, 2>& exit, VECTOR& cell,
                                    double orientation) {
  if (cell.nb_vertices < 4 || cell.first_segment == nullptr) return;
  // Corners in the cell's order: lower left, upper left, upper right, lower right.
  SEGMENT_PTR* corners[4];
  SEGMENT_PTR* r = cell.first_segment;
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
