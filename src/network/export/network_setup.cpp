#include "network/export/network_setup.hpp"

#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/patterns.hpp"
#include "network/parameters/network_parameters.hpp"
#include "network/preparation/element_passes.hpp"

namespace nolt {
namespace {

// The end of an element vector: the node kind and number the name transfer left on it.
struct ELEMENT_END {
  int32_t kind = 0;
  int32_t number = 0;
};

ELEMENT_END end_of(const SEGMENT_PTR* r) {
  if (r == nullptr || r->vertex == nullptr) return {};
  return {r->second_number, r->vertex->id};
}

// The record of the vector's last end, where the name transfer leaves its marks.
SEGMENT_PTR* last_record(const VECTOR& v) { return v.closed ? v.first_segment : v.last_segment; }

int32_t zone_vector_count(const ZONE& zone) {
  return zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count
                                            : zone.vectors.count;
}

// One element of the vector set, with its two end chamber slots.
struct ELEMENT_LINK {
  VECTOR* vector = nullptr;
  int32_t number = 0;
  int32_t from = 0, to = 0;
};

// The pipes of the special names, each once, in the order of their first listing. A blank row
// names nothing; a name that is no pipe of the vector set stops.
std::vector<ELEMENT_LINK*> pipes_to_cut(std::vector<ELEMENT_LINK>& pipes,
                                        const DYNAMIC_LIST_OF_CHARACTER& names,
                                        std::string_view names_file, std::string_view directory) {
  std::vector<ELEMENT_LINK*> cut;
  for (int32_t r = 1; r <= names.count; ++r) {
    const std::string name(trim_blanks(word_of(names, r)));
    if (name.empty()) continue;
    ELEMENT_LINK* found = nullptr;
    for (ELEMENT_LINK& l : pipes) {
      if (trim_blanks(l.vector->name) == name) {
        found = &l;
        break;
      }
    }
    if (found == nullptr) {
      const std::string where = names_file.empty()
                                    ? "The special element names of the network " +
                                          std::string(directory) + " give"
                                    : "The special-names file " + std::string(names_file) +
                                          " gives";
      stop(where + " the name \"" + name +
           "\", which is no pipe of the network: no pump can be installed in it");
    }
    bool listed = false;
    for (const ELEMENT_LINK* l : cut) listed = listed || l == found;
    if (!listed) cut.push_back(found);
  }
  return cut;
}

}  // namespace

int32_t chamber_slot_of_node(const NETWORK_BERNOULLI& network, int32_t kind, int32_t number) {
  if (number < 1) return 0;
  const int32_t stores = network.plain_chamber_count;
  if (kind == 1 && number <= stores) return number;
  if (kind == 2 && number <= network.chamber_count - stores) return stores + number;
  return 0;
}

void set_active_option(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view key, int32_t value) {
  constexpr std::string_view group = "Active options";
  if (parameters.groups.size() < 1) parameters.init_parameter_groups();
  int32_t g = parameters.find_group(group);
  if (g < 1) g = parameters.add_group(group);
  if (parameters.find_parameter_in_group_index(g, key) >= 1) {
    parameters.set_integer_in_group_index(key, g, value);
  } else {
    parameters.groups(g).add_integer_to_parameter_list(value, key);
  }
}

void initialise_network_from_directory(
    NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
    TREE_ZONES& network_vectors, const Array1<int32_t>& list_counters,
    const Array1<int32_t>& zone_counters, std::string_view directory, int32_t create_problem,
    bool simplified, int32_t artificial_pumps, const DYNAMIC_LIST_OF_CHARACTER* special_names,
    int32_t imposed_time_steps, int32_t exchange_count, const SPATIAL_GATHERING* gathering,
    std::string_view special_names_file) {
  (void)simplified;
  initialise_network_from_directory(network, directory, create_problem == 1);
  network.solved_by_optimisation = create_problem == 1 && network.solved_by_optimisation;
  if (imposed_time_steps > 0) network.used_step_count = imposed_time_steps;

  const auto counter = [](const Array1<int32_t>& c, int32_t i) {
    return i <= c.size() ? std::max(0, c(i)) : 0;
  };
  const int32_t stores = counter(list_counters, 1);
  const int32_t junctions = counter(list_counters, 2);
  std::vector<ELEMENT_LINK> zones[4];
  for (int32_t z = 1; z <= std::min<int32_t>(4, network_vectors.zones.count); ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone_vector_count(zone); ++p) {
      VECTOR* v = network_vector_at(network_vectors, z, p);
      const int32_t e = network_element_number(network_vectors, z, p);
      if (v == nullptr || e < 1 || e > counter(zone_counters, z)) continue;
      zones[z - 1].push_back({v, e});
    }
  }
  // Each pipe of the special names is cut in two at its middle, where a pump runs between two
  // added junctions: the pipe ends at the first, the pump (named as the pipe) goes from the
  // first to the second, and a continuation pipe from the second to the pipe's old end. The
  // attribute readers find the pump at link position 2 of the pipe's downstream chamber and
  // the continuation pipe at link position 1 of the pump's far chamber.
  std::vector<ELEMENT_LINK*> cut =
      artificial_pumps == 1 && special_names != nullptr
          ? pipes_to_cut(zones[0], *special_names, special_names_file, directory)
          : std::vector<ELEMENT_LINK*>{};
  // A pipe without a node at an end connects nothing (it is reported below): no pump goes in.
  const auto is_node = [&](const ELEMENT_END& end) {
    return end.number >= 1 && ((end.kind == 1 && end.number <= stores) ||
                               (end.kind == 2 && end.number <= junctions));
  };
  std::erase_if(cut, [&](const ELEMENT_LINK* l) {
    return !is_node(end_of(l->vector->first_segment)) || !is_node(end_of(last_record(*l->vector)));
  });
  const auto inserted = static_cast<int32_t>(cut.size());
  const int32_t pipe_count = counter(zone_counters, 1);
  const int32_t pump_count = counter(zone_counters, 2);
  network.allocate_network_elements(
      stores, 0, pipe_count + inserted, pump_count + inserted, 0, counter(zone_counters, 3),
      junctions + 2 * inserted, std::nullopt, nullptr, nullptr, std::nullopt, std::nullopt,
      std::nullopt, counter(zone_counters, 4));
  network.exchange_count = std::max(0, exchange_count);
  {
    std::vector<std::string> groups;
    const std::string patterns = concatenate_texts(directory, "Patterns");
    if (folder_exists(patterns)) list_sub_folders(patterns, groups);
    const int32_t n = static_cast<int32_t>(groups.size());
    allocate_pattern_lists(network, std::max(n, network.exchange_count), n);
  }

  // End chambers, and the number of link positions each chamber needs.
  std::vector<int32_t> degree(static_cast<size_t>(network.chamber_count) + 1, 0);
  for (auto& kind : zones) {
    for (ELEMENT_LINK& l : kind) {
      const ELEMENT_END a = end_of(l.vector->first_segment), b = end_of(last_record(*l.vector));
      l.from = chamber_slot_of_node(network, a.kind, a.number);
      l.to = chamber_slot_of_node(network, b.kind, b.number);
      if (l.from < 1 || l.to < 1) {
        write_list() << "WARNING: element without end node : "
                     << std::string(trim_trailing_blanks(l.vector->name));
        continue;
      }
      ++degree[static_cast<size_t>(l.from)];
      ++degree[static_cast<size_t>(l.to)];
    }
  }
  // The cut pipes' old downstream ends, where their continuation pipes end.
  std::vector<int32_t> cut_ends(cut.size(), 0);
  for (size_t m = 0; m < cut.size(); ++m) cut_ends[m] = cut[m]->to;
  for (int32_t list = 1; list <= std::min<int32_t>(2, node_lists.count); ++list) {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& nodes = node_lists.members(list);
    for (int32_t i = 1; i <= nodes.count; ++i) {
      const VERTEX& v = *nodes.vertex_with_values(i).vertex;
      const int32_t k = chamber_slot_of_node(network, list, v.id);
      if (k < 1) continue;
      CHAMBER& c = network.chamber(k);
      // Beyond its links a chamber has room for the exchanges imposed on each junction, which
      // its attribute files may link to it ("MultExchanges", the meter pair of the junctions).
      const int32_t spare = std::max(2, exchange_count);
      c.initialise_chamber(degree[static_cast<size_t>(k)] + spare, VERTEX{v.x, v.y, v.z}, false,
                           0.0, std::nullopt, std::nullopt, std::nullopt,
                           std::string(trim_trailing_blanks(v.name)));
      if (list == 1) {
        c.build_chamber_volume_relation(default_reservoir_area, default_reservoir_roof);
        c.load_chamber_initial_state(default_reservoir_height);
      } else {
        c.load_chamber_initial_state(0.0);
        c.head.fill(v.z + network_atmospheric_head);
      }
    }
  }

  // The two added junctions of each cut, at the middle of the straight line between the pipe's
  // end chambers, each with room for its pipe and the pump.
  const int32_t first_added = stores + junctions + 1;
  for (int32_t m = 0; m < inserted; ++m) {
    ELEMENT_LINK& l = *cut[static_cast<size_t>(m)];
    const std::string name(trim_trailing_blanks(l.vector->name));
    const VERTEX& a = network.chamber(l.from).position;
    const VERTEX& b = network.chamber(l.to).position;
    const VERTEX middle{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
    for (int32_t side = 0; side < 2; ++side) {
      CHAMBER& c = network.chamber(first_added + 2 * m + side);
      c.initialise_chamber(2 + std::max(2, exchange_count), middle, false, 0.0, std::nullopt,
                           std::nullopt, std::nullopt,
                           name + (side == 0 ? "_pump_inlet" : "_pump_outlet"));
      c.load_chamber_initial_state(0.0);
      c.head.fill(middle.z + network_atmospheric_head);
    }
    l.to = first_added + 2 * m;
  }

  const auto connect = [&](PIPE& p, const ELEMENT_LINK& l) {
    const double length = l.vector->measure_vector_length(nullptr, nullptr, true);
    if (l.from < 1 || l.to < 1) return;
    CHAMBER& a = network.chamber(l.from);
    CHAMBER& b = network.chamber(l.to);
    p.initialise_pipe(default_pipe_diameter, length, default_pipe_roughness, 0.0,
                      default_pipe_discharge,
                      network.fluid, VERTEX{a.position.x, a.position.y, a.position.z},
                      VERTEX{b.position.x, b.position.y, b.position.z}, 2, false);
    p.name = std::string(trim_trailing_blanks(l.vector->name));
    p.connect_pipe_to_chambers(a, b);
  };
  for (const ELEMENT_LINK& l : zones[0]) connect(network.pipes(l.number), l);
  for (const ELEMENT_LINK& l : zones[2]) {
    VALVE& v = network.valves(l.number);
    // The valve's own state (its control state by step among it) before the link's.
    v.allocate_valve_arrays(default_valve_gate, default_valve_gate, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt);
    connect(v, l);
    v.update_valve_opening();
  }
  for (const ELEMENT_LINK& l : zones[3]) connect(network.weirs(l.number), l);
  for (const ELEMENT_LINK& l : zones[1]) {
    PUMP_LINEAR& u = network.pumps(l.number);
    u.initialise_pump(1e-3, {0.0, 0.0, 0.0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, nullptr, nullptr, std::nullopt,
                      std::string(trim_trailing_blanks(l.vector->name)));
    if (l.from >= 1 && l.to >= 1) {
      connect_pump_to_chambers(u, network.chamber(l.from), network.chamber(l.to));
    }
  }
  // The continuation pipes after the pipes, then the pumps after the pumps; the continuation
  // pipe links first at the outlet junction, so that it holds link position 1 there. Until the
  // attribute reader halves the named pipe and copies it, the continuation takes half its length.
  for (int32_t m = 0; m < inserted; ++m) {
    const ELEMENT_LINK& l = *cut[static_cast<size_t>(m)];
    const std::string name(trim_trailing_blanks(l.vector->name));
    PIPE& continuation = network.pipes(pipe_count + 1 + m);
    const int32_t end = cut_ends[static_cast<size_t>(m)];
    const int32_t inlet = first_added + 2 * m;
    CHAMBER& outlet = network.chamber(inlet + 1);
    CHAMBER& b = network.chamber(end);
    continuation.initialise_pipe(
        default_pipe_diameter, 0.5 * l.vector->measure_vector_length(nullptr, nullptr, true),
        default_pipe_roughness, 0.0, default_pipe_discharge, network.fluid,
        VERTEX{outlet.position.x, outlet.position.y, outlet.position.z},
        VERTEX{b.position.x, b.position.y, b.position.z}, 2, false);
    continuation.name = name + "_continued";
    continuation.connect_pipe_to_chambers(outlet, b);
    PUMP_LINEAR& u = network.pumps(pump_count + 1 + m);
    u.initialise_pump(1e-3, {0.0, 0.0, 0.0}, 0.0, 100.0, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, nullptr, nullptr, std::nullopt, name);
    connect_pump_to_chambers(u, network.chamber(inlet), outlet);
  }
  if (gathering != nullptr && gathering->nodes != nullptr && gathering->absorbed != nullptr) {
    simplify_network_spatially(network_vectors, network_vectors, network, directory, false,
                               *gathering->nodes, *gathering->absorbed, gathering->special_node,
                               gathering->special_index, gathering->technique, std::nullopt, 1,
                               0, gathering->meter_sets);
  }
  apply_network_settings_to_elements(network);
}

}  // namespace nolt
