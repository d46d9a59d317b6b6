#include "fv2d/structures/section_records.hpp"

#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/convergence/integrated_sections.hpp"

namespace nolt {

double border_section_discharge(const BORDER_FV_2D& border) {
  const BoxedArray1<double>& accumulated = border.arrays().flux_accumulator;
  if (accumulated.size() >= 1) return accumulated(1);
  const VALUE_RUN fluxes = border_values(border).flux_values();
  return fluxes.size() >= 1 ? fluxes(1) : 0.0;
}

double border_section_length(const BORDER_FV_2D& border) {
  const double* l = border_values(border).length();
  return l != nullptr ? *l : 0.0;
}

namespace {

// The signed sum over the computed borders of the section of what `f` gives of each.
template <class F>
double signed_section_sum(const INTEGRATED_BORDER_NORMAL_DISCHARGE& s, F f) {
  double sum = 0.0;
  for (int32_t i = 1; i <= s.count; ++i) {
    const BORDER_FV_2D& b = s.at(i);
    if (b.list_position <= 0) continue;
    const int32_t sign = i <= s.factors.count ? s.factors.values(i) : 0;
    sum += static_cast<double>(sign) * f(b);
  }
  return sum;
}

}  // namespace

double INTEGRATED_BORDER_NORMAL_DISCHARGE::compute_integrated_discharge() const {
  return signed_section_sum(*this, [](const BORDER_FV_2D& b) {
    const double l = border_section_length(b);
    return l != 0.0 ? border_section_discharge(b) / l : 0.0;
  });
}

double INTEGRATED_BORDER_NORMAL_DISCHARGE::compute_integrated_discharge_alt() const {
  return signed_section_sum(*this, border_section_discharge);
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::record_integrated_discharge(double t) {
  // An empty section has no mean: it records 0.
  const double value = count > 0 ? compute_integrated_discharge() / count : 0.0;
  history.push_stack_value(value, t);
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::record_integrated_discharge_alt(double t) {
  history.push_stack_value(compute_integrated_discharge_alt(), t);
}

double INTEGRATED_NODE_VALUES::sum_node_values() const {
  double sum = 0.0;
  for (int32_t i = 1; i <= count; ++i) {
    const UNKNOWN_TRIPLES v = static_cast<const NODE_2D_PURE_WATER&>(at(i)).values();
    // -1: the free surface, bed plus depth, at the start of the step.
    sum += quantity == -1 ? v.previous(1) + v.previous(2) : v.previous(quantity);
  }
  return sum;
}

void INTEGRATED_NODE_VALUES::integrate_node_values(double t) {
  history.push_stack_value(count > 0 ? sum_node_values() / count : 0.0, t);
}

void INTEGRATED_NODE_VALUES::integrate_node_values_sum(double t) {
  history.push_stack_value(sum_node_values(), t);
}

}  // namespace nolt
