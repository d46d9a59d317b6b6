// The evaluation of the M demand configurations of one robustness case on the network copies.

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <mutex>

#include "core/console/console.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/robustness/robustness.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/statistics/standard_resolution.hpp"
#include "network_studies/synthetic_tests/pattern_builders.hpp"
#include "network_studies/synthetic_tests/study_precision.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"

namespace nolt {
namespace {

// The statuses of a full solve that keep the case alive: solved, solved to an acceptable
// level, search direction too small, restoration failed.
bool accepted_status(int32_t status) {
  return status == 0 || status == 1 || status == 3 || status == -2;
}

double whole_seconds(std::chrono::steady_clock::time_point a,
                     std::chrono::steady_clock::time_point b) {
  return std::floor(std::chrono::duration<double>(b - a).count());
}

IPOPT_PROBLEM& copy_problem(NETWORK_BERNOULLI& copy) {
  if (!copy.optimisation_problem) create_copy_problem(copy);
  return *copy.optimisation_problem;
}

void solve_locked(IPOPT_PROBLEM& problem, bool warm) {
  // The optimiser's callbacks find the problem through the shared list.
  std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
  if (warm) {
    solve_optimisation_problem_warm_start(problem);
  } else {
    problem.solve_optimisation_problem();
  }
}

void replace_problem(NETWORK_BERNOULLI& copy) {
  release_copy_problem(copy);
  create_copy_problem(copy);
  // A new problem covers the whole horizon: only the first stage is a program of one step.
  copy.single_step = 0;
}

// Steps 2 to 7: the configuration's start state and demands.
void prepare_configuration(ROBUSTNESS_CASE_CONTEXT& c, NETWORK_BERNOULLI& copy, int32_t cursor) {
  const int32_t steps = copy.used_step_count;
  for (int32_t n = 1; n <= copy.plain_chamber_count; ++n) {
    CHAMBER& ch = copy.chamber(n);
    ch.is_computed = false;
    ch.level_bound = -1e40;
    if (ch.volume_start.size() >= 1 && n <= c.chamber_starts.size()) {
      ch.volume_start(1) = c.chamber_starts(n);
    }
  }
  copy.end_time = steps * copy.time_step - 1.0;
  int32_t own = cursor;
  draw_random_demand_sample(copy, 1, c.configurations, own, *c.sample, false);
  if (copy.exchange_unknowns.size() < copy.exchange_count) {
    copy.exchange_unknowns.allocate(copy.exchange_count);
  }
  copy.exchange_unknowns.fill(-1);
  copy.network_label = "Brindel";
  const STUDY_START_TABLES& t = *c.tables;
  for (int32_t p = 1; p <= copy.pipe_count && p <= t.pipe_starts.size(); ++p) {
    copy.pipes(p).discharge.fill(t.pipe_starts(p));
  }
  for (int32_t n = 1; n <= copy.chamber_count && n <= t.node_starts.size(); ++n) {
    copy.chamber(n).head.fill(t.node_starts(n));
  }
  for (int32_t n = 1; n <= copy.plain_chamber_count && n <= c.chamber_starts.size(); ++n) {
    CHAMBER& ch = copy.chamber(n);
    ch.volume_start.fill(c.chamber_starts(n));
    ch.volume.fill(c.chamber_starts(n));
    for (int32_t i = 1; i <= steps && i <= ch.volume.size(); ++i) ch.compute_chamber_level(i);
  }
}

// Step 15: the volume history of every node into the value column of its first series.
void copy_volumes_into_first_series(NETWORK_BERNOULLI& copy) {
  for (int32_t n = 1; n <= copy.chamber_count; ++n) {
    CHAMBER& ch = copy.chamber(n);
    if (ch.measured_series.size() < 1) continue;
    Array2<double>& v = ch.measured_series(1).values;
    if (v.size(2) < 2) continue;
    for (int32_t r = 1; r <= copy.used_step_count && r <= v.size(1) && r <= ch.volume.size(); ++r) {
      v(r, 2) = ch.volume(r);
    }
  }
}

void evaluate_configuration(ROBUSTNESS_CASE_CONTEXT& c, NETWORK_BERNOULLI& copy,
                            NETWORK_STATE_TABLES& state, DYNAMIC_LIST_OF_GROUP& options,
                            int32_t cursor, int32_t k) {
  const int32_t steps = copy.used_step_count;
  const std::vector<int32_t> groups =
      group_exchange_elements(copy, c.group_names, c.group_count);
  prepare_configuration(c, copy, cursor);
  IPOPT_PROBLEM* problem = &copy_problem(copy);
  problem->print_level = 0;
  copy.single_step = 1;
  copy.step_count = 1;
  copy.end_time = steps * copy.time_step - 1.0;
  copy.current_step_index = 0;
  copy.start_time = 0.0;
  copy.current_time = 0.0;
  verify_study_precision(options, copy, c.tables->names, c.tables->values, false, nullptr,
                         false);
  configure_network_solver_options(*problem, "ma57");
  problem->linear_solver = c.simulation_solver;
  const auto t0 = std::chrono::steady_clock::now();
  solve_locked(*problem, true);
  const auto t1 = std::chrono::steady_clock::now();
  c.first_times[static_cast<size_t>(omp_get_thread_num())] = whole_seconds(t0, t1);
  carry_over_chamber_states(copy, true, true);
  replace_problem(copy);
  copy_volumes_into_first_series(copy);
  if (c.perturbation == 1) {
    for (size_t k = 0; k < groups.size(); ++k) {
      TABULAR_VALUES* t = copy.exchange_series(groups[k]);
      const double mean =
          static_cast<int64_t>(k) + 1 <= c.mean_exchanges.size() ? c.mean_exchanges(k + 1) : 0.0;
      for (int32_t r = 1; r <= steps && r <= t->values.size(1) && t->values.size(2) >= 2; ++r) {
        t->values(r, 2) = mean * c.exchange_factor;
      }
    }
    verify_study_precision(options, copy, c.tables->names, c.tables->values, false, nullptr,
                           false);
    problem = &copy_problem(copy);
    configure_network_solver_options(*problem, "ma57");
    problem->linear_solver = c.simulation_solver;
    solve_locked(*problem, true);
    carry_over_chamber_states(copy, true, true);
    replace_problem(copy);
  }
  save_or_restore_network_state(copy, state.nodes, state.pipes, state.exchanges, 1);
  problem = &copy_problem(copy);
  configure_network_solver_options(*problem, "ma57");
  problem->print_level = 5;
  for (const int32_t e : groups) copy.exchange_unknowns(e) = 0;
  for (int32_t n = 1; n <= copy.plain_chamber_count; ++n) copy.chamber(n).is_computed = true;
  copy.step_count = steps;
  // The horizon is placed with its first step under way (the start time plus one time step),
  // so that step r reads and writes row r: at the start time itself steps 1 and 2 would share
  // row 1, each row holding the state of the step after it.
  copy.current_time = copy.start_time + copy.time_step;
  // The case's end time stays one second short of its last hour, but as the bound of the rows
  // it would truncate to the hour before and give the last step the row of the step before
  // it: the rows are bounded by the end of the last hour, which the series reach.
  copy.maximum_time = steps * copy.time_step;
  problem->linear_solver = c.optimisation_solver;
  const auto t2 = std::chrono::steady_clock::now();
  {
    // The full solve's own report stays off the console.
    solve_locked(*problem, false);
  }
  const auto t3 = std::chrono::steady_clock::now();
  c.second_times[static_cast<size_t>(omp_get_thread_num())] = whole_seconds(t2, t3);
  ROBUSTNESS_CASE_LEDGER& ledger = *c.ledger;
  const bool accepted = accepted_status(problem->status);
  // The configuration's own maxima, raised from nothing; the case's are gathered after the
  // loop in configuration order.
  double objective = -std::numeric_limits<double>::infinity(), deviation = objective;
  if (accepted) {
    std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
    update_maximum_deviation(*problem, objective, copy, *c.reference, deviation);
  }
  ledger.finish(k, accepted, objective, deviation);
  if (!accepted) c.failure.store(1);
  release_copy_problem(copy);
  // The copy's next problem is created before the analysis, whose solves need a live one (the
  // released problem has lost its arrays); each of its entries leaves a fresh problem again.
  create_copy_problem(copy);
  if (accepted && c.sensor_code > 0 && ledger.may_analyse(k)) {
    Array1<double> objectives(c.objective_sums->size()), deviations(c.deviation_sums->size());
    objectives.fill(0.0);
    deviations.fill(0.0);
    analyse_sensor_perturbations(copy, state.nodes, state.pipes, state.exchanges, *c.reference,
                                 *c.sensors, c.simulation_solver, objectives, deviations);
    ledger.analysed(k, std::move(objectives), std::move(deviations));
  }
  if (ledger.continues_after(k)) {
    STUDY_START_TABLES& t = *c.tables;
    build_client_type_patterns(copy, t.pattern_table, t.main_consumption_table, t.group_names,
                               t.former_exchange_names, t.values, c.exchange_columns);
  }
}

}  // namespace

ROBUSTNESS_CASE_LEDGER::ROBUSTNESS_CASE_LEDGER(int32_t configurations, double deviation)
    : outcomes_(static_cast<size_t>(std::max(configurations, 0))),
      first_failed_(std::max(configurations, 0) + 1),
      start_deviation_(deviation),
      prefix_deviation_(deviation) {}

bool ROBUSTNESS_CASE_LEDGER::takes(int32_t k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_failed_ >= k;
}

void ROBUSTNESS_CASE_LEDGER::finish(int32_t k, bool accepted, double objective,
                                    double deviation) {
  std::lock_guard<std::mutex> lock(mutex_);
  OUTCOME& o = outcomes_[static_cast<size_t>(k - 1)];
  o.finished = true;
  o.accepted = accepted;
  o.objective = objective;
  o.deviation = deviation;
  if (!accepted) first_failed_ = std::min(first_failed_, k);
  while (finished_prefix_ < static_cast<int32_t>(outcomes_.size()) &&
         outcomes_[static_cast<size_t>(finished_prefix_)].finished) {
    const double d = outcomes_[static_cast<size_t>(finished_prefix_)].deviation;
    if (d > prefix_deviation_) prefix_deviation_ = d;
    ++finished_prefix_;
  }
}

bool ROBUSTNESS_CASE_LEDGER::knows_deviation_over_threshold(int32_t k, bool& known) const {
  if (finished_prefix_ == k) {
    known = true;
    return prefix_deviation_ > 0.001;
  }
  double running = start_deviation_;
  bool unfinished = false;
  for (int32_t j = 1; j <= k; ++j) {
    const OUTCOME& o = outcomes_[static_cast<size_t>(j - 1)];
    if (!o.finished) {
      unfinished = true;
    } else if (o.deviation > running) {
      running = o.deviation;
    }
  }
  const bool over = running > 0.001;
  known = over || !unfinished;
  return over;
}

bool ROBUSTNESS_CASE_LEDGER::may_analyse(int32_t k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first_failed_ <= k) return false;
  bool known = false;
  const bool over = knows_deviation_over_threshold(k, known);
  return over || !known;
}

bool ROBUSTNESS_CASE_LEDGER::continues_after(int32_t k) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcomes_[static_cast<size_t>(k - 1)].accepted && first_failed_ > k;
}

void ROBUSTNESS_CASE_LEDGER::analysed(int32_t k, Array1<double> objective_sums,
                                      Array1<double> deviation_sums) {
  std::lock_guard<std::mutex> lock(mutex_);
  OUTCOME& o = outcomes_[static_cast<size_t>(k - 1)];
  o.analysed = true;
  o.objective_sums = std::move(objective_sums);
  o.deviation_sums = std::move(deviation_sums);
}

bool ROBUSTNESS_CASE_LEDGER::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_failed_ <= static_cast<int32_t>(outcomes_.size());
}

void ROBUSTNESS_CASE_LEDGER::gather(double& maximum_objective, double& maximum_deviation,
                                    Array1<double>& objective_sums,
                                    Array1<double>& deviation_sums) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const OUTCOME& o : outcomes_) {
    // A serial pass ends at the first configuration that fails.
    if (!o.finished || !o.accepted) break;
    if (o.objective > maximum_objective) maximum_objective = o.objective;
    if (o.deviation > maximum_deviation) maximum_deviation = o.deviation;
    // The serial pass analyses once the case's deviation maximum is over the threshold; an
    // analysis run while that was not yet known is dropped when it is not.
    if (!o.analysed || !(maximum_deviation > 0.001)) continue;
    for (int32_t i = 1; i <= objective_sums.size() && i <= o.objective_sums.size(); ++i) {
      objective_sums(i) += o.objective_sums(i);
    }
    for (int32_t i = 1; i <= deviation_sums.size() && i <= o.deviation_sums.size(); ++i) {
      deviation_sums(i) += o.deviation_sums(i);
    }
  }
}

void test_robustness_network_parallel_body(ROBUSTNESS_CASE_CONTEXT& c) {
  const auto threads = static_cast<int32_t>(c.copies.size());
  const int32_t m = c.configurations;
  // Configuration k reads its values where the serial run reads them; the shared cursor ends
  // where that run leaves it.
  Array1<int32_t> cursors(std::max(m, 0));
  {
    const int32_t f = c.copies.empty() ? 0 : count_free_exchange_positions(*c.copies.front());
    const int32_t n = c.sample->n_values;
    int32_t cursor = *c.cursor;
    for (int32_t k = 1; k <= m; ++k) {
      if (f < 1 || n < f) {
        cursors(k) = cursor;
        continue;
      }
      const int32_t next = advance_demand_sample_cursor(cursor, f, n);
      cursors(k) = cursor;
      cursor = next;
    }
    *c.cursor = cursor;
  }
  c.first_times.assign(static_cast<size_t>(std::max(threads, 1)), 0.0);
  c.second_times.assign(static_cast<size_t>(std::max(threads, 1)), 0.0);
  double& maximum_objective = (*c.maximum_objective)(c.step_case, c.length_case);
  double& maximum_deviation = (*c.maximum_deviation)(c.step_case, c.length_case);
  ROBUSTNESS_CASE_LEDGER ledger(m, maximum_deviation);
  c.ledger = &ledger;
  std::exception_ptr error;
  std::atomic<bool> stopped{false};
#pragma omp parallel for default(none) shared(c, m, cursors, error, ledger, stopped) \
    num_threads(threads) schedule(static)
  for (int32_t k = 1; k <= m; ++k) {
    const auto t = static_cast<size_t>(omp_get_thread_num());
    if (!stopped.load() && ledger.takes(k)) {
      try {
        evaluate_configuration(c, *c.copies[t], (*c.state_tables)[t], *(*c.options)[t],
                               cursors(k), k);
      } catch (...) {
        // A stop inside the loop is raised after it; the others skip their configurations.
#pragma omp critical(robustness_error)
        if (!error) error = std::current_exception();
        c.failure.store(1);
        stopped.store(true);
      }
    }
    char line[80];
    std::snprintf(line, sizeof line, "%s%s\n", list_directed_double(c.first_times[t]).c_str(),
                  list_directed_double(c.second_times[t]).c_str());
#pragma omp critical(robustness_time_file)
    *c.time_lines += line;
  }
  c.ledger = nullptr;
  if (error) std::rethrow_exception(error);
  ledger.gather(maximum_objective, maximum_deviation, *c.objective_sums, *c.deviation_sums);
}

}  // namespace nolt
