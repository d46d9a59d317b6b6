#pragma once
// The hand-written network directory of the reader tests (tests/network/fixture), loaded the
// way an import loads it: options, vector file with its attributes and trees, node lists, then
// the name transfer; and a network object with one element per vector.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "network/import/name_transfer.hpp"
#include "network/import/node_import.hpp"
#include "network/model/network.hpp"
#include "test_support.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt::test {

inline const std::string network_fixture_root = NOLT_NETWORK_FIXTURE;

struct LOADED_NETWORK {
  TREE_ZONES vectors;
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES nodes;
  DYNAMIC_LIST_OF_CHARACTER fixed;
  DYNAMIC_LIST_OF_GROUP options;
  NETWORK_BERNOULLI network;
  Array1<int32_t> zone_counters, list_counters, node_markers;
  bool success = false;
  int32_t exchange_count = 0, imposed_volume_count = 0, exchanges_imposed = 0;
  std::string directory, vectors_name;
};

// The value of a vector attribute ("" when absent).
inline std::string attribute_of(const ZONE& zone, int32_t position, std::string_view name) {
  const DYNAMIC_LIST_OF_PARAM* a = vector_attributes(zone, position);
  for (int32_t k = 1; a != nullptr && k <= a->count; ++k) {
    if (trim_trailing_blanks(a->params(k).name) == name) {
      return std::string(trim_trailing_blanks(a->params(k).value));
    }
  }
  return "";
}

// Imports the directory (whose vector file is "Network.vecz") and transfers the names.
inline void load_network_directory(const std::string& directory, LOADED_NETWORK& out) {
  out.options.init_parameter_groups();
  out.options.add_group("Active options");
  out.options.add_parameter_to_group("Network", std::string("Name Directory for connectors El."));
  out.directory = directory;
  import_reservoirs_and_junctions(out.vectors, out.options, out.network, out.directory, out.nodes,
                                  out.fixed, out.success, out.exchange_count,
                                  out.imposed_volume_count, out.exchanges_imposed,
                                  out.vectors_name);
  if (!out.success) return;
  transfer_element_names(out.vectors, out.nodes, out.zone_counters, out.list_counters,
                         &out.node_markers);
}

// A network of 3 used and 4 saved steps with the elements of the loaded vectors: 8 pipes,
// 1 pump, 1 valve and 1 weir, each named after the vector that numbers it; the pump's curve and
// pattern files from its attributes.
inline void make_fixture_network(LOADED_NETWORK& in) {
  NETWORK_BERNOULLI& n = in.network;
  n.reset_network_lists();
  n.used_step_count = 3;
  n.n_saved_steps = 4;
  n.allocate_network_elements(2, 0, 8, 1, 0, 1, 7, std::nullopt, nullptr, nullptr, std::nullopt,
                              std::nullopt, std::nullopt, 1);
  for (int32_t z = 1; z <= in.vectors.zones.count; ++z) {
    const ZONE& zone = in.vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      const VECTOR& v = *zone.vectors_with_values.items(p)->vector;
      const int32_t e = v.level;
      if (z == 1) n.pipes(e).name = v.name;
      if (z == 2) {
        n.pumps(e).name = v.name;
        n.pumps(e).curve_file_name = attribute_of(zone, p, "Pump_Curve");
        n.pumps(e).pattern_file_name = attribute_of(zone, p, "Pattern_Pump_Curve");
      }
      if (z == 3) n.valves(e).name = v.name;
      if (z == 4) n.weirs(e).name = v.name;
    }
  }
}

// An empty reservoir list and an empty junction list.
inline void init_two_node_lists(DYNAMIC_SET_OF_VERTEX_WITH_VALUES& nodes) {
  nodes.init_vertex_with_values_list_set(1);
  nodes.add_vertex_with_values_list_to_set();
  nodes.add_vertex_with_values_list_to_set();
}

// Appends a node (three coordinates) to list l; the set owns it.
inline void add_node(DYNAMIC_SET_OF_VERTEX_WITH_VALUES& nodes, int32_t l, double x, double y,
                     double z, const std::string& name) {
  auto* v = new VERTEX;
  v->set_vertex(x, y, z, 3);
  v->name = name;
  auto* p = new VERTEX_WITH_VALUES;
  p->init_vertex_with_values(v, true, true);
  nodes.members(l).add_vertex_with_values_to_list(p);
}

inline void copy_with_crlf(const std::filesystem::path& from, const std::filesystem::path& to);

// The fixture directory, or (crlf) a copy of it in the test's folder with CR LF line ends;
// ended with a separator.
inline std::string fixture_directory(bool crlf) {
  const std::string root = network_fixture_root + "fixture/";
  if (!crlf) return root;
  copy_with_crlf(root, temp_dir() / "crlf");
  return (temp_dir() / "crlf").string() + "/";
}

// A copy of a fixture tree whose text files end their lines with CR LF.
inline void copy_with_crlf(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target);
      continue;
    }
    std::string bytes = read_file(entry.path()), crlf;
    for (const char c : bytes) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    write_file(target, crlf);
  }
}

// A copy of a fixture directory in the test's folder (an import writes beside its files),
// ended with a separator.
inline std::string copy_network_fixture(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path to = temp_dir() / name;
  fs::remove_all(to);
  fs::copy(network_fixture_root + name, to, fs::copy_options::recursive);
  return to.string() + "/";
}

// A zone set of one zone of plain vectors through the given points (x pairs along y = 0).
inline void make_chain(TREE_ZONES& set, const std::vector<std::pair<double, double>>& pipes) {
  auto* zone = new ZONE;
  zone->position = 1;
  zone->parent = &set;
  set.zones.add_zone_to_list(zone);
  for (const auto& [a, b] : pipes) {
    auto* v = new VECTOR;
    v->add_point_to_vector(a, 0.0, 1.0);
    v->add_point_to_vector(b, 0.0, a < 1.0 ? 0.0 : 1.0);
    v->parent_zone = zone;
    zone->vectors.add_vector_to_list(v);
  }
}

}  // namespace nolt::test
