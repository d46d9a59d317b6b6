#include "core/vertex/vertex.hpp"

#include "platform/gl/gl.hpp"

#include <algorithm>
#include <cmath>

#include "core/containers/growth.hpp"

namespace nolt {

void VERTEX::set_vertex(double x_value, std::optional<double> y_value,
                        std::optional<double> z_value, std::optional<int32_t> nb_coordinates_value,
                        std::optional<int32_t> nb_users_value, std::optional<int32_t> key_value) {
  x = x_value;
  y = y_value.value_or(0.0);
  z = z_value.value_or(0.0);
  int32_t n = 1;
  if (y_value) n = 2;
  if (z_value) n = 3;
  if (nb_coordinates_value) n = *nb_coordinates_value;
  nb_coords = static_cast<int8_t>(n);
  use_count = nb_users_value.value_or(0);
  id = key_value.value_or(0);
  mark = 0;
}

void VERTEX::copy_vertex(const VERTEX& source) {
  if (this == &source) {
    id = 0;
    return;
  }
  x = source.x;
  y = source.y;
  z = source.z;
  nb_coords = source.nb_coords;
  name = source.name;
  group = source.group;
  id = 0;
}

double vertex_distance(const VERTEX& a, const VERTEX& b, std::optional<int32_t> nb_coordinates) {
  const int32_t n = nb_coordinates.value_or(a.nb_coords);
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  if (n == 1) return std::fabs(dx);
  if (n == 2) return std::sqrt(dx * dx + dy * dy);
  const double dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool are_points_aligned(const VERTEX& p, const VERTEX& a, const VERTEX& b) {
  const bool plane = p.nb_coords == 2;
  const double ux = a.x - p.x, uy = a.y - p.y, uz = plane ? 0.0 : a.z - p.z;
  const double vx = b.x - p.x, vy = b.y - p.y, vz = plane ? 0.0 : b.z - p.z;
  const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
  const double lv = std::sqrt(vx * vx + vy * vy + vz * vz);
  // A point within the tolerance of p lies in every direction from it.
  if (lu <= 1e-8 || lv <= 1e-8) return true;
  const double cosine = (ux * vx + uy * vy + uz * vz) / (lu * lv);
  return std::fabs(cosine - 1.0) < 1e-8;
}

void DYNAMIC_LIST_OF_VERTEX::grow_vertex_list(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);  // new slots hold nullptr
}

void DYNAMIC_LIST_OF_VERTEX::add_vertex_to_list(VERTEX& vertex) {
  grow_vertex_list(1);
  items(count) = &vertex;
}

void DYNAMIC_LIST_OF_VERTEX::init_vertex_list(std::optional<int32_t> increment_value) {
  increment = increment_value.value_or(1024);
  count = 0;
  capacity = 0;
  items.allocate(1);
}

void DYNAMIC_LIST_OF_VERTEX::deallocate_vertex_list() {
  items.deallocate();
  count = 0;
  capacity = 0;
}

}  // namespace nolt

namespace nolt {

namespace {

constexpr double degrees_per_radian = 180.0 / 3.14159265358979323846;

struct Xyz {
  double x, y, z;
};

Xyz minus(const VERTEX& a, const VERTEX& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Xyz& a, const Xyz& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const Xyz& a) { return std::sqrt(dot(a, a)); }

// A new point from p: a complete copy with the coordinates replaced and the counts cleared.
VERTEX derived_point(const VERTEX& p, double x, double y, double z) {
  VERTEX r = p;
  r.x = x;
  r.y = y;
  r.z = z;
  r.use_count = 0;
  r.id = 0;
  r.owned_by_records = false;
  r.nb_detached = 0;
  return r;
}

}  // namespace

bool VERTEX::is_same_vertex(const VERTEX& other, std::optional<double> tolerance) const {
  const double tol = std::max(0.0, tolerance.value_or(0.0));
  // Each coordinate within the tolerance: a NaN is within no tolerance of anything. A count
  // outside 1 to 3 (a point whose coordinates were set directly) compares all three.
  if (!(std::fabs(x - other.x) <= tol)) return false;
  if (nb_coords == 1) return true;
  if (!(std::fabs(y - other.y) <= tol)) return false;
  if (nb_coords == 2) return true;
  return std::fabs(z - other.z) <= tol;
}

void VERTEX::set_vertex_along_direction(const VERTEX& origin, const VERTEX& direction, double t) {
  x = origin.x + t * direction.x;
  y = origin.y + t * direction.y;
  z = origin.z + t * direction.z;
}

void VERTEX::rotate_and_translate_vertex(const ROTATION_MATRIX& m, const VERTEX& centre) {
  const double p[3] = {x - centre.x, y - centre.y, z - centre.z};
  double r[3];
  for (int i = 1; i <= 3; ++i) r[i - 1] = m(i, 1) * p[0] + m(i, 2) * p[1] + m(i, 3) * p[2];
  x = centre.x + r[0];
  y = centre.y + r[1];
  z = centre.z + r[2];
}

void VERTEX::translate_vertex(double dx, double dy, double dz) {
  x += dx;
  y += dy;
  z += dz;
}

VERTEX VERTEX::vertex_divide_scalar(double k) const {
  return derived_point(*this, x / k, y / k, z / k);
}

VERTEX VERTEX::vertex_add(const VERTEX& o) const {
  return derived_point(*this, x + o.x, y + o.y, z + o.z);
}

VERTEX VERTEX::vertex_subtract(const VERTEX& o) const {
  return derived_point(*this, x - o.x, y - o.y, z - o.z);
}

VERTEX VERTEX::vertex_multiply_scalar(double k) const {
  return derived_point(*this, k * x, k * y, k * z);
}

std::array<double, 3> VERTEX::get_vertex_xyz() const {
  switch (nb_coords) {
    case 1:
      return {x, 0.0, 0.0};
    case 2:
      return {x, y, 0.0};
    case 3:
      return {x, y, z};
    default:
      return {0.0, 0.0, 0.0};
  }
}

void VERTEX::assign_vertex(const VERTEX& source) {
  const std::array<double, 3> xyz = source.get_vertex_xyz();
  x = xyz[0];
  y = xyz[1];
  z = xyz[2];
  nb_coords = 3;
}

void VERTEX::set_vertex_from_array(const std::array<double, 3>& xyz) {
  set_vertex(xyz[0], xyz[1], xyz[2]);
}

VERTEX VERTEX::local_frame_coordinates(const VERTEX& origin, const VERTEX& u,
                                       const VERTEX& v) const {
  const Xyz p = minus(*this, origin), e = minus(u, origin), f = minus(v, origin);
  VERTEX r;
  r.x = dot(p, e) / norm(e);
  r.y = dot(p, f) / norm(f);
  r.z = 0.0;
  r.nb_coords = 3;
  return r;
}

void VERTEX::scale_vertex_about(const VERTEX& centre, double k) {
  x = centre.x + (x - centre.x) * k;
  y = centre.y + (y - centre.y) * k;
  z = centre.z + (z - centre.z) * k;
}

double VERTEX::distance_to_vertex(const VERTEX& other) const {
  return vertex_distance(*this, other);
}

void VERTEX::normalise_vertex() {
  const double n = std::sqrt(x * x + y * y + z * z);
  if (n > 0.0) {
    x /= n;
    y /= n;
    z /= n;
  }
}

VERTEX VERTEX::vertex_cross_product(const VERTEX& o) const {
  VERTEX r;
  r.x = y * o.z - z * o.y;
  r.y = z * o.x - x * o.z;
  r.z = x * o.y - y * o.x;
  r.nb_coords = 3;
  r.normalise_vertex();
  return r;
}

void ROTATION_MATRIX::set_rotation_about_coordinate_axis(int32_t axis, double angle_degrees) {
  const double a = angle_degrees / degrees_per_radian;
  const double c = std::cos(a), s = std::sin(a);
  m.fill(0.0);
  ROTATION_MATRIX& r = *this;
  switch (axis) {
    case 1:
      r(1, 1) = 1.0;
      r(2, 2) = c, r(2, 3) = -s;
      r(3, 2) = s, r(3, 3) = c;
      break;
    case 2:
      r(1, 1) = c, r(1, 3) = s;
      r(2, 2) = 1.0;
      r(3, 1) = -s, r(3, 3) = c;
      break;
    case 3:
      r(1, 1) = c, r(1, 2) = -s;
      r(2, 1) = s, r(2, 2) = c;
      r(3, 3) = 1.0;
      break;
    default:
      r(1, 1) = r(2, 2) = r(3, 3) = 1.0;
  }
}

void ROTATION_MATRIX::set_rotation_from_angle(const VERTEX& n, double angle, int8_t unit) {
  const double a = unit == 1 ? angle / degrees_per_radian : angle;
  const double c = std::cos(a), s = std::sin(a);
  const double v[3] = {n.x, n.y, n.z};
  // Cross-product matrix K(n), row by row.
  const double k[3][3] = {{0.0, -n.z, n.y}, {n.z, 0.0, -n.x}, {-n.y, n.x, 0.0}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      (*this)(i, j) = (i == j ? c : 0.0) + (1.0 - c) * v[i - 1] * v[j - 1] + s * k[i - 1][j - 1];
    }
  }
}

double vertex_distance_3d(const VERTEX& a, const VERTEX& b) { return vertex_distance(a, b, 3); }

bool are_vertices_identical(const VERTEX& a, const VERTEX& b) {
  if (std::fabs(a.x - b.x) > 0.0) return false;
  if (a.nb_coords == 1) return true;
  if (std::fabs(a.y - b.y) > 0.0) return false;
  if (a.nb_coords == 2) return true;
  return !(std::fabs(a.z - b.z) > 0.0);
}

double angle_between_directions(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2,
                                std::optional<bool> signed_angle, std::optional<bool> full_turn) {
  const Xyz a = minus(p1, p0), b = minus(p2, p0);
  const Xyz d{a.x - b.x, a.y - b.y, a.z - b.z};
  if (dot(d, d) < 1e-8) return 0.0;
  // The cosine is kept within [-1, 1]: rounding would otherwise give NaN for parallel arms.
  const double cosine = std::clamp(dot(a, b) / (norm(a) * norm(b)), -1.0, 1.0);
  double angle = std::acos(cosine) * degrees_per_radian;
  const bool turn = full_turn.value_or(false);
  if ((signed_angle.has_value() || turn) && a.x * b.y - a.y * b.x < 0.0) angle = -angle;
  if (turn && angle < 0.0) angle += 360.0;
  return angle;
}

double angle_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& u,
                      const VERTEX& v) {
  const Xyz e0 = minus(u, o), f0 = minus(v, o);
  const double ne = norm(e0), nf = norm(f0);
  const Xyz e{e0.x / ne, e0.y / ne, e0.z / ne}, f{f0.x / nf, f0.y / nf, f0.z / nf};
  const Xyz q1 = minus(p1, o), q2 = minus(p2, o);
  const double a1 = dot(e, q1), b1 = dot(f, q1), a2 = dot(e, q2), b2 = dot(f, q2);
  const double cosine = (a1 * a2 + b1 * b2) / (std::hypot(a1, b1) * std::hypot(a2, b2));
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * degrees_per_radian;
}

std::array<double, 2> normalised_projection(const VERTEX& a, const VERTEX& b, const VERTEX& c) {
  const Xyz ab = minus(b, a), ac = minus(c, a);
  const double p = dot(ab, ac);
  return {p / norm(ac), p / norm(ab)};
}

double distance_in_plane(const VERTEX& p1, const VERTEX& p2, const VERTEX& o, const VERTEX& u,
                         const VERTEX& v) {
  const Xyz e = minus(u, o), f = minus(v, o), d = minus(p2, p1);
  const double a = dot(d, e) / norm(e), b = dot(d, f) / norm(f);
  return std::sqrt(a * a + b * b);
}

bool segment_intersection(const VERTEX& p1, const VERTEX& p2, const std::array<double, 2>& d1,
                          const std::array<double, 2>& d2, VERTEX& crossing) {
  const double l = d1[1] * d2[0] - d1[0] * d2[1];
  if (l == 0.0) return false;
  const double wx = p2.x - p1.x, wy = p2.y - p1.y;
  const double t = (wy * d2[0] - wx * d2[1]) / l;
  const double u = (wy * d1[0] - wx * d1[1]) / l;
  // The mean of the points of the two lines, each made first.
  crossing.set_vertex(0.5 * ((p1.x + t * d1[0]) + (p2.x + u * d2[0])),
                      0.5 * ((p1.y + t * d1[1]) + (p2.y + u * d2[1])));
  return true;
}

// Slots made by a growth and not filled yet hold no vertex: renumbering and the bounds pass
// over them.
void DYNAMIC_LIST_OF_VERTEX::renumber_vertex_list() {
  for (int32_t i = 1; i <= count; ++i) {
    if (items(i) != nullptr) items(i)->id = i;
  }
}

void DYNAMIC_LIST_OF_VERTEX::get_vertex_list_bounds(double& xmin, double& xmax, double& ymin,
                                                    double& ymax) const {
  int32_t first = 1;
  while (first <= count && items(first) == nullptr) ++first;
  if (first > count) return;
  xmin = xmax = items(first)->x;
  ymin = ymax = items(first)->y;
  for (int32_t i = first + 1; i <= count; ++i) {
    if (items(i) == nullptr) continue;
    xmin = std::min(xmin, items(i)->x);
    xmax = std::max(xmax, items(i)->x);
    ymin = std::min(ymin, items(i)->y);
    ymax = std::max(ymax, items(i)->y);
  }
}

void DYNAMIC_LIST_OF_VERTEX::plot_vertices(const PLOT_OPTIONS& /*options*/) {
  gl::glPointSize(5.0f);
  gl::glBegin(gl::GL_POINTS);
  for (int32_t k = 1; k <= count; ++k) {
    // A slot grown but never filled holds no vertex: nothing to draw there.
    if (items(k) == nullptr) continue;
    const VERTEX& v = vertex(k);
    gl::glVertex3d(v.x, v.y, v.z);
  }
  gl::glEnd();
}

}  // namespace nolt
