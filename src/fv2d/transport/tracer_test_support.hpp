#pragma once
// The moments of the transported quantity (unknown 5, previous value) of a block's cells.

#include <algorithm>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

struct TRACER_MOMENTS {
  double mass = 0.0, mx = 0.0, my = 0.0, vx = 0.0, vy = 0.0;
  double smallest = 0.0, largest = 0.0;
};

// Mass, centre, variances along x and y and the range of a run's block `f.b`, with the cell
// centres given by the run's x_of and y_of.
template <class Run>
TRACER_MOMENTS tracer_moments(const Run& run) {
  const MESH_2D_FV& b = run.f.b;
  const auto x_of = [&](const NODE_2D_FV& c) { return run.x_of(c); };
  const auto y_of = [&](const NODE_2D_FV& c) { return run.y_of(c); };
  TRACER_MOMENTS m;
  m.smallest = m.largest = b.block_nodes(1)->values().previous(5);
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    const double w = c.values().previous(5) * c.area();
    m.mass += w;
    m.mx += w * x_of(c);
    m.my += w * y_of(c);
    m.smallest = std::min(m.smallest, c.values().previous(5));
    m.largest = std::max(m.largest, c.values().previous(5));
  }
  m.mx /= m.mass;
  m.my /= m.mass;
  for (int32_t k = 1; k <= b.block_nodes.size(); ++k) {
    const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    const double w = c.values().previous(5) * c.area();
    m.vx += w * (x_of(c) - m.mx) * (x_of(c) - m.mx);
    m.vy += w * (y_of(c) - m.my) * (y_of(c) - m.my);
  }
  m.vx /= m.mass;
  m.vy /= m.mass;
  return m;
}

}  // namespace nolt
