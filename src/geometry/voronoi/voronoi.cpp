// Voronoi cells of the vertices of a surface, cut to the rectangle of a grid.
//
// A cell is built from the circumcentres of the vertex's triangles: the polygon of the
// centres around an inner vertex, closed by two rays across the hull edges and a piece of the
// rectangle's outline around a hull vertex, and cut where it leaves the rectangle. Where that
// construction cannot give the vertex's cell (a centre of a hull corner outside the rectangle,
// a Voronoi edge whose two centres lie outside while the edge crosses the rectangle, a vertex
// of no triangle), the cell is the rectangle cut by the bisectors between the vertex and its
// neighbours, which is what the construction gives wherever it holds. All working state
// belongs to one call.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/grid/grid_header.hpp"
#include "core/sorting/sorting.hpp"
#include "geometry/triangles/triangles.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

const char* const diagram_name = "Vorono\xc3\xaf Diagram";

struct PT {
  double x = 0.0;
  double y = 0.0;
};

double signed_area(const std::vector<PT>& ring) {
  double a = 0.0;
  if (ring.empty()) return a;
  // About the first point: coordinates far from the origin keep their digits.
  const PT o = ring.front();
  for (size_t i = 0; i < ring.size(); ++i) {
    const PT p{ring[i].x - o.x, ring[i].y - o.y};
    const PT& r = ring[(i + 1) % ring.size()];
    const PT q{r.x - o.x, r.y - o.y};
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2.0;
}

class VORONOI_BUILDER {
 public:
  VORONOI_BUILDER(SURFACE& surface, const HEADER_NOLT_ARRAY& header, ZONE* zone, ZONES* zones)
      : s_(surface), zone_(zone), zones_(zones) {
    std::array<double, 8> c{};
    header.get_header_corners(c, true);
    for (int k = 0; k < 4; ++k) corner_[k] = {c[k], c[4 + k]};
    w_ = corner_[1].x - corner_[0].x;
    h_ = corner_[3].y - corner_[0].y;
    b_ = 1.1 * std::sqrt(w_ * w_ + h_ * h_);
    for (const PT& p : corner_) outline_.add_point_to_vector(p.x, p.y);
    outline_.close_vector();
    outline_.compute_vector_lengths();
    probe_.add_point_to_vector(0.0, 0.0);
    probe_.add_point_to_vector(0.0, 0.0);
  }

  void build() {
    if (zone_ != nullptr) zone_->name = diagram_name;
    const int32_t nv = s_.vertices.count;
    const int32_t nt = s_.triangles.nb;
    if (nt == 0) {
      for (int32_t p = 1; p <= nv; ++p) emit(p, {});
      return;
    }
    if (!s_.triangles_of_vertex) s_.build_vertex_triangle_lists();
    centre_.assign(static_cast<size_t>(nt) + 1, PT{});
    for (int32_t k = 1; k <= nt; ++k) {
      const TRIANGLE& t = s_.triangles.triangle(k);
      // Collinear corners have no centre: their centroid stands in, and the cells around
      // them are cut from their neighbours' bisectors instead.
      const std::optional<VERTEX> c = t.compute_circumcentre();
      const VERTEX g = c ? *c : t.compute_triangle_centroid();
      centre_[k] = {g.x, g.y};
    }
    if (nt == 1) {
      single_triangle();
      return;
    }
    for (int32_t p = 1; p <= nv; ++p) {
      const DYNAMIC_LIST_OF_TRIANGLES& around = (*s_.triangles_of_vertex)(p);
      switch (around.nb) {
        case 0:
          emit(p, {});
          break;
        case 1:
          hull_corner(p, around.triangle(1));
          break;
        case 2:
          two_triangles(p, around);
          break;
        default:
          ring_cell(p, around);
      }
    }
  }

 private:
  // ---- the rectangle ---------------------------------------------------------------------

  bool inside(const PT& p) const {
    return corner_[0].x < p.x && p.x < corner_[1].x && corner_[0].y < p.y && p.y < corner_[3].y;
  }

  // The first crossing of [p, q] with the outline, sides in order 1 to 4; without one, the
  // previous crossing stands and the result is false.
  bool crossing(const PT& p, const PT& q) {
    VERTEX& a = *probe_.first_segment->vertex;
    VERTEX& b = *probe_.first_segment->next->vertex;
    a.x = p.x, a.y = p.y;
    b.x = q.x, b.y = q.y;
    VERTEX x;
    double s = 0.0;
    if (!outline_.find_crossing_with_segment(*probe_.first_segment, x, &s)) return false;
    crossed_ = {x.x, x.y};
    abscissa_ = s;
    return true;
  }

  // The far point of the edge a -> b: the midpoint moved b_ times the edge turned a quarter
  // turn clockwise. An edge short enough to leave that point inside the rectangle, where the
  // ray would cross nothing, moves it b_ along the unit normal instead, beyond the rectangle.
  PT far_point(const PT& a, const PT& b) const {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const PT mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    const PT far{mid.x + b_ * ey, mid.y - b_ * ex};
    if (!inside(far)) return far;
    const double length = std::hypot(ex, ey);
    const double f = length > 0.0 ? b_ / length : 0.0;
    return {mid.x + f * ey, mid.y - f * ex};
  }

  bool ray_crossing(const PT& z, const VERTEX& a, const VERTEX& b) {
    return crossing(z, far_point({a.x, a.y}, {b.x, b.y}));
  }

  // The side code of an abscissa; one that names no side leaves `code` as it was.
  void side_code(double s, int32_t& code) const {
    if (s < w_) {
      code = 1;
    } else if (s < w_ + h_) {
      code = 2;
    } else if (s < 2 * w_ + h_) {
      code = 3;
    } else if (s < 2 * w_ + 2 * h_) {
      code = 4;
    }
  }

  // Corners s1 + 1, ..., s2, counting on from 4 to 1.
  void corner_walk(int32_t s1, int32_t s2, std::vector<PT>& cell) const {
    for (int32_t k = s1; k != s2;) {
      k = k % 4 + 1;
      cell.push_back(corner_[k - 1]);
    }
  }

  // ---- cells ------------------------------------------------------------------------------

  PT centre_of(const TRIANGLE& t) const { return centre_[t.num]; }

  // The cell of vertex p, or, where it is not p's Voronoi cell cut to the rectangle, that cell
  // from the bisectors; then a zone and a vector for it.
  void emit(int32_t p, std::vector<PT> cell) {
    std::vector<PT> exact = clipped_cell(p);
    const double tolerance = 1e-10 * std::fabs(w_ * h_);
    if (cell.size() < 3 || !(std::fabs(signed_area(cell) - signed_area(exact)) <= tolerance)) {
      cell = std::move(exact);
    }
    ZONE* target = zone_;
    if (zones_ != nullptr) {
      target = new ZONE;
      target->name = diagram_name;
      zones_->zones.add_zone_to_list(target);
      zone_ = target;
    }
    if (target == nullptr) return;
    auto* v = new VECTOR;
    v->init_vector();
    for (const PT& q : cell) v->add_point_to_vector(q.x, q.y);
    v->close_vector();
    target->vectors.add_vector_to_list(v);
  }

  // The rectangle cut by the bisector between p and each of its neighbours: the corners of its
  // triangles, or, for a vertex of no triangle, the other vertices.
  std::vector<PT> clipped_cell(int32_t p) const {
    const VERTEX& vp = s_.vertices.vertex(p);
    std::vector<const VERTEX*> others;
    const bool with_triangles = s_.triangles_of_vertex && (*s_.triangles_of_vertex)(p).nb > 0;
    if (with_triangles) {
      const DYNAMIC_LIST_OF_TRIANGLES& around = (*s_.triangles_of_vertex)(p);
      for (int32_t k = 1; k <= around.nb; ++k) {
        const TRIANGLE& t = around.triangle(k);
        for (const VERTEX* c : {t.corner1, t.corner2, t.corner3}) {
          if (c != &vp) others.push_back(c);
        }
      }
    } else {
      for (const VERTEX* q : line_neighbours(p)) others.push_back(q);
    }
    std::vector<PT> ring(corner_.begin(), corner_.end());
    for (const VERTEX* q : others) {
      // Keep the points x with (q - p).(x - p) <= |q - p|^2 / 2.
      const double nx = q->x - vp.x, ny = q->y - vp.y;
      const double limit = (nx * nx + ny * ny) / 2.0;
      if (limit == 0.0) continue;  // a vertex at the same place cuts nothing
      const auto level = [&](const PT& a) { return nx * (a.x - vp.x) + ny * (a.y - vp.y) - limit; };
      std::vector<PT> kept;
      for (size_t i = 0; i < ring.size(); ++i) {
        const PT& a = ring[i];
        const PT& b = ring[(i + 1) % ring.size()];
        const double la = level(a), lb = level(b);
        if (la <= 0.0) kept.push_back(a);
        if ((la < 0.0 && lb > 0.0) || (la > 0.0 && lb < 0.0)) {
          const double t = la / (la - lb);
          kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
      }
      ring = std::move(kept);
      if (ring.empty()) break;
    }
    return ring;
  }

  // The vertices whose bisectors bound the cell of a vertex of no triangle: every other one
  // for a small set, else its two neighbours along the line of the vertices (a surface
  // without triangles holds points on one line).
  std::vector<const VERTEX*> line_neighbours(int32_t p) const {
    const int32_t nv = s_.vertices.count;
    std::vector<const VERTEX*> out;
    if (nv <= 2048) {
      for (int32_t k = 1; k <= nv; ++k) {
        if (k != p) out.push_back(&s_.vertices.vertex(k));
      }
      return out;
    }
    if (line_order_.empty()) {
      const VERTEX& a = s_.vertices.vertex(1);
      const VERTEX* far = &a;
      for (int32_t k = 2; k <= nv; ++k) {
        const VERTEX& v = s_.vertices.vertex(k);
        if (std::hypot(v.x - a.x, v.y - a.y) > std::hypot(far->x - a.x, far->y - a.y)) far = &v;
      }
      const double dx = far->x - a.x, dy = far->y - a.y;
      line_order_.resize(static_cast<size_t>(nv));
      std::iota(line_order_.begin(), line_order_.end(), 1);
      const auto along = [&](int32_t k) {
        const VERTEX& v = s_.vertices.vertex(k);
        return (v.x - a.x) * dx + (v.y - a.y) * dy;
      };
      std::sort(line_order_.begin(), line_order_.end(),
                [&](int32_t i, int32_t j) { return along(i) < along(j); });
      line_rank_.assign(static_cast<size_t>(nv) + 1, 0);
      for (size_t r = 0; r < line_order_.size(); ++r) line_rank_[line_order_[r]] = r;
    }
    const size_t r = line_rank_[p];
    if (r > 0) out.push_back(&s_.vertices.vertex(line_order_[r - 1]));
    if (r + 1 < line_order_.size()) out.push_back(&s_.vertices.vertex(line_order_[r + 1]));
    return out;
  }

  void single_triangle() {
    const TRIANGLE& t = s_.triangles.triangle(1);
    const PT z = centre_[1];
    PT x12, x23, x31;
    ray_crossing(z, *t.corner1, *t.corner2);
    x12 = crossed_;
    side_code(abscissa_, k12_);
    ray_crossing(z, *t.corner2, *t.corner3);
    x23 = crossed_;
    side_code(abscissa_, k23_);
    ray_crossing(z, *t.corner3, *t.corner1);
    x31 = crossed_;
    side_code(abscissa_, k31_);
    const auto cell = [&](const PT& a, int32_t ka, const PT& b, int32_t kb) {
      std::vector<PT> c{z, a};
      corner_walk(ka, kb, c);
      c.push_back(b);
      return c;
    };
    emit(t.corner1->id, cell(x31, k31_, x12, k12_));
    emit(t.corner2->id, cell(x12, k12_, x23, k23_));
    emit(t.corner3->id, cell(x23, k23_, x31, k31_));
  }

  void hull_corner(int32_t p, const TRIANGLE& t) {
    const VERTEX* vp = &s_.vertices.vertex(p);
    const VERTEX* a = t.corner1 == vp ? t.corner2 : t.corner2 == vp ? t.corner3 : t.corner1;
    const VERTEX* b = t.corner1 == vp ? t.corner3 : t.corner2 == vp ? t.corner1 : t.corner2;
    const PT z = centre_of(t);
    ray_crossing(z, *vp, *a);
    const PT x1 = crossed_;
    side_code(abscissa_, k1_);
    ray_crossing(z, *b, *vp);
    const PT x2 = crossed_;
    side_code(abscissa_, k2_);
    std::vector<PT> cell{z, x2};
    corner_walk(k2_, k1_, cell);
    cell.push_back(x1);
    emit(p, std::move(cell));
  }

  void two_triangles(int32_t p, const DYNAMIC_LIST_OF_TRIANGLES& around) {
    const VERTEX* vp = &s_.vertices.vertex(p);
    const TRIANGLE* t1 = &around.triangle(1);
    const TRIANGLE* t2 = &around.triangle(2);
    VERTEX *s1, *s2, *u;
    t1->find_common_vertices(*t2, s1, s2, u);
    if (!t1->has_directed_edge(vp, u)) std::swap(t1, t2);
    const PT z1 = centre_of(*t1), z2 = centre_of(*t2);
    std::vector<PT> cell;
    t1->find_common_vertices(*t2, s1, s2, u);
    if (inside(z1)) {
      ray_crossing(z1, *vp, *u);
      cell.push_back(z1);
    } else {
      crossing(z1, z2);
    }
    const PT x1 = crossed_;
    side_code(abscissa_, k1_);
    t2->find_common_vertices(*t1, s1, s2, u);
    if (inside(z2)) {
      ray_crossing(z2, *u, *vp);
      cell.push_back(z2);
    } else {
      crossing(z1, z2);
    }
    const PT x2 = crossed_;
    side_code(abscissa_, k2_);
    cell.push_back(x2);
    corner_walk(k2_, k1_, cell);
    cell.push_back(x1);
    emit(p, std::move(cell));
  }

  // ---- vertices of three triangles or more ------------------------------------------------

  [[noreturn]] static void no_crossing() {
    stop("ERROR: there is not intersection when there should be one!");
  }

  // The direction from p to the first shared vertex that is not p, turned towards the third
  // corner: its cross product's z with that corner (tie pass).
  double turn(const VERTEX& p, const TRIANGLE& from, const TRIANGLE& other) const {
    VERTEX *a, *b, *u;
    if (from.find_common_vertices(other, a, b, u) != 2) {
      stop("ERROR: there must be at least 2 common vertices between 2 neighbouring triangles.");
    }
    VERTEX d;
    if (a->is_same_vertex(p)) {
      d = b->vertex_subtract(p);
    } else if (b->is_same_vertex(p)) {
      d = a->vertex_subtract(p);
    } else {
      stop(
          "ERROR: the the current vertex should belong to the common points of the neighbouring "
          "triangles!");
    }
    return d.vertex_cross_product(u->vertex_subtract(p)).z;
  }

  void ring_cell(int32_t p, const DYNAMIC_LIST_OF_TRIANGLES& around) {
    const VERTEX& vp = s_.vertices.vertex(p);
    // The angles are measured in the plane of the cell.
    VERTEX plane_p;
    plane_p.set_vertex(vp.x, vp.y, 0.0);
    const int32_t n = around.nb;
    std::vector<double> angles(static_cast<size_t>(n) + 1, 0.0);
    std::vector<int32_t> ids(static_cast<size_t>(n) + 1, 0);
    const auto as_vertex = [](const PT& c) {
      VERTEX v;
      v.set_vertex(c.x, c.y, 0.0);
      return v;
    };
    ids[1] = around.triangle(1).num;
    const VERTEX first = as_vertex(centre_[ids[1]]);
    for (int32_t k = 2; k <= n; ++k) {
      const TRIANGLE& t = around.triangle(k);
      angles[k] = angle_between_directions(plane_p, first, as_vertex(centre_of(t)), true, true);
      ids[k] = t.num;
    }
    quicksort_doubles_with_integers(1, n, angles.data() + 1, ids.data() + 1, n, n);
    const auto tri = [&](int32_t k) -> const TRIANGLE& { return s_.triangles.triangle(ids[k]); };
    const auto cyclic = [n](int32_t k) { return k > n ? k - n : k < 1 ? k + n : k; };
    for (int32_t f = 1; f <= n; ++f) {
      const int32_t e = cyclic(f + 1);
      if (angles[f] != angles[e]) continue;
      const int32_t g = cyclic(e + 1);
      if (tri(f).is_neighbour_triangle(tri(g))) {
        if (turn(vp, tri(g), tri(f)) > 0.0) std::swap(ids[e], ids[f]);
      } else {
        const int32_t q = cyclic(f - 1);
        if (tri(e).is_neighbour_triangle(tri(q)) && turn(vp, tri(q), tri(e)) < 0.0) {
          std::swap(ids[e], ids[f]);
        }
      }
    }
    int32_t gap = 0;
    for (int32_t k = 1; k < n; ++k) {
      if (!tri(k).is_neighbour_triangle(tri(k + 1))) gap = k;
    }
    if (!tri(1).is_neighbour_triangle(tri(n))) gap = n;

    std::vector<PT> pts;
    std::vector<double> abs;
    PT q;
    bool q_inside = false;
    const auto clip = [&](const PT& z) {
      const bool z_inside = inside(z);
      if (!z_inside) {
        if (q_inside) {
          if (!crossing(q, z)) no_crossing();
          pts.push_back(crossed_);
          abs.push_back(abscissa_);
        }
      } else {
        if (!q_inside) {
          if (!crossing(q, z)) no_crossing();
          pts.push_back(crossed_);
          abs.push_back(abscissa_);
        }
        pts.push_back(z);
        abs.push_back(-1.0);
      }
      q = z;
      q_inside = z_inside;
    };
    const auto centre_at = [&](int32_t k) { return centre_[ids[k]]; };
    // The recorded points in order, with the corners between an exit and the next entry.
    const auto output = [&](bool closed, std::vector<PT>& cell) {
      const size_t m = pts.size();
      for (size_t j = 0; j < m; ++j) {
        cell.push_back(pts[j]);
        const size_t next = j + 1 < m ? j + 1 : 0;
        if (next == 0 && !closed) break;
        if (abs[j] != -1.0 && abs[next] != -1.0) {
          side_code(abs[j], code_a_);
          side_code(abs[next], code_b_);
          corner_walk(code_a_, code_b_, cell);
        }
      }
    };

    std::vector<PT> cell;
    if (gap == 0) {
      q = centre_at(n);
      q_inside = inside(q);
      for (int32_t k = 1; k <= n; ++k) clip(centre_at(k));
      output(true, cell);
      emit(p, std::move(cell));
      return;
    }
    const int32_t first_at = gap == n ? 1 : gap + 1;
    const int32_t last_at = gap;
    q = centre_at(first_at);
    q_inside = inside(q);
    if (q_inside) {
      pts.push_back(q);
      abs.push_back(-1.0);
    }
    for (int32_t k = first_at + 1; k <= n; ++k) clip(centre_at(k));
    if (gap != n) {
      for (int32_t k = 1; k <= gap; ++k) clip(centre_at(k));
    }
    output(false, cell);
    if (pts.empty()) {
      // Every centre lies outside: the cell comes from the bisectors.
      emit(p, {});
      return;
    }
    VERTEX *s1, *s2, *u;
    PT x1, x2;
    bool x1_recorded = false, x2_recorded = false;
    if (inside(centre_at(last_at))) {
      tri(last_at).find_common_vertices(tri(cyclic(last_at - 1)), s1, s2, u);
      ray_crossing(centre_at(last_at), *u, vp);
      x1 = crossed_;
      side_code(abscissa_, k1_);
    } else {
      x1 = pts.back();
      side_code(abs.back(), k1_);
      x1_recorded = true;
    }
    if (inside(centre_at(first_at))) {
      tri(first_at).find_common_vertices(tri(cyclic(first_at + 1)), s1, s2, u);
      ray_crossing(centre_at(first_at), vp, *u);
      x2 = crossed_;
      side_code(abscissa_, k2_);
    } else {
      x2 = pts.front();
      side_code(abs.front(), k2_);
      x2_recorded = true;
    }
    if (!x1_recorded) cell.push_back(x1);
    corner_walk(k1_, k2_, cell);
    if (!x2_recorded) cell.push_back(x2);
    emit(p, std::move(cell));
  }

  SURFACE& s_;
  ZONE* zone_;
  ZONES* zones_;
  std::array<PT, 4> corner_;
  double w_ = 0.0, h_ = 0.0, b_ = 0.0;
  VECTOR outline_;
  VECTOR probe_;
  std::vector<PT> centre_;
  // The last crossing found and its abscissa along the outline.
  PT crossed_;
  double abscissa_ = 0.0;
  // Side codes, each kept from cell to cell when an abscissa names no side.
  int32_t k12_ = 1, k23_ = 1, k31_ = 1, k1_ = 1, k2_ = 1, code_a_ = 1, code_b_ = 1;
  mutable std::vector<int32_t> line_order_;
  mutable std::vector<size_t> line_rank_;
};

}  // namespace

void SURFACE::build_voronoi_diagram(const HEADER_NOLT_ARRAY& header, ZONE* zone, ZONES* zones) {
  VORONOI_BUILDER(*this, header, zone, zones).build();
}

}  // namespace nolt
