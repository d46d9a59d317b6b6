// Time-area unit hydrographs of the river nodes: the cells that drain laterally into a node
// counted by the step in which their water reaches it, per local sub-basin and for the node,
// then composed with the histograms of the upstream river nodes.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

double local_area_sum(NODE_2D_FD_BASIN& n) {
  if (!n.has_extras()) return 0.0;
  const Array1<double>& areas = n.extras().local_sub_basin_areas;
  double total = 0.0;
  for (int32_t g = 1; g <= std::min<int32_t>(n.n_local_sub_basins(), areas.size()); ++g) {
    total += areas(g);
  }
  return total;
}

int32_t ordinates_of(const std::unique_ptr<UNIT_HYDROGRAPH>& uh) {
  return uh ? uh->nb_ordinates : 0;
}

// `target` over the node's own histogram and those of the nodes of `list`, each shifted by the
// steps its delay lies beyond the node's. Shifts that fall outside the histogram are dropped.
void compose_upstream_histogram(NODE_2D_FD_BASIN& node, const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list,
                                std::unique_ptr<UNIT_HYDROGRAPH>& target, int32_t dt, double area) {
  BASIN_NODE_EXTRAS& e = node.extras();
  const int32_t a = node.codes()(2);
  const int32_t m = ordinates_of(e.unit_hydrograph);
  int32_t length = m;
  for (int32_t k = 1; k <= list.count; ++k) {
    NODE_2D_FD_BASIN& u = *list.at(k);
    const int32_t n_u = u.has_extras() ? ordinates_of(u.extras().unit_hydrograph) : 0;
    length = std::max(length, u.codes()(2) - a + n_u);
  }
  if (!target) target = std::make_unique<UNIT_HYDROGRAPH>();
  target->time_step = dt;
  target->uh_type = e.unit_hydrograph ? e.unit_hydrograph->uh_type : 4;
  target->area = area;
  Array1<int32_t>& counts = target->delay_counts;
  counts = Array1<int32_t>(std::max(length, 0));
  counts.fill(0);
  for (int32_t k = 1; k <= std::min<int64_t>(m, counts.size()); ++k) {
    counts(k) = e.unit_hydrograph->delay_counts(k);
  }
  for (int32_t k = 1; k <= list.count; ++k) {
    NODE_2D_FD_BASIN& u = *list.at(k);
    if (!u.has_extras() || ordinates_of(u.extras().unit_hydrograph) <= 0) continue;
    const UNIT_HYDROGRAPH& own = *u.extras().unit_hydrograph;
    const int32_t s = u.codes()(2) - a;
    for (int32_t q = 1; q <= std::min<int64_t>(own.nb_ordinates, own.delay_counts.size()); ++q) {
      if (s + q >= 1 && s + q <= counts.size()) counts(s + q) += own.delay_counts(q);
    }
  }
  target->compute_unit_hydrograph();
}

// Delays and concentration times are counted in whole seconds of 32 bits: a delay that no
// such count holds (velocities near 0 give delays of decades) stops, naming the node.
void stop_on_delay_beyond_seconds(const NODE_2D_FD_BASIN& node, const char* what, double seconds) {
  stop("The " + std::string(what) + " " + clean_text(list_directed_double(seconds)) +
       " s of river node (" + std::to_string(node.i) + ", " + std::to_string(node.j) +
       ") is beyond the 32-bit seconds of its unit hydrograph: check the Froude parameters and"
       " velocities of the time delays");
}

}  // namespace

void NODE_2D_FD_BASIN::compute_node_unit_hydrograph(double dt) {
  constexpr double seconds_held = 2147483648.0;
  if (!(values(7) > -seconds_held && values(7) < seconds_held)) {
    stop_on_delay_beyond_seconds(*this, "time delay", values(7));
  }
  codes()(3) = static_cast<int32_t>(std::trunc(values(7)));
  const int32_t a = static_cast<int32_t>(std::trunc(codes()(3) / dt));
  codes()(2) = a;
  const double t = max_upstream_node_value(7);
  BASIN_NODE_EXTRAS& e = extras();
  if (!e.unit_hydrograph) e.unit_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  UNIT_HYDROGRAPH& uh = *e.unit_hydrograph;
  uh.time_step = static_cast<int32_t>(dt);
  uh.uh_type = 4;
  uh.area = local_area_sum(*this);
  // In real arithmetic first: empty lists give -1e200. Cells whose water all arrives within
  // the node's own step make one step: without it their counts, and at a time step above every
  // delay the whole sub-basin's, would be lost from the histograms below.
  double steps = std::floor(t / dt) - a;
  if (n_local_sub_basins() >= 1 && steps < 1.0) steps = 1.0;
  if (!(steps >= 1.0)) {
    uh.nb_ordinates = 0;
    return;
  }
  if (!(steps * dt < seconds_held)) stop_on_delay_beyond_seconds(*this, "largest cell delay", t);
  const auto d = static_cast<int32_t>(steps);
  uh.delay_counts = Array1<int32_t>(d);
  uh.delay_counts.fill(0);
  codes()(4) = static_cast<int32_t>(dt * d);
  // Kept from an earlier run; grown when the node has more local sub-basins now.
  if (e.local_unit_hydrographs.size() < n_local_sub_basins()) {
    e.local_unit_hydrographs = Array1<UNIT_HYDROGRAPH>(n_local_sub_basins());
  }
  for (int32_t g = 1; g <= n_local_sub_basins(); ++g) {
    const double h = std::floor(max_upstream_node_value(7, g) / dt);
    const int32_t l = std::clamp(static_cast<int32_t>(std::max(h - a, 1.0)), 1, d);
    UNIT_HYDROGRAPH& local = e.local_unit_hydrographs(g);
    local.delay_counts = Array1<int32_t>(l);
    local.delay_counts.fill(0);
    // The local sub-basin's extra cell arrives in the first step.
    local.delay_counts(1) = 1;
    const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& cells = e.local_sub_basins(g);
    for (int32_t c = 1; c <= cells.count; ++c) {
      // The largest delays pass over a delay without a number, which would fall in no band.
      const double delay = cells.at(c)->values(7);
      if (std::isnan(delay)) stop_on_delay_beyond_seconds(*this, "cell delay", delay);
      const double k = std::floor(delay / dt) - a;
      ++local.delay_counts(static_cast<int32_t>(std::clamp(k, 1.0, static_cast<double>(l))));
    }
    for (int32_t k = 1; k <= l; ++k) uh.delay_counts(k) += local.delay_counts(k);
    local.uh_type = 4;
    local.time_step = static_cast<int32_t>(dt);
    local.area = g <= e.local_sub_basin_areas.size() ? e.local_sub_basin_areas(g) : 0.0;
    local.compute_unit_hydrograph();
  }
  uh.compute_unit_hydrograph();
}

void NODE_2D_FD_BASIN::compute_node_unit_hydrograph_variant(int32_t dt) {
  BASIN_NODE_EXTRAS& e = extras();
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN none;
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& all = e.upstream_list_1 ? *e.upstream_list_1 : none;
  compose_upstream_histogram(*this, all, e.upstream_unit_hydrograph_1, dt, e.upstream_area);
  if (!e.upstream_list_2) return;
  const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& local = *e.upstream_list_2;
  double area = local_area_sum(*this);
  for (int32_t k = 1; k <= local.count; ++k) area += local_area_sum(*local.at(k));
  compose_upstream_histogram(*this, local, e.upstream_unit_hydrograph_2, dt, area);
}

void SUB_BASIN::build_unit_hydrographs(std::optional<bool> print,
                                       std::optional<std::string_view> directory) {
  log_entry("Construction des hydrogrammes unitaires");
  check_time_step();
  const LibraryVariant variant = library_variant();
  const bool library = variant == LibraryVariant::nolt_dll || variant == LibraryVariant::nolt_hydrology;
  if (library) write_list() << "Construction of the UH";
  max_concentration_time = max_river_delay = max_useful_rain = 0;
  min_concentration_time = min_river_delay = min_useful_rain = 1000000000;
  const int32_t n = river_nodes.count;
  // Every node's areas exist before any sum reads them.
  for (int32_t k = 1; k <= n; ++k) river_nodes.at(k)->allocate_node_upstream_values();
  for (int32_t k = 1; k <= n; ++k) river_nodes.at(k)->sum_node_inflows();
  for (int32_t k = 1; k <= n; ++k) {
    NODE_2D_FD_BASIN& r = *river_nodes.at(k);
    r.compute_node_unit_hydrograph(static_cast<double>(time_step));
    const int64_t a = r.codes()(3);
    const int64_t f = r.codes()(4);
    if (f >= 1) {
      max_concentration_time = std::max(max_concentration_time, f);
      min_concentration_time = std::min(min_concentration_time, f);
      max_useful_rain = std::max(max_useful_rain, f + a);
      min_useful_rain = std::min(min_useful_rain, a);
    }
    max_river_delay = std::max(max_river_delay, a);
    min_river_delay = std::min(min_river_delay, a);
  }
  // After the pass above: the upstream nodes' own histograms are read here.
  for (int32_t k = 1; k <= n; ++k) river_nodes.at(k)->compute_node_unit_hydrograph_variant(time_step);
  if (n >= 1) {
    // Without a folder of its own the sub-basin writes into the drainage basin's directory,
    // where the sub-basin models read the header back; never into the process's working folder.
    std::string folder;
    if (directory) {
      folder = std::string(*directory);
    } else if (basin != nullptr) {
      folder = trim_blanks(basin->unit_hydrograph_directory).empty()
                   ? basin->directory
                   : basin->unit_hydrograph_directory;
    }
    UNIT_HYDROGRAPH& whole = *river_nodes.at(n)->extras().upstream_unit_hydrograph_1;
    // Only the hillslope cells that drain into a river cell fill the histograms: a sub-basin
    // whose cells are all river cells (a river threshold of one cell or less) gets a unit
    // hydrograph without ordinates, which turns any rain into no discharge.
    if (whole.nb_ordinates < 1) {
      const std::string at =
          outlet != nullptr ? " of outlet (" + std::to_string(outlet->i) + ", " + std::to_string(outlet->j) + ")" : "";
      write_list() << "WARNING : every cell of the sub-basin" + at +
                          " is a river cell: its unit hydrograph written into " + folder +
                          " holds no ordinate and turns rain into no discharge; raise the river threshold above "
                          "the area of one cell (" +
                          clean_text(list_directed_double(dx * dy / 1.0e6)) + " km2)";
    }
    whole.write_unit_hydrograph(folder);
  } else {
    write_list() << "WARNING : the sub-basin has no river node: no unit hydrograph is written";
  }
  if (!print.value_or(true)) return;
  write_concentration_time_map();
  if (library && !echo) return;
  write_list() << "Surface totale " << area;
  write_list() << "Temps de concentration min" << min_concentration_time;
  write_list() << "Temps de concentration max" << max_concentration_time;
  write_list() << "Déphasage en rivière min" << min_river_delay;
  write_list() << "Déphasage en rivière max" << max_river_delay;
  write_list() << "Pluie utile min" << min_useful_rain;
  write_list() << "Pluie utile max" << max_useful_rain;
}

}  // namespace nolt
