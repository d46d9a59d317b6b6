#include "network_studies/sensitivity/sensitivity_shapefiles.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/lists.hpp"
#include "core/text/text.hpp"
#include "network/import/node_export.hpp"
#include "network/preparation/element_export_zones.hpp"
#include "network/preparation/zone_operations.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/sensitivity/quantile_classes.hpp"
#include "network_studies/sensitivity/sensitivity_files.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/trees/zone_trees.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

namespace {

// A new zone of the set (its default name) holding every pipe of the network with its own
// attributes.
ZONE& append_pipe_zone(NETWORK_BERNOULLI& network, ZONES& zones) {
  auto* zone = new ZONE();
  zone->parent = &zones;
  zone->position = zones.zones.count + 1;
  for (int32_t p = 1; p <= network.pipe_count; ++p)
    add_pipe_to_attribute_zone(network.pipes(p), *zone);
  zones.zones.add_zone_to_list(zone);
  return *zone;
}

DYNAMIC_LIST_OF_INTEGER code_list(std::initializer_list<int32_t> codes) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_of_integer(1);
  for (int32_t c : codes) list.add_to_list_of_integer(c);
  return list;
}

}  // namespace

void export_pipe_values_to_shapefile(NETWORK_BERNOULLI& network, std::string_view file_stem,
                                     const Array1<int32_t>& selection,
                                     const Array3<int32_t>& pipe_values) {
  const int64_t nv = pipe_values.size(3);
  // The values are read only by a selected pass: without one the pipes go out with their own
  // attributes, whatever the value table holds.
  bool selected = false;
  for (int64_t k = 1; k <= selection.size(); ++k) selected = selected || selection(k) == 1;
  if (selected && network.pipe_count > 0 && nv > 0 &&
      (pipe_values.size(1) < network.pipe_count || pipe_values.size(2) < 1)) {
    stop("export_pipe_values_to_shapefile: the values of " + std::string(file_stem) + " hold " +
         std::to_string(pipe_values.size(1)) + " rows for " + std::to_string(network.pipe_count) +
         " pipes");
  }
  ZONES source;
  ZONE& pipes = append_pipe_zone(network, source);
  for (int32_t v = 1; v <= pipes.vectors_with_values.count; ++v) {
    DYNAMIC_LIST_OF_PARAM& attributes = pipes.vectors_with_values.vector_with_values(v).values(1);
    for (int64_t k = 1; k <= selection.size(); ++k) {
      if (selection(k) != 1) continue;
      for (int64_t d = 1; d <= nv; ++d) {
        attributes.add_parameter(
            integer_to_text(pipe_values(v, 1, d)),
            concatenate_texts("Var_", integer_to_text(static_cast<int32_t>(d))), std::nullopt,
            true);
      }
    }
  }
  TREE_ZONES target;
  const std::array<int32_t, 1> first{1};
  create_zone_from_elements(source, target, std::span<const int32_t>(first));
  export_zones_to_shapefile(target, file_stem, true);
}

void export_node_value_classes(const NETWORK_BERNOULLI& network, Array1<double>& mv_values,
                               Array1<double>& mm_values, const Array2<double>& cov_rows,
                               const Array1<double>& fractions, std::string& file_prefix,
                               int32_t id_a, int32_t id_b) {
  const int32_t nc = network.chamber_count;
  const int32_t o = static_cast<int32_t>(cov_rows.size(1));
  const int32_t nf = static_cast<int32_t>(fractions.size());
  if (mv_values.size() < nc || mm_values.size() < nc || (o > 0 && cov_rows.size(2) < nc)) {
    stop("export_node_value_classes: the values of " + file_prefix + " hold fewer than " +
         std::to_string(nc) + " chambers");
  }
  Array2<int32_t> class_table(nc, o + 2);
  class_table.fill(0);
  Array2<double> limit_table(nf, o + 2);
  limit_table.fill(0.0);
  Array1<std::string> names(o + 2);
  Array1<int32_t> order(nc);
  Array1<double> limits;
  Array1<int32_t> classes;
  const auto classify = [&](Array1<double>& values, int32_t column, const std::string& name) {
    for (int32_t i = 1; i <= nc; ++i) order(i) = i;
    classify_by_fractions(order, nc, values, fractions, limits, classes);
    for (int32_t i = 1; i <= nc; ++i) class_table(i, column) = classes(i);
    for (int32_t b = 1; b <= nf; ++b) limit_table(b, column) = limits(b);
    names(column) = name;
  };
  classify(mm_values, 1, "MM");
  classify(mv_values, 2, "MV");
  Array1<double> row(std::max(static_cast<int64_t>(nc), cov_rows.size(2)));
  for (int32_t r = 1; r <= o; ++r) {
    for (int64_t i = 1; i <= cov_rows.size(2); ++i) row(i) = cov_rows(r, i);
    classify(row, 2 + r, concatenate_texts("MCov_", integer_to_text(r)));
  }
  const std::string stem = numbered_file_name(file_prefix, id_a, id_b, "");
  DYNAMIC_LIST_OF_INTEGER codes = code_list({49});
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.extra_table = &class_table;
  arguments.extra_names = &names;
  export_nodes_with_attributes(network, 2, codes, stem, nullptr, arguments);
  file_prefix = concatenate_texts(stem, ".txt");
  std::vector<std::string> lines;
  for (int32_t u = 1; u <= o + 2; ++u) {
    for (int32_t b = 1; b <= nf; ++b) lines.push_back(double_to_text(limit_table(b, u)));
  }
  write_item_lines(file_prefix, lines);
}

void compute_client_number_thresholds(const NETWORK_BERNOULLI& network, int32_t thresholds[4],
                                      Array1<int32_t>& counts) {
  const int32_t n = network.chamber_count;
  counts.allocate(n);
  int32_t smallest = 10000, largest = 0;
  for (int32_t i = 1; i <= n; ++i) {
    counts(i) = chamber_client_count(*network.chamber_slots(i));
    smallest = std::min(smallest, counts(i));
    largest = std::max(largest, counts(i));
  }
  const float low = static_cast<float>(smallest);
  // The range in 64 bits: counts of both signs can lie more than 2^31 apart.
  const float range = static_cast<float>(static_cast<int64_t>(largest) - smallest);
  const float parts[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (int32_t j = 0; j < 4; ++j) {
    thresholds[j] = static_cast<int32_t>(std::trunc(low + parts[j] * range));
  }
}

void export_client_number_classes(NETWORK_BERNOULLI& network) {
  const int32_t n = network.chamber_count;
  int32_t t[4];
  Array1<int32_t> counts;
  compute_client_number_thresholds(network, t, counts);
  Array1<int32_t> classes(std::max(n, 1));
  classes.fill(0);
  for (int32_t i = network.plain_chamber_count + 1; i <= n; ++i) {
    // Above the last threshold: the class after the last one.
    int32_t c = 4;
    for (int32_t j = 1; j <= 4; ++j) {
      if (counts(i) <= t[j - 1]) {
        c = j - 1;
        break;
      }
    }
    classes(i) = c;
  }
  const std::string stem = concatenate_texts("Clients_Number_", integer_to_text(n));
  DYNAMIC_LIST_OF_INTEGER codes = code_list({34});
  NODE_EXPORT_ARGUMENTS arguments;
  arguments.level_values = &classes;
  export_nodes_with_attributes(network, 2, codes, stem, nullptr, arguments);
  std::vector<std::string> lines;
  for (int32_t j = 0; j < 4; ++j) lines.push_back(integer_to_text(t[j]));
  write_item_lines(concatenate_texts(stem, ".txt"), lines);
}

void add_network_pipes_zone(NETWORK_BERNOULLI& network, ZONES& zones) {
  append_pipe_zone(network, zones);
}

void extract_shapefile_precision_columns(std::string_view shapefile_name,
                                         std::string_view output_name) {
  static const std::array<std::string, 3> columns{"Perc_Cl", "VPaPrec_1", "VPaPrec_4"};
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES points;
  points.init_vertex_with_values_list();
  read_vertices_with_values_from_shapefile(points, shapefile_name, true);
  std::vector<std::string> lines;
  try {
    std::array<int32_t, 3> position{};
    for (size_t c = 0; c < columns.size(); ++c) {
      position[c] = find_element_by_name(columns[c], points);
      if (points.count > 0 && position[c] < 1) {
        stop("extract_shapefile_precision_columns: the shapefile " + std::string(shapefile_name) +
             " has no column " + columns[c]);
      }
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      lines.push_back(columns[c]);
      for (int32_t p = 1; p <= points.count; ++p) {
        const DYNAMIC_LIST_OF_PARAM& values = points.vertex_with_values(p).values(1);
        if (position[c] > values.count) {
          stop("extract_shapefile_precision_columns: point " + std::to_string(p) + " of " +
               std::string(shapefile_name) + " has no column " + columns[c]);
        }
        lines.push_back(values.params(position[c]).value);
      }
    }
  } catch (...) {
    deallocate_vertices_with_values(points);
    throw;
  }
  deallocate_vertices_with_values(points);
  write_item_lines(output_name, lines);
}

}  // namespace nolt
