#pragma once
// Meshed blocks for the tests of the divergence corrections and the flux files: every cell and
// border computed, and the normal unit discharges and net outflows of the borders and cells.

#include <functional>
#include <string>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"

namespace nolt {

// The mask rows of an nx by ny block of cells inside its ring of empty cells.
inline std::vector<std::string> open_block_rows(int32_t nx, int32_t ny) {
  std::vector<std::string> rows(static_cast<size_t>(ny + 2), std::string(nx + 2, '.'));
  for (int32_t j = 1; j <= ny; ++j) rows[j] = "." + std::string(nx, '1') + ".";
  return rows;
}

// A block of simulation type `type` meshed from open_block_rows, every cell and border listed.
template <class Block = KERNEL_BLOCK>
struct OPEN_BLOCK {
  OPEN_BLOCK(const std::string& name, int32_t nx, int32_t ny, int32_t type, double dx = 1.0,
             double dy = 1.0, const std::function<void(MESH_2D_FV&)>& before_meshing = {}) {
    mesh_kernel_block(b, name, open_block_rows(nx, ny), type, 1, dx, dy, before_meshing);
    b.allocate_block_work_arrays();
    list_whole_block(b);
    for (int32_t k = 1; k <= b.block_nodes.size(); ++k) b.block_nodes(k)->to_compute = true;
  }
  Block b;
};

inline double normal_q(const BORDER_FV_2D& e) { return border_values(e).normal_state()->value; }
inline void set_normal_q(BORDER_FV_2D& e, double q) {
  border_values(e).normal_state()->value = q;
}
inline BORDER_PURE_WATER& pw(BORDER_FV_2D& e) { return static_cast<BORDER_PURE_WATER&>(e); }

// The cell's net outflow of normal unit discharge, right - left + up - down, over the sides
// `counts` accepts.
template <class Counts>
double net_outflow(const NODE_2D_FV& c, Counts counts) {
  double s = 0.0;
  auto add = [&](const BORDER_FV_2D* e, double sign) {
    if (e != nullptr && counts(*e)) s += sign * normal_q(*e);
  };
  add(c.right_border(), 1.0);
  add(c.left_border(), -1.0);
  add(c.up_border(), 1.0);
  add(c.down_border(), -1.0);
  return s;
}

}  // namespace nolt
