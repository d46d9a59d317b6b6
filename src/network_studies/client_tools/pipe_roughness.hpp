#pragma once
// Pipe roughness derived from roughness values given to named nodes, and the map of the
// change.

#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Every pipe takes as roughness half the value of each entry of node_names found among the
// demand-pattern names of its upstream chamber, plus the same for its downstream chamber (an
// entry counts once per equal name), but never less than the smallest of node_roughness (the
// largest double for an empty array). The pipes are written, in pipe order, as the polyline
// shapefile `shapefile_path` with their standard attributes (the old roughness in
// "Rugosity") and "Or_Rug", "New_Rug" and "Dif_Rug" (new minus old). node_roughness shorter
// than node_names stops with a message before anything is changed.
void update_pipe_roughness_from_nodes(NETWORK_BERNOULLI& network,
                                      const Array1<std::string>& node_names,
                                      const Array1<double>& node_roughness,
                                      std::string_view shapefile_path);

}  // namespace nolt
