// A river network that keeps the volumes crossing its outer borders and brought in by a zone,
// for the volume balances of the river problems.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>

#include "fv1d/model/network_1d_fv_pw.hpp"

namespace nolt {

// The network with the volumes that crossed its outer borders and its zone brought in, stage
// by stage with the stage's weight, and whether a node lay dry after a stage; on the plain
// network or on the wet-and-dry one, whose step also drives the regulated borders.
template <class BASE>
class BALANCED_NETWORK : public BASE {
 public:
  using BASE::borders;
  using BASE::computed_nodes;
  using BASE::junctions;
  using BASE::nb_junctions;
  using BASE::node_count;
  using BASE::nodes;
  using BASE::rk_coefficients;
  using BASE::rk_stage;
  using BASE::time_step;

  double inflow = 0.0;  // m3/s brought in by the network's zone
  double volume_in = 0.0;
  double volume_out = 0.0;
  bool fell_dry = false;

  void finish_stage_1d() override {
    const double w = rk_coefficients(rk_stage) * time_step;
    volume_in += w * inflow;
    // The reach ends that meet at a junction pass water between reaches, not out of the network.
    std::set<const BORDER_FV_1D*> inner;
    for (int32_t j = 1; j <= nb_junctions; ++j)
      for (int32_t k = 1; k <= junctions(j)->nb_connected_borders; ++k) inner.insert(junctions(j)->connected_borders(k));
    for (int32_t b = 1; b <= borders.size(); ++b) {
      const BORDER_FV_1D* border = borders(b).get();
      // A reach end whose node the step leaves out (fallen dry), or that the step does not
      // compute (the end of a dry node fed from the side), passes nothing.
      if (border == nullptr || border->control_code == 0 || border->first_node == nullptr || !border->first_node->computed ||
          border->list_position == 0 || inner.count(border) > 0)
        continue;
      // At a reach's right end a discharge above 0 leaves it, at its left end one below 0.
      const bool right_end = border->first_node->second_border == border;
      const double out = right_end ? border->work_values(1) : -border->work_values(1);
      (out > 0.0 ? volume_out : volume_in) += w * std::abs(out);
    }
    for (int32_t i = 1; i <= computed_nodes.count; ++i)
      fell_dry = fell_dry || !(computed_nodes.at(i).unknowns(2).current_value > 0.0);
    BASE::finish_stage_1d();
  }
  double volume() const {
    double v = 0.0;
    for (int32_t i = 1; i <= node_count; ++i)
      v += nodes(i)->unknowns(2).start_value * nodes(i)->length;
    return v;
  }
};

using BALANCED_REACH = BALANCED_NETWORK<NETWORK_1D_FV_PW>;

// The network with the water its boundary-value nodes passed through their borders, stage by
// stage with the stage's weight.
template <class BASE>
class HELD_NETWORK : public BALANCED_NETWORK<BASE> {
 public:
  double passed = 0.0;
  void finish_stage_1d() override {
    const double w = this->rk_coefficients(this->rk_stage) * this->time_step;
    for (int32_t k = 1; k <= this->boundary_value_nodes.count; ++k) {
      const NODE_1D_FV& n = this->boundary_value_nodes.at(k);
      // A node the step leaves out passes nothing, nor does one that the step gives only
      // its own water (at the end of the computed nodes, its borders not computed).
      if (!n.computed ||
          n.list_position > this->computed_nodes.count - this->nb_infiltration_computed_nodes)
        continue;
      passed += w * (n.second_border->work_values(1) - n.first_border->work_values(1));
    }
    BALANCED_NETWORK<BASE>::finish_stage_1d();
  }
};

// The volume a variable zone's record holds: the sum of its entries.
inline double recorded_volume(const VARIABLE_INFILTRATION_ZONE_1D& zone) {
  double v = 0.0;
  const STACK_VALUE* r = zone.volumes.top;
  for (int32_t k = 0; k < zone.volumes.count && r != nullptr; ++k, r = r->previous) v += r->value;
  return v;
}

// Manning's discharge of a rectangle of width b at the depth h, roughness n and slope s.
inline double manning_discharge(double h, double b, double n, double s) {
  const double a = b * h;
  return a * std::pow(a / (b + 2.0 * h), 2.0 / 3.0) * std::sqrt(s) / n;
}

// The normal depth of q on that rectangle, by bisection to the last bits.
inline double normal_depth(double q, double b, double n, double s) {
  double lo = 0.0, hi = 100.0;
  for (int k = 0; k < 200; ++k) {
    const double h = 0.5 * (lo + hi);
    (manning_discharge(h, b, n, s) > q ? hi : lo) = h;
  }
  return 0.5 * (lo + hi);
}

}  // namespace nolt
