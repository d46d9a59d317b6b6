#include "mesh/root/exchange_lists.hpp"

#include <algorithm>

#include "core/containers/growth.hpp"

namespace nolt {

void EXCHANGE_LIST_OF_VERTEX::resize_exchange_list_of_vertex(int32_t n) {
  if (!vertices.is_allocated() || vertices.size() < n) {
    vertices.allocate(std::max(n, 0));
    vertices.fill(VERTEX{});
  }
  vertex_count = n;
}

void EXCHANGE_LIST_OF_VERTEX::finalize_exchange_list_of_vertex() {
  if (vertices.is_allocated()) vertices.deallocate();
}

void EXCHANGE_LIST::finalize_exchange_list() {
  if (indices.is_allocated()) indices.deallocate();
}

void EXCHANGE_FILTER_COORDINATES::reset_exchange_filter_coordinates() {
  zone = nullptr;
  vector = nullptr;
  selection_array = nullptr;
  network_positions = nullptr;
}

void DYNAMIC_LIST_OF_EXCHANGE_LISTS::init_list_of_exchange_lists() {
  step = 1;
  count = 0;
  capacity = 0;
  items.allocate(1);
}

void DYNAMIC_LIST_OF_EXCHANGE_LISTS::grow_list_of_exchange_lists(int32_t n) {
  // The growth rule of the other lists, with its stop on a count past 32 bits.
  grow_list_storage(items, count, capacity, step, n);
}

EXCHANGE_LIST& DYNAMIC_LIST_OF_EXCHANGE_LISTS::add_exchange_list(
    const EXCHANGE_LIST_OF_VERTEX* points, std::optional<int32_t> exchange_type) {
  grow_list_of_exchange_lists(1);
  items(count).list = std::make_unique<EXCHANGE_LIST>();
  EXCHANGE_LIST& list = *items(count).list;
  if (points != nullptr) {
    list.vertex_count = points->vertex_count;
    if (points->vertices.is_allocated()) list.vertices = points->vertices;
  }
  if (exchange_type) list.exchange_type = *exchange_type;
  return list;
}

}  // namespace nolt
