#include "hydrology/models/production/soil_moisture.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/models/base/result_files.hpp"

namespace nolt {
namespace {

constexpr double newton_tolerance = 1e-7;
constexpr int32_t newton_iteration_limit = 100;

double clip_to_unit(double f) {
  if (f < 0.0) return 0.0;
  if (f > 1.0) return 1.0;
  return f;
}

double clamp_moisture(double u, double umax) { return u < 0.0 ? 0.0 : std::min(umax, u); }

SOIL_MOISTURE_PRODUCTION::LAW law_of_code(int32_t code, SOIL_MOISTURE_PRODUCTION::LAW linear,
                                          SOIL_MOISTURE_PRODUCTION::LAW exponential,
                                          const char* what, LOG_FILE& log) {
  if (code == 1) return linear;
  if (code == 2) return exponential;
  stop(std::string("ERROR : the ") + what + " law must be 1 (linear) or 2 (exponential)!", &log);
}

}  // namespace

// ---- Laws ----

namespace {

// The soil laws' fraction f at U, before its clip to 0.
double linear_fraction(const SOIL_MOISTURE_PRODUCTION& m, double u) {
  return m.au1 - m.au2 * u / m.umax;
}
double exponential_fraction(const SOIL_MOISTURE_PRODUCTION& m, double u) {
  return m.au1 - std::exp(m.au2 * std::pow(u / m.umax, m.au3));
}

}  // namespace

double soil_fraction_linear(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return std::max(linear_fraction(m, u), 0.0) * input;
}

double soil_fraction_exponential(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return std::max(exponential_fraction(m, u), 0.0) * input;
}

double interflow_fraction_linear(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return clip_to_unit(m.aif1 + m.aif2 * u / m.umax) * input;
}

double interflow_fraction_exponential(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return clip_to_unit(std::exp(m.aif1 + m.aif2 * u / m.umax)) * input;
}

double soil_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return soil_fraction_linear(m, u, input);
}
double soil_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return soil_fraction_exponential(m, u, input);
}
double interflow_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return interflow_fraction_linear(m, u, input);
}
double interflow_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return interflow_fraction_exponential(m, u, input);
}
double soil_fraction_linear_vhmmodif(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return soil_fraction_linear(m, u, input);
}
double soil_fraction_exponential_vhmmodif(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return soil_fraction_exponential(m, u, input);
}
double interflow_fraction_linear_vhmmodif(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  return interflow_fraction_linear(m, u, input);
}
double interflow_fraction_exponential_vhmmodif(SOIL_MOISTURE_PRODUCTION& m, double u,
                                               double input) {
  return interflow_fraction_exponential(m, u, input);
}

double overland_fraction_linear_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  const auto& v = static_cast<const VHM_PRODUCTION_MODEL&>(m);
  return clip_to_unit(v.aof1 + v.aof2 * u / m.umax) * input;
}

double overland_fraction_exponential_vhm(SOIL_MOISTURE_PRODUCTION& m, double u, double input) {
  const auto& v = static_cast<const VHM_PRODUCTION_MODEL&>(m);
  return clip_to_unit(std::exp(v.aof1 + v.aof2 * u / m.umax)) * input;
}

double pass_through_fraction(SOIL_MOISTURE_PRODUCTION&, double u, double) { return u; }

// ---- Shared store ----

SOIL_MOISTURE_PRODUCTION::SOIL_MOISTURE_PRODUCTION() {
  rk_stage_count = 2;
  rk_coefficients.allocate(2);
  rk_coefficients(1) = 0.5;
  rk_coefficients(2) = 0.5;
  soil_law = soil_fraction_exponential;
  interflow_law = interflow_fraction_exponential;
  time_scheme = &SOIL_MOISTURE_PRODUCTION::explicit_step;
}

void SOIL_MOISTURE_PRODUCTION::compute_one_time_step() {
  begin_step();
  compute_fluxes();
}

void SOIL_MOISTURE_PRODUCTION::install_procedures() {
  switch (calculation_method) {
    case 1: {
      if (rk_stage_count < 1 || rk_stage_count > 4) {
        stop("ERROR : the number of Runge-Kutta stages of the soil module must be 1 to 4!", &log);
      }
      Array1<double> w(rk_stage_count);
      double sum = 0.0;
      for (int32_t s = 1; s < rk_stage_count; ++s) {
        w(s) = s <= rk_coefficients.size() ? rk_coefficients(s) : 0.0;
        sum += w(s);
      }
      w(rk_stage_count) = 1.0 - sum;
      rk_coefficients = std::move(w);
      time_scheme = &SOIL_MOISTURE_PRODUCTION::explicit_step;
      break;
    }
    case 2:
      time_scheme = &SOIL_MOISTURE_PRODUCTION::implicit_step;
      break;
    case 3:
      time_scheme = &SOIL_MOISTURE_PRODUCTION::mixed_step;
      break;
    default:
      stop("ERROR : the calculation method of the soil module must be 1, 2 or 3!", &log);
  }
  soil_law =
      law_of_code(soil_law_code, soil_fraction_linear, soil_fraction_exponential, "soil", log);
  interflow_law = law_of_code(interflow_law_code, interflow_fraction_linear,
                              interflow_fraction_exponential, "interflow", log);
}

void SOIL_MOISTURE_PRODUCTION::begin_step() {
  shift_step_value(rain_end, rain_start, rain_stage, input_value(rain_input));
  shift_step_value(evaporation_end, evaporation_start, evaporation_stage,
                   input_value(evaporation_input));
  shift_step_value(u_new, u_start, u_stage, 0.0);
}

void SOIL_MOISTURE_PRODUCTION::compute_fluxes() {
  const double dt = time_step;
  store_intake = 0.0;
  if (time_scheme != nullptr) (this->*time_scheme)();
  // The soil's part of the rain is what the store took over the step by its scheme: the soil
  // law at the step's end state alone differs from it (a store filled in one step by its
  // start state's law shows almost no input), and the rain the store took would then leave
  // with the other parts as well. It is bounded by what the store could still take over the
  // step, from its level at the start.
  soil_input = std::min(store_intake * dt, umax - u_start) / dt;
  overland_flow = partition_overland_flow();
  interflow = interflow_law(*this, u_new, rain_end);
  base_flow = remaining_flux(rain_end, soil_input, overland_flow, interflow);
  if (base_flow < 0.0) rescale_flows();
  // The store keeps only the share the partition leaves the soil (the room bound and the
  // sharing out of a rain the laws over-allot give it less than its scheme took).
  if (soil_input < store_intake) {
    u_new = clamp_moisture(u_new - dt * (store_intake - soil_input), umax);
  }
  end_of_partition();
}

void SOIL_MOISTURE_PRODUCTION::take_store_intake(double soil_part, double change) {
  // change = soil part - evaporation over the step; what the clamp at Umax cut off the store
  // did not take.
  const double overflow = u_start + time_step * change - umax;
  store_intake = std::max(0.0, overflow > 0.0 ? soil_part - overflow / time_step : soil_part);
}

void SOIL_MOISTURE_PRODUCTION::rescale_flows() {
  const double dt = time_step;
  const double g = rain_end / (soil_input + overland_flow + interflow);
  base_flow = 0.0;
  overland_flow = g * overland_flow;
  soil_input = std::min(g * soil_input * dt, umax - u_start) / dt;
  interflow = rain_end - (overland_flow + soil_input);
}

void SOIL_MOISTURE_PRODUCTION::stage_value() { u_stage = u_start + time_step * derivative; }

void SOIL_MOISTURE_PRODUCTION::accumulate_stage() { u_new += rk_coefficients(rk_stage) * u_stage; }

void SOIL_MOISTURE_PRODUCTION::stage_derivative() {
  // The soil takes its share of the step's rain at every stage: the partition shares out
  // that rain, and a stage taking the last step's rain (rain_start) would store rain the last
  // step's partition already sent on. The evaporation runs from its start to its end value.
  if (rk_stage == 1) {
    stage_soil_input = soil_law(*this, u_start, rain_end);
    derivative = stage_soil_input - actual_evaporation(u_start, evaporation_start);
  } else {
    // A stage below 0 (a long drying step overshooting) is read at 0: the laws have no value
    // there, and an evaporation of a negative store would give water. A stage above Umax is
    // read where it is, as the scheme's stages are: the laws hold there (the soil takes less,
    // down to nothing), and the step's end is clamped to Umax anyway.
    const double u = std::max(u_stage, 0.0);
    const double evaporation = rk_stage == rk_stage_count
                                   ? evaporation_end
                                   : (evaporation_start + evaporation_end) * 0.5;
    stage_soil_input = soil_law(*this, u, rain_end);
    derivative = stage_soil_input - actual_evaporation(u, evaporation);
  }
}

void SOIL_MOISTURE_PRODUCTION::end_derivative() {
  stage_soil_input = soil_law(*this, u_stage, rain_end);
  derivative = stage_soil_input - actual_evaporation(u_stage, evaporation_end);
}

void SOIL_MOISTURE_PRODUCTION::mean_derivative() {
  stage_soil_input =
      (soil_law(*this, u_start, rain_end) + soil_law(*this, u_stage, rain_end)) * 0.5;
  derivative = stage_soil_input - (actual_evaporation(u_start, evaporation_start) +
                                   actual_evaporation(u_stage, evaporation_end)) *
                                      0.5;
}

double SOIL_MOISTURE_PRODUCTION::soil_fraction(double u) const {
  return soil_law_code == 1 ? linear_fraction(*this, u) : exponential_fraction(*this, u);
}

double SOIL_MOISTURE_PRODUCTION::newton_denominator(double weight) {
  double b = 0.0;
  const double a = u_stage < uevap ? weight * time_step * evaporation_end / uevap : 0.0;
  // The soil law takes max(f, 0) of the rain: where its fraction f is clipped to 0 it takes
  // nothing whatever the moisture, and its slope there is 0, not the slope of f.
  if (soil_fraction(u_stage) >= 0.0 && soil_law(*this, u_stage, rain_end) >= 0.0) {
    const double x = u_stage / umax;
    if (soil_law_code == 1) {
      b = weight * au2 * time_step * rain_end / umax;
    } else {
      b = weight * au2 * time_step * rain_end * au3 / umax * std::pow(x, au3 - 1.0) *
          std::exp(au2 * std::pow(x, au3));
      if (!std::isfinite(b)) {
        // An exponent au3 below 1 gives the law an infinite slope at an empty store. Without
        // rain the law takes nothing at any level and its slope is 0 (not 0 x inf). With
        // rain the Newton update would leave the iterate at 0 whatever the store takes: the
        // step without the soil term moves it off 0, to or past the root, instead; halved at
        // each return to 0 (a Newton step from past the root that went below 0), so that the
        // iterate comes to the root's near side and climbs to it.
        if (rain_end == 0.0) return 1.0 + a;
        return (1.0 + a) * std::ldexp(1.0, std::min(empty_store_departures++, 60));
      }
    }
  }
  return 1.0 + b + a;
}

void SOIL_MOISTURE_PRODUCTION::implicit_update() {
  const double g = u_stage - u_start - time_step * derivative;
  u_new = u_stage - g / newton_denominator(1.0);
}

void SOIL_MOISTURE_PRODUCTION::mixed_update() {
  const double g = u_stage - u_start - time_step * derivative;
  u_new = u_stage - g / newton_denominator(0.5);
}

double SOIL_MOISTURE_PRODUCTION::keep_iterate() {
  const double change = std::fabs(u_new - u_stage);
  u_stage = u_new;
  return change;
}

double SOIL_MOISTURE_PRODUCTION::actual_evaporation(double u, double potential) const {
  return std::min(1.0, u / uevap) * potential;
}

double SOIL_MOISTURE_PRODUCTION::remaining_flux(double rain, double fu, double fof,
                                                double fif) const {
  return rain - (fu + fof + fif);
}

void SOIL_MOISTURE_PRODUCTION::explicit_step() {
  double soil_part = 0.0, change = 0.0;
  for (int32_t s = 1; s <= rk_stage_count; ++s) {
    rk_stage = s;
    stage_derivative();
    soil_part += rk_coefficients(s) * stage_soil_input;
    change += rk_coefficients(s) * derivative;
    stage_value();
    accumulate_stage();
  }
  u_new = clamp_moisture(u_new, umax);
  take_store_intake(soil_part, change);
}

void SOIL_MOISTURE_PRODUCTION::newton_step(bool mixed) {
  empty_store_departures = 0;
  // The scheme's residual grows with U (the soil law takes less and the evaporation more), so
  // every iterate tells on which side of it the root lies. At the kink where the soil law's
  // fraction is clipped to 0 the law's slope drops to 0, and Newton steps across the kink can
  // go round without end: once an iterate has met the clipped law, a step that leaves the
  // interval known to hold the root, or comes back to an iterate that bounds it, halves that
  // interval instead.
  double low = 0.0, high = umax;
  bool low_met = false, high_met = false, clipped = false;
  for (int32_t iteration = 1;; ++iteration) {
    if (mixed) {
      mean_derivative();
      mixed_update();
    } else {
      end_derivative();
      implicit_update();
    }
    const double residual = u_stage - u_start - time_step * derivative;
    if (residual < 0.0) {
      low = std::max(low, u_stage);
      low_met = true;
    }
    if (residual > 0.0) {
      high = std::min(high, u_stage);
      high_met = true;
    }
    // Every iterate stays where the laws are defined.
    u_new = clamp_moisture(u_new, umax);
    clipped = clipped || soil_fraction(u_stage) < 0.0;
    const bool outside = !(u_new >= low && u_new <= high) || (low_met && u_new == low) ||
                         (high_met && u_new == high);
    // An iterate that stays where it is (a root beyond a bound of the store) has converged.
    if (clipped && outside && u_new != u_stage) u_new = 0.5 * (low + high);
    if (keep_iterate() <= newton_tolerance) break;
    if (iteration == newton_iteration_limit) {
      write_list() << "WARNING : the Newton iterations of " << module_name
                   << " did not converge in 100 iterations at step" << current_step;
      break;
    }
  }
  u_new = clamp_moisture(u_new, umax);
  take_store_intake(stage_soil_input, derivative);
}

void SOIL_MOISTURE_PRODUCTION::mixed_step() { newton_step(true); }

void SOIL_MOISTURE_PRODUCTION::implicit_step() { newton_step(false); }

// ---- VHM_PRODUCTION_MODEL ----

VHM_PRODUCTION_MODEL::VHM_PRODUCTION_MODEL() {
  module_name = "VHM Production Model";
  soil_law = soil_fraction_exponential_vhm;
  overland_law = overland_fraction_exponential_vhm;
  interflow_law = interflow_fraction_exponential_vhm;
}

VHM_PRODUCTION_MODEL::~VHM_PRODUCTION_MODEL() { destroy_vhm_production(); }

void VHM_PRODUCTION_MODEL::install_procedures() {
  SOIL_MOISTURE_PRODUCTION::install_procedures();
  soil_law = soil_law_code == 1 ? soil_fraction_linear_vhm : soil_fraction_exponential_vhm;
  interflow_law =
      interflow_law_code == 1 ? interflow_fraction_linear_vhm : interflow_fraction_exponential_vhm;
  overland_law = law_of_code(overland_law_code, overland_fraction_linear_vhm,
                             overland_fraction_exponential_vhm, "overland flow", log);
  const int32_t n = series_length();
  const auto record = [n](std::optional<Array1<double>>& series, bool on) {
    series.reset();
    if (on) series.emplace(n);
  };
  const bool ratios = flow_ratio_switch == 1;
  for (auto* series : {&xu, &xof, &xif, &xbf}) record(*series, ratios);
  flow_ratio_saver = ratios ? &VHM_PRODUCTION_MODEL::save_flow_ratios_vhm
                            : &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios;
  record(u_series, soil_moisture_switch == 1);
  soil_moisture_saver = soil_moisture_switch == 1
                            ? &VHM_PRODUCTION_MODEL::save_soil_moisture_vhm
                            : &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture;
}

void VHM_PRODUCTION_MODEL::impose_model_parameters_vhm_production() {
  write_log_entry("Impose Model Parameters for VHM Production Model");
  reset_counters();
}

void VHM_PRODUCTION_MODEL::set_initial_conditions_vhm_production() {
  rain_end = rain_start = rain_stage = 0.0;
  evaporation_end = evaporation_start = evaporation_stage = 0.0;
  double ratio = 0.0;
  parameters.get_double_parameter("U/Umax", "Initial conditions", ratio, 0.0);
  u_new = ratio * umax;
  u_start = 0.0;
  u_stage = 0.0;
  soil_input = overland_flow = interflow = base_flow = 0.0;
}

void VHM_PRODUCTION_MODEL::get_exchange_values_vhm_production(double* row, int32_t nrow,
                                                              int32_t kind) {
  const double values[9] = {umax, uevap, au1, au2, au3, aof1, aof2, aif1, aif2};
  for (int32_t c = 1; c <= 9; ++c) get_exchange_column(row, nrow, kind, c, values[c - 1]);
}

void VHM_PRODUCTION_MODEL::put_exchange_values_vhm_production(const double* row, int32_t nrow,
                                                              int32_t kind) {
  double* fields[9] = {&umax, &uevap, &au1, &au2, &au3, &aof1, &aof2, &aif1, &aif2};
  for (int32_t c = 1; c <= 9; ++c) put_exchange_column(row, nrow, kind, c, *fields[c - 1]);
}

double* VHM_PRODUCTION_MODEL::get_outflow_pointer_vhm_production(int32_t kind) {
  if (kind == 6) return &base_flow;
  if (kind == 7) return &interflow;
  if (kind == 8) return &overland_flow;
  return nullptr;
}

void VHM_PRODUCTION_MODEL::close_results_vhm_production() {
  if (u_series) write_series_file_pair(output_path, "_U", simulation_start, time_step, *u_series);
  if (xu) {
    write_series_file_pair(output_path, "_xu", simulation_start, time_step, *xu);
    write_series_file_pair(output_path, "_xof", simulation_start, time_step, *xof);
    write_series_file_pair(output_path, "_xif", simulation_start, time_step, *xif);
    write_series_file_pair(output_path, "_xbf", simulation_start, time_step, *xbf);
  }
}

void VHM_PRODUCTION_MODEL::connect_vhm_production(MESH_GEN& partner, int32_t kind) {
  if (kind == 1) take_value_reference(partner, 1, rain_input);
  if (kind == 3) take_value_reference(partner, 3, evaporation_input);
}

void VHM_PRODUCTION_MODEL::clear_results_vhm_production(std::optional<int32_t> first_step) {
  // From the given step on, and every series that exists: the distributed run clears between
  // its intervals what lies beyond the one computed, and the records of the earlier intervals
  // stay; the ratios are cleared whether or not U is recorded.
  for (auto* series : {&u_series, &xu, &xof, &xif, &xbf}) {
    if (*series) clear_from_step(**series, first_step);
  }
}

void VHM_PRODUCTION_MODEL::save_flow_ratios_vhm() {
  const double r = rain_end;
  const int32_t k = current_step;
  store_at_step(*xu, k, r == 0.0 ? 0.0 : soil_input / r);
  store_at_step(*xof, k, r == 0.0 ? 0.0 : overland_flow / r);
  store_at_step(*xif, k, r == 0.0 ? 0.0 : interflow / r);
  store_at_step(*xbf, k, r == 0.0 ? 0.0 : base_flow / r);
}

void VHM_PRODUCTION_MODEL::save_soil_moisture_vhm() {
  store_at_step(*u_series, current_step, u_new);
}

double VHM_PRODUCTION_MODEL::partition_overland_flow() {
  return overland_law(*this, u_new, rain_end);
}

void VHM_PRODUCTION_MODEL::end_of_partition() {
  (this->*soil_moisture_saver)();
  (this->*flow_ratio_saver)();
}

void VHM_PRODUCTION_MODEL::destroy_vhm_production() {
  write_list() << "Destructing the VHM_production_model object ...";
  soil_law = overland_law = interflow_law = nullptr;
  time_scheme = nullptr;
  rain_input = evaporation_input = nullptr;
  // The empty twins stand for the savers: a step after the release records nothing.
  soil_moisture_saver = &VHM_PRODUCTION_MODEL::skip_saving_soil_moisture;
  flow_ratio_saver = &VHM_PRODUCTION_MODEL::skip_saving_flow_ratios;
  for (auto* series : {&u_series, &xu, &xof, &xif, &xbf}) series->reset();
  log.close_log_file();
}

// ---- VHMMODIF_PRODUCTION_MODEL ----

VHMMODIF_PRODUCTION_MODEL::VHMMODIF_PRODUCTION_MODEL() {
  module_name = "VHMmodif Production Model";
  soil_law = soil_fraction_exponential_vhmmodif;
  overland_law = pass_through_fraction;
  interflow_law = interflow_fraction_exponential_vhmmodif;
}

VHMMODIF_PRODUCTION_MODEL::~VHMMODIF_PRODUCTION_MODEL() { destroy_vhmmodif_production(); }

void VHMMODIF_PRODUCTION_MODEL::install_procedures() {
  SOIL_MOISTURE_PRODUCTION::install_procedures();
  soil_law =
      soil_law_code == 1 ? soil_fraction_linear_vhmmodif : soil_fraction_exponential_vhmmodif;
  interflow_law = interflow_law_code == 1 ? interflow_fraction_linear_vhmmodif
                                          : interflow_fraction_exponential_vhmmodif;
  overland_law = pass_through_fraction;
}

void VHMMODIF_PRODUCTION_MODEL::begin_step() {
  SOIL_MOISTURE_PRODUCTION::begin_step();
  shift_step_value(effective_rain_end, effective_rain_start, effective_rain_stage,
                   input_value(effective_rain_input));
}

void VHMMODIF_PRODUCTION_MODEL::impose_model_parameters_vhmmodif_production() {
  write_log_entry("Impose Model Parameters for VHMmodif Production Model");
  reset_counters();
}

void VHMMODIF_PRODUCTION_MODEL::set_initial_conditions_vhmmodif_production() {
  rain_end = rain_start = rain_stage = 0.0;
  evaporation_end = evaporation_start = evaporation_stage = 0.0;
  effective_rain_end = effective_rain_start = effective_rain_stage = 0.0;
  u_new = u_start = u_stage = 0.0;
  soil_input = overland_flow = interflow = base_flow = 0.0;
}

double* VHMMODIF_PRODUCTION_MODEL::get_outflow_pointer_vhmmodif_production(int32_t kind) {
  if (kind == 6) return &base_flow;
  if (kind == 7) return &interflow;
  return nullptr;
}

void VHMMODIF_PRODUCTION_MODEL::connect_vhmmodif_production(MESH_GEN& partner, int32_t kind) {
  if (kind == 1) take_value_reference(partner, 1, rain_input);
  if (kind == 3) take_value_reference(partner, 3, evaporation_input);
  if (kind == 9) take_value_reference(partner, 9, effective_rain_input);
}

double VHMMODIF_PRODUCTION_MODEL::partition_overland_flow() {
  return overland_law != nullptr ? overland_law(*this, effective_rain_end, rain_end)
                                 : effective_rain_end;
}

void VHMMODIF_PRODUCTION_MODEL::rescale_flows() {
  const double dt = time_step;
  base_flow = 0.0;
  // With neither soil input nor interflow (no rain, or both laws at 0) there is nothing to
  // rescale: the soil keeps 0, where the quotient 0 / 0 made both flows NaN.
  const double shared = soil_input + interflow;
  if (shared != 0.0) {
    soil_input =
        std::min((rain_end - overland_flow) / shared * soil_input * dt, umax - u_start) / dt;
  }
  interflow = rain_end - (overland_flow + soil_input);
}

void VHMMODIF_PRODUCTION_MODEL::end_of_partition() {
  log.write_to_file("xu = ", std::nullopt, soil_input, true, false);
}

void VHMMODIF_PRODUCTION_MODEL::destroy_vhmmodif_production() {
  write_list() << "Destructing the VHMmodif_production_model object ...";
  soil_law = overland_law = interflow_law = nullptr;
  time_scheme = nullptr;
  rain_input = evaporation_input = effective_rain_input = nullptr;
  log.close_log_file();
}

void VHM_PRODUCTION_MODEL::list_parameters_vhm(Array1<int32_t>& identifiers, int32_t& set_count,
                                               int32_t& parameter_count) {
  list_identifiers({20, 21, 22, 23, 24, 25, 26, 27, 28}, 9, identifiers, set_count,
                   parameter_count);
}

void VHM_PRODUCTION_MODEL::set_parameter_values_vhm(const double* values, int32_t rows,
                                                    int32_t n) {
  put_exchange_values_vhm_production(values, rows, n);
  reset_initial_conditions_vhm();
}

void VHM_PRODUCTION_MODEL::reset_initial_conditions_vhm() {
  double ratio = 0.0;
  parameters.get_double_parameter("U/Umax", "Initial conditions", ratio, 0.0);
  u_new = ratio * umax;
  u_start = 0.0;
  u_stage = 0.0;
}

}  // namespace nolt
