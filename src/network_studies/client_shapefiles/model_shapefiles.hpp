#pragma once
// A network built from its folder completed with the shapefile exports of another network
// tool: its meters become client groups and counts at the nodes, its pipes give the pipes
// their materials and roughness, and on request the junctions are written back as points
// with their client counts.

#include <optional>
#include <string>
#include <string_view>

#include "network/model/network.hpp"
#include "network_studies/client_network/client_network_build.hpp"

namespace nolt {

// Stem of the other tool's default pipe shapefile, in the configured pipe folder (the
// network's folder when none is set), and the prefix of the junction export.
inline constexpr std::string_view model_pipe_stem = "BrindelModel_PIPE";
inline constexpr std::string_view junction_export_prefix = "Nodes_with_Demand";

// The default pipe file: the stem in the configured folder.
std::string default_model_pipe_file(const NETWORK_BERNOULLI& network,
                                    const BRINDEL_NETWORK_CONFIGURATION& configuration);

// 1. With a meter file: the meters to the junctions (kept and classed groups "Residential
// buildings", skipped "Water tank"), with their attributes when read_meter_attributes (false
// when absent). 2. Always: the pipe materials from the pipe file (the default file when
// absent), the roughness with them unless set_roughness is false. 3. With export_junctions:
// the junctions as "Nodes_with_Demand" "Ind_Results" in the working folder, without
// comparison files. Paths are given without extension.
void import_model_shapefiles(NETWORK_BERNOULLI& network,
                             std::optional<std::string_view> pipe_file = std::nullopt,
                             std::optional<std::string_view> meter_file = std::nullopt,
                             bool export_junctions = false,
                             std::optional<bool> set_roughness = std::nullopt,
                             std::optional<bool> read_meter_attributes = std::nullopt,
                             const BRINDEL_NETWORK_CONFIGURATION& configuration = {});

}  // namespace nolt
