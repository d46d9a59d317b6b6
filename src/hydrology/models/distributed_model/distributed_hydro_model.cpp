#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {
namespace {

// Outflow components kept by a model type.
int32_t component_count(int32_t type) {
  return static_cast<int32_t>(output_codes_of_model_type(type).size());
}

}  // namespace

std::span<const int32_t> output_codes_of_model_type(int32_t type) {
  static constexpr int32_t reservoir[] = {5};
  static constexpr int32_t one[] = {6};
  static constexpr int32_t two[] = {6, 7};
  static constexpr int32_t three[] = {6, 7, 8};
  switch (type) {
    case 1:
      return reservoir;
    case 3:
    case 9:
    case 10:
    case 11:
    case 12:
      return one;
    case 7:
    case 8:
      return two;
    case 2:
    case 4:
    case 5:
    case 6:
      return three;
    default:
      return {};
  }
}

void DISTRIBUTED_HYDRO_MODEL::write_input_matrices_distributed_hydro_model() {
  for (int32_t s = 1; s <= nb_subbasins; ++s) {
    if (HYDRO_MODEL* model = subbasin_model(s)) model->write_input_all_time_steps_hydro_model();
  }
}

void DISTRIBUTED_HYDRO_MODEL::initialise_model() { init_distributed_hydro_model(); }

void DISTRIBUTED_HYDRO_MODEL::init_distributed_hydro_model() {
  DISTRIBUTED_INITIALISATION init;
  log_initialisation_entry(*this);
  resolve_working_directory(*this);
  write_default_parameters_phase(*this);
  read_fallback_values(*this, init);
  read_main_parameter_file(*this, init);
  read_measuring_stations(*this, init);
  read_outlet(init);
  read_topographical_mesh(*this, init);
  read_model_type(*this, init);
  read_calculation_method(*this, init);
  read_time_window_and_sources(*this, init);
  prepare_drainage_basin(*this, init);
  delimit_subbasins_and_read_maps(*this, init);
  if (quit_after_preprocessing_phase(*this)) {
    init.parameters = nullptr;
    return;
  }
  create_subbasin_models(*this, init);
  prepare_meteorological_inputs(*this, init);
  create_output_tables(*this, init);
  read_subbasin_inputs(*this, init);
  write_input_matrices_phase(*this, init);
  initialise_subbasin_models(*this);
  finish_initialisation(*this, init);
}

DISTRIBUTED_HYDRO_MODEL::~DISTRIBUTED_HYDRO_MODEL() { destroy_distributed_hydro_model(); }

void DISTRIBUTED_HYDRO_MODEL::destroy_distributed_hydro_model() {
  write_list() << "Destructing the distributed_hydro_model object ...";
  subbasin_map.reset();
  time_delay_map.reset();
  runoff_coefficient_map.reset();
  // Sub-basin 1, the outlet's, goes first.
  for (auto& model : subbasin_models) model.reset();
  subbasin_models.deallocate();
  active_output_pointers.deallocate();
  outflows.deallocate();
  subbasin_time_delays.deallocate();
  outlet_node = nullptr;
  first_host_callback = nullptr;
  model_outputs_callback = nullptr;
  log.close_log_file();
}

HYDRO_MODEL* DISTRIBUTED_HYDRO_MODEL::subbasin_model(int32_t s) const {
  return s >= 1 && s <= subbasin_models.size() ? subbasin_models(s).get() : nullptr;
}

void DISTRIBUTED_HYDRO_MODEL::compute_time_step_distributed_hydro_model() {
  const int32_t k = time_index;
  const int32_t stored = component_count(hydrological_model_type);
  for (int32_t i = 1; i <= nb_computed_subbasins(); ++i) {
    HYDRO_MODEL* model = subbasin_model(computation_order.values(i));
    if (model == nullptr) continue;
    model->time_index = k;
    model->current_time = current_time;
    model->compute_one_time_step();
    // Steps outside the window store nothing.
    if (k < 1 || k > outflows.size(1) || i > outflows.size(3)) continue;
    for (int32_t m = 1; m <= std::min<int32_t>(stored, outflows.size(2)); ++m) {
      const double* value = i <= active_output_pointers.size(1) && m <= active_output_pointers.size(2)
                                ? active_output_pointers(i, m)
                                : nullptr;
      if (value == nullptr) continue;
      // A store gone wrong shows in what the sub-basin gives: the run stops at that step,
      // the outflows of the steps before it whole.
      if (!std::isfinite(*value))
        stop("ERROR in the hydrological model: the outflow " + std::to_string(m) + " of the sub-basin " +
                 std::to_string(model->subbasin_number) + " is " + format_shortest(*value) + " at step " +
                 std::to_string(k) + " (time " + format_shortest(current_time) + ")",
             &log);
      outflows(k, m, i) = *value;
    }
  }
}

void DISTRIBUTED_HYDRO_MODEL::write_lumped_inputs_distributed_hydro_model() {
  for (int32_t s = 1; s <= nb_subbasins; ++s) {
    if (HYDRO_MODEL* model = subbasin_model(s)) model->write_lumped_inputs_hydro_model();
  }
}

void DISTRIBUTED_HYDRO_MODEL::set_initial_conditions_distributed_hydro_model() {
  for (int32_t s = 1; s <= nb_subbasins; ++s) {
    if (HYDRO_MODEL* model = subbasin_model(s)) model->prepare_simulation_start();
  }
}

void DISTRIBUTED_HYDRO_MODEL::clear_results_distributed_hydro_model(
    std::optional<int32_t> first_step) {
  for (int32_t s = 1; s <= nb_subbasins; ++s) {
    if (HYDRO_MODEL* model = subbasin_model(s)) model->clear_results_hydro_model(first_step);
  }
}

void DISTRIBUTED_HYDRO_MODEL::close_results_distributed_hydro_model() {
  for (int32_t i = 1; i <= nb_computed_subbasins(); ++i) {
    if (HYDRO_MODEL* model = subbasin_model(computation_order.values(i))) model->close_results();
  }
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> DISTRIBUTED_HYDRO_MODEL::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return get_exchange_coordinates_distributed_hydro_model();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX>
DISTRIBUTED_HYDRO_MODEL::get_exchange_coordinates_distributed_hydro_model() {
  auto points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  points->resize_exchange_list_of_vertex(1);
  points->vertices(1).set_vertex(0.0, 0.0, 0.0);
  return points;
}

void DISTRIBUTED_HYDRO_MODEL::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                                  EXCHANGE_LIST_OF_VERTEX& points,
                                                  std::array<int32_t, 2>& result) {
  make_exchange_lists_distributed_hydro_model(exchange_type, location_code, points, result);
}

void DISTRIBUTED_HYDRO_MODEL::make_exchange_lists_distributed_hydro_model(
    int32_t exchange_type, int32_t second, EXCHANGE_LIST_OF_VERTEX& points,
    std::array<int32_t, 2>& result) {
  if (!exchange_lists) {
    exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    exchange_lists->init_list_of_exchange_lists();
  }
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list(&points, exchange_type);
  list.location_code = second;
  const int32_t nsel = nb_computed_subbasins();
  if (hydrology_libraries()) {
    // These libraries exchange the calibration columns of the computed sub-basins.
    Array1<int32_t> identifiers;
    int32_t rows = 0;
    int32_t n = 0;
    list_parameters_distributed_hydro_model(identifiers, rows, n, 0);
    list.value_count = n;
  } else {
    switch (hydrological_model_type) {
      case 2:
        list.value_count = 12 * nsel;
        break;
      case 4:
        list.value_count = 9 * nsel;
        break;
      case 6:
        list.value_count = 4 * nsel;
        break;
      case 7:
        list.value_count = 13 * nsel;
        break;
      case 5: {
        list.value_count = 11 * nsel;
        // The first computed sub-basin's unit-hydrograph method: 12 Froude, 14 Nash.
        std::vector<double> method(static_cast<size_t>(std::max(nsel, 1)), 0.0);
        if (nsel >= 1) get_exchange_values_distributed_hydro_model(method.data(), nsel, 1, 0);
        if (method[0] == 12.0) list.value_count += 5 * nsel;
        if (method[0] == 14.0) list.value_count += 2 * nsel;
        break;
      }
      default:
        break;
    }
  }
  const int32_t n = std::max(points.vertex_count, 1);
  list.indices = Array1<int32_t>(n);
  list.indices(1) = 1;
  result = {exchange_lists->count, list.value_count};
}

void DISTRIBUTED_HYDRO_MODEL::get_values_for_exchange(double* values, int32_t& nrow, int32_t& ncol,
                                                      int32_t pass_through) {
  if (hydrology_libraries()) {
    get_parameter_values_distributed_hydro_model(values, nrow, ncol, pass_through);
  } else {
    get_exchange_values_distributed_hydro_model(values, nrow, ncol, pass_through);
  }
}

void DISTRIBUTED_HYDRO_MODEL::put_values_from_exchange(const double* values, int32_t& nrow,
                                                       int32_t& ncol, int32_t pass_through) {
  if (hydrology_libraries()) {
    set_parameter_values_distributed_hydro_model(values, nrow, ncol, pass_through);
  } else {
    put_exchange_values_distributed_hydro_model(values, nrow, ncol, pass_through);
  }
}

namespace {

// Types whose sub-basins take a trailing recompute flag after the caller's columns.
bool widened_row(int32_t type, int32_t ncol) {
  return type == 7 || (type == 5 && (ncol == 5 || ncol == 16));
}

// Hands row i of the caller's nrow x ncol matrix to the i-th computed sub-basin, i up to the
// smaller of nsel and nrow: `exchange` gets the first value of the row as the sub-basin sees
// it, the row count of its matrix and its width. A widened row is a copy of ncol + 1 values
// whose trailing flag is `flag`; a get copies its first ncol values back into the caller's row.
template <class T, class EXCHANGE>
void exchange_rows(const DISTRIBUTED_HYDRO_MODEL& d, T* values, int32_t nrow, int32_t ncol,
                   double flag, const EXCHANGE& exchange) {
  const int32_t nsel = std::min(d.nb_computed_subbasins(), nrow);
  const bool widened = widened_row(d.hydrological_model_type, ncol);
  std::vector<double> row(static_cast<size_t>(ncol) + 1);
  for (int32_t i = 1; i <= nsel; ++i) {
    HYDRO_MODEL* model = d.subbasin_model(d.computation_order.values(i));
    if (model == nullptr) continue;
    T* first = values + (i - 1);
    if (!widened) {
      exchange(*model, first, nrow, ncol);
      continue;
    }
    for (int32_t c = 1; c <= ncol; ++c) row[c - 1] = first[int64_t{c - 1} * nrow];
    row[ncol] = flag;
    exchange(*model, row.data(), 1, ncol + 1);
    if constexpr (!std::is_const_v<T>) {
      for (int32_t c = 1; c <= ncol; ++c) first[int64_t{c - 1} * nrow] = row[c - 1];
    }
  }
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::get_exchange_values_distributed_hydro_model(double* values,
                                                                          int32_t nrow,
                                                                          int32_t ncol,
                                                                          int32_t pass_through) {
  // The trailing flag of a widened row is dropped.
  exchange_rows(*this, values, nrow, ncol, 0.0,
                [&](HYDRO_MODEL& m, double* row, int32_t rows, int32_t kind) {
                  m.get_values_for_exchange(row, rows, kind, pass_through);
                });
}

void DISTRIBUTED_HYDRO_MODEL::put_exchange_values_distributed_hydro_model(const double* values,
                                                                          int32_t nrow,
                                                                          int32_t ncol,
                                                                          int32_t pass_through) {
  // A widened row ends with the flag 1.0.
  exchange_rows(*this, values, nrow, ncol, 1.0,
                [&](HYDRO_MODEL& m, const double* row, int32_t rows, int32_t kind) {
                  m.put_values_from_exchange(row, rows, kind, pass_through);
                });
}

void DISTRIBUTED_HYDRO_MODEL::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                                              int32_t& parameter_count) {
  list_parameters_distributed_hydro_model(identifiers, set_count, parameter_count, 0);
}

void DISTRIBUTED_HYDRO_MODEL::list_parameters(Array1<int32_t>& identifiers, int32_t& set_count,
                                              int32_t& parameter_count, int32_t selector) {
  list_parameters_distributed_hydro_model(identifiers, set_count, parameter_count, selector);
}

void DISTRIBUTED_HYDRO_MODEL::list_parameters_distributed_hydro_model(Array1<int32_t>& identifiers,
                                                                      int32_t& rows, int32_t& n,
                                                                      int32_t selector) {
  const int32_t count = nb_computed_subbasins();
  nb_parameters_by_subbasin.deallocate();
  nb_parameters_by_subbasin.allocate(count);
  std::vector<int32_t> list;
  rows = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t number = computation_order.values(i);
    nb_parameters_by_subbasin(i) = 0;
    HYDRO_MODEL* model = subbasin_model(number);
    if (model == nullptr) continue;
    Array1<int32_t> ids;
    int32_t k = 0;
    model->list_parameters_subbasin(ids, rows, k, 0);
    nb_parameters_by_subbasin(i) = k;
    const bool selected = selector == 0 || selector == number;
    for (int32_t c = 1; c <= k; ++c) list.push_back(selected ? ids(c) : 0);
  }
  n = static_cast<int32_t>(list.size());
  identifiers.deallocate();
  identifiers.allocate(n);
  for (int32_t c = 1; c <= n; ++c) identifiers(c) = list[static_cast<size_t>(c - 1)];
}

namespace {

// Hands each computed sub-basin its listed count of columns of row 1, from the first column
// on; `exchange` gets the sub-basin, its first column and its count. Get and set read the
// counts of the last list: without one, or after the sub-basins changed, the columns would be
// misplaced.
template <class T, class EXCHANGE>
void exchange_subbasin_columns(const DISTRIBUTED_HYDRO_MODEL& d, T* values, int32_t rows,
                               int32_t n, const EXCHANGE& exchange) {
  const int32_t count = d.nb_computed_subbasins();
  if (!d.nb_parameters_by_subbasin.is_allocated() || d.nb_parameters_by_subbasin.size() != count) {
    stop("ERROR : the parameters of the distributed model must be listed before they are read or "
         "set!");
  }
  // A matrix without rows (a zone without exchange points) has no row 1 to give or take.
  if (rows < 1) return;
  const int32_t stride = rows;
  int32_t column = 1;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t k = d.nb_parameters_by_subbasin(i);
    HYDRO_MODEL* model = d.subbasin_model(d.computation_order.values(i));
    if (k <= 0 || model == nullptr) continue;
    if (column + k - 1 > n) {
      stop("ERROR : the parameter matrix of the distributed model holds " + std::to_string(n) +
           " columns, fewer than its sub-basins list!");
    }
    exchange(*model, values + static_cast<int64_t>(column - 1) * stride, stride, k);
    column += k;
  }
}

}  // namespace

void DISTRIBUTED_HYDRO_MODEL::get_parameter_values_distributed_hydro_model(double* values,
                                                                           int32_t rows, int32_t n,
                                                                           int32_t context) {
  exchange_subbasin_columns(*this, values, rows, n,
                            [&](HYDRO_MODEL& m, double* first, int32_t stride, int32_t k) {
                              m.get_parameter_values_subbasin(first, stride, k, context);
                            });
}

void DISTRIBUTED_HYDRO_MODEL::set_parameter_values_distributed_hydro_model(const double* values,
                                                                           int32_t rows, int32_t n,
                                                                           int32_t context) {
  exchange_subbasin_columns(*this, values, rows, n,
                            [&](HYDRO_MODEL& m, const double* first, int32_t stride, int32_t k) {
                              m.set_parameter_values_subbasin(first, stride, k, context);
                            });
}

double* DISTRIBUTED_HYDRO_MODEL::get_value_pointer_by_kind(int32_t, std::optional<int32_t>,
                                                           std::optional<int32_t>, double, double,
                                                           double) {
  // The basin offers no reference of its own.
  return nullptr;
}

Array2<double> DISTRIBUTED_HYDRO_MODEL::get_model_outputs_distributed_hydro_model() {
  const int32_t n = std::max(time_step_count, 0);
  Array2<double> result(n, 2);
  for (int32_t k = 1; k <= n; ++k) {
    result(k, 1) = static_cast<double>(simulation_start) + (k - 1) * time_step;
  }
  const int32_t last = nb_computed_subbasins();
  const auto component = [&](int32_t k, int32_t m) {
    return k <= outflows.size(1) && m <= outflows.size(2) && last <= outflows.size(3)
               ? outflows(k, m, last)
               : 0.0;
  };
  if (model_outputs_callback != nullptr) {
    Array2<double> work = result;
    model_outputs_callback(work.data());
    return work;
  }
  if (last < 1) return result;
  for (int32_t k = 1; k <= n; ++k) {
    combine_model_output(hydrological_model_type, component(k, 1), component(k, 2),
                         component(k, 3), result(k, 2));
  }
  return result;
}

}  // namespace nolt
