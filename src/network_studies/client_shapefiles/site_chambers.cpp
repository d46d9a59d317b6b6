#include "network_studies/client_shapefiles/site_chambers.hpp"

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_shapefiles/client_points.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

void pause_site_check() {
  write_list() << site_check_pause_prompt;
  wait_for_enter();
}

}  // namespace

std::array<SPECIFIC_NODE_NAME, 9> specific_node_names(
    const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const auto& further = configuration.further_site_names;
  return {{{configuration.orlhain_name, 1},
           {configuration.brindel_name, 1},
           {further[0], 4},
           {"Ostmere", 4},
           {further[1], 4},
           {configuration.vossdal_name, 3},
           {further[2], 2},
           {further[3], 2},
           {further[4], 2}}};
}

void check_client_site_chambers(const NETWORK_BERNOULLI& network, [[maybe_unused]] bool flag,
                                const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const auto table = specific_node_names(configuration);
  const std::array<std::string, 6> sites{table[5].name, table[0].name, table[1].name,
                                         table[6].name, table[8].name, table[7].name};
  std::array<bool, 6> found{};
  int32_t missing = 6;
  for (int32_t k = 1; k <= network.chamber_count && missing > 0; ++k) {
    const std::string& name = network.chamber_slots(k)->name;
    for (size_t s = 0; s < sites.size(); ++s) {
      // A site that is not given is never found, not even in a chamber without a name.
      if (trim_trailing_blanks(sites[s]).empty()) continue;
      if (!network_names_match(name, sites[s])) continue;
      found[s] = true;
      --missing;
    }
  }
  if (missing > 0) pause_site_check();
  for (const bool f : found) {
    if (!f) pause_site_check();
  }
}

void export_specific_nodes(const NETWORK_BERNOULLI& network,
                           const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const auto table = specific_node_names(configuration);
  constexpr std::array<std::pair<std::string_view, int32_t>, 3> patterns{
      {{"Messung", 5}, {"Messung2", 6}, {"Messung3", 7}}};
  int32_t unmet = static_cast<int32_t>(table.size());
  OWNED_POINTS points;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    VERTEX_WITH_VALUES& point = points.add_point(c.position);
    bool specific = false;
    for (const SPECIFIC_NODE_NAME& s : table) {
      if (trim_trailing_blanks(s.name).empty()) continue;  // a site that is not given
      if (!network_names_match(c.name, s.name)) continue;
      append_point_value(point, integer_to_text(s.code), "TypeNode");
      specific = true;
      --unmet;
    }
    if (specific) continue;
    int32_t code = 0;
    const int64_t names = std::min<int64_t>(c.exchange_name_count, c.exchange_names.size());
    for (int64_t j = 1; j <= names; ++j) {
      for (const auto& [pattern, pattern_code] : patterns) {
        if (network_names_match(c.exchange_names(j), pattern)) code = pattern_code;
      }
    }
    append_point_value(point, integer_to_text(code), "TypeNode");
  }
  if (unmet != 0) write_list() << specific_nodes_problem;
  export_vertices_with_values_to_shapefile_z(points.list, specific_nodes_shapefile);
}

}  // namespace nolt
