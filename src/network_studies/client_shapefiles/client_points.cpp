#include "network_studies/client_shapefiles/client_points.hpp"

#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

OWNED_POINTS::OWNED_POINTS() { list.init_vertex_with_values_list(); }

OWNED_POINTS::~OWNED_POINTS() { deallocate_vertices_with_values(list); }

VERTEX_WITH_VALUES& OWNED_POINTS::add_point(const VERTEX& position) {
  auto* vertex = new VERTEX();
  vertex->copy_vertex(position);
  auto* point = new VERTEX_WITH_VALUES;
  point->init_vertex_with_values(vertex, true, true);
  list.add_vertex_with_values_to_list(point);
  return *point;
}

void append_point_value(VERTEX_WITH_VALUES& point, std::string_view text, std::string_view name) {
  point.values(1).add_parameter(text, name, std::nullopt, true);
}

}  // namespace nolt
