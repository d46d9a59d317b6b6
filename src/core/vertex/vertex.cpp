#include "core/vertex/vertex.hpp"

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
  nb_coordinates = static_cast<int8_t>(n);
  nb_users = nb_users_value.value_or(0);
  key = key_value.value_or(0);
  mark = 0;
}

void VERTEX::copy_vertex(const VERTEX& source) {
  if (this == &source) {
    key = 0;
    return;
  }
  x = source.x;
  y = source.y;
  z = source.z;
  nb_coordinates = source.nb_coordinates;
  name = source.name;
  group = source.group;
  key = 0;
}

double vertex_distance(const VERTEX& a, const VERTEX& b, std::optional<int32_t> nb_coordinates) {
  const int32_t n = nb_coordinates.value_or(a.nb_coordinates);
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  if (n == 1) return std::fabs(dx);
  if (n == 2) return std::sqrt(dx * dx + dy * dy);
  const double dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool are_points_aligned(const VERTEX& p, const VERTEX& a, const VERTEX& b) {
  const bool plane = p.nb_coordinates == 2;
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
