#include "mesh/description/simulation_description.hpp"

#include "mesh/root/infiltration_zones.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

SIMULATION_DESCRIPTION::SIMULATION_DESCRIPTION() = default;

SIMULATION_DESCRIPTION::~SIMULATION_DESCRIPTION() = default;

void release_simulation_description(SIMULATION_DESCRIPTION& d) {
  d.upstream_table.reset();
  d.downstream_table.reset();
  d.zone_hydrogram.reset();
  d.injection_series.reset();
  d.watched_border_zones.deallocate();
  d.watched_border_vectors.deallocate();
  d.watched_border_positions.deallocate();
  d.watched_node_zones.deallocate();
  d.watched_node_vectors.deallocate();
  d.watched_node_positions.deallocate();
  d.watched_node_codes.deallocate();
  d.variable_zone_coefficients.deallocate();
  d.axis_vertices.deallocate();
  d.section_relations.deallocate();
  // The model's destructor runs its final procedure.
  d.model.reset();
}

}  // namespace nolt
