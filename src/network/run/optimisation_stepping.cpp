#include "network/run/optimisation_stepping.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/network_nlp.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/run/network_run.hpp"
#include "network/run/saved_configurations.hpp"

namespace nolt {
namespace {

// The times of the stepwise solve: the problem's references while it holds them.
double& current_time_of(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM* p = net.optimisation_problem.get();
  return p && p->step_current ? *p->step_current : net.current_time;
}
double& end_time_of(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM* p = net.optimisation_problem.get();
  return p && p->step_end ? *p->step_end : net.end_time;
}
double& time_step_of(NETWORK_BERNOULLI& net) {
  IPOPT_PROBLEM* p = net.optimisation_problem.get();
  return p && p->step_size ? *p->step_size : net.time_step;
}

bool has_rows(const TABULAR_VALUES& t) {
  return t.values.is_allocated() && t.values.size(1) >= 1 && t.values.size(2) >= 2;
}

// Whether a table's step column (a real read from its file) gives step c, truncated toward
// zero: compared as reals, so that a step that is no number or lies past the 32-bit integers
// gives no step instead of an undefined conversion.
bool lists_step(double step, int32_t c) { return std::trunc(step) == static_cast<double>(c); }

// Rows whose step is c give their value to row 1 and take its value.
void exchange_step_rows(TABULAR_VALUES& t, int32_t c) {
  if (!has_rows(t) || c <= 0) return;
  for (int64_t k = 1; k <= t.values.size(1); ++k) {
    if (lists_step(t.values(k, 1), c)) std::swap(t.values(k, 2), t.values(1, 2));
  }
}

// The exchange tables take their values of the next solve, each by its interpolation mode: 0
// the mean over its window and 1 the value at the next time (both in the table's current
// row), 2 the value of solve q brought to row 1 while the exchange is no unknown.
void refresh_exchange_tables(NETWORK_BERNOULLI& net, int32_t q) {
  evaluate_exchange_patterns(net, current_time_of(net) + time_step_of(net));
  for (int32_t j = 1; j <= net.exchange_count && j <= net.exchange_series.size(); ++j) {
    TABULAR_VALUES* table = net.exchange_series(j);
    if (table == nullptr || table->interpolation_mode != 2) continue;
    const bool unknown = j <= net.exchange_unknowns.size() && net.exchange_unknowns(j) >= 0;
    if (!unknown && has_rows(*table) && q >= 1 && q <= table->values.size(1)) {
      std::swap(table->values(1, 2), table->values(q, 2));
    }
  }
}

}  // namespace

void evaluate_exchange_patterns(NETWORK_BERNOULLI& net, double t, bool interpolation_only) {
  evaluate_exchange_tables(net, t, interpolation_only);
}

void advance_network_time(NETWORK_BERNOULLI& net) {
  const double dt = time_step_of(net);
  if (!(dt > 0.0)) return;
  // Steps are numbered from 1: a time before the first step, or a step past the 32-bit
  // integers, lists no row of any series and moves nothing. They are the run's own steps,
  // counted from the step in which it starts, as the program's rows are (time_step_index):
  // a run started later takes the next step of its own series, not one past it.
  const double first = std::trunc(net.start_time / dt);
  const double next = std::floor((current_time_of(net) + dt) / dt) - first;
  if (!(next >= 1.0 && next <= 2147483647.0)) return;
  const auto c = static_cast<int32_t>(next);
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& ch = net.chamber(k);
    if (ch.output_table.size() >= 1 && (ch.is_optimisation_node || ch.has_output_table)) {
      exchange_step_rows(ch.output_table(1), c);
    }
  }
  for (PIPE& p : net.pipes) {
    if (p.measured_series.size() >= 1) exchange_step_rows(p.measured_series(1), c);
  }
  for (int32_t j = 1; j <= net.exchange_count && j <= net.exchange_unknowns.size(); ++j) {
    if (net.exchange_unknowns(j) <= 0 || j > net.exchange_chambers.size()) continue;
    const DYNAMIC_LIST_OF_INTEGER& members = net.exchange_chambers(j);
    for (int32_t i = 1; i <= members.count; ++i) {
      const int32_t slot = members.values(i);
      if (slot < 1 || slot > net.chamber_count) continue;
      CHAMBER& ch = net.chamber(slot);
      if (!ch.has_exported_series || ch.exported_series_count < 1) continue;
      for (int32_t e = 1; e <= ch.exported_series_count && e <= ch.exported_series.size(); ++e) {
        TABULAR_VALUES& t = ch.exported_series(e);
        if (t.user_code != j || !has_rows(t)) continue;
        // The step's own row c changes place with row 1, once the table lists step c: once,
        // however many of its rows list it, since a second exchange of the same two rows would
        // undo the first and leave the step's value out of row 1.
        bool listed = false;
        for (int64_t k = 1; k <= t.values.size(1); ++k) {
          listed = listed || lists_step(t.values(k, 1), c);
        }
        if (listed && c <= t.values.size(1)) std::swap(t.values(c, 2), t.values(1, 2));
      }
    }
  }
  for (PUMP_LINEAR& u : net.pumps) {
    if (u.opening_unknown > 0 && !u.single_opening_factor && c >= 1 &&
        c <= u.opening_factor.size()) {
      std::swap(u.opening_factor(c), u.opening_factor(1));
    }
  }
}

void check_periodic_state(NETWORK_BERNOULLI& net) {
  const double period = net.period_length;
  // The time of the run, from its start: its stored positions hold its own steps (position h
  // the configuration h of the run), so the periods it compares are its own.
  const double t = net.current_time - net.start_time;
  if (!(period > 0.0) || !(net.save_interval > 0.0)) return;
  if (!(t - std::floor(t / period) * period < 1e-8) || !(t > period)) return;
  // A save interval far below the period gives configuration numbers beyond 32 bits: they
  // saturate, and the positions derived from them are worked out in 64 bits.
  const int64_t m = detail::truncate_int32(period / net.save_interval);
  const int64_t h =
      std::min(detail::truncate_int32(std::floor(t / net.save_interval)), 2147483646) + 1;
  const double eps = net.periodic_tolerance;
  bool equal = true;
  int64_t f = h;
  const auto head = [&](const CHAMBER& c, int64_t i) {
    return i >= 1 && i <= c.head.size() ? c.head(i) : 0.0;
  };
  // Within the tolerance, the bound included; a head that is no number (a failed solve)
  // agrees with nothing, so that it never passes for a periodic state.
  const auto agree = [&](double a, double b) { return std::abs(a - b) <= eps; };
  if (h > net.used_step_count) {
    f = net.used_step_count;
    for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
      const CHAMBER& c = net.chamber(k);
      if (!agree(head(c, 1), head(c, f - m + 1))) equal = false;
    }
  }
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    for (int64_t j = 1; j <= f - (h - m); ++j) {
      if (!agree(head(c, h - m + j), head(c, h - 2 * m + j))) equal = false;
    }
  }
  if (!equal) return;
  // Studies that extend the series periodically read from which step on they repeat.
  net.periodic_state_step = static_cast<int32_t>(h);
  net.current_time = net.end_time + 0.1;
  current_time_of(net) = end_time_of(net) + 0.1;
}

void prepare_next_optimisation_step(NETWORK_BERNOULLI& net, int32_t& q, int32_t& s) {
  const int32_t u = net.used_step_count;
  // The solve just finished wrote its state into the row of its own step: that row is the
  // state carried forward, read before the time step changes.
  const int32_t w = time_step_index(net, 1);
  double& dt = time_step_of(net);
  if (s == 0 && net.maximum_time_step > dt) dt = std::min(2.0 * dt, net.maximum_time_step);
  net.time_step = dt;
  if (net.saved_time_steps) {
    // Every solve keeps its own configuration: the series stay, the solve is reported.
    print_network_statistics(net, true);
  } else {
    if (q > u) q = 1;
    // The solved state starts the next solve in row q. Once the counter has gone round, row q
    // holds an earlier step's own state, which stays: every row keeps the state at the end of
    // its step, so nothing turns at the end of the run.
    if (u > 1 && w >= 1 && q > w) {
      for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
        CHAMBER& c = net.chamber(k);
        c.volume_start(1) = c.volume(1);
        c.volume(q) = c.volume(w);
        // Row q's start volume is the state it starts from, as the time loop keeps it (entry t
        // the start of step t): the carry-over to a later start takes entry 2, the weir law
        // reads the entry of its step.
        if (q <= c.volume_start.size()) c.volume_start(q) = c.volume(w);
        c.compute_chamber_level(q);
        if (c.has_air_cushion) {
          // The cushion's start of row q is the carried state too, as the time loop stores a
          // step's start (the previous-step air and the start mass of its mass balance).
          c.air_mass(q) = c.air_mass(w);
          c.air_pressure(q) = c.air_pressure(w);
          c.air_volume(q) = c.air_volume(w);
          if (q <= c.previous_air_mass.size()) c.previous_air_mass(q) = c.air_mass(w);
          if (q <= c.previous_air_pressure.size()) c.previous_air_pressure(q) = c.air_pressure(w);
          if (q <= c.previous_air_volume.size()) c.previous_air_volume(q) = c.air_volume(w);
          if (q <= c.initial_air_mass.size()) c.initial_air_mass(q) = c.air_mass(w);
          c.compute_chamber_level(q);
        }
      }
      for (int32_t k = net.plain_chamber_count + 1; k <= net.chamber_count; ++k) {
        net.chamber(k).head(q) = net.chamber(k).head(w);
      }
      for (PIPE& p : net.pipes) {
        p.discharge(q) = p.discharge(w);
        p.previous_discharge(q) = p.discharge(w);
        p.previous_discharge(w) = p.discharge(w);
      }
      for (VALVE& v : net.valves) {
        v.discharge(q) = v.discharge(w);
        v.previous_discharge(w) = v.discharge(w);
      }
      for (PUMP_LINEAR& p : net.pumps) p.discharge(q) = p.discharge(w);
    }
  }
  if (q <= u) {
    store_time_step_states(net, net.step_count, true);
    refresh_exchange_tables(net, q);
    advance_network_time(net);
  }
  if (s != 0 && dt < 0.01) current_time_of(net) = end_time_of(net) + 0.1;
  if (net.period_length > 0.0) check_periodic_state(net);
}

void add_exchange_structure_entries(NETWORK_BERNOULLI& network, std::vector<int32_t>& rows,
                                    std::vector<int32_t>& columns, int32_t& entry_count,
                                    int32_t k) {
  if (k < 1 || k > network.exchange_chambers.size() || k > network.exchange_unknowns.size()) {
    return;
  }
  const int32_t r = network.current_step_index;
  const DYNAMIC_LIST_OF_INTEGER& fed = network.exchange_chambers(k);
  for (int32_t i = 1; i <= fed.count; ++i) {
    ++entry_count;
    const CHAMBER& h = network.chamber(fed.values(i));
    rows.push_back(global_constraint_index(network, h.constraint_number, r));
    columns.push_back(global_unknown_index(network, network.exchange_unknowns(k), r));
  }
}

void set_block_duration(NETWORK_BERNOULLI& network, double d) {
  const double steps = network.time_step > 0.0 ? std::round(d / network.time_step) : 1.0;
  const int32_t m = std::isfinite(steps) && steps >= 1.0
                        ? static_cast<int32_t>(std::min(steps, double(INT32_MAX)))
                        : 1;
  // Every block holds m steps of each used step: a product that no 32-bit count holds stops
  // before anything changes, instead of wrapping into a count of no meaning.
  const int64_t used = static_cast<int64_t>(network.used_step_count) * m;
  if (used > INT32_MAX) {
    stop("ERROR in the network: blocks of " + format_shortest(d) + " s at a time step of " +
         format_shortest(network.time_step) + " s hold " + std::to_string(m) + " steps, and the " +
         std::to_string(network.used_step_count) + " used steps would become " +
         std::to_string(used) + ", more than a 32-bit count holds");
  }
  network.block_duration = d;
  network.steps_per_block = m;
  network.block_count = network.step_count / m;
  network.used_step_count = static_cast<int32_t>(used);
  const int32_t u = network.used_step_count;
  for (PIPE& p : network.pipes) {
    p.further_first.allocate(u);
    p.further_second.allocate(u);
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    for (Array1<double>* s : {&c.volume_backup, &c.stored_volume_backup, &c.height_backup,
                              &c.level_backup, &c.head_backup}) {
      s->allocate(u);
    }
  }
  const int32_t rows = network.exchange_count >= 1 && network.exchange_series.size() >= 1 &&
                               network.exchange_series(1)
                           ? network.exchange_series(1)->row_count
                           : 0;
  network.exchange_step_values.allocate(rows, network.exchange_count);
}

void allocate_solver_arrays(NETWORK_BERNOULLI& network, double d) {
  set_block_duration(network, d);
  const double steps = network.time_step > 0.0 ? std::trunc(d / network.time_step) : 1.0;
  network.steps_per_period = std::isfinite(steps) && steps >= 1.0
                                 ? static_cast<int32_t>(std::min(steps, double(INT32_MAX)))
                                 : 1;
}

void install_network_optimisation_stepping() {
  network_step_preparer() = [](NETWORK_BERNOULLI& net, int32_t step, int32_t status) {
    int32_t q = net.optimisation_solve_counter > 0 ? net.optimisation_solve_counter : step;
    prepare_next_optimisation_step(net, q, status);
    net.optimisation_solve_counter = q + 1;
  };
}

}  // namespace nolt
