#include "network_studies/classification/head_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"

namespace nolt {

std::string head_value_file_name(std::string_view folder, int32_t identifier,
                                 int32_t configurations) {
  return compose_result_file_name(folder_as_directory(std::string(folder)),
                                  {"Head_Value", absolute_identifier_text(identifier), "1",
                                   integer_to_text(configurations), "2"},
                                  "_", ".txt");
}

void read_head_value_file(std::string_view file, bool with_name, int32_t minimum_lines,
                          DYNAMIC_LIST_OF_DOUBLE& heads, DYNAMIC_LIST_OF_DOUBLE& deviations) {
  heads.init_list_of_double(20);
  deviations.init_list_of_double(20);
  std::ifstream in;
  if (!open_file(in, file)) stop("The head value file " + std::string(file) + " cannot be opened");
  std::string line;
  int64_t line_number = 0;
  while (read_line(in, line)) {
    ++line_number;
    if (trim_blanks(line).empty()) continue;
    ListReader reader(line);
    std::string name;
    double head = 0.0, deviation = 0.0;
    const bool read = (!with_name || reader.read(name) == ListStatus::ok) &&
                      reader.read(head) == ListStatus::ok &&
                      reader.read(deviation) == ListStatus::ok;
    if (!read) {
      stop("The line " + integer_8_to_text(line_number) + " of the head value file " +
           std::string(file) +
           (with_name ? " is not a name, a head and a deviation"
                      : " is not a head and a deviation"));
    }
    // A head that is no finite number, or a standard deviation that is not one of 0 or more,
    // would go into every class bound of the pool.
    if (!std::isfinite(head) || !std::isfinite(deviation) || deviation < 0.0) {
      std::ostringstream values;
      values.precision(10);
      values << head << " and " << deviation;
      stop("The line " + integer_8_to_text(line_number) + " of the head value file " +
           std::string(file) + " gives the head and the standard deviation " + values.str() +
           ": a finite head and a finite deviation of 0 or more are needed");
    }
    heads.add_to_list_of_double(head);
    deviations.add_to_list_of_double(deviation);
  }
  if (heads.count < minimum_lines) {
    stop("The head value file " + std::string(file) + " holds " + integer_to_text(heads.count) +
         " lines for a network of " + integer_to_text(minimum_lines) + " chambers");
  }
}

Array1<std::string> network_chamber_names(const NETWORK_BERNOULLI& network) {
  Array1<std::string> names(std::max(network.chamber_count, 0));
  for (int32_t k = 1; k <= network.chamber_count; ++k) names(k) = network.chamber_slots(k)->name;
  return names;
}

void reference_chamber_map(const CLASSIFICATION_SETTINGS& settings,
                           const NETWORK_BERNOULLI& network,
                           const Array1<std::string>& master_names,
                           const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                           const DYNAMIC_LIST_OF_INTEGER& selected_points, Array1<int32_t>& map) {
  const Array1<std::string> own =
      settings.master_mode() ? Array1<std::string>() : network_chamber_names(network);
  select_nodes_by_position(network, settings.master_mode() ? master_names : own, map, 1,
                           &special_points, &selected_points);
}

void pool_head_value_files(const CLASSIFICATION_SETTINGS& settings,
                           const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                           const DYNAMIC_LIST_OF_INTEGER& identifiers,
                           const Array1<std::string>& master_names,
                           const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                           const DYNAMIC_LIST_OF_INTEGER& selected_points, SAMPLE_POOL& pool) {
  const int32_t n_networks = identifiers.count;
  if (static_cast<int32_t>(networks.size()) < n_networks) {
    stop("The head values of " + integer_to_text(n_networks) + " networks need as many networks");
  }
  DYNAMIC_LIST_OF_DOUBLE master_heads, master_deviations;
  if (settings.master_mode()) {
    read_head_value_file(head_value_file_name(master_network_folder(settings), settings.master,
                                              settings.used_configurations),
                         settings.special_structure != 0, static_cast<int32_t>(master_names.size()),
                         master_heads, master_deviations);
  }
  pool.values.init_set_of_double();
  pool.values.add_list_to_set_of_double(20);
  pool.values.add_list_to_set_of_double(20);
  for (DYNAMIC_LIST_OF_INTEGER* list : {&pool.networks, &pool.working_networks, &pool.samples,
                                        &pool.working_samples, &pool.network_sample_counts}) {
    list->init_list_of_integer(10);
  }
  pool.total = 0;
  const bool scatter = settings.collect_scatter();
  if (scatter) {
    pool.scatter_heads.init_set_of_double();
    pool.scatter_deviations.init_set_of_double();
    for (int32_t n = 1; n <= n_networks; ++n) {
      pool.scatter_heads.add_list_to_set_of_double(20);
      pool.scatter_deviations.add_list_to_set_of_double(20);
    }
  }
  DYNAMIC_LIST_OF_DOUBLE heads, deviations;
  Array1<int32_t> map;
  for (int32_t n = 1; n <= n_networks; ++n) {
    const NETWORK_BERNOULLI& network = *networks[size_t(n - 1)];
    const int32_t identifier = identifiers.values(n);
    reference_chamber_map(settings, network, master_names, special_points, selected_points, map);
    read_head_value_file(head_value_file_name(compared_network_folder(settings, identifier, n),
                                              identifier, settings.used_configurations),
                         true, 0, heads, deviations);
    int32_t count = 0;
    // Line k belongs to chamber k; the lines after the last chamber have no chamber, and a
    // file with fewer lines than chambers gives samples for its lines only.
    const int32_t lines = std::min(network.chamber_count, heads.count);
    for (int32_t line = 1; line <= lines; ++line) {
      const int32_t m = map(line);
      double h = heads.values(line), d = deviations.values(line);
      const bool accepted = m >= 1;
      if (accepted) {
        if (settings.master_mode()) {
          h -= master_heads.values(m);
          d -= master_deviations.values(m);
        }
        pool.values.members(1).add_to_list_of_double(h);
        pool.values.members(2).add_to_list_of_double(d);
        pool.networks.add_to_list_of_integer(n);
        pool.working_networks.add_to_list_of_integer(n);
        ++count;
        pool.samples.add_to_list_of_integer(count);
        pool.working_samples.add_to_list_of_integer(count);
      }
      if (scatter) {
        pool.scatter_heads.members(n).add_to_list_of_double(accepted ? h : 0.0);
        pool.scatter_deviations.members(n).add_to_list_of_double(accepted ? d : 0.0);
      }
    }
    pool.network_sample_counts.add_to_list_of_integer(count);
    pool.total += count;
  }
}

}  // namespace nolt
