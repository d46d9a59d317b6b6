// Covered areas of the cells along a polygon's outline: the exact area of the polygon clipped
// to a cell that holds one of its vertices, and a closed formula for each straight piece of the
// outline within any other crossed cell. Values are updated modulo the cell area, so pieces
// that cross one cell several times add up and the full cell left by the plain fill vanishes.
//
// A vertex cell is clipped against the outline edges that reach it only: the cells each edge
// passes through are listed once, so the work grows with the vertices plus the crossings.

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "arrays/polygons/polygon_cells.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "vectors/grid/vectors_on_grids.hpp"

namespace nolt {

namespace {

constexpr double eps = 1e-8;

// The outline's points in chain order, with their records (edge k runs from point k to k + 1,
// the last one back to the first). A ring ends at a ring jump (a record whose edge is no edge)
// or at the last point; an inclusion's ring repeats its first point at its end, so that along
// the ring the point after its last is its first.
struct Outline {
  std::vector<const SEGMENT_PTR*> records;
  std::vector<int32_t> ring_first, ring_last;  // the ends of each point's ring
  int32_t n() const { return static_cast<int32_t>(records.size()); }
  const VERTEX& point(int32_t k) const { return *records[static_cast<size_t>(k)]->vertex; }
  int32_t next(int32_t k) const { return k + 1 == n() ? 0 : k + 1; }
  int32_t previous(int32_t k) const { return k == 0 ? n() - 1 : k - 1; }
  int32_t next_on_ring(int32_t k) const {
    return k == ring_last[static_cast<size_t>(k)] ? ring_first[static_cast<size_t>(k)] : k + 1;
  }
  int32_t previous_on_ring(int32_t k) const {
    return k == ring_first[static_cast<size_t>(k)] ? ring_last[static_cast<size_t>(k)] : k - 1;
  }
  void find_rings() {
    ring_first.assign(records.size(), 0);
    ring_last.assign(records.size(), 0);
    int32_t first = 0;
    for (int32_t k = 0; k < n(); ++k) {
      if (k + 1 < n() && records[static_cast<size_t>(k)]->edge_valid) continue;
      for (int32_t q = first; q <= k; ++q) {
        ring_first[static_cast<size_t>(q)] = first;
        ring_last[static_cast<size_t>(q)] = k;
      }
      first = k + 1;
    }
  }
};

// Signed double area about the grid's origin (> 0: counter-clockwise).
double signed_double_area(const VECTOR& v, double ox, double oy) {
  double s = 0.0;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 0; k < v.nb_segments && r != nullptr && r->next != nullptr; ++k, r = r->next) {
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *r->next->vertex;
    s += (a.x - ox) * (b.y - oy) - (a.y - oy) * (b.x - ox);
  }
  return s;
}

struct Cell {
  double xmin, xmax, ymin, ymax;
  bool strictly_inside(const VERTEX& p) const {
    return xmin + eps < p.x && p.x < xmax - eps && ymin + eps < p.y && p.y < ymax - eps;
  }
  bool in_square(const VERTEX& p) const {
    return xmin <= p.x && p.x <= xmax && ymin <= p.y && p.y <= ymax;
  }
  bool on_side(const VERTEX& p) const {
    return std::fabs(p.x - xmin) < eps || std::fabs(p.x - xmax) < eps ||
           std::fabs(p.y - ymin) < eps || std::fabs(p.y - ymax) < eps;
  }
  // Where the segment a -> b enters (or leaves) the square widened by eps, brought onto the
  // square: the crossing of a segment that passes through a corner, which the exact crossing
  // of the square's sides misses by a rounding when the corner is no exact number (cells of
  // 0.3 m, or far from the origin), so that the clipped outline lost its entry or its exit.
  bool clipped_end(const VERTEX& a, const VERTEX& b, bool entering, double& x, double& y) const {
    double t0 = 0.0, t1 = 1.0;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double lo[2] = {xmin - eps - a.x, ymin - eps - a.y};
    const double hi[2] = {xmax + eps - a.x, ymax + eps - a.y};
    for (int k = 0; k < 2; ++k) {
      if (d[k] == 0.0) {
        if (lo[k] > 0.0 || hi[k] < 0.0) return false;
        continue;
      }
      double ta = lo[k] / d[k], tb = hi[k] / d[k];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
    }
    if (t0 > t1) return false;
    const double t = entering ? t0 : t1;
    x = std::clamp(a.x + t * d[0], xmin, xmax);
    y = std::clamp(a.y + t * d[1], ymin, ymax);
    return true;
  }
};

Cell cell_of(int32_t i, int32_t j, const HEADER_NOLT_ARRAY& g) {
  const double cx = index_to_coordinate(i, g.origx, g.dx);
  const double cy = index_to_coordinate(j, g.origy, g.dy);
  return {cx - g.dx / 2.0, cx + g.dx / 2.0, cy - g.dy / 2.0, cy + g.dy / 2.0};
}

void append(VECTOR& v, double x, double y) { v.add_point_to_vector(x, y); }

// Whether the edge from p to q, neither end strictly inside the cell, runs through the cell's
// inside; (mx, my) takes the middle of its stretch within the cell. The crossing count of the
// square misses an edge that starts on a side of the cell (a segment's start is no crossing),
// as the outline of a strip thinner than the cell does where its corner lies on a grid line.
bool crosses_interior(const Cell& c, const VERTEX& p, const VERTEX& q, double& mx, double& my) {
  double t0 = 0.0, t1 = 1.0;
  const double ex = q.x - p.x, ey = q.y - p.y;
  // The edge clipped to the closed square, one side at a time.
  const auto clip = [&t0, &t1](double dir, double room) {
    if (dir == 0.0) return room >= 0.0;
    const double t = room / dir;
    if (dir < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!clip(-ex, p.x - c.xmin) || !clip(ex, c.xmax - p.x) || !clip(-ey, p.y - c.ymin) ||
      !clip(ey, c.ymax - p.y) || !(t1 > t0)) {
    return false;
  }
  const double t = (t0 + t1) / 2.0;
  VERTEX m;
  m.set_vertex(p.x + t * ex, p.y + t * ey);
  if (!c.strictly_inside(m)) return false;
  mx = m.x;
  my = m.y;
  return true;
}

// Area of the polygon inside the cell, and the clipped outline's signed double area about the
// grid's origin. `edges` are the outline edges that reach the cell, in outline order.
// An inclusion that lies wholly inside the cell beside another part of the outline there is
// no part of the clipped outline: its signed double area is appended to `islands` instead.
double clip_to_cell(const Outline& o, const std::vector<int32_t>& edges, const Cell& c,
                    const HEADER_NOLT_ARRAY& g, double s, double& clipped_sign,
                    std::vector<double>& islands) {
  VECTOR square;
  append(square, c.xmin, c.ymin);
  append(square, c.xmin, c.ymax);
  append(square, c.xmax, c.ymax);
  append(square, c.xmax, c.ymin);
  square.close_vector();

  // The points of the edges (start and end) in outline order.
  std::vector<int32_t> points;
  points.reserve(edges.size() * 2);
  for (int32_t e : edges) {
    points.push_back(e);
    points.push_back(o.next(e));
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // A passage through the cell across a ring's first point would be split in two, its end
  // taken before its start: each ring's points start where a passage does, after the first gap.
  // When the whole ring reaches the cell, one ring of several (an inclusion, or the outline
  // that holds one) whose first point lies inside the cell starts at its first point outside,
  // so that its parts in the cell follow each other before the next ring's.
  const bool several_rings = !o.ring_last.empty() && o.ring_last[0] != o.n() - 1;
  for (auto ring = points.begin(); ring != points.end();) {
    const int32_t first = o.ring_first[static_cast<size_t>(*ring)];
    const int32_t last = o.ring_last[static_cast<size_t>(*ring)];
    const auto end = std::find_if(ring, points.end(), [last](int32_t k) { return k > last; });
    if (*ring == first && *(end - 1) == last) {
      const auto gap =
          std::adjacent_find(ring, end, [](int32_t a, int32_t b) { return b != a + 1; });
      if (gap != end) {
        std::rotate(ring, gap + 1, end);
      } else if (several_rings && c.strictly_inside(o.point(first))) {
        const auto out =
            std::find_if(ring, end, [&](int32_t k) { return !c.strictly_inside(o.point(k)); });
        if (out != end) std::rotate(ring, out, end);
      }
    }
    ring = end;
  }

  // Rings of several that lie wholly inside the cell (islands), and the other points.
  std::vector<int32_t> rest;
  std::vector<std::array<int32_t, 2>> island_rings;
  for (auto ring = points.begin(); several_rings && ring != points.end();) {
    const int32_t first = o.ring_first[static_cast<size_t>(*ring)];
    const int32_t last = o.ring_last[static_cast<size_t>(*ring)];
    const auto end = std::find_if(ring, points.end(), [last](int32_t k) { return k > last; });
    if (end - ring == last - first + 1 &&
        std::all_of(ring, end, [&](int32_t k) { return c.strictly_inside(o.point(k)); })) {
      island_rings.push_back({first, last});
    } else {
      rest.insert(rest.end(), ring, end);
    }
    ring = end;
  }

  // The local chain: the parts of the outline that pass through the cell.
  VECTOR chain;
  VERTEX near, far;
  // Two parts of the outline that do not meet are kept apart by a point outside the square:
  // the clipped outline then goes round the square's corners from the one's exit to the
  // other's entry, not straight through the cell when both lie on its sides.
  const auto begin_part = [&](const VERTEX& first) {
    if (chain.last_segment == nullptr || c.strictly_inside(first)) return;
    const VERTEX& last = *chain.last_segment->vertex;
    if (last.x == first.x && last.y == first.y) return;
    if (!c.on_side(last) || !c.on_side(first)) return;
    append(chain, 2.0 * c.xmax - c.xmin, 2.0 * c.ymax - c.ymin);
  };
  const auto make_chain = [&](const std::vector<int32_t>& listed) {
    for (int32_t k : listed) {
      const VERTEX& p = o.point(k);
      const int32_t kn = o.next(k);
      const VERTEX& q = o.point(kn);
      if (c.strictly_inside(p)) {
        // Along the ring: the neighbours of a ring's first and last points are its own.
        const VERTEX& before = o.point(o.previous_on_ring(k));
        const VERTEX& after = o.point(o.next_on_ring(k));
        const bool is_last = chain.last_segment != nullptr &&
                             chain.last_segment->vertex->x == before.x &&
                             chain.last_segment->vertex->y == before.y;
        if (!c.strictly_inside(before) && !is_last) {
          begin_part(before);
          append(chain, before.x, before.y);
        }
        append(chain, p.x, p.y);
        if (!c.strictly_inside(after)) append(chain, after.x, after.y);
      } else if (!c.strictly_inside(q) && o.records[static_cast<size_t>(k)]->edge_valid) {
        double mx = 0.0, my = 0.0;
        if (square.find_double_crossing_with_segment(*o.records[static_cast<size_t>(k)], near,
                                                     far)) {
          mx = (near.x + far.x) / 2.0;
          my = (near.y + far.y) / 2.0;
        } else if (!crosses_interior(c, p, q, mx, my)) {
          continue;
        }
        begin_part(p);
        append(chain, p.x, p.y);
        append(chain, mx, my);
        append(chain, q.x, q.y);
      }
    }
  };
  if (!island_rings.empty()) make_chain(rest);
  if (chain.first_segment == nullptr) {
    // Nothing but islands: they are the clipped outline, as a ring alone would be.
    island_rings.clear();
    make_chain(points);
  }
  for (const auto& [first, last] : island_rings) {
    double d = 0.0;
    for (int32_t k = first; k <= last; ++k) {
      const VERTEX& a = o.point(k);
      const VERTEX& b = o.point(k == last ? first : k + 1);
      d += (a.x - g.origx) * (b.y - g.origy) - (a.y - g.origy) * (b.x - g.origx);
    }
    islands.push_back(d);
  }
  chain.merge_coincident_vertices();

  // The clipped outline: the chain within the closed square, closed along the square's sides
  // in the polygon's sense.
  VECTOR clipped;
  const auto last_point = [&clipped]() -> std::array<double, 2> {
    return {clipped.last_segment->vertex->x, clipped.last_segment->vertex->y};
  };
  const SEGMENT_PTR* r = chain.first_segment;
  if (r != nullptr && c.in_square(*r->vertex)) append(clipped, r->vertex->x, r->vertex->y);
  VERTEX crossing;
  for (int32_t k = 0; k < chain.nb_segments && r != nullptr && r->next != nullptr;
       ++k, r = r->next) {
    const VERTEX& a = *r->vertex;
    const VERTEX& b = *r->next->vertex;
    const bool a_in = c.in_square(a);
    const bool b_in = c.in_square(b);
    if (!a_in && b_in) {
      std::array<double, 2> entry{b.x, b.y};
      const bool b_is_entry = c.on_side(b);
      if (!b_is_entry) {
        if (square.find_crossing_with_segment(const_cast<SEGMENT_PTR&>(*r), crossing)) {
          entry = {crossing.x, crossing.y};
        } else if (!c.clipped_end(a, b, true, entry[0], entry[1])) {
          continue;
        }
      }
      if (clipped.first_segment != nullptr) clipped.fill_array_from_vector(entry, last_point(), square, s);
      append(clipped, entry[0], entry[1]);
      if (!b_is_entry) append(clipped, b.x, b.y);
    } else if (a_in && c.on_side(a)) {
      if (b_in) append(clipped, b.x, b.y);
    } else if (a_in) {
      if (b_in) {
        append(clipped, b.x, b.y);
      } else if (square.find_crossing_with_segment(const_cast<SEGMENT_PTR&>(*r), crossing)) {
        append(clipped, crossing.x, crossing.y);
      } else if (double x = 0.0, y = 0.0; c.clipped_end(a, b, false, x, y)) {
        append(clipped, x, y);
      }
    }
  }
  if (clipped.first_segment == nullptr) {
    clipped_sign = 0.0;
    return 0.0;
  }
  clipped.fill_array_from_vector({clipped.first_segment->vertex->x, clipped.first_segment->vertex->y}, last_point(),
                                 square, s);
  clipped.close_vector();
  clipped_sign = signed_double_area(clipped, g.origx, g.origy);
  clipped.compute_area_and_orientation();
  return clipped.area;
}

// Whether the polygon (even-odd rule over its outline) holds the one of the cell's centre and
// four quarter points that lies farthest from the outline edges `edges` reaching the cell.
bool inside_away_from_edges(const Outline& o, const std::vector<int32_t>& edges, const Cell& c) {
  const double cx = (c.xmin + c.xmax) / 2.0, cy = (c.ymin + c.ymax) / 2.0;
  const double qx = (c.xmax - c.xmin) / 4.0, qy = (c.ymax - c.ymin) / 4.0;
  const std::array<std::array<double, 2>, 5> samples{
      {{cx, cy}, {cx - qx, cy - qy}, {cx + qx, cy - qy}, {cx + qx, cy + qy}, {cx - qx, cy + qy}}};
  const auto distance = [&](const std::array<double, 2>& p) {
    double d = 1e300;
    for (int32_t e : edges) {
      const VERTEX& a = o.point(e);
      const VERTEX& b = o.point(o.next(e));
      const double ex = b.x - a.x, ey = b.y - a.y;
      const double l2 = ex * ex + ey * ey;
      const double u =
          l2 > 0.0 ? std::clamp(((p[0] - a.x) * ex + (p[1] - a.y) * ey) / l2, 0.0, 1.0) : 0.0;
      d = std::min(d, std::hypot(a.x + u * ex - p[0], a.y + u * ey - p[1]));
    }
    return d;
  };
  std::array<double, 2> best = samples[0];
  double farthest = -1.0;
  for (const auto& p : samples) {
    const double d = distance(p);
    if (d > farthest) {
      farthest = d;
      best = p;
    }
  }
  bool in = false;
  for (int32_t k = 0; k < o.n(); ++k) {
    if (!o.records[static_cast<size_t>(k)]->edge_valid) continue;
    const VERTEX& a = o.point(k);
    const VERTEX& b = o.point(o.next(k));
    if ((a.y > best[1]) != (b.y > best[1]) &&
        best[0] < (b.x - a.x) * (best[1] - a.y) / (b.y - a.y) + a.x) {
      in = !in;
    }
  }
  return in;
}

// The part of cell (i, j) on the left of the piece (x1, y1) -> (x2, y2) that crosses it.
double left_area(double x1, double y1, double x2, double y2, int32_t i, int32_t j,
                 const HEADER_NOLT_ARRAY& g, double w) {
  const double adx = std::fabs(x2 - x1);
  const double ady = std::fabs(y2 - y1);
  const double xmin = index_to_coordinate(i, g.origx, g.dx) - g.dx / 2.0;
  const double xmax = xmin + g.dx;
  if (adx < g.dx - eps && ady < g.dy - eps) {
    // A corner cut off: a triangle.
    const double t = adx * ady / 2.0;
    if (x1 - xmin < eps || xmax - x1 < eps) {
      return ((x2 < x1 && y2 > y1) || (x2 >= x1 && y2 <= y1)) ? w - t : t;
    }
    return ((x2 > x1 && y2 >= y1) || (x2 <= x1 && y2 < y1)) ? w - t : t;
  }
  if (adx >= g.dx - eps) {
    // Across the whole width: h is the higher end's height above the cell's bottom. The bottom
    // is the piece's own cell's: the row of the higher end, taken by dividing by a step such
    // as 0.3 m or 0.1 m, or far from the origin, put an end on a grid line in the row above
    // or below and the cell took the whole cell or nothing.
    const double m = std::max(y1, y2);
    const double ymin = index_to_coordinate(j, g.origy, g.dy) - g.dy / 2.0;
    double h = std::clamp(m - ymin, 0.0, g.dy);
    if (h == 0.0) h = g.dy;
    return x2 > x1 ? (2.0 * (g.dy - h) + ady) * g.dx / 2.0 : (2.0 * h - ady) * g.dx / 2.0;
  }
  // Across the whole height: g is the farther end's distance from the cell's left side (the
  // piece's own cell's, as above).
  const double m = std::max(x1, x2);
  double d = std::clamp(m - xmin, 0.0, g.dx);
  if (d == 0.0) d = g.dx;
  return y2 > y1 ? (2.0 * d - adx) * g.dy / 2.0 : (2.0 * (g.dx - d) + adx) * g.dy / 2.0;
}

float modulo_cell(float v, float w) { return v - std::floor(v / w) * w; }

// The updates of each cell summed again in double. A piece of a strip thinner than the cell,
// or a cut leaving a sliver of it, brings the 32-bit sum within rounding of a multiple of the
// cell area, and the modulo may then land at the wrong end: a full cell for a sliver of water,
// or an empty one for a cell covered but for a sliver. So may a sliver passing by a corner of
// the cell, one of its two pieces there within the threshold and left out, the other not. The
// double sum of every piece (those left out too) tells the two ends apart; where the 32-bit
// value of a cell that took an update lies at the other end, it takes the double one, and
// otherwise stays as it is.
class CELL_SUMS {
 public:
  CELL_SUMS(NOLT_REAL_2D& array, double w) : array_(array), w_(w) {}
  // The cell's piece of `area`, its value before the piece being `before`; `kept` when the
  // 32-bit value takes the piece.
  void add(int64_t cell, float before, double area, bool kept) {
    auto [it, fresh] = sums_.try_emplace(cell, SUM{static_cast<double>(before), false});
    SUM& e = it->second;
    e.value += area;
    e.value -= std::floor(e.value / w_) * w_;
    e.updated = e.updated || kept;
  }
  void settle(int32_t nbx) {
    for (const auto& [cell, sum] : sums_) {
      if (!sum.updated) continue;
      const double e = sum.value;
      float& v =
          array_.values(static_cast<int32_t>(cell % nbx) + 1, static_cast<int32_t>(cell / nbx) + 1);
      if (std::fabs(static_cast<double>(v) - e) > w_ / 2.0) {
        v = static_cast<float>(std::clamp(e, 0.0, w_));
      }
    }
  }

 private:
  NOLT_REAL_2D& array_;
  double w_;
  struct SUM {
    double value;
    bool updated;
  };
  std::unordered_map<int64_t, SUM> sums_;
};

// The cells the edge from p to q passes through (its ends' cells included), within the grid.
template <class Visit>
void cells_along_edge(const VERTEX& p, const VERTEX& q, const HEADER_NOLT_ARRAY& g,
                      std::vector<double>& ts, Visit visit) {
  ts.clear();
  ts.push_back(0.0);
  ts.push_back(1.0);
  const auto lines = [&](double a, double b, double origin, double step, int32_t n) {
    if (a == b) return;
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double m1 = std::max(0.0, std::ceil((lo - origin) / step));
    const double m2 = std::min(static_cast<double>(n), std::floor((hi - origin) / step));
    for (double m = m1; m <= m2; m += 1.0) ts.push_back((origin + m * step - a) / (b - a));
  };
  lines(p.x, q.x, g.origx, g.dx, g.nbx);
  lines(p.y, q.y, g.origy, g.dy, g.nby);
  std::sort(ts.begin(), ts.end());
  const auto at = [&](double t) {
    const double x = p.x + t * (q.x - p.x);
    const double y = p.y + t * (q.y - p.y);
    visit(coordinate_to_index(x, g.origx, g.dx), coordinate_to_index(y, g.origy, g.dy));
  };
  at(0.0);
  for (size_t k = 1; k < ts.size(); ++k) {
    if (ts[k] > ts[k - 1]) at((ts[k - 1] + ts[k]) / 2.0);
  }
  at(1.0);
}

// The rings of the outline's edges (the steps between records whose edge is valid), each
// a closed run of points; false when the edges do not close into rings.
bool same_xy(const VERTEX& a, const VERTEX& b) { return a.x == b.x && a.y == b.y; }

bool rings_of_edges(const VECTOR& polygon, std::vector<std::vector<const VERTEX*>>& rings) {
  std::vector<std::vector<const VERTEX*>> chains;  // each: its points, first to last
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 0; k < polygon.nb_vertices && r != nullptr && r->next != nullptr;
       ++k, r = r->next) {
    if (!r->edge_valid) continue;
    const VERTEX* a = r->vertex;
    const VERTEX* b = r->next->vertex;
    if (chains.empty() || !same_xy(*chains.back().back(), *a)) chains.push_back({a});
    chains.back().push_back(b);
  }
  // A chain that ends where a later one starts goes on with it (the closing side of a first
  // ring drawn after the other rings, as one-vector shapefile records hold it).
  for (size_t c = 0; c < chains.size(); ++c) {
    for (size_t d = c + 1; d < chains.size();) {
      if (!same_xy(*chains[c].front(), *chains[c].back()) &&
          same_xy(*chains[d].front(), *chains[c].back())) {
        chains[c].insert(chains[c].end(), chains[d].begin() + 1, chains[d].end());
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(d));
        d = c + 1;
      } else {
        ++d;
      }
    }
  }
  for (auto& chain : chains) {
    if (chain.size() < 2 || !same_xy(*chain.front(), *chain.back())) return false;
    chain.pop_back();
    rings.push_back(std::move(chain));
  }
  return true;
}

// A polygon of several rings whose drawing agrees with its rings' places: each ring turns the
// way of the whole (the sign of its signed area) when it lies inside an even number of the
// other rings (an outline), the other way when inside an odd number (a hole). The pieces of the
// outline take the inside on the side that sign gives, so a hole drawn the same way as its
// outline, or two parts drawn opposite ways, gave a hole's cells its own area instead of the
// rest of the cell. Such a drawing gets a private copy whose disagreeing rings are reversed;
// one that agrees (a single ring among them) is used as it is.
std::unique_ptr<VECTOR> consistently_drawn(const VECTOR& polygon, double s) {
  std::vector<std::vector<const VERTEX*>> rings;
  if (!rings_of_edges(polygon, rings) || rings.size() < 2) return nullptr;
  const auto area = [](const std::vector<const VERTEX*>& ring) {
    double a = 0.0;
    for (size_t k = 0, m = ring.size() - 1; k < ring.size(); m = k++) {
      a += (ring[m]->x - ring[0]->x) * (ring[k]->y - ring[0]->y) -
           (ring[k]->x - ring[0]->x) * (ring[m]->y - ring[0]->y);
    }
    return a;
  };
  const auto holds = [](const std::vector<const VERTEX*>& ring, double x, double y) {
    bool in = false;
    for (size_t k = 0, m = ring.size() - 1; k < ring.size(); m = k++) {
      const VERTEX& a = *ring[k];
      const VERTEX& b = *ring[m];
      if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  };
  std::vector<bool> reverse(rings.size(), false);
  bool any = false;
  for (size_t r = 0; r < rings.size(); ++r) {
    // Whether the ring lies inside an even number of the others, by the majority of three of
    // its points: a ring that touches another at one point is still placed right.
    int32_t even = 0;
    const size_t n = rings[r].size();
    for (const size_t at : {size_t{0}, n / 3, 2 * n / 3}) {
      int32_t depth = 0;
      for (size_t q = 0; q < rings.size(); ++q) {
        if (q != r && holds(rings[q], rings[r][at]->x, rings[r][at]->y)) ++depth;
      }
      if (depth % 2 == 0) ++even;
    }
    const double own = area(rings[r]);
    if (own == 0.0) continue;
    const bool turns_as_whole = (own > 0.0) == (s > 0.0);
    reverse[r] = turns_as_whole != (even >= 2);
    any = any || reverse[r];
  }
  if (!any) return nullptr;
  // The rings one after the other, each closing on its first point before the gap to the next.
  auto copy = std::make_unique<VECTOR>();
  for (size_t r = 0; r < rings.size(); ++r) {
    std::vector<const VERTEX*> ring = rings[r];
    if (reverse[r]) std::reverse(ring.begin() + 1, ring.end());
    for (const VERTEX* p : ring) copy->add_point_to_vector(p->x, p->y);
    copy->add_point_to_vector(ring[0]->x, ring[0]->y);
    copy->last_segment->edge_valid = false;
  }
  copy->close_vector();
  return copy;
}

}  // namespace

void add_covered_areas(NOLT_REAL_2D& array, const VECTOR& polygon_as_given,
                       const HEADER_NOLT_ARRAY& g, float w) {
  if (w == 0.0f || g.nbx < 1 || g.nby < 1) return;
  const std::unique_ptr<VECTOR> redrawn =
      consistently_drawn(polygon_as_given, signed_double_area(polygon_as_given, g.origx, g.origy));
  const VECTOR& polygon = redrawn ? *redrawn : polygon_as_given;
  const double s = signed_double_area(polygon, g.origx, g.origy);
  const auto linear = [&g](int32_t i, int32_t j) {
    return static_cast<int64_t>(j - 1) * g.nbx + (i - 1);
  };
  const auto in_grid = [&g](int32_t i, int32_t j) {
    return i >= 1 && i <= g.nbx && j >= 1 && j <= g.nby;
  };

  Outline o;
  o.records.reserve(static_cast<size_t>(std::max(0, polygon.nb_vertices)));
  const SEGMENT_PTR* r = polygon.first_segment;
  for (int32_t k = 0; k < polygon.nb_vertices && r != nullptr; ++k, r = r->next) {
    o.records.push_back(r);
  }
  o.find_rings();

  // Cells holding a vertex strictly inside them, away from every grid line, in the order of
  // their first vertex; then the edges that reach each of them.
  std::vector<int64_t> vertex_cells;
  std::unordered_map<int64_t, std::vector<int32_t>> reaching;
  for (int32_t k = 0; k < o.n(); ++k) {
    const VERTEX& p = o.point(k);
    const double rx = std::fmod(p.x - g.origx, g.dx);
    const double ry = std::fmod(p.y - g.origy, g.dy);
    if (!(eps < rx && rx < g.dx - eps && eps < ry && ry < g.dy - eps)) continue;
    const int32_t i = coordinate_to_index(p.x, g.origx, g.dx);
    const int32_t j = coordinate_to_index(p.y, g.origy, g.dy);
    if (!in_grid(i, j)) continue;
    if (reaching.try_emplace(linear(i, j)).second) vertex_cells.push_back(linear(i, j));
  }
  if (!reaching.empty()) {
    std::vector<double> ts;
    for (int32_t k = 0; k < o.n(); ++k) {
      cells_along_edge(o.point(k), o.point(o.next(k)), g, ts, [&](int32_t i, int32_t j) {
        if (!in_grid(i, j)) return;
        auto it = reaching.find(linear(i, j));
        if (it == reaching.end()) return;
        if (it->second.empty() || it->second.back() != k) it->second.push_back(k);
      });
    }
  }
  std::unordered_set<int64_t> handled;
  // Areas within t of 0 or of the cell area are taken as rounding.
  const double t = g.dx * g.dy * static_cast<double>(5e-7f);
  const double wd = w;
  CELL_SUMS sums(array, wd);
  for (int64_t cell : vertex_cells) {
    const int32_t i = static_cast<int32_t>(cell % g.nbx) + 1;
    const int32_t j = static_cast<int32_t>(cell / g.nbx) + 1;
    double sign = 0.0;
    std::vector<double> islands;
    const double clip_area = clip_to_cell(o, reaching[cell], cell_of(i, j, g), g, s, sign, islands);
    const float a = static_cast<float>(clip_area);
    float& v = array.values(i, j);
    handled.insert(cell);
    // Each island updates the cell as a clipped outline of its own would.
    const auto add_islands = [&] {
      for (const double d : islands) {
        const double area = std::fabs(d) / 2.0;
        const float ai = static_cast<float>(area);
        sums.add(cell, v, d * s > 0.0 ? area : wd - area, true);
        v = modulo_cell(d * s > 0.0 ? v + ai : v + w - ai, w);
      }
    };
    if (!(a > t && std::fabs(a - w) > t)) {
      // A clip of next to no area, or of next to the whole cell (a sliver of a polygon, a
      // notch of no width): its turning is rounding and cannot tell a sliver of water from a
      // cell covered but for a sliver, and a whole cell would vanish modulo the cell area.
      // Which of the two it is the polygon says away from the sliver. A cell the plain fill
      // left empty or full takes the covered area itself; an earlier value adds it as the
      // other updates do.
      const double small = std::min(clip_area, wd - clip_area);
      const bool inside = inside_away_from_edges(o, reaching[cell], cell_of(i, j, g));
      if (inside && (v == 0.0f || v == w)) {
        v = static_cast<float>(wd - small);
      } else {
        v = modulo_cell(v + static_cast<float>(inside ? wd - small : small), w);
      }
      add_islands();
      continue;
    }
    sums.add(cell, v, sign * s > 0.0 ? clip_area : wd - clip_area, true);
    v = sign * s > 0.0 ? v + a : v + w - a;
    v = modulo_cell(v, w);
    add_islands();
  }

  // The outline cut at every grid line: each piece lies within one cell.
  HEADER_NOLT_ARRAY borders;
  borders.copy_header(g);
  borders.nb_blocks = 0;
  borders.origx = g.origx - g.dx / 2.0;
  borders.origy = g.origy - g.dy / 2.0;
  borders.nbx = g.nbx + 1;
  borders.nby = g.nby + 1;
  std::vector<VECTOR> rows, columns;
  std::unique_ptr<VECTOR> pieces =
      polygon.intersect_vectors(borders, rows, columns, true, false, 1e-8, 1);
  rows.clear();
  columns.clear();
  r = pieces->first_segment;
  // The cut outline of a polygon with inclusions goes from a ring's last crossing straight to
  // the next ring: the piece that closes the ring, from that crossing back to the ring's first
  // point, is taken from the record of the jump. (Left out, it cost the cell it crosses its
  // area wherever the ring's first point lies on a grid line.)
  // A first ring that goes on after the last jump (a shapefile record read in one vector: its
  // rings jump back to the first one's last point, and the vector's own closing side ends it)
  // is not closed at the first jump: there the piece back to its first point does not exist,
  // and taken, it gave the cell it crossed a side of the ring twice.
  bool first_ring_goes_on = false;
  {
    const SEGMENT_PTR* q = pieces->first_segment;
    for (int32_t k = 0; k < pieces->nb_segments && q != nullptr && q->next != nullptr;
         ++k, q = q->next) {
      first_ring_goes_on = q->edge_valid;
    }
  }
  bool first_jump = true;
  const SEGMENT_PTR* ring_start = pieces->first_segment;
  for (int32_t k = 0; k < pieces->nb_segments && r != nullptr && r->next != nullptr;
       ++k, r = r->next) {
    const SEGMENT_PTR* to = r->next;
    if (!r->edge_valid) {
      to = ring_start;
      ring_start = r->next;
      const bool open_first_ring = first_jump && first_ring_goes_on;
      first_jump = false;
      if (open_first_ring) continue;
      if (to == nullptr || to->vertex->is_same_vertex(*r->vertex, 0.0)) continue;
    }
    const double x1 = r->vertex->x, y1 = r->vertex->y;
    const double x2 = to->vertex->x, y2 = to->vertex->y;
    if (x1 == x2 && std::fmod(x1 - g.origx, g.dx) == 0.0) continue;
    if (y1 == y2 && std::fmod(y1 - g.origy, g.dy) == 0.0) continue;
    const int32_t i = coordinate_to_index((x1 + x2) / 2.0, g.origx, g.dx);
    const int32_t j = coordinate_to_index((y1 + y2) / 2.0, g.origy, g.dy);
    if (!in_grid(i, j) || handled.count(linear(i, j)) != 0) continue;
    const double exact = left_area(x1, y1, x2, y2, i, j, g, w);
    const float d = static_cast<float>(exact);
    float& v = array.values(i, j);
    const bool kept = d > t && std::fabs(d - w) > t;
    sums.add(linear(i, j), v, s > 0.0 ? exact : wd - exact, kept);
    if (!kept) continue;
    v = s > 0.0 ? v + d : v + w - d;
    v = modulo_cell(v, w);
  }
  sums.settle(g.nbx);
}

}  // namespace nolt
