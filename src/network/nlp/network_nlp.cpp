#include "network/nlp/network_nlp.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"
#include "network/nlp/nlp_structure.hpp"
#include "network/nlp/sparse_structure_lists.hpp"
#include "network/numbering/numbering.hpp"

namespace nolt {
namespace {

// A pump asks for its opening factor, its Qbep and their constraints with 0; a numbered one
// holds its number from an earlier set-up, which asks again.
void renew_pump_requests(PUMP_LINEAR& p) {
  for (int32_t* q : {&p.opening_unknown, &p.bep_unknown, &p.operating_range_constraint,
                     &p.bep_range_constraint}) {
    if (*q > 0) *q = 0;
  }
}

// The numbering must give exactly the unknowns counted for step 1, or positions would fall
// outside the program.
void check_numbering(const NETWORK_BERNOULLI& net) {
  if (net.step_count < 1) return;
  const int64_t numbered = net.unknown_owner.size();
  // Series unknowns placed in step 1 are no unknowns of the step numbering.
  const int32_t placed =
      net.series_global_positions ? globally_placed_series_shift(net, net.step_counts(1, 1), 1) : 0;
  if (numbered != net.step_counts(1, 1) - placed) {
    stop("Error in build_network_nlp : the step numbering gives " + std::to_string(numbered) +
         " unknowns where the counts of step 1 give " + std::to_string(net.step_counts(1, 1)));
  }
}

// Delete `name` when it exists: 0, or the failed deletion's status.
int32_t delete_existing(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return 0;
  return std::remove(name.c_str()) == 0 ? 0 : 1;
}

void write_pairs(const std::string& name, const Array2<int32_t>& a) {
  WholeFileStream out;
  if (!out.open(name)) stop("Error writing file: " + name);
  const int64_t rows = a.is_allocated() ? a.size(1) : 0;
  for (int64_t k = 1; k <= rows; ++k) out << a(k, 1) << ',' << a(k, 2) << '\n';
  out.close();
}

// Rows of the problem's compressed Hessian from the produced entries: one sort of the keys
// carrying each entry's number in owner order, one pass over the sorted keys.
void compress_hessian(NETWORK_BERNOULLI& net, IPOPT_PROBLEM& p, const NLP_STRUCTURE& a) {
  const int32_t produced = a.hessian_entry_count;
  const int32_t m = p.m;
  // Owner order: the objective's entries, then constraint 1's, 2's, ..., each in production
  // order (a cursor per owner: the rows of one owner need not be consecutive).
  std::vector<int32_t> cursor(static_cast<size_t>(m) + 2, 0);
  cursor[0] = 1;
  for (int32_t c = 0; c <= m; ++c) cursor[c + 1] = cursor[c] + a.hessian_row_counts(c + 1);
  // The working key list set: the keys, each entry's number in owner order, and the distinct
  // position of each sorted key.
  Array1<DYNAMIC_LIST_OF_INTEGER_8> work(3);
  for (DYNAMIC_LIST_OF_INTEGER_8& l : work) {
    l.init_list_of_integer_8(std::max(produced, 1));
    l.increase_list_of_integer_8(produced);
  }
  for (int32_t e = 0; e < produced; ++e) {
    work(1).values(e + 1) = a.hessian_keys[e];
    work(2).values(e + 1) = cursor[a.hessian_owners[e]]++;
  }
  if (produced > 0) quicksort_keys(1, produced, work(1).values.data(), work(2).values.data());
  DYNAMIC_LIST_OF_INTEGER second_indices, first_indices;
  second_indices.init_list_of_integer(std::max(produced, 1));
  first_indices.init_list_of_integer(std::max(produced, 1));
  int32_t entries = 0;
  int32_t distinct = produced;
  add_structure_entries(work, second_indices, first_indices, p.n, entries, distinct);
  p.n_hess_entries = entries;
  p.nele_hess = distinct;
  p.nele_jac = a.jacobian_entry_count;
  p.allocate_problem_arrays(3);
  for (int32_t k = 1; k <= distinct; ++k) {
    p.hess_index(k, 1) = second_indices.values(k);
    p.hess_index(k, 2) = first_indices.values(k);
  }
  for (int32_t k = 1; k <= produced; ++k) {
    const int32_t e = static_cast<int32_t>(work(2).values(k));
    p.hess_position(e) = static_cast<int32_t>(work(3).values(k));
  }
  p.hess_function_start(1) = a.hessian_row_counts(1) + 1;
  p.jac_row_start(1) = 1;
  for (int32_t c = 1; c <= m; ++c) {
    p.hess_function_start(c + 1) = p.hess_function_start(c) + a.hessian_row_counts(c + 1);
    p.jac_row_start(c + 1) = p.jac_row_start(c) + a.jacobian_row_counts(c + 1);
  }
  // The network keeps the owner of every produced entry and the slot of each in owner order.
  for (auto& l : net.long_structure_lists) l.reset_list_of_integer_8();
  net.long_structure_lists.deallocate();
  net.long_structure_lists.allocate(2);
  DYNAMIC_LIST_OF_INTEGER_8& owners = net.hessian_constraint_list();
  owners.init_list_of_integer_8(std::max(produced, 1));
  for (const int32_t o : a.hessian_owners) owners.add_to_list_of_integer_8(o);
  net.long_structure_lists(2).init_list_of_integer_8(std::max(produced, 1));
  set_structure_position(net, work, produced);
}

// Jacobian rows grouped by constraint, production order kept within a constraint.
void group_jacobian(IPOPT_PROBLEM& p, const NLP_STRUCTURE& a) {
  std::vector<int32_t> cursor(static_cast<size_t>(p.m) + 1, 0);
  for (int32_t c = 1; c <= p.m; ++c) cursor[c] = p.jac_row_start(c);
  for (size_t e = 0; e < a.jacobian_rows.size(); ++e) {
    const int32_t k = cursor[a.jacobian_rows[e]]++;
    p.jac_index(k, 1) = a.jacobian_columns[e];
    p.jac_index(k, 2) = a.jacobian_rows[e];
  }
  for (int32_t k = 1; k <= p.nele_jac; ++k) p.jac_position(k) = k;
}

template <class Array, class F>
void each(Array& elements, const F& f) {
  for (auto& e : elements) f(e);
}

}  // namespace

void record_network_nlp_entries(NETWORK_BERNOULLI& net, NLP_STRUCTURE& a) {
  add_objective_hessian_structure(net, a);
  // A closed chamber of the pressurised slots has its air mass numbered too.
  visit_program_elements(
      net,
      [&](CHAMBER& c) {
        add_chamber_jacobian_structure(c, a);
        add_chamber_air_structure(c, a);
      },
      [&](PIPE& l) { add_pipe_jacobian_structure(l, a); },
      [&](PUMP_LINEAR& u) { add_pump_jacobian_structure(u, a); });
  add_exchange_unknown_bounds(net, a);
}

void refresh_series_of_one_step(NETWORK_BERNOULLI& net) {
  // The step of a one-step program ends one time step after the run's start: a stepwise run
  // sets its program up once, at its start, and a run started later reads its series there,
  // not at the first step of a run from 0.
  const double t_end = net.start_time + net.time_step;
  for (int32_t k = 1; k <= net.n_series && k <= net.series_tables.size(); ++k) {
    TABULAR_VALUES* t = net.series_tables(k);
    if (!t || t->row_count < 1 || !t->values.is_allocated()) continue;
    if (t->interpolation_mode == 0) {
      t->average_tabular_values_over_window(t_end);
    } else if (t->interpolation_mode < 2) {
      // Outside its rows a series holds its end row, as its window mean and the time loop's
      // exchange series do, never a value its end slope leads to.
      interpolate_series_holding_ends(*t, t_end);
    }
  }
}

void evaluate_exchange_tables(NETWORK_BERNOULLI& net, double t, bool interpolation_only) {
  for (int32_t j = 1; j <= net.exchange_count && j <= net.exchange_series.size(); ++j) {
    TABULAR_VALUES* table = net.exchange_series(j);
    if (table == nullptr || !table->values.is_allocated() || table->values.size(1) < 1 ||
        table->values.size(2) < 2) {
      continue;
    }
    if (table->interpolation_mode == 0 && !interpolation_only) {
      table->average_tabular_values_over_window(t);
    } else if (table->interpolation_mode == 0 || table->interpolation_mode == 1) {
      // Before its first row and past its last, a series holds its end value, as its window
      // mean does: carried on along its end slope, a demand falling at the end of its series
      // would turn into an inflow, and one starting after the run would take values no row
      // gives. A table of one row holds it in any case.
      interpolate_series_holding_ends(*table, t);
    }
  }
}

void build_network_nlp(NETWORK_BERNOULLI& net) {
  if (!net.optimisation_problem) {
    stop("Error in build_network_nlp : the network has no optimisation problem");
  }
  IPOPT_PROBLEM& p = *net.optimisation_problem;
  // Every step of the horizon reads its element series from the row of the step under way on;
  // a run that ends before the step under way ends leaves it no row (the row index comes out 0
  // or below), and the elements would read before their series.
  if ((net.single_step == 1 || net.step_count >= 1) && time_step_index(net, 1) < 1) {
    stop("Error in build_network_nlp : the run ends (end time " + double_to_text(net.end_time) +
         " s, maximum time " + double_to_text(net.maximum_time) +
         " s) before the end of the step under way at " + double_to_text(net.current_time) +
         " s (start time " + double_to_text(net.start_time) + " s, time step " +
         double_to_text(net.time_step) + " s): its steps have no row of the series");
  }
  // The element series hold the run's used steps and no more: a horizon whose last step reads
  // a later row (a step under way past them, or a maximum or end time beyond them) would read
  // past every element's series.
  const int32_t horizon = net.single_step == 1 ? 1 : std::max(net.step_count, 0);
  if (horizon >= 1 && time_step_index(net, horizon) > net.used_step_count) {
    stop("Error in build_network_nlp : the horizon of " + std::to_string(horizon) +
         (horizon == 1 ? " step" : " steps") + " from the step under way at " +
         double_to_text(net.current_time) + " s (start time " + double_to_text(net.start_time) +
         " s, time step " + double_to_text(net.time_step) + " s) reads row " +
         std::to_string(time_step_index(net, horizon)) +
         " of the series, past the \"Number of time used steps\" " +
         std::to_string(net.used_step_count));
  }
  net.max_entry_span = 0;
  net.nlp_evaluation_count = 0;
  net.program_state_passes = 0;
  net.program_states_settling = false;
  net.settled_solution.held = false;
  for (VALVE& v : net.valves) v.set_point_unheld = false;
  const int32_t used_steps = net.used_step_count;
  if (net.single_step == 1) {
    net.step_count = 1;
    net.used_step_count = 1;
  }
  // The exchange series on the program's time grid. Their interpolation modes stay: the
  // per-solve refresh of an optimisation-driven run reads them, each as its exchange was set.
  net.build_boundary_series(false);
  const int32_t steps = std::max(net.step_count, 0);
  net.step_counts.deallocate();
  net.step_counts.allocate(steps, 2);
  net.step_counts.fill(0);
  net.roughness_unknowns = false;
  net.demand_unknowns = false;
  each(net.pumps, renew_pump_requests);
  each(net.regulated_pumps, renew_pump_requests);
  count_horizon_unknowns(net, p.n);
  count_horizon_constraints(net, p.m);
  net.total_constraints = p.m;
  net.partition_network();
  const bool companions = net.companion_unknowns;
  net.step_coupling_mode = 2;
  net.companion_unknowns = false;
  number_network_unknowns(net);
  net.sum_attached_half_lengths();
  net.companion_unknowns = companions;
  check_numbering(net);
  net.max_step_unknowns = std::numeric_limits<int32_t>::min();
  net.max_step_constraints = std::numeric_limits<int32_t>::min();
  for (int32_t r = 1; r <= steps; ++r) {
    net.max_step_unknowns = std::max(net.max_step_unknowns, net.step_counts(r, 1));
    net.max_step_constraints = std::max(net.max_step_constraints, net.step_counts(r, 2));
  }
  // Keys (j - 1) n + i must stay below 2^62.
  if (static_cast<double>(p.n) * static_cast<double>(p.n) > 4.611686018427387904e18) {
    stop("Error in build_network_nlp : " + std::to_string(p.n) +
         " unknowns are too many for the Hessian keys");
  }

  p.allocate_problem_arrays(1);
  p.x.fill(0.0);
  p.x_upper.fill(1e40);
  p.x_lower.fill(-1e40);
  p.g_lower.fill(0.0);
  p.g_upper.fill(0.0);
  p.g.fill(0.0);
  NLP_STRUCTURE a;
  a.network = &net;
  a.time_step = net.time_step;
  a.lower_bounds = &p.x_lower;
  a.start_point = &p.x;
  a.upper_bounds = &p.x_upper;
  a.constraint_lower_bounds = &p.g_lower;
  a.constraint_upper_bounds = &p.g_upper;
  a.reset(p.n, p.m);
  const size_t expected = static_cast<size_t>(4) * std::max(net.max_step_unknowns, 0) * steps;
  a.jacobian_rows.reserve(expected);
  a.jacobian_columns.reserve(expected);

  if (net.step_count == 1) {
    refresh_series_of_one_step(net);
    // The stepping reads the exchange tables read by time after each solve, for the next one:
    // the first solve takes them here, at the end of its step, as the Newton loop's first step
    // does, not the values they held before any lookup.
    evaluate_exchange_tables(net, net.start_time + net.time_step);
  }
  record_network_nlp_entries(net, a);
  if (net.dump_effective_connections) write_effective_connections(net, "Nb_effec_connec.txt");
  net.current_step_index = 1;

  compress_hessian(net, p, a);
  group_jacobian(p, a);
  if (net.single_step == 1) net.used_step_count = used_steps;
  if (net.dump_structure_positions) write_structure_positions(p.jac_index, p.hess_index);
}

void install_network_nlp() { network_program_builder() = build_network_nlp; }

int32_t write_structure_positions(const Array2<int32_t>& jacobian_positions,
                                  const Array2<int32_t>& hessian_positions) {
  const std::string jacobian = "Jacobian_Position.txt";
  const std::string hessian = "Hessian_Position.txt";
  int32_t status = delete_existing(jacobian);
  // The Hessian file's deletion decides when both files were there.
  std::error_code ec;
  if (std::filesystem::exists(hessian, ec)) status = delete_existing(hessian);
  if (status != 0) return status;
  write_pairs(jacobian, jacobian_positions);
  write_pairs(hessian, hessian_positions);
  return 0;
}

int32_t write_effective_connections(const NETWORK_BERNOULLI& net, const std::string& file_name) {
  const int32_t status = delete_existing(file_name);
  if (status != 0) return status;
  WholeFileStream out;
  if (!out.open(file_name)) stop("Error writing file: " + file_name);
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = *net.chamber_slots(k);
    out << trim_trailing_blanks(c.name) << ',' << c.link_count << '\n';
  }
  out.close();
  return 0;
}

}  // namespace nolt
