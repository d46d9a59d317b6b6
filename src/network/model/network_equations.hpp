#pragma once
// The equation operations of a network's elements as the structure build and the time loop
// reach them: one row record, and the table of operations by element kind that the module
// writing the rows installs once. A kind whose operation is not installed has no rows yet.

#include <cstdint>
#include <functional>

#include "core/containers/array.hpp"
#include "network/chambers/chamber.hpp"
#include "network/links/pipe_family.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {

// One equation's row: count coefficients with their columns (unknown numbers of the step; -q
// the previous step's unknown q, 0 a place without an unknown), the residual with its sign
// reversed (the Newton right-hand side) and the value of the equation's own unknown. Sized
// once by the caller; an operation writes at most `capacity` entries.
struct NETWORK_EQUATION_ROW {
  Array1<double> coefficients;
  Array1<int32_t> columns;
  int32_t count = 0;
  int32_t capacity = 0;
  double residual = 0.0;
  double value = 0.0;
  void size_row(int32_t n) {
    capacity = n;
    coefficients.allocate(n);
    columns.allocate(n);
    count = 0;
  }
};

// An operation fills the row of its element for a time step dt at series position k.
struct NETWORK_EQUATIONS {
  // The water row of a chamber slot (the junction row for an INCOMPRESSIBLE_JUNCTION).
  std::function<void(CHAMBER&, NETWORK_EQUATION_ROW&, double dt, int32_t k)> chamber_equation;
  std::function<void(CHAMBER&, NETWORK_EQUATION_ROW&, double dt, int32_t k)> air_mass_equation;
  std::function<void(PIPE&, NETWORK_EQUATION_ROW&, double dt, int32_t k)> pipe_equation;
  std::function<void(VALVE&, NETWORK_EQUATION_ROW&, double dt, int32_t k)> valve_equation;
  std::function<void(PUMP_LINEAR&, NETWORK_EQUATION_ROW&, double dt, int32_t k)> pump_equation;
};

// The table of the equation operations.
NETWORK_EQUATIONS& network_equations();

class NETWORK_BERNOULLI;
// The set-up of the network's nonlinear program, installed by the module that builds it; the
// network's define_optimisation_problem calls it.
std::function<void(NETWORK_BERNOULLI&)>& network_program_builder();
// The evaluation of that program at its problem's point, and the preparation of the next
// step after each solve of a stepwise run, installed by the same module; the network's
// evaluate_optimiser_derivatives and after_optimisation_step call them.
std::function<void(NETWORK_BERNOULLI&)>& network_program_evaluator();
std::function<void(NETWORK_BERNOULLI&, int32_t step, int32_t status)>& network_step_preparer();
// The states of the program's pumps and valves settled at the result of a solve of the given
// status, installed by the same module; true when one changed (the network's
// settle_optimisation_states calls it).
std::function<bool(NETWORK_BERNOULLI&, int32_t status)>& network_program_settler();

// The network's computation, start preparation and start as the run module installs them;
// the model operations of a network call them, and report them missing while they are not.
// The closing of the results (last lines, files closed, plot scripts) comes from the same
// module; without it no result file was opened and there is nothing to close.
struct NETWORK_RUN_OPERATIONS {
  std::function<void(NETWORK_BERNOULLI&)> compute;
  std::function<void(NETWORK_BERNOULLI&)> prepare_start;
  std::function<void(NETWORK_BERNOULLI&)> start;
  std::function<void(NETWORK_BERNOULLI&)> close_results;
};

NETWORK_RUN_OPERATIONS& network_run_operations();

}  // namespace nolt
