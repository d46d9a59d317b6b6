// Opposed exchanges, the elevation order of the nodes and the drained areas.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/drainage/node_block_access.hpp"

namespace nolt {

namespace {

[[noreturn]] void diverging(const std::string& path, const NODE_2D_FD_BASIN& node) {
  stop("The drained areas of " + path + " do not converge: the flow direction of cell (" +
       std::to_string(node.i) + ", " + std::to_string(node.j) + ") shares more than its flow");
}

std::string cell_text(const NODE_2D_FD_BASIN& node) {
  return "(" + std::to_string(node.i) + ", " + std::to_string(node.j) + ")";
}

// The neighbours a node may send its flow to: the cardinal ones, then the diagonal ones under
// the 8-neighbour rule.
template <class Visit>
void for_each_neighbour(const NODE_2D_FD_BASIN& b, bool diagonals, Visit visit) {
  const std::array<NODE_FD*, 8> all{b.south, b.north, b.west, b.east, b.neighbour_sw,
                                    b.neighbour_se, b.neighbour_nw, b.neighbour_ne};
  const size_t count = diagonals ? 8 : 4;
  for (size_t k = 0; k < count; ++k) {
    if (all[k] != nullptr) visit(static_cast<NODE_2D_FD_BASIN&>(*all[k]));
  }
}

void point_at(NODE_2D_FD_BASIN& from, NODE_2D_FD_BASIN* to) {
  from.downstream = to;
  from.values(2) = 0.0;
  if (to == nullptr) {
    from.values(3) = 0.0;
    from.values(4) = 0.0;
    return;
  }
  const double di = to->i - from.i;
  const double dj = to->j - from.j;
  const double share = di != 0.0 && dj != 0.0 ? 0.5 : 1.0;
  from.values(3) = share * di;
  from.values(4) = share * dj;
}

// A node whose steepest neighbour is level with it (the correction leaves such cells next to
// the mask, and a level neighbour ties with it both ways) is sent along the level cells to the
// nearest one that drains lower, breadth first, so that no two level cells send their flow at
// each other and no level path closes on itself. A group of level cells with no lower way out
// drains to its first node, which becomes an outlet. Nodes of forced exchanges keep their link.
// `state` holds 1 for the nodes on a level link (not of kind 100), 0 for the others; it ends
// with 2 for every node directed here.
void direct_level_links(DRAINAGE_BASIN& basin, std::vector<uint8_t>& state, int32_t level_count) {
  const int32_t n = basin.basin_node_count();
  const bool diagonals = basin.nb_neighbours == 8;
  // 0: not on a level link, 1: level and not yet directed, 2: directed.
  const auto level_of = [&](const NODE_2D_FD_BASIN& b) -> uint8_t& {
    return state[static_cast<size_t>(b.number)];
  };
  if (level_count == 0) return;
  std::vector<int32_t> queue;
  queue.reserve(static_cast<size_t>(level_count));
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = basin.node(p);
    if (state[static_cast<size_t>(p)] != 1) continue;
    NODE_2D_FD_BASIN* exit = nullptr;
    for_each_neighbour(b, diagonals, [&](NODE_2D_FD_BASIN& m) {
      if (exit == nullptr && level_of(m) == 0 && m.downstream != nullptr &&
          m.values(1) == b.values(1)) {
        exit = &m;
      }
    });
    if (exit == nullptr) continue;
    point_at(b, exit);
    state[static_cast<size_t>(p)] = 2;
    queue.push_back(p);
  }
  size_t head = 0;
  const auto spread = [&] {
    for (; head < queue.size(); ++head) {
      NODE_2D_FD_BASIN& u = basin.node(queue[head]);
      for_each_neighbour(u, diagonals, [&](NODE_2D_FD_BASIN& m) {
        if (level_of(m) != 1 || m.values(1) != u.values(1)) return;
        point_at(m, &u);
        level_of(m) = 2;
        queue.push_back(m.number);
      });
    }
  };
  spread();
  for (int32_t p = 1; p <= n; ++p) {
    if (state[static_cast<size_t>(p)] != 1) continue;
    point_at(basin.node(p), nullptr);
    state[static_cast<size_t>(p)] = 2;
    queue.push_back(p);
    spread();
  }
}

// Every downstream path must end at an outlet: a basin whose every node sends its flow on, or
// whose links close on themselves, stops with the cells concerned. `down` holds the downstream
// rank of every rank (0 for an outlet), `cell_of` the node of a rank. True when every link
// goes to a later rank.
template <class CellOf>
bool check_downstream_paths(const std::string& path, const std::vector<int32_t>& down,
                            CellOf cell_of) {
  const size_t n = down.size() - 1;
  if (n == 0) return true;
  bool outlet = false;
  for (size_t r = 1; r <= n && !outlet; ++r) outlet = down[r] == 0;
  if (!outlet) {
    stop("The basin " + path + " has no outlet: each of its " + std::to_string(n) +
         " cells sends its flow to another cell");
  }
  // A cycle holds a link to a rank at or before its own: without one, every path ends.
  bool forward = true;
  for (size_t r = 1; r <= n && forward; ++r) forward = down[r] == 0 || static_cast<size_t>(down[r]) > r;
  if (forward) return true;
  // walk(r): 0 not reached yet, else the start of the walk that reached r first.
  std::vector<int32_t> walk(n + 1, 0);
  for (size_t start = 1; start <= n; ++start) {
    size_t r = start;
    while (r != 0 && walk[r] == 0) {
      walk[r] = static_cast<int32_t>(start);
      r = static_cast<size_t>(down[r]);
    }
    if (r == 0 || walk[r] != static_cast<int32_t>(start)) continue;
    // The cells of the cycle from its first one in storage order (j, then i).
    std::vector<const NODE_2D_FD_BASIN*> cycle;
    size_t k = r;
    do {
      cycle.push_back(&cell_of(k));
      k = static_cast<size_t>(down[k]);
    } while (k != r);
    const auto first = std::min_element(cycle.begin(), cycle.end(), [](const auto* a, const auto* b) {
      return a->j != b->j ? a->j < b->j : a->i < b->i;
    });
    std::rotate(cycle.begin(), first, cycle.end());
    std::string cells;
    for (size_t c = 0; c < std::min<size_t>(cycle.size(), 12); ++c) {
      cells += (c > 0 ? ", " : "") + cell_text(*cycle[c]);
    }
    if (cycle.size() > 12) cells += ", ...";
    stop("The downstream links of " + path + " form a cycle of " + std::to_string(cycle.size()) +
         " cells: " + cells);
  }
  return false;
}

// Nodes of equal elevation may send their flow to each other along a level path: within every
// run of equal keys, the node farther up its level path comes first, so that one sweep from
// the highest node carries the flow to the path's end.
// `z` and `down` hold the elevations and downstream positions by position (down -1 for a
// node outside the block, 0 for none).
void order_level_runs(DRAINAGE_BASIN& basin, const Array1<double>& keys,
                      const std::vector<double>& z, const std::vector<int32_t>& down) {
  const int32_t n = basin.basin_node_count();
  // depth(p): the level steps from p to the end of its level path; 0 for the nodes that drain
  // lower, found in one pass in node-array order (the order the nodes lie in memory).
  std::vector<int32_t> depth(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> level;
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t d = down[static_cast<size_t>(p)];
    if (d == 0) continue;
    const double below = d > 0 ? z[static_cast<size_t>(d)] : basin.node(p).downstream->values(1);
    if (below == z[static_cast<size_t>(p)]) {
      depth[static_cast<size_t>(p)] = -1;
      level.push_back(p);
    }
  }
  if (level.empty()) return;
  std::vector<int32_t> chain;
  for (const int32_t p : level) {
    if (depth[static_cast<size_t>(p)] >= 0) continue;
    chain.clear();
    int32_t q = p;
    // Links that close on themselves are left to the accumulation, which reports them.
    while (depth[static_cast<size_t>(q)] < 0 && chain.size() <= static_cast<size_t>(n)) {
      chain.push_back(q);
      q = basin.node(q).downstream->number;
    }
    int32_t d = std::max(depth[static_cast<size_t>(q)], 0);
    for (size_t k = chain.size(); k-- > 0;) depth[static_cast<size_t>(chain[k])] = ++d;
  }
  // Only the runs holding a node of a level path are reordered (the others hold depths of 0
  // alone, which the stable sort would leave as they are). Those runs are found by their keys:
  // the keys of the level nodes, ascending, are met by one pointer while the runs are scanned,
  // so that the depths are read in those runs only.
  std::vector<double> level_keys;
  level_keys.reserve(level.size());
  for (const int32_t p : level) level_keys.push_back(-z[static_cast<size_t>(p)]);
  std::sort(level_keys.begin(), level_keys.end());
  Array1<int32_t>& order = basin.node_order;
  size_t next_level = 0;  // the first level key not below the key of the run
  double previous_key = -std::numeric_limits<double>::infinity();
  for (int32_t first = 1; first <= n;) {
    const double key = keys(first);
    int32_t last = first;
    while (last < n && keys(last + 1) == key) ++last;
    // A key of no number holds no level node (its node equals nothing below it).
    bool on_a_level_path = false;
    if (key == key) {
      if (key < previous_key) next_level = 0;
      while (next_level < level_keys.size() && level_keys[next_level] < key) ++next_level;
      on_a_level_path = next_level < level_keys.size() && level_keys[next_level] == key;
      previous_key = key;
    }
    if (on_a_level_path) {
      std::stable_sort(order.data() + (first - 1), order.data() + last,
                       [&](int32_t a, int32_t b) {
                         return depth[static_cast<size_t>(a)] > depth[static_cast<size_t>(b)];
                       });
    }
    first = last + 1;
  }
}

}  // namespace

namespace {

// Two neighbours sending flow at each other along one axis: the weaker share goes, both when
// they are equal.
void limit_opposed(double& g, double& h) {
  if (!(g * h < 0.0 && g < 0.0)) return;
  if (g + h == 0.0) {
    g = 0.0;
    h = 0.0;
  } else if (std::fabs(g) <= std::fabs(h)) {
    g = 0.0;
  } else {
    h = 0.0;
  }
}

void normalise_shares(double& x, double& y) {
  const double sum = std::fabs(x) + std::fabs(y);
  if (sum > 0.0) {
    x /= sum;
    y /= sum;
  }
}

}  // namespace

void DRAINAGE_ROUTING_STATE::gather(const DRAINAGE_BASIN& basin) {
  const int32_t n = basin.basin_node_count();
  const BASIN_NODE_ACCESS nodes(basin);
  resize(n);
  for (int32_t p = 1; p <= n; ++p) gather_one(basin, nodes, p);
}

void DRAINAGE_ROUTING_STATE::gather_one(const DRAINAGE_BASIN& basin, const BASIN_NODE_ACCESS& nodes,
                                        int32_t p) {
  const NODE_2D_FD_BASIN& b = basin.node(p);
  const size_t e = static_cast<size_t>(p);
  z[e] = b.values(1);
  slope[e] = b.values(2);
  cx[e] = b.values(3);
  cy[e] = b.values(4);
  record_links(nodes, p, b);
}

void DRAINAGE_ROUTING_STATE::resize(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0)) + 1;
  z.assign(size, 0.0);
  slope.assign(size, 0.0);
  cx.assign(size, 0.0);
  cy.assign(size, 0.0);
  west.assign(size, 0);
  south.assign(size, 0);
  down.assign(size, 0);
  status.assign(size, 0);
  flat = true;
  slopes_to_write = false;
  shares_to_write = false;
  node_values = nullptr;
  node_value_stride = 0;
}

void DRAINAGE_ROUTING_STATE::write_to_nodes(DRAINAGE_BASIN& basin) {
  if (!slopes_to_write && !shares_to_write) return;
  const int32_t n = basin.basin_node_count();
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD* g = basin.grid_nodes(p).get();
    if (g == nullptr) continue;
    const size_t e = static_cast<size_t>(p);
    if (slopes_to_write) g->values(2) = slope[e];
    if (shares_to_write) {
      g->values(3) = cx[e];
      g->values(4) = cy[e];
    }
  }
  slopes_to_write = false;
  shares_to_write = false;
}

void DRAINAGE_ROUTING_STATE::record_links(const BASIN_NODE_ACCESS& nodes, int32_t p,
                                          const NODE_2D_FD_BASIN& b) {
  const size_t e = static_cast<size_t>(p);
  west[e] = nodes.block_position(b.west);
  south[e] = nodes.block_position(b.south);
  down[e] = nodes.block_position(b.downstream);
  status[e] = b.status;
  flat = flat && west[e] >= 0 && south[e] >= 0;
}

void DRAINAGE_BASIN::limit_local_exchanges() {
  DRAINAGE_ROUTING_STATE state;
  state.gather(*this);
  limit_local_exchanges(state);
  state.write_to_nodes(*this);
}

void DRAINAGE_BASIN::limit_local_exchanges(DRAINAGE_ROUTING_STATE& s) {
  if (library_variant() != LibraryVariant::nolt_hydrology || verbose) {
    write_list() << "Limitation of local exchanges";
  }
  const int32_t n = basin_node_count();
  const BASIN_NODE_ACCESS nodes(*this);
  // The level links, from the elevations by position; a link to a node outside the block is
  // read on the nodes.
  std::vector<uint8_t> level(static_cast<size_t>(n) + 1, 0);
  int32_t level_count = 0;
  for (int32_t p = 1; p <= n; ++p) {
    const size_t e = static_cast<size_t>(p);
    if (s.down[e] == 0 || s.status[e] == 100) continue;
    const double below = s.down[e] > 0 ? s.z[static_cast<size_t>(s.down[e])] : node(p).downstream->values(1);
    if (below == s.z[e]) {
      level[e] = 1;
      ++level_count;
    }
  }
  direct_level_links(*this, level, level_count);
  if (level_count > 0) {
    for (int32_t p = 1; p <= n; ++p) {
      const size_t e = static_cast<size_t>(p);
      if (level[e] == 0) continue;
      const NODE_2D_FD_BASIN& b = node(p);
      if (s.slope.size() == s.cx.size()) s.slope[e] = b.values(2);
      s.cx[e] = b.values(3);
      s.cy[e] = b.values(4);
      s.down[e] = nodes.block_position(b.downstream);
    }
  }
  if (!s.flat) {
    // Links outside the block: the limits work on the nodes.
    s.write_to_nodes(*this);
    for (int32_t p = 1; p <= n; ++p) {
      NODE_2D_FD_BASIN& b = node(p);
      if (b.west) limit_opposed(b.values(3), b.west->values(3));
      if (b.south) limit_opposed(b.values(4), b.south->values(4));
    }
    for (int32_t p = 1; p <= n; ++p) normalise_shares(node(p).values(3), node(p).values(4));
    return;
  }
  for (size_t e = 1; e <= static_cast<size_t>(n); ++e) {
    if (s.west[e] > 0) limit_opposed(s.cx[e], s.cx[static_cast<size_t>(s.west[e])]);
    if (s.south[e] > 0) limit_opposed(s.cy[e], s.cy[static_cast<size_t>(s.south[e])]);
  }
  for (size_t e = 1; e <= static_cast<size_t>(n); ++e) normalise_shares(s.cx[e], s.cy[e]);
  // The nodes take the shares with the routing's last write.
  s.shares_to_write = true;
}

void DRAINAGE_BASIN::sort_nodes_drainage_basin() {
  // One pass over the nodes reads the keys and what the level runs need.
  const int32_t n = basin_node_count();
  DRAINAGE_ROUTING_STATE state;
  state.z.assign(static_cast<size_t>(n) + 1, 0.0);
  state.down.assign(static_cast<size_t>(n) + 1, 0);
  const BASIN_NODE_ACCESS nodes(*this);
  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD_BASIN& b = node(p);
    state.z[static_cast<size_t>(p)] = b.values(1);
    state.down[static_cast<size_t>(p)] = nodes.block_position(b.downstream);
  }
  sort_nodes_drainage_basin(state);
}

void DRAINAGE_BASIN::sort_nodes_drainage_basin(const DRAINAGE_ROUTING_STATE& s) {
  log.write_to_file("Sort nodes", std::nullopt, std::nullopt, false, verbose);
  const int32_t n = basin_node_count();
  node_order = Array1<int32_t>(n);
  if (n > 0) {
    Array1<double> keys(n);
    for (int32_t p = 1; p <= n; ++p) {
      keys(p) = -s.z[static_cast<size_t>(p)];
      node_order(p) = p;
    }
    quicksort_doubles_with_integers(1, n, keys.data(), node_order.data(), n, n);
    order_level_runs(*this, keys, s.z, s.down);
  }
  node_order_state = 4;
}

void DRAINAGE_BASIN::compute_flux_drainage_basin(double threshold) {
  compute_flux_drainage_basin(threshold, nullptr);
}

void DRAINAGE_BASIN::route_flow_drainage_basin(std::optional<int32_t> neighbour_count,
                                               const LIST_FORCED_EXCHANGE* forced_exchanges,
                                               std::optional<double> threshold,
                                               const std::function<void()>& after_directions) {
  DRAINAGE_ROUTING_STATE state;
  // The slopes and shares reach the nodes in one write at the end, unless `after_directions`
  // is to see the slopes.
  find_steepest_downstream_neighbours(neighbour_count, forced_exchanges, &state,
                                      !after_directions);
  if (after_directions) after_directions();
  limit_local_exchanges(state);
  // What only the limits read goes before the sweeps.
  std::vector<int32_t>().swap(state.west);
  std::vector<int32_t>().swap(state.south);
  if (!state.slopes_to_write) std::vector<double>().swap(state.slope);
  if (!state.shares_to_write) {
    std::vector<double>().swap(state.cx);
    std::vector<double>().swap(state.cy);
  }
  sort_nodes_drainage_basin(state);
  std::vector<double>().swap(state.z);
  if (threshold) {
    compute_flux_drainage_basin(*threshold, &state);
  } else {
    state.write_to_nodes(*this);
  }
}

void DRAINAGE_BASIN::compute_flux_drainage_basin(double threshold, DRAINAGE_ROUTING_STATE* state) {
  log.write_to_file("Compute flux", std::nullopt, std::nullopt, false, verbose);
  const double cell_area = dx * dy / 1.0e6;
  const double threshold_cells = threshold / cell_area;
  const int32_t n = basin_node_count();
  if (node_order.size() != n) sort_nodes_drainage_basin();

  // The sweeps work on arrays laid out in node_order (rank r holds node node_order(r)), so
  // that every sweep reads them front to back; only the moves reach other ranks.
  std::vector<int32_t> rank(static_cast<size_t>(n) + 1, 0);
  for (int32_t r = 1; r <= n; ++r) rank[static_cast<size_t>(node_order(r))] = r;
  const BASIN_NODE_ACCESS nodes(*this);
  const auto rank_of = [&](const NODE_FD* m) {
    return m ? rank[static_cast<size_t>(nodes.position(m))] : 0;
  };
  std::vector<int32_t> down(static_cast<size_t>(n) + 1, 0);
  std::vector<uint8_t> forced(static_cast<size_t>(n) + 1, 0);
  // The links as the routing state holds them (by position, -1 for a node outside the block),
  // or from the nodes.
  const bool from_state = state != nullptr && state->down.size() == static_cast<size_t>(n) + 1 &&
                          state->status.size() == static_cast<size_t>(n) + 1;
  // Slopes and shares the nodes do not hold yet.
  const bool slopes_in_state = state != nullptr && state->slopes_to_write;
  const bool shares_in_state = state != nullptr && state->shares_to_write;
  for (int32_t p = 1; p <= n; ++p) {
    const size_t e = static_cast<size_t>(p);
    const size_t r = static_cast<size_t>(rank[e]);
    if (from_state && state->down[e] >= 0) {
      down[r] = state->down[e] > 0 ? rank[static_cast<size_t>(state->down[e])] : 0;
      forced[r] = state->status[e] == 100 ? 1 : 0;
      continue;
    }
    const NODE_2D_FD_BASIN& b = node(p);
    down[r] = rank_of(b.downstream);
    forced[r] = b.status == 100 ? 1 : 0;
  }
  const bool forward = check_downstream_paths(generic_path(), down, [&](size_t r) -> const NODE_2D_FD_BASIN& {
    return node(node_order(static_cast<int32_t>(r)));
  });
  const bool show_change = library_variant() != LibraryVariant::nolt_hydrology || verbose;
  // The drained cells by rank.
  std::vector<double> accumulated;
  if (forward && threshold_cells <= 1.0) {
    // Every node holds at least its own cell, so that none disperses: each sends its whole
    // flow downstream. Every link going to a later rank, the first sweep finds each node with
    // all it receives and carries everything to the outlets; the second sweep moves nothing,
    // and the second pass repeats the first, with a change of 0.
    std::vector<uint8_t>().swap(forced);
    accumulated.assign(static_cast<size_t>(n) + 1, 1.0);
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      const size_t m = static_cast<size_t>(down[r]);
      if (m != 0) accumulated[m] += accumulated[r];
    }
    double change = 0.0;
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) change += std::fabs(1.0 - accumulated[r]);
    if (show_change) write_list() << change;
    if (change > 1e-5 && show_change) write_list() << 0.0;
  } else {
    // pending and accumulated side by side: a move reaches one place of memory, not two.
    struct Flow {
      double pending = 1.0;
      double accumulated = 1.0;
    };
    std::vector<Flow> flow(static_cast<size_t>(n) + 1);
    std::vector<double> previous(static_cast<size_t>(n) + 1, 1.0);
    std::vector<double> pending_before(static_cast<size_t>(n) + 1, 1.0);
    for (;;) {
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        previous[r] = flow[r].accumulated;
        flow[r] = Flow{};
        pending_before[r] = 1.0;
      }
      double last_moved = 1.0;
      for (;;) {
        bool sent = false;
        for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
          const double q = flow[r].pending;
          if (!(q > 0.0)) continue;
          if (forced[r] || flow[r].accumulated >= threshold_cells || previous[r] >= threshold_cells) {
            const size_t m = static_cast<size_t>(down[r]);
            if (m == 0) continue;
            flow[m].pending += q;
            flow[m].accumulated += q;
            flow[r].pending = 0.0;
            sent = true;
            continue;
          }
          // Hillslope flow is shared between the cardinal neighbours the direction points to.
          const int32_t p = node_order(static_cast<int32_t>(r));
          const NODE_2D_FD_BASIN& b = node(p);
          const double cx = shares_in_state ? state->cx[static_cast<size_t>(p)] : b.values(3);
          const double cy = shares_in_state ? state->cy[static_cast<size_t>(p)] : b.values(4);
          // Shares above 1 (directions read from a file may hold anything) would create flow
          // and keep the passes from settling.
          if (!(std::fabs(cx) + std::fabs(cy) <= 1.0 + 1e-12)) diverging(generic_path(), b);
          double moved = 0.0;
          const auto send = [&](const NODE_FD* target, double share) {
            const size_t m = static_cast<size_t>(rank_of(target));
            if (m == 0) return;
            flow[m].pending += share;
            flow[m].accumulated += share;
            moved += share;
            sent = true;
          };
          if (cx != 0.0) send(cx > 0.0 ? b.east : b.west, std::fabs(cx) * q);
          if (cy != 0.0) send(cy > 0.0 ? b.north : b.south, std::fabs(cy) * q);
          flow[r].pending -= moved;
        }
        // A sweep that sent nothing moved 0 and left the state as it was: the next one would
        // move 0 again and end the sweeps on that same state.
        if (!sent) break;
        // What the sweep moved, while the state before the next sweep is kept.
        double moved_total = 0.0;
        for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
          moved_total += std::fabs(pending_before[r] - flow[r].pending);
          pending_before[r] = flow[r].pending;
        }
        const bool settled = std::fabs(moved_total - last_moved) < 0.001;
        last_moved = moved_total;
        if (settled) break;
      }
      double change = 0.0;
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        change += std::fabs(previous[r] - flow[r].accumulated);
      }
      if (show_change) write_list() << change;
      if (change <= 1e-5) break;
    }
    std::vector<double>().swap(previous);
    std::vector<double>().swap(pending_before);
    accumulated.resize(static_cast<size_t>(n) + 1);
    for (size_t r = 0; r <= static_cast<size_t>(n); ++r) accumulated[r] = flow[r].accumulated;
  }
  std::vector<int32_t>().swap(down);
  // One pass over the nodes stores the drained areas and gathers what the "cnv" map, ".tmp_flux"
  // and ".tmp_cnv" hold (write_node_value_map, write_flux_temp_file and
  // write_convergence_temp_file would each take another).
  std::vector<double> drained(static_cast<size_t>(n));
  for (int32_t p = 1; p <= n; ++p) {
    drained[static_cast<size_t>(p - 1)] = accumulated[static_cast<size_t>(rank[static_cast<size_t>(p)])] * cell_area;
  }
  std::vector<double>().swap(accumulated);
  std::vector<int32_t>().swap(rank);
  NOLT_REAL_2D map;
  init_node_value_grid(map);
  // Where the values lie in one buffer in node order, they are written there without a look
  // at each node's own view of them; the directions the state holds go to ".tmp_flux" from
  // there.
  double* const in_place = state != nullptr ? state->node_values : nullptr;
  const int64_t stride = state != nullptr ? state->node_value_stride : 0;
  const bool values_in_place = in_place != nullptr && stride >= 5;
  std::vector<double> directions(shares_in_state ? 0 : 2 * static_cast<size_t>(n));
  if (values_in_place) {
    for (int32_t p = 1; p <= n; ++p) {
      const NODE_2D_FD* g = grid_nodes(p).get();
      const size_t e = static_cast<size_t>(p - 1);
      double* v = in_place + static_cast<int64_t>(e) * stride;
      if (slopes_in_state) v[1] = state->slope[e + 1];
      if (shares_in_state) {
        v[2] = state->cx[e + 1];
        v[3] = state->cy[e + 1];
      } else {
        directions[e] = v[2];
        directions[static_cast<size_t>(n) + e] = v[3];
      }
      v[4] = drained[e];
      map.values(g->i, g->j) = static_cast<float>(drained[e]);
    }
  }
  for (int32_t p = 1; p <= n && !values_in_place; ++p) {
    NODE_2D_FD_BASIN& b = node(p);
    const size_t e = static_cast<size_t>(p - 1);
    if (slopes_in_state) b.values(2) = state->slope[e + 1];
    if (shares_in_state) {
      b.values(3) = state->cx[e + 1];
      b.values(4) = state->cy[e + 1];
    }
    b.values(5) = drained[e];
    map.values(b.i, b.j) = static_cast<float>(drained[e]);
    if (!shares_in_state) {
      directions[e] = b.values(3);
      directions[static_cast<size_t>(n) + e] = b.values(4);
    }
  }
  if (state != nullptr) {
    state->slopes_to_write = false;
    state->shares_to_write = false;
  }
  write_value_map_file(map, "cnv");
  map.release();
  if (shares_in_state) {
    const size_t count = static_cast<size_t>(n);
    write_node_temp_file(".tmp_flux", {std::span<const double>(state->cx.data() + 1, count),
                                       std::span<const double>(state->cy.data() + 1, count)});
  } else {
    write_node_temp_file(".tmp_flux", directions);
  }
  write_list() << "number of nodes" << n;
  write_node_temp_file(".tmp_cnv", drained);
}

}  // namespace nolt
