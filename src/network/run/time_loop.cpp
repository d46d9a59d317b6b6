// The network's computation: compute and start operations, the numbering before a run, the
// Newton time loop and the explicit head-driven steps.

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/connections/connections.hpp"
#include "network/equations/equations.hpp"
#include "network/equations/row_entries.hpp"
#include "network/losses/losses.hpp"
#include "network/model/network_connectivity.hpp"
#include "network/model/network_equations.hpp"
#include "network/numbering/newton_structure.hpp"
#include "network/numbering/numbering.hpp"
#include "network/output/network_results.hpp"
#include "network/parameters/network_parameters.hpp"
#include "network/run/network_run.hpp"
#include "network/run/optimisation_stepping.hpp"
#include "network/run/saved_configurations.hpp"
#include "numerics/sparse/sparse_solvers.hpp"

namespace nolt {
namespace {

// Bounds of one step: the retries that halve dt, and the passes of the pressure valves.
constexpr int32_t maximum_step_halvings = 30;
constexpr int32_t maximum_pressure_passes = 50;
// Newton iterations of an attempt in which the pumps' check states may change.
constexpr int32_t pump_state_iterations = 10;

// The time a run reaches is the sum of its steps, which carries their round-off: a run whose
// end lies a whole number of steps after its start reaches it a few units in the last place
// early or late, as the start time and the step give. An end within a millionth of a step
// counts as reached, so that such a run takes its steps and no more from any start time.
constexpr double end_round_off = 1e-6;

bool end_time_reached(double current_time, double end_time, double dt) {
  return current_time >= end_time - end_round_off * std::fabs(dt);
}

// Every pump's check state at the heads of step s; true when one changed.
bool update_pump_check_states(NETWORK_BERNOULLI& network, int32_t s, bool converged) {
  bool changed = false;
  for (PUMP_LINEAR& u : network.pumps) {
    if (u.connected && u.discharge_unknown > 0) {
      changed = update_pump_check_state(u, s, converged) || changed;
    }
  }
  for (PUMP_REGULATED& u : network.regulated_pumps) {
    if (u.connected && u.discharge_unknown > 0) {
      changed = update_pump_check_state(u, s, converged) || changed;
    }
  }
  return changed;
}


// Every valve's state at step s, to compare the states of the next attempt with.
void keep_valve_states(const NETWORK_BERNOULLI& network, int32_t s, std::vector<int32_t>& states) {
  states.assign(static_cast<size_t>(network.valve_count) + 1, 0);
  for (int32_t j = 1; j <= network.valve_count; ++j) {
    const VALVE& v = network.valves(j);
    states[size_t(j)] = s <= v.control_state.size() ? v.control_state(s) : 0;
  }
}

// What holds unknown q, for the messages that stop a run.
std::string unknown_holder(NETWORK_BERNOULLI& network, int32_t q) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    if (c.unknown_number == q || c.air_unknown_number == q) return "chamber " + c.name;
  }
  const auto find = [q](auto& links, const char* kind, std::string& found) {
    for (int32_t j = 1; j <= links.size(); ++j) {
      if (!found.empty() || links(j).unknown_number != q) continue;
      found = kind + std::to_string(j);
      const std::string& name = links(j).name;
      if (!name.empty() && name != std::to_string(j)) found += " \"" + name + "\"";
    }
  };
  std::string found;
  find(network.pipes, "pipe ", found);
  find(network.valves, "valve ", found);
  find(network.weirs, "weir ", found);
  find(network.river_links, "river link ", found);
  find(network.regulated_valves, "regulated valve ", found);
  for (int32_t j = 1; j <= network.pumps.size() && found.empty(); ++j) {
    if (network.pumps(j).discharge_unknown == q) found = "pump " + std::to_string(j);
  }
  for (int32_t j = 1; j <= network.regulated_pumps.size() && found.empty(); ++j) {
    if (network.regulated_pumps(j).discharge_unknown == q) {
      found = "regulated pump " + std::to_string(j);
    }
  }
  return found.empty() ? "unknown " + std::to_string(q) : found;
}

std::string time_text(double t) { return std::string(trim_blanks(list_directed_double(t))); }

std::string residual_text(double r) { return std::string(trim_blanks(list_directed_double(r))); }

// The work data of one run of the loop, built once and refilled by every iteration.
struct NEWTON_SYSTEM {
  bool sparse = false;
  int32_t capacity = 0;  // Nmax
  int32_t n = 0;         // unknowns of the step
  int32_t m = 0;         // clamped unknowns
  Array2<double> dense;
  Array1<int32_t> pivots;
  SPARSE_CSR_MATRIX matrix;
  Array1<int32_t> positions;
  Array1<int32_t> row_starts;
  // The pattern's column at every slot of positions (columns(positions(i))): a row's columns
  // are checked against it in one read an entry.
  Array1<int32_t> slot_columns;
  // Dense form: the right-hand side, then the increment. Sparse form: the right-hand side,
  // kept through the solve (the failure messages find its largest entry there).
  Array1<double> a;
  // Sparse form: the increment that the solve gives.
  Array1<double> b;
  // Sparse form: the values of the rows' own unknowns as the rows read them, kept through the
  // solve (the dense form keeps them in b).
  Array1<double> values;
  Array1<double> scaled;  // the increment divided by the damping divisor
  NETWORK_EQUATION_ROW row;
  Array1<int32_t> clamp_positions;
  Array1<double> clamp_values;
  PARDISO_NOLT direct;
  bool direct_analysed = false;  // the direct solver holds the analysis of the run's pattern
  GMRES_NOLT iterative;
  bool iterative_ready = false;  // the iterative solver holds the run's settings
  int32_t largest_entry = 0;     // unknown of the largest increment of the last iteration
  int32_t worst_row = 0;          // row of the largest residual of the last assembly
  double worst_residual = 0.0;
  // Storage chambers held at their roof or at their bottom during the step: the link whose
  // row holds the chamber's volume there (it passes what fills the chamber to its roof, or
  // what empties it), and the chamber's other inflows (at its roof) or outflows (at its
  // bottom), closed, and at its roof the pumps that fill it. A chamber at its roof whose
  // pipes cannot pass what holds it there, or that only pumps fill, has no held link.
  struct ROOF_HOLD {
    CHAMBER* chamber = nullptr;
    PIPE* held = nullptr;
    std::vector<PIPE*> closed;
    std::vector<PUMP_LINEAR*> closed_pumps;
    // At the roof of a chamber that no pipe or valve fills: the pump that brings the most,
    // passing what fills the chamber to its roof (its row V - V_roof = 0).
    PUMP_LINEAR* held_pump = nullptr;
    // Of the pumps closed at the roof, the one that brought the most when the hold was placed:
    // it holds the chamber there once its held pipe cannot.
    PUMP_LINEAR* strongest_pump = nullptr;
    bool bottom = false;  // held empty
    // Held empty: the junctions that the chamber alone supplied, and what their demands drew
    // from it (m3/s) when the hold was placed.
    std::vector<CHAMBER*> cut;
    double cut_demand = 0.0;
    // Its links that neither pass its outflow nor are closed, and do not lead to the cut
    // junctions (a supply that keeps feeding it), and the share of their demands the cut
    // junctions take.
    std::vector<PIPE*> feeding;
    std::vector<PUMP_LINEAR*> feeding_pumps;
    double share = 0.0;
  };
  // The demand multipliers of the cut junctions' exchanges as the step found them.
  struct KEPT_MULTIPLIER {
    CHAMBER* junction;
    int32_t position;
    double value;
  };
  std::vector<KEPT_MULTIPLIER> kept_multipliers;
  std::vector<ROOF_HOLD> roof_holds;
  Array1<bool> multiplier_rows;  // sparse form: the rows that hold a clamp's multiplier
  // The plain junctions' rows, planned at the run's first iteration and moved to each step:
  // for each chamber (by number) its planned row, -1 for the chambers that take their own row.
  PLAIN_JUNCTION_ROWS junction_rows;
  bool lean_rows_planned = false;  // once a run
  int32_t planned_step = 0;  // the step whose values the planned rows read
  std::vector<int32_t> planned_row;
  std::vector<int32_t> planned_unknown;  // the row number of each planned row
  std::vector<int32_t> planned_chamber;  // the chamber of each planned row
  // The plain pipes' rows, planned with the junctions': for each pipe (by position, from 0)
  // its planned row, -1 for the pipes that take their own row.
  std::vector<PLAIN_PIPE_ROW> pipe_rows;
  std::vector<int32_t> planned_pipe;

  // Last stored entry of row r: the multiplier column that the structure appends to a
  // chamber's rows.
  int32_t row_length(int32_t r) const {
    const int32_t end = r < row_starts.size() ? row_starts(r + 1) : positions.size() + 1;
    return end - row_starts(r);
  }
};

// Stored position of column c in row r of the sparse pattern, 0 when the pattern has none.
int32_t stored_position(const NEWTON_SYSTEM& sys, int32_t r, int32_t c) {
  for (int32_t k = sys.matrix.rows(r); k < sys.matrix.rows(r + 1); ++k) {
    if (sys.matrix.columns(k) == c) return k;
  }
  return 0;
}

// Column by column, for a row whose columns are not those of its stored positions.
[[gnu::noinline]] void scatter_sparse_row_by_columns(NEWTON_SYSTEM& sys, int32_t r) {
  const NETWORK_EQUATION_ROW& row = sys.row;
  for (int32_t j = 1; j <= row.count; ++j) {
    const int32_t k = stored_position(sys, r, row.columns(j));
    if (k == 0) {
      stop("Error in the network time loop : the equation of row " + std::to_string(r) +
           " has column " + std::to_string(row.columns(j)) +
           " outside the sparse Newton structure");
    }
    sys.matrix.values(k) += row.coefficients(j);
  }
}

// The sparse form of a row: the structure placed the j-th entry of each equation at a fixed
// position, which holds while the equation lists the columns it listed when the structure was
// built. A row whose form changes with its element's state (a pressure valve that regulates
// lists the downstream head alone) is placed column by column instead; a column the pattern
// lacks would be written into another unknown's place and stops the run.
void scatter_sparse_row(NEWTON_SYSTEM& sys, int32_t r) {
  const NETWORK_EQUATION_ROW& row = sys.row;
  const int32_t count = row.count;
  if (count <= 0) return;
  const int32_t base = sys.row_starts(r);
  if (count <= sys.row_length(r)) {
    const int32_t* positions = &sys.positions(base);
    const int32_t* columns = &row.columns(1);
    const int32_t* expected = &sys.slot_columns(base);
    bool same_columns = true;
    for (int32_t j = 0; j < count && same_columns; ++j) same_columns = expected[j] == columns[j];
    if (same_columns) {
      const double* coefficients = &row.coefficients(1);
      double* values = sys.matrix.values.data();
      const int64_t value_first = sys.matrix.values.lbound();
      for (int32_t j = 0; j < count; ++j) values[positions[j] - value_first] += coefficients[j];
      return;
    }
  }
  scatter_sparse_row_by_columns(sys, r);
}

// The row just evaluated goes into the system at row r.
void copy_row(NEWTON_SYSTEM& sys, int32_t r) {
  const NETWORK_EQUATION_ROW& row = sys.row;
  if (sys.sparse) {
    scatter_sparse_row(sys, r);
  } else {
    // Entries of one column add up, as in the sparse form: a link from a chamber to itself
    // lists its chamber's head twice in its own row (+1 and -1: no head difference) and its
    // discharge twice in the chamber's row (in and out). Written one over the other, they
    // would give the link a head slope and the chamber a discharge it does not have, and the
    // iterations would not settle. Every other row lists a column once, on a zeroed block.
    for (int32_t j = 1; j <= row.count; ++j) {
      const int32_t c = row.columns(j);
      if (c >= 1 && c <= sys.capacity) sys.dense(r, c) += row.coefficients(j);
    }
  }
  sys.a(r) = row.residual;
  sys.b(r) = row.value;
}

// The sparse system's arrays as plain pointers with their first indices, taken once per
// assembly for the short rows (the arrays keep their storage while the rows are placed).
struct SHORT_ROW_PLACEMENT {
  bool sparse = false;
  int64_t row_count = 0;  // entries of row_starts
  int64_t positions_size = 0;
  const int32_t* row_starts = nullptr;
  int64_t row_starts_first = 0;
  const int32_t* positions = nullptr;
  int64_t positions_first = 0;
  const int32_t* slot_columns = nullptr;
  double* values = nullptr;
  int64_t values_first = 0;
  double* a = nullptr;
  int64_t a_first = 0;
  double* b = nullptr;
  int64_t b_first = 0;

  explicit SHORT_ROW_PLACEMENT(NEWTON_SYSTEM& sys) : sparse(sys.sparse) {
    if (!sparse) return;
    row_count = sys.row_starts.size();
    positions_size = sys.positions.size();
    row_starts = sys.row_starts.data();
    row_starts_first = sys.row_starts.lbound();
    positions = sys.positions.data();
    positions_first = sys.positions.lbound();
    slot_columns = sys.slot_columns.data();
    values = sys.matrix.values.data();
    values_first = sys.matrix.values.lbound();
    a = sys.a.data();
    a_first = sys.a.lbound();
    b = sys.b.data();
    b_first = sys.b.lbound();
  }
};

// A short row into the system at row r, as copy_row places the same row.
[[gnu::always_inline]] inline void copy_short_row(NEWTON_SYSTEM& sys,
                                                 const SHORT_ROW_PLACEMENT& place, int32_t r,
                                                 const SHORT_ROW& row) {
  const int32_t count = row.count;
  if (place.sparse && count > 0) {
    // row_length(r): the stored entries of row r.
    const int64_t start = place.row_starts[r - place.row_starts_first];
    const int64_t end = r < place.row_count ? place.row_starts[r + 1 - place.row_starts_first]
                                            : place.positions_size + 1;
    if (count <= end - start) {
      const int32_t* positions = place.positions + (start - place.positions_first);
      // slot_columns has the size and first index of positions.
      const int32_t* expected = place.slot_columns + (start - place.positions_first);
      bool same_columns = true;
      for (int32_t j = 0; j < count; ++j) same_columns &= expected[j] == row.columns[j];
      if (same_columns) {
        for (int32_t j = 0; j < count; ++j) {
          place.values[positions[j] - place.values_first] += row.coefficients[j];
        }
        place.a[r - place.a_first] = row.residual;
        place.b[r - place.b_first] = row.value;
        return;
      }
    }
  }
  NETWORK_EQUATION_ROW& full = sys.row;
  full.count = count;
  for (int32_t j = 0; j < count; ++j) {
    full.columns(j + 1) = row.columns[j];
    full.coefficients(j + 1) = row.coefficients[j];
  }
  full.residual = row.residual;
  full.value = row.value;
  copy_row(sys, r);
}

// The structure appends a multiplier column to a chamber's rows: -1 there when the row's
// unknown is clamped.
void mark_clamped_row(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, int32_t r,
                      int32_t multiplier) {
  if (!sys.sparse || !network.clamp_rows_reserved || multiplier <= 0) return;
  set_dry_chamber_coefficient(network, sys.matrix, sys.row_length(r), r, sys.positions,
                              sys.row_starts, sys.clamp_positions);
}

// The solver that the system's form and the network's choice give, as the messages name it.
std::string solver_name(const NETWORK_BERNOULLI& network, const NEWTON_SYSTEM& sys) {
  if (!sys.sparse) return "dense LU solver (LAPACK dgesv)";
  return network.use_direct_sparse_solver ? "sparse direct solver (KLU)"
                                          : "sparse iterative solver (ILUT-GMRES)";
}

// The row of the largest residual of the assembled system (multiplier rows aside): what the
// failure messages point at.
void worst_row_of(const NEWTON_SYSTEM& sys, int32_t size, int32_t& worst, double& worst_residual) {
  worst = 0;
  worst_residual = 0.0;
  if (size > 0) {
    const double* a = &sys.a(1);
    const bool* multiplier = sys.sparse ? &sys.multiplier_rows(1) : nullptr;
    for (int32_t i = 1; i <= size; ++i) {
      if (multiplier && multiplier[i - 1]) continue;
      const double r = std::fabs(a[i - 1]);
      // A NaN residual is the worst of all.
      if (worst == 0 || r > worst_residual || std::isnan(r)) {
        worst = i;
        worst_residual = r;
        if (std::isnan(r)) break;
      }
    }
  }
}

// The direct sparse solve leaves the right-hand side as the assembly gave it, so its largest
// entry is sought only when a message needs it; the other solves overwrite it, and it is
// sought before them.
bool residuals_kept(const NETWORK_BERNOULLI& network, const NEWTON_SYSTEM& sys) {
  return sys.sparse && network.use_direct_sparse_solver;
}

// The first row of the sparse system whose stored coefficients are all zero (an element that
// no equation reaches), as a failure message's detail; empty when every row holds one.
std::string empty_row_text(NETWORK_BERNOULLI& network, const NEWTON_SYSTEM& sys) {
  for (int32_t r = 1; r <= sys.matrix.n; ++r) {
    bool empty = true;
    for (int32_t k = sys.matrix.rows(r); k < sys.matrix.rows(r + 1) && empty; ++k) {
      empty = sys.matrix.values(k) == 0.0;
    }
    if (empty) return ", no coefficient in the row of " + unknown_holder(network, r);
  }
  return "";
}

// Stops the run on a failure of the Newton solve: the solver in use, the time, the iteration
// and the element of the row with the largest residual.
[[noreturn]] void stop_newton_failure(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys,
                                      double time, const std::string& what,
                                      const std::string& detail = "") {
  if (residuals_kept(network, sys)) worst_row_of(sys, sys.n, sys.worst_row, sys.worst_residual);
  stop("Error in the network time loop : " + what + " at time " + time_text(time) +
       ", iteration " + std::to_string(network.iteration) + ", with the " +
       solver_name(network, sys) + detail + " (largest residual " +
       residual_text(sys.worst_residual) + " in the row of " +
       unknown_holder(network, sys.worst_row) + ")");
}

struct STEP {
  double dt = 0.0;
  int32_t step_iterations = 0;  // Newton iterations of the step's earlier attempts
  double t_next = 0.0;
  int32_t s = 1;
  bool retry = false;
  bool failed = false;
  bool converged = true;
  double damping = 1.0;
  double error = 1.0;
  // Every increment above the tolerance is within the round-off of its own unknown.
  bool at_round_off = false;
  bool pump_states_free = true;  // the iterations may change the pumps' check states
};

// An attempt that does not converge may hold a state under which the step has no solution: a
// closed valve or pump that cuts a demand off from every fixed head, or an active
// pressure-reducing valve that would have to pass a reverse flow. The valves' states are
// checked at its last iterate (check_valve_states_at_failed_point) before the step is taken
// again from its start, and the pumps' check states follow the heads again in the first
// iterations of the next attempt.
void check_states_of_failed_attempt(NETWORK_BERNOULLI& network, STEP& st) {
  check_valve_states_at_failed_point(network, st.s);
  st.pump_states_free = true;
}

// An emptied chamber gives the junctions it alone supplied no head: the rows of its links keep
// a conductance to the far end's head (in the Newton coefficients only, of 1 m3 per m on the
// volume row), so that those heads stay in the system and move by what the balances miss.
constexpr double cut_head_conductance = 1.0;

void tie_cut_head(const NEWTON_SYSTEM::ROOF_HOLD& h, PIPE& link, NETWORK_EQUATION_ROW& row) {
  CHAMBER* far = link.upstream_chamber == h.chamber ? link.downstream_chamber
                                                    : link.upstream_chamber;
  if (std::find(h.cut.begin(), h.cut.end(), far) == h.cut.end()) return;
  add_row_entry(row, far->unknown_number, -cut_head_conductance, "link", link.element_number);
}

// A link of a chamber held at its roof or its bottom: the held link's row becomes
// V - V_roof = 0 (or V = 0) on the chamber's volume unknown, a closed link's row Q = 0. False
// for any other link.
bool write_roof_row(NEWTON_SYSTEM& sys, PIPE& link, int32_t s) {
  for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
    NETWORK_EQUATION_ROW& row = sys.row;
    if (h.held == &link) {
      row.count = 0;
      add_row_entry(row, h.chamber->unknown_number, 1.0, "link", link.element_number);
      tie_cut_head(h, link, row);
      row.residual = -(h.chamber->volume(s) - (h.bottom ? 0.0 : h.chamber->total_volume));
      row.value = link.discharge(s);
      return true;
    }
    for (PIPE* c : h.closed) {
      if (c != &link) continue;
      row.count = 0;
      add_row_entry(row, link.unknown_number, 1.0, "link", link.element_number);
      tie_cut_head(h, link, row);
      row.residual = -link.discharge(s);
      row.value = link.discharge(s);
      return true;
    }
  }
  return false;
}

// A pump that fills a chamber held at its roof: its row becomes Q = 0, or, for the pump that
// holds it there, V - V_roof = 0. False for any other pump.
bool write_roof_pump_row(NEWTON_SYSTEM& sys, PUMP_LINEAR& pump, int32_t s) {
  for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
    if (h.held_pump == &pump) {
      NETWORK_EQUATION_ROW& row = sys.row;
      row.count = 0;
      add_row_entry(row, h.chamber->unknown_number, 1.0, "pump", pump.pump_number);
      row.residual = -(h.chamber->volume(s) - h.chamber->total_volume);
      row.value = pump.discharge(s);
      return true;
    }
    if (std::find(h.closed_pumps.begin(), h.closed_pumps.end(), &pump) == h.closed_pumps.end()) {
      continue;
    }
    NETWORK_EQUATION_ROW& row = sys.row;
    row.count = 0;
    add_row_entry(row, pump.discharge_unknown, 1.0, "pump", pump.pump_number);
    row.residual = -pump.discharge(s);
    row.value = pump.discharge(s);
    return true;
  }
  return false;
}

// The cut junctions' demands of an attempt: each takes the same share of its demand, what the
// emptied chamber holds at the step's start over the step and what its supplies bring it,
// over what they drew when it was held (a junction that no supply reaches takes of its demand
// what reaches it). The multipliers the step found are put back first, and by the step's end.
void put_back_cut_demands(NEWTON_SYSTEM& sys, int32_t s) {
  if (sys.kept_multipliers.empty()) return;
  for (const NEWTON_SYSTEM::KEPT_MULTIPLIER& m : sys.kept_multipliers) {
    m.junction->demand_multipliers(m.position, s) = m.value;
  }
  sys.kept_multipliers.clear();
  // The planned junction rows read the multipliers again at the next attempt.
  sys.planned_step = 0;
}

double inflow_to(const PIPE& link, const CHAMBER& c, int32_t s);

// The share of their demands that the junctions cut off by an emptied chamber take: what it
// holds at the step's start over the step, and what its supplies bring it at the iterate.
double cut_share(const NEWTON_SYSTEM::ROOF_HOLD& h, int32_t s, double dt) {
  const CHAMBER& c = *h.chamber;
  const double start = s == 1 ? c.volume_start(1) : c.volume(s - 1);
  double supply = std::max(start, 0.0) / dt;
  if (!h.feeding.empty() || !h.feeding_pumps.empty()) {
    double brought = 0.0;
    for (const PIPE* l : h.feeding) brought += inflow_to(*l, c, s);
    for (const PUMP_LINEAR* u : h.feeding_pumps) {
      brought += u->second_chamber == &c ? u->discharge(s) : -u->discharge(s);
    }
    supply = std::max(supply + brought, 0.0);
  }
  return supply / h.cut_demand;
}

// A chamber that holds their whole demand over a (shorter) attempt is no longer held; within
// an attempt (`within`) the share is only brought to what the supplies bring at the iterate,
// at most the whole demand, and the holds stay.
void share_cut_demands(NEWTON_SYSTEM& sys, int32_t s, double dt, bool within = false) {
  if (within) {
    bool moved = false;
    for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
      if (!h.bottom || h.cut.empty() || !(h.cut_demand > 0.0)) continue;
      if (h.feeding.empty() && h.feeding_pumps.empty()) continue;
      moved = moved || std::min(cut_share(h, s, dt), 1.0) != h.share;
    }
    if (!moved) return;
  }
  put_back_cut_demands(sys, s);
  for (size_t i = 0; i < sys.roof_holds.size(); ++i) {
    NEWTON_SYSTEM::ROOF_HOLD& h = sys.roof_holds[i];
    if (!h.bottom || h.cut.empty() || !(h.cut_demand > 0.0)) continue;
    const double share = within ? std::min(cut_share(h, s, dt), 1.0) : cut_share(h, s, dt);
    if (share >= 1.0 && !within) {
      sys.roof_holds.erase(sys.roof_holds.begin() + static_cast<std::ptrdiff_t>(i--));
      continue;
    }
    h.share = share;
    for (CHAMBER* j : h.cut) {
      Array2<double>& mu = j->demand_multipliers;
      if (s > mu.size(2)) continue;
      for (int32_t k = 1; k <= j->link_count && k <= mu.size(1); ++k) {
        if (j->link_kind(k) == 1 || j->link_kind(k) == 2) continue;
        sys.kept_multipliers.push_back({j, k, mu(k, s)});
        mu(k, s) = share * (1.0 + mu(k, s)) - 1.0;
        sys.planned_step = 0;
      }
    }
  }
}

// A junction whose row can be planned: one that also has a multiplier column or an air row
// takes its own row in the loop.
bool plannable_junction(const CHAMBER& c) {
  return c.is_computed && c.unknown_number > 0 && is_junction(c) && c.dry_unknown <= 0 &&
         !c.has_air_cushion;
}

// The rows of the plain junctions and pipes, planned for the run at step s; an element whose
// row is not lean takes its own row in the loop.
void plan_lean_rows(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, int32_t s) {
  sys.junction_rows.clear();
  sys.planned_unknown.clear();
  sys.planned_chamber.clear();
  sys.planned_row.assign(static_cast<size_t>(std::max(network.chamber_count, 0)) + 1, -1);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!plannable_junction(c) || !plan_plain_junction_row(c, s, sys.junction_rows)) continue;
    sys.planned_row[static_cast<size_t>(k)] = static_cast<int32_t>(sys.planned_unknown.size());
    sys.planned_unknown.push_back(c.unknown_number);
    sys.planned_chamber.push_back(k);
  }
  sys.pipe_rows.clear();
  sys.planned_pipe.assign(static_cast<size_t>(std::max<int64_t>(network.pipes.size(), 0)), -1);
  for (int64_t i = 0; i < network.pipes.size(); ++i) {
    PIPE& p = network.pipes.data()[i];
    const int32_t r = static_cast<int32_t>(sys.pipe_rows.size());
    if (plan_plain_pipe_row(p, s, sys.pipe_rows)) sys.planned_pipe[static_cast<size_t>(i)] = r;
  }
  sys.lean_rows_planned = true;
  sys.planned_step = s;
}

// The planned rows at the start of an attempt at step s: the unknowns of a step may be
// numbered again, and a junction that no longer takes a lean row alone (no unknown of its
// own, a multiplier column) takes its own row for the rest of the run.
void move_lean_rows(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, int32_t s) {
  // The places of a step's values do not move between its attempts.
  if (s != sys.planned_step) {
    move_planned_junction_rows(sys.junction_rows, s);
    move_planned_pipe_rows(sys.pipe_rows, s);
    sys.planned_step = s;
  }
  for (size_t j = 0; j < sys.planned_chamber.size(); ++j) {
    const int32_t k = sys.planned_chamber[j];
    const CHAMBER& c = network.chamber(k);
    if (plannable_junction(c)) {
      sys.planned_unknown[j] = c.unknown_number;
    } else {
      sys.planned_row[static_cast<size_t>(k)] = -1;
    }
  }
}

void assemble_rows(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, const STEP& st) {
  // The Newton system's rows keep a discharge slope for links and pumps at rest.
  const NEWTON_SLOPE_FLOORS floors;
  const NETWORK_EQUATIONS& eq = network_equations();
  const double dt = st.dt;
  const int32_t s = st.s;
  NETWORK_EQUATION_ROW& row = sys.row;
  const auto evaluate = [&](const auto& op, auto& element, int32_t r) {
    row.count = 0;
    row.residual = 0.0;
    row.value = 0.0;
    op(element, row, dt, s);
    if constexpr (std::is_base_of_v<PIPE, std::decay_t<decltype(element)>>) {
      if (!sys.roof_holds.empty()) write_roof_row(sys, element, s);
    } else if constexpr (std::is_same_v<PUMP_LINEAR, std::decay_t<decltype(element)>>) {
      if (!sys.roof_holds.empty()) write_roof_pump_row(sys, element, s);
    }
    copy_row(sys, r);
  };
  // Where the table holds the installed rows, plain pipes and junctions take their lean rows
  // (the same values); a pipe's row is rewritten afterwards while a chamber is held at its roof.
  using CHAMBER_ROW = void (*)(CHAMBER&, NETWORK_EQUATION_ROW&, double, int32_t);
  using PIPE_ROW = void (*)(PIPE&, NETWORK_EQUATION_ROW&, double, int32_t);
  const CHAMBER_ROW* chamber_row = eq.chamber_equation.target<CHAMBER_ROW>();
  const PIPE_ROW* pipe_row = eq.pipe_equation.target<PIPE_ROW>();
  const bool lean_junctions = chamber_row && *chamber_row == &chamber_row_operation;
  const bool lean_pipes = pipe_row && *pipe_row == &pipe_row_operation && sys.roof_holds.empty();
  SHORT_ROW short_row;
  const SHORT_ROW_PLACEMENT place(sys);
  // The junctions' links, exchanges and demand factors and the pipes' ends and terms hold
  // through the run; what a row reads of its step is taken again as each attempt starts.
  if (lean_junctions && !sys.lean_rows_planned) {
    plan_lean_rows(network, sys, s);
  } else if (lean_junctions && network.iteration == 1) {
    move_lean_rows(network, sys, s);
  }
  const bool planned = lean_junctions && !sys.planned_row.empty();
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    if (planned) {
      if (const int32_t j = sys.planned_row[static_cast<size_t>(k)]; j >= 0) {
        evaluate_planned_junction_row(sys.junction_rows, static_cast<size_t>(j), short_row);
        copy_short_row(sys, place, sys.planned_unknown[static_cast<size_t>(j)], short_row);
        continue;
      }
    }
    CHAMBER& c = network.chamber(k);
    if (!c.is_computed || c.unknown_number <= 0) continue;
    if (lean_junctions && is_junction(c) && evaluate_plain_junction_equation(c, short_row, s)) {
      copy_short_row(sys, place, c.unknown_number, short_row);
    } else {
      evaluate(eq.chamber_equation, c, c.unknown_number);
    }
    // Only a storage chamber of the sparse form has a multiplier column (a junction none).
    if (c.dry_unknown > 0) mark_clamped_row(network, sys, c.unknown_number, c.dry_unknown);
    if (c.has_air_cushion && c.air_unknown_number > 0) {
      evaluate(eq.air_mass_equation, c, c.air_unknown_number);
      mark_clamped_row(network, sys, c.air_unknown_number, c.dry_air_unknown);
    }
  }
  const bool planned_pipes = planned && lean_pipes;
  for (int64_t i = 0; i < network.pipes.size(); ++i) {
    PIPE& p = network.pipes.data()[i];
    if (p.unknown_number <= 0 || !p.link_active) continue;
    if (planned_pipes) {
      if (const int32_t r = sys.planned_pipe[static_cast<size_t>(i)]; r >= 0) {
        evaluate_planned_pipe_row(sys.pipe_rows[static_cast<size_t>(r)], short_row, dt);
        copy_short_row(sys, place, p.unknown_number, short_row);
        continue;
      }
    }
    if (lean_pipes && evaluate_plain_pipe_equation(p, short_row, dt, s)) {
      copy_short_row(sys, place, p.unknown_number, short_row);
    } else {
      evaluate(eq.pipe_equation, p, p.unknown_number);
    }
  }
  for (VALVE& v : network.valves) {
    if (v.unknown_number > 0 && v.link_active) evaluate(eq.valve_equation, v, v.unknown_number);
  }
  for (DEVERSOIR& w : network.weirs) {
    if (w.unknown_number <= 0) continue;
    evaluate([](DEVERSOIR& e, NETWORK_EQUATION_ROW& r, double d,
                int32_t k) { evaluate_weir_equation(e, r, d, k); },
             w, w.unknown_number);
  }
  for (PIPE_RIVER& l : network.river_links) {
    if (l.unknown_number <= 0) continue;
    evaluate([](PIPE_RIVER& e, NETWORK_EQUATION_ROW& r, double d,
                int32_t k) { evaluate_river_pipe_equation(e, r, d, k); },
             l, l.unknown_number);
  }
  for (VALVE_REGULATED& v : network.regulated_valves) {
    if (v.unknown_number > 0 && v.link_active) evaluate(eq.valve_equation, v, v.unknown_number);
  }
  const auto pumps = [&](auto& array) {
    for (auto& u : array) {
      check_pump_connected(u);
      if (u.connected && u.discharge_unknown > 0) {
        evaluate(eq.pump_equation, u, u.discharge_unknown);
      }
    }
  };
  pumps(network.pumps);
  pumps(network.regulated_pumps);
}

void solve_system(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, int32_t size, double time) {
  // A network without unknowns (no element, or none computed) has nothing to solve; LAPACK
  // would take the empty system's leading dimension of 0 as an illegal argument and end the
  // process.
  if (size <= 0) return;
  if (sys.sparse) {
    if (network.use_direct_sparse_solver) {
      // The pattern is the run's: the first iteration analyses and factorises it, every
      // later one only refactorises the new values on that analysis, allocating nothing.
      // The solver reports its failures through its code; the loop stops with its own message.
      if (!sys.direct_analysed) {
        sys.direct.init_pardiso_solver(size, false, network.pardiso_matrix_type);
        sys.direct.factorize_pardiso(sys.matrix, sys.b, sys.a);
        sys.direct_analysed = sys.direct.error >= 0;
      } else {
        sys.direct.refactorize_pardiso(sys.matrix, sys.b, sys.a);
      }
      if (sys.direct.error >= 0) sys.direct.solve_pardiso(sys.matrix, sys.b, sys.a);
      if (sys.direct.error < 0) {
        stop_newton_failure(network, sys, time,
                            "the Newton system is singular or not solvable (code " +
                                std::to_string(sys.direct.error) + empty_row_text(network, sys) +
                                ")");
      }
    } else {
      // The settings of the one-call solve, set once a run; the factor and work storage of
      // the first iteration serve every later one.
      if (!sys.iterative_ready) {
        sys.iterative.init_gmres_solver(size, false, 1e-3, 1e-6);
        sys.iterative_ready = true;
      }
      // The unknown is an increment: the iteration starts from none, not from the values.
      sys.b.fill(0.0);
      sys.iterative.build_ilut_preconditioner(sys.matrix);
      sys.iterative.solve_with_preconditioned_gmres(sys.matrix, sys.b, sys.a);
    }
    return;
  }
  const lapack_int info = LAPACKE_dgesv(LAPACK_COL_MAJOR, size, 1, sys.dense.data(), sys.capacity,
                                        sys.pivots.data(), sys.a.data(), sys.capacity);
  if (info != 0) {
    stop_newton_failure(network, sys, time,
                        "the Newton system is singular (zero pivot in the column of " +
                            unknown_holder(network, static_cast<int32_t>(info)) + ")");
  }
}

// The array that holds the solve's increment.
Array1<double>& increment(NEWTON_SYSTEM& sys) { return sys.sparse ? sys.b : sys.a; }

// An increment within this many times its unknown's magnitude times the machine epsilon (two
// to four units in the unknown's last place) is at the unknown's round-off.
constexpr double round_off_units = 2.0;

// True when every increment above the tolerance is within the round-off of its own unknown:
// a volume of 2e7 m3 is known to 4e-9 m3, so that the increment of a lake's row stalls above
// an absolute tolerance of 1e-10, the update leaving the volume as it was, and no iteration
// can make it smaller. Only called when the largest increment is above the tolerance, so
// that every attempt that meets the tolerance ends where it did.
bool increments_at_round_off(const NEWTON_SYSTEM& sys, int32_t increments, double tolerance) {
  const double* x = &(sys.sparse ? sys.b : sys.a)(1);
  const double* v = &(sys.sparse ? sys.values : sys.b)(1);
  const bool* multiplier = sys.sparse ? &sys.multiplier_rows(1) : nullptr;
  constexpr double epsilon = std::numeric_limits<double>::epsilon();
  for (int32_t i = 0; i < increments; ++i) {
    if (multiplier && multiplier[i]) continue;
    const double d = std::fabs(x[i]);
    if (d > tolerance && d > round_off_units * epsilon * std::fabs(v[i])) return false;
  }
  return true;
}

void apply_updates(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, const STEP& st) {
  const int32_t s = st.s;
  Array1<double>& x = increment(sys);
  Array1<double>& xd = st.damping == 1.0 ? x : sys.scaled;
  if (st.damping != 1.0) {
    for (int32_t i = 1; i <= x.size(); ++i) sys.scaled(i) = x(i) / st.damping;
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.is_computed || c.unknown_number <= 0) continue;
    // A junction's own update, called directly (inlined) instead of through the table.
    if (is_junction(c)) {
      static_cast<INCOMPRESSIBLE_JUNCTION&>(c).INCOMPRESSIBLE_JUNCTION::apply_chamber_newton_update(x, s);
    } else {
      c.apply_chamber_newton_update(x, s);
    }
  }
  const auto links = [&](auto& array) {
    for (auto& l : array) {
      if (l.unknown_number > 0 && l.link_active) apply_pipe_newton_update(l, xd, st.t_next, s);
    }
  };
  links(network.pipes);
  for (auto& v : network.valves) {
    if (v.unknown_number > 0 && v.link_active) {
      update_valve_setting(v, xd, st.dt, network.static_run, s);
    }
  }
  for (DEVERSOIR& w : network.weirs) {
    if (w.unknown_number > 0) apply_pipe_newton_update(w, xd, st.t_next, s);
  }
  for (PIPE_RIVER& r : network.river_links) {
    if (r.unknown_number > 0) apply_pipe_newton_update(r, xd, st.t_next, s);
  }
  for (auto& v : network.regulated_valves) {
    if (v.unknown_number > 0 && v.link_active) {
      update_regulated_valve_setting(v, xd, st.dt, network.static_run, s);
    }
  }
  const auto pumps = [&](auto& array) {
    for (auto& u : array) {
      if (!u.connected) continue;
      check_pump_connected(u);
      if (!u.connected || u.discharge_unknown <= 0) continue;
      apply_pump_newton_update(u, xd, s);
      // A stopped pump gives the network back the step it last took.
      if (!u.running && u.own_time_step > 0.0) network.time_step = u.own_time_step;
    }
  };
  pumps(network.pumps);
  pumps(network.regulated_pumps);
  // A pump that a chamber's hold closes passes nothing, not the round-off of its row Q = 0
  // (as a pump its check state closes).
  for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
    for (PUMP_LINEAR* u : h.closed_pumps) u->discharge(s) = 0.0;
  }
  for (int32_t t = 1; t <= network.turbine_slots.size(); ++t) {
    if (network.turbine_slots(t)) network.turbine_slots(t)->evaluate_turbine_bypass(st.t_next, st.dt);
  }
}

void drop_clamps_of_held_chambers(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys);

// One Newton iteration of the attempt.
void newton_iteration(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, STEP& st) {
  ++network.iteration;
  const int32_t size = sys.sparse ? sys.n : sys.n + sys.m;
  if (!sys.sparse && size > sys.capacity) {
    stop("Error in the network time loop : " + std::to_string(size) +
         " unknowns and clamped values exceed the capacity " + std::to_string(sys.capacity) +
         " of the Newton system at time " + time_text(network.current_time));
  }
  // The sparse form's b is the solve's output: the direct solve writes it whole, while the
  // iterative solve starts from it, from zero as every iteration's first guess.
  if (sys.sparse) {
    sys.matrix.values.fill(0.0);
    sys.a.fill(0.0);
    if (!network.use_direct_sparse_solver) sys.b.fill(0.0);
  } else {
    for (int32_t j = 1; j <= size; ++j) {
      for (int32_t i = 1; i <= size; ++i) sys.dense(i, j) = 0.0;
    }
    for (int32_t i = 1; i <= size; ++i) sys.a(i) = 0.0;
  }
  network.fill_step_work_arrays(1);
  network.fill_step_work_arrays(0);
  const int32_t p = network.current_step_index;
  if (p <= network.step_exchange_volumes.size()) network.step_exchange_volumes(p) = 0.0;
  if (st.s <= network.step_leakage_volumes.size()) network.step_leakage_volumes(st.s) = 0.0;

  // The pumps' check states follow the heads in the first iterations of an attempt and are
  // then held, so that a pump near its shut-off head cannot keep the iteration from settling;
  // the converged state is checked once more (run_one_step), and once that check has changed
  // a state, only it changes them in the step.
  if (st.pump_states_free && network.iteration <= pump_state_iterations) {
    update_pump_check_states(network, st.s, false);
    // A pump that holds a chamber at its roof passes what its row gives within the attempt;
    // the converged attempt's check lets it go.
    for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
      if (h.held_pump != nullptr) h.held_pump->check_closed = false;
    }
  }
  take_closed_valve_reset();
  assemble_rows(network, sys, st);
  const CLOSED_VALVE_RESET reset = take_closed_valve_reset();

  if (network.clamp_rows_reserved) {
    if (sys.sparse) {
      set_dry_chamber_rows(network, sys.matrix, sys.positions, sys.row_starts, sys.clamp_positions,
                           sys.clamp_values, sys.a, sys.b);
    } else {
      for (int32_t k = 1; k <= sys.m; ++k) {
        const int32_t j = sys.clamp_positions(k);
        sys.dense(sys.n + k, j) = 1.0;
        sys.dense(j, sys.n + k) = -1.0;
        sys.a(sys.n + k) = -sys.clamp_values(k);
      }
    }
  }

  if (!residuals_kept(network, sys)) worst_row_of(sys, sys.n, sys.worst_row, sys.worst_residual);
  // The sparse solve writes its increment over the rows' values.
  if (sys.sparse) std::copy(sys.b.begin(), sys.b.end(), sys.values.begin());
  solve_system(network, sys, size, st.t_next);

  st.error = -std::numeric_limits<double>::infinity();
  sys.largest_entry = 0;
  const int32_t increments = sys.n - sys.m;
  if (increments > 0) {
    const double* a = &increment(sys)(1);
    const bool* multiplier = sys.sparse ? &sys.multiplier_rows(1) : nullptr;
    double error = st.error;
    int32_t largest = 0;
    for (int32_t i = 1; i <= increments; ++i) {
      // A multiplier row's solution is the balance it takes up, not an increment.
      if (multiplier && multiplier[i - 1]) continue;
      const double d = std::fabs(a[i - 1]);
      if (!std::isfinite(d)) {
        st.error = error;
        sys.largest_entry = largest;
        stop_newton_failure(network, sys, st.t_next,
                            "the Newton increment of " + unknown_holder(network, i) +
                                " is not a finite number");
      }
      if (d > error) {
        error = d;
        largest = i;
      }
    }
    st.error = error;
    sys.largest_entry = largest;
  }
  // A valve row that put its discharge back to 0 changed an unknown that the balances at its
  // ends had already read: the change is part of the increment, and the iteration that made it
  // does not end the attempt on those balances.
  if (reset.discharge > 0.0 && reset.discharge > st.error) {
    st.error = reset.discharge;
    sys.largest_entry = reset.unknown;
  }
  // The test of the largest increment against the tolerance is absolute; an attempt that
  // cannot meet it for the round-off of large unknowns (a lake's volume) ends there too. A
  // valve's reset discharge is a change, never a round-off.
  st.at_round_off = st.error > network.change_tolerance && increments > 0 &&
                    !(reset.discharge > network.change_tolerance) &&
                    increments_at_round_off(sys, increments, network.change_tolerance);
  if (st.error > network.change_tolerance && !st.at_round_off &&
      st.step_iterations + network.iteration >= network.step_iteration_cap) {
    stop_newton_failure(network, sys, st.t_next, "no convergence",
                        ", after " + std::to_string(st.step_iterations + network.iteration) +
                            " Newton iterations of the step (\"Maximum iterations of a time "
                            "step\"), the largest increment " + residual_text(st.error) +
                            " at " + unknown_holder(network, sys.largest_entry));
  }
  network.last_step_increments.add_to_list_of_double(st.error);
  if (st.s <= network.period_computed.size()) network.period_computed(st.s) = true;

  apply_updates(network, sys, st);
  collect_clamped_unknowns(network, sys.m, sys.clamp_positions, sys.clamp_values);
  if (!sys.roof_holds.empty()) drop_clamps_of_held_chambers(network, sys);

  if (network.iteration > network.iteration_limit * st.damping) {
    if (network.static_run) st.damping *= 2.0;
    st.dt /= 2.0;
    st.retry = true;
    st.converged = false;
    st.failed = true;
    st.error = 0.0;
    check_states_of_failed_attempt(network, st);
    for (VALVE& v : network.valves) {
      v.clock_offset = v.clock;
      if (st.s <= v.relative_opening.size()) {
        v.relative_opening(st.s) = 0.5 * (v.relative_opening(st.s) + v.previous_opening);
      }
    }
    for (VALVE_REGULATED& v : network.regulated_valves) v.clock_offset = v.clock;
    restore_previous_step_state(network, st.s);
  }
}

// A step taken again: the clocks of the manoeuvres under way go back to its start.
template <class VALVES>
void rewind_manoeuvres(VALVES& valves, double dt) {
  for (VALVE& v : valves) {
    if (v.closing || v.opening) v.clock_offset -= dt;
  }
}

void set_pump_time_steps(NETWORK_BERNOULLI& network) {
  for (PUMP_LINEAR& u : network.pumps) u.own_time_step = network.time_step;
}

// A valve that starts the run closed or under a manoeuvre (its file says so, or an earlier
// run left it there) takes the openings of its gate, as a closing of the setting update gives
// them: the loss of a valve is that of its relative openings, and those it was given (a full
// opening where no file gives one) would let a closed gate pass its full discharge, or a
// closing gate never close. A gate that a closing already drives gives the same openings.
// A closing asked of a gate already closed has nothing to close: counted from a full gate,
// it would open it first.
template <class VALVES>
void take_gate_openings(VALVES& valves) {
  for (VALVE& v : valves) {
    if (!(v.closed || v.closing || v.opening) || !v.upstream_chamber || !v.downstream_chamber) {
      continue;
    }
    if (!(v.valve_width * v.valve_height > 0.0)) continue;
    if (v.closed && v.closing && !v.opening) v.closing = false;
    v.update_valve_opening(1);
    v.gate_sets_openings = true;
    if (v.relative_opening.size() > 0) {
      v.relative_opening.fill(v.area / (v.valve_height * v.valve_width));
    }
  }
}

// Preparation of the loop's work data (items 1 to 9 of a run).
void prepare_loop(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys) {
  network.current_step_index = 1;
  if (!network.unknowns_numbered) number_unknowns_for_run(network);
  if (network.numbering_mode == 3) number_network_unknowns(network);
  if (network.time_dependent_inputs) network.update_time_dependent_inputs();
  sys.capacity = count_network_unknowns(network);
  network.period_length = network.time_step;
  network.current_step_index = 1;
  network.sum_attached_half_lengths();
  sys.sparse = network.use_sparse_solver;
  if (sys.sparse) {
    if (network.weir_count + network.river_link_count + network.regulated_valve_count +
            network.regulated_pump_count >
        0) {
      stop(
          "Error in the network time loop : the sparse Newton system has no rows for weirs, "
          "river links, regulated valves and regulated pumps");
    }
    int32_t equations = 0;
    {
      // The structure holds the columns of the rows the loop assembles.
      const NEWTON_SLOPE_FLOORS floors;
      build_newton_structure(network, sys.matrix, sys.positions, sys.row_starts, equations);
    }
    sys.n = sys.matrix.n;
    sys.slot_columns.allocate(sys.positions.size());
    for (int32_t i = 1; i <= sys.positions.size(); ++i) {
      sys.slot_columns(i) = sys.matrix.columns(sys.positions(i));
    }
    sys.multiplier_rows.allocate(sys.n);
    sys.multiplier_rows.fill(false);
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      for (const int32_t w : {network.chamber(k).dry_unknown, network.chamber(k).dry_air_unknown}) {
        if (w >= 1 && w <= sys.n) sys.multiplier_rows(w) = true;
      }
    }
    sys.a.allocate(sys.n);
    sys.b.allocate(sys.n);
    sys.values.allocate(sys.n);
    sys.values.fill(0.0);
    sys.scaled.allocate(sys.n);
  } else {
    sys.dense.allocate(sys.capacity, sys.capacity);
    sys.dense.fill(0.0);
    sys.pivots.allocate(std::max(sys.capacity, 1));
    sys.a.allocate(sys.capacity);
    sys.b.allocate(sys.capacity);
    sys.scaled.allocate(sys.capacity);
  }
  // A row holds at most every unknown once.
  sys.row.size_row(std::max(sys.capacity, 10));
  const int32_t clamps = 2 * (network.plain_chamber_count + network.pressurised_chamber_count);
  sys.clamp_positions.allocate(clamps);
  sys.clamp_values.allocate(clamps);
  network.level_difference_bounds.deallocate();
  network.level_difference_bounds.allocate(network.chamber_count, 2);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    network.level_difference_bounds(k, 1) = 1e30;
    network.level_difference_bounds(k, 2) = -1e30;
  }
  network.period_computed.deallocate();
  network.period_computed.allocate(std::max(network.step_count, 1));
  network.period_computed.fill(false);
  take_gate_openings(network.valves);
  take_gate_openings(network.regulated_valves);
  sys.a.fill(0.0);
  sys.b.fill(0.0);
  sys.scaled.fill(0.0);
  sys.clamp_positions.fill(0);
  sys.clamp_values.fill(0.0);
  sys.m = 0;
  // A pump that has taken no step yet holds the network's, so that a stopped one gives back
  // a step the loop can take.
  for (PUMP_LINEAR& u : network.pumps) {
    if (u.own_time_step <= 0.0) u.own_time_step = network.time_step;
  }
  for (PUMP_REGULATED& u : network.regulated_pumps) {
    if (u.own_time_step <= 0.0) u.own_time_step = network.time_step;
  }
}

// Discharge of a link into chamber c (negative out of it).
double inflow_to(const PIPE& link, const CHAMBER& c, int32_t s) {
  return link.downstream_chamber == &c ? link.discharge(s) : -link.discharge(s);
}

double discharge_from_heads(PIPE& link, double dt, int32_t k = 1);

// The open storage chambers whose holds the time loop keeps: not held at their head, without
// air cushion, in the volume form of a volume relation.
bool holdable_storage(const CHAMBER& c) {
  return !(c.imposed_head || c.volume_constant || c.has_air_cushion || !c.is_computed ||
           c.unknown_number <= 0 || c.evaluation_mode != 1 || c.relation_kind < 0 ||
           c.relation_kind > 3 || c.total_volume <= 0.0);
}

bool held_at_bottom(const NEWTON_SYSTEM& sys, const CHAMBER& c) {
  for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
    if (h.bottom && h.chamber == &c) return true;
  }
  return false;
}

// A chamber held at its bottom has its volume held at 0 by its held link's row: its unknown
// takes no clamp besides.
void drop_clamps_of_held_chambers(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys) {
  if (sys.m <= 0) return;
  int32_t kept = 0;
  for (int32_t k = 1; k <= sys.m; ++k) {
    bool held = false;
    for (int32_t j = 1; j <= network.plain_chamber_count && !held; ++j) {
      const CHAMBER& c = network.chamber(j);
      held = c.unknown_number == sys.clamp_positions(k) && held_at_bottom(sys, c);
    }
    if (held) continue;
    ++kept;
    sys.clamp_positions(kept) = sys.clamp_positions(k);
    sys.clamp_values(kept) = sys.clamp_values(k);
  }
  for (int32_t k = kept + 1; k <= sys.m; ++k) {
    sys.clamp_positions(k) = 0;
    sys.clamp_values(k) = 0.0;
  }
  sys.m = kept;
}

// The volume that a chamber's balance gives it at the end of the step, whatever clamp holds
// its unknown: its volume less its own row's value (the row is V - V_start less what its
// links and exchanges bring over the step). The step's exchange total is kept as it was.
double balance_volume(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, CHAMBER& c, int32_t s,
                      double dt) {
  const bool tallied = s >= 1 && s <= network.step_exchange_volumes.size();
  const double exchanged = tallied ? network.step_exchange_volumes(s) : 0.0;
  const bool own = s >= 1 && s <= c.exchange_volume.size();
  const double own_exchange = own ? c.exchange_volume(s) : 0.0;
  NETWORK_EQUATION_ROW& row = sys.row;
  row.count = 0;
  row.residual = 0.0;
  row.value = 0.0;
  network_equations().chamber_equation(c, row, dt, s);
  if (tallied) network.step_exchange_volumes(s) = exchanged;
  if (own) c.exchange_volume(s) = own_exchange;
  return c.volume(s) + row.residual;
}

// An open storage chamber that the step fills past its roof is held there: its
// largest inflow passes what fills it to the roof, its other inflows close, as a full tank's
// do, so that its balance keeps every drop. A chamber that the step drains is held at its
// bottom in the same way: its largest outflow passes what empties it and its other outflows
// close, as an empty tank's do, where the clamp of its volume at 0 alone would leave its
// links drawing water it no longer holds. A hold whose link would have to draw water out of
// the chamber (at its roof) or bring water in (at its bottom), or pass more than the heads
// drive through it, is let go. A chamber clamped at 0 whose balance leaves it water takes that
// water back. True when the holds or the volumes changed (the step is computed again).
bool update_roof_holds(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, int32_t s, double dt) {
  bool changed = false;
  for (size_t i = 0; i < sys.roof_holds.size();) {
    NEWTON_SYSTEM::ROOF_HOLD& h = sys.roof_holds[i];
    if (h.held == nullptr) {
      // A held pump that would have to run backwards lets go: it closes with the others.
      if (h.held_pump != nullptr && h.held_pump->discharge(s) < -1e-12) {
        h.closed_pumps.push_back(h.held_pump);
        h.held_pump = nullptr;
        changed = true;
      }
      // A hold with nothing left holding its chamber (its pipe let free, its pump let go by
      // its check) whose chamber now stands above its roof, filled by a link that brought no
      // water when the hold was placed, is placed again from this attempt's flows: kept as
      // it was, the water would stay above the roof for the rest of the run (a chamber that
      // starts a step above its roof is left as it is).
      if (!h.bottom && h.held_pump == nullptr &&
          h.chamber->volume(s) > h.chamber->total_volume * (1.0 + 1e-12)) {
        sys.roof_holds.erase(sys.roof_holds.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        continue;
      }
      ++i;
      continue;
    }
    const double d = h.bottom ? -1.0 : 1.0;  // what the held link passes: in, or out
    const double q = d * inflow_to(*h.held, *h.chamber, s);
    const double sign = h.held->downstream_chamber == h.chamber ? 1.0 : -1.0;
    const double driven = d * sign * discharge_from_heads(*h.held, dt, s);
    if (q < -1e-12 || driven < q - 1e-9 * std::max(1.0, std::fabs(q))) {
      changed = true;
      if (!h.closed_pumps.empty()) {
        // The link passes what its heads drive. The chamber stays at its roof, held by the
        // pump that brought the most, where one brought water: with its pumps closed it would
        // stand below its roof for the step, its pumps shut with nothing to stop them.
        h.held = nullptr;
        if (h.strongest_pump != nullptr) {
          h.held_pump = h.strongest_pump;
          h.held_pump->check_closed = false;
          h.closed_pumps.erase(
              std::remove(h.closed_pumps.begin(), h.closed_pumps.end(), h.held_pump),
              h.closed_pumps.end());
        }
        ++i;
        continue;
      }
      sys.roof_holds.erase(sys.roof_holds.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  const auto links_of = [&](CHAMBER& c, auto& links, std::vector<PIPE*>& found, double d) {
    for (auto& l : links) {
      if (!l.link_active || l.unknown_number <= 0) continue;
      if ((l.upstream_chamber == &c || l.downstream_chamber == &c) &&
          d * inflow_to(l, c, s) > 0.0) {
        found.push_back(&l);
      }
    }
  };
  const auto hold = [&](CHAMBER& c, bool bottom) {
    const double d = bottom ? -1.0 : 1.0;
    std::vector<PIPE*> links;
    links_of(c, network.pipes, links, d);
    links_of(c, network.valves, links, d);
    links_of(c, network.weirs, links, d);
    // At the roof, the pumps into the chamber close with its other inflows, those at rest as
    // well: held at its roof, the chamber's head may fall below what stopped them.
    std::vector<PUMP_LINEAR*> pumps;
    for (PUMP_LINEAR& u : network.pumps) {
      if (!bottom && u.discharge_unknown > 0 && u.second_chamber == &c) pumps.push_back(&u);
    }
    if (links.empty() && pumps.empty()) return;
    NEWTON_SYSTEM::ROOF_HOLD h;
    h.chamber = &c;
    h.bottom = bottom;
    h.closed_pumps = pumps;
    h.held = links.empty() ? nullptr : links.front();
    for (PIPE* l : links) {
      if (d * inflow_to(*l, c, s) > d * inflow_to(*h.held, c, s)) h.held = l;
    }
    for (PIPE* l : links) {
      if (l != h.held) h.closed.push_back(l);
    }
    for (PUMP_LINEAR* u : pumps) {
      if (u->discharge(s) > 0.0 && (h.strongest_pump == nullptr ||
                                    u->discharge(s) > h.strongest_pump->discharge(s))) {
        h.strongest_pump = u;
      }
    }
    // Filled by pumps alone, the chamber is held at its roof by the one that brings the most
    // (closed, they would leave it below its roof for the whole step).
    if (!bottom && links.empty()) {
      h.held_pump = h.strongest_pump;
      h.closed_pumps.erase(std::remove(h.closed_pumps.begin(), h.closed_pumps.end(), h.held_pump),
                           h.closed_pumps.end());
    }
    if (bottom) {
      // The junctions that reach a fixed head only through the chamber, and what its
      // outflows to them carried.
      const std::vector<bool> none(static_cast<size_t>(network.valve_count) + 1, false);
      std::vector<int32_t> before, after;
      junctions_cut_off(network, s, none, nullptr, &before);
      junctions_cut_off(network, s, none, &c, &after);
      for (const int32_t k : after) {
        if (!std::binary_search(before.begin(), before.end(), k)) h.cut.push_back(&network.chamber(k));
      }
      for (PIPE* l : links) {
        CHAMBER* far = l->upstream_chamber == &c ? l->downstream_chamber : l->upstream_chamber;
        if (std::find(h.cut.begin(), h.cut.end(), far) != h.cut.end()) {
          h.cut_demand -= inflow_to(*l, c, s);
        }
      }
      const auto cut_end = [&](const CHAMBER* far) {
        return std::find(h.cut.begin(), h.cut.end(), far) != h.cut.end();
      };
      const auto feeds = [&](auto& all) {
        for (PIPE& l : all) {
          if (!l.link_active || l.unknown_number <= 0 || &l == h.held) continue;
          if (l.upstream_chamber != &c && l.downstream_chamber != &c) continue;
          if (std::find(h.closed.begin(), h.closed.end(), &l) != h.closed.end()) continue;
          if (cut_end(l.upstream_chamber == &c ? l.downstream_chamber : l.upstream_chamber)) continue;
          h.feeding.push_back(&l);
        }
      };
      if (!h.cut.empty()) {
        feeds(network.pipes);
        feeds(network.valves);
        // A weir that spills into the emptied chamber feeds it as a pipe does.
        feeds(network.weirs);
        for (PUMP_LINEAR& u : network.pumps) {
          if (u.first_chamber != &c && u.second_chamber != &c) continue;
          if (cut_end(u.first_chamber == &c ? u.second_chamber : u.first_chamber)) continue;
          h.feeding_pumps.push_back(&u);
        }
      }
    }
    sys.roof_holds.push_back(h);
    changed = true;
  };
  bool refilled = false, emptied = false;
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!holdable_storage(c)) continue;
    bool held = false;
    for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) held = held || h.chamber == &c;
    if (held) continue;
    if (c.volume(s) <= 1e-9 * c.total_volume) {
      // At or next to 0, where the clamp of the volume may have held it in the last
      // iterations: the balance tells whether the chamber empties over the step.
      const double v = balance_volume(network, sys, c, s, dt);
      if (std::fabs(v - c.volume(s)) > 1e-12 * c.total_volume) {
        if (v > 0.0) {
          c.volume(s) = v;
          c.compute_chamber_level(s);
          refilled = changed = true;
        } else {
          hold(c, true);
          emptied = true;
        }
      }
      continue;
    }
    // Only a chamber that the step fills past its roof: one whose water stands above its roof
    // at the start of the step (a chamber used as a small node) is left as it is.
    const double start = s == 1 ? c.volume_start(1) : c.volume(s - 1);
    if (start > c.total_volume * (1.0 + 1e-12)) continue;
    if (!(c.volume(s) > c.total_volume * (1.0 + 1e-12))) continue;
    hold(c, false);
  }
  if (refilled) collect_clamped_unknowns(network, sys.m, sys.clamp_positions, sys.clamp_values);
  if (refilled || emptied) drop_clamps_of_held_chambers(network, sys);
  return changed;
}

// An accepted step whose emptied chambers left junctions without their whole demand says so.
void warn_of_cut_junctions(NETWORK_BERNOULLI& network, const NEWTON_SYSTEM& sys, int32_t s) {
  for (const NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
    if (!h.bottom || h.cut.empty()) continue;
    // 0 - inflow: a held link at rest gives 0, not -0, whichever way it is drawn.
    const double taken = h.held ? 0.0 - inflow_to(*h.held, *h.chamber, s) : 0.0;
    const std::string tank =
        h.chamber->name.empty() ? std::to_string(h.chamber->chamber_number) : h.chamber->name;
    write_list() << "WARNING : the tank " + tank + " is empty at time " +
                        time_text(network.current_time) + " : " + std::to_string(h.cut.size()) +
                        " junctions that it alone supplies take " + residual_text(taken) +
                        " m3/s of their " + residual_text(h.cut_demand) + " m3/s";
  }
}

// The passes a step may take to settle its pumps' and valves' states. The control of the
// pressure-reducing valves changes one valve a pass, and each change may move check and
// sustaining valves: beyond the fixed allowance, two passes for every valve of those kinds.
int32_t state_pass_limit(const NETWORK_BERNOULLI& network) {
  int32_t controlled = 0;
  for (const VALVE& v : network.valves) {
    const std::string type = v.fitting_name.substr(0, v.fitting_name.find_last_not_of(' ') + 1);
    controlled += type == "PRV" || type == "PSV" || type == "CV";
  }
  return maximum_pressure_passes + 2 * controlled;
}

// The attempts of one step until one is accepted; returns the iteration count of the last.
int32_t run_one_step(NETWORK_BERNOULLI& network, NEWTON_SYSTEM& sys, STEP& st) {
  sys.n = sys.sparse ? sys.matrix.n : prepare_links_for_step(network);
  st.dt = network.time_step;
  st.converged = true;
  int32_t halvings = 0;
  const int32_t pass_limit = state_pass_limit(network);
  int32_t pressure_passes = 0;
  int32_t pump_passes = 0;
  int32_t roof_passes = 0;
  st.pump_states_free = true;
  st.step_iterations = 0;

  // A step starts with every chamber free to fill, and every pressure valve free to hold its
  // set point (as it ends); its first attempt compares the valves' states with the last
  // accepted step's.
  sys.roof_holds.clear();
  // The cut junctions' demands are their own again once the step ends, or stops.
  struct CUT_DEMANDS_GUARD {
    NEWTON_SYSTEM& sys;
    int32_t s;
    ~CUT_DEMANDS_GUARD() { put_back_cut_demands(sys, s); }
  } const cut_demands_guard{sys, st.s};
  std::vector<int32_t> valve_states(static_cast<size_t>(network.valve_count) + 1, 0);
  for (int32_t j = 1; j <= network.valve_count; ++j) {
    VALVE& v = network.valves(j);
    v.set_point_unheld = false;
    const Array1<int32_t>& last =
        st.s <= v.saved_control_state.size() ? v.saved_control_state : v.control_state;
    valve_states[size_t(j)] = st.s <= last.size() ? last(st.s) : 0;
  }
  for (;;) {
    share_cut_demands(sys, st.s, st.dt);
    settle_sustaining_valves_on_held_junctions(network, st.s);
    open_valves_about_floating_junctions(network, st.s, valve_states);
    keep_valve_states(network, st.s, valve_states);
    st.t_next = network.current_time + st.dt;
    // The exchanges take their values at the end of the attempt.
    evaluate_exchange_patterns(network, st.t_next);
    st.retry = false;
    st.failed = false;
    sys.m = 0;
    network.iteration = 0;
    st.error = 1.0;
    st.at_round_off = false;
    network.last_step_increments.init_list_of_double(16);
    while (st.error > network.change_tolerance && !st.at_round_off) {
      // An emptied chamber that its supplies keep feeding passes on what they bring.
      share_cut_demands(sys, st.s, st.dt, true);
      newton_iteration(network, sys, st);
    }
    // The cap bounds the attempts that do not converge; one that converged and is taken again
    // for a changed state has done its work, and the passes are bounded on their own.
    if (st.failed) st.step_iterations += network.iteration;
    // The time whose pump patterns the attempt's rows took.
    const double row_time = network.current_time;
    if (network.static_run) {
      network.current_time =
          network.current_time == network.end_time ? st.t_next : network.end_time;
    } else if (!st.failed) {
      network.current_time = st.t_next;
    }
    for (VALVE& v : network.valves) {
      v.clock_offset = v.clock;
      v.opening_scale = 1.0;
      v.opening_shift = 0.0;
    }
    for (VALVE_REGULATED& v : network.regulated_valves) {
      v.clock_offset = v.clock;
      v.opening_scale = 1.0;
      v.opening_shift = 0.0;
    }
    network.pressure_valves_settled = true;
    // An attempt that failed left the state it started from, restored: the pumps and valves
    // are checked on the attempt that is accepted, not on that state. A pump or a check or
    // pressure-sustaining valve whose state does not hold at the converged heads repeats the
    // step from them (every one of them checked).
    bool states_changed = false;
    if (!st.failed) {
      // A pump is checked on the pattern its rows took: at the step's end its pattern may
      // already stop or start it, and the step would go back and forth between the two.
      const double now = network.current_time;
      network.current_time = row_time;
      states_changed = update_pump_check_states(network, st.s, true);
      network.current_time = now;
      // A pump holding a chamber at its roof that its check state closes (its lift above its
      // shut-off head, or its flow turned back) lets go: it closes with the chamber's others.
      for (NEWTON_SYSTEM::ROOF_HOLD& h : sys.roof_holds) {
        if (h.held_pump == nullptr || !h.held_pump->check_closed) continue;
        h.closed_pumps.push_back(h.held_pump);
        h.held_pump = nullptr;
      }
      states_changed = update_valve_check_states(network, st.s) || states_changed;
    }
    if (states_changed) {
      network.current_time -= st.dt;
      st.retry = true;
      // The step is taken again from its start: so are the manoeuvres under way.
      rewind_manoeuvres(network.valves, st.dt);
      rewind_manoeuvres(network.regulated_valves, st.dt);
      st.pump_states_free = false;
      if (++pump_passes >= pass_limit) {
        stop("Error in the network time loop : the check states of the pumps and valves are not "
             "settled after " +
             std::to_string(pass_limit) + " passes at time " +
             time_text(network.current_time));
      }
      continue;
    }
    if (!st.failed) update_pressure_valves(network, st.s);
    if (!network.pressure_valves_settled) {
      if (network.static_run) restore_previous_step_state(network, st.s);
      network.current_time -= st.dt;
      st.retry = true;
      rewind_manoeuvres(network.valves, st.dt);
      if (++pressure_passes >= pass_limit) {
        stop("Error in the network time loop : the pressure valves are not settled after " +
             std::to_string(pass_limit) + " passes at time " +
             time_text(network.current_time));
      }
    } else {
      pressure_passes = 0;
    }
    if (!st.retry && !st.failed && !network.static_run &&
        update_roof_holds(network, sys, st.s, st.dt)) {
      network.current_time -= st.dt;
      st.retry = true;
      // The held attempt starts from the pumps' check states of the attempt that filled or
      // emptied the chamber, and only its converged check changes them: with the held link's
      // row on the chamber's volume, the iterations' checks could shut every pump at once
      // (pumps side by side opened again at rest share their flow at random) and leave the
      // junctions with no fixed head, their heads running away.
      st.pump_states_free = false;
      if (++roof_passes > 4 * network.plain_chamber_count + 4) {
        stop("Error in the network time loop : the chambers at their roof or bottom are not "
             "settled after " +
             std::to_string(roof_passes) + " passes at time " + time_text(network.current_time));
      }
    }
    if (!st.retry) {
      for (VALVE& v : network.valves) v.set_point_unheld = false;
      warn_of_cut_junctions(network, sys, st.s);
      return network.iteration;
    }
    if (st.failed && ++halvings > maximum_step_halvings) {
      stop_newton_failure(network, sys, network.current_time, "no convergence",
                          ", after " + std::to_string(maximum_step_halvings) +
                              " halvings of the time step, the largest increment at " +
                              unknown_holder(network, sys.largest_entry));
    }
  }
}

// Console traces and result writing of an accepted step.
void report_step(NETWORK_BERNOULLI& network, int32_t s, double& next_output) {
  if (network.write_results && network.current_time >= next_output) {
    write_list() << "temps courant : " << network.current_time;
    write_network_step_results(network);
    next_output = network.current_time + network.result_interval;
  }
  if (network.print_convergence) {
    write_list() << "Numero pas de temps : " << s;
    write_list() << "temps courant : " << network.current_time;
  }
}

// Link discharge that the end heads drive through the link over dt, from its head-loss law:
// the root of loss(Q) = H_up - H_down, found by bisection on a bracket that is widened until
// it holds the root (the loss grows with Q).
double discharge_from_heads(PIPE& link, double dt, int32_t k) {
  if (auto* weir = dynamic_cast<DEVERSOIR*>(&link)) {
    // A weir passes what its law gives at its end levels: its row's residual at rest. The
    // discharges are put back in place, where the chambers' link positions point at them.
    const std::vector<double> kept(weir->discharge.begin(), weir->discharge.end());
    weir->discharge.fill(0.0);
    NETWORK_EQUATION_ROW row;
    row.size_row(3);
    evaluate_weir_equation(*weir, row, dt, k);
    std::copy(kept.begin(), kept.end(), weir->discharge.begin());
    return row.residual;
  }
  const double dh = link.upstream_chamber->head(k) - link.downstream_chamber->head(k);
  const auto g = [&](double q) { return link.compute_pipe_head_loss(q, dt, k) - dh; };
  double lo = -1e-3, hi = 1e-3;
  for (int32_t i = 0; i < 60 && g(lo) > 0.0; ++i) lo *= 2.0;
  for (int32_t i = 0; i < 60 && g(hi) < 0.0; ++i) hi *= 2.0;
  for (int32_t i = 0; i < 200 && hi - lo > 1e-15 * std::max(1.0, std::fabs(hi)); ++i) {
    const double mid = 0.5 * (lo + hi);
    (g(mid) > 0.0 ? hi : lo) = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

// The explicit pass of a link: its discharge at the end heads, by difference-quotient Newton
// corrections from its discharge at the period (1 mm3/s quotient step, at most 99
// corrections, until the residual of a correction is at most 1e-10 m). With one pass a step
// every stored discharge takes it and is committed; with several, the first pass only sets
// them and the later ones average them with it and commit. The period is kept within the
// link's series.
void initialise_link_discharge_from_heads(PIPE& link, double dt, int32_t pass_count, int32_t pass,
                                          int32_t period) {
  if (!link.upstream_chamber || !link.downstream_chamber || link.length <= 0.0) return;
  const int32_t k = std::clamp(period, 1, std::max(static_cast<int32_t>(link.discharge.size()), 1));
  link.compute_pipe_section();
  double q = 0.0;
  if (link.area > 0.0) {
    q = link.discharge(k);
    const double dh = link.upstream_chamber->head(k) - link.downstream_chamber->head(k);
    for (int32_t n = 1; n <= 99; ++n) {
      const double loss = link.compute_pipe_head_loss(q, dt, k);
      const double residual = dh - loss;
      const double slope = link.compute_pipe_head_loss(q + 0.001, dt, k) - loss;
      // A loss that does not grow over the quotient step gives no correction.
      if (!(slope != 0.0) || !std::isfinite(slope)) break;
      q += residual * 0.001 / slope;
      if (std::fabs(residual) <= 1e-10) break;
    }
  }
  const int32_t n = link.discharge.size();
  if (pass_count == 1) {
    for (int32_t i = 1; i <= n; ++i) link.discharge(i) = q;
  } else if (pass == 1) {
    for (int32_t i = 1; i <= n; ++i) link.discharge(i) = q;
    return;
  } else {
    for (int32_t i = 1; i <= n; ++i) link.discharge(i) = 0.5 * (link.discharge(i) + q);
  }
  for (int32_t i = 1; i <= n && i <= link.previous_discharge.size(); ++i) {
    link.previous_discharge(i) = link.discharge(i);
  }
  link.clock += dt;
}

void choose_newton_system_form(NETWORK_BERNOULLI& network) {
  if (network.use_sparse_solver || network.sparse_from_unknowns <= 0) return;
  // The sparse rows leave these elements out.
  if (network.weir_count + network.river_link_count + network.regulated_valve_count +
          network.regulated_pump_count > 0) {
    return;
  }
  if (count_network_unknowns(network) >= network.sparse_from_unknowns) {
    network.use_sparse_solver = true;
  }
}

void number_unknowns_for_run(NETWORK_BERNOULLI& network) {
  int32_t counter = 0;
  choose_newton_system_form(network);
  const bool sparse = network.use_sparse_solver;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!is_junction(c) && c.is_computed) {
      c.unknown_number = c.constraint_number = ++counter;
      c.dry_unknown = 0;
      if (sparse) c.dry_unknown = ++counter;
    }
    set_chamber_link_kinds(c);
  }
  for (PIPE& p : network.pipes) p.unknown_number = p.constraint_number = ++counter;
  for (VALVE& v : network.valves) v.unknown_number = v.constraint_number = ++counter;
  for (PUMP_LINEAR& u : network.pumps) u.discharge_unknown = u.constraint_number = ++counter;
  for (DEVERSOIR& w : network.weirs) w.unknown_number = w.constraint_number = ++counter;
  for (PIPE_RIVER& r : network.river_links) r.unknown_number = r.constraint_number = ++counter;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.has_air_cushion) continue;
    c.air_unknown_number = c.air_constraint_number = ++counter;
    c.dry_air_unknown = 0;
    if (sparse) c.dry_air_unknown = ++counter;
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (is_junction(c)) c.unknown_number = c.constraint_number = ++counter;
  }
}

// A step that follows one the periods did not store (a step shorter than the period, after a
// halving) goes on from that step's end, which its index s holds: the rows and the restoring
// of a failed attempt read the start of a step at s - 1, which holds the stored state of the
// period before. For the step, the chambers' state at s - 1 is the state at s; the stored one
// is put back once the step is accepted.
struct PERIOD_STATE {
  double volume, air_mass, air_volume, air_pressure, height, level, head;
};

std::vector<PERIOD_STATE> start_from_unstored_step(NETWORK_BERNOULLI& network, int32_t s) {
  std::vector<PERIOD_STATE> kept;
  kept.reserve(static_cast<size_t>(std::max(network.chamber_count, 0)));
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    Array1<double>* series[] = {&c.volume, &c.air_mass, &c.air_volume, &c.air_pressure,
                                &c.height, &c.level, &c.head};
    double v[7] = {};
    for (int i = 0; i < 7; ++i) {
      Array1<double>& a = *series[i];
      if (a.size() < s) continue;  // a series of one period
      v[i] = a(s - 1);
      a(s - 1) = a(s);
    }
    kept.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
  }
  return kept;
}

void put_back_period(NETWORK_BERNOULLI& network, int32_t s, const std::vector<PERIOD_STATE>& kept) {
  for (int32_t k = 1; k <= network.chamber_count && size_t(k) <= kept.size(); ++k) {
    CHAMBER& c = network.chamber(k);
    const PERIOD_STATE& p = kept[size_t(k - 1)];
    const std::pair<Array1<double>*, double> series[] = {
        {&c.volume, p.volume}, {&c.air_mass, p.air_mass},   {&c.air_volume, p.air_volume},
        {&c.air_pressure, p.air_pressure}, {&c.height, p.height}, {&c.level, p.level},
        {&c.head, p.head}};
    for (const auto& [a, v] : series) {
      if (a->size() > s) (*a)(s) = v;
    }
  }
}

void iterate_network_time_steps(NETWORK_BERNOULLI& network) {
  NEWTON_SYSTEM sys;
  STEP st;
  prepare_loop(network, sys);
  // A failed attempt takes each valve's opening halfway back to the last accepted step's:
  // before the first step, that is the opening the valve starts with.
  for (VALVE& v : network.valves) {
    if (st.s <= v.relative_opening.size()) v.previous_opening = v.relative_opening(st.s);
  }
  network.current_time = network.start_time;
  // Each run counts its saved configurations from its own start: one kept from an earlier run
  // on the same network (the start computation, a study's last run) would pass over the
  // configurations it had reached and leave that run's states in their slots.
  network.last_saved_configuration = 0;
  double next_output = network.start_time + network.result_interval;
  if (network.write_results) open_pipe_result_files(network);
  const NETWORK_RESULTS_GUARD held_results;
  int32_t easy_step_streak = 0;
  bool unstored = false;  // the last accepted step was not stored
  while (network.end_time >= network.current_time) {
    // The listed chambers' demands take up the other chambers' exchanges at every step.
    network.balance_exchange_demands(1);
    std::vector<PERIOD_STATE> kept;
    if (unstored && st.s > 1) kept = start_from_unstored_step(network, st.s);
    const int32_t k = run_one_step(network, sys, st);
    if (!kept.empty()) put_back_period(network, st.s - 1, kept);
    st.damping = 1.0;
    if (network.saved_time_steps) print_network_statistics(network, true);
    if (network.saved_time_steps) store_saved_configuration(network);
    if (k < 5 && st.converged) {
      if (++easy_step_streak > 10) {
        if (network.maximum_time_step > 0.0) {
          network.time_step = std::min(2.0 * network.time_step, network.maximum_time_step);
        }
        set_pump_time_steps(network);
        easy_step_streak = 0;
      }
    } else {
      easy_step_streak = 0;
      if (k > network.iteration_limit || !st.converged) {
        network.time_step /= 2.0;
        set_pump_time_steps(network);
      }
    }
    report_step(network, st.s, next_output);
    network.pressure_valve_pass = 0;
    for (VALVE& v : network.valves) {
      if (st.s <= v.control_state.size() && st.s <= v.saved_control_state.size()) {
        v.saved_control_state(st.s) = v.control_state(st.s);
      }
      if (st.s <= v.relative_opening.size()) v.previous_opening = v.relative_opening(st.s);
    }
    // The manoeuvre clocks of the computed step are the references of the next one.
    for (VALVE& v : network.valves) v.clock_reference = v.clock;
    for (VALVE_REGULATED& v : network.regulated_valves) v.clock_reference = v.clock;
    compute_level_difference_bounds(network);
    // The last period ends the run once it is whole: steps shorter than the period (after a
    // halving, or a pump's own step) go on to its end, as in every period before it. Periods
    // count from the run's start time: period s ends at start + s x period length, so that a
    // run starting later does not store a period before its whole length is computed.
    const double elapsed = network.current_time - network.start_time;
    const bool last_period_done =
        elapsed >= st.s * network.period_length - 1e-9 * network.period_length;
    if (st.s == network.step_count && network.step_count > 1 && last_period_done) {
      network.current_time = network.end_time + 0.1;
    } else {
      const bool stored = elapsed >= st.s * network.period_length;
      store_time_step_states(network, st.s, stored);
      unstored = !stored;
      if (stored) {
        st.s = std::min(st.s + 1, network.step_count);
        network.current_step_index = st.s;
      }
      // A run of one period ends with the step that reaches its end time: the loop's test
      // would otherwise take one more step past it, into the same period.
      if (stored && network.step_count == 1 && !network.static_run &&
          end_time_reached(network.current_time, network.end_time, st.dt)) {
        break;
      }
    }
  }
  if (network.write_results) write_pipe_gnuplot_scripts(network);
}

void initialise_step_flows(NETWORK_BERNOULLI& network, double dt, int32_t pass_count,
                           int32_t pass) {
  // Every pump, so that a stopped one starts again on its suction head.
  for (PUMP_LINEAR& u : network.pumps) {
    if (u.first_chamber_head && u.second_chamber_head) {
      update_pump_operation(u, dt, pass_count, pass, 0.0, false);
    }
  }
  for (PIPE& p : network.pipes) initialise_link_discharge_from_heads(p, dt, pass_count, pass, 1);
  for (VALVE& v : network.valves) initialise_link_discharge_from_heads(v, dt, pass_count, pass, 1);
}

namespace {

// A chamber gives no more over an explicit pass than it holds at the start of the step plus
// what it receives during it: its outflows through pipes, valves and pumps are scaled down to
// that, so that no pass draws a chamber below empty and hands on water it never held. A
// scaled outflow is another chamber's smaller inflow, so the chambers are swept again until
// no outflow is scaled. Exchanges are series values and are never scaled.
void limit_explicit_outflows(NETWORK_BERNOULLI& network, double dt, bool commits) {
  if (!(dt > 0.0)) return;
  for (int32_t sweep = 0; sweep <= network.chamber_count; ++sweep) {
    bool scaled = false;
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      CHAMBER& c = network.chamber(i);
      if (is_junction(c)) continue;
      const int32_t t = c.network_step();
      double inflow = 0.0, outflow = 0.0, exchanged = 0.0;  // m3/s
      for (int32_t k = 1; k <= c.link_count; ++k) {
        const double* v = c.link_values(k, t);
        if (!v) continue;
        const double flow = (c.link_sign(k) < 0.0 ? -1.0 : 1.0) * *v;
        if (!c.pipes(k) && !c.pumps(k)) {
          exchanged += flow;
        } else if (flow < 0.0) {
          outflow -= flow;
        } else {
          inflow += flow;
        }
      }
      const double room = std::max(c.volume_start(t) + dt * (inflow + exchanged), 0.0);
      // What a scaling left over is rounding, not a chamber to sweep again.
      if (!(dt * outflow > room * (1.0 + 1e-12) + 1e-15)) continue;
      const double r = room / (dt * outflow);
      for (int32_t k = 1; k <= c.link_count; ++k) {
        double* v = c.link_values(k, t);
        if (!v || (!c.pipes(k) && !c.pumps(k))) continue;
        if ((c.link_sign(k) < 0.0 ? -1.0 : 1.0) * *v >= 0.0) continue;
        // Every stored discharge of the link holds the pass's value.
        Array1<double>& series = c.pipes(k) ? c.pipes(k)->discharge : c.pumps(k)->discharge;
        for (double& q : series) q *= r;
        const std::less<const double*> before;
        if (before(v, series.begin()) || !before(v, series.end())) *v *= r;
        if (commits && c.pipes(k)) {
          Array1<double>& start = c.pipes(k)->previous_discharge;
          for (int32_t e = 1; e <= std::min(start.size(), series.size()); ++e) start(e) = series(e);
        }
      }
      scaled = true;
    }
    if (!scaled) return;
  }
}

// The explicit update of chamber c for pass `pass` of `passes`. A chamber whose head is
// imposed keeps it (or takes the volume its series gives), as its row holds it in the Newton
// steps. A storage chamber that its exchanges would draw below empty gives what it holds and
// stays empty: the exchanges are series values, which the outflow limit does not scale.
void update_chamber_explicitly(CHAMBER& c, double dt, int32_t passes, int32_t pass) {
  const int32_t t = c.network_step();
  // As the chamber's own update commits: one pass, or the second of two.
  const bool commits = passes == 1 || (passes == 2 && pass == 2);
  if (c.imposed_head && !is_junction(c)) {
    if (!c.imposed_from_series) return;
    c.volume(t) = c.held_imposed_value();
    c.compute_chamber_level(t);
    if (commits) c.volume_start(t) = c.volume(t);
    return;
  }
  c.compute_chamber_net_inflow(dt, passes, pass);
  if (typeid(c) != typeid(CHAMBER) || !(c.volume(t) < 0.0)) return;
  c.volume(t) = 0.0;
  c.compute_chamber_level(t);
  if (commits) c.volume_start(t) = 0.0;
}

}  // namespace

void run_explicit_time_steps(NETWORK_BERNOULLI& network) {
  const double dt = network.time_step;
  const int32_t passes = network.rk_stage_count;
  network.iteration = 0;
  network.current_time = network.start_time;
  evaluate_exchange_patterns(network, network.current_time, true);
  while (!end_time_reached(network.current_time, network.end_time, dt)) {
    network.running_pump_count = 0;
    for (int32_t j = 1; j <= std::min(network.tallied_pump_count, network.pump_count); ++j) {
      if (network.pumps(j).stopping) ++network.running_pump_count;
    }
    for (int32_t j = 1; j <= passes; ++j) {
      initialise_step_flows(network, dt, passes, j);
      limit_explicit_outflows(network, dt, passes == 1 || j == 2);
      for (int32_t k = 1; k <= network.chamber_count; ++k) {
        update_chamber_explicitly(network.chamber(k), dt, passes, j);
      }
      if (j == 2 || passes == 1) {
        evaluate_exchange_patterns(network, network.current_time + dt, true);
      }
    }
    ++network.iteration;
    network.current_time += dt;
  }
}

void check_period_settings(const NETWORK_BERNOULLI& network) {
  const int32_t kept = network.used_step_count;
  const int32_t evaluated = network.step_count;
  const double step = network.time_step;
  const std::string file = network_parameter_file(network.directory);
  const auto refuse = [&](const std::string& why) {
    stop("The network parameter file " + file + " holds " + why);
  };
  const auto count = [](int32_t n) { return std::to_string(n); };
  // A run of one evaluated period that saves its configurations ("Saved time steps" 1) keeps
  // the working state in the first position and configuration k, at k times the save
  // interval, in position k + 1: its kept positions are filled as its time passes them.
  if (evaluated == 1 && network.saved_time_steps && network.save_interval > 0.0) return;
  if (evaluated == 1 && kept > 1) {
    refuse("for \"Type of time network evaluation\" 1 (every time step computed into the "
           "first period) and for \"Number of time used steps\" " + count(kept) +
           ": the run would compute only the first of its " + count(kept) +
           " periods; give both the same count");
  }
  if (evaluated > 1 && evaluated != kept) {
    refuse("for \"Type of time network evaluation\" " + count(evaluated) +
           " and for \"Number of time used steps\" " + count(kept) + ": the run computes " +
           count(evaluated) + " periods and would keep " + count(kept) +
           "; give both the same count");
  }
  if (!(step > 0.0) || !std::isfinite(step)) return;
  // The periods up to the end time: a time that ends within a period (by a second, say)
  // still computes it. A run that keeps one period computes every step up to its end time
  // into it, the last state kept.
  const double span = (network.end_time - network.start_time) / step;
  const double whole = std::ceil(span - 1e-9);
  if (whole < static_cast<double>(kept) || (kept > 1 && whole > static_cast<double>(kept))) {
    refuse("for \"Maximum time\" " + time_text(network.end_time) + " s, " +
           time_text(std::max(whole, 0.0)) + " periods of the \"Time step\" " +
           time_text(step) + " s from the start time " + time_text(network.start_time) +
           " s, and for \"Number of time used steps\" " + count(kept) + ": the run would " +
           (whole < kept ? "leave periods that it keeps uncomputed"
                         : "compute periods that it does not keep") +
           "; give a maximum time of " + time_text(network.start_time + kept * step) + " s");
  }
}

void run_network_simulation(NETWORK_BERNOULLI& network) {
  switch (network.model_code) {
    case 401:
      // An end before the start would make no step and pass for a finished run.
      if (network.end_time < network.start_time) {
        stop("The network parameter file " + network_parameter_file(network.directory) +
             " holds for \"Maximum time\" of the group \"Time\" " +
             time_text(network.end_time) + " s, before the \"Start Time\" " +
             time_text(network.start_time) + " s: the run would make no step");
      }
      run_explicit_time_steps(network);
      return;
    case 402:
      check_period_settings(network);
      check_network_heads_determined(network);
      network.partition_network();
      if (network.subnetwork_count == 0) {
        number_unknowns_for_run(network);
        iterate_network_time_steps(network);
        return;
      }
      for (int32_t i = 1; i <= network.subnetwork_count && i <= network.subnetworks.size(); ++i) {
        number_unknowns_for_run(network);
        if (network.subnetworks(i)) iterate_network_time_steps(*network.subnetworks(i));
      }
      return;
    default:
      return;
  }
}

void start_network_computation(NETWORK_BERNOULLI& network) {
  // The steady state is that of the run's start: a "Start Time" of the parameters is read
  // first, so that the static steps take the demands of that time.
  read_network_start_time(network);
  check_network_heads_determined(network);
  network.partition_network();
  std::vector<bool> pipe_inertia;
  for (PIPE& p : network.pipes) {
    pipe_inertia.push_back(p.with_inertia);
    p.with_inertia = false;
  }
  struct VALVE_STATE {
    bool inertia;
    double clock_base;
    double opening;
  };
  std::vector<VALVE_STATE> valve_states;
  const auto freeze_valves = [&](auto& valves) {
    for (auto& v : valves) {
      valve_states.push_back({v.with_inertia, v.clock_offset,
                              v.relative_opening.size() > 0 ? v.relative_opening(1) : 0.0});
      v.with_inertia = false;
    }
  };
  freeze_valves(network.valves);
  freeze_valves(network.regulated_valves);
  // The chambers are held at their levels: the links see their heads as fixed, while each
  // free tank's own row would still move it by the steps' flows. Its state is put back.
  struct TANK_STATE {
    int32_t k;
    Array1<double> volume, volume_start, height, level, head;
  };
  std::vector<TANK_STATE> tanks;
  std::vector<bool> held;
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    held.push_back(c.volume_constant);
    if (!c.volume_constant && !c.imposed_head) {
      tanks.push_back({k, c.volume, c.volume_start, c.height, c.level, c.head});
    }
    c.volume_constant = true;
  }
  std::vector<double> ramp_clocks;
  for (PUMP_LINEAR& u : network.pumps) ramp_clocks.push_back(u.previous_ramp_clock);
  for (PUMP_REGULATED& u : network.regulated_pumps) ramp_clocks.push_back(u.previous_ramp_clock);

  const bool was_static = network.static_run;
  const double end_time = network.end_time;
  const double time_step = network.time_step;
  network.static_run = true;
  network.time_step = 1.0;
  // Two static steps from the start time, wherever it lies (its two steps end 2 s after it).
  network.end_time = network.start_time + 2.0;
  iterate_network_time_steps(network);

  size_t i = 0;
  for (PIPE& p : network.pipes) p.with_inertia = pipe_inertia[i++];
  i = 0;
  const auto thaw_valves = [&](auto& valves) {
    for (auto& v : valves) {
      const VALVE_STATE& saved = valve_states[i++];
      v.with_inertia = saved.inertia;
      v.clock_offset = saved.clock_base;
      if (v.relative_opening.size() > 0) v.relative_opening(1) = saved.opening;
    }
  };
  thaw_valves(network.valves);
  thaw_valves(network.regulated_valves);
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    network.chamber(k).volume_constant = held[static_cast<size_t>(k - 1)];
  }
  for (TANK_STATE& t : tanks) {
    CHAMBER& c = network.chamber(t.k);
    c.volume = std::move(t.volume);
    c.volume_start = std::move(t.volume_start);
    c.height = std::move(t.height);
    c.level = std::move(t.level);
    c.head = std::move(t.head);
  }
  i = 0;
  for (PUMP_LINEAR& u : network.pumps) u.previous_ramp_clock = ramp_clocks[i++];
  for (PUMP_REGULATED& u : network.regulated_pumps) u.previous_ramp_clock = ramp_clocks[i++];

  read_network_start_time(network);
  network.time_step = time_step;
  network.end_time = end_time;
  network.static_run = was_static;
}

void install_network_run_operations() {
  install_network_optimisation_stepping();
  install_network_equations();
  NETWORK_RUN_OPERATIONS& ops = network_run_operations();
  ops.compute = run_network_simulation;
  ops.prepare_start = read_network_start_time;
  ops.start = start_network_computation;
  ops.close_results = write_pipe_gnuplot_scripts;
}

}  // namespace nolt
