#include "network_studies/statistics/standard_resolution.hpp"

#include <omp.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/spill/chamber_spill.hpp"
#include "network_studies/synthetic_tests/study_precision.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

// The network's own maximum time: the used steps times the time step, less one second.
// The run ends one second short of its last hour, as the study states it; the histories'
// last row is the end of that hour, so the last solve keeps a row of its own.
void set_study_end_time(NETWORK_BERNOULLI& copy) {
  copy.end_time = copy.used_step_count * copy.time_step - 1.0;
  copy.maximum_time = copy.used_step_count * copy.time_step;
}

}  // namespace

void import_study_copies(STUDY_NETWORK_COPIES& copies, std::string_view folder, int32_t count,
                         DYNAMIC_LIST_OF_GROUP* options) {
  for (int32_t i = 1; i <= count; ++i) {
    copies.networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    copies.entries.emplace_back();
    std::string directory(folder);
    import_pipe_network(*copies.networks.back(), directory, std::nullopt, options);
  }
}

Array1<double> reservoir_first_states(const NETWORK_BERNOULLI& network) {
  Array1<double> states(network.plain_chamber_count);
  for (int32_t q = 1; q <= network.plain_chamber_count; ++q) {
    const CHAMBER& c = *network.chamber_slots(q);
    states(q) = c.volume_start.size() >= 1 ? c.volume_start(1) : 0.0;
  }
  return states;
}

namespace {

// Column 2 of the table of every slot of a list (empty where the slot is).
std::vector<Array1<double>> table_values(const Array1<TABULAR_VALUES*>& tables) {
  std::vector<Array1<double>> kept;
  for (const TABULAR_VALUES* t : tables) {
    Array1<double>& v = kept.emplace_back();
    if (t == nullptr || !t->values.is_allocated() || t->values.size(2) < 2) continue;
    v.allocate(static_cast<int32_t>(t->values.size(1)));
    for (int32_t r = 1; r <= v.size(); ++r) v(r) = t->values(r, 2);
  }
  return kept;
}

// Written back into the tables the slots hold, in place: the junctions' exchange positions
// point into them. A table that no longer has the rows kept is left as it is.
void put_back_table_values(Array1<TABULAR_VALUES*>& tables,
                           const std::vector<Array1<double>>& kept) {
  for (int32_t j = 1; j <= tables.size() && j <= static_cast<int32_t>(kept.size()); ++j) {
    TABULAR_VALUES* t = tables(j);
    const Array1<double>& v = kept[static_cast<size_t>(j - 1)];
    if (t == nullptr || v.size() == 0 || !t->values.is_allocated() ||
        t->values.size(1) != v.size() || t->values.size(2) < 2) {
      continue;
    }
    for (int32_t r = 1; r <= v.size(); ++r) t->values(r, 2) = v(r);
  }
}

// The reservoir series a configuration changes and the prepared state keeps, in order.
constexpr std::array<Array1<double> CHAMBER::*, 6> kept_reservoir_series{
    &CHAMBER::volume_start, &CHAMBER::volume,       &CHAMBER::air_volume,
    &CHAMBER::air_mass,     &CHAMBER::air_pressure, &CHAMBER::initial_air_mass};

}  // namespace

STUDY_COPY_STATE keep_study_copy_state(const NETWORK_BERNOULLI& network) {
  STUDY_COPY_STATE state;
  const int32_t steps = std::max(network.used_step_count, 0);
  const auto rows = [steps](Array2<double>& m, int32_t count, auto&& series) {
    m.allocate(std::max(count, 0), steps);
    m.fill(0.0);
    for (int32_t k = 1; k <= count; ++k) {
      const Array1<double>& v = series(k);
      for (int32_t t = 1; t <= steps && t <= v.size(); ++t) m(k, t) = v(t);
    }
  };
  rows(state.pipes, network.pipe_count,
       [&](int32_t k) -> const Array1<double>& { return network.pipes(k).discharge; });
  rows(state.pumps, network.pump_count,
       [&](int32_t k) -> const Array1<double>& { return network.pumps(k).discharge; });
  rows(state.heads, network.chamber_count,
       [&](int32_t k) -> const Array1<double>& { return network.chamber_slots(k)->head; });
  for (int32_t k = 1; k <= network.valve_count; ++k) {
    state.valves.push_back(network.valves(k).discharge);
  }
  for (int32_t k = 1; k <= network.pipe_count; ++k) {
    state.previous_discharges.push_back(network.pipes(k).previous_discharge);
  }
  for (int32_t q = 1; q <= network.plain_chamber_count; ++q) {
    const CHAMBER& c = *network.chamber_slots(q);
    std::array<Array1<double>, 6>& kept = state.reservoirs.emplace_back();
    for (size_t i = 0; i < kept.size(); ++i) kept[i] = c.*kept_reservoir_series[i];
  }
  state.exchange_copies = network.exchange_series_copies;
  state.pattern_values = table_values(network.exchange_patterns);
  state.series_values = table_values(network.exchange_series);
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    state.demand_multipliers.push_back(network.chamber_slots(j)->demand_multipliers);
  }
  state.solve_counter = network.optimisation_solve_counter;
  return state;
}

void restore_study_copy_state(NETWORK_BERNOULLI& network, const STUDY_COPY_STATE& state) {
  for (int32_t q = 1; q <= network.plain_chamber_count &&
                      q <= static_cast<int32_t>(state.reservoirs.size());
       ++q) {
    CHAMBER& c = network.chamber(q);
    const std::array<Array1<double>, 6>& kept = state.reservoirs[static_cast<size_t>(q - 1)];
    for (size_t i = 0; i < kept.size(); ++i) c.*kept_reservoir_series[i] = kept[i];
  }
  for (int32_t k = 1; k <= network.valve_count && k <= static_cast<int32_t>(state.valves.size());
       ++k) {
    network.valves(k).discharge = state.valves[static_cast<size_t>(k - 1)];
  }
  for (int32_t k = 1;
       k <= network.pipe_count && k <= static_cast<int32_t>(state.previous_discharges.size());
       ++k) {
    network.pipes(k).previous_discharge = state.previous_discharges[static_cast<size_t>(k - 1)];
  }
  network.exchange_series_copies = state.exchange_copies;
  // The series first, then the patterns the carry-over turns: where a slot of each holds the
  // same table, both kept the same values.
  put_back_table_values(network.exchange_series, state.series_values);
  put_back_table_values(network.exchange_patterns, state.pattern_values);
  for (int32_t j = 1;
       j <= network.chamber_count && j <= static_cast<int32_t>(state.demand_multipliers.size());
       ++j) {
    Array2<double>& m = network.chamber(j).demand_multipliers;
    const Array2<double>& kept = state.demand_multipliers[static_cast<size_t>(j - 1)];
    if (m.size(1) == kept.size(1) && m.size(2) == kept.size(2)) m = kept;
  }
  network.optimisation_solve_counter = state.solve_counter;
  // The discharges and heads go back through the per-sample routine, which marks every chamber
  // computed: the marks the copy had are kept.
  std::vector<bool> computed;
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    computed.push_back(network.chamber(j).is_computed);
  }
  copy_chamber_state_arrays(network, state.pipes, state.heads, state.pumps);
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    network.chamber(j).is_computed = computed[static_cast<size_t>(j - 1)];
  }
}

int32_t share_draw_step(int32_t method) {
  if (method == 1) return 11;
  return method > 1 ? 6 : 0;
}

double chamber_head_deviation(const Array1<double>& heads) {
  double mean = 0.0;
  for (int32_t j = 1; j <= 24; ++j) mean += heads(j);
  mean /= 24.0;
  double sum = 0.0;
  for (int32_t j = 1; j <= 24; ++j) sum += (mean - heads(j)) * (mean - heads(j)) / 24.0;
  return std::sqrt(sum);
}

namespace {

bool is_exchange_link(const CHAMBER& c, int32_t k) {
  return c.pipes(k) == nullptr && c.pumps(k) == nullptr;
}

}  // namespace

void build_site_pattern_entries(const NETWORK_BERNOULLI& network, SITE_PATTERN_ENTRIES& entries) {
  entries.assign(static_cast<size_t>(std::max(network.chamber_count, 0)), {});
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    const CHAMBER& c = *network.chamber_slots(j);
    for (int32_t k = 1; k <= c.link_count; ++k) {
      if (is_exchange_link(c, k)) entries[static_cast<size_t>(j - 1)].emplace_back();
    }
  }
}

void apply_site_pattern_entries(NETWORK_BERNOULLI& network, const SITE_PATTERN_ENTRIES& entries) {
  for (int32_t j = 1; j <= network.chamber_count && j <= static_cast<int32_t>(entries.size());
       ++j) {
    CHAMBER& c = network.chamber(j);
    const std::vector<SITE_PATTERN_ENTRY>& own = entries[static_cast<size_t>(j - 1)];
    size_t n = 0;
    for (int32_t k = 1; k <= c.link_count && n < own.size(); ++k) {
      if (is_exchange_link(c, k)) c.exchange_base(k) = own[n++].share;
    }
  }
}

void standard_resolution(STUDY_NETWORK_COPIES& copies, int32_t threads, int32_t n,
                         SAMPLE& point_sample, SAMPLE& weight_sample, STUDY_INDEX_ARRAY& index,
                         const Array1<double>& pipe_starts, const Array1<double>& node_starts,
                         const Array1<double>& first_states, const Array1<std::string>& names,
                         const Array1<double>& values, std::string_view linear_solver,
                         Array2<double>& results, int32_t method, int32_t save_strategy,
                         std::vector<char>* solved) {
  if (threads < 1 || copies.size() < threads) {
    stop("The standard resolution needs one network copy per thread: " +
         integer_to_text(copies.size()) + " copies for " + integer_to_text(threads) + " threads");
  }
  NETWORK_BERNOULLI& first = copies.copy(1);
  const int32_t reservoirs = first.plain_chamber_count;
  results.allocate(reservoirs, std::max(n, 0));
  results.fill(0.0);
  const int32_t day = static_cast<int32_t>(first.used_step_count / 24.0);
  if (day < 1) {
    stop(
        "The standard resolution needs at least one day of 24 used time steps; the network "
        "has " +
        integer_to_text(first.used_step_count) +
        " (\"Number of time used steps\" of group \"Time\" of its parameter file)");
  }
  const int32_t s = share_draw_step(method);
  std::optional<CHAMBER_SPILL_WRITER> spill;
  if (save_strategy == 1) spill.emplace(study_network_name(first), reservoirs, method, n);
  const STUDY_INDEX_ARRAY base = index;
  const std::string solver(linear_solver);
  // A copy's prepared state is taken once, before its first configuration of the study.
  for (int32_t t = static_cast<int32_t>(copies.prepared.size()) + 1; t <= threads; ++t) {
    copies.prepared.push_back(keep_study_copy_state(copies.copy(t)));
  }
  // The spill records go out in configuration order: a configuration that finishes before an
  // earlier one waits in the result matrix until the earlier one is written.
  std::vector<char> finished(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  int32_t next_record = 1;
  // The status of each configuration's solve, written by that configuration only.
  std::vector<int32_t> statuses(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  std::exception_ptr failure;
  std::atomic<bool> failed{false};

  // Each thread works on its own copy; results are written column by column, the spill
  // records under their own critical section.
#pragma omp parallel for default(none)                                                           \
    shared(copies, n, point_sample, weight_sample, base, pipe_starts, node_starts, first_states, \
           names, values, solver, results, method, s, spill, reservoirs, day, failure, failed,   \
           finished, next_record, statuses)                                                      \
        num_threads(threads) schedule(static)
  for (int32_t k = 1; k <= n; ++k) {
    if (failed.load()) continue;
    try {
      const int32_t t = omp_get_thread_num();
      NETWORK_BERNOULLI& copy = copies.copy(t + 1);
      SITE_PATTERN_ENTRIES& entries = copies.entries[static_cast<size_t>(t)];
      restore_study_copy_state(copy, copies.prepared[static_cast<size_t>(t)]);
      set_study_end_time(copy);
      STUDY_INDEX_ARRAY own = base;
      for (int32_t& e : own) e += (k - 1) * s;
      int32_t count = n;
      set_site_pattern_shares(copy, entries, count, point_sample, weight_sample, false, own, method,
                              0.0);
      apply_site_pattern_entries(copy, entries);
      for (int64_t e = 1; e <= copy.exchange_variables.size(); ++e) copy.exchange_variables(e) = -1;
      copy.network_label = "Brindel";
      for (int32_t p = 1; p <= copy.pipe_count; ++p) {
        if (p <= pipe_starts.size()) copy.pipes(p).discharge.fill(pipe_starts(p));
      }
      for (int32_t j = 1; j <= copy.chamber_count; ++j) {
        if (j <= node_starts.size()) copy.chamber(j).head.fill(node_starts(j));
      }
      for (int32_t q = 1; q <= copy.plain_chamber_count; ++q) {
        CHAMBER& c = copy.chamber(q);
        const double v = q <= first_states.size() ? first_states(q) : 0.0;
        c.volume_start.fill(v);
        c.volume.fill(v);
        for (int32_t i = 1; i <= copy.used_step_count; ++i) c.advance_chamber_history(i);
      }
      if (!copy.optimisation_problem) create_copy_problem(copy);
      copy.step_count = 1;
      copy.optimisation_problem->warm_start_init_point = true;
      copy.current_time = 0.0;
      copy.current_step_index = 0;
      set_study_end_time(copy);
      DYNAMIC_LIST_OF_GROUP defaults;
      defaults.init_parameter_groups();
      verify_study_precision(defaults, copy, names, values, false, nullptr, false);
      configure_network_solver_options(*copy.optimisation_problem, solver);
      {
        // The optimiser's callbacks find the problem through the shared list.
        std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
        copy.optimisation_problem->solve_optimisation_problem_stepwise();
      }
      statuses[static_cast<size_t>(k)] = copy.optimisation_problem->status;
      carry_over_chamber_states(copy, true, true);
      // The exchange rows that repeat another row take its carried-over value.
      fill_repeated_exchange_rows(copy);
      release_copy_problem(copy);
      copy_day_chamber_states(copy, day, day);
      for (int32_t q = 1; q <= reservoirs; ++q) {
        results(q, k) = chamber_head_deviation(copy.chamber(q).head);
      }
      create_copy_problem(copy);
      if (spill) {
#pragma omp critical(chamber_spill_records)
        {
          finished[static_cast<size_t>(k)] = 1;
          for (; next_record <= n && finished[static_cast<size_t>(next_record)]; ++next_record) {
            spill->write_configuration(
                results, next_record,
                study_solve_succeeded(statuses[static_cast<size_t>(next_record)]));
          }
        }
      }
    } catch (...) {
      // A stop inside the loop ends the other threads' work and is raised after the loop.
#pragma omp critical(resolution_failure)
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  }
  if (failure) std::rethrow_exception(failure);
  for (int32_t& e : index) e += n * s;
  // The column of a configuration whose solve failed holds the state its solver stopped at:
  // it is counted here and flagged, so that no statistic takes it for a result.
  int32_t unsolved = 0, first_unsolved = 0;
  if (solved) solved->assign(static_cast<size_t>(std::max(n, 0)), 1);
  for (int32_t k = 1; k <= n; ++k) {
    if (study_solve_succeeded(statuses[static_cast<size_t>(k)])) continue;
    if (solved) (*solved)[static_cast<size_t>(k - 1)] = 0;
    if (unsolved++ == 0) first_unsolved = k;
  }
  if (unsolved > 0) {
    write_list() << "WARNING: " + integer_to_text(unsolved) + " of " + integer_to_text(n) +
                        " configurations did not solve (configuration " +
                        integer_to_text(first_unsolved) + " first, with solver status " +
                        integer_to_text(statuses[static_cast<size_t>(first_unsolved)]) +
                        "): their chamber values are left out of the statistics";
  }
}

std::vector<int32_t> solved_configurations(int32_t n, const std::vector<char>* solved) {
  std::vector<int32_t> kept;
  for (int32_t k = 1; k <= n; ++k) {
    if (solved == nullptr || static_cast<size_t>(k) > solved->size() ||
        (*solved)[static_cast<size_t>(k - 1)]) {
      kept.push_back(k);
    }
  }
  return kept;
}

Array2<double> solved_columns(const Array2<double>& results, const std::vector<int32_t>& kept) {
  Array2<double> out(results.size(1), static_cast<int32_t>(kept.size()));
  for (size_t j = 0; j < kept.size(); ++j) {
    for (int32_t q = 1; q <= results.size(1); ++q) {
      out(q, static_cast<int32_t>(j) + 1) = results(q, kept[j]);
    }
  }
  return out;
}

}  // namespace nolt
