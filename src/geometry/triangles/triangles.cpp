#include "geometry/triangles/triangles.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/containers/growth.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "platform/gl/gl.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Primitive code of glBegin for separate triangles.
constexpr gl::GLenum gl_triangles = 0x0004;

// The barycentric weights of (x, y) in the triangle of the corners; false when the corners
// span no area (D = 0 exactly), the weights then left as they are.
bool plane_weights(const TRIANGLE& t, double x, double y, std::array<double, 3>& w) {
  const double x1 = t.corner1->x, y1 = t.corner1->y;
  const double x2 = t.corner2->x, y2 = t.corner2->y;
  const double x3 = t.corner3->x, y3 = t.corner3->y;
  const double d = x2 * y1 - x3 * y1 - x1 * y2 + x3 * y2 + x1 * y3 - x2 * y3;
  if (d == 0.0) return false;
  w[0] = (x2 * y - x3 * y - x * y2 + x3 * y2 + x * y3 - x2 * y3) / d;
  w[1] = (x * y1 - x3 * y1 - x1 * y + x3 * y + x1 * y3 - x * y3) / d;
  w[2] = (x2 * y1 - x * y1 - x1 * y2 + x * y2 + x1 * y - x2 * y) / d;
  return true;
}

double plane_value(const TRIANGLE& t, const std::array<double, 3>& w) {
  return w[0] * t.corner1->z + w[1] * t.corner2->z + w[2] * t.corner3->z;
}

void draw_corners(const TRIANGLE& t) {
  const VERTEX& c1 = *t.corner1;
  const VERTEX& c2 = *t.corner2;
  const VERTEX& c3 = *t.corner3;
  const double ux = c2.x - c1.x, uy = c2.y - c1.y, uz = c2.z - c1.z;
  const double vx = c3.x - c2.x, vy = c3.y - c2.y, vz = c3.z - c2.z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 0.0) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  gl::glBegin(gl_triangles);
  gl::glNormal3d(nx, ny, nz);
  gl::glVertex3d(c1.x, c1.y, c1.z);
  gl::glVertex3d(c2.x, c2.y, c2.z);
  gl::glVertex3d(c3.x, c3.y, c3.z);
  gl::glEnd();
}

bool is_corner_of(const VERTEX* v, const TRIANGLE& t) {
  return v != nullptr && (v == t.corner1 || v == t.corner2 || v == t.corner3);
}

}  // namespace

// ---- TRIANGLE ----------------------------------------------------------------------------------

void TRIANGLE::draw_triangle_gl() const {
  if (active) draw_corners(*this);
}

void TRIANGLE::interpolate_in_triangle(VERTEX& point) const {
  std::array<double, 3> w{};
  if (!plane_weights(*this, point.x, point.y, w)) return;
  for (const double l : w) {
    // Written so that a weight that is no number is outside as well.
    if (!(l >= 0.0 && l <= 1.0)) return;
  }
  point.z = plane_value(*this, w);
}

void TRIANGLE::extrapolate_plane_of_triangle(VERTEX& point) const {
  std::array<double, 3> w{};
  if (plane_weights(*this, point.x, point.y, w)) point.z = plane_value(*this, w);
}

VERTEX TRIANGLE::compute_triangle_centroid() const {
  VERTEX c;
  const double x = (corner1->x + corner2->x + corner3->x) / 3.0;
  const double y = (corner1->y + corner2->y + corner3->y) / 3.0;
  if (corner1->nb_coords == 3) {
    c.set_vertex(x, y, (corner1->z + corner2->z + corner3->z) / 3.0);
  } else {
    c.set_vertex(x, y);
  }
  return c;
}

std::optional<VERTEX> TRIANGLE::compute_circumcentre() const {
  // The perpendicular bisectors of the edges 1-2 and 2-3 meet at the centre.
  VERTEX m12, m23;
  m12.set_vertex(0.5 * (corner1->x + corner2->x), 0.5 * (corner1->y + corner2->y));
  m23.set_vertex(0.5 * (corner2->x + corner3->x), 0.5 * (corner2->y + corner3->y));
  const std::array<double, 2> d12{-(corner2->y - corner1->y), corner2->x - corner1->x};
  const std::array<double, 2> d23{-(corner3->y - corner2->y), corner3->x - corner2->x};
  VERTEX centre;
  if (!segment_intersection(m12, m23, d12, d23, centre)) return std::nullopt;
  return centre;
}

void TRIANGLE::select_triangle_in_polygon(VECTOR& polygon) {
  active = is_vertex_inside_vector(compute_triangle_centroid(), polygon);
}

bool TRIANGLE::is_neighbour_triangle(const TRIANGLE& other) const {
  const std::array<const VERTEX*, 3> mine{corner1, corner2, corner3};
  const std::array<const VERTEX*, 3> theirs{other.corner1, other.corner2, other.corner3};
  int32_t pairs = 0;
  for (const VERTEX* a : mine) {
    for (const VERTEX* b : theirs) {
      if (a != nullptr && a == b) ++pairs;
    }
  }
  return pairs == 2;
}

int32_t TRIANGLE::find_common_vertices(const TRIANGLE& other, VERTEX*& first, VERTEX*& second,
                                       VERTEX*& unshared) const {
  first = second = unshared = nullptr;
  int32_t r = 0;
  if (is_corner_of(corner1, other)) {
    first = corner1;
    ++r;
  } else {
    unshared = corner1;
  }
  if (is_corner_of(corner2, other)) {
    (r == 0 ? first : second) = corner2;
    ++r;
  } else {
    (r == 0 ? second : unshared) = corner2;
  }
  const bool shared3 = is_corner_of(corner3, other);
  (r == 0 ? first : r == 1 ? second : unshared) = corner3;
  if (shared3) ++r;
  return r;
}

bool TRIANGLE::has_directed_edge(const VERTEX* a, const VERTEX* b) const {
  if (a == nullptr || b == nullptr) return false;
  return (a == corner1 && b == corner2) || (a == corner2 && b == corner3) ||
         (a == corner3 && b == corner1);
}

double TRIANGLE::compute_triangle_area(std::optional<bool> absolute) const {
  const double a = ((corner2->x - corner1->x) * (corner3->y - corner2->y) -
                    (corner2->y - corner1->y) * (corner3->x - corner2->x)) /
                   2.0;
  return absolute.value_or(true) ? std::fabs(a) : a;
}

// ---- DYNAMIC_LIST_OF_TRIANGLES -----------------------------------------------------------------

void DYNAMIC_LIST_OF_TRIANGLES::extend_list_of_triangles(int32_t n) {
  grow_list_storage(triangles, nb, nb_allocated, increment, n);
}

void DYNAMIC_LIST_OF_TRIANGLES::append_triangle(TRIANGLE* triangle) {
  extend_list_of_triangles(1);
  triangles(nb).triangle = triangle;
}

void DYNAMIC_LIST_OF_TRIANGLES::append_new_triangle(VERTEX& first, VERTEX& second, VERTEX& third) {
  extend_list_of_triangles(1);
  TRIANGLE* t = next_block_triangle();
  t->corner1 = &first;
  t->corner2 = &second;
  t->corner3 = &third;
  ++first.use_count;
  ++second.use_count;
  ++third.use_count;
  triangles(nb).triangle = t;
}

TRIANGLE* DYNAMIC_LIST_OF_TRIANGLES::next_block_triangle() {
  if (block_used_ == block_size_) {
    block_size_ = std::max(increment, 16);
    block_used_ = 0;
    blocks_.push_back(std::make_unique<TRIANGLE[]>(static_cast<size_t>(block_size_)));
  }
  TRIANGLE* t = &blocks_.back()[static_cast<size_t>(block_used_++)];
  t->in_block_ = true;
  return t;
}

void DYNAMIC_LIST_OF_TRIANGLES::append_triangle_from_points(const VERTEX& p, const VERTEX& q,
                                                            const VERTEX& r) {
  extend_list_of_triangles(1);
  auto* t = new TRIANGLE;
  VERTEX** corners[3] = {&t->corner1, &t->corner2, &t->corner3};
  const VERTEX* points[3] = {&p, &q, &r};
  for (int k = 0; k < 3; ++k) {
    // A copy of every field, the counters included.
    copied_points_.push_back(std::make_unique<VERTEX>(*points[k]));
    *corners[k] = copied_points_.back().get();
  }
  triangles(nb).triangle = t;
}

void DYNAMIC_LIST_OF_TRIANGLES::init_list_of_triangles(std::optional<int32_t> increment_value) {
  increment = increment_value.value_or(1024);
  nb = 0;
  nb_allocated = 0;
  triangles.allocate(1);
}

void DYNAMIC_LIST_OF_TRIANGLES::free_triangles_in_list() {
  const int32_t in_use = std::min<int32_t>(nb, static_cast<int32_t>(triangles.size()));
  for (int32_t i = 1; i <= in_use; ++i) {
    TRIANGLE*& t = triangles(i).triangle;
    if (t == nullptr) continue;
    for (VERTEX* c : {t->corner1, t->corner2, t->corner3}) {
      if (c != nullptr) --c->use_count;
    }
    t->corner1 = t->corner2 = t->corner3 = nullptr;
    if (!t->in_block_) delete t;
    t = nullptr;
  }
  blocks_.clear();
  block_size_ = block_used_ = 0;
  triangles.deallocate();
  nb = 0;
  nb_allocated = 0;
}

void DYNAMIC_LIST_OF_TRIANGLES::clear_triangle_references() {
  const int32_t in_use = std::min<int32_t>(nb, static_cast<int32_t>(triangles.size()));
  for (int32_t i = 1; i <= in_use; ++i) triangles(i).triangle = nullptr;
}

CELL_RANGE triangle_cell_range(const TRIANGLE& t, int32_t nbx, int32_t nby, double dx, double dy,
                               double ox, double oy) {
  const double xmin = std::min({t.corner1->x, t.corner2->x, t.corner3->x});
  const double xmax = std::max({t.corner1->x, t.corner2->x, t.corner3->x});
  const double ymin = std::min({t.corner1->y, t.corner2->y, t.corner3->y});
  const double ymax = std::max({t.corner1->y, t.corner2->y, t.corner3->y});
  return {std::max(1, coordinate_to_index(xmin, ox, dx)),
          std::min(nbx, coordinate_to_index(xmax, ox, dx)),
          std::max(1, coordinate_to_index(ymin, oy, dy)),
          std::min(nby, coordinate_to_index(ymax, oy, dy))};
}

void init_list_of_triangles_default(DYNAMIC_LIST_OF_TRIANGLES& list) {
  list.init_list_of_triangles(1024);
}

// ---- SURFACE -----------------------------------------------------------------------------------

void SURFACE::draw_surface_gl() const {
  gl::glColor3f(0.5f, 0.5f, 0.5f);
  for (int32_t j = 1; j <= triangles.nb; ++j) {
    const TRIANGLE& t = triangles.triangle(j);
    if (t.active) draw_corners(t);
  }
}

void SURFACE::interpolate_surface_on_grid(NOLT_REAL_2D& array) const {
  const int32_t nbx = array.nbx, nby = array.nby;
  const double dx = array.dx, dy = array.dy, ox = array.origx, oy = array.origy;
  if (array.values.size(1) < nbx || array.values.size(2) < nby) return;
  VERTEX point;
  point.set_vertex(0.0, 0.0, 0.0);
  for (int32_t k = 1; k <= triangles.nb; ++k) {
    const TRIANGLE& t = triangles.triangle(k);
    const CELL_RANGE c = triangle_cell_range(t, nbx, nby, dx, dy, ox, oy);
    for (int32_t i = c.i1; i <= c.i2; ++i) {
      for (int32_t j = c.j1; j <= c.j2; ++j) {
        point.x = (i - 0.5) * dx + ox;
        point.y = (j - 0.5) * dy + oy;
        point.z = array.values(i, j);
        t.interpolate_in_triangle(point);
        array.values(i, j) = static_cast<float>(point.z);
      }
    }
  }
}

void SURFACE::select_triangles_in_polygon(VECTOR& polygon) {
  for (int32_t j = 1; j <= triangles.nb; ++j)
    triangles.triangle(j).select_triangle_in_polygon(polygon);
}

void SURFACE::build_vertex_triangle_lists() {
  if (triangles_of_vertex) {
    for (DYNAMIC_LIST_OF_TRIANGLES& l : *triangles_of_vertex) l.clear_triangle_references();
  }
  triangles_of_vertex = std::make_unique<Array1<DYNAMIC_LIST_OF_TRIANGLES>>(vertices.count);
  for (int32_t k = 1; k <= vertices.count; ++k) {
    // Sized from the vertex's user count, so that the first append allocates the whole list.
    (*triangles_of_vertex)(k).init_list_of_triangles(vertices.vertex(k).use_count);
  }
  for (int32_t j = 1; j <= triangles.nb; ++j) triangles.triangle(j).num = j;
  for (int32_t j = 1; j <= triangles.nb; ++j) {
    TRIANGLE& t = triangles.triangle(j);
    for (const VERTEX* c : {t.corner1, t.corner2, t.corner3}) {
      // The list of a vertex is found at its number, which must be its position.
      if (c->id < 1 || c->id > vertices.count) {
        stop("ERROR: a vertex of the surface is not numbered by its position");
      }
      (*triangles_of_vertex)(c->id).append_triangle(&t);
    }
  }
}

void SURFACE::free_surface_contents() {
  if (triangles_of_vertex) {
    for (DYNAMIC_LIST_OF_TRIANGLES& l : *triangles_of_vertex) l.clear_triangle_references();
  }
  triangles.free_triangles_in_list();
  for (int32_t k = 1; k <= std::min<int32_t>(vertices.count, vertices.items.size()); ++k) {
    vertices.items(k) = nullptr;
  }
  vertices.deallocate_vertex_list();
  triangles_of_vertex.reset();
}

VERTEX* SURFACE::make_surface_vertices(int32_t n) {
  if (n <= 0) return nullptr;
  made_vertices_.push_back(std::make_unique<VERTEX[]>(static_cast<size_t>(n)));
  return made_vertices_.back().get();
}

}  // namespace nolt
