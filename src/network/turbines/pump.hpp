#pragma once
// A pump of a pressurised network: a link between two chambers whose head gain follows a
// characteristic curve, scaled by an opening (or speed) factor and by its best-efficiency
// discharge Qbep. PUMP_REGULATED adds the reference of its regulated operation and overrides
// nothing. By-step arrays have one element per step of the run; the pump owns its arrays and
// curve points and refers to, without owning, its network and its end chambers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "core/vertex/vertex.hpp"
#include "network/chambers/chamber.hpp"

namespace nolt {

class PUMP_LINEAR {
 public:
  // Connection.
  NETWORK_SETTINGS* network = nullptr;
  int32_t pump_number = 0;  // position in the network's pump array
  // Two further copies of the position, set by the allocation.
  int32_t pump_number_b = 0;
  int32_t pump_number_c = 0;
  std::string name;
  std::string curve_file_name = "X";
  VERTEX start_point;
  VERTEX end_point;
  FLUID_PROPERTIES fluid;
  bool link_at_current_step = false;
  bool connected = false;
  bool in_operation = true;
  // Closed as a check valve: the lift exceeds the head the pump gives at zero discharge (set by
  // the time loop in the first iterations of a step and checked on its converged state).
  bool check_closed = false;
  // The same state at every step of the network program (1 closed): the set-up starts each
  // step from check_closed, and the program's solves settle it at their results.
  Array1<int32_t> program_check_closed;
  CHAMBER* first_chamber = nullptr;
  CHAMBER* second_chamber = nullptr;
  bool first_chamber_attached = false;
  bool second_chamber_attached = false;
  double* first_chamber_head = nullptr;
  double* second_chamber_head = nullptr;
  int32_t subnetwork_number = 0;
  int32_t subnetwork_position = 0;
  bool in_subnetwork = false;
  int32_t partition_mark = 0;  // -1 once the flood of a sub-network build reached it
  // Characteristic: curve points in m3/h and m; 3 cubic, 2 power law, negative two-factor
  // smoothed curve, any other value a polynomial in the relative discharge.
  TABULAR_VALUES curve_points;
  int32_t curve_type = 4;
  std::array<double, 4> cubic_coefficients{};
  Array1<double> head_coefficients;
  int32_t head_coefficient_count = 0;
  Array1<double> size_coefficients;
  int32_t size_coefficient_count = 0;
  Array1<double> aux_coefficients;
  int32_t aux_coefficient_count = 0;
  Array1<double> aux_size_coefficients;
  int32_t aux_size_coefficient_count = 0;
  // Logistic steepness of the sign smoothing, as two pairs: (head, aux) for the head polynomial
  // and the second characteristic, (size, aux size) for the size polynomial and its own.
  double head_steepness = 0.0;
  double aux_steepness = 0.0;
  double size_steepness = 0.0;
  double aux_size_steepness = 0.0;
  bool smoothing_off = false;
  bool sign_follows_flow = false;
  bool zero_when_opposed = false;
  bool negate_when_reversed = false;
  double relative_discharge_floor = 0.0;  // 0: inactive
  // The pump's term of the network program's objective at its last evaluation, at every step.
  Array1<double> step_objective;
  // With characteristic_on, the head row of a two-factor curve also evaluates the second
  // characteristic (the aux polynomials) and keeps its value of each step it is evaluated at.
  bool characteristic_on = false;
  Array1<double> characteristic_series;
  // State by step.
  Array1<double> discharge;       // m3/s
  Array1<double> opening_factor;  // one element when single_opening_factor
  // Optimisation settings.
  int32_t discharge_unknown = 0;
  int32_t constraint_number = 0;
  int32_t opening_unknown = -1;  // positive: an unknown of the program
  bool single_opening_factor = false;
  double bep_discharge = 0.0;
  int32_t bep_unknown = -1;
  std::array<double, 2> bep_ratio_bounds{1e-40, 1e40};
  int32_t operating_range_constraint = -1;
  std::array<double, 2> range_upper_bounds{2.0, 2.0};
  std::array<double, 2> range_lower_bounds{0.0, 0.0};
  int32_t bep_range_constraint = 0;
  int32_t program_step_count = 1;
  // Operation settings.
  std::array<double, 3> network_constants{};
  double lower_switch_head = 0.0;
  double upper_switch_head = 100.0;
  int32_t operation_setting = 1;
  double start_ramp_time = 10.0;  // s
  double stop_ramp_time = 10.0;   // s
  bool running = true;
  double ramp_clock = 0.0;  // s into the current start or stop ramp
  bool stopping = false;
  bool start_held = false;
  int32_t start_limit = 1000;
  Array1<double> initial_condition;
  // The first discharge of each used step (m3/s), from the first-values file of the pumps or
  // copied from the pipe the pump was inserted into; unallocated until one of them gives it.
  Array1<double> pump_first_values;
  // The pump's pattern file (attribute "Pattern_Pump_Curve") and the table read from it:
  // with pattern_on, column 2 at the network's current time scales the pump's law.
  std::string pattern_file_name = "X";
  TABULAR_VALUES pattern_table;
  bool pattern_on = false;
  int32_t derivative_capacity = 8;
  // The time step (s) the pump last took from its network, which a stopped pump gives back.
  double own_time_step = 0.0;
  double previous_ramp_clock = 0.0;  // s, the ramp clock at the last accepted step
  // The graph operations and exports of the network preparation: the pump's number in the
  // numbering an operation sets, its search mark and the position of the vector naming it.
  int32_t link_number = 0;
  int32_t search_mark = -1;
  int32_t vector_index = 0;
  // Pump attributes the exports write beside the others ("Pump_Open_Coef", "Pump_BEP_Coef",
  // "Pump_Intrcm", "Pump_QbepL", "Pump_QbepU", "Pump_OF_Fix"), at the values a pump has until
  // it is given others.
  int32_t open_coef = 0;
  int32_t bep_coef = 0;
  int32_t intrcm = 2;
  double q_bep_lower = -1e40;
  double q_bep_upper = 1e40;
  bool opening_factor_free = false;
  // The two-factor curve's derivative tables of the pump's row, sized at its first evaluation
  // and used again by every later one.
  Array2<double> curve_gradient_work;
  Array2<double> curve_second_work;

  virtual ~PUMP_LINEAR() = default;
  PUMP_LINEAR() = default;
  PUMP_LINEAR(const PUMP_LINEAR&) = default;
  PUMP_LINEAR& operator=(const PUMP_LINEAR&) = default;

  // Operations in table order (the laws, the curve set-up and the program contributions come
  // with their own parts of the network).

  // Brings the per-step discharge and the start/stop state back to rest: no discharge, no
  // initial values, not running, stopping or held, connected, the start counter at 1000.
  virtual void reset_pump_arrays();
  // Pump initialiser: by-step discharges (the network's used steps, one without a network)
  // all equal to the initial discharge, the opening factor 1 at every step (one element when
  // single_factor), switched on with no ramp in progress, ramps of 10 s unless given, the
  // polynomial curve (type 4) with the head coefficients when given; a curve table instead
  // sets the curve from its points (and names the curve file), the coefficients unused. The name is the pump
  // number unless one is given.
  virtual void initialise_pump(double initial_discharge, const std::array<double, 3>& constants,
                               double lower_head, double upper_head,
                               std::optional<int32_t> setting = std::nullopt,
                               std::optional<double> start_ramp = std::nullopt,
                               std::optional<double> stop_ramp = std::nullopt,
                               std::optional<bool> is_running = std::nullopt,
                               const TABULAR_VALUES* curve_table = nullptr,
                               const Array1<double>* coefficients = nullptr,
                               std::optional<bool> single_factor = std::nullopt,
                               std::optional<std::string> pump_name = std::nullopt,
                               const VERTEX* start = nullptr, const VERTEX* end = nullptr);
  // Releases the owned arrays and tables; the network and chamber references are dropped.
  void free_pump_components();

  // Characteristic set-up. The curve points (m3/h, m) copied from `table`, then fitted.
  virtual void set_pump_curve(const TABULAR_VALUES& table);
  // Exactly three curve points: the power law H = c3 - c2 q^c1 fitted by least squares from
  // the start (2, (H1 - H3) / q3^2, H1), curve type 2; three points without three distinct
  // non-zero discharges warn and leave the curve unfitted (type 1). Any other count: the
  // polynomial in the relative discharge (type 1), the head coefficients unchanged.
  virtual void fit_pump_characteristic();
  // Replaces each given coefficient array (with its count), steepness pair and the bounds of
  // the best-efficiency ratio; absent arguments leave their fields as they are.
  void set_pump_characteristic(const std::vector<double>* head = nullptr,
                               const std::vector<double>* size = nullptr,
                               const std::vector<double>* aux = nullptr,
                               const std::vector<double>* aux_size = nullptr,
                               const std::array<double, 2>* head_pair = nullptr,
                               const std::array<double, 2>* size_pair = nullptr,
                               const std::array<double, 2>* bounds = nullptr);
  // The same replacement under the name the turbine studies use.
  void set_pump_turbine_coefficients(const std::vector<double>* head = nullptr,
                                     const std::vector<double>* size = nullptr,
                                     const std::vector<double>* aux = nullptr,
                                     const std::vector<double>* aux_size = nullptr,
                                     const std::array<double, 2>* head_pair = nullptr,
                                     const std::array<double, 2>* size_pair = nullptr,
                                     const std::array<double, 2>* bounds = nullptr) {
    set_pump_characteristic(head, size, aux, aux_size, head_pair, size_pair, bounds);
  }

  // ---- Pump laws (pump_laws.cpp) ----
  // Residual-producing operations return the value with its sign reversed and the gradient of
  // the residual itself; Hessian operations the second derivatives of the residual itself.
  // Entry i of a Hessian is the second derivative in the unknowns rows(i), cols(i), one entry
  // per pair. Arrays hold derivative_capacity places.

  // Second derivatives of the head equation at step t: (Q, Q) first; for the two-factor curve
  // (n, n), (Q, n), then (Qbep, Qbep), (Q, Qbep), then (n, Qbep) for the unknowns it has. The
  // power law is differentiated in the hourly discharge 3600 Q, the polynomial in |nQ/Qbep|.
  // `head` receives the curve head of the power law and the two-factor curve.
  virtual void compute_pump_head_hessian(Array1<double>& values, Array1<int32_t>& rows,
                                         Array1<int32_t>& cols, int32_t& count, double& head,
                                         int32_t t = 1);
  // The head-equation second derivatives under the name the program's evaluation uses.
  void compute_pump_head(Array1<double>& values, Array1<int32_t>& rows, Array1<int32_t>& cols,
                         int32_t& count, double& head, int32_t t = 1) {
    compute_pump_head_hessian(values, rows, cols, count, head, t);
  }
  // The two-factor curve H = P1(nQ/Qbep) P2(Qbep) of `count` steps ending at `step` (one step
  // in every use): gradient columns 1 d/dQ, 2 d/dn, 3 d/dQbep; second-derivative columns 1 QQ,
  // 2 nn, 3 Qn, 4 QbepQbep, 5 QQbep, 6 nQbep, one row per step. Unallocated matrices are
  // allocated; both are zeroed first. A negative opening factor is stored back as 0.
  virtual void evaluate_smoothed_curve(double& value, int32_t count, int32_t step,
                                       Array2<double>& gradient, Array2<double>& second,
                                       const Array1<double>& head_coeffs,
                                       const Array1<double>& size_coeffs,
                                       const std::array<double, 2>& steepness);
  // The fitted two-factor curve under the name the pump equation uses for it.
  void evaluate_pump_jacobian(double& value, int32_t count, int32_t step, Array2<double>& gradient,
                              Array2<double>& second, const Array1<double>& head_coeffs,
                              const Array1<double>& size_coeffs,
                              const std::array<double, 2>& steepness) {
    evaluate_smoothed_curve(value, count, step, gradient, second, head_coeffs, size_coeffs,
                            steepness);
  }
  // Value (sign reversed) and gradient of the relative discharge x = nQ/Qbep at step t:
  // columns the discharge, Qbep and, when it is an unknown, the opening factor.
  virtual void relative_discharge_gradient(double& value, int32_t& count, Array1<double>& gradient,
                                           Array1<int32_t>& cols, int32_t t = 1);
  // Its second derivatives: (Q, Qbep), (Qbep, Qbep), (Q, n), (n, Qbep) as the unknowns exist.
  virtual int32_t relative_discharge_hessian(int32_t& count, Array1<double>& values,
                                             Array1<int32_t>& rows, Array1<int32_t>& cols,
                                             int32_t t = 1);
  // The relative-discharge constraint's value and gradient, and its second derivatives, under
  // the names the program's evaluation uses.
  void set_pump_increments(double& value, int32_t& count, Array1<double>& gradient,
                           Array1<int32_t>& cols, int32_t t = 1) {
    relative_discharge_gradient(value, count, gradient, cols, t);
  }
  int32_t scale_pump_increments(int32_t& count, Array1<double>& values, Array1<int32_t>& rows,
                                Array1<int32_t>& cols, int32_t t = 1) {
    return relative_discharge_hessian(count, values, rows, cols, t);
  }
  // p(z) = sum c(j+1) z^j s_j(z) with the sign smoothing S(z) = 2 L(k2 z) - 1 on the even
  // powers (odd variant) or the odd ones (even variant), k2 the second of the pair; without
  // smoothing every s_j is 1. Value and first and second derivatives.
  virtual void evaluate_odd_smoothed_polynomial(const Array1<double>& coefficients,
                                                const std::array<double, 2>& steepness, double z,
                                                double& value, double& d1, double& d2,
                                                bool smoothing) const;
  virtual void evaluate_even_smoothed_polynomial(const Array1<double>& coefficients,
                                                 const std::array<double, 2>& steepness, double z,
                                                 double& value, double& d1, double& d2,
                                                 bool smoothing) const;

  // ---- The pump's term of the program's objective (pump_laws.cpp) ----
  // The scaling polynomial w(z) = -d0 + d1 z + d2 z^2 + ... of the coefficients d, its odd
  // powers smoothed by 2 L(k z) - 1 (k the aux size steepness) when `smoothing`: a = w(z),
  // b = w'(z), c = w''(z).
  void compute_pump_power_terms(const Array1<double>& scaling, double z, bool smoothing, double& a,
                                double& b, double& c) const;
  // The objective polynomial Phi(u) = sum c_k u^k of u = x Q / z (x the opening factor, z the
  // guarded Qbep), its odd powers smoothed by 2 L(f u) - 1 unless smoothing_off, summed over
  // the discharge steps first..last and scaled by w(z): `total`. Unless `value_only`, row
  // s - first + 1 of `gradient` holds dPhi/dQ, dPhi/dx and dPhi/dz of step s (columns 1 to 3)
  // and row s - first + 1 of `second` the second derivatives QQ, xx, Qx, zz, Qz, xz (columns
  // 1 to 6), each for the unknowns the pump has, all of the scaled total: the terms of w's
  // derivatives in the total itself enter the first row only, so that the rows summed over
  // the steps are the derivatives of the total. The tables are sized and cleared here.
  // sign_follows_flow turns z with the sign of each step's discharge, zero_when_opposed
  // leaves out a step whose Q z is negative, and a negative relative_discharge_floor raises z
  // so that x Q / z stays above it.
  virtual void evaluate_pump_characteristic(double& total, int32_t first, int32_t last,
                                            Array2<double>& gradient, Array2<double>& second,
                                            const Array1<double>& coefficients,
                                            const Array1<double>& scaling, double f,
                                            bool value_only);

  // Makes this (allocated, not initialised) pump of a sub-network a copy of `source`: its
  // first-step discharge, constants, switch heads, ramps and running state, its curve points
  // (refitted here) and its head coefficients when it has them.
  virtual void copy_pump_to_subnetwork(const PUMP_LINEAR& source);

  // The opening factor of step t (element 1 when single), the guarded Qbep.
  double step_opening_factor(int32_t t) const;
  double guarded_bep_discharge() const;
};

// Curve terms T of coefficient c, exponent n, steepness f and a factor s in a variable y, by
// type: 1 c (s y)^n, 2 c (s / y)^n, each times 2 L(f s y) - 1 (L at 1/y for type 2) when
// smoothed; 3 c (2 L(f s y) - 1); 4 the same with L at 1/y; 5 c s y (2 L - 1); 6 c (s / y)
// (2 L - 1) with L at 1/y. L is the logistic of parameter f s, 0 or 1 with no slope where
// |f s y| (or |f s / y|) passes 709. Types 3 to 6 always carry their smoothing factor.
// sum + dT/dv with y = v and s = a b (types 1 to 4 are the objective's first derivatives):
double evaluate_pump_curve_terms(double sum, double c, double v,
                                 const std::array<double, 2>& factors, double n, double f,
                                 int32_t type, bool smoothed);
// sum + d2T/dv2 with y = v and s = a b:
double evaluate_curve_term_second_derivative(double sum, double c, double v,
                                             const std::array<double, 2>& factors, double n,
                                             double f, int32_t type, bool smoothed);
// sum + d2T/dv dw with y = w and s = a v (the factor, and so the steepness, moves with v);
// types 3 to 6 add nothing unsmoothed.
double evaluate_curve_term_mixed_derivative(double sum, double c, const std::array<double, 2>& vw,
                                            double a, double n, double f, int32_t type,
                                            bool smoothed);

// The same second derivatives under the names the pump's program values give them.
inline double evaluate_pump_curve_value(double acc, double c, double z,
                                        const std::array<double, 2>& s, double e, double p,
                                        int32_t form, bool smoothing) {
  return evaluate_curve_term_second_derivative(acc, c, z, s, e, p, form, smoothing);
}
inline double evaluate_pump_curve_derivative(double acc, double c, const std::array<double, 2>& uv,
                                             double w, double e, double p, int32_t form,
                                             bool smoothing) {
  return evaluate_curve_term_mixed_derivative(acc, c, uv, w, e, p, form, smoothing);
}

// acc + c dT/dz for the smoothed power term T of `form` (1: S(z) (s1 s2 z)^e, 2: S(1/z)
// (s1 s2 / z)^e, 3: S(z), 4: S(1/z)) with S(w) = 2 L(p s1 s2 w) - 1; without smoothing S is 1.
double add_smoothed_term_derivative(double acc, double c, double z, const std::array<double, 2>& s,
                                    double e, double p, int32_t form, bool smoothing);

class PUMP_REGULATED : public PUMP_LINEAR {
 public:
  int32_t air_pressure_reference = 0;
  // The machine of a turbine with internal bypass: discharges (m3/s) that trigger the bypass
  // control, the clamp of every step discharge, and the control state that persists from step
  // to step.
  double minimum_discharge = 0.0;
  double maximum_discharge = 1e40;
  double discharge_floor = -1e40;
  double discharge_ceiling = 1e40;
  bool control_engaged = false;
  bool open_request = false;   // an opening of the second valve is requested
  bool close_request = false;  // a closing of it
  double manoeuvre_timer = 0.0;            // s, the second valve's manoeuvre
  double manoeuvre_timer_reference = 0.0;  // s, the timer when the step was stored
  // Timer values (s) at which an opening, a closing of the second valve counts as complete:
  // the valves' default manoeuvre durations.
  double opening_time_limit = 10.0;
  double closing_time_limit = 10.0;
};

// Holders of single pumps held elsewhere (the network owns its pumps by value).
using LIST_PUMP = PUMP_LINEAR*;
using LIST_PUMP_REGULATED = PUMP_REGULATED*;

}  // namespace nolt
