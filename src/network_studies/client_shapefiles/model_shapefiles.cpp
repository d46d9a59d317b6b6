#include "network_studies/client_shapefiles/model_shapefiles.hpp"

#include <array>

#include "core/text/text.hpp"
#include "network_studies/client_shapefiles/meter_groups.hpp"
#include "network_studies/client_shapefiles/node_results.hpp"
#include "network_studies/client_shapefiles/pipe_materials.hpp"

namespace nolt {

std::string default_model_pipe_file(const NETWORK_BERNOULLI& network,
                                    const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const std::string& folder =
      configuration.model_pipe_folder.empty() ? network.directory : configuration.model_pipe_folder;
  return join_path(folder, model_pipe_stem);
}

void import_model_shapefiles(NETWORK_BERNOULLI& network, std::optional<std::string_view> pipe_file,
                             std::optional<std::string_view> meter_file, bool export_junctions,
                             std::optional<bool> set_roughness,
                             std::optional<bool> read_meter_attributes,
                             const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const std::array<std::string, 1> kept{"Residential buildings"};
  const std::array<std::string, 1> classed{"Residential buildings"};
  const std::array<std::string, 1> skipped{"Water tank"};
  if (meter_file) {
    assign_meters_to_junctions(network, *meter_file, read_meter_attributes.value_or(false), kept,
                               classed, skipped);
  }
  const std::string pipes =
      pipe_file ? std::string(*pipe_file) : default_model_pipe_file(network, configuration);
  assign_pipe_materials(network, pipes, set_roughness.value_or(true));
  if (export_junctions) export_node_results(network, 2, junction_export_prefix);
}

}  // namespace nolt
