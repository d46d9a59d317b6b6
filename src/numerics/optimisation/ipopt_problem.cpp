#include "numerics/optimisation/ipopt_problem.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "numerics/optimisation/ad_problem_definition.hpp"
#include "numerics/optimisation/ipopt_call_interface.hpp"
#include "numerics/optimisation/optimisation_hooks.hpp"
#include "numerics/optimisation/problem_list.hpp"
#include "platform/optimiser_solvers/linear_solver_choice.hpp"

namespace nolt {

namespace detail {
// The definition branches of set-up and evaluation (automatic differentiation).
void setup_definition_problem(IPOPT_PROBLEM& p);
void evaluate_definition_problem(IPOPT_PROBLEM& p);
}  // namespace detail

std::string_view ipopt_linear_solver_sent(std::string_view requested) {
  const std::string_view name = trim_trailing_blanks(requested);
  // The optimiser reads its choices without regard to case.
  if (!ipopt_linear_solver_is_missing(to_lower_case(name))) return requested;
  // Solves may start from several threads at once: one of them writes the line.
  static std::atomic<bool> warned{false};
  if (!warned.exchange(true)) {
    write_list() << "WARNING: linear solver " << name << " is not available, "
                 << ipopt_substitute_linear_solver << " is used instead";
  }
  return ipopt_substitute_linear_solver;
}

namespace {

int64_t at_least_zero(int64_t size) { return std::max<int64_t>(size, 0); }

// Hock-Schittkowski 71: minimise x1 x4 (x1 + x2 + x3) + x3 subject to x1 x2 x3 x4 >= 25,
// x1² + x2² + x3² + x4² = 40 and 1 <= xi <= 5.
void setup_test_problem(IPOPT_PROBLEM& p) {
  p.n = 4;
  p.m = 2;
  p.setup_marker = 1;
  p.allocate_problem_arrays(1);
  p.nele_jac = 8;
  p.n_hess_entries = 16;
  p.nele_hess = 10;
  p.allocate_problem_arrays(3);
  const double start[4] = {1.0, 5.0, 5.0, 1.0};
  for (int32_t k = 1; k <= 4; ++k) {
    p.x(k) = start[k - 1];
    p.x_lower(k) = 1.0;
    p.x_upper(k) = 5.0;
  }
  p.objective = 0.0;
  p.g.fill(0.0);
  p.g_lower(1) = 25.0;
  p.g_lower(2) = 40.0;
  p.g_upper(1) = 1e40;
  p.g_upper(2) = 40.0;
  p.ddat.fill(0.0);
  p.idat.allocate(2);
  p.idat(1) = p.list_slot;
  p.idat(2) = p.user_value;

  p.jac_row_start(1) = 1;
  p.jac_row_start(2) = 5;
  p.jac_row_start(3) = 9;
  for (int32_t k = 1; k <= 8; ++k) {
    p.jac_index(k, 1) = (k - 1) % 4 + 1;
    p.jac_index(k, 2) = (k - 1) / 4 + 1;
    p.jac_position(k) = k;
  }
  int32_t e = 0;
  for (int32_t i = 1; i <= 4; ++i) {
    for (int32_t j = i; j <= 4; ++j) {
      ++e;
      p.hess_index(e, 1) = i;
      p.hess_index(e, 2) = j;
    }
  }
  p.hess_function_start(1) = 7;
  p.hess_function_start(2) = 13;
  p.hess_function_start(3) = 17;
  const int32_t positions[16] = {1, 2, 3, 4, 7, 9, 2, 3, 4, 6, 7, 9, 1, 5, 8, 10};
  for (int32_t k = 1; k <= 16; ++k) p.hess_position(k) = positions[k - 1];
}

void evaluate_test_problem(IPOPT_PROBLEM& p) {
  const double x1 = p.x(1), x2 = p.x(2), x3 = p.x(3), x4 = p.x(4);
  p.objective = x1 * x4 * (x1 + x2 + x3) + x3;
  p.objective_gradient(1) = x4 * (2.0 * x1 + x2 + x3);
  p.objective_gradient(2) = x1 * x4;
  p.objective_gradient(3) = x1 * x4 + 1.0;
  p.objective_gradient(4) = x1 * (x1 + x2 + x3);
  p.g(1) = x1 * x2 * x3 * x4;
  p.g(2) = x1 * x1 + x2 * x2 + x3 * x3 + x4 * x4;
  const double jac[8] = {x2 * x3 * x4, x1 * x3 * x4, x1 * x2 * x4, x1 * x2 * x3,
                         2.0 * x1,     2.0 * x2,     2.0 * x3,     2.0 * x4};
  for (int32_t k = 1; k <= 8; ++k) p.jac_values(p.jac_position(k)) = jac[k - 1];
  const double hess[16] = {2.0 * x4, x4,      x4,      2.0 * x1 + x2 + x3,
                           x1,       x1,      x3 * x4, x2 * x4,
                           x2 * x3,  x1 * x4, x1 * x3, x1 * x2,
                           2.0,      2.0,     2.0,     2.0};
  for (int32_t k = 1; k <= 16; ++k) p.hess_values(k) = hess[k - 1];
}

// True when every array the optimiser reads or writes holds the sizes in force.
bool arrays_fit(const IPOPT_PROBLEM& p) {
  const int64_t n = at_least_zero(p.n), m = at_least_zero(p.m);
  const int64_t nj = at_least_zero(p.nele_jac), nh = at_least_zero(p.nele_hess);
  const int64_t ne = at_least_zero(p.n_hess_entries);
  return p.x.size() >= n && p.x_lower.size() >= n && p.x_upper.size() >= n && p.g.size() >= m &&
         p.g_lower.size() >= m && p.g_upper.size() >= m && p.constraint_multipliers.size() >= m &&
         p.objective_gradient.size() >= n && p.jac_values.size() >= nj &&
         p.jac_position.size() >= nj && (nj == 0 || p.jac_index.size(1) >= nj) &&
         (nh == 0 || p.hess_index.size(1) >= nh) && p.hess_values.size() >= ne &&
         p.hess_position.size() >= ne && (ne == 0 || p.hess_function_start.size() >= m + 1);
}

// The problem of the solve's own list entry (position idat(1)).
IPOPT_PROBLEM* own_entry(const IPOPT_PROBLEM& p) {
  return p.idat.size() >= 1 ? listed_problem(p.idat(1)) : nullptr;
}

// Makes the multiplier array hold `size` entries (0 when re-made).
void fit_multipliers(Array1<double>& a, int32_t size) {
  if (a.size() != at_least_zero(size)) a.allocate(at_least_zero(size));
}

}  // namespace

IPOPT_PROBLEM::~IPOPT_PROBLEM() {
  free_optimisation_problem();
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  if (list_slot >= 1 && list_slot <= list.count && list_slot <= list.items.size() &&
      list.items(list_slot).problem == this) {
    list.items(list_slot).problem = nullptr;
  }
}

void IPOPT_PROBLEM::solve_optimisation_problem() {
  if (!is_set_up) setup_optimisation_problem();
  create_ipopt_handle();
  set_ipopt_options();
  run_ipopt_solver();
  if (print_report) print_optimisation_report();
}

void IPOPT_PROBLEM::solve_optimisation_problem_stepwise() {
  setup_optimisation_problem();
  create_ipopt_handle();
  set_ipopt_options();
  run_ipopt_solver_stepwise();
  if (print_report) print_optimisation_report();
}

void IPOPT_PROBLEM::setup_optimisation_problem() {
  if (definition != nullptr) {
    detail::setup_definition_problem(*this);
  } else if (kind == 0) {
    setup_test_problem(*this);
  } else if ((kind == 1 || kind == -1) && model != nullptr) {
    model->define_optimisation_problem();
  }
}

void IPOPT_PROBLEM::allocate_problem_arrays(int32_t part) {
  if (part == 1 || part == 2) {
    const int64_t nn = at_least_zero(n), mm = at_least_zero(m);
    idat.allocate(at_least_zero(idat_size));
    ddat.allocate(at_least_zero(ddat_size));
    constraint_multipliers.allocate(mm);
    lower_bound_multipliers.allocate(nn);
    upper_bound_multipliers.allocate(nn);
    x.allocate(nn);
    x_lower.allocate(nn);
    x_upper.allocate(nn);
    g.allocate(mm);
    g_lower.allocate(mm);
    g_upper.allocate(mm);
    if (definition != nullptr && definition->kind == 3) {
      g_func.allocate(mm);
      x_func.allocate(nn);
    }
    objective_gradient.allocate(nn);
    if (idat.size() >= 1) idat(1) = list_index;
  }
  if (part == 3 || part == 2) {
    const int64_t nj = at_least_zero(nele_jac), nh = at_least_zero(nele_hess);
    const int64_t ne = at_least_zero(n_hess_entries), rows = at_least_zero(m) + 1;
    jac_values.allocate(nj);
    jac_index.allocate(nj, 2);
    jac_position.allocate(nj);
    jac_row_start.allocate(rows);
    hess_values.allocate(ne);
    hess_position.allocate(ne);
    hess_index.allocate(nh, 2);
    hess_function_start.allocate(rows);
  }
}

void IPOPT_PROBLEM::evaluate_problem_at_point() {
  if (definition != nullptr) {
    detail::evaluate_definition_problem(*this);
  } else if (kind == 0) {
    if (x.size() >= 4 && g.size() >= 2 && objective_gradient.size() >= 4 &&
        jac_values.size() >= 8 && jac_position.size() >= 8 && hess_values.size() >= 16) {
      evaluate_test_problem(*this);
    }
  } else if ((kind == 1 || kind == -1) && model != nullptr) {
    model->evaluate_optimiser_derivatives();
  }
}

void IPOPT_PROBLEM::create_ipopt_handle() {
  // The handle of an earlier solve is not used again.
  release_handle();
  if (arrays_fit(*this)) {
    handle = ipcreate(n, x_lower.data(), x_upper.data(), m, g_lower.data(), g_upper.data(),
                      nele_jac, nele_hess, index_style, evaluate_objective_for_ipopt,
                      evaluate_constraints_for_ipopt, evaluate_gradient_for_ipopt,
                      evaluate_jacobian_for_ipopt, evaluate_hessian_for_ipopt);
  }
  if (handle == 0) stop("Error creating an Ipopt Problem handle.");
}

void IPOPT_PROBLEM::set_ipopt_options() {
  // Integer and text options that are refused stop at once; number options (and
  // "file_print_level") print a message and leave the remaining options unset.
  const auto int_or_stop = [&](std::string_view key, int32_t value) {
    if (ipaddintoption(handle, key, value) != 0) stop("");
  };
  const auto text_or_stop = [&](std::string_view key, std::string_view value) {
    if (ipaddstroption(handle, key, value) != 0) stop("");
  };
  const auto number = [&](std::string_view key, double value) {
    if (ipaddnumoption(handle, key, value) == 0) return true;
    write_list() << "Error setting an option";
    return false;
  };

  int_or_stop("max_iter", max_iter);
  int_or_stop("print_level", print_level);
  text_or_stop("print_info_string", print_info_string);
  text_or_stop("linear_solver", ipopt_linear_solver_sent(linear_solver));
  text_or_stop("linear_scaling_on_demand", linear_scaling_on_demand);

  if (!number("mu_init", mu_init) || !number("bound_frac", bound_frac) ||
      !number("bound_push", bound_push) || !number("slack_bound_frac", slack_bound_frac) ||
      !number("slack_bound_push", slack_bound_push)) {
    return;
  }

  text_or_stop("warm_start_init_point", warm_start_init_point ? "yes" : "no");

  if (!number("warm_start_bound_frac", warm_start_bound_frac) ||
      !number("warm_start_bound_push", warm_start_bound_push) ||
      !number("warm_start_slack_bound_frac", warm_start_slack_bound_frac) ||
      !number("warm_start_slack_bound_push", warm_start_slack_bound_push)) {
    return;
  }

  text_or_stop("mu_strategy", mu_strategy);
  text_or_stop("print_timing_statistics", print_timing_statistics);
  text_or_stop("ma97_order", ma97_order);
  text_or_stop("ma97_scaling", ma97_scaling);

  if (!number("obj_scaling_factor", obj_scaling_factor)) return;
  if (ipaddintoption(handle, "file_print_level", print_level) != 0) {
    write_list() << "Error setting an option";
    return;
  }
  if (!number("constr_viol_tol", constr_viol_tol) || !number("dual_inf_tol", dual_inf_tol) ||
      !number("tol", tol) || !number("acceptable_tol", acceptable_tol)) {
    return;
  }
  int_or_stop("acceptable_iter", acceptable_iter);
  if (!number("acceptable_constr_viol_tol", acceptable_constr_viol_tol)) return;
  number("acceptable_dual_inf_tol", acceptable_dual_inf_tol);
}

void IPOPT_PROBLEM::evaluate_start_point() {
  point_evaluated_ = false;
  IPOPT_PROBLEM* entry = own_entry(*this);
  if (entry == nullptr) return;
  entry->evaluate_at_optimiser_point(x.data(), static_cast<int32_t>(x.size()), true);
  entry->get_problem_constraints(g.data());
}

void IPOPT_PROBLEM::solve_from_start_point() {
  // A model whose fixed states do not hold at the result changes them, and the same start
  // point is solved again with them.
  Array1<double> start;
  if (model != nullptr) start = x;
  for (;;) {
    evaluate_start_point();
    status = 0;
    status = ipsolve(handle, x.data(), g.data(), objective, constraint_multipliers.data(),
                     lower_bound_multipliers.data(), upper_bound_multipliers.data(), idat.data(),
                     ddat.data());
    iteration_count = ipiterations(handle);
    if (model == nullptr || !model->settle_optimisation_states(status)) return;
    x = next_start.size() == x.size() ? next_start : start;
    next_start.deallocate();
  }
}

void IPOPT_PROBLEM::run_ipopt_solver() {
  fit_multipliers(lower_bound_multipliers, n);
  fit_multipliers(upper_bound_multipliers, n);
  solve_from_start_point();
}

void IPOPT_PROBLEM::run_ipopt_solver_stepwise() {
  if (model != nullptr) {
    step_end = &model->end_time;
    step_size = &model->time_step;
    step_current = &model->current_time;
  } else {
    step_end = &own_step_end;
    step_size = &own_step_size;
    step_current = &own_step_current;
  }
  fit_multipliers(lower_bound_multipliers, n);
  fit_multipliers(upper_bound_multipliers, n);
  int32_t k = 1;
  // A time step that does not advance the window would never end the loop.
  while (*step_size > 0.0 && *step_end >= *step_current) {
    const double next = *step_current + *step_size;
    // Nor would a step lost in the rounding of the current time (a large time, a small step).
    if (!(next > *step_current)) break;
    *step_current = next;
    solve_from_start_point();
    g.fill(0.0);
    if (warm_start_between_steps) {
      // The next step starts from this step's point and multipliers.
      warm_start_init_point = true;
      set_ipopt_options();
    }
    k = k + 1;
    notify_model_after_step(k, status);
  }
}

void IPOPT_PROBLEM::print_optimisation_report() {
  if (status == 0) {
    write_list();
    write_list() << "The solution was found.";
    write_list();
    write_list() << "The final value of the objective function is " << objective;
    write_list();
    write_list() << "The optimal values of X are:";
    write_list();
    for (int32_t i = 1; i <= n && i <= x.size(); ++i) {
      write_list() << "X  (" << i << ") = " << x(i);
    }
  } else {
    write_list();
    write_list() << "An error occoured.";
    write_list() << "The error code is " << status;
    write_list();
  }
}

void IPOPT_PROBLEM::set_problem_variables(std::span<const double> values) {
  if (x.size() != static_cast<int64_t>(values.size())) {
    x.allocate(static_cast<int64_t>(values.size()));
  }
  if (!values.empty() && values.data() != x.data()) {
    std::copy(values.begin(), values.end(), x.data());
  }
}

void IPOPT_PROBLEM::get_problem_objective(double& value) { value = objective; }

void IPOPT_PROBLEM::get_problem_constraints(double* values) {
  const int64_t count = std::min<int64_t>(m, g.size());
  for (int64_t k = 1; k <= count; ++k) values[k - 1] = g(k);
}

void IPOPT_PROBLEM::get_problem_objective_gradient(double* gradient) {
  const int64_t count = std::min<int64_t>(n, objective_gradient.size());
  for (int64_t k = 1; k <= count; ++k) gradient[k - 1] = objective_gradient(k);
}

void IPOPT_PROBLEM::get_problem_jacobian(double* values, int32_t* variables, int32_t* constraints,
                                         int32_t task) {
  if (task == 0) {
    const int64_t count =
        jac_index.is_allocated() ? std::min<int64_t>(nele_jac, jac_index.size(1)) : 0;
    for (int64_t k = 1; k <= count; ++k) {
      variables[k - 1] = jac_index(k, 1);
      constraints[k - 1] = jac_index(k, 2);
    }
    return;
  }
  const int64_t count =
      std::min({static_cast<int64_t>(nele_jac), jac_values.size(), jac_position.size()});
  for (int64_t k = 1; k <= count; ++k) {
    const int32_t p = jac_position(k);
    if (p >= 1 && p <= nele_jac) values[p - 1] = jac_values(k);
  }
}

void IPOPT_PROBLEM::get_problem_hessian(double* values, const double* multipliers, double factor,
                                        int32_t* rows, int32_t* columns, int32_t task) {
  if (task == 0) {
    const int64_t count =
        hess_index.is_allocated() ? std::min<int64_t>(nele_hess, hess_index.size(1)) : 0;
    for (int64_t p = 1; p <= count; ++p) {
      rows[p - 1] = hess_index(p, 1);
      columns[p - 1] = hess_index(p, 2);
    }
    return;
  }
  for (int32_t p = 1; p <= nele_hess; ++p) values[p - 1] = 0.0;
  if (hess_function_start.size() < static_cast<int64_t>(m) + 1) return;
  const int64_t entries = std::min(hess_values.size(), hess_position.size());
  // Entries sharing a position are summed objective first, then by constraint number.
  const auto add = [&](int64_t first, int64_t last, double weight) {
    for (int64_t k = std::max<int64_t>(first, 1); k <= last && k <= entries; ++k) {
      const int32_t p = hess_position(k);
      if (p >= 1 && p <= nele_hess) values[p - 1] = weight * hess_values(k) + values[p - 1];
    }
  };
  add(1, hess_function_start(1) - 1, factor);
  for (int32_t i = 1; i <= m; ++i) {
    add(hess_function_start(i), hess_function_start(i + 1) - 1, multipliers[i - 1]);
  }
}

void IPOPT_PROBLEM::notify_model_after_step(int32_t step, int32_t step_status) {
  if (model != nullptr) model->after_optimisation_step(step, step_status);
}

void IPOPT_PROBLEM::free_optimisation_problem() {
  constraint_multipliers.deallocate();
  lower_bound_multipliers.deallocate();
  upper_bound_multipliers.deallocate();
  x.deallocate();
  x_lower.deallocate();
  x_upper.deallocate();
  g.deallocate();
  g_lower.deallocate();
  g_upper.deallocate();
  objective_gradient.deallocate();
  ddat.deallocate();
  idat.deallocate();
  g_func.deallocate();
  x_func.deallocate();
  jac_values.deallocate();
  jac_position.deallocate();
  jac_index.deallocate();
  jac_row_start.deallocate();
  hess_values.deallocate();
  hess_index.deallocate();
  hess_position.deallocate();
  hess_function_start.deallocate();
  evaluated_point_.deallocate();
  point_evaluated_ = false;
  release_handle();
}

void IPOPT_PROBLEM::evaluate_at_optimiser_point(const double* point, int32_t size, bool always) {
  const int64_t count = at_least_zero(size);
  const bool same = point_evaluated_ && evaluated_point_.size() == count &&
                    (count == 0 || std::equal(point, point + count, evaluated_point_.data()));
  if (same && !always) return;
  set_problem_variables(std::span<const double>(point, static_cast<size_t>(count)));
  evaluate_problem_at_point();
  if (evaluated_point_.size() != count) evaluated_point_.allocate(count);
  if (count > 0) std::copy(point, point + count, evaluated_point_.data());
  point_evaluated_ = true;
}

void IPOPT_PROBLEM::release_handle() {
  if (handle != 0) ipfree(handle);
  handle = 0;
}

}  // namespace nolt
