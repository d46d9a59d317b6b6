// Runoff coefficients by land-use class and slope class, the Froude settings of a sub-basin
// and its slope and runoff-coefficient maps.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/list_record_file.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"
#include "hydrology/basin/delays/time_delays.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "hydrology/basin/landuse/landuse_mapping.hpp"

namespace nolt {

namespace {

Array2<double> table_of(const double (&rows)[7][4]) {
  Array2<double> t(Range{0, 6}, Range{1, 4});
  for (int32_t r = 0; r <= 6; ++r) {
    for (int32_t c = 1; c <= 4; ++c) t(r, c) = rows[r][c - 1];
  }
  return t;
}

}  // namespace

Array2<double> default_runoff_coefficients(bool choice3) {
  static const double standard[7][4] = {
      {4, 8, 16, 100},        {0.4, 0.5, 0.55, 0.6}, {0.1, 0.2, 0.3, 0.4}, {0.5, 0.6, 0.65, 0.7},
      {0.4, 0.45, 0.5, 0.55}, {1, 1, 1, 1},          {1, 1, 1, 1}};
  static const double speeds[7][4] = {{4, 8, 16, 100},
                                      {0.03, 0.04, 0.05, 0.06},
                                      {0.045, 0.055, 0.065, 0.075},
                                      {0.063, 0.073, 0.093, 0.103},
                                      {0.17, 0.18, 0.19, 0.2},
                                      {0.2, 0.2, 0.2, 0.2},
                                      {1, 1, 1, 1}};
  return table_of(choice3 ? speeds : standard);
}

double runoff_coefficient_for_slope(const Array2<double>& table, double s, int32_t p,
                                    std::string_view table_file) {
  // Built only for a message: the lookup runs for every class of every cell.
  const auto in_file = [table_file] {
    return table_file.empty() ? std::string() : " in the file " + std::string(table_file);
  };
  if (table.size(2) < 4 || table.lbound(2) != 1) {
    stop("The runoff-coefficient table has fewer than 4 slope classes, " +
         std::to_string(table.size(2)) + " given" + in_file());
  }
  if (p < 1 || p > table.ubound(1)) {
    stop("Land-use class " + std::to_string(p) + " has no row in the runoff-coefficient table" +
         in_file());
  }
  int32_t column = 4;
  for (int32_t c = 1; c <= 3; ++c) {
    if (s < table(0, c)) {
      column = c;
      break;
    }
  }
  return std::min(table(p, column), 1.0);
}

void SUB_BASIN::read_sub_basin_table(std::string_view path, int32_t length) {
  const std::string name(path.substr(
      0, static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(path.size())))));
  ListRecordFile file(name);
  int32_t nr = 0, nc = 0;
  file.read({&nr});
  file.read({&nc});
  // Each value takes at least two bytes of the file: counts beyond that cannot be honest.
  std::error_code ignored;
  const auto bytes =
      static_cast<int64_t>(std::filesystem::file_size(file_system_path(name), ignored));
  if (nr < 1 || nc < 1 || nr > bytes || nc > bytes) {
    stop("Error reading the file " + name + " : " + std::to_string(nr) + " classes and " +
         std::to_string(nc) + " columns");
  }
  std::vector<int32_t> classes(static_cast<size_t>(nr));
  std::vector<ListRecordFile::Item> items;
  items.reserve(classes.size());
  for (int32_t& c : classes) items.emplace_back(&c);
  file.read(std::span<const ListRecordFile::Item>(items));
  std::vector<double> bounds(static_cast<size_t>(nc));
  file.read_values(bounds.data(), nc);
  int32_t m = 0;
  for (const int32_t c : classes) {
    if (c < 1 || c > max_landuse_classes) {
      stop("Error reading the file " + name + " : land-use class " + std::to_string(c));
    }
    m = std::max(m, c);
  }
  // A bound or a coefficient that is no number would place every slope in the last column,
  // or give its cells a runoff coefficient that is no number.
  const auto finite = [&](double v, const std::string& what) {
    if (!std::isfinite(v)) {
      stop("Error reading the file " + name + " : " + what + " " +
           clean_text(list_directed_double(v)));
    }
  };
  Array2<double> table(Range{0, m}, Range{1, nc});
  for (double& v : table) v = 0.0;
  for (int32_t c = 1; c <= nc; ++c) {
    finite(bounds[static_cast<size_t>(c - 1)], "slope bound of column " + std::to_string(c));
    table(0, c) = bounds[static_cast<size_t>(c - 1)];
  }
  std::vector<double> row(static_cast<size_t>(nc));
  for (const int32_t c : classes) {
    // A blank coefficient would keep the one of the class read before.
    file.read_given_values(row.data(), nc, [&](int64_t k) {
      return "the coefficient of land-use class " + std::to_string(c) + ", column " +
             std::to_string(k);
    });
    for (int32_t k = 1; k <= nc; ++k) {
      finite(row[static_cast<size_t>(k - 1)],
             "land-use class " + std::to_string(c) + ", column " + std::to_string(k));
      table(c, k) = row[static_cast<size_t>(k - 1)];
    }
  }
  runoff_coefficients = std::move(table);
  runoff_coefficient_file = name;
}

void SUB_BASIN::read_froude_and_runoff_parameters(std::optional<double> froude_min_river_value,
                                                  std::optional<double> froude_max_river_value,
                                                  std::optional<double> froude_min_basin_value,
                                                  std::optional<double> froude_max_basin_value,
                                                  std::optional<double> discharge_value) {
  froude_min_river = 0.1;
  froude_max_river = 2.0;
  froude_min_basin = 2.0;
  froude_max_basin = 20.0;
  discharge = 100.0;
  DYNAMIC_LIST_OF_GROUP& parameters = basin->parameters;
  const std::string froude = "Froude parameters";
  if (parameters.get_group_pointer(froude) != nullptr) {
    parameters.get_double_parameter("Froude min (river)", froude, froude_min_river,
                                    froude_min_river);
    parameters.get_double_parameter("Froude max (river)", froude, froude_max_river,
                                    froude_max_river);
    parameters.get_double_parameter("Froude min (basin)", froude, froude_min_basin,
                                    froude_min_basin);
    parameters.get_double_parameter("Froude max (basin)", froude, froude_max_basin,
                                    froude_max_basin);
    parameters.get_double_parameter("Discharge", froude, discharge, discharge);
    int32_t slopes = 1;
    parameters.get_integer_parameter("Type of slopes", froude, slopes, 1);
    percentile_slopes = slopes == 2;
  }
  if (froude_min_river_value) froude_min_river = *froude_min_river_value;
  if (froude_max_river_value) froude_max_river = *froude_max_river_value;
  if (froude_min_basin_value) froude_min_basin = *froude_min_basin_value;
  if (froude_max_basin_value) froude_max_basin = *froude_max_basin_value;
  if (discharge_value) discharge = *discharge_value;

  // The outlet: Froude number interpolated on the square roots of the river's slope range
  // (not clamped; a range of one slope gives the minimum, where the quotient would be no
  // number), then the depth at which a channel 0.8 sqrt(A) m wide carries the reference
  // discharge at that Froude number.
  if (outlet != nullptr) {
    const double s = law_slope(outlet->values(2));
    const double a = law_slope(percentile_slopes ? low_slope_river : min_slope_river);
    const double b = law_slope(percentile_slopes ? high_slope_river : max_slope_river);
    const double u = single_slope_range(a, b)
                         ? 0.0
                         : (std::sqrt(s) - std::sqrt(a)) / (std::sqrt(b) - std::sqrt(a));
    froude_outlet = froude_min_river + u * (froude_max_river - froude_min_river);
    const double area_km2 = outlet->values(5);
    depth_coefficient = std::pow(discharge / (froude_outlet * 3.132091952673165 * 0.8), 2.0 / 3.0) /
                        std::cbrt(area_km2);
  }

  const std::string runoff = "Runoff coeffs";
  if (parameters.get_group_pointer(runoff) != nullptr) {
    std::string folder;
    parameters.get_text_parameter("Directory", runoff, folder, std::string_view(""));
    if (resolve_existing_path(folder, basin->directory) < 0 ||
        !std::filesystem::exists(file_system_path(folder))) {
      write_list() << "ERROR : in the definition of the directory for Runoff coeffs!";
      stop("Procedure aborted!");
    }
    std::string file_name;
    parameters.get_text_parameter("Filename", runoff, file_name, std::string_view(""));
    const std::string path = join_path(folder, file_name);
    read_sub_basin_table(path, static_cast<int32_t>(trim_trailing_blanks(path).size()));
  } else {
    const LibraryVariant variant = library_variant();
    const bool choice3 = velocity_mode == 3 && (variant == LibraryVariant::nolt_hydrology ||
                                                variant == LibraryVariant::nolt_dll);
    runoff_coefficients = default_runoff_coefficients(choice3);
    runoff_coefficient_file.clear();
  }
}

namespace {

// values(10) of the nodes of one list.
void runoff_of_list(const SUB_BASIN& sub, const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list) {
  if (list.count < 1) return;
  NODE_2D_FD_BASIN& first = *list.at(1);
  const int32_t m =
      first.has_extras() ? static_cast<int32_t>(first.extras().landuse_areas.size()) : 0;
  const double cell = sub.dx * sub.dy;
  for (int32_t k = 1; k <= list.count; ++k) {
    NODE_2D_FD_BASIN& b = *list.at(k);
    const double s = 100.0 * b.values(2);
    double sum = 0.0;
    if (b.has_extras()) {
      const Array1<double>& areas = b.extras().landuse_areas;
      const int32_t classes = std::min(m, static_cast<int32_t>(areas.size()));
      for (int32_t p = 1; p <= classes; ++p) {
        if (areas(p) > 0.0)
          sum += areas(p) * runoff_coefficient_for_slope(sub.runoff_coefficients, s, p,
                                                         sub.runoff_coefficient_file);
      }
    }
    b.values(10) = sum / cell;
  }
}

// values(entry) of the sub-basin's river then basin nodes as the map P"."extension.
void write_node_map(const SUB_BASIN& sub, int32_t entry, std::string_view extension) {
  NOLT_REAL_2D map;
  map.init_from_header_real_2d(sub.basin->get_mesh_header());
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&sub.river_nodes, &sub.basin_nodes}) {
    for (int32_t k = 1; k <= list->count; ++k) {
      const NODE_2D_FD_BASIN& b = *list->at(k);
      map.values(b.i, b.j) = static_cast<float>(b.values(entry));
    }
  }
  sub.basin->write_value_map_file(map, extension);
}

}  // namespace

void SUB_BASIN::compute_river_runoff_coefficients() {
  log_entry("Calcul des coeff de ruissellement - rivière");
  runoff_of_list(*this, river_nodes);
}

void SUB_BASIN::compute_basin_runoff_coefficients() {
  log_entry("Calcul des coeff de ruissellement - bassin versant");
  runoff_of_list(*this, basin_nodes);
}

void SUB_BASIN::compute_runoff_coefficients() {
  log_entry("Calcul des coeff de ruissellement");
  compute_river_runoff_coefficients();
  compute_basin_runoff_coefficients();
  write_runoff_coefficient_map();
}

void SUB_BASIN::write_slope_map() { write_node_map(*this, 2, "slope"); }

void SUB_BASIN::write_runoff_coefficient_map() { write_node_map(*this, 10, "coeff"); }

}  // namespace nolt
