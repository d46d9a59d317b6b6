#include "numerics/optimisation/ad_problem_definition.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/ad/ad_operators.hpp"
#include "numerics/ad/ad_power.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {

namespace {

void copy_into(Array1<double>& target, int64_t first, std::span<const double> values,
               int64_t count) {
  const int64_t available = std::min<int64_t>(count, static_cast<int64_t>(values.size()));
  for (int64_t k = 0; k < available; ++k) target(first + k) = values[k];
}

// Independent variables a FUNC follows (its gradient entries).
constexpr int32_t func_gradient_size = 10;

// Number of packed positions of the upper triangle of an n x n matrix.
int32_t packed_size(int32_t n) { return n > 0 ? n * (n + 1) / 2 : 0; }

}  // namespace

void init_problem_definition(AD_PROBLEM_DEFINITION& definition, int32_t n, int32_t m,
                             std::span<const double> x_start, std::span<const double> x_lower,
                             std::span<const double> x_upper, std::span<const double> g_lower,
                             std::span<const double> g_upper, AD_EVALUATION evaluate) {
  definition.n = n;
  definition.m = m;
  const int64_t nn = std::max(n, 0), mm = std::max(m, 0);
  definition.lower_bounds.allocate(n + m > 0 ? nn + mm : 0);
  definition.upper_bounds.allocate(n + m > 0 ? nn + mm : 0);
  definition.x_start.allocate(nn);
  copy_into(definition.x_start, 1, x_start, nn);
  if (definition.lower_bounds.size() == nn + mm) {
    copy_into(definition.lower_bounds, 1, x_lower, nn);
    copy_into(definition.upper_bounds, 1, x_upper, nn);
    copy_into(definition.lower_bounds, nn + 1, g_lower, mm);
    copy_into(definition.upper_bounds, nn + 1, g_upper, mm);
  }
  definition.kind = 3;
  definition.evaluate = evaluate;
}

void evaluate_example_with_func(int32_t n, int32_t, FUNC& objective, Array1<FUNC>& constraints,
                                Array1<FUNC>& variables, const Array1<double>* x) {
  if (x != nullptr) {
    const int64_t count = std::min<int64_t>({n, x->size(), variables.size()});
    for (int32_t k = 1; k <= count; ++k) indep_scalar(k, variables(k), (*x)(k));
  }
  // Variables 1 to 4 and constraints 1 and 2, whatever n and m say.
  if (variables.size() < 4 || constraints.size() < 2) return;
  const FUNC& x1 = variables(1);
  const FUNC& x2 = variables(2);
  const FUNC& x3 = variables(3);
  const FUNC& x4 = variables(4);
  assign_func(objective, add_func_func(multiply_func_func(multiply_func_func(x1, x4),
                                                          add_func_func(add_func_func(x1, x2), x3)),
                                       x3));
  assign_func(constraints(1),
              multiply_func_func(multiply_func_func(multiply_func_func(x1, x2), x3), x4));
  assign_func(
      constraints(2),
      add_func_func(add_func_func(add_func_func(power_func_real(x1, 2.0), power_func_real(x2, 2.0)),
                                  power_func_real(x3, 2.0)),
                    power_func_real(x4, 2.0)));
}

namespace detail {

void setup_definition_problem(IPOPT_PROBLEM& p) {
  const AD_PROBLEM_DEFINITION& d = *p.definition;
  p.n = d.n;
  p.m = d.m;
  p.allocate_problem_arrays(1);
  const int64_t n = p.x.size(), m = p.g.size();
  for (int64_t k = 1; k <= n; ++k) {
    if (k <= d.lower_bounds.size()) p.x_lower(k) = d.lower_bounds(k);
    if (k <= d.upper_bounds.size()) p.x_upper(k) = d.upper_bounds(k);
    if (k <= d.x_start.size()) p.x(k) = d.x_start(k);
  }
  for (int64_t r = 1; r <= m; ++r) {
    if (n + r <= d.lower_bounds.size()) p.g_lower(r) = d.lower_bounds(n + r);
    if (n + r <= d.upper_bounds.size()) p.g_upper(r) = d.upper_bounds(n + r);
  }
  p.idat.allocate(2);
  p.idat(1) = p.list_slot;
  p.idat(2) = p.user_value;
  p.setup_marker = 1;
  if (d.kind == 3) {
    // The order is process-wide; it is written only when it is not 2 already, so that
    // problems set up while others are being evaluated do not write it under them.
    if (!hessian_on()) set_derivative_order(2);
    p.build_derivative_structure();
  }
}

void evaluate_definition_problem(IPOPT_PROBLEM& p) {
  const AD_PROBLEM_DEFINITION& d = *p.definition;
  if (d.kind != 3 || d.evaluate == nullptr) return;
  if (p.hess_function_start.size() < static_cast<int64_t>(p.m) + 1 ||
      p.jac_row_start.size() < static_cast<int64_t>(p.m) + 1) {
    return;
  }
  d.evaluate(p.n, p.m, p.objective_func, p.g_func, p.x_func, &p.x);

  std::vector<int32_t> pairs;
  std::vector<int32_t> selected;
  std::vector<double> second;
  std::vector<double> first;
  double gradient[func_gradient_size];
  // Pairs of the per-function entries first..last: all first indices, then all second ones.
  const auto take_pairs = [&](int32_t first_entry, int32_t last_entry) {
    const int32_t count = std::max(last_entry - first_entry + 1, 0);
    pairs.assign(2 * static_cast<size_t>(count), 0);
    for (int32_t q = 0; q < count; ++q) {
      const int32_t e = p.hess_position(first_entry + q);
      pairs[q] = p.hess_index(e, 1);
      pairs[count + q] = p.hess_index(e, 2);
    }
    second.assign(static_cast<size_t>(count), 0.0);
    return count;
  };

  const int32_t n_objective = take_pairs(1, p.hess_function_start(1) - 1);
  // Without entries nothing is asked for (no pairs would mean the whole block).
  extract_value_and_derivatives(p.objective_func, p.objective, gradient,
                                n_objective > 0 ? second.data() : nullptr, 0, n_objective, p.n,
                                pairs.data());
  for (int32_t k = 1; k <= p.n && k <= func_gradient_size; ++k) {
    p.objective_gradient(k) = gradient[k - 1];
  }
  for (int32_t q = 0; q < n_objective; ++q) p.hess_values(1 + q) = second[q];

  for (int32_t r = 1; r <= p.m; ++r) {
    const int32_t row_first = p.jac_row_start(r);
    const int32_t n_selected = std::max(p.jac_row_start(r + 1) - row_first, 0);
    selected.assign(static_cast<size_t>(n_selected), 0);
    for (int32_t q = 0; q < n_selected; ++q) {
      selected[q] = p.jac_index(p.jac_position(row_first + q), 1);
    }
    first.assign(static_cast<size_t>(n_selected), 0.0);
    const int32_t function_first = p.hess_function_start(r);
    const int32_t n_pairs = take_pairs(function_first, p.hess_function_start(r + 1) - 1);
    extract_value_and_derivatives(p.g_func(r), p.g(r), n_selected > 0 ? first.data() : nullptr,
                                  n_pairs > 0 ? second.data() : nullptr, n_selected, n_pairs, p.n,
                                  pairs.data(), selected.data());
    for (int32_t q = 0; q < n_selected; ++q) p.jac_values(row_first + q) = first[q];
    for (int32_t q = 0; q < n_pairs; ++q) p.hess_values(function_first + q) = second[q];
  }
}

}  // namespace detail

// The structure is the union of the non-zero patterns at the start point and at the two points
// x ± 1e-3 (1 + |x|), kept within the bounds: a derivative that happens to vanish at the start
// point (a product with a factor at 0) stays in the structure, since the structure is fixed
// here and an entry left out would be missing from every derivative Ipopt is given once the
// point moves. The start point is evaluated last, so that the values left in the problem are
// its own.
void IPOPT_PROBLEM::build_derivative_structure() {
  if (definition == nullptr || definition->evaluate == nullptr) return;
  const int32_t nn = std::max(n, 0), mm = std::max(m, 0);
  const int32_t w = packed_size(nn);
  if (x_func.size() != nn) x_func.allocate(nn);
  if (g_func.size() != mm) g_func.allocate(mm);

  // Packed position -> (row, column), row by row.
  std::vector<int32_t> position_row(static_cast<size_t>(w)),
      position_column(static_cast<size_t>(w));
  for (int32_t i = 1, p = 0; i <= nn; ++i) {
    for (int32_t j = i; j <= nn; ++j, ++p) {
      position_row[p] = i;
      position_column[p] = j;
    }
  }
  // Function f = 0 (objective), 1..m (constraints): its non-zero second derivatives, and for
  // the constraints the variables with a non-zero first derivative.
  std::vector<char> second_used(static_cast<size_t>(mm + 1) * w, 0);
  std::vector<char> first_used(static_cast<size_t>(mm) * nn, 0);

  const bool bounded = x_lower.size() >= nn && x_upper.size() >= nn;
  const int64_t known = std::min<int64_t>(nn, x.size());
  Array1<double> point(nn);
  std::vector<double> gradient(func_gradient_size);
  std::vector<double> second(static_cast<size_t>(std::max(w, 1)));
  for (int32_t pass = 1; pass <= 3; ++pass) {
    for (int64_t k = 1; k <= known; ++k) {
      double v = x(k);
      if (pass < 3) {
        const double shift = 1e-3 * (1.0 + std::fabs(v));
        v = pass == 1 ? v + shift : v - shift;
        if (bounded) v = std::min(std::max(v, x_lower(k)), x_upper(k));
      }
      point(k) = v;
    }
    definition->evaluate(n, m, objective_func, g_func, x_func, &point);
    for (int32_t f = 0; f <= mm; ++f) {
      const FUNC& fn = f == 0 ? objective_func : g_func(f);
      double value = 0.0;
      extract_value_and_derivatives(fn, value, gradient.data(), second.data(), 0, 0, nn);
      if (pass == 3) {
        if (f == 0) {
          objective = value;
        } else if (f <= g.size()) {
          g(f) = value;
        }
      }
      // A NaN counts as not zero.
      for (int32_t q = 0; q < w; ++q) {
        if (second[q] != 0.0) second_used[static_cast<size_t>(f) * w + q] = 1;
      }
      if (f >= 1) {
        for (int32_t v = 0; v < nn && v < func_gradient_size; ++v) {
          if (gradient[v] != 0.0) first_used[static_cast<size_t>(f - 1) * nn + v] = 1;
        }
      }
    }
  }

  // Sizes.
  std::vector<int32_t> pair_count(static_cast<size_t>(mm + 1), 0);
  std::vector<int32_t> variable_count(static_cast<size_t>(mm), 0);
  std::vector<int32_t> entry_of(static_cast<size_t>(w), 0);
  int32_t entries = 0, used_positions = 0, jacobian_entries = 0;
  for (int32_t q = 0; q < w; ++q) {
    int32_t functions = 0;
    for (int32_t f = 0; f <= mm; ++f) {
      if (second_used[static_cast<size_t>(f) * w + q]) {
        ++functions;
        ++pair_count[f];
      }
    }
    entries += functions;
    // Optimiser entries follow the row-by-row order, each used position once.
    if (functions > 0) entry_of[q] = ++used_positions;
  }
  for (int32_t r = 1; r <= mm; ++r) {
    for (int32_t v = 0; v < nn; ++v) {
      if (first_used[static_cast<size_t>(r - 1) * nn + v]) ++variable_count[r - 1];
    }
    jacobian_entries += variable_count[r - 1];
  }
  n_hess_entries = entries;
  nele_hess = w < 1 ? 0 : used_positions;
  nele_jac = mm < 1 ? 0 : jacobian_entries;
  allocate_problem_arrays(3);

  jac_row_start(1) = 1;
  hess_function_start(1) = pair_count[0] + 1;
  for (int32_t r = 1; r <= mm; ++r) {
    jac_row_start(r + 1) = jac_row_start(r) + variable_count[r - 1];
    hess_function_start(r + 1) = hess_function_start(r) + pair_count[r];
  }
  // Per-function entries: each function's pairs in row-by-row order.
  for (int32_t f = 0; f <= mm; ++f) {
    int32_t k = f == 0 ? 1 : hess_function_start(f);
    for (int32_t q = 0; q < w; ++q) {
      if (!second_used[static_cast<size_t>(f) * w + q]) continue;
      const int32_t e = entry_of[q];
      hess_position(k++) = e;
      hess_index(e, 1) = position_row[q];
      hess_index(e, 2) = position_column[q];
    }
  }
  for (int32_t r = 1; r <= mm; ++r) {
    int32_t k = jac_row_start(r);
    for (int32_t v = 0; v < nn; ++v) {
      if (!first_used[static_cast<size_t>(r - 1) * nn + v]) continue;
      jac_index(k, 1) = v + 1;
      jac_index(k, 2) = r;
      jac_position(k) = k;
      ++k;
    }
  }
}

void IPOPT_PROBLEM::build_dense_derivative_structure() {
  const int32_t w = packed_size(n);
  const int32_t mm = std::max(m, 0);
  // The caller sizes and allocates the structure; nothing is written into smaller arrays.
  if (jac_row_start.size() < mm + 1 || hess_function_start.size() < mm + 1 ||
      jac_index.size(1) < nele_jac || jac_position.size() < nele_jac || hess_index.size(1) < w ||
      hess_position.size() < static_cast<int64_t>(mm + 1) * w) {
    return;
  }
  jac_row_start(1) = 1;
  for (int32_t r = 1; r <= mm; ++r) jac_row_start(r + 1) = jac_row_start(r) + n;
  for (int32_t k = 1; k <= nele_jac; ++k) jac_position(k) = k;
  for (int32_t r = 1; r <= mm; ++r) {
    for (int32_t k = jac_row_start(r); k <= jac_row_start(r + 1) - 1 && k <= nele_jac; ++k) {
      jac_index(k, 1) = k - jac_row_start(r) + 1;
      jac_index(k, 2) = r;
    }
  }
  hess_function_start(1) = w + 1;
  for (int32_t r = 1; r <= mm; ++r) hess_function_start(r + 1) = hess_function_start(r) + w;
  for (int32_t i = 1, e = 1; i <= n; ++i) {
    for (int32_t j = i; j <= n; ++j, ++e) {
      hess_index(e, 1) = i;
      hess_index(e, 2) = j;
    }
  }
  for (int32_t f = 0; f <= mm; ++f) {
    for (int32_t e = 1; e <= w; ++e) hess_position(f * w + e) = e;
  }
}

}  // namespace nolt
