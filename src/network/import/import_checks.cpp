#include "network/import/import_checks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "network/import/node_import.hpp"
#include "network/input/element_files.hpp"
#include "network/input/line_splitter.hpp"
#include "network/preparation/name_lists.hpp"

namespace nolt {
namespace {

constexpr std::string_view error = network_import_error;

std::string value_text(double v) {
  std::ostringstream o;
  o.precision(10);
  o << v;
  return o.str();
}

const char* element_kind(int32_t zone) {
  switch (zone) {
    case 1:
      return "pipe";
    case 2:
      return "pump";
    case 3:
      return "valve";
    default:
      return "weir";
  }
}

int32_t zone_vector_count(const ZONE& zone) {
  return zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count : zone.vectors.count;
}

const SEGMENT_PTR* end_record(const VECTOR& v, bool first_end) {
  if (first_end) return v.first_segment;
  return v.closed && v.first_segment != nullptr ? v.first_segment : v.last_segment;
}

// Every in-use element of the four element zones whose two ends have their vertices, in zone
// and file order, with its first and its last end.
template <class F>
void each_element_with_its_ends(const TREE_ZONES& vectors, const F& f) {
  for (int32_t z = 1; z <= std::min<int32_t>(4, vectors.zones.count); ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone_vector_count(zone); ++p) {
      const VECTOR* v = network_vector_at(vectors, z, p);
      if (v == nullptr || !v->used) continue;
      const SEGMENT_PTR* a = end_record(*v, true);
      const SEGMENT_PTR* b = end_record(*v, false);
      if (a == nullptr || b == nullptr || a->vertex == nullptr || b->vertex == nullptr) continue;
      f(z, *v, *a, *b);
    }
  }
}

}  // namespace

void check_element_loops(const TREE_ZONES& network_vectors, std::string_view directory,
                         std::string_view vectors_name) {
  const std::string vectors_file =
      concatenate_texts(directory, std::string(vectors_name) + ".vecz");
  each_element_with_its_ends(network_vectors, [&](int32_t z, const VECTOR& v, const SEGMENT_PTR& a,
                                                  const SEGMENT_PTR& b) {
    const VERTEX& s = *a.vertex;
    const VERTEX& e = *b.vertex;
    const double d = std::sqrt((s.x - e.x) * (s.x - e.x) + (s.y - e.y) * (s.y - e.y) +
                               (s.z - e.z) * (s.z - e.z));
    if (a.vertex != b.vertex && !(d < 1e-5)) return;
    stop(std::string(error) + element_kind(z) + " " + std::string(trim_trailing_blanks(v.name)) +
         " runs from the point (" + value_text(s.x) + ", " + value_text(s.y) + ", " +
         value_text(s.z) + ") back to the same point, a loop that joins it to no other " +
         "element (file " + vectors_file + ")");
  });
}

namespace {

// The node files as the import of the reservoirs and junctions names them.
struct NODE_FILES {
  std::string reservoirs, junctions;
};

NODE_FILES node_files(DYNAMIC_LIST_OF_GROUP& parameters, std::string_view directory) {
  std::string reservoirs = "Reservoirs", junctions = "Extra_data_Junctions";
  parameters.get_text_parameter("Name Directory for reservoirs", "Active options", reservoirs);
  parameters.get_text_parameter("Name Directory for junctions", "Active options", junctions);
  return {concatenate_texts(directory, reservoirs + ".vecr"),
          concatenate_texts(directory, junctions + ".jun")};
}

// Every in-use element end of the four element zones, in zone and file order.
template <class F>
void each_element_end(const TREE_ZONES& vectors, const F& f) {
  for (int32_t z = 1; z <= std::min<int32_t>(4, vectors.zones.count); ++z) {
    const ZONE& zone = vectors.zones.zone(z);
    for (int32_t p = 1; p <= zone_vector_count(zone); ++p) {
      const VECTOR* v = network_vector_at(vectors, z, p);
      if (v == nullptr || !v->used) continue;
      for (const bool first : {true, false}) {
        const SEGMENT_PTR* r = end_record(*v, first);
        if (r != nullptr && r->vertex != nullptr) f(z, *v, first, *r);
      }
    }
  }
}

// The names of the junctions that "Extra_data_Junctions" gives meters (a count above 0) or a
// water exchange. Every record of that meter pair must name a junction of the junction file:
// a record naming another would take its clients to no junction, or from one whose own record
// was renamed; the import stops with the record, its file and the name.
std::unordered_set<std::string> served_junctions(
    const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists, std::string_view directory,
    const std::string& junction_file) {
  std::unordered_set<std::string> names;
  const std::string folder = clean_text(concatenate_texts(directory, "Extra_data_Junctions"), true);
  if (!folder_exists(folder)) return names;
  std::unordered_set<std::string> junctions;
  if (node_lists.count >= 2) {
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(2);
    for (int32_t k = 1; k <= list.count; ++k) {
      const VERTEX* p = list.vertex_with_values(k).vertex;
      if (p != nullptr) junctions.insert(std::string(trim_blanks(p->name)));
    }
  }
  NAME_LIST_TABLE meters, exchanges;
  read_named_list(folder, "ConsMeters", meters);
  read_named_list(folder, "BC_Water_Exchanges", exchanges);
  for (const auto& [base, records] :
       {std::pair<std::string_view, const NAME_LIST_TABLE*>{"ConsMeters", &meters},
        {"BC_Water_Exchanges", &exchanges}}) {
    for (int32_t r = 1; r <= records->records; ++r) {
      const std::string name(trim_blanks(records->cell(r, 1)));
      if (junctions.count(name) > 0) continue;
      stop(std::string(error) + "record " + std::to_string(r) + " of file " +
           named_list_file(folder, base) + " names the junction " + name +
           ", which the junction file " + junction_file + " does not hold");
    }
  }
  for (int32_t r = 1; r <= meters.records; ++r) {
    // A count that is no number is the junction reader's to report, with its file.
    bool number = true;
    const double count = word_to_double(meters.cell(r, 2), &number);
    if (number && count > 0.0) names.insert(std::string(trim_blanks(meters.cell(r, 1))));
  }
  for (int32_t r = 1; r <= exchanges.records; ++r) {
    names.insert(std::string(trim_blanks(exchanges.cell(r, 1))));
  }
  return names;
}

// The node of the node files nearest to `v` in plan, other than `other`, with its distance (m).
std::pair<const VERTEX*, double> nearest_file_node(
    const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists, const VERTEX& v, const VERTEX* other) {
  const VERTEX* best = nullptr;
  double d = std::numeric_limits<double>::infinity();
  for (int32_t i = 1; i <= node_lists.count; ++i) {
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(i);
    for (int32_t k = 1; k <= list.count; ++k) {
      const VERTEX* p = list.vertex_with_values(k).vertex;
      if (p == nullptr || p->group < 1 || p == other) continue;
      const double e = std::hypot(p->x - v.x, p->y - v.y);
      if (e < d) d = e, best = p;
    }
  }
  return {best, d};
}

// The element attributes the element reader takes as numbers, by zone: reals, then integers.
struct NUMBER_ATTRIBUTES {
  std::vector<std::string_view> reals, integers;
};

const NUMBER_ATTRIBUTES& number_attributes(int32_t zone) {
  static const NUMBER_ATTRIBUTES by_zone[4] = {
      {{"Diameter", "Rugosity", "Length", "IC_Vector", "RBUp_Opti", "RBDo_Opti"},
       {"Type_Head", "Subv"}},
      {{"IC_Vector", "Pump_Q_bep", "Pump_O_Fac1", "Pump_IntDo", "Pump_IntUp"}, {"Pump_Type"}},
      {{"IC_Vector", "Width", "Height", "Setting_valve", "Length_valve", "Rugosity_valve",
        "In_FacLoc"},
       {"To_close"}},
      {{"Cf_Dever", "W_Dever", "Seuil_Dever", "IC_Vector"}, {"Law_Dever"}}};
  return by_zone[std::clamp(zone, 1, 4) - 1];
}

bool listed_attribute(const std::vector<std::string_view>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What the element laws need of a number attribute: every real is finite; the dimensions and
// coefficients below are above 0, or 0 and above. A reducing or sustaining valve's set point is
// a head over the datum, of either sign; a flow-control valve's is a flow, 0 or more (see
// valve_type_of).
enum class NEED { finite, positive, not_negative };

NEED attribute_need(int32_t zone, std::string_view name) {
  static const struct {
    int32_t zone;
    std::string_view name;
    NEED need;
  } rules[] = {{3, "Width", NEED::positive},          {3, "Height", NEED::positive},
               {3, "Length_valve", NEED::not_negative},
               {3, "Rugosity_valve", NEED::not_negative}, {3, "In_FacLoc", NEED::not_negative},
               {2, "Pump_O_Fac1", NEED::not_negative},
               {4, "Cf_Dever", NEED::positive},       {4, "W_Dever", NEED::positive}};
  for (const auto& r : rules) {
    if (r.zone == zone && r.name == name) return r.need;
  }
  return NEED::finite;
}

// The texts an attribute of a closed list may hold: the valve types and fittings, the weir
// laws; empty for any other attribute.
const std::vector<std::string_view>& attribute_choices(int32_t zone, std::string_view name) {
  static const std::vector<std::string_view> valve_types{
      "PRV", "PSV", "FCV", "CV", "vanne_levante", "vanne_papillon", "vanne_robinet",
      "vanne_aiguille", "coudes_concentriques"};
  static const std::vector<std::string_view> weir_laws{"1", "2"};
  static const std::vector<std::string_view> none;
  if (zone == 3 && name == "Type_of_Valve") return valve_types;
  if (zone == 4 && name == "Law_Dever") return weir_laws;
  return none;
}

// The valve type an attribute set gives ("PRV" when it names none, as a valve starts).
std::string_view valve_type_of(const DYNAMIC_LIST_OF_PARAM& set) {
  std::string_view type = "PRV";
  for (int32_t k = 1; k <= set.in_use(); ++k) {
    const ONE_PARAM& a = set.params(k);
    if (trim_trailing_blanks(a.name) == "Type_of_Valve") type = trim_blanks(a.value);
  }
  return type;
}

}  // namespace

void check_imported_attribute_numbers(const TREE_ZONES& network_vectors,
                                      std::string_view directory, std::string_view vectors_name) {
  const std::string folder = concatenate_texts(directory, std::string(vectors_name));
  for (int32_t z = 1; z <= std::min<int32_t>(4, network_vectors.zones.count); ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    const NUMBER_ATTRIBUTES& numbers = number_attributes(z);
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      const DYNAMIC_LIST_OF_PARAM* set = vector_attributes(zone, p);
      if (set == nullptr) continue;
      for (int32_t k = 1; k <= set->in_use(); ++k) {
        const ONE_PARAM& a = set->params(k);
        const std::string_view name = trim_trailing_blanks(a.name);
        const std::string_view value = trim_blanks(a.value);
        bool ok = true;
        const char* wanted = a.type_letter == 'D' ? "a number" : "an integer";
        if (a.type_letter == 'D' && listed_attribute(numbers.reals, name)) {
          const double x = word_to_double(value, &ok);
          const NEED need = attribute_need(z, name);
          if (ok && !std::isfinite(x)) ok = false, wanted = "a finite number";
          if (ok && need == NEED::positive && !(x > 0.0)) {
            ok = false, wanted = "a positive finite number";
          }
          if (ok && need == NEED::not_negative && x < 0.0) {
            ok = false, wanted = "a finite number of 0 or more";
          }
          if (ok && z == 3 && name == "Setting_valve" && x < 0.0 && valve_type_of(*set) == "FCV") {
            ok = false, wanted = "a flow of 0 or more for a flow-control valve";
          }
        } else if (a.type_letter == 'I' && listed_attribute(numbers.integers, name)) {
          word_to_integer(value, &ok);
        } else if (z == 1 && a.type_letter == 'I' && name == "Rgh_Opti" && value != "X") {
          // A roughness group, or "X" for none.
          word_to_integer(value, &ok);
          if (!ok) wanted = "a group number or X";
        } else if (z == 3 && name == "Closed_valve" && value.size() > 2) {
          // Two state letters, then the manoeuvre value.
          const double x = word_to_double(value.substr(2), &ok);
          if (!ok || !std::isfinite(x)) {
            ok = false, wanted = "two state letters and a finite manoeuvre value";
          }
        }
        const std::vector<std::string_view>& choices = attribute_choices(z, name);
        if (ok && !choices.empty() && !listed_attribute(choices, value)) {
          ok = false, wanted = z == 3 ? "a valve type or fitting" : "a weir law (1 or 2)";
        }
        if (ok) continue;
        const VECTOR* v = network_vector_at(network_vectors, z, p);
        stop(std::string(error) + element_kind(z) + " " +
             (v != nullptr ? std::string(trim_trailing_blanks(v->name)) : std::to_string(p)) +
             " has the " + std::string(name) + " \"" + std::string(value) + "\", not " + wanted +
             " (file " + join_path(folder, std::string(name) + "." + std::string(1, a.type_letter)) +
             ")");
      }
    }
  }
}

void check_imported_attribute_records(const TREE_ZONES& network_vectors,
                                      std::string_view directory, std::string_view vectors_name) {
  const std::string folder = concatenate_texts(directory, std::string(vectors_name));
  std::vector<std::string> files;
  if (!folder_exists(folder) || list_folder_files(folder, files) != 0) return;
  for (const std::string& f : files) {
    if (!is_network_attribute_file(f)) continue;
    const std::string path = join_path(folder, f);
    // Read as the vector file's reader reads it: whole lines, however long.
    std::FILE* in = open_file(path, "rb");
    if (in == nullptr) continue;
    std::string line;
    int64_t number = 0;
    // The line and the value of each vector's record, by zone and position.
    std::map<std::pair<int32_t, int32_t>, std::pair<int64_t, std::string>> records;
    while (read_line(in, line)) {
      ++number;
      const std::string_view text = trim_blanks(line);
      if (text.empty()) break;
      ListReader reader(text);
      int32_t zone = 0, position = 0;
      std::string value;
      const bool read = reader.read(zone) == ListStatus::ok &&
                        reader.read(position) == ListStatus::ok &&
                        reader.read(value) == ListStatus::ok;
      std::string fault;
      if (!read) {
        fault = "is no record \"zone,position,value\"";
      } else if (zone < 1 || zone > network_vectors.zones.count || position < 1 ||
                 position > network_vectors.zones.zone(zone).vectors_with_values.count) {
        fault = "names no vector of the vector file " +
                concatenate_texts(directory, std::string(vectors_name) + ".vecz");
      }
      if (fault.empty()) {
        // A vector given twice would keep the later of its two values.
        const auto [at, added] = records.try_emplace({zone, position}, number, value);
        if (added) continue;
        const VECTOR* v = network_vector_at(network_vectors, zone, position);
        fault = "gives the " + std::string(element_kind(zone)) + " " +
                (v != nullptr ? std::string(trim_trailing_blanks(v->name))
                              : std::to_string(position)) +
                " a second value, after \"" + at->second.second + "\" on line " +
                std::to_string(at->second.first);
      }
      std::fclose(in);
      stop(std::string(error) + "line " + std::to_string(number) + " of file " + path +
           ", \"" + std::string(text) + "\", " + fault);
    }
    std::fclose(in);
    // A file that is there to give records and holds none leaves every element its default.
    if (records.empty()) {
      stop(std::string(error) + "the attribute file " + path + " holds no record");
    }
    // The attributes every pipe needs: a file that gives them gives them for every pipe.
    const std::string attribute = get_base_name_of_path(remove_file_extension(f));
    if (network_vectors.zones.count < 1 ||
        (attribute != "Diameter" && attribute != "Rugosity" && attribute != "Length")) {
      continue;
    }
    const ZONE& pipes = network_vectors.zones.zone(1);
    for (int32_t p = 1; p <= zone_vector_count(pipes); ++p) {
      const VECTOR* v = network_vector_at(network_vectors, 1, p);
      if (v == nullptr || !v->used || records.count({1, p}) > 0) continue;
      stop(std::string(error) + "pipe " + std::string(trim_trailing_blanks(v->name)) +
           " (vector " + std::to_string(p) + " of zone 1) has no record in file " + path +
           ", which gives every pipe its " + attribute);
    }
  }
}

void check_imported_node_links(const TREE_ZONES& network_vectors,
                               const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                               DYNAMIC_LIST_OF_GROUP& parameters, std::string_view directory,
                               std::string_view vectors_name) {
  // Nodes by list and number, with the element ends that lie on each.
  const int32_t lists = node_lists.count;
  std::vector<std::vector<const VERTEX*>> nodes(static_cast<size_t>(lists) + 1);
  std::vector<std::vector<int32_t>> ends(static_cast<size_t>(lists) + 1);
  for (int32_t i = 1; i <= lists; ++i) {
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(i);
    for (int32_t k = 1; k <= list.count; ++k) {
      const VERTEX* p = list.vertex_with_values(k).vertex;
      if (p == nullptr || p->id < 1) continue;
      auto& by_number = nodes[size_t(i)];
      if (by_number.size() <= size_t(p->id)) by_number.resize(size_t(p->id) + 1, nullptr);
      by_number[size_t(p->id)] = p;
    }
    ends[size_t(i)].assign(nodes[size_t(i)].size(), 0);
  }
  const auto node_of = [&](const SEGMENT_PTR& r) -> const VERTEX* {
    const int32_t i = r.second_number, n = r.vertex->id;
    if (i < 1 || i > lists || n < 1 || size_t(n) >= nodes[size_t(i)].size()) return nullptr;
    return nodes[size_t(i)][size_t(n)];
  };
  each_element_end(network_vectors, [&](int32_t, const VECTOR&, bool, const SEGMENT_PTR& r) {
    if (node_of(r) != nullptr) ++ends[size_t(r.second_number)][size_t(r.vertex->id)];
  });

  // An element from a node back to the same node carries no flow a head difference could
  // drive: its law has no unknown to solve for.
  const std::string vectors_file =
      concatenate_texts(directory, std::string(vectors_name) + ".vecz");
  each_element_with_its_ends(network_vectors, [&](int32_t z, const VECTOR& v, const SEGMENT_PTR& a,
                                                  const SEGMENT_PTR& b) {
    const VERTEX* node = node_of(a);
    if (node == nullptr || node != node_of(b)) return;
    stop(std::string(error) + element_kind(z) + " " + std::string(trim_trailing_blanks(v.name)) +
         " runs from the node " + std::string(trim_trailing_blanks(node->name)) +
         " back to the same node (file " + vectors_file + ")");
  });

  // An end alone on a node that no node file holds is a dead end of the network, unless a
  // node of the files lies nearer to it than its element's other end: then it is an end that
  // misses the node it was drawn to.
  const std::string vector_file = concatenate_texts(directory, std::string(vectors_name) + ".vecz");
  each_element_end(
      network_vectors, [&](int32_t zone, const VECTOR& v, bool first, const SEGMENT_PTR& r) {
        const VERTEX* node = node_of(r);
        if (node == nullptr || node->group >= 1 ||
            ends[size_t(r.second_number)][size_t(r.vertex->id)] != 1) {
          return;
        }
        const SEGMENT_PTR* o = end_record(v, !first);
        if (o == nullptr || o->vertex == nullptr) return;
        const auto [nearest, d] = nearest_file_node(node_lists, *r.vertex, node_of(*o));
        const double reach = std::hypot(o->vertex->x - r.vertex->x, o->vertex->y - r.vertex->y);
        if (nearest == nullptr || !(d < reach)) return;
        stop(std::string(error) + "the " + (first ? "first" : "last") + " end of " +
             element_kind(zone) + " " + std::string(trim_trailing_blanks(v.name)) + " at (" +
             value_text(r.vertex->x) + ", " + value_text(r.vertex->y) +
             ") lies on no reservoir, junction or other element; the nearest node, " +
             std::string(trim_trailing_blanks(nearest->name)) + ", is " + value_text(d) +
             " m away (file " + vector_file + ")");
      });

  // Nodes of the files that no element reaches.
  const NODE_FILES files = node_files(parameters, directory);
  const std::unordered_set<std::string> served =
      served_junctions(node_lists, directory, files.junctions);
  for (int32_t i = 1; i <= std::min(lists, 2); ++i) {
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(i);
    const std::string& file = i == 1 ? files.reservoirs : files.junctions;
    for (int32_t k = 1; k <= list.count; ++k) {
      const VERTEX* p = list.vertex_with_values(k).vertex;
      if (p == nullptr || p->group < 1 || p->id >= 1) continue;
      const std::string name(trim_trailing_blanks(p->name));
      if (i == 2 && served.count(std::string(trim_blanks(name))) > 0) {
        stop(std::string(error) + "junction " + name + " of file " + file +
             " has meters or a water exchange in " +
             concatenate_texts(directory, "Extra_data_Junctions") + " and no element reaches it");
      }
      write_list() << "WARNING: " + std::string(i == 1 ? "reservoir " : "junction ") + name +
                          " of file " + file + " is reached by no element; it is left out";
    }
  }
}

namespace {

// The element attribute files of the folder of a vector file, found by attribute name.
class ATTRIBUTE_FILES {
 public:
  ATTRIBUTE_FILES(std::string_view directory, std::string_view vectors_name)
      : folder_(concatenate_texts(directory, std::string(vectors_name))),
        vectors_(concatenate_texts(directory, std::string(vectors_name) + ".vecz")) {
    if (folder_exists(folder_)) list_folder_files(folder_, files_);
  }
  // The attribute's file, or empty when the folder holds none.
  std::string find(std::string_view attribute) const {
    for (const std::string& f : files_) {
      if (get_base_name_of_path(remove_file_extension(f)) == attribute)
        return join_path(folder_, f);
    }
    return {};
  }
  // The attribute's file, else the vector file the value was measured on.
  std::string file_or_vectors(std::string_view attribute) const {
    std::string f = find(attribute);
    return f.empty() ? vectors_ : f;
  }
  // "file F" for an attribute read from its file, else "no A given".
  std::string source(std::string_view attribute) const {
    const std::string f = find(attribute);
    return f.empty() ? "no " + std::string(attribute) + " given" : "file " + f;
  }

 private:
  std::string folder_, vectors_;
  std::vector<std::string> files_;
};

}  // namespace

void check_imported_pipe_dimensions(const NETWORK_BERNOULLI& network, std::string_view directory,
                                    std::string_view vectors_name) {
  const ATTRIBUTE_FILES files(directory, vectors_name);
  const auto file_of = [&](std::string_view a) { return files.file_or_vectors(a); };
  for (const PIPE& p : network.pipes) {
    const struct {
      const char* what;
      const char* attribute;
      double value;
    } dimensions[] = {{"diameter", "Diameter", p.diameter},
                      {"length", "Length", p.length},
                      {"roughness", "Rugosity", p.roughness}};
    for (const auto& d : dimensions) {
      if (std::isfinite(d.value) && d.value > 0.0) continue;
      stop(std::string(error) + "pipe " + std::string(trim_trailing_blanks(p.name)) + " has the " +
           d.what + " " + value_text(d.value) + ", not a positive finite number (file " +
           file_of(d.attribute) + ")");
    }
  }
}

void check_imported_element_bounds(const NETWORK_BERNOULLI& network, std::string_view directory,
                                   std::string_view vectors_name) {
  const ATTRIBUTE_FILES files(directory, vectors_name);
  const auto refuse = [&](const char* kind, const std::string& name, const char* what,
                          const char* lower, double low, const char* upper, double up) {
    stop(std::string(error) + kind + " " + name + " has the lower bound " + value_text(low) +
         " of its " + what + " above its upper bound " + value_text(up) + " (" + lower + ": " +
         files.source(lower) + "; " + upper + ": " + files.source(upper) + ")");
  };
  // Bounds that are not numbers are the attribute check's to report.
  const auto crossed = [](double low, double up) { return low > up; };
  for (int32_t i = 1; i <= network.pipe_count && i <= network.pipes.size(); ++i) {
    const PIPE& p = network.pipes(i);
    if (crossed(p.roughness_lower_bound, p.roughness_upper_bound)) {
      refuse("pipe", std::string(trim_trailing_blanks(p.name)), "roughness", "RBDo_Opti",
             p.roughness_lower_bound, "RBUp_Opti", p.roughness_upper_bound);
    }
  }
  for (int32_t i = 1; i <= network.pump_count && i <= network.pumps.size(); ++i) {
    const PUMP_LINEAR& u = network.pumps(i);
    for (size_t k = 0; k < u.range_lower_bounds.size(); ++k) {
      if (!crossed(u.range_lower_bounds[k], u.range_upper_bounds[k])) continue;
      refuse("pump", std::string(trim_trailing_blanks(u.name)), "operating range", "Pump_IntDo",
             u.range_lower_bounds[k], "Pump_IntUp", u.range_upper_bounds[k]);
    }
  }
}

void check_imported_names(const TREE_ZONES& network_vectors,
                          const DYNAMIC_SET_OF_VERTEX_WITH_VALUES& node_lists,
                          DYNAMIC_LIST_OF_GROUP& parameters, std::string_view directory,
                          std::string_view vectors_name) {
  // A node of one node file named as a node of the other.
  const NODE_FILES node_file = node_files(parameters, directory);
  std::unordered_map<std::string, const VERTEX*> tanks;
  if (node_lists.count >= 2) {
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& list = node_lists.members(1);
    for (int32_t k = 1; k <= list.count; ++k) {
      const VERTEX* p = list.vertex_with_values(k).vertex;
      if (p != nullptr) tanks.emplace(std::string(trim_blanks(p->name)), p);
    }
    const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& junctions = node_lists.members(2);
    for (int32_t k = 1; k <= junctions.count; ++k) {
      const VERTEX* p = junctions.vertex_with_values(k).vertex;
      if (p == nullptr) continue;
      const std::string name(trim_blanks(p->name));
      if (name == "NoName" || tanks.count(name) == 0) continue;
      stop(std::string(error) + "junction " + name + " of file " + node_file.junctions +
           " has the name of the reservoir " + name + " of file " + node_file.reservoirs);
    }
  }
  // Two elements of one zone of the same name (an inserted pump takes the name of its pipe,
  // in another zone).
  const std::string vectors_file =
      concatenate_texts(directory, std::string(vectors_name) + ".vecz");
  for (int32_t z = 1; z <= std::min<int32_t>(4, network_vectors.zones.count); ++z) {
    const ZONE& zone = network_vectors.zones.zone(z);
    std::unordered_map<std::string, int32_t> positions;
    for (int32_t p = 1; p <= zone_vector_count(zone); ++p) {
      const VECTOR* v = network_vector_at(network_vectors, z, p);
      if (v == nullptr || !v->used) continue;
      const std::string name(trim_blanks(v->name));
      if (name.empty()) continue;
      const auto [at, added] = positions.emplace(name, p);
      if (added) continue;
      stop(std::string(error) + element_kind(z) + " " + name + " (vector " + std::to_string(p) +
           " of zone " + std::to_string(z) + ") has the name of the " + element_kind(z) +
           " of vector " + std::to_string(at->second) + " (file " + vectors_file + ")");
    }
  }
}

}  // namespace nolt
