// Searches over the node graph of the finite-difference grids: the flood fills, the
// neighbourhood within a distance and the integral along one grid line. They run on one thread
// and keep their marks with the nodes (visited in the node, region in its record).

#include <cmath>

#include "mesh/grids/fd_grids.hpp"
#include "mesh/lists/list_rounds.hpp"

namespace nolt {

namespace {

// The candidates of a node through its links, in their order, those `take` accepts; links of
// a grid join nodes of its own class.
template <class Node, class Take, size_t L>
auto linked(const std::array<int32_t, L>& links, Take take) {
  return [&links, take](Node& current, auto offer) {
    for (const int32_t link : links) {
      NODE_FD* m = current.neighbour(link);
      if (m != nullptr && m->region() == 0 && take(*m)) offer(static_cast<Node*>(m));
    }
  };
}

// The links by number (NODE_FD::neighbour).
constexpr std::array<int32_t, 4> plane_links{node_link_west, node_link_east, node_link_north,
                                             node_link_south};

template <class Take>
int32_t fill_2d(MESH_2D_FD& grid, NODE_2D_FD& seed, int32_t* count, Take take) {
  const int32_t total = std::min(grid.all_node_total, grid.all_nodes.count);
  for (int32_t p = 1; p <= total; ++p) grid.all_nodes.at(p).set_region(0);
  init_node_list_2d_fd_small_step(grid.work_list);
  grid.work_list.increment = static_cast<int32_t>(std::ceil(0.25 * grid.all_node_total));
  const int32_t n = fill_rounds(
      grid.work_list, seed,
      [](DYNAMIC_LIST_OF_NODES_2D_FD& list, NODE_2D_FD& node) { list.add_node_to_list_2d_fd(node); },
      linked<NODE_2D_FD>(plane_links, take));
  if (count != nullptr) *count = n;
  return n;
}

}  // namespace

int32_t MESH_2D_FD::flood_fill_from_node_2d_fd(NODE_2D_FD& seed, int32_t* count) {
  return fill_2d(*this, seed, count, [](const NODE_FD&) { return true; });
}

int32_t MESH_2D_FD::flood_fill_from_node_filtered_2d_fd(NODE_2D_FD& seed, int32_t* count) {
  return fill_2d(*this, seed, count, [](const NODE_FD& m) { return m.status != 2; });
}

int32_t flood_fill_from_node_3d_fd(MESH_3D_FD& grid, NODE_3D_FD& seed) {
  const int64_t total = std::min<int64_t>(grid.active_cell_count, grid.grid_nodes.size());
  for (int64_t e = 1; e <= total; ++e) {
    if (grid.grid_nodes(e)) grid.grid_nodes(e)->set_region(0);
  }
  grid.work_list.init_list_of_nodes_3d_fd(grid.active_cell_count);
  grid.work_list.increment = static_cast<int32_t>(std::ceil(grid.active_cell_count / 6.0));
  constexpr std::array<int32_t, 6> links{node_link_west,  node_link_east, node_link_south,
                                         node_link_north, node_link_5,    node_link_6};
  return fill_rounds(
      grid.work_list, seed,
      [](DYNAMIC_LIST_OF_NODES_3D_FD& list, NODE_3D_FD& node) { list.add_node_to_list_3d_fd(node); },
      linked<NODE_3D_FD>(links, [](const NODE_FD&) { return true; }));
}

void collect_nodes_within_distance_2d_fd(NODE_2D_FD& node, DYNAMIC_LIST_OF_NODES_2D_FD& list,
                                         double d) {
  const auto offer = [&](NODE_FD* candidate) {
    if (candidate == nullptr || candidate->border_flag != 0 || (candidate->visited & 1) != 0) return;
    // In the plane, whatever z a node's place carries: the neighbourhood is a disc about the
    // node. Written as "within d", so that a distance that is no number takes no node.
    if (!(vertex_distance(node.place(), candidate->place(), 2) <= d)) return;
    list.add_node_to_list_2d_fd(static_cast<NODE_2D_FD&>(*candidate));
    candidate->visited = 255;
  };
  // Each straight step, then the two diagonal steps through it.
  struct STEP {
    NODE_FD* NODE_FD::*straight;
    NODE_FD* NODE_FD::*first_side;
    NODE_FD* NODE_FD::*second_side;
  };
  constexpr std::array<STEP, 4> steps{{{&NODE_FD::west, &NODE_FD::north, &NODE_FD::south},
                                       {&NODE_FD::east, &NODE_FD::south, &NODE_FD::north},
                                       {&NODE_FD::north, &NODE_FD::east, &NODE_FD::west},
                                       {&NODE_FD::south, &NODE_FD::west, &NODE_FD::east}}};
  list.add_node_to_list_2d_fd(node);
  node.visited = 255;
  run_rounds(list, [&](NODE_2D_FD& x) {
    for (const STEP& step : steps) {
      NODE_FD* straight = x.*step.straight;
      offer(straight);
      if (straight == nullptr) continue;
      offer(straight->*step.first_side);
      offer(straight->*step.second_side);
    }
  });
  for (int32_t p = 1; p <= list.count; ++p) list.at(p).visited = 0;
}

double MESH_2D_FD::integrate_along_grid_direction_2d_fd(NODE_2D_FD& start, int8_t v, int8_t k,
                                                        double offset, NODE_2D_FD* stop) {
  if (k < 1 || k > 4) return -offset;
  constexpr std::array<NODE_FD* NODE_FD::*, 4> links{&NODE_FD::west, &NODE_FD::east,
                                                     &NODE_FD::south, &NODE_FD::north};
  NODE_FD* NODE_FD::*link = links[static_cast<size_t>(k - 1)];
  const bool along_x = k <= 2;
  const double l = along_x ? dx : dy;
  // The node after the stop node ends the walk, so that the stop node is the last integrated.
  const NODE_FD* end = stop != nullptr ? stop->*link : nullptr;
  const auto on_cells = [](const NODE_FD& n) { return n.status == 0 || n.status == 1; };
  double sum = 0.0;
  const NODE_FD* u = &start;
  while (u->*link != nullptr && u->*link != end) {
    const NODE_FD* m = u->*link;
    const double s = on_cells(*u) && on_cells(*m)
                         ? l
                         : std::fabs(along_x ? m->place().x - u->place().x
                                             : m->place().y - u->place().y);
    sum += (s / l) * (u->values(v) + m->values(v)) * 0.5;
    u = m;
  }
  return l * sum - offset;
}

}  // namespace nolt
