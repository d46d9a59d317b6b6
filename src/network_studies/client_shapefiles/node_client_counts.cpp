#include "network_studies/client_shapefiles/node_client_counts.hpp"

#include "core/text/text.hpp"
#include "network_studies/client_shapefiles/client_points.hpp"
#include "network_studies/client_shapefiles/node_search.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

void export_node_client_counts(const NETWORK_BERNOULLI& network, std::string_view point_file) {
  OWNED_POINTS points;
  read_vertices_with_values_from_shapefile(points.list, point_file, true);
  // Every point takes the new value after its own columns.
  for (int32_t p = 1; p <= points.list.count; ++p) {
    append_point_value(points.list.vertex_with_values(p), integer_to_text(0), "Nb_Clients");
  }
  const NODE_COORDINATE_TABLES tables(network);
  for (int32_t p = 1; p <= points.list.count; ++p) {
    VERTEX_WITH_VALUES& point = points.list.vertex_with_values(p);
    double distance = 0.0;
    const int32_t node =
        tables.nearest_other_node(*point.vertex, client_count_search_radius, distance);
    if (node < 1 || !(distance < client_count_match_tolerance)) continue;
    const CHAMBER& c = *network.chamber_slots(node);
    const double clients = c.exchange_factor.size() >= 1 ? c.exchange_factor(1) : 0.0;
    std::string text = double_to_text(clients);
    if (clients < 10.0) text = concatenate_texts("0", text);
    DYNAMIC_LIST_OF_PARAM& values = point.values(1);
    values.params(values.count).value = text;
  }
  export_vertices_with_values_to_shapefile_z(points.list, concatenate_texts(point_file, "_export"));
}

}  // namespace nolt
