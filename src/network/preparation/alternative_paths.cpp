#include "network/preparation/alternative_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/console/console.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

LENGTH_OPTIONS read_length_options(DYNAMIC_LIST_OF_GROUP& p) {
  LENGTH_OPTIONS o;
  constexpr std::string_view g = "Length options";
  p.get_integer_parameter("Used technique to evaluate length", g, o.technique, 1);
  p.get_integer_parameter("Number of pathes where volume is shared", g, o.shared_paths, 3);
  p.get_integer_parameter("Number of wrong steps before stopping path", g, o.wrong_steps, 5);
  p.get_integer_parameter("Number of total pathes that are sotred before stopping identification",
                          g, o.stored_paths, 5);
  p.get_integer_parameter("Diameter add. technique", g, o.diameter_technique, 0);
  p.get_integer_parameter("Number of wrong movements", g, o.wrong_movements, 500);
  return o;
}

double compute_path_length(const TREE_ZONES& vectors, const std::vector<int32_t>& path,
                           int32_t technique, int32_t length_column) {
  if (technique != 1) return 0.0;
  double length = 0.0;
  for (const int32_t e : path) {
    int32_t zone = 0, position = 0;
    const VECTOR_WITH_VALUES* w = network_element_of_branch(vectors, e, zone, position);
    if (w != nullptr) length += element_value(*w, length_column);
  }
  return length;
}

namespace {

bool same_name(const std::string& a, const std::string& b) { return network_names_match(a, b); }

// Found entries not measured yet (length 0) measured; the entries sorted by ascending length
// when one was.
void rank_found_paths(const TREE_ZONES& vectors, ALTERNATIVE_PATHS& s, const LENGTH_OPTIONS& o,
                      int32_t length_column) {
  bool measured = false;
  for (size_t k = 0; k < s.found.size(); ++k) {
    if (s.found_lengths[k] != 0.0) continue;
    s.found_lengths[k] = compute_path_length(vectors, s.paths[static_cast<size_t>(s.found[k] - 1)],
                                             o.technique, length_column);
    measured = true;
  }
  if (!measured) return;
  const int32_t count = static_cast<int32_t>(s.found.size());
  quicksort_doubles_with_integers(1, count, s.found_lengths.data(), s.found.data(), count, count);
}

}  // namespace

ALTERNATIVE_PATHS search_alternative_paths(const TREE_ZONES& vectors, const VECTOR& x,
                                           const LENGTH_OPTIONS& o, int32_t length_column) {
  ALTERNATIVE_PATHS s;
  const TREE_NODE* start = x.start_node;
  const SEGMENT_PTR* last = branch_end_record(x, false);
  if (start == nullptr || last == nullptr || last->vertex == nullptr) return s;
  const VERTEX& target = *last->vertex;
  const auto add_path = [&](std::vector<int32_t> path, int32_t wrong, double distance) {
    s.paths.push_back(std::move(path));
    s.status.push_back(path_active);
    s.wrong_movements.push_back(wrong);
    s.last_distance.push_back(distance);
  };
  for (int32_t i = 1; i <= start->nb_ends; ++i) {
    const int32_t e = start->ends(i);
    if (vectors.get_tree(e).used) add_path({e}, 0, 0.0);
  }
  // The found count is weighed after each pass only: a first pass is walked whatever Nmax.
  for (;;) {
    const size_t m = s.paths.size();
    bool active = false;
    for (size_t p = 0; p < m; ++p) active = active || s.status[p] == path_active;
    if (!active) break;
    ++s.passes;
    for (size_t p = 0; p < m; ++p) {
      if (s.status[p] != path_active) continue;
      const int32_t e = s.paths[p].back();
      const VECTOR& y = vectors.get_tree(e);
      const VERTEX& reached = vectors.get_tree_branch(e, true);
      if (same_name(reached.name, target.name)) {
        s.status[p] = path_found;
        s.found.push_back(static_cast<int32_t>(p) + 1);
        s.found_lengths.push_back(0.0);
        continue;
      }
      s.status[p] = path_dead_end;
      const TREE_NODE* next = vectors.get_tree_node(e, true);
      if (next == nullptr || next->nb_ends < 1) continue;
      // The node lies at the end of its first element that meets there.
      const double d = vertex_distance(target, vectors.get_tree_branch(next->ends(1)));
      if (d > s.last_distance[p]) {
        if (++s.wrong_movements[p] > o.wrong_movements) {
          s.status[p] = path_wrong_movements;
          s.last_distance[p] = d;
          continue;
        }
      } else {
        s.wrong_movements[p] = 0;
      }
      s.last_distance[p] = d;
      // The elements of the node that the path may take: another element than the one it came
      // by, none it has walked already, and one still in use (the removed pipe, met again at
      // its start node, and the pipes removed before it are no route of the network).
      std::vector<int32_t> eligible;
      for (int32_t i = 1; i <= next->nb_ends; ++i) {
        const int32_t k = next->ends(i);
        const VECTOR& element = vectors.get_tree(k);
        if (!element.used || same_name(element.name, y.name)) continue;
        const std::vector<int32_t>& walked = s.paths[p];
        if (std::any_of(walked.begin(), walked.end(),
                        [&](int32_t w) { return std::abs(w) == std::abs(k); })) {
          continue;
        }
        eligible.push_back(k);
      }
      if (eligible.empty()) continue;
      s.status[p] = path_active;
      for (size_t i = 0; i + 1 < eligible.size(); ++i) {
        std::vector<int32_t> branch = s.paths[p];
        branch.push_back(eligible[i]);
        add_path(std::move(branch), s.wrong_movements[p], s.last_distance[p]);
      }
      s.paths[p].push_back(eligible.back());
    }
    if (static_cast<int32_t>(s.found.size()) >= o.stored_paths) break;
    if (!s.found.empty()) rank_found_paths(vectors, s, o, length_column);
    // Once enough paths are found, an active path longer than the last one that shares the
    // volume cannot share it.
    if (o.shared_paths >= 1 && static_cast<int32_t>(s.found.size()) >= o.shared_paths) {
      const double bound = s.found_lengths[static_cast<size_t>(o.shared_paths - 1)];
      for (size_t p = 0; p < s.paths.size(); ++p) {
        if (s.status[p] != path_active) continue;
        if (compute_path_length(vectors, s.paths[p], o.technique, length_column) > bound) {
          s.status[p] = path_too_long;
        }
      }
    }
  }
  rank_found_paths(vectors, s, o, length_column);
  return s;
}

namespace {

// Moves the group of vertex `from` into the group of vertex `to`; a `to` without group takes a
// new group made of from's meters, with from's name as a simplified chamber.
void hand_group_over(JUNCTION_EXTRA_DATA& data, VERTEX& from, VERTEX& to) {
  const int32_t s = from.mark;
  if (s <= 0 || s > data.meter_consumptions.count) return;
  int32_t t = to.mark;
  if (t == s) return;
  if (t <= 0 || t > data.meter_consumptions.count) {
    t = add_consumer_group(data);
    const double sum = consumer_group_demand(data, s);
    merge_consumer_groups(data, t, s);
    data.chamber_names.members(t).add_text_to_list_of_character(from.name);
    data.chamber_values.members(t).add_to_list_of_double(sum);
    to.mark = t;
  } else {
    merge_consumer_groups(data, t, s);
  }
  // The group now lives at `to`: emptying it keeps every litre counted once.
  zero_consumer_group(data, s);
}

}  // namespace

void identify_alternative_paths(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                const NETWORK_BERNOULLI& network, VECTOR& x,
                                Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                int32_t r) {
  const LENGTH_OPTIONS o = read_length_options(parameters);
  const int32_t length_column = find_element_by_name_in_list("Length", vectors, 1);
  const ALTERNATIVE_PATHS paths = search_alternative_paths(vectors, x, o, length_column);
  const int32_t share_count =
      std::min<int32_t>(o.shared_paths, static_cast<int32_t>(paths.found.size()));
  double total_length = 0.0;
  for (int32_t k = 0; k < share_count; ++k) total_length += paths.found_lengths[size_t(k)];

  const int32_t n = pipe_volumes.size();
  Array1<double> w(n);
  for (int32_t i = 1; i <= n && i <= pipe_order.size(); ++i) {
    const int32_t p = pipe_order(i);
    if (p >= 1 && p <= n) w(p) = pipe_volumes(i);
  }
  if (r < 1 || r > n) return;
  const double v = w(r);
  w(r) = v + 100000.0;
  if (share_count >= 2 && total_length == 0.0) {
    write_list() << "WARNING: the alternative paths of "
                 << std::string(trim_trailing_blanks(x.name))
                 << " have no length, the volume is shared equally";
  }
  // The pipe of an element is the pipe of its number over the zones, when it bears the
  // element's name.
  const auto pipe_of = [&](int32_t e) {
    int32_t zone = 0, position = 0;
    const VECTOR_WITH_VALUES* element = network_element_of_branch(vectors, e, zone, position);
    if (element == nullptr) return 0;
    int32_t number = position;
    for (int32_t z = 1; z < zone; ++z) number += vectors.zones.zone(z).vectors_with_values.count;
    if (number < 1 || number > network.pipe_count || number > network.pipes.size() || number > n) {
      return 0;
    }
    return network_names_match(network.pipes(number).name, element->vector->name) ? number : 0;
  };
  for (int32_t k = 0; k < share_count; ++k) {
    // Paths without length share as paths of equal lengths do.
    const double weight = total_length != 0.0 ? 1.0 - paths.found_lengths[size_t(k)] / total_length
                                              : 1.0 - 1.0 / static_cast<double>(share_count);
    const double share = weight * v;
    for (const int32_t e : paths.paths[size_t(paths.found[size_t(k)] - 1)]) {
      const int32_t pipe = pipe_of(e);
      if (pipe >= 1) w(pipe) += share;
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    pipe_volumes(i) = w(i);
    pipe_order(i) = i;
  }
  const int32_t ranked = std::min(n, network.pipe_count);
  if (ranked >= 2) {
    quicksort_doubles_with_integers(1, ranked, pipe_volumes.data(), pipe_order.data(), ranked,
                                    ranked);
  }
}

void remove_element_for_simplification(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                       const NETWORK_BERNOULLI& network, JUNCTION_EXTRA_DATA& data,
                                       const DYNAMIC_LIST_OF_CHARACTER& removed_names,
                                       Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                       int32_t r) {
  if (removed_names.count < 1) return;
  const std::string name(trim_trailing_blanks(removed_names.cells(removed_names.count, 1).text));
  for (int32_t z = 1; z <= vectors.zones.count; ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
      VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
      if (w == nullptr || w->vector == nullptr || !network_names_match(w->vector->name, name)) {
        continue;
      }
      VECTOR& x = *w->vector;
      x.used = false;
      if (x.first_segment != nullptr) {
        VERTEX& a = *branch_end_record(x, true)->vertex;
        VERTEX& b = *branch_end_record(x, false)->vertex;
        if (x.end_node == nullptr) hand_group_over(data, b, a);
        if (x.start_node == nullptr) hand_group_over(data, a, b);
        if (x.start_node != nullptr && x.end_node != nullptr) {
          identify_alternative_paths(parameters, vectors, network, x, pipe_volumes, pipe_order, r);
        }
      }
      break;
    }
  }
}

}  // namespace nolt
