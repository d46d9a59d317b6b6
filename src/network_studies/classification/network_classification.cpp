#include "network_studies/classification/network_classification.hpp"

#include <memory>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/classification/classification_files.hpp"
#include "network_studies/classification/classification_settings.hpp"
#include "network_studies/classification/head_values.hpp"
#include "network_studies/classification/pooled_classification.hpp"
#include "network_studies/common/study_files.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

void import_network_of_folder(NETWORK_BERNOULLI& network, const std::string& folder) {
  std::string directory = folder;
  import_pipe_network(network, directory);
}

// The points of the special-node shapefile whose value in the chosen column is not "0".
void select_special_points(const CLASSIFICATION_SETTINGS& s,
                           DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                           DYNAMIC_LIST_OF_INTEGER& selected) {
  read_vertices_with_values_from_shapefile(points, trim_trailing_blanks(s.special_nodes), true);
  const int32_t column = find_element_by_name(s.special_column, points);
  if (column < 1 && points.count > 0) {
    stop("The special nodes " + std::string(trim_trailing_blanks(s.special_nodes)) +
         " have no column " + std::string(trim_trailing_blanks(s.special_column)));
  }
  for (int32_t p = 1; p <= points.count; ++p) {
    const DYNAMIC_LIST_OF_PARAM& values = points.vertex_with_values(p).values(1);
    if (column > values.count) continue;
    if (trim_trailing_blanks(values.params(column).value) != "0")
      selected.add_to_list_of_integer(p);
  }
}

}  // namespace

void classify_network_results(DYNAMIC_LIST_OF_GROUP& parameters) {
  CLASSIFICATION_SETTINGS s;
  read_classification_settings(parameters, s);

  NETWORK_BERNOULLI master;
  Array1<std::string> master_names;
  if (s.master_mode()) {
    import_network_of_folder(master, master_network_folder(s));
    master_names = network_chamber_names(master);
  }
  std::vector<std::unique_ptr<NETWORK_BERNOULLI>> networks;

  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES special_points;
  special_points.init_vertex_with_values_list();
  // The points read own their vertices; they go with the study, also when it stops.
  struct RELEASE {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points;
    ~RELEASE() { deallocate_vertices_with_values(points); }
  } release{special_points};
  DYNAMIC_LIST_OF_INTEGER selected;
  selected.init_list_of_integer(10);
  if (trim_trailing_blanks(s.special_column) != "X" &&
      trim_trailing_blanks(s.special_nodes) != "X") {
    select_special_points(s, special_points, selected);
  }

  DYNAMIC_LIST_OF_INTEGER identifiers;
  identifiers.init_list_of_integer(10);
  for (int32_t n = 1; n <= s.network_count; ++n) {
    int32_t identifier = -1;
    parameters.get_integer_parameter("ID of network n" + integer_to_text(n), "Graphics",
                                     identifier);
    identifiers.add_to_list_of_integer(identifier);
    networks.push_back(std::make_unique<NETWORK_BERNOULLI>());
    import_network_of_folder(*networks.back(), compared_network_folder(s, identifier, n));
  }
  if (identifiers.count > 0) {
    // A group count below 1 is refused before any file is read, naming its key and the
    // study file the group was read from.
    const std::string source = study_file_of_group(parameters, "Graphics");
    const std::string file = !source.empty() ? ", study file " + source : std::string();
    compute_group_bounds(s.group_count, 0,
                         "key \"Number of classification groups\" of group \"Graphics\"" + file);
    SAMPLE_POOL pool;
    pool_head_value_files(s, networks, identifiers, master_names, special_points, selected, pool);
    if (s.collect_scatter()) {
      export_scatter_common_nodes(s, identifiers, networks, pool.scatter_heads,
                                  pool.scatter_deviations, special_points, selected);
    }
    POOLED_CLASSIFICATION classification;
    classify_pooled_samples(pool, s.group_count, classification);
    write_group_files(s, networks, identifiers, master_names, special_points, selected,
                      classification);
    write_boundary_file(s, identifiers, classification);
  }
}

}  // namespace nolt
