#include "mesh/lists/mesh_lists.hpp"

#include <algorithm>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

// ---- 2D finite-volume cells ------------------------------------------------------------------

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::grow_list_of_nodes_2d_fv(int32_t n) {
  grow_frame(n);
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::add_node_to_list_2d_fv(NODE_2D_FV& cell) {
  grow_list_of_nodes_2d_fv(1);
  set_item(count, &cell);
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::remove_nodes_to_list_2D_FV(
    const Array1<bool>& flags) {
  const int32_t n = count;
  if (flags.size() != n) {
    write_list() << "Probleme dans la definition de des noeuds a retirer dans "
                    "remove_nodes_to_list_2D_FV";
    wait_for_enter();
  }
  // Flags beyond the array count as false: those cells are kept.
  auto flag = [&](int32_t i) { return i <= flags.size() && flags(i); };
  auto last_kept_below = [&](int32_t above) {
    for (int32_t p = above - 1; p >= 1; --p) {
      if (!flag(p)) return p;
    }
    return 0;
  };
  int32_t last = last_kept_below(n + 1);
  for (int32_t i = 1; i <= n; ++i) {
    if (!flag(i)) continue;
    if (i < last) {
      set_item(i, items(last));
      set_item(last, nullptr);
      last = last_kept_below(last);
    } else {
      set_item(i, nullptr);
    }
    --count;
  }
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::init_list_of_nodes_2d_fv(
    std::optional<int32_t> step) {
  init_frame(step.value_or(100000));
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::add_node_to_list_2d_fv(NODE_2D_FV& cell) {
  grow_list_of_nodes_2d_fv(1);
  set_item(count, &cell);
  cell.set_node_list_position(count);
  cell.active = true;
  cell.allocate_node_work_arrays_2d_fv();
}

namespace {
void tell_cell(NODE_2D_FV& cell, int32_t k) { cell.set_node_list_position(k); }
void tell_border(BORDER_FV_2D& border, int32_t k) { border.set_border_list_position(k); }
}  // namespace

void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::swap_nodes_in_counted_list_2d_fv(NODE_2D_FV& a,
                                                                              NODE_2D_FV& b) {
  swap_listed(a, b, a.list_position, b.list_position, tell_cell);
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT::swap_node_positions_2d_fv(int32_t i, int32_t j) {
  swap_places(i, j, tell_cell);
}

void init_node_list_2d_fv_default_step(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  list.init_list_of_nodes_2d_fv(100000);
}

void init_node_list_2d_fv_with_step(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                    std::optional<int32_t> step) {
  list.init_list_of_nodes_2d_fv(step);
}

void finalize_list_of_nodes_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  // Count and capacity go with the storage: a later add starts the list afresh instead of
  // growing it from places that no longer exist.
  list.release_items();
  list.count = 0;
  list.capacity = 0;
}

void init_small_border_list(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  init_node_list_2d_fv_with_step(list, 100);
}

void init_small_border_list(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list) {
  init_border_list_2d_with_step(list, 100);
}

// ---- 2D borders ------------------------------------------------------------------------------

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT::grow_list_of_borders_2d_fv(int32_t n) {
  grow_frame(n);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT::add_border_to_list(BORDER_FV_2D& border) {
  grow_list_of_borders_2d_fv(1);
  set_item(count, &border);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT::init_list_of_borders_2d_fv(
    std::optional<int32_t> step) {
  init_frame(step.value_or(300000));
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::add_border_to_list(BORDER_FV_2D& border) {
  grow_list_of_borders_2d_fv(1);
  set_item(count, &border);
  border.set_border_list_position(count);
  border.zero_border_fluxes();
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::set_last_border_in_counted_list_2d_fv(
    BORDER_FV_2D& border) {
  set_item(count, &border);
  border.set_border_list_position(count);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::set_border_at_position_2d_fv(BORDER_FV_2D& border,
                                                                            int32_t k) {
  // Place count + 1 lies beyond the occupied places: usable only where the storage holds it.
  if (k < 1 || k > count + 1 || k > item_storage_size()) return;
  set_item(k, &border);
  border.set_border_list_position(k);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_borders_in_counted_list_2d_fv(BORDER_FV_2D& a,
                                                                                  BORDER_FV_2D& b) {
  swap_listed(a, b, a.list_position, b.list_position, tell_border);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT::swap_border_positions_2d_fv(int32_t i, int32_t j) {
  swap_places(i, j, tell_border);
}

void DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST::add_border_to_list(BORDER_FV_2D& border) {
  grow_list_of_borders_2d_fv(1);
  set_item(count, &border);
  if (!border.multiple) {
    border.tested = true;
    return;
  }
  // A border flagged multiple that is no multiple border has no components to mark.
  if (auto* joined = dynamic_cast<MULTIPLE_BORDER_2D_FV*>(&border)) {
    const int64_t n = std::min<int64_t>(joined->component_count, joined->components.size());
    for (int64_t c = 1; c <= n; ++c) joined->components(c)->tested = true;
  }
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::add_border_to_average_list(BORDER_FV_2D& border,
                                                                       int32_t mode) {
  if (border.average_position != 0) return;
  grow_list_of_borders_2d_fv(1);
  set_item(count, &border);
  border.average_position = count;
  const FV_BLOCK_COUNTS counts = block_counts_of(border.block);
  border.set_border_averaging_mode(mode, counts.flux_count, counts.state_count);
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::reset_border_averages_2d() {
  for (int32_t p = 1; p <= count; ++p) {
    BORDER_FV_2D& b = at(p);
    if (b.list_position <= 0) continue;
    // The averaging mode made the border's accumulators.
    if (b.averaging_mode == 1 || b.averaging_mode == 3) b.own_arrays().value_accumulator.fill(0.0);
    if (b.averaging_mode == 2 || b.averaging_mode == 3) b.own_arrays().flux_accumulator.fill(0.0);
  }
}

void DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV::set_average_border_at_position(
    BORDER_FV_2D& old_border, BORDER_FV_2D& new_border) {
  // A border that is not in the list has no place to hand over.
  const int32_t position = old_border.average_position;
  if (position < 1 || position > count) return;
  new_border.average_position = position;
  set_item(position, &new_border);
  // The new border averages as the old one did, with accumulators of its block's sizes.
  const FV_BLOCK_COUNTS counts = block_counts_of(new_border.block);
  new_border.set_border_averaging_mode(old_border.averaging_mode, counts.flux_count,
                                       counts.state_count);
}

void init_border_list_2d_default_step(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list) {
  list.init_list_of_borders_2d_fv(300000);
}

void init_border_list_2d_with_step(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list,
                                   std::optional<int32_t> step) {
  list.init_list_of_borders_2d_fv(step);
}

void init_array_of_border_lists(Array1<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT>& lists,
                                int32_t n) {
  if (n < 1) return;
  lists.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    lists(k).init_list_of_borders_2d_fv();
    lists(k).increment = 4;
  }
}

// ---- multiple borders ------------------------------------------------------------------------

void DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT::grow_list_of_multiple_borders(int32_t n) {
  grow_frame(n);
}

void DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT::add_multiple_border_to_list(
    MULTIPLE_BORDER_2D_FV& border) {
  grow_list_of_multiple_borders(1);
  set_item(count, &border);
  border.multiple_list_position = count;
}

void DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT::init_list_of_multiple_borders(
    std::optional<int32_t> step) {
  init_frame(step.value_or(300000));
}

// ---- finite-difference nodes -----------------------------------------------------------------

void DYNAMIC_LIST_OF_NODES_2D_FD::grow_list_of_nodes_2d_fd(int32_t n) { grow_frame(n); }

void DYNAMIC_LIST_OF_NODES_2D_FD::add_node_to_list_2d_fd(NODE_2D_FD& node) {
  grow_list_of_nodes_2d_fd(1);
  set_item(count, &node);
}

void DYNAMIC_LIST_OF_NODES_2D_FD::init_list_of_nodes_2d_fd(std::optional<int32_t> step) {
  init_frame(std::max(step.value_or(100), 1));
}

void init_node_list_2d_fd_small_step(DYNAMIC_LIST_OF_NODES_2D_FD& list) {
  list.init_list_of_nodes_2d_fd(100);
}

void empty_list_of_nodes_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list) {
  init_node_list_2d_fd_small_step(list);
}

void DYNAMIC_LIST_OF_NODES_3D_FD::grow_list_of_nodes_3d_fd(int32_t n) { grow_frame(n); }

void DYNAMIC_LIST_OF_NODES_3D_FD::add_node_to_list_3d_fd(NODE_3D_FD& node) {
  grow_list_of_nodes_3d_fd(1);
  set_item(count, &node);
}

void DYNAMIC_LIST_OF_NODES_3D_FD::init_list_of_nodes_3d_fd(std::optional<int32_t> step) {
  init_frame(step.value_or(1000));
}

void DYNAMIC_LIST_OF_NODES_3D_FD::swap_nodes_in_list_3d_fd(int32_t i, int32_t j) {
  NODE_3D_FD* const a = items(i);
  set_item(i, items(j));
  set_item(j, a);
}

void DYNAMIC_LIST_OF_NODES_1D_FD::grow_list_of_nodes_1d_fd(int32_t n) { grow_frame(n); }

void DYNAMIC_LIST_OF_NODES_1D_FD::add_node_to_list_1d_fd(NODE_FD& node) {
  grow_list_of_nodes_1d_fd(1);
  set_item(count, &node);
}

void DYNAMIC_LIST_OF_NODES_1D_FD::init_list_of_nodes_1d_fd() { init_frame(2); }

void finalize_list_of_nodes_1d_fd(DYNAMIC_LIST_OF_NODES_1D_FD& list) {
  list.release_items();
  list.count = 0;
  list.capacity = 0;
}

}  // namespace nolt
