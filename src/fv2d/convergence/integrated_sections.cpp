#include "fv2d/convergence/integrated_sections.hpp"

#include <limits>

namespace nolt {

namespace {

constexpr int32_t section_growth = 50;

// Unbounded: every record is kept, one per recording.
void start_integrated_history(STACK& history) {
  history.init_stack(0.0, 0.0, -1);
  history.span = std::numeric_limits<double>::max();
}

}  // namespace

void INTEGRATED_BORDER_NORMAL_DISCHARGE::init_integrated_border_discharge() {
  init_list_of_borders_2d_fv(300000);
  factors.init_list_of_integer();
  increment = section_growth;
  factors.increment = section_growth;
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::add_border_to_integrated_discharge(BORDER_FV_2D& border,
                                                                           int32_t sign) {
  add_border_to_list(border);
  factors.add_to_list_of_integer(sign);
}

void INTEGRATED_BORDER_NORMAL_DISCHARGE::configure_integrated_border_discharge(double first,
                                                                              double second) {
  start_integrated_history(history);
  setting_a = first;
  setting_b = second;
}

void INTEGRATED_NODE_VALUES::configure_integrated_node_values(int32_t selected, double first,
                                                              double second) {
  quantity = selected;
  start_integrated_history(history);
  setting_a = first;
  setting_b = second;
}

}  // namespace nolt
