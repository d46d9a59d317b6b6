// References into the cells of a 2D block by kind: an infiltration or exfiltration zone, or a
// coupling, keeps the reference and reads or writes the quantity in place. A cell that
// receives a source must be computed even when it starts dry, so asking for a reference brings
// the cell into the computed cells.

#include "core/vertex/vertex.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "mesh/root/value_references.hpp"

namespace nolt {

double* MESH_2D_FV::get_value_pointer_by_kind(int32_t kind, std::optional<int32_t> i,
                                              std::optional<int32_t> j, double x, double y,
                                              double) {
  return reference_at_indices_or_point(i, j, x, y,
                                       [&](double*& r, const VERTEX* p, auto ci, auto cj) {
                                         get_cell_value_pointer_by_kind_2d_fv(r, kind, p, ci, cj);
                                       });
}

void MESH_2D_FV::get_cell_value_pointer_by_kind_2d_fv(double*& reference, int32_t kind,
                                                      const VERTEX* point, std::optional<int32_t> i,
                                                      std::optional<int32_t> j) {
  if (kind != 1 && kind != 6 && kind != 7 && kind != 8) return;
  int32_t number = 0;
  if (point != nullptr) {
    number = node_numbers.get_value_at_xy_nodes_mb_2d(point->x, point->y);
  } else if (i && j) {
    number = node_numbers.get_value_at_ij_nodes_mb_2d(*i, *j);
  }
  NODE_2D_PURE_WATER* cell = node_by_number(*this, number);
  if (cell == nullptr) return;
  // Every kind tests and sets the computed flag, so that a cell asked for under several kinds
  // is listed once, and no kind searches the computed list.
  if (!cell->to_compute) {
    cell->allocate_node_work_arrays_2d_fv();
    computed_nodes.add_node_to_list_2d_fv(*cell);
    cell->to_compute = true;
  }
  switch (kind) {
    case 1:
    case 8: {
      const VALUE_RUN source = cell->source();
      const int32_t entry = kind == 1 ? 1 : 4;
      if (source.size() >= entry) {
        reference = &source(entry);
        sources_referenced = true;
      }
      break;
    }
    default: {
      const UNKNOWN_TRIPLES unknowns = cell->values();
      const int32_t unknown = kind == 6 ? unknown_depth : unknown_bed;
      if (unknowns.count() >= unknown) reference = &unknowns.previous(unknown);
    }
  }
}

}  // namespace nolt
