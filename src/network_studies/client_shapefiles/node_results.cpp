#include "network_studies/client_shapefiles/node_results.hpp"

#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/input/line_splitter.hpp"
#include "network_studies/client_shapefiles/client_points.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

std::string comparison_class(double value) {
  if (value < 0.0) return "3";
  if (value < 0.0001) return "1";
  return "2";
}

std::string comparison_file_name(const NETWORK_BERNOULLI& network, int32_t k,
                                 const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  const std::string& folder =
      configuration.comparison_folder.empty() ? network.directory : configuration.comparison_folder;
  return join_path(
      folder, concatenate_texts(concatenate_texts("Compare_Results_", integer_to_text(k)), ".txt"));
}

void read_comparison_file(std::string_view file_name, int32_t column, Array2<std::string>& table) {
  NETWORK_TEXT_FILE file(file_name);
  if (!file.is_open()) {
    stop("export_node_results: the comparison file " + std::string(file_name) +
         " cannot be opened");
  }
  std::string line;
  if (!file.read_line(line)) return;  // no header: nothing to read
  DYNAMIC_LIST_OF_CHARACTER words;
  int64_t row = 0;
  bool warned = false;
  while (file.read_line(line)) {
    if (++row > table.size(1)) {
      if (!warned) file.warn("the comparison lines beyond the network's nodes are ignored");
      warned = true;
      continue;
    }
    clear_words(words);
    parse_line_into_words(line, ',', words);
    if (words.count < 2) continue;
    // A blank field (which the converter reads as its empty-text sentinel -99999) or a NaN
    // holds no compared value: its cell gets no class, as a line without a second word.
    const std::string word(word_of(words, 2));
    if (trim_blanks(word).empty()) continue;
    const double value = text_to_double(word);
    if (std::isnan(value)) continue;
    table(row, column) = comparison_class(value);
  }
}

void export_node_results(const NETWORK_BERNOULLI& network, int32_t node_kind,
                         std::string_view output_prefix, std::optional<int32_t> comparison_count,
                         const BRINDEL_NETWORK_CONFIGURATION& configuration) {
  if (node_kind != 1 && node_kind != 2) {
    stop("export_node_results: the node kind " + integer_to_text(node_kind) +
         " is neither 1 (reservoirs) nor 2 (junctions)");
  }
  const int32_t n = network.chamber_count;
  const int32_t r = std::min(network.plain_chamber_count, n);
  const int32_t k = std::min(network.pressurised_chamber_count, n - r);
  const int32_t first = node_kind == 1 ? 1 : r + k + 1;
  const int32_t last = node_kind == 1 ? r : n;
  OWNED_POINTS points;
  for (int32_t i = first; i <= last; ++i) points.add_point(network.chamber_slots(i)->position);
  const int32_t files = std::max(comparison_count.value_or(0), 0);
  Array2<std::string> classes;
  if (comparison_count) {
    classes.allocate(n - r, files);
    classes.fill(std::string());
    for (int32_t f = 1; f <= files; ++f) {
      read_comparison_file(comparison_file_name(network, f, configuration), f, classes);
    }
  }
  for (int32_t i = first; i <= last; ++i) {
    VERTEX_WITH_VALUES& point = points.list.vertex_with_values(i - first + 1);
    const CHAMBER& c = *network.chamber_slots(i);
    if (node_kind == 1) {
      append_point_value(point, integer_to_text(i), "AsgRsrv");
      continue;
    }
    const double clients = c.exchange_factor.size() >= 1 ? c.exchange_factor(1) : 0.0;
    append_point_value(point, double_to_text(clients), "AsgRsrv");
    for (int32_t f = 1; f <= files; ++f) {
      append_point_value(point, classes(i - r, f), concatenate_texts("GrNa_", integer_to_text(f)));
    }
  }
  export_vertices_with_values_to_shapefile_z(points.list,
                                             concatenate_texts(output_prefix, "Ind_Results"));
}

}  // namespace nolt
