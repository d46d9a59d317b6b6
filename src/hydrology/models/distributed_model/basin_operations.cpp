// The distributed model's operations on the drainage basin: the computed sub-basins and their
// outlets from the sorted interior points, the time delays to the basin outlet, the rewriting
// of the sub-basins' travel-time arrays and the Froude sensitivity sweep.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/models/distributed_model/distributed_hydro_model.hpp"

namespace nolt {
namespace {

constexpr std::string_view count_message =
    "ERROR: the number of elements in _sorted_interior_points.txt file is not the same as the "
    "number of subbassins";

// One whole integer of a free-format field, an optional sign and digits only: "2.5" or "2x"
// are no integer (read as 2, a sub-basin would be taken from a line that names none).
bool whole_integer(std::string_view field, int32_t& value) {
  // One sign at most: "+-2" or "++2" is no integer either.
  const bool plus = !field.empty() && field.front() == '+';
  if (plus) field.remove_prefix(1);
  if (field.empty() || field.front() == '+' || (plus && field.front() == '-')) return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

// The first two fields of a line, separated by blanks, tabs or commas, as integers.
bool two_integers(std::string_view line, int32_t& p, int32_t& s) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (fields.size() < 2) {
    at = line.find_first_not_of(" \t\r,", at);
    if (at == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\r,", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields.size() == 2 && whole_integer(fields[0], p) && whole_integer(fields[1], s);
}

// The (p, s) lines of the sorted interior points file, n of them; a short or unreadable file
// stops, and so does a sorted number outside 1..n.
std::vector<std::array<int32_t, 2>> read_sorted_lines(const std::string& name, int32_t n) {
  std::ifstream in(name);
  if (!in) stop("ERROR: cannot open the file " + name);
  std::string line;
  std::getline(in, line);  // ".param num", "Sorted num"
  std::vector<std::array<int32_t, 2>> lines;
  for (int32_t i = 1; i <= n; ++i) {
    int32_t p = 0;
    int32_t s = 0;
    if (!std::getline(in, line)) stop(count_message);
    if (!two_integers(line, p, s)) stop(count_message);
    if (s < 1 || s > n) {
      stop("ERROR: line " + std::to_string(i + 1) + " of " + name + " gives the sorted number " +
           std::to_string(s) + ", not one of 1 to " + std::to_string(n));
    }
    lines.push_back({p, s});
  }
  return lines;
}

}  // namespace

std::string DISTRIBUTED_HYDRO_MODEL::sorted_interior_points_file() const {
  return std::string(trim_trailing_blanks(simulation_path)) + "_sorted_interior_points.txt";
}

void DISTRIBUTED_HYDRO_MODEL::read_sorted_interior_points(DYNAMIC_LIST_OF_GROUP& parameter_set,
                                                          int32_t compute_all) {
  const int32_t n = nb_subbasins;
  // A lumped model of NoltHydrology computes its sub-basins whatever the selection mode.
  const bool lumped =
      library_variant() == LibraryVariant::nolt_hydrology && spatial_distribution == 1;
  if (compute_all == 1 || lumped) {
    for (int32_t s = 1; s <= n; ++s) computation_order.add_to_list_of_integer(s);
    return;
  }
  for (const auto& [p, s] : read_sorted_lines(sorted_interior_points_file(), n)) {
    if (s == 1) {
      if (compute_all == -1) computation_order.add_to_list_of_integer(1);
      continue;
    }
    int32_t active = 0;
    parameter_set.get_integer_parameter("Active", "Interior point " + std::to_string(p), active, 0);
    if (active == 1) computation_order.add_to_list_of_integer(s);
  }
}

void DISTRIBUTED_HYDRO_MODEL::save_outlet_coordinates_distributed_hydro_model(
    const Array1<std::array<double, 2>>& points, double outlet_x, double outlet_y) {
  const std::string name = sorted_interior_points_file();
  int32_t line = 1;
  for (const auto& [p, s] : read_sorted_lines(name, nb_subbasins)) {
    ++line;
    HYDRO_MODEL* model = subbasin_model(s);
    if (model == nullptr) stop("ERROR: this type is not compatible to save the outlet coordinates");
    if (s == 1) {
      model->outlet = {outlet_x, outlet_y};
      continue;
    }
    if (p < points.lbound() || p > points.ubound()) {
      stop("ERROR: line " + std::to_string(line) + " of " + name + " gives the interior point " +
           std::to_string(p) + ", which the interior points do not hold");
    }
    model->outlet = points(p);
  }
}

void DISTRIBUTED_HYDRO_MODEL::prepare_distributed_simulation_distributed_hydro_model() {
  for (int32_t s = 1; s <= nb_subbasins; ++s) {
    HYDRO_MODEL* model = subbasin_model(s);
    if (model == nullptr) {
      stop(
          "ERROR: in prepare_distributed_simulation_distributed_hydro_model(), cannot associate "
          "this type of pointer!");
    }
    model->prepare_input_access_hydro_model();
  }
}

void DISTRIBUTED_HYDRO_MODEL::compute_time_delays_distributed_hydro_model(Array1<double>& delays,
                                                                          const NOLT_REAL_2D* map) {
  const int32_t n = nb_subbasins;
  NOLT_REAL_2D work;
  if (map != nullptr) {
    work = *map;
  } else if (drainage_basin) {
    // The basin nodes' travel times to the outlet (node value 7) on the basin grid.
    drainage_basin->collect_basin_nodes_for_time_delays(7, work);
  }
  for (int32_t s = 1; s <= n; ++s) {
    HYDRO_MODEL* model = subbasin_model(s);
    if (model == nullptr) continue;
    double x = model->outlet[0];
    double y = model->outlet[1];
    int32_t ci = 0;
    int32_t cj = 0;
    work.get_ij_from_xy(x, y, ci, cj);
    if (ci < 1 || cj < 1 || ci > work.values.size(1) || cj > work.values.size(2)) {
      stop("ERROR: the outlet of the sub-basin " + std::to_string(s) +
           " lies outside the grid of the travel-time map");
    }
    if (s >= delays.lbound() && s <= delays.ubound()) {
      delays(s) = static_cast<double>(work.values(ci, cj));
    }
  }
  ListLine line = write_list();
  line << "Fortran : time_delays = ";
  for (int32_t s = 1; s <= std::min<int32_t>(n, delays.ubound()); ++s) line << delays(s);
}

void DISTRIBUTED_HYDRO_MODEL::write_sub_basin_time_arrays(int32_t k, Array2<double>& v) {
  const int32_t nrow = v.size(1);
  const int32_t width = k + 1;
  if (v.size(2) < width || !subbasin_map || !time_delay_map) return;
  const int32_t nsel = std::min(nb_computed_subbasins(), nrow);
  for (int32_t i = 1; i <= nsel; ++i) {
    const int32_t s = computation_order.values(i);
    HYDRO_MODEL* model = subbasin_model(s);
    if (model == nullptr) continue;
    model->get_exchange_values_hydro_model(&v(i, 1), nrow, width, 1);
    if (v(i, width) != 1.0) continue;
    const HEADER_NOLT_ARRAY h = subbasin_map->get_header();
    int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
    subbasin_map->get_patch_extent(s, i1, j1, i2, j2);
    // The window's corners on the cell edges.
    double x1 = h.origx + (i1 - 1) * h.dx;
    double x2 = h.origx + i2 * h.dx;
    double y1 = h.origy + (j1 - 1) * h.dy;
    double y2 = h.origy + j2 * h.dy;
    NOLT_REAL_2D window;
    time_delay_map->copy_values_between_points_real_2d(window, x1, x2, y1, y2, time_delay_map->dx,
                                                        time_delay_map->dy);
    window.write_array_within_size(
        std::string(trim_trailing_blanks(model->simulation_path)) + ".subbasin_time", false);
    for (int32_t r = 1; r <= nrow; ++r) v(r, width) = 0.0;
    model->put_exchange_values_hydro_model(&v(i, 1), nrow, width, 1);
  }
}

void DISTRIBUTED_HYDRO_MODEL::sweep_froude_parameters() {
  if (!drainage_basin || basin_sub_basins.size() < 1 || !basin_sub_basins(1)) return;
  SUB_BASIN& first = *basin_sub_basins(1);
  // The base values of the five parameters.
  constexpr double min_river = 0.23;
  constexpr double max_river = 0.6;
  constexpr double min_basin = 0.5;
  constexpr double max_basin = 25.0;
  constexpr double base_discharge = 200.0;
  struct SWEEP {
    const char* file;
    int32_t varied;  // 1 min river, 2 max river, 5 discharge
    double first_value, last_value, step;
  };
  constexpr SWEEP sweeps[] = {{"Froude_min_riv_0_01_1.txt", 1, 0.01, 1.0, 0.01},
                              {"Froude_max_riv_1_3.txt", 2, 0.3, 3.0, 0.01},
                              {"Froude_qref_40_400.txt", 5, 40.0, 400.0, 1.0}};
  std::array<double, 5> times{0.0, 0.0, 0.0, 0.0, 0.0};
  for (const SWEEP& sweep : sweeps) {
    std::string table =
        "Froude max basin\tFroude min basin\tFroude max river\tFroude min river\tQref";
    for (int32_t c = 1; c <= 5; ++c) table += "\tt P" + std::to_string(c) + " [sec]";
    table += '\n';
    const auto rows = static_cast<int32_t>(
        std::trunc((sweep.last_value - sweep.first_value + sweep.step) / sweep.step));
    double v = sweep.first_value;
    for (int32_t r = 1; r <= rows; ++r) {
      std::array<double, 5> p{min_river, max_river, min_basin, max_basin, base_discharge};
      p[sweep.varied - 1] = v;
      first.froude_min_river = p[0];
      first.froude_max_river = p[1];
      first.discharge = p[4];
      first.read_froude_and_runoff_parameters(p[0], p[1], p[2], p[3], p[4]);
      first.compute_time_delays_and_sort_rivers(first.interactive, 0);
      for (int32_t m = 1; m <= drainage_basin->basin_node_count(); ++m) {
        NODE_2D_FD_BASIN* node = nullptr;
        copy_basin_node_if_basin_type(drainage_basin->grid_nodes(m).get(), node);
        if (node == nullptr) continue;
        for (int32_t c = 0; c < 5; ++c) {
          if (node->i == froude_control_points[c][0] && node->j == froude_control_points[c][1]) {
            times[c] = node->values(7);
          }
        }
      }
      const std::array<double, 5> used{p[3], p[2], p[1], p[0], p[4]};
      for (int32_t c = 0; c < 5; ++c) {
        table += format_scientific(used[c], 22, 15) + (c < 4 ? "\t" : "");
      }
      for (const double t : times) table += '\t' + format_scientific(t, 22, 15);
      table += '\n';
      v += sweep.step;
    }
    const std::string name = join_path(characteristic_maps_directory, sweep.file);
    if (!write_whole_file(name, table)) stop("Error writing file: " + name);
  }
}

}  // namespace nolt
