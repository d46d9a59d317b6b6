#pragma once
// The values of a network's nonlinear program at its problem's point: the point loaded into
// the elements' step states, the objective with its gradient and second derivatives, every
// element's constraint values, first derivatives and second derivatives, written at the slots
// that the set-up fixed (no search or sort here).
//
// Constraint values are the element equations' residuals F (the rows carry -F), their first
// derivatives the rows' coefficients. Second derivatives are exact for pipes (in their
// discharge and roughness), reaches, weirs between chambers whose levels move with their
// volumes, pumps and their relative-discharge constraints; the others (a pipe's end chambers,
// a chamber's leakage and demand products, a weir or pump end whose curvature is not at hand)
// are central differences of the exact first derivatives in the element's own state, so that
// the rows and their derivatives share one unit whatever unit a law is written in.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// Copies the problem's point into the step states of every element of the horizon and
// derives what depends on it (levels, heads, air volumes and pressures); clears the per-step
// accumulators of an evaluation.
void load_optimisation_point(NETWORK_BERNOULLI& network);
// The program's point from the elements' step states: the inverse of the loading.
void collect_optimisation_point(NETWORK_BERNOULLI& network, Array1<double>& x);

// The pump terms of the objective at the problem's point: each pump's objective polynomial
// over the horizon with its gradient, its second-derivative values stored from position e + 1
// on (e advanced past them), in the order of the objective's Hessian structure.
void evaluate_pump_terms(NETWORK_BERNOULLI& network, int32_t& e);

// Objective, gradient and the objective's second-derivative values: chamber targets,
// chamber and link measurements, then the pump terms.
void evaluate_network_objective(NETWORK_BERNOULLI& network);

// The whole evaluation: point, objective, element rows, value dumps.
void evaluate_network_nlp_values(NETWORK_BERNOULLI& network);

// One element's rows of the program, as the whole evaluation writes them: the constraint
// values, first and second derivatives of every step of the horizon at the point loaded, into
// the problem of the element's network (nothing without one). A chamber's and a junction's
// water balance (a closed chamber's air balance is the evaluation's), a link's equation (the
// flat-roughness columns are the whole evaluation's), a pump's head equation with its
// relative-discharge and Qbep constraints.
void evaluate_chamber_constraints(CHAMBER& chamber);
void evaluate_junction_constraints(CHAMBER& junction);
// A closed chamber's air-mass balance at every step, as the whole evaluation writes it; other
// chambers write nothing.
void compute_chamber_balance(CHAMBER& chamber);

// The curvature of a node's leak L p^1.18 in its head, L its leakage coefficient times its
// attached half length and p the pressure height at `head`: 1.18 0.18 L / p^0.82, 0 where the
// node loses nothing (p at or below 0).
double leakage_curvature(const CHAMBER& node, double head);
// The single second-derivative entry of a node's leakage in its own unknown at the network's
// current step (step 1 without a network): values(1) with the unknown in first(1) and
// second(1), count 1 for a node with leakage, 0 otherwise; residual and second_value 0. A
// held chamber reports no entry (its value 1.0 is left in values(1)) and, fed by a series,
// takes the series' volume at that step.
void evaluate_chamber_leakage_hessian(CHAMBER& chamber, Array1<double>& values,
                                      Array1<int32_t>& first, Array1<int32_t>& second,
                                      int32_t& count, double& residual, double& second_value);
void evaluate_junction_leakage_hessian(CHAMBER& junction, Array1<double>& values,
                                       Array1<int32_t>& first, Array1<int32_t>& second,
                                       int32_t& count, double& residual, double& second_value);
void fill_pipe_constraint_values(PIPE& link);
void fill_pump_constraint_values(PUMP_LINEAR& pump);

// One value per line, in index order: "Value_constraint.txt", "Value_Jac_G.txt" and
// "Value_Hessian.txt" are written by it into the network's directory. An existing file that
// cannot be deleted is left as it is.
void write_value_column_file(const Array1<double>& values, const std::string& name);

// Makes evaluate_network_nlp_values the network's evaluation of its program.
void install_network_nlp_values();

}  // namespace nolt
