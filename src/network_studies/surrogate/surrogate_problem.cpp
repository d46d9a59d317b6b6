#include "network_studies/surrogate/surrogate_problem.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/model/network.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/surrogate/polynomial_terms.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {
namespace {

// A bound on the terms of one fit: the dense Hessian holds K (K + 1) / 2 values.
constexpr int64_t maximum_surrogate_terms = 4096;

std::string first_characters(const std::string& text, size_t n) { return text.substr(0, n); }

// Fills x (V x S) from the first value of each (share, complement) pair of a sample; `fill`
// where the sample holds none.
void take_sample_values(const SAMPLE& s, int32_t v_count, int32_t s_count, Array2<double>& x,
                        double fill) {
  for (int32_t j = 1; j <= s_count; ++j) {
    for (int32_t v = 1; v <= v_count; ++v) {
      const int64_t at = 2LL * v_count * (j - 1) + 2LL * (v - 1) + 1;
      x(v, j) = at <= s.sample_values.size() ? s.sample_values(at) : fill;
    }
  }
}

// The exponents of a row as report fields: each left-adjusted in 8 characters and followed by
// a tab, at most `per_line` fields to a line.
void write_exponent_lines(std::string& out, const Array2<int32_t>& e, int32_t terms,
                          int32_t variables) {
  for (int32_t k = 1; k <= terms; ++k) {
    std::string line;
    for (int32_t v = 1; v <= variables; ++v) {
      std::string field = integer_to_text(e(k, v));
      field.resize(8, ' ');
      line += field + "\t";
      if (v % terms == 0 || v == variables) {
        out += line + "\n";
        line.clear();
      }
    }
  }
}

bool problem_list_in_use() {
  const DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  for (int32_t i = 1; i <= list.count && i <= list.items.size(); ++i) {
    if (list.items(i).problem != nullptr) return true;
  }
  return false;
}

}  // namespace

double surrogate_model_value(const Array2<int32_t>& exponents, const double* coefficients,
                             int32_t terms, const Array2<double>& points, int32_t j) {
  const int64_t variables = points.size(1);
  double m = 0.0;
  for (int32_t k = 1; k <= terms; ++k) {
    double phi = 1.0;
    for (int32_t v = 1; v <= variables; ++v) {
      phi *= std::pow(points(v, j), static_cast<double>(exponents(k, v)));
    }
    m += coefficients[k - 1] * phi;
  }
  return m;
}

void SURROGATE_PROBLEM::build_surrogate_terms() {
  n = n_terms;
  m = 0;
  nele_jac = 0;
  nele_hess = n * (n + 1) / 2;
  n_hess_entries = nele_hess;
  allocate_problem_arrays(2);
  x.fill(1.0);
  x_lower.fill(-1e40);
  x_upper.fill(1e40);
  int32_t k = 0;
  for (int32_t i = 1; i <= n; ++i) {
    for (int32_t j = i; j <= n; ++j) {
      ++k;
      hess_index(k, 1) = i;
      hess_index(k, 2) = j;
      hess_position(k) = k;
    }
  }
  hess_function_start(1) = n * (n + 1) / 2 + 1;
  idat.allocate(2);
  idat(1) = list_slot;
  idat(2) = user_value;
  build_polynomial_exponents(exponents, n_terms, n_variables, degree, print_level >= 5);
  is_set_up = true;
}

void SURROGATE_PROBLEM::evaluate_surrogate_objective() {
  objective = 0.0;
  objective_gradient.fill(0.0);
  hess_values.fill(0.0);
  g.fill(0.0);
  const int32_t terms = std::min<int32_t>(n, static_cast<int32_t>(x.size()));
  std::vector<double> phi(static_cast<size_t>(std::max(terms, 0)));
  for (int32_t s = 1; s <= n_samples; ++s) {
    double w = 1.0;
    for (int32_t v = 1; v <= n_variables; ++v) w *= weights(v, s);
    // The polynomial's value first, then the response taken off: a response far above the
    // terms would otherwise swallow them one by one.
    double value = 0.0;
    for (int32_t j = 1; j <= terms; ++j) {
      double p = 1.0;
      for (int32_t v = 1; v <= n_variables; ++v) {
        p *= std::pow(points(v, s), static_cast<double>(exponents(j, v)));
      }
      phi[static_cast<size_t>(j - 1)] = p;
      value += x(j) * p;
    }
    const double r = value - observations(s);
    // The weight times the squared residual, squared first.
    objective += w * (r * r);
    int32_t k = 0;
    for (int32_t i = 1; i <= terms; ++i) {
      for (int32_t j = i; j <= terms; ++j) {
        hess_values(++k) += 2.0 * w * phi[static_cast<size_t>(i - 1)] * phi[static_cast<size_t>(j - 1)];
      }
    }
    for (int32_t j = 1; j <= terms; ++j) {
      objective_gradient(j) += 2.0 * w * r * phi[static_cast<size_t>(j - 1)];
    }
  }
}

void SURROGATE_PROBLEM::solve_surrogate_problem(int32_t degree_in, const Array1<double>& values,
                                                const SAMPLE& point_sample,
                                                const SAMPLE& weight_sample, int32_t variables,
                                                int32_t samples, int32_t first_label,
                                                std::string_view directory,
                                                int32_t second_label) {
  if (n_terms != 0 || exponents.size() > 0) {
    stop("The surrogate problem still holds a fit of " + integer_to_text(n_terms) +
         " terms: free_surrogate_problem must release it before the next fit");
  }
  if (problem_list_in_use()) {
    stop("The surrogate fit needs the problem list to itself; another problem is in use");
  }
  if (variables < 1 || samples < 1 || degree_in < 0) {
    stop("The surrogate fit needs at least one variable and one sample and a degree of 0 or "
         "more; it has " + integer_to_text(variables) + ", " + integer_to_text(samples) +
         " and " + integer_to_text(degree_in));
  }
  if (point_sample.sample_values.size() < 2LL * variables * samples ||
      values.size() < samples) {
    stop("The surrogate fit of " + integer_to_text(samples) + " samples in " +
         integer_to_text(variables) + " variables needs " +
         integer_8_to_text(2LL * variables * samples) + " sample values and " +
         integer_to_text(samples) + " observations; it has " +
         integer_8_to_text(point_sample.sample_values.size()) + " and " +
         integer_8_to_text(values.size()));
  }
  // An empty weight sample stands for unit weights; a shorter one would weigh its missing
  // configurations by 1 as though they had been given.
  const int64_t weight_values = weight_sample.sample_values.size();
  if (weight_values > 0 && weight_values < 2LL * variables * samples) {
    stop("The surrogate fit of " + integer_to_text(samples) + " samples in " +
         integer_to_text(variables) + " variables needs " +
         integer_8_to_text(2LL * variables * samples) +
         " weight values or none; the weight sample has " + integer_8_to_text(weight_values));
  }
  // The terms: sum over d = 1 .. D of C(V + d - 1, d), and the constant.
  int64_t terms = 1;
  for (int32_t d = 1; d <= degree_in && terms <= maximum_surrogate_terms; ++d) {
    int64_t c = 1;
    for (int32_t i = 1; i <= d; ++i) c = c * (variables + i - 1) / i;
    terms += c;
  }
  if (terms > maximum_surrogate_terms) {
    stop("The surrogate fit of degree " + integer_to_text(degree_in) + " in " +
         integer_to_text(variables) + " variables has more than " +
         integer_to_text(static_cast<int32_t>(maximum_surrogate_terms)) + " terms");
  }
  n_samples = samples;
  observations.allocate(samples);
  for (int32_t j = 1; j <= samples; ++j) observations(j) = values(j);
  points.allocate(variables, samples);
  weights.allocate(variables, samples);
  take_sample_values(point_sample, variables, samples, points, 0.0);
  take_sample_values(weight_sample, variables, samples, weights, 1.0);
  degree = degree_in;
  n_variables = variables;
  n_terms = static_cast<int32_t>(terms);
  n = n_terms;

  configure_network_solver_options(*this, "ma57");
  print_level = 5;
  is_set_up = false;
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  list.append_problem_to_list(*this);
  try {
    solve_optimisation_problem();
  } catch (...) {
    list.clear_list_of_problems();
    throw;
  }
  coefficients.allocate(x.size());
  for (int32_t k = 1; k <= x.size(); ++k) coefficients(k) = x(k);
  objective_value = objective;
  list.clear_list_of_problems();

  const std::vector<std::string> tail{integer_to_text(degree), integer_to_text(n_variables),
                                      integer_to_text(first_label),
                                      integer_to_text(second_label)};
  std::vector<std::string> report_pieces{"Surr_Model"}, coefficient_pieces{"Coeff_Leg"};
  for (const std::string& t : tail) {
    report_pieces.push_back(first_characters(t, 10));
    coefficient_pieces.push_back(first_characters(t, 9));
  }
  std::string report = " Value of the coefficients for the model:\n", stored;
  for (int32_t k = 1; k <= n_terms; ++k) {
    const std::string line = list_directed_double(coefficients(k)) + "\n";
    report += line;
    stored += line;
  }
  report += " Value of the objective function:\n" + list_directed_double(objective_value) + "\n";
  report += " Active coefficients of the variables:\n";
  write_exponent_lines(report, exponents, n_terms, n_variables);
  report += " Verification function:\n";
  for (int32_t j = 1; j <= n_samples; ++j) {
    report += list_directed_double(surrogate_model_value(exponents, coefficients.data(), n_terms,
                                                         points, j)) +
              list_directed_double(observations(j)) + "\n";
  }
  for (const auto& [pieces, text] : {std::pair{&report_pieces, &report},
                                     std::pair{&coefficient_pieces, &stored}}) {
    const std::string name = compose_result_file_name(directory, *pieces, "_", ".txt");
    if (!write_whole_file(name, *text)) stop("Error opening file: " + name);
  }
}

void SURROGATE_PROBLEM::sample_surrogate_configurations(int32_t count, std::string_view name,
                                                        bool random) {
  SAMPLE sample, none;
  sample.draw_uniform_sample({0.0, 1.0}, 2 * count);
  if (!random) {
    for (int32_t i = 1; i <= 2 * count; ++i) sample.sample_values(i) = i;
  }
  Array1<double> values(std::max(count, 0));
  for (int32_t i = 1; i <= count; ++i) {
    const double x1 = sample.sample_values(2 * i - 1), x2 = sample.sample_values(2 * i);
    values(i) = 1.0 * x1 * x1 + 0.0 * x1 * x2 + 2.0 * x2 * x2 + 3.0 * x1 + 4.0 * x2 + 5.0;
  }
  // The fit reads the first value of each (factor, complement) pair: point i goes to it as
  // x1, 1 - x1, x2, 1 - x2.
  std::vector<double> pairs;
  for (int32_t i = 1; i <= 2 * count; ++i) {
    pairs.push_back(sample.sample_values(i));
    pairs.push_back(1.0 - sample.sample_values(i));
  }
  SAMPLE fit_points;
  fit_points.initsample_1D(VectorView<double>(pairs.data(), static_cast<int64_t>(pairs.size())));
  solve_surrogate_problem(2, values, fit_points, none, 2, count, 1, name, 0);
}

void SURROGATE_PROBLEM::free_surrogate_problem() {
  exponents.deallocate();
  observations.deallocate();
  points.deallocate();
  weights.deallocate();
  coefficients.deallocate();
  n_terms = 0;
}

void read_surrogate_coefficients(std::string_view file_name, DYNAMIC_LIST_OF_DOUBLE& values) {
  const std::string name(trim_blanks(file_name));
  std::FILE* f = open_file(name, "r");
  if (f == nullptr) stop("The surrogate coefficient file " + name + " cannot be opened");
  std::vector<std::pair<std::string, int64_t>> fields;  // with their line
  // Each line gives its first item as a list-directed text read does: blanks, tabs and commas
  // separate, a quoted item loses its quotes, a blank line is passed over and a null item (a
  // line that opens with a comma) leaves the text of the line before.
  std::string line, item;
  int64_t number = 0;
  while (read_line(f, line)) {
    ++number;
    if (ListReader(line).read(item) == ListStatus::end || item.empty()) continue;
    fields.emplace_back(item.substr(0, 255), number);
  }
  std::fclose(f);
  // Converted once the file is closed: a coefficient that is no finite number stops the run
  // with the file, the line and the text.
  values.init_list_of_double(16);
  for (const auto& [field, at] : fields) {
    ListReader reader(field);
    double v = 0.0;
    const bool ok = reader.read(v) == ListStatus::ok;
    if (!ok || !std::isfinite(v)) {
      stop("The surrogate coefficient file " + name + " holds at line " + std::to_string(at) +
           " the coefficient \"" + field + "\", not a finite number");
    }
    values.add_to_list_of_double(v);
  }
}

void verify_stored_surrogate_model(DYNAMIC_LIST_OF_GROUP& parameters,
                                   const NETWORK_BERNOULLI& network, const SAMPLE& point_sample,
                                   std::string& model_file, int32_t configurations,
                                   const Array1<double>& observed) {
  if (trim_blanks(model_file) == "X") return;
  int32_t d = 3, v = 3;
  parameters.get_integer_parameter("Degree of polynom", "General", d);
  parameters.get_integer_parameter("Number of patterns", "General", v);
  DYNAMIC_LIST_OF_DOUBLE c;
  read_surrogate_coefficients(model_file, c);
  const int32_t k = c.count;
  const int32_t expected = polynomial_term_count(v, d);
  if (k != expected || expected < 1) {
    stop("The surrogate coefficient file " + std::string(trim_blanks(model_file)) + " holds " +
         integer_to_text(k) + " coefficients; degree " + integer_to_text(d) + " in " +
         integer_to_text(v) + " variables has " + integer_to_text(expected));
  }
  const int32_t s = std::max(configurations, 0);
  if (point_sample.sample_values.size() < 2LL * v * s || observed.size() < s) {
    stop("The surrogate verification of " + integer_to_text(s) +
         " configurations needs more sample values or observations than it is given");
  }
  Array2<int32_t> e;
  build_polynomial_exponents(e, k, v, d);
  Array2<double> x(v, s);
  take_sample_values(point_sample, v, s, x, 0.0);
  std::string out = " Verification function:\n";
  for (int32_t j = 1; j <= s; ++j) {
    out += list_directed_double(surrogate_model_value(e, c.values.data(), k, x, j)) +
           list_directed_double(observed(j)) + "\n";
  }
  model_file = compose_result_file_name(
      network.directory,
      {"Comp_surr_Model", first_characters(integer_to_text(d), 15),
       first_characters(integer_to_text(v), 15), first_characters(integer_to_text(s), 15)},
      "_", ".txt");
  if (!write_whole_file(model_file, out)) stop("Error opening file: " + model_file);
}

void test_surrogate_quadratic_fit(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t n = 6, random = 0;
  parameters.get_integer_parameter("Number of MC configs", "General", n);
  parameters.get_integer_parameter("Random Option", "General", random);
  // Two sample values per point: their count must stay a 32-bit count.
  if (n < 1 || n > INT32_MAX / 2) {
    refuse_study_key(parameters, "General", "Number of MC configs",
                     "no number of points from 1 to " + integer_to_text(INT32_MAX / 2));
  }
  SURROGATE_PROBLEM problem;
  problem.sample_surrogate_configurations(n, "", random != 0);
}

}  // namespace nolt
