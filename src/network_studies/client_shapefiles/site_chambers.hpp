#pragma once
// The named site chambers of the first client network, and a map of its special chambers:
// every chamber as a point coded by the site it bears or by the measured consumption pattern
// its consumers follow.

#include <array>
#include <string>
#include <string_view>

#include "network/model/network.hpp"
#include "network_studies/client_network/client_network_build.hpp"

namespace nolt {

inline constexpr std::string_view specific_nodes_shapefile = "Specific_Nodes_Brindel";
inline constexpr std::string_view specific_nodes_problem =
    "Probleme observe avec noeuds specifiques";
// Printed before each pause of the site check.
inline constexpr std::string_view site_check_pause_prompt = "Appuyer sur Entrée pour continuer";

struct SPECIFIC_NODE_NAME {
  std::string name;
  int32_t code = 0;
};

// The nine specific node names with their node type codes, in table order: the Orlhain and
// Brindel names (1), further site 3 (4), "Ostmere" (4), further site 5 (4), the Vossdal name
// (3), further sites 7, 8 and 9 (2).
std::array<SPECIFIC_NODE_NAME, 9> specific_node_names(
    const BRINDEL_NETWORK_CONFIGURATION& configuration);

// Looks for the six site chambers (names 6, 1, 2, 7, 9 and 8 of the table) and pauses once
// when any is missing, then once more for each one missing: each pause prints the prompt and
// waits for one line (wait_for_enter). `flag` changes nothing. The network is not modified.
void check_client_site_chambers(const NETWORK_BERNOULLI& network, bool flag,
                                const BRINDEL_NETWORK_CONFIGURATION& configuration = {});

// Writes every chamber, in order, as a point of the PointZ shapefile "Specific_Nodes_Brindel"
// with one value "TypeNode": the code of the specific name it bears, else the code of the
// last of its exchange names that is "Messung" (5), "Messung2" (6) or "Messung3" (7), else 0.
// Prints "Probleme observe avec noeuds specifiques" when the specific names were not met
// exactly nine times in all; the file is written all the same.
void export_specific_nodes(const NETWORK_BERNOULLI& network,
                           const BRINDEL_NETWORK_CONFIGURATION& configuration = {});

}  // namespace nolt
