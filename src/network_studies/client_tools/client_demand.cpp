#include "network_studies/client_tools/client_demand.hpp"

#include <array>
#include <string>

#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "network/preparation/element_export_zones.hpp"
#include "network/preparation/zone_operations.hpp"
#include "vectors/shapefiles/vector_shapefiles.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

namespace {

constexpr std::array<std::string_view, 3> reservoir_names{"Orlhain", "Brindel", "Vossdal"};

int32_t pattern_name_count(const CHAMBER& c) {
  return std::min<int32_t>(c.exchange_name_count, static_cast<int32_t>(c.exchange_names.size()));
}

// The link slot of the chamber's j-th exchange link; 0 when it has fewer. The connection
// pairs the exchange names in order with the free slots of the whole capacity, so a name
// listed after one that no series matched is bound beyond the counted links: the walk covers
// every slot, not only the first link_count.
int32_t exchange_link_slot(const CHAMBER& c, int32_t j) {
  int32_t seen = 0;
  const int32_t links = static_cast<int32_t>(c.pipes.size());
  for (int32_t k = 1; k <= links; ++k) {
    if (c.pipes(k) != nullptr || (k <= c.pumps.size() && c.pumps(k) != nullptr)) continue;
    if (++seen == j) return k;
  }
  return 0;
}

}  // namespace

bool is_client_reservoir_name(std::string_view name) {
  for (std::string_view r : reservoir_names) {
    if (network_names_match(name, r)) return true;
  }
  return false;
}

double chamber_base_demand(const CHAMBER& chamber) {
  return chamber.exchange_factor.size() >= 1 ? chamber.exchange_factor(1) : 0.0;
}

const TABULAR_VALUES* chamber_demand_pattern(const NETWORK_BERNOULLI& network,
                                             const CHAMBER& chamber, int32_t& name_index) {
  name_index = 0;
  const int32_t slots = std::min<int32_t>(network.exchange_count,
                                          static_cast<int32_t>(network.exchange_series.size()));
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* pattern = network.exchange_series(e);
    if (pattern == nullptr) continue;
    for (int32_t m = 1; m <= pattern_name_count(chamber); ++m) {
      if (network_names_match(pattern->name, chamber.exchange_names(m))) {
        name_index = m;
        return pattern;
      }
    }
  }
  return nullptr;
}

double chamber_demand_variation(const CHAMBER& chamber, int32_t name_index, int32_t t) {
  const int32_t p = exchange_link_slot(chamber, name_index);
  if (p < 1 || p > chamber.demand_multipliers.size(1) || t < 1 ||
      t > chamber.demand_multipliers.size(2)) {
    return 0.0;
  }
  return chamber.demand_multipliers(p, t);
}

Array1<double> total_client_demand(const NETWORK_BERNOULLI& network, int32_t steps) {
  Array1<double> totals(std::max(steps, 0));
  totals.fill(0.0);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = *network.chamber_slots(k);
    const double base = chamber_base_demand(c);
    if (!(base > 0.0) || is_client_reservoir_name(c.name)) continue;
    int32_t m = 0;
    const TABULAR_VALUES* pattern = chamber_demand_pattern(network, c, m);
    if (pattern == nullptr) continue;
    if (pattern->values.size(1) < steps || pattern->values.size(2) < 2) {
      stop("The client demand of '" + std::string(trim_trailing_blanks(c.name)) +
           "' cannot be summed: its pattern '" + std::string(trim_trailing_blanks(pattern->name)) +
           "' holds " + integer_to_text(static_cast<int32_t>(pattern->values.size(1))) +
           " rows for " + integer_to_text(steps) + " steps");
    }
    for (int32_t t = 1; t <= steps; ++t) {
      totals(t) += std::abs((1.0 + chamber_demand_variation(c, m, t)) * base * pattern->values(t, 2));
    }
  }
  return totals;
}

void export_pipes_with_columns(
    NETWORK_BERNOULLI& network, std::string_view path,
    const std::function<void(int32_t pipe, DYNAMIC_LIST_OF_PARAM& attributes)>& add_columns) {
  ZONES source;
  auto* zone = new ZONE();
  zone->parent = &source;
  zone->position = 1;
  for (int32_t p = 1; p <= network.pipe_count; ++p) {
    add_pipe_to_attribute_zone(network.pipes(p), *zone);
    VECTOR_WITH_VALUES& last = zone->vectors_with_values.vector_with_values(
        zone->vectors_with_values.count);
    add_columns(p, last.values(1));
  }
  if (zone->vectors_with_values.count < 1) {
    delete zone;
    return;
  }
  source.zones.add_zone_to_list(zone);
  TREE_ZONES target;
  const std::array<int32_t, 1> first{1};
  create_zone_from_elements(source, target, std::span<const int32_t>(first));
  export_zones_to_shapefile(target, trim_trailing_blanks(path), true);
}

void write_text_lines(std::string_view path, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += trim_trailing_blanks(line);
    out += '\n';
  }
  const std::string name(trim_trailing_blanks(path));
  if (!write_whole_file(name, out)) stop("Error opening file: " + name);
}

}  // namespace nolt
