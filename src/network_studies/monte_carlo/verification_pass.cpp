// The verification pass of the Monte Carlo samples: each sample put back on copy 1, solved,
// then solved as an estimation whose unknowns are the marked tables' values; the demands and
// reservoir volumes it finds are compared with those of the sample.

#include <cmath>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monte_carlo/monte_carlo.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

constexpr std::string_view routine = "verify_monte_carlo_samples";
constexpr double threshold = 1e-6;

// Row 1, column 1 of every stored result of each list: the value the pass restores.
Array2<double> first_values(Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& lists, int32_t count,
                            int32_t samples) {
  Array2<double> v(std::max(count, 0), samples);
  v.fill(0.0);
  for (int32_t j = 1; j <= count; ++j) {
    Array1<DOUBLE_ARRAY> results;
    Array1<int32_t> statuses;
    lists(j).get_all_extracted_results(results, samples, statuses);
    for (int32_t s = 1; s <= samples; ++s) {
      const Array2<double>& a = results(s).values;
      if (statuses(s) != 0 || a.size(1) < 1 || a.size(2) < 1) {
        stop(std::string(routine) + ": result list " + lists(j).swap_filename + " holds no values for sample " +
             integer_to_text(s));
      }
      v(j, s) = a(1, 1);
    }
  }
  return v;
}

void restore_sample(NETWORK_BERNOULLI& w, int32_t s, const VERIFICATION_INPUTS& in,
                    const Array2<double>& pipes, const Array2<double>& nodes) {
  const int32_t steps = w.used_step_count;
  for (int32_t j = 1; j <= w.pipe_count; ++j) w.pipes(j).discharge.fill(pipes(j, s));
  for (int32_t i = 1; i <= w.chamber_count; ++i) w.chamber(i).head.fill(nodes(i, s));
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    CHAMBER& c = w.chamber(r);
    const double v = (*in.reservoir_start_volumes)(r, s);
    c.volume.fill(v);
    for (int32_t h = 1; h <= std::min<int32_t>(steps, static_cast<int32_t>(c.volume.size())); ++h) {
      c.compute_chamber_level(h);
    }
    c.has_output_table = false;
    c.volume_start.fill(v);
  }
  const int32_t tables = network_table_count(w);
  for (int32_t k = 1; k <= tables; ++k) {
    TABULAR_VALUES* t = network_table(w, k);
    if (t == nullptr || table_columns(*t) < 2) continue;
    if ((*in.table_marks)(k) < 0) {
      for (int32_t h = 1; h <= std::min(24, table_rows(*t)); ++h) {
        t->values(h, 2) = (*in.exchange_values)(k, h, s);
      }
    } else {
      double sum = 0.0;
      for (int32_t h = 1; h <= 24; ++h) sum += (*in.exchange_values)(k, h, s);
      for (int32_t r = 1; r <= table_rows(*t); ++r) t->values(r, 2) = sum / 24.0;
    }
  }
  w.exchange_unknowns.fill(-1);
  if (in.drawn_exchange_values != nullptr) restore_drawn_exchange_values(w, *in.drawn_exchange_values, s);
  // The links that name a table read it again.
  connect_group_tables(w);
}

IPOPT_PROBLEM& fresh_problem(NETWORK_BERNOULLI& w) {
  problem_list().clear_list_of_problems();
  create_copy_problem(w);
  return *w.optimisation_problem;
}

}  // namespace

double add_estimated_table_demand_error(const TABULAR_VALUES& table, int32_t k, int32_t s,
                                        double dt, const VERIFICATION_INPUTS& in, int32_t names,
                                        double& accumulator) {
  double error = 0.0;
  for (int32_t u = 1; u <= names; ++u) {
    if (!network_names_match((*in.weighted_names)(u), table.name)) continue;
    // The day's sum is formed first and then added to the sample's running total, whose value
    // after each matching name enters the error: the order fixes the rounding that the 1e-6
    // threshold sees.
    double day = 0.0;
    for (int32_t h = 1; h <= 24; ++h) {
      const double value =
          h <= table_rows(table) && table_columns(table) >= 2 ? table.values(h, 2) : 0.0;
      const double e = (*in.exchange_values)(k, h, s) - value;
      day += dt * (*in.name_weights)(u) * 1000.0 * (e * e);
    }
    accumulator += day;
    error += accumulator;
  }
  return error;
}

bool verification_marks(double ev, double ed, int32_t first_status, int32_t estimation_status) {
  return ev > threshold || ed > threshold || !solve_succeeded(first_status) ||
         !solve_succeeded(estimation_status);
}

bool verify_monte_carlo_samples(NETWORK_BERNOULLI& w, int32_t samples,
                                const VERIFICATION_INPUTS& in, Array1<int32_t>& marks) {
  if (samples < 1) return false;
  if (in.pipe_result_lists == nullptr || in.node_result_lists == nullptr ||
      in.reservoir_start_volumes == nullptr || in.exchange_values == nullptr ||
      in.table_marks == nullptr || in.weighted_names == nullptr || in.name_weights == nullptr) {
    stop(std::string(routine) + ": an input of the pass is missing");
  }
  const int32_t tables = network_table_count(w);
  if (in.table_marks->size() < tables) {
    stop_for_extent(routine, "the table marks", in.table_marks->size(), tables);
  }
  if (in.exchange_values->size(1) < tables || in.exchange_values->size(2) < 24 ||
      in.exchange_values->size(3) < samples || marks.size() < samples ||
      in.reservoir_start_volumes->size(2) < samples ||
      in.reservoir_start_volumes->size(1) < w.plain_chamber_count) {
    stop(std::string(routine) + ": the stores do not cover " + integer_to_text(samples) + " samples");
  }
  // One stored list per pipe and per chamber entry: the restore reads list j of each.
  if (in.pipe_result_lists->size() < w.pipe_count) {
    stop_for_extent(routine, "the pipe result lists", in.pipe_result_lists->size(), w.pipe_count);
  }
  if (in.node_result_lists->size() < w.chamber_count) {
    stop_for_extent(routine, "the chamber result lists", in.node_result_lists->size(),
                    w.chamber_count);
  }
  const int32_t names = std::min<int32_t>(
      in.weighted_name_count,
      static_cast<int32_t>(std::min(in.weighted_names->size(), in.name_weights->size())));
  const Array2<double> pipes = first_values(*in.pipe_result_lists, w.pipe_count, samples);
  const Array2<double> nodes = first_values(*in.node_result_lists, w.chamber_count, samples);
  Array1<double> demand(samples);
  demand.fill(0.0);
  bool failed = false;
  for (int32_t s = 1; s <= samples; ++s) {
    w.used_step_count = 24;
    w.step_count = 24;
    if (!w.optimisation_problem) create_copy_problem(w);
    IPOPT_PROBLEM& first = *w.optimisation_problem;
    first.print_report = false;
    // The tests print only their progress: the optimiser's own lines stay off.
    first.print_level = 0;
    restore_sample(w, s, in, pipes, nodes);
    first.linear_solver = "ma57";
    solve_copy_problem(w, false);
    const int32_t first_status = first.status;
    release_copy_problem(w);
    IPOPT_PROBLEM& estimation = fresh_problem(w);
    estimation.print_report = false;
    estimation.print_timing_statistics = "yes";
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) w.chamber(r).has_output_table = true;
    for (int32_t k = 1; k <= tables && k <= w.exchange_unknowns.size(); ++k) {
      w.exchange_unknowns(k) = (*in.table_marks)(k) >= 0 ? 0 : (*in.table_marks)(k);
    }
    if (w.exchange_bounds.size(2) >= 2) {
      for (int64_t k = 1; k <= w.exchange_bounds.size(1); ++k) {
        for (int64_t t = 1; t <= w.exchange_bounds.size(3); ++t) w.exchange_bounds(k, 2, t) = 1e40;
      }
    }
    configure_network_solver_options(estimation, in.linear_solver);
    solve_copy_problem(w, false);
    const int32_t estimation_status = estimation.status;
    double ed = 0.0;
    const double dt = w.time_step;
    for (int32_t k = 1; k <= tables && k <= w.exchange_unknowns.size(); ++k) {
      if (w.exchange_unknowns(k) < 0) continue;
      TABULAR_VALUES* t = network_table(w, k);
      w.exchange_unknowns(k) = 0;
      if (t == nullptr) continue;
      t->range_status = 2;
      ed += add_estimated_table_demand_error(*t, k, s, dt, in, names, demand(s));
    }
    double ev = 0.0;
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
      const CHAMBER& c = w.chamber(r);
      if (c.output_table.size() < 1) continue;
      const TABULAR_VALUES& stored = c.output_table(1);
      for (int32_t h = 1; h <= w.used_step_count && h <= c.volume.size(); ++h) {
        if (h + 1 > table_rows(stored) || table_columns(stored) < 2) break;
        const double d = std::fabs(c.volume(h) - stored.values(h + 1, 2));
        ev += d * d;
      }
    }
    release_copy_problem(w);
    problem_list().clear_list_of_problems();
    if (verification_marks(ev, ed, first_status, estimation_status)) {
      marks(s) = 1;
      failed = true;
    }
    create_copy_problem(w);
  }
  return failed;
}

}  // namespace nolt
