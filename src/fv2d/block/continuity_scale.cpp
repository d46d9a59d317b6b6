#include "fv2d/block/continuity_scale.hpp"

#include <cstdint>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

void set_cell_coefficient(MESH_2D_FV& block, int32_t k, double value) {
  for (int32_t n = 1; n <= block.block_nodes.size(); ++n) {
    NODE_2D_PURE_WATER* c = block.block_nodes(n);
    if (!c) continue;
    const VALUE_RUN coefficients = c->coefficients();
    if (coefficients.size() >= k) coefficients(k) = value;
  }
}

}  // namespace

void set_model_6_default_coefficients(MESH_2D_FV& block) {
  set_cell_coefficient(block, 2, model_6_default_coefficient_2);
  set_cell_coefficient(block, 3, 0.0);
}

void set_plain_continuity_scale(MESH_2D_FV& block) {
  set_cell_coefficient(block, 2, pure_water_gravity);
}

}  // namespace nolt
