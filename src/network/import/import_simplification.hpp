#pragma once
// The optional steps of a network import, each run when its option or argument asks for it.
// Before the network object is built, each followed by the name transfer: clients and meters
// (meter redistribution, or the switching off of clientless pipes), the merging of like pipes,
// and the simplifications by diameter and by demand from the source nodes. Once it is built:
// the spatial simplification and the attachment of the meter groups to the chambers. At the
// end: the pipe zone and the nodes exported as shapefiles.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "network/import/import_options.hpp"
#include "network/model/network.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "network/preparation/spatial_simplification.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

// The lists a caller of the import may hand to these steps; empty lists take the defaults.
struct IMPORT_SIMPLIFICATION_LISTS {
  std::vector<double> diameter_thresholds;  // default 0.3, 0.2, 0.15, 0.1, 0.05
  std::vector<double> class_thresholds;     // default: quantiles of the client counts
  std::vector<double> class_fractions;
  std::vector<std::string> source_names;  // default: the six built-in names
  // Exports at the end of the import; "X" exports nothing. The node export name is extended
  // by "_rsv" once the junctions and the reservoirs are written.
  std::string vector_export_name = "X";
  std::string node_export_name = "X";
  std::vector<std::string> special_node_names;    // counted by the junctions' "SpecNode"
  std::vector<std::string> special_vector_names;  // "SpecVec" of the pipe zone
  std::optional<std::vector<double>> client_class_fractions, client_class_bounds;
};

// Runs the steps the options select, in import order. `options` may be changed (the client
// information option becomes 1 when the meters are read). Returns true when one ran.
bool run_import_simplification_steps(IMPORT_OPTIONS& options, TREE_ZONES& network_vectors,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     const DYNAMIC_LIST_OF_CHARACTER& fixed_vectors,
                                     Array1<int32_t>& zone_counters, Array1<int32_t>& list_counters,
                                     const std::string& directory,
                                     const IMPORT_SIMPLIFICATION_LISTS* lists,
                                     JUNCTION_EXTRA_DATA& junction_data);

// Once the network object is built. The spatial simplification, when the diameter option is
// set or the client-count file is given with the pre-processing option below 2: the network's
// vector file read again with its attributes and trees, the metered junctions of the kept
// network gathered, then handed to the chambers, which keep the removed nodes they took over
// with their shares (`absorbed` holds them too). Then, when the pre-processing option is above
// 1 with the client-count file, the meter groups become the chambers' exchange values.
// Returns true when the spatial simplification ran.
// `nodes` are those the gathering pass collected while the network object was set up.
bool run_import_spatial_simplification(const IMPORT_OPTIONS& options, TREE_ZONES& network_vectors,
                                       NETWORK_BERNOULLI& network, const std::string& directory,
                                       const std::string& vectors_name,
                                       const JUNCTION_EXTRA_DATA& junction_data,
                                       COLLECTED_NODES& nodes, ABSORBED_NODES& absorbed);

// The spatial simplification runs when the diameter option is set, or the client-count file is
// given with the pre-processing option below 2.
bool spatial_simplification_selected(const IMPORT_OPTIONS& options);

// The exports the lists ask for: the pipe zone with its activity ("0", "1") under the network
// directory + the vector export name; the junctions (columns 5 and 6) under the node export
// name, then the reservoirs under that name followed by "_rsv", which the lists then hold.
void run_import_exports(const IMPORT_OPTIONS& options, TREE_ZONES& network_vectors,
                        NETWORK_BERNOULLI& network, const std::string& directory,
                        IMPORT_SIMPLIFICATION_LISTS* lists);

}  // namespace nolt
