#include "numerics/optimisation/optimisation_hooks.hpp"

#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

OptimisationHooks::OptimisationHooks(const OptimisationHooks& other)
    : end_time(other.end_time), current_time(other.current_time), time_step(other.time_step) {}

OptimisationHooks& OptimisationHooks::operator=(const OptimisationHooks& other) {
  end_time = other.end_time;
  current_time = other.current_time;
  time_step = other.time_step;
  return *this;
}

OptimisationHooks::~OptimisationHooks() = default;

void OptimisationHooks::create_model_optimisation_problem(std::optional<int32_t> kind,
                                                          std::optional<int32_t> solve_mode) {
  if (optimisation_problem) {
    // The earlier problem keeps its list position; only its optimiser handle goes.
    optimisation_problem->release_handle();
    replaced_problems_.push_back(std::move(optimisation_problem));
  }
  optimisation_problem = std::make_unique<IPOPT_PROBLEM>();
  IPOPT_PROBLEM& p = *optimisation_problem;
  DYNAMIC_LIST_OF_PROBLEM& list = problem_list();
  list.extend_list_of_problems(1);
  list.items(list.count).problem = &p;
  p.list_slot = list.count;
  p.list_index = list.count;
  p.user_value = 0;
  p.kind = kind.value_or(-1);
  if (solve_mode) p.solve_mode = *solve_mode;
  p.model = this;
  has_optimisation_problem = 1;
}

void OptimisationHooks::define_optimisation_problem() {}

void OptimisationHooks::after_optimisation_step(int32_t, int32_t) {}

bool OptimisationHooks::settle_optimisation_states(int32_t) { return false; }

void OptimisationHooks::solve_model_optimisation_problem() {
  if (!optimisation_problem) create_model_optimisation_problem();
  // The single solve of the problem record itself: the steps below are the record's own
  // operations, whatever a derived problem class overrides.
  IPOPT_PROBLEM& p = *optimisation_problem;
  if (!p.is_set_up) p.IPOPT_PROBLEM::setup_optimisation_problem();
  p.IPOPT_PROBLEM::create_ipopt_handle();
  p.IPOPT_PROBLEM::set_ipopt_options();
  p.IPOPT_PROBLEM::run_ipopt_solver();
  if (p.print_report) p.IPOPT_PROBLEM::print_optimisation_report();
}

void OptimisationHooks::evaluate_optimiser_derivatives() {}

}  // namespace nolt
