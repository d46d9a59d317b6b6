#include "hydrology/test_functions/mesh_0d.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {
namespace {

// Variables, outputs and coefficients of each kind code, -55 to -51.
struct DIMENSIONS {
  int32_t variables, outputs, coefficients;
};
constexpr std::array<DIMENSIONS, 5> kind_dimensions{
    {{4, 1, 0}, {2, 1, 6}, {1, 1, 4}, {1, 1, 3}, {1, 1, 2}}};

constexpr std::array<std::string_view, 6> coefficient_keys{"a", "b", "c", "d", "e", "f"};

}  // namespace

void MESH_0D::set_dimensions_mesh_0d() {
  if (model_code < -55 || model_code > -51) return;
  const DIMENSIONS& d = kind_dimensions[static_cast<size_t>(-51 - model_code)];
  variable_count = d.variables;
  output_count = d.outputs;
  coefficient_count = d.coefficients;
}

void MESH_0D::allocate_arrays_mesh_0d() {
  variables.deallocate();
  outputs.deallocate();
  coefficients.deallocate();
  variables.allocate(std::max(variable_count, 0));
  outputs.allocate(std::max(output_count, 0));
  coefficients.allocate(std::max(coefficient_count, 0));
}

void MESH_0D::set_initial_conditions_mesh_0d() {
  variables.fill(0.0);
  outputs.fill(0.0);
}

void MESH_0D::initialise_polynomial(int32_t keys) {
  impose_model_parameters();
  allocate_arrays_mesh_0d();
  // Coefficients without a value would make the calibration of the model meaningless.
  const std::string file = clean_text(simulation_path) + ".param";
  if (!file_exists(file)) stop("ERROR : the parameter file " + file + " is missing!");
  parameters.init_parameter_groups();
  parameters.read_parameters_from_file(file);
  check_dimensions(0, keys);
  for (int32_t k = 1; k <= keys; ++k) {
    const std::string_view key = coefficient_keys[static_cast<size_t>(k - 1)];
    if (parameters.find_parameter(key, "Parameters") == 0) {
      stop("ERROR : the key \"" + std::string(key) + "\" of group \"Parameters\" is missing in " +
           file + "!");
    }
    // An empty value would read as the -99999 of an empty text, which marks no value at all.
    std::string text;
    parameters.get_text_parameter(key, "Parameters", text);
    if (clean_text(text).empty()) {
      stop("ERROR : the key \"" + std::string(key) +
           "\" of group \"Parameters\" has no value in " + file + "!");
    }
    parameters.get_double_parameter(key, "Parameters", coefficients(k));
    // Nor can a coefficient of no finite number give the function a value.
    if (!std::isfinite(coefficients(k))) {
      stop("ERROR : \"" + std::string(key) + "\" of group \"Parameters\" must be finite in " +
           file + " :" + list_directed_double(coefficients(k)));
    }
  }
}

void MESH_0D::check_dimensions(int32_t needed_variables, int32_t needed_coefficients) const {
  if (variables.size() < needed_variables || coefficients.size() < needed_coefficients ||
      outputs.size() < 1) {
    stop("ERROR : the test function of kind " + std::to_string(model_code) +
         " has fewer variables, coefficients or outputs than its formula needs!");
  }
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_0D::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  return get_exchange_coordinates_mesh_0d();
}

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_0D::get_exchange_coordinates_mesh_0d() {
  auto points = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  points->resize_exchange_list_of_vertex(1);
  points->vertices(1).set_vertex(0.0, 0.0, 0.0);
  return points;
}

void MESH_0D::make_exchange_lists(int32_t exchange_type, int32_t location_code,
                                  EXCHANGE_LIST_OF_VERTEX& points, std::array<int32_t, 2>& result) {
  make_exchange_lists_mesh_0d(exchange_type, location_code, points, result);
}

void MESH_0D::make_exchange_lists_mesh_0d(int32_t exchange_type, int32_t second,
                                          EXCHANGE_LIST_OF_VERTEX& points,
                                          std::array<int32_t, 2>& result) {
  if (!exchange_lists) {
    exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
    exchange_lists->init_list_of_exchange_lists();
  }
  EXCHANGE_LIST& list = exchange_lists->add_exchange_list(&points, exchange_type);
  list.location_code = second;
  list.value_count = variable_count;
  // Every point lies on the model's single cell.
  list.indices.allocate(std::max(list.vertex_count, 1));
  list.indices.fill(1);
  result = {exchange_lists->count, list.value_count};
}

void MESH_0D::get_values_for_exchange(double* values, int32_t& stride, int32_t& count, int32_t) {
  get_exchange_values_mesh_0d(values, stride, count);
}

void MESH_0D::put_values_from_exchange(const double* values, int32_t& stride, int32_t& count,
                                       int32_t) {
  put_exchange_values_mesh_0d(values, stride, count);
}

void MESH_0D::get_exchange_values_mesh_0d(double* values, int32_t stride, int32_t count) {
  if (values == nullptr) return;
  const int64_t n = std::min<int64_t>(count, variables.size());
  for (int64_t i = 1; i <= n; ++i) values[(i - 1) * stride] = variables(i);
}

void MESH_0D::put_exchange_values_mesh_0d(const double* values, int32_t stride, int32_t count) {
  if (values == nullptr) return;
  const int64_t n = std::min<int64_t>(count, variables.size());
  for (int64_t i = 1; i <= n; ++i) variables(i) = values[(i - 1) * stride];
}

void MESH_0D::list_parameters(Array1<int32_t>&, int32_t& set_count, int32_t& parameter_count) {
  set_count = 0;
  parameter_count = 0;
}

double* MESH_0D::get_value_pointer_by_kind(int32_t, std::optional<int32_t>, std::optional<int32_t>,
                                           double, double, double) {
  return get_outflow_pointer_mesh_0d();
}

INFILTRATION_ZONE* MESH_0D::get_infiltration_zone(int32_t) { return get_list_descriptor_mesh_0d(); }

HEADER_NOLT_ARRAY MESH_0D::get_mesh_header() { return get_mesh_header_mesh_0d(); }

Array2<double> MESH_0D::get_model_outputs() { return get_model_outputs_mesh_0d(); }

Array2<double> MESH_0D::get_model_outputs_mesh_0d() {
  const int64_t n = outputs.size();
  Array2<double> row(1, 2 * n);
  for (int64_t k = 1; k <= n; ++k) {
    row(1, 2 * k - 1) = 0.0;
    row(1, 2 * k) = outputs(k);
  }
  return row;
}

void POLYNOMIAL_1_1::evaluate_polynomial_1_1() {
  check_dimensions(1, 2);
  const double x = variables(1);
  outputs(1) = coefficients(1) * x + coefficients(2);
}

void POLYNOMIAL_1_2::evaluate_polynomial_1_2() {
  check_dimensions(1, 3);
  const double x = variables(1);
  outputs(1) = coefficients(1) * (x * x) + coefficients(2) * x + coefficients(3);
}

void POLYNOMIAL_1_3::evaluate_polynomial_1_3() {
  check_dimensions(1, 4);
  const double x = variables(1);
  // x³ as an integer power in extended precision, rounded once to double.
  const auto wide = static_cast<long double>(x);
  const auto cube = static_cast<double>(wide * (wide * wide));
  outputs(1) =
      coefficients(1) * cube + coefficients(2) * (x * x) + coefficients(3) * x + coefficients(4);
}

void POLYNOMIAL_2_2::evaluate_polynomial_2_2() {
  check_dimensions(2, 6);
  const double x1 = variables(1);
  const double x2 = variables(2);
  double y = 0.0;
  y += coefficients(1) * x1 * x1;
  y += coefficients(2) * x2 * x2;
  y += coefficients(3) * x1 * x2;
  y += coefficients(4) * x1;
  y += coefficients(5) * x2;
  y += coefficients(6);
  outputs(1) = y;
}

void BUNGEE_JUMP::initialise_bungee_jump() {
  impose_model_parameters();
  allocate_arrays_mesh_0d();
}

void BUNGEE_JUMP::evaluate_bungee_jump() {
  check_dimensions(4, 0);
  outputs(1) = variables(1) - ((2.0 * variables(2)) * 9.81) / variables(3) / variables(4);
}

}  // namespace nolt
