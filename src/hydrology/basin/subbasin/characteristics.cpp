// Summary characteristics of a sub-basin: area, perimeter, slopes, compactness, land use, lag
// times and altitudes, and the files that keep them.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/sorting/sorting.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"

namespace nolt {

namespace {

constexpr double pi = 3.141592653589793;
constexpr float largest_real = std::numeric_limits<float>::max();

// Every node of the basin list, then of the river list.
template <class F>
void for_each_cell(const SUB_BASIN& s, F&& f) {
  for (int32_t k = 1; k <= s.basin_nodes.count; ++k) f(*s.basin_nodes.at(k));
  for (int32_t k = 1; k <= s.river_nodes.count; ++k) f(*s.river_nodes.at(k));
}

// Edges of the listed cells `walked` takes that face no cell `inside` takes (or the grid's
// edge), in km.
template <class Walked, class Inside>
double boundary_length(const SUB_BASIN& s, Walked&& walked, Inside&& inside) {
  double total = 0.0;
  for_each_cell(s, [&](const NODE_2D_FD_BASIN& b) {
    if (!walked(b)) return;
    const auto out = [&](const NODE_FD* m) {
      return m == nullptr || !inside(static_cast<const NODE_2D_FD_BASIN&>(*m));
    };
    if (out(b.west)) total += s.dy;
    if (out(b.east)) total += s.dy;
    if (out(b.north)) total += s.dx;
    if (out(b.south)) total += s.dx;
  });
  return total / 1000.0;
}

// Smallest, largest, 5 % and 95 % values of the slopes of a list; 0 for an empty list.
void slope_statistics(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list, double& lowest,
                      double& highest, double& low, double& high) {
  const int32_t n = list.count;
  lowest = 1e10;
  highest = 0.0;
  if (n < 1) {
    lowest = highest = low = high = 0.0;
    return;
  }
  std::vector<double> slopes(static_cast<size_t>(n));
  for (int32_t k = 1; k <= n; ++k) {
    const double v = list.at(k)->values(2);
    slopes[static_cast<size_t>(k - 1)] = v;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  quicksort_doubles(1, n, slopes.data(), n);
  // The rank products are taken in single precision, as the percentile ranks were defined.
  const auto at = [&](float fraction) {
    const int32_t k = static_cast<int32_t>(std::ceil(static_cast<float>(n) * fraction));
    return slopes[static_cast<size_t>(std::clamp(k, 1, n) - 1)];
  };
  high = at(0.95f);
  low = at(0.05f);
}

std::string line(std::string_view text, double value, std::string_view unit, int width = 15) {
  return std::string(text) + format_fixed(value, width, 5) + std::string(unit) + "\n";
}

void write_text_file(const std::string& name, const std::string& contents) {
  if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
}

}  // namespace

void SUB_BASIN::compute_sub_basin_area() {
  area = static_cast<double>(basin_nodes.count + river_nodes.count) * dx * dy / 1.0e6;
}

double SUB_BASIN::compute_sub_basin_perimeter() {
  // Every listed cell counts its edges, whatever its own code says.
  perimeter = boundary_length(
      *this, [](const NODE_2D_FD_BASIN&) { return true; },
      [](const NODE_2D_FD_BASIN& b) {
        const int32_t code = b.int_values(1);
        return code > 0 && code != 10;
      });
  return perimeter;
}

double SUB_BASIN::compute_mark_perimeter(uint8_t mark) {
  const auto marked = [mark](const NODE_2D_FD_BASIN& b) { return b.membership_mark == mark; };
  return boundary_length(*this, marked, marked);
}

void SUB_BASIN::compute_min_max_slopes() {
  log_entry("Evaluation des pentes min et max");
  slope_statistics(basin_nodes, min_slope_basin, max_slope_basin, low_slope_basin,
                   high_slope_basin);
  slope_statistics(river_nodes, min_slope_river, max_slope_river, low_slope_river,
                   high_slope_river);
}

void SUB_BASIN::write_sub_basin_characteristics() {
  log_entry("Evaluation des caractéristiques moyennes");
  if (landuse_mapping_read) {
    const NODE_2D_FD_BASIN* first = basin_nodes.count > 0
                                        ? basin_nodes.at(1)
                                        : (river_nodes.count > 0 ? river_nodes.at(1) : nullptr);
    const int32_t m = first != nullptr && first->has_extras()
                          ? static_cast<int32_t>(
                                const_cast<NODE_2D_FD_BASIN*>(first)->extras().landuse_areas.size())
                          : 0;
    landuse_class_areas = Array1<double>(m);
    for_each_cell(*this, [&](NODE_2D_FD_BASIN& b) {
      if (!b.has_extras()) return;
      const Array1<double>& a = b.extras().landuse_areas;
      for (int32_t k = 1; k <= std::min<int64_t>(m, a.size()); ++k) landuse_class_areas(k) += a(k);
    });
  }
  double sum = 0.0;
  for_each_cell(*this, [&](const NODE_2D_FD_BASIN& b) { sum += b.values(2); });
  const int32_t cells = basin_nodes.count + river_nodes.count;
  mean_slope = cells > 0 ? static_cast<float>(sum / cells) : 0.0f;
  compute_sub_basin_area();
  compute_sub_basin_perimeter();
  compactness = static_cast<float>(perimeter / (2.0 * std::sqrt(pi * area)));

  std::string text = line("Area", area, "[km2]") + line("Perimeter", perimeter, "[km]") +
                     line("Average slope", mean_slope, "[-]") +
                     line("Compactness coefficient (Gravelius)", compactness, "");
  if (landuse_mapping_read) {
    for (int32_t k = 1; k <= landuse_class_areas.size(); ++k) {
      text += line("Fraction of landuse " + format_integer(k, 12), landuse_class_areas(k) / 1.0e6,
                   "[km2]", 20);
    }
  }
  write_text_file(basin->generic_path() + ".avrg_caract", text);
}

void SUB_BASIN::write_marked_sub_basin_characteristics(std::string_view folder,
                                                       std::string_view section, uint8_t mark) {
  log_entry("Evaluation et écriture des caractéristiques moyennes pour le sous bassin" +
            std::to_string(mark));
  const int32_t m = static_cast<int32_t>(landuse_class_areas.size());
  std::vector<double> classes(static_cast<size_t>(std::max(m, 0)), 0.0);
  int32_t h = 0;
  double slope_sum = 0.0;
  float lag_max = 0.0f, lag_min = largest_real, z_max = 0.0f, z_min = largest_real;
  for_each_cell(*this, [&](NODE_2D_FD_BASIN& b) {
    if (b.membership_mark != mark) return;
    ++h;
    slope_sum += b.values(2);
    if (landuse_mapping_read && b.has_extras()) {
      const Array1<double>& a = b.extras().landuse_areas;
      for (int32_t k = 1; k <= std::min<int64_t>(m, a.size()); ++k)
        classes[static_cast<size_t>(k - 1)] += a(k);
    }
    const float lag = static_cast<float>(b.values(7));
    const float z = static_cast<float>(b.values(1));
    lag_max = std::max(lag_max, lag);
    lag_min = std::min(lag_min, lag);
    z_max = std::max(z_max, z);
    z_min = std::min(z_min, z);
  });
  const double marked_area = h * dx * dy / 1.0e6;
  const float marked_slope = static_cast<float>(slope_sum / h);
  const double marked_perimeter = compute_mark_perimeter(mark);
  const float marked_compactness =
      static_cast<float>(marked_perimeter / (2.0 * std::sqrt(pi * marked_area)));

  std::string mark_folder = join_path(folder, "Subbasin_" + clean_text(integer_to_text(mark)));
  const std::string name =
      join_path(mark_folder, "simul_subbasin.avrg_caract" + clean_text(section));
  if (make_folder_tree(mark_folder, true) < 0) stop("Error: the directory was not created!");

  const std::string_view kind = trim_trailing_blanks(section);
  std::string text;
  if (kind == "SubBasin") {
    text =
        "This file gathers all the mean information of the sub-basins as represented in .sub "
        "files\n";
  } else if (kind == "WholeHydroSubBasin") {
    text =
        "This file gathers all the mean information of the sub-basins in the hydrological sense\n"
        "i.e. the internal is the outlet of the new partial catchment\n";
  }
  text += line("Area", marked_area, "[km2]") + line("Perimeter", marked_perimeter, "[km]") +
          line("Average slope", marked_slope, "[-]") +
          line("Compactness coefficient (Gravelius)", marked_compactness, "") +
          line("Max lag time", lag_max, "[sec]") + line("Min lag time", lag_min, "[sec]") +
          line("Max altitude", z_max, "[m]") + line("Min altitude", z_min, "[m]");
  if (landuse_mapping_read) {
    for (int32_t k = 1; k <= m; ++k) {
      text += line("Fraction of landuse n " + format_integer(k, 12),
                   classes[static_cast<size_t>(k - 1)] / 1.0e6, "[km2]", 20);
    }
  }
  write_text_file(name, text);
}

void SUB_BASIN::write_concentration_time_bounds(int32_t n, const NOLT_REAL_2D& times,
                                                const NOLT_REAL_2D& numbers,
                                                std::string_view folder) {
  log_entry("Ecriture des temps min et max de concentration pour chaque sous bassin.");
  if (n < 1) return;
  const int32_t ni = std::min(static_cast<int32_t>(times.values.size(1)),
                              static_cast<int32_t>(numbers.values.size(1)));
  const int32_t nj = std::min(static_cast<int32_t>(times.values.size(2)),
                              static_cast<int32_t>(numbers.values.size(2)));
  for (int32_t s = 1; s <= n; ++s) {
    float t_max = 0.0f, t_min = largest_real;
    for (int32_t j = 1; j <= nj; ++j) {
      for (int32_t i = 1; i <= ni; ++i) {
        if (numbers.values(i, j) != static_cast<float>(s)) continue;
        t_max = std::max(t_max, times.values(i, j));
        t_min = std::min(t_min, times.values(i, j));
      }
    }
    const std::string name = join_path(join_path(folder, "Subbasin_" + integer_to_text(s)),
                                       "simul_subbasin.avrg_caractSubBasin");
    std::ofstream out;
    if (!open_file(out, name, std::ios::out | std::ios::app)) stop("Missing file : " + name);
    out << line("Temps de concentration max", t_max, "[sec]")
        << line("Temps de concentration min", t_min, "[sec]");
  }
}

}  // namespace nolt
