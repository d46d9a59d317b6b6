// The configuration loop of the monthly-groups study: one drawn demand configuration solved per
// pass, its pipe volumes, unit volume and per-pipe result kept.

#include <cmath>
#include <mutex>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "network/input/chamber_states.hpp"
#include "network_studies/common/copy_problems.hpp"
#include "network_studies/monte_carlo/monte_carlo_support.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

// Steps 7 and 8: the histories back to the imported start values.
void reset_start_state(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  w.network_label = "Brindel";
  for (int32_t p = 1; p <= w.pipe_count && p <= s.pipe_starts.size(); ++p) {
    w.pipes(p).discharge.fill(s.pipe_starts(p));
  }
  for (int32_t j = 1; j <= w.chamber_count && j <= s.node_starts.size(); ++j) {
    w.chamber(j).head.fill(s.node_starts(j));
  }
  for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
    CHAMBER& c = w.chamber(r);
    if (c.volume_start.size() >= 1) c.volume.fill(c.volume_start(1));
    const int32_t steps = std::min<int32_t>(w.used_step_count, static_cast<int32_t>(c.volume.size()));
    for (int32_t t = 1; t <= steps; ++t) c.compute_chamber_level(t);
  }
}

// Steps 9 to 13: every listed problem solved, the states carried over, the problems freed.
void solve_configuration(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  IPOPT_PROBLEM& p = *w.optimisation_problem;
  w.step_count = 1;
  p.solve_mode = 1;
  p.print_level = s.steady_state ? 5 : 0;
  w.current_step_index = 0;
  w.current_time = 0.0;
  if (s.steady_state) {
    w.used_step_count = 1;
    w.end_time = w.time_step - 1.0;
  } else {
    w.end_time = w.used_step_count * w.time_step - 1.0;
  }
  // The program's steps read the histories up to the last whole step before the maximum time:
  // the end time one second short of the horizon would drop its last step.
  w.maximum_time = w.used_step_count * w.time_step;
  p.print_report = false;
  p.linear_solver = "ma97";
  {
    // The optimiser's callbacks find their problems through the process-wide list.
    std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
    problem_list().solve_problems_in_list();
  }
  p.print_level = 5;
  carry_over_chamber_states(w, true, true);
  fill_repeated_exchange_rows(w);
  {
    std::lock_guard<std::recursive_mutex> lock(ipopt_call_mutex());
    p.free_optimisation_problem();
    problem_list().clear_list_of_problems();
  }
  w.current_step_index = 0;
  w.current_time = 0.0;
}

// Step 19: the mean and the spread of each chamber's first 24 heads.
void write_representative_results(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  for (int32_t j = 1; j <= w.chamber_count; ++j) {
    const Array1<double>& x = w.chamber(j).head;
    if (x.size() < 24) {
      stop_for_extent("run_monthly_groups_configurations",
                      "the head history of " + std::string(trim_trailing_blanks(w.chamber(j).name)),
                      x.size(), 24);
    }
    double m = 0.0;
    for (int32_t h = 1; h <= 24; ++h) m += x(h);
    m /= 24.0;
    double squares = 0.0;
    for (int32_t h = 1; h <= 24; ++h) squares += (x(h) - m) * (x(h) - m);
    *s.representative_file << list_directed_double(m) << list_directed_double(std::sqrt(squares / 24.0))
                           << '\n';
  }
}

// Step 20: "Pipes_ID.txt" and one file of discharges per pipe in the configuration's folder.
void write_configuration_folder(MONTHLY_GROUPS_STUDY& s, int32_t i) {
  NETWORK_BERNOULLI& w = s.network;
  std::string folder = concatenate_texts(s.keys.result_folders, integer_to_text(i));
  make_folder_tree(folder, true);
  folder = clean_text(folder, true);
  const std::string prefix =
      concatenate_texts(folder, s.result_type == 1 ? "Save_Results_" : "Save_ResultsVar_");
  WholeFileStream names;
  open_study_file(names, concatenate_texts(folder, "Pipes_ID.txt"));
  for (int32_t p = 1; p <= w.pipe_count; ++p) {
    const PIPE& pipe = w.pipes(p);
    names << trim_trailing_blanks(pipe.name) << '\n';
    WholeFileStream values;
    open_study_file(values, concatenate_texts(concatenate_texts(prefix, integer_to_text(p)), ".txt"));
    const int32_t steps = std::min<int32_t>(w.used_step_count, static_cast<int32_t>(pipe.discharge.size()));
    for (int32_t t = 1; t <= steps; ++t) values << list_directed_double(pipe.discharge(t)) << '\n';
    if (s.result_type == 2) values << list_directed_double(s.configuration_results(p, i)) << '\n';
    values.close();
  }
  names.close();
}

}  // namespace

double pipe_configuration_result(const Array3<double>& hourly_volumes, int32_t pipe,
                                 int32_t configuration, int32_t hours, bool spread) {
  double m = 0.0;
  for (int32_t h = 1; h <= hours; ++h) m += hourly_volumes(pipe, h, configuration) / hours;
  if (!spread) return m;
  // The spread of the hourly volumes about their mean: a steady pipe has none. The deviations
  // are those of the volumes H themselves, over O: deviating the shares H / O from the mean of
  // H would mix two scales and give a pipe of constant flow a spread of about sqrt(O) times
  // its mean.
  double squares = 0.0;
  for (int32_t h = 1; h <= hours; ++h) {
    const double d = hourly_volumes(pipe, h, configuration) - m;
    squares += d * d;
  }
  return std::sqrt(squares / hours);
}

void run_monthly_groups_configurations(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  const int32_t k = s.configuration_count;
  const double dt = w.time_step;
  const bool signed_volumes = s.result_type == 2;
  for (int32_t i = 1; i <= k; ++i) {
    for (int32_t r = 1; r <= w.plain_chamber_count; ++r) {
      w.chamber(r).has_output_table = false;
      w.chamber(r).level_bound = -1e40;
    }
    if (i >= 2) create_copy_problem(w);
    w.end_time = w.used_step_count * dt - 1.0;
    draw_monthly_groups_configuration(s);
    connect_group_tables(w);
    fill_repeated_exchange_rows(w);
    reset_start_state(s);
    solve_configuration(s);

    int32_t hours = 1;
    const auto volume = [&](double q) { return (signed_volumes ? q : std::fabs(q)) * dt; };
    if (!s.steady_state) {
      s.configuration_days(i) = s.day_count;
      // The chamber states of the last simulated day become those of the first.
      copy_day_chamber_states(w, s.configuration_days(i), s.day_count);
      for (int32_t p = 1; p <= w.pipe_count; ++p) {
        for (int32_t h = 1; h <= 24; ++h) s.hourly_volumes(p, h, i) = volume(w.pipes(p).discharge(h));
      }
      w.used_step_count = 24;
      hours = 24;
    } else {
      w.used_step_count = 1;
      for (int32_t p = 1; p <= w.pipe_count; ++p) s.hourly_volumes(p, 1, i) = volume(w.pipes(p).discharge(1));
    }
    for (int32_t p = 1; p <= w.pipe_count; ++p) s.configuration_results(p, i) = 0.0;
    // The volume one "Other_1" client draws in a step, summed over the tables of that name.
    const int32_t tables = network_table_count(w);
    for (int32_t m = 1; m <= tables && m <= s.unit_marks.size(); ++m) {
      const TABULAR_VALUES* t = network_table(w, m);
      if (s.unit_marks(m) != 0 || t == nullptr) continue;
      require_table_size("run_monthly_groups_configurations", *t, 1, 2);
      double sum = 0.0;
      for (int32_t h = 1; h <= hours; ++h) sum += std::fabs(t->values(1, 2)) * dt;
      s.unit_volumes(i) += sum / hours;
    }
    for (int32_t p = 1; p <= w.pipe_count; ++p) {
      s.configuration_results(p, i) =
          pipe_configuration_result(s.hourly_volumes, p, i, hours, s.result_type == 2);
    }
    w.used_step_count = hours;
    if (k == 1 && s.keys.representative_results == 1 && s.representative_file) {
      write_representative_results(s);
    }
    if (clean_text(s.keys.result_folders) != "X") write_configuration_folder(s, i);
    if (i + 1 <= k && i + 1 > 100) write_list() << integer_to_text(i + 1);
  }
}

}  // namespace nolt
