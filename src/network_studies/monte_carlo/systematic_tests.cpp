// The systematic tests of the samples that the verification pass marked: a reference solve
// of the sample on copy 1, its junctions ordered by the spread of their heads over the day,
// and one variant per most variable junction, solved in parallel, in which that junction
// follows its stored series.

#include <omp.h>

#include <algorithm>
#include <exception>

#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/chamber_services/chamber_services.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "systematic_tests";

// The stored series of an element: r x dt in column 1, hour r of the element's first stored
// result in column 2.
TABULAR_VALUES first_result_series(const DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t samples,
                                   int32_t steps, double dt) {
  const Array1<DOUBLE_ARRAY> results = read_swap_file_results(list.swap_filename, samples, steps);
  TABULAR_VALUES table;
  table.init_tabular_values();
  table.allocate_tabular_values(steps, 2);
  table.row_count = steps;
  for (int32_t r = 1; r <= steps; ++r) {
    table.values(r, 1) = r * dt;
    table.values(r, 2) = results(1).values(r, 1);
  }
  return table;
}

// The departure of a variant's tables from the sample's exchange values.
double table_departure(NETWORK_BERNOULLI& k, const Array3<double>& exchange_values, int32_t s) {
  double sum = 0.0;
  const int32_t tables = std::min<int32_t>(network_table_count(k), exchange_values.size(1));
  const int32_t steps = std::min<int32_t>(k.used_step_count, exchange_values.size(2));
  for (int32_t n = 1; n <= tables; ++n) {
    const TABULAR_VALUES* t = network_table(k, n);
    if (t == nullptr || table_columns(*t) < 2) continue;
    for (int32_t h = 1; h <= std::min(steps, table_rows(*t)); ++h) {
      sum += t->values(h, 2) - exchange_values(n, h, s);
    }
  }
  return sum;
}

}  // namespace

int32_t systematic_variant_count(int32_t entries, int32_t threads) {
  const auto a = static_cast<int32_t>(0.15 * static_cast<double>(entries));
  if (threads < 1) return 0;
  return a - a % threads;
}

double daily_variability_key(const Array1<double>& x, int32_t steps) {
  // A history that keeps one value does not vary: its mean, 24 rounded additions divided by
  // 24, can miss that value in the last bits, and that rounding must not give the junction a
  // key above the reservoirs' 0.
  const int64_t read = std::min<int64_t>(x.size(), std::max(steps, 24));
  bool constant = true;
  for (int64_t t = 2; t <= read && constant; ++t) constant = x(t) == x(1);
  if (constant) return 0.0;
  const double m = first_day_mean(x);
  double key = 0.0;
  for (int32_t t = 1; t <= steps; ++t) key += (x(t) - m) * (x(t) - m) / 24.0;
  return key;
}

void systematic_tests_parallel_body(SYSTEMATIC_VARIANT_CONTEXT& c) {
  const int32_t threads = static_cast<int32_t>(c.thread_networks.size());
  const int32_t t = omp_get_thread_num();
  if (threads < 1 || omp_get_num_threads() != threads || c.variant_count % threads != 0) {
    stop("systematic_tests_parallel_body: " + integer_to_text(c.variant_count) +
         " variants cannot be shared by " + integer_to_text(omp_get_num_threads()) + " threads");
  }
  NETWORK_BERNOULLI& k = *c.thread_networks(t + 1);
  const int32_t block = c.variant_count / threads;
  const int32_t s = c.sample;
  static REGION_FAILURE failure;
#pragma omp single
  failure.reset();
  for (int32_t v = t * block + 1; v <= (t + 1) * block; ++v) {
    int32_t j = 0;
    failure.guard([&] {
      const int32_t entries = k.chamber_count;
      const int32_t steps = std::min<int32_t>(k.used_step_count, c.node_reference.size(2));
      impose_sample_on_network(k, s, *c.initial_node_pressures, *c.reservoir_start_volumes,
                               *c.initial_pipe_discharges, *c.flattened_table_names,
                               *c.exchange_values);
      if (c.drawn_exchange_values != nullptr) {
        restore_drawn_exchange_values(k, *c.drawn_exchange_values, s);
      }
      j = c.sorted_entries(entries - v + 1);
      k.chamber(j).has_output_table = true;
      for (int32_t n = 1; n <= std::min<int32_t>(k.exchange_unknowns.size(), c.saved_table_indices.size()); ++n) {
        k.exchange_unknowns(n) = c.saved_table_indices(n);
      }
      for (int32_t r = 1; r <= k.plain_chamber_count; ++r) {
        CHAMBER& ch = k.chamber(r);
        ch.has_output_table = true;
        for (int32_t h = 1; h <= std::min<int32_t>(steps, ch.volume_start.size()); ++h) {
          ch.volume_start(h) = c.reservoir_reference(r, h);
        }
      }
      // The reference of a reservoir is its volume history, that of a junction its heads.
      for (int32_t e = 1; e <= entries; ++e) {
        CHAMBER& ch = k.chamber(e);
        Array1<double>& x = e <= k.plain_chamber_count ? ch.volume : ch.head;
        for (int32_t h = 1; h <= steps; ++h) x(h) = c.node_reference(e, h);
        if (e <= k.plain_chamber_count) {
          for (int32_t h = 1; h <= steps; ++h) ch.compute_chamber_level(h);
        }
      }
      for (int32_t p = 1; p <= k.pipe_count; ++p) {
        for (int32_t h = 1; h <= steps; ++h) k.pipes(p).discharge(h) = c.pipe_reference(p, h);
      }
      for (int32_t n = 1; n <= network_table_count(k); ++n) {
        TABULAR_VALUES* table = network_table(k, n);
        if (table == nullptr || table_columns(*table) < 2) continue;
        for (int32_t h = 1; h <= std::min(steps, table_rows(*table)); ++h) {
          table->values(h, 2) = c.table_reference(n, h);
        }
      }
      IPOPT_PROBLEM& p = *k.optimisation_problem;
      p.print_timing_statistics = "yes";
      const std::string solver = "ma57";
      configure_network_solver_options(p, solver);
      solve_copy_problem(k, false);
      if (c.outcomes != nullptr) {
        const bool good = solve_succeeded(p.status);
        (*c.outcomes)(v, 1, s) = good ? p.objective : -1.0;
        (*c.outcomes)(v, 2, s) = good ? table_departure(k, *c.exchange_values, s) : -1.0;
        (*c.outcomes)(v, 3, s) = j;
      }
    });
    // Every solve of the round has ended before a problem leaves the list.
#pragma omp barrier
    failure.guard([&] {
      if (j >= 1) k.chamber(j).has_output_table = false;
      // Each thread replaces its own entry only: the other threads' problems stay listed.
#pragma omp critical(mc_variant_release)
      release_copy_problem(k);
#pragma omp critical(mc_variant_create)
      create_copy_problem(k);
    });
#pragma omp barrier
  }
#pragma omp barrier
  // Raised outside every construct, where the region's caller catches it.
  if (t == 0) failure.raise();
}

void systematic_tests(Array1<NETWORK_BERNOULLI*>& copies,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& pipe_lists,
                      Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& node_lists,
                      const Array3<double>& exchange_values,
                      const Array1<double>& initial_pipe_discharges,
                      const Array1<double>& initial_node_pressures,
                      const Array2<double>& reservoir_start_volumes,
                      const Array1<std::string>& flattened_table_names, int32_t samples,
                      const Array1<int32_t>& marks, int32_t threads, Array3<double>& outcomes,
                      const DYNAMIC_SET_OF_DOUBLE* drawn) {
  if (threads < 1 || copies.size() < threads) {
    stop(std::string(routine) + ": " + integer_to_text(copies.size()) + " network copies for " +
         integer_to_text(threads) + " threads");
  }
  NETWORK_BERNOULLI& first = *copies(1);
  const int32_t entries = first.chamber_count;
  const int32_t reservoirs = first.plain_chamber_count;
  const int32_t pipes = first.pipe_count;
  const int32_t tables = network_table_count(first);
  const int32_t steps = first.used_step_count;
  const double dt = first.time_step;
  if (steps < 24) stop_for_extent(routine, "the horizon", steps, 24);
  if (pipe_lists.size() < pipes || node_lists.size() < entries || marks.size() < samples) {
    stop(std::string(routine) + ": the result lists or the marks do not cover the network");
  }
  const int32_t variants = systematic_variant_count(entries, threads);
  outcomes.allocate(std::max(variants, 0), 3, std::max(samples, 0));
  outcomes.fill(0.0);

  SYSTEMATIC_VARIANT_CONTEXT c;
  c.thread_networks = Array1<NETWORK_BERNOULLI*>(threads);
  for (int32_t n = 1; n <= threads; ++n) c.thread_networks(n) = copies(n);
  c.variant_count = variants;
  c.saved_table_indices = first.exchange_unknowns;
  for (int64_t k = 1; k <= first.exchange_bounds.size(1) && first.exchange_bounds.size(2) >= 2; ++k) {
    for (int64_t t = 1; t <= first.exchange_bounds.size(3); ++t) first.exchange_bounds(k, 2, t) = 1e40;
  }
  for (int32_t p = 1; p <= pipes; ++p) {
    const TABULAR_VALUES table = first_result_series(pipe_lists(p), samples, steps, dt);
    for (int32_t n = 1; n <= threads; ++n) {
      PIPE& pipe = copies(n)->pipes(p);
      export_pipe_series(pipe, table, dt);
      pipe.measured_series_set = false;
    }
  }
  for (int32_t i = reservoirs + 1; i <= entries; ++i) {
    TABULAR_VALUES table = first_result_series(node_lists(i), samples, steps, dt);
    table.step = dt;
    for (int32_t n = 1; n <= threads; ++n) {
      CHAMBER& ch = copies(n)->chamber(i);
      export_chamber_tabular(ch, table);
      ch.has_output_table = false;
    }
  }
  c.initial_node_pressures = &initial_node_pressures;
  c.reservoir_start_volumes = &reservoir_start_volumes;
  c.initial_pipe_discharges = &initial_pipe_discharges;
  c.flattened_table_names = &flattened_table_names;
  c.exchange_values = &exchange_values;
  c.outcomes = &outcomes;
  c.drawn_exchange_values = drawn;
  c.node_reference.allocate(entries, steps);
  c.reservoir_reference.allocate(reservoirs, steps);
  c.pipe_reference.allocate(pipes, steps);
  c.table_reference.allocate(tables, steps);
  c.table_reference.fill(0.0);
  Array1<double> keys(entries);
  c.sorted_entries.allocate(entries);

  for (int32_t s = 1; s <= samples; ++s) {
    if (marks(s) != 1) continue;
    c.sample = s;
    impose_sample_on_network(first, s, initial_node_pressures, reservoir_start_volumes,
                             initial_pipe_discharges, flattened_table_names, exchange_values);
    // With random configurations the sample's demand lies in its drawn exchange values, not
    // in its tables: without them copy 1 would keep the demand of the last sample drawn.
    if (drawn != nullptr) restore_drawn_exchange_values(first, *drawn, s);
    // The list was cleared after the last sample: copy 1's problem is listed again at entry 1,
    // where the optimiser's callbacks look for it.
    list_copy_problems(c.thread_networks);
    IPOPT_PROBLEM& reference = *first.optimisation_problem;
    reference.print_level = 0;
    // The whole horizon: a one-step program would leave the other hours of the day unsolved,
    // and the keys would not measure the day.
    first.step_count = first.used_step_count;
    first.exchange_unknowns.fill(-1);
    configure_network_solver_options(reference, "ma97");
    solve_copy_problem(first, true);
    carry_over_chamber_states(first, true, true);
    keys.fill(0.0);
    for (int32_t i = 1; i <= entries; ++i) c.sorted_entries(i) = i;
    for (int32_t i = reservoirs + 1; i <= entries; ++i) {
      const Array1<double>& x = first.chamber(i).head;
      keys(i) = daily_variability_key(x, steps);
      for (int32_t t = 1; t <= steps; ++t) c.node_reference(i, t) = x(t);
    }
    for (int32_t r = 1; r <= reservoirs; ++r) {
      const CHAMBER& ch = first.chamber(r);
      for (int32_t t = 1; t <= steps; ++t) {
        c.node_reference(r, t) = ch.volume(t);
        c.reservoir_reference(r, t) = t <= ch.volume_start.size() ? ch.volume_start(t) : 0.0;
      }
    }
    if (entries >= 1) {
      quicksort_doubles_with_integers(1, entries, keys.data(), c.sorted_entries.data(), entries,
                                      entries);
    }
    release_copy_problem(first);
    problem_list().clear_list_of_problems();
    for (int32_t p = 1; p <= pipes; ++p) {
      for (int32_t t = 1; t <= steps; ++t) c.pipe_reference(p, t) = first.pipes(p).discharge(t);
    }
    for (int32_t n = 1; n <= tables; ++n) {
      const TABULAR_VALUES* table = network_table(first, n);
      if (table == nullptr || table_columns(*table) < 2) continue;
      for (int32_t t = 1; t <= std::min(steps, table_rows(*table)); ++t) {
        c.table_reference(n, t) = table->values(t, 2);
      }
    }
    for (int32_t n = 1; n <= threads; ++n) create_copy_problem(*copies(n));
    if (variants >= 1) run_parallel_region(threads, [&c] { systematic_tests_parallel_body(c); });
    problem_list().clear_list_of_problems();
  }
}

}  // namespace nolt
