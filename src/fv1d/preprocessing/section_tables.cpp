// The tabulated section relation of every node of the pre-processed network, measured on the
// water depths of the finished 2D simulations: per distance class the wet cells (depth above
// 0.02 m) are counted and their depths and surface levels summed, then turned into the node's
// depth, wetted area and surface width per unit length, one row per simulation.
#include <string>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "fv1d/preprocessing/preprocessing_1d.hpp"

namespace nolt {

namespace {

constexpr float wet_depth = 0.02f;

// Per class of the work grid's list: the sum of the selected values and their count.
Array2<double> sums_per_class(NOLT_REAL_2D& grid) {
  FILTER_HEADER sum;
  sum.statistic_code = 5;
  return grid.get_patch_statistics_real_2d(sum, true);
}

}  // namespace

void PREPROCESSING_1D::build_tabulated_sections_1d(double& width_factor) {
  const int32_t n = node_count;
  const int32_t s = simulation_count;
  const int32_t k = classes_per_node;
  const int32_t q = distance_map.patches ? distance_map.patches->count : 0;
  const double L = node_spacing;
  if (k < 1 || n < 1 || s < 2)
    stop_preprocessing("The section tables need at least 1 class per node, 1 node and 2 "
                       "simulations; there are " +
                       std::to_string(k) + ", " + std::to_string(n) + " and " + std::to_string(s));
  // 1, 2. The lowest bed of every class; the reference level of every node.
  const Array2<double> class_min_bed = lowest_bed_per_distance_class(distance_map, topography);
  Array1<double> reference(n);
  {
    const SEGMENT_PTR* r = borders_vector->first_segment;
    for (int32_t i = 1; i <= n; ++i) {
      if (r == nullptr || r->next == nullptr)
        stop_preprocessing("The borders of the pre-processed network are fewer than its nodes");
      reference(i) = (r->vertex->z + r->next->vertex->z) * 0.5;
      r = r->next;
    }
  }
  // 3. The tables, all 0.
  section_tables.deallocate();
  section_tables.allocate(n);
  for (TABULAR_VALUES& t : section_tables) {
    t.init_tabular_values();
    t.allocate_tabular_values(s + 1, 3);
  }
  // 4. The work grid, lent the classes.
  NOLT_REAL_2D work_grid;
  work_grid.init_from_header_real_2d(distance_map.get_header());
  work_grid.patches = std::move(distance_map.patches);
  const double cell_area = distance_map.dx * distance_map.dy;
  const auto repaired = [&](int32_t i) {
    preprocessing_log.write_to_file("Probl\xC3\xA8me de convexit\xC3\xA9 section n\xC2\xB0 " +
                                    integer_to_text(i));
  };
  // 5. One row per simulation.
  for (int32_t j = 1; j <= s; ++j) {
    const int32_t r = j + 1;
    const std::string folder(trim_trailing_blanks(simulation_names(j)));
    preprocessing_log.write_to_file("Traitement de " + folder);
    work_grid.file_name = folder + "/simul.hbinb";
    if (!file_exists(work_grid.file_name)) {
      distance_map.patches = std::move(work_grid.patches);
      stop_preprocessing("Missing file : " + work_grid.file_name);
    }
    work_grid.read_binary_real_2d();
    FILTER_HEADER wet;
    wet.filter_code = 1;
    wet.real_value = wet_depth;
    work_grid.select_cells_by_condition_real_2d(wet);
    const Array2<double> depths = sums_per_class(work_grid);
    for (int32_t i = 1; i <= n; ++i) {
      TABULAR_VALUES& t = section_tables(i);
      const int32_t g1 = first_class_of_node(i);
      const int32_t g2 = last_class_of_node(i, q);
      const int32_t m = g2 - g1 + 1;
      double area = 0.0, width = 0.0;
      for (int32_t g = g1; g <= g2; ++g) {
        area += depths(g, 1) / (L / k);
        width += depths(g, 2) / (L / k);
      }
      // The mean over the node's classes is 1/m times their sum, in that order.
      t.values(r, 2) = (1.0 / m) * area * cell_area;
      t.values(r, 3) = (1.0 / m) * width * cell_area;
      if (j >= 2) {
        for (const int32_t c : {2, 3}) {
          if (t.values(r, c) < t.values(r - 1, c)) {
            repaired(i);
            t.values(r, c) = t.values(r - 1, c) + 0.01;
          }
        }
      }
    }
    // 6, 7. Surface levels over the whole grid; their sums over the same wet cells.
    for (int32_t jj = 1; jj <= work_grid.nby; ++jj)
      for (int32_t ii = 1; ii <= work_grid.nbx; ++ii) work_grid.values(ii, jj) += topography.values(ii, jj);
    const Array2<double> levels = sums_per_class(work_grid);
    // 8. Depths above the node's reference (one class), or above each class's lowest bed.
    for (int32_t i = 1; i <= n; ++i) {
      TABULAR_VALUES& t = section_tables(i);
      if (k == 1) {
        if (levels(i, 2) > 0.0) t.values(r, 1) = levels(i, 1) / levels(i, 2) - reference(i);
      } else {
        const int32_t g1 = first_class_of_node(i);
        const int32_t g2 = last_class_of_node(i, q);
        double depth = 0.0;
        for (int32_t g = g1; g <= g2; ++g)
          if (levels(g, 2) > 0.0) depth += levels(g, 1) / levels(g, 2) - class_min_bed(g, 1);
        t.values(r, 1) = (1.0 / (g2 - g1 + 1)) * depth;
      }
      if (j >= 2 && t.values(r, 1) < t.values(r - 1, 1)) {
        repaired(i);
        t.values(r, 1) = t.values(r - 1, 1) + (t.values(r, 2) - t.values(r - 1, 2)) / 40.0;
      }
    }
  }
  // 6. The first row: a vanishing depth; a node dry in the first simulation gets no area.
  for (TABULAR_VALUES& t : section_tables) {
    t.values(1, 1) = 0.0001;
    t.values(1, 2) = t.values(2, 1) != 0.0 ? t.values(2, 2) * 0.0001 / t.values(2, 1) : 0.0;
    t.values(1, 3) = 0.5 * t.values(2, 3);
  }
  // 7. The widths of the last three rows.
  for (TABULAR_VALUES& t : section_tables)
    for (int32_t r = s - 1; r <= s + 1; ++r) t.values(r, 3) *= width_factor;
  // 8. The tables and their list: bare file names, which the network's reader finds in its
  // own folder.
  const std::string folder(trim_trailing_blanks(working_directory));
  const std::string generic = get_preprocessing_file_name(7);
  std::string list = format_integer(n, 12) + "\n";
  std::string positions = list;
  for (int32_t i = 1; i <= n; ++i) {
    const std::string table = "tabval_sec_" + integer_to_text(i) + ".tv";
    list += format_integer(i, 12) + "\t'" + table + "'\n";
    section_tables(i).write_tabular_values(folder + "/" + table);
    // 9. Zone 1, vector 2 (the borders), vertex i: the table of the node it starts.
    positions += format_integer(1, 12) + format_integer(2, 12) + format_integer(i, 12) +
                 format_integer(i, 12) + "\n";
  }
  if (!write_whole_file(generic + ".gtv", list)) stop_preprocessing("Error writing file: " + generic + ".gtv");
  if (!write_whole_file(generic + ".ptv", positions))
    stop_preprocessing("Error writing file: " + generic + ".ptv");
  // 10. The classes given back.
  distance_map.patches = std::move(work_grid.patches);
}

}  // namespace nolt
