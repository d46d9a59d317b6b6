// Phases 13 to 15 of the distributed model's initialisation: the sub-basins marked on the
// basin and their maps, the early end after the preprocessing, and the sub-basin models.

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {
namespace {

// The node marks its sub-basin in one byte.
constexpr int32_t largest_subbasin_count = 255;

void mark_cell(NOLT_REAL_2D& grid, const NODE_2D_FD_BASIN& node, float value) {
  grid.values(node.i, node.j) = value;
}

// The basin cells attached to a river node take the number on the node and in both grids.
void mark_attached_cells(NODE_2D_FD_BASIN& node, int32_t r, NOLT_REAL_2D& s, NOLT_REAL_2D* e) {
  if (!node.has_extras()) return;
  for (int32_t l = 1; l <= node.n_local_sub_basins(); ++l) {
    const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list = node.extras().local_sub_basins(l);
    for (int32_t m = 1; m <= list.count; ++m) {
      NODE_2D_FD_BASIN& b = *list.at(m);
      b.membership_mark = static_cast<uint8_t>(r);
      mark_cell(s, b, static_cast<float>(r));
      if (e != nullptr) mark_cell(*e, b, static_cast<float>(r));
    }
  }
}

// The whole catchment as sub-basin 1.
void delimit_one_subbasin(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  const DRAINAGE_BASIN& basin = *model.drainage_basin;
  SUB_BASIN& whole = *model.basin_sub_basins(1);
  init.subbasin_number_grid = std::make_unique<NOLT_REAL_2D>();
  NOLT_REAL_2D& s = *init.subbasin_number_grid;
  s.init_header_values(1, basin.nbx, basin.nby, basin.dx, basin.dy, basin.origin.x,
                       basin.origin.y, basin.translation.x, basin.translation.y);
  s.allocate_real_2d();
  s.values.fill(0.0f);
  for (int32_t k = 1; k <= whole.river_nodes.count; ++k) {
    NODE_2D_FD_BASIN& river = *whole.river_nodes.at(k);
    mark_cell(s, river, 1.0f);
    mark_attached_cells(river, 1, s, nullptr);
  }
  if (whole.river_nodes.count >= 1) {
    NODE_2D_FD_BASIN& last = *whole.river_nodes.at(whole.river_nodes.count);
    if (last.has_extras() && last.extras().unit_hydrograph) {
      std::string folder = join_path(model.directory, "Subbasin_1");
      make_folder_tree(folder, true);
      last.extras().unit_hydrograph->write_unit_hydrograph(folder);
    }
  }
  const std::string base = basin.generic_path();
  s.write_array_within_size(base + ".sub", false);
  s.write_array_within_size(base + "_encode.sub", false);
  // Only NoltHydrology writes the characteristics of the one sub-basin. Every library writes
  // the sorted interior points: the sub-basin models are chosen from that file, which would
  // otherwise be missing or left by an earlier run on other sub-basins.
  if (library_variant() == LibraryVariant::nolt_hydrology) {
    whole.write_all_sub_basins_characteristics(model.directory, "WholeHydroSubBasin", 1);
    whole.write_all_sub_basins_characteristics(model.directory, "SubBasin", 1);
  }

  init.interior_nodes.init_basin_node_list(1);
  init.interior_nodes.append_basin_node(*static_cast<NODE_2D_FD_BASIN*>(model.outlet_node));
  init.interior_point_numbers = Array1<int32_t>(1);
  init.interior_point_numbers(1) = 1;
  init.interior_node_count = 1;
  init.sorted_interior_order = Array1<int32_t>(1);
  init.sorted_interior_order(1) = 1;
  write_sorted_interior_points(model, init);
}

// The cells that drain to o through the links, and through the forced exchanges, as r.
void mark_upstream_cells(DRAINAGE_BASIN& basin, NODE_2D_FD_BASIN& o, int32_t r, NOLT_REAL_2D& s,
                         NOLT_REAL_2D& e) {
  const float value = static_cast<float>(r);
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN walk;
  walk.init_basin_node_list(1000);
  walk.append_basin_node(o);
  const auto take = [&](NODE_2D_FD_BASIN& m) {
    m.membership_mark = static_cast<uint8_t>(r);
    mark_cell(s, m, value);
    mark_cell(e, m, value);
    walk.append_basin_node(m);
  };
  for (int32_t w = 1; w <= walk.count; ++w) {
    NODE_2D_FD_BASIN* c = walk.at(w);
    NODE_FD* const neighbours[8] = {c->west,           c->east,           c->north,
                                    c->south,          c->neighbour_nw(), c->neighbour_ne(),
                                    c->neighbour_sw(), c->neighbour_se()};
    for (NODE_FD* link : neighbours) {
      auto* m = dynamic_cast<NODE_2D_FD_BASIN*>(link);
      // A cell already marked r is not taken again (not-a-number counts as different).
      if (m != nullptr && m->downstream == c && !(s.values(m->i, m->j) == value)) take(*m);
    }
    for (int32_t f = 1; f <= basin.forced_exchanges.count; ++f) {
      const FORCED_EXCHANGE& pair = basin.forced_exchanges.pairs(f);
      const int32_t i1 = pair.first_cell[0], j1 = pair.first_cell[1];
      const int32_t i2 = pair.second_cell[0], j2 = pair.second_cell[1];
      if (i1 < 1 || j1 < 1 || i1 > s.nbx || j1 > s.nby || i2 < 1 || j2 < 1 || i2 > s.nbx ||
          j2 > s.nby) {
        continue;
      }
      if (!(s.values(i2, j2) == value) || s.values(i1, j1) == value) continue;
      s.values(i1, j1) = value;
      e.values(i1, j1) = value;
      // A first cell without a basin node is marked on the maps only.
      const int32_t p = basin.node_numbers.get_value_at_ij_nodes_mb_2d(i1, j1);
      if (p >= 1 && p <= basin.basin_node_count()) {
        NODE_2D_FD_BASIN& m = basin.node(p);
        m.membership_mark = static_cast<uint8_t>(r);
        walk.append_basin_node(m);
      }
    }
  }
}

// One sub-basin per interior node, from the lowest up: each outlet marks its whole catchment
// over the marks of the lower ones.
void delimit_interior_subbasins(DISTRIBUTED_HYDRO_MODEL& model,
                                DISTRIBUTED_INITIALISATION& init) {
  const int32_t n = init.interior_node_count;
  if (n > largest_subbasin_count) {
    stop("The interior points make " + std::to_string(n) + " sub-basins; a model holds at most " +
         std::to_string(largest_subbasin_count));
  }
  DRAINAGE_BASIN& basin = *model.drainage_basin;
  SUB_BASIN& whole = *model.basin_sub_basins(1);
  NOLT_REAL_2D& s = *init.subbasin_number_grid;
  NOLT_REAL_2D& e = *init.subbasin_code_grid;
  s.values.fill(0.0f);
  e.values.fill(0.0f);
  for (int32_t r = 1; r <= n; ++r) {
    NODE_2D_FD_BASIN& o = *init.interior_nodes.at(init.sorted_interior_order(r));
    const float value = static_cast<float>(r);
    o.membership_mark = static_cast<uint8_t>(r);
    mark_cell(s, o, value);
    mark_cell(e, o, -static_cast<float>(o.number));
    if (o.n_local_sub_basins() < 1) {
      mark_upstream_cells(basin, o, r, s, e);
    } else {
      mark_attached_cells(o, r, s, &e);
      if (o.extras().upstream_list_1) {
        const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& above = *o.extras().upstream_list_1;
        for (int32_t k = 1; k <= above.count; ++k) {
          NODE_2D_FD_BASIN& m = *above.at(k);
          m.membership_mark = static_cast<uint8_t>(r);
          mark_cell(s, m, value);
          mark_cell(e, m, -static_cast<float>(m.number));
          mark_attached_cells(m, r, s, &e);
        }
      }
    }
    whole.write_all_sub_basins_characteristics(model.directory, "WholeHydroSubBasin",
                                               static_cast<uint8_t>(r));
  }
  for (int32_t r = 1; r <= n; ++r) {
    whole.write_all_sub_basins_characteristics(model.directory, "SubBasin",
                                               static_cast<uint8_t>(r));
  }
  const std::string base = basin.generic_path();
  s.write_array_within_size(base + ".sub", false);
  // The full toolkit also writes the sub-basin map as a GeoTIFF.
  if (library_variant() == LibraryVariant::nolt_tools) {
    s.write_array_within_size(base + ".sub.tif", false);
  }
  e.write_array_within_size(base + "_encode.sub", false);
  init.subbasin_number_grid.reset();
  init.subbasin_code_grid.reset();
}

std::unique_ptr<NOLT_REAL_2D> read_map(const std::string& name) {
  auto map = std::make_unique<NOLT_REAL_2D>();
  map->read_array(name);
  return map;
}

// The window of `map` over [x1, x2] x [y1, y2] written under the name.
void write_window(NOLT_REAL_2D& map, NOLT_REAL_2D& window, double x1, double x2, double y1,
                  double y2, const std::string& name) {
  map.copy_values_between_points_real_2d(window, x1, x2, y1, y2, map.dx, map.dy);
  window.write_array_within_size(name, false);
}

}  // namespace

void delimit_subbasins_and_read_maps(DISTRIBUTED_HYDRO_MODEL& model,
                                     DISTRIBUTED_INITIALISATION& init) {
  if (model.delimiting_subbasin != 0) {
    if (model.spatial_distribution == 1) delimit_one_subbasin(model, init);
    if (model.spatial_distribution == 2) delimit_interior_subbasins(model, init);
  }
  if (!model.drainage_basin) model.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  model.drainage_basin_base_path =
      join_path(join_path(model.directory, "Characteristic_maps"), "Drainage_basin");
  const std::string& base = model.drainage_basin_base_path;

  // The maps of a second initialisation replace those of the first.
  model.subbasin_map = read_map(base + ".sub");
  const NOLT_REAL_2D& map = *model.subbasin_map;
  model.origin.x = map.origx;
  model.origin.y = map.origy;
  model.dx = map.dx;
  model.dy = map.dy;
  model.nbx = map.nbx;
  model.nby = map.nby;
  model.space_step = map.dx;
  model.time_delay_map = read_map(base + ".time");
  model.runoff_coefficient_map = read_map(base + ".coeff");
  model.cell_measure = map.dx * map.dx;
  init.subbasin_map_header = map.get_header();
  float largest = -std::numeric_limits<float>::max();
  for (const float v : map.values) largest = std::max(largest, v);
  // Truncated toward zero, and held to the 32-bit range at both ends: a map of no cell, or of
  // values below every integer, counts no sub-basin.
  model.nb_subbasins = detail::truncate_int32(largest);

  // The outlines of the sub-basins, one zone per sub-basin.
  FILTER_HEADER positive;
  positive.filter_code = 1;
  positive.real_value = 0.0f;
  model.subbasin_map->select_cells_by_condition_real_2d(positive);
  FILTER_HEADER by_number;
  by_number.filter_code = 13;
  by_number.real_value = 1.0f;
  model.subbasin_map->build_patches_real_2d(by_number, true);
  {
    std::unique_ptr<ZONES> outlines = model.subbasin_map->patches_to_zones();
    outlines->write_zones_file(base + ".delimit.vec");
    export_zones_to_shapefile(*outlines, base + ".delimit");
  }
  model.subbasin_models = Array1<std::unique_ptr<HYDRO_MODEL>>();
}

bool quit_after_preprocessing_phase(DISTRIBUTED_HYDRO_MODEL& model) {
  // The full toolkit and NoltDll always go on to the sub-basins.
  if (library_variant() != LibraryVariant::nolt_hydrology) return false;
  if ((model.quit_after_preprocessing & 1) == 0) return false;
  write_list() << "deallocation";
  write_list() << "subbasin";
  model.subbasin_map.reset();
  write_list() << "lagtime";
  model.time_delay_map.reset();
  model.runoff_coefficient_map.reset();
  model.subbasin_models = Array1<std::unique_ptr<HYDRO_MODEL>>();
  model.active_output_pointers = Array2<double*>();
  model.outflows = Array3<double>();
  model.subbasin_time_delays = Array1<double>();
  model.nb_parameters_by_subbasin = Array1<int32_t>();
  model.outlet_node = nullptr;
  return true;
}

void create_subbasin_models(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  const int32_t n = std::max(model.nb_subbasins, 0);
  NOLT_REAL_2D& map = *model.subbasin_map;
  // Every sub-basin takes its windows from the extent of its patch: a number of the map that
  // holds no cell (a map edited, or two interior points on one cell) leaves a sub-basin
  // without an extent, whose windows would be written on no grid. Checked before any
  // sub-basin folder is written. The map itself tells which number holds no cell: once one is
  // missing the patches no longer follow the numbers (they count from the smallest one
  // present), and the patch that lacks would name another sub-basin.
  // The numbers 1 .. n that the map's cells hold.
  std::vector<char> present(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  for (const float v : map.values) {
    if (v >= 1.0f && static_cast<double>(v) < static_cast<double>(n) + 1.0) {
      present[static_cast<size_t>(v)] = 1;
    }
  }
  for (int32_t k = 1; k <= n; ++k) {
    if (present[static_cast<size_t>(k)] == 0) {
      stop("ERROR: the sub-basin map " + model.drainage_basin_base_path + ".sub holds no cell of " +
           "sub-basin " + std::to_string(k) + " of its " + std::to_string(n) + " sub-basins");
    }
  }
  const int32_t patch_count = map.patches ? map.patches->count : 0;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    if (k <= patch_count) map.get_patch_extent(k, i1, j1, i2, j2);
    if (k > patch_count || i1 > i2 || j1 > j2) {
      stop("ERROR: the sub-basin map " + model.drainage_basin_base_path + ".sub holds no cell of " +
           "sub-basin " + std::to_string(k) + " of its " + std::to_string(n) + " sub-basins");
    }
  }
  model.subbasin_models = Array1<std::unique_ptr<HYDRO_MODEL>>(n);
  model.computation_order.init_list_of_integer();
  model.read_sorted_interior_points(*init.parameters, init.compute_all_interior_points);
  for (int32_t k = 1; k <= n; ++k) {
    model.subbasin_models(k) = std::make_unique<HYDRO_MODEL>();
    HYDRO_MODEL& sub = *model.subbasin_models(k);
    // The full toolkit sets no outlet, relative positions or Runge-Kutta stages here.
    const bool tools = library_variant() == LibraryVariant::nolt_tools;
    if (!tools && model.delimiting_subbasin != 0) {
      const int32_t p = k <= init.sorted_interior_order.size() ? init.sorted_interior_order(k) : 0;
      const NODE_2D_FD_BASIN* node = p >= 1 && p <= init.interior_nodes.count
                                         ? init.interior_nodes.at(p)
                                         : nullptr;
      if (node != nullptr) sub.outlet = {node->place().x, node->place().y};
    } else if (!tools) {
      write_list() << "WARNING : so far the outlet coordinates are not determined if "
                      "'Delimiting subbasin' is not activated!!!";
    }
    sub.parent_model = &model;
    sub.subbasin_number = k;
    sub.model_code = model.hydrological_model_type;
    sub.simulation_start = model.start_date.seconds_since_1970;
    sub.simulation_end = model.end_date.seconds_since_1970;
    sub.time_step = model.time_step;
    sub.cell_measure = model.cell_measure;
    sub.directory = join_path(model.directory, "Subbasin_" + std::to_string(k));
    sub.simulation_path = join_path(sub.directory, "simul");
    sub.output_directory = sub.directory;
    sub.output_path = sub.simulation_path;
    sub.simulation_intervals.copy_list_of_intervals(model.simulation_intervals);
    if (!tools) {
      sub.rk_stage_count = model.rk_stage_count;
      if (model.rk_stage_count != 0) {
        sub.rk_coefficients = model.rk_coefficients;
      } else {
        sub.rk_coefficients = Array1<double>();
      }
    }
    std::string folder = sub.directory;
    make_folder_tree(folder, true);

    if (tools) {
      sub.install_input_updaters_hydro_model(model.source_type);
    } else if (model.source_type == 0) {
      sub.install_input_updaters_hydro_model(0, init.custom_rain_source,
                                             init.custom_evaporation_source);
      sub.rain_relative_position = init.rain_relative_position;
      sub.evaporation_relative_position = init.evaporation_relative_position;
    } else {
      sub.install_input_updaters_hydro_model(model.source_type);
      sub.rain_relative_position = init.rain_relative_position;
      sub.evaporation_relative_position = init.rain_relative_position;
    }

    // The windows of the three maps over the sub-basin's extent: from the centre of its first
    // cell less half a cell to the centre of its last cell plus half a cell. The bounds come
    // from the centres, not the edges: the cells that a window picks follow their last bits.
    int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    map.get_patch_extent(k, i1, j1, i2, j2);
    const double x1 = index_to_coordinate(i1, map.origx, map.dx) - map.dx / 2.0;
    const double x2 = index_to_coordinate(i2, map.origx, map.dx) + map.dx / 2.0;
    const double y1 = index_to_coordinate(j1, map.origy, map.dy) - map.dy / 2.0;
    const double y2 = index_to_coordinate(j2, map.origy, map.dy) + map.dy / 2.0;
    const std::string base = std::string(trim_trailing_blanks(sub.simulation_path));
    NOLT_REAL_2D extent;
    write_window(map, extent, x1, x2, y1, y2, base + ".subbasin_extent");
    sub.travel_time_map = std::make_unique<NOLT_REAL_2D>();
    write_window(*model.time_delay_map, *sub.travel_time_map, x1, x2, y1, y2,
                 base + ".subbasin_time");
    NOLT_REAL_2D coefficients;
    write_window(*model.runoff_coefficient_map, coefficients, x1, x2, y1, y2,
                 base + ".subbasin_coeff");
  }
  model.runoff_coefficient_map.reset();
}

}  // namespace nolt
