#include "network/import/name_transfer_operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/import/name_transfer.hpp"
#include "network/input/element_files.hpp"

namespace nolt {

namespace {

// The position of the last value of that name in a value set, -1 when none has it.
int32_t value_position(const DYNAMIC_LIST_OF_PARAM& values, std::string_view name) {
  int32_t found = -1;
  for (int32_t k = 1; k <= values.count; ++k) {
    if (network_names_match(values.params(k).name, name)) found = k;
  }
  return found;
}

const DYNAMIC_LIST_OF_PARAM* first_values(const VERTEX_WITH_VALUES& p) {
  return p.values.size() >= 1 ? &p.values(1) : nullptr;
}

std::string value_of(const VERTEX_WITH_VALUES& p, int32_t position) {
  const DYNAMIC_LIST_OF_PARAM* v = first_values(p);
  if (v == nullptr || position < 1 || position > v->count) return "";
  return std::string(trim_trailing_blanks(v->params(position).value));
}

// Every element vector of the set switched on when numbered, off otherwise; or, with
// `every_element`, switched on whatever its number.
void switch_on_numbered(TREE_ZONES& set, bool every_element = false) {
  for (int32_t z = 1; z <= set.zones.count; ++z) {
    const ZONE& zone = set.zones.zone(z);
    const int32_t n = std::max(zone.vectors_with_values.count, zone.vectors.count);
    for (int32_t p = 1; p <= n; ++p) {
      VECTOR* v = network_vector_at(set, z, p);
      if (v != nullptr) v->used = every_element || v->level >= 1;
    }
  }
}

}  // namespace

void transfer_element_names_for_tree(TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     Array1<int32_t>& zone_counters,
                                     Array1<int32_t>& list_counters, std::optional<int32_t> tree,
                                     Array1<int32_t>* node_markers) {
  reset_element_names(network_vectors, node_lists, zone_counters, list_counters);
  // This transfer decides alone which elements are on: none is left out of the zone pass
  // because an earlier transfer (or a simplification) switched it off, and at the end only
  // the elements it numbered are on.
  switch_on_numbered(network_vectors, true);
  int32_t chosen = 0;
  if (tree) {
    if (*tree >= 1 && *tree <= network_vectors.nb_trees) chosen = *tree;
  } else {
    int32_t largest = 0;
    for (int32_t t = 1; t <= network_vectors.nb_trees; ++t) {
      if (network_vectors.trees(t).branches.count > largest) {
        largest = network_vectors.trees(t).branches.count;
        chosen = t;
      }
    }
  }
  if (chosen > 0 && network_vectors.trees(chosen).nodes.count >= 1) {
    name_tree_node_ends(network_vectors, node_lists, zone_counters, list_counters, chosen,
                        node_markers);
  } else {
    name_zone_element_ends(network_vectors, node_lists, zone_counters, list_counters);
  }
  switch_on_numbered(network_vectors);
}

void match_vertex_to_list(VERTEX& vertex, DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                          int32_t& counter, std::optional<bool> sorted,
                          std::optional<double> tolerance,
                          std::optional<std::string_view> first_column, int32_t* result,
                          std::optional<std::string_view> second_column) {
  if (result != nullptr) *result = 0;
  const DYNAMIC_LIST_OF_PARAM* columns =
      points.count >= 1 ? first_values(points.vertex_with_values(1)) : nullptr;
  const int32_t p1 = first_column && columns ? value_position(*columns, *first_column) : 0;
  const int32_t p2 = second_column && columns ? value_position(*columns, *second_column) : 0;
  const bool in_order = sorted.value_or(false);
  const double within = tolerance.value_or(1e-5);
  for (int32_t i = 1; i <= points.count; ++i) {
    VERTEX_WITH_VALUES& listed = points.vertex_with_values(i);
    VERTEX& l = *listed.vertex;
    if (vertex_distance(vertex, l, 2) < within) {
      vertex.name = l.name;
      if (l.id == 0) l.id = ++counter;
      vertex.id = l.id;
      if (in_order && p1 > 0 && result != nullptr) {
        const std::string a = value_of(listed, p1);
        if (a == "0" || a == "2") *result = 1;
        if (p2 > 0 && !value_of(listed, p2).empty()) *result = 2;
      }
      return;
    }
    if (in_order && l.x > vertex.x) return;
  }
}

void name_element_from_tree_vector(NETWORK_BERNOULLI& network, const TREE_ZONES& network_vectors,
                                   int32_t m) {
  int32_t zone = 0, position = 0;
  bool positive = false, with_values = false;
  network_vectors.get_zone_and_vector_of_index(std::abs(m), zone, position, positive, with_values);
  const VECTOR& v = network_vectors.get_tree(std::abs(m));
  const int32_t e = v.level;
  if (zone == 1 && e >= 1 && e <= network.pipe_count) {
    PIPE& p = network.pipes(e);
    p.name = v.name;
    p.vector_index = position;
    p.link_number = position;
  } else if (zone == 2 && e >= 1 && e <= network.pump_count) {
    PUMP_LINEAR& u = network.pumps(e);
    u.name = v.name;
    u.vector_index = position;
    u.link_number = position;
  } else if ((zone == 3 || zone == 4) && e >= 1 && e <= network.valve_count) {
    // A valve of the fourth zone is recorded with the link number -1.
    VALVE& w = network.valves(e);
    w.name = v.name;
    w.vector_index = position;
    w.link_number = zone == 3 ? 0 : -1;
  }
}

int32_t find_value_pair_match(const VECTOR_WITH_VALUES& vector, int32_t n,
                              const std::vector<std::string>& names,
                              const std::vector<std::string>& values) {
  if (vector.values.size() < 1) return 0;
  const DYNAMIC_LIST_OF_PARAM& g = vector.values(1);
  int32_t r = 0;
  for (int32_t j = 1; j <= n && j <= static_cast<int32_t>(std::min(names.size(), values.size()));
       ++j) {
    const int32_t c = value_position(g, names[size_t(j - 1)]);
    if (c >= 1 && network_names_match(g.params(c).value, values[size_t(j - 1)])) r = j;
  }
  return r;
}

}  // namespace nolt
