#include "network/import/name_transfer.hpp"

#include <algorithm>
#include <cmath>

#include "core/text/text.hpp"
#include "core/vertex/vertex.hpp"
#include "network/input/element_files.hpp"

namespace nolt {

namespace {

// The end record of a vector: its first record for the first end, its last for the last.
SEGMENT_PTR* end_record(VECTOR& v, bool first_end) {
  if (first_end) return v.first_segment;
  return v.closed && v.first_segment != nullptr ? v.first_segment : v.last_segment;
}

bool is_unnamed(const VERTEX& v) { return trim_trailing_blanks(v.name) == unnamed_node; }

// The first position of a list sorted by x whose node has an x not below `x` (count + 1 when
// none has).
int32_t first_node_from(const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, double x) {
  int32_t lo = 1, hi = list.count + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (list.vertex_with_values(mid).vertex->x < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Places a node in a list sorted by x, then y, where a sort of the list would put it: distinct
// positions have one sorted order, and nodes at one position have no defined order, so a node
// joins after the nodes already at its position, which keep theirs (a new sort could swap two
// nodes given at one place, and the look-ups there would then answer with one name, then the
// other). One search and one shift instead of a sort of the whole list for every node the
// transfer adds. A made node stands before the nodes named NoNameXX at its own position: the
// scan stops at the first node in reach, and one named NoNameXX answers no name, so behind it
// the made node would never be found and every later look-up there would make another one.
void insert_in_order(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list, VERTEX_WITH_VALUES* point) {
  const VERTEX& v = *point->vertex;
  // First position whose node comes after v: a larger x, or the same x and a larger y.
  int32_t lo = 1, hi = list.count + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const VERTEX& w = *list.vertex_with_values(mid).vertex;
    if (w.x < v.x || (w.x == v.x && w.y <= v.y)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (int32_t k = lo - 1; k >= 1; --k) {
    const VERTEX& w = *list.vertex_with_values(k).vertex;
    if (w.x != v.x || w.y != v.y) break;
    if (is_unnamed(w)) lo = k;
  }
  list.add_vertex_with_values_to_list(point);
  VERTEX_WITH_VALUES** items = list.items.data();
  std::rotate(items + (lo - 1), items + (list.count - 1), items + list.count);
}

// Gives the element its running number in its zone when it has none yet.
void number_element(VECTOR& e, Array1<int32_t>& zone_counters) {
  if (e.level >= 1) return;
  const int32_t kind = e.parent_zone != nullptr ? e.parent_zone->position : 0;
  if (kind < 1 || kind > zone_counters.size()) return;
  e.level = ++zone_counters(kind);
}

// Names an end not named yet.
void name_free_end(SEGMENT_PTR* r, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                   Array1<int32_t>& list_counters) {
  if (r == nullptr || r->vertex == nullptr || r->second_number != 0) return;
  VERTEX& v = *r->vertex;
  v.name = unnamed_node;
  int32_t kind = 0, number = 0;
  find_node_name_by_position(v, node_lists, list_counters, kind, number);
  r->second_number = kind;
  v.id = number;
}

}  // namespace

void find_node_name_by_position(VERTEX& end_vertex, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                Array1<int32_t>& list_counters, int32_t& end_kind_out,
                                int32_t& number_out, double tolerance) {
  VERTEX& v = end_vertex;
  for (int32_t i = 1; i <= node_lists.count; ++i) {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(i);
    // The list is sorted by x: the nodes more than the tolerance to the left cannot match.
    for (int32_t k = first_node_from(list, v.x - tolerance); k <= list.count; ++k) {
      VERTEX& p = *list.vertex_with_values(k).vertex;
      const double d = vertex_distance(v, p, 2);  // in plan: z is ignored
      if (d < tolerance) {
        v.name = p.name;
        if (p.id == 0 && i <= list_counters.size()) p.id = ++list_counters(i);
        v.id = p.id;
        break;
      }
      if (p.x > v.x) break;  // the list is sorted by x: nothing further can lie this close
    }
    if (!is_unnamed(v)) {
      number_out = v.id;
      end_kind_out = i;
      return;
    }
  }
  // No node there: a new junction in the last list.
  const int32_t n = node_lists.count;
  if (n < 1 || n > list_counters.size()) {
    end_kind_out = 0;
    number_out = 0;
    return;
  }
  const int32_t c = ++list_counters(n);
  number_out = c;
  v.id = c;
  v.name = integer_to_text(-c);
  auto* vertex = new VERTEX;
  vertex->set_vertex(v.x, v.y, v.z, 3);
  vertex->id = c;
  vertex->name = v.name;
  auto* point = new VERTEX_WITH_VALUES;
  point->init_vertex_with_values(vertex, true, true);
  point->values(1).name = unnamed_node;
  point->values(1).add_parameter(unnamed_node, std::string(" "));
  insert_in_order(node_lists.members(n), point);
  end_kind_out = n;
}

void match_element_names_first_pass(TREE_ZONES& network_vectors,
                                    DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                    Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                    int32_t branch, int32_t& end_kind_out, int32_t& number_out,
                                    std::string& end_name_buffer, int32_t mode, int32_t position) {
  if (mode == 3) {
    VECTOR* e = network_vector_at(network_vectors, position, std::abs(branch));
    // An element merged into another or switched off by a simplification is no element of
    // the network: it takes no number and names no node.
    if (e == nullptr || !e->used) return;
    number_element(*e, zone_counters);
    name_free_end(end_record(*e, branch < 0), node_lists, list_counters);
    return;
  }
  VECTOR& e = network_vectors.get_tree(branch);
  if (mode == 2) {
    name_free_end(end_record(e, branch < 0), node_lists, list_counters);
    return;
  }
  SEGMENT_PTR* r = end_record(e, branch > 0);
  if (r == nullptr || r->vertex == nullptr) return;
  VERTEX& v = *r->vertex;
  if (position == 1) {
    v.name = unnamed_node;
    find_node_name_by_position(v, node_lists, list_counters, end_kind_out, number_out);
    end_name_buffer = v.name;
  }
  r->second_number = end_kind_out;
  v.id = number_out;
  v.name = end_name_buffer;
  number_element(e, zone_counters);
}

void match_element_names_second_pass(TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                     int32_t branch, int32_t& end_kind_out, int32_t& number_out,
                                     std::string& end_name_buffer, int32_t mode, int32_t position) {
  match_element_names_first_pass(network_vectors, node_lists, zone_counters, list_counters, branch,
                                 end_kind_out, number_out, end_name_buffer, mode, position);
}

void match_element_names_third_pass(TREE_ZONES& network_vectors,
                                    DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                    Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                    int32_t branch, int32_t& end_kind_out, int32_t& number_out,
                                    std::string& end_name_buffer, int32_t mode, int32_t position) {
  match_element_names_first_pass(network_vectors, node_lists, zone_counters, list_counters, branch,
                                 end_kind_out, number_out, end_name_buffer, mode, position);
}

void reset_element_names(TREE_ZONES& network_vectors, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                         Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters) {
  const int32_t zones = network_vectors.zones.count;
  zone_counters.allocate(std::max(4, zones));
  zone_counters.fill(0);
  list_counters.allocate(std::max(node_lists.count, 1));
  list_counters.fill(0);
  for (int32_t i = 1; i <= node_lists.count; ++i) {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(i);
    sort_vertices_with_values(list);
    for (int32_t k = 1; k <= list.count; ++k) list.vertex_with_values(k).vertex->id = 0;
  }
  for (int32_t z = 1; z <= zones; ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    const int32_t n = std::max(zone.vectors_with_values.count, zone.vectors.count);
    for (int32_t p = 1; p <= n; ++p) {
      VECTOR* v = network_vector_at(network_vectors, z, p);
      if (v == nullptr) continue;
      v->level = -1;
      for (const bool first : {true, false}) {
        SEGMENT_PTR* r = end_record(*v, first);
        if (r == nullptr) continue;
        r->second_number = 0;
        if (r->vertex != nullptr) r->vertex->id = 0;
      }
    }
  }
}

void name_tree_node_ends(TREE_ZONES& network_vectors, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                         Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                         int32_t tree, Array1<int32_t>* node_markers) {
  int32_t kind = 0, number = 0;
  std::string buffer(unnamed_node);
  DYNAMIC_LIST_OF_TREE_NODES& nodes = network_vectors.trees(tree).nodes;
  if (node_markers != nullptr) {
    node_markers->allocate(std::max(nodes.count, 0));
    node_markers->fill(0);
  }
  for (const int32_t mode : {1, 2}) {
    for (int32_t k = 1; k <= nodes.count; ++k) {
      const TREE_NODE& node = nodes.node(k);
      for (int32_t p = 1; p <= node.nb_ends; ++p) {
        match_element_names_first_pass(network_vectors, node_lists, zone_counters, list_counters,
                                       node.ends(p), kind, number, buffer, mode, p);
        if (mode == 1 && node_markers != nullptr && (kind == 1 || kind == 2)) {
          (*node_markers)(k) = kind;
        }
      }
    }
  }
}

void name_zone_element_ends(TREE_ZONES& network_vectors,
                            DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                            Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters) {
  int32_t kind = 0, number = 0;
  std::string buffer(unnamed_node);
  for (int32_t z = 1; z <= network_vectors.zones.count; ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    const int32_t n = std::max(zone.vectors_with_values.count, zone.vectors.count);
    for (int32_t v = 1; v <= n; ++v) {
      match_element_names_second_pass(network_vectors, node_lists, zone_counters, list_counters, -v,
                                      kind, number, buffer, 3, z);
      match_element_names_third_pass(network_vectors, node_lists, zone_counters, list_counters, v,
                                     kind, number, buffer, 3, z);
    }
  }
}

void transfer_element_names(TREE_ZONES& network_vectors,
                            DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                            Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                            Array1<int32_t>* node_markers) {
  reset_element_names(network_vectors, node_lists, zone_counters, list_counters);
  // The main tree: the first of the most branches.
  int32_t main = 0, largest = 0;
  for (int32_t t = 1; t <= network_vectors.nb_trees; ++t) {
    if (network_vectors.trees(t).branches.count > largest) {
      largest = network_vectors.trees(t).branches.count;
      main = t;
    }
  }
  if (main > 0) {
    name_tree_node_ends(network_vectors, node_lists, zone_counters, list_counters, main,
                        node_markers);
  } else if (node_markers != nullptr) {
    node_markers->deallocate();
  }
  name_zone_element_ends(network_vectors, node_lists, zone_counters, list_counters);
}

}  // namespace nolt
