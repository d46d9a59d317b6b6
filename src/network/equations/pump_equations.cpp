// The pump row and the pumps' start/stop operation.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"

#include "network/equations/equations.hpp"
#include "network/equations/row_entries.hpp"

namespace nolt {
namespace {

double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }

// Curve discharge at a head difference (column 1 against column 2 of the curve points).
double curve_discharge(PUMP_LINEAR& pump, double head_difference) {
  TABULAR_VALUES& c = pump.curve_points;
  if (c.row_count < 1 || c.column_count < 2) return 0.0;
  c.interpolate_tabular_values(head_difference);
  return c.row(2);
}

// The new discharge of every step at curve discharge qc and speed factor r.
void set_operation_discharge(PUMP_LINEAR& pump, double qc, double r, double dt, bool fill,
                             bool set_only) {
  const int32_t n = pump.discharge.size();
  if (fill) {
    for (int32_t k = 1; k <= n; ++k) pump.discharge(k) = qc * r;
  } else if (set_only) {
    for (int32_t k = 1; k <= n; ++k) pump.discharge(k) = qc * r;
    return;
  } else {
    for (int32_t k = 1; k <= n; ++k) pump.discharge(k) = 0.5 * (pump.discharge(k) + qc * r);
  }
  pump.initial_condition = pump.discharge;
  pump.ramp_clock += dt;
}

// The pump's time pattern scales its law at the network's current time. Before its first row
// and past its last the pattern holds its end factor: carried on along its end slope it would
// reach factors below 0 (a pump driving water back) or above any it gives. A pattern of one
// row holds it in any case.
double pattern_factor(PUMP_LINEAR& pump) {
  TABULAR_VALUES& pattern = pump.pattern_table;
  if (!pump.pattern_on || !pattern.values.is_allocated() || pattern.row.size() < 2) {
    return 1.0;
  }
  const double t = pump.network ? pump.network->network_current_time() : 0.0;
  interpolate_series_holding_ends(pattern, t);
  return pattern.row(2);
}

bool law_delivers_one_way(const PUMP_LINEAR& pump) { return pump_delivers_one_way(pump); }

// The value of the pump's second characteristic at step s, kept in its series (sized to the
// pump's steps on first use).
void store_characteristic_value(PUMP_LINEAR& pump, int32_t s) {
  Array1<double>& series = pump.characteristic_series;
  const int32_t n = std::max<int32_t>(pump.discharge.size(), s);
  if (series.size() < n) {
    Array1<double> grown(n);
    grown.fill(0.0);
    for (int32_t k = 1; k <= series.size(); ++k) grown(k) = series(k);
    series = std::move(grown);
  }
  double total = 0.0;
  Array2<double> gradient, second;
  pump.evaluate_pump_characteristic(total, s, s, gradient, second, pump.aux_coefficients,
                                    pump.aux_size_coefficients, pump.aux_steepness, true);
  series(s) = total;
}

// The polynomial law reads a zero Qbep (the attribute's default) as 1, and keeps it: its row
// and its second derivatives divide by it.
void read_zero_bep_as_one(PUMP_LINEAR& pump) {
  const bool polynomial = pump.curve_type >= 0 && pump.curve_type != 2 && pump.curve_type != 3;
  if (polynomial && pump.bep_discharge == 0.0) pump.bep_discharge = 1.0;
}

// The polynomial's speed factor, P2 of |Qbep| (1 without size coefficients), at the Qbep of
// its row (a zero Qbep read as 1).
double polynomial_size_factor(const PUMP_LINEAR& pump) {
  const double n = pump.bep_discharge == 0.0 ? 1.0 : pump.bep_discharge;
  const int32_t ms = pump.size_coefficient_count;
  if (ms <= 0) return 1.0;
  double speed = pump.size_coefficients(1);
  for (int32_t i = 1; i <= ms - 1; ++i) {
    speed += pump.size_coefficients(i + 1) * std::pow(std::fabs(n), i);
  }
  return speed;
}

// The head the pump raises from its first chamber to its second at zero discharge, pattern
// included: the cubic's d, the power law's c3, the polynomial's -c(1) P2 (its row states
// H1 - H2 = its value; 0 without coefficients).
double shut_off_gain(const PUMP_LINEAR& pump, double omega) {
  if (pump.curve_type == 3) return omega * std::get<3>(pump.cubic_coefficients);
  if (pump.curve_type == 2) return omega * pump.head_coefficients(3);
  const double c1 = pump.head_coefficient_count > 0 ? pump.head_coefficients(1) : 0.0;
  return -omega * c1 * polynomial_size_factor(pump);
}

// A pump delivers only in its own direction: against a lift above its head at zero discharge
// (or stopped by its pattern) it is closed, as a check valve on its delivery would close it.
// Within `tolerance` (m) of that head the pump counts as closed too.
bool closed_as_check_valve(const PUMP_LINEAR& pump, double omega, double hu, double hd,
                           double tolerance = 0.0) {
  if (!law_delivers_one_way(pump)) return false;
  return !(omega > 0.0) || hd - hu > shut_off_gain(pump, omega) - tolerance;
}

// A converged discharge below this (m3/s) is a reverse flow that the check valve stops.
constexpr double reverse_flow_tolerance = 1e-9;

// In the Newton loop the power law's slope is taken no closer to zero discharge than 0.01 m3/h:
// there it would be infinite (an exponent below 1) or zero (above 1). The cubic and the polynomial take theirs
// at newton_slope_discharge, as the links do: 0.01 m3/h at an iterate at rest (a start from
// rest, or a pump opened again after an iteration that held it closed), whose row would
// otherwise leave the discharge out. The row's value, and so the state it converges to, is the
// law's own.
constexpr double slope_floor_hourly = 1e-2;
// The conductance (m3/s per m of head) that ties a closed pump's two chambers in its row.
constexpr double closed_conductance = 1e-8;

// A power law of an exponent above 1 is flat at rest, and a steep one (an exponent of 8 or
// more, as three curve points of a sharp fall give) is almost flat up to well into its range:
// a Newton row of the law's slope there sends the discharge far past the law's range at the
// first step, and two such pumps side by side give two rows that differ only in that
// near-zero slope, a singular system. Well below the discharge the law gives at the current
// heads, the row is written in the law's inverse form Q = q(H2 - H1), whose slope in the heads
// is finite there; elsewhere the law's own form, which converges from above. Both forms have
// the same root. Near the shut-off head the inverse's slope grows without bound: it is taken
// no closer to that head than this share of it, and the law's own slope no flatter than the
// inverse of that one, so that pumps side by side at their shut-off keep a regular system.
constexpr double shut_off_margin = 1e-6;
// The inverse form is taken where the law's slope at the iterate is below this share of its
// slope at the discharge of the heads.
constexpr double flat_slope_ratio = 1e-8;

// The power law's discharge (m3/s) at head difference dh (m) below its shut-off head, pattern
// omega included: (c3 - dh / omega)^(1 / c1) / c2^(1 / c1), the law reading m3/h.
double power_law_discharge(const PUMP_LINEAR& pump, double omega, double dh) {
  const Array1<double>& c = pump.head_coefficients;
  return std::pow(std::max(c(3) - dh / omega, 0.0) / c(2), 1.0 / c(1)) / 3600.0;
}

// The flattest slope (m per m3/s, as a magnitude, before the pattern's factor) that the Newton
// row of a power law of an exponent above 1 takes: that of the law at the shut-off margin.
double power_law_least_slope(const PUMP_LINEAR& pump) {
  const Array1<double>& c = pump.head_coefficients;
  if (!(c(1) > 1.0) || !(c(2) > 0.0) || !(c(3) > 0.0)) return 0.0;
  const double margin = shut_off_margin * c(3);
  const double q = power_law_discharge(pump, 1.0, c(3) - margin);
  return q > 0.0 ? c(1) * margin / q : 0.0;
}

// The row of an open power-law pump in its inverse form, when its iterate q lies below the
// law's discharge at the heads hu and hd: F = q(hd - hu) - Q, oriented as the law's own row
// (positive while the discharge is below the law's). The head columns hold their
// coefficients before the chambers' derivatives. False, and nothing written, elsewhere.
bool power_law_row_by_discharge(const PUMP_LINEAR& pump, double omega, double q, double hu,
                                double hd, NETWORK_EQUATION_ROW& row) {
  const Array1<double>& c = pump.head_coefficients;
  if (!(c(1) > 1.0) || !(c(2) > 0.0) || !(c(3) > 0.0) || !(omega > 0.0)) return false;
  const double dh = hd - hu;
  const double shut_off = omega * c(3);
  if (!(dh < shut_off)) return false;
  const double target = power_law_discharge(pump, omega, dh);
  // The law's own slope at the iterate (at least the Newton floor's), against its slope at
  // the discharge of the heads: a law that is not that flat keeps its own form, which holds
  // the heads of a zone that the pump alone feeds.
  const double x = std::max(std::fabs(3600.0 * q), slope_floor_hourly);
  if (!(q < target) || !(std::pow(x / (3600.0 * target), c(1) - 1.0) < flat_slope_ratio)) {
    return false;
  }
  // dq/d(dh) = -q / (c1 (omega c3 - dh)), taken no closer to the shut-off than the margin.
  const double room = std::max(shut_off - dh, shut_off_margin * shut_off);
  const double at = power_law_discharge(pump, omega, shut_off - room);
  const double slope = -at / (c(1) * room);
  Array1<double>& a = row.coefficients;
  a(1) = -1.0;
  a(2) = slope;
  a(3) = -slope;
  row.residual = -(target - q);
  return true;
}

}  // namespace

bool pump_delivers_one_way(const PUMP_LINEAR& pump) { return pump.curve_type >= 0; }

double merged_pump_link_direction(const PUMP_LINEAR& pump, const PIPE& link,
                                  const CHAMBER& merged) {
  // Into the chamber at the pump's second end and on through the link, or into the chamber at
  // its first end through the link and on through the pump.
  const bool leaves = link.upstream_chamber == &merged;
  return (&merged == pump.second_chamber) == leaves ? 1.0 : -1.0;
}

bool evaluate_pump_hessian(PUMP_LINEAR& pump, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, int32_t s) {
  double head = 0.0;
  read_zero_bep_as_one(pump);
  pump.compute_pump_head_hessian(values, first, second, count, head, s);
  if (!pump.in_operation) return true;
  const int32_t step = std::clamp<int32_t>(s, 1, static_cast<int32_t>(pump.discharge.size()));
  const double q = pump.discharge(step);
  // The law's second derivatives are in its own variable: the row's discharge is per second,
  // the polynomial's argument |n Q / Qbep|; the pattern scales the law.
  double chain = pattern_factor(pump);
  // A closed pump's row Q = 0 is linear.
  if (pump.check_closed && law_delivers_one_way(pump)) {
    for (int32_t i = 1; i <= count; ++i) values(i) = 0.0;
    return true;
  }
  if (pump.curve_type == 3) {
    // The row's even term b Q |Q| turns with the sign of the discharge: 6 a Q - 2 b at a
    // reverse one (the law's values already turn with a reversed row).
    if (q < 0.0) {
      values(1) -= (pump.negate_when_reversed ? -4.0 : 4.0) * std::get<1>(pump.cubic_coefficients);
    }
  } else if (pump.curve_type == 2) {
    // The row's law turns with the sign of the discharge.
    chain *= 3600.0 * 3600.0 * sign_of(q);
  } else if (pump.curve_type >= 0) {
    // So does the polynomial's part beyond its constant.
    const double n = pump.step_opening_factor(s) / pump.bep_discharge;
    chain *= n * n * sign_of(q);
  } else if (pump.curve_type < 0 && pump.zero_when_opposed &&
             pump.guarded_bep_discharge() * q < 0.0) {
    chain = 0.0;
  }
  for (int32_t i = 1; i <= count; ++i) values(i) *= chain;
  // The heads enter with the signs of the row's head entries (the law's values already turn
  // with a reversed row).
  const int32_t law_count = count;
  const bool gain_first = pump.curve_type == 3 || pump.curve_type == 2;
  bool exact = true;
  const auto end = [&](CHAMBER& c, double sign) {
    double d = 0.0;
    if (c.unknown_number <= 0) return;
    if (!c.chamber_head_volume_second_derivative(d)) {
      exact = false;
      return;
    }
    if (d == 0.0 || count >= values.size()) return;
    ++count;
    values(count) = sign * d;
    first(count) = second(count) = c.unknown_number;
  };
  end(*pump.second_chamber, gain_first ? -1.0 : 1.0);
  end(*pump.first_chamber, gain_first ? 1.0 : -1.0);
  if (pump.negate_when_reversed && q < 0.0) {
    for (int32_t i = law_count + 1; i <= count; ++i) values(i) = -values(i);
  }
  return exact;
}

void evaluate_pump_equation(PUMP_LINEAR& pump, NETWORK_EQUATION_ROW& row, double, int32_t s,
                            int32_t) {
  const char* kind = "pump";
  CHAMBER& up = *pump.first_chamber;
  CHAMBER& dn = *pump.second_chamber;
  const double hu = up.head(s);
  const double hd = dn.head(s);
  const double q = pump.discharge(s);
  double omega = pattern_factor(pump);
  double f = 0.0;
  double opening_slope = 0.0;
  double bep_slope = 0.0;
  // An inactive pump names its columns with zero coefficients.
  row.count = 0;
  add_row_entry(row, pump.discharge_unknown, 0.0, kind, pump.pump_number);
  add_row_entry(row, dn.unknown_number, 0.0, kind, pump.pump_number);
  add_row_entry(row, up.unknown_number, 0.0, kind, pump.pump_number);
  const int32_t cleared = std::min(pump.derivative_capacity, row.capacity);
  for (int32_t j = 4; j <= cleared; ++j) row.coefficients(j) = 0.0;
  row.value = q;
  if (!pump.in_operation) {
    row.residual = 0.0;
    return;
  }
  Array1<double>& a = row.coefficients;
  const Array1<double>& cc = pump.head_coefficients;
  // A closed pump's row holds Q = 0: the law is then never met at a negative discharge, where
  // a law of |Q| would give the head of a forward one. Its head columns keep a conductance of
  // closed_conductance (m3/s per m), so that a junction whose links are all closed pumps (the
  // junction between two pumps in series) keeps its head in the Newton system; the residual is
  // the discharge alone, which the update holds at 0.
  if (pump.check_closed && law_delivers_one_way(pump)) {
    a(1) = 1.0;
    if (newton_slope_floors()) {
      a(2) = closed_conductance * dn.chamber_head_volume_derivative();
      a(3) = -closed_conductance * up.chamber_head_volume_derivative();
    }
    row.residual = -q;
    return;
  }
  // The chamber columns are their unknowns: the heads enter through their derivatives.
  const double du = up.chamber_head_volume_derivative();
  const double dd = dn.chamber_head_volume_derivative();
  if (pump.curve_type == 3) {
    // The cubic's even term goes on through zero discharge as b Q |Q| (the law turned about
    // its head at zero discharge, as the power law's), so that at a lift below d its only root
    // is the forward one, never a reverse discharge with the head of a forward one.
    const auto& [ca, cb, cc3, cd] = pump.cubic_coefficients;
    const double aq = std::fabs(q);
    const double sq = newton_slope_discharge(aq);
    a(1) = 3.0 * ca * sq * sq + 2.0 * cb * sq + cc3;
    a(2) = -1.0;
    a(3) = 1.0;
    f = ca * q * q * q + cb * q * aq + cc3 * q + cd;
  } else if (pump.curve_type == 2) {
    // The law reads the discharge per hour: dF/dq carries the factor 3600. An open pump's
    // law goes on through zero discharge with the sign of q (c3 - c2 sign(q) |3600 q|^c1, a
    // head that grows as the flow turns back), so that its only root is the forward one; its
    // slope is taken no closer to zero discharge than the floor, where it would be infinite
    // (c1 < 1) or zero (c1 > 1).
    // Outside the Newton loop the slope is the law's own, but at rest: there it is infinite
    // (c1 < 1) or 0 (c1 > 1), and the floor's stands for it.
    const double x = std::fabs(3600.0 * q);
    f = cc(3) - cc(2) * std::pow(x, cc(1)) * sign_of(q);
    const double xs = newton_slope_floors() || x == 0.0 ? std::max(x, slope_floor_hourly) : x;
    a(1) = -3600.0 * cc(1) * cc(2) * std::pow(xs, cc(1) - 1.0);
    a(2) = -1.0;
    a(3) = 1.0;
    if (newton_slope_floors() && power_law_row_by_discharge(pump, omega, q, hu, hd, row)) {
      a(2) *= dd;
      a(3) *= du;
      return;
    }
    if (newton_slope_floors()) a(1) = std::min(a(1), -power_law_least_slope(pump));
  } else {
    a(2) = 1.0;
    a(3) = -1.0;
    if (pump.curve_type < 0) {
      // A Qbep of 0 counts as positive (guarded): a reverse flow is opposed to it.
      if (pump.zero_when_opposed && pump.guarded_bep_discharge() * q < 0.0) {
        a(1) = 0.0;
        omega = 0.0;
      } else {
        // The two-factor smoothed characteristic of the pump laws, with its derivatives in
        // the opening factor and Qbep for the unknowns the pump has.
        Array2<double>& gradient = pump.curve_gradient_work;
        pump.evaluate_smoothed_curve(f, 1, s, gradient, pump.curve_second_work,
                                     pump.head_coefficients,
                                     pump.size_coefficients,
                                     {pump.head_steepness, pump.size_steepness});
        a(1) = gradient(1, 1);
        opening_slope = gradient(1, 2);
        bep_slope = gradient(1, 3);
      }
      if (pump.characteristic_on) store_characteristic_value(pump, s);
      // The pattern scales the whole law, and so its slopes in the extra unknowns as well as
      // its slope in the discharge: the row's derivatives in them are those of omega f.
      if (pump.opening_unknown > 0) {
        add_row_entry(row, pump.opening_unknown, omega * opening_slope, kind, pump.pump_number);
      }
      if (pump.bep_unknown > 0) {
        add_row_entry(row, pump.bep_unknown, omega * bep_slope, kind, pump.pump_number);
      }
    } else {
      read_zero_bep_as_one(pump);
      const double n = pump.bep_discharge;
      const double r = pump.opening_factor(std::min<int32_t>(s, pump.opening_factor.size()));
      const int32_t m = pump.head_coefficient_count;
      const double y = std::fabs(q * r / n);
      const double sq = newton_slope_discharge(std::fabs(q));
      const double sy = sq != std::fabs(q) ? std::fabs(sq * r / n) : y;
      // The part beyond the constant turns with the sign of the discharge (the law of |x|
      // turned about its value at zero discharge), so that the pump's only root is the
      // forward one: sign(q) sum c(i+1) y^i, whose slope is sum i c(i+1) y^(i-1) r / N.
      double rise = 0.0;
      double slope = 0.0;
      for (int32_t i = 1; i <= m - 1; ++i) {
        rise += cc(i + 1) * std::pow(y, i);
        slope += i * cc(i + 1) * std::pow(sy, i - 1);
      }
      const double value = (m > 0 ? cc(1) : 0.0) + sign_of(q) * rise;
      slope *= r / n;
      const double speed = polynomial_size_factor(pump);
      f = value * speed;
      a(1) = slope * speed;
    }
  }
  a(1) *= omega;
  f = omega * f + a(2) * hd + a(3) * hu;
  a(2) *= dd;
  a(3) *= du;
  if (pump.negate_when_reversed && q < 0.0) {
    f = -f;
    for (int32_t j = 1; j <= std::max(cleared, row.count); ++j) a(j) = -a(j);
  }
  row.residual = -f;
}

bool update_pump_check_state(PUMP_LINEAR& pump, int32_t s, bool converged) {
  const bool was = pump.check_closed;
  // On a converged state an open pump that carries reverse flow closes as well: a law that
  // holds only the heads (a pump without a characteristic adds no head) leaves its discharge
  // to the network.
  const bool reversed = converged && !was && law_delivers_one_way(pump) &&
                        s >= 1 && s <= pump.discharge.size() &&
                        pump.discharge(s) < -reverse_flow_tolerance;
  pump.check_closed = pump.in_operation && pump.first_chamber && pump.second_chamber &&
                      (reversed ||
                       closed_as_check_valve(pump, pattern_factor(pump),
                                             pump.first_chamber->head(s),
                                             pump.second_chamber->head(s)));
  return pump.check_closed != was;
}

bool pump_lift_at_shut_off(PUMP_LINEAR& pump, int32_t s, double tolerance) {
  if (!pump.in_operation || !pump.first_chamber || !pump.second_chamber) return false;
  return closed_as_check_valve(pump, pattern_factor(pump), pump.first_chamber->head(s),
                               pump.second_chamber->head(s), tolerance);
}

void apply_pump_newton_update(PUMP_LINEAR& pump, const Array1<double>& x, int32_t s) {
  // A closed pump passes nothing (its row's conductance only ties its chambers' heads).
  if (pump.check_closed && law_delivers_one_way(pump)) {
    pump.discharge(s) = 0.0;
    return;
  }
  pump.discharge(s) += x(pump.discharge_unknown);
}

void update_pump_operation(PUMP_LINEAR& pump, double dt, int32_t fill_flag, int32_t set_only,
                           double hold_value, bool hold) {
  const double hu = *pump.first_chamber_head;
  const double hd = *pump.second_chamber_head;
  const double qc = curve_discharge(pump, hu - hd);
  double r = 1.0;
  if (!pump.running) {
    if (hu <= pump.lower_switch_head) {
      r = 0.0;
      if (pump.stopping) {
        if (pump.ramp_clock < pump.stop_ramp_time) {
          r = 1.0 - pump.ramp_clock / pump.stop_ramp_time;
        } else {
          pump.stopping = false;
        }
      }
    } else if (hu > pump.lower_switch_head && (!hold || hold_value < 0.0)) {
      // A suction head that is no number starts nothing.
      pump.running = true;
      pump.ramp_clock = dt;
      if (dt < pump.start_ramp_time) r = dt / pump.start_ramp_time;
    }
  } else if (hu <= pump.upper_switch_head) {
    pump.running = false;
    pump.stopping = true;
    pump.ramp_clock = dt;
    if (dt < pump.stop_ramp_time) r = 1.0 - dt / pump.stop_ramp_time;
  } else if (pump.ramp_clock < pump.start_ramp_time) {
    r = pump.ramp_clock / pump.start_ramp_time;
  }
  set_operation_discharge(pump, qc, r, dt, fill_flag == 1, set_only == 1);
}

void update_regulated_pump_operation(PUMP_REGULATED& pump, double time_step, int32_t pass_count,
                                     int32_t pass_number, double guard_value, bool start_guard,
                                     int32_t& starts_under_way) {
  double h_ref = 0.0;
  if (pump.air_pressure_reference == 1) {
    const double rho = pump.network ? pump.network->fluid.density : 1000.0;
    const FLUID_PROPERTIES fluid{network_water.kinematic_viscosity, rho, network_water.exponent};
    if (pump.first_chamber_attached && pump.first_chamber) {
      h_ref = pump.first_chamber->get_chamber_air_pressure_head(fluid, 1);
    } else if (pump.second_chamber_attached && pump.second_chamber) {
      h_ref = pump.second_chamber->get_chamber_air_pressure_head(fluid, 1);
    } else {
      h_ref = network_atmospheric_pressure / network_gravity / rho;
    }
  }
  const double h1 = *pump.first_chamber_head;
  const double h2 = *pump.second_chamber_head;
  const double x = h1 - h_ref;
  // The curve read at H1 - H2 - h_ref: the abscissa column raised by h_ref for this lookup.
  TABULAR_VALUES& curve = pump.curve_points;
  double qc = 0.0;
  if (curve.row_count >= 1 && curve.column_count >= 2) {
    const int32_t col = curve.abscissa_column;
    // Kept as they were: a raise and a lowering by h_ref do not give every value back.
    std::vector<double> kept(static_cast<size_t>(curve.row_count));
    for (int32_t i = 1; i <= curve.row_count; ++i) {
      kept[static_cast<size_t>(i - 1)] = curve.values(i, col);
      curve.values(i, col) += h_ref;
    }
    const double kept_min = curve.min_abscissa, kept_max = curve.max_abscissa;
    curve.min_abscissa += h_ref;
    curve.max_abscissa += h_ref;
    curve.interpolate_tabular_values(h1 - h2);
    qc = curve.row(2);
    for (int32_t i = 1; i <= curve.row_count; ++i) {
      curve.values(i, col) = kept[static_cast<size_t>(i - 1)];
    }
    curve.min_abscissa = kept_min;
    curve.max_abscissa = kept_max;
  }
  double g = 1.0;
  // A reduced head that is no number passes no threshold: a running pump without a held start
  // stops and a stopped one stays stopped, rather than keep full speed on a head it has not.
  if (pump.running) {
    if (x > pump.upper_switch_head || pump.start_held) {
      if (pump.ramp_clock < pump.start_ramp_time) {
        g = pump.ramp_clock / pump.start_ramp_time;
      } else if (pump.start_held) {
        pump.start_held = false;
        --starts_under_way;
      }
    } else {
      pump.running = false;
      pump.stopping = true;
      pump.ramp_clock = time_step;
      g = pump.stop_ramp_time > time_step ? 1.0 - time_step / pump.stop_ramp_time : 1.0;
    }
  } else if (x > pump.lower_switch_head) {
    const bool refused = (start_guard && guard_value > 0.0) || starts_under_way >= pump.start_limit;
    if (refused) {
      g = 0.0;
    } else {
      ++starts_under_way;
      pump.running = pump.start_held = true;
      pump.ramp_clock = time_step;
      g = pump.start_ramp_time > time_step ? time_step / pump.start_ramp_time : 1.0;
    }
  } else if (pump.stopping && pump.ramp_clock < pump.stop_ramp_time) {
    g = 1.0 - pump.ramp_clock / pump.stop_ramp_time;
  } else {
    if (pump.stopping) pump.stopping = false;
    g = 0.0;
  }
  const int32_t n = pump.discharge.size();
  if (pass_count == 1 || pass_number != 1) {
    for (int32_t k = 1; k <= n; ++k) {
      pump.discharge(k) = pass_count == 1 ? qc * g : 0.5 * pump.discharge(k) + 0.5 * qc * g;
    }
    pump.initial_condition = pump.discharge;
    pump.ramp_clock += time_step;
  } else {
    for (int32_t k = 1; k <= n; ++k) pump.discharge(k) = qc * g;
  }
}

}  // namespace nolt
