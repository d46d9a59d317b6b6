// The cells of a grid whose centres lie inside a polygon, by scan lines along the row centres:
// the crossings of each row, taken in pairs, bound the runs of centres inside. The cost grows
// with the rows the polygon spans plus its edges' crossings, not with the grid.

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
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

namespace {

// The crossings of the row centre lines of one scan, in flat arrays kept from polygon to polygon
// of a thread: the polygon's cut by the centre lines (walk_centre_line_cut) without building
// its outline and line lists. The outline only matters to the rows where the clean-up of each
// edge's crossings merges a crossing into the one before it along the outline, when the two
// coincide within the tolerance: the crossing leaving hands its line's record the vertex of the
// one staying. So the outline is followed as a sequence of points, each row crossing keeping
// its own x; the rows then sort their crossings by x, stable in the order made.
struct ROW_SCAN {
  // Per row crossing, in the order made: its row and x.
  std::vector<int32_t> row;
  std::vector<double> x;
  // The crossings of the current edge, in the order of the cut and then along the edge: their
  // point, distance from the edge's start, and their row crossing (-1 on a column line).
  struct EDGE_POINT {
    double x, y, key;
    int32_t crossing;
    // Made in place in the edge's list.
    EDGE_POINT(double x, double y, double key, int32_t crossing)
        : x(x), y(y), key(key), crossing(crossing) {}
  };
  std::vector<EDGE_POINT> edge;
  // The rows' crossings grouped by row (first[j - row_min] .. first[j - row_min + 1]), by x.
  std::vector<int32_t> first;
  std::vector<int32_t> next;
  std::vector<double> grouped;
  std::vector<double> line;       // one row's crossings
  std::vector<double> distances;  // one edge's crossings, from its start
  double* keys(size_t n) {
    if (distances.size() < n) distances.resize(n);
    return distances.data();
  }
};

// A stable sort for the few crossings of one edge or one row: by insertion up to a few dozen
// (no storage to allocate), else std::stable_sort. Equal keys keep their order either way.
template <class It, class Less>
void stable_sort_few(It first, It last, Less less) {
  if (last - first > 32) {
    std::stable_sort(first, last, less);
    return;
  }
  for (It i = first + (first != last); i < last; ++i) {
    auto v = std::move(*i);
    It j = i;
    for (; j != first && less(v, *(j - 1)); --j) *j = std::move(*(j - 1));
    *j = std::move(v);
  }
}

// The distance from the edge's start to a crossing as vertex_distance measures it to the
// crossing's vertex (two coordinates, z 0), in the start's own dimension, before its root: the
// absolute difference in one dimension, the sum of squares in two or three.
double distance_under_root(const VERTEX& a, const LINE_CROSSING& c) {
  const double dx = a.x - c.x;
  const double dy = a.y - c.y;
  if (a.nb_coords == 1) return std::fabs(dx);
  if (a.nb_coords == 2) return dx * dx + dy * dy;
  const double dz = a.z - 0.0;
  return dx * dx + dy * dy + dz * dz;
}

ROW_SCAN& row_scan() {
  thread_local ROW_SCAN scan;
  return scan;
}

// The outline's point that the next crossing is compared with: the last one kept, which is the
// polygon's first point (no line record) until a crossing follows it.
struct KEPT_POINT {
  double x = 0.0, y = 0.0;
  int32_t crossing = -1;  // its row crossing; -1 for a column line or the first point
  bool on_line = false;   // a crossing (false: the first point)
};

bool coincide(const KEPT_POINT& a, double x, double y, double tolerance) {
  return std::fabs(a.x - x) <= tolerance && std::fabs(a.y - y) <= tolerance;
}

// Crossings clamped onto the grid's side borders (at x0 or x1) keep, at each side, the first of
// an odd count, the first and last of an even one: so the row keeps its pairs.
void trim_side_crossings(std::vector<double>& r, double x0, double x1) {
  int32_t at_start = 0, at_end = 0;
  for (double x : r) {
    at_start += x == x0;
    at_end += x == x1;
  }
  const auto drop = [&r](size_t k) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(k)); };
  if (at_start % 2 == 1) {
    for (int32_t k = 0; k < at_start - 1 && !r.empty(); ++k) drop(0);
  } else {
    for (int32_t k = 0; k < at_start - 2 && r.size() >= 2; ++k) drop(1);
  }
  if (at_end % 2 == 1) {
    for (int32_t k = 0; k < at_end - 1 && !r.empty(); ++k) drop(r.size() - 1);
  } else {
    for (int32_t k = 0; k < at_end - 2 && r.size() >= 2; ++k) drop(r.size() - 2);
  }
}

}  // namespace

namespace {

// The row crossings of one edge when no two of them can coincide: their y climbs or falls
// by more than the tolerance from each to the next. Along the edge the outline then meets
// the kept point only with the first of them (the nearest the edge's start, the first made
// among equally near ones) and ends on the last (the farthest, the last made among equally far
// ones), which is what following them one by one in that order gives. False, nothing done,
// when the crossings do not lie so (the caller follows them one by one).
bool follow_apart_crossings(const SEGMENT_PTR& r, std::span<const LINE_CROSSING> crossings,
                            ROW_SCAN& s, KEPT_POINT& kept, KEPT_POINT& outline_first,
                            KEPT_POINT& first_crossing, int64_t& outline_points, bool& whole) {
  const size_t n = crossings.size();
  const bool rising = n > 1 && crossings[1].y > crossings[0].y;
  for (size_t k = 1; k < n; ++k) {
    const double step = crossings[k].y - crossings[k - 1].y;
    if (!(std::fabs(step) > centre_tolerance) || (step > 0.0) != rising) return false;
  }
  size_t nearest = 0, farthest = n - 1;
  if (n > 1) {
    // Distances as the one-by-one order takes them: under the root unless they already rise.
    double* key = s.keys(n);
    for (size_t k = 0; k < n; ++k) {
      key[k] = distance_under_root(*r.vertex, crossings[k]);
      if (std::isnan(key[k])) return false;
    }
    if (!std::is_sorted(key, key + n)) {
      if (r.vertex->nb_coords != 1) {
        for (size_t k = 0; k < n; ++k) key[k] = std::sqrt(key[k]);
      }
      farthest = 0;
      for (size_t k = 1; k < n; ++k) {
        if (key[k] < key[nearest]) nearest = k;
        if (key[k] >= key[farthest]) farthest = k;
      }
    }
  }
  const int32_t first_index = static_cast<int32_t>(s.x.size());
  for (const LINE_CROSSING& c : crossings) {
    s.row.push_back(c.line);
    s.x.push_back(c.x);
  }
  const LINE_CROSSING& a = crossings[nearest];
  const KEPT_POINT first{a.x, a.y, first_index + static_cast<int32_t>(nearest), true};
  if (!coincide(kept, a.x, a.y, centre_tolerance)) {
    if (!kept.on_line) first_crossing = first;
    ++outline_points;
  } else if (!kept.on_line) {
    // The polygon's first point gives way to the crossing.
    outline_first = first;
  } else {
    whole = false;
    return true;
  }
  const LINE_CROSSING& b = crossings[farthest];
  kept = {b.x, b.y, first_index + static_cast<int32_t>(farthest), true};
  outline_points += static_cast<int64_t>(n) - 1;
  return true;
}

// The row crossings of the polygon into s.row and s.x, the outline followed with the crossings
// of the column lines (`columns`) or without them. Without them the walk cannot tell where a
// crossing between two row crossings keeps them apart, and false is returned, the crossings
// being left unfinished, as soon as a row crossing coincides with the row crossing kept before
// it (or the last with the first): the merges then need the whole outline. Otherwise the row
// crossings are those of the whole outline: a column crossing that a row crossing merges into,
// or that merges into one, holds the same point (each was placed onto the other's line), and
// the polygon's first point hands over no point.
bool follow_outline(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid, bool columns,
                    ROW_SCAN& s) {
  s.row.clear();
  s.x.clear();
  KEPT_POINT kept{polygon.first_segment->vertex->x, polygon.first_segment->vertex->y, -1, false};
  KEPT_POINT outline_first = kept;  // the outline's first point once the walk is done
  // The first crossing met off the polygon's first point: the outline's first point once the
  // polygon's, which is no crossing, has left it.
  KEPT_POINT first_crossing;
  int64_t outline_points = 1;
  bool whole = true;
  walk_centre_line_cut(
      polygon, grid, columns, true, centre_tolerance, [] {},
      [&](const SEGMENT_PTR& r, std::span<const LINE_CROSSING> crossings) {
        if (crossings.empty() || !whole) return;
        if (!columns &&
            follow_apart_crossings(r, crossings, s, kept, outline_first, first_crossing,
                                   outline_points, whole)) {
          return;
        }
        s.edge.clear();
        // The distances along the edge only order two crossings or more.
        const bool ordered = crossings.size() > 1;
        for (const LINE_CROSSING& c : crossings) {
          int32_t k = -1;
          if (!c.on_column) {
            k = static_cast<int32_t>(s.x.size());
            s.row.push_back(c.line);
            s.x.push_back(c.x);
          }
          s.edge.emplace_back(c.x, c.y, ordered ? distance_under_root(*r.vertex, c) : 0.0, k);
        }
        // Along the edge from its start, equal distances in the order of the cut. Crossings
        // already in that order need neither the roots nor the sort: the root keeps the order.
        const auto by_key = [](const auto& a, const auto& b) { return a.key < b.key; };
        if (ordered && !std::is_sorted(s.edge.begin(), s.edge.end(), by_key)) {
          if (r.vertex->nb_coords != 1) {
            for (ROW_SCAN::EDGE_POINT& e : s.edge) e.key = std::sqrt(e.key);
          }
          stable_sort_few(s.edge.begin(), s.edge.end(), by_key);
        }
        for (const ROW_SCAN::EDGE_POINT& e : s.edge) {
          if (!coincide(kept, e.x, e.y, centre_tolerance)) {
            if (!kept.on_line) first_crossing = {e.x, e.y, e.crossing, true};
            kept = {e.x, e.y, e.crossing, true};
            ++outline_points;
            continue;
          }
          if (!kept.on_line) {
            // The first point gives way to the crossing.
            kept = {e.x, e.y, e.crossing, true};
            outline_first = kept;
            continue;
          }
          if (!columns) {
            whole = false;
            return;
          }
          if (e.crossing >= 0) s.x[static_cast<size_t>(e.crossing)] = kept.x;
        }
      });
  if (!whole) return false;
  // A closed outline whose last point coincides with its first: the last crossing goes into the
  // first one.
  if (polygon.closed && outline_first.on_line && kept.crossing >= 0 &&
      coincide(outline_first, kept.x, kept.y, centre_tolerance)) {
    if (!columns) return false;
    if (outline_points >= 2) s.x[static_cast<size_t>(kept.crossing)] = outline_first.x;
  }
  // A first point that is no crossing leaves the outline, which then closes on the crossing
  // after it: the last crossing goes into that one when the two coincide (crossings on either
  // side of a first point beyond the grid, moved onto its limits).
  if (polygon.closed && !outline_first.on_line && first_crossing.on_line && outline_points >= 3 &&
      kept.crossing >= 0 && coincide(first_crossing, kept.x, kept.y, centre_tolerance)) {
    if (!columns) return false;
    s.x[static_cast<size_t>(kept.crossing)] = first_crossing.x;
  }
  return true;
}

}  // namespace

void find_cell_runs_inside_vector(const VECTOR& polygon, const HEADER_NOLT_ARRAY& grid,
                                  std::vector<CELL_RUN>& runs) {
  if (polygon.first_segment == nullptr) return;
  ROW_SCAN& s = row_scan();
  // The column lines are cut only where crossings coincide.
  if (!follow_outline(polygon, grid, false, s)) follow_outline(polygon, grid, true, s);
  if (s.row.empty()) return;

  // The crossings by row, each row's in the order made, then by x.
  const auto [low, high] = std::minmax_element(s.row.begin(), s.row.end());
  const int32_t row_min = *low;
  const auto rows = static_cast<size_t>(*high - row_min + 1);
  s.first.assign(rows + 1, 0);
  for (int32_t j : s.row) ++s.first[static_cast<size_t>(j - row_min) + 1];
  for (size_t j = 1; j <= rows; ++j) s.first[j] += s.first[j - 1];
  s.grouped.resize(s.x.size());
  s.next.assign(s.first.begin(), s.first.end() - 1);
  for (size_t k = 0; k < s.row.size(); ++k) {
    const int32_t at = s.next[static_cast<size_t>(s.row[k] - row_min)]++;
    s.grouped[static_cast<size_t>(at)] = s.x[k];
  }
  std::vector<double>& line = s.line;
  const double x0 = grid.origx;
  const double x1 = grid.origx + grid.nbx * grid.dx;
  const GRID_AXIS columns(grid.origx, grid.dx);
  // Each pair of a row's crossings bounds the centres inside. A centre on the point where one
  // pair ends and the next begins (a vertex of the outline touching the row's centre line from
  // one side) belongs to the first: the next pair starts after it, so that no cell is taken
  // twice.
  const auto pairs = [&](int32_t j, const double* b, const double* e) {
    int32_t last = 0;
    for (const double* q = b; q < e; q += 2) {
      const double xa = q[0];
      const double xb = q + 1 < e ? q[1] : xa;
      int32_t k = columns.index(xa);
      if (index_to_coordinate(k, grid.origx, grid.dx) - xa < -centre_tolerance) ++k;
      k = std::max({1, k, last + 1});
      int32_t m = columns.index(xb);
      if (index_to_coordinate(m, grid.origx, grid.dx) - xb > centre_tolerance) --m;
      m = std::min(grid.nbx, m);
      runs.emplace_back(CELL_RUN{j, k, m});
      last = std::max(last, m);
    }
  };
  for (size_t jr = 0; jr < rows; ++jr) {
    double* b = s.grouped.data() + s.first[jr];
    double* e = s.grouped.data() + s.first[jr + 1];
    if (b == e) continue;
    const int32_t j = row_min + static_cast<int32_t>(jr);
    // Sorted once, where the row's crossings lie.
    stable_sort_few(b, e, std::less<double>());
    if (std::none_of(b, e, [&](double x) { return x == x0 || x == x1; })) {
      pairs(j, b, e);
      continue;
    }
    line.assign(b, e);
    trim_side_crossings(line, x0, x1);
    pairs(j, line.data(), line.data() + line.size());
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
