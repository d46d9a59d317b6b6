#include "fv2d/kernels/flat_cells.hpp"

#include "fv2d/cells/block_context.hpp"

namespace nolt {

std::optional<FLAT_CELL_ARRAYS> flat_cell_arrays(BLOCK_CONTEXT& block) {
  BLOCK_STORAGE_2D_FV& s = block.storage;
  const CELL_VALUE_SIZES& z = s.sizes();
  if (s.node_capacity() < 1 || s.border_capacity() < 1) return std::nullopt;
  if (z.unknown_count < 4 || z.rhs_count < 3 || z.source_count < 4 || z.coefficient_count < 1 ||
      z.flux_count < 6)
    return std::nullopt;
  FLAT_CELL_ARRAYS a;
  // The runs of slot 1 start their arrays.
  a.unknown_count = z.unknown_count;
  a.unknowns = s.cell_unknowns(1).data();
  a.level_stride = s.unknown_level_stride();
  a.coefficients = s.cell_coefficients(1).data();
  a.coefficient_width = z.coefficient_count;
  a.rhs = s.cell_rhs(1).data();
  a.rhs_width = z.rhs_count;
  a.source = s.cell_source(1).data();
  a.source_width = z.source_count;
  a.state_values = s.border_state_values(1);
  a.fluxes = s.border_fluxes(1).data();
  a.flux_width = z.flux_count;
  if (!a.unknowns || !a.coefficients || !a.rhs || !a.source || !a.state_values || !a.fluxes)
    return std::nullopt;
  a.area = block.dx * block.dy;
  a.time_step = block.time_step;
  a.dy = block.dy;
  a.max_froude = block.max_froude;
  a.friction_law = block.friction_law;
  return a;
}

std::optional<FLAT_NODE_CODES> flat_node_codes(int32_t friction, int32_t law, int32_t residual) {
  FLAT_NODE_CODES c = flat_residual_work(residual);
  if (c == FLAT_NODE_CODES{}) return std::nullopt;
  switch (friction) {
    case 1:
      if (law == 1) return std::nullopt;  // Bazin stops in the cell's own operation
      c.friction = law >= 2 && law <= 7;
      c.manning = law == 3;
      break;
    case 2:
    case 4:
    case 5:
      return std::nullopt;
    default:
      break;
  }
  return c;
}

FLAT_NODE_PASS flat_node_pass(const STEP_PLAN* plan, int32_t node_model,
                              const std::optional<FLAT_CELL_ARRAYS>& arrays,
                              const std::optional<FLAT_NODE_CODES>& codes) {
  FLAT_NODE_PASS pass;
  // The flat work is that of the pure-water class; the other classes override parts of it.
  if (!plan || node_model != 21 || !arrays || !codes || plan->cells.empty()) return pass;
  // Only codes with a loop of their own have a flat form.
  if (!with_flat_codes(*codes, [](auto) {})) return pass;
  pass.cells = plan->cells.data();
  pass.flat = plan->cell_flat.data();
  pass.slots = plan->cell_slots.empty() ? nullptr : plan->cell_slots.data();
  pass.first_slot = plan->first_cell_slot;
  pass.arrays = *arrays;
  pass.codes = *codes;
  return pass;
}

FLAT_NODE_PASS flat_level_copy_pass(const STEP_PLAN* plan, int32_t node_model,
                                    const std::optional<FLAT_CELL_ARRAYS>& arrays, int32_t mode) {
  return flat_node_pass(
      plan, node_model, arrays,
      flat_copy_mode(mode) ? std::optional<FLAT_NODE_CODES>(FLAT_NODE_CODES{}) : std::nullopt);
}

FLAT_STEP_END flat_step_end(BLOCK_CONTEXT& block, DRYING_MARKS& drying_marks, const STEP_PLAN* plan,
                            const std::optional<FLAT_CELL_ARRAYS>& arrays) {
  FLAT_STEP_END end;
  end.pass = flat_level_copy_pass(plan, block.node_model, arrays, block.node_residual_code);
  const bool joins =
      block.strong_bc_nodes.count == 0 && block.stop_test == 0 && !block.age_computation;
  if (end.pass.cells && joins) end.in_last_stage = &drying_marks;
  return end;
}

}  // namespace nolt
