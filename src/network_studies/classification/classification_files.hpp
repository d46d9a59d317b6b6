#pragma once
// The files of the classification of network variants, all free-format text written whole:
//  - per compared network, in its folder, Graphs_Groups[Main_<master>]_<|id1|>_..._<|idN|>.txt:
//    one line per chamber, the group of its head and of its deviation; chambers without a
//    sample (not selected, or in master mode without a namesake in the master) get 0 0;
//  - Comm_Bound[_<master>]_<|id1|>_..._<|idN|>.txt (in the working folder, or the master's
//    folder in master mode): one line per boundary entry, the head and deviation boundaries;
//  - with "Extract scatter common nodes" 1, in the folder of the first network,
//    ScatterH_<id1>_<idi>.txt and ScatterSTD_<id1>_<idi>.txt for i = 2 .. N: one line per chamber
//    of network i that has a namesake in the first network, the first network's value there
//    and network i's value.

#include <memory>
#include <string>
#include <vector>

#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"
#include "network/model/network.hpp"
#include "network_studies/classification/classification_settings.hpp"
#include "network_studies/classification/pooled_classification.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

// The group file of a compared network's folder.
std::string group_file_name(const CLASSIFICATION_SETTINGS& settings, std::string_view folder,
                            const DYNAMIC_LIST_OF_INTEGER& identifiers);
// The boundary file.
std::string boundary_file_name(const CLASSIFICATION_SETTINGS& settings,
                               const DYNAMIC_LIST_OF_INTEGER& identifiers);

void write_group_files(const CLASSIFICATION_SETTINGS& settings,
                       const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                       const DYNAMIC_LIST_OF_INTEGER& identifiers,
                       const Array1<std::string>& master_names,
                       const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                       const DYNAMIC_LIST_OF_INTEGER& selected_points,
                       const POOLED_CLASSIFICATION& classification);

void write_boundary_file(const CLASSIFICATION_SETTINGS& settings,
                         const DYNAMIC_LIST_OF_INTEGER& identifiers,
                         const POOLED_CLASSIFICATION& classification);

// The scatter files from the per-network value sets of the pool. The folder of a first
// network of identifier below 1 follows the folder rule of the compared networks.
void export_scatter_common_nodes(const CLASSIFICATION_SETTINGS& settings,
                                 const DYNAMIC_LIST_OF_INTEGER& identifiers,
                                 const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                                 const DYNAMIC_SET_OF_DOUBLE& heads,
                                 const DYNAMIC_SET_OF_DOUBLE& deviations,
                                 const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                                 const DYNAMIC_LIST_OF_INTEGER& selected_points);

}  // namespace nolt
