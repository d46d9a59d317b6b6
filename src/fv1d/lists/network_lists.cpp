#include "fv1d/lists/network_lists.hpp"

#include "fv1d/records/network_records.hpp"

namespace nolt {

namespace {
constexpr int32_t node_list_step = 100000;
constexpr int32_t border_list_step = 300000;

void tell_node(NODE_1D_FV& node, int32_t p) { node.set_node_list_position(p); }
void tell_border(BORDER_FV_1D& border, int32_t p) { border.set_border_list_position(p); }
}  // namespace

// ---- nodes ----

void DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT::extend_list_of_nodes_1d_fv(int32_t n) {
  grow_frame(n);
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT::append_node_1d_fv(NODE_1D_FV* node) {
  extend_list_of_nodes_1d_fv(1);
  set_item(count, node);
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT::init_list_of_nodes_1d_fv_with_step(
    std::optional<int32_t> step) {
  init_frame(step.value_or(node_list_step));
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::append_counted_node_1d_fv(NODE_1D_FV* node) {
  extend_list_of_nodes_1d_fv(1);
  set_item(count, node);
  node->set_node_list_position(count);
  node->computed = true;
  node->wet = true;
  node->wet_for_borders = true;
  node->allocate_node_work_arrays_1d();
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::swap_listed_nodes_1d_fv(NODE_1D_FV& a, NODE_1D_FV& b) {
  swap_listed(a, b, a.list_position, b.list_position, tell_node);
}

void DYNAMIC_LIST_OF_NODES_1D_FV_WITH_COUNT::swap_nodes_in_counted_list_1d_fv(int32_t i,
                                                                              int32_t j) {
  swap_places(i, j, tell_node);
}

void init_list_of_nodes_1d_fv(DYNAMIC_LIST_OF_NODES_1D_FV_WITHOUT_COUNT& list,
                              std::optional<int32_t>) {
  list.init_list_of_nodes_1d_fv_with_step(node_list_step);
}

// ---- borders ----

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::extend_list_of_borders_1d_fv(int32_t n) {
  grow_frame(n);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::append_border_1d_fv(BORDER_FV_1D* border) {
  extend_list_of_borders_1d_fv(1);
  set_item(count, border);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT::init_list_of_borders_1d_fv(
    std::optional<int32_t> step) {
  init_frame(step.value_or(border_list_step));
}

void init_list_of_borders_1d_fv_default_step(DYNAMIC_LIST_OF_BORDERS_1D_FV_WITHOUT_COUNT& list,
                                             std::optional<int32_t>) {
  list.init_list_of_borders_1d_fv(border_list_step);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::append_counted_border_1d_fv(BORDER_FV_1D* border) {
  extend_list_of_borders_1d_fv(1);
  set_item(count, border);
  border->set_border_list_position(count);
  border->allocate_border_work_array_1d();
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::put_border_at_last_position_1d_fv(
    BORDER_FV_1D* border) {
  set_item(count, border);
  border->set_border_list_position(count);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::set_border_list_position_1d_fv(BORDER_FV_1D* border,
                                                                              int32_t p) {
  if (p < 1 || p > count + 1 || p > capacity) return;
  set_item(p, border);
  border->set_border_list_position(p);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::swap_listed_borders_1d_fv(BORDER_FV_1D& a,
                                                                         BORDER_FV_1D& b) {
  swap_listed(a, b, a.list_position, b.list_position, tell_border);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_WITH_COUNT::swap_borders_in_counted_list_1d_fv(int32_t i,
                                                                                  int32_t j) {
  swap_places(i, j, tell_border);
}

void DYNAMIC_LIST_OF_BORDERS_1D_FV_TEST::append_border_1d_fv_test(BORDER_FV_1D* border) {
  extend_list_of_borders_1d_fv(1);
  set_item(count, border);
  border->tested = true;
}

// ---- averaging ----

namespace {

void zero_sums(BoxedArray1<double>& sums) {
  for (int64_t i = 1; i <= sums.size(); ++i) sums(i) = 0.0;
}

// The sums of modes 1 to 3 of a border set to 0; whether the integrals of modes 4 and 5 are too
// (made when absent).
void zero_border_averages(BORDER_FV_1D& b, bool integrals) {
  switch (b.averaging_mode) {
    case 1:
      zero_sums(b.value_accumulator);
      break;
    case 2:
      zero_sums(b.flux_accumulator);
      break;
    case 3:
      zero_sums(b.value_accumulator);
      zero_sums(b.flux_accumulator);
      break;
    case 4:
    case 5:
      if (integrals) b.first_scalar_accumulator = 0.0;
      break;
    default:
      break;
  }
}

}  // namespace

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::allocate_border_averages_1d() {
  for (int32_t k = 1; k <= count; ++k)
    if (at(k).states.size() > 0) zero_border_averages(at(k), true);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::reset_border_averages_1d() {
  for (int32_t k = 1; k <= count; ++k)
    if (at(k).states.size() > 0) zero_border_averages(at(k), false);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::reset_counted_border_averages_1d() {
  for (int32_t k = 1; k <= count; ++k)
    if (at(k).list_position >= 1) zero_border_averages(at(k), true);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_1D_FV::accumulate_border_averages_1d(double w) {
  for (int32_t k = 1; k <= count; ++k) {
    BORDER_FV_1D& b = at(k);
    if (b.list_position < 1) continue;
    switch (b.averaging_mode) {
      case 1:
        b.add_scaled_border_values(w);
        break;
      case 2:
        b.scale_border_values(w);
        break;
      case 3:
        b.scale_border_values(w);
        b.add_scaled_border_values(w);
        break;
      case 4:
        b.accumulate_border_flux_1d(w);
        break;
      case 5:
        b.update_border_flux_integral_1d(w);
        break;
      default:
        break;
    }
  }
}

}  // namespace nolt
