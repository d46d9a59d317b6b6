#include "network/nlp/horizon_simulation.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "network/model/network_equations.hpp"
#include "network/nlp/evaluation_mode.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_structure.hpp"

namespace nolt {
namespace {

// A per-step copy sized like its source; allocated only when the size changes.
void size_like(Array1<double>& copy, const Array1<double>& source) {
  if (copy.size() != source.size()) {
    copy.deallocate();
    copy.allocate(source.size());
  }
}

void copy_rows(Array1<double>& to, const Array1<double>& from, int32_t n) {
  n = std::min({n, static_cast<int32_t>(to.size()), static_cast<int32_t>(from.size())});
  for (int32_t i = 1; i <= n; ++i) to(i) = from(i);
}

// The state the periods start from and the horizon they leave behind.
void back_up_state(NETWORK_BERNOULLI& network, int32_t steps) {
  for (PIPE& p : network.pipes) {
    p.current_discharge_backup = p.current_discharge;
    size_like(p.step_discharge_backup, p.discharge);
    size_like(p.stored_discharge_backup, p.previous_discharge);
    copy_rows(p.step_discharge_backup, p.discharge, steps);
    copy_rows(p.stored_discharge_backup, p.previous_discharge, steps);
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.chamber_factor_backup = c.chamber_factor;
    size_like(c.volume_backup, c.volume);
    size_like(c.stored_volume_backup, c.volume_start);
    size_like(c.height_backup, c.height);
    size_like(c.level_backup, c.level);
    size_like(c.head_backup, c.head);
    copy_rows(c.volume_backup, c.volume, steps);
    copy_rows(c.stored_volume_backup, c.volume_start, steps);
    copy_rows(c.height_backup, c.height, steps);
    copy_rows(c.level_backup, c.level, steps);
    copy_rows(c.head_backup, c.head, steps);
  }
}

TABULAR_VALUES* series_table(NETWORK_BERNOULLI& network, int32_t k) {
  return k <= network.series_tables.size() ? network.series_tables(k) : nullptr;
}

// Column 2 of every series table, rows 1..rows, into column k of the backup (or back).
void keep_series(NETWORK_BERNOULLI& network, int32_t rows, bool restore) {
  Array2<double>& b = network.series_value_backup;
  for (int32_t k = 1; k <= network.n_series && k <= b.size(2); ++k) {
    TABULAR_VALUES* t = series_table(network, k);
    if (!t || t->values.size(2) < 2) continue;
    const int32_t n =
        std::min({rows, static_cast<int32_t>(t->values.size(1)), static_cast<int32_t>(b.size(1))});
    for (int32_t r = 1; r <= n; ++r) {
      if (restore) {
        t->values(r, 2) = b(r, k);
      } else {
        b(r, k) = t->values(r, 2);
      }
    }
  }
}

double at_or_zero(const Array1<double>& a, int32_t i) {
  return i >= 1 && i <= a.size() ? a(i) : 0.0;
}

void simulate_period_by_period(NETWORK_BERNOULLI& network) {
  const int32_t used = network.used_step_count;
  back_up_state(network, used);
  const TABULAR_VALUES* first = series_table(network, 1);
  const int32_t series_rows = first ? first->row_count : 0;
  if (network.n_series > 0 && (network.series_value_backup.size(1) < series_rows ||
                                   network.series_value_backup.size(2) < network.n_series)) {
    network.series_value_backup.deallocate();
    network.series_value_backup.allocate(std::max(series_rows, 0), network.n_series);
  }
  keep_series(network, series_rows, false);
  const double kept_maximum_time = network.maximum_time;
  network.maximum_time = network.steps_per_period * network.time_step;
  for (int32_t c = 1; c <= network.step_count - 1; ++c) {
    const int32_t v = time_step_index(network, c);
    for (PIPE& p : network.pipes) {
      const double q = at_or_zero(p.step_discharge_backup, v);
      p.current_discharge = q;
      if (p.discharge.size() >= 1) p.discharge(1) = q;
      if (p.previous_discharge.size() >= 1) p.previous_discharge(1) = q;
    }
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      CHAMBER& ch = network.chamber(k);
      if (ch.volume.size() >= 1) ch.volume(1) = at_or_zero(ch.volume_backup, v);
      if (ch.volume_start.size() >= 1) ch.volume_start(1) = at_or_zero(ch.volume_backup, v);
      if (ch.height.size() >= 1) ch.height(1) = at_or_zero(ch.height_backup, v);
      if (ch.level.size() >= 1) ch.level(1) = at_or_zero(ch.level_backup, v);
      if (ch.head.size() >= 1) ch.head(1) = at_or_zero(ch.head_backup, v);
      ch.chamber_factor = at_or_zero(ch.height_backup, v);
    }
    // The series re-based on the period's first step.
    for (int32_t k = 1; k <= network.n_series; ++k) {
      TABULAR_VALUES* t = series_table(network, k);
      if (!t || t->values.size(2) < 2) continue;
      for (int32_t r = 1; r <= t->values.size(1) && t->values(r, 1) <= network.maximum_time; ++r) {
        const int32_t from = v + r - 1;
        if (from <= network.series_value_backup.size(1)) {
          t->values(r, 2) = network.series_value_backup(from, k);
        }
      }
    }
    network.compute_model();
    for (int32_t m = 1; m <= network.steps_per_period - 1; ++m) {
      const int32_t to = v + m;
      for (PIPE& p : network.pipes) {
        if (to <= p.step_discharge_backup.size() && m <= p.discharge.size()) {
          p.step_discharge_backup(to) = p.discharge(m);
        }
        if (to <= p.stored_discharge_backup.size() && m <= p.previous_discharge.size()) {
          p.stored_discharge_backup(to) = p.previous_discharge(m);
        }
      }
      for (int32_t k = 1; k <= network.chamber_count; ++k) {
        CHAMBER& ch = network.chamber(k);
        const auto keep = [&](Array1<double>& backup, const Array1<double>& state) {
          if (to <= backup.size() && m <= state.size()) backup(to) = state(m);
        };
        keep(ch.volume_backup, ch.volume);
        keep(ch.stored_volume_backup, ch.volume_start);
        keep(ch.height_backup, ch.height);
        keep(ch.level_backup, ch.level);
        keep(ch.head_backup, ch.head);
      }
    }
  }
  for (PIPE& p : network.pipes) {
    p.current_discharge = p.current_discharge_backup;
    copy_rows(p.discharge, p.step_discharge_backup, used);
    copy_rows(p.previous_discharge, p.stored_discharge_backup, used);
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.chamber_factor = c.chamber_factor_backup;
    copy_rows(c.volume, c.volume_backup, used);
    copy_rows(c.volume_start, c.stored_volume_backup, used);
    copy_rows(c.height, c.height_backup, used);
    copy_rows(c.level, c.level_backup, used);
    copy_rows(c.head, c.head_backup, used);
  }
  keep_series(network, used, true);
  network.maximum_time = kept_maximum_time;
}

// The table row of entry number e; 0 when the tables hold no such row.
int32_t entry_row(const NETWORK_BERNOULLI& network, int32_t e) {
  if (e < 1 || e > network.entry_slot.size()) return 0;
  const int32_t row = network.entry_slot(e);
  return row >= 1 && row <= network.step_entry_values.size(1) &&
                 row <= network.step_entry_chained.size(1)
             ? row
             : 0;
}

}  // namespace

void evaluate_chamber_jacobian(NETWORK_BERNOULLI& network, CHAMBER& chamber, double& dt,
                               int32_t& c) {
  const auto& equation = network_equations().chamber_equation;
  if (!equation) return;
  int32_t f = first_time_step_of_period(network, 1);
  int32_t f_next = first_time_step_of_period(network, 2);
  int32_t period = 1;
  if (!chamber.is_computed || chamber.volume_constant) return;
  NETWORK_EQUATION_ROW row;
  row.size_row(chamber_row_width(chamber));
  const int32_t columns =
      std::min<int32_t>(network.step_entry_values.size(2), network.step_entry_chained.size(2));
  // The first entry of the previous step's row: the chain of an entry without an unknown of
  // this step walks it.
  int32_t previous_entry = c;
  for (int32_t s = 1; s <= network.used_step_count; ++s) {
    row.count = 0;
    equation(chamber, row, dt, s);
    const int32_t c0 = c;
    if (s <= columns) {
      for (int32_t i = 1; i <= row.count; ++i) {
        const int32_t r = entry_row(network, c0 + i - 1);
        if (r != 0) network.step_entry_values(r, s) = row.coefficients(i);
      }
      for (int32_t i = 1; i <= row.count; ++i) {
        const int32_t r = entry_row(network, c0 + i - 1);
        if (row.columns(i) > 0 || s - 1 == f) {
          if (r != 0) network.step_entry_chained(r, s) = row.coefficients(i);
          continue;
        }
        if (r != 0) network.step_entry_chained(r, s) = 0.0;
        for (int32_t j = 1; j <= row.count; ++j) {
          if (row.columns(j) >= 0) continue;
          const int32_t rp = entry_row(network, previous_entry);
          ++previous_entry;
          if (r == 0 || rp == 0 || s < 2) continue;
          const double before = network.step_entry_values(rp, s - 1);
          // A zero raw value of the previous step carries nothing (no Inf or NaN).
          if (before == 0.0) continue;
          network.step_entry_chained(r, s) += network.step_entry_values(rp, s) *
                                              network.step_entry_chained(r, s - 1) / before;
        }
      }
    }
    if (row.count > 0) c = c0 + row.count;
    previous_entry = c0;
    if (s == f_next) {
      ++period;
      f = f_next;
      f_next = first_time_step_of_period(network, period + 1);
    }
  }
}

void fill_pipe_step_entries(NETWORK_BERNOULLI& network, PIPE& link, double& dt, int32_t& c) {
  const auto& equation = network_equations().pipe_equation;
  if (!equation) return;
  int32_t p = first_time_step_of_period(network, 1);
  int32_t j = 1;
  int32_t p_next = first_time_step_of_period(network, 2);
  if (!link.link_active) return;
  if (link.upstream_chamber && link.downstream_chamber && link.upstream_chamber->volume_constant &&
      link.downstream_chamber->volume_constant) {
    return;
  }
  NETWORK_EQUATION_ROW row;
  row.size_row(std::max(link.equation_capacity, 1));
  const int32_t columns =
      std::min<int32_t>(network.step_entry_values.size(2), network.step_entry_chained.size(2));
  row.count = 0;
  equation(link, row, dt, 1);
  const int32_t c0 = c;
  for (int32_t k = 1; k <= row.count; ++k) {
    const int32_t r = entry_row(network, c0 + k - 1);
    if (r == 0 || columns < 1) continue;
    network.step_entry_values(r, 1) = row.coefficients(k);
    network.step_entry_chained(r, 1) = row.coefficients(k);
  }
  c = c0 + row.count;
  for (int32_t o = 2; o <= network.used_step_count && o <= columns; ++o) {
    row.count = 0;
    equation(link, row, dt, o);
    for (int32_t k = 1; k <= row.count; ++k) {
      const int32_t r = entry_row(network, c0 + k - 1);
      if (r != 0) network.step_entry_values(r, o) = row.coefficients(k);
    }
    int32_t e = c0;
    for (int32_t k = 1; k <= row.count; ++k) {
      const int32_t rk = entry_row(network, c0 + k - 1);
      if (rk == 0) continue;
      if (row.columns(k) > 0 || o == p + 1) {
        network.step_entry_chained(rk, o) = row.coefficients(k);
        continue;
      }
      // An entry of the previous step: carried through the chain of this period.
      double& chained = network.step_entry_chained(rk, o);
      chained = 0.0;
      for (int32_t m = 1; m <= row.count; ++m) {
        if (row.columns(m) >= 0) continue;
        // The running entry stops at the link's last one: past it lie the rows of the next
        // element, not yet written for this step.
        const int32_t r = e < c0 + row.count ? entry_row(network, e) : 0;
        ++e;
        if (r == 0) continue;
        const double previous = network.step_entry_values(r, o - 1);
        // A zero raw value of the previous step carries nothing (no Inf or NaN).
        if (previous == 0.0) continue;
        chained +=
            network.step_entry_values(r, o) * network.step_entry_chained(rk, o - 1) / previous;
      }
    }
    c = c0 + row.count;
    if (o == p_next) {
      p = p_next;
      ++j;
      p_next = first_time_step_of_period(network, j + 1);
    }
  }
}

void fill_step_entry_values(NETWORK_BERNOULLI& network, Array1<double>& x, int32_t n) {
  std::vector<bool> suppressed(static_cast<size_t>(network.pipe_count));
  std::vector<bool> held(static_cast<size_t>(network.chamber_count));
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    suppressed[static_cast<size_t>(i - 1)] = network.pipes(i).equations_suppressed;
    network.pipes(i).equations_suppressed = false;
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    held[static_cast<size_t>(k - 1)] = network.chamber(k).volume_constant;
    network.chamber(k).volume_constant = false;
  }
  for (int32_t k = 1; k <= network.n_series && k <= network.series_unknown.size(); ++k) {
    if (network.series_unknown(k) > 0) interpolate_series_between_steps(network);
  }
  network.solved_by_optimisation = true;
  network.current_step_index = 1;
  if (network.run_whole_horizon) {
    network.compute_model();
  } else {
    simulate_period_by_period(network);
  }
  if (network.copy_simulation_to_point) {
    const auto put = [&](int32_t q, int32_t s, double value) {
      if (q <= 0) return;
      const int32_t at = global_unknown_index(network, q, s);
      if (at >= 1 && at <= n && at <= x.size()) x(at) = value;
    };
    for (int32_t s = 1; s <= network.step_count; ++s) {
      const int32_t k = time_step_index(network, s);
      for (int32_t m = 1; m <= network.chamber_count; ++m) {
        const CHAMBER& c = network.chamber(m);
        if (k <= c.level.size()) put(c.unknown_number, s, c.level(k));
      }
      for (const PIPE& p : network.pipes) {
        if (k <= p.discharge.size()) put(p.unknown_number, s, p.discharge(k));
      }
    }
  }
  int32_t counter = 1;
  double dt = network.time_step;
  for (int32_t m = 1; m <= network.chamber_count; ++m) {
    evaluate_chamber_jacobian(network, network.chamber(m), dt, counter);
  }
  for (PIPE& p : network.pipes) fill_pipe_step_entries(network, p, dt, counter);
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    network.pipes(i).equations_suppressed = suppressed[static_cast<size_t>(i - 1)];
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    network.chamber(k).volume_constant = held[static_cast<size_t>(k - 1)];
  }
}

}  // namespace nolt
