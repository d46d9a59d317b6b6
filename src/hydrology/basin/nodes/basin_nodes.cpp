#include "hydrology/basin/nodes/basin_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/diagonal_inflow.hpp"
#include "core/containers/record_table.hpp"
#include "core/sorting/sorting.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/exchanges/forced_exchanges.hpp"
#include "mesh/grids/fd_grids.hpp"

namespace nolt {

// ---- node lists ------------------------------------------------------------------------------

void DYNAMIC_LIST_OF_NODES_2D_FD_BASIN::grow_basin_node_list(int32_t n) {
  count += n;
  if (count <= capacity) {
    // A list emptied by its initialisation keeps its storage and the references it held
    // there: the places taken again start null.
    for (int32_t k = std::max(count - n + 1, 1); k <= count; ++k) nodes(k).node = nullptr;
    return;
  }
  capacity += std::max(n, increment);
  Array1<LIST_OF_NODES_2D_FD_BASIN> grown(capacity);
  const int32_t kept = std::min<int32_t>(count - n, static_cast<int32_t>(nodes.size()));
  for (int32_t k = 1; k <= kept; ++k) grown(k) = nodes(k);
  nodes = std::move(grown);
}

void DYNAMIC_LIST_OF_NODES_2D_FD_BASIN::append_basin_node(NODE_2D_FD_BASIN& node) {
  grow_basin_node_list(1);
  nodes(count).node = &node;
}

void DYNAMIC_LIST_OF_NODES_2D_FD_BASIN::init_basin_node_list(std::optional<int32_t> step) {
  increment = std::max(step.value_or(100), 1);
  if (!nodes.is_allocated()) {
    nodes.allocate(1);
    capacity = 0;
  }
  count = 0;
}

// ---- nodes -----------------------------------------------------------------------------------

namespace {

// The records of the basin nodes that have one, never destroyed: nodes destroyed at the end
// of the process still give their records back.
RECORD_TABLE<BASIN_NODE_EXTRAS>& basin_node_records() {
  static auto* const table =
      new RECORD_TABLE<BASIN_NODE_EXTRAS>("More basin node records than the table holds");
  return *table;
}

}  // namespace

BASIN_NODE_SIDE* basin_node_side_by_grid[65536] = {};

BASIN_NODE_SIDE::BASIN_NODE_SIDE(const NODE_2D_FD_BASIN* first_node, int64_t count)
    : first(reinterpret_cast<const char*>(first_node)),
      bytes(static_cast<uint64_t>(std::max<int64_t>(count, 0)) * sizeof(NODE_2D_FD_BASIN)) {
  downstream.allocate(count + 1);
  list_position.allocate(count);
  membership_mark.allocate(count);
  river_flag.allocate(count);
  second_status.allocate(count);
  diagonal_links.allocate(count);
}

void BASIN_DOWNSTREAM_LINK::set(NODE_2D_FD_BASIN* to) {
  NODE_2D_FD_BASIN& n = const_cast<NODE_2D_FD_BASIN&>(node());
  int64_t place;
  if (const BASIN_NODE_SIDE* s = n.side(place)) {
    BASIN_NODE_SIDE& side = const_cast<BASIN_NODE_SIDE&>(*s);
    int32_t& d = side.downstream[static_cast<size_t>(place) + 1];
    if (to == nullptr) {
      d = 0;
      return;
    }
    side.links_set = true;
    // (A block of the nodes of 32-bit positions holds fewer than 2^31 nodes.)
    if (const int64_t q = side.place_of(to); q >= 0) {
      d = static_cast<int32_t>(q + 1);
      return;
    }
    d = -1;
    n.extras().downstream = to;
    return;
  }
  if (to != nullptr || n.has_extras()) n.extras().downstream = to;
}

NODE_2D_FD_BASIN::~NODE_2D_FD_BASIN() { basin_node_records().give_back(held_class_record()); }

BASIN_NODE_EXTRAS& NODE_2D_FD_BASIN::extras() {
  if (const uint32_t n = held_class_record(); n != 0) return basin_node_records().at(n);
  return basin_node_records().own(class_record(),
                                  [] { return std::make_unique<BASIN_NODE_EXTRAS>(); });
}

const BASIN_NODE_EXTRAS& NODE_2D_FD_BASIN::held_extras() const {
  return basin_node_records().at(held_class_record());
}

void NODE_2D_FD_BASIN::reset_basin_node() {
  river_flag = 255;
  second_status = 0;
  // A node without its record reads the cleared values already.
  if (!has_extras()) return;
  BASIN_NODE_EXTRAS& e = extras();
  e.n_local_sub_basins = 0;
  e.reach_flag = false;
  e.reach_rank = 0;
  e.reach_number = 0;
  e.river_distance = 0.0;
  e.has_station = {false, false, false};
  e.station_index = {0, 0, 0};
  e.upstream_area = 0.0;
  if (e.local_sub_basin_areas.is_allocated()) {
    for (double& a : e.local_sub_basin_areas) a = 0.0;
  }
}

void NODE_2D_FD_BASIN::link_node_to_mesh() {
  auto* grid = dynamic_cast<MESH_2D_FD*>(owner_grid.get());
  if (grid == nullptr) return;
  for (size_t k = 0; k < basin_diagonals.size(); ++k) {
    const BASIN_DIAGONAL& d = basin_diagonals[k];
    const int32_t ci = i + d.di;
    const int32_t cj = j + d.dj;
    // The grid has no active cell on its frame, so a node's diagonal cells lie in the grid.
    if (ci < 1 || cj < 1 || ci > grid->nbx || cj > grid->nby) continue;
    if (!takes_diagonal_inflow(grid->MESH_2D::nap(ci, cj), grid->MESH_2D::border_codes(ci, cj))) continue;
    // The link is kept as a bit: the node of the cell is found again when the link is read.
    // A link made before stays; a cell without a basin node gives none.
    const auto bit = static_cast<uint8_t>(1U << k);
    if ((diagonal_links & bit) != 0) continue;
    diagonal_links |= bit;
    if (diagonal(k) == nullptr) diagonal_links &= static_cast<uint8_t>(~bit);
  }
}

NODE_2D_FD_BASIN* NODE_2D_FD_BASIN::find_diagonal(size_t k) const {
  // An interior cell has its four neighbours, so the diagonal one is mostly reached through
  // the cardinal links (diagonal()); this is the search of the grid's numbering.
  const auto* grid = dynamic_cast<const MESH_2D_FD*>(owner_grid.get());
  if (grid == nullptr) return nullptr;
  const int32_t ci = i + basin_diagonals[k].di;
  const int32_t cj = j + basin_diagonals[k].dj;
  if (ci < 1 || cj < 1 || ci > grid->nbx || cj > grid->nby) return nullptr;
  const int32_t p = grid->node_numbers.get_value_at_ij_nodes_mb_2d(ci, cj);
  if (p < 1 || p > grid->grid_nodes.size()) return nullptr;
  NODE_2D_FD_BASIN* found = nullptr;
  copy_basin_node_if_basin_type(grid->grid_nodes(p).get(), found);
  return found;
}

void NODE_2D_FD_BASIN::find_steepest_downstream_neighbour(
    std::optional<int32_t> neighbour_count, const LIST_FORCED_EXCHANGE* forced_exchanges) {
  const auto* grid = dynamic_cast<const MESH_2D*>(owner_grid.get());
  const double cell_dx = grid ? grid->dx : 1.0;
  const double cell_dy = grid ? grid->dy : 1.0;
  const double z = values(1);
  if (downstream == nullptr) {
    const double diagonal = std::sqrt(cell_dx * cell_dx + cell_dy * cell_dy);
    double best = 1.0;
    const auto consider = [&](NODE_FD* n, double distance, double cx, double cy, bool or_equal) {
      if (n == nullptr) return;
      const double g = (n->values(1) - z) / distance;
      if (g < best || (or_equal && g == best)) {
        best = g;
        downstream = static_cast<NODE_2D_FD_BASIN*>(n);
        values(3) = cx;
        values(4) = cy;
      }
    };
    if (neighbour_count.value_or(8) == 8) {
      consider(neighbour_sw(), diagonal, -0.5, -0.5, false);
      consider(neighbour_se(), diagonal, 0.5, -0.5, false);
      consider(neighbour_nw(), diagonal, -0.5, 0.5, false);
      consider(neighbour_ne(), diagonal, 0.5, 0.5, false);
    }
    // Links of a basin's grid join basin nodes only.
    consider(south, cell_dy, 0.0, -1.0, true);
    consider(north, cell_dy, 0.0, 1.0, true);
    consider(west, cell_dx, -1.0, 0.0, true);
    consider(east, cell_dx, 1.0, 0.0, true);
    if (best > 0.0) {
      downstream = nullptr;
      values(3) = 0.0;
      values(4) = 0.0;
      best = 0.0;
    }
    values(2) = std::fabs(best);
    return;
  }
  if (forced_exchanges == nullptr) return;
  const int32_t k = forced_exchanges->mark(i, j);
  if (k <= 0 || k > forced_exchanges->count) return;
  switch (forced_exchanges->pairs(k).exchange_type) {
    case 0:
      values(2) = 0.0;
      break;
    case 1: {
      const NODE_POSITION here = place();
      const NODE_POSITION there = downstream->place();
      values(2) = (z - downstream->values(1)) / std::hypot(here.x - there.x, here.y - there.y);
      break;
    }
    default:
      break;
  }
}

void NODE_2D_FD_BASIN::allocate_node_upstream_values() {
  const auto* grid = dynamic_cast<const MESH_2D*>(owner_grid.get());
  const double cell_area = grid ? grid->dx * grid->dy / 1.0e6 : 0.0;
  BASIN_NODE_EXTRAS& e = extras();
  const int32_t n = std::max(n_local_sub_basins(), 0);
  e.local_sub_basin_areas = Array1<double>(n);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t listed = k <= e.local_sub_basins.size() ? e.local_sub_basins(k).count : 0;
    e.local_sub_basin_areas(k) = (listed + 1) * cell_area;
  }
}

namespace {

double sum_local_areas(const NODE_2D_FD_BASIN& node) {
  if (node.n_local_sub_basins() <= 0) return 0.0;
  double total = 0.0;
  const auto& areas = const_cast<NODE_2D_FD_BASIN&>(node).extras().local_sub_basin_areas;
  for (int32_t k = 1; k <= std::min<int32_t>(node.n_local_sub_basins(), areas.size()); ++k) {
    total += areas(k);
  }
  return total;
}

}  // namespace

void NODE_2D_FD_BASIN::sum_node_inflows() {
  upstream_area() = sum_local_areas(*this);
  // A node without an upstream list adds only its own areas.
  if (!has_extras() || !held_extras().upstream_list_1) return;
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list = *held_extras().upstream_list_1;
  for (int32_t k = 1; k <= list.count; ++k) {
    if (list.at(k) != nullptr) upstream_area() += sum_local_areas(*list.at(k));
  }
}

double NODE_2D_FD_BASIN::max_upstream_node_value(int32_t entry, std::optional<int32_t> branch) {
  if (n_local_sub_basins() <= 0) return 0.0;
  double best = -1e200;
  const Array1<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>& lists = extras().local_sub_basins;
  const int32_t first = branch.value_or(1);
  const int32_t last = branch.value_or(std::min<int32_t>(n_local_sub_basins(), lists.size()));
  for (int32_t b = first; b <= last; ++b) {
    if (b < 1 || b > lists.size()) continue;
    for (int32_t k = 1; k <= lists(b).count; ++k) {
      const NODE_2D_FD_BASIN* n = lists(b).at(k);
      if (n != nullptr) best = std::max(best, n->values(entry));
    }
  }
  return best;
}

void NODE_2D_FD_BASIN::compute_node_unit_hydrograph_normalised(
    DATE_TIME& date, const Array1<DISCRETE_VARIABLE>& stations) {
  BASIN_NODE_EXTRAS& e = extras();
  if (!e.normalised_unit_hydrograph) e.normalised_unit_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  UNIT_HYDROGRAPH& net = *e.normalised_unit_hydrograph;
  const UNIT_HYDROGRAPH* total = e.upstream_unit_hydrograph_1.get();
  const UNIT_HYDROGRAPH* local = e.upstream_unit_hydrograph_2.get();
  const int32_t n = total ? total->nb_ordinates : 0;
  if (n <= 0) {
    net.nb_ordinates = 0;
    return;
  }
  Array1<double> work(n);
  work.fill(0.0);
  net.uh_type = total->uh_type;
  net.time_step = total->time_step;
  net.area = local ? local->area : 0.0;
  e.measured_inflow = 0.0;
  const int32_t m = local ? local->nb_ordinates : 0;
  if (m <= 0) {
    net = *total;
    return;
  }
  for (int32_t k = 1; k <= std::min(m, n); ++k) work(k) = local->ordinates(k) * local->area;
  accumulate_upstream_station_values(work, 0, date, net.time_step, stations, net.area,
                                     e.measured_inflow);
  net.normalise_unit_hydrograph(work);
}

void NODE_2D_FD_BASIN::accumulate_upstream_station_values(Array1<double>& series, int32_t offset,
                                                          DATE_TIME& date, int32_t step,
                                                          const Array1<DISCRETE_VARIABLE>& stations,
                                                          double& area, double& inflow) {
  const int32_t own_delay = codes()(2);
  for (int32_t g = 0; g < std::min(std::as_const(*this).n_upstream_gauged_nodes(), 10); ++g) {
    NODE_2D_FD_BASIN* upstream = has_extras() ? extras().upstream_gauged_nodes[static_cast<size_t>(g)] : nullptr;
    if (upstream == nullptr) continue;
    const int32_t lag = upstream->codes()(2) - own_delay;
    DATE_TIME lagged(date);
    lagged.add_steps_to_date(-lag, step);
    const int32_t s = upstream->station_index()[0];
    if (s < 1 || s > stations.size()) {
      stop("Gauged node (" + std::to_string(upstream->i) + ", " + std::to_string(upstream->j) +
           ") refers to station " + std::to_string(s) + " of " + std::to_string(stations.size()));
    }
    const DISCRETE_VARIABLE& station = stations(s);
    if (!station.is_missing_at_date_discrete_variable(lagged)) {
      inflow += station.value_at_date_discrete_variable(lagged);
      continue;
    }
    const UNIT_HYDROGRAPH* own = upstream->has_extras() ? upstream->extras().upstream_unit_hydrograph_2.get() : nullptr;
    if (own != nullptr) {
      area += own->area;
      // Contributions that fall outside the work series are left out.
      for (int32_t k = 1; k <= own->nb_ordinates; ++k) {
        const int64_t at = static_cast<int64_t>(offset) + lag + k;
        if (at >= 1 && at <= series.size()) series(at) += own->area * own->ordinates(k);
      }
    }
    upstream->accumulate_upstream_station_values(series, offset + lag, lagged, step, stations, area, inflow);
  }
}

void copy_basin_node_if_basin_type(NODE* node, NODE_2D_FD_BASIN*& target) {
  if (auto* basin_node = dynamic_cast<NODE_2D_FD_BASIN*>(node)) target = basin_node;
}

// ---- sub-basin orderings ---------------------------------------------------------------------

namespace {

// order(k) = k sorted by the keys of the list's nodes.
template <class Key>
void sort_list_order(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list, Array1<int32_t>& order,
                     Key key) {
  const int32_t n = list.count;
  order = Array1<int32_t>(n);
  if (n < 1) return;
  Array1<double> keys(n);
  for (int32_t k = 1; k <= n; ++k) {
    keys(k) = key(*list.at(k));
    order(k) = k;
  }
  quicksort_doubles_with_integers(1, n, keys.data(), order.data(), n, n);
}

}  // namespace

void SUB_BASIN::sort_nodes_by_elevation() {
  const auto elevation = [](NODE_2D_FD_BASIN& n) { return n.values(1); };
  sort_list_order(basin_nodes, basin_order, elevation);
  sort_list_order(river_nodes, river_order, elevation);
  sort_state = 3;
}

void SUB_BASIN::sort_nodes_by_flow_value() {
  const auto flow = [](NODE_2D_FD_BASIN& n) { return -n.values(5); };
  sort_list_order(basin_nodes, basin_order, flow);
  sort_list_order(river_nodes, river_order, flow);
  sort_state = 2;
}

void SUB_BASIN::sort_river_nodes_by_node_value() {
  const LibraryVariant variant = library_variant();
  if (variant == LibraryVariant::nolt_hydrology || variant == LibraryVariant::nolt_dll) {
    write_list() << "Sort river times";
  }
  sort_list_order(river_nodes, river_order,
                  [](NODE_2D_FD_BASIN& n) { return static_cast<double>(n.codes()(3)); });
  sort_state = 1;
}

}  // namespace nolt
