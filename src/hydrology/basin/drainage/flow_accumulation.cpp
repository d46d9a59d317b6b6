// Opposed exchanges, the elevation order of the nodes and the drained areas.

#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/sorting/sorting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

[[noreturn]] void diverging(const std::string& path, const NODE_2D_FD_BASIN& node) {
  stop("The drained areas of " + path + " do not converge: the flow direction of cell (" +
       std::to_string(node.i) + ", " + std::to_string(node.j) + ") shares more than its flow");
}

}  // namespace

void DRAINAGE_BASIN::limit_local_exchanges() {
  if (library_variant() != LibraryVariant::nolt_hydrology || verbose) {
    write_list() << "Limitation of local exchanges";
  }
  const int32_t n = basin_node_count();
  // Two neighbours sending flow at each other along one axis: the weaker share goes, both
  // when they are equal.
  const auto limit = [](double& g, double& h) {
    if (!(g * h < 0.0 && g < 0.0)) return;
    if (g + h == 0.0) {
      g = 0.0;
      h = 0.0;
    } else if (std::fabs(g) <= std::fabs(h)) {
      g = 0.0;
    } else {
      h = 0.0;
    }
  };
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = node(p);
    if (b.west) limit(b.values(3), b.west->values(3));
    if (b.south) limit(b.values(4), b.south->values(4));
  }
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = node(p);
    const double sum = std::fabs(b.values(3)) + std::fabs(b.values(4));
    if (sum > 0.0) {
      b.values(3) /= sum;
      b.values(4) /= sum;
    }
  }
}

void DRAINAGE_BASIN::sort_nodes_drainage_basin() {
  log.write_to_file("Sort nodes", std::nullopt, std::nullopt, false, verbose);
  const int32_t n = basin_node_count();
  node_order = Array1<int32_t>(n);
  if (n > 0) {
    Array1<double> keys(n);
    for (int32_t p = 1; p <= n; ++p) {
      keys(p) = -node(p).values(1);
      node_order(p) = p;
    }
    quicksort_doubles_with_integers(1, n, keys.data(), node_order.data(), n, n);
  }
  node_order_state = 4;
}

void DRAINAGE_BASIN::compute_flux_drainage_basin(double threshold) {
  log.write_to_file("Compute flux", std::nullopt, std::nullopt, false, verbose);
  const double cell_area = dx * dy / 1.0e6;
  const double threshold_cells = threshold / cell_area;
  const int32_t n = basin_node_count();
  if (node_order.size() != n) sort_nodes_drainage_basin();

  // The sweeps work on arrays laid out in node_order (rank r holds node node_order(r)), so
  // that every sweep reads them front to back; only the moves reach other ranks.
  std::vector<int32_t> rank(static_cast<size_t>(n) + 1, 0);
  for (int32_t r = 1; r <= n; ++r) rank[static_cast<size_t>(node_order(r))] = r;
  const auto rank_of = [&](const NODE_FD* m) {
    return m ? rank[static_cast<size_t>(m->number)] : 0;
  };
  std::vector<int32_t> down(static_cast<size_t>(n) + 1, 0);
  std::vector<uint8_t> forced(static_cast<size_t>(n) + 1, 0);
  for (int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FD_BASIN& b = node(p);
    const size_t r = static_cast<size_t>(rank[static_cast<size_t>(p)]);
    down[r] = rank_of(b.downstream);
    forced[r] = b.status == 100 ? 1 : 0;
  }
  // pending and accumulated side by side: a move reaches one place of memory, not two.
  struct Flow {
    double pending = 1.0;
    double accumulated = 1.0;
  };
  std::vector<Flow> flow(static_cast<size_t>(n) + 1);
  std::vector<double> previous(static_cast<size_t>(n) + 1, 1.0);
  std::vector<double> pending_before(static_cast<size_t>(n) + 1, 1.0);
  const bool show_change = library_variant() != LibraryVariant::nolt_hydrology || verbose;

  for (;;) {
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      previous[r] = flow[r].accumulated;
      flow[r] = Flow{};
      pending_before[r] = 1.0;
    }
    double last_moved = 1.0;
    for (;;) {
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        const double q = flow[r].pending;
        if (!(q > 0.0)) continue;
        if (forced[r] || flow[r].accumulated >= threshold_cells || previous[r] >= threshold_cells) {
          const size_t m = static_cast<size_t>(down[r]);
          if (m == 0) continue;
          flow[m].pending += q;
          flow[m].accumulated += q;
          flow[r].pending = 0.0;
          continue;
        }
        // Hillslope flow is shared between the cardinal neighbours the direction points to.
        const NODE_2D_FD_BASIN& b = node(node_order(static_cast<int32_t>(r)));
        const double cx = b.values(3);
        const double cy = b.values(4);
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
        };
        if (cx != 0.0) send(cx > 0.0 ? b.east : b.west, std::fabs(cx) * q);
        if (cy != 0.0) send(cy > 0.0 ? b.north : b.south, std::fabs(cy) * q);
        flow[r].pending -= moved;
      }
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

  // One pass over the nodes stores the drained areas and gathers what the "cnv" map, ".tmp_flux"
  // and ".tmp_cnv" hold (write_node_value_map, write_flux_temp_file and
  // write_convergence_temp_file would each take another).
  std::vector<double> drained(static_cast<size_t>(n));
  for (int32_t p = 1; p <= n; ++p) {
    drained[static_cast<size_t>(p - 1)] = flow[static_cast<size_t>(rank[static_cast<size_t>(p)])].accumulated * cell_area;
  }
  std::vector<Flow>().swap(flow);
  std::vector<double>().swap(previous);
  std::vector<double>().swap(pending_before);
  NOLT_REAL_2D map;
  init_node_value_grid(map);
  std::vector<double> directions(2 * static_cast<size_t>(n));
  for (int32_t p = 1; p <= n; ++p) {
    NODE_2D_FD_BASIN& b = node(p);
    const size_t e = static_cast<size_t>(p - 1);
    b.values(5) = drained[e];
    map.values(b.i, b.j) = static_cast<float>(drained[e]);
    directions[e] = b.values(3);
    directions[static_cast<size_t>(n) + e] = b.values(4);
  }
  write_value_map_file(map, "cnv");
  map.release();
  write_node_temp_file(".tmp_flux", directions);
  write_list() << "number of nodes" << n;
  write_node_temp_file(".tmp_cnv", drained);
}

}  // namespace nolt
