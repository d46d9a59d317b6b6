#pragma once
// The state choice and flux components of the plain borders, worked on the block storage
// through the step plan: the same operations, in the same order, as the plain border's own
// compute_border_flux_by_code and reconstruct_border_by_code, so the results are the same
// to the bit. Only positions the plan marks flat may be given to them: a plain border whose
// sides are the estimations of its two cells' unknowns and whose length is the cell size.
//
// A pass copies the plan's storage runs into a FLAT_BORDER_RUNS once; each border then
// chooses its values into registers, stores them and computes its fluxes from the registers,
// with the flux work of the pass's codes fixed at compile time.

#include <cmath>
#include <cstdint>
#include <new>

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

// Forms of the flux components a flat border writes.
inline constexpr int32_t flat_no_components = 0;
inline constexpr int32_t flat_components = 1;             // by the velocity depth
inline constexpr int32_t flat_components_other_form = 2;  // without it
// Two codes whose components are of different forms, the second not covering the first:
// each code's fluxes in turn from the stored values.
inline constexpr int32_t flat_components_in_turn = 3;

// The flux work of one or two flat flux codes run one after the other: the mass flux or not,
// and the form of the components left in the fluxes.
struct FLAT_FLUX_WORK {
  bool mass = false;
  int32_t components = flat_no_components;
};

inline FLAT_FLUX_WORK flat_flux_work(int32_t code) {
  switch (code) {
    case 4:
    case 13:
      return {true, flat_components};
    case 5:
      return {true, flat_no_components};
    case 6:
      return {false, flat_components};
    case 44:
      return {true, flat_components_other_form};
    case 64:
      return {false, flat_components_other_form};
    default:
      return {};
  }
}

// The work of `first` and then `second` (0 none). The mass flux and components of one form
// are the same values whichever code writes them; the components by the velocity depth cover
// every position of the other form, not the other way round.
inline FLAT_FLUX_WORK flat_flux_work(int32_t first, int32_t second) {
  const FLAT_FLUX_WORK a = flat_flux_work(first);
  const FLAT_FLUX_WORK b = flat_flux_work(second);
  if (a.components == flat_components && b.components == flat_components_other_form)
    return {false, flat_components_in_turn};
  return {a.mass || b.mass, b.components != flat_no_components ? b.components : a.components};
}

// The storage runs the flat border passes work on, copied out of the plan once per pass so
// that no store through them makes the loop read them again. The widths of the unknown,
// border coefficient and flux runs are fixed at compile time where the template gives them
// (the slot arithmetic then folds into the addresses), else read from the plan (0).
template <int32_t Unknowns = 0, int32_t Coefficients = 0, int32_t Fluxes = 0>
struct FLAT_BORDER_RUNS {
  explicit FLAT_BORDER_RUNS(const STEP_PLAN& plan)
      : borders(plan.borders.data()),
        border_kinds(plan.border_kinds.data()),
        border_slots(plan.border_slots.empty() ? nullptr : plan.border_slots.data()),
        first_border_slot(plan.first_border_slot),
        estimations(std::launder(plan.unknown(1, slot_estimation, 1))),
        values(plan.state_values),
        coefficients(plan.border_coefficients),
        fluxes(plan.fluxes),
        splitting(plan.splitting),
        cell_c2(plan.cell_coefficient_width >= 2 ? plan.cell_coefficients + 1 : nullptr),
        unknown_count(Unknowns > 0 ? Unknowns : plan.unknown_count),
        coefficient_width(Coefficients > 0 ? Coefficients : plan.border_coefficient_width),
        flux_width(Fluxes > 0 ? Fluxes : plan.flux_width),
        cell_coefficient_width(plan.cell_coefficient_width),
        length{plan.dy, plan.dx},
        slopes{plan.cell_slopes_x, plan.cell_slopes_y},
        slope_width(plan.slope_width),
        own_states(plan.own_states),
        half_cell{0.5 * plan.dx, 0.5 * plan.dy} {}

  // True when the plan's runs have the widths the template fixes.
  static bool fits(const STEP_PLAN& plan) {
    return (Unknowns == 0 || plan.unknown_count == Unknowns) &&
           (Coefficients == 0 || plan.border_coefficient_width == Coefficients) &&
           (Fluxes == 0 || plan.flux_width == Fluxes);
  }

  PLAN_BORDER border(int32_t p) const {
    const int32_t slot = border_slots ? border_slots[p - 1] : first_border_slot + p - 1;
    return plan_border_of(slot, borders[p - 1], border_kinds[p - 1]);
  }
  // The estimations of the unknowns of the cell at slot s.
  const double* cell(int32_t s) const { return slot_run(estimations, s, unknowns()); }
  double* values_of(int32_t s) const { return slot_run(values, s, unknowns()); }
  double* coefficients_of(int32_t s) const {
    return slot_run(coefficients, s, Coefficients > 0 ? Coefficients : coefficient_width);
  }
  double* fluxes_of(int32_t s) const {
    return slot_run(fluxes, s, Fluxes > 0 ? Fluxes : flux_width);
  }
  int64_t unknowns() const { return Unknowns > 0 ? Unknowns : unknown_count; }
  // The slopes along x (O 1) or y (O 2) of the cell at slot s, and the own states of border
  // slot s (a plan of linear sides).
  template <int8_t O>
  const double* slopes_of(int32_t s) const {
    return slot_run(static_cast<const double*>(slopes[O - 1]), s, slope_width);
  }
  double* own_states_of(int32_t s) const { return slot_run(own_states, s, 2 * unknowns()); }
  // The run of slot s (1 to the capacity) in an array of runs of `width` doubles, written so
  // that the step back to slot 1 folds into the addresses.
  template <class T>
  static T* slot_run(T* runs, int32_t s, int64_t width) {
    return (runs + int64_t{s} * width) - width;
  }

  const PLAN_BORDER_CELLS* borders;
  const uint8_t* border_kinds;
  const int32_t* border_slots;  // null: border p at first_border_slot + p - 1
  int32_t first_border_slot;
  // The cells' estimations, laundered into one value: else the compiler keeps the start of
  // the unknowns and the offset of their estimation level apart and adds both for every cell.
  const double* estimations;
  double* values;
  double* coefficients;
  double* fluxes;
  uint8_t* splitting;
  const double* cell_c2;  // coefficient 2 of the first cell, if the cells have two
  int64_t unknown_count;
  int64_t coefficient_width;
  int64_t flux_width;
  int64_t cell_coefficient_width;
  double length[2];  // a border's length by orientation: dy across x, dx across y
  // With linear sides: the cells' slopes along x and y, the borders' own states, and half the
  // cell size across a border by orientation.
  double* slopes[2];
  int64_t slope_width;
  double* own_states;
  double half_cell[2];
};

// The runs of the pure-water blocks: four unknowns, one border coefficient, six fluxes.
using PURE_WATER_BORDER_RUNS = FLAT_BORDER_RUNS<4, 1, 6>;

// The chosen values of a flat border: its states' border values and the velocity depth
// (coefficient 1).
struct FLAT_CHOICE {
  double bed;
  double depth;
  double qx;
  double qy;
  double velocity_depth;
  // The normal and tangential discharges of a border of orientation o.
  double normal(int8_t o) const { return o == 1 ? qx : qy; }
  double tangential(int8_t o) const { return o == 1 ? qy : qx; }
  double& normal(int8_t o) { return o == 1 ? qx : qy; }
};

inline FLAT_CHOICE stored_choice(const double* values, const double* coefficients) {
  return {values[unknown_bed - 1], values[unknown_depth - 1], values[unknown_qx - 1],
          values[unknown_qy - 1], coefficients[0]};
}

inline void store_choice(const FLAT_CHOICE& c, double* values, double* coefficients) {
  values[unknown_bed - 1] = c.bed;
  values[unknown_depth - 1] = c.depth;
  values[unknown_qx - 1] = c.qx;
  values[unknown_qy - 1] = c.qy;
  coefficients[0] = c.velocity_depth;
}

// The splitting index from the left and right normal discharges (the plain border's rule).
[[gnu::always_inline]] inline uint8_t flat_flow_direction(double a, double b) {
  const double product = a * b;
  if (product > 0.0) [[likely]]
    return a > 0.0 ? 1 : 2;
  if (product < 0.0) {
    if (a > 0.0) {
      // Opposite infinite discharges have no sum: read as a product of 0, the first side's.
      const double sum = a + b;
      return sum < 0.0 ? 2 : (sum == 0.0 ? 3 : 1);
    }
    return 4;
  }
  // A product of 0, or one that is no number.
  return a > 1e-154 ? 1 : (b < -1e-154 ? 2 : 5);
}

// The upwind states of a border whose flow runs from side `up` to side `down`: depth and bed
// from downstream, discharges and velocity depth from upstream.
[[gnu::always_inline]] inline FLAT_CHOICE flat_upwind_choice(const double* up, const double* down) {
  const double h = up[unknown_depth - 1];
  // A dry upstream side would divide the discharges by 0.
  return {down[unknown_bed - 1], down[unknown_depth - 1], up[unknown_qx - 1], up[unknown_qy - 1],
          h != 0.0 ? h : 1.0};
}

// The upwind states of splitting indices other than 1 and 2 (centred, weighted by the sides'
// speeds, stagnant), by choice method m, from the border's values `c` as they stand; the
// values no rule of s and m sets are kept. Method 5 reads the cells' coefficient 2 through
// `cell_c2` (coefficient 2 of slot 1), `width` doubles from one cell to the next. Out of line
// (flat_cells.cpp): every build of the loops calls the one copy.
FLAT_CHOICE flat_mixed_states(FLAT_CHOICE c, const double* left, const double* right, int8_t o,
                              uint8_t s, int32_t m, const double* cell_c2, int64_t width,
                              const PLAN_BORDER& e);

// The fluxes of flux work (Mass, Components) of a border of orientation o and length l from
// its chosen values.
template <bool Mass, int32_t Components>
[[gnu::always_inline]] inline void flat_fluxes(const FLAT_CHOICE& c, int8_t o, double l,
                                               double* flux) {
  const double qn = c.normal(o);
  if constexpr (Mass) flux[0] = qn * l;
  if constexpr (Components == flat_components) {
    const double qt = c.tangential(o);
    const double hv = c.velocity_depth;
    const double h = c.depth;
    // The two quotients by the velocity depth in one instruction: each lane rounded as alone.
    using pair = double __attribute__((vector_size(16)));
    const pair momentum = pair{qn * qn, qn * qt} / pair{hv, hv} * pair{l, l};
    flux[1] = momentum[0];
    flux[2] = momentum[1];
    flux[3] = h * l;
    flux[4] = h * h * l;
    flux[5] = c.bed * l;
  } else if constexpr (Components == flat_components_other_form) {
    const double qt = c.tangential(o);
    flux[1] = qn * qn * l;
    flux[2] = qn * qt * l;
    flux[3] = c.depth * l;
    flux[4] = c.bed * l;
  }
}

// The flux operations of a flux code on a flat border, from its stored values.
template <class Runs>
inline void flat_border_fluxes(const Runs& r, const PLAN_BORDER& e, int32_t code) {
  const FLAT_CHOICE c = stored_choice(r.values_of(e.slot), r.coefficients_of(e.slot));
  const double l = r.length[e.orientation - 1];
  double* flux = r.fluxes_of(e.slot);
  switch (code) {
    case 4:
    case 13:
      flat_fluxes<true, flat_components>(c, e.orientation, l, flux);
      break;
    case 5:
      flat_fluxes<true, flat_no_components>(c, e.orientation, l, flux);
      break;
    case 6:
      flat_fluxes<false, flat_components>(c, e.orientation, l, flux);
      break;
    case 44:
      flat_fluxes<true, flat_components_other_form>(c, e.orientation, l, flux);
      break;
    case 64:
      flat_fluxes<false, flat_components_other_form>(c, e.orientation, l, flux);
      break;
    default:
      break;
  }
}

// The chosen values of a flat border of orientation O between the cells at e.first_slot and
// e.second_slot, with its splitting index in `s` (the flow direction with Classify, else the
// index the border keeps), by choice method m with the slow-flow damping of `slow_strength`
// (none when 0: slow_border_rule of the pass's code and m, and slow_border_strength of the
// step's stage count). Splitting indices other than 1 and 2 start from `stored()`, the
// border's values as they stand.
// The sides are the values `left` and `right`.
template <bool Classify, int8_t O, class Runs, class Stored>
[[gnu::always_inline]] inline FLAT_CHOICE flat_border_choice_from(
    const Runs& r, const PLAN_BORDER& e, const double* left, const double* right, int32_t m,
    double slow_strength, uint8_t& s, Stored&& stored) {
  constexpr int32_t kn = O == 1 ? unknown_qx - 1 : unknown_qy - 1;
  if constexpr (Classify) {
    s = flat_flow_direction(left[kn], right[kn]);
  } else {
    s = r.splitting[e.slot - 1];
  }
  FLAT_CHOICE c;
  if (s == 1) [[likely]] {
    c = flat_upwind_choice(left, right);
  } else if (s == 2) {
    c = flat_upwind_choice(right, left);
  } else {
    c = flat_mixed_states(stored(), left, right, O, s, m, r.cell_c2, r.cell_coefficient_width, e);
  }
  if (slow_strength != 0.0 && s >= 1 && s <= 5) {
    constexpr int32_t kd = unknown_depth - 1;
    c.depth = slow_border_depth(c.depth, left[kd], left[kn], right[kd], right[kn], slow_strength);
  }
  return c;
}

// The same with the estimations of the border's two cells as its sides.
template <bool Classify, int8_t O, class Runs, class Stored>
[[gnu::always_inline]] inline FLAT_CHOICE flat_border_choice(const Runs& r, const PLAN_BORDER& e,
                                                             int32_t m, double slow_strength,
                                                             uint8_t& s, Stored&& stored) {
  return flat_border_choice_from<Classify, O>(r, e, r.cell(e.first_slot), r.cell(e.second_slot),
                                              m, slow_strength, s, stored);
}

// The sides of a flat border of orientation O in a plan of linear sides, as
// reconstruct_border_states (status 1 or 2) with zero_dry_side makes them: the estimation of
// the first cell's unknowns plus its slope across the border times half a cell on the left,
// the second cell's minus its slope on the right; a side whose depth is not above 0 keeps its
// bed alone. Left in `left` and `right`, and with Keep stored as the border's own states (a
// stage after which nothing reads them leaves them).
template <int8_t O, bool Keep = true, class Runs>
[[gnu::always_inline]] inline void flat_linear_sides(const Runs& r, const PLAN_BORDER& e,
                                                     double* left, double* right) {
  constexpr int32_t n = unknown_qy;
  const double* const cl = r.cell(e.first_slot);
  const double* const cr = r.cell(e.second_slot);
  const double* const sl = r.template slopes_of<O>(e.first_slot);
  const double* const sr = r.template slopes_of<O>(e.second_slot);
  const double h = r.half_cell[O - 1];
  for (int32_t k = 0; k < n; ++k) {
    left[k] = cl[k] + sl[k] * h;
    right[k] = cr[k] - sr[k] * h;
  }
  for (double* side : {left, right})
    if (!(side[unknown_depth - 1] > 0.0))
      for (int32_t k = unknown_depth - 1; k < n; ++k) side[k] = 0.0;
  if constexpr (Keep) {
    double* const own = r.own_states_of(e.slot);
    for (int32_t k = 0; k < n; ++k) {
      own[2 * k] = left[k];
      own[2 * k + 1] = right[k];
    }
  }
}

// The state choice of a flat border of orientation O (flat_border_choice), stored, then the
// fluxes of flux work (Mass, Components); with flat_components_in_turn the fluxes of
// `first_code`, then of `second_code`.
// With Linear the sides are those of flat_linear_sides, made first, kept with KeepSides.
template <bool Classify, bool Mass, int32_t Components, int8_t O, bool Linear, bool KeepSides,
          class Runs>
[[gnu::always_inline]] inline void flat_border_states_across(const Runs& r, const PLAN_BORDER& e,
                                                             int32_t m, double slow_strength,
                                                             int32_t first_code,
                                                             int32_t second_code) {
  const int32_t slot = e.slot;
  double* values = r.values_of(slot);
  double* coefficients = r.coefficients_of(slot);
  uint8_t s;
  auto stored = [&] { return stored_choice(values, coefficients); };
  FLAT_CHOICE c;
  if constexpr (Linear) {
    double left[unknown_qy];
    double right[unknown_qy];
    flat_linear_sides<O, KeepSides>(r, e, left, right);
    c = flat_border_choice_from<Classify, O>(r, e, left, right, m, slow_strength, s, stored);
  } else {
    c = flat_border_choice<Classify, O>(r, e, m, slow_strength, s, stored);
  }
  store_choice(c, values, coefficients);
  if constexpr (Components == flat_components_in_turn) {
    flat_border_fluxes(r, e, first_code);
    flat_border_fluxes(r, e, second_code);
  } else {
    flat_fluxes<Mass, Components>(c, O, r.length[O - 1], r.fluxes_of(slot));
  }
  // Last: a byte store may alias every value the border read.
  if constexpr (Classify) r.splitting[slot - 1] = s;
}

// The same for a flat border of either orientation.
template <bool Classify, bool Mass, int32_t Components, bool Linear = false,
          bool KeepSides = true, class Runs>
[[gnu::always_inline]] inline void flat_border_states(const Runs& r, const PLAN_BORDER& e,
                                                      int32_t m, double slow_strength,
                                                      int32_t first_code, int32_t second_code) {
  if (e.orientation == 1)
    flat_border_states_across<Classify, Mass, Components, 1, Linear, KeepSides>(
        r, e, m, slow_strength, first_code, second_code);
  else
    flat_border_states_across<Classify, Mass, Components, 2, Linear, KeepSides>(
        r, e, m, slow_strength, first_code, second_code);
}

// The gradients of the unknowns across a flat border of a plan of linear sides
// (compute_border_derivatives of the plain kind): the second cell's estimation less the
// first's, over the cell size across the border. `inverse` holds by orientation the inverse
// of that size where the quotient by the size is the product by it to the bit (a power of
// two), 0 where it is not: the product then stands for the quotient.
template <class Runs>
[[gnu::always_inline]] inline void flat_border_derivatives(const Runs& r, const PLAN_BORDER& e,
                                                           const double* inverse,
                                                           double* derivatives) {
  const double* const cl = r.cell(e.first_slot);
  const double* const cr = r.cell(e.second_slot);
  const int32_t across = e.orientation == 2 ? 0 : 1;
  const double d = r.length[across];
  const double by = inverse[across];
  double change[unknown_qy];
  for (int32_t k = 0; k < unknown_qy; ++k) change[k] = cr[k] - cl[k];
  if (by != 0.0) {
    for (int32_t k = 0; k < unknown_qy; ++k) derivatives[k] = change[k] * by;
  } else {
    for (int32_t k = 0; k < unknown_qy; ++k) derivatives[k] = change[k] / d;
  }
}

// ---- the walls and free borders of the plan (PLAN_BOUNDARY) ----

// State codes a flat boundary answers: those of a flat border (13 the upwind states by the
// splitting index it keeps); neither class adds work to them.
inline bool flat_boundary_state_code(int32_t code) { return flat_state_code(code); }

// True while the boundary's border has the condition kind and computed side the plan found:
// both may change between two plans without a change of the lists.
inline bool flat_boundary_current(const PLAN_BOUNDARY& w) {
  const auto& b = static_cast<const BORDER_PURE_WATER&>(*w.border);
  return b.type_of_bc == w.type_of_bc && b.inner_node == w.inner_node;
}

// The state choice of a flat boundary, with Classify its flow direction first. A wall takes
// its computed side's values, the normal discharge closed (condition 99) and the velocity
// depth its depth (1 where that is 0); a free border takes its flow direction from the normal
// discharge of its computed side (both sides' sum when both are computed) and its depth and bed
// from downstream, their mean without flow.
template <bool Classify>
[[gnu::always_inline]] inline void flat_boundary_states(const PLAN_BOUNDARY& w) {
  constexpr int32_t kd = unknown_depth - 1;
  constexpr int32_t kb = unknown_bed - 1;
  if (w.kind == boundary_wall) {
    if constexpr (Classify) *w.splitting = no_flow_direction;
    for (int32_t k = 0; k < unknown_qy; ++k) *w.value[k] = *w.left[k];
    double& c1 = *w.velocity_depth;
    if (w.type_of_bc == 99) {
      *w.value[w.normal] = 0.0;
      c1 = *w.value[kd];
    }
    if (c1 == 0.0) c1 = 1.0;
    return;
  }
  if constexpr (Classify) {
    const double ql = *w.left[w.normal];
    const double qr = *w.right[w.normal];
    const double q = w.inner_node == 1 ? ql : (w.inner_node == 2 ? qr : ql + qr);
    *w.splitting = q > 0.0 ? 1 : (q < 0.0 ? 2 : 3);
  }
  const uint8_t s = *w.splitting;
  if (s < 1 || s > 3) return;
  for (const int32_t k : {kd, kb})
    *w.value[k] = s == 1 ? *w.right[k] : (s == 2 ? *w.left[k] : 0.5 * (*w.left[k] + *w.right[k]));
}

inline void flat_boundary_states(const PLAN_BOUNDARY& w, int32_t code) {
  if (code == 13)
    flat_boundary_states<false>(w);
  else
    flat_boundary_states<true>(w);
}

// The fluxes of a flux code on a flat boundary (flat_flux_code), from its chosen values: a
// wall's as a plain border's, a wall of a cut cell's multiple side pressing with the depth of
// the water it stops (cut_wall_depth of its computed side's discharge along the normal of the
// cell's cut wall), a free border's without mass or momentum through it.
inline void flat_boundary_fluxes(const PLAN_BOUNDARY& w, int32_t code) {
  constexpr int32_t kd = unknown_depth - 1;
  constexpr int32_t kb = unknown_bed - 1;
  const bool mass = code == 4 || code == 5 || code == 13 || code == 44;
  const bool components = code == 4 || code == 6 || code == 13;
  const bool other_form = code == 44 || code == 64;
  const double l = *w.length;
  double* const f = w.fluxes;
  if (w.kind == boundary_wall) {
    const double qn = *w.value[w.normal];
    const double qt = *w.value[w.normal == unknown_qx - 1 ? unknown_qy - 1 : unknown_qx - 1];
    if (mass) f[0] = qn * l;
    if (components) {
      const double hv = *w.velocity_depth;
      const double h = *w.value[kd];
      f[1] = qn * qn / hv * l;
      f[2] = qn * qt / hv * l;
      f[3] = h * l;
      // Only a wall of a cut cell's multiple side reads its cell's discharges here.
      const double hp =
          w.cut_wall ? cut_wall_depth(h, w.cut_normal[0] * *w.left[unknown_qx - 1] +
                                             w.cut_normal[1] * *w.left[unknown_qy - 1])
                     : h;
      f[4] = hp * hp * l;
      f[5] = *w.value[kb] * l;
    } else if (other_form) {
      f[1] = qn * qn * l;
      f[2] = qn * qt * l;
      f[3] = *w.value[kd] * l;
      f[4] = *w.value[kb] * l;
    }
    return;
  }
  if (mass) f[0] = 0.0;
  if (components) {
    const double h = *w.value[kd];
    f[1] = f[2] = 0.0;
    f[3] = h * l;
    f[4] = h * h * l;
    f[5] = *w.value[kb] * l;
  } else if (other_form) {
    f[1] = f[2] = 0.0;
    f[3] = *w.value[kd] * l;
    f[4] = *w.value[kb] * l;
  }
}

}  // namespace nolt
