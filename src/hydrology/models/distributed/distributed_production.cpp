#include "hydrology/models/distributed/distributed_production.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {
namespace {

constexpr std::string_view production_group = "Distributed production model parameters";
constexpr std::string_view horton_group = "Horton parameters";
constexpr std::string_view reservoir_group = "Storage reservoir parameters";
constexpr std::string_view saving_group = "Internal variables to save";
constexpr std::string_view initial_group = "Initial conditions";

HYDRO_MODEL& sub_basin_partner(MESH_GEN& partner) {
  auto* model = dynamic_cast<HYDRO_MODEL*>(&partner);
  if (model == nullptr) {
    stop("ERROR: trying to connect to an unknown or not implemented yet type! ");
  }
  return *model;
}

// Records of a ring from the newest one, ever older.
double sum_of_stack(const STACK& stack) {
  double sum = 0.0;
  const STACK_VALUE* r = stack.top;
  for (int32_t n = 0; n < stack.count && r != nullptr; ++n, r = r->previous) sum += r->value;
  return sum;
}

// A span (hours) that is no number, or of more steps of dt (hours) than a memory counts, would
// leave the memory one record long, as if there were no span at all (a negative lag means none).
// The message names the key, where the value came from and the value as it was given.
void require_countable_span(std::string_view key, double hours, double dt, std::string_view source,
                            double shown) {
  const bool countable = hours < 0.0 || !(dt > 0.0) || std::floor(hours / dt) + 1.0 < 2147483647.0;
  if (std::isnan(hours) || !countable) {
    stop("ERROR : \"" + std::string(key) + "\" must be a number of at most 2147483646 time steps " +
         std::string(source) + " :" + list_directed_double(shown));
  }
}

// The ring's capacity for a span (hours) at a step (hours): floor(span / dt) + 1.
int32_t ring_capacity(double span, double dt) {
  const double n = std::floor(span / dt) + 1.0;
  return n >= 1.0 && n < 2147483647.0 ? static_cast<int32_t>(n) : 1;
}

}  // namespace

double no_infiltration(double, double, const DYNAMIC_LIST_OF_DOUBLE&) { return 0.0; }

double horton_infiltration(double soil_moisture, double umax,
                           const DYNAMIC_LIST_OF_DOUBLE& horton) {
  return compute_horton_infiltration_rate(soil_moisture, umax, horton);
}

double compute_horton_infiltration_rate(double a, double b, const DYNAMIC_LIST_OF_DOUBLE& law) {
  const double f0 = law.count >= 1 ? law.values(1) : 0.0;
  const double fc = law.count >= 2 ? law.values(2) : 0.0;
  // Nolt_tools scales the exponent by the third parameter; the hydrology libraries read it
  // and leave it out.
  const double k = hydrology_libraries() ? 1.0 : law.count >= 3 ? law.values(3) : 0.0;
  return fc + (f0 - fc) * std::exp(-k * a / b);
}

double distributed_cell_output(double input, double k, double coefficient, double s) {
  const double r = coefficient * (1.0 - s);
  // In the hydrology libraries a cell of coefficient 1 passes its input whole.
  if (hydrology_libraries() && coefficient == 1.0) return input * k;
  // The runoff fraction never falls below 0, in Nolt_tools too: an infiltration fraction above
  // 1 would give a negative runoff, and an infiltration larger than the rain.
  if (r < 0.0) return 0.0;
  if (!(r < 1.0)) return input * k;
  // Nolt_tools multiplies the rain, the ratio, the coefficient and 1 - s in that order; the
  // hydrology libraries take the fraction r as one factor.
  return hydrology_libraries() ? input * k * r : input * k * coefficient * (1.0 - s);
}

DISTRIBUTED_PRODUCTION_MODEL::DISTRIBUTED_PRODUCTION_MODEL() {
  module_name = "Distributed Production Model";
  horton_parameters.init_list_of_double();
}

DISTRIBUTED_PRODUCTION_MODEL::~DISTRIBUTED_PRODUCTION_MODEL() { destroy_distributed_production(); }

void DISTRIBUTED_PRODUCTION_MODEL::initialise_distributed_production() {
  impose_model_parameters_distributed_production();
  read_parameters_distributed_production();
}

void DISTRIBUTED_PRODUCTION_MODEL::impose_model_parameters_distributed_production() {
  write_log_entry("Impose Model Parameters for Distributed Production Model");
  reset_counters();
}

void DISTRIBUTED_PRODUCTION_MODEL::compute_time_step_distributed_production() {
  begin_step_distributed_production();
  distributed_production_step();
}

void DISTRIBUTED_PRODUCTION_MODEL::set_initial_conditions_distributed_production() {
  rain_end = rain_start = rain_stage = 0.0;
  const int32_t capacity = soil_memory.records.is_allocated() ? soil_memory.count : 1;
  soil_memory.reset_stack();
  soil_memory.init_stack(0.0, static_cast<double>(simulation_start), capacity);
  evaporation_end = evaporation_start = evaporation_stage = 0.0;
  soil_moisture_new = soil_moisture_start = soil_moisture_stage = 0.0;
  reservoir_level_new = 0.0;
  parameters.get_double_parameter("h storage reservoir", initial_group, reservoir_level_new, 0.0);
  reservoir_level_start = reservoir_level_stage = 0.0;
}

void DISTRIBUTED_PRODUCTION_MODEL::get_exchange_values_distributed_production(double* row,
                                                                              int32_t nrow,
                                                                              int32_t kind) {
  const auto horton = [this](int32_t p) {
    return horton_parameters.count >= p ? horton_parameters.values(p) : 0.0;
  };
  get_exchange_column(row, nrow, kind, 1, umax);
  get_exchange_column(row, nrow, kind, 2, soil_time_span);
  for (int32_t p = 1; p <= 3; ++p) get_exchange_column(row, nrow, kind, 2 + p, horton(p));
  get_exchange_column(row, nrow, kind, 6, reservoir_height);
  get_exchange_column(row, nrow, kind, 7,
                      emptying_rate != 0.0 ? reservoir_height / emptying_rate : 0.0);
}

void DISTRIBUTED_PRODUCTION_MODEL::put_exchange_values_distributed_production(const double* row,
                                                                              int32_t nrow,
                                                                              int32_t kind) {
  put_exchange_column(row, nrow, kind, 1, umax);
  if (exchange_column(row, nrow, kind, 2) != nullptr) {
    // The span is kept only once its memory can be made.
    double span = soil_time_span;
    put_exchange_column(row, nrow, kind, 2, span);
    require_countable_span("Time span soil", span, time_step, "in the exchanged values (h)", span);
    soil_time_span = span;
    soil_memory.reset_stack();
    soil_memory.init_stack(0.0, static_cast<double>(simulation_start),
                           ring_capacity(soil_time_span, time_step));
  }
  while (horton_parameters.count < 3) horton_parameters.add_to_list_of_double(0.0);
  for (int32_t p = 1; p <= 3; ++p) {
    put_exchange_column(row, nrow, kind, 2 + p, horton_parameters.values(p));
  }
  put_exchange_column(row, nrow, kind, 6, reservoir_height);
  const double* ts = exchange_column(row, nrow, kind, 7);
  if (ts != nullptr && *ts != 0.0) emptying_rate = reservoir_height / *ts;
}

double* DISTRIBUTED_PRODUCTION_MODEL::get_outflow_pointer_distributed_production(int32_t kind) {
  return kind == 7 ? &soil_state : nullptr;
}

void DISTRIBUTED_PRODUCTION_MODEL::close_results_distributed_production() {
  // Soil moisture "_U", then the reservoir's outflow ratio "_xp" and level "_S", then the
  // flow ratio "_xif": each pair only when its series was saved. A saved series of no entry (a
  // run that ends before it starts) holds no storage, so its installed saver tells that it
  // exists: its pair is written with the header alone.
  using SELF = DISTRIBUTED_PRODUCTION_MODEL;
  const bool moisture = soil_moisture_saver == &SELF::save_soil_moisture_distributed_production;
  const bool reservoir = reservoir_saver == &SELF::save_reservoir_variables_distributed_production;
  const bool ratio = flow_ratio_saver == &SELF::save_flow_ratio_distributed_production;
  const std::tuple<const Array1<double>*, std::string_view, bool> series[] = {
      {&soil_moisture_series, "_U", moisture},
      {&reservoir_outflow_ratio_series, "_xp", reservoir},
      {&reservoir_level_series, "_S", reservoir},
      {&flow_ratio_series, "_xif", ratio}};
  for (const auto& [values, suffix, saved] : series) {
    if (saved || values->is_allocated()) {
      write_series_file_pair(output_path, suffix, simulation_start, time_step, *values);
    }
  }
}

void DISTRIBUTED_PRODUCTION_MODEL::connect_distributed_production(MESH_GEN& partner, int32_t kind) {
  switch (kind) {
    case 2: {
      HYDRO_MODEL& model = sub_basin_partner(partner);
      // A sub-basin that has not prepared its inputs yet (one initialised from its folder, or
      // from lumped files read back) gets its rain and evaporation grids here, on its mesh.
      if (!model.rain_grid.is_allocated()) {
        const HEADER_NOLT_ARRAY header = model.get_mesh_header_hydro_model();
        if (header.nbx > 0 && header.nby > 0) {
          model.rain_grid = Array2<double>(header.nbx, header.nby);
          if (!model.evaporation_grid.is_allocated()) {
            model.evaporation_grid = Array2<double>(header.nbx, header.nby);
          }
        }
      }
      rain_matrix = &model.rain_grid;
      make_work_matrices(model_code == 8);
      return;
    }
    case 4:
      evaporation_matrix = &sub_basin_partner(partner).evaporation_grid;
      return;
    case 17:
      take_value_reference(partner, 17, surface_link);
      return;
    case 18: {
      HYDRO_MODEL& model = sub_basin_partner(partner);
      if (infiltration_type != 0) {
        runoff_coefficients = &model.runoff_coefficients;
        coefficient_file =
            std::string(trim_trailing_blanks(model.simulation_path)) + ".subbasin_coeff";
        return;
      }
      own_coefficients = Array2<float>(model.rain_grid.size(1), model.rain_grid.size(2));
      own_coefficients.fill(1.0f);
      runoff_coefficients = &own_coefficients;
      return;
    }
    default:
      return;
  }
}

void DISTRIBUTED_PRODUCTION_MODEL::clear_results_distributed_production(
    std::optional<int32_t> first_step) {
  for (Array1<double>* s : {&reservoir_outflow_ratio_series, &reservoir_level_series,
                            &flow_ratio_series, &soil_moisture_series}) {
    if (s->is_allocated()) clear_from_step(*s, first_step);
  }
}

void DISTRIBUTED_PRODUCTION_MODEL::make_work_matrices(bool both) {
  const int64_t n1 = rain_matrix->size(1), n2 = rain_matrix->size(2);
  first_work_matrix = Array2<double>(n1, n2);
  if (both) second_work_matrix = Array2<double>(n1, n2);
}

double DISTRIBUTED_PRODUCTION_MODEL::lumped_rate(const Array2<double>& grid) const {
  double sum = 0.0;
  for (const double v : grid) sum += v;
  // (sum x cell area) x (1000 x 3600 / surface), the ratio first: the sub-basin's own lumped
  // inputs round in this order, so the module's areal rain is theirs to the last bit.
  return sum * cell_measure * (1000.0 * 3600.0 / input_value(surface_link));
}

double DISTRIBUTED_PRODUCTION_MODEL::begin_step_distributed_production() {
  // The lumped rates are per unit of the sub-basin's surface: a surface that is none makes
  // them no number, and with them the reservoir's outflow ratio, the soil depth of the Horton
  // law (so every cell's runoff), the lumped infiltrated flow and the saved series. Where none
  // of these reads them, as in a sub-basin run alone with no surface, the cells' runoff does
  // not depend on the surface and the step goes on.
  using SELF = DISTRIBUTED_PRODUCTION_MODEL;
  const bool lumped_rates_read =
      reservoir_procedure == &SELF::storage_reservoir_step || infiltration_law != no_infiltration ||
      soil_state_procedure == &SELF::compute_infiltrated_flow ||
      soil_moisture_saver == &SELF::save_soil_moisture_distributed_production ||
      flow_ratio_saver == &SELF::save_flow_ratio_distributed_production;
  const bool cells = (rain_matrix != nullptr && rain_matrix->size() > 0) ||
                     (evaporation_matrix != nullptr && evaporation_matrix->size() > 0);
  const double area = input_value(surface_link);
  if (lumped_rates_read && cells && (!(area > 0.0) || std::isinf(area))) {
    stop("ERROR : the surface of the sub-basin produced by " + parameter_file_name(*this) +
         " must be above 0 and finite :" + list_directed_double(area));
  }
  evaporation_start = evaporation_stage = evaporation_end;
  evaporation_end = evaporation_matrix != nullptr ? lumped_rate(*evaporation_matrix) : 0.0;
  rain_start = rain_stage = rain_end;
  rain_end = rain_matrix != nullptr ? lumped_rate(*rain_matrix) : 0.0;
  reservoir_level_start = reservoir_level_stage = reservoir_level_new;
  reservoir_level_new = 0.0;
  soil_moisture_start = soil_moisture_stage = soil_moisture_new;
  soil_moisture_new = 0.0;
  return rain_end;
}

void DISTRIBUTED_PRODUCTION_MODEL::storage_reservoir_step() {
  const double p = rain_end;
  const double c = reservoir_level_start + (p - emptying_rate) * time_step;
  const double spill = std::max(c - reservoir_height, 0.0) / time_step;
  reservoir_level_new = std::max(0.0, std::min(c, reservoir_height));
  reservoir_outflow_ratio = p != 0.0 ? spill / p : 0.0;
  soil_memory.push_stack_value(spill, current_time);
}

void DISTRIBUTED_PRODUCTION_MODEL::no_storage_reservoir() {
  reservoir_outflow_ratio = 1.0;
  soil_memory.push_stack_value(rain_end, current_time);
}

void DISTRIBUTED_PRODUCTION_MODEL::compute_soil_depth_over_time_span() {
  soil_moisture_new = sum_of_stack(soil_memory) * time_step;
}

void DISTRIBUTED_PRODUCTION_MODEL::distributed_production_step() {
  // The Horton law scales the soil depth by Umax: 0 gives no number on a dry soil, and every
  // cell's runoff with it. Checked here, since a calibration may set Umax after the reading.
  if (infiltration_law == horton_infiltration) require_positive(*this, "Umax", umax);
  (this->*reservoir_procedure)();
  // The soil moisture sums the whole soil memory, which holds the whole run when no time
  // span is given: a run of n steps summed n^2 / 2 values. It is summed only where the
  // infiltration law or the saved soil moisture reads it.
  if (infiltration_law != no_infiltration ||
      soil_moisture_saver !=
          &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_soil_moisture_distributed_production) {
    (this->*soil_moisture_update)();
  }
  const double x = infiltration_law(soil_moisture_new, umax, horton_parameters);
  lag_memory.push_stack_value(x, current_time);
  // The record after the newest one is the oldest of the ring: the fraction pushed n - 1
  // steps before (the ring starts at 0).
  const double a = lag_memory.top != nullptr && lag_memory.top->next != nullptr
                       ? lag_memory.top->next->value
                       : x;
  if (rain_matrix != nullptr && first_work_matrix.is_allocated()) {
    const Array2<double>& rain = *rain_matrix;
    const int64_t n = std::min<int64_t>(rain.size(), first_work_matrix.size());
    const double* p = rain.data();
    double* r = first_work_matrix.data();
    // The sub-basin's coefficients are read cell for cell with its rain: a map of another
    // shape would give most cells another cell's coefficient or none at all. A map released
    // (a file that gave no values) leaves the cells none, which lets the whole rain through.
    if (runoff_coefficients != nullptr && runoff_coefficients != &own_coefficients &&
        rain.size() > 0 && runoff_coefficients->size() > 0 &&
        (runoff_coefficients->size(1) != rain.size(1) ||
         runoff_coefficients->size(2) != rain.size(2))) {
      stop("ERROR : the runoff coefficients of " + coefficient_file + " cover " +
           std::to_string(runoff_coefficients->size(1)) + " x " +
           std::to_string(runoff_coefficients->size(2)) +
           " cells, the rain grid of the sub-basin " + std::to_string(rain.size(1)) + " x " +
           std::to_string(rain.size(2)));
    }
    const float* c = runoff_coefficients != nullptr && runoff_coefficients->size() >= n
                         ? runoff_coefficients->data()
                         : nullptr;
    for (int64_t m = 0; m < n; ++m) {
      const double coefficient = c != nullptr ? static_cast<double>(c[m]) : 1.0;
      r[m] = distributed_cell_output(p[m], reservoir_outflow_ratio, coefficient, a);
    }
  }
  (this->*soil_state_procedure)();
  (this->*soil_moisture_saver)();
  (this->*flow_ratio_saver)();
  (this->*reservoir_saver)();
}

void DISTRIBUTED_PRODUCTION_MODEL::clear_infiltrated_flow() { soil_state = 0.0; }

void DISTRIBUTED_PRODUCTION_MODEL::compute_infiltrated_flow() {
  const double newest = soil_memory.top != nullptr ? soil_memory.top->value : 0.0;
  soil_state = newest - (first_work_matrix.is_allocated() ? lumped_rate(first_work_matrix) : 0.0);
}

void DISTRIBUTED_PRODUCTION_MODEL::compute_infiltrated_flow_per_node() {
  if (rain_matrix == nullptr || !second_work_matrix.is_allocated()) return;
  const int64_t n =
      std::min({rain_matrix->size(), first_work_matrix.size(), second_work_matrix.size()});
  const double* p = rain_matrix->data();
  const double* r = first_work_matrix.data();
  double* x = second_work_matrix.data();
  for (int64_t m = 0; m < n; ++m) x[m] = p[m] * reservoir_outflow_ratio - r[m];
}

void DISTRIBUTED_PRODUCTION_MODEL::save_flow_ratio_distributed_production() {
  const double newest = soil_memory.top != nullptr ? soil_memory.top->value : 0.0;
  store_at_step(flow_ratio_series, current_step, newest != 0.0 ? soil_state / newest : 0.0);
}

void DISTRIBUTED_PRODUCTION_MODEL::save_soil_moisture_distributed_production() {
  store_at_step(soil_moisture_series, current_step, soil_moisture_new);
}

void DISTRIBUTED_PRODUCTION_MODEL::save_reservoir_variables_distributed_production() {
  store_at_step(reservoir_level_series, current_step, reservoir_level_new);
  store_at_step(reservoir_outflow_ratio_series, current_step, reservoir_outflow_ratio);
}

void DISTRIBUTED_PRODUCTION_MODEL::destroy_distributed_production() {
  write_list() << "Destructing the distributed_production_model object ...";
  first_work_matrix.deallocate();
  second_work_matrix.deallocate();
  own_coefficients.deallocate();
  for (Array1<double>* s : {&reservoir_outflow_ratio_series, &reservoir_level_series,
                            &flow_ratio_series, &soil_moisture_series}) {
    s->deallocate();
  }
  soil_memory.reset_stack();
  lag_memory.reset_stack();
  rain_matrix = nullptr;
  evaporation_matrix = nullptr;
  runoff_coefficients = nullptr;
  surface_link = nullptr;
  // The laws, the soil-state and reservoir procedures and the savers stay installed: each is
  // one of the module's own, the step calls them without a test, and with the links and the
  // series gone a step after the release computes nothing and records nothing, where a null
  // reference would end the process.
  log.close_log_file();
}

// ---- parameter file -------------------------------------------------------------------------

void DISTRIBUTED_PRODUCTION_MODEL::set_default_parameters_distributed_production() {
  umax = 0.0;
  soil_state = 0.0;
  emptying_rate = 0.0;
  reservoir_height = 0.0;
  infiltration_law = no_infiltration;
  soil_moisture_update = &DISTRIBUTED_PRODUCTION_MODEL::compute_soil_depth_over_time_span;
  reservoir_procedure = &DISTRIBUTED_PRODUCTION_MODEL::no_storage_reservoir;
  soil_state_procedure = &DISTRIBUTED_PRODUCTION_MODEL::clear_infiltrated_flow;
  soil_moisture_saver =
      &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_soil_moisture_distributed_production;
  flow_ratio_saver = &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_flow_ratio_distributed_production;
  reservoir_saver = &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_reservoir_variables;
  time_step /= 3600.0;  // seconds to hours; every call divides again
  if (hydrology_libraries()) time_lag = -1.0;
  infiltration_type = 1;
  write_default_parameters_distributed_production();
}

void DISTRIBUTED_PRODUCTION_MODEL::write_default_parameters_distributed_production() {
  DYNAMIC_LIST_OF_PARAM& production = default_group(default_parameters, production_group);
  production.add_integer_to_parameter_list(
      infiltration_type, "Type of infiltration",
      ", \"no infiltration\" = 0, \"constant infiltration\" = 1,\"Horton\" = 2");
  production.add_double_to_parameter_list(umax, "Umax",
                                          "(Double precision) Maximum capacity Soil Moisture (mm)");
  if (hydrology_libraries()) {
    production.add_double_to_parameter_list(
        time_lag, "Time lag",
        "(Double precision) Time lag to apply to moisture capacity to the infiltration (h)");
  }
  production.add_double_to_parameter_list(
      0.0, "Time span soil",
      "(Double precision) Time interval to consider to determine soil state (s)");
  production.add_integer_to_parameter_list(0, "Storage reservoir",
                                           "(Interger) \"False\" = 0, \"True\" = 1");
  DYNAMIC_LIST_OF_PARAM& horton = default_group(default_parameters, horton_group);
  horton.add_double_to_parameter_list(0.0, "F0",
                                      "(Double precision) Initial infiltration capacity (-)");
  horton.add_double_to_parameter_list(0.0, "Fc",
                                      "(Double precision) Max infiltration capacity (-)");
  horton.add_double_to_parameter_list(
      0.0, "k", "(Double precision) Recession constant of the Horton model (hours)");
  DYNAMIC_LIST_OF_PARAM& reservoir = default_group(default_parameters, reservoir_group);
  reservoir.add_double_to_parameter_list(0.0, "Ts",
                                         "(Double precision) Time to empty reservoir (h)");
  reservoir.add_double_to_parameter_list(0.0, "hs",
                                         "(Double precision) Height of the reservoir (mm)");
  DYNAMIC_LIST_OF_PARAM& saving = default_group(default_parameters, saving_group);
  saving.add_integer_to_parameter_list(
      0, "x",
      "(Integer) Save all the ratio xu, xof, xif and xbf : \"False\" = 0, \"True\" = 1 [-]");
  saving.add_integer_to_parameter_list(
      0, "U", "(Integer) Save the U variable : \"False\" = 0, \"True\" = 1 [-]");
  saving.add_integer_to_parameter_list(
      0, "Reservoir", "(Integer) Save the reservoir variables : \"False\" = 0, \"True\" = 1 [-]");
  DYNAMIC_LIST_OF_PARAM& initial = default_group(default_parameters, initial_group);
  initial.add_double_to_parameter_list(
      0.0, "h storage reservoir",
      "(Double precision) Initial height of water in the reservoir (mm)");
  write_default_parameter_file(*this);
}

void DISTRIBUTED_PRODUCTION_MODEL::read_parameters_distributed_production() {
  // The saved series count the steps of the period in the step's own seconds: the step in
  // hours times 3600 is not always those seconds again (57 s), and would lose the last step.
  const double step_seconds = time_step;
  double initial_height = 0.0;
  double lag_fill = 0.0;  // the fraction the lag memory starts with: F0 under Horton
  // Without a file there is no soil span and no lag (-1 in the hydrology libraries), also when
  // an earlier reading of a file that is gone since gave them.
  soil_time_span = 0.0;
  time_lag = hydrology_libraries() ? -1.0 : 0.0;
  if (begin_parameter_reading(*this, "Read Distributed Production Model Parameters")) {
    parameters.get_integer_parameter("Type of infiltration", production_group, infiltration_type,
                                     0);
    parameters.get_double_parameter("Umax", production_group, umax, 0.0);
    parameters.get_double_parameter("Time lag", production_group, time_lag,
                                    hydrology_libraries() ? -1.0 : 0.0);
    parameters.get_double_parameter("Time span soil", production_group, soil_time_span, 0.0);
    const double soil_span_seconds = soil_time_span;
    soil_time_span /= 3600.0;  // seconds to hours
    int32_t reservoir = 0;
    parameters.get_integer_parameter("Storage reservoir", production_group, reservoir, 0);
    if (reservoir != 0 && reservoir != 1) {
      stop(
          "ERROR : wrong argument in soil file param. for Storage reservoir! It should be a 1 "
          "or 0 only!");
    }
    switch (infiltration_type) {
      case 0:
      case 1:
        infiltration_law = no_infiltration;
        break;
      case 2: {
        horton_parameters.init_list_of_double();
        for (const std::string_view key : {"F0", "Fc", "k"}) {
          double value = 0.0;
          parameters.get_double_parameter(key, horton_group, value, 0.0);
          horton_parameters.add_to_list_of_double(value);
        }
        infiltration_law = horton_infiltration;
        lag_fill = horton_parameters.values(1);
        break;
      }
      default:
        stop("ERROR : this model is not known or implemented yet!");
    }
    // The ranges the memories need, once the file's own two checks have passed.
    require_not_negative(*this, "Umax", umax);
    require_not_negative(*this, "Time span soil", soil_span_seconds);
    const std::string source = "in " + parameter_file_name(*this);
    require_countable_span("Time lag", time_lag, time_step, source, time_lag);
    require_countable_span("Time span soil", soil_time_span, time_step, source, soil_span_seconds);
    if (reservoir == 1) {
      double ts = 0.0;
      parameters.get_double_parameter("Ts", reservoir_group, ts, 0.0);
      parameters.get_double_parameter("hs", reservoir_group, reservoir_height, 0.0);
      parameters.get_double_parameter("h storage reservoir", initial_group, initial_height, 0.0);
      // A reservoir that never empties has no drain rate.
      if (!(ts > 0.0)) {
        stop("ERROR : the time to empty the storage reservoir \"Ts\" of " +
             parameter_file_name(*this) + " must be positive!");
      }
      emptying_rate = reservoir_height / ts;
      reservoir_procedure = &DISTRIBUTED_PRODUCTION_MODEL::storage_reservoir_step;
    }
  }
  const double span = soil_time_span != 0.0
                          ? soil_time_span
                          : static_cast<double>(simulation_end - simulation_start) / 3600.0;
  soil_memory.reset_stack();
  soil_memory.init_stack(0.0, static_cast<double>(simulation_start),
                         ring_capacity(span, time_step));
  reservoir_level_new = initial_height;
  reservoir_level_start = reservoir_level_stage = 0.0;
  rain_end = rain_start = rain_stage = 0.0;
  evaporation_end = evaporation_start = evaporation_stage = 0.0;
  soil_moisture_new = soil_moisture_start = soil_moisture_stage = 0.0;
  // A module read again after its rain matrix was linked gets its work matrices anew.
  if (rain_matrix != nullptr && (model_code == 3 || model_code == 7 || model_code == 8)) {
    make_work_matrices(model_code == 8);
  }
  switch (model_code) {
    case 7:
      soil_state_procedure = &DISTRIBUTED_PRODUCTION_MODEL::compute_infiltrated_flow;
      break;
    case 8:
      soil_state_procedure = &DISTRIBUTED_PRODUCTION_MODEL::compute_infiltrated_flow_per_node;
      break;
    default:
      soil_state_procedure = &DISTRIBUTED_PRODUCTION_MODEL::clear_infiltrated_flow;
  }
  lag_memory.reset_stack();
  lag_memory.init_stack(lag_fill, static_cast<double>(simulation_start),
                        time_lag < 0.0 ? 1 : ring_capacity(time_lag, time_step));
  const int32_t n = series_length_of_step(step_seconds);
  const auto saving = [&](std::string_view key) {
    int32_t flag = 0;
    parameters.get_integer_parameter(key, saving_group, flag, 0);
    return flag == 1;
  };
  // Each series exists only while it is saved.
  const bool ratios = saving("x");
  const bool soil = saving("U");
  const bool reservoir_variables = saving("Reservoir");
  flow_ratio_series = ratios ? Array1<double>(n) : Array1<double>();
  flow_ratio_saver =
      ratios ? &DISTRIBUTED_PRODUCTION_MODEL::save_flow_ratio_distributed_production
             : &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_flow_ratio_distributed_production;
  soil_moisture_series = soil ? Array1<double>(n) : Array1<double>();
  soil_moisture_saver =
      soil ? &DISTRIBUTED_PRODUCTION_MODEL::save_soil_moisture_distributed_production
           : &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_soil_moisture_distributed_production;
  reservoir_level_series = reservoir_variables ? Array1<double>(n) : Array1<double>();
  reservoir_outflow_ratio_series = reservoir_variables ? Array1<double>(n) : Array1<double>();
  reservoir_saver =
      reservoir_variables
          ? &DISTRIBUTED_PRODUCTION_MODEL::save_reservoir_variables_distributed_production
          : &DISTRIBUTED_PRODUCTION_MODEL::skip_saving_reservoir_variables;
}

void DISTRIBUTED_PRODUCTION_MODEL::list_parameters_distributed_production(
    Array1<int32_t>& identifiers, int32_t& set_count, int32_t& parameter_count) {
  if (time_lag >= 0.0) {
    write_list() << "ERROR : Time lag parameter is still not taken into account in an optimisation";
  }
  std::vector<int32_t> ids{112, 113};
  if (infiltration_type == 2) ids.insert(ids.end(), {114, 115});
  if (storage_reservoir_used()) ids.insert(ids.end(), {110, 111});
  list_identifiers(ids, identifiers, set_count, parameter_count);
}

namespace {

// The first two Horton parameters, F0 and Fc, made present.
std::array<double*, 2> horton_pair(DYNAMIC_LIST_OF_DOUBLE& horton) {
  while (horton.count < 2) horton.add_to_list_of_double(0.0);
  return {&horton.values(1), &horton.values(2)};
}

}  // namespace

void DISTRIBUTED_PRODUCTION_MODEL::get_parameter_values_distributed_production(double* values,
                                                                               int32_t rows,
                                                                               int32_t n) {
  int32_t column = 0;
  const auto put = [&](double v) { get_exchange_column(values, rows, n, ++column, v); };
  put(umax);
  put(soil_time_span);
  if (infiltration_type == 2) {
    for (double* p : horton_pair(horton_parameters)) put(*p);
  }
  if (storage_reservoir_used()) {
    put(reservoir_height);
    put(emptying_rate != 0.0 ? reservoir_height / emptying_rate : 0.0);
  }
}

void DISTRIBUTED_PRODUCTION_MODEL::set_parameter_values_distributed_production(
    const double* values, int32_t rows, int32_t n) {
  int32_t column = 0;
  const auto take = [&](double& v) { put_exchange_column(values, rows, n, ++column, v); };
  take(umax);
  double span = soil_time_span;
  take(span);
  require_countable_span("Time span soil", span, time_step, "in the parameter values set (h)",
                         span);
  soil_time_span = span;
  soil_memory.reset_stack();
  soil_memory.init_stack(0.0, static_cast<double>(simulation_start),
                         ring_capacity(soil_time_span, time_step));
  if (infiltration_type == 2) {
    for (double* p : horton_pair(horton_parameters)) take(*p);
  }
  if (storage_reservoir_used()) {
    take(reservoir_height);
    double ts = 0.0;
    take(ts);
    if (ts != 0.0) emptying_rate = reservoir_height / ts;
  }
}

}  // namespace nolt
