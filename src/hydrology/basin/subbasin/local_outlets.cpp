// Local outlets: where the water of each hillslope cell enters the river, the local
// sub-basins of every river cell, its upstream river cells and the chain of gauged cells.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/subbasin/subbasin_walks.hpp"

namespace nolt {

namespace {

std::string cell_name(const NODE_2D_FD_BASIN& b) {
  return "(" + std::to_string(b.i) + ", " + std::to_string(b.j) + ")";
}

// Stops on the closed path of downstream links through `on_cycle`, its cells listed from the
// first in storage order (j, then i), as the flow accumulation refuses it.
[[noreturn]] void stop_on_cycle(const std::string& name, const NODE_2D_FD_BASIN* on_cycle) {
  std::vector<const NODE_2D_FD_BASIN*> cycle;
  const NODE_2D_FD_BASIN* c = on_cycle;
  do {
    cycle.push_back(c);
    c = c->downstream;
  } while (c != on_cycle && c != nullptr);
  stop("The downstream links of " + name + " form a cycle of " + std::to_string(cycle.size()) +
       " cells: " + cycle_cells_text(cycle));
}

}  // namespace

namespace {

// The slot of a basin cell of the sub-basin in local_outlets (its place in basin_order), 0 for
// any other node.
int32_t outlet_slot(const SUB_BASIN& sub, const NODE_2D_FD_BASIN* node) {
  if (node == nullptr) return 0;
  const int32_t p = node->list_position;
  if (p < 1 || p > sub.local_outlets.size() || p > sub.basin_order.size()) return 0;
  const int32_t k = sub.basin_order(p);
  return k >= 1 && k <= sub.basin_nodes.count && sub.basin_nodes.at(k) == node ? p : 0;
}

}  // namespace

NODE_2D_FD_BASIN* SUB_BASIN::local_outlet(const NODE_2D_FD_BASIN* node) const {
  const int32_t p = outlet_slot(*this, node);
  return p != 0 ? local_outlets(p) : nullptr;
}

void SUB_BASIN::find_local_outlets() {
  log_entry("Trouve les exutoires locaux");
  const std::string name = basin != nullptr ? basin->generic_path() : std::string();
  if (river_nodes.count < 1) {
    stop("The sub-basin of outlet " + (outlet ? cell_name(*outlet) : std::string("?")) + " of " +
         name + " has no river cell: lower the river threshold");
  }
  if (sort_state != 2) sort_nodes_by_flow_value();
  const int32_t n_river = river_nodes.count;
  const int32_t n_basin = basin_nodes.count;
  const auto river = [&](int32_t p) -> NODE_2D_FD_BASIN& {
    return *river_nodes.at(river_order(p));
  };

  for (int32_t p = 1; p <= n_river; ++p) river(p).list_position = p;
  for (int32_t p = 1; p <= n_basin; ++p) basin_nodes.at(basin_order(p))->list_position = p;
  // The local outlets by basin cell, all unset; an earlier sub-basin's must not stop the walks
  // below. Each basin cell's slot is its place in basin_order.
  local_outlets = Array1<NODE_2D_FD_BASIN*>(n_basin);
  local_outlets.fill(nullptr);
  const auto outlet_of = [&](const NODE_2D_FD_BASIN& b) { return local_outlet(&b); };
  const auto set_outlet = [&](const NODE_2D_FD_BASIN& b, NODE_2D_FD_BASIN* d) {
    if (const int32_t p = outlet_slot(*this, &b)) local_outlets(p) = d;
  };

  // Lateral inflow points: the basin cells that drain straight into a river cell.
  for (int32_t k = 1; k <= n_basin; ++k) {
    NODE_2D_FD_BASIN& b = *basin_nodes.at(k);
    NODE_2D_FD_BASIN* d = b.downstream;
    if (!is_river_cell(d)) continue;
    set_outlet(b, d);
    d->set_n_local_sub_basins(d->n_local_sub_basins() + 1);
    b.codes()(1) = 10 + d->n_local_sub_basins();
  }
  // Every other basin cell joins the local sub-basin its flow path meets first.
  std::vector<NODE_2D_FD_BASIN*> path;
  // A path longer than the basin has nodes has closed on itself (links set by hand or by
  // forced exchanges that send cells to each other): its last node lies on the cycle.
  const size_t longest =
      static_cast<size_t>(std::max(n_basin, basin != nullptr ? basin->basin_node_count() : 0));
  const auto follow_paths = [&] {
    for (int32_t k = 1; k <= n_basin; ++k) {
      path.clear();
      NODE_2D_FD_BASIN* w = basin_nodes.at(k);
      while (w != nullptr && w->int_values(1) == 1 && outlet_of(*w) == nullptr) {
        if (path.size() > longest) stop_on_cycle(name, w);
        path.push_back(w);
        w = w->downstream;
      }
      if (w == nullptr || w->int_values(1) <= 10 || outlet_of(*w) == nullptr) continue;
      for (NODE_2D_FD_BASIN* m : path) {
        set_outlet(*m, outlet_of(*w));
        m->codes()(1) = w->int_values(1);
      }
    }
  };
  follow_paths();
  // A cell of the sub-basin whose downstream path leaves it (it drains into the sub-basin in
  // part only, through the cardinal neighbour a share of its direction points to) enters it
  // through that neighbour: the first of its downstream node, its x and its y neighbour that
  // is a river cell (a lateral inflow point of its own) or already has its local outlet. The
  // catchment took such a cell in through one of these, so that every cell of the sub-basin
  // ends in one local sub-basin; the cells whose paths reach it follow.
  const auto in_sub_basin = [](const NODE_2D_FD_BASIN* d) {
    return d != nullptr && d->int_values(1) >= 1 && d->int_values(1) != 10;
  };
  for (bool joined = true; joined;) {
    joined = false;
    for (int32_t k = 1; k <= n_basin; ++k) {
      NODE_2D_FD_BASIN& b = *basin_nodes.at(k);
      if (b.int_values(1) != 1 || outlet_of(b) != nullptr || in_sub_basin(b.downstream)) continue;
      const double cx = b.values(3), cy = b.values(4);
      NODE_FD* const x_side = cx > 0.0 ? b.east : cx < 0.0 ? b.west : nullptr;
      NODE_FD* const y_side = cy > 0.0 ? b.north : cy < 0.0 ? b.south : nullptr;
      for (NODE_FD* side : {x_side, y_side}) {
        NODE_2D_FD_BASIN* d = static_cast<NODE_2D_FD_BASIN*>(side);
        if (is_river_cell(d)) {
          set_outlet(b, d);
          d->set_n_local_sub_basins(d->n_local_sub_basins() + 1);
          b.codes()(1) = 10 + d->n_local_sub_basins();
        } else if (d != nullptr && d->int_values(1) > 10 && outlet_of(*d) != nullptr) {
          set_outlet(b, outlet_of(*d));
          b.codes()(1) = d->int_values(1);
        } else {
          continue;
        }
        joined = true;
        break;
      }
    }
    if (joined) follow_paths();
  }

  for (int32_t p = 1; p <= n_river; ++p) {
    NODE_2D_FD_BASIN& r = river(p);
    Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>& lists = r.extras().local_sub_basins;
    lists = Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>(r.n_local_sub_basins());
    for (auto& list : lists) list.init_basin_node_list(1);
  }
  const auto list_of = [&](NODE_2D_FD_BASIN& b) -> DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& {
    return outlet_of(b)->extras().local_sub_basins(b.int_values(1) - 10);
  };
  // Each list sized for all its cells before the first is appended.
  for (int32_t k = 1; k <= n_basin; ++k) {
    NODE_2D_FD_BASIN& b = *basin_nodes.at(k);
    if (b.int_values(1) > 10) ++list_of(b).increment;
  }
  for (int32_t k = 1; k <= n_basin; ++k) {
    NODE_2D_FD_BASIN& b = *basin_nodes.at(k);
    if (b.int_values(1) > 10) list_of(b).append_basin_node(b);
  }

  // Upstream river cells of every river cell, in decreasing drained area.
  std::vector<int32_t> cnt(static_cast<size_t>(n_river) + 1, 0);
  const auto count_at = [&](const NODE_2D_FD_BASIN& d) -> int32_t& {
    return cnt[static_cast<size_t>(d.list_position)];
  };
  for (int32_t p = 1; p <= n_river; ++p) {
    for (NODE_2D_FD_BASIN* d = river_below(river(p)); d != nullptr; d = river_below(*d))
      ++count_at(*d);
  }
  for (int32_t p = 1; p <= n_river; ++p) {
    NODE_2D_FD_BASIN& r = river(p);
    r.extras().upstream_list_1 = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
    r.extras().upstream_list_1->init_basin_node_list(count_at(r));
  }
  for (int32_t p = 1; p <= n_river; ++p) {
    NODE_2D_FD_BASIN& r = river(p);
    for (NODE_2D_FD_BASIN* d = river_below(r); d != nullptr; d = river_below(*d)) {
      d->extras().upstream_list_1->append_basin_node(r);
    }
  }

  if (n_stations_kind_1 >= 1) {
    const auto gauged = [](const NODE_2D_FD_BASIN* d) { return d->has_station()[0]; };
    // The walk from r down to the first gauged cell, that cell included.
    const auto walk_to_gauge = [&](NODE_2D_FD_BASIN& r, auto&& visit) {
      for (NODE_2D_FD_BASIN* d = river_below(r); d != nullptr; d = river_below(*d)) {
        visit(*d);
        if (gauged(d)) break;
      }
    };
    std::fill(cnt.begin(), cnt.end(), 0);
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& r = river(p);
      if (!gauged(&r)) walk_to_gauge(r, [&](NODE_2D_FD_BASIN& d) { ++count_at(d); });
    }
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& r = river(p);
      r.extras().upstream_list_2 = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
      r.extras().upstream_list_2->init_basin_node_list(count_at(r));
      r.n_upstream_gauged_nodes() = 0;
    }
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& r = river(p);
      if (gauged(&r)) {
        walk_to_gauge(r, [&](NODE_2D_FD_BASIN& d) {
          BASIN_NODE_EXTRAS& e = d.extras();
          if (d.n_upstream_gauged_nodes() >= static_cast<int32_t>(e.upstream_gauged_nodes.size())) {
            stop("River cell " + cell_name(d) + " of " + name +
                 " has more than 10 gauged cells upstream");
          }
          e.upstream_gauged_nodes[static_cast<size_t>(d.n_upstream_gauged_nodes()++)] = &r;
        });
      } else {
        walk_to_gauge(
            r, [&](NODE_2D_FD_BASIN& d) { d.extras().upstream_list_2->append_basin_node(r); });
      }
    }
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& g = river(p);
      if (!gauged(&g)) continue;
      const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& above = *g.extras().upstream_list_2;
      for (int32_t k = 1; k <= above.count; ++k) above.at(k)->downstream_gauged_node() = &g;
    }
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& g = river(p);
      if (!gauged(&g)) continue;
      for (int32_t k = 0; k < g.n_upstream_gauged_nodes(); ++k) {
        g.extras().upstream_gauged_nodes[static_cast<size_t>(k)]->downstream_gauged_node() = &g;
      }
    }
    station_dependencies.init_dependency_array(n_stations_kind_1);
    // The first-kind stations of a gauged cell: the one whose position the cell holds and any
    // other the station sorting attached to the same cell (it keeps the later position only),
    // so that a station sharing its cell keeps its upstream and downstream stations.
    const STATIONS& first_kind = stations_by_kind[0];
    const int32_t listed = std::min({first_kind.station_count, static_cast<int32_t>(first_kind.stations.size()), n_stations_kind_1});
    const auto stations_of = [&](const NODE_2D_FD_BASIN& g) {
      std::vector<int32_t> at{g.station_index()[0]};
      for (int32_t s = 1; s <= listed; ++s) {
        if (s != at.front() && first_kind.stations(s).tag == g.number) at.push_back(s);
      }
      return at;
    };
    for (int32_t p = 1; p <= n_river; ++p) {
      NODE_2D_FD_BASIN& g = river(p);
      NODE_2D_FD_BASIN* h = g.downstream_gauged_node();
      if (!gauged(&g) || h == nullptr) continue;
      const std::vector<int32_t> below = stations_of(*h);
      for (const int32_t s : stations_of(g)) {
        for (const int32_t t : below) {
          station_dependencies.set_dependency(s, t, 2);
          station_dependencies.set_dependency(t, s, 1);
        }
      }
    }
  }

  // The maps: the position of the river cell that drains each cell locally, and its code
  // (p - 1) n_river + k of local sub-basin k at river cell p (-p on the river cell itself).
  NOLT_REAL_2D sub_map;
  NOLT_REAL_2D encode_map;
  sub_map.init_from_header_real_2d(basin->get_mesh_header());
  encode_map.init_from_header_real_2d(basin->get_mesh_header());
  bool inexact = false;
  for (int32_t k = 1; k <= n_river; ++k) {
    NODE_2D_FD_BASIN& r = *river_nodes.at(k);
    const int32_t p = r.list_position;
    sub_map.values(r.i, r.j) = static_cast<float>(p);
    encode_map.values(r.i, r.j) = static_cast<float>(-p);
    for (int32_t s = 1; s <= r.n_local_sub_basins(); ++s) {
      const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list = r.extras().local_sub_basins(s);
      const int64_t code = static_cast<int64_t>(p - 1) * n_river + s;
      inexact = inexact || code > (int64_t{1} << 24);
      for (int32_t m = 1; m <= list.count; ++m) {
        const NODE_2D_FD_BASIN& b = *list.at(m);
        sub_map.values(b.i, b.j) = static_cast<float>(p);
        encode_map.values(b.i, b.j) = static_cast<float>(code);
      }
    }
  }
  if (inexact) {
    write_list() << "WARNING: codes above 16777216 of " + name +
                        "_encode.sub are not stored exactly in single precision";
  }
  basin->write_value_map_file(sub_map, "sub");
  encode_map.write_array_within_size(name + "_encode.sub");
}

NODE_2D_FD_BASIN* find_nearest_sub_basin_node(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list,
                                              const VERTEX& point, double max_distance) {
  NODE_2D_FD_BASIN* found = nullptr;
  double best = 1e30;
  for (int32_t m = 1; m <= list.count; ++m) {
    NODE_2D_FD_BASIN* b = list.at(m);
    const double e = b->place().distance_to_vertex(point);
    if (e < best && e <= max_distance) {
      found = b;
      best = e;
    }
  }
  return found;
}

NODE_2D_FD_BASIN* SUB_BASIN::find_nearest_sub_basin_outlet(const VERTEX& point, bool clear,
                                                           double max_distance,
                                                           std::optional<uint8_t> kind) {
  const uint8_t k = kind.value_or(0);
  if (k > 1) return nullptr;
  NODE_2D_FD_BASIN* found =
      find_nearest_sub_basin_node(k == 0 ? river_nodes : basin_nodes, point, max_distance);
  if (k == 0 && clear && found != nullptr && found->has_extras() &&
      found->extras().upstream_list_1) {
    const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& above = *found->extras().upstream_list_1;
    for (int32_t m = 1; m <= above.count; ++m) above.at(m)->river_flag = 0;
  }
  return found;
}

}  // namespace nolt
