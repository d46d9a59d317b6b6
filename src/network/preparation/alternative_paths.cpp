#include "network/preparation/alternative_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <tuple>

#include "core/console/console.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {

SHORTEST_PATH dijkstra_shortest_path(const std::vector<std::vector<PATH_EDGE>>& adjacency,
                                     int32_t source, int32_t target,
                                     const std::vector<int32_t>& excluded_elements,
                                     const std::vector<int32_t>& excluded_nodes) {
  SHORTEST_PATH out;
  const int32_t n = static_cast<int32_t>(adjacency.size());
  if (source < 0 || source >= n || target < 0 || target >= n) return out;
  const double infinity = std::numeric_limits<double>::infinity();
  std::vector<double> distance(static_cast<size_t>(n), infinity);
  std::vector<int32_t> previous(static_cast<size_t>(n), -1);
  std::vector<int32_t> via(static_cast<size_t>(n), std::numeric_limits<int32_t>::max());
  std::vector<bool> done(static_cast<size_t>(n), false);
  std::vector<bool> node_out(static_cast<size_t>(n), false);
  for (const int32_t v : excluded_nodes) {
    if (v >= 0 && v < n && v != source) node_out[static_cast<size_t>(v)] = true;
  }
  std::vector<int32_t> banned(excluded_elements);
  std::sort(banned.begin(), banned.end());
  using ENTRY = std::tuple<double, int32_t, int32_t>;  // distance, arriving element, node
  std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> heap;
  distance[static_cast<size_t>(source)] = 0.0;
  heap.emplace(0.0, std::numeric_limits<int32_t>::min(), source);
  while (!heap.empty()) {
    const auto [d, element, u] = heap.top();
    heap.pop();
    (void)element;
    if (done[static_cast<size_t>(u)]) continue;
    done[static_cast<size_t>(u)] = true;
    if (u == target) break;
    for (const PATH_EDGE& e : adjacency[static_cast<size_t>(u)]) {
      const size_t v = static_cast<size_t>(e.to);
      if (e.to < 0 || e.to >= n || done[v] || node_out[v]) continue;
      if (std::binary_search(banned.begin(), banned.end(), e.element)) continue;
      const double nd = d + e.length;
      // Equal lengths: the path that arrives through the lower element number wins.
      if (nd < distance[v] || (nd == distance[v] && e.element < via[v])) {
        distance[v] = nd;
        previous[v] = u;
        via[v] = e.element;
        heap.emplace(nd, e.element, e.to);
      }
    }
  }
  if (!done[static_cast<size_t>(target)]) return out;
  out.found = true;
  out.length = distance[static_cast<size_t>(target)];
  for (int32_t v = target; v != -1; v = previous[static_cast<size_t>(v)]) {
    out.nodes.push_back(v);
    if (v != source) out.elements.push_back(via[static_cast<size_t>(v)]);
  }
  std::reverse(out.nodes.begin(), out.nodes.end());
  std::reverse(out.elements.begin(), out.elements.end());
  return out;
}

std::vector<SHORTEST_PATH> shortest_loopless_paths(
    const std::vector<std::vector<PATH_EDGE>>& adjacency, int32_t source, int32_t target,
    int32_t count) {
  std::vector<SHORTEST_PATH> found;
  if (count < 1) return found;
  SHORTEST_PATH first = dijkstra_shortest_path(adjacency, source, target);
  if (!first.found) return found;
  found.push_back(first);
  const auto edge_length = [&](int32_t from, int32_t element) {
    double best = std::numeric_limits<double>::infinity();
    for (const PATH_EDGE& e : adjacency[static_cast<size_t>(from)]) {
      if (e.element == element) best = std::min(best, e.length);
    }
    return best;
  };
  const auto before = [](const SHORTEST_PATH& a, const SHORTEST_PATH& b) {
    return a.length < b.length || (a.length == b.length && a.elements < b.elements);
  };
  std::vector<SHORTEST_PATH> candidates;
  while (static_cast<int32_t>(found.size()) < count) {
    const SHORTEST_PATH& last = found.back();
    for (size_t i = 0; i + 1 < last.nodes.size(); ++i) {
      const int32_t spur = last.nodes[i];
      std::vector<int32_t> banned_elements, banned_nodes;
      for (const SHORTEST_PATH& p : found) {
        if (p.nodes.size() > i &&
            std::equal(p.nodes.begin(), p.nodes.begin() + i + 1, last.nodes.begin())) {
          banned_elements.push_back(p.elements[i]);
        }
      }
      for (size_t j = 0; j < i; ++j) banned_nodes.push_back(last.nodes[j]);
      SHORTEST_PATH tail =
          dijkstra_shortest_path(adjacency, spur, target, banned_elements, banned_nodes);
      if (!tail.found) continue;
      SHORTEST_PATH path;
      path.found = true;
      path.nodes.assign(last.nodes.begin(), last.nodes.begin() + i);
      path.elements.assign(last.elements.begin(), last.elements.begin() + i);
      double root = 0.0;
      for (size_t j = 0; j < i; ++j) root += edge_length(last.nodes[j], last.elements[j]);
      path.nodes.insert(path.nodes.end(), tail.nodes.begin(), tail.nodes.end());
      path.elements.insert(path.elements.end(), tail.elements.begin(), tail.elements.end());
      path.length = root + tail.length;
      bool known = false;
      for (const SHORTEST_PATH& p : found) known = known || p.elements == path.elements;
      for (const SHORTEST_PATH& p : candidates) known = known || p.elements == path.elements;
      if (!known) candidates.push_back(path);
    }
    if (candidates.empty()) break;
    const auto best = std::min_element(candidates.begin(), candidates.end(), before);
    found.push_back(*best);
    candidates.erase(best);
  }
  return found;
}

namespace {

struct LENGTH_OPTIONS {
  int32_t technique = 1;
  int32_t shared_paths = 3;
  int32_t wrong_steps = 5;
  int32_t stored_paths = 5;
  int32_t diameter_technique = 0;
  int32_t wrong_movements = 500;
};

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
  // The graph: tree nodes numbered in tree order, then the free ends met; elements in use.
  std::map<const TREE_NODE*, int32_t> node_ids;
  std::vector<std::vector<PATH_EDGE>> adjacency;
  std::map<int32_t, const VECTOR_WITH_VALUES*> elements;
  const auto id_of = [&](const TREE_NODE* node) {
    const auto it = node_ids.find(node);
    if (it != node_ids.end()) return it->second;
    const int32_t id = static_cast<int32_t>(adjacency.size());
    node_ids.emplace(node, id);
    adjacency.emplace_back();
    return id;
  };
  for (int32_t t = 1; t <= vectors.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = vectors.trees(t).nodes;
    for (int32_t k = 1; k <= nodes.count; ++k) {
      const TREE_NODE& node = nodes.node(k);
      for (int32_t p = 1; p <= node.nb_ends; ++p) {
        const int32_t e = node.ends(p);
        if (e < 0) continue;  // each element once, from its first end
        int32_t zone = 0, position = 0;
        const VECTOR_WITH_VALUES* w = network_element_of_branch(vectors, e, zone, position);
        if (w == nullptr || !w->vector->in_use || w->vector == &x) continue;
        const TREE_NODE* far = vectors.get_tree_node(e, true);
        if (far == nullptr) continue;  // a dead end leads nowhere
        const double length =
            o.technique == 1 ? std::max(0.0, element_value(*w, length_column)) : 0.0;
        const int32_t a = id_of(&node), b = id_of(far);
        adjacency[static_cast<size_t>(a)].push_back({b, e, length});
        adjacency[static_cast<size_t>(b)].push_back({a, e, length});
        elements[e] = w;
      }
    }
  }
  std::vector<SHORTEST_PATH> paths;
  if (x.first_node != nullptr && x.last_node != nullptr && node_ids.count(x.first_node) &&
      node_ids.count(x.last_node)) {
    paths = shortest_loopless_paths(adjacency, node_ids[x.first_node], node_ids[x.last_node],
                                    std::max(o.stored_paths, 1));
  }
  const int32_t share_count =
      std::min<int32_t>(std::max(o.shared_paths, 0), static_cast<int32_t>(paths.size()));
  double total_length = 0.0;
  for (int32_t k = 0; k < share_count; ++k) total_length += paths[static_cast<size_t>(k)].length;

  const int32_t n = pipe_volumes.size();
  Array1<double> w(n);
  for (int32_t i = 1; i <= n && i <= pipe_order.size(); ++i) {
    const int32_t p = pipe_order(i);
    if (p >= 1 && p <= n) w(p) = pipe_volumes(i);
  }
  if (r < 1 || r > n) return;
  const double v = w(r);
  w(r) = v + 100000.0;
  std::map<std::string, int32_t> pipe_of_name;
  for (int32_t p = 1; p <= network.pipe_count && p <= network.pipes.size(); ++p) {
    pipe_of_name.emplace(std::string(trim_trailing_blanks(network.pipes(p).name)), p);
  }
  if (share_count >= 1 && total_length <= 0.0) {
    write_list() << "WARNING: the alternative paths of "
                 << std::string(trim_trailing_blanks(x.name))
                 << " have no length, the volume is shared equally";
  }
  for (int32_t k = 0; k < share_count; ++k) {
    const SHORTEST_PATH& path = paths[static_cast<size_t>(k)];
    const double share = total_length > 0.0 ? (1.0 - path.length / total_length) * v
                                            : v / static_cast<double>(share_count);
    for (const int32_t e : path.elements) {
      const auto it =
          pipe_of_name.find(std::string(trim_trailing_blanks(elements[e]->vector->name)));
      if (it != pipe_of_name.end() && it->second <= n) w(it->second) += share;
    }
  }
  // Ranks again by ascending volume; equal volumes keep the lower pipe number first.
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= n; ++i) order.push_back(i);
  const int32_t ranked = std::min(n, network.pipe_count);
  std::stable_sort(order.begin(), order.begin() + std::max(ranked, 0),
                   [&](int32_t a, int32_t b) { return w(a) < w(b); });
  for (int32_t i = 1; i <= n; ++i) {
    pipe_order(i) = order[static_cast<size_t>(i - 1)];
    pipe_volumes(i) = w(pipe_order(i));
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
      x.in_use = false;
      if (x.first != nullptr) {
        VERTEX& a = *branch_end_record(x, true)->vertex;
        VERTEX& b = *branch_end_record(x, false)->vertex;
        if (x.last_node == nullptr) hand_group_over(data, b, a);
        if (x.first_node == nullptr) hand_group_over(data, a, b);
        if (x.first_node != nullptr && x.last_node != nullptr) {
          identify_alternative_paths(parameters, vectors, network, x, pipe_volumes, pipe_order, r);
        }
      }
      break;
    }
  }
}

}  // namespace nolt
