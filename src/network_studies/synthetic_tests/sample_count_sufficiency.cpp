#include "network_studies/synthetic_tests/sample_count_sufficiency.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/synthetic_tests/combination_study.hpp"
#include "network_studies/synthetic_tests/network_variant_names.hpp"
#include "network_studies/synthetic_tests/simulation_sets.hpp"
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";

std::string free_line(std::initializer_list<double> values) {
  std::string s;
  for (double v : values) s += list_directed_double(v);
  return s + "\n";
}

void write_or_stop(const std::string& file, const std::string& text) {
  if (!write_whole_file(file, text)) stop("Error opening file: " + file);
}

std::string debug_file(const std::string& name) {
  return concatenate_texts(combination_study_folders().debug_output, name);
}

// The running moments of one chamber-hour pair along permutation p, every prefix summed afresh.
void follow_pair(const Array1<DOUBLE_ARRAY>& buffer, const Array2<int32_t>& permutations,
                 int32_t n, int32_t sets, int32_t hour, Array3<double>& run_mean,
                 Array3<double>& run_var, Array3<double>& run_m4, int32_t e, int32_t& selected) {
  std::vector<double> x(static_cast<size_t>(n) + 1);
  double largest = 0.0;
  selected = 0;
  for (int32_t p = 1; p <= sets; ++p) {
    for (int32_t m = 1; m <= n; ++m) x[m] = buffer(permutations((p - 1) * n + m, 1)).values(hour, 1);
    for (int32_t j = 1; j <= n; ++j) {
      double s = 0.0;
      for (int32_t m = 1; m <= j; ++m) s += x[m] / j;
      run_mean(j, p, e) = s;
    }
    for (int32_t j = 1; j <= n; ++j) {
      double v = 0.0, f = 0.0;
      for (int32_t m = 1; m <= j; ++m) {
        const double d = x[m] - run_mean(j, p, e);
        v += d * d / j;
        f += d * d * d * d / j;
      }
      run_var(j, p, e) = v;
      run_m4(j, p, e) = f;
    }
  }
  // The trajectory of the running variances of each permutation: its mean and its spread.
  for (int32_t p = 1; p <= sets; ++p) {
    double traj_mean = 0.0;
    for (int32_t j = 1; j <= n; ++j) traj_mean += run_var(j, p, e);
    traj_mean /= n;
    double traj_var = 0.0;
    for (int32_t j = 1; j <= n; ++j)
      traj_var += (run_var(j, p, e) - traj_mean) * (run_var(j, p, e) - traj_mean);
    traj_var /= n;
    if (traj_var > largest) largest = traj_var, selected = p;
  }
}

// Variances of the running mean at K of every chamber about the first K samples of sigma.
void deviations_at(const Array2<double>& day_std, const Array2<double>& trajectory,
                   const int32_t* sigma, int32_t k_count, int32_t chambers,
                   std::vector<double>& std_at_k) {
  std_at_k.assign(static_cast<size_t>(chambers) + 1, 0.0);
  for (int32_t ch = 1; ch <= chambers; ++ch) {
    double v = 0.0;
    for (int32_t m = 1; m <= k_count; ++m) {
      const double d = trajectory(ch, k_count) - day_std(ch, sigma[m]);
      v += d * d;
    }
    std_at_k[ch] = std::sqrt(v / k_count);
  }
}

}  // namespace

void run_special_days_analysis(SPECIAL_DAYS_ANALYSIS& a) {
  const Array2<double>& day_std = *a.day_std;
  const auto chambers = static_cast<int32_t>(day_std.size(1));
  const auto n = static_cast<int32_t>(day_std.size(2));
  const auto p_count = static_cast<int32_t>(a.special_samples.size());
  const int32_t sets = a.special_samples(p_count);
  auto kn = static_cast<int32_t>(a.shown_counts.size());
  a.acceptance_sizes = Array1<int32_t>(p_count);
  a.acceptance_sizes.fill(0);
  Array1<int32_t> acceptance_snapshot(p_count);
  acceptance_snapshot.fill(0);
  a.envelope = Array1<double>(kn);
  a.envelope.fill(0.0);
  a.chamber_max_std = Array2<double>(chambers, n);
  a.chamber_max_std.fill(0.0);
  Array1<double> running_mean(chambers);
  running_mean.fill(0.0);
  Array2<double> running_mean_trajectory(chambers, n);
  running_mean_trajectory.fill(0.0);
  std::vector<int32_t> sigma(static_cast<size_t>(n) + 1);
  // Per shown count: skipped, failing, first failing chamber with its deviation and half-width.
  std::vector<int32_t> skipped(static_cast<size_t>(kn) + 1), failing(static_cast<size_t>(kn) + 1);
  std::vector<double> fail_std(static_cast<size_t>(kn) + 1), fail_width(static_cast<size_t>(kn) + 1);
  int32_t special_position = 1, mark = 10;
  const Array1<int32_t>& shown = a.shown_counts;
  Array2<double>& max_std = a.chamber_max_std;
  Array1<double>& envelope = a.envelope;
  const double threshold = a.threshold, z = a.z;
  for (int32_t s = 1; s <= sets; ++s) {
    if (s > mark) {
      write_list() << s;
      write_list() << a.acceptance_sizes(std::min(special_position, p_count));
      mark += 10;
    }
    for (int32_t m = 1; m <= n; ++m) sigma[m] = (*a.set_permutations)((s - 1) * n + m, 1);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t ch = 1; ch <= chambers; ++ch) {
        running_mean(ch) = (running_mean(ch) * (j - 1) + day_std(ch, sigma[j])) / j;
        running_mean_trajectory(ch, j) = running_mean(ch);
      }
    const int32_t limit = special_position <= p_count ? acceptance_snapshot(special_position)
                                                      : std::numeric_limits<int32_t>::max();
    const int32_t* sig = sigma.data();
    // Each shown count writes only its own envelope entry, its own column of the deviations
    // and its own records; the acceptance sizes are updated in order of k after the loop. The
    // cost of k grows with K, so the counts are dealt out one at a time in turn.
#pragma omp parallel for default(none) num_threads(a.thread_count) schedule(static, 1) \
    shared(kn, shown, limit, day_std, running_mean_trajectory, sig, chambers, envelope, max_std, \
               skipped, failing, fail_std, fail_width, threshold, z)
    for (int32_t k = 1; k <= kn; ++k) {
      const int32_t kk = shown(k);
      skipped[k] = kk <= limit ? 1 : 0;
      failing[k] = 0;
      if (skipped[k]) continue;
      std::vector<double> std_at_k;
      deviations_at(day_std, running_mean_trajectory, sig, kk, chambers, std_at_k);
      const auto root = static_cast<double>(std::sqrt(static_cast<float>(kk)));
      for (int32_t ch = 1; ch <= chambers; ++ch) {
        envelope(k) = std::max(envelope(k), std_at_k[ch]);
        max_std(ch, kk) = std::max(max_std(ch, kk), std_at_k[ch]);
        const double half_width = z * std_at_k[ch] / root;
        // A half-width that is no number is no estimate within the threshold.
        if (!(half_width <= threshold) && failing[k] == 0) {
          failing[k] = ch;
          fail_std[k] = std_at_k[ch];
          fail_width[k] = half_width;
        }
      }
    }
    if (special_position <= p_count) {
      for (int32_t k = 1; k <= kn; ++k) {
        if (skipped[k]) continue;
        for (int32_t i = special_position; i <= p_count; ++i)
          if (a.acceptance_sizes(i) == 0) a.acceptance_sizes(i) = shown(k);
        if (failing[k] != 0 && a.acceptance_sizes(special_position) != 0) {
          write_list() << failing[k] << fail_std[k] << shown(k) << fail_width[k];
          for (int32_t i = special_position; i <= p_count; ++i) a.acceptance_sizes(i) = 0;
        }
      }
    }
    if (special_position <= p_count && s == a.special_samples(special_position)) {
      a.acceptance_text += " " + integer_to_text(s) + " " +
                           integer_to_text(a.acceptance_sizes(special_position)) + "\n";
      ++special_position;
    }
    if (s == a.special_samples(p_count))
      for (int32_t k = 1; k <= kn; ++k) a.envelope_text += free_line({envelope(k)});
    acceptance_snapshot = a.acceptance_sizes;
  }
  if (a.trajectory >= 1 && sets >= 1) {
    Array1<int32_t> counts = a.shown_counts;
    if (a.trajectory == 2) {
      counts = Array1<int32_t>(n);
      for (int32_t k = 1; k <= n; ++k) counts(k) = k;
    }
    std::vector<double> std_at_k;
    for (int32_t k = 1; k <= counts.size(); ++k) {
      deviations_at(day_std, running_mean_trajectory, sigma.data(), counts(k), chambers,
                    std_at_k);
      double largest = -std::numeric_limits<double>::max();
      for (int32_t ch = 1; ch <= chambers; ++ch) largest = std::max(largest, std_at_k[ch]);
      a.trajectory_text += free_line({largest});
    }
  }
}

void export_special_chmbr_results(DYNAMIC_LIST_OF_GROUP& params,
                                  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& chamber_list,
                                  Array1<int32_t>& set_sizes, int32_t total_samples,
                                  int32_t& set_count, int32_t chamber_count,
                                  int32_t extraction_code, Array1<DOUBLE_ARRAY>& result_buffer,
                                  int32_t evaluation_basis, int32_t thread_count) {
  const int32_t n = total_samples, nc = chamber_count;
  int32_t trajectory = 0, interval = 1, temporal_sets = 100, sensitivity = 0, p_count = 0;
  double threshold = 0.01, z = 1.96;
  std::string save_directory = list_extraction_names(extraction_code);
  params.get_integer_parameter("Show trajectory of STD temporal variance", general, trajectory);
  params.get_integer_parameter("Interval between shown iteration", general, interval);
  params.get_text_parameter("Save directory files", general, save_directory);
  params.get_double_parameter("Threshold to accept simulation", general, threshold);
  params.get_integer_parameter("Nb samples temporal analysis", general, temporal_sets);
  params.get_integer_parameter("Sensivity analysis samples", general, sensitivity);
  params.get_integer_parameter("Number special samples", general, p_count);
  params.get_double_parameter("Value of z(beta) for Interv Conf", general, z);
  Array1<int32_t> special_samples(std::max(p_count, 0));
  for (int32_t i = 1; i <= p_count; ++i) {
    special_samples(i) = i;
    params.get_integer_parameter("Special sample n" + integer_to_text(i), general,
                                 special_samples(i));
  }
  if (n < 1) stop("The special-chamber export needs at least one stored sample");
  if (nc > chamber_list.size())
    stop("The special-chamber export has " + integer_to_text(chamber_list.size()) +
         " chamber lists for " + integer_to_text(nc) + " chambers");
  const bool hours = evaluation_basis == 1;
  if (!hours && interval < 1)
    stop("Interval between shown iteration must be at least 1, not " + integer_to_text(interval));
  if (!hours && p_count < 1) stop("The special-chamber export by days needs a special sample");
  const int32_t sets = hours ? temporal_sets : special_samples(p_count);
  if (sets < 1) stop("The special-chamber export needs at least one set, not " + integer_to_text(sets));
  // The permutation table holds N sample numbers per set, a count of 32 bits.
  if (static_cast<int64_t>(n) * sets > 2147483647) {
    stop("The special-chamber export draws " + integer_to_text(n) + " samples in each of " +
         integer_to_text(sets) + " sets (\"" +
         (hours ? std::string("Nb samples temporal analysis")
                : "Special sample n" + integer_to_text(p_count)) +
         "\" of group \"General\"): " + std::to_string(static_cast<int64_t>(n) * sets) +
         " sample numbers pass the 32-bit count of the permutation table");
  }
  set_count = sets;
  const std::string prefix = concatenate_texts(save_directory, "/Spec_Sample_") +
                             integer_to_text(extraction_code) + "_" + integer_to_text(n) + "_";
  if (!hours) set_sizes = Array1<int32_t>(sets);
  if (set_sizes.size() < 1) stop("The special-chamber export needs at least one set size");
  set_sizes.fill(n);
  Array2<int32_t> set_permutations;
  int32_t draws = n * sets;
  draw_distinct_index_blocks(set_permutations, 1, hours ? 1 : sets, n, set_sizes, draws);

  Array1<int32_t> statuses(n);
  const auto read = [&](int32_t ch) {
    read_extracted_results(chamber_list(ch), n, result_buffer, statuses);
    for (int32_t i = 1; i <= n; ++i)
      if (result_buffer(i).values.size(1) < (hours ? 24 : 1))
        stop("The stored result " + integer_to_text(i) + " of chamber " + integer_to_text(ch) +
             " holds too few hours");
    // A failed sample reads back as one row of 0: a day of no deviation that is none.
    require_stored_results(result_buffer, statuses, n, "chamber " + integer_to_text(ch));
  };
  if (hours) {
    Array2<double> hour_mean(std::max(nc, 1), 24), hour_std(std::max(nc, 1), 24);
    for (int32_t ch = 1; ch <= nc; ++ch) {
      read(ch);
      for (int32_t h = 1; h <= 24; ++h) {
        double m = 0.0;
        for (int32_t i = 1; i <= n; ++i) m += result_buffer(i).values(h, 1) / n;
        double v = 0.0;
        for (int32_t i = 1; i <= n; ++i)
          v += (result_buffer(i).values(h, 1) - m) * (result_buffer(i).values(h, 1) - m) / n;
        hour_mean(ch, h) = m;
        hour_std(ch, h) = std::sqrt(v);
      }
    }
    if (nc < 1) return;
    // The pairs of largest and smallest spread; without a strict extreme the first pair.
    int32_t pair_c[3] = {0, 1, 1}, pair_h[3] = {0, 1, 1};
    double largest = 0.0, smallest = 100000.0;
    for (int32_t ch = 1; ch <= nc; ++ch)
      for (int32_t h = 1; h <= 24; ++h) {
        if (hour_std(ch, h) > largest) largest = hour_std(ch, h), pair_c[1] = ch, pair_h[1] = h;
        if (hour_std(ch, h) < smallest) smallest = hour_std(ch, h), pair_c[2] = ch, pair_h[2] = h;
      }
    Array3<double> run_mean(n, sets, 2), run_var(n, sets, 2), run_m4(n, sets, 2);
    for (int32_t e = 1; e <= 2; ++e) {
      read(pair_c[e]);
      int32_t selected = 0;
      follow_pair(result_buffer, set_permutations, n, sets, pair_h[e], run_mean, run_var, run_m4, e,
                  selected);
      if (selected < 1) selected = 1;  // no trajectory varies: the first permutation
      // The third value is the hour's third statistic, which nothing fills: 0.
      std::string text = free_line({hour_mean(pair_c[e], pair_h[e]), hour_std(pair_c[e], pair_h[e]), 0.0});
      for (int32_t j = 1; j <= n; ++j)
        text += free_line({run_mean(j, selected, e), run_var(j, selected, e), run_m4(j, selected, e)});
      write_or_stop(debug_file("Spec_Cham_" + integer_to_text(e) + "_" + integer_to_text(n) + "_" +
                               integer_to_text(sets) + "_" + integer_to_text(extraction_code) +
                               ".txt"),
                    text);
    }
    return;
  }
  Array2<double> day_mean(nc, n), day_std(nc, n);
  for (int32_t ch = 1; ch <= nc; ++ch) {
    read(ch);
    for (int32_t i = 1; i <= n; ++i) {
      double variance = 0.0;
      stored_daily_statistics(result_buffer(i), day_mean(ch, i), variance);
      day_std(ch, i) = std::sqrt(variance);
    }
  }
  SPECIAL_DAYS_ANALYSIS a;
  a.day_std = &day_std;
  a.set_permutations = &set_permutations;
  a.shown_counts = Array1<int32_t>(n / interval);
  for (int32_t k = 1; k <= a.shown_counts.size(); ++k) a.shown_counts(k) = k * interval;
  a.special_samples = special_samples;
  a.threshold = threshold;
  a.z = z;
  a.thread_count = std::max(thread_count, 1);
  a.trajectory = trajectory;
  a.chamber_max_std = Array2<double>(nc, n);
  a.chamber_max_std.fill(0.0);
  if (evaluation_basis == 2) run_special_days_analysis(a);
  if (evaluation_basis == 2 && trajectory >= 1)
    write_or_stop(concatenate_texts(save_directory, "/Max_Var_") + integer_to_text(extraction_code) +
                      "_" + integer_to_text(n) + ".txt",
                  a.trajectory_text);
  if (sensitivity == 1) {
    write_or_stop(prefix + "Accept_Threshold.txt", a.acceptance_text);
    write_or_stop(prefix + "Enveloppe.txt", a.envelope_text);
  }
  if (evaluation_basis == 3) {
    // The first table of these files is filled by no basis-3 step: it holds zeros.
    for (int32_t ch = 1; ch <= nc; ++ch) {
      std::string text;
      for (int32_t i = 1; i <= n; ++i) text += free_line({0.0, a.chamber_max_std(ch, i)});
      write_or_stop(debug_file("Spec_Cham_1_" + integer_to_text(n) + "_" + integer_to_text(sets) +
                               "_" + integer_to_text(extraction_code) + "_" +
                               integer_to_text(ch) + ".txt"),
                    text);
    }
  }
}

}  // namespace nolt
