#include "hydrology/models/distributed/distributed_transfer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/base/result_files.hpp"
#include "hydrology/models/distributed/distributed_production.hpp"
#include "hydrology/models/parameters/module_parameter_files.hpp"
#include "hydrology/models/subbasin/hydro_model.hpp"

namespace nolt {

DISTRIBUTED_TRANSFER_MODEL::DISTRIBUTED_TRANSFER_MODEL() {
  module_name = "Distributed Transfer Model";
}

DISTRIBUTED_TRANSFER_MODEL::~DISTRIBUTED_TRANSFER_MODEL() { destroy_distributed_transfer(); }

void DISTRIBUTED_TRANSFER_MODEL::initialise_distributed_transfer() {
  impose_model_parameters_distributed_transfer();
  read_parameters_distributed_transfer();
}

void DISTRIBUTED_TRANSFER_MODEL::impose_model_parameters_distributed_transfer() {
  write_log_entry("Impose Model Parameters for Distributed Transfer Model");
  reset_counters();
}

void DISTRIBUTED_TRANSFER_MODEL::compute_time_step_distributed_transfer() {
  if (step_begin != nullptr) (this->*step_begin)();
  if (scheme_step != nullptr) (this->*scheme_step)();
}

void DISTRIBUTED_TRANSFER_MODEL::set_initial_conditions_distributed_transfer() {
  inflow_end = inflow_start = inflow_stage = 0.0;
  outflow_new = outflow_start = outflow_stage = 0.0;
}

void DISTRIBUTED_TRANSFER_MODEL::get_exchange_values_distributed_transfer(double* row, int32_t nrow,
                                                                          int32_t kind) {
  const std::array<double, 5> p{froude_min_river, froude_max_river, froude_min_basin,
                                froude_max_basin, froude_discharge};
  for (int32_t c = 0; c < 5; ++c) get_exchange_column(row, nrow, kind, 9 + c, p[c]);
  get_exchange_column(row, nrow, kind, 14, recompute_state % 2 != 0 ? 1.0 : 0.0);
}

void DISTRIBUTED_TRANSFER_MODEL::put_exchange_values_distributed_transfer(const double* row,
                                                                          int32_t nrow,
                                                                          int32_t kind) {
  const std::array<double*, 5> p{&froude_min_river, &froude_max_river, &froude_min_basin,
                                 &froude_max_basin, &froude_discharge};
  for (int32_t c = 0; c < 5; ++c) {
    const double* v = exchange_column(row, nrow, kind, 9 + c);
    if (v != nullptr && *v != *p[c]) {
      *p[c] = *v;
      recompute_state = -1;
    }
  }
  const double* flag = exchange_column(row, nrow, kind, 14);
  if (flag != nullptr && *flag == 0.0) recompute_state = 0;
}

void DISTRIBUTED_TRANSFER_MODEL::close_results_distributed_transfer() {
  write_series_file_pair(output_path, "", simulation_start, time_step, outflow_series);
}

void DISTRIBUTED_TRANSFER_MODEL::connect_distributed_transfer(MESH_GEN& partner, int32_t kind) {
  switch (kind) {
    case 10:
      take_value_reference(partner, 10, inflow_link);
      return;
    case 15:
    case 19: {
      auto* production = dynamic_cast<DISTRIBUTED_PRODUCTION_MODEL*>(&partner);
      if (production == nullptr) stop("ERROR: this type is not one expected or implemented yet!");
      const Array2<double>& values =
          kind == 15 ? production->first_work_matrix : production->second_work_matrix;
      if (!values.is_allocated()) {
        stop(kind == 15 ? "ERROR: the runoff matrix is not allocated"
                        : "ERROR: the xif matrix is not allocated");
      }
      node_values = &values;
      return;
    }
    case 16: {
      auto* model = dynamic_cast<HYDRO_MODEL*>(&partner);
      if (model == nullptr) stop("ERROR: this type is not one expected or implemented yet!");
      travel_time_groups = &model->isochrone_classes;
      return;
    }
    case 17:
      take_value_reference(partner, 17, surface);
      return;
    default:
      return;
  }
}

void DISTRIBUTED_TRANSFER_MODEL::clear_results_distributed_transfer(
    std::optional<int32_t> first_step) {
  clear_from_step(outflow_series, first_step);
}

void DISTRIBUTED_TRANSFER_MODEL::begin_step_distributed_transfer() {
  outflow_start = outflow_stage = outflow_new;
  outflow_new = 0.0;
}

void DISTRIBUTED_TRANSFER_MODEL::begin_step_with_inputs_distributed_transfer() {
  begin_step_distributed_transfer();
  inflow_start = inflow_stage = inflow_end;
  inflow_end = input_value(inflow_link);
}

void DISTRIBUTED_TRANSFER_MODEL::distributed_transfer_step() {
  const int32_t t = current_step;
  const int32_t n = std::min<int32_t>(step_count, static_cast<int32_t>(outflow_series.size()));
  const DYNAMIC_SET_OF_INTEGERS* groups =
      travel_time_groups != nullptr ? travel_time_groups->get() : nullptr;
  if (groups != nullptr && node_values != nullptr && time_scale >= 1) {
    const Array2<double>& v = *node_values;
    const double area = input_value(surface);
    // Every contribution is a rate over the sub-basin: a surface that is none gives no rate.
    if (!(area > 0.0) || std::isinf(area)) {
      bool any_node = false;
      for (int32_t g = 1; g <= groups->count && !any_node; ++g) any_node = groups->members(g).count > 0;
      if (any_node) {
        stop("ERROR : the surface of the sub-basin routed by " + parameter_file_name(*this) +
             " must be above 0 and finite :" + list_directed_double(area));
      }
    }
    const double per_surface = 3.6e6 / area;
    for (int32_t g = 0; g < groups->count; ++g) {
      const int64_t s0 = int64_t{t} + int64_t{g} * time_scale;
      if (s0 > n) continue;
      const int64_t s1 = std::min<int64_t>(s0 + time_scale - 1, n);
      const DYNAMIC_LIST_OF_INTEGER& group = groups->members(g + 1);
      for (int32_t m = 1; m <= group.count; ++m) {
        int32_t ci = 0;
        int32_t cj = 0;
        split_linear_index_2d(group.values(m), group.row_length, ci, cj);
        if (ci < 1 || cj < 1 || ci > v.size(1) || cj > v.size(2)) continue;
        // The node's rate over the window, then over the sub-basin, rounded in that order.
        const double c = (v(ci, cj) * cell_measure / time_scale) * per_surface;
        for (int64_t s = std::max<int64_t>(s0, 1); s <= s1; ++s) outflow_series(s) += c;
      }
    }
  }
  outflow_new = t >= 1 && t <= n ? outflow_series(t) : 0.0;
}

void DISTRIBUTED_TRANSFER_MODEL::store_distributed_transfer_output() {
  outflow_new = inflow_end;
  store_at_step(outflow_series, current_step, inflow_end);
}

void DISTRIBUTED_TRANSFER_MODEL::destroy_distributed_transfer() {
  write_list() << "Destructing the distributed_transfer_model object ...";
  outflow_series.deallocate();
  // A step after the release does nothing.
  step_begin = nullptr;
  scheme_step = nullptr;
  travel_time_groups = nullptr;
  node_values = nullptr;
  inflow_link = nullptr;
  surface = nullptr;
  log.close_log_file();
}

// ---- parameter file -------------------------------------------------------------------------

void DISTRIBUTED_TRANSFER_MODEL::set_default_parameters_distributed_transfer() {
  time_scale = 1;
  froude_min_river = 0.1;
  froude_max_river = 2.0;
  froude_min_basin = 0.5;
  froude_max_basin = 5.0;
  froude_discharge = 100.0;
  froude_based = false;
  write_default_parameters_distributed_transfer();
}

void DISTRIBUTED_TRANSFER_MODEL::write_default_parameters_distributed_transfer() {
  DYNAMIC_LIST_OF_PARAM& group = default_group(default_parameters, "UH distributed parameters");
  group.add_integer_to_parameter_list(time_scale, "Time scale", "[-]");
  write_default_parameter_file(*this);
}

void DISTRIBUTED_TRANSFER_MODEL::read_parameters_distributed_transfer() {
  write_log_entry("Initialisation of Distributed Transfer Model Parameters");
  set_default_parameters();
  const double dt_seconds = time_step;
  time_step /= 3600.0;  // seconds to hours
  set_initial_conditions_distributed_transfer();
  step_count = dt_seconds > 0.0
                   ? static_cast<int32_t>(std::trunc(
                         static_cast<double>(simulation_end - simulation_start) / dt_seconds + 1.0))
                   : 0;
  switch (model_code) {
    case 3:
    case 7:
    case 8:
      step_begin = &DISTRIBUTED_TRANSFER_MODEL::begin_step_distributed_transfer;
      scheme_step = &DISTRIBUTED_TRANSFER_MODEL::distributed_transfer_step;
      break;
    case 4:
      step_begin = &DISTRIBUTED_TRANSFER_MODEL::begin_step_with_inputs_distributed_transfer;
      scheme_step = &DISTRIBUTED_TRANSFER_MODEL::store_distributed_transfer_output;
      break;
    default:
      // No step procedure would be installed: the module cannot run.
      stop("ERROR: the distributed transfer module of " + parameter_file_name(*this) +
           " has the kind " + std::to_string(model_code) + ", not 3, 4, 7 or 8!");
  }
  outflow_series = Array1<double>(std::max(step_count, 0));
  if (read_parameter_file_when_present(*this)) {
    // A key without a value would read as a window of 0 steps, a value the file never gave.
    parameters.require_number_given("Time scale", "UH distributed parameters");
    parameters.get_integer_parameter("Time scale", "UH distributed parameters", time_scale, 1);
  }
  // The window of W steps shares each contribution out: it needs one step at least.
  require_positive(*this, "Time scale", time_scale);
}

}  // namespace nolt
