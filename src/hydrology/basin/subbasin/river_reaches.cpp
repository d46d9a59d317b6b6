// River reaches between confluences, distances along the river and the node tables.

#include <string>
#include <vector>

#include "core/console/format.hpp"
#include "core/files/whole_file.hpp"
#include "core/console/stop.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/subbasin/subbasin_walks.hpp"

namespace nolt {

void SUB_BASIN::determine_river_reaches() {
  log_entry("Determination des bras de riveres");
  if (sort_state != 2) sort_nodes_by_flow_value();
  const int32_t n_river = river_nodes.count;
  for (int32_t k = 1; k <= n_river; ++k) {
    river_nodes.at(k)->reach_flag() = false;
    river_nodes.at(k)->river_flag = 255;
  }
  // From the smallest drained area up: each unmarked cell starts a reach that runs down
  // through ordinary river cells and stops above the next confluence or at the outlet.
  std::vector<REACH> found;
  int32_t q = 1;
  for (int32_t p = n_river; p >= 1; --p) {
    NODE_2D_FD_BASIN* r = river_nodes.at(river_order(p));
    if (r->reach_flag()) continue;
    REACH reach;
    reach.first_rank = q;
    reach.upstream_end = r;
    const int32_t m = static_cast<int32_t>(found.size()) + 1;
    NODE_2D_FD_BASIN* last = nullptr;
    const auto take = [&](NODE_2D_FD_BASIN* u) {
      u->reach_flag() = true;
      u->reach_rank() = q++;
      u->reach_number() = m;
      last = u;
    };
    NODE_2D_FD_BASIN* u = r;
    if (r->int_values(1) > 3) {
      take(r);
      u = river_below(*r);
    }
    while (u != nullptr && u->int_values(1) > 0 && u->int_values(1) < 4 && !u->reach_flag()) {
      take(u);
      u = river_below(*u);
    }
    reach.last_rank = q - 1;
    reach.downstream_end = last;
    found.push_back(reach);
  }

  if (outlet != nullptr) outlet->river_distance() = 1.0;
  for (int32_t p = 1; p <= n_river; ++p) {
    NODE_2D_FD_BASIN& r = *river_nodes.at(river_order(p));
    NODE_2D_FD_BASIN* d = river_below(r);
    if (r.river_distance() != 0.0 || d == nullptr) continue;
    r.river_distance() = d->river_distance() + r.place().distance_to_vertex(d->place());
  }

  reaches = Array1<REACH>(static_cast<int32_t>(found.size()));
  for (int32_t k = 1; k <= static_cast<int32_t>(reaches.size()); ++k)
    reaches(k) = found[static_cast<size_t>(k - 1)];

  NOLT_REAL_2D map;
  map.init_from_header_real_2d(basin->get_mesh_header());
  for (int32_t k = 1; k <= n_river; ++k) {
    const NODE_2D_FD_BASIN& r = *river_nodes.at(k);
    map.values(r.i, r.j) = static_cast<float>(r.reach_number());
  }
  basin->write_value_map_file(map, "reachs");
}

namespace {

void add_integer(std::string& line, int64_t value) {
  line += format_integer(value, 7);
  line += '\t';
}
void add_real(std::string& line, double value, bool tab = true) {
  line += format_fixed(value, 20, 5);
  if (tab) line += '\t';
}

void write_table(const std::string& name, const std::string& contents) {
  if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
}

}  // namespace

void SUB_BASIN::write_sub_basin_node_characteristics() {
  const std::string path = basin->generic_path();
  // A line holds 27 values: 11 before the first counts, 16 counts, then 20 counts per line.
  constexpr int32_t first_line_counts = 16;
  constexpr int32_t counts_per_line = 20;
  std::string text =
      "numéro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\tnuméro du bras\t"
      "nb mailles sous-bassin\tnombre de sous-bassins\n";
  for (int32_t p = 1; p <= river_nodes.count; ++p) {
    NODE_2D_FD_BASIN& r = *river_nodes.at(river_order(p));
    const NODE_2D_FD_BASIN* below = river_below(r);
    int64_t cells = 0;
    for (int32_t s = 1; s <= r.n_local_sub_basins(); ++s)
      cells += r.extras().local_sub_basins(s).count;
    add_integer(text, p);
    add_integer(text, r.i);
    add_integer(text, r.j);
    add_real(text, r.x());
    add_real(text, r.y());
    add_real(text, r.values(2));
    add_real(text, r.values(5));
    add_integer(text, below != nullptr ? below->list_position : 0);
    add_integer(text, r.reach_rank());
    add_integer(text, cells);
    add_integer(text, r.n_local_sub_basins());
    for (int32_t s = 1; s <= r.n_local_sub_basins(); ++s) {
      const bool line_full =
          s > first_line_counts && (s - first_line_counts - 1) % counts_per_line == 0;
      if (line_full) text += '\n';
      add_integer(text, r.extras().local_sub_basins(s).count);
    }
    text += '\n';
  }
  write_table(path + ".sub_char_river.txt", text);

  text = "numéro\tX\tY\tPGP\tconvergence\tflux X\tflux Y\n";
  for (int32_t k = 1; k <= basin_nodes.count; ++k) {
    NODE_2D_FD_BASIN& b = *basin_nodes.at(k);
    add_integer(text, k);
    add_real(text, b.x());
    add_real(text, b.y());
    add_real(text, b.values(2));
    add_real(text, b.values(5));
    add_real(text, b.values(3));
    add_real(text, b.values(4), false);
    text += '\n';
  }
  write_table(path + ".sub_char_bv.txt", text);
}

}  // namespace nolt
