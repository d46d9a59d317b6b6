// Opposed exchanges, the elevation order of the nodes and the drained areas.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/sorting/sorting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/drainage/node_block_access.hpp"

namespace nolt {

namespace {
// Off, the steepest descents take the cells two at a time on every processor.
std::atomic<bool> four_wide_descents_allowed{true};
}  // namespace

void allow_four_wide_descents(bool allowed) {
  four_wide_descents_allowed.store(allowed, std::memory_order_relaxed);
}

namespace {

[[noreturn]] void diverging(const std::string& path, const NODE_2D_FD_BASIN& node) {
  stop("The drained areas of " + path + " do not converge: the flow direction of cell (" +
       std::to_string(node.i) + ", " + std::to_string(node.j) + ") shares more than its flow");
}

std::string repeating_passes_warning(const std::string& path, int32_t period) {
  return "WARNING : the river cells of the drained areas of " + path + " come back every " +
         std::to_string(period) + " passes: the cells that are river cells in one of them stay so";
}

std::string cell_text(const NODE_2D_FD_BASIN& node) {
  return "(" + std::to_string(node.i) + ", " + std::to_string(node.j) + ")";
}

// The neighbours a node may send its flow to: the cardinal ones, then the diagonal ones under
// the 8-neighbour rule.
template <class Visit>
void for_each_neighbour(const NODE_2D_FD_BASIN& b, bool diagonals, Visit visit) {
  for (NODE_FD* m : {b.south, b.north, b.west, b.east}) {
    if (m != nullptr) visit(static_cast<NODE_2D_FD_BASIN&>(*m));
  }
  if (!diagonals) return;
  for (size_t k = 0; k < basin_diagonals.size(); ++k) {
    if (NODE_2D_FD_BASIN* m = b.diagonal(k)) visit(*m);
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

// What the downstream links by rank give (`down` holds the downstream rank of every rank, 0
// for an outlet): whether every link goes to a later rank, whether there is an outlet, and
// the first rank met on a closed path (0 when none).
struct DOWNSTREAM_PATHS {
  bool forward = true;
  bool outlet = true;
  size_t cycle = 0;
};

DOWNSTREAM_PATHS inspect_downstream_paths(const int32_t* down, size_t n) {
  DOWNSTREAM_PATHS paths;
  if (n == 0) return paths;
  bool outlet = false;
  for (size_t r = 1; r <= n && !outlet; ++r) outlet = down[r] == 0;
  if (!outlet) {
    paths.outlet = false;
    paths.forward = false;
    return paths;
  }
  // A cycle holds a link to a rank at or before its own: without one, every path ends.
  bool forward = true;
  for (size_t r = 1; r <= n && forward; ++r) forward = down[r] == 0 || static_cast<size_t>(down[r]) > r;
  if (forward) return paths;
  paths.forward = false;
  // walk(r): 0 not reached yet, else the start of the walk that reached r first.
  std::vector<int32_t> walk(n + 1, 0);
  for (size_t start = 1; start <= n; ++start) {
    size_t r = start;
    while (r != 0 && walk[r] == 0) {
      walk[r] = static_cast<int32_t>(start);
      r = static_cast<size_t>(down[r]);
    }
    if (r == 0 || walk[r] != static_cast<int32_t>(start)) continue;
    paths.cycle = r;
    return paths;
  }
  return paths;
}

// Every downstream path must end at an outlet: a basin whose every node sends its flow on, or
// whose links close on themselves, stops with the cells concerned. `down` holds the downstream
// rank of every rank (0 for an outlet), `cell_of` the node of a rank. True when every link
// goes to a later rank.
template <class CellOf>
bool check_downstream_paths(const std::string& path, const std::vector<int32_t>& down,
                            CellOf cell_of, const LIST_FORCED_EXCHANGE& pairs) {
  const DOWNSTREAM_PATHS paths = inspect_downstream_paths(down.data(), down.size() - 1);
  if (!paths.outlet) {
    stop("The basin " + path + " has no outlet: each of its " + std::to_string(down.size() - 1) +
         " cells sends its flow to another cell");
  }
  if (paths.cycle != 0) {
    const size_t r = paths.cycle;
    // The cells of the cycle from its first one in storage order (j, then i).
    std::vector<const NODE_2D_FD_BASIN*> cycle;
    size_t k = r;
    do {
      cycle.push_back(&cell_of(k));
      k = static_cast<size_t>(down[k]);
    } while (k != r);
    const std::string cells = cycle_cells_text(cycle);
    // The forced exchanges that lead the water round, by their records in the pair file.
    std::string forced;
    for (const NODE_2D_FD_BASIN* b : cycle) {
      const int32_t k = b->kind() == 100 ? pairs.mark(b->i, b->j) : 0;
      if (k < 1 || k > pairs.count || k > pairs.pairs.size()) continue;
      const FORCED_EXCHANGE& e = pairs.pairs(k);
      forced += std::string(forced.empty() ? "" : ", ") + std::to_string(k + 1) + " (" +
                std::to_string(e.first_cell[0]) + ", " + std::to_string(e.first_cell[1]) + ") -> (" +
                std::to_string(e.second_cell[0]) + ", " + std::to_string(e.second_cell[1]) + ")";
    }
    if (!forced.empty()) forced = "; forced exchanges of " + pairs.path + ", records " + forced;
    stop("The downstream links of " + path + " form a cycle of " + std::to_string(cycle.size()) +
         " cells: " + cells + forced);
  }
  return paths.forward;
}

// Nodes of equal elevation may send their flow to each other along a level path: within every
// run of equal keys, the node farther up its level path comes first, so that one sweep from
// the highest node carries the flow to the path's end. What the runs need is found before the
// sort, from the level nodes: `z_of(p)` the elevation of position p, `down_of(p)` its
// downstream position (-1 for a node outside the block, 0 for none), `below_of(p, d)` the
// elevation of that downstream node and `next_of(q)` the position of the node a level node
// sends its flow to.
struct LEVEL_PATHS {
  std::vector<int32_t> level;       // the level nodes, ascending
  std::vector<int32_t> depth;       // of each of them: level steps to the end of the level path
  std::vector<double> level_keys;   // the keys of the level nodes, ascending

  // The place of node p in `level`, -1 for a node that drains lower.
  int32_t level_index(int32_t p) const {
    const auto at = std::lower_bound(level.begin(), level.end(), p);
    return at != level.end() && *at == p ? static_cast<int32_t>(at - level.begin()) : -1;
  }
  int32_t depth_of(int32_t p) const {
    const int32_t k = level_index(p);
    return k < 0 ? 0 : depth[static_cast<size_t>(k)];
  }
};

// The level nodes, ascending: those whose downstream node lies at their own elevation.
template <class ZOf, class DownOf, class BelowOf>
std::vector<int32_t> find_level_nodes(int32_t n, ZOf z_of, DownOf down_of, BelowOf below_of) {
  std::vector<int32_t> level;
  for (int32_t p = 1; p <= n; ++p) {
    const int32_t d = down_of(p);
    if (d == 0) continue;
    if (below_of(p, d) == z_of(p)) level.push_back(p);
  }
  return level;
}

template <class ZOf, class NextOf>
LEVEL_PATHS find_level_paths(int32_t n, const std::vector<int32_t>& level, ZOf z_of, NextOf next_of) {
  LEVEL_PATHS paths;
  // depth(p): the level steps from p to the end of its level path, kept for the level nodes
  // alone (`level` ascending); 0 for the nodes that drain lower.
  if (level.empty()) return paths;
  paths.level = level;
  std::vector<int32_t>& depth = paths.depth;
  depth.assign(level.size(), -1);
  // The depth of the level node at place k of `level`; 0 for k = -1, a node that drains lower.
  const auto depth_at = [&](int32_t k) { return k < 0 ? 0 : depth[static_cast<size_t>(k)]; };
  std::vector<int32_t> chain;
  for (size_t first = 0; first < level.size(); ++first) {
    if (depth[first] >= 0) continue;
    chain.clear();
    int32_t q = level[first];
    int32_t k = static_cast<int32_t>(first);
    // Links that close on themselves are left to the accumulation, which reports them.
    while (depth_at(k) < 0 && chain.size() <= static_cast<size_t>(n)) {
      chain.push_back(k);
      q = next_of(q);
      k = paths.level_index(q);
    }
    int32_t d = std::max(depth_at(k), 0);
    for (size_t c = chain.size(); c-- > 0;) depth[static_cast<size_t>(chain[c])] = ++d;
  }
  paths.level_keys.reserve(level.size());
  for (const int32_t p : level) paths.level_keys.push_back(-z_of(p));
  std::sort(paths.level_keys.begin(), paths.level_keys.end());
  return paths;
}

// The runs of the sorted keys that hold a node of a level path, reordered by depth.
void order_level_runs(DRAINAGE_BASIN& basin, const double* sorted_keys, const LEVEL_PATHS& paths) {
  if (paths.level_keys.empty()) return;
  const int32_t n = basin.basin_node_count();
  const std::vector<double>& level_keys = paths.level_keys;
  // Only the runs holding a node of a level path are reordered (the others hold depths of 0
  // alone, which the stable sort would leave as they are). Those runs are found by their keys:
  // the keys of the level nodes, ascending, are met by one pointer while the runs are scanned,
  // so that the depths are read in those runs only.
  Array1<int32_t>& order = basin.node_order;
  const auto keys = [sorted_keys](int32_t r) { return sorted_keys[r - 1]; };
  // The level nodes by one bit each: a run of equal elevations may hold a large share of the
  // nodes and few level nodes.
  std::vector<uint64_t> on_level_path(static_cast<size_t>(n) / 64 + 1, 0);
  for (const int32_t p : paths.level) {
    if (p >= 1 && p <= n) on_level_path[static_cast<size_t>(p) / 64] |= uint64_t{1} << (p % 64);
  }
  std::vector<std::pair<int32_t, int32_t>> deep;  // (depth, node) of the run's nodes of depth > 0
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
      // The stable sort by depth, deepest first: the nodes of depth 0 keep their order behind
      // the others, which go first by depth, in their order where depths are equal.
      deep.clear();
      int32_t back = last;
      for (int32_t r = last; r >= first; --r) {
        const int32_t p = order(r);
        const bool level = p >= 1 && p <= n && (on_level_path[static_cast<size_t>(p) / 64] >> (p % 64) & 1) != 0;
        const int32_t depth = level ? paths.depth_of(p) : 0;
        if (depth > 0) {
          deep.emplace_back(depth, p);
        } else {
          order(back--) = p;
        }
      }
      std::reverse(deep.begin(), deep.end());
      std::stable_sort(deep.begin(), deep.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      for (size_t k = 0; k < deep.size(); ++k) order(first + static_cast<int32_t>(k)) = deep[k].second;
    }
    first = last + 1;
  }
}

// The drained cells of every rank (accumulated, 0..n) from the downstream ranks `down` and
// the nodes of forced exchanges `forced` (both by rank; `forced` may be emptied): every node
// holds its own cell, hillslope nodes (below `threshold_cells`, not forced) share their flow
// between the cardinal neighbours their direction points to, the others send it all
// downstream; the passes repeat until the drained cells change by at most 1e-5. `shares_of(r,
// cx, cy)` gives the direction of rank r, `rank_toward(r, side)` the rank of its neighbour (side
// 0 east, 1 west, 2 north, 3 south; 0 for none) and `show(change)` takes the change of every
// pass; the drained cells go to storage(), n + 1 places asked for once the passes are done.
// Where the river cells of the passes come back to those of an earlier pass, `repeating(period)`
// is told, and the cells that were river cells in any of those passes stay so (they join
// `forced`). False, with `diverging_rank`, for a direction that shares more than its flow.
template <class SharesOf, class RankToward, class Show, class Repeating, class Storage>
bool accumulate_drained_cells(int32_t n, const int32_t* down, std::vector<uint8_t>& forced,
                              bool forward, double threshold_cells, SharesOf shares_of,
                              RankToward rank_toward, Show show, Repeating repeating,
                              Storage storage, int32_t& diverging_rank) {
  if (forward && threshold_cells <= 1.0) {
    // Every node holds at least its own cell, so that none disperses: each sends its whole
    // flow downstream. Every link going to a later rank, the first sweep finds each node with
    // all it receives and carries everything to the outlets; the second sweep moves nothing,
    // and the second pass repeats the first, with a change of 0.
    std::vector<uint8_t>().swap(forced);
    double* const accumulated = storage();
    std::fill(accumulated, accumulated + n + 1, 1.0);
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      const size_t m = static_cast<size_t>(down[r]);
      if (m != 0) accumulated[m] += accumulated[r];
    }
    double change = 0.0;
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) change += std::fabs(1.0 - accumulated[r]);
    show(change);
    if (change > 1e-5) show(0.0);
    return true;
  }
  // pending and accumulated side by side: a move reaches one place of memory, not two.
  struct Flow {
    double pending = 1.0;
    double accumulated = 1.0;
  };
  std::vector<Flow> flow(static_cast<size_t>(n) + 1);
  std::vector<double> previous(static_cast<size_t>(n) + 1, 1.0);
  std::vector<double> pending_before(static_cast<size_t>(n) + 1, 1.0);
  // A pass depends on the drained cells of the pass before only through the nodes that reached
  // the threshold there, its river cells: a pass whose river cells are those of an earlier pass
  // repeats that pass, and the passes after it follow those after that one. (A cell that becomes
  // a river cell takes flow from the hillslope cells it used to share with, which may then fall
  // below the threshold, and so on round.) The river cells of every pass, one bit a node, with a
  // hash of each.
  const size_t words = static_cast<size_t>(n) / 64 + 1;
  std::vector<std::vector<uint64_t>> river_sets;
  std::vector<uint64_t> river_hashes;
  std::vector<uint64_t> rivers(words, 0);
  // The pass river_sets[round_from] that this pass repeats, `period` passes before it (0: none).
  size_t round_from = 0;
  int32_t period = 0;
  // Once the passes are known to go round, the river cells of any pass stay river cells.
  bool kept = false;
  for (;;) {
    std::fill(rivers.begin(), rivers.end(), uint64_t{0});
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      previous[r] = flow[r].accumulated;
      flow[r] = Flow{};
      pending_before[r] = 1.0;
      if (previous[r] >= threshold_cells) rivers[r / 64] |= uint64_t{1} << (r % 64);
    }
    if (kept) {
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        if ((rivers[r / 64] >> (r % 64) & 1) != 0) forced[r] = 1;
      }
    } else if (period == 0) {
      uint64_t hash = 0x9e3779b97f4a7c15ULL;
      for (const uint64_t w : rivers) hash = (hash ^ w) * 0x100000001b3ULL + (hash >> 29);
      for (size_t k = 0; k < river_sets.size() && period == 0; ++k) {
        if (river_hashes[k] == hash && river_sets[k] == rivers) {
          round_from = k;
          period = static_cast<int32_t>(river_sets.size() - k);
        }
      }
      river_sets.push_back(rivers);
      river_hashes.push_back(hash);
    }
    double last_moved = 1.0;
    int32_t steady_sweeps = 0;
    for (;;) {
      bool sent = false;
      // The whole flow q of rank r sent downstream (kept at an outlet).
      const auto send_down = [&](size_t r, double q) {
        const size_t m = static_cast<size_t>(down[r]);
        if (m == 0) return;
        flow[m].pending += q;
        flow[m].accumulated += q;
        flow[r].pending = 0.0;
        sent = true;
      };
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        const double q = flow[r].pending;
        if (!(q > 0.0)) continue;
        if (forced[r] || flow[r].accumulated >= threshold_cells || previous[r] >= threshold_cells) {
          send_down(r, q);
          continue;
        }
        // Hillslope flow is shared between the cardinal neighbours the direction points to.
        double cx = 0.0;
        double cy = 0.0;
        shares_of(r, cx, cy);
        // Shares above 1 (directions read from a file may hold anything) would create flow
        // and keep the passes from settling.
        if (!(std::fabs(cx) + std::fabs(cy) <= 1.0 + 1e-12)) {
          diverging_rank = static_cast<int32_t>(r);
          return false;
        }
        double moved = 0.0;
        bool reached = false;
        double unreached = 0.0;  // the share toward a side without a link
        const auto send = [&](int32_t side, double share) {
          const size_t m = static_cast<size_t>(rank_toward(r, side));
          if (m == 0) {
            unreached = share;
            return;
          }
          flow[m].pending += share;
          flow[m].accumulated += share;
          moved += share;
          sent = true;
          reached = true;
        };
        if (cx != 0.0) send(cx > 0.0 ? 0 : 1, std::fabs(cx) * q);
        if (cy != 0.0) send(cy > 0.0 ? 2 : 3, std::fabs(cy) * q);
        if (!reached && (cx != 0.0 || cy != 0.0)) {
          // A direction none of whose cardinal neighbours has a node (a cell that only a
          // diagonal link leaves): the flow follows the link, where it would stay in the cell
          // for good.
          send_down(r, q);
          continue;
        }
        if (unreached != 0.0) {
          // One of the two sides has no link (a frame cell beside a cell of a negative code):
          // its share follows the cell's own link in the same step, as the whole flow does
          // where neither side has one. Left in the cell, it was shared again at every sweep,
          // half of it at a time, and part of it was still on its way when the sweeps ended.
          // An outlet keeps it, as it keeps what it receives.
          const size_t m = static_cast<size_t>(down[r]);
          if (m != 0) {
            flow[m].pending += unreached;
            flow[m].accumulated += unreached;
          }
          moved += unreached;
        }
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
      // The sweeps end once what is still on its way falls below 0.001 cell. Two sweeps that
      // move the same are no end of themselves: a share sent to a neighbour visited earlier in
      // the sweep (a diagonal direction shares onto its higher cardinal neighbours) moves on at
      // the next one, and down a diagonal valley every sweep carries about the same flow one
      // cell further. Only totals that stay the same for longer than any path without a loop
      // takes (more than n sweeps), flow circling without loss, end the sweeps where it is.
      steady_sweeps = std::fabs(moved_total - last_moved) < 0.001 ? steady_sweeps + 1 : 0;
      last_moved = moved_total;
      if (moved_total < 0.001 || steady_sweeps > n) break;
    }
    double change = 0.0;
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      change += std::fabs(previous[r] - flow[r].accumulated);
    }
    show(change);
    if (change <= 1e-5) break;
    if (period > 1 && !kept) {
      // The pass that repeats an earlier one did not settle either (a pass that repeats the one
      // just before it changes nothing): the passes from that one on would come round for
      // ever. Every cell that was a river cell in one of them routes its flow downstream from
      // now on, and the river cells only grow, so that the passes end once they stop growing.
      repeating(period);
      for (size_t k = round_from; k < river_sets.size(); ++k) {
        for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
          if ((river_sets[k][r / 64] >> (r % 64) & 1) != 0) forced[r] = 1;
        }
      }
      kept = true;
      std::vector<std::vector<uint64_t>>().swap(river_sets);
      std::vector<uint64_t>().swap(river_hashes);
    }
  }
  std::vector<double>().swap(previous);
  std::vector<double>().swap(pending_before);
  double* const accumulated = storage();
  for (size_t r = 0; r <= static_cast<size_t>(n); ++r) accumulated[r] = flow[r].accumulated;
  return true;
}

// Two neighbours sending flow at each other along one axis: the weaker share goes, both when
// they are equal. T is a real share, or an integer multiple of one (exact for the steps' 0,
// 0.5 and 1).
template <class T>
void limit_opposed(T& g, T& h) {
  const auto magnitude = [](T v) { return v < T(0) ? -v : v; };
  if (!(g * h < T(0) && g < T(0))) return;
  if (g + h == T(0)) {
    g = T(0);
    h = T(0);
  } else if (magnitude(g) <= magnitude(h)) {
    g = T(0);
  } else {
    h = T(0);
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
    const auto z_of = [&](int32_t p) { return s.z[static_cast<size_t>(p)]; };
    // The level nodes in one pass in node-array order (the order the nodes lie in memory).
    const std::vector<int32_t> level = find_level_nodes(
        n, z_of, [&](int32_t p) { return s.down[static_cast<size_t>(p)]; },
        [&](int32_t p, int32_t d) {
          return d > 0 ? s.z[static_cast<size_t>(d)] : node(p).downstream->values(1);
        });
    const LEVEL_PATHS paths =
        find_level_paths(n, level, z_of, [&](int32_t q) { return node(q).downstream->number; });
    quicksort_doubles_with_integers(1, n, keys.data(), node_order.data(), n, n);
    order_level_runs(*this, keys.data(), paths);
  }
  node_order_state = 4;
}

void DRAINAGE_BASIN::compute_flux_drainage_basin(double threshold) {
  compute_flux_drainage_basin(threshold, nullptr);
}

namespace {

// The routing of the common case on dense arrays: the basin's nodes are its own block's nodes
// in node order, numbered by their position and placed on their cells as the mesher leaves
// them, their values in one buffer laid out by value (each value of all nodes in node order),
// each linked to the nodes of its cardinal
// cells and of its interior diagonal cells, none of a forced exchange or sent downstream yet.
// Then every step reads the grid's cells and dense arrays instead of the nodes, and the nodes
// are read once, at the end, where each is checked against those assumptions while it takes
// its downstream link; the results are those of the steps on the nodes. A node that breaks one
// of them, or a basin the steps would stop on, leaves everything as it was and the routing
// goes the nodes' way.
class GRID_ROUTING {
 public:
  GRID_ROUTING(DRAINAGE_BASIN& basin, const BASIN_NODE_ACCESS& nodes) : basin_(basin), nodes_(nodes) {}

  bool run(std::optional<int32_t> neighbour_count, std::optional<double> threshold);

 private:
  // The directions as twice their shares (-2..2): the steps only ever give shares of 0, 0.5
  // and 1 in each direction, which these hold exactly.
  static double share(int8_t twice) { return 0.5 * twice; }

  bool place_cells();
  void find_steepest(bool eight);
  void direct_level_links();
  void limit_local_exchanges();
  void sort_nodes();
  bool accumulate(double threshold, std::vector<double>& changes);
  // The drained areas of concentrated flow (a threshold of at most one cell) in the order of
  // the links rather than of the elevations, with the same bits.
  bool accumulate_by_inflows(double cell_area, bool counted, double& change);
  bool link_nodes();
  void write_results(std::optional<double> threshold, const std::vector<double>& changes);

  // visit(c, p) for every cell c with a node (p its position), column by column; a visit that
  // returns false ends the walk, and so false is returned.
  template <class Visit>
  bool for_each_node_cell(Visit visit) const {
    for (int32_t i = 2; i < basin_.nbx; ++i) {
      const int64_t first = ny_ * (i - 1) + 1;
      for (int64_t c = first; c < first + ny_ - 2; ++c) {
        const int32_t q = position_[static_cast<size_t>(c)];
        if (q != 0 && !visit(c, std::abs(q))) return false;
      }
    }
    return true;
  }
  // The position of the node of the cell c + offset, 0 for none; `diagonal` asks for a cell a
  // diagonal link reaches (an active interior cell).
  int32_t at(int64_t c, int64_t offset, bool diagonal) const {
    const int32_t q = position_[static_cast<size_t>(c + offset)];
    return diagonal ? std::max(q, 0) : std::abs(q);
  }
  // Whether the values of node b, at position p, lie where the routing reads and writes them.
  bool values_in_place(const NODE_2D_FD_BASIN& b, int32_t p) const {
    return b.values.size() == value_count_ && b.values.stride() == stride_ && &b.values(1) == values_ + (p - 1);
  }

  DRAINAGE_BASIN& basin_;
  const BASIN_NODE_ACCESS& nodes_;
  int32_t n_ = 0;
  int64_t ny_ = 0;  // the cells of a column
  // values(k) of node p at values_[(k - 1) * stride_ + p - 1]: the elevations are the run
  // values_[0 .. n_ - 1].
  double* values_ = nullptr;
  int64_t stride_ = 0;
  int64_t value_count_ = 0;
  bool diagonal_links_ = false;  // whether a step reads the diagonal links
  std::array<int64_t, 9> offset_{};  // of the cells of grid_neighbours
  // By cell, column by column (cell (i, j) at (j - 1) + nby (i - 1), the order of the node
  // numbering, so that the nodes' arrays and the cells' are met together): the node's
  // position, negated for a cell no diagonal link reaches, 0 for none; the node's elevation,
  // +inf for none (no neighbour is then lower or level).
  ZEROED_BUFFER<int32_t> position_;
  ZEROED_BUFFER<double> zc_;
  // By position (entry 0 unused): the downstream position, the entry of grid_neighbours that
  // leads there (0 none; the slope is the descent toward it, found again at the end) and the
  // shares.
  ZEROED_BUFFER<int32_t> down_;
  // The downstream positions once the nodes are linked: down_'s, or the same in the nodes'
  // side, which took them.
  const int32_t* linked_down_ = nullptr;
  ZEROED_BUFFER<int8_t> step_;
  ZEROED_BUFFER<int8_t> cx_;
  ZEROED_BUFFER<int8_t> cy_;
  // The nodes whose steepest neighbour is level with them (position and cell, by position).
  std::vector<std::pair<int32_t, int64_t>> level_cells_;
  // The level nodes after the level links and their depths, as the sort ordered them.
  LEVEL_PATHS level_paths_;
  std::array<double, 9> distance_{};  // to the cells of grid_neighbours
  // The drained areas by position (n places), in the elevations' place or in their own.
  ZEROED_BUFFER<double> drained_store_;
  const double* drained_ = nullptr;
  Array1<int32_t> previous_order_;  // the basin's node order before the routing
  // The changes shown before the passes were found to repeat, and their period (0: they did
  // not).
  std::pair<size_t, int32_t> repeating_{0, 0};
};

// The eight neighbours in the order the steepest descent meets them (diagonals first), as
// steps along i and j, and twice the shares toward them.
struct GRID_NEIGHBOUR {
  int32_t di, dj;
  int8_t cx, cy;
};
constexpr std::array<GRID_NEIGHBOUR, 9> grid_neighbours{{{0, 0, 0, 0},
                                                        {-1, -1, -1, -1},
                                                        {1, -1, 1, -1},
                                                        {-1, 1, -1, 1},
                                                        {1, 1, 1, 1},
                                                        {0, -1, 0, -2},
                                                        {0, 1, 0, 2},
                                                        {-1, 0, -2, 0},
                                                        {1, 0, 2, 0}}};
// The order of for_each_neighbour (south, north, west, east, then the diagonals sw, se, nw, ne)
// in entries of grid_neighbours.
constexpr std::array<int32_t, 8> level_neighbour_order{5, 6, 7, 8, 1, 2, 3, 4};

bool GRID_ROUTING::place_cells() {
  DRAINAGE_BASIN& g = basin_;
  n_ = g.basin_node_count();
  if (n_ < 1 || g.nbx < 3 || g.nby < 4 || nodes_.nodes_in_order() == nullptr) return false;
  ny_ = g.nby;
  for (size_t k = 0; k < offset_.size(); ++k) {
    offset_[k] = ny_ * grid_neighbours[k].di + grid_neighbours[k].dj;
  }
  // The values of the first, middle and last nodes at their places in one buffer.
  NODE_2D_FD_BASIN* first = nodes_.nodes_in_order();
  if (first->values.size() < 5 || first->values.stride() < n_) return false;
  values_ = &first->values(1);
  stride_ = first->values.stride();
  value_count_ = first->values.size();
  for (const int32_t p : {n_ / 2 + 1, n_}) {
    if (!values_in_place(first[p - 1], p)) return false;
  }
  const size_t cells = static_cast<size_t>(g.nbx) * static_cast<size_t>(g.nby);
  // The cells are counted in 32 bits where the accumulation keeps them.
  if (cells > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  position_.allocate(cells);
  zc_.allocate(cells);
  // Every cell is written below.
  take_pages_for_writing(position_.data(), cells * sizeof(int32_t));
  take_pages_for_writing(zc_.data(), cells * sizeof(double));
  // The mesher's numbering: interior cells from the front, border cells from the back, in
  // scan order (i outer, j inner); no active cell on the grid's frame.
  int32_t front = 1;
  int32_t back = n_;
  const double none = std::numeric_limits<double>::infinity();
  // The cells' kinds in the order of the cells here.
  const std::vector<uint8_t> kind = g.cell_kinds_by_column();
  bool unordered = false;
  size_t c = 0;
  for (int32_t i = 1; i <= g.nbx; ++i) {
    for (int32_t j = 1; j <= g.nby; ++j, ++c) {
      const uint8_t k = kind[c];
      if (k == 0) {
        position_[c] = 0;
        zc_[c] = none;
        continue;
      }
      if (i == 1 || j == 1 || i == g.nbx || j == g.nby || front > back) return false;
      const bool interior = k != 2;
      const int32_t p = interior ? front++ : back--;
      const bool reached = k == 1;
      position_[c] = reached ? p : -p;
      const double z = values_[p - 1];
      zc_[c] = z;
      unordered |= z != z;
    }
  }
  // An elevation of no number goes the nodes' way, where each comparison is met in turn.
  return front == back + 1 && !unordered;
}

// What the steepest descents read: the elevations and positions by cell, the offsets of the
// cells of grid_neighbours and the distances to them, the cells of a column, the columns and
// the rule.
struct STEEPEST_GRID {
  const double* zc;
  const int32_t* position;
  std::array<int64_t, 9> offset;
  std::array<double, 9> distance;
  int64_t ny;
  int32_t nbx;
  bool eight;
};

// The descent of the nodes' own steepest search on the interior cells, `Width` cells of a
// column at a time rather than one by one, each kept as keep(c, k) (k the entry of
// grid_neighbours chosen, 0 none); the last cells of a column are met with those before them
// where their count is no multiple of `Width` (at least `Width` cells a column). No elevation
// is NaN here, so that the comparisons order the quotients totally: a diagonal is taken where
// it is strictly lower than 1 and than every diagonal before it (the first of equals), a
// cardinal neighbour where it is lower than or level with the diagonals' best and every
// cardinal before it (the last of equals). A diagonal no link reaches reads +inf, lower than
// nothing; a cell without a node holds +inf, never lower or level.
template <int Width>
struct STEEPEST_LANES;
template <>
struct STEEPEST_LANES<2> {
  using Lanes = double __attribute__((vector_size(16)));
  using Choice = int64_t __attribute__((vector_size(16)));
  using Positions = int32_t __attribute__((vector_size(8)));
};
template <>
struct STEEPEST_LANES<4> {
  using Lanes = double __attribute__((vector_size(32)));
  using Choice = int64_t __attribute__((vector_size(32)));
  using Positions = int32_t __attribute__((vector_size(16)));
};

template <int Width, class Keep>
__attribute__((always_inline)) inline void steepest_descents(const STEEPEST_GRID& g, Keep keep) {
  using Lanes = typename STEEPEST_LANES<Width>::Lanes;
  using Choice = typename STEEPEST_LANES<Width>::Choice;
  using Positions = typename STEEPEST_LANES<Width>::Positions;
  const double* const zc = g.zc;
  const int32_t* const position = g.position;
  const std::array<int64_t, 9> offset = g.offset;
  const std::array<double, 9> distance = g.distance;
  // The helpers give their vectors through references: a vector of four passed by value would
  // take another calling convention without AVX.
  const auto load = [](Lanes& v, const double* from) __attribute__((always_inline)) {
    std::memcpy(&v, from, sizeof v);
  };
  const Lanes zero{};
  const Choice none_chosen{};
  const Lanes unreached = (zero + 1.0) / 0.0;
  // Of the quotients s[0..3] toward the entries first..first + 3, the lowest (the first of
  // equals; with `level` the last) where it is lower than the best so far (with `level` lower or
  // level).
  const auto take_lowest = [&](auto level, const Lanes* s, int64_t first, Lanes& best, Choice& k)
                               __attribute__((always_inline)) {
    const auto below = [](const Lanes& a, const Lanes& b, Choice& t) __attribute__((always_inline)) {
      if constexpr (decltype(level)::value) {
        t = a <= b;
      } else {
        t = a < b;
      }
    };
    Choice t2, t4, t34, take;
    below(s[1], s[0], t2);
    below(s[3], s[2], t4);
    const Lanes m12 = t2 ? s[1] : s[0], m34 = t4 ? s[3] : s[2];
    const Choice k12 = t2 ? none_chosen + (first + 1) : none_chosen + first;
    const Choice k34 = t4 ? none_chosen + (first + 3) : none_chosen + (first + 2);
    below(m34, m12, t34);
    const Lanes m = t34 ? m34 : m12;
    const Choice km = t34 ? k34 : k12;
    below(m, best, take);
    best = take ? m : best;
    k = take ? km : k;
  };
  const auto choose = [&](int64_t c, Choice& k) __attribute__((always_inline)) {
    Lanes own;
    load(own, zc + c);
    const auto quotient = [&](Lanes& q, int32_t d) __attribute__((always_inline)) {
      Lanes m;
      load(m, zc + c + offset[static_cast<size_t>(d)]);
      q = (m - own) / distance[static_cast<size_t>(d)];
    };
    Lanes best = zero + 1.0;
    k = none_chosen;
    if (g.eight) {
      // A diagonal's quotient, +inf where no link reaches its cell.
      const auto diagonal_quotient = [&](Lanes& q, int32_t d) __attribute__((always_inline)) {
        Positions p;
        std::memcpy(&p, position + c + offset[static_cast<size_t>(d)], sizeof p);
        const Choice r = __builtin_convertvector(p > 0, Choice);
        Lanes s;
        quotient(s, d);
        q = r ? s : unreached;
      };
      Lanes diagonals[4];
      for (int32_t d = 1; d <= 4; ++d) diagonal_quotient(diagonals[d - 1], d);
      take_lowest(std::false_type{}, diagonals, 1, best, k);
    }
    Lanes cardinals[4];
    for (int32_t d = 5; d <= 8; ++d) quotient(cardinals[d - 5], d);
    take_lowest(std::true_type{}, cardinals, 5, best, k);
    // No neighbour lower or level: no downstream node, no direction.
    const Choice none = best > 0.0;
    k = none ? none_chosen : k;
  };
  for (int32_t i = 2; i < g.nbx; ++i) {
    // The cells j = 2 .. nby - 1 of the column.
    const int64_t first = g.ny * (i - 1) + 1;
    const int64_t end = first + g.ny - 2;
    for (int64_t c = first; c < end; c += Width) {
      const int64_t from = std::min(c, end - Width);
      Choice k;
      choose(from, k);
      for (int32_t t = 0; t < Width; ++t) {
        if (from + t >= c) keep(from + t, k[t]);
      }
    }
  }
}

template <class Keep>
void steepest_descents_by_pairs(const STEEPEST_GRID& g, Keep keep) {
  steepest_descents<2>(g, keep);
}
#if defined(__x86_64__) && defined(__GNUC__)
template <class Keep>
__attribute__((target("avx2"))) void steepest_descents_by_fours(const STEEPEST_GRID& g, Keep keep) {
  steepest_descents<4>(g, keep);
}

// Whether the processor divides four doubles at once (in half the time of two pairs here).
bool divides_by_fours() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2 && four_wide_descents_allowed.load(std::memory_order_relaxed);
}
#else
template <class Keep>
void steepest_descents_by_fours(const STEEPEST_GRID& g, Keep keep) {
  steepest_descents<4>(g, keep);
}
bool divides_by_fours() { return false; }
#endif

void GRID_ROUTING::find_steepest(bool eight) {
  const size_t size = static_cast<size_t>(n_) + 1;
  down_.allocate(size);
  step_.allocate(size);
  cx_.allocate(size);
  cy_.allocate(size);
  take_pages_for_writing(down_.data(), size * sizeof(int32_t));
  for (int8_t* written : {step_.data(), cx_.data(), cy_.data()}) take_pages_for_writing(written, size);
  down_[0] = 0;
  const double dx = basin_.dx;
  const double dy = basin_.dy;
  const double diagonal = std::sqrt(dx * dx + dy * dy);
  const double* zc = zc_.data();
  const int32_t* position = position_.data();
  distance_ = {0.0, diagonal, diagonal, diagonal, diagonal, dy, dy, dx, dx};
  const STEEPEST_GRID grid{zc, position, offset_, distance_, ny_, basin_.nbx, eight};
  int32_t* const down = down_.data();
  int8_t* const step = step_.data();
  int8_t* const cx = cx_.data();
  int8_t* const cy = cy_.data();
  std::vector<std::pair<int32_t, int64_t>>& level_cells = level_cells_;
  // Copies in the closure: the stores of single bytes below could reach any member.
  const auto keep = [=, offset = offset_, &level_cells](int64_t c, int64_t k) __attribute__((always_inline)) {
    const int32_t q = position[c];
    if (q == 0) return;
    const size_t e = static_cast<size_t>(std::abs(q));
    int32_t d = 0;
    if (k != 0) {
      const int64_t m = c + offset[static_cast<size_t>(k)];
      d = std::abs(position[m]);
      if (zc[m] == zc[c]) {
        level_cells.emplace_back(static_cast<int32_t>(e), c);
      }
    }
    down[e] = d;
    // The slope, fabs(best), is found again from the step at the end.
    step[e] = static_cast<int8_t>(k);
    cx[e] = grid_neighbours[static_cast<size_t>(k)].cx;
    cy[e] = grid_neighbours[static_cast<size_t>(k)].cy;
  };
  // Four cells at a time where the processor divides four at once and the columns hold four.
  if (ny_ - 2 >= 4 && divides_by_fours()) {
    steepest_descents_by_fours(grid, keep);
  } else {
    steepest_descents_by_pairs(grid, keep);
  }
  std::sort(level_cells_.begin(), level_cells_.end());
}

void GRID_ROUTING::direct_level_links() {
  // As direct_level_links on the nodes: 0 not on a level link, 1 level and not yet directed,
  // 2 directed.
  if (level_cells_.empty()) return;
  // The states of the level nodes by their place in level_cells_; any other node is 0, and
  // never written, as only a state of 1 is.
  std::vector<uint8_t> level_state(level_cells_.size(), 1);
  uint8_t other = 0;
  const auto state = [&](int32_t m) -> uint8_t& {
    const auto at = std::lower_bound(level_cells_.begin(), level_cells_.end(), std::pair<int32_t, int64_t>(m, 0));
    if (at == level_cells_.end() || at->first != m) return other;
    return level_state[static_cast<size_t>(at - level_cells_.begin())];
  };
  const double* zc = zc_.data();
  const size_t count = basin_.nb_neighbours == 8 ? 8 : 4;
  const auto for_each_neighbour = [&](int64_t c, auto visit) {
    for (size_t k = 0; k < count; ++k) {
      const size_t d = static_cast<size_t>(level_neighbour_order[k]);
      const int32_t m = at(c, offset_[d], k >= 4);
      if (m != 0) visit(m, c + offset_[d], grid_neighbours[d]);
    }
  };
  // Node p sent to its neighbour across (di, dj), or to none (`to` 0), as point_at does.
  const auto point_at = [&](int32_t p, int32_t to, int32_t di, int32_t dj) {
    const size_t e = static_cast<size_t>(p);
    down_[e] = to;
    // Level with its target: a slope of 0 whatever the step.
    step_[e] = 0;
    for (int8_t k = 1; k <= 8 && to != 0; ++k) {
      if (grid_neighbours[static_cast<size_t>(k)].di == di && grid_neighbours[static_cast<size_t>(k)].dj == dj) step_[e] = k;
    }
    const bool corner = to != 0 && di != 0 && dj != 0;
    cx_[e] = static_cast<int8_t>(to == 0 ? 0 : corner ? di : 2 * di);
    cy_[e] = static_cast<int8_t>(to == 0 ? 0 : corner ? dj : 2 * dj);
  };
  std::vector<std::pair<int32_t, int64_t>> queue;
  queue.reserve(level_cells_.size());
  // (The cells are named outside structured bindings: the lambdas below read them.)
  for (const auto& level_cell : level_cells_) {
    const int32_t p = level_cell.first;
    const int64_t c = level_cell.second;
    if (state(p) != 1) continue;
    int32_t exit = 0;
    GRID_NEIGHBOUR across{};
    for_each_neighbour(c, [&](int32_t m, int64_t mc, const GRID_NEIGHBOUR& d) {
      if (exit == 0 && state(m) == 0 && down_[static_cast<size_t>(m)] != 0 && zc[mc] == zc[c]) {
        exit = m;
        across = d;
      }
    });
    if (exit == 0) continue;
    point_at(p, exit, across.di, across.dj);
    state(p) = 2;
    queue.emplace_back(p, c);
  }
  size_t head = 0;
  const auto spread = [&] {
    for (; head < queue.size(); ++head) {
      const int32_t u = queue[head].first;
      const int64_t uc = queue[head].second;
      for_each_neighbour(uc, [&](int32_t m, int64_t mc, const GRID_NEIGHBOUR& d) {
        if (state(m) != 1 || zc[mc] != zc[uc]) return;
        point_at(m, u, -d.di, -d.dj);
        state(m) = 2;
        queue.emplace_back(m, mc);
      });
    }
  };
  spread();
  for (const auto& [p, c] : level_cells_) {
    if (state(p) != 1) continue;
    point_at(p, 0, 0, 0);
    state(p) = 2;
    queue.emplace_back(p, c);
    spread();
  }
}

void GRID_ROUTING::limit_local_exchanges() {
  // As limit_opposed and normalise_shares, on twice the shares. A share takes part in one
  // opposed pair at most (a share toward -x only in its own pair with its west neighbour, one
  // toward +x only in the pair of its east neighbour), so that the pairs may be met in any
  // order: here cell by cell.
  const auto limit = [](int8_t& g, int8_t& h) { limit_opposed(g, h); };
  // A pair changes only a share toward -x (-y) and one toward +x (+y) of its west (south)
  // neighbour: a cell's own shares are read first, and its neighbours' only where its own
  // share goes toward them (no cell met before it changes its shares).
  for_each_node_cell([&](int64_t c, int32_t p) {
    const size_t e = static_cast<size_t>(p);
    if (cx_[e] < 0) {
      if (const int32_t w = at(c, -ny_, false); w > 0) limit(cx_[e], cx_[static_cast<size_t>(w)]);
    }
    if (cy_[e] < 0) {
      if (const int32_t s = at(c, -1, false); s > 0) limit(cy_[e], cy_[static_cast<size_t>(s)]);
    }
    return true;
  });
  // A share alone on its axis becomes whole; the pairs of halves and the whole shares stay.
  for (size_t e = 1; e <= static_cast<size_t>(n_); ++e) {
    const int32_t sum = std::abs(cx_[e]) + std::abs(cy_[e]);
    if (sum == 1) {
      cx_[e] = static_cast<int8_t>(2 * cx_[e]);
      cy_[e] = static_cast<int8_t>(2 * cy_[e]);
    }
  }
}

void GRID_ROUTING::sort_nodes() {
  DRAINAGE_BASIN& g = basin_;
  // The level nodes after the level links: those sent to a level neighbour.
  std::vector<int32_t> level;
  for (const auto& [p, c] : level_cells_) {
    if (down_[static_cast<size_t>(p)] != 0) level.push_back(p);
  }
  level_paths_ = find_level_paths(
      n_, level, [&](int32_t p) { return values_[p - 1]; }, [&](int32_t q) { return down_[static_cast<size_t>(q)]; });
  const LEVEL_PATHS& paths = level_paths_;
  Array1<int32_t> order;
  order.allocate_for_overwrite(n_);
  take_pages_for_writing(order.data(), static_cast<size_t>(n_) * sizeof(int32_t));
  // The keys by position, from the nodes' run of elevations, in the place of the elevations
  // by cell (which no later step reads).
  double* const keys = zc_.data();
  const double* const z = values_;
  quicksort_positions_by_keys(n_, [z](int32_t p) { return -z[p - 1]; }, keys, order.data());
  std::swap(g.node_order, order);
  order_level_runs(g, keys, paths);
  // The order before, kept until the routing is known to hold.
  std::swap(previous_order_, order);
  // No later step reads the level nodes.
  std::vector<std::pair<int32_t, int64_t>>().swap(level_cells_);
}

// The sweep from the highest node reads the nodes all over the arrays. Where every link is
// known to go to a later node of the order, each node is taken instead once all the nodes that
// send to it are: from the nodes that receive nothing, down the links, in the order of the
// positions, whose neighbours lie close by. The drained cells are whole numbers, and so are
// the changes' sums, exact in doubles in any order: the drained areas and the change are
// those of the sweep. A link is known to go forward where it goes to a lower node (the keys
// ascend), or level to a node of smaller depth on its level path (the runs of equal keys hold
// the deeper nodes first). False, with the drained areas not yet written, where a link is not
// known so or no node is an outlet: the sweep then tells.
bool GRID_ROUTING::accumulate_by_inflows(double cell_area, bool counted, double& change) {
  // The sum of the changes stays a whole number below 2^53 where the nodes are fewer than
  // its square root (no node drains more than all of them).
  if (counted && n_ > 94'906'265) return false;
  const size_t n = static_cast<size_t>(n_);
  const int32_t* const down = down_.data();
  const double* const z = values_;
  // Every link goes down, or is level: the level ones are checked on the level paths below.
  std::vector<uint8_t> inflows(n + 1, 0);
  uint8_t* const in = inflows.data();
  bool outlet = false;
  bool lower_or_level = true;
  size_t level_links = 0;
  for (size_t e = 1; e <= n; ++e) {
    const int32_t d = down[e];
    if (d == 0) {
      outlet = true;
      continue;
    }
    ++in[d];
    const double below = z[d - 1];
    const double own = z[e - 1];
    lower_or_level &= below <= own;
    level_links += below == own ? 1 : 0;
  }
  if (!outlet || !lower_or_level) return false;
  // A level link goes from a node to one of smaller depth on its level path, which the sort
  // put after it in their run of equal elevations (those of depth 0 behind the others, the
  // others deepest first).
  const LEVEL_PATHS& paths = level_paths_;
  for (size_t k = 0; k < paths.level.size(); ++k) {
    const int32_t p = paths.level[k];
    const int32_t d = down[static_cast<size_t>(p)];
    if (d == 0 || z[d - 1] != z[p - 1] || !(paths.depth[k] > paths.depth_of(d))) return false;
  }
  if (paths.level.size() != level_links) return false;
  // From every node that receives nothing, down its link for as long as the node reached has
  // received from all its upstream nodes; a node taken by such a walk is marked (255), so
  // that the scan passes it by.
  double* const drained = zc_.data();
  std::fill(drained, drained + n, 1.0);
  double sum = 0.0;
  for (size_t s = 1; s <= n; ++s) {
    if (in[s] != 0) continue;
    size_t q = s;
    for (;;) {
      const double cells = drained[q - 1];
      if (counted) sum += std::fabs(1.0 - cells);
      drained[q - 1] = cells * cell_area;
      const int32_t d = down[q];
      if (d == 0) break;
      drained[d - 1] += cells;
      if (--in[d] != 0) break;
      in[d] = 255;
      q = static_cast<size_t>(d);
    }
  }
  change = sum;
  return true;
}

bool GRID_ROUTING::accumulate(double threshold, std::vector<double>& changes) {
  DRAINAGE_BASIN& g = basin_;
  const double cell_area = g.dx * g.dy / 1.0e6;
  const double threshold_cells = threshold / cell_area;
  if (threshold_cells <= 1.0) {
    // No node disperses: the one sweep of accumulate_drained_cells from the highest node, here
    // by position (the drained cells in the elevations' place), while it checks that every
    // link goes to a later node of the order (a node not met yet); a basin where one does not,
    // or without an outlet, goes the nodes' way.
    // The drained cells of position p at drained[p - 1], from the start of the buffer, so that
    // the run of drained areas can take its pages.
    double* const drained = zc_.data();
    const bool counted = library_variant() != LibraryVariant::nolt_hydrology || g.verbose;
    double change = 0.0;
    if (accumulate_by_inflows(cell_area, counted, change)) {
      if (counted) {
        changes.push_back(change);
        if (change > 1e-5) changes.push_back(0.0);
      }
      drained_ = drained;
      return true;
    }
    change = 0.0;
    std::fill(drained, drained + n_, 1.0);
    std::vector<uint64_t> met(static_cast<size_t>(n_) / 64 + 1, 0);
    bool outlet = false;
    // The nodes are met in elevation order, all over the arrays: what a node reads is asked
    // for some nodes ahead, its downstream node's drained cells once its link is at hand.
    const int32_t* const order = g.node_order.data();
    constexpr int32_t ahead = 16;
    // A node's drained cells are whole when it is met (every node upstream of it was met
    // before it, or the walk ends): its change is added and its area taken then, in the order
    // and with the values a walk after this one would read.
    for (int32_t r = 1; r <= n_; ++r) {
      if (r + ahead <= n_) {
        const int32_t later = order[r + ahead - 1];
        __builtin_prefetch(&down_[static_cast<size_t>(later)]);
        __builtin_prefetch(&drained[later - 1], 1);
        if (r + ahead / 2 <= n_) {
          const int32_t d = down_[static_cast<size_t>(order[r + ahead / 2 - 1])];
          __builtin_prefetch(&drained[std::max(d, 1) - 1], 1);
        }
      }
      const int32_t p = order[r - 1];
      met[static_cast<size_t>(p) / 64] |= uint64_t{1} << (p % 64);
      const int32_t d = down_[static_cast<size_t>(p)];
      const double cells = drained[p - 1];
      if (counted) change += std::fabs(1.0 - cells);
      drained[p - 1] = cells * cell_area;
      if (d == 0) {
        outlet = true;
        continue;
      }
      if ((met[static_cast<size_t>(d) / 64] >> (d % 64) & 1) != 0) return false;
      drained[d - 1] += cells;
    }
    if (!outlet) return false;
    if (counted) {
      changes.push_back(change);
      if (change > 1e-5) changes.push_back(0.0);
    }
    drained_ = drained;
    return true;
  }
  ZEROED_BUFFER<int32_t> rank(static_cast<int64_t>(n_) + 1);
  rank[0] = 0;
  for (int32_t r = 1; r <= n_; ++r) rank[static_cast<size_t>(g.node_order(r))] = r;
  ZEROED_BUFFER<int32_t> down(static_cast<int64_t>(n_) + 1);
  down[0] = 0;
  for (size_t e = 1; e <= static_cast<size_t>(n_); ++e) {
    down[static_cast<size_t>(rank[e])] = rank[static_cast<size_t>(down_[e])];
  }
  const DOWNSTREAM_PATHS paths = inspect_downstream_paths(down.data(), static_cast<size_t>(n_));
  if (!paths.outlet || paths.cycle != 0) return false;
  const bool dispersed = !(paths.forward && threshold_cells <= 1.0);
  std::vector<uint8_t> forced;
  // The cells of the nodes, for the hillslope shares.
  ZEROED_BUFFER<int32_t> cell;
  if (dispersed) {
    forced.assign(static_cast<size_t>(n_) + 1, 0);
    cell.allocate(static_cast<int64_t>(n_) + 1);
    for_each_node_cell([&](int64_t c, int32_t p) {
      cell[static_cast<size_t>(p)] = static_cast<int32_t>(c);
      return true;
    });
  }
  const std::array<int64_t, 4> toward{ny_, -ny_, 1, -1};
  // The drained cells by rank in the elevations' place.
  double* const accumulated = zc_.data();
  int32_t diverging_rank = 0;
  const bool settled = accumulate_drained_cells(
      n_, down.data(), forced, paths.forward, threshold_cells,
      [&](size_t r, double& cx, double& cy) {
        const size_t e = static_cast<size_t>(g.node_order(static_cast<int32_t>(r)));
        cx = share(cx_[e]);
        cy = share(cy_[e]);
      },
      [&](size_t r, int32_t side) {
        const size_t e = static_cast<size_t>(g.node_order(static_cast<int32_t>(r)));
        const int32_t m = at(cell[e], toward[static_cast<size_t>(side)], false);
        return m == 0 ? 0 : rank[static_cast<size_t>(m)];
      },
      [&](double change) { changes.push_back(change); },
      [&](int32_t period) {
        repeating_ = {changes.size(), period};
      },
      [&] { return accumulated; }, diverging_rank);
  if (!settled) return false;
  down.deallocate();
  drained_store_.allocate(n_);
  double* const drained = drained_store_.data();
  drained_ = drained;
  for (size_t e = 1; e <= static_cast<size_t>(n_); ++e) {
    drained[e - 1] = accumulated[static_cast<size_t>(rank[e])] * cell_area;
  }
  return true;
}

bool GRID_ROUTING::link_nodes() {
  NODE_2D_FD_BASIN* const nodes = nodes_.nodes_in_order();
  const int32_t* const position = position_.data();
  // The node of a cell's entry, for a cardinal link.
  const auto linked = [nodes](int32_t q) -> NODE_FD* { return q == 0 ? nullptr : nodes + (std::abs(q) - 1); };
  const MESH_GEN* own_grid = &basin_;
  const int32_t nby = basin_.nby;
  int32_t count = 0;
  // A node that reads its values from the layout of its block, the grid's own (as the first
  // node finds it), has them in place where that layout puts them there: the layout is read
  // once here, where each node's arrays would read it three times a node.
  const uint16_t own_number = nodes[0].owner_grid.number();
  const FD_BLOCK_ARRAYS* layout = nullptr;
  if (own_number != 0 && MESH_GEN::of_link_number(own_number) == own_grid) {
    const FD_BLOCK_ARRAYS& a = fd_block_arrays_by_grid[own_number];
    if (a.values != nullptr && a.value_count == value_count_ && a.value_stride == stride_)
      layout = &a;
  }
  const auto values_placed = [&](const NODE_2D_FD_BASIN& b, int32_t p) {
    if (layout != nullptr && b.in_node_block.arrays_laid && b.owner_grid.number() == own_number) {
      return layout->values + layout->place_of(&b) == values_ + (p - 1);
    }
    return values_in_place(b, p);
  };
  // Where that layout places these nodes (node p at place p - 1) and starts their values where
  // the routing reads them, a node of the grid's own number that reads it has them in place,
  // with no look at its place. A grid keeps one number while it lives, so a node of that
  // number is the grid's without a look at the table of models.
  const FD_BLOCK_ARRAYS own_places =
      FD_BLOCK_ARRAYS::of_block(nodes, static_cast<int64_t>(sizeof(NODE_2D_FD_BASIN)));
  const bool layout_in_place = layout != nullptr && layout->first == own_places.first &&
                               layout->shift == own_places.shift &&
                               layout->inverse == own_places.inverse && layout->values == values_;
  const bool own_numbered = own_number != 0 && MESH_GEN::of_link_number(own_number) == own_grid;
  // Where the nodes' side is the grid's, at the nodes' block, a node of the block that is the
  // grid's keeps its link there by its position p (its place + 1), as down_ keeps it: read
  // there, and written there once every node passes (the side takes down_ itself where every
  // node keeps its link there).
  BASIN_NODE_SIDE* const side = own_numbered ? basin_node_side_by_grid[own_number] : nullptr;
  const bool own_side = side != nullptr && side->first == reinterpret_cast<const char*>(nodes) &&
                        side->bytes == static_cast<uint64_t>(n_) * sizeof(NODE_2D_FD_BASIN);
  const bool none_linked = own_side && !side->links_set;
  const auto in_own_side = [&](const NODE_2D_FD_BASIN& b, bool own) {
    return own_side && own && static_cast<bool>(b.in_node_block);
  };
  int32_t at_side_count = 0;
  // The walk meets the nodes in their order (those of the border cells from the back): the
  // lines of the node some places on are asked for ahead.
  constexpr int32_t ahead = 48;
  // The common case, where every node is the grid's own, keeps its fields in the grid's side
  // and reads its values from the grid's layout, no link being set yet: each node is held to
  // the walk's tests below without a branch, the answer taken a column at a time, and nothing
  // is written. Where every node passes, the walk would find them all at the side and write
  // nothing either; where one does not, the walk goes over the nodes and answers. (The walk's
  // test that a node's cell (j - 1) + nby (i - 1), j from 1 to nby, is cell c holds where the
  // node's i and j are those of c.)
  const auto all_at_side = [&](auto diagonals) -> int32_t {
    const uint8_t* const diagonal = side->diagonal_links.data();
    const auto linked_cell = [nodes](int32_t q) -> const NODE_FD* {
      return q == 0 ? nullptr : nodes + (std::abs(q) - 1);
    };
    int32_t passed = 0;
    for (int32_t i = 2; i < basin_.nbx; ++i) {
      const int64_t first = ny_ * (i - 1);
      const int32_t* const here = position + first;
      const int32_t* const west = here - ny_;
      const int32_t* const east = here + ny_;
      bool pass = true;
      for (int32_t j = 2; j < nby; ++j) {
        const int32_t q = here[j - 1];
        if (q == 0) continue;
        const int32_t p = std::abs(q);
        __builtin_prefetch(nodes + (std::min(p + ahead, n_) - 1));
        const NODE_2D_FD_BASIN& b = nodes[p - 1];
        pass &= b.owner_grid.number() == own_number;
        pass &= b.in_node_block.set;
        pass &= b.in_node_block.arrays_laid;
        pass &= b.status != 100;
        pass &= b.number == p;
        pass &= b.i == i;
        pass &= b.j == j;
        pass &= b.west == linked_cell(west[j - 1]);
        pass &= b.east == linked_cell(east[j - 1]);
        pass &= b.south == linked_cell(here[j - 2]);
        pass &= b.north == linked_cell(here[j]);
        if constexpr (decltype(diagonals)::value) {
          const unsigned links = (west[j - 2] > 0 ? 1U : 0U) | (east[j - 2] > 0 ? 2U : 0U) |
                                 (west[j] > 0 ? 4U : 0U) | (east[j] > 0 ? 8U : 0U);
          pass &= diagonal[static_cast<size_t>(p - 1)] == links;
        }
        ++passed;
      }
      if (!pass) return -1;
    }
    return passed;
  };
  const int32_t passed_at_side =
      !(own_numbered && own_side && none_linked && layout_in_place) ? -1
      : diagonal_links_ ? all_at_side(std::true_type{})
                        : all_at_side(std::false_type{});
  if (passed_at_side >= 0) {
    at_side_count = passed_at_side;
    count = passed_at_side;
  }
  const bool all = passed_at_side >= 0 || for_each_node_cell([&](int64_t c, int32_t p) {
    const char* later = reinterpret_cast<const char*>(nodes + (std::min(p + ahead, n_) - 1));
    __builtin_prefetch(later, 1);
    __builtin_prefetch(later + sizeof(NODE_2D_FD_BASIN) - 1, 1);
    NODE_2D_FD_BASIN& b = nodes[p - 1];
    const bool own = own_numbered && b.owner_grid.number() == own_number;
    const bool at_side = in_own_side(b, own);
    const size_t e = static_cast<size_t>(p - 1);
    const bool unlinked =
        at_side ? none_linked || side->downstream[e + 1] == 0 : b.downstream == nullptr;
    bool placed = unlinked && b.status != 100 && b.number == p && b.j >= 1 && b.j <= nby &&
                  (b.j - 1) + ny_ * (b.i - 1) == c &&
                  ((layout_in_place && own && b.in_node_block.arrays_laid) || values_placed(b, p));
    placed = placed && b.west == linked(position[c - ny_]) && b.east == linked(position[c + ny_]) &&
             b.south == linked(position[c - 1]) && b.north == linked(position[c + 1]);
    if (diagonal_links_) {
      // Linked to the interior cells alone. The links are found again from the cardinal ones,
      // which every node passes here, so the nodes they reach are those of the cells.
      const auto interior = [&](size_t d) { return position[c + offset_[d]] > 0 ? 1U : 0U; };
      const auto links = interior(1) | interior(2) << 1 | interior(3) << 2 | interior(4) << 3;
      placed = placed && (at_side ? side->diagonal_links[e]
                                  : static_cast<uint8_t>(b.diagonal_links)) == links;
    }
    if (!placed || !(own || b.owner_grid.get() == own_grid)) return false;
    if (at_side) {
      ++at_side_count;
    } else {
      const int32_t d = down_[static_cast<size_t>(p)];
      b.downstream = d == 0 ? nullptr : nodes + (d - 1);
    }
    ++count;
    return true;
  });
  linked_down_ = down_.data();
  if (all) {
    if (at_side_count == 0) return true;
    side->links_set = true;
    if (at_side_count == n_) {
      // The side's links are the positions: it takes them, and gives its own zeros back.
      std::swap(side->downstream, down_);
      linked_down_ = side->downstream.data();
      down_.deallocate();
      return true;
    }
    for_each_node_cell([&](int64_t, int32_t p) {
      const NODE_2D_FD_BASIN& b = nodes[p - 1];
      if (in_own_side(b, own_numbered && b.owner_grid.number() == own_number)) {
        side->downstream[static_cast<size_t>(p)] = down_[static_cast<size_t>(p)];
      }
      return true;
    });
    return true;
  }
  // The links given before the node that failed go again.
  for_each_node_cell([&](int64_t, int32_t p) {
    if (count-- == 0) return false;
    nodes[p - 1].downstream = nullptr;
    return true;
  });
  return false;
}

void GRID_ROUTING::write_results(std::optional<double> threshold, const std::vector<double>& changes) {
  DRAINAGE_BASIN& g = basin_;
  // The lines of the steps, in their order.
  const bool show = library_variant() != LibraryVariant::nolt_hydrology || g.verbose;
  if (show) write_list() << "Limitation of local exchanges";
  g.log.write_to_file("Sort nodes", std::nullopt, std::nullopt, false, g.verbose);
  if (threshold) {
    g.log.write_to_file("Compute flux", std::nullopt, std::nullopt, false, g.verbose);
    for (size_t k = 0; k <= changes.size(); ++k) {
      if (repeating_.second != 0 && k == repeating_.first) {
        write_list() << repeating_passes_warning(g.generic_path(), repeating_.second);
      }
      if (show && k < changes.size()) write_list() << changes[k];
    }
  }
  // The drained-area map first, then values 5, 2, 3 and 4 of the nodes, each a run by
  // position: every work array goes as soon as what it gives is written, so that the nodes'
  // values take their memory as the routing gives its own back.
  const size_t count = static_cast<size_t>(n_);
  if (threshold) {
    NOLT_REAL_2D map;
    g.init_node_value_grid(map);
    // The map row by row, from the cells of a few columns at a time.
    constexpr int32_t columns = 16;
    for (int32_t i0 = 2; i0 < g.nbx; i0 += columns) {
      const int32_t i1 = std::min(g.nbx - 1, i0 + columns - 1);
      for (int32_t j = 2; j < g.nby; ++j) {
        for (int32_t i = i0; i <= i1; ++i) {
          const int32_t q = position_[static_cast<size_t>(j - 1) + static_cast<size_t>(ny_) * static_cast<size_t>(i - 1)];
          if (q != 0) map.values(i, j) = static_cast<float>(drained_[static_cast<size_t>(std::abs(q) - 1)]);
        }
      }
    }
    g.write_value_map_file(map, "cnv");
  }
  const auto run_of = [&](int32_t k) { return values_ + (k - 1) * stride_; };
  const size_t run_bytes = count * sizeof(double);
  // Each run of the nodes' values is written whole, in the pages of a work array that goes
  // where it can (a run starts on a page of its own), in fresh ones otherwise.
  double* const area = run_of(5);
  if (threshold) {
    // The drained areas lie by position at the start of their buffer: they become the run.
    ZEROED_BUFFER<double>& drained = drained_ == zc_.data() ? zc_ : drained_store_;
    if (drained_ == drained.data()) {
      drained.move_to(area, n_);
    } else {
      take_pages_for_writing(area, run_bytes);
      std::copy(drained_, drained_ + count, area);
    }
    drained_ = nullptr;
    drained_store_.deallocate();
  }
  // Then the slopes, in the pages of the cells' positions, the shares along x, in those of the
  // downstream positions and steps, and those along y, in those of the steps' shares along x
  // once they are read.
  const auto take_run = [&](double* run, auto&... giving) {
    char* const first = reinterpret_cast<char*>(run);
    size_t given = 0;
    ((given += giving.give_pages(first + given, run_bytes - given)), ...);
    take_pages_for_writing(first + given, run_bytes - given);
  };
  double* const slopes = run_of(2);
  take_run(slopes, position_);
  const double* const z = run_of(1);
  for (size_t e = 1; e <= count; ++e) {
    const int8_t k = step_[e];
    slopes[e - 1] =
        k == 0 ? 0.0
               : std::fabs((z[linked_down_[e] - 1] - z[e - 1]) / distance_[static_cast<size_t>(k)]);
  }
  double* const shares_x = run_of(3);
  double* const shares_y = run_of(4);
  take_run(shares_x, down_, step_);
  for (size_t e = 1; e <= count; ++e) shares_x[e - 1] = share(cx_[e]);
  take_run(shares_y, zc_, cx_);
  for (size_t e = 1; e <= count; ++e) shares_y[e - 1] = share(cy_[e]);
  cy_.deallocate();
  if (!threshold) return;
  // ".tmp_flux": the shares along x, then along y.
  g.write_node_temp_file(".tmp_flux", {std::span<const double>(shares_x, count), std::span<const double>(shares_y, count)});
  write_list() << "number of nodes" << n_;
  g.write_node_temp_file(".tmp_cnv", {std::span<const double>(area, count)});
}

bool GRID_ROUTING::run(std::optional<int32_t> neighbour_count, std::optional<double> threshold) {
  DRAINAGE_BASIN& g = basin_;
  const bool eight = neighbour_count.value_or(8) == 8;
  if (!place_cells()) return false;
  diagonal_links_ = eight || g.nb_neighbours == 8;
  find_steepest(eight);
  direct_level_links();
  limit_local_exchanges();
  sort_nodes();
  std::vector<double> changes;
  if ((threshold && !accumulate(*threshold, changes)) || !link_nodes()) {
    std::swap(g.node_order, previous_order_);
    return false;
  }
  previous_order_ = Array1<int32_t>();
  g.node_order_state = 4;
  write_results(threshold, changes);
  return true;
}

}  // namespace

void DRAINAGE_BASIN::route_flow_drainage_basin(std::optional<int32_t> neighbour_count,
                                               const LIST_FORCED_EXCHANGE* forced_exchanges,
                                               std::optional<double> threshold,
                                               const std::function<void()>& after_directions) {
  // The common case on the grid's cells; `after_directions` reads the nodes between the steps.
  if (!after_directions) {
    const BASIN_NODE_ACCESS nodes(*this);
    GRID_ROUTING grid(*this, nodes);
    if (grid.run(neighbour_count, threshold)) return;
  }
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
  }, forced_exchanges);
  const bool show_change = library_variant() != LibraryVariant::nolt_hydrology || verbose;
  // The drained cells by rank.
  std::vector<double> accumulated;
  int32_t diverging_rank = 0;
  const bool settled = accumulate_drained_cells(
      n, down.data(), forced, forward, threshold_cells,
      [&](size_t r, double& cx, double& cy) {
        const int32_t p = node_order(static_cast<int32_t>(r));
        const NODE_2D_FD_BASIN& b = node(p);
        cx = shares_in_state ? state->cx[static_cast<size_t>(p)] : b.values(3);
        cy = shares_in_state ? state->cy[static_cast<size_t>(p)] : b.values(4);
      },
      [&](size_t r, int32_t side) {
        const NODE_2D_FD_BASIN& b = node(node_order(static_cast<int32_t>(r)));
        return rank_of(side == 0 ? b.east : side == 1 ? b.west : side == 2 ? b.north : b.south);
      },
      [&](double change) {
        if (show_change) write_list() << change;
      },
      [&](int32_t period) { write_list() << repeating_passes_warning(generic_path(), period); },
      [&] {
        accumulated.resize(static_cast<size_t>(n) + 1);
        return accumulated.data();
      },
      diverging_rank);
  if (!settled) diverging(generic_path(), node(node_order(diverging_rank)));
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
  // Where the values lie in one buffer laid out by value, they are written there without a look
  // at each node's own view of them; the directions the state holds go to ".tmp_flux" from
  // there.
  double* const in_place = state != nullptr ? state->node_values : nullptr;
  const int64_t stride = state != nullptr ? state->node_value_stride : 0;
  const bool values_in_place = in_place != nullptr && stride >= n;
  std::vector<double> directions(shares_in_state ? 0 : 2 * static_cast<size_t>(n));
  if (values_in_place) {
    for (int32_t p = 1; p <= n; ++p) {
      const NODE_2D_FD* g = grid_nodes(p).get();
      const size_t e = static_cast<size_t>(p - 1);
      // Value k + 1 of the node at v[k * stride].
      double* v = in_place + e;
      if (slopes_in_state) v[stride] = state->slope[e + 1];
      if (shares_in_state) {
        v[2 * stride] = state->cx[e + 1];
        v[3 * stride] = state->cy[e + 1];
      } else {
        directions[e] = v[2 * stride];
        directions[static_cast<size_t>(n) + e] = v[3 * stride];
      }
      v[4 * stride] = drained[e];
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

std::string cycle_cells_text(std::vector<const NODE_2D_FD_BASIN*>& cycle) {
  const auto first = std::min_element(cycle.begin(), cycle.end(), [](const auto* a, const auto* b) {
    return a->j != b->j ? a->j < b->j : a->i < b->i;
  });
  std::rotate(cycle.begin(), first, cycle.end());
  std::string cells;
  for (size_t c = 0; c < std::min<size_t>(cycle.size(), 12); ++c) {
    cells += (c > 0 ? ", " : "") + cell_text(*cycle[c]);
  }
  if (cycle.size() > 12) cells += ", ...";
  return cells;
}

}  // namespace nolt
