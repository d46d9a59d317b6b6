#include "hydrology/models/base/mesh_gen_hydrology.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/dates/date_time.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

MESH_GEN_HYDROLOGY::MESH_GEN_HYDROLOGY() {
  parameters.init_parameter_groups();
  default_parameters.init_parameter_groups();
}

MESH_GEN_HYDROLOGY::~MESH_GEN_HYDROLOGY() = default;

void MESH_GEN_HYDROLOGY::initialise_model() {
  impose_model_parameters();
  read_parameters();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_GEN_HYDROLOGY::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return get_exchange_coordinates_mesh_gen_hydrology();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX>
MESH_GEN_HYDROLOGY::get_exchange_coordinates_mesh_gen_hydrology() {
  return std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
}

void MESH_GEN_HYDROLOGY::make_exchange_lists(int32_t, int32_t, EXCHANGE_LIST_OF_VERTEX&,
                                             std::array<int32_t, 2>& result) {
  make_exchange_lists_mesh_gen_hydrology(result);
}

void MESH_GEN_HYDROLOGY::make_exchange_lists_mesh_gen_hydrology(std::array<int32_t, 2>& result) {
  result = {0, 0};
}

void MESH_GEN_HYDROLOGY::get_values_for_exchange(double* row, int32_t& nrow, int32_t& kind,
                                                 int32_t pass_through) {
  get_exchange_values_mesh_gen_hydrology(row, nrow, kind, pass_through);
}

void MESH_GEN_HYDROLOGY::put_values_from_exchange(const double* row, int32_t& nrow, int32_t& kind,
                                                  int32_t pass_through) {
  put_exchange_values_mesh_gen_hydrology(row, nrow, kind, pass_through);
}

void MESH_GEN_HYDROLOGY::get_exchange_values_mesh_gen_hydrology(double*, int32_t, int32_t,
                                                                int32_t) {}

void MESH_GEN_HYDROLOGY::put_exchange_values_mesh_gen_hydrology(const double*, int32_t, int32_t,
                                                                int32_t) {}

void MESH_GEN_HYDROLOGY::list_parameters(Array1<int32_t>&, int32_t& set_count,
                                         int32_t& parameter_count) {
  set_count = 0;
  parameter_count = 0;
}

INFILTRATION_ZONE* MESH_GEN_HYDROLOGY::get_infiltration_zone(int32_t n) {
  return get_infiltration_zone_mesh_gen_hydrology(n);
}

INFILTRATION_ZONE* MESH_GEN_HYDROLOGY::get_infiltration_zone_mesh_gen_hydrology(int32_t) {
  return nullptr;
}

HEADER_NOLT_ARRAY MESH_GEN_HYDROLOGY::get_mesh_header() {
  return get_mesh_header_mesh_gen_hydrology();
}

HEADER_NOLT_ARRAY MESH_GEN_HYDROLOGY::get_mesh_header_mesh_gen_hydrology() { return {}; }

void MESH_GEN_HYDROLOGY::extra_outputs_hook(MESH_GEN* partner, std::optional<int32_t> first,
                                            std::optional<int32_t>) {
  if (partner != nullptr) connect(*partner, first.value_or(0));
}

void MESH_GEN_HYDROLOGY::clear_results(std::optional<int32_t> first_step) {
  clear_results_mesh_gen_hydrology(first_step);
}

void MESH_GEN_HYDROLOGY::clear_results_mesh_gen_hydrology(std::optional<int32_t>) {}

void MESH_GEN_HYDROLOGY::connect(MESH_GEN&, int32_t) {}

int32_t MESH_GEN_HYDROLOGY::series_length() const { return series_length_of_step(time_step * 3600.0); }

int32_t MESH_GEN_HYDROLOGY::series_length_of_step(double step_seconds) const {
  double whole_steps = static_cast<double>(simulation_end - simulation_start) / step_seconds;
  // A step kept in hours and taken back to seconds misses its own seconds by a rounding (57 s
  // as 57/3600 h times 3600 is a little more): a count that close to a whole number is it.
  const double nearest = std::round(whole_steps);
  if (std::fabs(whole_steps - nearest) <= 1.0e-9 * std::max(1.0, std::fabs(nearest))) {
    whole_steps = nearest;
  }
  const double steps = whole_steps + 1.0;
  if (!(steps > 0.0)) return 0;
  if (steps >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(std::trunc(steps));
}

int32_t MESH_GEN_HYDROLOGY::convert_step_to_hours() {
  const int32_t steps = series_length_of_step(time_step);
  time_step /= 3600.0;
  return steps;
}

void MESH_GEN_HYDROLOGY::write_log_entry(std::string_view message) {
  log.write_to_file(message, std::nullopt, std::nullopt, true, verbose);
}

void MESH_GEN_HYDROLOGY::list_identifiers(std::initializer_list<int32_t> ids, int32_t count,
                                          Array1<int32_t>& identifiers, int32_t& set_count,
                                          int32_t& parameter_count) {
  std::vector<int32_t> first(ids);
  first.resize(static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(first.size()))));
  list_identifiers(first, identifiers, set_count, parameter_count);
}

void MESH_GEN_HYDROLOGY::list_identifiers(const std::vector<int32_t>& ids,
                                          Array1<int32_t>& identifiers, int32_t& set_count,
                                          int32_t& parameter_count) {
  parameter_count = static_cast<int32_t>(ids.size());
  identifiers.deallocate();
  identifiers.allocate(parameter_count);
  for (int32_t k = 1; k <= parameter_count; ++k) identifiers(k) = ids[static_cast<size_t>(k - 1)];
  set_count = 1;
}

void MESH_GEN_HYDROLOGY::get_parameter_column(double* first, int32_t stride, int32_t width,
                                          std::initializer_list<double> values) {
  int32_t column = 0;
  for (double v : values) get_exchange_column(first, stride, width, ++column, v);
}

void MESH_GEN_HYDROLOGY::put_parameter_column(const double* first, int32_t stride, int32_t width,
                                          std::initializer_list<double*> values) {
  int32_t column = 0;
  for (double* v : values) put_exchange_column(first, stride, width, ++column, *v);
}

bool hydrology_libraries() {
  const LibraryVariant v = library_variant();
  return v == LibraryVariant::nolt_hydrology || v == LibraryVariant::nolt_dll;
}

void take_value_reference(MESH_GEN& partner, int32_t kind, double*& reference) {
  double* found =
      partner.get_value_pointer_by_kind(kind, std::nullopt, std::nullopt, 0.0, 0.0, 0.0);
  if (found != nullptr) reference = found;
}

void take_step_outflow_reference(MESH_GEN& partner, int32_t kind, double*& reference) {
  auto* module = dynamic_cast<MESH_GEN_HYDROLOGY*>(&partner);
  if (module == nullptr) {
    take_value_reference(partner, kind, reference);
    return;
  }
  if (double* found = module->get_step_outflow_pointer(kind)) reference = found;
}

double* exchange_column(double* row, int32_t nrow, int32_t kind, int32_t column) {
  if (row == nullptr || nrow < 1 || column < 1 || column > kind) return nullptr;
  return row + static_cast<int64_t>(column - 1) * nrow;
}

const double* exchange_column(const double* row, int32_t nrow, int32_t kind, int32_t column) {
  return exchange_column(const_cast<double*>(row), nrow, kind, column);
}

void get_exchange_column(double* row, int32_t nrow, int32_t kind, int32_t column, double value) {
  if (double* cell = exchange_column(row, nrow, kind, column)) *cell = value;
}

void put_exchange_column(const double* row, int32_t nrow, int32_t kind, int32_t column,
                         double& value) {
  if (const double* cell = exchange_column(row, nrow, kind, column)) value = *cell;
}

void get_froude_columns(double* values, int32_t rows, int32_t n,
                        const std::array<double*, 5>& quantities, int32_t recompute_state) {
  for (int32_t c = 1; c <= 5; ++c) get_exchange_column(values, rows, n, c, *quantities[c - 1]);
  if (n >= 6) get_exchange_column(values, rows, n, n, recompute_state % 2 != 0 ? 1.0 : 0.0);
}

bool set_froude_columns(const double* values, int32_t rows, int32_t n,
                        const std::array<double*, 5>& quantities, int32_t& recompute_state) {
  for (int32_t c = 1; c <= 5; ++c) {
    const double* v = exchange_column(values, rows, n, c);
    if (v != nullptr && *v != *quantities[c - 1]) {
      *quantities[c - 1] = *v;
      recompute_state = -1;
    }
  }
  if (n < 6 || *exchange_column(values, rows, n, n) != 0.0) return false;
  recompute_state = 0;
  return true;
}

void clear_from_step(Array1<double>& series, std::optional<int32_t> first_step) {
  for (int64_t k = std::max<int64_t>(first_step.value_or(1), series.lbound()); k <= series.ubound();
       ++k) {
    series(k) = 0.0;
  }
}

namespace {

std::string step_date(const FORCING_RUN& run, int32_t k) {
  DATE_TIME date;
  date.seconds_since_1970 = run.start + static_cast<int64_t>(std::trunc((k - 1) * run.dt));
  date.compute_date_of_seconds();
  return date.format_date(true);
}

}  // namespace

double forcing_value(const FORCING_RUN& run, const Array1<double>& series, std::string_view name,
                     int32_t k) {
  if (k >= series.lbound() && k <= series.ubound()) return series(k);
  if (series.size() == 0) return 0.0;
  stop("ERROR: the " + std::string(name) + " series of " +
       std::string(trim_trailing_blanks(run.path)) + " holds " + std::to_string(series.size()) +
       " steps and has no value at step " + std::to_string(k) + " (" + step_date(run, k) + ")");
}

double rain_or_evaporation_value(const FORCING_RUN& run, const Array1<double>& series,
                                 std::string_view name, int32_t k) {
  const double value = forcing_value(run, series, name, k);
  if (value >= 0.0) [[likely]]
    return value;
  stop("ERROR: the " + std::string(name) + " series of " +
       std::string(trim_trailing_blanks(run.path)) + " gives at step " + std::to_string(k) + " (" +
       step_date(run, k) + ") the value " + format_shortest(value) +
       " mm/h: a rain or an evaporation is 0 or above (a missing value of its source file stops "
       "where that file is read)");
}

}  // namespace nolt
