// The catchment of an outlet: its nodes marked on the flow graph, coded and listed.

#include <algorithm>
#include <vector>

#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/subbasin/subbasin_walks.hpp"

namespace nolt {

void SUB_BASIN::log_entry(std::string_view message) const {
  if (basin != nullptr) basin->log.write_to_file(message, std::nullopt, std::nullopt, false, echo);
}

void SUB_BASIN::delimit_outlet_catchment(NODE_2D_FD_BASIN& outlet_node, double threshold,
                                         DRAINAGE_BASIN& drainage_basin) {
  basin = &drainage_basin;
  echo = drainage_basin.verbose;
  log_entry("Determination du BV pour l exutoire");
  const int32_t n = drainage_basin.basin_node_count();
  if (drainage_basin.node_order.size() != n) drainage_basin.sort_nodes_drainage_basin();
  const Array1<int32_t>& order = drainage_basin.node_order;

  std::vector<int32_t> mark(static_cast<size_t>(n) + 1, 0);
  const auto mark_of = [&](const NODE_FD* m) -> int32_t& {
    return mark[static_cast<size_t>(m->number)];
  };
  const auto marked = [&](const NODE_FD* m) { return m != nullptr && mark_of(m) > 0; };
  mark_of(&outlet_node) = 1;

  // Upstream marking from the lowest node up, until a pass marks nothing more: a river cell
  // joins through its downstream link alone, a hillslope cell through any share of its flow.
  int32_t previous = 1;
  for (;;) {
    int32_t count = 0;
    for (int32_t r = n; r >= 1; --r) {
      NODE_2D_FD_BASIN& b = drainage_basin.node(order(r));
      int32_t& m = mark_of(&b);
      if (m == 0) {
        const bool river = b.kind() == 100 || b.values(5) >= threshold;
        if (marked(b.downstream) || (!river && (marked(x_receiver(b)) || marked(y_receiver(b))))) {
          m = 1;
        }
      }
      count += m > 0;
    }
    if (count == previous) break;
    previous = count;
  }

  // River cells: 2 plus the number of river cells draining into them.
  for (int32_t r = n; r >= 1; --r) {
    NODE_2D_FD_BASIN& b = drainage_basin.node(order(r));
    if (b.values(5) >= threshold && mark_of(&b) > 0) {
      ++mark_of(&b);
      if (b.downstream != nullptr) ++mark_of(b.downstream);
    }
  }
  // The outlet's own count went to the cell below it, which lies outside.
  if (outlet_node.downstream != nullptr) mark_of(outlet_node.downstream) = 0;
  // A river cell with a downstream node takes at most 7 river cells in; an outlet without one
  // (a pit amid its rivers) may take all 8 of its neighbours, and 2 + 8 would be the code of
  // the cells outside: it keeps the largest river code, 9, and stays the sub-basin's outlet.
  if (mark_of(&outlet_node) >= 10) mark_of(&outlet_node) = 9;
  outlet = &outlet_node;

  // Outside cells that receive dispersed flow from the catchment.
  for (int32_t r = n; r >= 1; --r) {
    NODE_2D_FD_BASIN& b = drainage_basin.node(order(r));
    const int32_t m = mark_of(&b);
    if (m <= 0 || m >= 10) continue;
    for (NODE_FD* receiver : {x_receiver(b), y_receiver(b)}) {
      if (receiver != nullptr && mark_of(receiver) == 0) mark_of(receiver) = 10;
    }
  }
  for (int32_t r = 1; r <= n; ++r) {
    NODE_2D_FD_BASIN& b = drainage_basin.node(order(r));
    b.codes()(1) = mark_of(&b);
  }
  fill_dynamic_node_lists();
}

void SUB_BASIN::fill_dynamic_node_lists() {
  log_entry("Remplissage des listes dynamiques");
  DRAINAGE_BASIN& drainage_basin = *basin;
  const int32_t n = drainage_basin.basin_node_count();
  int32_t min_i = drainage_basin.nbx, min_j = drainage_basin.nby, max_i = 0, max_j = 0;
  int32_t n_basin = 0, n_river = 0, n_exit = 0;
  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD_BASIN& b = drainage_basin.node(p);
    const int32_t code = b.int_values(1);
    if (code <= 0) continue;
    min_i = std::min(min_i, b.i);
    max_i = std::max(max_i, b.i);
    min_j = std::min(min_j, b.j);
    max_j = std::max(max_j, b.j);
    if (code == 1) {
      ++n_basin;
    } else if (code == 10) {
      ++n_exit;
    } else {
      ++n_river;
    }
  }
  nx = max_i - min_i + 3;
  ny = max_j - min_j + 3;
  dx = drainage_basin.dx;
  dy = drainage_basin.dy;
  origin_x = (min_i - 1) * dx + drainage_basin.origin.x;
  origin_y = (min_j - 1) * dy + drainage_basin.origin.y;

  basin_nodes.init_basin_node_list(n_basin);
  river_nodes.init_basin_node_list(n_river);
  exit_nodes.init_basin_node_list(n_exit);
  for (int32_t r = 1; r <= drainage_basin.node_order.size(); ++r) {
    NODE_2D_FD_BASIN& b = drainage_basin.node(drainage_basin.node_order(r));
    b.reset_basin_node();
    const int32_t code = b.codes()(1);
    if (code == 1) {
      basin_nodes.append_basin_node(b);
    } else if (code == 10) {
      exit_nodes.append_basin_node(b);
    } else if (code > 0) {
      river_nodes.append_basin_node(b);
    }
  }
  sort_state = 0;
}

}  // namespace nolt
