// The per-sample body of the phased study: demand configuration, start state, solve over the
// horizon, the chamber states carried over, the sample's day, folding onto it and the storage
// of that day's hourly results in the result arrays.

#include <omp.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/phased/phased_study.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "test_monte_carlo_parallel_synthetic_network_parallel_body";
constexpr int32_t no_stable_day = 5000;

void reset_start_state(const PHASED_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w) {
  for (int32_t p = 1; p <= w.pipe_count; ++p) w.pipes(p).discharge.fill(c.initial_pipe_discharges(p));
  for (int32_t j = 1; j <= w.chamber_count; ++j) w.chamber(j).head.fill(c.initial_node_pressures(j));
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    CHAMBER& ch = w.chamber(r);
    ch.volume.fill(c.initial_reservoir_volumes(r));
    ch.volume_start.fill(c.initial_reservoir_volumes(r));
    for (int32_t t = 1; t <= w.used_step_count; ++t) ch.compute_chamber_level(t);
  }
}

void check_array(const char* what, int64_t held, int64_t needed) {
  if (held < needed) {
    stop(std::string(routine) + ": the " + what + " holds " + std::to_string(held) +
         " values where " + std::to_string(needed) + " are needed");
  }
}

// Everything a sample reads or writes, checked before the first one runs.
void check_context(const PHASED_SAMPLE_CONTEXT& c, const NETWORK_BERNOULLI& w) {
  const int32_t n = c.sample_count;
  if (c.day_count < 1 || w.used_step_count < 24 * c.day_count) {
    stop(std::string(routine) + ": the network holds " + integer_to_text(w.used_step_count) +
         " time steps where " + integer_to_text(24 * std::max(c.day_count, 1)) +
         " (whole days of 24 hours) are needed");
  }
  const int32_t steps = w.used_step_count;
  for (int32_t p = 1; p <= w.pipe_count; ++p) {
    if (w.pipes(p).discharge.size() < steps) {
      stop_for_extent(routine, "the discharge history of pipe " + w.pipes(p).name,
                      w.pipes(p).discharge.size(), steps);
    }
  }
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    const CHAMBER& ch = *w.chamber_slots(j);
    if (ch.head.size() < steps) stop_for_extent(routine, "the head history of " + ch.name, ch.head.size(), steps);
    if (j <= w.plain_chamber_count && ch.volume.size() < steps) {
      stop_for_extent(routine, "the volume history of " + ch.name, ch.volume.size(), steps);
    }
  }
  check_array("pipe start discharges", c.initial_pipe_discharges.size(), w.pipe_count);
  check_array("node start pressures", c.initial_node_pressures.size(), w.chamber_count);
  check_array("reservoir start volumes", c.initial_reservoir_volumes.size(), w.plain_chamber_count);
  check_array("sample index map", c.sample_index_map.size(), n);
  check_array("days per sample", c.days_per_sample.size(), n);
  check_array("reservoir markers", c.reservoir_markers.size(), w.plain_chamber_count);
  if (c.chamber_value_set == nullptr) stop(std::string(routine) + ": the context has no chamber value set");
  if (c.save_disk_binary >= 2) return;
  const std::array<int32_t, 4>& s = c.result_kind_switches;
  if (s[0] == 1) check_array("chamber result array", c.chamber_result_array.size(), 24LL * w.chamber_count * n);
  if (s[1] == 1) check_array("pipe result array", c.pipe_result_array.size(), 24LL * w.pipe_count * n);
  if (s[2] == 1) {
    check_array("exchange result array", c.exchange_result_array.size(), 3LL * w.chamber_count * n);
    check_exchange_positions(w, 3);
  }
  if (s[3] == 1) {
    check_array("reservoir result array", c.reservoir_result_array.size(),
                static_cast<int64_t>(w.plain_chamber_count) * n);
  }
}

// Draw, start state and options of sample i on the thread's copy.
void prepare_sample(PHASED_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w, int32_t i) {
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    w.chamber(r).has_output_table = false;
    w.chamber(r).level_bound = -1e40;
  }
  // Without the hourly switch the program covers the whole horizon. With it the copy keeps
  // the evaluation steps of its network file: the warm start here is one solve of one program,
  // so one step would leave every later hour of the horizon unsolved.
  if (!c.hourly_switch) w.step_count = w.used_step_count;
  w.end_time = w.used_step_count * w.time_step - 1.0;
  // Sample i reads the numbers of its own place, whatever thread draws it.
  int32_t position = c.sample_index_map(i);
#pragma omp critical(phased_draw)
  {
    draw_random_demand_sample(w, 1, c.sample_count, position, c.sample_record, c.first_draw_switch);
    apply_special_direct_weights(c, w);
    record_drawn_exchange_values(w, *c.chamber_value_set, i);
  }
  w.current_step_index = 0;
  w.current_time = 0.0;
  w.network_label = "Brindel";
  reset_start_state(c, w);
  if (!w.optimisation_problem) create_copy_problem(w);
  IPOPT_PROBLEM& p = *w.optimisation_problem;
  p.print_level = 0;
  if (c.hourly_switch) p.solve_mode = 1;
  w.end_time = w.used_step_count * w.time_step - 1.0;
  configure_network_solver_options(p, c.linear_solver);
}

// The day of sample i (with the stability check when it runs), as the console line and
// days_per_sample give it; the markers and the console line are shared, so the caller holds
// the lock.
int32_t choose_sample_day(PHASED_SAMPLE_CONTEXT& c, const NETWORK_BERNOULLI& w, int32_t i) {
  const int32_t d = phased_sample_day(w, c.load_time, c.reservoir_markers);
  c.days_per_sample(i) = d;
  write_list() << d;
  if (!c.hourly_switch && c.verification_load_time == 1) {
    // The days up to d, within the horizon.
    c.days_per_sample(i) = check_reservoir_stability(w, c.acceptance_threshold,
                                                     std::min(d, c.day_count), c.reservoir_markers);
  }
  return c.days_per_sample(i);
}

}  // namespace

int32_t phased_sample_day(const NETWORK_BERNOULLI& network, double load_time,
                          const Array1<int32_t>& reservoir_markers) {
  if (load_time > 0.0) return network.current_step_index / 24;
  int32_t d = std::numeric_limits<int32_t>::min();
  for (int32_t r = 1; r <= network.plain_chamber_count && r <= reservoir_markers.size(); ++r) {
    d = std::max(d, reservoir_markers(r));
  }
  return d;
}

int32_t folded_sample_day(int32_t day, int32_t day_count) {
  // No period start, no marker or one beyond the horizon: the last simulated day.
  return day >= 1 && day <= day_count ? day : day_count;
}

int32_t check_reservoir_stability(const NETWORK_BERNOULLI& network, double threshold,
                                  int32_t last_day, Array1<int32_t>& reservoir_markers) {
  int32_t largest = std::numeric_limits<int32_t>::min();
  for (int32_t r = 1; r <= network.plain_chamber_count; ++r) {
    const Array1<double>& h = network.chamber_slots(r)->head;
    int32_t& marker = reservoir_markers(r);
    marker = no_stable_day;
    for (int32_t j = 1; j < last_day && 24 * (j + 1) <= h.size(); ++j) {
      if (std::abs(h(24 * (j + 1)) - h(24 * j)) < threshold) {
        marker = j + 1;
        break;
      }
    }
    largest = std::max(largest, marker);
  }
  return largest;
}

void build_unknown_index_map(const NETWORK_BERNOULLI& network, int32_t sample_count,
                             const SAMPLE& sample_record, Array1<int32_t>& sample_index_map) {
  const int32_t n = std::max(sample_count, 0);
  const int32_t f = count_free_exchange_positions(network);
  sample_index_map.allocate(n);
  int32_t cursor = 1;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t next = advance_demand_sample_cursor(cursor, f, sample_record.n_values);
    sample_index_map(i) = cursor;
    cursor = next;
  }
}

void check_exchange_positions(const NETWORK_BERNOULLI& network, int32_t positions) {
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    const CHAMBER& ch = *network.chamber_slots(j);
    const int32_t f = count_free_chamber_positions(ch);
    if (f > positions) {
      stop("The chamber entry " + ch.name + " has " + integer_to_text(f) +
           " free link positions where the exchange results hold " + integer_to_text(positions));
    }
  }
}

void store_chamber_results_of_sample(const NETWORK_BERNOULLI& network,
                                     const std::array<int32_t, 4>& s,
                                     Array3<double>& chamber_result_array,
                                     Array3<double>& pipe_result_array,
                                     Array2<double>& reservoir_result_array,
                                     Array3<double>& exchange_result_array, int32_t i) {
  if (s[2] == 1) check_exchange_positions(network, 3);
  if (s[0] == 1) {
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      const Array1<double>& x = network.chamber_slots(j)->head;
      for (int32_t h = 1; h <= 24; ++h) chamber_result_array(h, j, i) = x(h);
    }
  }
  if (s[1] == 1) {
    for (int32_t p = 1; p <= network.pipe_count; ++p) {
      const Array1<double>& q = network.pipes(p).discharge;
      for (int32_t h = 1; h <= 24; ++h) pipe_result_array(h, p, i) = q(h);
    }
  }
  if (s[2] == 1) {
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      const CHAMBER& ch = *network.chamber_slots(j);
      int32_t e = 0;
      for (int32_t k = 1; k <= ch.link_count; ++k) {
        if (free_exchange_position(ch, k)) exchange_result_array(++e, j, i) = ch.exchange_base(k);
      }
    }
  }
  if (s[3] == 1) {
    for (int32_t r = 1; r <= network.plain_chamber_count; ++r) {
      const CHAMBER& ch = *network.chamber_slots(r);
      reservoir_result_array(r, i) = ch.volume_start.size() >= 1 ? ch.volume_start(1) : 0.0;
    }
  }
}

void test_monte_carlo_parallel_synthetic_network_parallel_body(PHASED_SAMPLE_CONTEXT& c) {
  const int32_t t = omp_get_thread_num();
  const int32_t n = std::max(c.sample_count, 0);
  // Contiguous blocks in thread order, the first n mod T one sample longer; a thread whose
  // block is shorter passes the waits of the last cycle without a sample.
  // A team of one thread (the run time declined to start the region's threads) runs every
  // sample on the first copy.
  const THREAD_SAMPLE_BLOCK block =
      omp_get_num_threads() == 1
          ? thread_sample_block(n, 1, 0)
          : region_sample_block(routine, static_cast<int32_t>(c.thread_networks.size()), n);
  NETWORK_BERNOULLI& w = *c.thread_networks(t + 1);
  // A stop in one thread must not leave the others at a wait.
  static REGION_FAILURE failure;
#pragma omp single
  failure.reset();
  const auto guarded = [&](auto&& work) { failure.guard(work); };
  guarded([&] {
    if (n < 1) return;
    check_context(c, w);
    // Every sample solves with "ma57": stored once, before the first cycle.
#pragma omp critical(phased_draw)
    c.linear_solver = "ma57";
  });
#pragma omp barrier
  for (int32_t k = 1; k <= block.cycles; ++k) {
    const int32_t i = block.sample_of_cycle(k);
    guarded([&] {
      if (i == 0) return;
      prepare_sample(c, w, i);
      solve_copy_problem(w, c.hourly_switch);
    });
    // 1: every solve of the cycle has ended before any problem is released.
#pragma omp barrier
    guarded([&] {
      if (i == 0) return;
#pragma omp critical(phased_problem_list)
      {
        if (c.hourly_switch) {
          carry_over_chamber_states(w, c.second_draw_switch != 0, c.second_draw_switch != 0);
        } else if (!solve_succeeded(w.optimisation_problem->status)) {
          write_list() << i;
        }
        release_copy_problem(w);
      }
      fill_repeated_exchange_rows(w);
    });
    // 2: every release has been made before the problems are created again.
#pragma omp barrier
    guarded([&] {
      if (i == 0) return;
      int32_t day = 0;
#pragma omp critical(phased_problem_list)
      {
        create_copy_problem(w);
        day = choose_sample_day(c, w, i);
      }
      copy_day_chamber_states(w, folded_sample_day(day, c.day_count), c.day_count);
      if (c.save_disk_binary < 2) {
#pragma omp critical(phased_results)
        store_chamber_results_of_sample(w, c.result_kind_switches, c.chamber_result_array,
                                        c.pipe_result_array, c.reservoir_result_array,
                                        c.exchange_result_array, i);
      }
    });
    // 3: the cycle's results are stored.
#pragma omp barrier
  }
  // Raised outside every construct, where the region's caller catches it.
  if (t == 0) failure.raise();
}

void apply_special_direct_weights(const PHASED_SAMPLE_CONTEXT& c, NETWORK_BERNOULLI& w) {
  if (!c.special_direct_switch || c.fixed_pattern_list.size() < 1) return;
  apply_fixed_pattern_weights(
      w, std::span<const std::string>(c.fixed_pattern_list.data(),
                                      static_cast<size_t>(c.fixed_pattern_list.size())));
}

void run_phased_samples(PHASED_SAMPLE_CONTEXT& c) {
  const int32_t threads = static_cast<int32_t>(c.thread_networks.size());
  if (threads < 1) stop("The phased study needs at least one network copy");
  run_parallel_region(threads, [&c] { test_monte_carlo_parallel_synthetic_network_parallel_body(c); });
  list_copy_problems(c.thread_networks);
}

}  // namespace nolt
