#include "numerics/optimisation/problem_list.hpp"

#include <algorithm>

namespace nolt {

DYNAMIC_LIST_OF_PROBLEM& problem_list() {
  // Never destroyed: problems released at program end still look their entry up.
  static DYNAMIC_LIST_OF_PROBLEM* list = new DYNAMIC_LIST_OF_PROBLEM();
  return *list;
}

IPOPT_PROBLEM* listed_problem(int32_t position) {
  const DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  if (position < 1 || position > list.count || position > list.items.size()) return nullptr;
  return list.items(position).problem;
}

void DYNAMIC_LIST_OF_PROBLEM::extend_list_of_problems(int32_t n) {
  if (n <= 0) return;
  count = count + n;
  if (capacity < count) {
    capacity = capacity + std::max(n, increment);
    Array1<LIST_OF_PROBLEM> storage(capacity);
    const int32_t kept = std::min<int64_t>(count - n, items.size());
    for (int32_t k = 1; k <= kept; ++k) storage(k) = items(k);
    items = std::move(storage);
  }
}

void DYNAMIC_LIST_OF_PROBLEM::append_problem_to_list(IPOPT_PROBLEM& problem,
                                                     AD_PROBLEM_DEFINITION* definition) {
  extend_list_of_problems(1);
  items(count).problem = &problem;
  problem.list_slot = count;
  problem.user_value = 0;
  if (definition != nullptr) problem.definition = definition;
}

void DYNAMIC_LIST_OF_PROBLEM::init_list_of_problems() {
  increment = 2;
  // Storage for one entry with capacity 0: the first append makes room for two.
  if (!items.is_allocated()) items.allocate(1);
  count = 0;
}

void DYNAMIC_LIST_OF_PROBLEM::solve_problems_in_list(std::optional<int32_t> position) {
  const DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  const int32_t first = position ? *position : 1;
  const int32_t last = position ? *position : list.count;
  for (int32_t k = first; k <= last; ++k) {
    IPOPT_PROBLEM* problem = listed_problem(k);
    if (problem == nullptr) continue;
    if (problem->solve_mode == 1) {
      problem->solve_optimisation_problem_stepwise();
    } else {
      problem->solve_optimisation_problem();
    }
  }
}

void DYNAMIC_LIST_OF_PROBLEM::clear_list_of_problems() {
  items.deallocate();
  count = 0;
  capacity = 0;
}

namespace {

// The problem of the solve (position idat(1) of the list); ierr = 1 when there is none there.
IPOPT_PROBLEM* problem_of(const int32_t* idat, int32_t& ierr) {
  IPOPT_PROBLEM* p = idat != nullptr ? listed_problem(idat[0]) : nullptr;
  ierr = p != nullptr ? 0 : 1;
  return p;
}

}  // namespace

// Every callback evaluates at the optimiser's point when it is not the point evaluated last:
// the optimiser may ask for the objective or the gradient at a new trial point before the
// constraints there, and values of the point before would mislead its line search.
void evaluate_objective_for_ipopt(int32_t n, const double* x, int32_t, double& objective,
                                  int32_t* idat, double*, int32_t& ierr) {
  IPOPT_PROBLEM* p = problem_of(idat, ierr);
  if (p == nullptr) return;
  p->evaluate_at_optimiser_point(x, n);
  p->get_problem_objective(objective);
}

void evaluate_gradient_for_ipopt(int32_t n, const double* x, int32_t, double* gradient,
                                 int32_t* idat, double*, int32_t& ierr) {
  IPOPT_PROBLEM* p = problem_of(idat, ierr);
  if (p == nullptr) return;
  p->evaluate_at_optimiser_point(x, n);
  p->get_problem_objective_gradient(gradient);
}

void evaluate_constraints_for_ipopt(int32_t n, const double* x, int32_t, int32_t, double* g,
                                    int32_t* idat, double*, int32_t& ierr) {
  IPOPT_PROBLEM* p = problem_of(idat, ierr);
  if (p == nullptr) return;
  p->evaluate_at_optimiser_point(x, n);
  p->get_problem_constraints(g);
}

void evaluate_jacobian_for_ipopt(int32_t task, int32_t n, const double* x, int32_t, int32_t,
                                 int32_t, int32_t* constraints, int32_t* variables, double* values,
                                 int32_t* idat, double*, int32_t& ierr) {
  IPOPT_PROBLEM* p = problem_of(idat, ierr);
  if (p == nullptr) return;
  // The structure is asked for without a point.
  if (task != 0 && x != nullptr) p->evaluate_at_optimiser_point(x, n);
  p->get_problem_jacobian(values, variables, constraints, task);
}

void evaluate_hessian_for_ipopt(int32_t task, int32_t n, const double* x, int32_t,
                                double objective_factor, int32_t, const double* multipliers,
                                int32_t, int32_t, int32_t* rows, int32_t* columns, double* values,
                                int32_t* idat, double*, int32_t& ierr) {
  IPOPT_PROBLEM* p = problem_of(idat, ierr);
  if (p == nullptr) return;
  if (task != 0 && x != nullptr) p->evaluate_at_optimiser_point(x, n);
  p->get_problem_hessian(values, multipliers, objective_factor, rows, columns, task);
}

}  // namespace nolt
