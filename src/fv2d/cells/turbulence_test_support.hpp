#pragma once
// The k-epsilon cell of the turbulence tests: one cell of 2 m by 1 m (area 2, centre (0, 0))
// with its four borders (1 left, 2 right, 3 down, 4 up), each side of whose states reads the
// cell, as on a wall; the right border may be of another type code.
#include <array>
#include <cstdint>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt::test {

class TURBULENCE_BLOCK : public MESH_2D_FV {
 public:
  void build_block_lists() override {}
};

struct TURBULENCE_CELL {
  explicit TURBULENCE_CELL(int32_t code = 1, int32_t right_code = 0) {
    b.node_model = 21;
    b.state_count = 6;
    b.aux_count = 9;
    b.residual_count = 5;
    b.node_work_count = 6;
    b.flux_count = 10;
    b.border_value_count = 2;
    b.reconstruction = 1;
    b.turbulence_model = 4;
    b.turbulence_viscosity_max = 1e9;
    b.friction_law = 3;
    b.dx = 2.0;
    b.dy = 1.0;
    b.reserve_block_storage(1, 4);
    c = create_block_node(b, 1);
    c->allocate_node_unknowns_2d_fv();
    c->allocate_node_work_arrays_2d_fv();
    c->set_area(2.0);
    c->set_position_number(1);
    const std::array<double, 4> cx{-1.0, 1.0, 0.0, 0.0}, cy{0.0, 0.0, -0.5, 0.5};
    for (int32_t k = 1; k <= 4; ++k) {
      const int32_t type = k == 2 && right_code != 0 ? right_code : code;
      auto* s = static_cast<BORDER_PURE_WATER*>(create_block_border(b, type, k));
      s->init_border_fv_2d(k <= 2 ? 'x' : 'y', b, k);
      s->set_border_orientation_pointers();
      b.storage.border_derivatives(k, 10);
      s->taken_runs |= BORDER_RUN_DERIVATIVES;
      s->set_first_node(c);
      s->set_second_node(c);
      for (int32_t u = 1; u <= 6; ++u) {
        s->link_state_side(u, 0, STATE_SIDE_CELL, 1);
        s->link_state_side(u, 1, STATE_SIDE_CELL, 1);
      }
      s->list_position = k;
      s->set_centre(cx[size_t(k - 1)], cy[size_t(k - 1)]);
      side[size_t(k - 1)] = s;
    }
    c->set_left_border(side[0]);
    c->set_right_border(side[1]);
    c->set_down_border(side[2]);
    c->set_up_border(side[3]);
    c->values().estimation(2) = 1.0;
  }
  BORDER_PURE_WATER& wall() const { return *side[1]; }
  TURBULENCE_BLOCK b;
  NODE_2D_PURE_WATER* c;
  std::array<BORDER_PURE_WATER*, 4> side{};
};

}  // namespace nolt::test
