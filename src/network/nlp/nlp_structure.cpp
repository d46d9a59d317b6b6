#include "network/nlp/nlp_structure.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/equations/equations.hpp"
#include "network/nlp/nlp_positions.hpp"

namespace nolt {
namespace {

[[noreturn]] void refuse(const NLP_STRUCTURE& a, const std::string& what) {
  stop("Error in build_network_nlp : " + std::string(a.kind) + " " + std::to_string(a.number) +
       " at step " + std::to_string(a.step) + " " + what);
}

// The element whose contributions are recorded next, for the messages.
void name_element(NLP_STRUCTURE& a, const char* kind, int32_t number, int32_t step = 0) {
  a.kind = kind;
  a.number = number;
  a.step = step;
}

// Rows wide enough for any element: a chamber lists its links and its own unknowns.
void size_row(NETWORK_EQUATION_ROW& row, int32_t capacity) {
  if (row.capacity < capacity) row.size_row(capacity);
  row.count = 0;
}

bool is_exactly(const CHAMBER& c, const std::type_info& t) { return typeid(c) == t; }

// The volumes of a held chamber fed by a series over the horizon: its series moved to each
// step's time (the current time for a one-step program, m x time step after the run's start
// for step m of a longer one, the first one time step after it), the step's volume its held
// value there. The series is one of times, as the time loop reads its series: a horizon of a
// run started later takes the volumes of its own steps, not those of a run from 0. The
// step's level and head follow the volume (the program loads no state into a held chamber,
// and its links read its heads). Before its first row and past its last the series holds its
// end volume, as the time loop's exchange series do: its end slope would lead to volumes no
// row gives, below 0 for a falling one.
void move_imposed_series(TABULAR_VALUES& series, double t) {
  interpolate_series_holding_ends(series, t);
}

void refresh_imposed_volumes(const NETWORK_BERNOULLI& net, CHAMBER& c) {
  TABULAR_VALUES* series = c.imposed_series;
  const int32_t steps = std::min<int64_t>(net.step_count, c.volume.size());
  if (net.step_count == 1) {
    if (series) move_imposed_series(*series, net.current_time);
    if (c.volume.size() >= 1) {
      c.volume(1) = c.held_imposed_value();
      c.compute_chamber_level(1);
    }
    return;
  }
  for (int32_t m = 1; m <= steps; ++m) {
    if (series) move_imposed_series(*series, net.start_time + m * net.time_step);
    c.volume(m) = c.held_imposed_value();
    c.compute_chamber_level(m);
  }
}

// The unknowns in which a chamber's head is not linear: volume and air mass of a closed
// chamber, the volume under a non-prismatic relation. A junction's unknown is its head.
void nonlinear_head_unknowns(const CHAMBER& c, std::vector<int32_t>& out) {
  out.clear();
  if (is_exactly(c, typeid(INCOMPRESSIBLE_JUNCTION))) return;
  const bool curved = c.relation_kind >= 1 && c.relation_kind <= 3;
  if (!c.has_air_cushion && !curved) return;
  if (c.unknown_number > 0) out.push_back(c.unknown_number);
  if (c.has_air_cushion && c.air_unknown_number > 0) out.push_back(c.air_unknown_number);
}

bool in_row(const NETWORK_EQUATION_ROW& row, int32_t q) {
  for (int32_t k = 1; k <= row.count; ++k) {
    if (row.columns(k) == q) return true;
  }
  return false;
}

// Every pair (lower triangle, diagonal included) of the listed numbers that the row holds.
void add_pairs_of(const std::vector<int32_t>& numbers, const NETWORK_EQUATION_ROW& row,
                  NLP_PAIRS& pairs) {
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!in_row(row, numbers[i])) continue;
    for (size_t j = 0; j <= i; ++j) {
      if (in_row(row, numbers[j])) pairs.emplace_back(numbers[i], numbers[j]);
    }
  }
}

void add_end_chamber_pairs(const CHAMBER* first, const CHAMBER* second,
                           const NETWORK_EQUATION_ROW& row, NLP_PAIRS& pairs) {
  std::vector<int32_t> numbers;
  for (const CHAMBER* c : {first, second}) {
    if (!c || (c == second && second == first)) continue;
    nonlinear_head_unknowns(*c, numbers);
    add_pairs_of(numbers, row, pairs);
  }
}

}  // namespace

// The link's row at series position w by its type.
void evaluate_link_row(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t w, int32_t form) {
  row.count = 0;
  if (auto* weir = dynamic_cast<DEVERSOIR*>(&link)) {
    evaluate_weir_equation(*weir, row, dt, w, form);
  } else if (auto* reach = dynamic_cast<PIPE_RIVER*>(&link)) {
    evaluate_river_pipe_equation(*reach, row, dt, w, form);
  } else if (auto* valve = dynamic_cast<VALVE*>(&link)) {
    evaluate_valve_equation(*valve, row, dt, w, form);
  } else {
    evaluate_pipe_equation(link, row, dt, w, form);
  }
}

// The column of number q of a link's row: the roughness unknown serves every step.
int32_t link_column(const NETWORK_BERNOULLI& net, const PIPE& link, int32_t q, int32_t r) {
  if (link.has_parameter_unknown && q == link.parameter_unknown) return q;
  // A weir's row names its end chambers as they are numbered: one that holds no unknown (a
  // held reservoir, numbered by a fixed code) has no column at any step. The other links'
  // rows leave such an end out, and their negative numbers are their own discharges of the
  // step before.
  if (q < 0 && dynamic_cast<const DEVERSOIR*>(&link)) {
    for (const CHAMBER* c : {link.upstream_chamber, link.downstream_chamber}) {
      if (c && c->is_computed && q == c->unknown_number) return 0;
    }
  }
  return global_unknown_column(net, q, r);
}

// The column of number q of a pump buffer: the single opening factor and Qbep serve every
// step. An end chamber that holds no unknown (a held reservoir, numbered by a fixed code) has
// no column at any step, as in the links' rows: a negative number is otherwise read as an
// unknown of the step before.
int32_t pump_column(const NETWORK_BERNOULLI& net, const PUMP_LINEAR& pump, int32_t q, int32_t r) {
  if ((q == pump.opening_unknown && pump.single_opening_factor) || q == pump.bep_unknown) return q;
  if (q < 0) {
    for (const CHAMBER* c : {pump.first_chamber, pump.second_chamber}) {
      if (c && c->is_computed && q == c->unknown_number) return 0;
    }
  }
  return global_unknown_column(net, q, r);
}

namespace {

// The spread of the unknown positions of one entry set.
void note_span(NETWORK_BERNOULLI& net, const std::vector<int32_t>& columns, size_t from) {
  if (from >= columns.size()) return;
  const auto [lo, hi] =
      std::minmax_element(columns.begin() + static_cast<std::ptrdiff_t>(from), columns.end());
  net.max_entry_span = std::max(net.max_entry_span, *hi - *lo);
}

// Every place of a chamber row in constraint s at step r.
void add_chamber_row(NETWORK_BERNOULLI& net, const CHAMBER& c, const NETWORK_EQUATION_ROW& row,
                     int32_t s, int32_t r, NLP_STRUCTURE& a, bool water) {
  const size_t first = a.jacobian_columns.size();
  for (int32_t k = 1; k <= row.count; ++k) {
    const int32_t q = row.columns(k);
    const int32_t col = chamber_column(net, c, q, r, water);
    // The state before the horizon is given: its place has no column; nor has a pump out of
    // operation that carries no discharge.
    if (col == 0 && row.columns(k) <= 0) continue;
    a.add_jacobian(s, col);
  }
  note_span(net, a.jacobian_columns, first);
}

}  // namespace

namespace {

// Column 3 of an exchange table at row t, truncated; 0 where the table has no such cell.
int32_t step_link_code(const TABULAR_VALUES& t, int32_t row) {
  if (t.column_count < 3 || !t.values.is_allocated() || row < 1 || row > t.values.size(1) ||
      t.values.size(2) < 3) {
    return 0;
  }
  return truncated_step_code(t.values(row, 3));
}

}  // namespace

int32_t exchange_unknown_step(const TABULAR_VALUES& table, int32_t w, int32_t r) {
  const int32_t code = step_link_code(table, w);
  return code < 0 ? -code : r;
}

namespace {

bool placed_over_horizon(const NETWORK_BERNOULLI& net, int32_t kind, const TABULAR_VALUES& t) {
  return kind == 2 && net.series_global_positions && t.column_count >= 3;
}

}  // namespace

int32_t table_unknown_position(const NETWORK_BERNOULLI& net, int32_t kind, int32_t d,
                               const TABULAR_VALUES& table, int32_t w, int32_t r) {
  if (!placed_over_horizon(net, kind, table)) {
    return global_unknown_index(net, d, exchange_unknown_step(table, w, r));
  }
  int32_t p = step_link_code(table, w);
  if (p < 0) p = step_link_code(table, -p);
  return std::max(p, 0);
}

bool table_step_owns_unknown(const NETWORK_BERNOULLI& net, int32_t kind,
                             const TABULAR_VALUES& table, int32_t w, int32_t r) {
  if (placed_over_horizon(net, kind, table)) return step_link_code(table, w) > 0;
  return exchange_unknown_step(table, w, r) == r;
}

int32_t exchange_rule_column(const NETWORK_BERNOULLI& net, int32_t q, int32_t r) {
  // A series group's unknowns have their one place in step 1's block.
  if (is_group_unknown(net, q)) return q;
  int32_t step = r;
  bool kept = false;
  for (int32_t k = 1; k <= net.exchange_count && k <= net.exchange_unknowns.size(); ++k) {
    const TABULAR_VALUES* t = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
    if (!t || net.exchange_unknowns(k) < 0) continue;
    const bool linked = t->column_count >= 3;
    const int32_t code = step_link_code(*t, r);
    if (net.shared_step_unknowns) {
      if (linked && ((code >= 0 && code == q) || (code < 0 && step_link_code(*t, -code) == q))) {
        kept = true;
      }
      continue;
    }
    const int32_t e = net.exchange_unknowns(k);
    const int32_t g = k <= net.group_index.size() ? net.group_index(k) : 0;
    if (e == q && g == 0 && linked && code < 0) step = -code;
    if (g > 0 && g <= net.exchange_groups.size()) {
      const DYNAMIC_LIST_OF_INTEGER& members = net.exchange_groups(g);
      for (int32_t i = 2; i <= members.count; ++i) {
        if (std::abs(members.values(i)) == q && linked && code < 0) step = -code;
      }
    }
  }
  return kept ? q : global_unknown_column(net, q, step);
}

int32_t chamber_column(const NETWORK_BERNOULLI& net, const CHAMBER& c, int32_t q, int32_t r,
                       bool water) {
  if (q > c.unknown_number && q <= c.unknown_number + c.demand_unknown_count()) return q;
  return water ? exchange_rule_column(net, q, r) : global_unknown_column(net, q, r);
}

int32_t chamber_row_width(const CHAMBER& c) { return std::max(2 * c.link_capacity + 4, 10); }

void NLP_STRUCTURE::reset(int32_t n, int32_t m) {
  unknown_count = n;
  constraint_count = m;
  jacobian_entry_count = hessian_entry_count = 0;
  jacobian_rows.clear();
  jacobian_columns.clear();
  hessian_keys.clear();
  hessian_numbers.clear();
  hessian_owners.clear();
  jacobian_row_counts.deallocate();
  hessian_row_counts.deallocate();
  jacobian_row_counts.allocate(std::max(m + 1, 0));
  hessian_row_counts.allocate(std::max(m + 1, 0));
  jacobian_row_counts.fill(0);
  hessian_row_counts.fill(0);
}

void NLP_STRUCTURE::add_jacobian(int32_t row, int32_t column) {
  if (row < 1 || row > constraint_count) {
    refuse(*this, "gives a Jacobian entry in constraint " + std::to_string(row) + " outside 1.." +
                      std::to_string(constraint_count));
  }
  if (column < 1 || column > unknown_count) {
    refuse(*this, "gives a Jacobian entry at unknown position " + std::to_string(column) +
                      " outside 1.." + std::to_string(unknown_count));
  }
  jacobian_rows.push_back(row);
  jacobian_columns.push_back(column);
  ++jacobian_entry_count;
  ++jacobian_row_counts(row + 1);
}

void NLP_STRUCTURE::add_hessian(int32_t owner, int32_t a, int32_t b) {
  if (owner < 0 || owner > constraint_count) {
    refuse(*this, "gives a Hessian entry of constraint " + std::to_string(owner) + " outside 0.." +
                      std::to_string(constraint_count));
  }
  for (const int32_t q : {a, b}) {
    if (q < 1 || q > unknown_count) {
      refuse(*this, "gives a Hessian entry at unknown position " + std::to_string(q) +
                        " outside 1.." + std::to_string(unknown_count));
    }
  }
  ++hessian_entry_count;
  hessian_keys.push_back(linear_index_2d_long(std::max(a, b), std::min(a, b), unknown_count));
  hessian_numbers.push_back(hessian_entry_count);
  hessian_owners.push_back(owner);
  ++hessian_row_counts(owner + 1);
}

int32_t NLP_STRUCTURE::unknown_position(int32_t q) const {
  if (q < 1 || q > unknown_count) {
    refuse(*this, "has its unknown at position " + std::to_string(q) + " outside 1.." +
                      std::to_string(unknown_count));
  }
  return q;
}

void NLP_STRUCTURE::clamp_start(int32_t q) {
  (*start_point)(q) = std::min((*upper_bounds)(q), std::max((*start_point)(q), (*lower_bounds)(q)));
}

// ---- Second-derivative pairs ----

void link_second_derivative_pairs(const PIPE& link, const NETWORK_EQUATION_ROW& row,
                                  NLP_PAIRS& pairs) {
  pairs.clear();
  if (link.equation_form == 701 || row.count == 0) return;
  const bool general = dynamic_cast<const DEVERSOIR*>(&link) != nullptr ||
                       dynamic_cast<const PIPE_RIVER*>(&link) != nullptr;
  if (general) {
    std::vector<int32_t> numbers;
    for (int32_t k = 1; k <= row.count; ++k) {
      const int32_t q = row.columns(k);
      if (q != 0 && std::find(numbers.begin(), numbers.end(), q) == numbers.end()) {
        numbers.push_back(q);
      }
    }
    add_pairs_of(numbers, row, pairs);
    return;
  }
  // The friction and loss term c (lambda / D + xi / L) |Q| Q.
  pairs.emplace_back(link.unknown_number, link.unknown_number);
  if (link.has_parameter_unknown && link.parameter_unknown > 0 &&
      in_row(row, link.parameter_unknown)) {
    pairs.emplace_back(link.parameter_unknown, link.unknown_number);
    pairs.emplace_back(link.parameter_unknown, link.parameter_unknown);
  }
  add_end_chamber_pairs(link.upstream_chamber, link.downstream_chamber, row, pairs);
}

void pump_second_derivative_pairs(PUMP_LINEAR& pump, const NETWORK_EQUATION_ROW& row, int32_t t,
                                  NLP_PAIRS& pairs) {
  pairs.clear();
  const int32_t places = std::max(pump.derivative_capacity, 8);
  Array1<double> values(places);
  Array1<int32_t> first(places), second(places);
  int32_t count = 0;
  double head = 0.0;
  pump.compute_pump_head_hessian(values, first, second, count, head, t);
  for (int32_t p = 1; p <= count; ++p) pairs.emplace_back(first(p), second(p));
  // The end chambers' heads enter the head equation as they are.
  add_end_chamber_pairs(pump.first_chamber, pump.second_chamber, row, pairs);
}

void chamber_second_derivative_pairs(const NETWORK_BERNOULLI& net, const CHAMBER& chamber,
                                     const NETWORK_EQUATION_ROW& row, NLP_PAIRS& pairs) {
  pairs.clear();
  // The leakage k p^1.18 is not linear in the head (its curvature taken under the switch).
  if (chamber.has_leakage && chamber.unknown_number > 0 && chamber.leakage_hessian_switch > 0) {
    pairs.emplace_back(chamber.unknown_number, chamber.unknown_number);
  }
  // A demand factor times an exchange multiplier that is an unknown too.
  for (int32_t j = 1; j <= chamber.demand_unknown_count(); ++j) {
    if (j > chamber.exchange_ids.size()) break;
    const int32_t id = chamber.exchange_ids(j);
    if (id < 1 || id > net.exchange_unknowns.size() || net.exchange_unknowns(id) <= 0) continue;
    const int32_t d = net.exchange_unknowns(id);
    if (in_row(row, d)) pairs.emplace_back(d, chamber.unknown_number + j);
  }
}

// ---- Objective ----

void add_objective_hessian_structure(NETWORK_BERNOULLI& net, NLP_STRUCTURE& a) {
  const int32_t steps = net.step_count;
  const auto diagonal = [&](int32_t q, int32_t r) {
    const int32_t c = global_unknown_column(net, q, r);
    a.add_hessian(0, c, c);
  };
  // Steps named by column 1 of a measurement table, within the horizon.
  const auto measured_steps = [&](const Array1<TABULAR_VALUES>& series, bool set, int32_t q) {
    if (series.size() < 1 || !set || q <= 0) return;
    const TABULAR_VALUES& t = series(1);
    if (t.row_count < 1 || !t.values.is_allocated()) return;
    for (int32_t i = 1; i <= t.row_count && i <= t.values.size(1); ++i) {
      const int32_t s = measured_step(t.values(i, 1));
      if (s >= 1 && s <= steps) diagonal(q, s);
    }
  };
  for (int32_t k = 1; k <= net.pipe_count; ++k) {
    const PIPE& p = net.pipes(k);
    if (p.discharge_objective == 0 || p.unknown_number <= 0) continue;
    name_element(a, "pipe", k);
    for (int32_t r = 1; r <= steps; ++r) diagonal(p.unknown_number, r);
  }
  for (int32_t k = 1; k <= net.plain_chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    name_element(a, "chamber", k);
    const bool target = c.target_objective && c.objective_target.size() >= 1;
    if (c.imposed_head || (!target && !c.height_objective) || c.unknown_number <= 0) continue;
    for (int32_t r = 1; r <= steps; ++r) {
      if (c.height_objective) diagonal(c.unknown_number, r);
      if (target) diagonal(c.unknown_number, r);
    }
  }
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    const CHAMBER& c = net.chamber(k);
    name_element(a, "chamber", k);
    measured_steps(c.measured_series, c.measured_series_set, c.unknown_number);
  }
  for (int32_t k = 1; k <= net.pipe_count; ++k) {
    const PIPE& p = net.pipes(k);
    name_element(a, "pipe", k);
    measured_steps(p.measured_series, p.measured_series_set, p.unknown_number);
  }
  name_element(a, "exchange", 0);
  for_each_exchange_measurement(
      net, [&](int32_t c, double, const TABULAR_VALUES&) { a.add_hessian(0, c, c); });
  const auto pump_terms = [&](PUMP_LINEAR& p) {
    const bool opening = p.opening_unknown > 0;
    const bool bep = p.bep_unknown > 0;
    if (!opening && !bep) return;
    int32_t o = 0;
    for (int32_t r = 1; r <= steps; ++r) {
      a.step = r;
      const int32_t q = global_unknown_column(net, p.discharge_unknown, r);
      a.add_hessian(0, q, q);
      if (opening && p.single_opening_factor) {
        if (r == 1) {
          o = p.opening_unknown;
          a.add_hessian(0, o, o);
        }
      } else if (opening) {
        o = global_unknown_column(net, p.opening_unknown, r);
        a.add_hessian(0, o, o);
      }
      if (opening) a.add_hessian(0, q, o);
      if (bep) {
        if (r == 1) a.add_hessian(0, p.bep_unknown, p.bep_unknown);
        a.add_hessian(0, q, p.bep_unknown);
      }
      if (bep && opening && (!p.single_opening_factor || r == 1)) {
        a.add_hessian(0, o, p.bep_unknown);
      }
    }
  };
  for (int32_t k = 1; k <= net.pump_count; ++k) {
    name_element(a, "pump", k);
    pump_terms(net.pumps(k));
  }
  for (int32_t k = 1; k <= net.regulated_pump_count; ++k) {
    name_element(a, "regulated pump", k);
    pump_terms(net.regulated_pumps(k));
  }
  name_element(a, "network", 0);
}

// ---- Links ----

void add_pipe_jacobian_structure(PIPE& link, NLP_STRUCTURE& a) {
  NETWORK_BERNOULLI& net = *a.network;
  name_element(a, "link", link.element_number);
  CHAMBER* up = link.upstream_chamber;
  CHAMBER* dn = link.downstream_chamber;
  // A link without both end chambers is in no equation.
  if (!up || !dn) return;
  if (up->imposed_head && dn->imposed_head) {
    link.in_program = false;
    return;
  }
  if (link.has_parameter_unknown && link.parameter_unknown >= 1) {
    const int32_t l = link.parameter_unknown;
    // A roughness group starts from the group's roughness as read when every group holds its
    // value, else from the link's own. The groups are those of the network settings: one
    // entry of roughness_group_unknowns per group and its value in roughness_group_values,
    // which the attribute reader fills together (the network's group_roughness table and its
    // two counts are filled by no reader).
    const int32_t g = link.parameter_group;
    const bool grouped = g >= 1;
    if (!grouped || g <= net.roughness_group_unknowns.count) {
      const int32_t p = a.unknown_position(l);
      const bool values_held = net.roughness_group_unknowns.count == net.roughness_group_values.count;
      (*a.start_point)(p) =
          grouped && values_held ? net.roughness_group_values.values(g) : link.roughness;
      (*a.upper_bounds)(p) = link.roughness_upper_bound;
      (*a.lower_bounds)(p) = link.roughness_lower_bound;
    }
  }
  if (link.unknown_number <= 0) return;
  NETWORK_EQUATION_ROW row;
  size_row(row, std::max(link.equation_capacity, 8));
  NLP_PAIRS pairs;
  const auto* valve = dynamic_cast<const VALVE*>(&link);
  const bool check_valve =
      valve && valve->fitting_name.substr(0, valve->fitting_name.find_last_not_of(' ') + 1) == "CV";
  const int32_t last = std::min(link.step_count, net.step_count);
  // Each step's discharge unknown starts from the link's discharge series.
  if (last >= 1 && link.discharge.size() < 1) {
    stop("Error in build_network_nlp : link " + std::to_string(link.element_number) + " (" +
         std::string(trim_trailing_blanks(link.name)) +
         ") has no discharge value to start its discharge unknowns from");
  }
  for (int32_t r = 1; r <= last; ++r) {
    a.step = r;
    const int32_t q = a.unknown_position(global_unknown_index(net, link.unknown_number, r));
    const int32_t s = global_constraint_index(net, link.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    (*a.start_point)(q) = link.discharge(std::clamp<int32_t>(w, 1, link.discharge.size()));
    evaluate_link_row(link, row, a.time_step, w, net.equation_mode);
    // A link without an equation (form 701) has an unknown but no row.
    if (link.constraint_number >= 1) {
      const size_t first = a.jacobian_columns.size();
      for (int32_t k = 1; k <= row.count; ++k) {
        if (row.columns(k) == 0) continue;
        const int32_t c = link_column(net, link, row.columns(k), r);
        // A previous-step number at step 1 is the given state before the horizon.
        if (c == 0) continue;
        a.add_jacobian(s, c);
      }
      note_span(net, a.jacobian_columns, first);
      link_second_derivative_pairs(link, row, pairs);
      for (const auto& [x, y] : pairs) {
        if (x == 0 || y == 0) continue;
        const int32_t i = link_column(net, link, x, r);
        const int32_t j = link_column(net, link, y, r);
        if (i == 0 || j == 0) continue;
        a.add_hessian(s, i, j);
      }
    }
    (*a.upper_bounds)(q) = link.discharge_upper_bound;
    (*a.lower_bounds)(q) = link.discharge_lower_bound;
    // A check valve passes no reverse flow: open, its row holds only the heads' loss, which a
    // valve without loss meets at equal heads whatever the discharge.
    if (check_valve) (*a.lower_bounds)(q) = std::max(link.discharge_lower_bound, 0.0);
    a.clamp_start(q);
  }
}

// ---- Chambers ----

void add_chamber_jacobian_structure(CHAMBER& c, NLP_STRUCTURE& a) {
  NETWORK_BERNOULLI& net = *a.network;
  name_element(a, "chamber", c.chamber_number);
  if (c.imposed_head) {
    if (c.imposed_from_series) refresh_imposed_volumes(net, c);
    return;
  }
  // Every chamber that holds an unknown brings its water row: the cushion switch
  // air_rows_in_program gates only the air-mass rows (no reader sets it, so gating the water
  // rows by it would leave the chambers of an imported network without an equation).
  if (!c.is_computed || c.unknown_number < 1) return;
  if (c.special_exchange > 0 && !c.special_exchange_values.is_allocated()) {
    c.special_exchange_values.allocate(std::max(net.used_step_count, 1));
    c.special_exchange_values.fill(0.0);
  }
  const bool junction = is_exactly(c, typeid(INCOMPRESSIBLE_JUNCTION));
  const bool plain = is_exactly(c, typeid(CHAMBER));
  NETWORK_EQUATION_ROW row;
  size_row(row, chamber_row_width(c));
  NLP_PAIRS pairs;
  const int32_t last = std::min(net.used_step_count, net.step_count);
  for (int32_t r = 1; r <= last; ++r) {
    a.step = r;
    const int32_t q = a.unknown_position(global_unknown_index(net, c.unknown_number, r));
    const int32_t s = global_constraint_index(net, c.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    if (junction) {
      (*a.start_point)(q) = c.head(w);
    } else if (plain) {
      if (c.evaluation_mode == 1) (*a.start_point)(q) = c.volume(w);
      if (c.evaluation_mode == 401) (*a.start_point)(q) = c.head(w);
      if (c.evaluation_mode == 2) (*a.start_point)(q) = c.height(w) + c.position.z;
    }
    row.count = 0;
    if (junction) {
      evaluate_junction_equation(c, row, a.time_step, w, 0, net.equation_mode);
    } else {
      evaluate_chamber_equation(c, row, a.time_step, w, 0, net.equation_mode);
    }
    add_chamber_row(net, c, row, s, r, a, true);
    if (r == 1 && c.demand_unknown_mode > 1) {
      // The factors' sum against the junction's target, in the row of the first step.
      for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) a.add_jacobian(s, c.unknown_number + j);
    }
    chamber_second_derivative_pairs(net, c, row, pairs);
    for (const auto& [x, y] : pairs) {
      a.add_hessian(s, chamber_column(net, c, x, r, true), chamber_column(net, c, y, r, true));
    }
    (*a.lower_bounds)(q) = c.minimum_value >= 0.0 ? c.minimum_value : -1e40;
    if (r <= c.fixed_values.size() && c.fixed_values(r) > 0.0 && (plain || junction)) {
      (*a.upper_bounds)(q) = (*a.lower_bounds)(q) = c.fixed_values(r);
    }
    a.clamp_start(q);
  }
  // The demand factors, one for the whole horizon each: from their values, within
  // [0, demand_upper_bound].
  for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) {
    a.step = 1;
    const int32_t d = a.unknown_position(c.unknown_number + j);
    const int32_t k = c.exchange_position(j);
    (*a.start_point)(d) = k >= 1 ? c.exchange_base(k) : 0.0;
    (*a.lower_bounds)(d) = 0.0;
    (*a.upper_bounds)(d) = c.demand_upper_bound;
    a.clamp_start(d);
  }
}

void add_chamber_air_structure(CHAMBER& c, NLP_STRUCTURE& a) {
  NETWORK_BERNOULLI& net = *a.network;
  name_element(a, "chamber air of", c.chamber_number);
  if (c.air_mass_imposed || !c.has_air_cushion || !c.air_rows_in_program) return;
  if (c.air_unknown_number < 1) return;
  NETWORK_EQUATION_ROW row;
  size_row(row, chamber_row_width(c));
  const int32_t last = std::min(net.used_step_count, net.step_count);
  for (int32_t r = 1; r <= last; ++r) {
    a.step = r;
    const int32_t q = a.unknown_position(global_unknown_index(net, c.air_unknown_number, r));
    const int32_t s = global_constraint_index(net, c.air_constraint_number, r);
    const int32_t w = time_step_index(net, r);
    (*a.start_point)(q) = c.air_mass(w);
    row.count = 0;
    evaluate_air_mass_equation(c, row, a.time_step, w, net.equation_mode);
    add_chamber_row(net, c, row, s, r, a, false);
    // The air-mass row is linear in the air mass and the link discharges.
    (*a.lower_bounds)(q) = c.minimum_value > 0.0 ? c.minimum_value : -1e40;
    a.clamp_start(q);
  }
}

// ---- Exchange unknowns ----

namespace {

// An exchange of a series group starts and bounds the group's unknowns once, from entry 2 of
// the group's lists on (positions of step 1), with its bounds at the row of step 1; nothing
// when its step-link column names an earlier step there.
void add_group_unknown_bounds(NETWORK_BERNOULLI& net, int32_t k, int32_t g,
                              const TABULAR_VALUES& t, NLP_STRUCTURE& a) {
  const int32_t w = time_step_index(net, 1);
  if (t.column_count >= 3 && step_link_code(t, w) < 0) return;
  if (g > net.group_start_values.size()) return;
  const DYNAMIC_LIST_OF_INTEGER& positions = net.group_unknowns()(g);
  const DYNAMIC_LIST_OF_DOUBLE& starts = net.group_start_values(g);
  const bool bounded = k <= net.exchange_bounds.size(1) && net.exchange_bounds.size(2) >= 2 &&
                       w >= 1 && w <= net.exchange_bounds.size(3);
  a.step = 1;
  for (int32_t e = 2; e <= starts.count && e <= positions.count; ++e) {
    // An entry the numbering has not given is no position.
    if (positions.values(e) < 1) continue;
    const int32_t q = a.unknown_position(positions.values(e));
    (*a.start_point)(q) = starts.values(e);
    (*a.lower_bounds)(q) = bounded ? net.exchange_bounds(k, 1, w) : -1e40;
    (*a.upper_bounds)(q) = bounded ? net.exchange_bounds(k, 2, w) : 1e40;
  }
}

}  // namespace

void add_exchange_unknown_bounds(NETWORK_BERNOULLI& net, NLP_STRUCTURE& a) {
  for_each_table_unknown(net, [&](int32_t kind, int32_t k, int32_t d, const TABULAR_VALUES& t) {
    name_element(a, kind == 1 ? "exchange" : "series", k);
    if (const int32_t g = kind == 1 ? exchange_group_index(net, k) : 0; g > 0) {
      add_group_unknown_bounds(net, k, g, t, a);
      return;
    }
    const bool bounded = kind == 2 && k <= net.series_bounds.size(1);
    for (int32_t r = 1; r <= net.step_count; ++r) {
      a.step = r;
      // An exchange reads the row of its series position, a series the row of its step.
      const int32_t w = kind == 1 ? time_step_index(net, r) : r;
      // A step that takes the unknown of an earlier step has none of its own.
      if (w > t.values.size(1) || !table_step_owns_unknown(net, kind, t, w, r)) continue;
      const int32_t q = a.unknown_position(table_unknown_position(net, kind, d, t, w, r));
      (*a.start_point)(q) = t.values(w, 2);
      const bool step_bounded = bounded && r <= net.series_bounds.size(3);
      // An exchange slot's own bounds hold at the row its step reads.
      const bool slot_bounded = kind == 1 && k <= net.exchange_bounds.size(1) &&
                                net.exchange_bounds.size(2) >= 2 &&
                                w <= net.exchange_bounds.size(3);
      if (slot_bounded) {
        (*a.lower_bounds)(q) = net.exchange_bounds(k, 1, w);
        (*a.upper_bounds)(q) = net.exchange_bounds(k, 2, w);
        continue;
      }
      (*a.lower_bounds)(q) = step_bounded ? net.series_bounds(k, 1, r) : -1e40;
      (*a.upper_bounds)(q) = step_bounded ? net.series_bounds(k, 2, r) : 1e40;
    }
  });
}

// ---- Pumps ----

void add_pump_jacobian_structure(PUMP_LINEAR& pump, NLP_STRUCTURE& a) {
  NETWORK_BERNOULLI& net = *a.network;
  name_element(a, "pump", pump.pump_number);
  const int32_t places = std::max(pump.derivative_capacity, 8);
  Array1<double> values(places);
  Array1<int32_t> first(places), second(places);
  if (!pump.connected) return;
  // A pump out of operation joins its chambers: the numbering gives it no unknown and no row
  // (its discharge is that of a link of the chamber it merged).
  if (!pump.in_operation) {
    const int32_t steps = std::min(pump.program_step_count, net.step_count);
    pump.program_check_closed.allocate(std::max(steps, 0));
    pump.program_check_closed.fill(0);
    return;
  }
  if (pump.opening_unknown >= 1 && pump.single_opening_factor) {
    const int32_t l = a.unknown_position(pump.opening_unknown);
    (*a.start_point)(l) = pump.opening_factor(1);
    (*a.upper_bounds)(l) = 1.0;
    (*a.lower_bounds)(l) = 0.0;
  }
  if (pump.bep_unknown >= 1) {
    const int32_t b = a.unknown_position(pump.bep_unknown);
    (*a.start_point)(b) = pump.bep_discharge;
    (*a.upper_bounds)(b) = pump.bep_ratio_bounds[1];
    (*a.lower_bounds)(b) = pump.bep_ratio_bounds[0];
  }
  NETWORK_EQUATION_ROW row;
  size_row(row, places);
  NLP_PAIRS chamber_pairs;
  const int32_t last = std::min(pump.program_step_count, net.step_count);
  // Each step's discharge unknown starts from the pump's discharge series.
  if (last >= 1 && pump.discharge.size() < 1) {
    stop("Error in build_network_nlp : pump " + std::to_string(pump.pump_number) + " (" +
         std::string(trim_trailing_blanks(pump.name)) +
         ") has no discharge value to start its discharge unknowns from");
  }
  // Every step starts from the pump's check state; the program's solves settle them.
  pump.program_check_closed.allocate(std::max(last, 0));
  pump.program_check_closed.fill(pump.check_closed ? 1 : 0);
  for (int32_t r = 1; r <= last; ++r) {
    a.step = r;
    if (pump.opening_unknown >= 1 && !pump.single_opening_factor) {
      const int32_t o = a.unknown_position(global_unknown_index(net, pump.opening_unknown, r));
      (*a.start_point)(o) = pump.opening_factor(std::min<int32_t>(r, pump.opening_factor.size()));
      (*a.lower_bounds)(o) = 0.0;
      (*a.upper_bounds)(o) = 1.0;
    }
    const int32_t q = a.unknown_position(global_unknown_index(net, pump.discharge_unknown, r));
    const int32_t s = global_constraint_index(net, pump.constraint_number, r);
    const int32_t w = time_step_index(net, r);
    (*a.start_point)(q) = pump.discharge(std::clamp<int32_t>(w, 1, pump.discharge.size()));
    // A pump whose law delivers one way passes no reverse flow: its law, carried on through
    // zero discharge with the sign of the flow, would otherwise give a reverse discharge a
    // head above its shut-off head, a root against a lift that should close the pump.
    if (pump_delivers_one_way(pump)) (*a.lower_bounds)(q) = 0.0;
    row.count = 0;
    evaluate_pump_equation(pump, row, a.time_step, w, net.equation_mode);
    const size_t from = a.jacobian_columns.size();
    for (int32_t k = 1; k <= row.count; ++k) {
      if (row.columns(k) == 0) continue;
      const int32_t c = pump_column(net, pump, row.columns(k), r);
      if (c != 0) a.add_jacobian(s, c);
    }
    note_span(net, a.jacobian_columns, from);
    int32_t count = 0;
    const auto hessian = [&](int32_t owner, int32_t x, int32_t y) {
      if (x == 0 || y == 0) return;
      const int32_t i = pump_column(net, pump, x, r);
      const int32_t j = pump_column(net, pump, y, r);
      if (i != 0 && j != 0) a.add_hessian(owner, i, j);
    };
    pump_second_derivative_pairs(pump, row, r, chamber_pairs);
    for (const auto& [x, y] : chamber_pairs) hessian(s, x, y);
    if (pump.operating_range_constraint >= 1) {
      const int32_t s2 = global_constraint_index(net, pump.operating_range_constraint, r);
      if (s2 < 1 || s2 > a.constraint_count) {
        a.add_jacobian(s2, q);  // stops with the message
      }
      (*a.constraint_lower_bounds)(s2) = pump.range_lower_bounds[0];
      (*a.constraint_upper_bounds)(s2) = pump.range_upper_bounds[0];
      double value = 0.0;
      pump.relative_discharge_gradient(value, count, values, first, r);
      for (int32_t p = 1; p <= count; ++p) {
        if (first(p) == 0) continue;
        const int32_t c = pump_column(net, pump, first(p), r);
        if (c != 0) a.add_jacobian(s2, c);
      }
      pump.relative_discharge_hessian(count, values, first, second, r);
      for (int32_t p = 1; p <= count; ++p) hessian(s2, first(p), second(p));
    }
    if (r == 1 && pump.bep_range_constraint >= 1) {
      const int32_t s3 = global_constraint_index(net, pump.bep_range_constraint, 1);
      a.add_jacobian(s3, pump.bep_unknown);
      (*a.constraint_lower_bounds)(s3) = pump.range_lower_bounds[1];
      (*a.constraint_upper_bounds)(s3) = pump.range_upper_bounds[1];
    }
  }
}

}  // namespace nolt
