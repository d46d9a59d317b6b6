#include "vectors/model/vector_model.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/containers/growth.hpp"
#include "vectors/model/chain_records.hpp"

namespace nolt {

void init_vector_style(VECTOR_STYLE& style) {
  style.color.packed = 0;
  style.color.unpack_rgb();
  style.display_code_2 = 0;
  style.width = 1;
  style.display_code_1 = 0;
  style.display_flag_1 = style.display_flag_2 = style.display_flag_3 = style.display_flag_4 = false;
}

void init_vector_legend(VECTOR_LEGEND& legend) {
  legend.legend_text = "...";
  legend.legend_code = 5;
  legend.legend_value_1 = legend.legend_value_2 = 0.0;
  legend.legend_flag_1 = legend.legend_flag_2 = false;
  legend.font_name = "arial";
  legend.font_size = 10;
  legend.legend_color.packed = 0;
  legend.legend_color.unpack_rgb();
  legend.legend_flag_3 = false;
}

// ---------------------------------------------------------------------------------------------
// VECTOR: set-up, attributes, ring, bounds

VECTOR::~VECTOR() { finalize_vector(); }

void VECTOR::init_vector() {
  nb_segments = 0;
  nb_vertices = 0;
  closed = false;
  tag = 0;
  used = true;
  area = -9999.0;
  aux_value = 0;
  rotation = 0;
  init_vector_legend(legend);
  init_vector_style(style);
}

void VECTOR::copy_vector_attributes(const VECTOR& source) {
  closed = source.closed;
  tag = source.tag;
  used = source.used;
  aux_value = source.aux_value;
  rotation = source.rotation;
  style = source.style;
  legend = source.legend;
}

void VECTOR::close_vector() {
  if (first_segment == nullptr) return;
  // A ring already (its first record has a previous one): only the flag.
  if (is_ring() || last_segment->next == first_segment) {
    closed = true;
    return;
  }
  last_segment->next = first_segment;
  first_segment->previous = last_segment;
  last_segment = first_segment;
  ++nb_segments;
  closed = true;
}

void VECTOR::get_vector_bounds(double& xmin, double& xmax, double& ymin, double& ymax) const {
  xmin = ymin = 1e300;
  xmax = ymax = -1e300;
  const SEGMENT_PTR* r = first_segment;
  for (int32_t k = 0; k < nb_vertices && r != nullptr; ++k, r = r->next) {
    xmin = std::min(xmin, r->vertex->x);
    xmax = std::max(xmax, r->vertex->x);
    ymin = std::min(ymin, r->vertex->y);
    ymax = std::max(ymax, r->vertex->y);
  }
}

bool VECTOR::have_same_end_nodes(const VECTOR& other) const {
  // Nodes are compared as objects: a node's position numbers it within its own tree only, so
  // equal positions in two trees are two different junctions.
  if (start_node == nullptr || end_node == nullptr || other.start_node == nullptr ||
      other.end_node == nullptr) {
    return false;
  }
  return (start_node == other.start_node && end_node == other.end_node) ||
         (start_node == other.end_node && end_node == other.start_node);
}

// ---------------------------------------------------------------------------------------------
// Vectors and vertices with values

VECTOR_WITH_VALUES::~VECTOR_WITH_VALUES() { release(); }

void VECTOR_WITH_VALUES::init_vector_with_values(VECTOR* vector_value, bool one_set_value,
                                                 std::optional<bool> owns_vector_value) {
  vector = vector_value;
  one_set = one_set_value;
  owns_vector = owns_vector_value.value_or(false);
  shares_vector_ = false;
  const int32_t n = one_set ? 1 : (vector != nullptr ? std::max(0, vector->nb_vertices) : 0);
  values.allocate(n);
  for (int32_t k = 1; k <= n; ++k) values(k).init_parameter_list(10);
}

void VECTOR_WITH_VALUES::assign_vector_with_values(const VECTOR_WITH_VALUES& source) {
  if (&source == this) return;
  if (vector != nullptr && source.vector != nullptr) vector->copy_vector_attributes(*source.vector);
  one_set = source.one_set;
  owns_vector = source.owns_vector;
  const int32_t n =
      one_set ? 1 : (source.vector != nullptr ? std::max(0, source.vector->nb_vertices) : 0);
  values.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    if (k <= source.values.size()) {
      values(k) = source.values(k);
    } else {
      values(k).init_parameter_list(10);
    }
  }
}

void VECTOR_WITH_VALUES::get_vector_with_values_bounds(double& xmin, double& xmax, double& ymin,
                                                       double& ymax) const {
  if (vector != nullptr) {
    vector->get_vector_bounds(xmin, xmax, ymin, ymax);
    return;
  }
  // No vector, no point: the box of an empty vector, so that a zone extent merging it is
  // the extent of its other vectors and never takes values the caller did not set.
  xmin = ymin = 1e300;
  xmax = ymax = -1e300;
}

void VECTOR_WITH_VALUES::copy_vector_with_values(const VECTOR_WITH_VALUES& source) {
  if (&source == this) return;
  values.deallocate();
  if (vector != source.vector) release();
  init_vector_with_values(source.vector, source.one_set, source.owns_vector);
  // Both objects now designate the source's vector: only the source may free it.
  shares_vector_ = true;
  if (values.size() < 1 || source.values.size() < 1) return;
  const DYNAMIC_LIST_OF_PARAM& from = source.values(1);
  for (int32_t k = 1; k <= from.in_use(); ++k) {
    values(1).add_parameter(from.params(k).value, from.params(k).name);
  }
}

void VECTOR_WITH_VALUES::release() {
  values.deallocate();
  if (vector != nullptr && owns_vector && !shares_vector_ && vector->ref_count <= 0) delete vector;
  vector = nullptr;
  shares_vector_ = false;
}

void VECTOR_WITH_VALUES::release_with_vector() {
  if (vector != nullptr) {
    vector->start_node = nullptr;
    vector->end_node = nullptr;
    if (!shares_vector_ && vector->ref_count <= 0) delete vector;
  }
  vector = nullptr;
  values.deallocate();
}

VERTEX_WITH_VALUES::~VERTEX_WITH_VALUES() {
  if (vertex == nullptr || !owns_vertex) return;
  if (vertex->use_count <= 0 && vertex->nb_detached <= 0) {
    delete vertex;
  } else {
    vertex->owned_by_records = true;  // the records that still hold it free it
  }
}

void VERTEX_WITH_VALUES::init_vertex_with_values(VERTEX* vertex_value, bool one_set_value,
                                                 std::optional<bool> owns_vertex_value) {
  vertex = vertex_value;
  one_set = one_set_value;
  owns_vertex = owns_vertex_value.value_or(false);
  values.allocate(1);
  values(1).init_parameter_list(10);
}

// ---------------------------------------------------------------------------------------------
// Lists

DYNAMIC_LIST_OF_VECTOR::~DYNAMIC_LIST_OF_VECTOR() { release(); }

void DYNAMIC_LIST_OF_VECTOR::grow_vector_list(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_VECTOR::add_vector_to_list(VECTOR* vector) {
  grow_vector_list(1);
  items(count) = vector;
  if (vector != nullptr) ++vector->ref_count;
}

void DYNAMIC_LIST_OF_VECTOR::init_vector_list() {
  release();
  increment = 100;
  init_list_storage(items, capacity);
}

void DYNAMIC_LIST_OF_VECTOR::renumber_vector_list() {
  for (int32_t i = 1; i <= count; ++i) {
    if (items(i) != nullptr) items(i)->position = i;
  }
}

void DYNAMIC_LIST_OF_VECTOR::release() {
  const int64_t n = std::min<int64_t>(count, items.size());
  for (int64_t i = 1; i <= n; ++i) {
    VECTOR* v = items(i);
    items(i) = nullptr;
    if (v == nullptr) continue;
    if (v->ref_count > 1) {
      --v->ref_count;
    } else {
      delete v;
    }
  }
  items.deallocate();
  count = 0;
  capacity = 0;
}

DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::~DYNAMIC_LIST_OF_VECTOR_WITH_VALUES() { release(); }

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::grow_vector_with_values_list(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::add_vector_with_values_to_list(
    VECTOR_WITH_VALUES* object) {
  grow_vector_with_values_list(1);
  items(count) = object;
  if (object != nullptr) ++object->nb_holders;
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::init_vector_with_values_list() {
  release();
  increment = 100;
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::renumber_vector_with_values_list() {
  for (int32_t i = 1; i <= count; ++i) {
    if (items(i) != nullptr && items(i)->vector != nullptr) items(i)->vector->position = i;
  }
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::release() {
  const int64_t n = std::min<int64_t>(count, items.size());
  for (int64_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = items(i);
    items(i) = nullptr;
    if (o == nullptr) continue;
    if (o->nb_holders > 1) {
      --o->nb_holders;
    } else {
      o->nb_holders = 0;
      o->release_with_vector();
      delete o;
    }
  }
  items.deallocate();
  count = 0;
  capacity = 0;
}

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::grow_vertex_with_values_list(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::add_vertex_with_values_to_list(
    VERTEX_WITH_VALUES* object) {
  grow_vertex_with_values_list(1);
  items(count) = object;
}

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::renumber_vertex_with_values_list() {
  const int64_t n = std::min<int64_t>(count, items.size());
  for (int64_t i = 1; i <= n; ++i) {
    if (items(i) != nullptr && items(i)->vertex != nullptr) {
      items(i)->vertex->id = static_cast<int32_t>(i);
    }
  }
}

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::init_vertex_with_values_list() {
  increment = 1024;
  count = 0;
  capacity = 0;
}

DYNAMIC_LIST_OF_ZONE::~DYNAMIC_LIST_OF_ZONE() { release(); }

void DYNAMIC_LIST_OF_ZONE::grow_zone_list(int32_t n) {
  grow_list_storage(items, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_ZONE::add_zone_to_list(ZONE* zone) {
  grow_zone_list(1);
  items(count) = zone;
  if (zone != nullptr) ++zone->ref_count;
}

void DYNAMIC_LIST_OF_ZONE::init_zone_list() {
  release();
  increment = 100;
}

void DYNAMIC_LIST_OF_ZONE::release() {
  const int64_t n = std::min<int64_t>(count, items.size());
  for (int64_t i = 1; i <= n; ++i) {
    ZONE* z = items(i);
    items(i) = nullptr;
    if (z == nullptr) continue;
    if (z->ref_count < 2) {
      delete z;
    } else {
      --z->ref_count;  // the zone stays alive in its other sets
    }
  }
  items.deallocate();
  increment = 100;
  count = 0;
  capacity = 0;
}

// ---------------------------------------------------------------------------------------------
// Zones

ZONE::~ZONE() { release_vectors(); }

void ZONE::release_vectors() {
  // The vectors of the vectors with values go with those objects, not with the plain list that
  // may refer to them as well: one hold each keeps them through the plain list's release.
  const int32_t n = std::min<int32_t>(vectors_with_values.count,
                                      static_cast<int32_t>(vectors_with_values.items.size()));
  for (int32_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = vectors_with_values.items(i);
    if (o != nullptr && o->vector != nullptr) ++o->vector->ref_count;
  }
  // Vectors that stay alive in other lists no longer name this zone as theirs.
  for (int32_t i = 1; i <= vectors.count && i <= vectors.items.size(); ++i) {
    VECTOR* v = vectors.items(i);
    if (v != nullptr && v->parent_zone == this && v->ref_count > 1) v->parent_zone = nullptr;
  }
  vectors.release();
  for (int32_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = vectors_with_values.items(i);
    if (o != nullptr && o->vector != nullptr) --o->vector->ref_count;
  }
  vectors_with_values.release();
}

void ZONE::finalize_zone() {
  if (ref_count > 1) return;
  release_vectors();
  parent = nullptr;
}

void ZONE::copy_zone_header(const ZONE& source) {
  if (source.vectors.count > 0) vectors.init_vector_list();
  if (source.vectors_with_values.count > 0) vectors_with_values.init_vector_with_values_list();
  name = source.name;
  position = source.position;
  in_use = source.in_use;
  ref_count = 0;
}

void ZONE::swap_zone_vectors(int32_t i, int32_t j, std::optional<bool> with_values) {
  const bool values_list = with_values.value_or(vectors.count == 0);
  auto in = [i, j](int32_t count) { return i >= 1 && j >= 1 && i <= count && j <= count; };
  if (values_list && in(vectors_with_values.count)) {
    auto& items = vectors_with_values.items;
    std::swap(items(i), items(j));
    if (items(i) != nullptr && items(i)->vector != nullptr) items(i)->vector->position = i;
    if (items(j) != nullptr && items(j)->vector != nullptr) items(j)->vector->position = j;
  }
  if (in(vectors.count)) {
    auto& items = vectors.items;
    std::swap(items(i), items(j));
    if (items(i) != nullptr) items(i)->position = i;
    if (items(j) != nullptr) items(j)->position = j;
  }
}

void ZONE::mirror_values_vectors() {
  const int32_t n = vectors_with_values.count;
  for (int32_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = vectors_with_values.items(i);
    if (o != nullptr && o->vector != nullptr) ++o->vector->ref_count;
  }
  vectors.release();
  for (int32_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = vectors_with_values.items(i);
    if (o != nullptr && o->vector != nullptr) --o->vector->ref_count;
  }
  vectors.increment = n;
  init_list_storage(vectors.items, vectors.capacity);
  for (int32_t i = 1; i <= n; ++i) {
    VECTOR_WITH_VALUES* o = vectors_with_values.items(i);
    vectors.add_vector_to_list(o != nullptr ? o->vector : nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Zone sets

ZONES::~ZONES() { finalize_zones(); }

void ZONES::translate_zones(double new_dx, double new_dy, std::optional<double> new_dz) {
  const double sx = translx - new_dx, sy = transly - new_dy, sz = translz - new_dz.value_or(0.0);
  translx = new_dx;
  transly = new_dy;
  translz = new_dz.value_or(0.0);
  // A vertex shared by several records, vectors or zones moves once.
  std::unordered_set<VERTEX*> moved;
  auto move_vector = [&](const VECTOR* v) {
    if (v == nullptr) return;
    const SEGMENT_PTR* r = v->first_segment;
    for (int32_t k = 0; k < v->nb_vertices && r != nullptr; ++k, r = r->next) {
      if (r->vertex != nullptr && moved.insert(r->vertex).second) {
        r->vertex->translate_vertex(sx, sy, sz);
      }
    }
  };
  for (int32_t i = 1; i <= zones.count; ++i) {
    const ZONE* z = zones.items(i);
    if (z == nullptr) continue;
    for (int32_t k = 1; k <= z->vectors.count; ++k) move_vector(z->vectors.items(k));
    for (int32_t k = 1; k <= z->vectors_with_values.count; ++k) {
      const VECTOR_WITH_VALUES* o = z->vectors_with_values.items(k);
      if (o != nullptr) move_vector(o->vector);
    }
  }
}

void ZONES::finalize_zones() {
  sort_grid.reset();
  for (int32_t i = 1; i <= zones.count && i <= zones.items.size(); ++i) {
    ZONE* z = zones.items(i);
    if (z != nullptr && z->ref_count >= 2 && z->parent == this) z->parent = nullptr;
  }
  zones.release();
}

}  // namespace nolt
