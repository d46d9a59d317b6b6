#include "network_studies/classification/classification_files.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network_studies/classification/head_values.hpp"
#include "network_studies/common/study_files.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"

namespace nolt {
namespace {

// "_" and the absolute identifier of every compared network, in order.
std::string identifier_suffixes(const DYNAMIC_LIST_OF_INTEGER& identifiers) {
  std::string text;
  for (int32_t n = 1; n <= identifiers.count; ++n) {
    text += "_" + absolute_identifier_text(identifiers.values(n));
  }
  return text;
}

// A free-format integer, right-aligned in 12 characters.
std::string list_integer(int32_t value) {
  char field[16];
  std::snprintf(field, sizeof field, "%12d", value);
  return field;
}

void write_file(const std::string& name, const std::string& text) {
  if (!write_whole_file(name, text)) stop("Error opening file: " + name);
}

}  // namespace

std::string group_file_name(const CLASSIFICATION_SETTINGS& settings, std::string_view folder,
                            const DYNAMIC_LIST_OF_INTEGER& identifiers) {
  std::string stem = "Graphs_Groups";
  if (settings.master_mode()) stem += "Main_" + integer_to_text(settings.master);
  return folder_as_directory(std::string(folder)) + stem + identifier_suffixes(identifiers) +
         ".txt";
}

std::string boundary_file_name(const CLASSIFICATION_SETTINGS& settings,
                               const DYNAMIC_LIST_OF_INTEGER& identifiers) {
  std::string name = "Comm_Bound";
  if (settings.master_mode()) {
    name = folder_as_directory(master_network_folder(settings)) + name + "_" +
           integer_to_text(settings.master);
  }
  return name + identifier_suffixes(identifiers) + ".txt";
}

void write_group_files(const CLASSIFICATION_SETTINGS& settings,
                       const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                       const DYNAMIC_LIST_OF_INTEGER& identifiers,
                       const Array1<std::string>& master_names,
                       const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                       const DYNAMIC_LIST_OF_INTEGER& selected_points,
                       const POOLED_CLASSIFICATION& c) {
  Array1<int32_t> map;
  for (int32_t n = 1; n <= identifiers.count; ++n) {
    const NETWORK_BERNOULLI& network = *networks[size_t(n - 1)];
    const std::string name = group_file_name(
        settings, compared_network_folder(settings, identifiers.values(n), n), identifiers);
    // The chambers that gave a sample, by the same map as the pooling, take the samples in
    // order; in master mode a chamber without a namesake in the master thus gets 0 0 and the
    // rows stay in step with the samples.
    reference_chamber_map(settings, network, master_names, special_points, selected_points, map);
    const DYNAMIC_LIST_OF_INTEGER& heads = c.groups[0].members(n);
    const DYNAMIC_LIST_OF_INTEGER& deviations = c.groups[1].members(n);
    std::string text;
    int32_t s = 1;
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      if (map(j) < 1 || s > heads.count) {
        text += list_integer(0) + list_integer(0) + "\n";
        continue;
      }
      text += list_integer(heads.values(s)) + list_integer(deviations.values(s)) + "\n";
      ++s;
    }
    write_file(name, text);
  }
}

void write_boundary_file(const CLASSIFICATION_SETTINGS& settings,
                         const DYNAMIC_LIST_OF_INTEGER& identifiers,
                         const POOLED_CLASSIFICATION& c) {
  std::string text;
  const DYNAMIC_LIST_OF_DOUBLE& heads = c.boundaries.members(1);
  const DYNAMIC_LIST_OF_DOUBLE& deviations = c.boundaries.members(2);
  for (int32_t r = 1; r <= heads.count; ++r) {
    text +=
        list_directed_double(heads.values(r)) + list_directed_double(deviations.values(r)) + "\n";
  }
  write_file(boundary_file_name(settings, identifiers), text);
}

void export_scatter_common_nodes(const CLASSIFICATION_SETTINGS& settings,
                                 const DYNAMIC_LIST_OF_INTEGER& identifiers,
                                 const std::vector<std::unique_ptr<NETWORK_BERNOULLI>>& networks,
                                 const DYNAMIC_SET_OF_DOUBLE& heads,
                                 const DYNAMIC_SET_OF_DOUBLE& deviations,
                                 const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& special_points,
                                 const DYNAMIC_LIST_OF_INTEGER& selected_points) {
  if (identifiers.count < 2) return;
  const NETWORK_BERNOULLI& first = *networks[0];
  const Array1<std::string> first_names = network_chamber_names(first);
  const int32_t first_identifier = identifiers.values(1);
  const std::string directory =
      folder_as_directory(compared_network_folder(settings, first_identifier));
  const std::string first_text = integer_to_text(first_identifier);
  Array1<int32_t> map;
  for (int32_t i = 2; i <= identifiers.count; ++i) {
    const std::string third = integer_to_text(identifiers.values(i));
    const std::string h_name = compose_result_file_name(
        directory, {"ScatterH", first_text.substr(0, 8), third}, "_", ".txt");
    const std::string d_name = compose_result_file_name(
        directory, {"ScatterSTD", first_text.substr(0, 10), third}, "_", ".txt");
    const NETWORK_BERNOULLI& network = *networks[size_t(i - 1)];
    select_nodes_by_position(network, first_names, map, 1, &special_points, &selected_points);
    const DYNAMIC_LIST_OF_DOUBLE& h1 = heads.members(1);
    const DYNAMIC_LIST_OF_DOUBLE& d1 = deviations.members(1);
    const DYNAMIC_LIST_OF_DOUBLE& hi = heads.members(i);
    const DYNAMIC_LIST_OF_DOUBLE& di = deviations.members(i);
    std::string h_text, d_text;
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      const int32_t m = map(j);
      // A chamber without a value on either side writes no line.
      if (m < 1 || m > h1.count || j > hi.count) continue;
      h_text += list_directed_double(h1.values(m)) + list_directed_double(hi.values(j)) + "\n";
      d_text += list_directed_double(d1.values(m)) + list_directed_double(di.values(j)) + "\n";
    }
    write_file(h_name, h_text);
    write_file(d_name, d_text);
  }
}

}  // namespace nolt
