// Set-up of a pump's characteristic: the curve points, the curve form fitted to them and the
// coefficient arrays replaced wholesale.

#include <algorithm>
#include <cmath>
#include <span>

#include "core/console/console.hpp"
#include "network/turbines/pump.hpp"
#include "numerics/statistics/fit_points.hpp"

namespace nolt {

namespace {

// The coefficient array replaced by a copy of `source`, with its count.
void replace_coefficients(Array1<double>& target, int32_t& count, std::span<const double> source) {
  count = static_cast<int32_t>(source.size());
  target.deallocate();
  target.allocate(std::max<int64_t>(count, 0));
  for (int32_t i = 1; i <= count; ++i) target(i) = source[static_cast<size_t>(i - 1)];
}

}  // namespace

void PUMP_LINEAR::set_pump_curve(const TABULAR_VALUES& table) {
  if (curve_points.row_count > 0) free_tabular_values_storage(curve_points);
  curve_points.init_tabular_values();
  curve_points.allocate_tabular_values(table.row_count, table.column_count);
  if (table.values.is_allocated()) {
    curve_points.values.allocate(table.values.size(1), table.values.size(2));
    for (int64_t j = 1; j <= table.values.size(2); ++j)
      for (int64_t i = 1; i <= table.values.size(1); ++i) curve_points.values(i, j) = table.values(i, j);
  } else {
    curve_points.values.deallocate();
  }
  curve_points.file_name = table.file_name.substr(0, 255);
  fit_pump_characteristic();
}

void PUMP_LINEAR::fit_pump_characteristic() {
  const bool three_points = curve_points.row_count == 3 && curve_points.values.is_allocated() &&
                            curve_points.values.size(1) >= 3 && curve_points.values.size(2) >= 2;
  if (!three_points) {
    curve_type = 1;
    return;
  }
  const auto q = [&](int32_t i) { return curve_points.values(i, 1); };
  const auto h = [&](int32_t i) { return curve_points.values(i, 2); };
  // Three distinct, non-zero discharges determine the three parameters; otherwise the start
  // value (H1 - H3) / q3^2 or the normal equations would divide by zero.
  bool distinct = q(1) != q(2) && q(1) != q(3) && q(2) != q(3) && q(3) != 0.0;
  for (int32_t i = 1; i <= 3; ++i) distinct = distinct && std::isfinite(q(i)) && std::isfinite(h(i));
  if (!distinct) {
    write_list() << "WARNING : the curve points of the pump " << name
                 << " do not hold three distinct discharges; its curve is left unfitted";
    curve_type = 1;
    return;
  }
  curve_type = 2;
  Array2<double> x;
  x.allocate(3, 1);
  Array1<double> y;
  y.allocate(3);
  for (int32_t i = 1; i <= 3; ++i) {
    x(i, 1) = q(i);
    y(i) = h(i);
  }
  Array1<double> start;
  start.allocate(3);
  start(1) = 2.0;
  start(2) = (h(1) - h(3)) / (q(3) * q(3));
  start(3) = h(1);
  FIT_POINTS fit;
  fit.fit_model_to_points(11, x, y, false, std::nullopt, &start);
  const double fitted[3] = {fit.params(1), fit.params(2), fit.params(3)};
  int32_t unused = head_coefficient_count;
  replace_coefficients(head_coefficients, unused, fitted);
  fit.finalize_fit_points();
}

void PUMP_LINEAR::set_pump_characteristic(const std::vector<double>* head,
                                          const std::vector<double>* size,
                                          const std::vector<double>* aux,
                                          const std::vector<double>* aux_size,
                                          const std::array<double, 2>* head_pair,
                                          const std::array<double, 2>* size_pair,
                                          const std::array<double, 2>* bounds) {
  if (head) replace_coefficients(head_coefficients, head_coefficient_count, *head);
  if (size) replace_coefficients(size_coefficients, size_coefficient_count, *size);
  if (aux) replace_coefficients(aux_coefficients, aux_coefficient_count, *aux);
  if (aux_size) replace_coefficients(aux_size_coefficients, aux_size_coefficient_count, *aux_size);
  if (head_pair) {
    head_steepness = (*head_pair)[0];
    aux_steepness = (*head_pair)[1];
  }
  if (size_pair) {
    size_steepness = (*size_pair)[0];
    aux_size_steepness = (*size_pair)[1];
  }
  if (bounds) bep_ratio_bounds = *bounds;
}

}  // namespace nolt
