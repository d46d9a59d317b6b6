// Opposed exchanges, the elevation order of the nodes and the drained areas.

#include <cmath>
#include <vector>

#include "core/console/console.hpp"
#include "core/sorting/sorting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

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
  std::vector<double> accumulated(static_cast<size_t>(n) + 1, 1.0);
  std::vector<double> previous(static_cast<size_t>(n) + 1, 1.0);
  std::vector<double> pending(static_cast<size_t>(n) + 1, 1.0);
  std::vector<double> pending_before(static_cast<size_t>(n) + 1, 1.0);
  const bool show_change = library_variant() != LibraryVariant::nolt_hydrology || verbose;

  for (;;) {
    previous.swap(accumulated);
    std::fill(pending.begin(), pending.end(), 1.0);
    std::fill(accumulated.begin(), accumulated.end(), 1.0);
    double last_moved = 1.0;
    pending_before = pending;
    for (;;) {
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        const double q = pending[r];
        if (!(q > 0.0)) continue;
        if (forced[r] || accumulated[r] >= threshold_cells || previous[r] >= threshold_cells) {
          const size_t m = static_cast<size_t>(down[r]);
          if (m == 0) continue;
          pending[m] += q;
          accumulated[m] += q;
          pending[r] = 0.0;
          continue;
        }
        // Hillslope flow is shared between the cardinal neighbours the direction points to.
        const NODE_2D_FD_BASIN& b = node(node_order(static_cast<int32_t>(r)));
        const double cx = b.values(3);
        const double cy = b.values(4);
        double moved = 0.0;
        const auto send = [&](const NODE_FD* target, double share) {
          const size_t m = static_cast<size_t>(rank_of(target));
          if (m == 0) return;
          pending[m] += share;
          accumulated[m] += share;
          moved += share;
        };
        if (cx != 0.0) send(cx > 0.0 ? b.east : b.west, std::fabs(cx) * q);
        if (cy != 0.0) send(cy > 0.0 ? b.north : b.south, std::fabs(cy) * q);
        pending[r] -= moved;
      }
      // What the sweep moved, while the state before the next sweep is kept.
      double moved_total = 0.0;
      for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
        moved_total += std::fabs(pending_before[r] - pending[r]);
        pending_before[r] = pending[r];
      }
      const bool settled = std::fabs(moved_total - last_moved) < 0.001;
      last_moved = moved_total;
      if (settled) break;
    }
    double change = 0.0;
    for (size_t r = 1; r <= static_cast<size_t>(n); ++r) {
      change += std::fabs(previous[r] - accumulated[r]);
    }
    if (show_change) write_list() << change;
    if (change <= 1e-5) break;
  }

  for (int32_t p = 1; p <= n; ++p) {
    node(p).values(5) = accumulated[static_cast<size_t>(rank[static_cast<size_t>(p)])] * cell_area;
  }
  write_node_value_map("cnv", 5);
  write_flux_temp_file();
  write_list() << "number of nodes" << n;
  write_convergence_temp_file();
}

}  // namespace nolt
