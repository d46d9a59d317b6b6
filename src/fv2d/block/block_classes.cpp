#include "fv2d/block/block_classes.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/structures/variable_infiltration.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

// ---- BLOCKS_2D_FV_PW -----------------------------------------------------------------------

BLOCKS_2D_FV_PW::~BLOCKS_2D_FV_PW() { finalize_blocks_2d_fv(); }

void BLOCKS_2D_FV_PW::finalize_blocks_2d_fv() {
  close_simulation_logs();
  deallocate_mesh_2d_fv();
}

void BLOCKS_2D_FV_PW::set_cutcell_options(std::optional<int32_t> border_code,
                                          std::optional<int32_t> node_code) {
  MESH_2D::set_cutcell_options(border_code, node_code);
}

void BLOCKS_2D_FV_PW::iterate_onlyone_step_2d_fv() { iterate_onlyone_step_pw(); }

void BLOCKS_2D_FV_PW::build_block_lists() { update_computed_domain(); }

void BLOCKS_2D_FV_PW::prepare_block_reconstruction() {
  if (reconstruction != 2 || (model_code != 4 && model_code != 5)) return;
  // The ordinary borders of the table; the multiple borders keep their own links.
  auto each_border = [&](auto&& f) {
    for (int32_t k = 1; k <= nb_borders; ++k) {
      BORDER_FV_2D* b = block_borders(k);
      if (b && !b->multiple) f(static_cast<BORDER_PURE_WATER&>(*b));
    }
  };
  // The initial state is held by the current values: derivatives and slopes of those.
  each_border([](BORDER_PURE_WATER& b) {
    const int32_t kind = b.derivatives().kind;
    b.derivatives().kind = 11;
    compute_border_derivatives(b.derivatives());
    b.derivatives().kind = kind;
  });
  each_border([](BORDER_PURE_WATER& b) {
    const int32_t kind = b.derivatives().kind;
    b.derivatives().kind = 11;
    b.update_border_hook_fv_2d();
    b.derivatives().kind = kind;
  });
  for (int32_t k = 1; k <= block_nodes.size(); ++k) {
    NODE_2D_PURE_WATER* c = block_nodes(k);
    if (!c) continue;
    const int32_t kind = c->reconstruction_kind;
    c->reconstruction_kind = 3;
    c->reconstruct_node_gradients(limiter, limiter_tolerance);
    c->reconstruction_kind = kind;
  }
  static constexpr std::array<int32_t, 4> flow_unknowns{1, 2, 3, 4};
  each_border(
      [](BORDER_PURE_WATER& b) { b.reconstruct_border_states_bis(flow_unknowns, false, false); });
}

void BLOCKS_2D_FV_PW::apply_strong_bc_nodes() {
  drying_marks.drop();  // imposed depths may dry or wet a cell
  for (int32_t k = 1; k <= strong_bc_nodes.count; ++k) {
    auto& node = static_cast<NODE_2D_PURE_WATER&>(strong_bc_nodes.at(k));
    const uint8_t type = node.strong_bc_type;
    // Types 3 and 4 impose unknown 5 and type 5 unknown 6, here or at every stage: a cell
    // without it would have its neighbour's values written in their place.
    const int32_t imposed = type == 3 || type == 4 ? 5 : type == 5 ? 6 : 0;
    if (imposed > node.values().count()) {
      stop("The strong boundary condition of cell (" + std::to_string(node.i) + ", " +
               std::to_string(node.j) + "), of type " + std::to_string(type) + " and value " +
               format_shortest(node.side_values().strong_bc_value) + ", imposes unknown " +
               std::to_string(imposed) + ", which the cells of this block (" +
               std::to_string(node.values().count()) + " unknowns) do not carry",
           &log);
    }
    if (type != 1 && type != 11 && type != 2 && type != 21 && type != 3) continue;
    if (node.side_values().strong_bc_series) {
      TABULAR_VALUES& series = *node.side_values().strong_bc_series;
      interpolate_series_at_time(series, current_time);
      node.own_side_values().strong_bc_value = series.row(2);
    }
    const double v = node.side_values().strong_bc_value;
    const UNKNOWN_TRIPLES u = node.values();
    // A series carried on past its last record, or a level below the bed, gives no water
    // rather than a depth below 0.
    switch (type) {
      case 1:
      case 11:
        u.previous(2) = std::max(v, 0.0);
        break;
      case 2:
      case 21:
        u.previous(2) = std::max(v - u.previous(1), 0.0);  // v is a water level
        break;
      default:
        u.previous(5) = v;
        break;
    }
  }
}

// ---- wet and dry, transport ------------------------------------------------------------------

void BLOCKS_2D_FV_PW_WETANDDRY::prepare_step_lists_2d_fv() { prepare_step_lists_wetanddry(); }

void BLOCKS_2D_FV_PW_WETANDDRY::iterate_onlyone_step_2d_fv() {
  iterate_onlyone_step_pw_wetanddry();
}

void BLOCKS_2D_FV_CONVECTION_DIFFUSION::iterate_onlyone_step_2d_fv() {
  iterate_onlyone_step_convection_diffusion();
}

// ---- Operations whose bodies come with other parts of the block. Each owner defines its
// operation in its own file and removes the line here. ------------------------------------------

// Variable infiltration (the convergence record: src/fv2d/convergence; the histories, outputs
// and control sections of stored results: src/fv2d/output).
void BLOCKS_2D_FV_PW::read_variable_infiltration() { read_variable_infiltration_zones(*this); }

}  // namespace nolt
