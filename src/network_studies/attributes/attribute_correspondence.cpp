#include "network_studies/attributes/attribute_correspondence.hpp"

#include <map>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/common/network_types.hpp"
#include "network_studies/correspondence/node_correspondence.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {
namespace {

// Distances below this tie a point to a network point exactly.
constexpr double exact_distance = 1e-6;

// The positions of the chambers in the network's chamber list.
std::map<const CHAMBER*, int32_t> chamber_positions(const NETWORK_BERNOULLI& network) {
  std::map<const CHAMBER*, int32_t> positions;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    positions[network.chamber_slots(k).get()] = k;
  }
  return positions;
}

int32_t position_of(const std::map<const CHAMBER*, int32_t>& positions, const CHAMBER* chamber,
                    const PIPE& pipe) {
  const auto it = positions.find(chamber);
  if (it == positions.end()) stop("The pipe " + pipe.name + " has an end without chamber");
  return it->second;
}

void write_table(const std::string& file, const std::string& text) {
  if (!write_whole_file(file, text)) stop("Error opening file: " + file);
}

}  // namespace

void build_network_point_set(const NETWORK_BERNOULLI& network, Array1<VERTEX>& points,
                             Array1<int32_t>& chamber_numbers) {
  const auto positions = chamber_positions(network);
  std::vector<VERTEX> set;
  std::vector<int32_t> numbers;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    set.emplace_back().copy_vertex(network.chamber_slots(k)->position);
    numbers.push_back(k);
  }
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    const PIPE& pipe = network.pipes(p);
    const int32_t first = position_of(positions, pipe.upstream_chamber, pipe);
    const int32_t second = position_of(positions, pipe.downstream_chamber, pipe);
    const VERTEX& a = pipe.upstream_chamber->position;
    const VERTEX& b = pipe.downstream_chamber->position;
    const int32_t n = pipe.route_vertices.count;
    if (n <= 2) {
      VERTEX& mid = set.emplace_back();
      mid.copy_vertex(a);
      mid.x = (a.x + b.x) / 2.0;
      mid.y = (a.y + b.y) / 2.0;
      mid.z = (a.z + b.z) / 2.0;
      numbers.push_back(first);
      continue;
    }
    // The end vertices are the chambers themselves.
    for (int32_t v = 2; v <= n - 1; ++v) {
      const VERTEX& vertex = pipe.route_vertices.vertex(v);
      set.emplace_back().copy_vertex(vertex);
      numbers.push_back(vertex_distance(vertex, a) < vertex_distance(vertex, b) ? first : second);
    }
  }
  points = Array1<VERTEX>(static_cast<int32_t>(set.size()));
  chamber_numbers = Array1<int32_t>(static_cast<int32_t>(set.size()));
  for (size_t i = 0; i < set.size(); ++i) {
    points(int32_t(i + 1)).copy_vertex(set[i]);
    chamber_numbers(int32_t(i + 1)) = numbers[i];
  }
}

void match_points_to_network(Array1<VERTEX>& network_points, Array1<VERTEX>& attribute_points,
                             std::string_view attribute_file, double cut_distance,
                             std::string_view attribute_name, double maximum_distance,
                             Array1<int32_t>& status, Array1<std::string>& values,
                             Array1<double>& distances, Array1<int32_t>& tied_points,
                             QUADTREE& quadtree) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES read;
  read.init_vertex_with_values_list();
  struct RELEASE {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points;
    ~RELEASE() { deallocate_vertices_with_values(points); }
  } release{read};
  read_vertices_with_values_from_shapefile(read, trim_trailing_blanks(attribute_file), true);
  const int32_t na = read.count;
  const int32_t column = find_element_by_name(attribute_name, read);
  status = Array1<int32_t>(na);
  status.fill(0);
  distances = Array1<double>(na);
  distances.fill(100000.0);
  tied_points = Array1<int32_t>(na);
  tied_points.fill(-1);
  values = Array1<std::string>(na);
  values.fill("X");
  attribute_points = Array1<VERTEX>(na);
  for (int32_t i = 1; i <= na; ++i) {
    attribute_points(i).copy_vertex(*read.vertex_with_values(i).vertex);
  }

  const auto np = static_cast<int32_t>(network_points.size());
  quadtree.finest_size = cut_distance;
  quadtree.init_quadtree_from_points(network_points, np);
  quadtree.build_quadtree(network_points, np);

  Array1<VERTEX> candidates;
  VERTEX corner;
  for (int32_t i = 1; i <= na; ++i) {
    const VERTEX& point = attribute_points(i);
    quadtree.root->find_points_in_quadrant(point, corner, candidates);
    double nearest = maximum_distance;
    for (int32_t c = 1; c <= candidates.size(); ++c) {
      const int32_t number = candidates(c).id;
      if (number < 1 || number > np) continue;  // no point filed in the cell
      const double d = vertex_distance(point, candidates(c));
      if (d < nearest) {
        tied_points(i) = number;
        distances(i) = d;
        nearest = d;
        if (column >= 1) {
          const DYNAMIC_LIST_OF_PARAM& row = read.vertex_with_values(i).values(1);
          if (column <= row.count) values(i) = row.params(column).value;
        }
      }
      if (d <= exact_distance) break;
    }
    if (nearest < exact_distance) {
      status(i) = 2;
    } else if (nearest < maximum_distance) {
      status(i) = 1;
    }
  }
}

std::string attribute_correspondence_file_name(std::string_view network_folder) {
  return std::string(trim_blanks(network_folder)) + "Attr_Correspondance.txt";
}

void find_attribute_correspondence(int32_t network_code, std::string_view attribute_file,
                                   double cut_distance, double maximum_distance,
                                   std::string_view exit_file, std::string_view attribute_name,
                                   std::string_view origin) {
  std::string folder;
  get_network_folder_name(folder, network_code);
  if (trim_blanks(folder).empty()) {
    stop("The network type " + integer_to_text(network_code) + " has no network folder" +
         (origin.empty() ? std::string() : " (" + std::string(origin) + ")"));
  }
  NETWORK_BERNOULLI network;
  std::string directory(trim_blanks(folder));
  import_pipe_network(network, directory);

  Array1<VERTEX> network_points, attribute_points;
  Array1<int32_t> chamber_numbers, status, tied;
  Array1<double> distances;
  Array1<std::string> values;
  QUADTREE quadtree;
  build_network_point_set(network, network_points, chamber_numbers);
  match_points_to_network(network_points, attribute_points, attribute_file, cut_distance,
                          attribute_name, maximum_distance, status, values, distances, tied,
                          quadtree);

  const std::string stem(trim_blanks(folder));
  std::string attribute_table = attribute_correspondence_file_name(stem);
  if (trim_trailing_blanks(exit_file) != "X") {
    attribute_table = std::string(trim_trailing_blanks(exit_file));
    const std::string exit_folder = get_folder_of_path(attribute_table);
    if (!exit_folder.empty() && !folder_exists(exit_folder)) {
      stop("The folder " + exit_folder + " of the exit file " + attribute_table +
           " does not exist");
    }
  }
  std::string attributes, nodes;
  for (int32_t i = 1; i <= status.size(); ++i) {
    if (status(i) == 0) {
      attributes += " -1\n";
      continue;
    }
    const std::string chamber(
        trim_trailing_blanks(network.chamber_slots(chamber_numbers(tied(i)))->name));
    attributes += " " + chamber + "\n";
    nodes += " " + chamber + "," + std::string(trim_trailing_blanks(values(i))) + "\n";
  }
  write_table(attribute_table, attributes);
  write_table(node_correspondence_file_name(stem), nodes);
}

}  // namespace nolt
