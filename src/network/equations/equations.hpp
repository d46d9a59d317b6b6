#pragma once
// The rows of a network's Newton system, one per element unknown: the water rows of chambers
// and junctions and the air-mass rows of closed chambers, the energy rows of pipes, air links,
// valves and weirs, and the pump rows; with the Newton updates of the link discharges and the
// start/stop operation of pumps.
//
// A row holds its coefficients with their columns (the unknown numbers of the step; -q the
// previous step's unknown q; 0 a place without an unknown), the residual with its sign
// reversed and the value of its own unknown. Every column of a chamber is the chamber's own
// unknown, so a head that a row reads enters through the chamber's head derivative.
// Steps s are numbered from 1; form (or equation mode) 2 couples a step to the one before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "network/chambers/chamber.hpp"
#include "network/links/pipe_family.hpp"
#include "network/model/network_equations.hpp"
#include "network/turbines/pump.hpp"

namespace nolt {

// ---- Links ----
void evaluate_pipe_equation(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t s = 1,
                            int32_t form = 1);
void evaluate_valve_equation(VALVE& valve, NETWORK_EQUATION_ROW& row, double dt, int32_t s = 1,
                             int32_t form = 1);
// At the network's current step whatever step is asked for.
void evaluate_weir_equation(DEVERSOIR& weir, NETWORK_EQUATION_ROW& row, double dt,
                            int32_t s = 1, int32_t form = 1);
// The reach row of an open-channel link: inertia, convection, pressure and friction about the
// previous step's state, blended with a linear reference form by the network's weight.
void evaluate_river_pipe_equation(PIPE_RIVER& reach, NETWORK_EQUATION_ROW& row, double dt,
                                  int32_t s = 1, int32_t form = 1);
// A row of a few entries in plain arrays (columns and coefficients from index 0), as the lean
// rows below write it.
struct SHORT_ROW {
  static constexpr int32_t capacity = 8;
  int32_t count = 0;
  int32_t columns[capacity] = {};
  double coefficients[capacity] = {};
  double residual = 0.0;
  double value = 0.0;
};

// The row of evaluate_pipe_equation in form 1 for a water pipe of head type 1 under the
// Hazen-Williams law (8) without a roughness unknown, between chambers without an air cushion:
// the same values by the same operations in the same order, without the general row's
// dispatch. False, the row untouched, for any other pipe.
bool evaluate_plain_pipe_equation(PIPE& link, SHORT_ROW& row, double dt, int32_t s);

// The rows of plain pipes taken apart once a run, as the plain junctions' rows are: what a
// pipe's row reads that holds through the run (its ends, their kinds, its geometry, its
// Hazen-Williams factors, its terms), and the places of what it reads of its step (the ends'
// heads and levels, its discharges, loss and friction factor). The ends' unknowns and their
// head derivatives are read at every row. A planned row gives the values of
// evaluate_plain_pipe_equation by the same operations in the same order, while the pipe and
// its ends keep their kinds, geometry, roughness and terms.
struct PLAIN_PIPE_ROW {
  PIPE* pipe = nullptr;
  CHAMBER* up = nullptr;
  CHAMBER* down = nullptr;
  bool up_storage = false;
  bool down_storage = false;
  bool with_inertia = false;
  bool with_friction = false;
  bool friction_derivative = false;
  int32_t below_invert_rule = 0;
  double zu = 0.0, zd = 0.0;  // the ends' elevations
  double radius = 0.0, area = 0.0, length = 0.0, diameter = 0.0;
  double darcy_constant = 0.0, roughness_power = 0.0;
  double derivative_constant = 0.0;  // -0.148 x the Darcy constant
  // Between two junctions the row's area is the pipe's own: its terms dt / (2 Ae) and
  // g dt Ae / L are kept with the bits of the time step they came from, and the loss's term
  // kl / L with those of the loss.
  bool area_fixed = false;
  uint64_t kept_dt = 0;
  bool terms_kept = false;
  double kept_c = 0.0, kept_o = 0.0;
  uint64_t kept_loss = 0;
  bool loss_kept = false;
  double kept_loss_term = 0.0;
  // The two powers of |Q| of the last row, with the bits of |Q|.
  uint64_t kept_discharge = 0;
  bool powers_kept = false;
  double kept_power = 0.0, kept_derivative_power = 0.0;
  // Of the step:
  int32_t step = 0;
  const double* up_head = nullptr;
  const double* down_head = nullptr;
  const double* up_level = nullptr;    // a storage end's level
  const double* down_level = nullptr;
  double* discharge = nullptr;
  const double* previous_discharge = nullptr;
  double* friction_coefficient = nullptr;
  const double* singular_loss = nullptr;
  const bool* blocked = nullptr;  // none: not blocked
};
// Appends the pipe's row at step s to `rows`: false, `rows` untouched, where
// evaluate_plain_pipe_equation would leave the row to the general evaluation.
bool plan_plain_pipe_row(PIPE& link, int32_t s, std::vector<PLAIN_PIPE_ROW>& rows);
// The planned rows moved to step s.
void move_planned_pipe_rows(std::vector<PLAIN_PIPE_ROW>& rows, int32_t s);
void evaluate_planned_pipe_row(PLAIN_PIPE_ROW& planned, SHORT_ROW& row, double dt);
// Second derivatives of a water pipe's row at step k in its discharge Q and, when it is an
// unknown, its roughness r: (Q, Q) first, then (Q, r) and (r, r); entry i is the derivative in
// the local numbers first(i), second(i). They are the derivatives of the row's own
// coefficients: with the friction factor's discharge derivative in the row, (Q, Q) is
// sign(Q) (2c (lambda/D + xi/L) + 4c |Q| lambda_Q / D + c Q^2 lambda_QQ / D), c = dt / (2 Ae),
// the factor's derivatives in closed form under Hazen-Williams (law 8) and by central
// differences of the roughness increment otherwise. A row without an equation (head type
// 701) gives no entry and clears the values, another head type none; a row held at rest
// between two constant-volume ends gives (Q, Q) = 0; a link whose equations are suppressed
// gives no entry and clears the values. `scalar` takes Q times the difference
// quotient of the factor's discharge derivative (0 in closed form). Leaves
// friction_coefficient(k) at the factor of |Q(k)|.
void evaluate_pipe_hessian(PIPE& link, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, double& scalar, double dt,
                           int32_t k = 1);
// Second derivatives of the reach row at step s in its unknowns, in the order (Qp, Qp),
// (Qin, Qp), (Qp, Qout), (Qp, Q), (du, Qp), (Qp, dd), (du, du), (dd, dd), (du, dd), (du, Yu),
// (dd, Yd), (du, Yd), (dd, Yu), (du, Q), (dd, Q), (Qin, du), (Qin, dd), (du, Qout), (dd, Qout):
// Qp, Qin, Qout the previous step's discharges of the reach and of its neighbours, du, dd the
// previous step's depths (the end chambers' volumes over their areas), Yu, Yd the levels of
// step s (through the chambers' head derivatives), Q the reach's discharge; each entry only
// where its unknowns exist, in the row's local numbers. None at the first step.
void evaluate_river_pipe_hessian(PIPE_RIVER& reach, Array1<double>& values, Array1<int32_t>& first,
                                 Array1<int32_t>& second, int32_t& count, double dt, int32_t s);
// Second derivatives of the weir row at the network's current step in its chambers'
// unknowns, (up, up), (down, down), (up, down) (only the first for a weir whose row keeps the
// upstream entry alone): the law's second derivatives in the heads over the chambers' areas,
// as the row takes its head entries; 0 in the nearly level and dry branches, whose rows do
// not move with the heads. The row's discharge entry is constant.
void evaluate_weir_hessian(DEVERSOIR& weir, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, double& scalar, double dt,
                           int32_t k = 1);
// The link family's second-derivative operation under the names of its operation table.
inline void evaluate_pipe_jacobian(PIPE& link, Array1<double>& values, Array1<int32_t>& first,
                                   Array1<int32_t>& second, int32_t& count, double& scalar,
                                   double dt, int32_t k = 1) {
  evaluate_pipe_hessian(link, values, first, second, count, scalar, dt, k);
}
inline void evaluate_river_pipe_jacobian(PIPE_RIVER& reach, Array1<double>& values,
                                         Array1<int32_t>& first, Array1<int32_t>& second,
                                         int32_t& count, double dt, int32_t s) {
  evaluate_river_pipe_hessian(reach, values, first, second, count, dt, s);
}
inline void evaluate_weir_jacobian(DEVERSOIR& weir, Array1<double>& values, Array1<int32_t>& first,
                                   Array1<int32_t>& second, int32_t& count, double& scalar,
                                   double dt, int32_t k = 1) {
  evaluate_weir_hessian(weir, values, first, second, count, scalar, dt, k);
}
void apply_pipe_newton_update(PIPE& link, const Array1<double>& x, double t, int32_t s);
// The Newton update of a valve and of a regulated valve: the discharge correction at period s,
// then the manoeuvre clock, the valve's clock base plus dt (dt the step). Unless `converged`,
// a valve to be closed starts its closing and the gate, the relative openings of every step and
// the singular loss follow the clock; another valve's gate and loss follow it too (its
// openings once a closing has driven them). The clock counts the manoeuvre under way, from its
// start, and stays at 0 without one. A regulated valve also closes, at the same pace, while its
// upstream head is below the upstream chamber's level_bound plus the atmospheric head, and
// holds its gate where it is once the head is back there. A valve closed by its control state
// passes nothing.
void update_valve_setting(VALVE& valve, const Array1<double>& x, double dt, bool converged,
                          int32_t s);
void update_regulated_valve_setting(VALVE_REGULATED& valve, const Array1<double>& x, double dt,
                                    bool converged, int32_t s);
void restore_pipe_previous_state(PIPE& link, int32_t s);

// ---- Pumps ----
void evaluate_pump_equation(PUMP_LINEAR& pump, NETWORK_EQUATION_ROW& row, double dt, int32_t s,
                            int32_t form = 1);
// Second derivatives of the pump row at step s, in the row's own units: the law's (from
// compute_pump_head_hessian) times their chain factors (3600^2 for the power law, (n / Qbep)^2
// for the polynomial, both turning with the sign of the discharge as their rows' laws do; the
// cubic's even term likewise) and the time pattern, then the curvature of a closed end chamber's head
// in its volume, (V, V), where it is not 0. False when an end chamber's curvature is not at
// hand (its entries are then missing).
// A pump on a cubic, power-law or polynomial law delivers only in its own direction: it is
// closed, as a check valve on its delivery would close it, while the lift between its chambers
// at step s exceeds the head it raises at zero discharge (or its pattern stops it), and, on a
// converged state, when it carries reverse flow. Sets `check_closed` by that rule and returns
// true when it changed; the two-factor curves (negative types) are never closed so: their
// flags decide reverse flow.
bool update_pump_check_state(PUMP_LINEAR& pump, int32_t s, bool converged = false);
// True when the lift between the pump's chambers at step s comes within `tolerance` (m) of
// the head it raises at zero discharge, or exceeds it, for a pump that delivers one way (or
// its pattern stops it): the rule of update_pump_check_state, whatever the pump's state.
bool pump_lift_at_shut_off(PUMP_LINEAR& pump, int32_t s, double tolerance);
// Every law but the two-factor curves (whose flags decide reverse flow) is a pump's: it raises
// the head from its first chamber to its second and delivers only that way.
bool pump_delivers_one_way(const PUMP_LINEAR& pump);
// A pump out of operation whose chamber `merged` was joined to its other end carries the
// discharge of a link of that chamber: +1 where the link's discharge runs on in the pump's
// direction (from its first chamber to its second), -1 where it runs against it.
double merged_pump_link_direction(const PUMP_LINEAR& pump, const PIPE& link, const CHAMBER& merged);
// While an object of this kind lives on a thread (the Newton time loop's assembly), the link
// and pump rows evaluated there take their discharge slopes no closer to zero discharge than
// their floors, and a closed pump's row ties its chambers' heads: rows that a link or pump at
// rest would otherwise leave singular. Elsewhere (the nonlinear program) the rows are exact.
class NEWTON_SLOPE_FLOORS {
 public:
  NEWTON_SLOPE_FLOORS();
  ~NEWTON_SLOPE_FLOORS();
  NEWTON_SLOPE_FLOORS(const NEWTON_SLOPE_FLOORS&) = delete;
  NEWTON_SLOPE_FLOORS& operator=(const NEWTON_SLOPE_FLOORS&) = delete;

 private:
  bool was_;
};
bool newton_slope_floors();
// The largest discharge that the Newton loop's valve rows put back to 0 (a valve closed by its
// state, a check valve against a higher downstream head) since the last call, and that
// valve's unknown; the call clears it. The chambers' balances, evaluated before the links'
// rows, read the discharge before that change, which therefore belongs to the iteration's
// increment.
struct CLOSED_VALVE_RESET {
  double discharge = 0.0;
  int32_t unknown = 0;
};
CLOSED_VALVE_RESET take_closed_valve_reset();
// The discharge (m3/s, >= 0) at which a row's slope is taken for an iterate of |Q| = aq: aq
// itself outside the Newton loop; inside it, 0.01 m3/h for an iterate at rest (exactly 0) and
// no less than 1e-9 m3/s for any other.
double newton_slope_discharge(double aq);
// The state of a check valve ("CV") or a pressure-sustaining valve ("PSV") at the converged
// heads and discharge of step s, as control_state(s) holds it: a check valve open (0) or closed
// (-1); a pressure-sustaining valve open (0, its plain loss), active (1, holding its upstream
// head at its set point) or closed (-1), as a pressure-reducing valve's states are numbered.
// True when it changed. A valve that cannot hold its set point in the step
// (VALVE::set_point_unheld) stays open where the heads would make it active. A check valve
// `held_back` (check_valve_held_back) closes as on a reverse flow.
bool update_valve_check_state(VALVE& valve, int32_t s, bool held_back = false);
// Whether an open check valve at rest at step s (its discharge within the valves' flow
// tolerance) stands against a downstream head above its upstream one, and closing it cuts no
// junction off from every fixed head: where its discharge is bounded at 0 (the nonlinear
// program), its row holds back there the reverse flow that the heads drive. (A valve that
// alone feeds a side without demand is at rest either way, and open it ties that side's
// heads.)
bool check_valve_held_back(NETWORK_BERNOULLI& network, const VALVE& valve, int32_t s);
// Every check valve's and pressure-sustaining valve's state at the converged heads and flows of
// step s (update_valve_check_state); true when one changed. A reverse flow that an active
// pressure-reducing valve lets back into a zone runs on through the check and
// pressure-sustaining valves that feed the zone: closing them on it, while the pressure
// valves' control closes the pressure-reducing valve, cuts the zone off from every fixed head
// and leaves its demands without a supply. When the pressure-reducing valves pass the larger
// reverse flow and closing all of these valves at once would cut junctions off, the
// pressure-reducing valves are dealt with first, and these states wait for the next attempt.
// With `at_rest_reverse`, a check valve held back (check_valve_held_back) passes reverse flow.
bool update_valve_check_states(NETWORK_BERNOULLI& network, int32_t s,
                               bool at_rest_reverse = false);
// The valves' states at the point of a computation of step s that found no solution, where a
// state may leave the step without one (an active pressure-reducing valve that would have to
// pass a reverse flow): the check and pressure-sustaining valves all, the pressure-reducing
// valves one (the one furthest from holding its state), as after a computed step. The heads
// are read at network.current_step_index. True when a state changed. `at_rest_reverse` as
// for update_valve_check_states.
bool check_valve_states_at_failed_point(NETWORK_BERNOULLI& network, int32_t s,
                                        bool at_rest_reverse = false);
// The junctions at step s that no link ties to a fixed head (a reservoir, a storage chamber),
// with the valves closed by their state and those marked in `closing` (numbered as the
// network's valves, 0 unused) cutting the links they stand in. An `emptied` storage chamber
// ties nothing and holds no head; `cut`, when given, receives the numbers of the junctions.
int32_t junctions_cut_off(NETWORK_BERNOULLI& network, int32_t s, const std::vector<bool>& closing,
                          const CHAMBER* emptied = nullptr, std::vector<int32_t>* cut = nullptr);
// Whether chamber c is one of those junctions (junctions_cut_off, no chamber emptied).
bool junction_cut_off(NETWORK_BERNOULLI& network, int32_t s, const std::vector<bool>& closing,
                      const CHAMBER* c);
// The end whose head the row of a valve holds at step s: +1 the upstream head (an active
// pressure-sustaining valve), -1 the downstream head (an active pressure-reducing valve), 0
// none (the valve's row ties both heads, or holds its discharge).
int32_t valve_held_end(const VALVE& valve, int32_t s);
// For each valve whose row holds one of its heads at step s (valve_held_end), the group of
// junctions on its other side when no row ties that group to a fixed head (a reservoir, a
// storage chamber, a head a valve's row holds), else 0; numbered as the network's valves (0
// unused). The valve cannot hold its set point there: the group's head is given by nothing.
// Minus that group when only the valve's held end, or chambers that valves open without loss
// join to that end, tie it to a fixed head: the end's balance and the group's then give the
// valve's discharge twice, and the valve cannot hold it either.
std::vector<int32_t> floating_held_groups(NETWORK_BERNOULLI& network, int32_t s);
// The pressure row of an active valve holds one of its heads and leaves the other out of the
// valve's row: an active pressure-sustaining valve holds its upstream head, an active
// pressure-reducing valve its downstream head. Junctions beyond such valves that no other row
// ties to a fixed head (a reservoir, a storage chamber, a head a pressure row holds) float:
// the Newton system is singular, and the states have no solution either, since the discharge
// the valves pass into them is given twice, by their mass balance and by the other side of
// the valves. A valve about such a group cannot hold its set point in this step: it opens and
// stays open until the step is accepted. A valve whose group floats even with every other
// valve about it open (a sustaining valve feeding a dead end through a reducing valve) holds
// its set point in no state of the others: it opens alone, and the others keep their states.
// Of the other valves about a group, those that were already active in the previous attempt
// open (the one that has just become active holds its set point in their place); when every
// one of them has just become active, all open. `before`
// holds the valves' states at step s in the previous attempt. A valve whose group beyond it
// reaches a fixed head only back through the end it holds closes instead: what it would pass
// returns to that end, and it can raise (a sustaining valve) or lower (a reducing valve) no
// head there; its state is checked again at the heads of the attempt.
void open_valves_about_floating_junctions(NETWORK_BERNOULLI& network, int32_t s,
                                          const std::vector<int32_t>& before);
// A pressure-sustaining valve whose upstream junction is the downstream junction of an active
// pressure-reducing valve cannot raise that head: the reducing valve's row holds it. Both
// active, their rows would both give the junction's head and none its balance, and the system
// is singular. The sustaining valve closes when its setting is above the head the reducing
// valve holds, and is open for the step when it is not (the head it sustains is there) or
// when closed it would cut junctions beyond it off from every fixed head.
void settle_sustaining_valves_on_held_junctions(NETWORK_BERNOULLI& network, int32_t s);
bool evaluate_pump_hessian(PUMP_LINEAR& pump, Array1<double>& values, Array1<int32_t>& first,
                           Array1<int32_t>& second, int32_t& count, int32_t s);
void apply_pump_newton_update(PUMP_LINEAR& pump, const Array1<double>& x, int32_t s);
// Start and stop on the first chamber's head with linear speed ramps; the discharge of every
// step from the curve points (column 1 head difference, column 2 discharge) at the head
// difference, times the speed factor: fill flag 1 also copies it into the initial condition
// and advances the ramp clock, set-only flag 1 only sets it, otherwise the new discharge is
// the mean of the old one and the curve's.
void update_pump_operation(PUMP_LINEAR& pump, double dt, int32_t fill_flag, int32_t set_only,
                           double hold_value, bool hold);
// The regulated variant: heads measured from a reference head when air_pressure_reference is
// 1, a start held until its ramp has run, and the starts under way counted in the caller's
// counter, a start granted only while it is below the pump's start limit.
void update_regulated_pump_operation(PUMP_REGULATED& pump, double time_step, int32_t pass_count,
                                     int32_t pass_number, double guard_value, bool start_guard,
                                     int32_t& starts_under_way);

// ---- Chambers and junctions ----
// t_prev 0 stands for max(t - 1, 1).
void evaluate_chamber_equation(CHAMBER& chamber, NETWORK_EQUATION_ROW& row, double dt,
                               int32_t t = 1, int32_t t_prev = 0, int32_t mode = 1);
void limit_chamber_outflows(CHAMBER& chamber, double dt, int32_t t = 1, int32_t t_prev = 0);
// t 0 stands for the network's current step.
void evaluate_air_mass_equation(CHAMBER& chamber, NETWORK_EQUATION_ROW& row, double dt,
                                int32_t t = 0, int32_t mode = 1);
void evaluate_junction_equation(CHAMBER& junction, NETWORK_EQUATION_ROW& row, double dt,
                                int32_t t = 1, int32_t t_prev = 0, int32_t mode = 1);

// The row of evaluate_junction_equation in mode 1 at step t for a junction of a network,
// without leakage and without a leakage exchange, whose links fit the short row: the same
// values by the same operations in the same order, without the general row's dispatch. False,
// the row untouched, for any other junction.
bool evaluate_plain_junction_equation(CHAMBER& junction, SHORT_ROW& row, int32_t t);

// The rows of plain junctions taken apart once for the iterations of a step, so that an
// iteration reads only what moves: each junction's links in their order with, for a pipe, the
// pipe (its state and unknown are read at every row), for a pump the pump (its unknown), for
// a demand exchange its factors of the step, and for every link the discharge or multiplier
// behind it; the junction's supplying chambers by their dry flags. A planned row gives the
// values of evaluate_plain_junction_equation by the same operations in the same order, as
// long as the junction's links, exchanges and demand factors and the network's arrays stay
// as they were when the row was planned (the time loop plans its rows once a run and moves
// them to each step).
struct PLAIN_JUNCTION_LINK {
  int32_t kind = 0;  // 1 pipe, 2 pump, 3 demand exchange
  int32_t position = 0;  // the link's position in the junction
  double sign = 0.0;
  const double* value = nullptr;  // the link's discharge or multiplier at the step (or none)
  const PIPE* pipe = nullptr;
  const PUMP_LINEAR* pump = nullptr;
  double supplied_factor = 0.0;    // -sign x exchange factor x base
  double unsupplied_factor = 0.0;  // sign x exchange factor x base
  double demand_coefficient = 0.0;
  double multiplier = 1.0;  // 1 + the link's demand multiplier at the step
};
struct PLAIN_JUNCTION_ROW {
  NETWORK_BERNOULLI* network = nullptr;
  CHAMBER* junction = nullptr;
  const double* head = nullptr;  // the junction's head at the step
  double area = 0.0;
  int32_t step = 0;
  bool always_supplied = true;  // a network without storage chambers
  int32_t first_link = 0;
  int32_t link_count = 0;
  int32_t first_supply = 0;
  int32_t supply_count = 0;
};
struct PLAIN_JUNCTION_ROWS {
  std::vector<PLAIN_JUNCTION_ROW> rows;
  std::vector<PLAIN_JUNCTION_LINK> links;
  std::vector<const bool*> supplies;  // the dry flags of the supplying chambers
  void clear() {
    rows.clear();
    links.clear();
    supplies.clear();
  }
};
// Appends the junction's row at step t to the plan: false, the plan untouched, where
// evaluate_plain_junction_equation would leave the row to the general evaluation.
bool plan_plain_junction_row(CHAMBER& junction, int32_t t, PLAIN_JUNCTION_ROWS& plan);
// The planned rows moved to step t: the heads, the discharges and multipliers behind the
// links and the demand multipliers of that step; the rest of the plan holds for every step of
// a run whose junctions keep their links, exchanges and demand factors.
void move_planned_junction_rows(PLAIN_JUNCTION_ROWS& plan, int32_t t);
// The planned row `index` (0-based) into the short row, with the step's exchange volume
// summed as evaluate_plain_junction_equation sums it.
void evaluate_planned_junction_row(const PLAIN_JUNCTION_ROWS& plan, size_t index, SHORT_ROW& row);

// The operations that install_network_equations puts in the table for chambers (the junction
// row for a junction) and pipes, named so that a caller can tell them from others installed
// in their place.
void chamber_row_operation(CHAMBER& chamber, NETWORK_EQUATION_ROW& row, double dt, int32_t k);
void pipe_row_operation(PIPE& link, NETWORK_EQUATION_ROW& row, double dt, int32_t k);

// Installs the rows above in the network's table of equation operations.
void install_network_equations();

}  // namespace nolt
