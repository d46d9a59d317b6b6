#include "network_studies/synthetic_tests/big_network_sample_loop.hpp"

#include <omp.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/input/chamber_states.hpp"
#include "network/nlp/nlp_values.hpp"
#include "network/run/network_run.hpp"
#include "core/process/region_failure.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

// The problem of the process-wide list that evaluates the copy w. The threads recreate their
// problems one after another in whatever order they reach the list, so entry t of the list
// need not be thread t's: a thread that took it would solve another copy's demands, and, at
// a step where only some threads still have a sample, leave its own copy unsolved. Entry
// `position` serves when no entry evaluates w.
IPOPT_PROBLEM* problem_of_copy(const NETWORK_BERNOULLI& w, int32_t position) {
  const DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  for (int32_t k = 1; k <= list.count && k <= list.items.size(); ++k) {
    IPOPT_PROBLEM* candidate = list.items(k).problem;
    if (candidate != nullptr && dynamic_cast<const NETWORK_BERNOULLI*>(candidate->model) == &w)
      return candidate;
  }
  return listed_problem(position);
}

// Whether the demands of a sample are set on the thread's own copy alone, from tables every
// thread only reads: the client types of the copy itself. The transfer from the comparison
// copy builds the shared chamber map when it is missing, and the group rebuild writes exchange
// series, which a copy refers to without owning; both stay in their critical section.
bool demands_touch_only_own_copy(const BIG_NETWORK_SAMPLE_LOOP& c) {
  return c.use_client_type_patterns && c.simplified_clients != 1;
}

void configure_sample_demands(BIG_NETWORK_SAMPLE_LOOP& c, int32_t t, int32_t s) {
  NETWORK_BERNOULLI& w = *c.copies(t + 1);
  if (c.use_client_type_patterns) {
    if (c.value_lists == nullptr) stop("The sample loop has no consumer-type value lists");
    if (c.simplified_clients == 1) {
      NETWORK_BERNOULLI& comparison = *c.comparison_copies(t + 1);
      set_sample_client_type_demands(comparison, c.comparison_client_types(t + 1), *c.value_lists,
                                     c.set_sizes, s, c.excluded_names);
      transfer_chamber_demands(w, comparison, c.chamber_map);
    } else {
      set_sample_client_type_demands(w, c.client_types(t + 1), *c.value_lists, c.set_sizes, s,
                                     c.excluded_names);
    }
    return;
  }
  if (c.loop_setting == nullptr) stop("The sample loop has no group factor table");
  rebuild_group_exchange_demands(w, s, c.exchange_names, c.exchange_count, c.pattern_table,
                                 c.main_consumption_table, *c.loop_setting, c.pattern_columns,
                                 c.group_columns, c.day_count, c.other_customer_sum);
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    CHAMBER& ch = w.chamber(j);
    for (int32_t k = 1; k <= ch.exchange_name_count && k <= ch.exchange_factor.size(); ++k) {
      if (!(ch.exchange_factor(k) > 0.0)) continue;
      for (int32_t m = 1; m <= w.exchange_count; ++m) {
        TABULAR_VALUES* table = w.exchange_series(m);
        if (table != nullptr && network_names_match(table->name, ch.exchange_names(k))) {
          connect_chamber_exchanges(w, ch, *table);
        }
      }
    }
  }
}

// The day ends one second short of its last hour; the program's steps are placed up to the
// maximum time, so the last hour keeps a row of its own.
void set_sample_end_time(NETWORK_BERNOULLI& w) {
  w.end_time = w.used_step_count * w.time_step - 1.0;
  w.maximum_time = w.used_step_count * w.time_step;
}

void set_start_values(const BIG_NETWORK_SAMPLE_LOOP& c, NETWORK_BERNOULLI& w, int32_t s) {
  for (int32_t m = 1; m <= w.pipe_count && m <= c.pipe_start_discharges.size(); ++m) {
    w.pipes(m).discharge.fill(c.pipe_start_discharges(m));
  }
  for (int32_t m = 1; m <= w.valve_count && m <= c.valve_start_discharges.size(); ++m) {
    w.valves(m).discharge.fill(c.valve_start_discharges(m));
  }
  for (int32_t m = 1; m <= w.chamber_count && m <= c.chamber_start_heads.size(); ++m) {
    w.chamber(m).head.fill(c.chamber_start_heads(m));
  }
  for (int32_t i = 1; i <= w.plain_chamber_count; ++i) {
    CHAMBER& ch = w.chamber(i);
    for (int32_t k = 1; k <= 3; ++k) {
      if (!network_names_match(ch.name, c.storage_names[static_cast<size_t>(k - 1)])) continue;
      if (k > c.initial_volumes.size(1) || s > c.initial_volumes.size(2)) continue;
      const double v = c.initial_volumes(k, s);
      ch.volume.fill(v);
      ch.volume_start.fill(v);
      const int32_t steps = std::min<int32_t>(w.used_step_count, ch.volume.size());
      for (int32_t step = 1; step <= steps; ++step) ch.compute_chamber_level(step);
    }
  }
}

}  // namespace

void rebuild_group_exchange_demands(NETWORK_BERNOULLI& network, int32_t s,
                                    const Array1<std::string>& exchange_names,
                                    int32_t exchange_count, const Array2<double>& pattern_table,
                                    const Array3<double>& main_consumption_table,
                                    const Array3<double>& loop_setting, int32_t pattern_columns,
                                    int32_t group_columns, int32_t day_count,
                                    double other_customer_sum) {
  static constexpr int32_t family_first[4] = {1, 5, 9, 12};
  for (int32_t k = 1; k <= exchange_count && k <= exchange_names.size(); ++k) {
    for (int32_t m = 1; m <= network.exchange_count; ++m) {
      TABULAR_VALUES* table = network.exchange_series(m);
      if (table == nullptr || !network_names_match(table->name, exchange_names(k))) continue;
      Array2<double>& v = table->values;
      if (v.size(2) < 2) continue;
      for (int32_t r = 1; r <= v.size(1); ++r) v(r, 2) = 0.0;
      for (int32_t d = 1; d <= day_count; ++d) {
        for (int32_t h = 1; h <= 24; ++h) {
          const int32_t row = 24 * (d - 1) + h;
          if (row > v.size(1)) break;
          double base = 0.0, factor = 0.0;
          if (k <= 11) {
            const int32_t family = k <= 4 ? 1 : k <= 8 ? 2 : 3;
            const int32_t group = k - family_first[family - 1] + 1;
            if (h <= main_consumption_table.size(1) && group <= main_consumption_table.size(2) &&
                family <= main_consumption_table.size(3)) {
              base = main_consumption_table(h, group, family);
            }
            if (group <= group_columns && s <= loop_setting.size(1) &&
                group <= loop_setting.size(2) && k <= loop_setting.size(3)) {
              factor = loop_setting(s, group, k);
            }
          } else {
            const int32_t column = (k - 12) % std::max(pattern_columns, 1) + 1;
            if (h <= pattern_table.size(1) && column <= pattern_table.size(2) &&
                other_customer_sum != 0.0) {
              base = pattern_table(h, column) / other_customer_sum;
            }
            if (s <= loop_setting.size(1) && column <= loop_setting.size(2) &&
                k <= loop_setting.size(3)) {
              factor = loop_setting(s, column, k);
            }
          }
          v(row, 2) = base * factor;
        }
      }
    }
  }
}

void test_mc_big_synthetic_network_parallel_body(BIG_NETWORK_SAMPLE_LOOP& c) {
  const int32_t threads = omp_get_num_threads();
  const int32_t t = omp_get_thread_num();
  const int32_t last = c.set_sizes.size() >= 1 ? c.set_sizes(1) : 0;
  const int32_t first = std::max(c.first_sample, 1);
  const int32_t n = std::max(last - first + 1, 0);
  // Static schedule: contiguous blocks, the first n mod T threads one position longer.
  const int32_t size = n / threads, extra = n % threads;
  const int32_t count = size + (t < extra ? 1 : 0);
  const int32_t start = first + t * size + std::min(t, extra);
  const int32_t steps = size + (extra > 0 ? 1 : 0);
  static REGION_FAILURE failure;
#pragma omp single
  failure.reset();
  NETWORK_BERNOULLI& w = *c.copies(t + 1);
  DAILY_STATISTICS day;  // the thread's own
  for (int32_t k = 1; k <= steps; ++k) {
    const int32_t p = k <= count ? start + k - 1 : 0;
    const int32_t s = p != 0 ? c.order(p) : 0;
    IPOPT_PROBLEM* problem = nullptr;
    failure.guard([&] {
      if (p == 0) return;
      write_list() << p;
      for (int32_t i = 1; i <= w.plain_chamber_count; ++i) {
        w.chamber(i).has_output_table = false;
        w.chamber(i).level_bound = -1e40;
      }
      if (w.exchange_count >= 1) c.special_chamber_flag = 1;
      set_sample_end_time(w);
      if (demands_touch_only_own_copy(c)) {
        configure_sample_demands(c, t, s);
      } else {
#pragma omp critical(big_network_demands)
        configure_sample_demands(c, t, s);
      }
      if (w.exchange_count >= 1) c.special_chamber_flag = 1;
      w.network_label = "Brindel";
      set_start_values(c, w, s);
      problem = problem_of_copy(w, t + 1);
      if (problem != nullptr) {
        if (c.day_evaluation) {
          problem->print_level = 0;
          problem->warm_start_init_point = true;
          // The one-step flag: the day is solved hour by hour by the time-stepped solve.
          problem->solve_mode = 1;
        } else {
          problem->print_timing_statistics = "no";
        }
      }
      // One evaluation period makes the optimiser's program one hour long, which the
      // time-stepped solve moves through the day; the Newton run would evaluate only the first
      // hour of the day and leave the others at their start values.
      if (c.day_evaluation && c.newton_raphson != 1) w.step_count = 1;
      w.current_step_index = 0;
      w.current_time = 0.0;
      set_sample_end_time(w);
      c.carry_over_cells = {-1, 0};
      if (problem != nullptr) {
        problem->linear_solver = c.linear_solver;
        problem->print_report = false;
        problem->print_level = 0;
      }
    });
#pragma omp barrier
    failure.guard([&] {
      if (p == 0) return;
      const auto solve = [&] {
        if (c.newton_raphson == 1) {
          run_network_simulation(w);
        } else if (problem != nullptr) {
          // The wrapper's solves hold the process-wide solver lock themselves. The problem may
          // be linked to another thread's copy: its point goes to the copy it evaluates.
          auto* linked = dynamic_cast<NETWORK_BERNOULLI*>(problem->model);
          if (c.day_evaluation) {
            // Days: the one-hour program solved for each hour in turn, from the start of the
            // day (clock at 0) to its end; a single solve would give the first hour only.
            problem->solve_optimisation_problem_stepwise();
          } else {
            // The program's steps take their rows from the end of its first step, as the
            // Newton run's first step ends one time step after the start (a clock at 0 would
            // put the first two steps in row 1 and leave the last row at its start values).
            if (linked != nullptr) linked->current_time = linked->time_step;
            problem->solve_optimisation_problem();
          }
          if (linked != nullptr) load_optimisation_point(*linked);
        }
      };
      if (c.multiple_threads == 0) {
#pragma omp critical(big_network_solve)
        solve();
      } else {
        solve();
      }
    });
#pragma omp barrier
    failure.guard([&] {
      if (p == 0) return;
#pragma omp critical(big_network_carry_over)
      {
        if (problem != nullptr) problem->print_level = 5;
        if (c.day_evaluation) {
          const bool carry = c.carry_over_cells[0] != 0;
          carry_over_chamber_states(w, carry, carry);
        }
        // The exchange rows that repeat another row take its value.
        fill_repeated_exchange_rows(w);
      }
    });
#pragma omp barrier
    failure.guard([&] {
      if (p == 0) return;
#pragma omp critical(big_network_release)
      {
        std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
        if (problem != nullptr) problem->free_optimisation_problem();
        problem_list().clear_list_of_problems();
      }
    });
#pragma omp barrier
    failure.guard([&] {
      if (p == 0) return;
#pragma omp critical(big_network_creation)
      {
        std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
        w.create_model_optimisation_problem();
      }
#pragma omp critical(big_network_counters)
      {
        w.current_step_index = 0;
        w.current_time = 0.0;
        if (s <= c.sample_status.size()) c.sample_status(s) = c.day_count;
      }
      // The statistics are computed from the copy alone; the section holds their store into
      // the shared tables and files.
      compute_daily_statistics(w, c.store_flags, day);
#pragma omp critical(big_network_statistics)
      {
        SIMULATION_BOOKKEEPING none;
        Array2<double> empty;
        store_daily_statistics(w, c.store_flags, day, c.bookkeeping ? *c.bookkeeping : none, s,
                               c.mean_table ? *c.mean_table : empty,
                               c.deviation_table ? *c.deviation_table : empty,
                               c.direct_save_on_memory, c.text_or_binary);
      }
    });
#pragma omp barrier
  }
#pragma omp barrier
  // Raised outside every construct, where the region catches it.
  if (t == 0) failure.raise();
}

void run_big_network_sample_loop(BIG_NETWORK_SAMPLE_LOOP& c) {
  const int32_t threads = c.thread_count;
  if (threads < 1 || c.copies.size() < threads) {
    stop("The sample loop needs one network copy for each of its " + integer_to_text(threads) +
         " threads");
  }
  const int32_t last = c.set_sizes.size() >= 1 ? c.set_sizes(1) : 0;
  if (c.first_sample > last) return;
  if (c.order.size() < last) {
    c.order.allocate(last);
    for (int32_t p = 1; p <= last; ++p) c.order(p) = p;
  }
  std::exception_ptr failure;
#pragma omp parallel default(none) shared(c, failure) num_threads(threads)
  {
    if (omp_get_num_threads() != c.thread_count) {
#pragma omp single
      failure = std::make_exception_ptr(ProcessStop("The sample loop got fewer threads"));
    } else {
      try {
        test_mc_big_synthetic_network_parallel_body(c);
      } catch (...) {
#pragma omp critical(big_network_region_failure)
        if (!failure) failure = std::current_exception();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace nolt
