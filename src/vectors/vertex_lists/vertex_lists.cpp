#include "vectors/vertex_lists/vertex_lists.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/numerics/grid_geometry.hpp"
#include "core/sorting/sorting.hpp"

namespace nolt {

namespace {

// Sorts p(1..n) by key a, then every run of equal a by key b.
template <class Key>
void sort_positions_by_two_keys(std::vector<Key>& a, std::vector<Key>& b, std::vector<int32_t>& p) {
  const auto n = static_cast<int32_t>(a.size());
  if (n < 2) return;
  quicksort_keys(1, n, a.data(), b.data(), p.data());
  int32_t start = 0;
  for (int32_t k = 1; k <= n; ++k) {
    if (k == n || a[k] != a[start]) {
      if (k - start > 1) quicksort_keys(1, k - start, b.data() + start, p.data() + start);
      start = k;
    }
  }
}

// One element's movable content.
struct VertexWithValuesContent {
  VERTEX vertex;
  bool one_set = false;
  Array1<DYNAMIC_LIST_OF_PARAM> values;
};

void release_vertex_with_values(VERTEX_WITH_VALUES*& o) {
  if (o == nullptr) return;
  if (o->nb_holders > 0) {
    --o->nb_holders;  // another list keeps it
  } else {
    delete o;
  }
  o = nullptr;
}

void release_member(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  deallocate_vertices_with_values(list);
}

}  // namespace

void get_vertex_with_values_list_bounds(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list,
                                        double& xmin, double& xmax, double& ymin, double& ymax,
                                        double& zmin, double& zmax) {
  // Per coordinate, from the first vertex's value. A coordinate that is no number never wins a
  // comparison, so it does not widen the extent; only when it is the first vertex's does it
  // give way to the first value of a later vertex that is a number (a NaN start would otherwise
  // stay the extent of that coordinate whatever follows).
  bool first = true;
  bool started[3] = {false, false, false};
  double* lows[3] = {&xmin, &ymin, &zmin};
  double* highs[3] = {&xmax, &ymax, &zmax};
  for (int32_t i = 1; i <= list.count; ++i) {
    const VERTEX_WITH_VALUES* o = list.items(i);
    if (o == nullptr || o->vertex == nullptr) continue;
    const VERTEX& v = *o->vertex;
    const double c[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a) {
      if (first || (!started[a] && !std::isnan(c[a]))) {
        *lows[a] = *highs[a] = c[a];
        started[a] = !std::isnan(c[a]);
        continue;
      }
      *lows[a] = std::min(*lows[a], c[a]);
      *highs[a] = std::max(*highs[a], c[a]);
    }
    first = false;
  }
}

void sort_vertices_with_values(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  const int32_t n = list.count;
  for (int32_t i = 1; i <= n; ++i)
    if (list.items(i) == nullptr || list.items(i)->vertex == nullptr) return;
  std::vector<double> x(n), y(n);
  std::vector<int32_t> p(n);
  for (int32_t i = 1; i <= n; ++i) {
    x[i - 1] = list.items(i)->vertex->x;
    y[i - 1] = list.items(i)->vertex->y;
    p[i - 1] = i;
  }
  sort_positions_by_two_keys(x, y, p);
  // Take every content out first, then write them back in sorted order. What counts holders
  // stays with its object: nb_holders counts the lists that hold this object, owns_vertex says
  // whether this object frees this vertex object, and the vertex's use_count counts the records
  // that designate it; moving them with the content would free objects still held.
  std::vector<VertexWithValuesContent> content(n);
  for (int32_t i = 1; i <= n; ++i) {
    VERTEX_WITH_VALUES& o = *list.items(i);
    content[i - 1].vertex = *o.vertex;
    content[i - 1].one_set = o.one_set;
    content[i - 1].values = std::move(o.values);
  }
  for (int32_t k = 1; k <= n; ++k) {
    VERTEX_WITH_VALUES& o = *list.items(k);
    VertexWithValuesContent& c = content[p[k - 1] - 1];
    o.vertex->copy_vertex(c.vertex);
    o.vertex->id = c.vertex.id;
    o.one_set = c.one_set;
    o.values = std::move(c.values);
  }
}

void deallocate_vertices_with_values(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  for (int32_t i = 1; i <= list.count && i <= list.items.size(); ++i)
    release_vertex_with_values(list.items(i));
  list.items.deallocate();
  list.count = 0;
  list.capacity = 0;
}

void sort_vertex_list(DYNAMIC_LIST_OF_VERTEX& list) {
  const int32_t n = list.count;
  for (int32_t i = 1; i <= n; ++i)
    if (list.items(i) == nullptr) return;
  std::vector<int32_t> ix(n), iy(n), p(n);
  std::vector<VERTEX> before(n);
  for (int32_t i = 1; i <= n; ++i) {
    const VERTEX& v = list.vertex(i);
    // Saturated: a coordinate beyond 32 bits sorts at its end of the range, never wraps.
    ix[i - 1] = detail::truncate_int32(v.x);
    iy[i - 1] = detail::truncate_int32(v.y);
    p[i - 1] = i;
    before[i - 1] = v;
  }
  sort_positions_by_two_keys(ix, iy, p);
  for (int32_t k = 1; k <= n; ++k) {
    VERTEX& v = list.vertex(k);
    const VERTEX& from = before[p[k - 1] - 1];
    v.x = from.x;
    v.y = from.y;
    v.z = from.z;
    v.nb_coords = from.nb_coords;
    v.name = from.name;
    v.id = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Sets of lists of vertices with values

void DYNAMIC_SET_OF_VERTEX_WITH_VALUES::init_vertex_with_values_list_set(
    std::optional<int32_t> increment_value) {
  increment = increment_value.value_or(10);
  if (members.size() > 0) {
    for (int32_t i = 1; i <= count && i <= members.size(); ++i) members(i).count = 0;
  } else {
    capacity = 0;
    members.allocate(1);
    members(1).increment = 0;
  }
  count = 0;
}

void DYNAMIC_SET_OF_VERTEX_WITH_VALUES::grow_vertex_with_values_list_set(int32_t n) {
  const int32_t old = count;
  count += n;
  if (capacity >= count) return;
  capacity += std::max(n, increment);
  Array1<DYNAMIC_LIST_OF_VERTEX_WITH_VALUES> grown(capacity);
  for (int32_t i = 1; i <= capacity; ++i) grown(i).increment = 0;
  for (int32_t i = 1; i <= old && i <= members.size(); ++i) grown(i) = std::move(members(i));
  members = std::move(grown);
}

void DYNAMIC_SET_OF_VERTEX_WITH_VALUES::add_vertex_with_values_list_to_set() {
  grow_vertex_with_values_list_set(1);
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& m = members(count);
  m.count = 0;
  m.capacity = 0;
  m.increment = 1024;
  m.items.allocate(1);
}

void DYNAMIC_SET_OF_VERTEX_WITH_VALUES::assign_vertex_with_values_list_set(
    const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& other) {
  if (&other == this) return;
  free_vertex_with_values_list_set();
  increment = other.increment;
  capacity = other.capacity;
  members.allocate(std::max(capacity, 0));
  for (int32_t i = 1; i <= capacity; ++i) members(i).increment = 0;
  for (int32_t i = 1; i <= other.count && i <= capacity; ++i) {
    members(i) = other.members(i);
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& m = members(i);
    for (int32_t k = 1; k <= m.count && k <= m.items.size(); ++k)
      if (m.items(k) != nullptr) ++m.items(k)->nb_holders;
  }
  count = other.count;
}

void DYNAMIC_SET_OF_VERTEX_WITH_VALUES::free_vertex_with_values_list_set() {
  for (int32_t i = 1; i <= capacity && i <= members.size(); ++i) release_member(members(i));
  members.deallocate();
  // No member is left: a later growth allocates the members again.
  count = 0;
  capacity = 0;
}

// ---------------------------------------------------------------------------------------------
// Sets of vertex lists

void DYNAMIC_SET_OF_VERTEX::init_vertex_list_set(std::optional<int32_t> increment_value) {
  increment = increment_value.value_or(10);
  if (members.size() > 0) {
    for (int32_t i = 1; i <= count && i <= members.size(); ++i) members(i).count = 0;
  } else {
    capacity = 0;
    members.allocate(1);
  }
  count = 0;
}

void DYNAMIC_SET_OF_VERTEX::grow_vertex_list_set(int32_t n) {
  const int32_t old = count;
  count += n;
  // A freed set keeps its count and capacity but no storage: growing it makes the storage
  // again, so that no member lands beyond the released array.
  if (capacity >= count && members.size() >= count) return;
  if (capacity < count) capacity += std::max(n, increment);
  Array1<DYNAMIC_LIST_OF_VERTEX> grown(capacity);
  for (int32_t i = 1; i <= old && i <= members.size(); ++i) grown(i) = std::move(members(i));
  members = std::move(grown);
}

void DYNAMIC_SET_OF_VERTEX::add_vertex_list_to_set() {
  grow_vertex_list_set(1);
  members(count).init_vertex_list();
}

void DYNAMIC_SET_OF_VERTEX::free_vertex_list_set() {
  if (members.size() == 0) return;
  for (int32_t i = 1; i <= capacity && i <= members.size(); ++i) {
    members(i).items.deallocate();
    members(i).count = 0;
    members(i).capacity = 0;
  }
  members.deallocate();
}

}  // namespace nolt
