#pragma once
// The time-step machinery shared by the storage modules of the HBV, SAC-SMA and NAM sub-basins.
//
// Every store X is kept as three values and a derivative: X, the state between steps and the
// accumulator of the weighted stage values during a step; X0, the store at the start of the
// step; Xs, the store at the current stage; and dX/dt (mm/h). A sub-basin drives the stages:
// for each stage s it calls a module once with the stage counter s (stage pass: derivative,
// stage value, accumulation) and once with -s (flux pass: the flux laws at the stage values),
// so that a derivative always uses the fluxes of the latest flux pass. With the weights
// w(1..m) and sum w = 1 a step gives X0 + dt (w(1) f1 + ... + w(m) fm).
//
// Inputs copied from the sub-basin (rain, evapotranspiration) are held as new, old and stage
// values: the first stage sees the previous step's value, the last one the current step's and
// the stages between their mean. Inputs taken from another module are references read at
// every use.
//
// Flux laws and savers are chosen once, by function reference, when the parameter file is
// read: the per-step path tests no option and allocates nothing.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "core/containers/array.hpp"
#include "hydrology/models/base/mesh_gen_hydrology.hpp"

namespace nolt {

// One store: state and accumulator, start of step, stage value, stage derivative.
struct STORE {
  double x = 0.0;
  double x0 = 0.0;
  double xs = 0.0;
  double dxdt = 0.0;
};

// An input copied from the sub-basin at each step: the value of the current step, of the
// previous one and of the current stage, and the reference it is fetched through.
struct STAGE_INPUT {
  double new_value = 0.0;
  double old_value = 0.0;
  double stage = 0.0;
  const double* link = nullptr;
};

// One saved result series and the suffix of its files.
using SAVED_SERIES = std::pair<std::string_view, const Array1<double>*>;

// A flux law called through its module's procedure: in place when it is the usual one, so that
// the compiler can inline it; through the pointer otherwise.
template <auto USUAL, class LAW, class... ARGS>
inline double call_law(LAW law, const ARGS&... args) {
  return law == USUAL ? USUAL(args...) : law(args...);
}

// A module procedure (a stage iteration, a saver) run in place when it is the usual one.
template <auto USUAL, class MODULE, class PROCEDURE>
inline void call_procedure(MODULE& module, PROCEDURE procedure) {
  if (procedure == USUAL) {
    (module.*USUAL)();
  } else {
    (module.*procedure)();
  }
}

// An outflow that leaves the sub-basin's stages for a module that takes it once per step (the
// outlet's sum or assessment, a unit hydrograph), and the water it carried over the step.
struct CARRIED_OUTFLOW {
  int32_t code = 0;
  const double* rate = nullptr;
  double step = 0.0;
  // Counted as let out at a flux pass of the module's own stages and not let out by them
  // (mm/h over one step): the next steps' values give it back.
  double owed = 0.0;
};

// The share of a capacity above 1 that a full store's stages leave by round-off, and more.
inline constexpr double full_share_round_off = 1e-12;

class STORAGE_MODULE : public MESH_GEN_HYDROLOGY {
 public:
  // One time step: the flux pass when the stage counter is negative; otherwise, at the first
  // stage, the shift of the inputs, then the stages and the state saver.
  void compute_one_time_step() override { dispatch_time_step(); }
  void dispatch_time_step();
  // The same on a module of its own final class, whose parts are then called directly.
  template <class MODULE>
  static void dispatch_time_step_of(MODULE& module) {
    if (module.rk_stage < 0) {
      module.compute_fluxes();
      return;
    }
    if (module.rk_stage == 1) module.shift_inputs();
    module.run_stages_and_save_state();
  }

  // The module's own parts of a step.
  virtual void shift_inputs() = 0;
  virtual void run_stages_and_save_state() = 0;
  virtual void compute_fluxes() = 0;
  virtual void derivative() = 0;
  virtual void stage_value() = 0;
  virtual void accumulate_stage() = 0;

  // The stage routine: with a stage count n >= 1 the module runs stages 1..n itself and
  // leaves the counter at 1; below 1 it runs the one stage the caller set.
  void run_runge_kutta_stages();
  // The same on a module of its own final class, whose parts are then called directly.
  template <class MODULE>
  static void run_runge_kutta_stages_of(MODULE& module) {
    if (module.rk_stage_count >= 1) {
      for (int32_t k = 1; k <= module.rk_stage_count; ++k) {
        module.rk_stage = k;
        module.derivative();
        module.stage_value();
        module.accumulate_stage();
      }
      module.rk_stage = 1;
      return;
    }
    module.derivative();
    module.stage_value();
    module.accumulate_stage();
  }

  // The water of each carried outflow over the step, at the flux pass of stage s. A rate
  // that flux pass s makes is what stage s + 1 lets out, with that stage's weight; the last
  // one, what the first stage of the next step lets out, with the first weight. So the step's
  // value adds up to the water the stages let out, once the first stage's share is taken one
  // step later: over a run, every stage count lets out through it what its stores lost, as
  // one stage does, whose value is the flux pass's own rate.
  // A module that runs its own stages (stage count n >= 1, under a sub-basin of one stage)
  // makes one flux pass a step, whose rates all its stages let out: the step's value is the
  // rate itself. Weighted as a stage of n, it let out half of it with two stages. What a
  // step of its own stages could not let out of what its flux pass counted is given back
  // from the next values, none below 0.
  void carry_step_outflows() {
    if (rk_stage_count >= 1) {
      for (int32_t k = 0; k < carried_count; ++k) {
        CARRIED_OUTFLOW& c = carried[k];
        c.step = *c.rate;
        if (c.owed > 0.0) {
          const double given_back = std::min(c.owed, std::max(c.step, 0.0));
          c.step -= given_back;
          c.owed -= given_back;
        }
      }
      return;
    }
    const int32_t m = scheme_stage_count();
    const int32_t s = -rk_stage;
    if (s < 1 || s > m) {
      for (int32_t k = 0; k < carried_count; ++k) carried[k].step = *carried[k].rate;
      return;
    }
    const double w = rk_coefficients(s < m ? s + 1 : 1);
    for (int32_t k = 0; k < carried_count; ++k) {
      CARRIED_OUTFLOW& c = carried[k];
      c.step = s == 1 ? w * *c.rate : c.step + w * *c.rate;
    }
  }
  // The rate `rate` of a carried outflow, counted at the last flux pass, was lowered by
  // `lowered` (mm/h) when the module's own stages let it out.
  void owe_step_outflow(const double* rate, double lowered) {
    for (int32_t k = 0; k < carried_count; ++k) {
      if (carried[k].rate == rate) carried[k].owed += lowered;
    }
  }
  void clear_owed_step_outflows() {
    for (int32_t k = 0; k < carried_count; ++k) carried[k].owed = 0.0;
  }
  // The outflow of that code, read each stage by the modules of the stages, carried over the
  // step for the modules that take it once a step.
  void carry_outflow(int32_t code, const double* rate) {
    if (carried_count < static_cast<int32_t>(std::size(carried))) {
      carried[carried_count++] = CARRIED_OUTFLOW{code, rate, 0.0, 0.0};
    }
  }
  double* get_step_outflow_pointer(int32_t code) override {
    for (int32_t k = 0; k < carried_count; ++k) {
      if (carried[k].code == code) return &carried[k].step;
    }
    return MESH_GEN_HYDROLOGY::get_step_outflow_pointer(code);
  }

  // The share of a step's copied input (rain, evaporation) that the next step's stages take:
  // the first stage takes it whole, the stages before the last one the mean of it and the next
  // step's input, the last one none.
  double share_of_input_in_next_step() const {
    const int32_t m = scheme_stage_count();
    double share = 0.0;
    for (int32_t k = 1; k <= m; ++k) {
      share += rk_coefficients(k) * (k == 1 ? 1.0 : k < m ? 0.5 : 0.0);
    }
    return share;
  }
  // m, the number of stages of the scheme: the length of the weights.
  int32_t scheme_stage_count() const { return static_cast<int32_t>(rk_coefficients.size()); }
  // X += w(s) Xs; at the last stage the stage and start values take the new state.
  void accumulate_store(STORE& store) const {
    const int32_t m = scheme_stage_count();
    // A stage outside the weights adds nothing: the scheme has no such stage.
    if (rk_stage < 1 || rk_stage > m) return;
    store.x += rk_coefficients(rk_stage) * store.xs;
    if (rk_stage == m) {
      store.xs = store.x;
      store.x0 = store.x;
    }
  }
  // The stage value of the next stage: the new input from stage m - 1 on, the mean of old
  // and new before.
  void advance_stage_input(STAGE_INPUT& input) const {
    input.stage = rk_stage + 1 >= scheme_stage_count() ? input.new_value
                                                       : 0.5 * (input.old_value + input.new_value);
  }
  // Start of a step: X0 = Xs = X and X = 0 (the accumulator).
  static void shift_store(STORE& store) {
    store.x0 = store.x;
    store.x = 0.0;
    store.xs = store.x0;
  }
  // Start of a step: old and stage take the new value, which is fetched through the link.
  static void shift_stage_input(STAGE_INPUT& input) {
    input.old_value = input.new_value;
    input.new_value = input_value(input.link);
    input.stage = input.old_value;
  }
  // A negative stage storage becomes 0, after the warning `message` and the value when it
  // lies below -tolerance.
  static void clip_stage_storage(double& value, double tolerance, std::string_view message) {
    if (value < 0.0) clip_negative_stage_storage(value, tolerance, message);
  }
  // The clipping of a negative value itself, out of the per-stage path.
  static void clip_negative_stage_storage(double& value, double tolerance,
                                          std::string_view message);

  // The outgoing rates of a store scaled by one factor to the water it holds at the step's
  // start and receives, when their total exceeds it (a total equal to it is not scaled);
  // true when they were scaled.
  // The rates are summed in the order given, so that the factor is the same wherever a store
  // lists them.
  template <typename... Rates>
  static bool limit_outflows(double available, Rates&... outgoing) {
    double total = 0.0;
    ((total += outgoing), ...);
    if (!(total > available)) return false;
    const double f = outflow_factor(available, total);
    ((outgoing *= f), ...);
    return true;
  }
  // The factor of outgoing rates of sum `total` that exceed the water `available`: a store
  // whose inflow is negative has less than nothing to give, and gives nothing rather than rates
  // of the wrong sign (the NAM root zone, whose inflow may take water out, is limited by
  // limit_outflows_to_supply below instead); rates that add up to nothing
  // are left as they are, where the plain quotient would be infinite and turn zero rates into
  // NaN.
  static double outflow_factor(double available, double total) {
    return total > 0.0 ? std::max(available, 0.0) / total : 1.0;
  }
  // The same limitation by the plain quotient A / T, for a store whose inflow may take water
  // out (the NAM root zone, whose infiltration is negative when the overland flow exceeds the
  // spill): the outgoing rates then add up to exactly the water available, below 0 when the
  // inflow takes more than the store holds, so that the stage ends with what the store had
  // and nothing is cut at 0. A cut, or a factor of 0, let the inflow take water the store did
  // not hold, and the cut then made it back from nothing. Rates that add up to nothing cannot
  // be scaled: the first one then takes the whole negative supply, the value the quotient
  // gives it as it tends to 0. True when they were limited.
  template <typename First, typename... Rates>
  static bool limit_outflows_to_supply(double available, First& first, Rates&... rest) {
    double total = first;
    ((total += rest), ...);
    if (!(total > available)) return false;
    if (total == 0.0) {
      first = available;
      return true;
    }
    const double f = available / total;
    first *= f;
    ((rest *= f), ...);
    return true;
  }
  // Each saved series of a group as a ".txt" and ".dat" file pair under the output path, in
  // the group's order; nothing when the group is not saved.
  void write_saved_group(bool saved, std::initializer_list<SAVED_SERIES> group) const;
  // A saved series made anew with n zeros, or released.
  static void make_series(Array1<double>& series, bool saved, int32_t n);
  // The activated-variable codes of the series that exist, in the given order.
  static void list_saved_variables(std::initializer_list<std::pair<int32_t, bool>> codes,
                                   Array1<int32_t>& list);
  // The series that exist, one column each, as a time-by-variable matrix (unallocated when
  // none exists).
  static void copy_saved_variables(
      std::initializer_list<std::pair<const Array1<double>*, bool>> series, Array2<double>& matrix);
  // The explicit scheme and the time step in hours; without weights (none handed over by the
  // sub-basin) two stages weighted 0.5 and 0.5.
  void install_default_scheme();
  // The ratio of group "Initial conditions" under `key`, 0 when absent: the share of a store's
  // capacity that it holds at the start, so that a value outside 0 to 1, or NaN, stops naming
  // the file, the key and the value. A full store ends its steps at its capacity to the
  // round-off of its stages, a few units in the last place above it: a share above 1 by no
  // more than that (full_share_round_off) is taken as it stands, so that a run restarts from
  // the full state it wrote.
  double initial_ratio(std::string_view key);
  // The same for a store whose laws let out what it holds above its capacity or threshold
  // (spill, overflow, near-surface flow), or that its steps fill above it (the SAC-SMA lower
  // zone's primary store), as its steps leave it after a storm: any ratio of 0 or above, so
  // that a run restarts from the states it wrote. (Started above capacity, the NAM root zone
  // turns the surface storage's laws over and makes water: it keeps the share.)
  double initial_ratio_above_capacity(std::string_view key);

  CARRIED_OUTFLOW carried[8];
  int32_t carried_count = 0;
};

// The stage counter's storage tolerance of the HBV modules: below it a clipping is reported.
inline constexpr double hbv_clipping_tolerance = 1e-16;

// The number of per-step values of a period: trunc(span / step + 1), 0 below 1.
int32_t count_of_steps(int64_t span_seconds, double step_seconds);

}  // namespace nolt
