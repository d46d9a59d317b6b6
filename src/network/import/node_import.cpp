#include "network/import/node_import.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/import/import_checks.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"
#include "network/input/table_checks.hpp"

namespace nolt {

namespace {

double distance(const VERTEX& a, const VERTEX& b, int32_t dims) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  if (dims == 1) return std::fabs(dx);
  if (dims == 2) return std::sqrt(dx * dx + dy * dy);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void report_same_coordinates(const VERTEX& first, const VERTEX& second) {
  write_list() << "The two following nodes have the same coordinates : "
               << std::string(trim_trailing_blanks(first.name)) << " and "
               << std::string(trim_trailing_blanks(second.name));
}

// The number of vectors of a zone of the network vector set.
int32_t vector_count(const ZONE& zone) {
  return zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count
                                            : zone.vectors.count;
}

}  // namespace

bool is_network_attribute_file(std::string_view file_name) {
  return trim_trailing_blanks(get_file_extension(file_name)).size() == 2;
}

const DYNAMIC_LIST_OF_PARAM* vector_attributes(const ZONE& zone, int32_t position) {
  if (position < 1 || position > zone.vectors_with_values.count) return nullptr;
  const VECTOR_WITH_VALUES& o = zone.vectors_with_values.vector_with_values(position);
  return o.values.size() >= 1 ? &o.values(1) : nullptr;
}

void read_node_file(DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& nodes, std::string_view file,
                    const char* node_kind, const char* elevation) {
  nodes.init_vertex_with_values_list();
  nodes.increment = 1;
  NETWORK_TEXT_FILE in(file);
  std::string line;
  if (!in.read_line(line)) return;  // the header, skipped
  DYNAMIC_LIST_OF_CHARACTER words;
  std::unordered_map<std::string, int64_t> lines_of_names;
  while (in.read_line(line)) {
    clear_words(words);
    parse_line_into_words(line, ',', words);
    const int32_t n = words.count;
    if (n < 2) break;
    if (n > 4) {
      write_list() << "Problème de fichier pour le fichier de coordonnées de noeuds actuellement lu";
      write_list() << in.path() << " (line " << std::to_string(in.line_number()) << ")";
      break;
    }
    const std::string name = n == 2 ? "NoName" : word_of(words, n);
    // A node placed or raised by a text that is no number, or by a field of blanks (which reads
    // as the sentinel -99999 of a missing value), would join the network at -99999: the import
    // stops with the node, its value and the file.
    const auto coordinate = [&](int32_t k, const char* what) {
      bool ok = true;
      const std::string word = word_of(words, k);
      const double v = word_to_double(word, &ok);
      if (!ok || !std::isfinite(v) || trim_blanks(word).empty()) {
        stop(std::string(network_import_error) + node_kind + " " + name + " of file " +
             in.path() + " (line " + std::to_string(in.line_number()) + ") has the " + what +
             " \"" + std::string(trim_blanks(word)) + "\", not a finite number");
      }
      return v;
    };
    // The attribute files name their nodes: a name given twice would leave one of the two
    // nodes without its records.
    if (n > 2) {
      const auto [at, added] = lines_of_names.emplace(std::string(trim_blanks(name)), in.line_number());
      if (!added) {
        stop(std::string(network_import_error) + node_kind + " " + name + " of file " +
             in.path() + " (line " + std::to_string(in.line_number()) +
             ") has the name of the node of line " + std::to_string(at->second));
      }
    }
    const double x = coordinate(1, "x coordinate");
    const double y = coordinate(2, "y coordinate");
    const double z = n == 4 ? coordinate(3, elevation) : 0.0;
    auto* vertex = new VERTEX;
    vertex->set_vertex(x, y, z, 3);
    vertex->name = name;
    vertex->id = 0;
    auto* node = new VERTEX_WITH_VALUES;
    node->init_vertex_with_values(vertex, true, true);
    nodes.add_vertex_with_values_to_list(node);
  }
}

void read_fixed_vectors(DYNAMIC_LIST_OF_CHARACTER& names, std::string_view directory) {
  init_name_table(names);
  const std::string path = concatenate_texts(directory, "Network_Vectors/Fixed_Vec.FV");
  if (!file_exists(path)) return;
  NETWORK_TEXT_FILE in(path);
  std::string line;
  if (!in.read_line(line)) return;
  const int32_t n = in.to_integer(line);
  for (int32_t i = 1; i <= n; ++i) {
    if (!in.read_line(line)) {
      warn_count_beyond_end(in, n, i - 1);
      return;
    }
    const std::array<std::string, 1> row{std::string(trim_trailing_blanks(line))};
    names.add_row_to_list_of_character(row);
  }
}

void count_pattern_folders(std::string_view directory, int32_t& exchange_count,
                           int32_t& imposed_volume_count) {
  exchange_count = 0;
  imposed_volume_count = 0;
  const std::string folder = concatenate_texts(directory, "Patterns");
  if (!folder_exists(folder)) return;
  std::vector<std::string> subs;
  list_sub_folders(folder, subs);
  exchange_count = static_cast<int32_t>(subs.size());
  DYNAMIC_LIST_OF_CHARACTER words;
  for (const std::string& sub : subs) {
    std::string name = sub;
    clear_words(words);
    parse_line_into_words(name, ',', words);
    if (words.count >= 1 && word_of(words, 1) == "Saved") {
      --exchange_count;
      continue;
    }
    std::vector<std::string> files;
    list_folder_files(join_path(folder, sub), files);
    for (const std::string& f : files) {
      if (trim_trailing_blanks(get_file_extension(f)) == ".vimp") {
        ++imposed_volume_count;
        --exchange_count;
      }
    }
  }
}

void check_zone_attributes(const ZONE& zone, std::string_view check_file) {
  const int32_t n = vector_count(zone);
  if (n < 1) return;
  const auto count_of = [&](int32_t i) {
    const DYNAMIC_LIST_OF_PARAM* a = vector_attributes(zone, i);
    return a != nullptr ? a->count : 0;
  };
  const auto name_of = [&](int32_t i) {
    const VECTOR* v = network_vector_at(*zone.parent, zone.position, i);
    return v != nullptr ? std::string(trim_trailing_blanks(v->name)) : std::string();
  };
  const int32_t a = count_of(1);
  std::string out;
  bool mismatch = false;
  for (int32_t i = 2; i <= n; ++i) {
    if (count_of(i) == a) continue;
    mismatch = true;
    const bool first_richer = a > count_of(i);
    const int32_t g = first_richer ? 1 : i;
    const int32_t h = first_richer ? i : 1;
    const DYNAMIC_LIST_OF_PARAM* ga = vector_attributes(zone, g);
    const DYNAMIC_LIST_OF_PARAM* ha = vector_attributes(zone, h);
    for (int32_t p = 1; ga != nullptr && p <= ga->count; ++p) {
      const std::string_view wanted = trim_trailing_blanks(ga->params(p).name);
      bool found = false;
      for (int32_t q = 1; ha != nullptr && q <= ha->count && !found; ++q) {
        found = trim_trailing_blanks(ha->params(q).name) == wanted;
      }
      if (found) continue;
      out += integer_to_text(zone.position) + "," + integer_to_text(i) + "," + name_of(h) + "," +
             std::string(wanted) + "\n";
    }
  }
  // A zone with a vector of another count gets its file even when the richer vector only
  // repeats names, so that no check file of an earlier run is left standing beside it.
  if (!mismatch) return;
  const std::string path(trim_trailing_blanks(check_file));
  if (!write_whole_file(path, out)) write_list() << "WARNING: cannot write the file " << path;
}

void write_disconnected_elements(TREE_ZONES& network_vectors, std::string& folder) {
  int32_t main = 0, largest = -1;
  for (int32_t t = 1; t <= network_vectors.nb_trees; ++t) {
    if (network_vectors.trees(t).branches.count > largest) {
      largest = network_vectors.trees(t).branches.count;
      main = t;
    }
  }
  folder = clean_text(folder, true);
  const std::string path = folder + "Disco_elems.txt";
  write_list() << "Disconnected elements. See file :";
  write_list() << path;
  std::string out;
  for (int32_t t = 1; t <= network_vectors.nb_trees; ++t) {
    if (t == main) continue;
    out += "Arbre n*" + integer_to_text(t) + "\n";
    const TREE_VECTORS& tree = network_vectors.trees(t);
    for (int32_t b = 1; b <= tree.branches.count; ++b) {
      int32_t zone = 0, position = 0;
      bool positive = false, with_values = false;
      network_vectors.get_zone_and_vector_of_index(tree.branches.values(b), zone, position,
                                                   positive, with_values);
      out += integer_to_text(zone) + "," + integer_to_text(position) + "\n";
    }
  }
  if (!write_whole_file(path, out)) write_list() << "WARNING: cannot write the file " << path;
}

void check_duplicate_node_coordinates(DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists) {
  constexpr double tolerance = 1e-5;
  for (int32_t l = 1; l <= node_lists.count; ++l) {
    DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(l);
    for (int32_t i = 1; i <= list.count; ++i) list.vertex_with_values(i).vertex->group = i;
    sort_vertices_with_values(list);
    for (int32_t i = 1; i <= list.count; ++i) list.vertex_with_values(i).vertex->id = 0;
    if (list.count < 2) continue;
    const VERTEX* r = list.vertex_with_values(1).vertex;
    for (int32_t i = 2; i <= list.count; ++i) {
      const VERTEX* q = list.vertex_with_values(i).vertex;
      if (distance(*q, *r, q->nb_coords) < tolerance) {
        report_same_coordinates(*r, *q);
      } else {
        r = q;
      }
    }
  }
  for (int32_t k = 1; k <= node_lists.count; ++k) {
    for (int32_t l = k + 1; l <= node_lists.count; ++l) {
      const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& a = node_lists.members(k);
      const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& b = node_lists.members(l);
      if (a.count < 1 || b.count < 1) continue;
      int32_t t = 1, h = 1;
      while (t <= a.count && h <= b.count) {
        const VERTEX& vt = *a.vertex_with_values(t).vertex;
        const VERTEX& vh = *b.vertex_with_values(h).vertex;
        if (distance(vt, vh, vh.nb_coords) < tolerance) {
          report_same_coordinates(vh, vt);
          ++t;
        } else if (vt.x > vh.x) {
          ++h;
        } else {
          ++t;
        }
      }
    }
  }
}

void import_reservoirs_and_junctions(TREE_ZONES& network_vectors, DYNAMIC_LIST_OF_GROUP& parameters,
                                     NETWORK_BERNOULLI& network, std::string& directory,
                                     DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                                     DYNAMIC_LIST_OF_CHARACTER& fixed_vectors, bool& success,
                                     int32_t& exchange_count, int32_t& imposed_volume_count,
                                     int32_t& exchanges_imposed, std::string& vectors_name) {
  success = true;
  exchanges_imposed = -1;
  vectors_name = "Network_Vectors";
  std::string reservoirs_name = "Reservoirs";
  std::string junctions_name = "Extra_data_Junctions";
  directory = clean_text(directory, true);
  std::string disconnected_folder = directory;

  const std::string_view g = "Active options";
  int32_t imposed_volumes_option = 0, imposed_exchanges_option = 0;
  parameters.get_integer_parameter("Number of relations for imposed volumes for each reservoir", g,
                                   imposed_volumes_option);
  parameters.get_integer_parameter("Number of imposed exchanges for each junction", g,
                                   imposed_exchanges_option);
  parameters.get_integer_parameter("Exchanges have to be imposed", g, exchanges_imposed);
  parameters.get_text_parameter("Name Directory for connectors El.", g, vectors_name);
  parameters.get_text_parameter("Name Directory for reservoirs", g, reservoirs_name);
  parameters.get_text_parameter("Name Directory for junctions", g, junctions_name);
  parameters.get_text_parameter("Directory to include disconnected elements of the main network",
                                g, disconnected_folder);
  vectors_name = std::string(trim_trailing_blanks(vectors_name));
  network.directory = directory;

  const std::string vector_file = concatenate_texts(directory, vectors_name + ".vecz");
  if (!file_exists(vector_file)) {
    success = false;
    return;
  }
  // The folder beside the vector file also holds the network's own files (fixed vectors,
  // first values, coefficients, curves): only the attribute files, whose extension is their
  // one-letter kind, are read as attributes.
  network_vectors.accept_value_file = is_network_attribute_file;
  network_vectors.read_zones_file(vector_file, std::nullopt, std::nullopt, false, true);
  for (int32_t z = 1; z <= network_vectors.zones.count; ++z) {
    check_zone_attributes(network_vectors.zones.zone(z),
                          concatenate_texts(directory, "check_zone_" + integer_to_text(z) + ".s"));
  }
  // A vertex that is no finite point would place an element end nowhere.
  for (int32_t z = 1; z <= network_vectors.zones.count; ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    const int32_t count =
        zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count : zone.vectors.count;
    for (int32_t p = 1; p <= count; ++p) {
      const VECTOR* v = network_vector_at(network_vectors, z, p);
      if (v == nullptr) continue;
      int32_t k = 0;
      for (const SEGMENT_PTR* r = v->first_segment; r != nullptr; r = r->next) {
        ++k;
        if (r->vertex != nullptr && !(std::isfinite(r->vertex->x) && std::isfinite(r->vertex->y) &&
                                      std::isfinite(r->vertex->z))) {
          stop(std::string(network_import_error) + "vertex " + std::to_string(k) + " of the vector " +
               std::string(trim_trailing_blanks(v->name)) + " of zone " + std::to_string(z) +
               " of file " + vector_file + " lies at (" + network_value_text(r->vertex->x) + ", " +
               network_value_text(r->vertex->y) + ", " + network_value_text(r->vertex->z) +
               "), not a finite point");
        }
        if (r->next == v->first_segment) break;  // a closed vector's ring
      }
    }
  }
  network_vectors.build_tree_network();
  if (network_vectors.nb_trees > 1) {
    write_list() << "Certains éléments du réseau ne sont pas connectés entre eux, veuillez revoir "
                    "les fichiers d entrée. Fin Programme";
    write_disconnected_elements(network_vectors, disconnected_folder);
    success = false;
    return;
  }
  if (network_vectors.nb_trees == 0) {
    write_list() << "There is no upstream node to build the network";
  }

  read_fixed_vectors(fixed_vectors, network.directory);
  count_pattern_folders(directory, exchange_count, imposed_volume_count);
  if (imposed_exchanges_option > 0) exchange_count = imposed_exchanges_option;
  if (exchanges_imposed == 0) exchanges_imposed = exchange_count;
  if (imposed_volumes_option > 0) imposed_volume_count = imposed_volumes_option;

  // The nodes are read straight into the two lists of the set, which then owns them.
  node_lists.free_vertex_with_values_list_set();
  node_lists.init_vertex_with_values_list_set(1);
  node_lists.add_vertex_with_values_list_to_set();
  node_lists.add_vertex_with_values_list_to_set();
  const std::string reservoirs = concatenate_texts(directory, reservoirs_name + ".vecr");
  if (file_exists(reservoirs)) {
    read_node_file(node_lists.members(1), reservoirs, "reservoir", "bottom");
    // The network export writes a file of its header alone for a network without reservoir:
    // read back, it is the empty list a missing file gives.
    if (node_lists.members(1).count < 1) write_list() << "Aucun reservoir detecte dans le reseau";
  } else {
    write_list() << "Aucun reservoir detecte dans le reseau";
  }
  const std::string junctions = concatenate_texts(directory, junctions_name + ".jun");
  if (file_exists(junctions)) {
    read_node_file(node_lists.members(2), junctions, "junction", "ground");
  } else {
    write_list() << "Aucune jonction avec prelevement detectee dans le reseau";
  }
  check_duplicate_node_coordinates(node_lists);
}

}  // namespace nolt
