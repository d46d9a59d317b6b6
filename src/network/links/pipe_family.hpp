#pragma once
// The link family of a pressurised network. A link joins two chambers and carries one
// discharge per step: PIPE (a pressurised pipe) is the base; PIPE_RIVER (open-channel link),
// VALVE (gate valve with manoeuvres) and DEVERSOIR (weir) extend it; VALVE_REGULATED extends
// VALVE.
//
// Arrays by step have one element per used step of the network run (one without a network);
// element k belongs to step index k. A link owns its arrays, texts and tables; its references
// to the network, the end chambers, their heads and the partner links own nothing.
//
// Units are SI: lengths and heads in m, discharges in m3/s, times in s; g = 9.81 m/s2.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "network/chambers/chamber.hpp"
#include "numerics/logistic/logistic.hpp"

namespace nolt {

// K = 2 g pi^2 10.67 D^0.1296 / 16 of the Hazen-Williams equivalent Darcy factor
// lambda = K / (|C|^1.852 |Q|^0.148), whose loss lambda L V^2 / (2 g D) over a circular section
// is 10.67 L Q^1.852 / (C^1.852 D^4.8704).
double hazen_williams_darcy_constant(double d);

class PIPE {
 public:
  NETWORK_SETTINGS* network = nullptr;
  // What the Newton row of the link, its update and the rows of its end chambers read comes
  // first, in a few cache lines of the element; the rest follows.
  bool link_active = false;
  bool with_inertia = true;
  bool with_friction = true;  // false when friction_law is -1
  bool carries_air = false;
  bool has_parameter_unknown = false;
  int32_t unknown_number = 0;  // 0 not numbered yet; negative: numbered as not an unknown
  int32_t element_number = 0;
  int32_t friction_law = 2;  // 2 Colebrook-White, 4 explicit fit, 8 Hazen-Williams, -1 none
  int32_t equation_form = 1;  // 701: no equation is numbered
  // "Subv": 1 gives an end chamber whose level lies below the link's end the end elevation
  // plus the atmospheric head as head.
  int32_t below_invert_rule = 0;
  int32_t parameter_unknown = 0;
  CHAMBER* upstream_chamber = nullptr;
  CHAMBER* downstream_chamber = nullptr;
  double diameter = 0.0;   // m
  double length = 0.0;     // m
  double roughness = 0.0;  // m, or the Hazen-Williams coefficient under law 8
  double area = 0.0;       // m2
  double roughness_increment = 0.001;
  double roughness_scale = 1.0;  // factor of the roughness derivative of water pipes
  // The Hazen-Williams factors of the diameter and the roughness, K and |C|^1.852, with the two
  // values they were computed from: a Newton iteration reads them for every pipe twice and
  // the values change only with the geometry (hazen_williams_factors).
  struct HAZEN_WILLIAMS_FACTORS {
    double diameter = std::numeric_limits<double>::quiet_NaN();
    double roughness = std::numeric_limits<double>::quiet_NaN();
    double darcy_constant = 0.0;
    double roughness_power = 0.0;
  };
  mutable HAZEN_WILLIAMS_FACTORS hazen_williams;
  double clock = 0.0;  // s; the manoeuvre clock of a valve
  Array1<double> discharge;  // m3/s
  Array1<double> previous_discharge;
  Array1<double> friction_coefficient;
  Array1<double> singular_loss;
  // "In_FacLoc": the local loss factor read for the link, and its value as read; the singular
  // loss of each step comes from the link's fitting and its loss file, not from it.
  double local_loss_input = 0.0;
  double local_loss_input_b = 0.0;
  Array1<bool> blocked;  // by step; unallocated: never blocked
  FLUID_PROPERTIES fluid;
  VERTEX upstream_point;    // z: elevation of the upstream end
  VERTEX downstream_point;  // z: elevation of the downstream end
  std::string name;
  std::string second_name = "X";
  VERTEX third_point;  // carried, not used by the link operations
  DYNAMIC_LIST_OF_VERTEX route_vertices;
  int32_t link_mode = 1;  // rewritten by the link readers and the valve installation
  int32_t link_option = 0;  // a construction input that the copy into a sub-network passes on
  int32_t subnetwork_number = 0;
  int32_t subnetwork_position = 0;
  bool in_subnetwork = false;
  int32_t partition_mark = 0;  // -1 once the flood of a sub-network build reached it
  double perimeter = 0.0;  // m
  int32_t section_kind = 1;  // 1 circular, -1 given area and perimeter, 2 square of given area
  double shape_factor = 0.0;
  double* upstream_head = nullptr;  // the end chambers' heads at the step of connection
  double* downstream_head = nullptr;
  Array1<double> valve_series_a;  // per-step values of valves, zeroed by the initialisation
  Array1<double> valve_series_b;
  int32_t upstream_is_plain_chamber = 0;
  int32_t downstream_is_plain_chamber = 0;
  bool end_losses = false;
  int32_t local_loss_fixed = -1;  // low bit set: the singular loss is not recomputed
  Array1<double> relative_opening;
  Array1<double> further_first;
  Array1<double> further_second;
  std::string fitting_name = "PRV";
  int32_t clock_setting = 0;
  int32_t result_unit = 0;
  int32_t air_result_unit = 0;
  int32_t closed_at_step = 0;
  Array1<int32_t> step_states;  // per-step states of the link, zeroed by the initialisation
  Array1<double> valve_step_values;
  PIPE* referenced_link = nullptr;
  double roughness_upper_bound = 1e40;
  double roughness_lower_bound = -1e40;
  LOGISTIC_1_PARAMETER link_logistic;
  int32_t construction_option = 0;
  bool not_an_unknown = false;
  int32_t constraint_number = 0;
  double discharge_upper_bound = 1e40;
  double discharge_lower_bound = -1e40;
  int32_t equation_capacity = 7;
  int32_t step_count = 1;
  double pressure_setting = 0.0;  // read by the pressure-valve set point
  Array1<TABULAR_VALUES> measured_series;
  double measured_offset = 0.0;
  Array1<double> unused_values;
  double measured_scale = 1.0;
  int32_t parameter_group = -1;  // links with the same positive group share one roughness unknown
  bool measured_series_set = false;
  int32_t trailing_int = 0;
  double trailing_first = 0.0;
  double trailing_second = 0.0;
  bool in_program = true;
  // The first discharge of each used step, read from the network directory's first-values
  // files (m3/s); unallocated until a file gives them.
  Array1<double> first_values;
  // "Material" of the vector attributes, and "Type_Head" (1 unless the attributes give one).
  std::string material;
  int32_t type_head = 1;
  // The graph operations and exports of the network preparation: the link's number in the
  // numbering an operation sets, its search mark (-1 not taken, 0 taken), its shortest-path
  // weight by head loss, and the position of the vector that names it in its zone.
  int32_t link_number = 0;
  int32_t link_number_b = 0;  // a second copy of the position, set by the allocation
  int32_t search_mark = -1;
  double path_weight = 0.0;
  int32_t vector_index = 0;
  // The link equation reports no entries (cleared while the horizon is simulated).
  bool equations_suppressed = false;
  // Non-zero: minus the squared discharge of every step enters the network program's objective.
  int32_t discharge_objective = 0;
  // The discharge of the link state (m3/s), and what the horizon simulated period by period
  // keeps of it and of the per-step discharges.
  double current_discharge = 0.0;
  double current_discharge_backup = 0.0;
  Array1<double> step_discharge_backup;
  Array1<double> stored_discharge_backup;
  // The roughness of each saved configuration of a step-by-step run, for a roughness that is an
  // unknown (made with the first configuration saved).
  Array1<double> saved_roughness;

  PIPE();
  virtual ~PIPE() = default;
  PIPE(const PIPE&) = default;
  PIPE& operator=(const PIPE&) = default;

  // Virtual operations in table order (those whose behaviour lies with the equations, the
  // results and the network program come with them).

  // Constructor: every by-step array gets the network's used step count (one without a
  // network); the singular loss fills every step, the initial discharge `discharge` and
  // `previous_discharge`; friction coefficients start at 0.001; then the section is computed.
  virtual void initialise_pipe(double diameter_in, double length_in, double roughness_in,
                               double singular_loss_in, double initial_discharge,
                               const FLUID_PROPERTIES& fluid_in, const VERTEX& upstream,
                               std::optional<VERTEX> downstream, int32_t law,
                               std::optional<bool> inertia = std::nullopt,
                               std::optional<std::string> fitting = std::nullopt,
                               std::optional<int32_t> lock = std::nullopt,
                               const Array1<double>* openings = nullptr, int32_t setting = 0,
                               std::optional<double> shape = std::nullopt,
                               std::optional<int32_t> option = std::nullopt,
                               std::optional<double> upper_roughness = std::nullopt,
                               std::optional<int32_t> form = std::nullopt,
                               std::optional<double> value = std::nullopt,
                               std::optional<std::string> link_name = std::nullopt,
                               std::optional<int32_t> objective = std::nullopt);
  // Attaches the end chambers: the link refers to their heads at the current step and
  // registers as the upstream chamber's outflow and the downstream chamber's inflow.
  virtual void connect_pipe_to_chambers(CHAMBER& upstream, CHAMBER& downstream);
  // Flow section from the geometry by section_kind.
  virtual void compute_pipe_section();
  // Takes the section kind, the area and the perimeter (0 when absent), then computes the
  // section from them. A given section (kind -1) without a positive perimeter stops.
  virtual void set_link_section(int32_t kind, double area_in,
                                std::optional<double> perimeter_in = std::nullopt);
  // Darcy-Weisbach coefficient lambda of the link for a discharge, by friction_law.
  virtual double compute_pipe_friction_coefficient(double q);
  // Singular-loss coefficient of the fitting at a relative opening.
  virtual double compute_local_loss_coefficient(int32_t k, const std::string& fitting,
                                                int32_t kind, double opening);
  // Head difference between the upstream and downstream ends that carries q over a step dt.
  virtual double compute_pipe_head_loss(double q, double dt, int32_t k);
  // The same head difference under the name the link equations' callers use for it.
  double update_pipe_friction_for_discharge(double q, double dt, int32_t s) {
    return compute_pipe_head_loss(q, dt, s);
  }
  // The link family's operation between its constraint values and its step entries: it does
  // nothing.
  virtual void skip_pipe_operation() {}
  // Constructs this (new) link as a copy of the source's first-step values.
  virtual void copy_pipe_to_subnetwork(PIPE& source);
  virtual void set_pipe_measured_series(TABULAR_VALUES& table);
  // Numbers the discharge unknown, the roughness unknown and the equation; counters in place.
  virtual void number_pipe_unknowns(int32_t& links_seen, int32_t& items_seen,
                                    int32_t& unknowns_given, int32_t& next_unknown,
                                    int32_t& next_fixed, int32_t& fixed_given,
                                    int32_t& next_constraint);

  // Releases the owned arrays once; the network reference is dropped.
  void free_pipe_components();
};

// K of the link's diameter and |C|^1.852 of its roughness, computed again only when either
// value differs from the one they were kept for: the same numbers as computed afresh.
const PIPE::HAZEN_WILLIAMS_FACTORS& hazen_williams_factors(const PIPE& link);

// An open-channel link.
class PIPE_RIVER : public PIPE {};

class VALVE : public PIPE {
 public:
  double valve_width = 0.0;   // m; gate area = width x height x relative opening
  double valve_height = 0.0;  // m
  double opening_duration = 10.0;  // s
  double closing_duration = 10.0;  // s
  double clock_offset = 0.0;       // s, the time of the manoeuvre clock's zero
  double opening_scale = 1.0;
  double opening_shift = 0.0;
  bool closing = false;
  bool opening = false;
  bool closed = false;
  bool isolating = false;  // a closed isolating valve separates sub-networks
  bool shut = false;       // the valve equation leaves out the head difference of a shut gate
  // Pressure control of a "PRV" valve: found in order in a later pass; to be closed.
  bool control_settled = false;
  bool to_close = false;
  double setting_offset = 0.0;  // m, added to the heads in the state checks
  int32_t control_switches = 0;  // state changes within the current step's passes
  // A pressure valve that cannot hold its set point in the current step: active, its pressure
  // row would leave junctions beyond it without a fixed head; it stays open until the step is
  // accepted.
  bool set_point_unheld = false;
  bool manoeuvre_scheduled = false;
  PIPE* partner_link_1 = nullptr;  // links made active together with the valve
  PIPE* partner_link_2 = nullptr;
  int32_t valve_setting = 0;
  double pressure_set_point = 0.0;
  Array1<int32_t> control_state;  // 1: the pressure control acts at that step
  Array1<int32_t> saved_control_state;
  Array1<double> needle_coefficients;  // factor a and exponent b of xi = a x^b
  bool no_pipe_friction = false;  // the valve's loss is its singular loss alone
  bool equation_off = false;      // the valve's row is empty
  bool between_fixed_chambers = false;  // set by the equation: both ends hold their volume
  Array1<double> imposed_discharge;     // by step, the discharge of a blocked valve
  double previous_opening = 1.0;  // the relative opening at the last accepted step
  // Set once a closing of the setting update has given the gate's opening to every step: from
  // then on the openings follow the gate (opened again, it would keep the loss of a shut one).
  bool gate_sets_openings = false;
  // The number that follows the two state letters of the "Closed_valve" attribute.
  double manoeuvre_value = 0.0;
  // The setting update of a step sets the manoeuvre clock to this reference + dt; the time
  // loop sets it to the clock after each computed step.
  double clock_reference = 0.0;  // s
  // Factors of the clock in the turbine's control: the rate toggles between 1 and 0 at each
  // reversal of a manoeuvre, the gain is 1 once the control has driven the valve.
  double clock_rate = 1.0;
  double clock_gain = 0.0;

  // Valve constructor: gate and manoeuvre settings (durations 10 s and flags clear when
  // absent); the singular loss is recomputed from the opening (lock 0).
  virtual void allocate_valve_arrays(double width, double height, std::optional<bool> is_closed,
                                     std::optional<bool> is_opening,
                                     std::optional<bool> is_closing,
                                     std::optional<double> close_time,
                                     std::optional<double> open_time,
                                     std::optional<int32_t> setting,
                                     std::optional<bool> scheduled,
                                     std::optional<double> set_point,
                                     std::optional<bool> is_isolating);
  // Manoeuvres restart the clock; the opening follows it (1 - t/T closing, t/T opening).
  virtual void start_valve_opening();
  virtual void start_valve_closing();
  virtual void link_valve_partners(PIPE* first, PIPE* second);
  // The valve's section operation: the gate's relative opening from the manoeuvre state and
  // clock (1 - t/T closing, t/T opening, 0 closed, 1 open), the end of a manoeuvre whose clock
  // has reached its duration (a closing zeroes the discharge of step k, 1 when absent), then
  // area = width x height x opening (1e-10 when 0), perimeter 2 (opening x height + width)
  // and diameter 4 area / perimeter (the square root of the area where the perimeter is 0). A
  // valve with a missing end chamber is left as it is.
  virtual void update_valve_opening(std::optional<int32_t> k = std::nullopt);
  void compute_pipe_section() override { update_valve_opening(); }
  void free_valve_components();
};

class VALVE_REGULATED : public VALVE {};

class DEVERSOIR : public PIPE {
 public:
  double weir_coefficient = 0.4;  // "Cf_Dever"
  double weir_width = 0.5;        // m, "W_Dever"
  double crest_level = 0.0;       // m, "Seuil_Dever"
  int32_t weir_law = 1;           // "Law_Dever": 1 free flow with submergence, 2 drowned flow
  double weir_k_first = 0.0;
  double weir_k_second = 0.95;
  double smoothing_third = 0.001;
  double submergence_exponent_outer = 0.385;  // b of f(x) = (1 - x^a)^b
  double submergence_exponent_inner = 1.5;    // a
  double weir_discharge_factor = 1.0;  // applied by the weir equation to entry 1
  double weir_level_factor = 1.0;      // and to entries 2 and 3
  bool weir_two_entries = false;       // the row keeps the discharge and upstream entries only

  // Stores each value given.
  virtual void set_weir_parameters(std::optional<double> coefficient,
                                   std::optional<double> width, std::optional<double> crest,
                                   std::optional<int32_t> law);
  virtual void apply_weir_newton_update(const Array1<double>& correction, double t, int32_t k);
  // f(hmin/hmax) (mode 0) and its relative changes per unit of ln hmax (1), of ln hmin (2)
  // and the second difference in hmin (3, 4, in units of hmin^2); other modes 0.
  virtual double weir_submergence_factor(double hmax, double hmin, int32_t mode);
  // Residual Q - Qweir and its derivatives with respect to the heads (divided by the scales
  // under law 1) at entries positions(1) (hmax's end) and positions(2) (hmin's end).
  virtual void compute_weir_discharge(double& residual, Array1<double>& entries,
                                      const double (&heads)[2], const int32_t (&positions)[2],
                                      const Array1<double>& scales, double s, int32_t k);
  // Second derivatives of that residual: d2/dhmax2 at j1, d2/dhmin2 at j2, the mixed one at j3.
  virtual void compute_weir_second_derivatives(Array1<double>& entries, const double (&heads)[2],
                                               const int32_t (&positions)[3],
                                               const Array1<double>& scales, double s);
  // The same second derivatives under the name the program's link rows use.
  void compute_weir_discharge_derivative(Array1<double>& entries, const double (&heads)[2],
                                         const int32_t (&positions)[3],
                                         const Array1<double>& scales, double s) {
    compute_weir_second_derivatives(entries, heads, positions, scales, s);
  }

 private:
  // f(hmin / hmax) and its changes per unit of ln hmax (f1 = -r f'), of ln hmin (f2 = r f')
  // and the second change in hmin (f3 = f4 = r^2 f'').
  struct SUBMERGENCE_CHANGES {
    double f0 = 1.0, f1 = 0.0, f2 = 0.0, f3 = 0.0, f4 = 0.0;
  };
  SUBMERGENCE_CHANGES submergence_changes(double hmax, double hmin) const;
  double weir_factor() const;
};

// The singular loss of step k from the link's fitting at its relative opening of that step,
// unless the low bit of the link's singular-loss lock holds it fixed.
void update_local_loss(PIPE& link, int32_t k);

}  // namespace nolt
