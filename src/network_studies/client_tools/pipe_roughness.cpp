#include "network_studies/client_tools/pipe_roughness.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_demand.hpp"

namespace nolt {

namespace {

// Half of every value whose name the chamber lists, once per listing, added to the sum.
void add_half_listed_values(const CHAMBER* chamber, const std::string& name, double value,
                            double& sum) {
  if (chamber == nullptr) return;
  const int32_t listed =
      std::min<int32_t>(chamber->exchange_name_count, static_cast<int32_t>(chamber->exchange_names.size()));
  for (int32_t m = 1; m <= listed; ++m) {
    if (network_names_match(chamber->exchange_names(m), name)) sum += 0.5 * value;
  }
}

}  // namespace

void update_pipe_roughness_from_nodes(NETWORK_BERNOULLI& network,
                                      const Array1<std::string>& node_names,
                                      const Array1<double>& node_roughness,
                                      std::string_view shapefile_path) {
  if (node_roughness.size() < node_names.size()) {
    stop("The pipe roughness cannot be derived from the nodes: " +
         integer_to_text(static_cast<int32_t>(node_names.size())) + " node names and " +
         integer_to_text(static_cast<int32_t>(node_roughness.size())) + " roughness values");
  }
  // A roughness that is no number would drop out of the floor and turn every sum it enters
  // into the floor.
  for (int32_t e = 1; e <= node_roughness.size(); ++e) {
    if (std::isnan(node_roughness(e))) {
      stop("The pipe roughness cannot be derived from the nodes: entry " + integer_to_text(e) +
           (e <= node_names.size() ? " (" + std::string(trim_trailing_blanks(node_names(e))) + ")"
                                   : std::string()) +
           " has the roughness " + double_to_text(node_roughness(e)) + ", no number");
    }
  }
  double floor = std::numeric_limits<double>::max();
  for (int32_t e = 1; e <= node_roughness.size(); ++e) floor = std::min(floor, node_roughness(e));

  // The pipe's vector is made before its roughness changes, so "Rugosity" keeps the old one.
  export_pipes_with_columns(network, shapefile_path, [&](int32_t p, DYNAMIC_LIST_OF_PARAM& a) {
    PIPE& pipe = network.pipes(p);
    // Entry by entry, the upstream end's listings then the downstream end's: the sum's
    // rounding follows that order.
    double sum = 0.0;
    for (int32_t e = 1; e <= node_names.size(); ++e) {
      add_half_listed_values(pipe.upstream_chamber, node_names(e), node_roughness(e), sum);
      add_half_listed_values(pipe.downstream_chamber, node_names(e), node_roughness(e), sum);
    }
    const double value = sum >= floor ? sum : floor;
    a.add_parameter(double_to_text(pipe.roughness), "Or_Rug", std::nullopt, true);
    a.add_parameter(double_to_text(value), "New_Rug", std::nullopt, true);
    a.add_parameter(double_to_text(value - pipe.roughness), "Dif_Rug", std::nullopt, true);
    pipe.roughness = value;
  });
}

}  // namespace nolt
