#include "fv1d/model/variable_infiltration_1d.hpp"

#include <cmath>
#include <limits>

#include "fv1d/network/mesh_1d_fv.hpp"
#include "fv1d/physics/node_1d_pure_water.hpp"
#include "fv2d/structures/variable_infiltration.hpp"

namespace nolt {

namespace {

double coefficient(const Array1<double>& c, int32_t k) {
  return k >= c.lbound() && k <= c.ubound() ? c(k) : 0.0;
}

}  // namespace

void VARIABLE_INFILTRATION_ZONE_1D::init_zone_volumes_1d() {
  volumes.init_stack(0.0, 0.0, -1);
  volumes.span = std::numeric_limits<double>::max();
}

void VARIABLE_INFILTRATION_ZONE_1D::compute_variable_infiltration_1d() {
  if (node_count <= 0 || law < 1 || law > 4 || network == nullptr) return;
  const double c1 = coefficient(coefficients, 1);
  const double c2 = coefficient(coefficients, 2);
  const double c3 = coefficient(coefficients, 3);
  const double dt = network->time_step;
  for (int32_t j = 1; j <= node_count; ++j) {
    NODE_1D_FV& node = *nodes(j);
    const double z = node.unknowns(1).current_value;
    const double h = *node.section_values(2);
    const double q_node = node.unknowns(3).current_value;
    const double length = node.length;
    const double width = node.top_width;
    double q = 0.0;
    switch (law) {
      case 1: {
        // The square first, then its coefficient: (c3 d) d rounds differently from c3 d^2.
        const double d = z + h - c1;
        q = c3 * (d * d) + c2;
        break;
      }
      case 2: {
        // Free overflow above the crest c1, never more than 99 % of the node's discharge
        // spread over its length.
        double e = 0.0;
        if (node.computed && z + h > c1) e = -c2 * std::sqrt((9.81 + 9.81) * std::pow(z + h - c1, 3));
        const double cap = std::fabs(q_node / length);
        q = std::fabs(e) > cap ? -0.99 * cap : e;
        break;
      }
      case 3:
        // A share c1 of the stored depth drained over the step. Before any step (a time step
        // of 0, as the steady-state driver's first spread of the sources finds it) there is no
        // step to drain over: nothing is taken, where the rate would be infinite and every
        // discharge below the node no number.
        q = dt > 0.0 ? -(c1 * h * width / dt) : 0.0;
        break;
      default: {
        // Curve number c1: potential retention S in metres, the depth standing for the rain,
        // the infiltrated depth spread over a day. Below the initial abstraction 0.2 S nothing
        // runs off and the whole depth infiltrates: the runoff formula there gives less than
        // the depth, and below S / 30 less than nothing, a loss law giving water to a shallow
        // or dry node (0.05 S W / 86400 at no depth).
        const double s = (1.0 / c1 - 0.01) * 25.4;
        const double runoff = h > 0.2 * s ? (h - 0.2 * s) * (h - 0.2 * s) / (h + 0.8 * s) : 0.0;
        q = -((h - runoff) / 86400.0 * width);
        break;
      }
    }
    node.source_terms(3) = q;
  }
}

void VARIABLE_INFILTRATION_ZONE_1D::record_zone_volume_1d() {
  if (network == nullptr || volumes.top == nullptr) return;
  const double dt = network->time_step;
  const double w = network->rk_coefficients(network->rk_stage);
  const double t = network->current_time + dt;
  // The record opens with a volume of 0 at time 0; a run that starts at another time opens it
  // at its start, so that the first interval is the first step's, not the time since 0. A zone
  // without nodes pushes nothing, so its record would follow every step's start: it keeps it.
  if (node_count > 0 && volumes.count == 1 && volumes.top->value == 0.0 &&
      volumes.top->time != network->current_time)
    volumes.top->time = network->current_time;
  for (int32_t j = 1; j <= node_count; ++j) {
    const NODE_1D_FV& node = *nodes(j);
    // A node the step leaves out (fallen dry since the lists were built, or outside a window)
    // took and was given nothing, whatever its source says. A loss counts what the stage took
    // of it: no more than the node held.
    const auto* pure = dynamic_cast<const NODE_1D_PURE_WATER*>(&node);
    const double q = !node.computed ? 0.0
                     : node.source_terms(3) < 0.0 && pure != nullptr
                         ? pure->lateral_loss_share_1d() * node.source_terms(3)
                         : node.source_terms(3);
    volumes.push_stack_value(q * dt * w * node.length, t, 1.0);
  }
}

void VARIABLE_INFILTRATION_ZONE_1D::write_variable_zone_hydrograph_1d(std::string_view file_name) {
  write_exchange_rate_record(volumes, file_name);
}

}  // namespace nolt
