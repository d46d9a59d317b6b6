#include "network_studies/client_shapefiles/meter_groups.hpp"

#include <algorithm>

#include "core/text/text.hpp"
#include "network/tools/value_lookup.hpp"
#include "network_studies/client_shapefiles/node_search.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/vertex_lists/vertex_lists.hpp"

namespace nolt {

namespace {

bool listed(std::string_view group, std::span<const std::string> groups) {
  return std::any_of(groups.begin(), groups.end(),
                     [&](const std::string& g) { return network_names_match(g, group); });
}

template <class T>
void append(Array1<T>& a, const T& value) {
  Array1<T> grown(a.size() + 1);
  for (int64_t i = 1; i <= a.size(); ++i) grown(i) = std::move(a(i));
  grown(a.size() + 1) = value;
  a = std::move(grown);
}

int32_t exchange_name_rows(const CHAMBER& c) {
  return static_cast<int32_t>(std::min<int64_t>(c.exchange_name_count, c.exchange_names.size()));
}

// The first coefficient, given storage when the node has none.
double& first_coefficient(CHAMBER& c) {
  if (c.exchange_factor.size() < 1) append(c.exchange_factor, 0.0);
  return c.exchange_factor(1);
}

void set_first_exchange_name(CHAMBER& c, std::string_view name) {
  if (c.exchange_names.size() < 1) append(c.exchange_names, std::string());
  c.exchange_names(1) = std::string(name);
  c.exchange_name_count = std::max(c.exchange_name_count, 1);
}

// The text of value `position` of the meter ("" beyond its values).
std::string meter_value(const VERTEX_WITH_VALUES& meter, int32_t position) {
  if (!meter.values.is_allocated() || meter.values.size() < 1) return {};
  const DYNAMIC_LIST_OF_PARAM& values = meter.values(1);
  if (position < 1 || position > std::min<int32_t>(values.count, values.params.size())) return {};
  return values.params(position).value;
}

// A surface read as a number: a field that only holds asterisks is the dBASE form of a numeric
// field left empty, and reads as an empty text does.
double surface_value(std::string_view text) {
  const bool null_field = !text.empty() && text.find_first_not_of("* ") == std::string_view::npos;
  return text_to_double(null_field ? std::string_view() : text);
}

void count_group(CHAMBER& c, const std::string& group) {
  bool matched = false;
  for (int32_t m = 1; m <= exchange_name_rows(c); ++m) {
    if (!network_names_match(c.exchange_names(m), group)) continue;
    matched = true;
    if (c.exchange_factor.size() < exchange_name_rows(c)) {
      append(c.exchange_factor, 1.0);
    } else {
      c.exchange_factor(m) += 1.0;
    }
  }
  if (matched) return;
  if (exchange_name_rows(c) >= 1 && network_names_match(c.exchange_names(1), no_client_group)) {
    first_coefficient(c) = 1.0;
    c.exchange_names(1) = group;
    return;
  }
  const int32_t m = exchange_name_rows(c) + 1;
  if (c.exchange_names.size() < m) append(c.exchange_names, std::string());
  c.exchange_names(m) = group;
  c.exchange_name_count = m;
  append(c.exchange_factor, 1.0);
}

}  // namespace

int32_t surface_class(double surface) {
  int32_t k = 1;
  while (k <= 5 && surface >= 50.0 * k) ++k;
  return k;
}

void assign_meters_to_junctions(NETWORK_BERNOULLI& network, std::string_view meter_file,
                                bool read_attributes, std::span<const std::string> kept_groups,
                                std::span<const std::string> classed_groups,
                                std::span<const std::string> skipped_groups) {
  DYNAMIC_LIST_OF_VERTEX_WITH_VALUES meters;
  meters.init_vertex_with_values_list();
  read_vertices_with_values_from_shapefile(meters, meter_file, read_attributes);
  const NODE_COORDINATE_TABLES tables(network);
  for (int32_t i = 1; i <= network.chamber_count; ++i) network.chamber(i).exchange_factor.fill(0.0);
  const int32_t g = find_element_by_name("Name_Gr", meters);
  const int32_t s = find_element_by_name("Surface", meters);
  if (g >= 1) {
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      set_first_exchange_name(network.chamber(i), no_client_group);
    }
  }
  for (int32_t k = 1; k <= meters.count; ++k) {
    const VERTEX_WITH_VALUES& meter = meters.vertex_with_values(k);
    double distance = 0.0;
    const int32_t node = tables.nearest_other_node(*meter.vertex, meter_search_radius, distance);
    if (node < 1) continue;
    CHAMBER& c = network.chamber(node);
    if (!read_attributes || g < 1) {
      first_coefficient(c) += 1.0;
      continue;
    }
    std::string group = meter_value(meter, g);
    if (listed(group, skipped_groups)) continue;
    if (!listed(group, kept_groups)) group = "Other";
    if (s >= 1 && listed(group, classed_groups)) {
      const double surface = surface_value(meter_value(meter, s));
      group =
          concatenate_texts(concatenate_texts(group, "_"), integer_to_text(surface_class(surface)));
    }
    count_group(c, group);
  }
  deallocate_vertices_with_values(meters);
}

}  // namespace nolt
