// Energy rows of the pipe family and the Newton updates of link discharges.

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"
#include "network/equations/equations.hpp"
#include "network/equations/row_entries.hpp"
#include "network/losses/losses.hpp"
#include "network/model/network.hpp"
#include "network/turbines/hyper_dual.hpp"

namespace nolt {
namespace {

constexpr double g = network_gravity;

// A link's loss has no slope at zero discharge (it grows as |Q| Q): a link whose iterate is at
// rest (started so, or opened again after an iteration that held it closed, both exactly 0)
// has its row's discharge coefficient taken at this discharge (m3/s, 0.01 m3/h, as the pumps'
// laws), so that it still takes part in the Newton system. Any other iterate has its slope
// taken no closer to zero than near_rest_discharge only: a floor as wide as the first would
// slow Newton to a linear rate (1 - Q / floor) wherever the solution itself carries less, as a
// loop of nearly balanced paths does. The row's value is the loss's own.
constexpr double slope_floor_discharge = 1e-2 / 3600.0;
constexpr double near_rest_discharge = 1e-9;

thread_local bool slope_floors_on = false;
thread_local CLOSED_VALVE_RESET closed_valve_reset;

[[gnu::always_inline]] inline bool is_storage(const CHAMBER& c) {
  return !is_junction(c);
}

bool is_blocked(const PIPE& link, int32_t s) {
  return link.blocked.is_allocated() && s <= link.blocked.size() && link.blocked(s);
}

bool friction_derivative_on(const PIPE& link) {
  const NETWORK_BERNOULLI* net = owning_network(link.network);
  return net && net->friction_discharge_derivative;
}

// The friction factor of |q| with the roughness set to r for the call.
double friction_with_roughness(PIPE& link, double q, double r) {
  const double kept = link.roughness;
  link.roughness = r;
  const double f = link.compute_pipe_friction_coefficient(std::fabs(q));
  link.roughness = kept;
  return f;
}

// (f+ - f-) / (2 eps): the change of the friction factor per unit of relative roughness.
double roughness_difference(PIPE& link, double q) {
  const double e = link.roughness_increment;
  const double r = link.roughness;
  return (friction_with_roughness(link, q, r * (1.0 + e)) -
          friction_with_roughness(link, q, r * (1.0 - e))) /
         (2.0 * e);
}

// df/d|Q|: law 8 in closed form, the others by central differences of relative step eps.
double friction_discharge_derivative(PIPE& link, double q) {
  if (link.friction_law == 8) return compute_pipe_friction_derivative(link, std::fabs(q), 1);
  const double e = link.roughness_increment;
  const double qh = std::max(std::fabs(q), 1e-9);
  return (link.compute_pipe_friction_coefficient(qh * (1.0 + e)) -
          link.compute_pipe_friction_coefficient(qh * (1.0 - e))) /
         (2.0 * e * qh);
}

// The friction factor's change with the discharge, c Q^2 / D f'(|Q|), on entry 1: with it the
// row is the exact derivative of its friction term.
void add_friction_change(PIPE& link, NETWORK_EQUATION_ROW& row, double c, double q) {
  row.coefficients(1) += c * q * q / link.diameter * friction_discharge_derivative(link, q);
}

struct ENDS {
  double hu = 0.0, hd = 0.0;  // heads (m)
  double zu = 0.0, zd = 0.0;  // end elevations (m)
  double ae = 0.0;            // effective area (m2)
};

// The smoothing of a storage end whose level lies within a radius r of the end at elevation z:
// below the invert (rule 1) the end's head is held at the end, else the end's area narrows.
void smooth_storage_end(double level, double z, double r, double area, int32_t below_invert_rule,
                        double& h, double& a) {
  const double d = level - z;
  if (d < r) {
    if (d < 0.0 && below_invert_rule == 1) {
      h = z + network_atmospheric_head;
    } else {
      a = area * std::exp(2.0 * (d / r - 1.0));
    }
  }
}

// Heads and effective area of a water link at step s, with the end smoothing of an end whose
// storage chamber's level lies within a radius of the end. A junction's end is never
// smoothed: its level is not read.
ENDS water_ends(const PIPE& link, int32_t s) {
  const CHAMBER& up = *link.upstream_chamber;
  const CHAMBER& dn = *link.downstream_chamber;
  ENDS e;
  e.zu = link.upstream_point.z;
  e.zd = link.downstream_point.z;
  e.hu = up.head(s);
  e.hd = dn.head(s);
  const double r = link.diameter / 2.0;
  double au = link.area;
  double ad = link.area;
  if (is_storage(up)) {
    smooth_storage_end(up.level(s), e.zu, r, link.area, link.below_invert_rule, e.hu, au);
  }
  if (is_storage(dn)) {
    smooth_storage_end(dn.level(s), e.zd, r, link.area, link.below_invert_rule, e.hd, ad);
  }
  // The larger end area carries the row.
  e.ae = std::max(au, std::max(ad, 1e-14));
  return e;
}

// The head term's difference Hd - Hu of a link's ends. A storage chamber's end head is held
// at the end's elevation at least. A junction's head is its unknown as it stands, below its
// elevation too (a negative pressure): its column takes the derivative o, and a head held at
// the elevation would leave the residual still while Newton moves the head, without end.
double end_head_difference(const PIPE& link, const ENDS& e) {
  const double hu = is_storage(*link.upstream_chamber) ? std::max(e.hu, e.zu) : e.hu;
  const double hd = is_storage(*link.downstream_chamber) ? std::max(e.hd, e.zd) : e.hd;
  return hd - hu;
}

// Row start and inertia term: F and entry 1 (and the previous step's entry in form 2).
double start_row(PIPE& link, NETWORK_EQUATION_ROW& row, int32_t s, int32_t form,
                 const char* kind) {
  row.count = 0;
  add_row_entry(row, link.unknown_number, 0.0, kind, link.element_number);
  const bool coupled = s > 1 && form == 2 && link.with_inertia;
  if (coupled) add_row_entry(row, -link.unknown_number, 0.0, kind, link.element_number);
  if (!link.with_inertia) return 0.0;
  if (coupled) {
    row.coefficients(1) = 1.0;
    row.coefficients(2) = -1.0;
    return link.discharge(s) - link.discharge(std::max(s - 1, 1));
  }
  row.coefficients(1) = 1.0;
  return link.discharge(s) - link.previous_discharge(s);
}

// Roughness entry c |Q| Q / D rho'.
void add_roughness_entry(PIPE& link, NETWORK_EQUATION_ROW& row, double c, double q,
                         double derivative, const char* kind) {
  add_row_entry(row, link.parameter_unknown, c * std::fabs(q) * q / link.diameter * derivative,
                kind, link.element_number);
}

bool roughness_optimised(const PIPE& link) {
  return link.has_parameter_unknown && link.parameter_unknown > 0;
}

// A chamber whose head the program holds carries a fixed code, no unknown: it has no column
// in the rows of its links.
bool holds_fixed_code(const CHAMBER& c) { return c.is_computed && c.unknown_number < 0; }

// Water-volume and air-mass entries of the end chambers: -o dH/dV upstream, +o downstream,
// and the air-mass columns of closed chambers. The head derivative holds the cushion's
// pressure term already, so the volume entries take it once.
void add_chamber_entries(const PIPE& link, NETWORK_EQUATION_ROW& row, double o, int32_t form,
                         bool absolute, const char* kind) {
  const bool m1 = form == 1;
  const auto volume = [&](CHAMBER& c, double sign) {
    if ((c.volume_constant && !m1) || holds_fixed_code(c)) return;
    const int32_t col = absolute ? std::abs(c.unknown_number) : c.unknown_number;
    add_row_entry(row, col, sign * o * c.chamber_head_volume_derivative(), kind,
                  link.element_number);
  };
  volume(*link.upstream_chamber, -1.0);
  volume(*link.downstream_chamber, 1.0);
  const auto air = [&](CHAMBER& c, double sign) {
    if (!c.has_air_cushion || (c.mass_constant && !m1)) return;
    add_row_entry(row, c.air_unknown_number, sign * o * c.air_pressure_mass_derivative(), kind,
                  link.element_number);
  };
  air(*link.upstream_chamber, -1.0);
  air(*link.downstream_chamber, 1.0);
}

void finish_row(PIPE& link, NETWORK_EQUATION_ROW& row, double f, int32_t s) {
  row.residual = -f;
  row.value = link.discharge(s);
}

void clear_row(PIPE& link, NETWORK_EQUATION_ROW& row, int32_t s) {
  row.count = 0;
  row.residual = 0.0;
  const int32_t n = std::min(link.equation_capacity, row.capacity);
  for (int32_t j = 1; j <= n; ++j) row.coefficients(j) = 0.0;
  row.value = link.discharge(s);
}

// Head types other than 1 write no energy row: 701 an empty one, the others only a zero
// residual.
bool no_energy_row(PIPE& link, NETWORK_EQUATION_ROW& row, int32_t s) {
  if (link.equation_form == 701) {
    clear_row(link, row, s);
    return true;
  }
  if (link.equation_form != 1) {
    row.residual = 0.0;
    return true;
  }
  return false;
}

// Air link between closed chambers: no end smoothing; the loss refreshed by step; heads are
// the cushions' pressure heads under the link's own fluid.
void air_link_row(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t s, int32_t form,
                  double k_loss, bool valve, const char* kind) {
  CHAMBER& up = *link.upstream_chamber;
  CHAMBER& dn = *link.downstream_chamber;
  const double a = std::max(link.area, 1e-14);
  const double c = dt / (2.0 * a);
  const double o = g * dt * a / link.length;
  double f = start_row(link, row, s, form, kind);
  const double q = link.discharge(s);
  if (link.with_friction) {
    const double lambda = link.compute_pipe_friction_coefficient(std::fabs(q));
    link.friction_coefficient(s) = lambda;
    const double t = std::fabs(q) * c * (lambda / link.diameter + k_loss / link.length);
    f += q * t;
    row.coefficients(1) += 2.0 * t;
    // The friction factor's change with the discharge enters an air link's row as a water
    // pipe's: the network program takes this row as its Jacobian, which must be the derivative
    // of the air link's equation too (the residual is the same with or without it).
    if (friction_derivative_on(link)) add_friction_change(link, row, c, q);
    if (roughness_optimised(link)) {
      const double d = link.friction_law == 8
                           ? compute_pipe_friction_derivative(link, std::fabs(q), 2)
                           : roughness_difference(link, q) / (valve ? link.roughness : 1.0);
      add_roughness_entry(link, row, c, q, d, kind);
    }
  }
  // The chamber laws give the pressure head under water; the link's fluid rescales it.
  const double ratio = up.water_density() / link.fluid.density;
  const double ratio_d = dn.water_density() / link.fluid.density;
  const bool m1 = form == 1;
  const bool absolute = !valve;
  const auto volume = [&](CHAMBER& ch, double sign, double r) {
    if ((ch.volume_constant && !m1) || holds_fixed_code(ch)) return;
    const int32_t col = absolute ? std::abs(ch.unknown_number) : ch.unknown_number;
    // More water, less air: the cushion's head changes by minus its air-volume derivative.
    add_row_entry(row, col, -sign * o * r * ch.air_pressure_volume_derivative(), kind,
                  link.element_number);
  };
  volume(up, -1.0, ratio);
  volume(dn, 1.0, ratio_d);
  const double pu = up.get_chamber_air_pressure_head(link.fluid, s);
  const double pd = dn.get_chamber_air_pressure_head(link.fluid, s);
  f += o * ((pd + link.downstream_point.z) - (pu + link.upstream_point.z));
  const auto mass = [&](CHAMBER& ch, double sign, double r) {
    if (!ch.has_air_cushion || (ch.mass_constant && !m1)) return;
    add_row_entry(row, ch.air_unknown_number, sign * o * r * ch.air_pressure_mass_derivative(),
                  kind, link.element_number);
  };
  mass(up, -1.0, ratio);
  mass(dn, 1.0, ratio_d);
  finish_row(link, row, f, s);
}

// The weir law's entries per unit of the chambers' unknowns: the free-flow law divides its
// head derivatives by the chambers' areas itself, the drowned law is divided here.
void weir_law_entries(DEVERSOIR& weir, double& f, NETWORK_EQUATION_ROW& row, double hmax,
                      double hmin, int32_t high, int32_t low, const Array1<double>& scales,
                      double sign, int32_t s) {
  weir.compute_weir_discharge(f, row.coefficients, {hmax, hmin}, {high, low}, scales, sign, s);
  if (weir.weir_law == 2) {
    row.coefficients(high) /= scales(high);
    row.coefficients(low) /= scales(low);
  }
}

}  // namespace

void evaluate_pipe_equation(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t s,
                            int32_t form) {
  const char* kind = "pipe";
  if (no_energy_row(link, row, s)) return;
  if (link.carries_air) {
    update_local_loss(link, s);
    air_link_row(link, row, dt, s, form, link.singular_loss(s), false, kind);
    return;
  }
  const ENDS e = water_ends(link, s);
  const double c = dt / (2.0 * e.ae);
  const double o = g * dt * e.ae / link.length;
  double f = start_row(link, row, s, form, kind);
  const double q = link.discharge(s);
  if (link.with_friction) {
    const double lambda = link.compute_pipe_friction_coefficient(std::fabs(q));
    link.friction_coefficient(s) = lambda;
    const double kl = link.singular_loss(s);
    const double t = std::fabs(q) * c * (lambda / link.diameter + kl / link.length);
    f += q * t;
    row.coefficients(1) += 2.0 * t;
    if (const double sq = newton_slope_discharge(std::fabs(q)); sq != std::fabs(q)) {
      const double lf = link.compute_pipe_friction_coefficient(sq);
      row.coefficients(1) += 2.0 * (sq * c * (lf / link.diameter + kl / link.length) - t);
    }
    if (friction_derivative_on(link) || roughness_optimised(link)) {
      add_friction_change(link, row, c, q);
    }
    if (roughness_optimised(link)) {
      const double d = link.friction_law == 8
                           ? compute_pipe_friction_derivative(link, std::fabs(q), 2)
                           : link.roughness_scale * roughness_difference(link, q) / link.roughness;
      add_roughness_entry(link, row, c, q, d, kind);
    }
  }
  add_chamber_entries(link, row, o, form, true, kind);
  f += o * end_head_difference(link, e);
  if (is_blocked(link, s)) f = 0.0;
  finish_row(link, row, f, s);
  // A pipe at rest between two chambers that hold their volumes keeps its discharge only where
  // its row has no discharge slope at all (no inertia, no friction slope): there the row would
  // be singular. With a slope its row is kept whole, so that a pipe started at rest between two
  // fixed heads carries the discharge their difference drives.
  if (link.upstream_chamber->volume_constant && link.downstream_chamber->volume_constant &&
      link.discharge(s) == 0.0 && row.coefficients(1) == 0.0) {
    row.count = 1;
    row.columns(1) = link.unknown_number;
    row.coefficients(1) = 1.0;
    row.residual = 0.0;
  }
}

namespace {

// The places of what a planned pipe row reads of step s.
void move_planned_pipe_row(PLAIN_PIPE_ROW& p, int32_t s) {
  PIPE& link = *p.pipe;
  p.step = s;
  p.up_head = &p.up->head(s);
  p.down_head = &p.down->head(s);
  // A junction's end is never smoothed: its level is not read.
  p.up_level = p.up_storage ? &p.up->level(s) : nullptr;
  p.down_level = p.down_storage ? &p.down->level(s) : nullptr;
  p.discharge = &link.discharge(s);
  p.previous_discharge = p.with_inertia ? &link.previous_discharge(s) : nullptr;
  p.friction_coefficient = p.with_friction ? &link.friction_coefficient(s) : nullptr;
  p.singular_loss = p.with_friction ? &link.singular_loss(s) : nullptr;
  p.blocked = link.blocked.is_allocated() && s <= link.blocked.size() ? &link.blocked(s) : nullptr;
}

}  // namespace

bool plan_plain_pipe_row(PIPE& link, int32_t s, std::vector<PLAIN_PIPE_ROW>& rows) {
  CHAMBER& up = *link.upstream_chamber;
  CHAMBER& dn = *link.downstream_chamber;
  if (link.equation_form != 1 || link.carries_air || link.friction_law != 8 ||
      roughness_optimised(link) || up.has_air_cushion || dn.has_air_cushion) {
    return false;
  }
  PLAIN_PIPE_ROW p;
  p.pipe = &link;
  p.up = &up;
  p.down = &dn;
  // Each end's kind looked up once.
  p.up_storage = is_storage(up);
  p.down_storage = is_storage(dn);
  p.with_inertia = link.with_inertia;
  p.with_friction = link.with_friction;
  p.friction_derivative = friction_derivative_on(link);
  p.below_invert_rule = link.below_invert_rule;
  p.zu = link.upstream_point.z;
  p.zd = link.downstream_point.z;
  p.radius = link.diameter / 2.0;
  p.area = link.area;
  p.length = link.length;
  p.diameter = link.diameter;
  if (link.with_friction) {
    // The kept factors as hazen_williams_factors gives them, refreshed there when the diameter
    // or the roughness moved.
    const PIPE::HAZEN_WILLIAMS_FACTORS& kept = link.hazen_williams;
    const PIPE::HAZEN_WILLIAMS_FACTORS& k =
        kept.diameter == link.diameter && kept.roughness == link.roughness
            ? kept
            : hazen_williams_factors(link);
    p.darcy_constant = k.darcy_constant;
    p.roughness_power = k.roughness_power;
    p.derivative_constant = -0.148 * k.darcy_constant;
  }
  p.area_fixed = !p.up_storage && !p.down_storage;
  rows.push_back(p);
  move_planned_pipe_row(rows.back(), s);
  return true;
}

void move_planned_pipe_rows(std::vector<PLAIN_PIPE_ROW>& rows, int32_t s) {
  for (PLAIN_PIPE_ROW& p : rows) move_planned_pipe_row(p, s);
}

void evaluate_planned_pipe_row(PLAIN_PIPE_ROW& p, SHORT_ROW& row, double dt) {
  const PIPE& link = *p.pipe;
  CHAMBER& up = *p.up;
  CHAMBER& dn = *p.down;
  // The ends as water_ends gives them.
  ENDS e;
  e.zu = p.zu;
  e.zd = p.zd;
  e.hu = *p.up_head;
  e.hd = *p.down_head;
  double au = p.area;
  double ad = p.area;
  const auto smooth = [&](const double* level, double z, double& h, double& a) {
    if (level) smooth_storage_end(*level, z, p.radius, p.area, p.below_invert_rule, h, a);
  };
  double c = 0.0;
  double o = 0.0;
  const uint64_t dt_bits = std::bit_cast<uint64_t>(dt);
  if (p.area_fixed && p.terms_kept && p.kept_dt == dt_bits) {
    c = p.kept_c;
    o = p.kept_o;
  } else {
    smooth(p.up_level, e.zu, e.hu, au);
    smooth(p.down_level, e.zd, e.hd, ad);
    e.ae = std::max(au, std::max(ad, 1e-14));
    c = dt / (2.0 * e.ae);
    o = g * dt * e.ae / p.length;
    if (p.area_fixed) {
      p.kept_dt = dt_bits;
      p.kept_c = c;
      p.kept_o = o;
      p.terms_kept = true;
    }
  }
  // The inertia term of form 1 (start_row).
  double entry = 0.0;
  double f = 0.0;
  if (p.with_inertia) {
    entry = 1.0;
    f = *p.discharge - *p.previous_discharge;
  }
  const double q = *p.discharge;
  if (p.with_friction) {
    // The Hazen-Williams factor of |Q| and its derivative in |Q|, as
    // compute_pipe_friction_coefficient and compute_pipe_friction_derivative (selector 1)
    // give them under law 8.
    const double aq = std::fabs(q);
    // The powers of |Q| are those of the row before when |Q| has not moved (an unchanged
    // discharge between attempts, a pipe at rest): the same bits.
    const uint64_t aq_bits = std::bit_cast<uint64_t>(aq);
    if (!p.powers_kept || p.kept_discharge != aq_bits) {
      p.kept_discharge = aq_bits;
      p.kept_power = std::pow(std::max(aq, 1e-9), 0.148);
      p.kept_derivative_power =
          p.friction_derivative ? std::pow(aq < 1e-9 ? 1e-9 : aq, 1.0 + 0.148) : 0.0;
      p.powers_kept = true;
    }
    const double lambda = p.darcy_constant / (p.roughness_power * p.kept_power);
    *p.friction_coefficient = lambda;
    const double kl = *p.singular_loss;
    const uint64_t kl_bits = std::bit_cast<uint64_t>(kl);
    if (!p.loss_kept || p.kept_loss != kl_bits) {
      p.kept_loss = kl_bits;
      p.kept_loss_term = kl / p.length;
      p.loss_kept = true;
    }
    const double t = aq * c * (lambda / p.diameter + p.kept_loss_term);
    f += q * t;
    entry += 2.0 * t;
    if (const double sq = newton_slope_discharge(aq); sq != aq) {
      const double lf = p.darcy_constant / (p.roughness_power * std::pow(sq, 0.148));
      entry += 2.0 * (sq * c * (lf / p.diameter + p.kept_loss_term) - t);
    }
    if (p.friction_derivative) {
      const double derivative =
          p.derivative_constant / (p.roughness_power * p.kept_derivative_power);
      entry += c * q * q / p.diameter * derivative;
    }
  }
  // The end chambers' volume entries of form 1 (add_chamber_entries; no air cushion). A
  // junction's derivative is its own (1), taken without the call.
  const auto head_volume_derivative = [](CHAMBER& c, bool storage) {
    return storage ? c.chamber_head_volume_derivative()
                   : static_cast<INCOMPRESSIBLE_JUNCTION&>(c)
                         .INCOMPRESSIBLE_JUNCTION::chamber_head_volume_derivative();
  };
  int32_t n = 1;
  row.columns[0] = link.unknown_number;
  row.coefficients[0] = entry;
  if (!holds_fixed_code(up)) {
    row.columns[n] = std::abs(up.unknown_number);
    row.coefficients[n] = -1.0 * o * head_volume_derivative(up, p.up_storage);
    ++n;
  }
  if (!holds_fixed_code(dn)) {
    row.columns[n] = std::abs(dn.unknown_number);
    row.coefficients[n] = 1.0 * o * head_volume_derivative(dn, p.down_storage);
    ++n;
  }
  row.count = n;
  const double hu = p.up_storage ? std::max(e.hu, e.zu) : e.hu;
  const double hd = p.down_storage ? std::max(e.hd, e.zd) : e.hd;
  f += o * (hd - hu);
  if (p.blocked && *p.blocked) f = 0.0;
  row.residual = -f;
  row.value = *p.discharge;
  // Between two held chambers the row has no head column: at rest without a discharge
  // coefficient (no friction, no inertia) it holds the link at rest; with one, the head
  // difference drives it.
  if (up.volume_constant && dn.volume_constant && *p.discharge == 0.0 &&
      row.coefficients[0] == 0.0) {
    row.count = 1;
    row.columns[0] = link.unknown_number;
    row.coefficients[0] = 1.0;
    row.residual = 0.0;
  }
}

bool evaluate_plain_pipe_equation(PIPE& link, SHORT_ROW& row, double dt, int32_t s) {
  thread_local std::vector<PLAIN_PIPE_ROW> rows;
  rows.clear();
  if (!plan_plain_pipe_row(link, s, rows)) return false;
  evaluate_planned_pipe_row(rows.front(), row, dt);
  return true;
}

namespace {

void pipe_hessian_of_row(PIPE& link, Array1<double>& values, Array1<int32_t>& first,
                         Array1<int32_t>& second, int32_t& count, double& scalar, double dt,
                         int32_t k) {
  count = 0;
  if (link.equation_form == 701) {
    values.fill(0.0);
    return;
  }
  if (link.equation_form != 1) return;
  const int32_t qn = link.unknown_number;
  const auto put = [&](int32_t a, int32_t b, double v) {
    ++count;
    first(count) = a;
    second(count) = b;
    values(count) = v;
  };
  put(qn, qn, 0.0);
  if (link.upstream_chamber->volume_constant && link.downstream_chamber->volume_constant &&
      link.discharge(k) == 0.0) {
    return;
  }
  if (!link.with_friction) return;
  // The effective area is the row's own: an end below its invert under the below-invert rule
  // takes the end's head and keeps the full area there, so its curvature does too.
  const ENDS e = water_ends(link, k);
  const double c = dt / (2.0 * e.ae);
  const double d = link.diameter;
  const double q = link.discharge(k);
  const double a = std::fabs(q);
  const double sign = q < 0.0 ? -1.0 : 1.0;
  const double lambda = link.compute_pipe_friction_coefficient(a);
  link.friction_coefficient(k) = lambda;
  const double kl = link.singular_loss(k);
  double entry = 2.0 * c * (lambda / d + kl / link.length);
  scalar = 0.0;
  const bool optimised = roughness_optimised(link);
  const double eps = link.roughness_increment;
  const double qh = std::max(a, 1e-9);
  if (friction_derivative_on(link) || optimised) {
    double lq = 0.0, lqq = 0.0;
    if (link.friction_law == 8) {
      lq = compute_pipe_friction_derivative(link, a, 1);
      lqq = compute_pipe_friction_derivative(link, a, 5);
    } else {
      const double up = link.compute_pipe_friction_coefficient(qh * (1.0 + eps));
      const double down = link.compute_pipe_friction_coefficient(qh * (1.0 - eps));
      const double mid = link.compute_pipe_friction_coefficient(qh);
      lq = (up - down) / (2.0 * eps * qh);
      lqq = (up + down - 2.0 * mid) / ((eps * qh) * (eps * qh));
      scalar = 4.0 * c * q / d * lq * q;
    }
    entry += 4.0 * c * a * lq / d + c * q * q * lqq / d;
  }
  // The term is c (lambda/D + xi/L) |Q| Q: its curvature in Q turns with the flow, so a
  // reverse flow's entry is the opposite of a forward flow's of the same size.
  values(1) = sign * entry;
  if (!optimised) return;
  const int32_t rn = link.parameter_unknown;
  double qr = 0.0, rr = 0.0;
  if (link.friction_law == 8) {
    qr = 2.0 * c * a / d * compute_pipe_friction_derivative(link, a, 2) +
         c * q * q / d * compute_pipe_friction_derivative(link, a, 3);
    rr = c * a * q / d * compute_pipe_friction_derivative(link, a, 4);
  } else {
    // The row's roughness entry is c |Q| Q / D f (lambda(r+) - lambda(r-)) / (2 eps r).
    const double r0 = link.roughness;
    const double f = link.roughness_scale;
    const double rp = r0 * (1.0 + eps), rm = r0 * (1.0 - eps);
    const double lr = (friction_with_roughness(link, a, rp) - friction_with_roughness(link, a, rm)) /
                      (2.0 * eps * r0);
    const double cross = ((friction_with_roughness(link, qh * (1.0 + eps), rp) -
                           friction_with_roughness(link, qh * (1.0 - eps), rp)) -
                          (friction_with_roughness(link, qh * (1.0 + eps), rm) -
                           friction_with_roughness(link, qh * (1.0 - eps), rm))) /
                         (2.0 * eps * qh * 2.0 * eps * r0);
    qr = 2.0 * c * a / d * f * lr + c * q * q / d * f * cross;
    rr = c * a * q / d * f *
         (friction_with_roughness(link, a, rp) + friction_with_roughness(link, a, rm) -
          2.0 * friction_with_roughness(link, a, r0)) /
         ((eps * r0) * (eps * r0));
  }
  put(qn, rn, qr);
  put(rn, rn, rr);
}

}  // namespace

void evaluate_pipe_hessian(PIPE& link, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, double& scalar, double dt,
                           int32_t k) {
  pipe_hessian_of_row(link, values, first, second, count, scalar, dt, k);
  // A link whose equations are suppressed reports no entry.
  if (link.equations_suppressed && link.equation_form == 1) {
    count = 0;
    values.fill(0.0);
  }
}

namespace {

// The control states of the check and pressure-sustaining valves (control_state).
constexpr int32_t valve_closed = -1;
constexpr int32_t valve_open = 0;
constexpr int32_t psv_active = 1;
// Tolerances of their state changes: a reverse flow (m3/s) and a head beyond the set point (m).
constexpr double valve_flow_tolerance = 1e-5;
constexpr double valve_head_tolerance = 1e-5;
constexpr double closed_valve_conductance = 1e-8;

int32_t valve_state(const VALVE& valve, int32_t s) {
  return s >= 1 && s <= valve.control_state.size() ? valve.control_state(s) : 0;
}

std::string valve_type(const VALVE& valve) {
  return valve.fitting_name.substr(0, valve.fitting_name.find_last_not_of(' ') + 1);
}

// A pressure-reducing valve closed by its control, or a pressure-sustaining or check valve in
// its closed state, at step s: it passes nothing.
bool closed_by_state(const VALVE& valve, int32_t s) {
  const std::string type = valve_type(valve);
  const int32_t state = valve_state(valve, s);
  if (type == "PRV") {
    return s <= valve.control_state.size() && state != valve_open && state != psv_active;
  }
  return (type == "PSV" || type == "CV") && state == valve_closed;
}

}  // namespace

NEWTON_SLOPE_FLOORS::NEWTON_SLOPE_FLOORS() : was_(slope_floors_on) { slope_floors_on = true; }
NEWTON_SLOPE_FLOORS::~NEWTON_SLOPE_FLOORS() { slope_floors_on = was_; }
bool newton_slope_floors() { return slope_floors_on; }
CLOSED_VALVE_RESET take_closed_valve_reset() {
  const CLOSED_VALVE_RESET r = closed_valve_reset;
  closed_valve_reset = CLOSED_VALVE_RESET{};
  return r;
}
double newton_slope_discharge(double aq) {
  if (!slope_floors_on) return aq;
  if (aq == 0.0) return slope_floor_discharge;
  return aq < near_rest_discharge ? near_rest_discharge : aq;
}

int32_t valve_held_end(const VALVE& valve, int32_t s) {
  if (valve.carries_air || valve.equation_form != 1 || valve.equation_off || is_blocked(valve, s)) {
    return 0;
  }
  const std::string type = valve_type(valve);
  if (type == "PRV" && s <= valve.control_state.size() && valve.control_state(s) == 1) return -1;
  if (type == "PSV" && valve_state(valve, s) == psv_active) return 1;
  return 0;
}

namespace {

// A valve that is open at step s with no loss at all: it passes any flow at equal heads.
bool open_without_loss(VALVE& valve, int32_t s) {
  if (!valve.with_friction || !valve.no_pipe_friction || valve.carries_air || valve.shut ||
      is_blocked(valve, s) || closed_by_state(valve, s) || valve_held_end(valve, s) != 0) {
    return false;
  }
  const double opening = s <= valve.relative_opening.size() ? valve.relative_opening(s) : 0.0;
  return valve.compute_local_loss_coefficient(s, valve.fitting_name, valve.section_kind,
                                              opening) == 0.0;
}

// Whether a link ties each chamber k (tied[k]) to a fixed head (a reservoir, a storage chamber)
// at step s, with the valves closed by their state and those marked in `closing` (numbered as
// the network's valves) cutting the links they stand in. An `emptied` storage chamber ties
// nothing and holds no head; it counts as tied itself.
std::vector<bool> chambers_tied_to_fixed_head(NETWORK_BERNOULLI& network, int32_t s,
                                              const std::vector<bool>& closing,
                                              const CHAMBER* emptied) {
  const int32_t n = network.chamber_count;
  std::unordered_map<const CHAMBER*, int32_t> index;
  for (int32_t k = 1; k <= n; ++k) index[&network.chamber(k)] = k;
  std::vector<int32_t> parent(static_cast<size_t>(n) + 1);
  for (int32_t k = 0; k <= n; ++k) parent[size_t(k)] = k;
  const auto root = [&](int32_t k) {
    while (parent[size_t(k)] != k) k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
    return k;
  };
  const auto tie = [&](const CHAMBER* a, const CHAMBER* b) {
    if (emptied && (a == emptied || b == emptied)) return;
    const auto i = a ? index.find(a) : index.end(), j = b ? index.find(b) : index.end();
    if (i != index.end() && j != index.end()) parent[size_t(root(i->second))] = root(j->second);
  };
  for (const PIPE& l : network.pipes) tie(l.upstream_chamber, l.downstream_chamber);
  for (const DEVERSOIR& l : network.weirs) tie(l.upstream_chamber, l.downstream_chamber);
  for (const PIPE_RIVER& l : network.river_links) tie(l.upstream_chamber, l.downstream_chamber);
  for (const PUMP_LINEAR& u : network.pumps) tie(u.first_chamber, u.second_chamber);
  for (const PUMP_REGULATED& u : network.regulated_pumps) tie(u.first_chamber, u.second_chamber);
  for (const VALVE_REGULATED& v : network.regulated_valves) tie(v.upstream_chamber, v.downstream_chamber);
  for (int32_t j = 1; j <= network.valve_count; ++j) {
    const VALVE& v = network.valves(j);
    const std::string type = valve_type(v);
    const int32_t state = s <= v.control_state.size() ? v.control_state(s) : 0;
    const bool closed = type == "PRV"   ? state != 0 && state != 1
                        : type == "PSV" || type == "CV" ? state == -1
                                                        : false;
    if (!closed && !closing[size_t(j)]) tie(v.upstream_chamber, v.downstream_chamber);
  }
  std::vector<bool> group_fixed(static_cast<size_t>(n) + 1, false);
  for (int32_t k = 1; k <= n; ++k) {
    const CHAMBER& c = network.chamber(k);
    if (&c != emptied && (!is_junction(c) || c.volume_constant || c.unknown_number <= 0)) {
      group_fixed[size_t(root(k))] = true;
    }
  }
  std::vector<bool> tied(static_cast<size_t>(n) + 1, false);
  for (int32_t k = 1; k <= n; ++k) {
    tied[size_t(k)] = group_fixed[size_t(root(k))] || &network.chamber(k) == emptied;
  }
  return tied;
}

}  // namespace

int32_t junctions_cut_off(NETWORK_BERNOULLI& network, int32_t s, const std::vector<bool>& closing,
                          const CHAMBER* emptied, std::vector<int32_t>* cut_list) {
  const std::vector<bool> tied = chambers_tied_to_fixed_head(network, s, closing, emptied);
  int32_t cut = 0;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    if (tied[size_t(k)]) continue;
    ++cut;
    if (cut_list) cut_list->push_back(k);
  }
  return cut;
}

bool junction_cut_off(NETWORK_BERNOULLI& network, int32_t s, const std::vector<bool>& closing,
                      const CHAMBER* c) {
  const std::vector<bool> tied = chambers_tied_to_fixed_head(network, s, closing, nullptr);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    if (&network.chamber(k) == c) return !tied[size_t(k)];
  }
  return false;
}

std::vector<int32_t> floating_held_groups(NETWORK_BERNOULLI& network, int32_t s) {
  const int32_t n = network.chamber_count, nv = network.valve_count;
  std::vector<int32_t> group_of(static_cast<size_t>(nv) + 1, 0);
  std::unordered_map<const CHAMBER*, int32_t> index;
  for (int32_t k = 1; k <= n; ++k) index[&network.chamber(k)] = k;
  const auto place = [&](const CHAMBER* c) {
    const auto it = c ? index.find(c) : index.end();
    return it == index.end() ? 0 : it->second;
  };
  std::vector<int32_t> parent(static_cast<size_t>(n) + 1);
  std::vector<bool> fixed(static_cast<size_t>(n) + 1);
  const auto root = [&](int32_t k) {
    while (parent[size_t(k)] != k) k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
    return k;
  };
  // The groups with the chambers marked in `apart` taken out of the network (their links tie
  // nothing): the held end of a valve gives its head, but its balance stays in the system,
  // with the valve's discharge as one more unknown. A group beyond the valve that only that end
  // ties to a fixed head takes the valve's discharge as its demand less what the end's links
  // bring it, and the end's balance then asks the rest of the network for a flow its heads
  // already give: the system is singular as when the group floats.
  std::vector<bool> none(static_cast<size_t>(n) + 1, false);
  const auto group_fixed_without = [&](const std::vector<bool>& apart) {
    const auto tie = [&](const CHAMBER* a, const CHAMBER* b) {
      const int32_t i = place(a), j = place(b);
      if (i > 0 && j > 0 && !apart[size_t(i)] && !apart[size_t(j)]) {
        parent[size_t(root(i))] = root(j);
      }
    };
    for (int32_t k = 0; k <= n; ++k) parent[size_t(k)] = k;
    for (int32_t k = 1; k <= n; ++k) {
      const CHAMBER& c = network.chamber(k);
      fixed[size_t(k)] =
          !apart[size_t(k)] && (!is_junction(c) || c.volume_constant || c.unknown_number <= 0);
    }
    for (const PIPE& l : network.pipes) tie(l.upstream_chamber, l.downstream_chamber);
    for (const DEVERSOIR& l : network.weirs) tie(l.upstream_chamber, l.downstream_chamber);
    for (const PIPE_RIVER& l : network.river_links) tie(l.upstream_chamber, l.downstream_chamber);
    for (const PUMP_LINEAR& u : network.pumps) tie(u.first_chamber, u.second_chamber);
    for (const PUMP_REGULATED& u : network.regulated_pumps) tie(u.first_chamber, u.second_chamber);
    const auto valve_rows = [&](const VALVE& v) {
      const int32_t held = valve_held_end(v, s);
      if (held == 0) {
        tie(v.upstream_chamber, v.downstream_chamber);
      } else if (const int32_t k = place(held > 0 ? v.upstream_chamber : v.downstream_chamber);
                 k != 0 && !apart[size_t(k)]) {
        fixed[size_t(k)] = true;
      }
    };
    for (const VALVE& v : network.valves) valve_rows(v);
    for (const VALVE_REGULATED& v : network.regulated_valves) valve_rows(v);
    std::vector<bool> group_fixed(static_cast<size_t>(n) + 1, false);
    for (int32_t k = 1; k <= n; ++k) {
      if (fixed[size_t(k)]) group_fixed[size_t(root(k))] = true;
    }
    return group_fixed;
  };
  // A valve open without loss gives its two chambers one head: the chambers that such valves
  // join to a valve's held end are held with it, and their balances, like the end's, take the
  // discharges of those valves (a reducing valve active beside a check valve open without loss
  // into its downstream junction: the check valve's upstream junction stands at the set point).
  // A check valve joins them only where it passes water at the held head (its row holds its
  // discharge at 0 against a higher downstream head). None joins the valve's other end: one
  // that reaches it gives the valve's two ends one head (a gate beside it, or a check valve
  // that passes water into its held end), the valve holds nothing there, and its discharge and
  // the other's would enter the balances only as their sum; `shorted` says so.
  const auto held_chambers = [&](const VALVE& valve, int32_t end, int32_t other, bool& shorted) {
    std::vector<bool> held(static_cast<size_t>(n) + 1, false);
    held[size_t(end)] = true;
    shorted = false;
    const double head = valve.pressure_set_point + network_atmospheric_head;
    for (bool grew = true; grew;) {
      grew = false;
      for (VALVE& v : network.valves) {
        if (!v.link_active || !open_without_loss(v, s)) continue;
        const int32_t a = place(v.upstream_chamber), b = place(v.downstream_chamber);
        if (a == 0 || b == 0 || held[size_t(a)] == held[size_t(b)]) continue;
        const int32_t far = held[size_t(a)] ? b : a;
        if (valve_type(v) == "CV") {
          // Its row, at the heads it is evaluated at, gives its two chambers one head unless the
          // downstream one is the higher (the held end stands at its set point only once the
          // first iterate has been solved).
          const double h = network.chamber(far).head(s);
          const bool row_open = !(network.chamber(b).head(s) > network.chamber(a).head(s));
          if ((far == a ? h < head : h > head) && !row_open) continue;
        }
        if (far == other) {
          shorted = true;
          continue;
        }
        held[size_t(far)] = grew = true;
      }
    }
    return held;
  };
  // First with every chamber in: a group that nothing ties to a fixed head floats; then, for
  // each valve whose group is tied, without its held end and the chambers held with it.
  const std::vector<bool> whole_fixed = group_fixed_without(none);
  std::vector<int32_t> whole_root(static_cast<size_t>(n) + 1);
  for (int32_t k = 1; k <= n; ++k) whole_root[size_t(k)] = root(k);
  for (int32_t j = 1; j <= nv; ++j) {
    const VALVE& v = network.valves(j);
    const int32_t held = valve_held_end(v, s);
    if (held == 0) continue;
    const int32_t end = place(held > 0 ? v.upstream_chamber : v.downstream_chamber);
    const int32_t k = place(held > 0 ? v.downstream_chamber : v.upstream_chamber);
    if (k == 0) continue;
    bool shorted = false;
    if (!whole_fixed[size_t(whole_root[size_t(k)])]) {
      group_of[size_t(j)] = whole_root[size_t(k)];
    } else if (k != end) {
      const std::vector<bool> held_with_end = held_chambers(v, end, k, shorted);
      if (shorted || !group_fixed_without(held_with_end)[size_t(root(k))]) {
        group_of[size_t(j)] = -whole_root[size_t(k)];
      }
    }
  }
  return group_of;
}

namespace {

// Of the valves about a floating group that several valves hold (group_of as
// floating_held_groups gives it), those whose group still floats with every other valve about
// it open: what such a valve passes, nothing beyond it gives a head to (a sustaining valve
// feeding a dead end through a reducing valve), so it holds its set point in no state of the
// others. They open, marked unheld, and the others keep their states; true when one did.
bool open_valves_floating_alone(NETWORK_BERNOULLI& network, int32_t s,
                                const std::vector<int32_t>& group_of) {
  const int32_t nv = network.valve_count;
  std::unordered_map<int32_t, int32_t> valves_about;
  for (int32_t j = 1; j <= nv; ++j) {
    if (group_of[size_t(j)] > 0) ++valves_about[group_of[size_t(j)]];
  }
  std::vector<int32_t> alone;
  for (int32_t j = 1; j <= nv; ++j) {
    const int32_t g = group_of[size_t(j)];
    if (g <= 0 || valves_about[g] < 2) continue;
    std::vector<std::pair<int32_t, int32_t>> held;  // the others about g and their states
    for (int32_t i = 1; i <= nv; ++i) {
      if (i == j || group_of[size_t(i)] != g) continue;
      held.emplace_back(i, network.valves(i).control_state(s));
      network.valves(i).control_state(s) = valve_open;
    }
    if (floating_held_groups(network, s)[size_t(j)] > 0) alone.push_back(j);
    for (const auto& [i, state] : held) network.valves(i).control_state(s) = state;
  }
  for (const int32_t j : alone) {
    network.valves(j).control_state(s) = valve_open;
    network.valves(j).set_point_unheld = true;
  }
  return !alone.empty();
}

}  // namespace

void open_valves_about_floating_junctions(NETWORK_BERNOULLI& network, int32_t s,
                                          const std::vector<int32_t>& before) {
  const int32_t nv = network.valve_count;
  bool any_held = false;
  for (int32_t j = 1; j <= nv && !any_held; ++j) any_held = valve_held_end(network.valves(j), s) != 0;
  if (!any_held) return;
  const int32_t n = network.chamber_count;
  for (;;) {
    // The valves about each floating group, and whether one of them was active before.
    const std::vector<int32_t> group_of = floating_held_groups(network, s);
    std::vector<bool> group_had_active(static_cast<size_t>(n) + 1, false);
    bool floating = false;
    for (int32_t j = 1; j <= nv; ++j) {
      const int32_t g = group_of[size_t(j)];
      if (g == 0) continue;
      floating = true;
      if (g < 0) {
        // Its held end alone ties the group beyond it to a fixed head, or a valve open without
        // loss beside it gives its two ends one head: the valve cannot pass water into that
        // group to hold its set point (whatever it passes comes back to the end through the
        // group, or through the valve beside it); it closes, and its state is checked at the
        // attempt's heads.
        // A valve that this closed in the last attempt and whose heads there opened it again
        // (a sustaining valve whose upstream head, closed, stands above its set point) opens
        // for the step, unheld: closed, its heads open it, and active it holds nothing.
        VALVE& v = network.valves(j);
        if (before[size_t(j)] == valve_closed && v.control_state(s) != valve_closed) {
          v.control_state(s) = valve_open;
          v.set_point_unheld = true;
        } else {
          v.control_state(s) = valve_closed;
        }
        continue;
      }
      if (before[size_t(j)] == network.valves(j).control_state(s)) group_had_active[size_t(g)] = true;
    }
    if (!floating) return;
    if (open_valves_floating_alone(network, s, group_of)) continue;
    for (int32_t j = 1; j <= nv; ++j) {
      const int32_t g = group_of[size_t(j)];
      VALVE& v = network.valves(j);
      if (g <= 0 || (group_had_active[size_t(g)] && before[size_t(j)] != v.control_state(s))) {
        continue;
      }
      v.control_state(s) = 0;
      v.set_point_unheld = true;
    }
  }
}

void settle_sustaining_valves_on_held_junctions(NETWORK_BERNOULLI& network, int32_t s) {
  const int32_t nv = network.valve_count;
  for (int32_t j = 1; j <= nv; ++j) {
    VALVE& v = network.valves(j);
    if (valve_held_end(v, s) != 1) continue;
    for (const VALVE& r : network.valves) {
      if (&r == &v || valve_held_end(r, s) != -1 || r.downstream_chamber != v.upstream_chamber) {
        continue;
      }
      std::vector<bool> closing(static_cast<size_t>(nv) + 1, false);
      const int32_t cut = junctions_cut_off(network, s, closing);
      closing[size_t(j)] = true;
      if (v.pressure_set_point > r.pressure_set_point &&
          junctions_cut_off(network, s, closing) == cut) {
        v.control_state(s) = -1;
      } else {
        v.control_state(s) = 0;
        v.set_point_unheld = true;
      }
      break;
    }
  }
  // Valve j closes, or opens for the step, unheld, where closed it would cut junctions off.
  const auto close_or_open_unheld = [&](int32_t j) {
    VALVE& v = network.valves(j);
    std::vector<bool> closing(static_cast<size_t>(nv) + 1, false);
    const int32_t cut = junctions_cut_off(network, s, closing);
    closing[size_t(j)] = true;
    if (junctions_cut_off(network, s, closing) == cut) {
      v.control_state(s) = -1;
    } else {
      v.control_state(s) = 0;
      v.set_point_unheld = true;
    }
  };
  // Two valves of one kind that hold the same junction (sustaining valves side by side, or
  // reducing valves into one junction) give its head twice and its balance nowhere. One set
  // point holds it: a sustaining valve's lowest (the others find less than theirs upstream), a
  // reducing valve's highest (the others find more than theirs downstream). The others close,
  // or open for the step, unheld, where closed they would cut junctions off.
  for (int32_t j = 1; j <= nv; ++j) {
    VALVE& v = network.valves(j);
    const int32_t end = valve_held_end(v, s);
    if (end == 0) continue;
    const CHAMBER* held = end > 0 ? v.upstream_chamber : v.downstream_chamber;
    for (const VALVE& r : network.valves) {
      if (&r == &v || valve_held_end(r, s) != end ||
          (end > 0 ? r.upstream_chamber : r.downstream_chamber) != held) {
        continue;
      }
      const double over = end * (v.pressure_set_point - r.pressure_set_point);
      if (over < 0.0 || (over == 0.0 && &r > &v)) continue;
      close_or_open_unheld(j);
      break;
    }
  }
  // A reducing valve side by side with a sustaining valve (the same two junctions, the same
  // way), both active: each row gives one end's head, and their discharges enter the two
  // balances only as their sum, which no row shares out. The sustaining valve holds its
  // upstream head and passes what that head spares; the reducing valve could pass more only by
  // drawing that head below the sustaining valve's set point. It closes, or opens for the step,
  // unheld, where closed it would cut junctions off.
  for (int32_t j = 1; j <= nv; ++j) {
    VALVE& v = network.valves(j);
    if (valve_held_end(v, s) != -1) continue;
    for (const VALVE& r : network.valves) {
      if (&r == &v || valve_held_end(r, s) != 1 || r.upstream_chamber != v.upstream_chamber ||
          r.downstream_chamber != v.downstream_chamber) {
        continue;
      }
      close_or_open_unheld(j);
      break;
    }
  }
}

bool check_valve_held_back(NETWORK_BERNOULLI& network, const VALVE& valve, int32_t s) {
  if (valve_type(valve) != "CV" || !valve.link_active || !valve.upstream_chamber ||
      !valve.downstream_chamber || s < 1 || s > valve.discharge.size() ||
      s > valve.control_state.size() || valve.control_state(s) == valve_closed) {
    return false;
  }
  const double hu = valve.upstream_chamber->head(s), hd = valve.downstream_chamber->head(s);
  if (!(std::fabs(valve.discharge(s)) <= valve_flow_tolerance && hd > hu + valve_head_tolerance)) {
    return false;
  }
  std::vector<bool> closing(static_cast<size_t>(network.valve_count) + 1, false);
  const int32_t cut = junctions_cut_off(network, s, closing);
  for (int32_t j = 1; j <= network.valve_count; ++j) closing[size_t(j)] = &network.valves(j) == &valve;
  return junctions_cut_off(network, s, closing) == cut;
}

bool update_valve_check_state(VALVE& valve, int32_t s, bool held_back) {
  if (!valve.link_active || !valve.upstream_chamber || !valve.downstream_chamber) return false;
  if (s < 1 || s > valve.control_state.size() || s > valve.discharge.size()) return false;
  const std::string type = valve.fitting_name.substr(0, valve.fitting_name.find_last_not_of(' ') + 1);
  if (type != "CV" && type != "PSV") return false;
  const double q = valve.discharge(s);
  const double hu = valve.upstream_chamber->head(s) - network_atmospheric_head;
  const double hd = valve.downstream_chamber->head(s) - network_atmospheric_head;
  const int32_t was = valve.control_state(s);
  int32_t now = was;
  if (type == "CV") {
    // Closed by a reverse flow; open again once the upstream head is the higher.
    if (was != valve_closed && q < -valve_flow_tolerance) now = valve_closed;
    if (held_back) now = valve_closed;
    if (was == valve_closed && hu > hd + valve_head_tolerance) now = valve_open;
  } else {
    // Open while its upstream head stays above the set point S; active (holding it at S) once
    // it falls below; open again when the downstream head exceeds S (the valve wide open
    // cannot hold it down); closed on reverse flow, and open or active again by the heads.
    const double set = valve.pressure_set_point;
    const double tol = valve_head_tolerance;
    if (was == valve_closed) {
      if (hd > set + tol && hu > hd + tol) {
        now = valve_open;
      } else if (hu >= set + tol && hu > hd + tol) {
        now = psv_active;
      }
    } else if (q < -valve_flow_tolerance) {
      now = valve_closed;
    } else if (was == psv_active) {
      if (hd > set + tol) now = valve_open;
    } else if (hu < set - tol) {
      now = psv_active;
    }
    if (now == psv_active && valve.set_point_unheld) now = valve_open;
  }
  valve.control_state(s) = now;
  return now != was;
}

namespace {

// Whether valve v passes, at step s, a reverse flow beyond the valves' flow tolerance (or is
// `held_back`) while its state is open or active, and may still change that state in the step.
bool passes_reverse_flow(const NETWORK_BERNOULLI& network, const VALVE& v, int32_t s,
                         bool held_back) {
  if (!v.link_active || !v.upstream_chamber || !v.downstream_chamber ||
      s > v.control_state.size() || s > v.discharge.size() || v.control_state(s) < 0 ||
      v.control_state(s) > 1) {
    return false;
  }
  if (valve_type(v) == "PRV" && v.control_switches >= network.pressure_valve_retry_limit) {
    return false;
  }
  return v.discharge(s) < -valve_flow_tolerance || held_back;
}

}  // namespace

bool update_valve_check_states(NETWORK_BERNOULLI& network, int32_t s, bool at_rest_reverse) {
  const int32_t nv = network.valve_count;
  // The check valves held back, at the states the step was computed with.
  std::vector<bool> held_back(static_cast<size_t>(nv) + 1, false);
  for (int32_t j = 1; at_rest_reverse && j <= nv; ++j) {
    held_back[size_t(j)] = check_valve_held_back(network, network.valves(j), s);
  }
  double reducing = 0.0, others = 0.0;
  std::vector<bool> closing(static_cast<size_t>(nv) + 1, false);
  for (int32_t j = 1; j <= nv; ++j) {
    const VALVE& v = network.valves(j);
    if (!passes_reverse_flow(network, v, s, held_back[size_t(j)])) continue;
    const std::string type = valve_type(v);
    if (type == "PRV") {
      reducing = std::max(reducing, -v.discharge(s));
    } else if (type == "PSV" || type == "CV") {
      others = std::max(others, -v.discharge(s));
    } else {
      continue;
    }
    closing[size_t(j)] = true;
  }
  if (others > 0.0 && reducing > others &&
      junctions_cut_off(network, s, closing) >
          junctions_cut_off(network, s, std::vector<bool>(closing.size(), false))) {
    return false;
  }
  bool changed = false;
  for (int32_t j = 1; j <= nv; ++j) {
    changed = update_valve_check_state(network.valves(j), s, held_back[size_t(j)]) || changed;
  }
  return changed;
}

bool check_valve_states_at_failed_point(NETWORK_BERNOULLI& network, int32_t s,
                                        bool at_rest_reverse) {
  std::vector<int32_t> before;
  for (const VALVE& v : network.valves) before.push_back(valve_state(v, s));
  update_valve_check_states(network, s, at_rest_reverse);
  const int32_t pass = network.pressure_valve_pass;
  const bool settled = network.pressure_valves_settled;
  network.pressure_valves_settled = true;
  network.pressure_valve_pass = 1;
  update_pressure_valves(network, s);
  network.pressure_valve_pass = network.pressure_valves_settled ? pass : 1;
  network.pressure_valves_settled = settled;
  for (int32_t j = 1; j <= network.valve_count; ++j) {
    if (valve_state(network.valves(j), s) != before[size_t(j - 1)]) return true;
  }
  return false;
}

namespace {

// Whether other valves open without loss join the two chambers of `valve`, beside it (two
// valves back to back) or through further chambers (a ring of them): the balances then give
// the flow that enters the ring, and nothing in the valves' rows shares it out around the ring
// (the Newton system is singular).
bool on_lossless_ring(const VALVE& valve, CHAMBER& up, CHAMBER& dn, int32_t s) {
  // A ring holds another such valve at each end.
  const auto lossless_beside = [&](CHAMBER& c) {
    for (int32_t i = 1; i <= c.link_count && i <= c.pipes.size(); ++i) {
      VALVE* other = dynamic_cast<VALVE*>(c.pipes(i));
      if (other && other != &valve && other->link_active && open_without_loss(*other, s)) {
        return true;
      }
    }
    return false;
  };
  if (!lossless_beside(up) || !lossless_beside(dn)) return false;
  std::vector<CHAMBER*> reached{&up};
  for (size_t n = 0; n < reached.size(); ++n) {
    CHAMBER& c = *reached[n];
    for (int32_t i = 1; i <= c.link_count && i <= c.pipes.size(); ++i) {
      VALVE* other = dynamic_cast<VALVE*>(c.pipes(i));
      if (!other || other == &valve || !other->link_active || !open_without_loss(*other, s)) {
        continue;
      }
      CHAMBER* far = other->upstream_chamber == &c ? other->downstream_chamber
                                                   : other->upstream_chamber;
      if (far == &dn) return true;
      if (far && std::find(reached.begin(), reached.end(), far) == reached.end()) {
        reached.push_back(far);
      }
    }
  }
  return false;
}

// Whether a valve that holds one of its heads (an active reducing or sustaining valve) joins
// the two chambers of `valve`, beside it or on a ring with other valves open without loss: no
// row about the ring holds a discharge (the held valve's row gives a head, the others' give
// their chambers one head), and a flow round it enters no balance either (a check valve back
// to back with a reducing valve, at an iterate whose heads let it pass water; a reducing valve
// J7 -> J26, a check valve J26 -> J16 and a gate J7 -> J16).
bool beside_held_valve(const VALVE& valve, CHAMBER& up, CHAMBER& dn, int32_t s) {
  // The chambers reached from `up` through such valves, and whether a held valve led there.
  std::vector<std::pair<CHAMBER*, bool>> reached{{&up, false}};
  const auto seen = [&](CHAMBER* c, bool held) {
    return std::find(reached.begin(), reached.end(), std::make_pair(c, held)) != reached.end();
  };
  for (size_t n = 0; n < reached.size(); ++n) {
    const auto [c, held_before] = reached[n];
    for (int32_t i = 1; i <= c->link_count && i <= c->pipes.size(); ++i) {
      VALVE* other = dynamic_cast<VALVE*>(c->pipes(i));
      if (!other || other == &valve || !other->link_active) continue;
      const bool held = valve_held_end(*other, s) != 0;
      if (!held && !open_without_loss(*other, s)) continue;
      CHAMBER* far =
          other->upstream_chamber == c ? other->downstream_chamber : other->upstream_chamber;
      const bool through_held = held_before || held;
      if (far == &dn && through_held) return true;
      if (far && far != &dn && !seen(far, through_held)) reached.emplace_back(far, through_held);
    }
  }
  return false;
}

// Head loss (m per m3/s) of a lossless valve on a ring of them, or beside a valve that holds a
// head, small against any loss a network holds, so that its row keeps its discharge (the
// ring's valves share its flow).
constexpr double lossless_pair_resistance = 1e-5;

}  // namespace

void evaluate_valve_equation(VALVE& valve, NETWORK_EQUATION_ROW& row, double dt, int32_t s,
                             int32_t form) {
  const char* kind = "valve";
  if (no_energy_row(valve, row, s)) return;
  const double opening = s <= valve.relative_opening.size() ? valve.relative_opening(s) : 0.0;
  const auto local_loss = [&] {
    const double k = valve.compute_local_loss_coefficient(s, valve.fitting_name,
                                                          valve.section_kind, opening);
    valve.singular_loss(s) = k;
    return k;
  };
  if (valve.carries_air) {
    air_link_row(valve, row, dt, s, form, local_loss(), true, kind);
    return;
  }
  if (is_blocked(valve, s)) {
    row.count = 0;
    add_row_entry(row, valve.unknown_number, 1.0, kind, valve.element_number);
    if (s <= valve.imposed_discharge.size()) valve.discharge(s) = valve.imposed_discharge(s);
    row.residual = 0.0;
    row.value = valve.discharge(s);
    return;
  }
  CHAMBER& up = *valve.upstream_chamber;
  CHAMBER& dn = *valve.downstream_chamber;
  const ENDS e = water_ends(valve, s);
  const double c = dt / (2.0 * e.ae);
  const double o = g * dt * e.ae / valve.length;
  double f = start_row(valve, row, s, form, kind);
  const double k = local_loss();
  const double q = valve.discharge(s);
  if (valve.with_friction) {
    double t = 0.0;
    double slope = 0.0;  // t at the slope floor, for a valve nearly at rest
    const double sq = newton_slope_discharge(std::fabs(q));
    const bool at_rest = sq != std::fabs(q);
    if (valve.no_pipe_friction) {
      t = std::fabs(q) * c * k / valve.length;
      if (at_rest) slope = sq * c * k / valve.length;
    } else {
      const double lambda = valve.compute_pipe_friction_coefficient(std::fabs(q));
      valve.friction_coefficient(s) = lambda;
      t = std::fabs(q) * c * (lambda / valve.diameter + k / valve.length);
      // As in a pipe's row: the network program takes the row as its Jacobian, the derivative
      // of the valve's equation with its friction factor's change (the residual is the same).
      if (friction_derivative_on(valve)) add_friction_change(valve, row, c, q);
      if (at_rest) {
        const double lf = valve.compute_pipe_friction_coefficient(sq);
        slope = sq * c * (lf / valve.diameter + k / valve.length);
      }
    }
    f += q * t;
    row.coefficients(1) += 2.0 * (at_rest ? slope : t);
    if (roughness_optimised(valve)) {
      add_roughness_entry(valve, row, c, q, roughness_difference(valve, q) / valve.roughness,
                          kind);
    }
  }
  add_chamber_entries(valve, row, o, form, false, kind);
  if (!valve.shut) f += o * end_head_difference(valve, e);
  if (k == 0.0 && open_without_loss(valve, s) &&
      (on_lossless_ring(valve, up, dn, s) || beside_held_valve(valve, up, dn, s))) {
    f += o * lossless_pair_resistance * q;
    row.coefficients(1) += o * lossless_pair_resistance;
  }
  const std::string type = valve.fitting_name.substr(0, valve.fitting_name.find_last_not_of(' ') + 1);
  // A row of one coefficient keeps the columns of the plain valve row, at zero, so that its
  // columns are the same in every state of the valve (the sparse structure is laid out once,
  // in whatever state the valve starts); a column listed twice takes the coefficient at its
  // last entry, which the dense and the sparse assembly both keep.
  const auto single = [&](int32_t column, double coefficient) {
    int32_t last = 0;
    for (int32_t j = 1; j <= row.count; ++j) {
      row.coefficients(j) = 0.0;
      if (row.columns(j) == column) last = j;
    }
    if (last > 0) {
      row.coefficients(last) = coefficient;
    } else {
      add_row_entry(row, column, coefficient, kind, valve.element_number);
    }
  };
  // The pressure rows hold a head: its column is the chamber's unknown, so the coefficient is
  // the head derivative (1 at a junction).
  const bool prv_active = type == "PRV" && s <= valve.control_state.size() &&
                          valve.control_state(s) == 1;
  if (prv_active) {
    single(dn.unknown_number, dn.chamber_head_volume_derivative());
    f = dn.head(s) - network_atmospheric_head - valve.pressure_set_point;
  } else if (type == "PSV" && valve_state(valve, s) == psv_active) {
    single(up.unknown_number, -up.chamber_head_volume_derivative());
    f = -up.head(s) + network_atmospheric_head + valve.pressure_set_point;
  }
  // A closed pressure-reducing valve passes nothing; nor does a closed pressure-sustaining
  // valve, nor a check valve against a higher downstream head or closed by a reverse flow.
  // A valve closed by its state keeps a small conductance between its chambers' heads in the
  // Newton rows (its update holds the discharge at 0), so that a junction it cuts off from
  // every fixed head keeps its head in the system: the attempt then fails, rather than the
  // system being singular, and the state is checked again at its last iterate.
  // The Newton loop puts the closed valve's discharge at 0 and the row leaves it there; the
  // nonlinear program reads the discharge of its point, and the row Q = 0 holds it. The
  // balances of the valve's chambers, evaluated before the links' rows, have read the
  // discharge before it was put at 0: the loop counts that change in the iteration's increment
  // (take_closed_valve_reset), so that no iteration whose balances read a discharge the valve
  // no longer has ends the attempt.
  // An open check valve against a higher downstream head passes nothing in the Newton rows
  // only: the program bounds the valve's discharge at 0 and keeps its loss row, whose heads'
  // columns a row Q = 0 would drop wherever an iterate's heads cross (at a valve of little
  // loss, the solution's own heads, within round-off), so that the program's rows were no
  // smooth function of its point and the optimiser's steps ran off near the solution.
  const bool held = closed_by_state(valve, s);
  if (held || (type == "CV" && e.hd > e.hu && newton_slope_floors())) {
    if (newton_slope_floors()) {
      const double reset = std::fabs(valve.discharge(s));
      if (reset > closed_valve_reset.discharge) {
        closed_valve_reset.discharge = reset;
        closed_valve_reset.unknown = valve.unknown_number;
      }
      valve.discharge(s) = 0.0;
    }
    f = valve.discharge(s);
    single(valve.unknown_number, 1.0);
    if (held && newton_slope_floors()) {
      for (int32_t j = 1; j <= row.count; ++j) {
        if (!up.volume_constant && row.columns(j) == up.unknown_number) {
          row.coefficients(j) = -closed_valve_conductance * up.chamber_head_volume_derivative();
        } else if (!dn.volume_constant && row.columns(j) == dn.unknown_number) {
          row.coefficients(j) = closed_valve_conductance * dn.chamber_head_volume_derivative();
        }
      }
    }
  }
  finish_row(valve, row, f, s);
  if (valve.equation_off) clear_row(valve, row, s);
  if (up.volume_constant && dn.volume_constant) valve.between_fixed_chambers = true;
}

namespace {

// The heads of a weir's law at step s: each end's level over the crest, the upstream level at
// the start of the step (for a weir that runs dry during it), the high and the low side.
struct WEIR_STATE {
  double hmax = 0.0, hmin = 0.0, second_high = 0.0, sign = 1.0;
  int32_t high = 2, low = 3;  // row places: 2 the upstream chamber, 3 the downstream one
};

WEIR_STATE weir_state(DEVERSOIR& weir, int32_t s) {
  CHAMBER& up = *weir.upstream_chamber;
  CHAMBER& dn = *weir.downstream_chamber;
  const FLUID_PROPERTIES water = weir.network ? weir.network->fluid : network_water;
  const double pu = up.get_chamber_air_pressure_head(water, s);
  const double pd = dn.get_chamber_air_pressure_head(water, s);
  const double hu = up.head(s) - pu - weir.crest_level;
  const double hd = dn.head(s) - pd - weir.crest_level;
  // An end's level over the crest at the start of step s, from that step's start volume by the
  // chamber's own relation (a junction's volume is its height already).
  const auto start_over_crest = [&](CHAMBER& c) {
    const double start_volume = c.volume_start(s <= c.volume_start.size() ? s : 1);
    double start_height = start_volume;
    if (!is_junction(c) || (c.relation_kind != 0 && c.relation_kind != 4)) {
      start_height = c.height_of_volume(start_volume, s);
    }
    return start_height + c.position.z - weir.crest_level;
  };
  const double h1 = std::max(hu, 0.0);
  const double h2 = std::max(hd, 0.0);
  WEIR_STATE w;
  // With both ends below the crest the side that started the step higher is the high one, so
  // that a weir drawn either way runs dry alike.
  const bool forward =
      (h1 > 0.0 || h2 > 0.0) ? h2 <= h1 : start_over_crest(dn) <= start_over_crest(up);
  w.sign = forward ? 1.0 : -1.0;
  w.high = forward ? 2 : 3;
  w.low = forward ? 3 : 2;
  w.hmax = forward ? h1 : h2;
  w.hmin = forward ? h2 : h1;
  // The high side's own start level, whichever way the weir is drawn.
  w.second_high = start_over_crest(forward ? up : dn);
  return w;
}

}  // namespace

void evaluate_weir_equation(DEVERSOIR& weir, NETWORK_EQUATION_ROW& row, double, int32_t,
                            int32_t) {
  const char* kind = "weir";
  const int32_t s = weir.network ? weir.network->current_step_index : 1;
  CHAMBER& up = *weir.upstream_chamber;
  CHAMBER& dn = *weir.downstream_chamber;
  row.count = 0;
  add_row_entry(row, weir.unknown_number, 1.0, kind, weir.element_number);
  add_row_entry(row, up.unknown_number, 0.0, kind, weir.element_number);
  add_row_entry(row, dn.unknown_number, 0.0, kind, weir.element_number);
  Array1<double> scales(3);
  scales(1) = 1.0;
  scales(2) = up.area;
  scales(3) = dn.area;
  const WEIR_STATE w = weir_state(weir, s);
  const int32_t high = w.high, low = w.low;
  const double hmax = w.hmax, hmin = w.hmin, sign = w.sign;
  double f = 0.0;
  const double q = weir.discharge(s);
  if (hmax > 0.0 && hmax - hmin > 0.001) {
    weir_law_entries(weir, f, row, hmax, hmin, high, low, scales, sign, s);
    row.coefficients(1) *= weir.weir_discharge_factor;
    row.coefficients(2) *= weir.weir_level_factor;
    row.coefficients(3) *= weir.weir_level_factor;
  } else if (hmax > 0.0) {
    // Nearly level: a linear row in the level difference (at exactly 0.001 m as well), the
    // flow going from the high side to the low one as under the law.
    f = q - sign * (hmax - hmin);
    row.coefficients(high) = -sign / scales(high);
    row.coefficients(low) = sign / scales(low);
    if (hmin <= 0.0) {
      f = q - sign * hmax;
      row.coefficients(low) = 0.0;
    }
  } else if (w.second_high > 0.0) {
    weir_law_entries(weir, f, row, w.second_high, hmin, high, low, scales, sign, s);
  } else {
    // Both levels below the crest: nothing passes, whatever the weir carried before.
    f = q;
    row.coefficients(2) = row.coefficients(3) = 0.0;
  }
  row.residual = -f;
  row.count = weir.weir_two_entries ? 2 : 3;
  row.value = q;
}

void evaluate_weir_hessian(DEVERSOIR& weir, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, double& scalar, double,
                           int32_t) {
  const int32_t s = weir.network ? weir.network->current_step_index : 1;
  const int32_t up = weir.upstream_chamber->unknown_number;
  const int32_t dn = weir.downstream_chamber->unknown_number;
  const int32_t numbers[3][2] = {{up, up}, {dn, dn}, {up, dn}};
  count = weir.weir_two_entries ? 1 : 3;
  for (int32_t i = 1; i <= 3 && i <= values.size(); ++i) {
    first(i) = numbers[i - 1][0];
    second(i) = numbers[i - 1][1];
    values(i) = 0.0;
  }
  scalar = 0.0;
  const WEIR_STATE w = weir_state(weir, s);
  // Only the law's own branch moves its coefficients: the nearly level row is linear, and a
  // dry crest's row is constant in the heads.
  if (!(w.hmax > 0.0 && w.hmax - w.hmin > 0.001)) return;
  // In the heads, then per unit of the chambers' volumes as the row takes them.
  Array1<double> ones(3), heads(3);
  ones.fill(1.0);
  heads.fill(0.0);
  weir.compute_weir_second_derivatives(heads, {w.hmax, w.hmin}, {1, 2, 3}, ones, w.sign);
  // A low side below the crest does not move the law.
  if (!(w.hmin > 0.0)) heads(2) = heads(3) = 0.0;
  const double area[4] = {0.0, 1.0, weir.upstream_chamber->area, weir.downstream_chamber->area};
  const double k = weir.weir_level_factor;
  const bool up_high = w.high == 2;
  values(1) = k * heads(up_high ? 1 : 2) / (area[2] * area[2]);
  if (count == 1) return;
  values(2) = k * heads(up_high ? 2 : 1) / (area[3] * area[3]);
  values(3) = k * heads(3) / (area[2] * area[3]);
}

void apply_pipe_newton_update(PIPE& link, const Array1<double>& x, double t, int32_t s) {
  link.discharge(s) += x(link.unknown_number);
  link.clock = t;
}

namespace {

// The valve's gate follows its manoeuvre clock, and the relative opening of every step is the
// gate's.
void follow_manoeuvre(VALVE& valve, int32_t s) {
  valve.update_valve_opening(s);
  valve.gate_sets_openings = true;
  if (valve.relative_opening.size() > 0) {
    valve.relative_opening.fill(valve.area / (valve.valve_height * valve.valve_width));
  }
}

// A closing that starts now: its clock counts from the start of the step, not from whatever
// time the idle valve's clock has reached (the manoeuvre would end at once).
void start_closing_now(VALVE& valve) {
  valve.start_valve_closing();
  valve.clock_offset = 0.0;
}

}  // namespace

void update_valve_setting(VALVE& valve, const Array1<double>& x, double dt, bool converged,
                          int32_t s) {
  valve.discharge(s) += x(valve.unknown_number);
  const double t = valve.clock_offset + dt;
  if (converged) {
    valve.clock = t;
  } else if (valve.to_close && !valve.closed) {
    if (!valve.closing) start_closing_now(valve);
    valve.clock = valve.clock_offset + dt;
    follow_manoeuvre(valve, s);
    update_local_loss(valve, s);
  } else if (!valve.to_close) {
    valve.clock = t;
    // A gate that a closing has driven gives its openings from then on; the others keep the
    // openings they were given by step (a throttle's).
    if (valve.gate_sets_openings) {
      follow_manoeuvre(valve, s);
    } else {
      valve.update_valve_opening(s);
    }
    update_local_loss(valve, s);
  } else {
    valve.clock = t;
  }
  // The clock counts the manoeuvre under way: without one it stays at 0, so that a closing or
  // an opening started, or a manoeuvre turned back from its clock, counts from its own start.
  if (!converged && !valve.closing && !valve.opening) valve.clock = 0.0;
  if (!valve.carries_air && !is_blocked(valve, s) && closed_by_state(valve, s)) {
    valve.discharge(s) = 0.0;
  }
}

void update_regulated_valve_setting(VALVE_REGULATED& valve, const Array1<double>& x, double dt,
                                    bool converged, int32_t s) {
  valve.discharge(s) += x(valve.unknown_number);
  valve.clock = valve.clock_offset + dt;
  if (!converged && valve.to_close && !valve.closed) {
    if (!valve.closing) start_closing_now(valve);
    valve.clock = valve.clock_offset + dt;
    follow_manoeuvre(valve, s);
    update_local_loss(valve, s);
  }
  // The regulation closes the valve while the upstream head is below the chamber's target
  // head (a level, above the atmosphere's head); it never opens it again. Where the head is
  // back on the target, a closing of its own pauses: its clock stays where the step began, so
  // that no later opening update moves the gate on.
  if (valve.upstream_chamber) {
    const CHAMBER& up = *valve.upstream_chamber;
    if (up.head(s) >= up.level_bound + network_atmospheric_head) {
      if (valve.closing && !valve.to_close) valve.clock = valve.clock_offset;
    } else if (valve.closing || !valve.closed) {
      if (!valve.closing) start_closing_now(valve);
      valve.clock = valve.clock_offset + dt;
      follow_manoeuvre(valve, s);
      update_local_loss(valve, s);
    }
  }
  if (!converged && !valve.closing && !valve.opening) valve.clock = 0.0;
}

void restore_pipe_previous_state(PIPE& link, int32_t s) {
  link.discharge(s) = link.previous_discharge(s);
}

}  // namespace nolt

namespace nolt {
namespace {

// The discharge that a chamber's neighbour link gives a reach, and that link's unknown: the
// pipe-family link in position 1 when position 2 holds one, else what position 2 refers to,
// with the unknown of the chamber's first exchange series.
void neighbour_flow(const NETWORK_BERNOULLI* net, const CHAMBER& c, int32_t s, double& q,
                    int32_t& k) {
  q = 0.0;
  k = 0;
  if (c.link_count >= 2 && c.pipes(2)) {
    const PIPE* p = c.pipes(1);
    if (!p) return;
    q = s < 2 ? p->previous_discharge(s) : p->discharge(s - 1);
    k = p->unknown_number;
    return;
  }
  if (c.link_count >= 2) {
    const double* v = c.link_values(2, s < 2 ? s : s - 1);
    q = v ? *v : 0.0;
  }
  if (net && c.exchange_ids.size() >= 1) {
    const int32_t series = c.exchange_ids(1);
    if (series >= 1 && series <= net->series_unknown.size() && net->series_unknown(series) > 0) {
      k = net->series_unknown(series);
    }
  }
}

// The network's reach settings (theta, Pref, Qref, Aref) and the neighbour discharges of the
// reach's ends with their unknowns, at step s.
struct REACH_CONTEXT {
  double th = 1.0, pref = 0.0, qref = 0.0, aref = 1.0;
  double qin = 0.0, qout = 0.0;
  int32_t ku = 0, kd = 0;
};

REACH_CONTEXT reach_context(const PIPE_RIVER& reach, int32_t s) {
  const NETWORK_BERNOULLI* net = owning_network(reach.network);
  REACH_CONTEXT x;
  if (net) {
    x.th = net->river_implicit_weight;
    x.pref = net->river_reference_factor;
    x.qref = net->river_reference_discharge;
    x.aref = net->river_reference_area;
  }
  neighbour_flow(net, *reach.upstream_chamber, s, x.qin, x.ku);
  neighbour_flow(net, *reach.downstream_chamber, s, x.qout, x.kd);
  return x;
}

}  // namespace

void evaluate_river_pipe_equation(PIPE_RIVER& reach, NETWORK_EQUATION_ROW& row, double dt,
                                  int32_t s, int32_t form) {
  const char* kind = "river link";
  const REACH_CONTEXT x = reach_context(reach, s);
  const double th = x.th, pref = x.pref, qref = x.qref, aref = x.aref;
  const double qin = x.qin, qout = x.qout;
  const int32_t ku = x.ku, kd = x.kd;
  CHAMBER& up = *reach.upstream_chamber;
  CHAMBER& dn = *reach.downstream_chamber;
  const bool first = reach.step_count == 1 || s == 1;
  const double qp = first ? reach.previous_discharge(1) : reach.discharge(s - 1);
  const double hu = (first ? up.volume_start(1) : up.volume(s - 1)) / up.area;
  const double hd = (first ? dn.volume_start(1) : dn.volume(s - 1)) / dn.area;
  const double l = reach.length;
  const double lu = up.height(s) + up.position.z;
  const double ld = dn.height(s) + dn.position.z;
  const double bu = up.section_width, bd = dn.section_width;
  const double au = hu * bu, ad = hd * bd;
  const double am = (au + ad) / 2.0;
  const double per = (2.0 * hu + bu + bd + 2.0 * hd) / 2.0;
  const double gu = (2.0 * bu * bu * hu + 2.0 * bd * hd * bu) / 4.0;
  const double gd = (2.0 * bd * bd * hd + 2.0 * bd * hu * bu) / 4.0;
  const double alpha = reach.link_logistic.logistic1_value(qp);
  const double alpha1 = reach.link_logistic.logistic1_derivative(qp);
  const double q = reach.discharge(s);
  const double inertia = reach.with_inertia ? (q - qp) / dt : 0.0;
  const double d = reach.with_inertia ? 1.0 / dt : 0.0;
  const double e = reach.with_inertia ? -1.0 / dt : 0.0;
  const double r2 = reach.roughness * reach.roughness;
  const double root = std::sqrt(qp * qp + 1e-9);
  const double am2 = am * am;
  const double convection = 2.0 * alpha * qp * (qp - qin) / (am * l) +
                            2.0 * (1.0 - alpha) * qp * (qout - qp) / (am * l) -
                            qp * qp * (ad - au) / (am2 * l);
  const double mean_area = th * am + (1.0 - th) * aref;
  const double pressure = g * (ld - lu) / l * mean_area;
  const double friction = (g * q / r2) * (th * per * root / am2 + (1.0 - th) * pref * qref / (aref * aref));
  const double f = inertia + th * convection + pressure + friction;
  row.count = 0;
  const int32_t number = reach.element_number;
  const bool later = s > 1;
  if (later && form == 1) {
    add_row_entry(row, -reach.unknown_number,
                  e + th * (2.0 * alpha * (2.0 * qp - qin) / (l * am) +
                            2.0 * alpha1 * (qp * qp - qin * qp) / (l * am) +
                            (1.0 - alpha) * 2.0 * (qout - 2.0 * qp) / (l * am) -
                            2.0 * alpha1 * (qout * qp - qp * qp) / (l * am) -
                            2.0 * qp * (ad - au) / (am2 * l)) +
                      (g * q / r2) * th * per * qp / (root * am2),
                  kind, number);
  }
  if (later && (ku != 0 || form == 1)) {
    add_row_entry(row, -ku, -2.0 * alpha * qp * th / (l * am), kind, number);
  }
  if (later && (kd != 0 || form == 1)) {
    add_row_entry(row, -kd, 2.0 * (1.0 - alpha) * qp * th / (l * am), kind, number);
  }
  add_row_entry(row, reach.unknown_number,
                d + (g / r2) * (th * per * root / am2 +
                                (1.0 - th) * pref * std::sqrt(qref * qref + 1e-9) / (aref * aref)),
                kind, number);
  const double am4 = am2 * am2;
  // The previous depths are volumes over the chambers' areas.
  if (later && (up.unknown_number > 0 || form == 1)) {
    add_row_entry(row, -up.unknown_number,
                  (th * (-(bu / am2) * qp * (qp - qin) * alpha / l -
                         (1.0 - alpha) * 2.0 * qp * (qout - qp) * (bu / 2.0) / (l * am2) -
                         (qp * qp / l) * (-bu * am2 - (ad - au) * gu) / am4) +
                   (g / l) * (ld - lu) * th * bu / 2.0 +
                   (g * q / r2) * th * root * (am2 - gu * per) / am4) /
                      up.area,
                  kind, number);
  }
  if (later && (dn.unknown_number > 0 || form == 1)) {
    add_row_entry(row, -dn.unknown_number,
                  (th * (-(bd / am2) * qp * (qp - qin) * alpha / l -
                         (1.0 - alpha) * 2.0 * qp * (qout - qp) * (bd / 2.0) / (l * am2) -
                         (qp * qp / l) * (bd * am2 - (ad - au) * gd) / am4) +
                   (g / l) * (ld - lu) * th * bd / 2.0 +
                   (g * q / r2) * th * root * (am2 - gd * per) / am4) /
                      dn.area,
                  kind, number);
  }
  // The levels move with the chambers' unknowns by their head derivatives.
  if (up.unknown_number > 0) {
    add_row_entry(row, up.unknown_number,
                  -(g / l) * mean_area * up.chamber_head_volume_derivative(), kind, number);
  }
  if (dn.unknown_number > 0) {
    add_row_entry(row, dn.unknown_number,
                  (g / l) * mean_area * dn.chamber_head_volume_derivative(), kind, number);
  }
  row.residual = -f;
  row.value = q;
}

void evaluate_river_pipe_hessian(PIPE_RIVER& reach, Array1<double>& values, Array1<int32_t>& first,
                                 Array1<int32_t>& second, int32_t& count, double dt, int32_t s) {
  count = 0;
  if (reach.step_count == 1 || s < 2) {
    values.fill(0.0);
    return;
  }
  const REACH_CONTEXT context = reach_context(reach, s);
  const double th = context.th, pref = context.pref, qref = context.qref, aref = context.aref;
  const double qin = context.qin, qout = context.qout;
  const int32_t ku = context.ku, kd = context.kd;
  CHAMBER& up = *reach.upstream_chamber;
  CHAMBER& dn = *reach.downstream_chamber;
  enum { QP, QIN, QOUT, DU, DD, YU, YD, Q, ARGUMENTS };
  const double at[ARGUMENTS] = {reach.discharge(s - 1),
                                qin,
                                qout,
                                up.volume(s - 1) / up.area,
                                dn.volume(s - 1) / dn.area,
                                up.height(s) + up.position.z,
                                dn.height(s) + dn.position.z,
                                reach.discharge(s)};
  const int32_t number[ARGUMENTS] = {-reach.unknown_number, -ku, -kd, -up.unknown_number,
                                     -dn.unknown_number, up.unknown_number, dn.unknown_number,
                                     reach.unknown_number};
  // The change of each argument per unit of its unknown.
  const double scale[ARGUMENTS] = {1.0, 1.0, 1.0, 1.0 / up.area, 1.0 / dn.area,
                                   up.chamber_head_volume_derivative(),
                                   dn.chamber_head_volume_derivative(), 1.0};
  const bool present[ARGUMENTS] = {true, ku != 0, kd != 0, up.unknown_number > 0,
                                   dn.unknown_number > 0, up.unknown_number > 0,
                                   dn.unknown_number > 0, true};
  const double l = reach.length, bu = up.section_width, bd = dn.section_width;
  const double r2 = reach.roughness * reach.roughness;
  const LOGISTIC_1_PARAMETER& upwind = reach.link_logistic;
  // The row's residual over the arguments, as the reach row writes it.
  const auto row_value = [&](const HYPER_DUAL (&x)[ARGUMENTS]) {
    const HYPER_DUAL qp = x[QP];
    const HYPER_DUAL au = bu * x[DU], ad = bd * x[DD];
    const HYPER_DUAL am = 0.5 * (au + ad);
    const HYPER_DUAL per = 0.5 * ((bu + bd) + 2.0 * (x[DU] + x[DD]));
    const HYPER_DUAL alpha =
        hyper_chain(qp, upwind.logistic1_value(qp.v), upwind.logistic1_derivative(qp.v),
                    upwind.logistic1_second_derivative(qp.v));
    const HYPER_DUAL inertia =
        reach.with_inertia ? (1.0 / dt) * (x[Q] - qp) : hyper_constant(0.0);
    const HYPER_DUAL root = hyper_sqrt(1e-9 + qp * qp);
    const HYPER_DUAL over = reciprocal(am * hyper_constant(l));
    const HYPER_DUAL convection = 2.0 * (alpha * qp * (qp - x[QIN]) * over) +
                                  2.0 * ((1.0 + -1.0 * alpha) * qp * (x[QOUT] - qp) * over) -
                                  qp * qp * (ad - au) * over / am;
    const HYPER_DUAL mean_area = th * am + hyper_constant((1.0 - th) * aref);
    const HYPER_DUAL pressure = (g / l) * ((x[YD] - x[YU]) * mean_area);
    const HYPER_DUAL friction =
        (g / r2) * (x[Q] * (th * (per * root / (am * am)) +
                            hyper_constant((1.0 - th) * pref * qref / (aref * aref))));
    return inertia + th * convection + pressure + friction;
  };
  static constexpr int32_t pairs[19][2] = {
      {QP, QP}, {QIN, QP}, {QP, QOUT}, {QP, Q},    {DU, QP},   {QP, DD},   {DU, DU},
      {DD, DD}, {DU, DD},  {DU, YU},   {DD, YD},   {DU, YD},   {DD, YU},   {DU, Q},
      {DD, Q},  {QIN, DU}, {QIN, DD},  {DU, QOUT}, {DD, QOUT}};
  // Arguments that share an unknown (a neighbour that is both the upstream and the
  // downstream one) move together: each pair of unknowns is seeded in all its arguments, once.
  for (const auto& [a, b] : pairs) {
    if (!present[a] || !present[b]) continue;
    const int32_t x = number[a], y = number[b];
    bool seen = false;
    for (int32_t k = 1; k <= count; ++k) {
      seen = seen || (first(k) == x && second(k) == y) || (first(k) == y && second(k) == x);
    }
    if (seen) continue;
    HYPER_DUAL v[ARGUMENTS];
    for (int32_t i = 0; i < ARGUMENTS; ++i) {
      v[i] = hyper_constant(at[i]);
      if (present[i] && number[i] == x) v[i].d1 = scale[i];
      if (present[i] && number[i] == y) v[i].d2 = scale[i];
    }
    ++count;
    first(count) = x;
    second(count) = y;
    values(count) = row_value(v).d12;
  }
}

}  // namespace nolt
