#include "network/import/import_simplification.hpp"

#include "core/text/text.hpp"
#include "network/import/node_import.hpp"
#include "network/import/level_simplification.hpp"
#include "network/import/meter_redistribution.hpp"
#include "network/import/name_transfer.hpp"
#include "network/preparation/clientless_pipes.hpp"
#include "network/preparation/like_element_merging.hpp"
#include "network/preparation/name_lists.hpp"

namespace nolt {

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
      int32_t minimum = o.minimum_simplification_level;
      build_meter_exchange_files(network_vectors, o.client_count_file, class_thresholds, minimum,
                                 class_fractions, junction_data, directory, o.demand_loop_option,
                                 o.special_pipe, o.special_node, o.special_preprocess_index);
    } else {
      switch_off_clientless_pipes(network_vectors, directory);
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
  if (counts && o.demand_preprocessing < 2) {
    std::vector<double> fractions = l.class_fractions;
    simplify(class_thresholds, fractions, 1);
  }
  return ran;
}

bool run_import_spatial_simplification(const IMPORT_OPTIONS& o, TREE_ZONES& network_vectors,
                                       NETWORK_BERNOULLI& network, const std::string& directory,
                                       const std::string& vectors_name,
                                       const JUNCTION_EXTRA_DATA& junction_data,
                                       ABSORBED_NODES& absorbed) {
  const bool counts = option_given(o.client_count_file);
  if (!(o.diameter_simplification > 0 || (counts && o.demand_preprocessing < 2))) return false;
  TREE_ZONES spatial_vectors;
  spatial_vectors.accept_value_file = is_network_attribute_file;
  spatial_vectors.read_zones_file(concatenate_texts(directory, vectors_name + ".vecz"),
                                  std::nullopt, std::nullopt, false, true);
  spatial_vectors.build_tree_network();
  COLLECTED_NODES nodes;
  const DYNAMIC_SET_OF_DOUBLE* sets =
      junction_data.meter_consumptions.count >= 1 ? &junction_data.meter_consumptions : nullptr;
  for (const bool pass : {false, true}) {
    simplify_network_spatially(network_vectors, spatial_vectors, network, directory, pass, nodes,
                               absorbed, o.special_node, o.special_preprocess_index,
                               o.simplification_technique, directory, o.meter_redistribution,
                               o.real_length_method, sets);
  }
  return true;
}

}  // namespace nolt
