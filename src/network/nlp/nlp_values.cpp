#include "network/nlp/nlp_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "network/equations/equations.hpp"
#include "network/losses/losses.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_structure.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {


int32_t clamp_index(int32_t w, int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(w, 1, std::max<int64_t>(size, 1)));
}

// ---- The state that holds one unknown ----
// A chamber's unknown: the head of a junction; otherwise the volume (evaluation mode 1) or
// the level (mode 2). Setting it rebuilds the air cushion and the level of the step.
double chamber_unknown_value(const CHAMBER& c, int32_t w) {
  if (is_junction(c)) return c.head(w);
  if (c.evaluation_mode == 2) return c.volume(w) / std::max(c.area, 1e-300) + c.position.z;
  return c.volume(w);
}

void refresh_chamber_state(CHAMBER& c, int32_t w) {
  if (c.has_air_cushion && !is_junction(c) && w <= c.air_volume.size()) {
    c.air_volume(w) = c.total_volume - c.volume(w);
    c.compute_chamber_air_pressure(w);
  }
  c.compute_chamber_level(w);
}

void put_chamber_unknown(CHAMBER& c, int32_t w, double v) {
  if (is_junction(c)) {
    c.head(w) = v;
    return;
  }
  if (c.evaluation_mode == 2) {
    c.volume(w) = (v - c.position.z) * c.area;
  } else {
    c.volume(w) = v;
  }
  refresh_chamber_state(c, w);
}

void put_air_unknown(CHAMBER& c, int32_t w, double v) {
  c.air_mass(w) = v;
  refresh_chamber_state(c, w);
}

void put_pump_opening(PUMP_LINEAR& u, int32_t w, double v) {
  if (u.single_opening_factor) {
    u.opening_factor.fill(v);
  } else {
    u.opening_factor(clamp_index(w, u.opening_factor.size())) = v;
  }
}

// Local unknown q at series position w, through the numbering's owner table: reads the value
// and, with `put`, writes v first.
double access_unknown(NETWORK_BERNOULLI& net, int32_t q, int32_t w, const double* put) {
  if (q < 1 || q > net.unknown_owner.size()) return 0.0;
  const int32_t k = net.unknown_owner(q);
  const auto link = [&](PIPE& l) {
    if (l.has_parameter_unknown && q == l.parameter_unknown) {
      if (put) l.roughness = *put;
      // The links of a roughness group share the unknown.
      if (put && l.parameter_group >= 1) {
        visit_program_elements(
            net, [](CHAMBER&) {},
            [&](PIPE& m) {
              if (m.has_parameter_unknown && m.parameter_unknown == q) m.roughness = *put;
            },
            [](PUMP_LINEAR&) {});
      }
      return l.roughness;
    }
    const int32_t i = clamp_index(w, l.discharge.size());
    if (put) l.discharge(i) = *put;
    return l.discharge(i);
  };
  const auto pump = [&](PUMP_LINEAR& u) {
    if (q == u.bep_unknown) {
      if (put) u.bep_discharge = *put;
      return u.bep_discharge;
    }
    if (q == u.opening_unknown) {
      if (put) put_pump_opening(u, w, *put);
      return u.step_opening_factor(w);
    }
    const int32_t i = clamp_index(w, u.discharge.size());
    if (put) u.discharge(i) = *put;
    return u.discharge(i);
  };
  switch (net.unknown_owner_kind(q)) {
    case network_chamber_element: {
      CHAMBER& c = net.chamber(k);
      if (q > c.unknown_number && q <= c.unknown_number + c.demand_unknown_count()) {
        const int32_t i = c.exchange_position(q - c.unknown_number);
        if (i < 1) return 0.0;
        if (put) c.exchange_base(i) = *put;
        return c.exchange_base(i);
      }
      if (q == c.air_unknown_number && c.has_air_cushion) {
        if (put) put_air_unknown(c, w, *put);
        return c.air_mass(w);
      }
      if (put) put_chamber_unknown(c, w, *put);
      return chamber_unknown_value(c, w);
    }
    case network_pipe_element:
      return link(net.pipes(k));
    case network_valve_element:
      return link(net.valves(k));
    case network_weir_element:
      return link(net.weirs(k));
    case network_river_link_element:
      return link(net.river_links(k));
    case network_regulated_valve_element:
      return link(net.regulated_valves(k));
    case network_pump_element:
      return pump(net.pumps(k));
    case network_regulated_pump_element:
      return pump(net.regulated_pumps(k));
    case network_exchange_element:
    case network_series_element: {
      const Array1<TABULAR_VALUES*>& tables =
          net.unknown_owner_kind(q) == network_exchange_element ? net.exchange_series
                                                                : net.series_tables;
      TABULAR_VALUES* t = k <= tables.size() ? tables(k) : nullptr;
      if (!t || !t->values.is_allocated() || t->values.size(2) < 2) return 0.0;
      const int32_t i = clamp_index(w, static_cast<int32_t>(t->values.size(1)));
      if (put) t->values(i, 2) = *put;
      return t->values(i, 2);
    }
    default:
      return 0.0;
  }
}

// ---- Second derivatives by differences of the exact first derivatives ----

// Sum of the row's coefficients at local number x.
double coefficient_at(const NETWORK_EQUATION_ROW& row, int32_t x) {
  double s = 0.0;
  for (int32_t k = 1; k <= row.count; ++k) {
    if (row.columns(k) == x) s += row.coefficients(k);
  }
  return s;
}

// The derivative in local number y of the coefficients at the numbers xs of the row that
// `evaluate` fills at step r: local number -y stands for unknown y of step r - 1.
template <class F>
void differentiate_row(NETWORK_BERNOULLI& net, NETWORK_EQUATION_ROW& row, int32_t y, int32_t r,
                       const std::vector<int32_t>& xs, std::vector<double>& out,
                       const F& evaluate) {
  out.assign(xs.size(), 0.0);
  const int32_t q = std::abs(y);
  const int32_t w = time_step_index(net, y < 0 ? r - 1 : r);
  const double v = access_unknown(net, q, w, nullptr);
  // A step small against the value, large against rounding of the coefficients.
  const double h = 1e-6 * std::max(std::abs(v), 1e-2);
  const double plus = v + h, minus = v - h;
  access_unknown(net, q, w, &plus);
  evaluate(row);
  for (size_t i = 0; i < xs.size(); ++i) out[i] = coefficient_at(row, xs[i]);
  access_unknown(net, q, w, &minus);
  evaluate(row);
  for (size_t i = 0; i < xs.size(); ++i) out[i] = (out[i] - coefficient_at(row, xs[i])) / (2.0 * h);
  access_unknown(net, q, w, &v);
}

// The values of the pairs, in pair order: each pair (x, y) is the derivative of the
// coefficient at x in y (the rows' pairs list every second number once per first).
template <class F>
void pair_values(NETWORK_BERNOULLI& net, NETWORK_EQUATION_ROW& row, int32_t r,
                 const NLP_PAIRS& pairs, std::vector<double>& values, const F& evaluate) {
  values.assign(pairs.size(), 0.0);
  std::vector<int32_t> done, xs;
  std::vector<double> d;
  for (size_t p = 0; p < pairs.size(); ++p) {
    const int32_t y = pairs[p].second;
    if (std::find(done.begin(), done.end(), y) != done.end()) continue;
    done.push_back(y);
    xs.clear();
    for (const auto& pr : pairs) {
      if (pr.second == y) xs.push_back(pr.first);
    }
    differentiate_row(net, row, y, r, xs, d, evaluate);
    size_t i = 0;
    for (size_t k = p; k < pairs.size(); ++k) {
      if (pairs[k].second == y) values[k] = d[i++];
    }
  }
}

// The value of a pair from a list of exact entries (in either order of its numbers): true
// with the listed value; a pair the list misses is 0 when the list is complete, else left to
// the differences (false).
auto listed_value(const Array1<double>& values, const Array1<int32_t>& first,
                  const Array1<int32_t>& second, int32_t count, bool complete) {
  return [&values, &first, &second, count, complete](int32_t x, int32_t y, double& v) {
    for (int32_t i = 1; i <= count; ++i) {
      if ((first(i) == x && second(i) == y) || (first(i) == y && second(i) == x)) {
        v = values(i);
        return true;
      }
    }
    v = 0.0;
    return complete;
  };
}

// ---- Writers of one element's rows ----

struct VALUE_WRITER {
  NETWORK_BERNOULLI* net = nullptr;
  IPOPT_PROBLEM* p = nullptr;
  NETWORK_EQUATION_ROW row;
  NLP_PAIRS pairs;
  std::vector<double> values;

  // The coefficients of constraint s from its first slot, in row order, through `column`.
  template <class C>
  void write_jacobian(int32_t s, const C& column, bool skip_previous_at_zero = true) {
    for_each_jacobian_slot(s, column, skip_previous_at_zero,
                           [&](int32_t k, int32_t d) { p->jac_values(d) = row.coefficients(k); });
  }
  // Each entry k of the row that has a slot of constraint s, with that slot d.
  template <class C, class A>
  void for_each_jacobian_slot(int32_t s, const C& column, bool skip_previous_at_zero,
                              const A& act) {
    int32_t d = p->jac_row_start(s);
    for (int32_t k = 1; k <= row.count; ++k) {
      const int32_t q = row.columns(k);
      if (q == 0 && skip_previous_at_zero) continue;
      const int32_t c = column(q);
      if (c == 0) continue;
      act(k, d++);
    }
  }
  // Each pair of the row's pairs that has a slot of constraint s, with that slot e.
  template <class C, class A>
  void for_each_hessian_slot(int32_t s, const C& column, const A& act) {
    int32_t e = p->hess_function_start(s);
    for (const auto& [x, y] : pairs) {
      if (x == 0 || y == 0) continue;
      if (column(x) == 0 || column(y) == 0) continue;
      act(x, y, e++);
    }
  }
  // The pairs of constraint s from its first slot; pairs with a zero number or column skipped
  // as the set-up skipped them.
  // Pairs that `exact` gives (a value through its last argument, true) take that value; the
  // others the differences of the row's first derivatives.
  template <class C, class F, class X>
  void write_hessian(int32_t s, int32_t r, const C& column, const F& evaluate, const X& exact) {
    NLP_PAIRS kept, differenced;
    for_each_hessian_slot(s, column, [&](int32_t x, int32_t y, int32_t) {
      kept.emplace_back(x, y);
      double v = 0.0;
      if (!exact(x, y, v)) differenced.emplace_back(x, y);
    });
    pair_values(*net, row, r, differenced, values, evaluate);
    int32_t e = p->hess_function_start(s);
    size_t i = 0;
    for (const auto& [x, y] : kept) {
      double v = 0.0;
      p->hess_values(e++) = exact(x, y, v) ? v : values[i++];
    }
  }
  template <class C, class F>
  void write_hessian(int32_t s, int32_t r, const C& column, const F& evaluate) {
    write_hessian(s, r, column, evaluate, [](int32_t, int32_t, double&) { return false; });
  }
  // The link's exact second derivatives of step w, for a water pipe.
  Array1<double> exact_values{Array1<double>(8)};
  Array1<int32_t> exact_first{Array1<int32_t>(8)}, exact_second{Array1<int32_t>(8)};
  int32_t exact_count = 0;
  // The links whose roughness is an unknown, and the roughness unknowns some row moves with.
  std::vector<PIPE*> roughness_links;
  std::unordered_set<int32_t> sloped_roughness;
};

// A chamber whose unknown is its volume and whose level rises by the volume over its area
// (or that has no unknown).
bool prismatic_volume_end(const CHAMBER& c) {
  if (c.unknown_number <= 0) return true;
  return !is_junction(c) && c.evaluation_mode == 1 && (c.relation_kind == 0 || c.relation_kind == 4);
}

void fill_link_values(PIPE& link, VALUE_WRITER& a) {
  NETWORK_BERNOULLI& net = *a.net;
  if (!link.upstream_chamber || !link.downstream_chamber || !link.in_program) return;
  if (link.unknown_number <= 0 || link.constraint_number < 1) return;
  const int32_t last = std::min(link.step_count, net.step_count);
  if (a.row.capacity < std::max(link.equation_capacity, 8)) {
    a.row.size_row(std::max(link.equation_capacity, 8));
  }
  const bool roughness_unknown = link.has_parameter_unknown && link.parameter_unknown != 0;
  const int32_t roughness = link.parameter_unknown;
  // Whether the row moved with the roughness at some step of the horizon.
  bool sloped = false;
  for (int32_t r = 1; r <= last; ++r) {
    const int32_t s = global_constraint_index(net, link.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    const auto evaluate = [&](NETWORK_EQUATION_ROW& row) {
      net.current_step_index = w;
      evaluate_link_row(link, row, net.time_step, w, net.equation_mode);
    };
    evaluate(a.row);
    a.p->g(s) = -a.row.residual;
    const auto column = [&](int32_t q) { return link_column(net, link, q, r); };
    a.write_jacobian(s, column);
    if (roughness_unknown) {
      a.for_each_jacobian_slot(s, column, true, [&](int32_t k, int32_t) {
        if (a.row.columns(k) == roughness && std::abs(a.row.coefficients(k)) > 0.0) sloped = true;
      });
    }
    link_second_derivative_pairs(link, a.row, a.pairs);
    a.exact_count = 0;
    if (typeid(link) == typeid(PIPE) && !link.carries_air) {
      double scalar = 0.0;
      evaluate_pipe_hessian(link, a.exact_values, a.exact_first, a.exact_second, a.exact_count,
                            scalar, net.time_step, w);
    } else if (auto* reach = dynamic_cast<PIPE_RIVER*>(&link)) {
      if (a.exact_values.size() < 19) {
        a.exact_values.allocate(19);
        a.exact_first.allocate(19);
        a.exact_second.allocate(19);
      }
      evaluate_river_pipe_hessian(*reach, a.exact_values, a.exact_first, a.exact_second,
                                  a.exact_count, net.time_step, w);
    }
    // A weir between chambers whose levels move with their volumes over their areas: every
    // pair exact, those of its discharge 0.
    bool complete = false;
    if (auto* weir = dynamic_cast<DEVERSOIR*>(&link)) {
      complete = prismatic_volume_end(*link.upstream_chamber) &&
                 prismatic_volume_end(*link.downstream_chamber);
      if (complete) {
        double scalar = 0.0;
        evaluate_weir_hessian(*weir, a.exact_values, a.exact_first, a.exact_second, a.exact_count,
                              scalar, net.time_step, w);
      }
    }
    // A pipe's pairs in its discharge and roughness and a reach's in its arguments are exact;
    // the others (a pipe's end chambers, weirs between other chambers) come from differences.
    a.write_hessian(s, r, column, evaluate,
                    listed_value(a.exact_values, a.exact_first, a.exact_second, a.exact_count,
                                 complete));
  }
  if (!roughness_unknown) return;
  if (sloped) a.sloped_roughness.insert(roughness);
  a.roughness_links.push_back(&link);
}

// A roughness that no row of the horizon moves with (its pipes at rest at every step) would
// leave its column empty and the program's Jacobian singular: its slots take 1, and its
// second derivatives in itself 0. A group's roughness moves with any of its links' rows.
void fix_flat_roughness_column(PIPE& link, VALUE_WRITER& a) {
  NETWORK_BERNOULLI& net = *a.net;
  const int32_t last = std::min(link.step_count, net.step_count);
  const int32_t roughness = link.parameter_unknown;
  for (int32_t r = 1; r <= last; ++r) {
    const int32_t s = global_constraint_index(net, link.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    net.current_step_index = w;
    evaluate_link_row(link, a.row, net.time_step, w, net.equation_mode);
    const auto column = [&](int32_t q) { return link_column(net, link, q, r); };
    a.for_each_jacobian_slot(s, column, true, [&](int32_t k, int32_t d) {
      if (a.row.columns(k) == roughness) a.p->jac_values(d) = 1.0;
    });
    link_second_derivative_pairs(link, a.row, a.pairs);
    a.for_each_hessian_slot(s, column, [&](int32_t x, int32_t y, int32_t e) {
      if (x == roughness && y == roughness) a.p->hess_values(e) = 0.0;
    });
  }
}

void fix_flat_roughness_columns(VALUE_WRITER& a) {
  NETWORK_BERNOULLI& net = *a.net;
  if (!net.fix_flat_roughness) return;
  for (PIPE* l : a.roughness_links) {
    if (!a.sloped_roughness.contains(l->parameter_unknown)) fix_flat_roughness_column(*l, a);
  }
}

void fill_chamber_values(CHAMBER& c, VALUE_WRITER& a, bool air) {
  NETWORK_BERNOULLI& net = *a.net;
  // A chamber's water row is in the program while it is computed; its air row only when
  // its air-mass balance is asked for.
  if (c.imposed_head || !c.is_computed) return;
  if (air && (!c.air_rows_in_program || c.air_mass_imposed || !c.has_air_cushion ||
              c.air_unknown_number < 1)) {
    return;
  }
  if (!air && c.unknown_number < 1) return;
  const int32_t width = chamber_row_width(c);
  if (a.row.capacity < width) a.row.size_row(width);
  const int32_t last = std::min(net.used_step_count, net.step_count);
  for (int32_t r = 1; r <= last; ++r) {
    const int32_t s =
        global_constraint_index(net, air ? c.air_constraint_number : c.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    const auto evaluate = [&](NETWORK_EQUATION_ROW& row) {
      net.current_step_index = w;
      row.count = 0;
      if (air) {
        evaluate_air_mass_equation(c, row, net.time_step, w, net.equation_mode);
      } else if (is_junction(c)) {
        evaluate_junction_equation(c, row, net.time_step, w, 0, net.equation_mode);
      } else {
        evaluate_chamber_equation(c, row, net.time_step, w, 0, net.equation_mode);
      }
    };
    evaluate(a.row);
    a.p->g(s) = -a.row.residual;
    int32_t d = a.p->jac_row_start(s);
    for (int32_t k = 1; k <= a.row.count; ++k) {
      const int32_t col = chamber_column(net, c, a.row.columns(k), r, !air);
      if (col == 0 && a.row.columns(k) <= 0) continue;
      a.p->jac_values(d++) = a.row.coefficients(k);
    }
    if (air) continue;
    if (r == 1 && c.demand_unknown_mode > 1) {
      // The demand factors sum to the junction's target.
      a.p->g(s) -= c.junction_target;
      for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) {
        const int32_t i = c.exchange_position(j);
        a.p->g(s) += i >= 1 ? c.exchange_base(i) : 0.0;
        a.p->jac_values(d++) = 1.0;
      }
    }
    chamber_second_derivative_pairs(net, c, a.row, a.pairs);
    const auto column = [&](int32_t q) { return chamber_column(net, c, q, r, true); };
    // A junction's leak L p^1.18 in its head has the curvature 1.18 0.18 L / p^0.82 (none
    // where it loses nothing); a leak that one of its exchanges carries is differenced.
    const bool leak_exact = is_junction(c) && c.has_leakage &&
                            (c.special_exchange < 1 || c.fixed_leakage != 0.0);
    const auto exact = [&](int32_t x, int32_t y, double& v) {
      if (!leak_exact || x != c.unknown_number || y != c.unknown_number) return false;
      v = leakage_curvature(c, c.head(w));
      return true;
    };
    a.write_hessian(s, r, column, evaluate, exact);
  }
}

// The pump's check state at step r of the program, `held` beyond the steps set up.
bool program_pump_closed(const PUMP_LINEAR& pump, int32_t r, bool held) {
  return r >= 1 && r <= pump.program_check_closed.size() ? pump.program_check_closed(r) != 0 : held;
}

// Solves of one program made again after its states changed.
constexpr int32_t maximum_state_passes = 20;
// The lift (m) within which of its shut-off head a pump of a program without solution is
// closed: the optimiser's nearest point to feasibility holds the pump's row at rest, the lift
// at its shut-off head.
constexpr double shut_off_tolerance = 1e-6;

// The check states of the program's pumps at the result of a solve, by the time loop's rule
// at the heads of each step: a pump that delivers one way is closed while the lift exceeds
// the head it raises at zero discharge. A solved program keeps its open pumps (their rows
// hold there, with no reverse flow) and opens a closed pump that the lift lets deliver; a
// program that found no solution closes the open pumps that its point shows lifting to their
// shut-off heads or above (within shut_off_tolerance), where no forward discharge can raise
// more. Then the valves (below). True when a state changed and the program is to be solved
// again; after maximum_state_passes such solves the states count as unsettled, and a solve
// reported as solved becomes a failure (status -1). A solve that fails after states changed
// at a solution returns to that solution and its states.
std::string unheld_valve_state(NETWORK_BERNOULLI& net, VALVE& v, int32_t w);

// A set point left unheld stands for the solve its rule was taken in, as for the step of the
// time loop: once the program's states settle, the valves so kept open are free again, and the
// program is solved again when one of their states then does not hold. True in that case.
bool release_unheld_set_points(NETWORK_BERNOULLI& net) {
  bool any = false;
  for (VALVE& v : net.valves) {
    any = any || v.set_point_unheld;
    v.set_point_unheld = false;
  }
  if (!any) return false;
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const int32_t w = time_step_index(net, r);
    for (VALVE& v : net.valves) {
      if (!unheld_valve_state(net, v, w).empty()) return true;
    }
  }
  return false;
}

std::string valve_state_text(int32_t state);

// The warning that valve v, the network's j-th, leaves the program without solution at step r.
std::string valve_warning(const VALVE& v, int32_t j, int32_t r, const std::string& why) {
  const std::string named =
      v.name.empty() || v.name == std::to_string(j) ? "" : " \"" + v.name + "\"";
  return "WARNING: the network program's valve " + std::to_string(j) + named + " at step " +
         std::to_string(r) + ": " + why + "; the program has no solution (status -1)";
}

// The warning of a solved program whose states still change after maximum_state_passes solves
// made again: the first valve whose state differs from `solved_with`, the states it was
// solved with, and its step.
std::string unsettled_state_warning(NETWORK_BERNOULLI& net, const Array1<VALVE>& solved_with) {
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const int32_t w = time_step_index(net, r);
    for (int32_t j = 1; j <= net.valve_count && j <= solved_with.size(); ++j) {
      const VALVE& v = net.valves(j);
      const VALVE& was = solved_with(j);
      if (w > v.control_state.size() || w > was.control_state.size() ||
          v.control_state(w) == was.control_state(w)) {
        continue;
      }
      return valve_warning(v, j, r,
                           "its state " + valve_state_text(was.control_state(w)) +
                               " does not hold at the result, and turns " +
                               valve_state_text(v.control_state(w)) + " after " +
                               std::to_string(maximum_state_passes) + " solves made again");
    }
  }
  // No state differs from the solve's: a valve kept open where its set point could not be
  // held, whose state does not hold at the result once it is free.
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const int32_t w = time_step_index(net, r);
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      VALVE& v = net.valves(j);
      const bool unheld = v.set_point_unheld;
      v.set_point_unheld = false;
      const std::string why = unheld_valve_state(net, v, w);
      v.set_point_unheld = unheld;
      if (!why.empty()) {
        return valve_warning(v, j, r,
                             why + ", its set point held and left unheld in turn over " +
                                 std::to_string(maximum_state_passes) + " solves made again");
      }
    }
  }
  return "WARNING: the network program's pump states do not settle after " +
         std::to_string(maximum_state_passes) +
         " solves made again; the program has no solution (status -1)";
}

// The lower-bound multiplier, relative to the largest multiplier of the point, above which a
// check valve's discharge at its bound 0 holds the program away from feasibility.
constexpr double bound_multiplier_share = 1e-6;
// The distance (m3/s) within which a discharge stands at its bound.
constexpr double at_bound_discharge = 1e-12;

// Closes the open check valves of a program without solution whose discharges its point holds
// at their bound 0 with a lower-bound multiplier above bound_multiplier_share of the largest
// multiplier, and whose closing cuts no junction off; true when one closed.
bool close_check_valves_at_bound(NETWORK_BERNOULLI& net) {
  const IPOPT_PROBLEM& p = *net.optimisation_problem;
  if (p.lower_bound_multipliers.size() < p.n || p.x_lower.size() < p.n) return false;
  double largest = 0.0;
  for (const Array1<double>* a :
       {&p.lower_bound_multipliers, &p.upper_bound_multipliers, &p.constraint_multipliers}) {
    for (int32_t i = 1; i <= a->size(); ++i) largest = std::max(largest, std::fabs((*a)(i)));
  }
  bool closed = false;
  for (int32_t j = 1; j <= net.valve_count; ++j) {
    VALVE& v = net.valves(j);
    if (!v.link_active || v.unknown_number <= 0 ||
        v.fitting_name.substr(0, v.fitting_name.find_last_not_of(' ') + 1) != "CV") {
      continue;
    }
    const int32_t last = std::min(v.step_count, net.step_count);
    for (int32_t r = 1; r <= last; ++r) {
      const int32_t w = time_step_index(net, r);
      const int32_t i = global_unknown_index(net, v.unknown_number, r);
      if (w < 1 || w > v.control_state.size() || v.control_state(w) != 0 || i < 1 || i > p.n) {
        continue;
      }
      if (p.x_lower(i) != 0.0 || p.x(i) - p.x_lower(i) > at_bound_discharge ||
          !(p.lower_bound_multipliers(i) > bound_multiplier_share * largest)) {
        continue;
      }
      // A valve that alone supplies the junctions beyond it has nothing to pass back: its
      // multiplier is the barrier's.
      std::vector<bool> closing(static_cast<size_t>(net.valve_count) + 1, false);
      const int32_t cut = junctions_cut_off(net, w, closing);
      closing[size_t(j)] = true;
      if (junctions_cut_off(net, w, closing) > cut) continue;
      v.control_state(w) = -1;
      closed = true;
    }
  }
  return closed;
}

bool settle_states_once(NETWORK_BERNOULLI& net, int32_t status) {
  // A network without pumps and valves has no such states: its elements keep the optimiser's
  // last evaluated point.
  if (!net.optimisation_problem ||
      net.pump_count + net.regulated_pump_count + net.valve_count == 0) {
    return false;
  }
  const bool solved = status == 0 || status == 1;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  NETWORK_BERNOULLI::PROGRAM_SOLUTION& kept = net.settled_solution;
  if (solved) {
    kept.held = true;
    kept.status = status;
    kept.objective = p.objective;
    kept.x = p.x;
    kept.g = p.g;
    kept.multipliers = p.constraint_multipliers;
    kept.lower_multipliers = p.lower_bound_multipliers;
    kept.upper_multipliers = p.upper_bound_multipliers;
    kept.valves = net.valves;
    kept.pump_states.clear();
    for (const PUMP_LINEAR& u : net.pumps) kept.pump_states.push_back(u.program_check_closed);
    for (const PUMP_REGULATED& u : net.regulated_pumps) {
      kept.pump_states.push_back(u.program_check_closed);
    }
  }
  // A solve that fails with the states changed at a solution is made again from that
  // solution's point, as the time loop takes its next attempt from the heads at which the
  // states changed: from the program's own start point the optimiser may fail at its first
  // iterate, whose point tells nothing of the states (an active reducing valve that the
  // solution shows passing reverse flow once the valve before it is closed).
  const bool from_solution = kept.solving_from_x;
  kept.solving_from_x = false;
  if (!solved && kept.held && !from_solution) {
    p.next_start = kept.x;
    kept.solving_from_x = true;
    return true;
  }
  const int32_t used_steps = net.used_step_count;
  if (net.single_step == 1) net.used_step_count = 1;
  load_optimisation_point(net);
  bool changed = false;
  const auto pump = [&](PUMP_LINEAR& u) {
    if (!u.connected || !pump_delivers_one_way(u) || u.discharge_unknown <= 0) return;
    const int32_t last = std::min<int32_t>(u.program_check_closed.size(), net.step_count);
    for (int32_t r = 1; r <= last; ++r) {
      const bool closed = u.program_check_closed(r) != 0;
      if (closed != solved) continue;
      const bool shut = pump_lift_at_shut_off(u, time_step_index(net, r),
                                              solved ? 0.0 : shut_off_tolerance);
      if (shut != closed) {
        u.program_check_closed(r) = shut ? 1 : 0;
        changed = true;
      }
    }
  };
  std::vector<Array1<int32_t>> pumps_before;
  for (const PUMP_LINEAR& u : net.pumps) pumps_before.push_back(u.program_check_closed);
  for (const PUMP_REGULATED& u : net.regulated_pumps) pumps_before.push_back(u.program_check_closed);
  for (PUMP_LINEAR& u : net.pumps) pump(u);
  for (PUMP_REGULATED& u : net.regulated_pumps) pump(u);
  bool valves_ruled = false;  // a valve state changed by a rule of a failed solve
  // A program without solution opens, at each step, the closed valves that cut junctions off
  // from every fixed head: their demands have no supply.
  for (int32_t r = 1; !solved && r <= net.step_count && net.valve_count > 0; ++r) {
    const int32_t w = time_step_index(net, r);
    const std::vector<bool> none(static_cast<size_t>(net.valve_count) + 1, false);
    for (VALVE& v : net.valves) {
      if (w < 1 || w > v.control_state.size() || v.control_state(w) != -1) continue;
      const int32_t cut = junctions_cut_off(net, w, none);
      v.control_state(w) = 0;
      if (junctions_cut_off(net, w, none) < cut) {
        changed = valves_ruled = true;
      } else {
        v.control_state(w) = -1;
      }
    }
  }
  // A program without solution closes, at each step, the active reducing valves whose upstream
  // end reaches a fixed head only through the valve (the valves before it closed): the valve
  // can pass only what that side's demands send back, and holds no head downstream.
  for (int32_t r = 1; !solved && !changed && r <= net.step_count && net.valve_count > 0; ++r) {
    const int32_t w = time_step_index(net, r);
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      VALVE& v = net.valves(j);
      if (valve_held_end(v, w) != -1) continue;
      std::vector<bool> closing(static_cast<size_t>(net.valve_count) + 1, false);
      closing[size_t(j)] = true;
      if (!junction_cut_off(net, w, closing, v.upstream_chamber)) continue;
      v.control_state(w) = -1;
      changed = valves_ruled = true;
    }
  }
  // A program without solution closes, at each step, the active sustaining valves whose set
  // point lies above the head that an active reducing valve holds at a junction joined to the
  // sustaining valve's upstream end by pipes alone: no discharge raises the head there.
  for (int32_t r = 1; !solved && !changed && r <= net.step_count && net.valve_count > 0; ++r) {
    const int32_t w = time_step_index(net, r);
    for (VALVE& v : net.valves) {
      if (valve_held_end(v, w) != 1) continue;
      for (const VALVE& u : net.valves) {
        if (&u == &v || valve_held_end(u, w) != -1 ||
            !(v.pressure_set_point > u.pressure_set_point)) {
          continue;
        }
        std::vector<const CHAMBER*> reached = {u.downstream_chamber};
        bool joined = false;
        for (size_t i = 0; i < reached.size() && !joined; ++i) {
          const CHAMBER* c = reached[i];
          joined = c == v.upstream_chamber;
          if (joined || !is_junction(*c) || c->volume_constant || c->unknown_number <= 0) continue;
          for (const PIPE& l : net.pipes) {
            if (!l.link_active) continue;
            const CHAMBER* next = l.upstream_chamber == c     ? l.downstream_chamber
                                  : l.downstream_chamber == c ? l.upstream_chamber
                                                              : nullptr;
            if (next && std::find(reached.begin(), reached.end(), next) == reached.end()) {
              reached.push_back(next);
            }
          }
        }
        if (!joined) continue;
        v.control_state(w) = -1;
        changed = valves_ruled = true;
        break;
      }
    }
  }
  // A program without solution that no rule above changes a valve of checks its valves'
  // states at its point, as the time loop checks an attempt that does not converge, and takes
  // the check's closings only: an active reducing valve that would have to pass a reverse flow
  // there closes. (Other states at a point without solution would follow heads that no state
  // of the network gives; they keep what they were.) The valves so closed are solved again
  // with the pumps' states they were solved with: the pumps follow the heads of that solve, as
  // the time loop's pumps follow the heads again in its next attempt.
  if (!solved && !valves_ruled && net.valve_count > 0) {
    const int32_t current_index = net.current_step_index;
    bool closing = false;
    for (int32_t r = 1; r <= net.step_count; ++r) {
      const int32_t w = time_step_index(net, r);
      std::vector<int32_t> before;
      for (const VALVE& v : net.valves) {
        before.push_back(w <= v.control_state.size() ? v.control_state(w) : 0);
      }
      net.current_step_index = w;
      if (!check_valve_states_at_failed_point(net, w, true)) continue;
      for (int32_t j = 1; j <= net.valve_count; ++j) {
        VALVE& v = net.valves(j);
        if (w > v.control_state.size() || v.control_state(w) == before[size_t(j - 1)]) continue;
        if (v.control_state(w) == -1) {
          closing = true;
        } else {
          v.control_state(w) = before[size_t(j - 1)];
        }
      }
    }
    net.current_step_index = current_index;
    if (closing) {
      size_t k = 0;
      for (PUMP_LINEAR& u : net.pumps) u.program_check_closed = pumps_before[k++];
      for (PUMP_REGULATED& u : net.regulated_pumps) u.program_check_closed = pumps_before[k++];
      changed = true;
    }
  }
  // A program without solution that nothing above changes closes, at each step, the open check
  // valves whose discharge its point holds at the bound 0 with a multiplier that is not
  // negligible, where other links supply the junctions beyond: the point nearest to
  // feasibility would pass reverse flow through them, on which the time loop closes a check
  // valve. (Their heads need not show it: the optimiser's nearest point may hold them level.)
  if (!solved && !changed && net.valve_count > 0) changed = close_check_valves_at_bound(net);
  // A solved program's valves at each step, as the time loop checks them on a step it
  // computed: the check and pressure-sustaining valves all, the pressure-reducing valves one,
  // the one whose state is the furthest from holding. Check and sustaining valves that a
  // reducing valve's larger reverse flow runs through keep their states while the reducing
  // valve closes, where closing them all would cut junctions off (closed together, they left
  // the zone without supply, the next solve failed, and its rule opened the reducing valve
  // again: the states went round until the program gave up). The states so changed then
  // follow the time loop's rules for set points that cannot be held: a sustaining valve on the
  // head an active reducing valve holds, and the valves about junctions that their held heads
  // leave without a fixed head. A state that those rules return to what it was is no change.
  const int32_t current = net.current_step_index;
  const int32_t pass = net.pressure_valve_pass;
  const bool settled = net.pressure_valves_settled;
  const auto states_at = [&](int32_t w) {
    std::vector<int32_t> states(static_cast<size_t>(net.valve_count) + 1, 0);
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      const VALVE& v = net.valves(j);
      states[size_t(j)] = w <= v.control_state.size() ? v.control_state(w) : 0;
    }
    return states;
  };
  for (int32_t r = 1; solved && r <= net.step_count && net.valve_count > 0; ++r) {
    const int32_t w = time_step_index(net, r);
    net.current_step_index = w;
    const std::vector<int32_t> before = states_at(w);
    std::vector<bool> unheld_before;
    for (const VALVE& v : net.valves) unheld_before.push_back(v.set_point_unheld);
    // The check and sustaining valves (checks) or the reducing valves (pressure); the states
    // so changed then follow the rules. True when the step's states changed.
    bool checks_changed = false;
    const auto check_and_rule = [&](bool checks, bool pressure) {
      bool any = false;
      if (checks) any = update_valve_check_states(net, w, true);
      if (pressure) {
        net.pressure_valves_settled = true;
        net.pressure_valve_pass = 1;
        update_pressure_valves(net, w);
        any = any || !net.pressure_valves_settled;
      }
      if (!any) return false;
      checks_changed = true;
      const std::vector<int32_t> checked = states_at(w);
      settle_sustaining_valves_on_held_junctions(net, w);
      open_valves_about_floating_junctions(net, w, before);
      const std::vector<int32_t> ruled = states_at(w);
      return ruled == checked || ruled != before;
    };
    // As on a step of the time loop, the check and sustaining valves' states are settled
    // first, the reducing valves checked once those hold, with the set points that the
    // sustaining valves' rules left unheld. Taken in one pass, two valves in series each made
    // to hold its set point left the junctions between them floating and both opened again (a
    // reducing valve beyond a sustaining valve that feeds a dead end holds its own set point
    // while the sustaining valve stays open; freed together, both opened again at every
    // solve); and a reducing valve that a circulation through it and a sustaining valve turns
    // back closed with the sustaining valve, cutting off the zone they feed (the next solve
    // had no solution, its rule opened the reducing valve, and the states went round until
    // status -1).
    bool step_changed = check_and_rule(true, false) || check_and_rule(false, true);
    if (!step_changed && checks_changed) {
      // The rules led the states back to the step's: checked again from the set points the
      // step was solved with.
      for (int32_t j = 1; j <= net.valve_count; ++j) {
        net.valves(j).set_point_unheld = unheld_before[size_t(j - 1)];
      }
      step_changed = check_and_rule(true, false) || check_and_rule(false, true);
    }
    changed = changed || step_changed;
  }
  net.current_step_index = current;
  net.pressure_valve_pass = pass;
  net.pressure_valves_settled = settled;
  if (net.single_step == 1) net.used_step_count = used_steps;
  if (!changed && !solved && kept.held) {
    // The states changed after a solution leave the program without one, and no rule of a
    // failed solve changes them: the solution and its states stand, as the time loop keeps a
    // valve open that cannot hold its set point.
    p.status = kept.status;
    p.objective = kept.objective;
    p.x = kept.x;
    p.g = kept.g;
    p.constraint_multipliers = kept.multipliers;
    p.lower_bound_multipliers = kept.lower_multipliers;
    p.upper_bound_multipliers = kept.upper_multipliers;
    for (int32_t j = 1; j <= net.valve_count; ++j) net.valves(j) = kept.valves(j);
    size_t k = 0;
    for (PUMP_LINEAR& u : net.pumps) u.program_check_closed = kept.pump_states[k++];
    for (PUMP_REGULATED& u : net.regulated_pumps) u.program_check_closed = kept.pump_states[k++];
    kept.held = false;
    const int32_t used = net.used_step_count;
    if (net.single_step == 1) net.used_step_count = 1;
    load_optimisation_point(net);
    net.used_step_count = used;
    return false;
  }
  if (!changed && solved && release_unheld_set_points(net)) changed = true;
  if (!changed) {
    kept.held = false;
    return false;
  }
  if (++net.program_state_passes > maximum_state_passes) {
    // States that do not settle: the last solve's point is no state of the network.
    if (solved) {
      p.status = -1;
      write_list() << unsettled_state_warning(net, kept.valves);
    }
    kept.held = false;
    return false;
  }
  return true;
}

std::string valve_state_text(int32_t state) {
  return state == 0 ? "open" : state == 1 ? "active" : "closed";
}

// Why valve v's state at series position w does not hold at the heads and discharges the
// elements hold, by the time loop's checks of a computed step, or "" when it holds. A state
// that the check would make active holds where the valve's held head would leave junctions
// that nothing else ties to a fixed head: the valve cannot hold its set point there.
std::string unheld_valve_state(NETWORK_BERNOULLI& net, VALVE& v, int32_t w) {
  if (!v.link_active || !v.upstream_chamber || !v.downstream_chamber) return "";
  if (w < 1 || w > v.control_state.size() || w > v.discharge.size()) return "";
  const std::string type = v.fitting_name.substr(0, v.fitting_name.find_last_not_of(' ') + 1);
  const int32_t was = v.control_state(w);
  int32_t now = was;
  if (type == "CV" || type == "PSV") {
    update_valve_check_state(v, w, check_valve_held_back(net, v, w));
    now = v.control_state(w);
  } else if (type == "PRV") {
    bool in_order = true;
    int32_t code = 0;
    double violation = 0.0;
    check_pressure_valve_state(v, in_order, code, violation, w, w);
    if (!in_order) now = code;
  }
  if (now == was) return "";
  v.control_state(w) = now;
  const std::vector<int32_t> floating = valve_held_end(v, w) != 0 ? floating_held_groups(net, w)
                                                                  : std::vector<int32_t>();
  v.control_state(w) = was;
  int32_t j = 1;
  while (j <= net.valve_count && &net.valves(j) != &v) ++j;
  if (static_cast<size_t>(j) < floating.size() && floating[size_t(j)] != 0) return "";
  const auto head = [&](const CHAMBER* c) {
    return format_fixed_minimal(c->head(w) - network_atmospheric_head, 4);
  };
  return "its state " + valve_state_text(was) + " does not hold at the result: the discharge " +
         format_scientific_17(v.discharge(w)) + " m3/s and the heads " +
         head(v.upstream_chamber) + " m upstream, " + head(v.downstream_chamber) +
         " m downstream make it " + valve_state_text(now);
}

// True when every valve's state holds at the result the elements hold; otherwise a warning
// names the first valve that does not, its step and why.
bool program_valve_states_hold(NETWORK_BERNOULLI& net) {
  for (int32_t r = 1; r <= net.step_count; ++r) {
    const int32_t w = time_step_index(net, r);
    for (int32_t j = 1; j <= net.valve_count; ++j) {
      VALVE& v = net.valves(j);
      const std::string why = unheld_valve_state(net, v, w);
      if (why.empty()) continue;
      write_list() << valve_warning(v, j, r, why);
      return false;
    }
  }
  return true;
}


// The settlement of one solve (settle_states_once); a program that ends reported as solved
// while a valve's state does not hold at its result has found no state of the network: its
// status becomes -1.
bool settle_program_states(NETWORK_BERNOULLI& net, int32_t status) {
  // Each sequence of solves from one start point (each step of a stepwise solve, each later
  // solve of the program) counts its own solves made again.
  if (!net.program_states_settling) net.program_state_passes = 0;
  net.program_states_settling = settle_states_once(net, status);
  if (net.program_states_settling) return true;
  if (!net.optimisation_problem || net.valve_count == 0) return false;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  if (p.status != 0 && p.status != 1) return false;
  const int32_t used_steps = net.used_step_count;
  if (net.single_step == 1) net.used_step_count = 1;
  const int32_t current = net.current_step_index;
  if (!program_valve_states_hold(net)) p.status = -1;
  net.current_step_index = current;
  net.used_step_count = used_steps;
  return false;
}

void fill_pump_values(PUMP_LINEAR& pump, VALUE_WRITER& a) {
  NETWORK_BERNOULLI& net = *a.net;
  // A pump out of operation has no row of the program.
  if (!pump.connected || !pump.in_operation) return;
  const int32_t places = std::max(pump.derivative_capacity, 8);
  if (a.row.capacity < places) a.row.size_row(places);
  // Room for the law's entries and the end chambers' curvatures.
  Array1<double> gradient(places + 2), exact(places + 2);
  Array1<int32_t> first(places + 2), second(places + 2);
  const int32_t last = std::min(pump.program_step_count, net.step_count);
  // The rows take the pump's check state of their step.
  const bool held = pump.check_closed;
  for (int32_t r = 1; r <= last; ++r) {
    pump.check_closed = program_pump_closed(pump, r, held);
    const int32_t s = global_constraint_index(net, pump.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    const auto column = [&](int32_t q) { return pump_column(net, pump, q, r); };
    const auto evaluate = [&](NETWORK_EQUATION_ROW& row) {
      net.current_step_index = w;
      row.count = 0;
      evaluate_pump_equation(pump, row, net.time_step, w, net.equation_mode);
    };
    evaluate(a.row);
    a.p->g(s) = -a.row.residual;
    a.write_jacobian(s, column);
    // The pairs at the row the values read: the law clamps a negative opening factor of the
    // row it is given, and a row outside the horizon's must keep its own.
    pump_second_derivative_pairs(pump, a.row, w, a.pairs);
    // The row's exact second derivatives; an end chamber whose curvature is not at hand
    // leaves its pair to the differences.
    int32_t exact_count = 0;
    const bool complete = evaluate_pump_hessian(pump, exact, first, second, exact_count, w);
    a.write_hessian(s, r, column, evaluate, listed_value(exact, first, second, exact_count, complete));
    if (pump.operating_range_constraint >= 1) {
      // The relative discharge nQ/Qbep within its bounds.
      const int32_t s2 = global_constraint_index(net, pump.operating_range_constraint, r);
      const auto relative = [&](NETWORK_EQUATION_ROW& row) {
        double value = 0.0;
        int32_t count = 0;
        pump.relative_discharge_gradient(value, count, gradient, first, w);
        row.count = 0;
        for (int32_t k = 1; k <= count && k <= row.capacity; ++k) {
          row.columns(k) = first(k);
          row.coefficients(k) = gradient(k);
          row.count = k;
        }
        row.residual = value;
      };
      relative(a.row);
      a.p->g(s2) = -a.row.residual;
      a.write_jacobian(s2, column);
      int32_t count = 0;
      pump.relative_discharge_hessian(count, exact, first, second, w);
      a.pairs.clear();
      for (int32_t k = 1; k <= count; ++k) a.pairs.emplace_back(first(k), second(k));
      a.write_hessian(s2, r, column, relative, listed_value(exact, first, second, count, true));
    }
    if (r == 1 && pump.bep_range_constraint >= 1) {
      const int32_t s3 = global_constraint_index(net, pump.bep_range_constraint, 1);
      // The row is Qbep itself: its slope is 1 at a negative Qbep too.
      a.p->g(s3) = pump.bep_discharge;
      a.p->jac_values(a.p->jac_row_start(s3)) = 1.0;
    }
  }
  pump.check_closed = held;
}

// The steps at which a link's discharge is an unknown of the program (the first only for a
// link outside it), with the series position of each.
template <class F>
void each_link_step(const NETWORK_BERNOULLI& net, const PIPE& l, const F& f) {
  if (l.unknown_number <= 0 || !l.upstream_chamber || !l.downstream_chamber) return;
  const int32_t last = std::min(l.step_count, net.step_count);
  for (int32_t r = 1; r <= (l.in_program ? last : std::min(last, 1)); ++r) {
    f(r, clamp_index(time_step_index(net, r), l.discharge.size()));
  }
}

// Entries 2 onwards of series group g: f(position, starting value).
template <class F>
void each_group_unknown(NETWORK_BERNOULLI& net, int32_t g, int32_t n, const F& f) {
  if (g > net.group_start_values.size()) return;
  const DYNAMIC_LIST_OF_INTEGER& positions = net.group_unknowns()(g);
  DYNAMIC_LIST_OF_DOUBLE& values = net.group_start_values(g);
  for (int32_t j = 2; j <= positions.count && j <= values.count; ++j) {
    const int32_t q = positions.values(j);
    if (q >= 1 && q <= n) f(q, values.values(j));
  }
}

}  // namespace

// ---- The point ----

void load_optimisation_point(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  const int32_t steps = net.step_count;
  const auto x = [&](int32_t q, int32_t r) { return p.x(global_unknown_index(net, q, r)); };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const int32_t last = std::min(net.used_step_count, steps);
    // A plain chamber whose head is imposed takes nothing from the point, but its level
    // follows the imposed volume it holds now.
    if (c.imposed_head && k <= net.plain_chamber_count) {
      for (int32_t r = 1; r <= last; ++r) c.compute_chamber_level(time_step_index(net, r));
    }
    if (c.imposed_head || !c.is_computed) continue;
    for (int32_t r = 1; r <= last; ++r) {
      const int32_t w = time_step_index(net, r);
      if (c.unknown_number >= 1) put_chamber_unknown(c, w, x(c.unknown_number, r));
      if (c.air_rows_in_program && c.has_air_cushion && !c.air_mass_imposed &&
          c.air_unknown_number >= 1) {
        put_air_unknown(c, w, x(c.air_unknown_number, r));
      }
    }
    // The demand factors: their positions are their numbers (step 1).
    for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) {
      const int32_t i = c.exchange_position(j);
      if (i >= 1) c.exchange_base(i) = p.x(c.unknown_number + j);
    }
  }
  const auto link = [&](PIPE& l) {
    if (l.has_parameter_unknown && l.parameter_unknown >= 1) l.roughness = p.x(l.parameter_unknown);
    each_link_step(net, l, [&](int32_t r, int32_t w) { l.discharge(w) = x(l.unknown_number, r); });
  };
  const auto pump = [&](PUMP_LINEAR& u) {
    if (!u.connected) return;
    const int32_t last = std::min(u.program_step_count, steps);
    if (u.bep_unknown >= 1) u.bep_discharge = p.x(u.bep_unknown);
    if (u.opening_unknown >= 1 && u.single_opening_factor)
      put_pump_opening(u, 1, p.x(u.opening_unknown));
    for (int32_t r = 1; r <= last; ++r) {
      const int32_t w = time_step_index(net, r);
      if (u.opening_unknown >= 1 && !u.single_opening_factor) {
        put_pump_opening(u, w, x(u.opening_unknown, r));
      }
      if (u.discharge_unknown >= 1)
        u.discharge(clamp_index(w, u.discharge.size())) = x(u.discharge_unknown, r);
    }
  };
  visit_program_elements(
      net, [](CHAMBER&) {}, link, pump);
  // A pump out of operation has no discharge of its own (the numbering merged its chambers):
  // it carries the discharge of the first link of the merged chamber.
  for (PUMP_LINEAR& u : net.pumps) {
    if (u.in_operation || !u.first_chamber || !u.second_chamber) continue;
    // One that joined nothing (beside a held chamber), or a chamber with no other link,
    // carries no water.
    if (u.discharge_unknown == 0) {
      for (int32_t r = 1; r <= std::min(u.program_step_count, steps); ++r) {
        const int32_t w = time_step_index(net, r);
        if (w >= 1 && w <= u.discharge.size()) u.discharge(w) = 0.0;
      }
      continue;
    }
    CHAMBER& merged = u.second_chamber->unknown_number <= 0 ? *u.second_chamber : *u.first_chamber;
    const PIPE* first = nullptr;
    for (int32_t k = 1; k <= merged.link_count && !first; ++k) first = merged.pipes(k);
    if (!first) continue;
    // In the pump's own direction, whichever way the link runs.
    const double direction = merged_pump_link_direction(u, *first, merged);
    for (int32_t r = 1; r <= std::min(u.program_step_count, steps); ++r) {
      const int32_t w = time_step_index(net, r);
      if (w >= 1 && w <= u.discharge.size() && w <= first->discharge.size()) {
        u.discharge(w) = direction * first->discharge(w);
      }
    }
  }
  // A junction or pressurised chamber merged into a neighbour holds no unknown: it takes the
  // heads of the neighbour that carries its unknown, which its links read. The neighbour is
  // the link's or pump's other end (told by identity: merged chambers share their place).
  for (int32_t k = net.plain_chamber_count + 1; k <= net.chamber_count; ++k) {
    CHAMBER& h = net.chamber(k);
    const int32_t c = std::abs(h.unknown_number);
    if (h.is_computed || c == 0) continue;
    for (int32_t m = 1; m <= h.link_count; ++m) {
      const CHAMBER* e = nullptr;
      if (const PIPE* l = h.pipes(m)) {
        e = l->upstream_chamber == &h ? l->downstream_chamber : l->upstream_chamber;
      } else if (const PUMP_LINEAR* u = h.pumps(m)) {
        e = u->first_chamber == &h ? u->second_chamber : u->first_chamber;
      }
      if (!e || e->unknown_number != c) continue;
      // In place: the links refer to the heads' own storage.
      const int32_t n = std::min(h.head.size(), e->head.size());
      for (int32_t t = 1; t <= n; ++t) h.head(t) = e->head(t);
    }
  }
  // A table's value: the unknown of its step, or of the step its table links; a series whose
  // step-link column holds positions reads the position itself.
  for_each_table_unknown(net, [&](int32_t kind, int32_t k, int32_t d, TABULAR_VALUES& t) {
    // An exchange of a series group: the group's starting values take the group's unknowns,
    // whose entries are positions.
    if (const int32_t g = kind == 1 ? exchange_group_index(net, k) : 0; g > 0) {
      each_group_unknown(net, g, p.n, [&](int32_t q, double& v) { v = p.x(q); });
      return;
    }
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t w = time_step_index(net, r);
      if (w > t.values.size(1)) continue;
      const int32_t position = table_unknown_position(net, kind, d, t, w, r);
      if (position >= 1 && position <= p.n) t.values(w, 2) = p.x(position);
    }
  });
  net.accumulated_count = 0;
  for (Array1<double>* a : {&net.step_leakage_volumes, &net.step_exchange_volumes}) {
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t w = time_step_index(net, r);
      if (w <= a->size()) (*a)(w) = 0.0;
    }
  }
}

void collect_optimisation_point(NETWORK_BERNOULLI& net, Array1<double>& out) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  out.allocate(p.n);
  out = p.x;
  const int32_t steps = net.step_count;
  const auto put = [&](int32_t q, int32_t r, double v) {
    out(global_unknown_index(net, q, r)) = v;
  };
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    if (c.imposed_head || !c.is_computed) continue;
    for (int32_t r = 1; r <= std::min(net.used_step_count, steps); ++r) {
      const int32_t w = time_step_index(net, r);
      if (c.unknown_number >= 1) put(c.unknown_number, r, chamber_unknown_value(c, w));
      if (c.air_rows_in_program && c.has_air_cushion && !c.air_mass_imposed &&
          c.air_unknown_number >= 1) {
        put(c.air_unknown_number, r, c.air_mass(w));
      }
    }
    for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) {
      const int32_t i = c.exchange_position(j);
      if (i >= 1) out(c.unknown_number + j) = c.exchange_base(i);
    }
  }
  const auto link = [&](PIPE& l) {
    if (l.has_parameter_unknown && l.parameter_unknown >= 1) out(l.parameter_unknown) = l.roughness;
    each_link_step(net, l, [&](int32_t r, int32_t w) { put(l.unknown_number, r, l.discharge(w)); });
  };
  const auto pump = [&](PUMP_LINEAR& u) {
    if (!u.connected) return;
    if (u.bep_unknown >= 1) out(u.bep_unknown) = u.bep_discharge;
    if (u.opening_unknown >= 1 && u.single_opening_factor)
      out(u.opening_unknown) = u.step_opening_factor(1);
    for (int32_t r = 1; r <= std::min(u.program_step_count, steps); ++r) {
      const int32_t w = time_step_index(net, r);
      if (u.opening_unknown >= 1 && !u.single_opening_factor) {
        put(u.opening_unknown, r, u.step_opening_factor(w));
      }
      if (u.discharge_unknown >= 1)
        put(u.discharge_unknown, r, u.discharge(clamp_index(w, u.discharge.size())));
    }
  };
  visit_program_elements(
      net, [](CHAMBER&) {}, link, pump);
  for_each_table_unknown(net, [&](int32_t kind, int32_t k, int32_t d, TABULAR_VALUES& t) {
    if (const int32_t g = kind == 1 ? exchange_group_index(net, k) : 0; g > 0) {
      each_group_unknown(net, g, p.n, [&](int32_t q, double& v) { out(q) = v; });
      return;
    }
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t w = time_step_index(net, r);
      if (w > t.values.size(1) || !table_step_owns_unknown(net, kind, t, w, r)) continue;
      const int32_t position = table_unknown_position(net, kind, d, t, w, r);
      if (position >= 1 && position <= p.n) out(position) = t.values(w, 2);
    }
  });
}

// ---- Objective ----

// Pump terms: the pump's objective polynomial over the horizon, its total subtracted once;
// a single opening factor and Qbep gather the values of every step at their step-1 slots.
void evaluate_pump_terms(NETWORK_BERNOULLI& net, int32_t& e) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  const int32_t steps = net.step_count;
  const auto store = [&](double v) { p.hess_values(++e) = v; };
  const auto col = [&](int32_t q, int32_t r) { return global_unknown_column(net, q, r); };
  Array2<double> gradient, second;
  const auto pump_term = [&](PUMP_LINEAR& u) {
    const bool with_x = u.opening_unknown > 0, with_z = u.bep_unknown > 0;
    if (!with_x && !with_z) return;
    // The term covers the horizon's own rows, from the row of its first step on, so that its
    // total and its derivatives are those of the discharges and factors the point holds (a
    // horizon that starts later, or is shorter than the run, reads no other row).
    const int32_t first = time_step_index(net, 1);
    double total = 0.0;
    u.evaluate_pump_characteristic(total, first, first + steps - 1, gradient, second,
                                   u.aux_coefficients, u.aux_size_coefficients, u.aux_steepness,
                                   false);
    p.objective -= total;
    if (!u.step_objective.is_allocated()) {
      u.step_objective.allocate(std::max(net.used_step_count, 1));
    }
    u.step_objective.fill(total);
    int32_t xx = 0, zz = 0, xz = 0;  // the step-1 slots of the horizon's parameters
    const auto gathered = [&](int32_t& slot, int32_t r, double v) {
      if (r == 1) {
        store(v);
        slot = e;
      } else {
        p.hess_values(slot) += v;
      }
    };
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t q = col(u.discharge_unknown, r);
      p.objective_gradient(q) -= gradient(r, 1);
      store(-second(r, 1));
      if (with_x) {
        const int32_t o = u.single_opening_factor ? u.opening_unknown : col(u.opening_unknown, r);
        p.objective_gradient(o) -= gradient(r, 2);
        if (u.single_opening_factor) {
          gathered(xx, r, -second(r, 2));
        } else {
          store(-second(r, 2));
        }
        store(-second(r, 3));
      }
      if (with_z) {
        p.objective_gradient(u.bep_unknown) -= gradient(r, 3);
        gathered(zz, r, -second(r, 4));
        store(-second(r, 5));
        if (with_x && u.single_opening_factor) {
          gathered(xz, r, -second(r, 6));
        } else if (with_x) {
          store(-second(r, 6));
        }
      }
    }
  };
  for (int32_t k = 1; k <= net.pump_count; ++k) pump_term(net.pumps(k));
  for (int32_t k = 1; k <= net.regulated_pump_count; ++k) pump_term(net.regulated_pumps(k));
}

void evaluate_network_objective(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  const int32_t steps = net.step_count;
  p.objective = 0.0;
  p.objective_gradient.fill(0.0);
  int32_t e = 0;
  const auto store = [&](double v) { p.hess_values(++e) = v; };
  const auto col = [&](int32_t q, int32_t r) { return global_unknown_column(net, q, r); };
  // (y - o)^2 in the unknown y at column j, weighted by w^2.
  const auto square = [&](int32_t j, double o, double w) {
    const double d = p.x(j) - o;
    p.objective += w * w * d * d;
    p.objective_gradient(j) += 2.0 * w * w * d;
    store(2.0 * w * w);
  };
  const auto measured = [&](const Array1<TABULAR_VALUES>& series, bool set, int32_t q,
                            double scale) {
    if (series.size() < 1 || !set || q <= 0) return;
    const TABULAR_VALUES& t = series(1);
    if (t.row_count < 1 || !t.values.is_allocated()) return;
    for (int32_t i = 1; i <= t.row_count && i <= t.values.size(1); ++i) {
      const int32_t s = measured_step(t.values(i, 1));
      if (s < 1 || s > steps) continue;
      // A depth measured against a volume: (V / A - o)^2.
      square(col(q, s), t.values.size(2) >= 2 ? t.values(i, 2) * scale : 0.0, 1.0 / scale);
    }
  };
  // Minus the squared discharge of every step of a link.
  for (int32_t k = 1; k <= net.pipe_count; ++k) {
    const PIPE& l = net.pipes(k);
    if (l.discharge_objective == 0 || l.unknown_number <= 0) continue;
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t j = col(l.unknown_number, r);
      const double q = p.x(j);
      p.objective -= q * q;
      p.objective_gradient(j) -= 2.0 * q;
      store(-2.0);
    }
  }
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    const bool target = c.target_objective && c.objective_target.size() >= 1;
    if (c.imposed_head || (!target && !c.height_objective) || c.unknown_number <= 0) continue;
    for (int32_t r = 1; r <= steps; ++r) {
      const int32_t j = col(c.unknown_number, r);
      if (c.height_objective) {
        // Minus the squared height of the point's unknown: by the chamber's relation for a
        // volume, with the prismatic slope 1 / area; above the bottom for a level or a head.
        const bool volume = c.evaluation_mode == 1 && c.area > 0.0;
        const double h = volume ? c.height_of_volume(p.x(j), clamp_index(time_step_index(net, r),
                                                                          c.height.size()))
                                : p.x(j) - c.position.z;
        const double slope = volume ? 1.0 / c.area : 1.0;
        p.objective -= h * h;
        p.objective_gradient(j) -= 2.0 * h * slope;
        store(-2.0 * slope * slope);
      }
      if (target) square(j, c.objective_target(clamp_index(r, c.objective_target.size())), 1.0);
    }
  }
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    const bool depth = net.measure_depths && k <= net.plain_chamber_count && c.area > 0.0;
    measured(c.measured_series, c.measured_series_set, c.unknown_number, depth ? c.area : 1.0);
  }
  for (int32_t k = 1; k <= net.pipe_count; ++k) {
    const PIPE& l = net.pipes(k);
    // The time step weighs a discharge against the volumes.
    if (l.measured_series.size() < 1 || !l.measured_series_set || l.unknown_number <= 0) continue;
    const TABULAR_VALUES& t = l.measured_series(1);
    if (t.row_count < 1 || !t.values.is_allocated()) continue;
    for (int32_t i = 1; i <= t.row_count && i <= t.values.size(1); ++i) {
      const int32_t s = measured_step(t.values(i, 1));
      if (s < 1 || s > steps) continue;
      square(col(l.unknown_number, s), t.values.size(2) >= 2 ? t.values(i, 2) : 0.0, net.time_step);
    }
  }
  // Measured exchanges against their multipliers, weighted by the time step as volumes.
  for_each_exchange_measurement(net, [&](int32_t c, double o, const TABULAR_VALUES&) {
    square(c, o, net.time_step);
  });
  evaluate_pump_terms(net, e);
  if (e != p.hess_function_start(1) - 1) {
    stop("Error in the network program : the objective wrote " + std::to_string(e) +
         " second derivatives for " + std::to_string(p.hess_function_start(1) - 1) + " places");
  }
}

// ---- The evaluation ----

void evaluate_network_nlp_values(NETWORK_BERNOULLI& net) {
  if (!net.optimisation_problem) return;
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  const int32_t used_steps = net.used_step_count;
  if (net.single_step == 1) net.used_step_count = 1;
  if (net.step_objective_terms.size() >= 1) {
    net.step_objective_terms(clamp_index(net.current_step_index, net.step_objective_terms.size())) =
        0.0;
  }
  load_optimisation_point(net);
  // The rows read the exchanges with the listed chambers' demands balancing the others.
  net.balance_exchange_demands(1);
  p.jac_values.fill(0.0);
  p.hess_values.fill(0.0);
  p.g.fill(0.0);
  evaluate_network_objective(net);
  net.fill_step_work_arrays(1);
  net.fill_step_work_arrays(0);
  // The element laws read the derivatives of the step they are evaluated at.
  const int32_t current = net.current_step_index;
  VALUE_WRITER a;
  a.net = &net;
  a.p = &p;
  visit_program_elements(
      net,
      [&](CHAMBER& c) {
        fill_chamber_values(c, a, false);
        fill_chamber_values(c, a, true);
      },
      [&](PIPE& l) { fill_link_values(l, a); }, [&](PUMP_LINEAR& u) { fill_pump_values(u, a); });
  fix_flat_roughness_columns(a);
  net.current_step_index = current;
  if (net.write_nlp_values) {
    bool dump = net.value_dump_limit <= 0;
    if (!dump) dump = net.nlp_evaluation_count++ <= net.value_dump_limit;
    // The dumps have no folder: they land in the process's current folder.
    if (dump) {
      write_value_column_file(p.g, "Value_constraint.txt");
      write_value_column_file(p.jac_values, "Value_Jac_G.txt");
      write_value_column_file(p.hess_values, "Value_Hessian.txt");
    }
  }
  if (net.single_step == 1) net.used_step_count = used_steps;
}

namespace {

// One element's rows written into the problem of the element's network, at the point loaded.
template <class E, class F>
void fill_element_values(E& element, const F& fill) {
  if (!element.network) return;
  NETWORK_BERNOULLI* net = element.network->owning_network();
  if (!net || !net->optimisation_problem) return;
  VALUE_WRITER a;
  a.net = net;
  a.p = net->optimisation_problem.get();
  const int32_t current = net->current_step_index;
  fill(a);
  net->current_step_index = current;
}

}  // namespace

void evaluate_chamber_constraints(CHAMBER& chamber) {
  fill_element_values(chamber, [&](VALUE_WRITER& a) { fill_chamber_values(chamber, a, false); });
}

void evaluate_junction_constraints(CHAMBER& junction) { evaluate_chamber_constraints(junction); }

void compute_chamber_balance(CHAMBER& chamber) {
  fill_element_values(chamber, [&](VALUE_WRITER& a) { fill_chamber_values(chamber, a, true); });
}

double leakage_curvature(const CHAMBER& node, double head) {
  // The pressure height as the curvature's law takes it: above the atmosphere the atmospheric
  // head comes off the head first, then the bottom (in the other order the rounding differs,
  // and just above the switch the height can round to 0).
  const double z = node.position.z;
  const double p = head <= z + network_atmospheric_head ? head - z
                                                        : head - network_atmospheric_head - z;
  const double leakage = node.leakage_coefficient * node.attached_half_length;
  return p > 0.0 ? 1.18 * 0.18 * leakage / std::pow(p, 0.82) : 0.0;
}

namespace {

// The node's entry at the current step when it leaks.
void leakage_entry(CHAMBER& node, Array1<double>& values, Array1<int32_t>& first,
                   Array1<int32_t>& second, int32_t& count) {
  const int32_t n = node.network ? node.network->current_step_index : 1;
  if (!node.has_leakage || n < 1 || n > node.head.size() || values.size() < 1 || first.size() < 1 ||
      second.size() < 1) {
    return;
  }
  values(1) = leakage_curvature(node, node.head(n));
  first(1) = second(1) = node.unknown_number;
  count = 1;
}

}  // namespace

void evaluate_chamber_leakage_hessian(CHAMBER& chamber, Array1<double>& values,
                                      Array1<int32_t>& first, Array1<int32_t>& second,
                                      int32_t& count, double& residual, double& second_value) {
  count = 0;
  residual = second_value = 0.0;
  if (chamber.imposed_head) {
    if (values.size() >= 1) values(1) = 1.0;
    if (first.size() >= 1 && second.size() >= 1) first(1) = second(1) = chamber.unknown_number;
    const int32_t n = chamber.network ? chamber.network->current_step_index : 1;
    if (chamber.imposed_from_series && n >= 1 && n <= chamber.volume.size()) {
      chamber.volume(n) = chamber.held_imposed_value();
    }
    return;
  }
  leakage_entry(chamber, values, first, second, count);
}

void evaluate_junction_leakage_hessian(CHAMBER& junction, Array1<double>& values,
                                       Array1<int32_t>& first, Array1<int32_t>& second,
                                       int32_t& count, double& residual, double& second_value) {
  count = 0;
  residual = second_value = 0.0;
  leakage_entry(junction, values, first, second, count);
}

void fill_pipe_constraint_values(PIPE& link) {
  fill_element_values(link, [&](VALUE_WRITER& a) { fill_link_values(link, a); });
}

void fill_pump_constraint_values(PUMP_LINEAR& pump) {
  fill_element_values(pump, [&](VALUE_WRITER& a) { fill_pump_values(pump, a); });
}

void write_value_column_file(const Array1<double>& values, const std::string& name) {
  std::error_code ec;
  if (std::filesystem::exists(name, ec) && std::remove(name.c_str()) != 0) return;
  WholeFileStream out;
  if (!out.open(name)) stop("Error writing file: " + name);
  for (int64_t k = 1; k <= values.size(); ++k) out << format_scientific_17(values(k)) << '\n';
  out.close();
}

void install_network_nlp_values() {
  install_network_nlp();
  network_program_evaluator() = evaluate_network_nlp_values;
  network_program_settler() = settle_program_states;
}

}  // namespace nolt
