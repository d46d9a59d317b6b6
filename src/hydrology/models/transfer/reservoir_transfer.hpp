#pragma once
// RESERVOIR_TRANSFER_MODEL: routes one inflow (mm/h) through a linear reservoir whose storage
// is the recession constant k (hours) times the outflow, by an explicit Runge-Kutta, a mixed
// (trapezoidal) or an implicit (backward Euler) step, and keeps the outflow of every step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

class RESERVOIR_TRANSFER_MODEL;

// What a reservoir whose stages a sub-basin drives keeps of them over a step: the inflow and
// the outflow of the stages so far, weighted, and whether each stage let out what the explicit
// stage does (no limit acted, the linear law).
struct SUBBASIN_RESERVOIR_STEP {
  double inflow = 0.0;
  double outflow = 0.0;
  bool plain = true;
};

// The outflow law of the reservoir: the rate of change of the outflow (mm/h per hour) at the
// current stage. The linear law is (I - Q) / k.
using RESERVOIR_OUTFLOW_LAW = double (*)(const RESERVOIR_TRANSFER_MODEL& module);
double compute_linear_reservoir_outflow(const RESERVOIR_TRANSFER_MODEL& module);
// The NAM reservoir's law: the linear one below an outflow of 0.4, times (5/3) (Q / 0.4)^(2/5)
// from 0.4 on.
double compute_nam_reservoir_outflow(const RESERVOIR_TRANSFER_MODEL& module);

class RESERVOIR_TRANSFER_MODEL final : public MESH_GEN_HYDROLOGY {
 public:
  using SCHEME = void (RESERVOIR_TRANSFER_MODEL::*)();

  RESERVOIR_TRANSFER_MODEL();
  // finalize_reservoir_transfer_model.
  ~RESERVOIR_TRANSFER_MODEL() override;

  // ---- Shared operations overridden ----
  void initialise_model() override { initialise_reservoir_transfer(); }
  void impose_model_parameters() override { impose_model_parameters_reservoir_transfer(); }
  void compute_one_time_step() override { compute_time_step_reservoir_transfer(); }
  void prepare_simulation_start() override { set_initial_conditions_reservoir_transfer(); }
  using MESH_GEN::get_values_for_exchange;
  void get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    get_exchange_values_reservoir_transfer(row, nrow, kind);
  }
  using MESH_GEN::put_values_from_exchange;
  void put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind, int32_t) override {
    put_exchange_values_reservoir_transfer(row, nrow, kind);
  }
  void list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                       int32_t& parameter_count) override {
    list_parameters_reservoir_transfer(identifiers, set_count, parameter_count);
  }
  void get_parameter_values(double* values, int32_t rows, int32_t n, int32_t) override {
    get_parameter_values_reservoir_transfer(values, rows, n);
  }
  void set_parameter_values(const double* values, int32_t rows, int32_t n, int32_t) override {
    set_parameter_values_reservoir_transfer(values, rows, n);
  }
  double* get_value_pointer_by_kind(int32_t kind, std::optional<int32_t>, std::optional<int32_t>,
                                    double, double, double) override {
    return get_outflow_pointer_reservoir_transfer(kind);
  }
  // Under a sub-basin's stages, the water the reservoir let out over the step; otherwise Q.
  double* get_step_outflow_pointer(int32_t) override {
    return stages_driven_by_subbasin() ? &step_outflow : &outflow_new;
  }
  void close_results() override { close_results_reservoir_transfer(); }
  void connect(MESH_GEN& partner, int32_t kind) override {
    connect_reservoir_transfer(partner, kind);
  }
  void clear_results(std::optional<int32_t> first_step = std::nullopt) override {
    clear_results_reservoir_transfer(first_step);
  }
  // The codes of the activated internal variables and their series, in the list's order.
  void list_activated_variables(Array1<int32_t>& list) override {
    list_activated_variables_reservoir_transfer(list);
  }
  void copy_activated_variables(Array2<double>& matrix) override {
    copy_activated_variables_reservoir_transfer(matrix);
  }
  void set_default_parameters() override { set_default_parameters_reservoir_transfer(); }
  void write_default_parameters() override { write_default_parameters_reservoir_transfer(); }
  void read_parameters() override { read_parameters_reservoir_transfer(); }
  // Scheme by calculation_method (1 explicit, 2 implicit, 3 mixed; an explicit stage count
  // outside 1 to 4 or another code stops), the last weight 1 minus the others, the zeroed
  // results.
  void install_procedures() override;

  // ---- The module's operations ----
  // Imposes the parameters, then reads the parameter file.
  void initialise_reservoir_transfer();
  void impose_model_parameters_reservoir_transfer();
  // Begin step, the scheme, then Q stored at the current step.
  void compute_time_step_reservoir_transfer();
  // Q0 = Y = 0, the inflows 0, and Q = max(Height / k, Outflow) of group "Initial conditions".
  void set_initial_conditions_reservoir_transfer();
  void get_exchange_values_reservoir_transfer(double* row, int32_t nrow, int32_t kind);
  void put_exchange_values_reservoir_transfer(const double* row, int32_t nrow, int32_t kind);
  // The calibration column of the recession constant, its identifier by module code (2, 3, 4:
  // 31, 30, 29; 9, 10, 11, 12, 16, 18: 57, 37, 36, 120, 89, 95); code 7 adds the specific flow
  // rate (117, 118). Code 1 and unknown codes list nothing, with a console line.
  void list_parameters_reservoir_transfer(Array1<int32_t>& identifiers, int32_t& set_count,
                                          int32_t& parameter_count);
  // Column 1 k; code 7 column 2 the specific flow rate surface / (k 3600).
  void get_parameter_values_reservoir_transfer(double* values, int32_t rows, int32_t n);
  // k from column 1 (code 7: from column 2 when column 1 is unchanged), then the initial
  // conditions again.
  void set_parameter_values_reservoir_transfer(const double* values, int32_t rows, int32_t n);
  // The address of Q whatever the kind.
  double* get_outflow_pointer_reservoir_transfer(int32_t kind);
  void close_results_reservoir_transfer();
  // Any kind but 17 binds the inflow; 17 binds the surface and, when k is 0, derives k from
  // "Specific flow rate".
  void connect_reservoir_transfer(MESH_GEN& partner, int32_t kind);
  void clear_results_reservoir_transfer(std::optional<int32_t> first_step = std::nullopt);
  void list_activated_variables_reservoir_transfer(Array1<int32_t>& list);
  void copy_activated_variables_reservoir_transfer(Array2<double>& matrix);
  // k of 1 hour, the explicit scheme of two stages weighted 0.5 and 0.5 (in the hydrology
  // libraries only when no weights are prepared), the linear law; then the default file.
  void set_default_parameters_reservoir_transfer();
  // "Time Parameters", "Calculation method" and "Initial conditions" of the default file.
  void write_default_parameters_reservoir_transfer();
  // k from "Lagtime" (s) or "Specific flow rate", the scheme, the initial outflow
  // max(Height / k, Outflow) (Outflow when k is 0), the time step in hours and the zeroed
  // results.
  void read_parameters_reservoir_transfer();
  void derivative_reservoir_transfer();
  void stage_value_reservoir_transfer();
  void accumulate_stage_reservoir_transfer();
  void stage_inflow_reservoir_transfer();
  void begin_step_reservoir_transfer();
  void destroy_reservoir_transfer_model();
  void explicit_step_reservoir_transfer();
  void mixed_step_reservoir_transfer();
  void implicit_step_reservoir_transfer();
  // The same with the library variant read once by the caller: the per-stage path asks for
  // it once per call rather than once per part.
  void explicit_step_of_variant(bool variant);
  void stage_inflow_of_variant(bool variant);
  // The stage value; a negative one says so with the warning and is kept: it is a predictor of
  // the scheme, not a store. Cut to 0, it raised the step's outflow and the store k Q by water
  // that no inflow brought (under showers with dt = k, 44 % of the rain). On steps up to k the
  // weighted stages give a step's outflow at or above 0; the scheme cuts only that.
  void compute_stage_value();

  // Column of the exchanged row holding this reservoir's recession constant; 0 for none.
  int32_t exchange_column_of_code() const;

  // ---- Fields ----
  double recession_constant = 1.0;  // k, hours
  double* surface_link = nullptr;   // the sub-basin surface (m²), kind 17 of the partner
  SCHEME scheme_step = nullptr;
  RESERVOIR_OUTFLOW_LAW outflow_law = compute_linear_reservoir_outflow;
  double* inflow_link = nullptr;
  Array1<double> outflow_series;   // outflow of every step
  double inflow_end = 0.0;         // inflow at the end of the step
  double inflow_start = 0.0;       // inflow at the start of the step
  double inflow_stage = 0.0;       // inflow of the current stage
  double outflow_new = 0.0;        // outflow: the module's output
  double outflow_start = 0.0;      // outflow at the start of the step
  double outflow_stage = 0.0;      // value of the current stage
  double derivative_stage = 0.0;   // right-hand side of the current stage
  SUBBASIN_RESERVOIR_STEP stages;  // under a sub-basin's stages
  double step_outflow = 0.0;       // the water let out over the step, as a rate

  // The hydrology libraries' form in which the sub-basin calls one stage at a time.
  bool stages_driven_by_subbasin() const { return hydrology_libraries() && rk_stage_count < 1; }
  // Stage rk_stage of the sub-basin's stages: the stage value, its outflow limited so that the
  // stage store ends at 0 rather than below, and at the last stage the step's outflow.
  void subbasin_stage_reservoir_transfer();
};

[[gnu::always_inline]] inline void
RESERVOIR_TRANSFER_MODEL::compute_time_step_reservoir_transfer() {
  // The hydrology libraries call it once per stage: only the first stage shifts the inflows.
  const bool variant = hydrology_libraries();
  if (!variant || rk_stage == 1) begin_step_reservoir_transfer();
  if (scheme_step == &RESERVOIR_TRANSFER_MODEL::explicit_step_reservoir_transfer) {
    explicit_step_of_variant(variant);
  } else if (scheme_step != nullptr) {
    (this->*scheme_step)();
  }
  store_at_step(outflow_series, current_step, outflow_new);
}

// The two outflow laws on values, which the module and the sub-basin's stage runners share.
inline double linear_reservoir_rate(double is, double y, double k) { return (is - y) / k; }
inline double nam_reservoir_rate(double is, double y, double k) {
  // Linear below the threshold of 0.4; above it the recession quickens as (Q / 0.4)^(2/5),
  // 5/3 times the linear rate at the threshold itself. The product is taken in the law's own
  // order, the division by K last, so that it rounds as the law does.
  constexpr double threshold = 0.4;
  if (y < threshold) return linear_reservoir_rate(is, y, k);
  return 5.0 / 3.0 * std::pow(y / threshold, 0.4) * (is - y) / k;
}

// The outflow at the end of a step dt of a linear store of constant k that starts at q0 under
// an inflow going from i0 to i1 at an even rate: the exact solution of k dQ/dt = I - Q. With
// inflows and start at or above 0 it stays at or above 0, and under a constant inflow it lies
// between q0 and the inflow.
inline double exact_linear_store_outflow(double q0, double i0, double i1, double k, double dt) {
  const double decay = std::exp(-dt / k);
  return i1 + (q0 - i0) * decay - (i1 - i0) * k / dt * (1.0 - decay);
}

// The water a reservoir of constant k holds at outflow y (mm), as its stages on steps dt count
// it: k y under the linear law, dt y / (1 - exp(-dt / k)) on a step longer than k, whose
// exact solution moves the outflow by that part of I - Q0 while the step lets out Q0; under
// the NAM law, whose recession quickens from 0.4 on as (y / 0.4)^(2/5), 0.4 k (y / 0.4)^(3/5)
// there.
inline double reservoir_storage(double y, double k, double dt, bool nam_law) {
  if (nam_law) return y > 0.4 ? 0.4 * k * std::pow(y / 0.4, 0.6) : k * y;
  if (dt > k) return dt / -std::expm1(-dt / k) * y;
  return k * y;
}

// What a step's outflow counts of the first stage of the next step, which starts from the rate
// y: that stage's share w1 y of it where the store holds that much more at each higher rate, and
// beyond, only what the store holds more. Under the linear law that is always w1 y. Under the
// NAM law, whose recession quickens as (y / 0.4)^(2/5), a store at a high rate holds far less
// than a step's share of it: counted whole, the NAM overland reservoir of its own file under one
// stage gave steps of -577 mm/h (15-minute steps) and -198 mm/h (hourly) after storms of 300 mm,
// having counted ahead water it did not hold. So counted, a falling step lets out at least its
// inflow: what the outlet counted ahead and no longer does is water the store let out.
inline double counted_ahead(double y, double w1, double k, double dt, bool nam_law) {
  if (!nam_law) return w1 * y;
  // The count grows as w1 while the storage, k below 0.4 and 0.6 k (y / 0.4)^(-2/5) above it,
  // grows by more than w1 dt; then as the storage.
  constexpr double threshold = 0.4;
  const double below = std::min(y, threshold);
  double counted = std::min(w1, k / dt) * below;
  if (!(y > threshold)) return counted;
  const double ratio = 0.6 * k / (dt * w1);
  const double turn = ratio > 1.0 ? threshold * std::pow(ratio, 2.5) : threshold;
  const double level = std::min(y, turn);
  counted += w1 * (level - threshold);
  if (y > turn) {
    counted += (reservoir_storage(y, k, dt, true) - reservoir_storage(turn, k, dt, true)) / dt;
  }
  return counted;
}

// The console warning of a stage whose outflow came out negative, at every such stage.
[[gnu::cold]] void warn_negative_reservoir_stage();

// Stage s of the m weights w of a sub-basin's stages on a reservoir that started the step at
// q0, once its stage value y is computed from the start value `from` with the inflow is: a
// stage that would let out more than the reservoir held at the step's start and receives
// ends empty, since it lets out only that water, and says so with the warning of a negative
// stage; q takes the weighted stage value, and at the
// last stage `step_outflow` the water let out over the step. That is what the stages let out
// when each let out its start value (a step longer than k: the step's start Q0), otherwise
// what came in less what the store gained; the first stage's share is taken one step later,
// as the rate the next step starts from (q), so that with one stage the step's outflow is q
// itself and over a run every stage count lets out what came in less what stayed.
[[gnu::always_inline]] inline void account_subbasin_reservoir_stage(
    int32_t s, const Array1<double>& w, double k, double dt, bool linear_law, bool nam_law,
    double q0, double is, double from, double& y, double& q, SUBBASIN_RESERVOIR_STEP& step,
    double& step_outflow) {
  const double let_out = linear_law && dt > k ? q0 : from;
  const bool plain = linear_law && !(y < 0.0);
  if (y < 0.0) {
    warn_negative_reservoir_stage();
    y = 0.0;
  }
  const int32_t m = static_cast<int32_t>(w.size());
  if (s > m) return;
  if (s == 1) step = SUBBASIN_RESERVOIR_STEP{};
  const double weight = w(s);
  q += weight * y;
  step.inflow += weight * is;
  step.outflow += weight * let_out;
  step.plain = step.plain && plain;
  if (s < m) return;
  const double over_step =
      step.plain ? step.outflow
                 : step.inflow - (reservoir_storage(q, k, dt, nam_law) -
                                  reservoir_storage(q0, k, dt, nam_law)) / dt;
  step_outflow = counted_ahead(q, w(1), k, dt, nam_law) +
                 (over_step - counted_ahead(q0, w(1), k, dt, nam_law));
}

// The constant of a stage with the inflow is, the stage value y before it and the rate d there:
// (is - y) / d, the constant k itself for the linear law or where that ratio is none.
inline double stage_recession_constant(double is, double y, double d, double k, bool linear_law) {
  if (linear_law || d == 0.0) return k;
  const double c = (is - y) / d;
  return c > 0.0 && std::isfinite(c) ? c : k;
}

// The value of a stage that starts the step at q0, with the stage inflow is, the stage value y
// before it and the rate d there. A step no longer than the stage's constant takes the explicit
// stage q0 + dt d. On a longer step that stage carries the outflow past the inflow: on a rising
// limb it lets out more than came in, on a falling one it turns negative, and cut to 0 it still
// let out over the step more than the store held and received. There the stage takes the exact
// solution of the store over the step under the stage inflow, at the stage's own constant. On a
// step no longer than k only the NAM law's quicker recession, from its threshold of 0.4 on,
// gives the stage a constant shorter than the step.
// (That case out of line, so that the explicit stage stays small where the stage loops inline
// it.)
[[gnu::noinline]] inline double long_step_reservoir_stage_value(double q0, double is, double y,
                                                                double d, double k, double dt,
                                                                bool linear_law) {
  const double c = stage_recession_constant(is, y, d, k, linear_law);
  if (!(dt > k) && !(dt > c)) return q0 + dt * d;
  return exact_linear_store_outflow(q0, is, is, c, dt);
}
inline double reservoir_stage_value(double q0, double is, double y, double d, double k, double dt,
                                    bool linear_law) {
  if (!(dt > k) && (linear_law || !(y >= 0.4))) [[likely]]
    return q0 + dt * d;
  return long_step_reservoir_stage_value(q0, is, y, d, k, dt, linear_law);
}

inline double compute_linear_reservoir_outflow(const RESERVOIR_TRANSFER_MODEL& module) {
  return linear_reservoir_rate(module.inflow_stage, module.outflow_stage,
                               module.recession_constant);
}

inline double compute_nam_reservoir_outflow(const RESERVOIR_TRANSFER_MODEL& module) {
  return nam_reservoir_rate(module.inflow_stage, module.outflow_stage, module.recession_constant);
}

inline void RESERVOIR_TRANSFER_MODEL::derivative_reservoir_transfer() {
  // The two laws of the library are called in place.
  if (outflow_law == compute_linear_reservoir_outflow) {
    derivative_stage = compute_linear_reservoir_outflow(*this);
  } else if (outflow_law == compute_nam_reservoir_outflow) {
    derivative_stage = compute_nam_reservoir_outflow(*this);
  } else if (outflow_law != nullptr) {
    derivative_stage = outflow_law(*this);
  } else {
    derivative_stage = 0.0;  // released: no law, nothing flows
  }
}

inline void RESERVOIR_TRANSFER_MODEL::compute_stage_value() {
  // A stage left negative (a negative inflow, or a stage under a falling inflow) is kept with the
  // warning: raising it, to Q0 K / dt say, would put water into the store that no inflow
  // brought (on the steps no longer than K that reach here, Q0 K / dt is Q0 or more).
  outflow_stage = reservoir_stage_value(outflow_start, inflow_stage, outflow_stage,
                                        derivative_stage, recession_constant, time_step,
                                        outflow_law == compute_linear_reservoir_outflow);
  if (outflow_stage < 0.0) warn_negative_reservoir_stage();
}

inline void RESERVOIR_TRANSFER_MODEL::accumulate_stage_reservoir_transfer() {
  outflow_new += rk_coefficients(rk_stage) * outflow_stage;
}

inline void RESERVOIR_TRANSFER_MODEL::stage_inflow_of_variant(bool variant) {
  if (variant) {
    if (rk_stage_count < 1) {
      inflow_stage = input_value(inflow_link);
    } else {
      inflow_stage = rk_stage == 1 ? inflow_start : inflow_end;
    }
    return;
  }
  if (rk_stage == 1) {
    inflow_stage = inflow_start;
  } else if (rk_stage == rk_stage_count) {
    inflow_stage = inflow_end;
  } else {
    inflow_stage = (inflow_start + inflow_end) / 2.0;
  }
}

inline void RESERVOIR_TRANSFER_MODEL::begin_step_reservoir_transfer() {
  outflow_start = outflow_new;
  outflow_stage = outflow_new;
  outflow_new = 0.0;
  inflow_start = inflow_end;
  inflow_end = input_value(inflow_link);
  inflow_stage = inflow_start;
}

[[gnu::always_inline]] inline void RESERVOIR_TRANSFER_MODEL::explicit_step_of_variant(
    bool variant) {
  if (recession_constant == 0.0) {
    outflow_new = inflow_end;  // a reservoir without storage passes its inflow through
    step_outflow = outflow_new;
    return;
  }
  if (variant && rk_stage_count < 1) {
    subbasin_stage_reservoir_transfer();
    return;
  }
  const int32_t n = rk_stage_count;
  for (int32_t s = 1; s <= n; ++s) {
    rk_stage = s;
    stage_inflow_of_variant(variant);
    derivative_reservoir_transfer();
    compute_stage_value();
    if (rk_coefficients.size() >= s) accumulate_stage_reservoir_transfer();
  }
  // Weights read from a file may still leave the step's outflow below 0.
  if (outflow_new < 0.0) {
    warn_negative_reservoir_stage();
    outflow_new = 0.0;
  }
  rk_stage = variant ? 1 : n + 1;
}

// The final procedure of the reservoir transfer module, which its destructor runs: its release.
inline void finalize_reservoir_transfer_model(RESERVOIR_TRANSFER_MODEL& model) {
  model.destroy_reservoir_transfer_model();
}

}  // namespace nolt
