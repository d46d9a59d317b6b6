#include "network_studies/synthetic_tests/combination_study.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/free_format_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/synthetic_tests/simulation_sets.hpp"
#include "network_studies/synthetic_tests/sample_count_sufficiency.hpp"
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

namespace nolt {
namespace {

constexpr std::string_view general = "General";
constexpr std::string_view study_folder = "Sensibility_Network";

std::string line_of(std::initializer_list<std::string> texts) {
  std::string s = " ";
  for (const std::string& t : texts) s += t;
  return s + "\n";
}

std::string value_text(double v) { return std::string(trim_blanks(double_to_text(v))); }

// The combination table of method 2: M integers, one a line (each read takes the first value
// of the next line holding one), copied across each row.
void read_combination_table(Array2<int32_t>& table, int32_t rows, int32_t columns,
                            int32_t largest, int32_t sets) {
  const std::string file = concatenate_texts(combination_study_folders().combination_input,
                                             "Combin_" + integer_to_text(largest) + "_" +
                                                 integer_to_text(sets) + ".txt");
  table = Array2<int32_t>(rows, columns);
  FreeFormatFile in(file);
  if (!in.is_open()) stop("Missing file : " + file);
  for (int32_t r = 1; r <= rows; ++r) {
    int32_t v = 0;
    in.read_item(v, "sample " + integer_to_text(r) + " of " + integer_to_text(rows));
    for (int32_t j = 1; j <= columns; ++j) table(r, j) = v;
  }
}

}  // namespace

COMBINATION_STUDY_FOLDERS& combination_study_folders() {
  static COMBINATION_STUDY_FOLDERS folders;
  return folders;
}

double signed_power(double x, double p) {
  // An integer power of a negative base is a number; a fractional one takes the base's sign.
  if (p == std::trunc(p) || x >= 0.0) return std::pow(x, p);
  return -std::pow(-x, p);
}

std::string combination_head_file_name(int32_t code, int32_t size, int32_t total_samples) {
  return std::string(study_folder) + "\\Small_Net_Head_" + integer_to_text(code) + "_" +
         integer_to_text(size) + "_" + integer_to_text(total_samples) + ".txt";
}

std::string combination_set_file_name(bool worst, int32_t element_kind, int32_t code,
                                      double moment_order, int32_t basis, int32_t size,
                                      int32_t total_samples) {
  std::string prefix = element_kind == 1 ? "\\Compare_MC_Config" : "\\Compare_MC_Pipes_Config";
  prefix += worst ? "Worst_" : "Best_";
  return std::string(study_folder) + prefix + integer_to_text(code) + "_" +
         integer_to_text(static_cast<int32_t>(moment_order)) + "_" + integer_to_text(basis) +
         "_" + integer_to_text(size) + "_" + integer_to_text(total_samples) + ".txt";
}

void build_combination_table(int32_t method, const Array1<int32_t>& sizes, int32_t n_total,
                             int32_t sets, Array2<int32_t>& table) {
  const auto size_count = static_cast<int32_t>(sizes.size());
  const int32_t largest = sizes(size_count);
  const int32_t rows = sets * largest;
  if (method == 2) {
    read_combination_table(table, rows, size_count, largest, sets);
    return;
  }
  if (method != 0 && method != 1)
    stop("Combine method construction " + integer_to_text(method) + " is not 0, 1 or 2");
  int32_t draws = rows;
  if (method == 0) {
    draw_distinct_index_blocks(table, 1, size_count, n_total, sizes, draws);
    return;
  }
  draw_distinct_index_blocks(table, size_count, size_count, n_total, sizes, draws);
  for (int32_t r = 1; r <= rows; ++r)
    for (int32_t j = 1; j < size_count; ++j) table(r, j) = table(r, size_count);
}

void compare_mc_simulation_sets(DYNAMIC_LIST_OF_GROUP& params,
                                Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT>& element_lists,
                                DYNAMIC_LIST_OF_EXTRACTED_RESULT& shared_list,
                                int32_t element_count, const Array1<std::string>& element_names,
                                int32_t element_kind, const Array1<int32_t>& set_sizes,
                                int32_t total_samples, int32_t storage_mode, double moment_order,
                                int32_t extraction_code, bool special_export,
                                int32_t thread_count) {
  int32_t set_count = 1, method = 0, evaluation_basis = 1;
  params.get_integer_parameter("Number of sets for simulations", general, set_count);
  params.get_integer_parameter("Combine method construction", general, method);
  params.get_integer_parameter("Eval. according to hours or days", general, evaluation_basis);
  const int32_t q = element_count, n_total = total_samples;
  const auto size_count = static_cast<int32_t>(set_sizes.size());
  if (method < 0 || method > 2)
    stop("Combine method construction " + integer_to_text(method) + " is not 0, 1 or 2");
  if (size_count < 1) stop("The combination study needs at least one set size");
  if (n_total < 1) stop("The combination study needs at least one stored sample");
  if (set_count < 1) stop("Number of sets for simulations must be at least 1");
  if (!special_export && !std::filesystem::is_directory(study_folder))
    stop("The folder " + std::string(study_folder) + " does not exist");
  Array1<int32_t> sizes(size_count);
  for (int32_t j = 1; j <= size_count; ++j) sizes(j) = set_sizes(set_sizes.lbound() + j - 1);
  // The table holds S sets of the last size in 32-bit row numbers.
  const int64_t rows = static_cast<int64_t>(set_count) * sizes(size_count);
  if (rows > std::numeric_limits<int32_t>::max())
    stop("The combination table of " + integer_to_text(set_count) +
         " sets of the last set size " + integer_to_text(sizes(size_count)) + " needs " +
         std::to_string(rows) + " rows, more than 2147483647");
  Array2<int32_t> table;
  if (method == 2 || !special_export)
    build_combination_table(method, sizes, n_total, set_count, table);
  Array1<DOUBLE_ARRAY> result_buffer(n_total);
  if (special_export) {
    // The export overwrites the set sizes (S entries of N) and the set count it is given: it
    // gets copies, so that the caller's sizes stay those of the pipe combination that follows.
    Array1<int32_t> export_sizes = sizes;
    export_special_chmbr_results(params, element_lists, export_sizes, total_samples, set_count,
                                 q, extraction_code, result_buffer, evaluation_basis,
                                 thread_count);
    return;
  }
  // The table holds S sets of the last size: a larger or empty set would read past it.
  for (int32_t j = 1; j <= size_count; ++j)
    if (sizes(j) < 1 || sizes(j) > sizes(size_count))
      stop("The set size " + integer_to_text(sizes(j)) + " (entry " + integer_to_text(j) +
           ") is outside 1 to the last set size " + integer_to_text(sizes(size_count)));
  if (q > element_names.size() || (storage_mode != 1 && q > element_lists.size()))
    stop("The combination study of " + integer_to_text(q) + " elements is given " +
         integer_to_text(static_cast<int32_t>(element_names.size())) + " names and " +
         integer_to_text(static_cast<int32_t>(element_lists.size())) + " result lists");
  for (int32_t j = 1; j <= size_count; ++j)
    for (int32_t r = 1; r <= set_count * sizes(j); ++r)
      if (table(r, j) < 1 || table(r, j) > n_total)
        stop("The combination table gives the sample " + integer_to_text(table(r, j)) +
             ", outside 1 to " + integer_to_text(n_total));

  const bool hours = evaluation_basis == 1;
  const int32_t width = hours ? 24 : 1;  // error values per element
  const double p = moment_order;
  Array1<int32_t> statuses(n_total);
  const auto read_element = [&](int32_t e) {
    if (storage_mode == 1) {
      read_extracted_results(shared_list, n_total, result_buffer, statuses, e);
    } else {
      read_extracted_results(element_lists(e), n_total, result_buffer, statuses, std::nullopt,
                             true);
    }
    for (int32_t i = 1; i <= n_total; ++i)
      if (result_buffer(i).values.size(1) < 24)
        stop("The stored result " + integer_to_text(i) + " of " +
             std::string(trim_trailing_blanks(element_names(e))) + " holds fewer than 24 hours");
  };
  const auto x = [&](int32_t i, int32_t t) { return result_buffer(i).values(t, 1); };
  // A root of a sum of signed powers: below zero (odd or fractional p) it is taken as 0, for
  // the reference deviations as for those of a set, since the root of a negative sum would be
  // no number and spoil every error of the element.
  const auto root = [](double v) { return std::sqrt(std::max(v, 0.0)); };
  const auto daily = [&](int32_t i, double& a, double& b) {
    a = 0.0;
    for (int32_t h = 1; h <= 24; ++h) a += x(i, h) / 24.0;
    double s = 0.0;
    for (int32_t h = 1; h <= 24; ++h) s += signed_power(x(i, h) - a, p) / 24.0;
    b = root(s);
  };

  // Reference statistics of the element being read.
  Array2<double> ref_m(std::max(q, 1), 24), ref_d(std::max(q, 1), 24);
  Array1<double> ref_b(std::max(q, 1)), ref_q(std::max(q, 1)), first_b(std::max(q, 1));
  const auto reference = [&](int32_t e) {
    if (hours) {
      for (int32_t t = 1; t <= 24; ++t) {
        double m = 0.0;
        for (int32_t i = 1; i <= n_total; ++i) m += x(i, t) / n_total;
        double s = 0.0;
        for (int32_t i = 1; i <= n_total; ++i) s += signed_power(x(i, t) - m, p) / n_total;
        ref_m(e, t) = m;
        ref_d(e, t) = root(s);
      }
    } else {
      std::vector<double> b(static_cast<size_t>(n_total) + 1);
      double bb = 0.0;
      for (int32_t i = 1; i <= n_total; ++i) {
        double a = 0.0;
        daily(i, a, b[i]);
        bb += b[i] / n_total;
      }
      double qq = 0.0;
      for (int32_t i = 1; i <= n_total; ++i) qq += signed_power(b[i] - bb, p) / n_total;
      ref_b(e) = bb;
      ref_q(e) = qq;
      first_b(e) = b[1];
    }
  };
  // The relative errors of set k of size j against the reference of element e.
  double em[24], ed[24];
  const auto set_errors = [&](int32_t e, int32_t j, int32_t k) {
    const int32_t n = sizes(j);
    const int32_t first = (k - 1) * n;
    if (hours) {
      for (int32_t t = 1; t <= 24; ++t) {
        double sm = 0.0;
        for (int32_t r = 1; r <= n; ++r) sm += x(table(first + r, j), t) / n;
        double sd = 0.0;
        for (int32_t r = 1; r <= n; ++r) sd += signed_power(x(table(first + r, j), t) - sm, p) / n;
        sd = root(sd);
        em[t - 1] = std::fabs(ref_m(e, t) - sm) / (ref_m(e, t) + 1e-8);
        ed[t - 1] = std::fabs(ref_d(e, t) - sd) / (ref_d(e, t) + 1e-8);
      }
    } else {
      std::vector<double> b(static_cast<size_t>(n) + 1);
      double hb = 0.0;
      for (int32_t r = 1; r <= n; ++r) {
        double a = 0.0;
        daily(table(first + r, j), a, b[r]);
        hb += b[r] / n;
      }
      double hq = 0.0;
      for (int32_t r = 1; r <= n; ++r) hq += signed_power(b[r] - hb, p) / n;
      hq = std::max(hq, 0.0);
      em[0] = std::fabs(ref_b(e) - hb) / (ref_b(e) + 1e-8);
      ed[0] = std::fabs(ref_q(e) - hq) / (ref_q(e) + 1e-8);
    }
  };

  // First pass: the set errors.
  Array2<double> errors(set_count, size_count);
  errors.fill(0.0);
  for (int32_t e = 1; e <= q; ++e) {
    read_element(e);
    reference(e);
    for (int32_t j = 1; j <= size_count; ++j)
      for (int32_t k = 1; k <= set_count; ++k) {
        set_errors(e, j, k);
        double sm = 0.0, sd = 0.0;
        for (int32_t t = 0; t < width; ++t) sm += em[t], sd += ed[t];
        errors(k, j) += hours ? sm / 24.0 / q + sd / 24.0 / q : sm / q + sd / q;
      }
  }
  // Selection: strict comparisons, so the lowest set number wins among equal errors.
  Array1<int32_t> worst_set(size_count), best_set(size_count);
  worst_set.fill(0);
  best_set.fill(0);
  for (int32_t j = 1; j <= size_count; ++j) {
    double worst = 0.0, best = 1e9;
    for (int32_t k = 1; k <= set_count; ++k) {
      if (errors(k, j) > worst) worst = errors(k, j), worst_set(j) = k;
      if (errors(k, j) < best) best = errors(k, j), best_set(j) = k;
    }
  }
  // Second pass: the errors of the worst (slot 1) and best (slot 2) sets; a size without such
  // a set keeps 0.
  Array3<double> em_kept(std::max(q, 1), width, 2 * size_count), ed_kept(std::max(q, 1), width, 2 * size_count);
  em_kept.fill(0.0);
  ed_kept.fill(0.0);
  for (int32_t e = 1; e <= q; ++e) {
    read_element(e);
    for (int32_t j = 1; j <= size_count; ++j)
      for (int32_t slot = 1; slot <= 2; ++slot) {
        const int32_t k = slot == 1 ? worst_set(j) : best_set(j);
        if (k < 1) continue;
        set_errors(e, j, k);
        for (int32_t t = 1; t <= width; ++t) {
          em_kept(e, t, 2 * (j - 1) + slot) = em[t - 1];
          ed_kept(e, t, 2 * (j - 1) + slot) = ed[t - 1];
        }
      }
  }
  // Files: the head file reports the errors of the worst set of its size.
  for (int32_t j = 1; j <= size_count; ++j) {
    const int32_t n = sizes(j);
    std::string head, files[2];
    for (int32_t e = 1; e <= q; ++e) {
      const std::string name(trim_trailing_blanks(element_names(e)));
      if (hours) {
        head += line_of({name});
        for (int32_t t = 1; t <= 24; ++t)
          head += line_of({value_text(ref_d(e, t)), ",", value_text(em_kept(e, t, 2 * j - 1)), ",",
                           value_text(ed_kept(e, t, 2 * j - 1))});
      } else if (j == size_count) {
        head += line_of({name});
        head += line_of({value_text(first_b(e)), ",", value_text(em_kept(e, 1, 2 * j - 1)), ",",
                         value_text(ed_kept(e, 1, 2 * j - 1))});
      }
      for (int32_t slot = 1; slot <= 2; ++slot) {
        double a = 0.0, b = 0.0;
        for (int32_t t = 1; t <= width; ++t) {
          a += em_kept(e, t, 2 * (j - 1) + slot);
          b += ed_kept(e, t, 2 * (j - 1) + slot);
        }
        const double divisor = hours ? 24.0 : static_cast<double>(n);
        files[slot - 1] += line_of({value_text(a / divisor), "\t", value_text(b / divisor)});
      }
    }
    const std::string names_of[3] = {
        combination_head_file_name(extraction_code, n, n_total),
        combination_set_file_name(true, element_kind, extraction_code, moment_order,
                                  evaluation_basis, n, n_total),
        combination_set_file_name(false, element_kind, extraction_code, moment_order,
                                  evaluation_basis, n, n_total)};
    const std::string* texts[3] = {&head, &files[0], &files[1]};
    for (int32_t f = 0; f < 3; ++f)
      if (!write_whole_file(names_of[f], *texts[f])) stop("Error opening file: " + names_of[f]);
  }
}

}  // namespace nolt
