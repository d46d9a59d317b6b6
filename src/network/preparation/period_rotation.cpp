#include "network/preparation/period_rotation.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "core/console/stop.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

// Column 2 (the values) of a table over rows 1..n; the abscissa column never moves.
void rotate_table_values(TABULAR_VALUES& table, int32_t n) {
  if (!table.values.is_allocated() || table.values.size(2) < 2) return;
  n = std::min<int32_t>(n, static_cast<int32_t>(table.values.size(1)));
  if (n < 2) return;
  const double first = table.values(1, 2);
  for (int32_t k = 1; k < n; ++k) table.values(k, 2) = table.values(k + 1, 2);
  table.values(n, 2) = first;
}

// Row j of a (slot, step) array over steps 1..n.
void rotate_slot_steps(Array2<double>& a, int32_t n) {
  if (!a.is_allocated()) return;
  n = std::min<int32_t>(n, static_cast<int32_t>(a.size(2)));
  if (n < 2) return;
  for (int32_t j = 1; j <= a.size(1); ++j) {
    const double first = a(j, 1);
    for (int32_t k = 1; k < n; ++k) a(j, k) = a(j, k + 1);
    a(j, n) = first;
  }
}

// The start-of-step copy of a series: entry 1 takes entry 2.
void advance_first_entry(Array1<double>& s) {
  if (s.size() >= 2) s(1) = s(2);
}

void rotate_reservoir(CHAMBER& c, int32_t n) {
  std::array<Array1<double>*, 4> states{&c.volume, &c.air_pressure, &c.air_volume, &c.air_mass};
  std::array<double, 4> kept{};
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i]->size() >= 1) kept[i] = (*states[i])(1);
  }
  // Each step's level follows its volume as soon as the volume has moved.
  for (int32_t j = 1; j < n; ++j) {
    for (Array1<double>* s : states) {
      if (s->size() > j) (*s)(j) = (*s)(j + 1);
    }
    c.compute_chamber_level(j);
  }
  rotate_slot_steps(c.demand_multipliers, n);
  if (c.special_exchange > 0) rotate_series(c.special_exchange_values, n);
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i]->size() >= n) (*states[i])(n) = kept[i];
  }
  for (Array1<double>* s : {&c.volume_start, &c.previous_air_pressure, &c.previous_air_volume,
                            &c.previous_air_mass}) {
    advance_first_entry(*s);
  }
  c.compute_chamber_level(n);
}

}  // namespace

void rotate_series(Array1<double>& series, int32_t n) {
  n = std::min<int32_t>(n, static_cast<int32_t>(series.size()));
  if (n < 2) return;
  const double first = series(1);
  for (int32_t k = 1; k < n; ++k) series(k) = series(k + 1);
  series(n) = first;
}

void solve_and_rotate_period(NETWORK_BERNOULLI& network) {
  if (!network.optimisation_problem) {
    stop("solve_and_rotate_period: the network has no associated optimisation problem");
  }
  IPOPT_PROBLEM& problem = *network.optimisation_problem;
  const int32_t kept_evaluation = network.step_count;
  const bool kept_saved = network.saved_time_steps;
  const double kept_end = network.end_time;
  const int32_t kept_mode = problem.solve_mode;
  const bool kept_report = problem.print_report;
  const int32_t kept_print = problem.print_level;

  const int32_t steps = network.used_step_count;
  network.step_count = 1;
  problem.solve_mode = 1;
  problem.print_report = false;
  problem.print_level = 0;
  network.saved_time_steps = true;
  network.end_time = steps * network.time_step - 1.0;
  problem_list().solve_problems_in_list();

  if (steps >= 2) {
    const int32_t n = std::max(1, std::min(network.stored_step_count, steps));
    for (int32_t c = 1; c <= network.plain_chamber_count; ++c) {
      rotate_reservoir(network.chamber(c), n);
    }
    // The per-step totals of the network follow the states they add up.
    for (Array1<double>* s : {&network.step_exchange_volumes, &network.step_leakage_volumes,
                              &network.step_objective_terms}) {
      rotate_series(*s, n);
    }
    for (int32_t c = network.plain_chamber_count + 1; c <= network.chamber_count; ++c) {
      CHAMBER& ch = network.chamber(c);
      rotate_series(ch.head, n);
      rotate_slot_steps(ch.demand_multipliers, n);
    }
    for (int32_t c = 1; c <= network.chamber_count; ++c) {
      CHAMBER& ch = network.chamber(c);
      if (ch.has_output_table) {
        for (TABULAR_VALUES& t : ch.output_table) rotate_table_values(t, n);
      }
      if (ch.has_exported_series) {
        for (TABULAR_VALUES& t : ch.exported_series) rotate_table_values(t, n);
      }
    }
    for (PIPE& p : network.pipes) {
      rotate_series(p.discharge, n);
      advance_first_entry(p.previous_discharge);
    }
    for (VALVE& v : network.valves) {
      rotate_series(v.discharge, n);
      advance_first_entry(v.previous_discharge);
    }
    for (PUMP_LINEAR& u : network.pumps) rotate_series(u.discharge, n);
    // Each exchange's pattern table and, where the network's exchange list holds another
    // table for it, that one too (the solve reads it); a table held by several slots turns
    // once.
    std::vector<TABULAR_VALUES*> turned;
    const auto turn = [&](TABULAR_VALUES* t) {
      if (t == nullptr || std::find(turned.begin(), turned.end(), t) != turned.end()) return;
      turned.push_back(t);
      rotate_table_values(*t, std::min(n + 1, steps));
    };
    for (int32_t i = 1; i <= network.exchange_count; ++i) {
      if (i <= network.exchange_patterns.size()) turn(network.exchange_patterns(i));
      if (i <= network.exchange_series.size()) turn(network.exchange_series(i));
    }
  }

  network.step_count = kept_evaluation;
  network.saved_time_steps = kept_saved;
  network.end_time = kept_end;
  problem.solve_mode = kept_mode;
  problem.print_report = kept_report;
  problem.print_level = kept_print;
  for (int32_t i = 1; i <= network.exchange_count && i <= network.exchange_variables.size(); ++i) {
    network.exchange_variables(i) = std::min(network.exchange_variables(i), 0);
  }
}

}  // namespace nolt
