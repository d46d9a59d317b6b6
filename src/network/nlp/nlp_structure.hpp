#pragma once
// The structure-building frame of a network's nonlinear program: the arguments that the
// objective and every element share while they record, step by step, their start values,
// bounds, Jacobian entries and Hessian entries, and the element contributions themselves.
//
// A Jacobian entry is (global constraint, global unknown). A Hessian entry of constraint c (0
// for the objective) is the pair of two global unknowns, kept as the 64-bit key
// (j - 1) n + i with j <= i: the optimiser receives the upper triangle, row j and column i,
// and (a, b) and (b, a) are the same entry. Entries come out in call order, unsorted, with
// duplicates; a produced entry outside 1..n (or a constraint outside 1..m) stops the set-up
// with a message naming the element and the step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"
#include "network/model/network_equations.hpp"
#include "network/nlp/nlp_positions.hpp"

namespace nolt {

struct NLP_STRUCTURE {
  NETWORK_BERNOULLI* network = nullptr;
  double time_step = 0.0;
  int32_t jacobian_entry_count = 0;
  std::vector<int32_t> jacobian_rows;     // global constraint of each Jacobian entry
  std::vector<int32_t> jacobian_columns;  // global unknown of each Jacobian entry
  Array1<double>* lower_bounds = nullptr;
  Array1<double>* start_point = nullptr;
  Array1<double>* upper_bounds = nullptr;
  Array1<double>* constraint_lower_bounds = nullptr;
  Array1<double>* constraint_upper_bounds = nullptr;
  std::vector<int64_t> hessian_keys;     // list 1: key of each Hessian entry
  std::vector<int64_t> hessian_numbers;  // list 2: its entry number
  std::vector<int32_t> hessian_owners;   // the constraint of each Hessian entry, 0 the objective
  int32_t unknown_count = 0;             // n
  int32_t constraint_count = 0;          // m
  // Element c + 1 counts the entries of constraint c (element 1: the objective's Hessian).
  Array1<int32_t> jacobian_row_counts;
  Array1<int32_t> hessian_row_counts;
  int32_t hessian_entry_count = 0;
  // The element being added, for the messages.
  const char* kind = "network";
  int32_t number = 0;
  int32_t step = 0;

  // Sizes the counts for m constraints and empties the lists.
  void reset(int32_t n, int32_t m);
  // One Jacobian entry of constraint `row` at global unknown `column`.
  void add_jacobian(int32_t row, int32_t column);
  // One Hessian entry of constraint `owner` at global unknowns a and b.
  void add_hessian(int32_t owner, int32_t a, int32_t b);
  // Checks a global unknown that a start value or bound is written at.
  int32_t unknown_position(int32_t q) const;
  void clamp_start(int32_t q);
};

// The row of a link of the PIPE family at series position w, by the link's type.
void evaluate_link_row(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t w, int32_t form);
// The program column of local number q in a link's or a pump's row at step r: unknowns that
// serve the whole horizon (roughness, single opening factor, Qbep) are their local number.
int32_t link_column(const NETWORK_BERNOULLI& net, const PIPE& link, int32_t q, int32_t r);
int32_t pump_column(const NETWORK_BERNOULLI& net, const PUMP_LINEAR& pump, int32_t q, int32_t r);

// Every element of the program in the set-up's order, which fixes the order of the rows and
// their entries: plain chambers, pipes, pumps, regulated pumps, valves, regulated valves,
// weirs, open-channel links, the other chamber slots.
template <class C, class L, class U>
void visit_program_elements(NETWORK_BERNOULLI& net, const C& chamber, const L& link,
                            const U& pump) {
  const int32_t stores = net.plain_chamber_count;
  for (int32_t k = 1; k <= stores; ++k) chamber(net.chamber(k));
  for (PIPE& l : net.pipes) link(l);
  for (PUMP_LINEAR& u : net.pumps) pump(u);
  for (PUMP_REGULATED& u : net.regulated_pumps) pump(u);
  for (VALVE& l : net.valves) link(l);
  for (VALVE_REGULATED& l : net.regulated_valves) link(l);
  for (DEVERSOIR& l : net.weirs) link(l);
  for (PIPE_RIVER& l : net.river_links) link(l);
  for (int32_t k = stores + 1; k <= net.chamber_count; ++k) chamber(net.chamber(k));
}

// The horizon step whose table unknown serves step r: |code| where the table's step-link
// column (column 3) holds a negative code at row w, r otherwise.
int32_t exchange_unknown_step(const TABULAR_VALUES& table, int32_t w, int32_t r);

// The program position of the unknown that serves step r of a table with unknown d, read at
// row w: a series placed over the horizon (kind 2 with a step-link column while the network
// places series globally) holds it in column 3 at the row of its code's first step (a row
// holding -k refers to row k); otherwise it is the unknown of the step the step-link column
// names, or of step r. 0 where a placed series' row names no position.
int32_t table_unknown_position(const NETWORK_BERNOULLI& net, int32_t kind, int32_t d,
                               const TABULAR_VALUES& table, int32_t w, int32_t r);
// True where step r (row w) has the table's unknown of its own: the row of the code's first
// step for a placed series, a step whose step-link column names no earlier step otherwise.
bool table_step_owns_unknown(const NETWORK_BERNOULLI& net, int32_t kind,
                             const TABULAR_VALUES& table, int32_t w, int32_t r);

// The tables whose values are unknowns of the program, step by step: the network's exchanges
// whose multiplier is an unknown (kind 1) and its imposed series that control an unknown
// (kind 2); f(kind, k, d, table) for table k with unknown d > 0.
template <class F>
void for_each_table_unknown(const NETWORK_BERNOULLI& net, const F& f) {
  const auto tables = [&](int32_t kind, int32_t count, const Array1<int32_t>& unknowns,
                          const Array1<TABULAR_VALUES*>& series) {
    for (int32_t k = 1; k <= count && k <= unknowns.size() && k <= series.size(); ++k) {
      TABULAR_VALUES* t = series(k);
      if (unknowns(k) > 0 && t && t->values.is_allocated() && t->values.size(2) >= 2) {
        f(kind, k, unknowns(k), *t);
      }
    }
  };
  tables(1, net.exchange_count, net.exchange_unknowns, net.exchange_series);
  tables(2, net.n_series, net.series_unknown, net.series_tables);
}

// The measured values of those tables: for every table k with unknown d, every chamber it
// feeds (an exchange's chambers, a series' members) whose measured exchange tables are set,
// every such table whose number (its tag, sign ignored) is k, every row whose step s (column
// 1, truncated) lies in the horizon: f(program position of the unknown compared, measured
// value, the table of k).
template <class F>
void for_each_exchange_measurement(const NETWORK_BERNOULLI& net, const F& f) {
  for_each_table_unknown(net, [&](int32_t kind, int32_t k, int32_t d, const TABULAR_VALUES& values) {
    const Array1<DYNAMIC_LIST_OF_INTEGER>& lists = kind == 1 ? net.exchange_chambers : net.series_members;
    if (k > lists.size()) return;
    const DYNAMIC_LIST_OF_INTEGER& fed = lists(k);
    for (int32_t i = 1; i <= fed.count; ++i) {
      const int32_t slot = fed.values(i);
      if (slot < 1 || slot > net.chamber_count) continue;
      const CHAMBER& c = *net.chamber_slots(slot);
      if (c.measured_exchange_count <= 0 || !c.measured_exchange_set) continue;
      const int32_t tables = std::min<int32_t>(c.measured_exchange_count,
                                               static_cast<int32_t>(c.measured_exchange_series.size()));
      for (int32_t j = 1; j <= tables; ++j) {
        const TABULAR_VALUES& t = c.measured_exchange_series(j);
        if (std::abs(t.tag) != k || t.row_count < 1 || !t.values.is_allocated()) continue;
        for (int32_t row = 1; row <= t.row_count && row <= t.values.size(1); ++row) {
          const int32_t s = measured_step(t.values(row, 1));
          if (s < 1 || s > net.step_count) continue;
          // A step that takes the unknown of an earlier step compares that unknown.
          const int32_t w = kind == 1 ? time_step_index(net, s) : s;
          const int32_t position = table_unknown_position(net, kind, d, values, w, s);
          if (position < 1) continue;
          f(position, t.values.size(2) >= 2 ? t.values(row, 2) : 0.0, values);
        }
      }
    }
  });
}

// The column of number q of a chamber's water row at step r: the exchange rules move an
// exchange unknown to the step its table links, and keep a number that the shared step
// unknowns give.
int32_t exchange_rule_column(const NETWORK_BERNOULLI& net, int32_t q, int32_t r);

// A pair list of local unknown numbers (a negative number: the previous step's unknown).
using NLP_PAIRS = std::vector<std::pair<int32_t, int32_t>>;

// The second-derivative pairs of a link's row at one step: (Q, Q); the roughness pairs when
// the roughness is an unknown; the pairs of an end chamber whose head is not linear in its
// unknowns (a closed chamber's volume and air mass, a non-prismatic relation). Weirs and
// open-channel links: every pair of the row's columns. The structure and the values take the
// same pairs, not those the link's second-derivative operation lists: the values take a pair
// from that operation where it lists it and from differences of the row otherwise, so the
// chamber pairs it lacks are kept, and no pair lies outside the row's columns (a reach's
// operation also lists its own previous discharge, a column its multi-period row leaves out).
void link_second_derivative_pairs(const PIPE& link, const NETWORK_EQUATION_ROW& row,
                                  NLP_PAIRS& pairs);
// The pairs of a pump's head row at step t: those of its curve, then those of its
// end chambers' heads.
void pump_second_derivative_pairs(PUMP_LINEAR& pump, const NETWORK_EQUATION_ROW& row, int32_t t,
                                  NLP_PAIRS& pairs);
// A chamber's water row: the leakage makes the own unknown's diagonal, a demand factor and
// the multiplier of its exchange, both unknowns, their product; a plain row none.
void chamber_second_derivative_pairs(const NETWORK_BERNOULLI& net, const CHAMBER& chamber,
                                     const NETWORK_EQUATION_ROW& row, NLP_PAIRS& pairs);
// The program column of number q of a chamber's row at step r: a junction's demand factors
// serve the whole horizon, the water row follows the exchange rules.
int32_t chamber_column(const NETWORK_BERNOULLI& net, const CHAMBER& c, int32_t q, int32_t r,
                       bool water);
// The entries a chamber's rows can hold: links, exchange and demand entries, its own unknowns.
int32_t chamber_row_width(const CHAMBER& c);

// The objective's entries (constraint 0): chamber targets, chamber and link measurements,
// pump terms. There is one place for every second derivative that the objective's evaluation
// writes, in its order, so the flagged pipe discharges come first and a chamber with both a
// height and a target term takes two places per step; regulated pumps follow the pumps.
void add_objective_hessian_structure(NETWORK_BERNOULLI& network, NLP_STRUCTURE& a);
// The objective's entries under the name the program's set-up uses for them.
inline void build_hessian_structure(NETWORK_BERNOULLI& network, NLP_STRUCTURE& a) {
  add_objective_hessian_structure(network, a);
}
// A link of the PIPE family: discharge start value and bounds, its row and second
// derivatives at every step, the roughness unknown once.
void add_pipe_jacobian_structure(PIPE& link, NLP_STRUCTURE& a);
// A chamber's water row (and its unknown's start value and bounds) at every step.
void add_chamber_jacobian_structure(CHAMBER& chamber, NLP_STRUCTURE& a);
// A closed chamber's air-mass row at every step.
void add_chamber_air_structure(CHAMBER& chamber, NLP_STRUCTURE& a);
// The chamber's second builder, run after its water row: its air-mass row.
inline void add_chamber_hessian_structure(CHAMBER& chamber, NLP_STRUCTURE& a) {
  add_chamber_air_structure(chamber, a);
}
// The start values and bounds of the table unknowns at every step that has its own: the
// table's value of the step; a series within its bounds, an exchange multiplier free.
void add_exchange_unknown_bounds(NETWORK_BERNOULLI& network, NLP_STRUCTURE& a);
// A pump: the opening factor and Qbep unknowns once, then per step the discharge, the head
// equation and, when it has them, the relative-discharge and Qbep constraints with bounds.
void add_pump_jacobian_structure(PUMP_LINEAR& pump, NLP_STRUCTURE& a);

}  // namespace nolt
