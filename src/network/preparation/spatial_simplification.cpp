#include "network/preparation/spatial_simplification.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/name_lists.hpp"
#include "network/preparation/network_trees.hpp"
#include "network/tools/value_lookup.hpp"

namespace nolt {
namespace {

double distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

int32_t reservoir_count(const NETWORK_BERNOULLI& n) { return n.plain_chamber_count; }

// Exchange multipliers: 1 on the open reservoirs, 0 elsewhere.
void reset_multipliers(NETWORK_BERNOULLI& n) {
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    CHAMBER& c = n.chamber(k);
    for (int32_t j = 1; j <= c.exchange_factor.size(); ++j) {
      c.exchange_factor(j) = k <= reservoir_count(n) ? 1.0 : 0.0;
    }
  }
}

// The nearest junction chamber (slots after the reservoirs); 0 when there is none.
int32_t nearest_junction_chamber(const NETWORK_BERNOULLI& n, double x, double y) {
  double best = 1e9;
  int32_t chosen = 0;
  for (int32_t k = reservoir_count(n) + 1; k <= n.chamber_count; ++k) {
    const VERTEX& p = n.chamber_slots(k)->position;
    const double d = distance(p.x, p.y, x, y);
    if (d < best) {
      best = d;
      chosen = k;
    }
    if (d < 1e-6) break;
  }
  return chosen;
}

// The vertex at end e of a tree node's branch, and the far vertex of that branch.
const VERTEX& at_node(const TREE_ZONES& z, int32_t e) { return z.get_tree_branch(e); }

void add_pair(DYNAMIC_LIST_OF_DOUBLE& list, double key, double weight) {
  for (int32_t i = 1; i + 1 <= list.count; i += 2) {
    if (list.values(i) == key) {
      list.values(i + 1) += weight;
      return;
    }
  }
  list.add_to_list_of_double(key);
  list.add_to_list_of_double(weight);
}

bool anchor(const NETWORK_BERNOULLI& n, const VERTEX& v, DYNAMIC_LIST_OF_DOUBLE& d) {
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    const VERTEX& p = n.chamber_slots(k)->position;
    if (std::hypot(p.x - v.x, p.y - v.y) < 1e-6) {
      add_pair(d, k, 1.0);
      return true;
    }
  }
  return false;
}

double first_discharge(const TREE_ZONES& z, int32_t e, const Array1<DYNAMIC_LIST_OF_DOUBLE>& fv) {
  int32_t zone = 0, position = 0;
  bool positive = false, with_values = false;
  z.get_zone_and_vector_of_index(e, zone, position, positive, with_values);
  if (zone < 1 || zone > fv.size() || position < 1 || position > fv(zone).count) return 0.0;
  return fv(zone).values(position);
}

// The removed part's vertex nearest to collected node u: over the tree nodes of every tree,
// branch 1 gives the node's own vertex, branches 2 to n + 1 (n + 1 being branch 1 again) the far
// vertex of each branch when no tree node lies there. Only elements in use whose "Activ" is "0"
// take part, and reservoir ends are skipped.
struct REMOVED_VERTEX {
  const SEGMENT_PTR* record = nullptr;
  const TREE_NODE* node = nullptr;  // the tree node at the vertex, if any
};

REMOVED_VERTEX nearest_removed_vertex(const TREE_ZONES& z, int32_t activ, double x, double y) {
  REMOVED_VERTEX best_vertex;
  double best = 1e9;
  for (int32_t t = 1; t <= z.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& list = z.trees(t).nodes;
    for (int32_t k = 1; k <= list.count; ++k) {
      const TREE_NODE& node = list.node(k);
      for (int32_t i = 1; i <= node.nb_ends + 1 && node.nb_ends >= 1; ++i) {
        const int32_t e = node.ends(i <= node.nb_ends ? i : 1);
        const int32_t signed_e = i == 1 ? e : -e;
        int32_t zone = 0, position = 0;
        const VECTOR_WITH_VALUES* w = network_element_of_branch(z, e, zone, position);
        if (w == nullptr || !w->vector->used || element_attribute(*w, activ) != "0") continue;
        if (i > 1 && z.get_tree_node(e, true) != nullptr) continue;
        const SEGMENT_PTR* r = branch_end_record(*w->vector, signed_e > 0);
        if (r == nullptr || r->vertex == nullptr || r->second_number == 1) continue;
        const double d = distance(r->vertex->x, r->vertex->y, x, y);
        if (d < best) {
          best = d;
          best_vertex = {r, i == 1 ? &node : nullptr};
        }
        if (d < 1e-6) return best_vertex;
      }
    }
  }
  return best_vertex;
}

// Each collected node's exchange is counted once at its nearest removed vertex: on every branch
// end of the tree node there, or on the vertex's own end record.
void count_exchanges_of_removed_part(const TREE_ZONES& z, int32_t activ, COLLECTED_NODES& nodes) {
  nodes.assignment_counts.clear();
  std::map<std::string, std::set<std::string>> counted;
  for (int32_t u = 1; u <= nodes.count(); ++u) {
    const size_t i = static_cast<size_t>(u - 1);
    const REMOVED_VERTEX found = nearest_removed_vertex(z, activ, nodes.x[i], nodes.y[i]);
    if (found.record == nullptr) continue;
    std::set<std::string>& names =
        counted[std::string(trim_trailing_blanks(found.record->vertex->name))];
    if (!names.insert(nodes.exchange_names[i]).second) continue;
    if (found.node == nullptr) {
      ++nodes.assignment_counts[found.record];
      continue;
    }
    for (int32_t p = 1; p <= found.node->nb_ends; ++p) {
      const int32_t e = found.node->ends(p);
      int32_t zone = 0, position = 0;
      const VECTOR_WITH_VALUES* w = network_element_of_branch(z, e, zone, position);
      if (w == nullptr) continue;
      ++nodes.assignment_counts[branch_end_record(*w->vector, e > 0)];
    }
  }
}

// A node whose exchange the chamber does not carry yet: the network's exchange records of that
// name are linked to the chamber, and the exchange's multiplier is the share. Without such a
// record no multiplier is appended (it would become the value of the next exchange linked to
// the chamber); false then, and when the chamber takes no further link.
bool link_node_exchange(NETWORK_BERNOULLI& network, CHAMBER& c, const std::string& exchange,
                        double share) {
  std::vector<TABULAR_VALUES*> records;
  for (int32_t i = 1; i <= network.exchange_count && i <= network.exchange_series.size(); ++i) {
    TABULAR_VALUES* t = network.exchange_series(i);
    if (t != nullptr && network_names_match(t->name, exchange)) records.push_back(t);
  }
  if (records.empty()) return false;
  const Array1<double> before = c.exchange_factor;
  if (c.exchange_factor.size() <= c.exchange_name_count) {
    Array1<double> grown(c.exchange_factor.size() + 1);
    for (int32_t q = 1; q <= c.exchange_factor.size(); ++q) grown(q) = c.exchange_factor(q);
    grown(grown.size()) = share;
    c.exchange_factor = grown;
  }
  for (TABULAR_VALUES* t : records) connect_chamber_exchanges(network, c, *t);
  int32_t j = 0;
  for (int32_t q = 1; q <= c.exchange_name_count && q <= c.exchange_names.size(); ++q) {
    if (network_names_match(c.exchange_names(q), exchange)) j = q;
  }
  if (j == 0) {
    c.exchange_factor = before;
    write_list() << "WARNING: the exchange " << exchange << " could not be linked to the chamber "
                 << c.name << "; the share stays with its absorbed nodes";
    return false;
  }
  if (c.exchange_factor.size() < j) {
    Array1<double> grown(j);
    grown.fill(0.0);
    for (int32_t q = 1; q <= c.exchange_factor.size(); ++q) grown(q) = c.exchange_factor(q);
    c.exchange_factor = grown;
  }
  c.exchange_factor(j) = share;
  return true;
}

}  // namespace

void build_node_distributions(TREE_ZONES& tree_zones, NODE_DISTRIBUTIONS& out,
                              NETWORK_BERNOULLI& network, std::string_view first_value_directory,
                              Array1<DYNAMIC_LIST_OF_DOUBLE>& first_values, int32_t method,
                              int32_t length_method) {
  TREE_ZONES& z = tree_zones;
  if (first_values.size() == 0 && length_method == 0) {
    first_values.allocate(std::max(z.zones.count, 1));
    for (int32_t i = 1; i <= z.zones.count; ++i) {
      first_values(i).init_list_of_double(10);
      for (int32_t k = 1; k <= z.zones.zone(i).vectors_with_values.count; ++k) {
        first_values(i).add_to_list_of_double(1.0);
      }
    }
    const std::string folder = concatenate_texts(first_value_directory, "Network_Vectors/");
    read_element_first_values(network, z, folder + "PIPE_FIRST_DIS.pidb", 1, &first_values);
    read_element_first_values(network, z, folder + "VALVE_FIRST_DIS.vadb", 3, &first_values);
  }
  // Node numbers: tree nodes first, then the free ends as met.
  out.numbers.clear();
  int32_t n = 0;
  for (int32_t t = 1; t <= z.nb_trees; ++t) n += z.trees(t).nodes.count;
  out.node_count = n;
  int32_t m = n, u = 0;
  std::vector<std::pair<const TREE_NODE*, int32_t>> node_numbers;
  for (int32_t t = 1; t <= z.nb_trees; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = z.trees(t).nodes;
    for (int32_t k = 1; k <= nodes.count; ++k) {
      const TREE_NODE& node = nodes.node(k);
      ++u;
      node_numbers.emplace_back(&node, u);
      for (int32_t p = 1; p <= node.nb_ends; ++p) {
        const int32_t e = node.ends(p);
        out.numbers[&at_node(z, e)] = u;
        if (z.get_tree_node(e, true) == nullptr) {
          const VERTEX* far = &z.get_tree_branch(e, true);
          if (!out.numbers.count(far)) out.numbers[far] = ++m;
        }
      }
    }
  }
  out.distributions.init_set_of_double(std::max(m, 1));
  DYNAMIC_SET_OF_DOUBLE depends;
  depends.init_set_of_double(std::max(m, 1));
  for (int32_t j = 1; j <= m; ++j) {
    out.distributions.add_list_to_set_of_double(4);
    depends.add_list_to_set_of_double(4);
  }
  for (const auto& [node_ptr, number] : node_numbers) {
    const TREE_NODE& node = *node_ptr;
    if (node.nb_ends < 1) continue;
    const VERTEX& v = at_node(z, node.ends(1));
    const bool anchored = anchor(network, v, out.distributions.members(number));
    if (!anchored) {
      if (length_method != 0) {
        build_length_dependencies(z, out, node, number, depends);
      } else {
        build_flow_dependencies(z, out, node, number, first_values, depends, method);
      }
    }
    for (int32_t p = 1; p <= node.nb_ends; ++p) {
      const int32_t e = node.ends(p);
      if (z.get_tree_node(e, true) != nullptr) continue;
      const VERTEX& far = z.get_tree_branch(e, true);
      const int32_t f = out.numbers[&far];
      const bool far_anchored = anchor(network, far, out.distributions.members(f));
      if (!far_anchored && (anchored || depends.members(number).count > 0) &&
          out.distributions.members(f).count == 0 && depends.members(f).count == 0) {
        depends.members(f).add_to_list_of_double(number);
        depends.members(f).add_to_list_of_double(1.0);
      }
    }
  }
  if (length_method == 0) {
    propagate_flow_distributions(out.distributions, depends, m);
  } else {
    propagate_nearest_distributions(out.distributions, depends, m);
  }
}

void build_flow_dependencies(TREE_ZONES& z, NODE_DISTRIBUTIONS& numbers, const TREE_NODE& node,
                             int32_t number, const Array1<DYNAMIC_LIST_OF_DOUBLE>& first_values,
                             DYNAMIC_SET_OF_DOUBLE& depends, int32_t method) {
  DYNAMIC_LIST_OF_DOUBLE& dep = depends.members(number);
  std::vector<std::pair<int32_t, double>> kept;
  double threshold = 1e-7;
  for (int32_t p = 1; p <= node.nb_ends; ++p) {
    const int32_t e = node.ends(p);
    const double h = first_discharge(z, e, first_values);
    const double inflow = e < 0 && h > 0.0 ? h : e > 0 && h < 0.0 ? -h : 0.0;
    if (inflow <= threshold) continue;
    const int32_t far = numbers.numbers[&z.get_tree_branch(e, true)];
    if (method == 2) {
      kept.emplace_back(far, inflow);
    } else if (method == 1) {
      kept.assign(1, {far, inflow});
      threshold = inflow;
    }
  }
  double sum = 0.0;
  for (const auto& k : kept) sum += k.second;
  for (const auto& [k, w] : kept) {
    dep.add_to_list_of_double(k);
    dep.add_to_list_of_double(w / sum);
  }
}

void build_length_dependencies(TREE_ZONES& z, NODE_DISTRIBUTIONS& numbers, const TREE_NODE& node,
                               int32_t number, DYNAMIC_SET_OF_DOUBLE& depends) {
  DYNAMIC_LIST_OF_DOUBLE& dep = depends.members(number);
  std::vector<std::pair<double, int32_t>> lengths;
  for (int32_t p = 1; p <= node.nb_ends; ++p) {
    const int32_t e = node.ends(p);
    const VERTEX& far = z.get_tree_branch(e, true);
    lengths.emplace_back(z.get_tree(e).measure_vector_length(nullptr, nullptr, true),
                         numbers.numbers[&far]);
  }
  std::stable_sort(lengths.begin(), lengths.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [l, k] : lengths) {
    dep.add_to_list_of_double(k);
    dep.add_to_list_of_double(l);
  }
}

namespace {

// Passes over nodes 1..m until one changes nothing: each node with an empty distribution and
// some dependency is offered to `fill`, which says whether it filled it.
template <class Fill>
void propagate_in_passes(DYNAMIC_SET_OF_DOUBLE& distributions,
                         const DYNAMIC_SET_OF_DOUBLE& depends, int32_t m, Fill fill) {
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t j = 1; j <= m; ++j) {
      DYNAMIC_LIST_OF_DOUBLE& dj = distributions.members(j);
      if (dj.count > 0 || depends.members(j).count == 0) continue;
      if (fill(j, dj)) changed = true;
    }
  }
}

}  // namespace

void propagate_flow_distributions(DYNAMIC_SET_OF_DOUBLE& distributions,
                                  const DYNAMIC_SET_OF_DOUBLE& depends, int32_t m) {
  propagate_in_passes(distributions, depends, m, [&](int32_t j, DYNAMIC_LIST_OF_DOUBLE& dj) {
    const DYNAMIC_LIST_OF_DOUBLE& dep = depends.members(j);
    for (int32_t i = 1; i + 1 <= dep.count; i += 2) {
      const int32_t k = static_cast<int32_t>(dep.values(i));
      if (k < 1 || k > m || distributions.members(k).count == 0) return false;
    }
    for (int32_t i = 1; i + 1 <= dep.count; i += 2) {
      const DYNAMIC_LIST_OF_DOUBLE& dk = distributions.members(static_cast<int32_t>(dep.values(i)));
      for (int32_t q = 1; q + 1 <= dk.count; q += 2) {
        add_pair(dj, dk.values(q), dep.values(i + 1) * dk.values(q + 1));
      }
    }
    return true;
  });
}

void propagate_nearest_distributions(DYNAMIC_SET_OF_DOUBLE& distributions,
                                     const DYNAMIC_SET_OF_DOUBLE& depends, int32_t m) {
  propagate_in_passes(distributions, depends, m, [&](int32_t j, DYNAMIC_LIST_OF_DOUBLE& dj) {
    // A node farther than 1e7 m along the pipes from every distributed node stays empty.
    double best = 1e7;
    int32_t result = 0;
    // The node's own pipes first, shortest first: the first distributed neighbour ends the walk,
    // so that of equally near neighbours the first pipe's is kept.
    const DYNAMIC_LIST_OF_DOUBLE& dep = depends.members(j);
    std::vector<std::pair<int32_t, double>> removed;
    for (int32_t i = 1; i + 1 <= dep.count; i += 2) {
      const int32_t k = static_cast<int32_t>(dep.values(i));
      const double length = dep.values(i + 1);
      if (k == j) continue;
      if (!(length < best)) break;
      if (k < 1 || k > m) continue;
      if (distributions.members(k).count > 0) {
        result = k;
        best = length;
        break;
      }
      removed.emplace_back(k, length);
    }
    // Beyond the nearer removed neighbours: a distributed node replaces the direct one only
    // when it lies strictly nearer along the pipes.
    for (const auto& [k, length] : removed) {
      if (length < best) {
        search_nearest_distributed_node(depends, distributions, k, j, best, length, result);
      }
    }
    if (result == 0) return false;
    dj = distributions.members(result);
    return true;
  });
}

void search_nearest_distributed_node(const DYNAMIC_SET_OF_DOUBLE& depends,
                                     const DYNAMIC_SET_OF_DOUBLE& distributions, int32_t origin,
                                     int32_t excluded, double& best_distance,
                                     double distance_so_far, int32_t& result) {
  // A small Dijkstra over the length dependencies from the origin, stopped at the first
  // distributed node nearer than the bound.
  const int32_t m = std::min(depends.count, distributions.count);
  if (origin < 1 || origin > m) return;
  std::vector<double> best(static_cast<size_t>(m) + 1, best_distance);
  std::vector<bool> done(static_cast<size_t>(m) + 1, false);
  best[static_cast<size_t>(origin)] = distance_so_far;
  for (;;) {
    int32_t a = 0;
    for (int32_t k = 1; k <= m; ++k) {
      if (!done[static_cast<size_t>(k)] && best[static_cast<size_t>(k)] < best_distance &&
          (a == 0 || best[static_cast<size_t>(k)] < best[static_cast<size_t>(a)])) {
        a = k;
      }
    }
    if (a == 0) return;
    done[static_cast<size_t>(a)] = true;
    if (a != excluded && distributions.members(a).count > 0) {
      result = a;
      best_distance = best[static_cast<size_t>(a)];
      return;
    }
    const DYNAMIC_LIST_OF_DOUBLE& da = depends.members(a);
    for (int32_t i = 1; i + 1 <= da.count; i += 2) {
      const int32_t k = static_cast<int32_t>(da.values(i));
      if (k < 1 || k > m) continue;
      const double nd = best[static_cast<size_t>(a)] + da.values(i + 1);
      if (nd < best[static_cast<size_t>(k)]) best[static_cast<size_t>(k)] = nd;
    }
  }
}

void find_node_distribution(const TREE_ZONES& z, const NODE_DISTRIBUTIONS& d,
                            std::vector<int32_t>& chambers, std::vector<double>& weights,
                            const COLLECTED_NODES& nodes, int32_t u) {
  chambers.clear();
  weights.clear();
  const double x = nodes.x[static_cast<size_t>(u - 1)], y = nodes.y[static_cast<size_t>(u - 1)];
  const VERTEX* found = nullptr;
  for (int32_t t = 1; t <= z.nb_trees && found == nullptr; ++t) {
    const DYNAMIC_LIST_OF_TREE_NODES& list = z.trees(t).nodes;
    for (int32_t k = 1; k <= list.count && found == nullptr; ++k) {
      const TREE_NODE& node = list.node(k);
      if (node.nb_ends < 1) continue;
      const VERTEX& v = z.get_tree_branch(node.ends(1));
      if (distance(v.x, v.y, x, y) < 1e-6) found = &v;
      for (int32_t p = 1; p <= node.nb_ends && found == nullptr; ++p) {
        const VERTEX& far = z.get_tree_branch(node.ends(p), true);
        if (distance(far.x, far.y, x, y) < 1e-6) found = &far;
      }
    }
  }
  if (found == nullptr) return;
  const auto it = d.numbers.find(found);
  if (it == d.numbers.end() || it->second > d.distributions.count) return;
  const DYNAMIC_LIST_OF_DOUBLE& pairs = d.distributions.members(it->second);
  std::vector<std::pair<double, int32_t>> sorted;
  for (int32_t i = 1; i + 1 <= pairs.count; i += 2) {
    sorted.emplace_back(pairs.values(i + 1), static_cast<int32_t>(pairs.values(i)));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [w, c] : sorted) {
    chambers.push_back(c);
    weights.push_back(w);
  }
}

void simplify_network_spatially(TREE_ZONES& network_zones, TREE_ZONES& tree_zones,
                                NETWORK_BERNOULLI& network, std::string_view directory, bool pass,
                                COLLECTED_NODES& nodes, ABSORBED_NODES& absorbed,
                                std::string_view special_node, int32_t special_index,
                                int32_t technique,
                                std::optional<std::string_view> first_value_directory,
                                int32_t redistribution, int32_t length_method,
                                const DYNAMIC_SET_OF_DOUBLE* meter_sets) {
  (void)special_node;
  (void)special_index;
  if (!pass) {
    nodes = COLLECTED_NODES{};
    const int32_t activ = find_element_by_name_in_list("Activ", network_zones, 1);
    if (activ < 1) return;
    const bool sets = meter_sets != nullptr && meter_sets->count >= 1;
    // Collects vertex p unless a collected node lies within 1e-6; true when it was added.
    const auto collect = [&](const VERTEX& p) {
      size_t at = nodes.values.size();
      for (size_t i = 0; i < nodes.x.size(); ++i) {
        if (nodes.x[i] - p.x > 1e-6) {
          at = i;
          break;
        }
        if (std::abs(nodes.x[i] - p.x) < 1e-6 &&
            distance(nodes.x[i], nodes.y[i], p.x, p.y) < 1e-6) {
          return false;
        }
      }
      double value = static_cast<double>(static_cast<float>(p.mark));
      if (sets) {
        value = 0.0;
        if (p.mark <= meter_sets->count) {
          const DYNAMIC_LIST_OF_DOUBLE& s = meter_sets->members(p.mark);
          for (int32_t i = 1; i <= s.count; ++i) value += s.values(i);
        }
      }
      const auto put = [at](auto& list, auto item) { list.insert(list.begin() + at, item); };
      put(nodes.values, value);
      put(nodes.x, p.x);
      put(nodes.y, p.y);
      put(nodes.names, std::string(trim_trailing_blanks(p.name)));
      put(nodes.exchange_names, std::string(trim_trailing_blanks(p.name)));
      return true;
    };
    // Pass 1: the elements of the active network; pass 2: the metered vertices that no active
    // element reaches, whose meters would be lost otherwise.
    for (const bool active_elements : {true, false}) {
      for (int32_t zi = 1; zi <= network_zones.zones.count; ++zi) {
        const ZONE& zone = network_zones.zones.zone(zi);
        for (int32_t k = 1; k <= zone.vectors_with_values.count; ++k) {
          const VECTOR_WITH_VALUES* w = zone.vectors_with_values.items(k);
          if (w == nullptr || w->vector == nullptr || w->vector->first_segment == nullptr) continue;
          const VECTOR& v = *w->vector;
          const bool qualifies =
              v.level >= 1 ? v.used : element_attribute(*w, activ) == "1";
          if (qualifies != active_elements) continue;
          for (const bool first : {true, false}) {
            const VERTEX& p = *branch_end_record(v, first)->vertex;
            if (p.mark <= 0) continue;
            if (collect(p) && !active_elements) {
              write_list() << "WARNING: the metered junction " << trim_trailing_blanks(p.name)
                           << " lies on switched-off elements only; its meters go to a chamber";
            }
          }
        }
      }
    }
    reset_multipliers(network);
    // The exchange of each metered junction.
    const std::string folder = concatenate_texts(directory, "Extra_data_Junctions");
    std::vector<std::string> files;
    list_folder_files(folder, files);
    NAME_LIST_TABLE exchanges, meters;
    const NETWORK_BERNOULLI none;
    int32_t count = 0;
    std::string meter_file;
    for (const std::string& f : files) {
      const std::string base = get_file_name_of_path(remove_file_extension(f));
      if (base == "BC_Water_Exchanges") {
        read_name_list_file(none, folder + "/" + f, 2, exchanges, count, true);
      } else if (base == "ConsMeters") {
        meter_file = folder + "/" + f;
        read_name_list_file(none, meter_file, 2, meters, count, true);
      }
    }
    for (int32_t r = 1; r <= exchanges.records; ++r) {
      const std::string junction = exchanges.cell(r, 1);
      const std::string exchange = remove_file_extension(exchanges.cell(r, 2));
      // An exchange row without its meter row (no meter file, or a shorter one) counts as a
      // row of 0 meters.
      if (r > meters.records) continue;
      bool ok = true;
      const int32_t meter_count = word_to_integer(meters.cell(r, 2), &ok);
      if (!ok) {
        stop("The file " + meter_file + " gives the junction " + meters.cell(r, 1) +
             " (record " + std::to_string(r) + ") the meter count \"" + meters.cell(r, 2) +
             "\", not an integer");
      }
      // A count below 0 (-9999 or -99999 marking an unknown count) serves no meter, as 0 does:
      // the row's exchange must not take the junction's meters from the row that has them.
      if (meter_count <= 0) continue;
      // A node carries one exchange: the junction's first row gives it, and a later row of the
      // same junction no longer finds it among the exchange names and is told.
      bool matched = false;
      for (size_t i = 0; i < nodes.exchange_names.size(); ++i) {
        if (network_names_match(nodes.exchange_names[i], junction)) {
          nodes.exchange_names[i] = exchange;
          matched = true;
        }
      }
      if (matched) continue;
      // Unmatched: told only when the junction, looked up by name in the meter table, has
      // meters.
      for (int32_t k = 1; k <= meters.records; ++k) {
        if (!network_names_match(meters.cell(k, 1), junction)) continue;
        bool read = true;
        const int32_t listed = word_to_integer(meters.cell(k, 2), &read);
        if (!read) {
          stop("The file " + meter_file + " gives the junction " + meters.cell(k, 1) +
               " (record " + std::to_string(k) + ") the meter count \"" + meters.cell(k, 2) +
               "\", not an integer");
        }
        if (listed > 0) write_list() << "Probleme dans la simplification spatiale du reseau";
        break;
      }
    }
    nodes.third_names.clear();
    nodes.third_names.reserve(nodes.values.size());
    count_exchanges_of_removed_part(network_zones, activ, nodes);
    return;
  }

  // Assignment pass.
  NODE_DISTRIBUTIONS distributions;
  if (technique != 1) {
    Array1<DYNAMIC_LIST_OF_DOUBLE> first_values;
    build_node_distributions(tree_zones, distributions, network,
                             first_value_directory.value_or(directory), first_values,
                             redistribution, length_method);
  }
  reset_multipliers(network);
  absorbed.names.assign(static_cast<size_t>(network.chamber_count) + 1, {});
  absorbed.shares.assign(static_cast<size_t>(network.chamber_count) + 1, {});
  for (int32_t u = 1; u <= nodes.count(); ++u) {
    const size_t i = static_cast<size_t>(u - 1);
    std::vector<int32_t> targets;
    std::vector<double> weights;
    if (technique != 1) {
      find_node_distribution(tree_zones, distributions, targets, weights, nodes, u);
      if (targets.empty()) {
        write_list() << "WARNING: no chamber reached from the removed node " << nodes.names[i]
                     << ", its demand goes to the nearest junction chamber";
      }
    }
    if (targets.empty()) {
      const int32_t k = nearest_junction_chamber(network, nodes.x[i], nodes.y[i]);
      if (k == 0) continue;
      targets.push_back(k);
      weights.push_back(1.0);
    }
    double given = 0.0;
    for (size_t t = 0; t < targets.size(); ++t) {
      const double share = t + 1 < targets.size() ? nodes.values[i] * weights[t]
                                                  : std::max(0.0, nodes.values[i] - given);
      if (share <= 0.0) continue;
      given += share;
      const int32_t k = targets[t];
      if (k < 1 || k > network.chamber_count) continue;
      CHAMBER& c = network.chamber(k);
      bool on_exchange = false;
      for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_names.size(); ++j) {
        if (network_names_match(c.exchange_names(j), nodes.exchange_names[i])) on_exchange = true;
      }
      const bool linked =
          !on_exchange && link_node_exchange(network, c, nodes.exchange_names[i], share);
      // A chamber's own junction counts through its exchange; without one its share is kept
      // with the absorbed nodes, so that no demand is lost.
      if (!network_names_match(nodes.names[i], c.name) || !(on_exchange || linked)) {
        absorbed.names[static_cast<size_t>(k)].push_back(nodes.names[i]);
        absorbed.shares[static_cast<size_t>(k)].push_back(share);
      }
      for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_names.size() && on_exchange;
           ++j) {
        if (!network_names_match(c.exchange_names(j), nodes.exchange_names[i])) continue;
        if (c.exchange_factor.size() < j) {
          Array1<double> grown(j);
          grown.fill(0.0);
          for (int32_t q = 1; q <= c.exchange_factor.size(); ++q) grown(q) = c.exchange_factor(q);
          c.exchange_factor = grown;
        }
        c.exchange_factor(j) += share;
      }
    }
  }
}

}  // namespace nolt
