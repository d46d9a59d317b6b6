#pragma once
// The state choice and flux components of the plain borders, worked on the block storage
// through the step plan: the same operations, in the same order, as the plain border's own
// compute_border_flux_by_code and reconstruct_border_by_code, so the results are the same
// to the bit. Only positions the plan marks flat may be given to them: a plain border whose
// sides are the estimations of its two cells' unknowns and whose length is the cell size.

#include <cmath>
#include <cstdint>

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/kernels/step_plan.hpp"

namespace nolt {

// State-choice codes a flat border answers: the flow direction, then the upwind states; 13
// the upwind states by the splitting index the border keeps.
inline bool flat_state_code(int32_t code) {
  switch (code) {
    case 4:
    case 8:
    case 10:
    case 13:
    case 41:
    case 42:
    case 44:
      return true;
    default:
      return false;
  }
}

// Flux codes a flat border answers: the mass flux (5), the flux components (6) or their
// other form without the velocity depth (64), or the mass flux and then either (4, 13; 44).
inline bool flat_flux_code(int32_t code) {
  switch (code) {
    case 4:
    case 5:
    case 6:
    case 13:
    case 44:
    case 64:
      return true;
    default:
      return false;
  }
}

// One flat border's storage: its states' chosen values and coefficients, and the estimations
// of its cells.
struct FLAT_BORDER {
  FLAT_BORDER(const STEP_PLAN& plan, const PLAN_BORDER& e)
      : values(plan.border_state_values(e.slot)),
        coefficients(plan.border_coefficient_run(e.slot)),
        left(plan.unknown(e.first_slot, slot_estimation, 1)),
        right(plan.unknown(e.second_slot, slot_estimation, 1)),
        normal(e.orientation == 1 ? unknown_qx : unknown_qy),
        tangential(e.orientation == 1 ? unknown_qy : unknown_qx) {}
  // The left and right values of unknown k: the cells' estimations, side by side in the
  // estimations' array.
  double l(int32_t k) const { return left[k - 1]; }
  double r(int32_t k) const { return right[k - 1]; }
  double& value(int32_t k) const { return values[k - 1]; }

  double* values;
  double* coefficients;
  const double* left;
  const double* right;
  int32_t normal;
  int32_t tangential;
};

// The splitting index from the left and right normal discharges (the plain border's rule).
inline uint8_t flat_flow_direction(double a, double b) {
  const double product = a * b;
  if (product > 0.0) return a > 0.0 ? 1 : 2;
  if (product == 0.0) return a > 1e-154 ? 1 : (b < -1e-154 ? 2 : 5);
  if (a > 0.0) {
    const double sum = a + b;
    return sum > 0.0 ? 1 : (sum < 0.0 ? 2 : 3);
  }
  return 4;
}

// The upwind states of a flat border by splitting index s and choice method m.
// `c2_left` and `c2_right` are the cells' coefficient 2 (read only by method 5).
inline void flat_upwind_states(const FLAT_BORDER& f, uint8_t s, int32_t m, const double* c2_left,
                               const double* c2_right) {
  constexpr double gravity = pure_water_gravity;
  constexpr int32_t kb = unknown_bed, kd = unknown_depth, kx = unknown_qx, ky = unknown_qy;
  const double qn_l = f.l(f.normal);
  const double qn_r = f.r(f.normal);
  double& c1 = f.coefficients[0];
  auto centred = [&] {
    for (int32_t k : {kd, kx, kb, ky}) f.value(k) = 0.5 * (f.l(k) + f.r(k));
    c1 = f.value(kd);
  };
  if (s == 1 || s == 2) {
    // Depth and bed from downstream, discharges and velocity depth from upstream.
    const double* up = s == 1 ? f.left : f.right;
    const double* down = s == 1 ? f.right : f.left;
    f.value(kd) = down[kd - 1];
    f.value(kb) = down[kb - 1];
    f.value(kx) = up[kx - 1];
    f.value(ky) = up[ky - 1];
    const double h = up[kd - 1];
    c1 = h != 0.0 ? h : 1.0;
    return;
  }
  if (s == 3) {
    centred();
    return;
  }
  if (s != 4 && s != 5) return;
  const double h_l = f.l(kd);
  const double h_r = f.r(kd);
  auto weighted = [&](double a_left, double a_right) {
    const double sum = a_left + a_right;
    if (sum > 1e-10) {
      for (int32_t k : {kd, kx, kb, ky}) f.value(k) = (f.l(k) * a_right + f.r(k) * a_left) / sum;
    } else {
      for (int32_t k : {kd, kx, kb, ky}) f.value(k) = 0.5 * (f.l(k) + f.r(k));
    }
    c1 = f.value(kd);
  };
  if (m == 1) {
    centred();
  } else if (m == 4) {
    const double a_l = (h_l > 1e-10 ? std::fabs(qn_l / h_l) : 0.0) + std::sqrt(gravity * h_l);
    const double a_r = (h_r > 1e-10 ? std::fabs(qn_r / h_r) : 0.0) + std::sqrt(gravity * h_r);
    weighted(a_l, a_r);
  } else if (m == 5) {
    const double b_l = std::fabs(qn_l) + 2.0 * std::sqrt(qn_l * qn_l + *c2_left);
    const double b_r = std::fabs(qn_r) + 2.0 * std::sqrt(qn_r * qn_r + *c2_right);
    weighted(b_l, b_r);
  }
  if (s == 5) {
    if (h_l == 0.0 || h_r == 0.0) f.value(f.normal) = 0.0;
    if (c1 == 0.0) c1 = 1.0;
  }
}

// The flux operations of a flux code on a flat border of the given length.
inline void flat_border_fluxes(const STEP_PLAN& plan, const PLAN_BORDER& e, int32_t code) {
  const double* st = plan.border_state_values(e.slot);
  double* flux = plan.flux_run(e.slot);
  const double l = e.orientation == 1 ? plan.dy : plan.dx;
  const double qn = st[(e.orientation == 1 ? unknown_qx : unknown_qy) - 1];
  if (code != 6 && code != 64) flux[0] = qn * l;
  if (code == 5) return;
  const double qt = st[(e.orientation == 1 ? unknown_qy : unknown_qx) - 1];
  const double h = st[unknown_depth - 1];
  if (code == 44 || code == 64) {
    flux[1] = qn * qn * l;
    flux[2] = qn * qt * l;
    flux[3] = h * l;
    flux[4] = st[unknown_bed - 1] * l;
    return;
  }
  const double hv = plan.border_coefficient_run(e.slot)[0];
  flux[1] = qn * qn / hv * l;
  flux[2] = qn * qt / hv * l;
  flux[3] = h * l;
  flux[4] = h * h * l;
  flux[5] = st[unknown_bed - 1] * l;
}

}  // namespace nolt
