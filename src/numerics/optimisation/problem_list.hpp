#pragma once
// The process-wide list of optimisation problems through which the optimiser's callbacks find
// the problem being solved (the first integer of the solve's user data is its position), and
// the five callbacks.
//
// The list takes no lock: callers working from several threads serialise every creation,
// entry, release and clearing of problems, and the list does not change while a solve runs.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {

struct LIST_OF_PROBLEM {
  IPOPT_PROBLEM* problem = nullptr;  // not owned
};

class DYNAMIC_LIST_OF_PROBLEM {
 public:
  virtual ~DYNAMIC_LIST_OF_PROBLEM() = default;

  // Operations, in slot order.
  // Adds n empty entries at the end.
  virtual void extend_list_of_problems(int32_t n);
  // Adds one entry holding the problem; a definition given is attached to the problem.
  virtual void append_problem_to_list(IPOPT_PROBLEM& problem,
                                      AD_PROBLEM_DEFINITION* definition = nullptr);
  // Empties the list and sets the growth step 2.
  virtual void init_list_of_problems();
  // Solves entry `position`, or every entry in order (of the process-wide list, whatever list
  // it is called on).
  virtual void solve_problems_in_list(std::optional<int32_t> position = std::nullopt);

  // Frees the storage and empties the list; the growth step stays.
  void clear_list_of_problems();

  Array1<LIST_OF_PROBLEM> items;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The problem list of the process.
DYNAMIC_LIST_OF_PROBLEM& problem_list();

// The problem of entry `position` of the process-wide list; nullptr when there is none.
IPOPT_PROBLEM* listed_problem(int32_t position);

// The five callbacks given to the optimiser (objective, constraints, gradient, Jacobian,
// Hessian). Each finds its problem at position idat(1) of the process-wide list, evaluates it
// when x is not the point evaluated last, and sets ierr = 0; ierr = 1 when no problem stands
// at that position.
void evaluate_objective_for_ipopt(int32_t n, const double* x, int32_t new_x, double& objective,
                                  int32_t* idat, double* ddat, int32_t& ierr);
void evaluate_gradient_for_ipopt(int32_t n, const double* x, int32_t new_x, double* gradient,
                                 int32_t* idat, double* ddat, int32_t& ierr);
void evaluate_constraints_for_ipopt(int32_t n, const double* x, int32_t new_x, int32_t m, double* g,
                                    int32_t* idat, double* ddat, int32_t& ierr);
void evaluate_jacobian_for_ipopt(int32_t task, int32_t n, const double* x, int32_t new_x, int32_t m,
                                 int32_t nz, int32_t* constraints, int32_t* variables,
                                 double* values, int32_t* idat, double* ddat, int32_t& ierr);
void evaluate_hessian_for_ipopt(int32_t task, int32_t n, const double* x, int32_t new_x,
                                double objective_factor, int32_t m, const double* multipliers,
                                int32_t new_multipliers, int32_t nnzh, int32_t* rows,
                                int32_t* columns, double* values, int32_t* idat, double* ddat,
                                int32_t& ierr);

}  // namespace nolt
