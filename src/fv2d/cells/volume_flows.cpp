#include "fv2d/cells/volume_flows.hpp"

#include <algorithm>

#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

// Residual codes whose continuity rate adds the cell's sources 1 and 4.
bool residual_takes_sources(int32_t code) {
  switch (code) {
    case 1: case 2: case 5: case 11: case 12: case 21: case 101: case 102: case 103: case 104:
    case 200:
      return true;
    default:
      return false;
  }
}

// Residual codes whose continuity rate is scaled by the cell's coefficient 2 / g.
bool residual_scaled(int32_t code) { return code == 13 || code == 201; }

void add_signed(double volume, double& in, double& out) {
  if (volume >= 0.0)
    in += volume;
  else
    out -= volume;
}

}  // namespace

void add_stage_volumes_2d(BLOCK_CONTEXT& block) {
  BLOCK_CONTEXT::VOLUME_FLOWS& flows = block.volume_flows;
  if (!flows.counted) return;
  const int32_t stage = std::clamp(block.rk_stage, 1, std::max<int32_t>(1, block.rk_coefficients.size()));
  const double weight = (block.rk_coefficients.is_allocated() ? block.rk_coefficients(stage) : 1.0) * block.time_step;
  if (weight == 0.0) return;
  const int32_t code = block.node_residual_code;
  const bool scaled = residual_scaled(code);
  // The outer borders follow the inner, open-strip and inner-boundary groups of the list; each
  // has its cell on one side only, and its mass flux (which carries its length) along its axis.
  const int32_t listed = block.computed_borders.count;
  const int32_t first = std::clamp(block.nb_internal_borders + block.nb_open_strip_borders + block.nb_internal_bc_borders, 0, listed);
  const int32_t last = std::clamp(first + block.nb_external_bc_borders, first, listed);
  double in = 0.0, out = 0.0;
  for (int32_t p = first + 1; p <= last; ++p) {
    BORDER_FV_2D& b = block.computed_borders.at(p);
    if (b.multiple) continue;
    NODE_2D_FV* inside = b.first_node() != nullptr ? b.first_node() : b.second_node();
    if (inside == nullptr) continue;
    const double flux = border_values(b).flux_values()(1);
    // Along +x or +y: into a cell whose left or down side the border is.
    double gain = 0.0;
    if (inside->left_border() == &b || inside->down_border() == &b)
      gain = flux;
    else if (inside->right_border() == &b || inside->up_border() == &b)
      gain = -flux;
    if (gain == 0.0) continue;
    if (scaled) gain *= static_cast<NODE_2D_PURE_WATER&>(*inside).coefficients()(2) / pure_water_gravity;
    add_signed(weight * gain, in, out);
  }
  flows.boundary_in += in;
  flows.boundary_out += out;
  if (!flows.with_sources || !residual_takes_sources(code)) return;
  in = out = 0.0;
  const int32_t n = block.computed_nodes.count;
  for (int32_t p = 1; p <= n; ++p) {
    const auto& c = static_cast<const NODE_2D_PURE_WATER&>(block.computed_nodes.at(p));
    const VALUE_RUN s = c.source();
    if (s.size() < 4) continue;
    const double rate = s(1) + s(4);
    if (rate != 0.0) add_signed(weight * rate * c.area(), in, out);
  }
  flows.source_in += in;
  flows.source_out += out;
}

}  // namespace nolt
