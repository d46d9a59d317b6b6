#include "network/import/level_simplification.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/import/client_counts.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/tools/value_lookup.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

bool fixed_name(const DYNAMIC_LIST_OF_CHARACTER& fixed, int32_t row, std::string_view name) {
  return row <= fixed.count && fixed.column_count >= 1 &&
         network_names_match(fixed.cells(row, 1).text, name);
}

DYNAMIC_LIST_OF_INTEGER& level_list(DYNAMIC_SET_OF_INTEGERS& lists, int32_t i) {
  if (i > lists.count) {
    const int32_t extra = i - lists.count;
    for (int32_t k = 0; k < extra; ++k) lists.add_list_to_set_of_integers(100);
  }
  return lists.members(i);
}

int32_t reduce_identifier(int32_t p, int32_t source_count) {
  if (source_count <= 0 || p <= source_count) return p;
  return (p - 1) % source_count + 1;
}

// The classification of a zone-1 value x: the level of the first threshold it reaches, queued
// (and the element used) when at most the minimum level; fixed elements are queued otherwise.
void class_pipe(double x, int32_t position, DYNAMIC_SET_OF_INTEGERS& lists, int32_t level_count,
                VECTOR_WITH_VALUES& element, int32_t minimum_level,
                const DYNAMIC_LIST_OF_CHARACTER& fixed, const std::vector<double>& thresholds,
                ELEMENT_MARKS& marks) {
  VECTOR& v = *element.vector;
  bool appended = false;
  for (int32_t i = 1; i <= level_count && i <= static_cast<int32_t>(thresholds.size()); ++i) {
    if (x >= thresholds[static_cast<size_t>(i - 1)]) {
      marks.of(v).level = i;
      if (i <= minimum_level) {
        level_list(lists, i).add_to_list_of_integer(position);
        v.used = true;
        appended = true;
      }
      break;
    }
  }
  if (appended) return;
  for (int32_t r = 1; r <= fixed.count; ++r) {
    if (fixed_name(fixed, r, v.name)) {
      // A fixed pipe goes to the list of its row, but never beyond the pipe lists: the lists
      // after them are read as pumps, and a pipe position read there names another element.
      if (level_count >= 1) {
        level_list(lists, std::min(r, level_count)).add_to_list_of_integer(position);
      }
      v.used = true;
    }
  }
}

// Calls f(element, zone, position, branch) for each element of the node, in the node's order.
template <class F>
void for_each_node_element(const TREE_ZONES& vectors, const TREE_NODE& node, F f) {
  for (int32_t p = 1; p <= node.nb_ends; ++p) {
    const int32_t e = node.ends(p);
    int32_t zone = 0, position = 0;
    VECTOR_WITH_VALUES* w = network_element_of_branch(vectors, e, zone, position);
    if (w != nullptr) f(*w, zone, position, e);
  }
}

// The "NbC_Dis" column of the element's zone becomes the column in force.
void take_zone_column(int32_t& column, const Array1<int32_t>* zone_columns, int32_t zone) {
  if (zone_columns != nullptr && zone >= 1 && zone <= zone_columns->size()) {
    column = (*zone_columns)(zone);
  }
}

}  // namespace

// ---- Node expansion and classification ----

void add_unique_to_list_of_integer(DYNAMIC_LIST_OF_INTEGER& list, int32_t value) {
  for (int32_t i = 1; i <= list.count; ++i) {
    if (list.values(i) == value) return;
  }
  list.add_to_list_of_integer(value);
}

void merge_source_groups(Array1<int32_t>& g, int32_t a, int32_t b) {
  const int32_t n = g.size();
  if (n == 0 || a == b || a < 1 || b < 1 || a > n || b > n) return;
  if (g(a) == g(b) && g(a) != 0) return;
  int32_t m = 0;
  for (int32_t i = 1; i <= n; ++i) m = std::max(m, g(i));
  const int32_t ga = g(a), gb = g(b), next = m + 1;
  for (int32_t i = 1; i <= n; ++i) {
    if ((g(i) == ga || g(i) == gb) && (g(i) != 0 || i == a || i == b)) g(i) = next;
  }
}

void classify_element(int32_t position, int32_t zone, DYNAMIC_SET_OF_INTEGERS& level_lists,
                      int32_t level_count, VECTOR_WITH_VALUES& element, int32_t column,
                      int32_t minimum_level, const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                      const std::vector<double>& thresholds, ELEMENT_MARKS& marks) {
  if (zone == 1 && column > 0) {
    class_pipe(element_value(element, column), position, level_lists, level_count, element,
               minimum_level, fixed_names, thresholds, marks);
    return;
  }
  const int32_t list = zone + level_count - 1;
  marks.of(*element.vector).level = list;
  level_list(level_lists, list).add_to_list_of_integer(position);
}

void expand_node(TREE_ZONES& vectors, const TREE_NODE& node, int32_t mode,
                 DYNAMIC_SET_OF_INTEGERS& level_lists, int32_t& column, int32_t source,
                 int32_t level_count, int32_t minimum_level, std::string_view current_name,
                 const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                 const std::vector<double>& thresholds, ELEMENT_MARKS& marks,
                 Array1<int32_t>* source_groups, const Array1<int32_t>* zone_columns) {
  for_each_node_element(vectors, node,
                        [&](VECTOR_WITH_VALUES& w, int32_t zone, int32_t position, int32_t) {
                          VECTOR& v = *w.vector;
                          ELEMENT_MARK& m = marks.of(v);
                          if (!v.used && m.level >= 0) {
                            if (m.source_index == 0) m.source_index = source;
                            if (mode == 1) take_zone_column(column, zone_columns, zone);
                            classify_element(position, zone, level_lists, level_count, w, column,
                                             minimum_level, fixed_names, thresholds, marks);
                          } else if (v.used && !network_names_match(v.name, current_name) &&
                                     source_groups != nullptr) {
                            merge_source_groups(*source_groups, source, m.source_index);
                          }
                        });
  marks.marker(node) = source;
}

// ---- Loop mode ----

void merge_source_groups_reduced(Array1<int32_t>* groups, int32_t& reduced_first,
                                 int32_t& reduced_second, int32_t first, int32_t second,
                                 int32_t source_count) {
  reduced_first = reduce_identifier(first, source_count);
  reduced_second = reduce_identifier(second, source_count);
  if (groups != nullptr) merge_source_groups(*groups, reduced_first, reduced_second);
}

void classify_element_with_share(int32_t position, int32_t zone,
                                 DYNAMIC_SET_OF_INTEGERS& level_lists, int32_t level_count,
                                 VECTOR_WITH_VALUES& element, int32_t column, int32_t loop_column,
                                 double share, double carried_length, int32_t minimum_level,
                                 const DYNAMIC_LIST_OF_CHARACTER& fixed_names, int32_t identifier,
                                 int32_t source_count, const std::vector<double>& thresholds,
                                 ELEMENT_MARKS& marks) {
  if (zone != 1 || column <= 0) {
    classify_element(position, zone, level_lists, level_count, element, 0, minimum_level,
                     fixed_names, thresholds, marks);
    return;
  }
  double x = element_value(element, column);
  if (identifier > source_count && loop_column > 0) {
    const double t = element_value(element, loop_column);
    const double total = t + carried_length;
    // Both lengths zero: the branch carries the mean of the two demands. A sum below zero comes
    // only from a length marked missing (-9999, -99999): it gives no weights either.
    x = total > 0.0 ? (x * t + share * carried_length) / total : 0.5 * (x + share);
    if (loop_column <= element.values(1).count) {
      element.values(1).params(loop_column).value = double_to_text(total);
    }
    if (column <= element.values(1).count) {
      element.values(1).params(column).value = double_to_text(x);
    }
  }
  class_pipe(x, position, level_lists, level_count, element, minimum_level, fixed_names, thresholds,
             marks);
}

void expand_node_with_loops(TREE_ZONES& vectors, int32_t loop_option, const TREE_NODE& node,
                            VECTOR_WITH_VALUES& reached_from, DYNAMIC_SET_OF_INTEGERS& level_lists,
                            DYNAMIC_LIST_OF_INTEGER& fold_back, int32_t& column,
                            int32_t loop_column, int32_t source_count, int32_t source,
                            int32_t& pseudo_counter, int32_t level_count, int32_t minimum_level,
                            std::string_view current_name,
                            const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
                            const std::vector<double>& thresholds, ELEMENT_MARKS& marks,
                            Array1<int32_t>* source_groups, const Array1<int32_t>* zone_columns) {
  std::vector<double> demands;  // of the fresh elements, in node order
  std::vector<int32_t> fresh;   // their branches
  for_each_node_element(
      vectors, node, [&](VECTOR_WITH_VALUES& w, int32_t zone, int32_t, int32_t e) {
        VECTOR& v = *w.vector;
        ELEMENT_MARK& m = marks.of(v);
        const int32_t k = m.source_index;
        if (v.used || m.level < 0 || k != 0) {
          if (k > 0 && !network_names_match(v.name, current_name) && k != source &&
              source_groups != nullptr) {
            int32_t rs = 0, rk = 0;
            merge_source_groups_reduced(source_groups, rs, rk, source, k, source_count);
            if (source > rs) add_unique_to_list_of_integer(fold_back, source);
            if (k > rk) add_unique_to_list_of_integer(fold_back, k);
          }
          return;
        }
        take_zone_column(column, zone_columns, zone);
        demands.push_back(element_value(w, column));
        fresh.push_back(e);
      });
  if (!fresh.empty()) {
    const double r = element_value(reached_from, column);
    const double l = element_value(reached_from, loop_column);
    // Ascending demands; which of equal demands continues the identifier is the sort's.
    const int32_t count = static_cast<int32_t>(fresh.size());
    quicksort_doubles_with_integers(1, count, demands.data(), fresh.data(), count, count);
    double total = 0.0;
    for (const double d : demands) total += d;
    const double n = static_cast<double>(fresh.size());
    bool warned = false;
    for (size_t K = 0; K < fresh.size(); ++K) {
      int32_t zone = 0, position = 0;
      VECTOR_WITH_VALUES* w = network_element_of_branch(vectors, fresh[K], zone, position);
      ELEMENT_MARK& m = marks.of(*w->vector);
      int32_t b = source;
      if (K == 0) {
        m.source_index = source;
      } else {
        m.source_index = pseudo_counter;
        b = reduce_identifier(pseudo_counter, source_count);
        pseudo_counter += std::max(source_count, 1);
      }
      double u = r;
      if (loop_option != 1) {
        if (total > 0.0) {
          u = demands[K] / total * r;
        } else {
          // No demand on any branch: the demand carried is shared equally. Demands summing below
          // zero hold a value marked missing: no proportions either.
          if (!warned) {
            write_list() << "WARNING: no demand on the branches at a node reached from "
                         << std::string(trim_trailing_blanks(current_name))
                         << ", demand shared equally";
            warned = true;
          }
          u = r / n;
        }
      }
      classify_element_with_share(position, zone, level_lists, level_count, *w, column, loop_column,
                                  u, l, minimum_level, fixed_names, b, source_count, thresholds,
                                  marks);
    }
  }
  marks.marker(node) = source;
}

// ---- Pruning ----

void prune_tree_network(TREE_ZONES& vectors, int32_t kept_tree) {
  if (vectors.nb_trees < 1) return;
  if (kept_tree < 1 || kept_tree > vectors.nb_trees) kept_tree = 1;
  bool rebuild = false;
  if (vectors.nb_trees >= 2) {
    // By the trees' element lists rather than their nodes: a tree of one element has no node.
    for (int32_t t = 1; t <= vectors.nb_trees; ++t) {
      if (t == kept_tree) continue;
      const TREE_VECTORS& tree = vectors.trees(t);
      for (int32_t i = 1; i <= tree.branches.count; ++i) {
        vectors.get_tree(tree.branches.values(i)).used = false;
      }
    }
    rebuild = true;
  }
  if (rebuild) {
    rebuild_network_trees(vectors);
    kept_tree = 1;
  }
  for (;;) {
    if (vectors.nb_trees < 1) return;
    bool dropped = false;
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = vectors.trees(kept_tree).nodes;
    for (int32_t k = 1; k <= nodes.count; ++k) {
      const TREE_NODE& node = nodes.node(k);
      if (node.nb_ends <= 2) continue;
      for (int32_t p = 1; p <= node.nb_ends; ++p) {
        const int32_t e = node.ends(p);
        VECTOR& v = vectors.get_tree(e);
        if (!v.used) continue;
        if (vectors.get_tree_node(e, true) != nullptr) continue;
        const SEGMENT_PTR* far = branch_end_record(v, e < 0);
        if (far == nullptr || far->vertex == nullptr) continue;
        if (far->vertex->mark == 0 && far->second_number == 2) {
          v.used = false;
          dropped = true;
        }
      }
    }
    if (!dropped) return;
    rebuild_network_trees(vectors);
    kept_tree = 1;
  }
}

// ---- The propagation ----

void propagate_levels_from_sources(
    TREE_ZONES& vectors, std::vector<double>& thresholds, int32_t mode, std::string_view directory,
    std::string_view demand_file, const DYNAMIC_LIST_OF_CHARACTER& fixed_names,
    int32_t direct_export, int32_t tree, const std::vector<VERTEX>& sources, int32_t minimum_level,
    std::vector<double>* fractions, int32_t loop_option, int32_t loop_export_option,
    int32_t studied_source, std::string_view special_pipe, int32_t demand_preprocessing,
    ELEMENT_MARKS& marks) {
  (void)studied_source;
  (void)special_pipe;
  const int32_t zones = vectors.zones.count;
  if (zones < 1) return;
  if (vectors.nb_trees < 1) rebuild_network_trees(vectors);
  if (vectors.nb_trees < 1) return;
  int32_t chosen = tree;
  if (chosen < 1 || chosen > vectors.nb_trees) {
    chosen = 1;
    for (int32_t t = 2; t <= vectors.nb_trees; ++t) {
      if (vectors.trees(t).branches.count > vectors.trees(chosen).branches.count) chosen = t;
    }
  }
  // 2. Every element unused and unclassified.
  marks.elements.clear();
  marks.node_markers.clear();
  for (int32_t z = 1; z <= zones; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w != nullptr && w->vector != nullptr) w->vector->used = false;
    }
  }
  // 3. Columns and level count. The loop mode follows demands: with the diameter mode it is off.
  const int32_t loops = mode == 1 ? loop_option : 0;
  Array1<int32_t> zone_columns(zones), loop_columns(zones);
  zone_columns.fill(-1);
  loop_columns.fill(-1);
  std::vector<double> no_fractions;
  std::vector<double>& f = fractions != nullptr ? *fractions : no_fractions;
  int32_t level_count = static_cast<int32_t>(thresholds.size());
  if (mode != 1) {
    for (int32_t z = 1; z <= zones; ++z) {
      zone_columns(z) = find_element_by_name_in_list("Diameter", vectors, z);
    }
  } else {
    if (demand_preprocessing == 0) {
      read_client_counts(vectors, demand_file, zone_columns, loop_columns, loops);
    } else {
      for (int32_t z = 1; z <= zones; ++z) {
        zone_columns(z) = find_element_by_name_in_list("NbC_Dis", vectors, z);
        if (loops >= 1) loop_columns(z) = find_element_by_name_in_list("Loop_Dis", vectors, z);
      }
    }
    int32_t m = minimum_level;
    compute_class_thresholds(vectors, thresholds, m, level_count, f, zone_columns);
    minimum_level = m;
  }
  // 4. Level lists: N for the pipes, one per further zone.
  DYNAMIC_SET_OF_INTEGERS lists;
  lists.init_set_of_integers(zones + level_count);
  for (int32_t i = 1; i <= level_count + zones - 1; ++i) lists.add_list_to_set_of_integers(100);
  DYNAMIC_LIST_OF_INTEGER fold_back;
  fold_back.init_list_of_integer(10);
  const int32_t S = static_cast<int32_t>(sources.size());
  std::vector<int32_t> pseudo(static_cast<size_t>(S));
  for (int32_t s = 1; s <= S; ++s) pseudo[static_cast<size_t>(s - 1)] = S + s;
  int32_t column = find_element_by_name_in_list(mode == 1 ? "NbC_Dis" : "Diameter", vectors, 1);
  if (mode != 1) column = zone_columns(1);
  Array1<int32_t> groups(std::max(S, 0));
  groups.fill(0);
  std::vector<bool> matched(static_cast<size_t>(S), false);

  // First phase: the sources on the nodes of the chosen tree, then on free ends.
  const DYNAMIC_LIST_OF_TREE_NODES& nodes = vectors.trees(chosen).nodes;
  int32_t found = 0;
  if (S > 0) {
    for (int32_t k = 1; k <= nodes.count && found < S; ++k) {
      const TREE_NODE& node = nodes.node(k);
      if (node.nb_ends < 1) continue;
      const VERTEX& at = vectors.get_tree_branch(node.ends(1));
      for (int32_t s = 1; s <= S; ++s) {
        if (matched[static_cast<size_t>(s - 1)]) continue;
        const VERTEX& q = sources[static_cast<size_t>(s - 1)];
        // Only a distance below the reach matches: a coordinate marked missing (NaN) gives a
        // distance that compares with nothing and must not place the source here.
        if (!(std::hypot(q.x - at.x, q.y - at.y) < 1e-5)) continue;
        matched[static_cast<size_t>(s - 1)] = true;
        ++found;
        int32_t zone = 0, position = 0;
        VECTOR_WITH_VALUES* w = network_element_of_branch(vectors, node.ends(1), zone, position);
        if (mode == 1 && zone >= 1) column = zone_columns(zone);
        expand_node(vectors, node, mode, lists, column, s, level_count, minimum_level,
                    w != nullptr ? std::string_view(w->vector->name) : std::string_view("X"),
                    fixed_names, thresholds, marks, &groups, &zone_columns);
      }
    }
    for (int32_t z = 1; z <= zones && found < S; ++z) {
      const ZONE& zone = vectors.zones.zone(z);
      for (int32_t k = 1; k <= zone.vectors_with_values.count && found < S; ++k) {
        VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
        if (w == nullptr || w->vector == nullptr || w->vector->first_segment == nullptr) continue;
        VECTOR& v = *w->vector;
        // A vector with a node at both ends has no free end to hold a source.
        const SEGMENT_PTR* end = v.start_node == nullptr  ? branch_end_record(v, true)
                                 : v.end_node == nullptr ? branch_end_record(v, false)
                                                          : nullptr;
        if (end == nullptr || end->vertex == nullptr) continue;
        for (int32_t s = 1; s <= S; ++s) {
          if (matched[static_cast<size_t>(s - 1)]) continue;
          const VERTEX& q = sources[static_cast<size_t>(s - 1)];
          if (!(std::hypot(q.x - end->vertex->x, q.y - end->vertex->y) < 1e-5)) continue;
          matched[static_cast<size_t>(s - 1)] = true;
          ++found;
          marks.of(v).source_index = s;
          if (!v.used) {
            if (mode == 1) column = zone_columns(z);
            classify_element(k, z, lists, level_count, *w, column, minimum_level, fixed_names,
                             thresholds, marks);
          }
        }
      }
    }
    if (found < S) {
      write_list() << "L'ensemble des noeuds sources n'ont pas été identifiés au sein du réseau";
    }
  } else if (nodes.count >= 1) {
    expand_node(vectors, nodes.node(1), mode, lists, column, 1, level_count, minimum_level, "X",
                fixed_names, thresholds, marks);
  }

  // Second phase: the level lists of the pipes and of zone 2, read while they grow.
  const int32_t read_lists = std::min(level_count + 1, lists.count);
  std::vector<int32_t> read(static_cast<size_t>(read_lists) + 1, 1);
  for (bool took = true; took;) {
    took = false;
    for (int32_t i = 1; i <= read_lists; ++i) {
      DYNAMIC_LIST_OF_INTEGER& list = lists.members(i);
      if (read[static_cast<size_t>(i)] > list.count) continue;
      const int32_t position = list.values(read[static_cast<size_t>(i)]);
      ++read[static_cast<size_t>(i)];
      took = true;
      const int32_t zone = i <= level_count ? 1 : 2;
      if (zone > zones) continue;
      const ZONE& z = vectors.zones.zone(zone);
      if (position < 1 || position > z.vectors_with_values.count) continue;
      VECTOR_WITH_VALUES* w = z.vectors_with_values.items(position);
      if (w == nullptr || w->vector == nullptr) continue;
      VECTOR& v = *w->vector;
      const int32_t s = marks.of(v).source_index;
      for (TREE_NODE* node : {v.start_node, v.end_node}) {
        if (node != nullptr) {
          if (marks.marker(*node) != 0) continue;
          if (mode == 1 && zone_columns(zone) > 0) column = zone_columns(zone);
          if (loops >= 1 && S > 0) {
            const int32_t sv = reduce_identifier(s, S);
            int32_t& counter = pseudo[static_cast<size_t>(std::clamp(sv, 1, S) - 1)];
            expand_node_with_loops(vectors, loops, *node, *w, lists, fold_back, column,
                                   loop_columns(zone), S, s, counter, level_count, minimum_level,
                                   v.name, fixed_names, thresholds, marks, &groups, &zone_columns);
          } else {
            expand_node(vectors, *node, mode, lists, column, s, level_count, minimum_level, v.name,
                        fixed_names, thresholds, marks, &groups, &zone_columns);
          }
        } else if (!v.used && loops >= 1 && s > S) {
          add_unique_to_list_of_integer(fold_back, s);
        }
      }
    }
  }

  if (loops >= 1 && S > 0) {
    for (int32_t z = 1; z <= zones; ++z) {
      const ZONE& zone = vectors.zones.zone(z);
      for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
        VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
        if (w == nullptr || w->vector == nullptr) continue;
        ELEMENT_MARK& m = marks.of(*w->vector);
        if (m.source_index > S && fold_back.find_in_list_of_integer(m.source_index) > 0) {
          m.source_index = reduce_identifier(m.source_index, S);
        }
        set_element_attribute(*w, "Attr", integer_to_text(m.source_index));
        if (m.source_index >= 1 && m.source_index <= S) w->vector->used = true;
      }
    }
  }

  // Connectivity report.
  if (S > 0) {
    const bool loop_names = loop_export_option == 2;
    std::string_view report;
    if (groups(1) == 0) {
      write_list() << "L ensemble des noeuds sources n ont pas été identifiés au sein du réseau";
      report = loop_names  ? "ident_connex_prob_dem_loops"
               : mode == 1 ? "ident_connex_prob_dem"
                           : "ident_connex_prob_diam";
    } else {
      for (int32_t s = 2; s <= S; ++s) {
        if (groups(s) == groups(1)) continue;
        write_list() << "Le choix de critere de diametre et de niveau minimum imposé empeche la "
                        "connectivité de l ensemble des noeuds sources";
        report = loop_names  ? "ident_connex_prob_dem_loops"
                 : mode == 1 ? "ident_connex_prob_demand"
                             : "ident_connex_prob_diameter";
        break;
      }
    }
    if (!report.empty()) {
      export_selected_vectors_to_shapefile(
          vectors, report, 1, {"0", "3"}, 1, nullptr,
          loop_names ? std::optional<int32_t>(loop_option) : std::nullopt, std::nullopt, &marks);
    }
  }

  // Final marking.
  vectors.reset_trees();
  const ZONE& pipes = vectors.zones.zone(1);
  const int32_t activ = find_element_by_name_in_list("Activ", vectors, 1);
  const auto attribute_count = [](const VECTOR_WITH_VALUES* w) {
    return w != nullptr && w->values.size() >= 1 ? w->values(1).count : 0;
  };
  const int32_t first_count =
      pipes.vectors_with_values.count >= 1 ? attribute_count(pipes.vectors_with_values.items(1))
                                           : 0;
  for (int32_t k = 1; k <= pipes.vectors_with_values.count; ++k) {
    VECTOR_WITH_VALUES* w = pipes.vectors_with_values.items(k);
    if (w == nullptr || w->vector == nullptr) continue;
    VECTOR& v = *w->vector;
    // The attribute columns are those of the first pipe: a pipe laid out otherwise has its
    // values read from other attributes, so the run waits for the user to see it.
    if (attribute_count(w) != first_count) {
      write_list() << "WARNING: the pipe " << std::string(trim_trailing_blanks(v.name)) << " has "
                   << integer_to_text(attribute_count(w)) << " attributes, the first pipe "
                   << integer_to_text(first_count);
      wait_for_enter();
    }
    const int32_t level = marks.of(v).level;
    if (level <= 0) {
      // A fixed element reached by the propagation carries the elements beyond it: dropping
      // it would cut them off.
      bool keep = false;
      for (int32_t r = 1; r <= fixed_names.count && v.used; ++r) {
        keep = keep || fixed_name(fixed_names, r, v.name);
      }
      if (keep) {
        write_list() << "WARNING: fixed element below every class kept to stay connected : "
                     << std::string(trim_trailing_blanks(v.name));
      }
      v.used = keep;
    } else if (level <= minimum_level) {
      v.used = true;
    } else {
      v.used = false;
      for (int32_t r = 1; r <= fixed_names.count; ++r) {
        if (fixed_name(fixed_names, r, v.name)) v.used = true;
      }
    }
    if (activ >= 1 && activ <= w->values(1).count) {
      std::string& a = w->values(1).params(activ).value;
      const std::string old(trim_blanks(a));
      a = v.used ? "0" : old == "1" ? "-1" : old == "2" ? "2" : "1";
    }
  }
  for (int32_t z = 2; z <= zones; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w != nullptr && w->vector != nullptr) w->vector->used = true;
    }
  }
  if (direct_export == 1) {
    for (int32_t k = 1; k <= pipes.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = pipes.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr) continue;
      set_element_attribute(*w, "Lvl_Dem", integer_to_text(marks.of(*w->vector).level));
      set_element_attribute(*w, "Used", w->vector->used ? "1" : "0");
    }
    export_zone_vectors_one_per_record(
        vectors, 1,
        concatenate_texts(directory, mode == 1 ? "demand_network" : "diameter_network"));
  }
  rebuild_network_trees(vectors);
}

ELEMENT_MARKS simplify_network_from_sources(
    TREE_ZONES& vectors, std::string_view directory, std::vector<double>& thresholds,
    const DYNAMIC_LIST_OF_CHARACTER& fixed_names, int32_t mode,
    const std::vector<std::string>* source_names, std::vector<double>* fractions,
    std::string_view demand_file, int32_t minimum_level, int32_t direct_export, int32_t loop_option,
    int32_t loop_export_option, int32_t studied_source, std::string_view special_pipe,
    int32_t demand_preprocessing) {
  ELEMENT_MARKS marks;
  if (!std::is_sorted(thresholds.begin(), thresholds.end(), std::greater<double>())) {
    write_list() << "WARNING: class thresholds not in decreasing order, sorted";
    std::sort(thresholds.begin(), thresholds.end(), std::greater<double>());
  }
  std::vector<std::string> names;
  const bool given = source_names != nullptr && !source_names->empty();
  if (given) {
    names = *source_names;
  } else {
    for (const std::string_view n : default_source_names) names.emplace_back(n);
  }
  std::vector<VERTEX> sources;
  std::vector<bool> found(names.size(), false);
  for (int32_t z = 1; z <= vectors.zones.count; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      const VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr || w->vector->first_segment == nullptr) continue;
      for (const bool first : {true, false}) {
        const SEGMENT_PTR* r = branch_end_record(*w->vector, first);
        if (r == nullptr || r->vertex == nullptr) continue;
        for (size_t i = 0; i < names.size(); ++i) {
          if (found[i] || !network_names_match(r->vertex->name, names[i])) continue;
          VERTEX copy;
          copy.copy_vertex(*r->vertex);
          sources.push_back(copy);
          found[i] = true;
        }
      }
    }
  }
  if (given) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (found[i]) continue;
      write_list() << "WARNING: source node not found in the network, simplification skipped : "
                   << names[i];
      return marks;
    }
  }
  propagate_levels_from_sources(vectors, thresholds, mode, directory, demand_file, fixed_names,
                                direct_export, 1, sources, minimum_level, fractions, loop_option,
                                loop_export_option, studied_source, special_pipe,
                                demand_preprocessing, marks);
  // The tree kept is the one the first source feeds, which need not be the first tree once the
  // trees are rebuilt from the elements reached.
  prune_tree_network(vectors,
                     tree_holding_vertex(vectors, sources.empty() ? nullptr : &sources[0]));
  return marks;
}

}  // namespace nolt
