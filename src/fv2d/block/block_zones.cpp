// The infiltration and exfiltration zones of a 2D block: the sources they link and their
// inputs at every step. The kernels call the distribution on the driving thread, outside their
// parallel regions.

#include <unordered_set>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "mesh/root/infiltration_zones.hpp"

namespace nolt {

INFILTRATION_ZONE* MESH_2D_FV::get_infiltration_zone(int32_t n) {
  if (n < 1 || n > infiltration_zones.nb_zones) return nullptr;
  return &infiltration_zones.zones(n);
}

void MESH_2D_FV::register_zone_cells_2d_fv() {
  exfiltration_zones.note_infiltration_links(infiltration_zones);
  // The sources hold the zones' start values from the set-up on, so that the first computed
  // domain already takes the dry cells a zone feeds (every step spreads them again).
  distribute_zone_inputs_2d_fv(1, true, false);
  std::unordered_set<const double*> linked;
  for (int32_t z = 1; z <= infiltration_zones.nb_zones; ++z) {
    const INFILTRATION_ZONE& zone = infiltration_zones.zones(z);
    for (int32_t e = 1; e <= zone.nb_cells; ++e) linked.insert(zone.cell_values(e));
  }
  for (int32_t z = 1; z <= exfiltration_zones.nb_zones; ++z) {
    const EXFILTRATION_ZONE& zone = exfiltration_zones.zones(z);
    for (int32_t e = 1; e <= zone.nb_cells; ++e) linked.insert(zone.cell_values(e));
  }
  linked.erase(nullptr);
  if (linked.empty()) return;
  // A cell fed by a zone may start dry: the domain builders keep it among the source cells.
  for (int64_t k = 1; k <= block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER* cell = block_nodes(k);
    if (cell == nullptr) continue;
    const VALUE_RUN source = cell->source();
    bool fed = false;
    for (int32_t e = 1; e <= source.size() && !fed; ++e) fed = linked.count(&source(e)) != 0;
    if (fed) source_nodes.add_node_to_list_2d_fv(*cell);
  }
}

void MESH_2D_FV::distribute_zone_inputs_2d_fv(int8_t which, bool update, bool withdraw) {
  if (infiltration_zones.nb_zones > 0) {
    if (update) infiltration_zones.update_infiltration_discharges();
    infiltration_zones.distribute_infiltration_to_cells(which);
  }
  if (withdraw && exfiltration_zones.nb_zones > 0) {
    if (update) exfiltration_zones.update_exfiltration_zones();
    exfiltration_zones.distribute_exfiltration_to_cells();
  }
}

}  // namespace nolt
