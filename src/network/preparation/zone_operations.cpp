#include "network/preparation/zone_operations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/console/console.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"

namespace nolt {

namespace {

constexpr double class_tolerance = 1e-6;
constexpr double end_tolerance = 1e-5;

// The real of value p of a vector with values (an absent or empty value reads -99999.0).
double value_at(const VECTOR_WITH_VALUES& v, int32_t p) {
  if (v.values.size() < 1 || p < 1 || p > v.values(1).count) return text_to_double("");
  return text_to_double(v.values(1).params(p).value);
}

// The value of the last parameter of that name, or nothing.
const std::string* named_value(const VECTOR_WITH_VALUES& v, std::string_view name) {
  if (v.values.size() < 1) return nullptr;
  const DYNAMIC_LIST_OF_PARAM& g = v.values(1);
  const std::string* found = nullptr;
  for (int32_t k = 1; k <= g.count; ++k) {
    if (network_names_match(g.params(k).name, name)) found = &g.params(k).value;
  }
  return found;
}

std::string vector_file_of(std::string_view directory) {
  return join_path(directory, "Network_Vectors.vecz");
}

// Reads a network's vector file; the vectors of its first zone are vectors with values even
// when the file has no value folder (they then carry no values).
void read_network_vectors(ZONES& zones, std::string_view directory) {
  zones.read_zones_file(vector_file_of(directory), std::nullopt, std::nullopt, false, true);
  if (zones.zones.count < 1) return;
  ZONE& zone = zones.zones.zone(1);
  if (zone.vectors_with_values.count > 0) return;
  for (int32_t j = 1; j <= zone.vectors.count; ++j) {
    auto* w = new VECTOR_WITH_VALUES();
    w->init_vector_with_values(&zone.vectors.vector(j), true, true);
    zone.vectors_with_values.add_vector_with_values_to_list(w);
  }
}

// The vector of a zone's list of vectors with values when it is not empty, else of its plain
// list; none for a number outside the list.
VECTOR* listed_vector(const ZONE& zone, int32_t j) {
  if (j < 1) return nullptr;
  if (zone.vectors_with_values.count > 0) {
    return j <= zone.vectors_with_values.count ? zone.vectors_with_values.vector_with_values(j).vector
                                               : nullptr;
  }
  return j <= zone.vectors.count ? &zone.vectors.vector(j) : nullptr;
}

SEGMENT_PTR* end_record(VECTOR& v, bool first) {
  if (v.first_segment == nullptr || v.nb_vertices < 1) return nullptr;
  return first ? v.first_segment : (v.closed ? v.first_segment : v.last_segment);
}

}  // namespace

void collect_unpaired_tree_branches(const TREE_ZONES& zones, DYNAMIC_SET_OF_INTEGERS& branches) {
  if (branches.count > 0) free_array_of_integer_lists(branches);
  branches.init_set_of_integers(1);
  for (int32_t t = 1; t <= zones.nb_trees; ++t) {
    branches.add_list_to_set_of_integers(1);
    std::vector<int32_t> working;
    const DYNAMIC_LIST_OF_TREE_NODES& nodes = zones.trees(t).nodes;
    for (int32_t n = 1; n <= nodes.count; ++n) {
      const TREE_NODE& node = nodes.node(n);
      for (int32_t b = 1; b <= node.nb_ends; ++b) {
        const int32_t e = node.ends(b);
        // A cancelled entry holds 0 and never matches again.
        auto match = std::find_if(working.begin(), working.end(),
                                  [e](int32_t w) { return w != 0 && std::abs(w) == std::abs(e); });
        if (match != working.end()) {
          *match = 0;
        } else {
          working.push_back(e);
        }
      }
    }
    for (int32_t e : working) {
      if (e != 0) branches.members(t).add_to_list_of_integer(-e);
    }
  }
}

void write_attribute_histogram(const ZONES& zones, int32_t p) {
  std::vector<std::pair<double, int32_t>> classes;
  if (zones.zones.count >= 1) {
    const ZONE& zone = zones.zones.zone(1);
    for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
      const double x = value_at(zone.vectors_with_values.vector_with_values(j), p);
      bool met = false;
      for (auto& [value, count] : classes) {
        if (std::abs(value - x) < class_tolerance) {
          ++count;
          met = true;
        }
      }
      if (!met) classes.emplace_back(x, 1);
    }
  }
  // A value that is no number makes a class of its own (it is close to nothing): those
  // classes go after the numbers, so that the numbers still come out in increasing order.
  std::sort(classes.begin(), classes.end(), [](const auto& l, const auto& r) {
    if (std::isnan(l.first) || std::isnan(r.first)) {
      return !std::isnan(l.first) && std::isnan(r.first);
    }
    return l.first < r.first;
  });
  std::string text;
  for (const auto& [value, count] : classes) {
    text += double_to_text(value) + "\t" + integer_to_text(count) + "\n";
  }
  if (!write_whole_file("hydrogramme_diam", text)) {
    write_list() << "WARNING: cannot write the file hydrogramme_diam";
  }
}

void classify_vector_by_value(VECTOR_WITH_VALUES& receiver, int32_t p,
                              const Array1<double>& class_values) {
  const double x = value_at(receiver, p);
  for (int32_t k = 1; k <= class_values.size(); ++k) {
    if (std::abs(x - class_values(k)) < class_tolerance) receiver.vector->position = k;
  }
}

void append_vector_with_values_copy(ZONE& zone, const VECTOR_WITH_VALUES& source) {
  auto* vector = new VECTOR();
  vector->init_vector();
  vector->copy_vector_attributes(*source.vector);
  vector->name = source.vector->name;
  vector->parent_zone = &zone;
  SEGMENT_PTR* r = source.vector->first_segment;
  for (int32_t k = 0; r != nullptr && k < source.vector->nb_vertices; ++k, r = r->next) {
    const VERTEX& v = *r->vertex;
    vector->add_point_to_vector(v.x, v.y, v.z);
    VERTEX& copy = *vector->current_segment->vertex;
    copy.nb_coords = v.nb_coords;
    copy.name = v.name;
    copy.id = v.id;
  }
  // The attributes carry the closed flag only: a polygon's copy gets its ring here.
  if (source.vector->closed) vector->close_vector();
  auto* copy = new VECTOR_WITH_VALUES();
  copy->init_vector_with_values(vector, true, true);
  if (source.values.size() >= 1) copy->values(1) = source.values(1);
  zone.vectors_with_values.add_vector_with_values_to_list(copy);
}

void create_zone_from_elements(const ZONES& source, ZONES& target,
                               std::optional<std::span<const int32_t>> zone_numbers) {
  std::vector<int32_t> listed;
  if (zone_numbers) {
    listed.assign(zone_numbers->begin(), zone_numbers->end());
  } else {
    for (int32_t z = 1; z <= source.zones.count; ++z) listed.push_back(z);
  }
  for (const int32_t z : listed) {
    const ZONE& from = source.zones.zone(z);
    for (int32_t j = 1; j <= from.vectors_with_values.count; ++j) {
      auto* zone = new ZONE();
      zone->name = from.name;
      zone->in_use = from.in_use;
      zone->parent = &target;
      zone->position = target.zones.count + 1;
      append_vector_with_values_copy(*zone, from.vectors_with_values.vector_with_values(j));
      target.zones.add_zone_to_list(zone);
    }
  }
}

void compare_subnetworks(std::string_view reference_directory,
                         const std::vector<std::string>& subnetwork_directories) {
  const int32_t d = static_cast<int32_t>(subnetwork_directories.size());
  std::vector<ZONES> inputs(static_cast<size_t>(d) + 1);
  read_network_vectors(inputs[0], reference_directory);
  // A reference without zones holds no vector: every mark is then 0.
  std::vector<std::string> reference;
  if (inputs[0].zones.count >= 1) {
    const ZONE& z = inputs[0].zones.zone(1);
    for (int32_t l = 1; l <= z.vectors_with_values.count; ++l) {
      reference.push_back(z.vectors_with_values.vector_with_values(l).vector->name);
    }
  }
  const int32_t w = static_cast<int32_t>(reference.size());
  Array2<int32_t> presence(std::max(w, 1), std::max(d, 1));
  presence.fill(0);
  for (int32_t k = 1; k <= d; ++k) {
    ZONES& in = inputs[size_t(k)];
    read_network_vectors(in, subnetwork_directories[size_t(k - 1)]);
    if (in.zones.count < 1) continue;
    const ZONE& z = in.zones.zone(1);
    for (int32_t l = 1; l <= w; ++l) {
      for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
        if (network_names_match(z.vectors_with_values.vector_with_values(j).vector->name,
                                reference[size_t(l - 1)])) {
          presence(l, k) = 1;
          break;
        }
      }
    }
  }
  std::vector<int32_t> shared(static_cast<size_t>(w) + 1, 0);
  for (int32_t l = 1; l <= w; ++l) {
    int32_t s = 0;
    for (int32_t k = 1; k <= d; ++k) s += presence(l, k);
    shared[size_t(l)] = s == d ? d : (s > 0 ? 1 : 0);
  }
  const std::string column = "SbNt" + integer_to_text(w + 1);
  for (int32_t i = 1; i <= d; ++i) {
    ZONES& in = inputs[size_t(i)];
    if (in.zones.count < 1) {
      write_list() << "WARNING: " << vector_file_of(subnetwork_directories[size_t(i - 1)])
                   << " holds no zone: the sub-network " << i << " is not compared";
      continue;
    }
    ZONE& z = in.zones.zone(1);
    for (int32_t j = 1; j <= z.vectors_with_values.count; ++j) {
      VECTOR_WITH_VALUES& v = z.vectors_with_values.vector_with_values(j);
      int32_t mark = 0;
      for (int32_t l = 1; l <= w; ++l) {
        if (network_names_match(v.vector->name, reference[size_t(l - 1)])) {
          mark = shared[size_t(l)] == d ? d : 1;
          break;
        }
      }
      if (v.values.size() < 1) v.values.allocate(1);
      v.values(1).add_parameter(integer_to_text(mark), column, std::nullopt, true);
    }
    ZONES out;
    const int32_t first_zone[] = {1};
    create_zone_from_elements(in, out, first_zone);
    export_zones_to_shapefile(out, "Subnet_Comparisons_" + integer_to_text(i), true);
  }
}

void propagate_end_point_names(ZONES& zones, DYNAMIC_LIST_OF_INTEGER& front_zones,
                               DYNAMIC_LIST_OF_INTEGER& front_vectors,
                               DYNAMIC_LIST_OF_INTEGER& reached_vectors,
                               DYNAMIC_LIST_OF_INTEGER& reached_zones,
                               std::optional<int32_t> filter_count,
                               const std::vector<std::string>* filter_names,
                               const std::vector<std::string>* filter_values) {
  if (reached_vectors.capacity == 0) reached_vectors.init_list_of_integer(1);
  if (reached_zones.capacity == 0) reached_zones.init_list_of_integer(1);
  const bool filtered = filter_count && filter_names != nullptr && filter_values != nullptr;
  const auto passes = [&](const VECTOR_WITH_VALUES& v) {
    const int32_t n = std::min<int32_t>(
        *filter_count, static_cast<int32_t>(std::min(filter_names->size(), filter_values->size())));
    for (int32_t j = 0; j < n; ++j) {
      const std::string* value = named_value(v, (*filter_names)[size_t(j)]);
      if (value != nullptr && network_names_match(*value, (*filter_values)[size_t(j)])) return true;
    }
    return false;
  };

  for (int32_t i = 1; i <= front_vectors.count && i <= front_zones.count; ++i) {
    const int32_t z = front_zones.values(i);
    const int32_t v = front_vectors.values(i);
    // A reference to no zone or no vector of the set designates no end point: passed over.
    if (z < 1 || z > zones.zones.count) continue;
    VECTOR* source = listed_vector(zones.zones.zone(z), std::abs(v));
    SEGMENT_PTR* source_end = source != nullptr ? end_record(*source, v > 0) : nullptr;
    if (source_end == nullptr) continue;
    const std::string name = source_end->vertex->name;
    const int32_t number = source_end->vertex->id;
    const int32_t kind = source_end->second_number;
    VERTEX at;
    at.copy_vertex(*source_end->vertex);

    // The identity goes to each end of the vector that coincides with the source point.
    const auto reach = [&](VECTOR& target, int32_t k, int32_t j) {
      for (const bool first : {true, false}) {
        SEGMENT_PTR* r = end_record(target, first);
        if (r == nullptr) continue;
        if (vertex_distance(*r->vertex, at, r->vertex->nb_coords) >= end_tolerance) continue;
        r->vertex->name = name;
        r->vertex->id = number;
        r->second_number = kind;
        reached_zones.add_to_list_of_integer(k);
        reached_vectors.add_to_list_of_integer(first ? -j : j);
      }
    };
    for (int32_t k = 1; k <= zones.zones.count; ++k) {
      ZONE& zone = zones.zones.zone(k);
      for (int32_t j = 1; j <= zone.vectors.count; ++j) {
        VECTOR& target = zone.vectors.vector(j);
        if ((j == std::abs(v) && k == z) || target.used) continue;
        reach(target, k, j);
      }
      if (!filtered) continue;
      for (int32_t j = 1; j <= zone.vectors_with_values.count; ++j) {
        VECTOR_WITH_VALUES& target = zone.vectors_with_values.vector_with_values(j);
        if ((j == std::abs(v) && k == z) || target.vector->used || !passes(target)) continue;
        reach(*target.vector, k, j);
      }
    }
  }
  front_zones.reset_list_of_integer();
  front_vectors.reset_list_of_integer();
  front_zones.count = 0;
  front_vectors.count = 0;
}

}  // namespace nolt
