// The per-sample body of the Monte Carlo test: demand configuration, start state, solve over
// the horizon, the chamber states carried over, folding onto the last simulated day and the
// storage of the day's hourly results.

#include <omp.h>

#include <algorithm>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/monte_carlo/sample_exports.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "test_monte_carlo_synthetic_network_parallel_body";

// Where the shared draw cursor stands when sample i draws in a serial run: it starts at the
// context's position and every draw moves it on, going back to 1 near the end of the numbers.
// Each thread walks it along its own block, so that sample i reads the same numbers whatever
// thread runs it and however many threads there are.
struct SERIAL_DRAW_CURSOR {
  int32_t sample = 1;
  int32_t position = 1;

  int32_t position_of(int32_t i, int32_t start, int32_t f, int32_t n) {
    if (i < sample) {
      sample = 1;
      position = start;
    }
    for (; sample < i; ++sample) {
      // A draw that reads nothing leaves the cursor where it is.
      if (f < 1 || n < f) continue;
      int32_t read_from = position;
      position = advance_demand_sample_cursor(read_from, f, n);
    }
    return position;
  }
};

void configure_sample(SYNTHETIC_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w, int32_t i,
                      SERIAL_DRAW_CURSOR& cursor) {
  if (c.random_configurations) {
    int32_t position = cursor.position_of(i, c.draw_position, count_free_exchange_positions(w),
                                          c.uniform_draws.n_values);
    draw_random_demand_sample(w, c.draw_mode, c.sample_count, position, c.uniform_draws,
                              c.first_draw);
#pragma omp critical(mc_configuration)
    record_drawn_exchange_values(w, c.drawn_exchange_values, i);
  } else {
    build_group_exchange_tables(w, i, c.selected_table_names, c.selected_table_count,
                                c.hourly_patterns, c.kind_patterns, c.table_weights,
                                c.subtracted_pattern_count, c.added_pattern_count, c.day_count,
                                c.pattern_divisor);
    connect_group_tables(w);
  }
}

void reset_start_state(const SYNTHETIC_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w) {
  for (int32_t p = 1; p <= w.pipe_count; ++p) w.pipes(p).discharge.fill(c.initial_pipe_discharges(p));
  for (int32_t j = 1; j <= w.chamber_count; ++j) w.chamber(j).head.fill(c.initial_node_pressures(j));
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    CHAMBER& ch = w.chamber(r);
    const double v = c.initial_reservoir_volumes(r);
    ch.volume.fill(v);
    if (ch.volume_start.size() >= 1) ch.volume_start(1) = v;
    const int32_t steps = std::min<int32_t>(w.used_step_count, static_cast<int32_t>(ch.volume.size()));
    for (int32_t t = 1; t <= steps; ++t) ch.compute_chamber_level(t);
  }
}

// Hours 24 (d - 1) + 1 to 24 d of a history become hours 1 to 24 and every other day.
void fold_history(Array1<double>& x, int32_t d) {
  for (int32_t h = 1; h <= 24; ++h) x(h) = x(24 * (d - 1) + h);
  for (int32_t e = 1; e <= d - 1; ++e) {
    for (int32_t h = 1; h <= 24; ++h) x(24 * e + h) = x(h);
  }
}

// Hours 24 (d - 1) + 1 to 24 d become hours 1 to 24 and are copied into every other day; the
// start records take the value at the end of the day before (the end of the day itself when
// there is only one: the day repeats).
void fold_on_last_day(NETWORK_BERNOULLI& w, int32_t d) {
  const int32_t base = 24 * (d - 1);
  const int32_t before = d >= 2 ? base : 24;
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    CHAMBER& ch = w.chamber(r);
    if (ch.volume_start.size() >= 1) ch.volume_start(1) = ch.volume(before);
    for (int32_t h = 1; h <= 24; ++h) {
      ch.volume(h) = ch.volume(base + h);
      ch.compute_chamber_level(h);
    }
    for (int32_t e = 1; e <= d - 1; ++e) {
      for (int32_t h = 1; h <= 24; ++h) {
        ch.volume(24 * e + h) = ch.volume(h);
        ch.compute_chamber_level(24 * e + h);
      }
    }
  }
  for (int32_t j = 1; j <= w.chamber_count; ++j) fold_history(w.chamber(j).head, d);
  for (int32_t p = 1; p <= w.pipe_count; ++p) {
    PIPE& pipe = w.pipes(p);
    if (pipe.previous_discharge.size() >= 1) pipe.previous_discharge(1) = pipe.discharge(before);
    fold_history(pipe.discharge, d);
  }
}

// One hourly day in column 1, zeros in column 2.
void put_day(EXTRACTED_RESULT& entry, const Array1<double>& x) {
  entry.values.allocate(24, 2);
  entry.values.fill(0.0);
  for (int32_t h = 1; h <= 24; ++h) entry.values(h, 1) = x(h);
  entry.nb_values = 24;
  entry.has_values = true;
}

void append_day(DYNAMIC_LIST_OF_EXTRACTED_RESULT& list, int32_t sample, const Array1<double>& x) {
  double data[48] = {};
  for (int32_t h = 1; h <= 24; ++h) data[h - 1] = x(h);
  list.set_extracted_result_entry(sample, 1);
  list.set_extracted_result_values(24, data);
}

void store_sample(SYNTHETIC_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w, int32_t i) {
  const int32_t pipes = w.pipe_count;
  const int32_t reservoirs = w.plain_chamber_count;
  for (int32_t p = 1; p <= pipes; ++p) {
    const Array1<double>& q = w.pipes(p).discharge;
    if (c.result_storage_mode == 1) {
      EXTRACTED_RESULT& entry = c.pipe_results->results(p);
      put_day(entry, q);
      entry.identifier = i;
    } else {
      append_day((*c.pipe_result_lists)(p), i, q);
    }
    if (c.results.size(1) >= p && c.results.size(2) >= i) c.results(p, i) = first_day_mean(q);
  }
  if (c.result_storage_mode == 1) c.pipe_results->spill_extracted_results();
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    CHAMBER& ch = w.chamber(j);
    const Array1<double>& x = j <= reservoirs ? ch.volume : ch.head;
    if (c.result_storage_mode == 1) {
      EXTRACTED_RESULT& entry = c.node_results->results(j);
      put_day(entry, x);
      entry.identifier = j;
    } else {
      append_day((*c.node_result_lists)(j), i, x);
    }
    if (j <= reservoirs) {
      c.reservoir_start_volumes(j, i) = ch.volume_start.size() >= 1 ? ch.volume_start(1) : 0.0;
    } else if (c.results.size(1) >= pipes + j - reservoirs && c.results.size(2) >= i) {
      c.results(pipes + j - reservoirs, i) = first_day_mean(ch.head);
    }
  }
  if (c.result_storage_mode == 1) c.node_results->spill_extracted_results();
  const int32_t tables = network_table_count(w);
  for (int32_t m = 1; m <= tables && m <= c.exchange_values.size(1); ++m) {
    const TABULAR_VALUES* t = network_table(w, m);
    for (int32_t h = 1; h <= 24; ++h) {
      // A table shorter than the day gives 0 for the hours it lacks.
      const bool held = t != nullptr && h <= table_rows(*t) && table_columns(*t) >= 2;
      c.exchange_values(m, h, i) = held ? t->values(h, 2) : 0.0;
    }
  }
}

void check_context(const SYNTHETIC_SAMPLE_CONTEXT& c, const NETWORK_BERNOULLI& w) {
  if (c.linear_solver == nullptr) stop(std::string(routine) + ": the context has no linear solver");
  if (c.day_count < 1 || w.used_step_count < 24 * c.day_count) {
    stop(std::string(routine) + ": the network holds " + integer_to_text(w.used_step_count) +
         " time steps where " + integer_to_text(24 * std::max(c.day_count, 1)) +
         " (whole days of 24 hours) are needed");
  }
  const int32_t steps = 24 * c.day_count;
  for (int32_t p = 1; p <= w.pipe_count; ++p) {
    if (w.pipes(p).discharge.size() < steps) {
      stop_for_extent(routine, "the discharge history of pipe " + w.pipes(p).name,
                      w.pipes(p).discharge.size(), steps);
    }
  }
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    const CHAMBER& ch = *w.chamber_slots(j);
    if (ch.head.size() < steps) {
      stop_for_extent(routine, "the head history of " + ch.name, ch.head.size(), steps);
    }
    if (j <= w.plain_chamber_count && ch.volume.size() < steps) {
      stop_for_extent(routine, "the volume history of " + ch.name, ch.volume.size(), steps);
    }
  }
  if (c.initial_pipe_discharges.size() < w.pipe_count ||
      c.initial_node_pressures.size() < w.chamber_count ||
      c.initial_reservoir_volumes.size() < w.plain_chamber_count) {
    stop(std::string(routine) + ": the start values do not cover the network's elements");
  }
  if (c.reservoir_start_volumes.size(1) < w.plain_chamber_count ||
      c.reservoir_start_volumes.size(2) < c.sample_count ||
      c.exchange_values.size(1) < network_table_count(w) ||
      c.exchange_values.size(3) < c.sample_count || c.days_per_sample.size() < c.sample_count) {
    stop(std::string(routine) + ": the per-sample stores do not cover " +
         integer_to_text(c.sample_count) + " samples");
  }
  if (c.result_storage_mode == 1) {
    if (c.pipe_results == nullptr || c.node_results == nullptr ||
        c.pipe_results->nb < w.pipe_count || c.node_results->nb < w.chamber_count) {
      stop(std::string(routine) + ": the result lists do not hold one entry per element");
    }
  } else if (c.pipe_result_lists == nullptr || c.node_result_lists == nullptr ||
             c.pipe_result_lists->size() < w.pipe_count ||
             c.node_result_lists->size() < w.chamber_count) {
    stop(std::string(routine) + ": there is not one result list per element");
  }
}

// The exports of the sample the thread has just stored, each when its switch is set.
void export_sample(const SYNTHETIC_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w, int32_t i) {
  if (c.export_pressure_statistics) {
    // Every sample writes the same file name: one export at a time, so that the three files
    // of the shapefile always come from one sample.
#pragma omp critical(mc_pressure_statistics)
    export_pressure_statistics_shapefile(w, c.pressure_statistics_number);
  }
  if (c.export_discharge_classes) {
    export_discharge_classes_shapefile(w, concatenate_texts("var_results_discha_", integer_to_text(i)));
  }
  if (!c.skip_volume_table && c.export_volume_table) {
    write_volume_table(
        w, concatenate_texts(concatenate_texts(c.volume_table_prefix, integer_to_text(i)), ".txt"));
  }
}

}  // namespace

void test_monte_carlo_synthetic_network_parallel_body(SYNTHETIC_SAMPLE_CONTEXT& c) {
  const int32_t t = omp_get_thread_num();
  const int32_t n = std::max(c.sample_count, 0);
  // Contiguous blocks in thread order, the first n mod T one sample longer.
  const THREAD_SAMPLE_BLOCK block =
      region_sample_block(routine, static_cast<int32_t>(c.thread_networks.size()), n);
  NETWORK_BERNOULLI& w = *c.thread_networks(t + 1);
  SERIAL_DRAW_CURSOR cursor{1, c.draw_position};
  // A stop in one thread must not leave the others at a wait.
  static REGION_FAILURE failure;
#pragma omp single
  failure.reset();
  const auto guarded = [&](auto&& work) { failure.guard(work); };
  guarded([&] {
    if (n >= 1) check_context(c, w);
#pragma omp critical(mc_configuration)
    if (c.linear_solver != nullptr) *c.linear_solver = "ma57";
  });
#pragma omp barrier
  for (int32_t k = 1; k <= block.cycles; ++k) {
    const int32_t i = block.sample_of_cycle(k);
    guarded([&] {
      if (i == 0) return;
      if (i > 100 * c.progress_threshold) write_list() << integer_to_text(i);
      for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
        w.chamber(r).has_output_table = false;
        w.chamber(r).level_bound = -1e40;
      }
      w.end_time = w.used_step_count * w.time_step - 1.0;
      configure_sample(c, w, i, cursor);
      w.exchange_unknowns.fill(-1);
      w.network_label = "Brindel";
      reset_start_state(c, w);
      if (!w.optimisation_problem) create_copy_problem(w);
      IPOPT_PROBLEM& p = *w.optimisation_problem;
      // The warm start is the solve chosen below. The copy's evaluation type (step_count) is
      // left as imported, not set to one step: the days folded and stored after the solve are
      // those of the whole horizon.
      if (c.warm_start) {
        p.print_level = 0;
      } else {
        p.print_timing_statistics = "yes";
      }
      w.current_time = 0.0;
      w.current_step_index = 0;
      configure_network_solver_options(p, *c.linear_solver);
      solve_copy_problem(w, c.warm_start);
      if (c.solve_statuses.size() >= i) c.solve_statuses(i) = p.status;
      p.print_level = 5;
    });
    // 1: every solve of the cycle has ended before any problem is released.
#pragma omp barrier
    guarded([&] {
      if (i == 0) return;
#pragma omp critical(mc_problem_list)
      {
        if (c.warm_start) carry_over_chamber_states(w, true, true);
        fill_repeated_exchange_rows(w);
        release_copy_problem(w);
      }
      w.current_time = 0.0;
      w.current_step_index = 0;
    });
    // 2: every release has been made before the problems are created again.
#pragma omp barrier
    guarded([&] {
      if (i == 0) return;
#pragma omp critical(mc_problem_list)
      create_copy_problem(w);
      c.days_per_sample(i) = c.day_count;
      fold_on_last_day(w, c.day_count);
#pragma omp critical(mc_results)
      store_sample(c, w, i);
    });
    // 3: the cycle's results are stored.
#pragma omp barrier
    guarded([&] {
      if (i != 0) export_sample(c, w, i);
    });
  }
#pragma omp barrier
  // Raised outside every construct, where the region's caller catches it.
  if (t == 0) failure.raise();
}

int32_t solved_sample_columns(const Array2<double>& results, const Array1<int32_t>& statuses,
                              int32_t samples, Array2<double>& solved) {
  const int32_t n = std::max(samples, 0);
  std::vector<int32_t> kept;
  for (int32_t s = 1; s <= n; ++s) {
    if (statuses.size() < s || solve_succeeded(statuses(s))) kept.push_back(s);
  }
  const auto count = static_cast<int32_t>(kept.size());
  solved.allocate(results.size(1), count);
  for (int32_t k = 1; k <= count; ++k) {
    for (int64_t r = 1; r <= results.size(1); ++r) solved(r, k) = results(r, kept[size_t(k - 1)]);
  }
  return count;
}

void run_monte_carlo_samples(SYNTHETIC_SAMPLE_CONTEXT& c) {
  const int32_t threads = static_cast<int32_t>(c.thread_networks.size());
  if (threads < 1) stop("The Monte Carlo test needs at least one network copy");
  run_parallel_region(threads, [&c] { test_monte_carlo_synthetic_network_parallel_body(c); });
  // What the lists hold in memory goes to their swap files, so that each file holds every
  // sample; the read-backs take the files.
  if (c.result_storage_mode != 1 && c.sample_count >= 1) {
    for (auto* lists : {c.pipe_result_lists, c.node_result_lists}) {
      if (lists == nullptr) continue;
      for (DYNAMIC_LIST_OF_EXTRACTED_RESULT& list : *lists) {
        list.spill_extracted_results();
        if (list.swap_unit != 0) list.nb = 0;
      }
    }
  }
  list_copy_problems(c.thread_networks);
}

}  // namespace nolt
