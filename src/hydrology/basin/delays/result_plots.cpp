// The concentration-time table and map of a sub-basin, and the discharges that the rain
// reconstruction leaves in its river nodes, written branch by branch and plotted.

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/format.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/basin/delays/plot_labels.hpp"
#include "hydrology/basin/drainage/drainage_basin.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {

void SUB_BASIN::write_concentration_time_map() {
  WholeFileStream table;
  const std::string table_name = std::string(trim_trailing_blanks(file_prefix)) + ".ctime";
  if (!table.open(table_name)) stop("Cannot write the file " + table_name);
  table << "temps de concentration\tdéphasage rivière\tsurface drainée\n";
  for (int32_t k = 1; k <= river_nodes.count; ++k) {
    NODE_2D_FD_BASIN& r = *river_nodes.at(k);
    table << format_integer(r.codes()(4), 7) << '\t' << format_integer(r.codes()(3), 7) << '\t'
          << format_fixed(r.upstream_area(), 10, 5) << '\n';
  }
  table.close();

  NOLT_REAL_2D map;
  map.init_from_header_real_2d(basin->get_mesh_header());
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&basin_nodes, &river_nodes}) {
    for (int32_t k = 1; k <= list->count; ++k) {
      NODE_2D_FD_BASIN& n = *list->at(k);
      map.values(n.i, n.j) = static_cast<float>(n.values(7));
    }
  }
  // The grid is named after the basin's files, in their folder.
  const std::string& stem = basin->base_name.empty() ? basin->simulation_path : basin->base_name;
  map.write_array_within_size(clean_text(stem) + "_ctime.map");
  map.release();
}

void SUB_BASIN::write_results_and_plots() {
  log_entry("Ecriture des resultats");
  // The date of the results is the calibration date.
  const DATE_TIME& date = current_date;
  const int32_t n_reaches = reaches.size();
  {
    WholeFileStream file;
    const std::string name = concatenate_texts(concatenate_texts(results_prefix, "_Q_"),
                                               date.format_date(true, '-', true));
    if (!file.open(name)) stop("Cannot write the file " + name);
    for (int32_t r = 1; r <= n_reaches; ++r) {
      for (NODE_2D_FD_BASIN* n = reaches(r).upstream_end;
           n != nullptr && n != reaches(r).downstream_end; n = n->downstream) {
        file << format_fixed(n->x(), 15, 6) << '\t' << format_fixed(n->y(), 15, 6) << '\t'
             << format_fixed(n->reconstruction_value(), 15, 6) << '\n';
      }
    }
    file.close();
  }

  Array1<GPF_VECTOR> series(n_reaches + 1);
  for (int32_t r = 1; r <= n_reaches; ++r) {
    const REACH& reach = reaches(r);
    const int32_t count = reach.upstream_end && reach.downstream_end
                              ? std::max(reach.downstream_end->reach_rank() -
                                             reach.upstream_end->reach_rank() + 1,
                                         0)
                              : 0;
    GPF_VECTOR& v = series(r);
    v.x_values = Array1<double>(count);
    v.y_values = Array1<double>(count);
    v.style = "title \"bras né " + integer_to_text(r) + "\"";
    NODE_2D_FD_BASIN* n = reach.upstream_end;
    for (int32_t k = 1; k <= count && n != nullptr; ++k, n = n->downstream) {
      v.x_values(k) = n->river_distance();
      v.y_values(k) = n->reconstruction_value();
    }
  }
  const int32_t p = std::max(n_stations_kind_1, 0);
  GPF_VECTOR& stations = series(n_reaches + 1);
  stations.x_values = Array1<double>(p);
  stations.y_values = Array1<double>(p);
  // A station that has no node or no series to show stays out of the plot: its point would
  // otherwise be drawn at (0, 0) as if it had been measured there.
  stations.y_values.fill(stations.missing_value);
  if (!plot_results) return;

  GPF figure;
  figure.make_unique_script_name();
  figure.set_plot_options("set format x \"%.0f\"");
  figure.set_plot_options("set format y \"%.0f\"");
  figure.set_plot_title("Débits en date du " + date.format_date(true));
  stations.style = "with points pointtype 5";
  for (int32_t s = 1; s <= p; ++s) {
    NODE_2D_FD_BASIN* node = get_sub_basin_node(s, 0);
    const int32_t index = node != nullptr ? node->station_index()[0] : 0;
    if (node == nullptr || index < 1 || index > measured_series.size()) continue;
    DISCRETE_VARIABLE& measured = measured_series(index);
    DATE_TIME at(date);
    const bool missing = measured.is_missing_at_date_discrete_variable(at);
    const double y =
        missing ? node->reconstruction_value() : measured.value_at_date_discrete_variable(at);
    // A discharge that is no finite number has no place on the plot; a label placed at an
    // infinite one would stop gnuplot before it draws anything.
    if (!std::isfinite(y)) continue;
    stations.x_values(s) = node->river_distance();
    stations.y_values(s) = y;
    const std::string name = plot_label_text(stations_by_kind[0].stations(s).station->name);
    std::string label = "set label \"" + std::string(missing ? "c " : "") + name + "\" at " +
                        std::string(trim_trailing_blanks(double_to_text(stations.x_values(s)))) +
                        "," +
                        std::string(trim_trailing_blanks(double_to_text(stations.y_values(s) + 0.3))) +
                        " center";
    if (label.size() > 500) label.resize(500);
    figure.set_plot_options(label);
  }
  figure.set_persist("on");
  figure.plot_gpf_vectors(series);
}

}  // namespace nolt
