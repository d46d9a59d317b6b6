#include "fv2d/cells/macro_borders.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "core/console/console.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/cell_arithmetic.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

constexpr double g = pure_water_gravity;
// Discharges below this magnitude count as none when the other side has none.
constexpr double no_discharge = 1e-154;

// The record of a macro cell beside its slot: its relation with the value vector.
struct MACRO_CELL_RECORD : STORAGE_SIDE_RECORD {
  MACRO_RELATION_2D relation;
};

}  // namespace

MACRO_BORDER_RECORD::~MACRO_BORDER_RECORD() {
  if (listed_in != nullptr && slots[1].complexe != nullptr)
    listed_in->forget_border_relation(slots[1].complexe.get());
}

MACRO_BORDER_RECORD* macro_record_of(const BORDER_VALUES_2D& border) {
  BLOCK_CONTEXT* block = border.owner();
  if (block == nullptr) return nullptr;
  STORAGE_SIDE_RECORD* record = block->storage.border_side_record(border.storage_slot);
  MACRO_BORDER_RECORD* first = record != nullptr ? record->macro_border_record() : nullptr;
  return first != nullptr ? first->record_of(&border) : nullptr;
}

// ---- helpers of the state choice ------------------------------------------------------------

double BORDER_2D_FV_MACRO::macro_weight() const { return fv_block().macro_coefficient; }

bool BORDER_2D_FV_MACRO::on_cell_high_side() const {
  const NODE_2D_PURE_WATER& cell = first_cell();
  return cell.right_border() == this || cell.up_border() == this;
}

void BORDER_2D_FV_MACRO::evaluate_side(MACRO_BORDER_RECORD& m, int32_t k, bool right_side, double x,
                                       bool quadratic, int32_t abscissa) {
  MACRO_RELATION_SLOT& slot = m.slot(k);
  const TABULAR_VALUES* r = right_side ? slot.right : slot.left;
  if (r == nullptr) return;
  std::vector<double>& values = right_side ? slot.right_values : slot.left_values;
  // Each column is interpolated on its own: the columns beyond the second, which no state
  // reads, are left as they are.
  const std::span<double> out(values.data(), std::min<size_t>(values.size(), 2));
  if (quadratic)
    read_tabular_values_quadratic(*r, x, out);
  else
    read_tabular_values_linear(*r, x, out, abscissa);
}

void BORDER_2D_FV_MACRO::take_side_states(MACRO_BORDER_RECORD& m, bool right_side, int32_t last,
                                          int32_t first) {
  for (int32_t k = first; k <= last; ++k)
    m.state(k).value = right_side ? m.state(k).right_value() : m.state(k).left_value();
}

void BORDER_2D_FV_MACRO::set_side_weights(double w_left, double w_right) {
  BORDER_STATE bed = state(unknown_bed);
  if (bed.left) *bed.left = w_left;
  if (bed.right) *bed.right = w_right;
}

void BORDER_2D_FV_MACRO::use_side_relation(MACRO_BORDER_RECORD& m, bool right_side) {
  MACRO_RELATION_SLOT& slot = m.slot(2);
  slot.in_use = right_side ? slot.right : slot.left;
}

void BORDER_2D_FV_MACRO::use_complex_relation(MACRO_BORDER_RECORD& m) {
  // The slot's own complex relation, pointed at its two relations again: nothing is made here.
  MACRO_RELATION_SLOT& slot = m.slot(2);
  if (slot.complexe == nullptr) return;
  slot.complexe->first_relation = slot.left;
  slot.complexe->second_relation = slot.right;
  slot.in_use = slot.complexe.get();
}

double BORDER_2D_FV_MACRO::relation_in_use_value(const MACRO_BORDER_RECORD& m, double x) {
  const MACRO_RELATION_SLOT& slot = m.slots[1];
  if (slot.in_use == nullptr) return 0.0;
  if (slot.in_use == slot.complexe.get()) return slot.complexe->read_mean_value_quadratic(x, 2);
  return read_tabular_value_quadratic(*slot.in_use, x, 2);
}

namespace {

// The lowest level of a relation; of a complex relation, the lower of its two sources'.
double lowest_level(const MACRO_RELATION_SLOT& slot) {
  if (slot.in_use == nullptr) return 0.0;
  if (slot.in_use == slot.complexe.get()) {
    const TABULAR_VALUES_COMPLEXE& c = *slot.complexe;
    if (c.first_relation == nullptr || c.second_relation == nullptr) return 0.0;
    return std::min(c.first_relation->min_abscissa, c.second_relation->min_abscissa);
  }
  return slot.in_use->min_abscissa;
}

}  // namespace

bool is_macro_cell_partly_dry(const NODE_2D_PURE_WATER& cell) {
  const MACRO_RELATION_2D* relation = cell.side_values().macro_relation;
  const BoxedArray1<double*>& macro = cell.side_values().macro_values;
  return relation != nullptr && macro.size() >= 1 && macro(1) != nullptr &&
         *macro(1) < relation->wholly_wet_level;
}

double BORDER_2D_FV_MACRO::cell_level(const NODE_2D_PURE_WATER& cell) const {
  return cell.coefficients()(orientation == 1 ? 2 : 3);
}

// ---- choice_macro ---------------------------------------------------------------------------

void BORDER_2D_FV_MACRO::compute_border_upwind_states(int32_t) { choice_macro(); }

void BORDER_2D_FV_MACRO::choice_macro() {
  MACRO_BORDER_RECORD& m = macro();
  BORDER_STATE h = state(unknown_depth);
  BORDER_STATE qn = *normal_state();
  BORDER_STATE qt = *tangential_state();
  const double t = macro_weight();
  const double q_left = *qn.left;
  const double q_right = *qn.right;
  const auto mb = [&](int32_t k) -> double& { return m.state(k).value; };

  // Flow towards the left: the conveyance from the right side, the rest from the left.
  const auto towards_left = [&] {
    h.value = *h.left;
    qn.value = *qn.right;
    qt.value = *qt.right;
    evaluate_side(m, 1, false, *h.left);
    evaluate_side(m, 2, false, *h.left, true);
    evaluate_side(m, 1, true, *h.right);
    take_side_states(m, false, 4);
    mb(5) = m.state(5).right_value();
    use_side_relation(m, false);
    set_side_weights(1.0 - t, t);
  };
  const auto towards_right = [&] {
    h.value = *h.right;
    qn.value = *qn.left;
    qt.value = *qt.left;
    evaluate_side(m, 1, true, *h.right);
    evaluate_side(m, 2, true, *h.right, true);
    evaluate_side(m, 1, false, *h.left);
    take_side_states(m, true, 4);
    mb(5) = m.state(5).left_value();
    use_side_relation(m, true);
    set_side_weights(t, 1.0 - t);
  };
  // The general stagnant form: both sides at the mean level, discharges averaged by section.
  const auto general_stagnant = [&] {
    h.value = (*h.left + *h.right) / 2.0;
    evaluate_side(m, 1, false, *h.left);
    evaluate_side(m, 1, true, *h.right);
    qn.value = (*qn.left * m.state(2).left_value() + *qn.right * m.state(2).right_value()) / 2.0;
    qt.value = (*qt.left * m.state(2).left_value() + *qt.right * m.state(2).right_value()) / 2.0;
    for (const bool right_side : {false, true}) {
      evaluate_side(m, 1, right_side, h.value);
      evaluate_side(m, 2, right_side, h.value, true);
    }
    for (int32_t k = 1; k <= macro_state_count; ++k)
      mb(k) = (m.state(k).left_value() + m.state(k).right_value()) / 2.0;
    use_complex_relation(m);
    set_side_weights(0.5, 0.5);
    const double section = mb(2);
    qn.value = section > 0.0 ? qn.value / section : 0.0;
    qt.value = section > 0.0 ? qt.value / section : 0.0;
    // The mean discharge over the mean section is a velocity between the two cells' where the
    // sections rise linearly with the level; where the mean level falls below a strip's lowest
    // bed, the mean section is far smaller than the one the discharge came from, and the
    // velocity rose past both (a jump of 0.1 m over a sill: 156 m/s, its momentum flux turning
    // the cell beside it from -0.45 to 5 m/s in one step). It is kept between them.
    const auto between = [](double v, double a, double b) {
      return std::clamp(v, std::min(a, b), std::max(a, b));
    };
    qn.value = between(double(qn.value), *qn.left, *qn.right);
    qt.value = between(double(qt.value), *qt.left, *qt.right);
  };
  // One side dry: the wet side's relations halfway between its level and the strip's lowest
  // level, half its velocities, no normal velocity.
  const auto one_side_wet = [&](bool right_side) {
    const double level = right_side ? *h.right : *h.left;
    const MACRO_RELATION_SLOT& s1 = m.slot(1);
    const TABULAR_VALUES* r = right_side ? s1.right : s1.left;
    h.value = (level + (r != nullptr ? r->min_abscissa : level)) / 2.0;
    qn.value = (right_side ? *qn.right : *qn.left) / 2.0;
    qt.value = (right_side ? *qt.right : *qt.left) / 2.0;
    evaluate_side(m, 1, right_side, h.value);
    evaluate_side(m, 2, right_side, h.value, true);
    take_side_states(m, right_side, macro_state_count);
    h.value = (*h.left + *h.right) / 2.0;
    use_complex_relation(m);
    set_side_weights(0.5, 0.5);
    qn.value = 0.0;
  };
  const auto stagnant = [&] {
    const double d_left = first_cell().values().estimation(unknown_depth);
    const double d_right = second_cell().values().estimation(unknown_depth);
    if (d_left == 0.0 && d_right == 0.0) {
      mb(1) = std::min(*h.left, *h.right);
      mb(2) = mb(4) = mb(5) = 0.0;
      mb(3) = h.value;
      qn.value = 0.0;
      qt.value = 0.0;
      h.value = (*h.left + *h.right) / 2.0;
      use_complex_relation(m);
      set_side_weights(0.5, 0.5);
    } else if (d_left == 0.0) {
      one_side_wet(true);
    } else if (d_right == 0.0) {
      one_side_wet(false);
    } else {
      general_stagnant();
    }
  };

  const double product = q_left * q_right;
  m.flows_leave_both_sides = false;
  if (product > 0.0) {
    q_left < 0.0 ? towards_left() : towards_right();
  } else if (product == 0.0) {
    if (q_left > no_discharge)
      towards_right();
    else if (q_right < -no_discharge)
      towards_left();
    else
      stagnant();
  } else if (q_left > 0.0) {
    // Flows meeting at the border: the larger discharge decides.
    const double balance = q_left * m.state(2).left_value() + q_right * m.state(2).right_value();
    if (balance > 0.0)
      towards_right();
    else if (balance < 0.0)
      towards_left();
    else
      general_stagnant();
  } else {
    // Flow leaving on both sides: the water of each cell moves away from the border, which
    // carries no velocity until the flows turn; only the damping of its level jump moves water
    // across it. The mean of the discharges by section has the sign of the larger one, and its
    // mass flux drew water out of the other cell against that cell's own velocity, with the
    // momentum of the velocity that drew it, so that the water left behind gained the
    // difference and grew in speed as its volume shrank (a dam break over hills: a cell at a
    // wall, wet over 60 % or 1 cm above its strip's lowest bed, 1.5 to 5 m/s into the wall
    // within 11 steps, the front's celerity 2 m/s).
    general_stagnant();
    qn.value = 0.0;
    m.flows_leave_both_sides = true;
  }
  // What the choice wrote is seen by the other threads before the fluxes read it.
#pragma omp flush
}

void BORDER_2D_FV_MACRO::start_outflow_scale() {
  if (MACRO_BORDER_RECORD* m = macro_record_of(*this)) m->outflow_scale = 1.0;
}

double BORDER_2D_FV_MACRO::scale_outflow(double ratio) {
  MACRO_BORDER_RECORD* m = macro_record_of(*this);
  if (m == nullptr) return ratio;
  m->outflow_scale *= ratio;
  return m->outflow_scale;
}

void BORDER_2D_FV_MACRO::compute_border_mass_flux() {
  start_outflow_scale();
  compute_macro_border_mass_flux();
  damp_level_jump();
}

void BORDER_2D_FV_MACRO::compute_macro_border_mass_flux() {
  flux_values()(1) = normal_state()->value * macro().state(5).value;
}

bool BORDER_2D_FV_MACRO::limit_macro_border_mass_outflow(double ratio, double outgoing) {
  if (!(flux_values()(1) * outgoing > 0.0)) return false;
  normal_state()->value *= ratio;
  compute_limited_mass_flux(scale_outflow(ratio));
  return true;
}

void BORDER_2D_FV_MACRO::compute_limited_mass_flux(double ratio) {
  compute_macro_border_mass_flux();
  damp_level_jump(ratio);
}

void BORDER_2D_FV_MACRO::damp_level_jump(double scale) {
  // No form of the state choice puts the difference of level across the border into its mass
  // flux: the stagnant forms average both sides, the upstream forms take the velocity and the
  // section of one side and the level of the other. Alone, the borders carry a level jump as an
  // undamped wave, which the explicit step grows at every step (with one stage by
  // sqrt(1 + 2 nu^2) where all borders are stagnant, more where they take the upstream forms).
  // The flux gets the jump term of a Rusanov flux, -a c L (zR - zL), with c = sqrt(g s / L) the
  // celerity over the border's section s and, instead of Rusanov's a = 1/2, the border's
  // Courant number a = nu = c dt / dn: the least coefficient for which, with one stage, jumps
  // of every wavelength decay at Courant numbers up to 1/2 whichever forms the four borders of
  // a cell take (0.9 nu already lets the shortest grow). The term is then -g dt s (zR - zL) / dn,
  // the change of the normal velocity over the step under the level gradient, carried by the
  // section. A lake at rest has no jump and gets nothing; the levels count from the higher of
  // the two strips' lowest levels, so that water standing below that sill moves nothing.
  MACRO_BORDER_RECORD& m = macro();
  const double section = m.state(5).value;
  if (!(section > 0.0)) return;
  const BORDER_STATE h = state(unknown_depth);
  if (h.left == nullptr || h.right == nullptr) return;
  const double sill = std::max(m.state(3).left_value(), m.state(3).right_value());
  const double jump = std::max(*h.right, sill) - std::max(*h.left, sill);
  if (jump == 0.0) return;
  const BLOCK_CONTEXT& block = fv_block();
  const double spacing = orientation == 2 ? block.dy : block.dx;
  if (!(spacing > 0.0)) return;
  const NODE_2D_PURE_WATER& left = first_cell();
  const NODE_2D_PURE_WATER& right = second_cell();
  const bool left_partly_dry = is_macro_cell_partly_dry(left);
  const bool right_partly_dry = is_macro_cell_partly_dry(right);
  if (!left_partly_dry && !right_partly_dry) {
    flux_values()(1) -= scale * (g * block.time_step * section * jump / spacing);
    return;
  }
  // The coefficient takes, for each cell, the inverse of the length of its water across the
  // border: the spacing in a wholly wet cell, whose volume is its strip's section times the
  // spacing; in a cell partly dry its volume over its strip's section s_i when that is shorter.
  // The explicit step grows a jump through the cell's velocity by g dt^2 s_i^2 / V_i a step,
  // which the term, -g dt s (zR - zL) (1/l_L + 1/l_R) / 2, takes back: over the spacing alone
  // it let a cell wet along its border over a tenth of its width (V_i / s_i a tenth of the
  // spacing) grow the round-off of a lake at rest by 5 % a step.
  const auto inverse_length = [&](const NODE_2D_PURE_WATER& cell, bool partly_dry,
                                  bool first_side) {
    if (!partly_dry) return 1.0 / spacing;
    // The volume of the relation's evaluation that gave the level, as the jump's levels: an
    // outflow cut later in the stage recomputes the term after the volumes have moved on.
    const BoxedArray1<double*>& macro = cell.side_values().macro_values;
    const double volume = macro.size() >= 2 && macro(2) != nullptr ? *macro(2) : 0.0;
    const TABULAR_VALUES* strip = first_side ? m.slot(1).left : m.slot(1).right;
    const double level = first_side ? *h.left : *h.right;
    std::array<double, 2> row{};
    if (strip == nullptr || !(volume > 0.0) || !read_tabular_values_linear(*strip, level, row))
      return 1.0 / spacing;
    return std::max(1.0 / spacing, std::max(row[1], 0.0) / volume);
  };
  const double inverse = 0.5 * (inverse_length(left, left_partly_dry, true) +
                                inverse_length(right, right_partly_dry, false));
  flux_values()(1) -= scale * (g * block.time_step * section * jump * inverse);
}

void BORDER_2D_FV_MACRO::advective_flux_components(const MACRO_BORDER_RECORD& m) const {
  const double un = normal_state()->value;
  const double section = m.states[4].value;
  const VALUE_RUN f = flux_values();
  f(2) = un * un * section;
  f(3) = un * tangential_state()->value * section;
}

void BORDER_2D_FV_MACRO::compute_border_flux_components() {
  compute_macro_border_flux_components();
}

void BORDER_2D_FV_MACRO::compute_macro_border_flux_components() {
  const MACRO_BORDER_RECORD& m = macro();
  advective_flux_components(m);
  const VALUE_RUN f = flux_values();
  const double mass = f(1);
  if (m.flows_leave_both_sides && mass != 0.0 &&
      is_macro_cell_partly_dry(mass > 0.0 ? first_cell() : second_cell())) {
    // The water that the damping moves across the border out of a cell partly dry leaves with
    // that cell's velocity. Carried without it, the momentum stayed behind in the cell, whose
    // velocity then grew as its volume shrank: a puddle wet over 1 % of its cell, held by its
    // strips on two sides and drained through the other two, ran on from 4.4 to 5.3 m/s. Out
    // of a wholly wet cell the water carries nothing, as before: there the damping moves a
    // small part of the cell's volume, and lakes at rest keep their round-off.
    const BORDER_STATE qn = *normal_state();
    const BORDER_STATE qt = *tangential_state();
    const bool from_left = mass > 0.0;
    f(2) += mass * (from_left ? *qn.left : *qn.right);
    f(3) += mass * (from_left ? *qt.left : *qt.right);
  }
  pressure_flux_components(m);
}

void BORDER_2D_FV_MACRO::pressure_flux_components(const MACRO_BORDER_RECORD& m) const {
  const VALUE_RUN f = flux_values();
  f(4) = m.states[3].value;
  f(5) = relation_in_use_value(m, cell_level(first_cell()));
  f(6) = relation_in_use_value(m, cell_level(second_cell()));
}

void BORDER_2D_FV_MACRO::wall_pressure_flux_components(const MACRO_BORDER_RECORD& m) const {
  const MACRO_RELATION_SLOT& slot = m.slots[1];
  const double lowest = lowest_level(slot);
  const double level = cell_level(first_cell());
  const VALUE_RUN f = flux_values();
  f(4) = state(unknown_depth).value > lowest ? m.states[3].value : 0.0;
  f(5) = level > lowest ? relation_in_use_value(m, level) : 0.0;
  f(6) = f(5);
}

// ---- the boundary variants ------------------------------------------------------------------

void BORDER_IMPERVIOUS_INNER_BC_MACRO::compute_border_upwind_states(int32_t) {
  choice_macro_impervious();
}

void BORDER_IMPERVIOUS_INNER_BC_MACRO::choice_macro_impervious() {
  MACRO_BORDER_RECORD& m = macro();
  for (int32_t k = 1; k <= unknown_count(); ++k) state(k).value = *state(k).left;
  const double level = *state(unknown_depth).left;
  const bool left_side = on_cell_high_side();
  evaluate_side(m, 1, !left_side, level);
  evaluate_side(m, 2, !left_side, level, true);
  take_side_states(m, !left_side, 4);
  use_side_relation(m, !left_side);
  const double t = macro_weight();
  set_side_weights(1.0 - t, 1.0 - t);
  normal_state()->value = 0.0;
  m.state(5).value = 1.0;
}

void BORDER_IMPERVIOUS_INNER_BC_MACRO::compute_border_mass_flux() {
  compute_macro_border_mass_flux();
}

void BORDER_IMPERVIOUS_INNER_BC_MACRO::compute_border_flux_components() {
  compute_impervious_macro_border_flux_components();
}

void BORDER_IMPERVIOUS_INNER_BC_MACRO::compute_impervious_macro_border_flux_components() {
  flux_values()(2) = 0.0;
  flux_values()(3) = 0.0;
  wall_pressure_flux_components(macro());
}

void BORDER_OUTER_BC_MACRO::compute_border_upwind_states(int32_t) { choice_macro_outer_bc(); }

bool BORDER_OUTER_BC_MACRO::is_outflow() const {
  const double un = normal_state()->value;
  return on_cell_high_side() ? un > 0.0 : un < 0.0;
}

void BORDER_OUTER_BC_MACRO::close_border() {
  normal_state()->value = 0.0;
  macro().state(5).value = 10.0;
}

void BORDER_OUTER_BC_MACRO::choice_macro_outer_bc() {
  MACRO_BORDER_RECORD& m = macro();
  for (int32_t k = 1; k <= unknown_count(); ++k) state(k).value = *state(k).left;
  const double level = *state(unknown_depth).left;
  evaluate_side(m, 1, false, level);
  evaluate_side(m, 2, false, level, true);
  take_side_states(m, false, 4);
  m.state(5).value = m.slot(1).left_values[1];
  use_side_relation(m, false);
  const double t = macro_weight();
  set_side_weights(1.0 - t, 1.0 - t);
  const VALUE_RUN bc = bc_values();
  switch (type_of_bc) {
    case 99:
      close_border();
      break;
    case 4:
      // An imposed Froude number: the level whose column-3 value is v^2 / g.
      if (is_outflow()) {
        const double v = normal_state()->value / bc(1);
        evaluate_side(m, 1, false, v * v / g, false, 3);
        evaluate_side(m, 2, false, m.state(1).left_value(), true);
        state(unknown_depth).value = m.slot(1).left_values[0];
        take_side_states(m, false, 4);
      } else {
        close_border();
      }
      break;
    case 1:
      write_list()
          << ("Pas prévu d impose une hauteur d eau dans un code macromaille car on travaille en "
              "altitude de surface libre");
      break;
    case 2:
    case 127:
      evaluate_side(m, 1, false, bc(1));
      evaluate_side(m, 2, false, m.state(1).left_value(), true);
      state(unknown_depth).value = bc(1);
      take_side_states(m, false, 4);
      if (!is_outflow()) close_border();
      break;
    case 3: {
      const double section = m.state(5).value;
      const double length = border_length();
      normal_state()->value = section > 0.0 ? bc(2) * length / section : 0.0;
      tangential_state()->value = section > 0.0 ? bc(3) * length / section : 0.0;
      break;
    }
    default:
      break;
  }
}

void BORDER_OUTER_BC_MACRO::compute_border_mass_flux() {
  start_outflow_scale();
  compute_outer_macro_border_mass_flux();
}

void BORDER_OUTER_BC_MACRO::compute_outer_macro_border_mass_flux() {
  flux_values()(1) = type_of_bc == 3 ? bc_values()(2) * border_length()
                                     : normal_state()->value * macro().state(5).value;
}

void BORDER_OUTER_BC_MACRO::compute_limited_mass_flux(double ratio) {
  compute_outer_macro_border_mass_flux();
  if (type_of_bc == 3) flux_values()(1) *= ratio;
}

void BORDER_OUTER_BC_MACRO::compute_border_flux_components() {
  compute_outer_macro_border_flux_components();
}

void BORDER_OUTER_BC_MACRO::compute_outer_macro_border_flux_components() {
  const MACRO_BORDER_RECORD& m = macro();
  advective_flux_components(m);
  if (type_of_bc == 99)
    wall_pressure_flux_components(m);
  else
    pressure_flux_components(m);
}

void BORDER_FREE_BC_MACRO::compute_border_upwind_states(int32_t) { choice_macro_free_bc(); }

void BORDER_FREE_BC_MACRO::choice_macro_free_bc() {
  MACRO_BORDER_RECORD& m = macro();
  BORDER_STATE h = state(unknown_depth);
  BORDER_STATE bed = state(unknown_bed);
  BORDER_STATE qn = *normal_state();
  const double t = macro_weight();
  double direction = 0.0;
  switch (inner_node) {
    case 1:
      direction = *qn.left;
      break;
    case 2:
      direction = *qn.right;
      break;
    default:
      direction = *qn.left * m.state(2).left_value() + *qn.right * m.state(2).right_value();
      break;
  }
  // The relations of one side at a level, its states 1 to 4 taken.
  const auto side_at = [&](bool right_side, double level) {
    evaluate_side(m, 1, right_side, level);
    evaluate_side(m, 2, right_side, level, true);
    take_side_states(m, right_side, 4);
  };
  // Halfway between a side's level and its strip's lowest level.
  const auto half_way = [&](bool right_side) {
    const double level = right_side ? *h.right : *h.left;
    const TABULAR_VALUES* r = right_side ? m.slot(1).right : m.slot(1).left;
    h.value = (level + (r != nullptr ? r->min_abscissa : level)) / 2.0;
    side_at(right_side, h.value);
    h.value = (*h.left + *h.right) / 2.0;
  };
  if (direction > 0.0) {
    h.value = *h.right;
    bed.value = *bed.right;
    side_at(true, *h.right);
    use_side_relation(m, true);
    set_side_weights(t, 1.0 - t);
    return;
  }
  if (direction < 0.0) {
    h.value = *h.left;
    bed.value = *bed.left;
    side_at(false, *h.left);
    use_side_relation(m, false);
    set_side_weights(1.0 - t, t);
    return;
  }
  if (inner_node == 1 || inner_node == 2) {
    half_way(inner_node == 2);
  } else {
    const double d_left = first_cell().values().estimation(unknown_depth);
    const double d_right = second_cell().values().estimation(unknown_depth);
    if (d_left == 0.0 && d_right == 0.0) {
      m.state(1).value = std::min(*h.left, *h.right);
      m.state(2).value = m.state(4).value = 0.0;
      m.state(3).value = h.value;
      h.value = (*h.left + *h.right) / 2.0;
    } else if (d_left == 0.0 || d_right == 0.0) {
      half_way(d_left == 0.0);
    } else {
      h.value = (*h.left + *h.right) / 2.0;
      for (const bool right_side : {false, true}) {
        evaluate_side(m, 1, right_side, h.value);
        evaluate_side(m, 2, right_side, h.value, true);
      }
      for (int32_t k = 1; k <= 4; ++k)
        m.state(k).value = (m.state(k).left_value() + m.state(k).right_value()) / 2.0;
    }
  }
  use_complex_relation(m);
  set_side_weights(0.5, 0.5);
}

void BORDER_FREE_BC_MACRO::compute_border_mass_flux() { zero_free_macro_border_mass_flux(); }

void BORDER_FREE_BC_MACRO::zero_free_macro_border_mass_flux() { flux_values()(1) = 0.0; }

void BORDER_FREE_BC_MACRO::compute_border_flux_components() {
  compute_free_macro_border_flux_components();
}

void BORDER_FREE_BC_MACRO::compute_free_macro_border_flux_components() {
  const VALUE_RUN f = flux_values();
  f(2) = 0.0;
  f(3) = 0.0;
  pressure_flux_components(macro());
}

bool is_neighbour_bed_submerged_macro(const BORDER_2D_FV_MACRO& border,
                                      const NODE_2D_PURE_WATER& w) {
  // The strips of the record's first slot: those of the border it stands for when it stands
  // for one.
  const MACRO_BORDER_RECORD* m = macro_record_of(border);
  if (m == nullptr) return false;
  const TABULAR_VALUES* left = m->slots[0].left;
  const TABULAR_VALUES* right = m->slots[0].right;
  const BoxedArray1<double*>& level = w.side_values().macro_values;
  if (left == nullptr || right == nullptr || level.size() < 1 || level(1) == nullptr) return false;
  return std::max(left->min_abscissa, right->min_abscissa) < *level(1) - 1e-10;
}

// ---- linking --------------------------------------------------------------------------------

namespace {

// Value 1 of a cell's relation: where its first macro value points.
double* cell_level_place(const NODE_2D_FV* node) {
  if (node == nullptr) return nullptr;
  const auto& cell = static_cast<const NODE_2D_PURE_WATER&>(*node);
  const BoxedArray1<double*>& v = cell.side_values().macro_values;
  return v.size() >= 1 ? v(1) : nullptr;
}

}  // namespace

void link_macro_border_to_node_values(BORDER_2D_FV_MACRO& border) {
  BLOCK_CONTEXT* block = border.owner();
  if (block != nullptr && border.storage_slot >= 1 &&
      border.storage_slot <= block->storage.border_capacity()) {
    MACRO_BORDER_RECORD* m = macro_record_of(border);
    auto* head =
        dynamic_cast<MACRO_BORDER_RECORD*>(block->storage.border_side_record(border.storage_slot));
    if (m == nullptr && head != nullptr && (border.placement & BORDER_MADE_AT_SLOT) == 0) {
      // A border standing for the slot's border takes over the record of the last one of its
      // code there: the records of a slot stay as many as the codes that stood for it.
      for (MACRO_BORDER_RECORD* r = head->next.get(); r != nullptr && m == nullptr;
           r = r->next.get())
        if (r->owner_type_code == border.type_code) m = r;
      if (m != nullptr) m->owner = &border;
    }
    if (m == nullptr) {
      // The first record of the slot, or the next in its chain.
      auto* first = dynamic_cast<MACRO_BORDER_RECORD*>(
          block->storage.border_side_record(border.storage_slot));
      auto made = std::make_unique<MACRO_BORDER_RECORD>();
      made->owner = &border;
      made->owner_type_code = border.type_code;
      // A border made anew at the slot replaces the records of the one it replaces.
      if (first == nullptr || (border.placement & BORDER_MADE_AT_SLOT) != 0) {
        m = static_cast<MACRO_BORDER_RECORD*>(
            &block->storage.set_border_side_record(border.storage_slot, std::move(made)));
      } else {
        while (first->next != nullptr) first = first->next.get();
        first->next = std::move(made);
        m = first->next.get();
      }
    }
    // The slots over the border's relations (1 the sections, 2 the pressure integrals): those
    // of the border it stands for when it stands for one.
    const BORDER_PURE_WATER* replaced =
        dynamic_cast<const BORDER_PURE_WATER*>(border.side_links().replaced_border);
    const BORDER_FV_ARRAYS& arrays = replaced != nullptr ? replaced->arrays() : border.arrays();
    for (int32_t k = 1; k <= macro_slot_count; ++k) {
      MACRO_RELATION_SLOT& slot = m->slot(k);
      const bool held = arrays.relations.size() >= k;
      slot.left = held ? arrays.relations(k).first.get() : nullptr;
      slot.right = held ? arrays.relations(k).second.get() : nullptr;
      slot.in_use = slot.left;
      const auto columns = [](const TABULAR_VALUES* r) {
        return r != nullptr ? std::max(r->column_count, 0) : 0;
      };
      // At least the two values the states read.
      slot.left_values.assign(static_cast<size_t>(std::max(columns(slot.left), 2)), 0.0);
      slot.right_values.assign(static_cast<size_t>(std::max(columns(slot.right), 2)), 0.0);
    }
    MACRO_RELATION_SLOT& s1 = m->slot(1);
    MACRO_RELATION_SLOT& s2 = m->slot(2);
    m->state(1) = {&s1.left_values[0], &s1.right_values[0], 0.0};
    m->state(2) = {&s1.left_values[1], &s1.right_values[1], 0.0};
    m->state(3) = {s1.left ? &s1.left->min_abscissa : nullptr,
                   s1.right ? &s1.right->min_abscissa : nullptr, 0.0};
    m->state(4) = {&s2.left_values[1], &s2.right_values[1], 0.0};
    m->state(5) = {&s1.left_values[1], &s1.right_values[1], 0.0};
    block->complex_relations.add_tabular_relation_to_list(border, 2);
    s2.in_use = s2.left;
    // The depth state reads the water level of each cell.
    if (border.unknown_count() >= unknown_depth) {
      m->depth_sides = {cell_level_place(border.first_node()),
                        cell_level_place(border.second_node())};
      border.link_state_side(unknown_depth, 0, STATE_SIDE_LINKED);
      border.link_state_side(unknown_depth, 1, STATE_SIDE_LINKED);
    }
  }
  switch (border.status) {
    case 5:
    case 7:
    case 51:
    case 71:
      for (BORDER_PURE_WATER* inner : border.side_links().auxiliary_borders)
        if (inner != nullptr) update_controlled_border_values(*inner);
      break;
    default:
      break;
  }
}

void make_macro_relation_record(NODE_2D_PURE_WATER& node) {
  if (node.side_values().macro_relation != nullptr || node.arrays().relation == nullptr) return;
  BLOCK_CONTEXT* block = node.block;
  if (block == nullptr || node.storage_slot < 1 ||
      node.storage_slot > block->storage.node_capacity())
    return;
  auto& record = static_cast<MACRO_CELL_RECORD&>(block->storage.set_cell_side_record(
      node.storage_slot, std::make_unique<MACRO_CELL_RECORD>()));
  record.relation.relation = node.arrays().relation.get();
  node.own_side_values().macro_relation = &record.relation;
}

namespace {

// The level from which a cell's relation (levels in column 1, volumes in column 2) stores the
// cell's whole area per metre of level: the abscissa of the lowest row from which every
// segment above rises so (to 1e-6, the fine bed being tabulated in single precision).
double wholly_wet_level(const TABULAR_VALUES& r, double area) {
  if (r.row_count < 1 || r.column_count < 2) return std::numeric_limits<double>::lowest();
  int32_t k = r.row_count;
  for (; k > 1; --k) {
    const double dz = r.values(k, 1) - r.values(k - 1, 1);
    const double dv = r.values(k, 2) - r.values(k - 1, 2);
    if (!(dz > 0.0) || std::fabs(dv - area * dz) > 1e-6 * area * dz) break;
  }
  return r.values(k, 1);
}

}  // namespace

void link_macro_node_to_parent(NODE_2D_PURE_WATER& node) {
  MACRO_RELATION_2D* m = node.side_values().macro_relation;
  if (m == nullptr || m->relation == nullptr) return;
  TABULAR_VALUES& r = *m->relation;
  if (node.block != nullptr)
    m->wholly_wet_level = wholly_wet_level(r, node.block->dx * node.block->dy);
  // The relation's interpolated values, one per column, at least the three the cell reads.
  if (r.row.size() < 3 || r.row.size() < r.column_count)
    r.row.allocate(std::max(r.column_count, 3));
  BoxedArray1<double*>& v = node.own_side_values().macro_values;
  if (v.size() != 3) v.allocate(3);
  for (int32_t k = 1; k <= 3; ++k) v(k) = &r.row(k);
}

void NODE_2D_FV_MACRO::skip_node_hook() { link_macro_node_to_parent(*this); }

// ---- the macro cell's momentum balance ------------------------------------------------------

void NODE_2D_FV_MACRO::compute_momentum_residual_macro() {
  const BORDER_VALUES_2D& l = border_values(*left_border());
  const BORDER_VALUES_2D& r = border_values(*right_border());
  const BORDER_VALUES_2D& d = border_values(*down_border());
  const BORDER_VALUES_2D& u = border_values(*up_border());
  // The border section of the macro states (0 for a border without them).
  const auto section = [](const BORDER_VALUES_2D& b) {
    const MACRO_BORDER_RECORD* m = macro_record_of(b);
    return m != nullptr ? m->states[1].value : 0.0;
  };
  const auto f = [](const BORDER_VALUES_2D& b, int32_t k) { return b.flux_values()(k); };
  source()(2) *= 0.5 * (section(l) + section(r)) / block->dx;
  source()(3) *= 0.5 * (section(d) + section(u)) / block->dy;
  // The pressure terms: along each direction the pressure each border adds between its level
  // and the cell's, (F4 - F5) on the high side less (F4 - F6) on the low side.
  double px = (f(r, 4) - f(l, 4)) - (f(r, 5) - f(l, 6));
  double py = (f(u, 4) - f(d, 4)) - (f(u, 5) - f(d, 6));
  if (is_macro_cell_partly_dry(*this)) {
    // A cell partly dry reads them over its own strips, from the border's level to its own
    // level z: P(hB) - P(z) of the strip along its side of each border (the first side of its
    // right and upper borders, the second of its left and lower ones). The mass flux carries
    // each border's section from one side, its level and pressure relation from the other or
    // from the mean of both; the borders' shared terms, read at the mean of the cell's border
    // levels, then gave the cell the power g u (hB - c) (s - s') of every strip whose section
    // s' differs from the section s that the flux carries, which the level jumps' damping does
    // not take back where a strip is dry over much of its width. The cell's own strips close
    // that balance at each border: with every form of the state choice the power of the
    // pressure terms is that of the level over the mass fluxes, and a lake at rest stays so
    // through the round-off of its levels.
    // The border's level counts at most the cell's own mean depth above its level. A cell wet
    // over a tenth of its width beside a cell 0.3 m higher took, at the border's mean level,
    // the pressure of a column far deeper than its few millimetres over its whole strip, which
    // pushed that little water away faster than the fall could make it (6 to 7.5 m/s onto dry
    // hills, the front's celerity 4 m/s); the water coming over carries its own momentum.
    // Below that depth nothing changes, and a lake's round-off, far below it, keeps its balance.
    const double z = *side_values().macro_values(1);
    const double mean_depth = *side_values().macro_values(3);
    const double top = z + mean_depth;
    // A side whose strip the cell's water does not reach, a bank, holds back the velocity into
    // it as a wall does: with the pressure of the level that velocity would raise there,
    // z + u sqrt(d / g) over the cell's mean depth d. Without it nothing pushed back nor let the
    // water out, and a cell wet over a few per cent, pushed by the water coming over its other
    // side, ran into that bank (3.6 to 8.4 m/s onto dry hills on cells of 1 m).
    const double bank_rise = std::sqrt(std::max(mean_depth, 0.0) / g);
    const auto own_term = [z, top, bank_rise](const BORDER_VALUES_2D& b, bool first_side,
                                              double into) {
      const MACRO_BORDER_RECORD* m = macro_record_of(b);
      if (m == nullptr) return 0.0;
      const TABULAR_VALUES* strip = first_side ? m->slots[1].left : m->slots[1].right;
      if (strip == nullptr) return 0.0;
      const auto pressure = [strip](double x) {
        return x > strip->min_abscissa ? read_tabular_value_quadratic(*strip, x, 2) : 0.0;
      };
      const double level = std::min(double(b.state(unknown_depth).value), top);
      if (!(level > strip->min_abscissa) && !(z > strip->min_abscissa) && into > 0.0)
        return pressure(z + into * bank_rise);
      return pressure(level) - pressure(z);
    };
    const double vx = values().estimation(unknown_qx), vy = values().estimation(unknown_qy);
    px = own_term(r, true, vx) - own_term(l, false, -vx);
    py = own_term(u, true, vy) - own_term(d, false, -vy);
  }
  rhs()(2) = -((f(r, 2) - f(l, 2)) + (f(u, 3) - f(d, 3)) + 0.5 * g * px);
  rhs()(3) = -((f(r, 3) - f(l, 3)) + (f(u, 2) - f(d, 2)) + 0.5 * g * py);
  const double s = source()(1);
  if (s != 0.0) {
    rhs()(2) += values().estimation(unknown_qx) * s * area();
    rhs()(3) += values().estimation(unknown_qy) * s * area();
  }
}

}  // namespace nolt
