#include "network_studies/client_shapefiles/pipe_materials.hpp"

#include <array>
#include <functional>
#include <utility>

#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/client_shapefiles/node_search.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

constexpr std::array<std::pair<std::string_view, double>, 5> material_table{
    {{"GG", 0.00015}, {"GGG", 0.00015}, {"PVC", 0.000015}, {"PE-HD", 0.000015}, {"AZ", 0.0015}}};

// The link is one of the network's pipes (not a valve or another link kind).
bool is_network_pipe(NETWORK_BERNOULLI& network, const PIPE* link) {
  if (link == nullptr || network.pipe_count < 1) return false;
  const PIPE* first = &network.pipes(1);
  const PIPE* last = &network.pipes(network.pipe_count);
  return !std::less<const PIPE*>()(link, first) && !std::less<const PIPE*>()(last, link);
}

// The polyline's material; "" when its field is blank or missing: the tool writes a blank
// for a pipe whose material it does not know, which gives the pipe no material.
std::string material_of(const VECTOR_WITH_VALUES& polyline, int32_t column) {
  if (!polyline.values.is_allocated() || polyline.values.size() < 1) return "";
  const DYNAMIC_LIST_OF_PARAM& values = polyline.values(1);
  if (column > std::min<int32_t>(values.count, values.params.size())) return "";
  const std::string& value = values.params(column).value;
  return trim_blanks(value).empty() ? "" : value;
}

}  // namespace

double material_roughness(std::string_view material) {
  for (const auto& [name, roughness] : material_table) {
    if (network_names_match(material, name)) return roughness;
  }
  return -1.0;
}

void assign_pipe_materials(NETWORK_BERNOULLI& network, std::string_view pipe_file,
                           bool set_roughness) {
  ZONES pipes;
  import_zones_from_shapefile(pipes, pipe_file, true);
  const int32_t column = find_element_by_name_in_list("MATERIAL", pipes);
  const NODE_COORDINATE_TABLES tables(network);
  for (int32_t z = 1; column >= 1 && z <= pipes.zones.count; ++z) {
    const DYNAMIC_LIST_OF_VECTOR_WITH_VALUES& polylines = pipes.zones.zone(z).vectors_with_values;
    for (int32_t v = 1; v <= polylines.count; ++v) {
      const VECTOR_WITH_VALUES& polyline = polylines.vector_with_values(v);
      const VECTOR* line = polyline.vector;
      if (line == nullptr || line->first_segment == nullptr || line->last_segment == nullptr) continue;
      const VERTEX& first = *line->first_segment->vertex;
      const VERTEX& last = *line->last_segment->vertex;
      double dr = 0.0, dj = 0.0;
      const int32_t r = tables.nearest_reservoir(first, pipe_search_radius, dr);
      const int32_t j = tables.nearest_other_node(first, pipe_search_radius, dj);
      int32_t node = -1;
      if (r >= 1 && dr < dj && dr < pipe_match_tolerance) {
        node = r;
      } else if (j >= 1 && dj < pipe_match_tolerance) {
        node = j;
      }
      const std::string material = material_of(polyline, column);
      // A polyline without material leaves the pipes it meets as they are.
      if (node < 1 || material.empty()) continue;
      CHAMBER& c = network.chamber(node);
      for (int32_t k = 1; k <= c.link_count && k <= c.pipes.size(); ++k) {
        PIPE* link = c.pipes(k);
        if (!is_network_pipe(network, link)) continue;
        if (vertex_distance(link->upstream_point, last, 2) < pipe_match_tolerance) {
          link->material = material;
        }
        if (vertex_distance(link->downstream_point, last, 2) < pipe_match_tolerance) {
          link->material = material;
        }
      }
    }
  }
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    PIPE& link = network.pipes(p);
    if (network_names_match(link.material, "X")) link.material = std::string(default_pipe_material);
    const double roughness = material_roughness(link.material);
    if (set_roughness && roughness >= 0.0) link.roughness = roughness;
  }
}

}  // namespace nolt
