#pragma once
// The optimisation operations and fields that every model inherits from the model root:
// creating, defining, stepping, solving and evaluating the model's own nonlinear program.
// The model root derives from this class; a model that solves its own program overrides
// define_optimisation_problem and evaluate_optimiser_derivatives (and after_optimisation_step
// when it follows a stepwise solve).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "numerics/optimisation/ipopt_problem.hpp"

namespace nolt {

class OptimisationHooks {
 public:
  OptimisationHooks() = default;
  // A copy of a model starts without a problem: a problem belongs to one model and holds one
  // position of the problem list.
  OptimisationHooks(const OptimisationHooks& other);
  OptimisationHooks& operator=(const OptimisationHooks& other);
  virtual ~OptimisationHooks();

  // Operations, in the order of the model operation table.
  // Makes a new problem (kind -1 unless given), enters it in the problem list and links it to
  // this model.
  virtual void create_model_optimisation_problem(std::optional<int32_t> kind = std::nullopt,
                                                 std::optional<int32_t> solve_mode = std::nullopt);
  // Sets up n, m, the arrays, bounds, start point and derivative structure of the model's
  // problem; nothing by default.
  virtual void define_optimisation_problem();
  // Called after every step of a stepwise solve; nothing by default.
  virtual void after_optimisation_step(int32_t step, int32_t status);
  // Called after every solve of the model's problem with the optimiser's status: true when the
  // model changed states that its program holds fixed (a pump closed), so that the same point
  // is solved once more with them. False by default.
  virtual bool settle_optimisation_states(int32_t status);
  // Creates the problem when the model has none, then solves it once.
  virtual void solve_model_optimisation_problem();
  // Writes objective, g, objective_gradient, jac_values and hess_values of the model's problem
  // at its current x; nothing by default.
  virtual void evaluate_optimiser_derivatives();

  // The model's optimisation problem (owned; empty until created).
  std::unique_ptr<IPOPT_PROBLEM> optimisation_problem;
  // 1 once the model has an associated optimisation problem.
  int32_t has_optimisation_problem = 0;
  // The model's time window (s): the stepwise solve reads the end time and the time step and
  // advances the current time by one step before every step.
  double end_time = 0.0;
  double current_time = 0.0;
  double time_step = 0.0;

 private:
  // Problems replaced by a newer one: kept alive (their handles released) because the problem
  // list still refers to them at their positions.
  std::vector<std::unique_ptr<IPOPT_PROBLEM>> replaced_problems_;
};

}  // namespace nolt
