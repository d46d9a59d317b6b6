#include "network_studies/comparisons/compared_export.hpp"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/model/network.hpp"
#include "network_studies/comparisons/compared_networks.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

constexpr std::string_view export_group = "Export_net";
constexpr std::string_view graphics_group = "Graphics";

// Frees the points and their values on every way out of one network's export.
struct RELEASED_POINTS {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES list;
  RELEASED_POINTS() { list.init_vertex_with_values_list(); }
  ~RELEASED_POINTS() { deallocate_vertices_with_values(list); }
};

std::string magnitude_text(int32_t id) {
  return std::to_string(std::llabs(static_cast<long long>(id)));
}

}  // namespace

std::string compared_groups_file_name(int32_t comparison_code, int32_t main_network,
                                      const std::vector<int32_t>& identifiers) {
  std::string name = comparison_code == 1
                         ? concatenate_texts("Graphs_GroupsMain_", integer_to_text(main_network))
                         : std::string("Graphs_Groups");
  for (const int32_t id : identifiers) name += "_" + magnitude_text(id);
  return name + ".txt";
}

std::vector<std::pair<std::string, std::string>> read_compared_groups_file(const std::string& file,
                                                                           int32_t chamber_count) {
  ListRecordFile in(file);
  std::vector<std::pair<std::string, std::string>> records;
  int64_t extra = 0;
  std::string first, second;
  while (in.try_read({&first, &second})) {
    if (static_cast<int64_t>(records.size()) < chamber_count) {
      records.emplace_back(first, second);
    } else {
      ++extra;
    }
  }
  const auto held = static_cast<int64_t>(records.size()) + extra;
  if (held < chamber_count) {
    stop("The groups file " + file + " holds " + std::to_string(held) + " records for " +
         integer_to_text(chamber_count) + " chambers");
  }
  if (extra > 0) {
    write_list() << "WARNING: the groups file " << file << " holds " << std::to_string(held)
                 << " records for " << integer_to_text(chamber_count)
                 << " chambers; the records beyond the chambers are ignored";
  }
  return records;
}

void export_compared_networks_shapefiles(DYNAMIC_LIST_OF_GROUP& parameters) {
  int32_t count = 1, comparison_code = 0, main_network = 4;
  std::string suffix = "X", special = "X";
  parameters.get_integer_parameter("Number of export networks", export_group, count);
  parameters.get_integer_parameter("Comparison to main network", export_group, comparison_code);
  parameters.get_integer_parameter("Main network", export_group, main_network);
  parameters.get_text_parameter("Suffix name network", graphics_group, suffix);
  parameters.get_text_parameter("Special attribute column", graphics_group, special);
  if (count < 1) return;

  std::vector<int32_t> identifiers(static_cast<size_t>(count), -1);
  for (int32_t i = 1; i <= count; ++i) {
    parameters.get_integer_parameter("ID of network n" + integer_to_text(i), export_group,
                                     identifiers[static_cast<size_t>(i - 1)]);
  }
  const std::string groups_file =
      compared_groups_file_name(comparison_code, main_network, identifiers);
  // Exactly "X" means no special column; a lower-case x is a column name.
  const bool special_column = special != "X";

  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t id = identifiers[static_cast<size_t>(i - 1)];
    const std::string name =
        id <= 0 ? suffixed_network_name(suffix, id)
                : network_folder_of_type(id, "ID of network n" + integer_to_text(i));
    networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    NETWORK_BERNOULLI& network = *networks.back();
    std::string directory = name;
    import_pipe_network(network, directory);

    const std::string folder = clean_text(name, true);
    const auto records = read_compared_groups_file(folder + groups_file, network.chamber_count);
    RELEASED_POINTS released;
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points = released.list;
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      // The point owns a copy of the position, so that the network can go first.
      auto* vertex = new VERTEX;
      vertex->copy_vertex(network.chamber(k).position);
      auto* point = new VERTEX_WITH_VALUES;
      point->init_vertex_with_values(vertex, true, true);
      DYNAMIC_LIST_OF_PARAM& values = point->values(1);
      const auto& [diff_h, diff_std] = records[static_cast<size_t>(k - 1)];
      values.add_parameter(diff_h, "Diff_H", std::nullopt, true);
      values.add_parameter(diff_std, "Diff_STD", std::nullopt, true);
      if (special_column && i == 1) values.add_parameter("0", special, std::nullopt, true);
      points.add_vertex_with_values_to_list(point);
    }
    std::string base = folder + "Exp_Shape_" + integer_to_text(comparison_code) + "_" +
                       integer_to_text(id) + "_" + integer_to_text(count);
    if (special_column && i == 1) base += "_SpecAttr";
    export_vertices_with_values_to_shapefile_z(points, base);
  }
}

}  // namespace nolt
