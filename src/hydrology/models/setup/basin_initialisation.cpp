// Phase 12 of the distributed model's initialisation: the drainage basin laid on the
// topography, the whole-basin sub-basin of the outlet and the interior points that split it.

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"
#include "hydrology/models/distributed_model/installation_directories.hpp"
#include "hydrology/models/setup/distributed_initialisation.hpp"

namespace nolt {
namespace {

// The outlet and the interior points are searched within this many cells.
constexpr int32_t search_cells = 10;

// Whether the directory is the installation's default DEM directory, written with forward
// slashes (with or without a final one) or with backslashes; a blank setting names none.
bool is_default_dem_directory(std::string_view directory) {
  std::string dem = clean_text(installation_directories().dem);
  if (dem.empty()) return false;
  for (char& c : dem) {
    if (c == '\\') c = '/';
  }
  while (dem.size() > 1 && dem.back() == '/') dem.pop_back();
  std::string backslashed = dem;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  const std::string text = clean_text(directory);
  return text == dem || text == dem + "/" || text == backslashed;
}

// The kinds a point is located with: on the river, on the hillslopes, in its grid cell.
enum class POINT_KIND { river, hillslope, cell };

POINT_KIND kind_of_point_type(int32_t type) {
  if (type == 0 || type == 3) return POINT_KIND::river;
  if (type == 1) return POINT_KIND::hillslope;
  return POINT_KIND::cell;
}

NODE_2D_FD_BASIN* locate_point(DISTRIBUTED_HYDRO_MODEL& model, const VERTEX& point,
                               POINT_KIND kind) {
  SUB_BASIN& whole = *model.basin_sub_basins(1);
  const double reach = search_cells * whole.dx;
  switch (kind) {
    case POINT_KIND::river:
      return find_nearest_sub_basin_node(whole.river_nodes, point, reach);
    case POINT_KIND::hillslope:
      return find_nearest_sub_basin_node(whole.basin_nodes, point, reach);
    case POINT_KIND::cell:
      break;
  }
  NODE_2D_FD_BASIN* node = nullptr;
  copy_basin_node_if_basin_type(
      model.drainage_basin->get_basin_node_at_coordinates(point.x, point.y), node);
  return node;
}

std::string interior_point_group(int32_t i) { return "Interior point " + std::to_string(i); }

VERTEX& new_vertex(DISTRIBUTED_INITIALISATION& init, double x, double y) {
  VERTEX& v = init.interior_point_storage.emplace_back();
  v.set_vertex(x, y);
  return v;
}

void append_interior_node(DISTRIBUTED_INITIALISATION& init, NODE_2D_FD_BASIN& node,
                          int32_t number) {
  init.interior_nodes.append_basin_node(node);
  const int32_t k = init.interior_nodes.count;
  if (init.interior_point_numbers.size() < k) {
    Array1<int32_t> grown(std::max(2 * k, 8));
    for (int32_t m = 1; m < k; ++m) grown(m) = init.interior_point_numbers(m);
    init.interior_point_numbers = std::move(grown);
  }
  init.interior_point_numbers(k) = number;
}

// Steps 12 and 13: the points read (or the stations), each with its vertex; the located count.
int32_t read_interior_points(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  DYNAMIC_LIST_OF_GROUP& p = *init.parameters;
  int32_t located = 0;
  if (init.interior_point_count >= 1) {
    for (int32_t i = 1; i <= init.interior_point_count; ++i) {
      const std::string group = interior_point_group(i);
      int32_t type = 0;
      p.get_integer_parameter("Which type", group, type, 0);
      double x = 0.0, y = 0.0;
      if (type == 3) {
        int32_t code = -1;
        std::string name, river;
        p.get_integer_parameter("Station Code", group, code, -1);
        p.get_text_parameter("Station Name", group, name, "");
        p.get_text_parameter("River Name", group, river, "");
        const STATIONS& stations = init.measuring_stations;
        int32_t s = 0;
        if (code != -1) {
          s = stations.find_station_by_code(code);
        } else if (!trim_blanks(name).empty() && !trim_blanks(river).empty()) {
          s = stations.find_station_by_name_and_river(name, river);
        }
        const bool asked =
            code != -1 || (!trim_blanks(name).empty() && !trim_blanks(river).empty());
        if (s >= 1 && s <= stations.station_count && stations.stations(s).station != nullptr) {
          x = stations.stations(s).station->x;
          y = stations.stations(s).station->y;
        } else if (asked) {
          // A station that the table does not hold has no place: (0, 0) would be taken for
          // one, and a river near the origin would receive the point. No search finds a place
          // that is no number, so the point is rejected in both passes.
          write_list() << "WARNING : " + join_path(model.directory, "Main_model.param") +
                              ": the group \"" + group + "\" names " +
                              (code != -1 ? "the \"Station Code\" " + std::to_string(code)
                                          : "the station \"" + std::string(trim_blanks(name)) +
                                                "\" on the river \"" +
                                                std::string(trim_blanks(river)) + "\"") +
                              ", which no measuring station has";
          x = std::numeric_limits<double>::quiet_NaN();
          y = std::numeric_limits<double>::quiet_NaN();
        }
        type = 0;
      } else {
        p.get_double_parameter("X", group, x);
        p.get_double_parameter("Y", group, y);
      }
      VERTEX& v = new_vertex(init, x, y);
      init.interior_point_vertices.add_vertex_to_list(v);
      if (locate_point(model, v, kind_of_point_type(type)) != nullptr) {
        ++located;
      } else {
        write_list() << "Bad interior point -- " << i;
        write_list() << "No node at this coordinate !";
      }
    }
  } else if (init.interior_point_count == -1) {
    const STATIONS& stations = init.measuring_stations;
    for (int32_t k = 1; k <= stations.station_count; ++k) {
      const STATION* station = stations.stations(k).station;
      if (station == nullptr) continue;
      if (station->x == init.outlet_x && station->y == init.outlet_y) continue;
      VERTEX& v = new_vertex(init, station->x, station->y);
      if (locate_point(model, v, POINT_KIND::river) != nullptr) {
        ++located;
        init.interior_point_vertices.add_vertex_to_list(v);
      } else {
        write_list() << "This station is not on the studied catchment or this station is not "
                        "located on a river mesh! This station number is "
                     << k;
        write_list() << "The name of the station is " +
                            std::string(trim_trailing_blanks(station->name));
        write_list() << "No node at this coordinate !";
      }
    }
  }
  return located;
}

// Each interior node is the outlet of its own sub-basin: two entries on one node would give
// the later one the whole catchment of the earlier, whose sub-basin would hold no cell. Two
// points searched out to one river node, or a point on the outlet when another lies lower,
// stop here, before any map is written, naming both.
void stop_on_points_of_one_node(const DISTRIBUTED_HYDRO_MODEL& model,
                                const DISTRIBUTED_INITIALISATION& init, bool outlet_appended) {
  const int32_t count = init.interior_node_count;
  const auto point = [&](int32_t k) {
    if (outlet_appended && k == count) {
      return "the outlet at (" + double_to_text(init.outlet_x) + ", " +
             double_to_text(init.outlet_y) + ")";
    }
    const int32_t number = init.interior_point_numbers(k);
    const VERTEX& v = init.interior_point_vertices.vertex(number);
    const std::string at = " at (" + double_to_text(v.x) + ", " + double_to_text(v.y) + ")";
    if (init.interior_point_count == -1) return "the station" + at;
    return "the group \"" + interior_point_group(number) + "\"" + at;
  };
  for (int32_t a = 1; a < count; ++a) {
    for (int32_t b = a + 1; b <= count; ++b) {
      const NODE_2D_FD_BASIN* node = init.interior_nodes.at(a);
      if (init.interior_nodes.at(b) != node) continue;
      stop(join_path(model.directory, "Main_model.param") + ": " + point(a) + " and " +
           point(b) + " lie on one node of the drainage basin (cell " +
           std::to_string(node->i) + ", " + std::to_string(node->j) +
           "): each interior point must be the outlet of a sub-basin of its own");
    }
  }
}

}  // namespace

void write_sorted_interior_points(const DISTRIBUTED_HYDRO_MODEL& model,
                                  const DISTRIBUTED_INITIALISATION& init) {
  std::string text = ".param num\tSorted num\n";
  for (int32_t r = 1; r <= init.interior_node_count; ++r) {
    text += format_integer(init.interior_point_numbers(init.sorted_interior_order(r)), 12) +
            "\t" + format_integer(r, 12) + "\n";
  }
  const std::string name = model.sorted_interior_points_file();
  if (!write_whole_file(name, text)) stop("Error writing file: " + name);
}

std::string select_topography_path(const DISTRIBUTED_HYDRO_MODEL& model,
                                   const DISTRIBUTED_INITIALISATION& init) {
  std::string path;
  const bool found = model.select_topography_file(init.topography_directory, path);
  if (is_default_dem_directory(init.topography_directory)) {
    if (!found) stop("Topography - Mesh size unavailable on the network -- Try again!");
    return path;
  }
  if (found) return path;
  path = join_path(init.topography_directory, init.topography_filename);
  if (!file_exists(path)) {
    const std::string attempted = "File attempted to reach : " + fit_text(path, 255);
    stop_with_lines({"ERROR : Topography file unavailable!", attempted, "-- Try again"});
  }
  return path;
}

void copy_topography(DISTRIBUTED_HYDRO_MODEL& model, const DISTRIBUTED_INITIALISATION& init,
                     std::string_view path) {
  if (model.cropping_topo != 0 && model.cropping_topo != 1) return;
  NOLT_REAL_2D topography;
  if (model.cropping_topo == 1) {
    HEADER_NOLT_ARRAY window;
    window.reset_header();
    // A count that is no number or past a signed 32-bit integer (a space step of 0, an
    // infinite bound) gives no window, nor does one below 1 (bounds the other way round, or
    // closer than a space step): a grid of no cell, or a header of a negative count, would be
    // written as the basin's topography. The parameter file's keys are named.
    const auto count = [&](char axis, double low, double high) {
      const double n = std::trunc((high - low) / model.space_step);
      const bool fits = std::fabs(n) <= static_cast<double>(std::numeric_limits<int32_t>::max());
      if (!fits || n < 1.0) {
        const std::string a(1, axis);
        stop(join_path(model.directory, "Main_model.param") + ": the cropping window (\"" + a +
             " maximum\" " + double_to_text(high) + " - \"" + a + " minimum\" " +
             double_to_text(low) + ") / \"Space step\" " + double_to_text(model.space_step) +
             " gives " + double_to_text(n) + " cells along " + a +
             (fits ? ", and the window needs one at least"
                   : ", which is no count of a signed 32-bit integer"));
      }
      return static_cast<int32_t>(n);
    };
    window.nbx = count('X', init.crop_x_min, init.crop_x_max);
    window.nby = count('Y', init.crop_y_min, init.crop_y_max);
    // Counts that fit one by one may still make a window of more cells than a grid may have.
    require_grid_storage(join_path(model.directory, "Main_model.param") +
                             ": the cropping window of \"Space step\" " +
                             double_to_text(model.space_step) + " (nbx = " +
                             integer_to_text(window.nbx) + ", nby = " +
                             integer_to_text(window.nby) + ")",
                         {double(window.nbx), double(window.nby)}, sizeof(float));
    window.dx = model.space_step;
    window.dy = model.space_step;
    window.origx = init.crop_x_min;
    window.origy = init.crop_y_min;
    topography.read_array(path, &window);
  } else {
    topography.read_array(clean_text(path));
  }
  topography.write_array_within_size(model.drainage_basin->generic_path() + ".b", false);
}

Array1<int32_t> sort_interior_nodes_by_elevation(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& nodes,
                                                 int32_t count) {
  Array1<double> keys(count);
  Array1<int32_t> order(count);
  for (int32_t k = 1; k <= count; ++k) {
    keys(k) = nodes.at(k)->values(1);
    order(k) = k;
  }
  quicksort_doubles_with_integers(1, count, keys.data(), order.data(), count, count);
  // Points of one elevation may lie on one level path, one downstream of the other: the
  // sub-basins are marked from the first up, each over the ones before, so that the point
  // downstream must come first or it takes the whole sub-basin of the other. Within a run of
  // equal elevations, a point moves before every point it lies downstream of; a run without
  // such a pair keeps its order.
  const auto lies_below = [&](int32_t a, int32_t b) {  // b on the downstream path of a
    const NODE_2D_FD_BASIN* target = nodes.at(b);
    for (const NODE_2D_FD_BASIN* m = nodes.at(a)->downstream; m != nullptr; m = m->downstream) {
      if (m == target) return true;
    }
    return false;
  };
  for (int32_t first = 1; first <= count;) {
    int32_t last = first;
    while (last < count && keys(last + 1) == keys(first)) ++last;
    for (bool moved = true; moved;) {
      moved = false;
      for (int32_t a = first; a < last && !moved; ++a) {
        for (int32_t b = a + 1; b <= last && !moved; ++b) {
          if (!lies_below(order(a), order(b))) continue;
          const int32_t below = order(b);
          for (int32_t k = b; k > a; --k) order(k) = order(k - 1);
          order(a) = below;
          moved = true;
        }
      }
    }
    first = last + 1;
  }
  return order;
}

void locate_interior_points(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  NODE_2D_FD_BASIN* outlet = static_cast<NODE_2D_FD_BASIN*>(model.outlet_node);
  init.interior_point_vertices.init_vertex_list();
  init.interior_point_storage.clear();
  init.interior_point_numbers = Array1<int32_t>();
  const int32_t located = read_interior_points(model, init);
  const int32_t n = init.interior_point_count;

  if (n == 0 || n < -1 || located == 0) {
    // Step 14: the outlet alone.
    init.interior_nodes.init_basin_node_list(100);
    append_interior_node(init, *outlet, 1);
    init.interior_node_count = 1;
  } else {
    // Step 15: the second pass, in group (or station) order.
    init.interior_nodes.init_basin_node_list(located);
    if (n == -1) {
      for (int32_t k = 1; k <= init.interior_point_vertices.count; ++k) {
        NODE_2D_FD_BASIN* node =
            locate_point(model, init.interior_point_vertices.vertex(k), POINT_KIND::river);
        if (node != nullptr) append_interior_node(init, *node, k);
      }
    } else {
      for (int32_t i = 1; i <= n; ++i) {
        int32_t type = 0;
        init.parameters->get_integer_parameter("Which type", interior_point_group(i), type, 0);
        NODE_2D_FD_BASIN* node = locate_point(model, init.interior_point_vertices.vertex(i),
                                              kind_of_point_type(type));
        if (node != nullptr) append_interior_node(init, *node, i);
      }
    }
    init.interior_node_count = init.interior_nodes.count;
    // Step 16: the outlet ends the list unless it is already its lowest entry.
    int32_t lowest = 1;
    for (int32_t k = 2; k <= init.interior_node_count; ++k) {
      if (init.interior_nodes.at(k)->values(1) < init.interior_nodes.at(lowest)->values(1)) {
        lowest = k;
      }
    }
    bool outlet_appended = false;
    if (init.interior_nodes.at(lowest) != outlet) {
      append_interior_node(init, *outlet, init.interior_node_count + 1);
      init.interior_node_count += 1;
      outlet_appended = true;
    }
    stop_on_points_of_one_node(model, init, outlet_appended);
  }

  // Step 17: by ascending elevation.
  init.sorted_interior_order = sort_interior_nodes_by_elevation(init.interior_nodes,
                                                                init.interior_node_count);

  // Step 18: the two sub-basin grids on the basin's grid.
  const DRAINAGE_BASIN& basin = *model.drainage_basin;
  init.subbasin_number_grid = std::make_unique<NOLT_REAL_2D>();
  init.subbasin_number_grid->init_header_values(1, basin.nbx, basin.nby, basin.dx, basin.dy,
                                                basin.origin.x, basin.origin.y,
                                                basin.translation.x, basin.translation.y);
  init.subbasin_number_grid->allocate_real_2d();
  init.subbasin_code_grid = std::make_unique<NOLT_REAL_2D>();
  init.subbasin_code_grid->init_from_header_real_2d(init.subbasin_number_grid->get_header());

  // Step 19.
  write_sorted_interior_points(model, init);
}

void prepare_drainage_basin(DISTRIBUTED_HYDRO_MODEL& model, DISTRIBUTED_INITIALISATION& init) {
  if (model.delimiting_subbasin == 0) return;
  if (!model.drainage_basin) model.drainage_basin = std::make_unique<DRAINAGE_BASIN>();
  DRAINAGE_BASIN& basin = *model.drainage_basin;

  // The basin's paths and folders.
  basin.directory = join_path(model.directory, "Characteristic_maps");
  basin.simulation_path = join_path(basin.directory, "Drainage_basin");
  basin.output_directory = std::string(trim_trailing_blanks(model.output_directory));
  basin.output_path = join_path(basin.output_directory, "Drainage_basin");
  std::string folder = basin.directory;
  make_folder_tree(folder, true);
  if (!trim_blanks(basin.output_directory).empty()) {
    folder = basin.output_directory;
    make_folder_tree(folder, true);
  }

  // The topography as the basin's elevation grid.
  const std::string topography = select_topography_path(model, init);
  copy_topography(model, init, topography);

  // Forced exchanges and land use.
  const std::string exchanges =
      join_path(init.forced_exchanges_directory, init.forced_exchanges_filename);
  const std::string_view exchanges_name = trim_blanks(init.forced_exchanges_filename);
  if (!exchanges_name.empty() && file_exists(exchanges)) {
    basin.forced_exchanges.path = exchanges;
  } else if (!exchanges_name.empty() && exchanges_name != "N-O") {
    // A file the user named and that is not there: its pairs would be dropped unsaid.
    write_list() << "Missing file : " + exchanges +
                        ", the forced exchanges: the basin runs without them";
  }
  basin.forced_exchanges.with_type = init.manual_exchange_properties == 1;
  basin.data_directory = clean_text(init.landuse_directory);

  basin.initialise_drainage_basin();

  // The whole-basin sub-basin alone.
  model.basin_sub_basins = Array1<std::unique_ptr<SUB_BASIN>>(1);
  model.basin_sub_basins(1) = std::make_unique<SUB_BASIN>();
  SUB_BASIN& whole = *model.basin_sub_basins(1);
  whole.file_prefix = std::string(trim_trailing_blanks(basin.generic_path()));

  NODE_2D_FD_BASIN* outlet = nullptr;
  basin.find_nearest_river_node(init.outlet_x, init.outlet_y, outlet, basin.threshold_convergence,
                                search_cells);
  if (outlet == nullptr) {
    stop("No river node of the drainage basin lies within " + std::to_string(search_cells) +
         " cells of the outlet (" + clean_text(list_directed_double(init.outlet_x)) + ", " +
         clean_text(list_directed_double(init.outlet_y)) + ")");
  }
  model.outlet_node = outlet;

  // Linked to its basin first: its settings are logged there, and shown as the basin's own
  // entries are.
  whole.basin = &basin;
  whole.echo = basin.verbose;
  whole.set_regularisation_parameters(1, 1.0, init.runoff_time_step, init.runoff_speed_method, 1);
  whole.delimit_outlet_catchment(*outlet, basin.threshold_convergence, basin);
  whole.preprocess_sub_basin(init.measuring_stations);

  if (model.spatial_distribution == 2) locate_interior_points(model, init);
}

}  // namespace nolt
