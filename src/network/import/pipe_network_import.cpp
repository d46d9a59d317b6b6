#include "network/import/pipe_network_import.hpp"

#include <cstdint>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "network/export/network_setup.hpp"
#include "network/import/import_checks.hpp"
#include "network/import/import_options.hpp"
#include "network/import/import_simplification.hpp"
#include "network/import/name_transfer.hpp"
#include "network/import/node_import.hpp"
#include "network/input/element_attributes.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/patterns.hpp"
#include "network/preparation/chamber_attribute_files.hpp"
#include "network/preparation/element_passes.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

// The exchange patterns of the "Patterns" folder are the network's exchanges: the list that the
// chambers attach their exchanges from and that the equations and the program read. A list the
// caller filled before is kept.
void use_patterns_as_exchanges(NETWORK_BERNOULLI& network) {
  bool filled = false;
  for (TABULAR_VALUES* t : network.exchange_series) filled = filled || t != nullptr;
  if (filled) return;
  const int32_t n = static_cast<int32_t>(network.exchange_patterns.size());
  network.exchange_series = Array1<TABULAR_VALUES*>(n);
  network.exchange_series.fill(nullptr);
  for (int32_t i = 1; i <= n; ++i) network.exchange_series(i) = network.exchange_patterns(i);
  network.exchange_chambers.allocate(n);
  for (DYNAMIC_LIST_OF_INTEGER& list : network.exchange_chambers) list.init_list_of_integer(4);
}

}  // namespace

void import_pipe_network(NETWORK_BERNOULLI& network, std::string& directory,
                         std::optional<std::string_view> options_file,
                         DYNAMIC_LIST_OF_GROUP* options, std::optional<bool> create_directories,
                         std::optional<std::string_view> special_names_file,
                         const DYNAMIC_LIST_OF_INTEGER* special_indices,
                         IMPORT_SIMPLIFICATION_LISTS* simplification_lists) {
  // 1-2. Options.
  DYNAMIC_LIST_OF_GROUP local_options;
  DYNAMIC_LIST_OF_GROUP* parameters = options;
  if (parameters == nullptr) {
    local_options.init_parameter_groups();
    if (options_file && option_given(*options_file) &&
        file_exists(trim_trailing_blanks(*options_file))) {
      local_options.read_parameters_from_file(trim_trailing_blanks(*options_file));
    }
    parameters = &local_options;
  }
  IMPORT_OPTIONS o;
  read_import_options(*parameters, o);

  // 4. Special elements.
  DYNAMIC_LIST_OF_CHARACTER special_names;
  init_name_table(special_names);
  DYNAMIC_LIST_OF_INTEGER indices;
  indices.init_list_of_integer(1);
  if (special_names_file && option_given(*special_names_file)) {
    o.artificial_pumps = 1;
    collect_element_names(special_names, trim_trailing_blanks(*special_names_file));
  } else if (special_indices != nullptr) {
    for (int32_t i = 1; i <= special_indices->count; ++i) {
      indices.add_to_list_of_integer(special_indices->values(i));
    }
  }

  // 5. Vector file, fixed vectors and node lists.
  TREE_ZONES network_vectors;
  DYNAMIC_SET_OF_VERTEX_WITH_VALUES node_lists;
  DYNAMIC_LIST_OF_CHARACTER fixed_vectors;
  bool success = false;
  int32_t exchange_count = 0, imposed_volume_count = 0, exchanges_imposed = 0;
  std::string vectors_name;
  import_reservoirs_and_junctions(network_vectors, *parameters, network, directory, node_lists,
                                  fixed_vectors, success, exchange_count, imposed_volume_count,
                                  exchanges_imposed, vectors_name);
  // The working objects release their trees and nodes when the import returns.
  if (!success) {
    write_list() << std::string(missing_vector_file_message);
    // Elements cut off from the main network: the import has listed them and builds nothing;
    // a caller must not take the empty network for the directory's.
    const std::string vector_file = concatenate_texts(directory, vectors_name + ".vecz");
    if (file_exists(vector_file)) {
      check_element_loops(network_vectors, directory, vectors_name);
      stop(std::string(network_import_error) + "the elements of " + vector_file +
           " are not all connected to one another; the file Disco_elems.txt lists those cut "
           "off from the main network");
    }
    return;
  }

  check_imported_names(network_vectors, node_lists, *parameters, directory, vectors_name);

  // 6. Element names and numbers.
  Array1<int32_t> zone_counters(4), list_counters(std::max(1, node_lists.count));
  zone_counters.fill(0);
  list_counters.fill(0);
  transfer_element_names(network_vectors, node_lists, zone_counters, list_counters);
  check_imported_node_links(network_vectors, node_lists, *parameters, directory, vectors_name);
  check_imported_attribute_records(network_vectors, directory, vectors_name);
  check_imported_attribute_numbers(network_vectors, directory, vectors_name);

  // 7-10. Preparation steps selected by the options.
  JUNCTION_EXTRA_DATA junction_data;
  run_import_simplification_steps(o, network_vectors, node_lists, fixed_vectors, zone_counters,
                                  list_counters, directory, simplification_lists, junction_data);

  // 11-12. The network object; the spatial simplification gathers its junctions meanwhile.
  COLLECTED_NODES nodes;
  ABSORBED_NODES absorbed;
  const bool spatial = spatial_simplification_selected(o);
  SPATIAL_GATHERING gathering;
  gathering.nodes = &nodes;
  gathering.absorbed = &absorbed;
  gathering.special_node = o.special_node;
  gathering.special_index = o.special_preprocess_index;
  gathering.technique = o.simplification_technique;
  if (junction_data.meter_consumptions.count >= 1) {
    gathering.meter_sets = &junction_data.meter_consumptions;
  }
  const bool simplified = option_given(o.client_count_file) && o.demand_preprocessing < 2;
  initialise_network_from_directory(network, node_lists, network_vectors, list_counters,
                                    zone_counters, directory, o.create_optimisation_problem,
                                    simplified || (o.diameter_simplification & 1) == 1,
                                    o.artificial_pumps, &special_names, o.imposed_time_steps,
                                    exchange_count, spatial ? &gathering : nullptr,
                                    special_names_file && option_given(*special_names_file)
                                        ? trim_trailing_blanks(*special_names_file)
                                        : std::string_view{});

  // 13. Attributes.
  if (o.import_attributes == 1) {
    read_patterns(network, o.pattern_columns);
    use_patterns_as_exchanges(network);
    // The tank data and exchanges of the reservoirs, then the junctions' clients.
    for (const int32_t kind : {1, 2}) {
      read_reservoirs(network, kind, o.special_preprocess_index,
                      concatenate_texts(directory, chamber_kind_folder(kind)));
    }
    read_pipe_attributes(network, network_vectors, &special_names, std::nullopt, std::nullopt,
                         std::nullopt, o.discharge_file_mode);
  }
  check_imported_pipe_dimensions(network, directory, vectors_name);
  check_imported_element_bounds(network, directory, vectors_name);

  // 14-15. Spatial simplification, meter groups on the chambers.
  run_import_spatial_simplification(o, network_vectors, network, directory, vectors_name,
                                    junction_data, nodes, absorbed);

  // 16. Directory tree.
  if (create_directories.value_or(false)) create_network_directories(network, directory);

  // 17-18. Exports.
  run_import_exports(o, network_vectors, network, directory, simplification_lists);

  // 19. Link sides.
  flag_chamber_link_kinds(network);

  write_list() << "Network import operation completed successfully";
}

void create_network_directories(NETWORK_BERNOULLI&, std::string_view directory) {
  for (const char* sub :
       {"Network_Vectors", "Patterns", "Reservoirs", "Extra_data_Junctions", "Rsrv_closed"}) {
    folder_exists_or_create(concatenate_texts(directory, sub));
  }
}

}  // namespace nolt
