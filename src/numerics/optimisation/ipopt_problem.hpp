#pragma once
// IPOPT_PROBLEM: one nonlinear program for the interior-point optimiser (n variables with
// bounds, an objective, m constraints with bounds, sparse first and second derivatives), its
// set-up, solve sequences, options and report. Values come from the linked model (kind 1 or
// -1), from a problem definition evaluated by automatic differentiation, or from the built-in
// test problem (kind 0, Hock-Schittkowski 71).
//
// Arrays are one-based. The Jacobian is given to the optimiser as (constraint, variable)
// pairs; the Lagrangian Hessian as its upper triangle, each structural entry once, summed from
// the per-function second derivatives.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "numerics/ad/ad_types.hpp"

namespace nolt {

// The linear solver sent to the optimiser for the choice `requested`: "mumps" for a choice
// without a library on this platform (trailing blanks and case ignored, as the optimiser reads
// its choices; the first such choice of the process prints one WARNING line), else `requested`
// unchanged. The problem record keeps the name asked for.
std::string_view ipopt_linear_solver_sent(std::string_view requested);

class OptimisationHooks;
struct AD_PROBLEM_DEFINITION;

class IPOPT_PROBLEM {
 public:
  // The default record.
  IPOPT_PROBLEM() = default;
  // A problem owns an optimiser handle and holds one position of the problem list.
  IPOPT_PROBLEM(const IPOPT_PROBLEM&) = delete;
  IPOPT_PROBLEM& operator=(const IPOPT_PROBLEM&) = delete;
  // Frees the arrays and the handle, and empties the problem's entry of the problem list so
  // that no callback can reach it afterwards.
  virtual ~IPOPT_PROBLEM();

  // Operations, in slot order.
  virtual void solve_optimisation_problem();
  virtual void solve_optimisation_problem_stepwise();
  virtual void setup_optimisation_problem();
  virtual void build_derivative_structure();
  // part 1: point arrays; 3: structure arrays; 2: both; any other value: nothing.
  virtual void allocate_problem_arrays(int32_t part = 1);
  virtual void build_dense_derivative_structure();
  virtual void evaluate_problem_at_point();
  virtual void create_ipopt_handle();
  virtual void set_ipopt_options();
  virtual void run_ipopt_solver();
  virtual void run_ipopt_solver_stepwise();
  virtual void print_optimisation_report();
  virtual void set_problem_variables(std::span<const double> x);
  virtual void get_problem_objective(double& value);
  virtual void get_problem_constraints(double* g);
  virtual void get_problem_objective_gradient(double* gradient);
  // task 0: variables(k), constraints(k) = the structure of entry k; otherwise
  // values(jac_position(k)) = jac_values(k). The optimiser's arrays hold nele_jac entries.
  virtual void get_problem_jacobian(double* values, int32_t* variables, int32_t* constraints,
                                    int32_t task);
  // task 0: rows(p), columns(p) of the optimiser's entry p; otherwise the Lagrangian Hessian
  // factor * objective + sum of multipliers(i) * constraint i, nele_hess values.
  virtual void get_problem_hessian(double* values, const double* multipliers, double factor,
                                   int32_t* rows, int32_t* columns, int32_t task);
  virtual void notify_model_after_step(int32_t step, int32_t status);

  // Slot 10 under the name of the derived problems' operation tables.
  void run_ipopt_solver_warm_start() { run_ipopt_solver_stepwise(); }

  // Frees every array and releases the optimiser handle.
  void free_optimisation_problem();

  // Evaluates the problem at x (n values) unless x is the point evaluated last: the callbacks
  // and the start of a solve use it, so that values always belong to the optimiser's point.
  // `always` evaluates even at the point evaluated last.
  void evaluate_at_optimiser_point(const double* x, int32_t n, bool always = false);

  // Fields, in record order.
  int32_t kind = 0;
  int32_t list_index = 0;
  double objective = 0.0;
  FUNC objective_func;
  int32_t n = 0;
  Array1<double> x;
  Array1<FUNC> x_func;
  Array1<double> x_lower;
  Array1<double> x_upper;
  int32_t m = 0;
  Array1<double> g;
  Array1<FUNC> g_func;
  Array1<double> g_lower;
  Array1<double> g_upper;
  Array1<double> objective_gradient;
  int32_t nele_jac = 0;
  Array1<double> jac_values;
  Array2<int32_t> jac_index;
  Array1<int32_t> jac_row_start;
  Array1<int32_t> jac_position;
  int32_t n_hess_entries = 0;
  int32_t nele_hess = 0;
  Array2<int32_t> hess_index;
  Array1<double> hess_values;
  Array1<int32_t> hess_function_start;
  Array1<int32_t> hess_position;
  Array1<double> constraint_multipliers;
  // Multipliers of the lower and upper variable bounds returned by a solve (read back as
  // starting multipliers under warm start); the bounds themselves are never overwritten.
  Array1<double> lower_bound_multipliers;
  Array1<double> upper_bound_multipliers;
  int32_t index_style = 1;
  int32_t setup_marker = 0;
  int32_t ddat_size = 1;
  int32_t idat_size = 2;
  Array1<double> ddat;
  Array1<int32_t> idat;
  int64_t handle = 0;
  int32_t status = 0;
  int32_t iteration_count = 0;  // the optimiser's iterations in the last solve
  // A start point that the model's settlement of its states gives the next solve of the same
  // problem, taken once (then emptied) in place of the problem's own start point.
  Array1<double> next_start;
  int32_t list_slot = 0;
  int32_t user_value = 0;
  int32_t solve_mode = 0;
  OptimisationHooks* model = nullptr;
  AD_PROBLEM_DEFINITION* definition = nullptr;
  // The stepwise solve's window: the model's end time, time step and current time when a model
  // is linked, else the three values below, which the owner sets before a stepwise solve.
  double* step_end = nullptr;
  double* step_size = nullptr;
  double* step_current = nullptr;
  double own_step_end = 0.0;
  double own_step_size = 0.0;
  double own_step_current = 0.0;
  bool is_set_up = false;
  bool print_report = true;

  // Options given to the optimiser.
  std::string mu_strategy = "monotone";
  double mu_init = 0.1;
  std::string linear_solver = "ma27";
  int32_t print_level = 5;
  bool warm_start_between_steps = false;
  bool warm_start_init_point = false;
  int32_t max_iter = 3000;
  std::string linear_scaling_on_demand = "yes";
  double dual_inf_tol = 1e-9;
  double constr_viol_tol = 1e-9;
  double tol = 1e-9;
  double acceptable_tol = 1e-8;
  int32_t acceptable_iter = 10;
  double acceptable_constr_viol_tol = 1e-6;
  double acceptable_dual_inf_tol = 1e-6;
  double bound_frac = 1e-9;
  double bound_push = 1e-9;
  double slack_bound_frac = 1e-9;
  double slack_bound_push = 1e-9;
  double warm_start_bound_frac = 1e-8;
  double warm_start_bound_push = 1e-8;
  double warm_start_slack_bound_frac = 1e-6;
  double warm_start_slack_bound_push = 1e-6;
  std::string print_timing_statistics = "no";
  std::string print_info_string = "no";
  std::string ma97_scaling = "dynamic";
  std::string ma97_order = "auto";
  double obj_scaling_factor = 1.0;

 private:
  friend class OptimisationHooks;
  void release_handle();
  // Set x, evaluate and take g through the problem's own entry of the problem list: the values
  // at the start point are in place before the optimiser's first callback.
  void evaluate_start_point();
  // The start point's evaluation and the optimiser's solve from it, repeated while the linked
  // model settles states of its program at the result.
  void solve_from_start_point();
  // The point of the last evaluation made for the optimiser.
  Array1<double> evaluated_point_;
  bool point_evaluated_ = false;
};

}  // namespace nolt
