#include "fv2d/kernels/flat_cells.hpp"

#include "fv2d/cells/block_context.hpp"
#include "fv2d/kernels/flat_borders.hpp"

namespace nolt {

namespace flat_cell_detail {
FROUDE_SCALE froude_scale(double h, double qx, double qy, double max_froude) {
  const double speed = plain_cell_speed(h, qx, qy);
  const double froude = speed / std::sqrt(gravity * h);
  if (max_froude < froude) return {true, max_froude / froude};
  return {};
}
}  // namespace flat_cell_detail

void FLAT_SLOPE_LIMITER::limited_where_smaller_of_four(const FLAT_SLOPE_LIMITER& l, uint32_t lanes,
                                                       double* mean, const double* left,
                                                       const double* centre, const double* right) {
  for (int32_t k = 0; k < 4; ++k) {
    if ((lanes & (1u << k)) == 0) continue;
    const double limited = l(left[k], centre[k], right[k]);
    mean[k] = std::fabs(mean[k]) > std::fabs(limited) ? limited : mean[k];
  }
}

bool flat_reconstruction_outruns_waves(const double* own, const double* west, const double* east,
                                       const double* south, const double* north, const double* sx,
                                       const double* sy, double dx, double dy) {
  return reconstruction_outruns_waves(own, west, east, south, north, sx, sy, dx, dy);
}

FLAT_CHOICE flat_mixed_states(FLAT_CHOICE c, const double* left, const double* right, int8_t o,
                              uint8_t s, int32_t m, const double* cell_c2, int64_t width,
                              const PLAN_BORDER& e) {
  constexpr double gravity = pure_water_gravity;
  constexpr int32_t kb = unknown_bed - 1, kd = unknown_depth - 1, kx = unknown_qx - 1,
                    ky = unknown_qy - 1;
  auto centred = [&] {
    c.depth = 0.5 * (left[kd] + right[kd]);
    c.qx = 0.5 * (left[kx] + right[kx]);
    c.bed = 0.5 * (left[kb] + right[kb]);
    c.qy = 0.5 * (left[ky] + right[ky]);
    c.velocity_depth = c.depth;
  };
  if (s == 3) {
    centred();
    return c;
  }
  if (s != 4 && s != 5) return c;
  const int32_t kn = o == 1 ? kx : ky;
  const double qn_l = left[kn];
  const double qn_r = right[kn];
  const double h_l = left[kd];
  const double h_r = right[kd];
  auto weighted = [&](double a_left, double a_right) {
    const double sum = a_left + a_right;
    if (sum > 1e-10) {
      c.depth = (left[kd] * a_right + right[kd] * a_left) / sum;
      c.qx = (left[kx] * a_right + right[kx] * a_left) / sum;
      c.bed = (left[kb] * a_right + right[kb] * a_left) / sum;
      c.qy = (left[ky] * a_right + right[ky] * a_left) / sum;
      c.velocity_depth = c.depth;
    } else {
      centred();
    }
  };
  if (m == 1) {
    centred();
  } else if (m == 4) {
    const double a_l = (h_l > 1e-10 ? std::fabs(qn_l / h_l) : 0.0) + std::sqrt(gravity * h_l);
    const double a_r = (h_r > 1e-10 ? std::fabs(qn_r / h_r) : 0.0) + std::sqrt(gravity * h_r);
    weighted(a_l, a_r);
  } else if (m == 5) {
    const double c2_l = cell_c2[int64_t{e.first_slot - 1} * width];
    const double c2_r = cell_c2[int64_t{e.second_slot - 1} * width];
    const double b_l = std::fabs(qn_l) + 2.0 * std::sqrt(qn_l * qn_l + c2_l);
    const double b_r = std::fabs(qn_r) + 2.0 * std::sqrt(qn_r * qn_r + c2_r);
    weighted(b_l, b_r);
  } else if (c.velocity_depth == 0.0) {
    // As the border's own state choice: no velocity depth yet takes 1.
    c.velocity_depth = 1.0;
  }
  if (s == 5) {
    if (h_l == 0.0 || h_r == 0.0) c.normal(o) = 0.0;
    if (c.velocity_depth == 0.0) c.velocity_depth = 1.0;
  }
  return c;
}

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
