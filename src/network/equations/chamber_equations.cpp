// The water rows of chambers and junctions, the air-mass rows of closed chambers and the
// outflow limiting of a chamber that runs dry.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/numerics/grid_geometry.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/equations/row_entries.hpp"
#include "network/model/network.hpp"

namespace nolt {
namespace {

NETWORK_BERNOULLI* network_of(const CHAMBER& c) {
  return owning_network(c.network);
}

int32_t previous_step(int32_t t, int32_t t_prev) { return t_prev > 0 ? t_prev : std::max(t - 1, 1); }

// A pipe takes part in a water row when it is active and carries water.
bool water_pipe(const PIPE* p) { return p && p->link_active && !p->carries_air; }

// The slope of a pump's discharge in the column it names at chamber c: 1, but for a pump out
// of operation that carries the discharge of a link of the chamber merged beyond c, the
// direction of that link.
double merged_pump_sign(const CHAMBER& c, const PUMP_LINEAR& u) {
  if (u.in_operation || u.discharge_unknown >= 0) return 1.0;
  const CHAMBER* merged = u.first_chamber == &c ? u.second_chamber : u.first_chamber;
  if (!merged) return 1.0;
  for (int32_t k = 1; k <= merged->link_count; ++k) {
    const PIPE* p = merged->pipes(k);
    if (p && p->unknown_number == -u.discharge_unknown) {
      return merged_pump_link_direction(u, *p, *merged);
    }
  }
  return 1.0;
}

double link_value(const CHAMBER& c, int32_t k, int32_t t) {
  const double* v = c.link_values(k, t);
  return v ? *v : 0.0;
}

bool limiting(const NETWORK_BERNOULLI* net, int32_t t) {
  return net && t <= net->outflow_limiting_steps.size() && net->outflow_limiting_steps(t);
}

void add_exchange_volume(NETWORK_BERNOULLI* net, int32_t t, double e) {
  if (net && t <= net->step_exchange_volumes.size()) net->step_exchange_volumes(t) += e;
}

// What an unsupplied junction's exchange gives its balance per unit of plan area: nothing at a
// step where the exchange is nothing, also at a junction without plan area (an imported
// junction has none), where the quotient would be no number and stop the run.
double unsupplied_exchange(double exchange, double area) {
  return exchange == 0.0 ? 0.0 : exchange / area;
}

// In equation mode 2, the unknown of the chamber's j-th exchange: 0 when it has none.
int32_t exchange_unknown(const NETWORK_BERNOULLI* net, const CHAMBER& c, int32_t j, int32_t mode) {
  if (mode != 2 || !net || j < 1 || j > c.exchange_ids.size()) return 0;
  const int32_t id = c.exchange_ids(j);
  if (id < 1 || id > net->exchange_unknowns.size()) return 0;
  return std::max(net->exchange_unknowns(id), 0);
}

// Column 3 of an exchange table at row t, truncated; 0 where the table has no such cell.
int32_t step_link(const TABULAR_VALUES* table, int32_t t) {
  if (!table || table->column_count < 3 || !table->values.is_allocated() || t < 1 ||
      t > table->values.size(1) || table->values.size(2) < 3) {
    return 0;
  }
  // A code that is no number is none; one past 32 bits keeps its sign at the largest.
  const double code = table->values(t, 3);
  return std::isnan(code) ? 0 : detail::truncate_int32(code);
}

// The entries of exchange unknown d, whose slot has the coefficient `slope` (the derivative
// of the row in the exchange's multiplier): d itself; for an exchange of a group, instead, the
// members 2..M of the group with -s phi^e, e = M - 2 down to 0, phi the fractional part of
// the table's abscissa at row t over the group's period.
void add_exchange_entries(const NETWORK_BERNOULLI& net, NETWORK_EQUATION_ROW& row, int32_t d,
                          double slope, double sign, int32_t t, const char* kind, int32_t number) {
  bool grouped = false;
  for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
    if (net.exchange_unknowns(k) != d || k > net.group_index.size()) continue;
    const int32_t g = net.group_index(k);
    if (g < 1 || g > net.exchange_groups.size()) continue;
    const DYNAMIC_LIST_OF_INTEGER& members = net.exchange_groups(g);
    const TABULAR_VALUES* table = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
    const bool has_period = g <= net.exchange_group_coefficients.size() &&
                            net.exchange_group_coefficients(g).count >= 1;
    const double period = has_period ? net.exchange_group_coefficients(g).values(1) : 0.0;
    const bool has_row = table && table->values.is_allocated() && t >= 1 && t <= table->values.size(1);
    const double x = has_row ? table->values(t, 1) : 0.0;
    double whole = 0.0;
    const double phi = period != 0.0 ? std::modf(x / period, &whole) : 0.0;
    for (int32_t i = 2; i <= members.count; ++i) {
      add_row_entry(row, members.values(i), -sign * std::pow(phi, members.count - i), kind, number);
    }
    grouped = true;
  }
  if (!grouped) add_row_entry(row, d, slope, kind, number);
}

}  // namespace

void limit_chamber_outflows(CHAMBER& c, double dt, int32_t t, int32_t t_prev) {
  NETWORK_BERNOULLI* net = network_of(c);
  const int32_t tp = previous_step(t, t_prev);
  const double v0 = t == 1 ? c.volume_start(1) : c.volume(tp);
  double s = 0.0;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    const PIPE* p = c.pipes(k);
    const PUMP_LINEAR* u = c.pumps(k);
    if (p) {
      if (water_pipe(p)) s += dt * c.link_sign(k) * link_value(c, k, t);
    } else if (u) {
      if (u->connected) s += dt * c.link_sign(k) * link_value(c, k, t);
    } else {
      c.exchange_volume(t) = dt * c.link_sign(k) * link_value(c, k, t);
    }
  }
  const double v = v0 + s + c.exchange_volume(t);
  if (v > 1e-10 || !limiting(net, t)) {
    c.is_dry = false;
    return;
  }
  if (!c.is_dry) {
    c.volume(t) = 0.0;
    c.compute_chamber_level(t);
  }
  c.is_dry = true;
  net->outflow_limiting_steps(t) = true;
  // Pass 1: outflows and inflows (m3/s) of the selected positions.
  struct OUTFLOW {
    int32_t k;
    bool exchange;
  };
  std::vector<OUTFLOW> out;
  double t_out = 0.0;
  double t_in = 0.0;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    PIPE* p = c.pipes(k);
    const PUMP_LINEAR* u = c.pumps(k);
    if (p || u) {
      if (p ? !water_pipe(p) : !u->connected) continue;
      const double q = link_value(c, k, t);
      if (c.link_sign(k) * q <= 0.0) {
        if (p && t <= p->step_states.size()) p->step_states(t) = 1;
        t_out += std::fabs(q);
        out.push_back({k, false});
      } else {
        t_in += std::fabs(q);
      }
    } else {
      const double e = c.exchange_volume(t);
      if (e < 0.0) {
        t_out += -e / dt;
        out.push_back({k, true});
      } else {
        t_in += e / dt;
      }
    }
  }
  double b = 0.0;
  c.available_outflow = 0.0;
  if (!out.empty()) {
    b = c.volume_start(t) + dt * t_in;
    c.available_outflow = b / dt;
  }
  if (t_out <= 0.0) {
    c.volume(t) = 0.0;
    return;
  }
  // Pass 2: every outflow but the last scaled to the available outflow, the last takes the
  // remainder, so that they sum to it exactly.
  const double r = b / (dt * t_out);
  double remaining = c.available_outflow;
  for (size_t i = 0; i < out.size(); ++i) {
    const int32_t k = out[i].k;
    const bool last = i + 1 == out.size();
    if (out[i].exchange) {
      double& e = c.exchange_volume(t);
      if (last) {
        e = -dt * remaining;
      } else {
        e *= r;
        remaining -= -e / dt;
      }
    } else {
      double* q = c.link_values(k, t);
      if (!q) continue;
      if (last) {
        *q = -c.link_sign(k) * remaining;
      } else {
        *q *= r;
        remaining -= std::fabs(*q);
      }
    }
  }
}

void evaluate_chamber_equation(CHAMBER& c, NETWORK_EQUATION_ROW& row, double dt, int32_t t,
                               int32_t t_prev, int32_t mode) {
  const char* kind = "chamber";
  NETWORK_BERNOULLI* net = network_of(c);
  const int32_t tp = previous_step(t, t_prev);
  const bool level_form = c.evaluation_mode == 2;
  if (!level_form) limit_chamber_outflows(c, dt, t, tp);
  const int32_t steps = net ? net->step_count : 1;
  const int32_t last_used = net ? std::max(net->used_step_count, 1) : 1;
  const bool periodic = c.periodic && steps > 1;
  const double zb = c.position.z;
  const double a = c.area;
  row.count = 0;
  double r = 0.0;
  if (c.imposed_head) {
    add_row_entry(row, c.unknown_number, 1.0, kind, c.chamber_number);
    row.residual = 0.0;
    if (c.imposed_from_series) c.volume(t) = c.held_imposed_value();
  } else {
    add_row_entry(row, c.unknown_number, 0.0, kind, c.chamber_number);
    if (!level_form) {
      const double g = c.volume(t);
      const double o = t == 1 ? (periodic ? c.volume(last_used) : c.volume_start(1)) : c.volume(tp);
      row.coefficients(1) = 1.0;
      r = g - o;
      if (t == 1 && periodic) {
        // The unknown of the last used step closes the cycle.
        add_row_entry(row, c.unknown_number + (last_used - 1) * (net ? net->unknown_count : 0),
                      -1.0, kind, c.chamber_number);
      } else if (t > 1 && mode == 2) {
        add_row_entry(row, -c.unknown_number, -1.0, kind, c.chamber_number);
      }
    } else {
      // The level form closes no cycle over the horizon: its first step compares with the
      // level the run starts from, periodic or not.
      const double d = c.level_row_storage;
      const double u = c.height(t) + zb;
      const double v = t == 1 ? c.volume_start(1) / a + zb : c.height(tp) + zb;
      row.coefficients(1) = d / dt;
      r = d * (u - v) / dt;
      if (t > 1 && mode == 2) add_row_entry(row, -c.unknown_number, -d / dt, kind, c.chamber_number);
    }
    // Link positions: pipes and pumps keep their entries, exchanges (the last positions) add
    // to the balance only.
    double half_lengths = 0.0;
    int32_t exchange = 0;
    int32_t dropped = 0;
    for (int32_t k = 1; k <= c.link_count; ++k) {
      const double ck = level_form ? -c.link_sign(k) / c.level_row_flow_scale : -dt * c.link_sign(k);
      const double qk = link_value(c, k, t);
      if (c.link_kind(k) == 1) {
        const PIPE* p = c.pipes(k);
        if (!water_pipe(p)) continue;
        add_row_entry(row, p->unknown_number, ck, kind, c.chamber_number);
        r += ck * qk;
        half_lengths += p->length / 2.0;
      } else if (c.link_kind(k) == 2) {
        const PUMP_LINEAR* u = c.pumps(k);
        add_row_entry(row, std::abs(u->discharge_unknown), ck * merged_pump_sign(c, *u), kind,
                      c.chamber_number);
        r += ck * qk;
      } else {
        ++exchange;
        if (exchange > c.exchange_count) continue;
        // An excluded table counts as a multiplier of 0 (its entry stays, with no slope).
        const double m = c.exchange_tables_excluded ? 0.0 : qk;
        const double b = c.exchange_base(k);
        double slope = 0.0;  // the row's derivative in the exchange's multiplier
        if (b > 0.0) {
          const double big = ck * m * b;
          const double fj = exchange <= c.exchange_factor.size() ? c.exchange_factor(exchange) : 1.0;
          // A withdrawal larger than the water the chamber can give over the step (what it
          // holds at the step's start, with what its links and the exchanges before this one
          // bring or take) takes that water, and the balance leaves the chamber empty. Compared
          // with the iterate's volume and closing the balance there, it would hold the chamber
          // at whatever the iterate holds, its water kept from the demand for good.
          const double available = c.volume(t) - r;
          const double asked = ck * b * fj * m;
          const bool capped = big > 0.0 && asked > available;
          const double e = capped ? std::max(available, 0.0) : asked;
          slope = capped || c.exchange_tables_excluded ? 0.0 : ck * b * fj;
          c.exchange_volume(t) = e;
          r += e;
          add_exchange_volume(net, t, e);
        } else {
          r -= ck * m * b;
          slope = c.exchange_tables_excluded ? 0.0 : -ck * b;
        }
        // An exchange whose multiplier is an unknown of the program keeps its entry.
        const int32_t d = exchange_unknown(net, c, exchange, mode);
        if (d > 0) {
          add_exchange_entries(*net, row, d, slope, c.link_sign(k), t, kind, c.chamber_number);
        } else {
          ++dropped;
        }
      }
    }
    if (c.has_leakage) {
      const double k = 1e-8 * half_lengths;
      const double p = leakage_pressure_head(c.head(t), zb);
      // The leak follows the head: in the volume form through the head derivative, and as
      // the volume it takes over the step, as every other flow of that form does.
      const double dh = level_form ? 1.0 : c.chamber_head_volume_derivative();
      const double over = level_form ? 1.0 : dt;
      row.coefficients(1) += over * leakage_rate_derivative(k, p) * dh;
      r += over * leakage_rate(k, p);
    }
    row.residual = -r;
    (void)dropped;
  }
  if (!level_form) {
    if (c.relation_kind == 4) {
      const FLUID_PROPERTIES water = net ? net->fluid : network_water;
      row.value = c.volume(t) / a + zb + c.get_chamber_air_pressure_head(water, t);
    } else {
      row.value = c.volume(t);
    }
  } else {
    row.value = c.volume(t) / a + zb;
  }
}

void evaluate_air_mass_equation(CHAMBER& c, NETWORK_EQUATION_ROW& row, double dt, int32_t t,
                                int32_t mode) {
  const char* kind = "chamber air of";
  if (t <= 0) t = c.network ? c.network->current_step_index : 1;
  row.count = 0;
  if (c.air_mass_imposed) {
    add_row_entry(row, c.air_unknown_number, 1.0, kind, c.chamber_number);
    row.residual = 0.0;
    row.value = c.air_mass(t);
    return;
  }
  const double m1 = c.air_mass(t);
  const double m0 = t == 1 ? c.initial_air_mass(1) : c.air_mass(std::max(t - 1, 1));
  add_row_entry(row, c.air_unknown_number, 1.0, kind, c.chamber_number);
  if (t > 1 && mode == 2) add_row_entry(row, -c.air_unknown_number, -1.0, kind, c.chamber_number);
  double r = m1 - m0;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    const PIPE* p = c.pipes(k);
    if (!p || !p->carries_air) continue;
    const double w = dt * c.link_sign(k) * p->fluid.density;
    add_row_entry(row, p->unknown_number, -w, kind, c.chamber_number);
    r -= w * link_value(c, k, t);
  }
  row.residual = -r;
  row.value = c.air_mass(t);
}

namespace {

// A junction's exchange whose multiplier is an unknown of the program (equation mode 2, a
// positive factor): its entry at the exchange unknown, or, with the network's shared step
// unknowns and a table with a step-link column, at the number that column gives at row t (at
// row k when it holds -k).
void add_junction_exchange_entry(const NETWORK_BERNOULLI& net, const CHAMBER& c,
                                 NETWORK_EQUATION_ROW& row, int32_t j, int32_t mode, double slope,
                                 double sign, int32_t t) {
  const int32_t d = exchange_unknown(&net, c, j, mode);
  const double f = j <= c.exchange_factor.size() ? c.exchange_factor(j) : 1.0;
  if (d <= 0 || !(f > 0.0)) return;
  const int32_t id = c.exchange_ids(j);
  const TABULAR_VALUES* table = id <= net.exchange_series.size() ? net.exchange_series(id) : nullptr;
  if (net.shared_step_unknowns && table && table->column_count > 2) {
    int32_t column = step_link(table, t);
    if (column < 0) column = step_link(table, -column);
    add_row_entry(row, column, slope, "junction", c.chamber_number);
    return;
  }
  add_exchange_entries(net, row, d, slope, sign, t, "junction", c.chamber_number);
}

}  // namespace

void evaluate_junction_equation(CHAMBER& c, NETWORK_EQUATION_ROW& row, double, int32_t t,
                                int32_t, int32_t mode) {
  const char* kind = "junction";
  NETWORK_BERNOULLI* net = network_of(c);
  const double u = c.leakage_coefficient * c.attached_half_length;
  const double zb = c.position.z;
  row.count = 0;
  double r = 0.0;
  int32_t exchange = 0;
  // In the program the factors of the demands may be unknowns: each keeps its entry.
  const bool demand_unknowns = mode == 2 && c.demand_unknown_count() > 0;
  // Demands are taken while a chamber that supplies the junction holds water, unless the
  // network takes them whatever its chambers hold.
  const bool supplied = !net || net->supply_test_off || net->plain_chamber_count <= 0 ||
                        any_listed_chamber_wet(*net, c);
  for (int32_t k = 1; k <= c.link_count; ++k) {
    const double sk = c.link_sign(k);
    const double qk = link_value(c, k, t);
    if (c.link_kind(k) == 1) {
      const PIPE* p = c.pipes(k);
      if (!water_pipe(p)) continue;
      add_row_entry(row, p->unknown_number, -sk, kind, c.chamber_number);
      r -= sk * qk;
    } else if (c.link_kind(k) == 2) {
      const PUMP_LINEAR* u = c.pumps(k);
      add_row_entry(row, std::abs(u->discharge_unknown), -sk * merged_pump_sign(c, *u), kind,
                    c.chamber_number);
      r -= sk * qk;
    } else {
      ++exchange;
      if (exchange > c.exchange_count) continue;
      const double m = qk;
      const double b = c.exchange_base(k);
      const double f = exchange <= c.exchange_factor.size() ? c.exchange_factor(exchange) : 1.0;
      if (supplied) {
        if (net) ++net->accumulated_count;
        if (exchange == c.special_exchange) {
          double coefficient = 0.0;
          if (c.fixed_leakage != 0.0) {
            c.special_exchange_values(t) = c.fixed_leakage;
          } else {
            const double p = leakage_pressure_head(c.head(t), zb);
            coefficient = leakage_rate_derivative(f * u, p);
            c.special_exchange_values(t) = leakage_rate(f * u, p);
          }
          add_row_entry(row, c.unknown_number, coefficient, kind, c.chamber_number);
          r += c.special_exchange_values(t);
        } else {
          const double dc = c.demand_coefficient;
          const double mu = k <= c.demand_multipliers.size(1) && t <= c.demand_multipliers.size(2)
                                ? c.demand_multipliers(k, t)
                                : 0.0;
          const double e = -sk * f * b * m * dc * (1.0 + mu);
          r += e;
          add_exchange_volume(net, t, e);
          add_junction_exchange_entry(*net, c, row, exchange, mode, -sk * f * b * dc * (1.0 + mu), sk, t);
          if (demand_unknowns) {
            add_row_entry(row, c.unknown_number + exchange, -sk * f * m * dc * (1.0 + mu), kind,
                          c.chamber_number);
          }
        }
      } else {
        const double e0 = unsupplied_exchange(sk * f * b * m, c.area);
        double e = e0;
        if (e < 0.0) e = r <= 0.0 ? std::max(r, e) : 0.0;
        // Where the balance's limit takes the place of the demand, the row no longer moves
        // with the multiplier.
        const double slope = e == e0 ? unsupplied_exchange(-sk * f * b, c.area) : 0.0;
        r -= e;
        if (net) add_junction_exchange_entry(*net, c, row, exchange, mode, slope, sk, t);
        if (demand_unknowns) {
          add_row_entry(row, c.unknown_number + exchange,
                        e == e0 ? unsupplied_exchange(-sk * f * m, c.area) : 0.0, kind,
                        c.chamber_number);
        }
      }
    }
  }
  if (c.has_leakage) {
    const double p = leakage_pressure_head(c.head(t), zb);
    add_row_entry(row, c.unknown_number, leakage_rate_derivative(u, p), kind, c.chamber_number);
    const double leak = leakage_rate(u, p);
    r += leak;
    if (net && t <= net->step_leakage_volumes.size()) net->step_leakage_volumes(t) += leak;
  }
  row.residual = -r;
  row.value = c.head(t);
}

namespace {

// What a planned row reads of step t.
void move_planned_row(PLAIN_JUNCTION_ROWS& plan, size_t index, int32_t t) {
  PLAIN_JUNCTION_ROW& j = plan.rows[index];
  CHAMBER& c = *j.junction;
  j.step = t;
  j.head = &c.head(t);
  const auto multiplier_links = c.demand_multipliers.size(1);
  const bool multipliers_at_t = t <= c.demand_multipliers.size(2);
  PLAIN_JUNCTION_LINK* links = plan.links.data() + j.first_link;
  for (int32_t i = 0; i < j.link_count; ++i) {
    PLAIN_JUNCTION_LINK& l = links[i];
    const int32_t k = l.position;
    l.value = c.link_values(k, t);
    if (l.kind == 3) {
      const double mu =
          k <= multiplier_links && multipliers_at_t ? c.demand_multipliers(k, t) : 0.0;
      l.multiplier = 1.0 + mu;
    }
  }
}

}  // namespace

bool plan_plain_junction_row(CHAMBER& c, int32_t t, PLAIN_JUNCTION_ROWS& plan) {
  NETWORK_BERNOULLI* net = network_of(c);
  if (!net || c.has_leakage || c.special_exchange >= 1 || c.link_count > SHORT_ROW::capacity) {
    return false;
  }
  PLAIN_JUNCTION_ROW j;
  j.network = net;
  j.junction = &c;
  j.area = c.area;
  j.always_supplied = net->plain_chamber_count <= 0;
  j.first_supply = static_cast<int32_t>(plan.supplies.size());
  if (!j.always_supplied) {
    // A supplying chamber outside the network supplies nothing.
    for (int32_t i = 1; i <= c.supply_chambers.count; ++i) {
      const int32_t s = c.supply_chambers.values(i);
      if (s >= 1 && s <= net->chamber_count) plan.supplies.push_back(&net->chamber(s).is_dry);
    }
  }
  j.supply_count = static_cast<int32_t>(plan.supplies.size()) - j.first_supply;
  j.first_link = static_cast<int32_t>(plan.links.size());
  int32_t exchange = 0;
  for (int32_t k = 1; k <= c.link_count; ++k) {
    PLAIN_JUNCTION_LINK l;
    l.position = k;
    l.sign = c.link_sign(k);
    const int32_t kind = c.link_kind(k);
    if (kind == 1) {
      // A pipe that is not there adds nothing; one that is is looked at in every row.
      if (c.pipes(k) == nullptr) continue;
      l.kind = 1;
      l.pipe = c.pipes(k);
    } else if (kind == 2) {
      l.kind = 2;
      l.pump = c.pumps(k);
    } else {
      ++exchange;
      if (exchange > c.exchange_count) continue;
      l.kind = 3;
      const double sk = l.sign;
      const double b = c.exchange_base(k);
      const double f = exchange <= c.exchange_factor.size() ? c.exchange_factor(exchange) : 1.0;
      // The products in the order of the row's -sk f b m dc (1 + mu) and sk f b m / area.
      l.supplied_factor = -sk * f * b;
      l.unsupplied_factor = sk * f * b;
      l.demand_coefficient = c.demand_coefficient;
    }
    plan.links.push_back(l);
  }
  j.link_count = static_cast<int32_t>(plan.links.size()) - j.first_link;
  plan.rows.push_back(j);
  move_planned_row(plan, plan.rows.size() - 1, t);
  return true;
}

void move_planned_junction_rows(PLAIN_JUNCTION_ROWS& plan, int32_t t) {
  for (size_t r = 0; r < plan.rows.size(); ++r) move_planned_row(plan, r, t);
}

void evaluate_planned_junction_row(const PLAIN_JUNCTION_ROWS& plan, size_t index, SHORT_ROW& row) {
  const PLAIN_JUNCTION_ROW& j = plan.rows[index];
  bool supplied = j.always_supplied || j.network->supply_test_off;
  const bool* const* dry = plan.supplies.data() + j.first_supply;
  for (int32_t i = 0; i < j.supply_count && !supplied; ++i) supplied = !*dry[i];
  double r = 0.0;
  int32_t n = 0;
  const PLAIN_JUNCTION_LINK* links = plan.links.data() + j.first_link;
  for (int32_t k = 0; k < j.link_count; ++k) {
    const PLAIN_JUNCTION_LINK& l = links[k];
    const double sk = l.sign;
    const double qk = l.value ? *l.value : 0.0;
    if (l.kind == 1) {
      if (!water_pipe(l.pipe)) continue;
      row.columns[n] = l.pipe->unknown_number;
      row.coefficients[n] = -sk;
      ++n;
      r -= sk * qk;
    } else if (l.kind == 2) {
      row.columns[n] = std::abs(l.pump->discharge_unknown);
      row.coefficients[n] = -sk * merged_pump_sign(*j.junction, *l.pump);
      ++n;
      r -= sk * qk;
    } else if (supplied) {
      const double e = l.supplied_factor * qk * l.demand_coefficient * l.multiplier;
      r += e;
      add_exchange_volume(j.network, j.step, e);
      ++j.network->accumulated_count;
    } else {
      const double e0 = unsupplied_exchange(l.unsupplied_factor * qk, j.area);
      double e = e0;
      if (e < 0.0) e = r <= 0.0 ? std::max(r, e) : 0.0;
      r -= e;
    }
  }
  row.count = n;
  row.residual = -r;
  row.value = *j.head;
}

bool evaluate_plain_junction_equation(CHAMBER& c, SHORT_ROW& row, int32_t t) {
  thread_local PLAIN_JUNCTION_ROWS plan;
  plan.clear();
  if (!plan_plain_junction_row(c, t, plan)) return false;
  evaluate_planned_junction_row(plan, 0, row);
  return true;
}

void chamber_row_operation(CHAMBER& c, NETWORK_EQUATION_ROW& row, double dt, int32_t k) {
  if (is_junction(c)) {
    evaluate_junction_equation(c, row, dt, k);
  } else {
    evaluate_chamber_equation(c, row, dt, k);
  }
}

void pipe_row_operation(PIPE& p, NETWORK_EQUATION_ROW& row, double dt, int32_t k) {
  evaluate_pipe_equation(p, row, dt, k);
}

void install_network_equations() {
  NETWORK_EQUATIONS& eq = network_equations();
  eq.chamber_equation = chamber_row_operation;
  eq.air_mass_equation = [](CHAMBER& c, NETWORK_EQUATION_ROW& row, double dt, int32_t k) {
    evaluate_air_mass_equation(c, row, dt, k);
  };
  eq.pipe_equation = pipe_row_operation;
  eq.valve_equation = [](VALVE& v, NETWORK_EQUATION_ROW& row, double dt, int32_t k) {
    evaluate_valve_equation(v, row, dt, k);
  };
  eq.pump_equation = [](PUMP_LINEAR& p, NETWORK_EQUATION_ROW& row, double dt, int32_t k) {
    evaluate_pump_equation(p, row, dt, k);
  };
}

}  // namespace nolt
