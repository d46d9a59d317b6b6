#include "fv2d/block/flow_neighbours.hpp"

#include <algorithm>
#include <memory>

#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"

namespace nolt {

namespace {

NODE_2D_PURE_WATER& pure_water(NODE_2D_FV& cell) { return static_cast<NODE_2D_PURE_WATER&>(cell); }

// The flow through the border from its first cell towards its second (flux component 1);
// 0 for a border without fluxes.
double border_flow(const BORDER_FV_2D& border) {
  const VALUE_RUN fluxes = border_values(border).flux_values();
  return fluxes.size() >= 1 ? fluxes(1) : 0.0;
}

}  // namespace

void FLOW_NEIGHBOURS_2D::size_for(int32_t n) {
  const size_t wanted = static_cast<size_t>(std::max(n, 0));
  if (visited_.size() >= wanted) return;
  upstream_.resize(wanted);
  downstream_.resize(wanted);
  visited_.resize(wanted, 0);
}

void FLOW_NEIGHBOURS_2D::clear_visited() { std::fill(visited_.begin(), visited_.end(), 0); }

FLOW_NEIGHBOURS_2D& MESH_2D_FV::flow_neighbour_lists() {
  if (!flow_neighbours) flow_neighbours = std::make_unique<FLOW_NEIGHBOURS_2D>();
  flow_neighbours->size_for(static_cast<int32_t>(block_nodes.size()));
  return *flow_neighbours;
}

FLOW_NEIGHBOURS_2D* flow_neighbours_of(NODE_2D_PURE_WATER& cell) {
  if (cell.block == nullptr || cell.position_number() < 1) return nullptr;
  FLOW_NEIGHBOURS_2D& lists = static_cast<MESH_2D_FV*>(cell.block.get())->flow_neighbour_lists();
  lists.size_for(cell.position_number());
  return &lists;
}

void NODE_2D_PURE_WATER::get_node_neighbour_list_2d_fv() {
  FLOW_NEIGHBOURS_2D* found = flow_neighbours_of(*this);
  if (found == nullptr) return;
  FLOW_NEIGHBOURS_2D& lists = *found;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& up = lists.upstream(position_number());
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& down = lists.downstream(position_number());
  init_node_list_2d_fv_with_step(up, 4);
  init_node_list_2d_fv_with_step(down, 4);
  // On the low sides the neighbour is the border's first cell, and a positive flow comes from
  // it; on the high sides it is the second cell, and a positive flow goes to it. An outer
  // border names the cell itself on both sides: its flow comes from or goes to no cell. A
  // flow that is neither positive nor negative (0, or no number) gives no direction.
  const auto sort = [&](BORDER_FV_2D* border, bool low_side) {
    if (border == nullptr) return;
    const double s = border_flow(*border);
    NODE_2D_FV* neighbour = low_side ? border->first_node() : border->second_node();
    if (!(s > 0.0 || s < 0.0) || neighbour == nullptr || neighbour == this) return;
    ((s > 0.0) == low_side ? up : down).add_node_to_list_2d_fv(*neighbour);
  };
  sort(left_border(), true);
  sort(right_border(), false);
  sort(down_border(), true);
  sort(up_border(), false);
}

void NODE_2D_PURE_WATER::update_downstream_neighbours_2d_fv() {
  FLOW_NEIGHBOURS_2D* found = flow_neighbours_of(*this);
  if (found == nullptr) return;
  FLOW_NEIGHBOURS_2D& lists = *found;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& down = lists.downstream(position_number());
  for (int32_t p = 1; p <= down.count; ++p) {
    NODE_2D_PURE_WATER& d = pure_water(down.at(p));
    if (!d.to_compute) continue;
    d.update_node_unknowns_pure_water(block->node_residual_code);
    if (!d.to_compute) {
      lists.deactivated_nodes.grow_list_of_nodes_2d_fv(1);
      lists.deactivated_nodes.set_item(lists.deactivated_nodes.count, &d);
    }
  }
}

void collect_upstream_nodes_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                  NODE_2D_PURE_WATER& seed) {
  list.count = 0;
  list.add_node_to_list_2d_fv(seed);
  FLOW_NEIGHBOURS_2D* found = flow_neighbours_of(seed);
  if (found == nullptr) return;
  FLOW_NEIGHBOURS_2D& lists = *found;
  lists.set_visited(seed.position_number(), true);
  for (int32_t i = 1; i <= list.count; ++i) {
    const int32_t k = pure_water(list.at(i)).position_number();
    if (k < 1 || k > lists.size()) continue;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& up = lists.upstream(k);
    for (int32_t p = 1; p <= up.count; ++p) {
      NODE_2D_PURE_WATER& u = pure_water(up.at(p));
      if (u.position_number() < 1 || u.position_number() > lists.size()) continue;
      if (lists.visited(u.position_number())) continue;
      list.add_node_to_list_2d_fv(u);
      lists.set_visited(u.position_number(), true);
    }
  }
}

void append_downstream_neighbours_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                        DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& other) {
  const int32_t n = list.count;
  for (int32_t i = 1; i <= n; ++i) {
    NODE_2D_PURE_WATER& cell = pure_water(list.at(i));
    FLOW_NEIGHBOURS_2D* found = flow_neighbours_of(cell);
    if (found == nullptr) continue;
    FLOW_NEIGHBOURS_2D& lists = *found;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& down = lists.downstream(cell.position_number());
    for (int32_t p = 1; p <= down.count; ++p) {
      NODE_2D_PURE_WATER& d = pure_water(down.at(p));
      if (d.position_number() >= 1 && d.position_number() <= lists.size() &&
          lists.visited(d.position_number())) {
        continue;
      }
      other.add_node_to_list_2d_fv(d);
    }
  }
}

}  // namespace nolt
