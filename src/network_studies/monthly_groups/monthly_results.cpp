// The final results of the monthly-groups study: the steady network, the per-pipe averages in
// unit volumes, their equal-count classes, the table and the pipe shapefile.

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "network/export/network_export.hpp"
#include "network/preparation/zone_operations.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/monthly_groups/monthly_groups.hpp"
#include "network_studies/sensitivity/quantile_classes.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "network_studies/sensitivity/sensitivity_shapefiles.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {
namespace {

constexpr std::string_view steady_network = "Brindel_Steady";

// Step 3: the mean over the configurations of each pipe's result, in unit volumes (result
// type 2: in percent of the spreads of every pipe and configuration together).
void compute_averages(MONTHLY_GROUPS_STUDY& s) {
  const int32_t pipes = s.network.pipe_count;
  const int32_t k = s.configuration_count;
  s.averages.fill(0.0);
  if (s.result_type == 2) {
    double total = 0.0;
    for (int32_t j = 1; j <= k; ++j) {
      for (int32_t p = 1; p <= pipes; ++p) total += s.configuration_results(p, j);
    }
    // No spread at all: every share is 0.
    if (!(total > 0.0)) return;
    for (int32_t p = 1; p <= pipes; ++p) {
      for (int32_t j = 1; j <= k; ++j) s.averages(p) += s.configuration_results(p, j) / total * 100.0;
    }
    return;
  }
  bool empty_unit = false;
  for (int32_t j = 1; j <= k; ++j) {
    if (s.unit_volumes(j) == 0.0) {
      empty_unit = true;
      write_list() << "WARNING: configuration " << integer_to_text(j)
                   << " has no unit volume (no table \"Other_1\" demands water): every pipe"
                      " takes class 0";
    }
  }
  for (int32_t p = 1; p <= pipes; ++p) {
    if (empty_unit) {
      // Not a number: the classification gives it class 0.
      s.averages(p) = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    for (int32_t j = 1; j <= k; ++j) {
      s.averages(p) += s.configuration_results(p, j) / s.unit_volumes(j) / k;
    }
  }
}

// The number as a left-adjusted text, cut to its first five characters with an initial-volume
// file.
std::string name_part(int32_t n, bool alternative) {
  std::string t = integer_to_text(n);
  if (alternative && t.size() > 5) t.resize(5);
  return t;
}

}  // namespace

void write_monthly_groups_results(MONTHLY_GROUPS_STUDY& s) {
  NETWORK_BERNOULLI& w = s.network;
  if (s.representative_file) {
    s.representative_file->close();
    s.representative_file.reset();
  }
  w.network_label = std::string(steady_network);
  w.used_step_count = 1;
  // The single step holds for the elements written; the directory keeps the time settings of
  // the parameter file the network was read from, so that the steady network can be studied
  // again over a whole day (a daily study and the representative results need 24 steps).
  std::string folder(steady_network);
  make_folder_tree(folder, true);
  export_pipe_network(w, steady_network);

  const int32_t pipes = w.pipe_count;
  compute_averages(s);
  for (int32_t p = 1; p <= pipes; ++p) {
    const double a = s.averages(p);
    // A count past 32 bits keeps its sign at the largest count an integer holds.
    s.counts(p) = std::isfinite(a) ? detail::truncate_int32(a) : 0;
  }
  Array1<int32_t> classes;
  Array1<double> bounds;
  classify_by_equal_counts(w, 5, s.averages, classes, bounds, 2);

  const int32_t mode = s.steady_state ? 1 : 2;
  const bool alternative = clean_text(s.initial_volume_file) != "X";
  const std::string steps = name_part(w.used_step_count, alternative);
  const std::string modes = name_part(mode, alternative);
  const std::string k = name_part(s.configuration_count, alternative);
  const std::string type = name_part(s.result_type, alternative);
  std::vector<std::string> table_parts{steps, modes, k, type};
  std::vector<std::string> shape_parts{steps, modes, type, k};
  if (alternative) {
    table_parts = {steps, modes, k, "Alter", type};
    shape_parts = {steps, modes, "Alter", type, k};
  }
  const std::string table_name = compose_result_file_name(s.keys.export_prefix, table_parts, "_", "");
  const std::string shape_name = compose_result_file_name(s.keys.export_prefix, shape_parts, "_", "");

  ZONES source;
  add_network_pipes_zone(w, source);
  const ZONE& zone = source.zones.zone(source.zones.count);
  WholeFileStream table;
  open_study_file(table, table_name);
  for (int32_t p = 1; p <= pipes; ++p) {
    const std::string c = integer_to_text(classes(p));
    const std::string n = integer_to_text(s.counts(p));
    DYNAMIC_LIST_OF_PARAM& attributes = zone.vectors_with_values.vector_with_values(p).values(1);
    attributes.add_parameter(c, "Class");
    attributes.add_parameter(n, "NbC_Dis");
    table << trim_trailing_blanks(w.pipes(p).name) << ',' << c << ',' << n << '\n';
  }
  table.close();
  if (zone.vectors_with_values.count >= 1) {
    TREE_ZONES target;
    const std::array<int32_t, 1> first{source.zones.count};
    create_zone_from_elements(source, target, std::span<const int32_t>(first));
    export_zones_to_shapefile(target, shape_name, true);
  }
}

}  // namespace nolt
