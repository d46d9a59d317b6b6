#include "network/input/chamber_states.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console/stop.hpp"

namespace nolt {
namespace {

// Steps 1 to n: step k takes step k + 1, step n the old step 1. Shorter series are left.
void rotate(Array1<double>& a, int32_t n) {
  if (n < 2 || a.size() < n) return;
  const double first = a(1);
  for (int32_t k = 1; k < n; ++k) a(k) = a(k + 1);
  a(n) = first;
}

void take_second_start(Array1<double>& a) {
  if (a.size() >= 2) a(1) = a(2);
}

// Column 2 of rows 1 to n; the times stay. Shorter tables are left.
void rotate_rows(TABULAR_VALUES& t, int32_t n) {
  if (n < 2 || !t.values.is_allocated() || t.values.size(1) < n || t.values.size(2) < 2) return;
  const double first = t.values(1, 2);
  for (int32_t r = 1; r < n; ++r) t.values(r, 2) = t.values(r + 1, 2);
  t.values(n, 2) = first;
}

// Steps 1 to n of every link slot of a (slot, step) array.
void rotate_slots(Array2<double>& a, int32_t n) {
  if (n < 2 || !a.is_allocated() || a.size(2) < n) return;
  for (int32_t j = 1; j <= a.size(1); ++j) {
    const double first = a(j, 1);
    for (int32_t k = 1; k < n; ++k) a(j, k) = a(j, k + 1);
    a(j, n) = first;
  }
}

// Hours d0 + 1 .. d0 + 24 into day 1, then day 1 into days day_count down to 1.
void copy_day(Array1<double>& a, int32_t d0, int32_t day_count) {
  for (int32_t h = 1; h <= 24; ++h) a(h) = a(d0 + h);
  for (int32_t d = day_count; d >= 1; --d) {
    for (int32_t h = 1; h <= 24; ++h) a(24 * (d - 1) + h) = a(h);
  }
}

// A day copy of day `day` over `day_count` days reads and writes steps 1 to 24 max(day,
// day_count) of every history it moves (and step 24 (day - 1) for the start values): a
// shorter history, or a day before the first, would be written past its end.
void check_day_copy(NETWORK_BERNOULLI& network, int32_t day, int32_t day_count) {
  const std::string asked = "The day copy of the network states asks for day " +
                            std::to_string(day) + " over " + std::to_string(day_count) + " day(s)";
  if (day < 1) stop(asked + ": the days are counted from 1");
  const int64_t need = 24 * static_cast<int64_t>(std::max(day, day_count));
  const auto check = [&](const Array1<double>& a, const std::string& what) {
    if (a.size() < need) {
      stop(asked + ", " + std::to_string(need) + " hourly steps, where the " + what + " holds " +
           std::to_string(a.size()));
    }
  };
  for (int32_t c = 1; c <= network.plain_chamber_count; ++c) {
    check(network.chamber(c).volume, "volume of chamber " + std::to_string(c));
  }
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    check(network.chamber(c).head, "head of chamber " + std::to_string(c));
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    check(network.pipes(i).discharge, "discharge of pipe " + std::to_string(i));
  }
}

}  // namespace

void carry_over_chamber_states(NETWORK_BERNOULLI& network, std::optional<bool> carry_exchanges,
                               std::optional<bool> all_exchanges) {
  if (network.used_step_count <= 1) return;
  // The rows that hold stored steps turn: none stored, the histories stay as they are.
  const int32_t k_steps =
      std::max(1, std::min(network.stored_step_count, network.used_step_count));
  const int32_t stores = network.plain_chamber_count;
  for (int32_t c = 1; c <= stores; ++c) {
    CHAMBER& ch = network.chamber(c);
    for (Array1<double>* h : {&ch.volume, &ch.air_volume, &ch.air_mass, &ch.air_pressure}) {
      rotate(*h, k_steps);
    }
    for (int32_t k = 1; k <= k_steps && k <= ch.volume.size(); ++k) ch.compute_chamber_level(k);
    // The link positions hold no flows of their own: they refer to the discharges and exchange
    // values turned below, where those live. The demand multipliers of the link slots are
    // values of their own, one per step, and follow the demands they scale.
    rotate_slots(ch.demand_multipliers, k_steps);
    // The special exchange's own history.
    if (ch.special_exchange > 0) rotate(ch.special_exchange_values, k_steps);
    // The start values: the volume's, and the air's (the mass the first step starts from,
    // and the stored copies of the cushion).
    for (Array1<double>* s : {&ch.volume_start, &ch.initial_air_mass, &ch.previous_air_mass,
                              &ch.previous_air_volume, &ch.previous_air_pressure}) {
      take_second_start(*s);
    }
  }
  // The network's per-step totals follow the states they add up.
  for (Array1<double>* s : {&network.step_exchange_volumes, &network.step_leakage_volumes,
                            &network.step_objective_terms}) {
    rotate(*s, k_steps);
  }
  for (int32_t c = stores + 1; c <= network.chamber_count; ++c) {
    rotate(network.chamber(c).head, k_steps);
    rotate_slots(network.chamber(c).demand_multipliers, k_steps);
  }
  // Each chamber's own exchange record and its linked ones, where their switches carry them.
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    CHAMBER& ch = network.chamber(c);
    if (ch.has_output_table) {
      for (TABULAR_VALUES& t : ch.output_table) rotate_rows(t, k_steps);
    }
    if (ch.has_exported_series) {
      for (TABULAR_VALUES& t : ch.exported_series) rotate_rows(t, k_steps);
    }
  }
  // Pipes and valves: the start discharge of the next horizon is the one after its first step.
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    rotate(network.pipes(i).discharge, k_steps);
    take_second_start(network.pipes(i).previous_discharge);
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    rotate(network.valves(i).discharge, k_steps);
    take_second_start(network.valves(i).previous_discharge);
  }
  for (int32_t i = 1; i <= network.pump_count; ++i) rotate(network.pumps(i).discharge, k_steps);
  if (!carry_exchanges.value_or(false)) return;
  // The exchange tables are what the junctions' exchange positions and the next solve read
  // (their values in column 2), so they move on with the states: the table of each exchange
  // pattern and, where the network's exchange list has been pointed at another table for that
  // exchange, that table too, since the solve reads it. Only the exchanges that are unknowns
  // of the program move, unless every one is asked for. A table held by several slots is one
  // series of demands and turns once.
  const bool every = all_exchanges.value_or(false);
  const int32_t m = k_steps < network.used_step_count ? k_steps : k_steps - 1;
  std::vector<TABULAR_VALUES*> turned;
  const auto turn = [&](TABULAR_VALUES* t) {
    if (t == nullptr || std::find(turned.begin(), turned.end(), t) != turned.end()) return;
    turned.push_back(t);
    // Rotated in place: the exchange positions point into these values.
    if (std::min<int64_t>(t->row_count, t->values.size(1)) < m + 1) return;
    rotate_rows(*t, m + 1);
  };
  for (int32_t j = 1; j <= network.exchange_count; ++j) {
    if (!every && (j > network.exchange_variables.size() || network.exchange_variables(j) <= 0)) {
      continue;
    }
    if (j <= network.exchange_patterns.size()) turn(network.exchange_patterns(j));
    if (j <= network.exchange_series.size()) turn(network.exchange_series(j));
  }
}

void copy_day_chamber_states(NETWORK_BERNOULLI& network, int32_t day, int32_t day_count) {
  check_day_copy(network, day, day_count);
  const int32_t d0 = 24 * (day - 1);
  const int32_t s = day == 1 ? 24 : d0;
  for (int32_t c = 1; c <= network.plain_chamber_count; ++c) {
    CHAMBER& ch = network.chamber(c);
    if (ch.volume_start.size() >= 1) ch.volume_start(1) = ch.volume(s);
    for (int32_t h = 1; h <= 24; ++h) {
      ch.volume(h) = ch.volume(d0 + h);
      ch.compute_chamber_level(h);
    }
    for (int32_t d = day_count; d >= 1; --d) {
      for (int32_t h = 1; h <= 24; ++h) {
        ch.volume(24 * (d - 1) + h) = ch.volume(h);
        ch.compute_chamber_level(24 * (d - 1) + h);
      }
    }
  }
  for (int32_t c = 1; c <= network.chamber_count; ++c) copy_day(network.chamber(c).head, d0, day_count);
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    PIPE& p = network.pipes(i);
    if (p.previous_discharge.size() >= 1) p.previous_discharge(1) = p.discharge(s);
    copy_day(p.discharge, d0, day_count);
  }
}

}  // namespace nolt
