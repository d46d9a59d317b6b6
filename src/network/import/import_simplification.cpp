#include "network/import/import_simplification.hpp"

#include "core/text/text.hpp"
#include "network/import/node_import.hpp"
#include "network/import/level_simplification.hpp"
#include "network/import/meter_redistribution.hpp"
#include "network/import/name_transfer.hpp"
#include "network/import/node_export.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/activity_export.hpp"
#include "network/preparation/chamber_exchanges.hpp"
#include "network/preparation/clientless_pipes.hpp"
#include "network/preparation/like_element_merging.hpp"
#include "network/preparation/name_lists.hpp"

namespace nolt {
namespace {

// Every chamber keeps the removed nodes it took over and their shares, so that the demand of
// the reduced network stays that of the whole network.
void keep_absorbed_nodes(NETWORK_BERNOULLI& network, const ABSORBED_NODES& absorbed) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    const size_t i = static_cast<size_t>(k);
    c.absorbed_node_names = i < absorbed.names.size() ? absorbed.names[i]
                                                      : std::vector<std::string>{};
    c.absorbed_node_shares = i < absorbed.shares.size() ? absorbed.shares[i]
                                                        : std::vector<double>{};
  }
}

}  // namespace

bool run_import_simplification_steps(IMPORT_OPTIONS& o, TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     const DYNAMIC_LIST_OF_CHARACTER& fixed_vectors,
                                     Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                     const std::string& directory,
                                     const IMPORT_SIMPLIFICATION_LISTS* lists,
                                     JUNCTION_EXTRA_DATA& junction_data) {
  const IMPORT_SIMPLIFICATION_LISTS none;
  const IMPORT_SIMPLIFICATION_LISTS& l = lists != nullptr ? *lists : none;
  const bool counts = option_given(o.client_count_file);
  const auto transfer = [&] {
    transfer_element_names(network_vectors, node_lists, zone_counters, list_counters);
  };
  bool ran = false;
  std::vector<double> class_thresholds = l.class_thresholds;
  std::vector<double> class_fractions = l.class_fractions;
  const std::vector<std::string>* sources = l.source_names.empty() ? nullptr : &l.source_names;
  // 7. Clients and meters.
  if (o.client_information > 0 || o.diameter_simplification > 0 || counts) {
    o.client_information = 1;
    read_consumption_meters(network_vectors, directory);
    if (o.demand_preprocessing > 0 && counts) {
      // The option itself: a minimum level of 0 that the threshold computation turns into 3
      // is the level the simplifications below apply.
      build_meter_exchange_files(network_vectors, o.client_count_file, class_thresholds,
                                 o.minimum_simplification_level,
                                 class_fractions, junction_data, directory, o.demand_loop_option,
                                 o.special_pipe, o.special_node, o.special_preprocess_index);
    } else {
      export_client_evaluation_trees(network_vectors, directory);
    }
    transfer();
    ran = true;
  }
  // 8. Merging of like pipes.
  if (o.merge_like_elements > 0 || o.diameter_simplification > 0 || counts) {
    merge_similar_elements(
        network_vectors, node_lists, {"Material", "Diameter"}, &fixed_vectors, o.client_information,
        [&](TREE_ZONES& z) { transfer_element_names(z, node_lists, zone_counters, list_counters); },
        directory, o.merged_export_name);
    transfer();
    ran = true;
  }
  const auto simplify = [&](std::vector<double>& thresholds, std::vector<double>& fractions,
                            int32_t mode) {
    simplify_network_from_sources(network_vectors, directory, thresholds, fixed_vectors, mode,
                                  sources, &fractions, o.client_count_file,
                                  o.minimum_simplification_level, o.direct_simplified_export,
                                  o.demand_loop_option, o.loop_problem_export, o.loop_water_source,
                                  o.special_pipe, o.demand_preprocessing);
    transfer();
    ran = true;
  };
  // 9. Diameter simplification.
  if (o.diameter_simplification > 0) {
    std::vector<double> thresholds = l.diameter_thresholds;
    if (thresholds.empty()) thresholds = {0.3, 0.2, 0.15, 0.1, 0.05};
    std::vector<double> fractions = class_fractions;
    simplify(thresholds, fractions, 2);
  }
  // 10. Demand simplification.
  // The caller's thresholds and fractions, when given, replace those the meter step left.
  if (counts && o.demand_preprocessing < 2) {
    if (!l.class_thresholds.empty()) class_thresholds = l.class_thresholds;
    if (!l.class_fractions.empty()) class_fractions = l.class_fractions;
    simplify(class_thresholds, class_fractions, 1);
  }
  return ran;
}

bool run_import_spatial_simplification(const IMPORT_OPTIONS& o, TREE_ZONES& network_vectors,
                                       NETWORK_BERNOULLI& network, const std::string& directory,
                                       const std::string& vectors_name,
                                       const JUNCTION_EXTRA_DATA& junction_data,
                                       COLLECTED_NODES& nodes, ABSORBED_NODES& absorbed) {
  const bool counts = option_given(o.client_count_file);
  // 15. The meter groups on the chambers.
  const auto attach = [&] {
    if (o.demand_preprocessing > 1 && counts) {
      attach_tree_elements(network, network_vectors, junction_data.meter_consumptions,
                           junction_data.meter_exchanges, o.special_node);
    }
  };
  if (!spatial_simplification_selected(o)) {
    attach();
    return false;
  }
  TREE_ZONES spatial_vectors;
  spatial_vectors.accept_value_file = is_network_attribute_file;
  spatial_vectors.read_zones_file(concatenate_texts(directory, vectors_name + ".vecz"),
                                  std::nullopt, std::nullopt, false, true);
  spatial_vectors.build_tree_network();
  simplify_network_spatially(network_vectors, spatial_vectors, network, directory, true, nodes,
                             absorbed, o.special_node, o.special_preprocess_index,
                             o.simplification_technique, directory, o.meter_redistribution,
                             o.real_length_method,
                             junction_data.meter_consumptions.count >= 1
                                 ? &junction_data.meter_consumptions
                                 : nullptr);
  keep_absorbed_nodes(network, absorbed);
  attach();
  return true;
}

bool spatial_simplification_selected(const IMPORT_OPTIONS& o) {
  return o.diameter_simplification > 0 ||
         (option_given(o.client_count_file) && o.demand_preprocessing < 2);
}

void run_import_exports(const IMPORT_OPTIONS& o, TREE_ZONES& network_vectors,
                        NETWORK_BERNOULLI& network, const std::string& directory,
                        IMPORT_SIMPLIFICATION_LISTS* lists) {
  if (lists == nullptr) return;
  // 17. The pipe zone.
  if (option_given(lists->vector_export_name)) {
    export_selected_vectors_to_shapefile(
        network_vectors, concatenate_texts(directory, lists->vector_export_name), 1, {"0", "1"},
        1, &lists->special_vector_names);
  }
  // 18. Junctions, then reservoirs.
  if (!option_given(lists->node_export_name)) return;
  DYNAMIC_LIST_OF_CHARACTER special;
  init_name_table(special);
  for (const std::string& n : lists->special_node_names) special.add_text_to_list_of_character(n);
  const DYNAMIC_LIST_OF_CHARACTER* special_nodes =
      lists->special_node_names.empty() ? nullptr : &special;
  const auto as_array = [](const std::optional<std::vector<double>>& v, Array1<double>& a) {
    if (!v) return static_cast<const Array1<double>*>(nullptr);
    a.allocate(static_cast<int64_t>(v->size()));
    for (size_t i = 0; i < v->size(); ++i) a(static_cast<int32_t>(i) + 1) = (*v)[i];
    return static_cast<const Array1<double>*>(&a);
  };
  Array1<double> fractions, bounds;
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.client_class_count = o.node_class_groups;
  arguments.client_class_fractions = as_array(lists->client_class_fractions, fractions);
  arguments.client_class_bounds = as_array(lists->client_class_bounds, bounds);
  DYNAMIC_LIST_OF_INTEGER codes;
  codes.init_list_of_integer(2);
  codes.add_to_list_of_integer(5);
  codes.add_to_list_of_integer(6);
  export_nodes_with_attributes(network, 2, codes, lists->node_export_name, special_nodes,
                               arguments);
  codes.values(1) = 22;
  lists->node_export_name = concatenate_texts(lists->node_export_name, "_rsv");
  export_nodes_with_attributes(network, 1, codes, lists->node_export_name, special_nodes);
}

}  // namespace nolt
