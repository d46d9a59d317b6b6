#include "network/tools/value_lookup.hpp"

#include "core/text/text.hpp"

namespace nolt {

namespace {

// The first value group of an item's groups, or null when none is allocated or it is empty.
const DYNAMIC_LIST_OF_PARAM* first_group(const Array1<DYNAMIC_LIST_OF_PARAM>& groups) {
  if (!groups.is_allocated() || groups.size() < 1) return nullptr;
  const DYNAMIC_LIST_OF_PARAM& g = groups(1);
  if (!g.params.is_allocated() || g.count < 1) return nullptr;
  return &g;
}

}  // namespace

int32_t find_value_position(std::string_view name, const DYNAMIC_LIST_OF_PARAM& group) {
  int32_t found = -1;
  const int32_t n = std::min<int32_t>(group.count, static_cast<int32_t>(group.params.size()));
  for (int32_t p = 1; p <= n; ++p) {
    if (network_names_match(group.params(p).name, name)) found = p;
  }
  return found;
}

int32_t find_element_by_name(std::string_view name,
                             const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list) {
  if (list.count < 1 || !list.items.is_allocated() || list.items(1) == nullptr) return -1;
  const DYNAMIC_LIST_OF_PARAM* g = first_group(list.items(1)->values);
  return g ? find_value_position(name, *g) : -1;
}

int32_t find_element_by_name(std::string_view name,
                             const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& list) {
  if (list.count < 1 || !list.items.is_allocated() || list.items(1) == nullptr) return -1;
  const DYNAMIC_LIST_OF_PARAM* g = first_group(list.items(1)->values);
  return g ? find_value_position(name, *g) : -1;
}

int32_t find_element_by_name_in_list(std::string_view name, const ZONES& zones,
                                     std::optional<int32_t> zone_number) {
  const int32_t z = zone_number.value_or(1);
  if (zones.zones.count < 1 || z < 1 || z > zones.zones.count) return -1;
  // The allocation checks of the list form: a vector without value groups gives -1.
  return find_element_by_name(name, zones.zones.zone(z).vectors_with_values);
}

}  // namespace nolt
