#include "network/preparation/chamber_exchanges.hpp"

#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/input/element_files.hpp"
#include "network/preparation/network_trees.hpp"

namespace nolt {
namespace {

// The network's exchanges are told apart by their number: linking exchange k links it alone.
void number_exchanges(NETWORK_BERNOULLI& network) {
  for (int32_t k = 1; k <= network.exchange_count && k <= network.exchange_series.size(); ++k) {
    if (network.exchange_series(k) != nullptr) network.exchange_series(k)->tag = k;
  }
}

TABULAR_VALUES* exchange_of(NETWORK_BERNOULLI& network, int32_t k) {
  return k >= 1 && k <= network.exchange_count && k <= network.exchange_series.size()
             ? network.exchange_series(k)
             : nullptr;
}

// Links every exchange of that name, in order; returns how many were linked.
template <class AFTER>
int32_t link_exchanges_named(NETWORK_BERNOULLI& network, CHAMBER& chamber, std::string_view name,
                             AFTER after) {
  int32_t linked = 0;
  for (int32_t k = 1; k <= network.exchange_count; ++k) {
    TABULAR_VALUES* e = exchange_of(network, k);
    if (e == nullptr || !network_names_match(e->name, name)) continue;
    connect_chamber_exchanges(network, chamber, *e);
    after();
    ++linked;
  }
  return linked;
}

int32_t zone_vector_total(const ZONE& zone) {
  return zone.vectors_with_values.count > 0 ? zone.vectors_with_values.count
                                            : zone.vectors.count;
}

// The end vertex of a used vector named like the chamber: the last zone holding one wins, and
// within a zone the first such vector, its last vertex before its first.
const VERTEX* chamber_vertex(const TREE_ZONES& vectors, const std::string& name) {
  const VERTEX* found = nullptr;
  for (int32_t z = 1; z <= vectors.zones.count; ++z) {
    for (int32_t p = 1; p <= zone_vector_total(vectors.zones.zone(z)); ++p) {
      const VECTOR* v = network_vector_at(vectors, z, p);
      if (v == nullptr || !v->used || v->first_segment == nullptr) continue;
      const SEGMENT_PTR* last = branch_end_record(*v, false);
      if (last != nullptr && last->vertex != nullptr &&
          network_names_match(last->vertex->name, name)) {
        found = last->vertex;
        break;
      }
      if (v->first_segment->vertex != nullptr && network_names_match(v->first_segment->vertex->name, name)) {
        found = v->first_segment->vertex;
        break;
      }
    }
  }
  return found;
}

void set_exchange_value(CHAMBER& chamber, int32_t j, double value) {
  if (j < 1) return;
  if (chamber.exchange_factor.size() < j) {
    Array1<double> grown(j);
    grown.fill(0.0);
    for (int32_t i = 1; i <= chamber.exchange_factor.size(); ++i) {
      grown(i) = chamber.exchange_factor(i);
    }
    chamber.exchange_factor = std::move(grown);
  }
  chamber.exchange_factor(j) = value;
}

}  // namespace

void attach_tree_elements(NETWORK_BERNOULLI& network, const TREE_ZONES& vectors,
                          const DYNAMIC_SET_OF_DOUBLE& meter_consumptions,
                          const DYNAMIC_SET_OF_CHARACTER& meter_exchanges,
                          std::string_view node_name) {
  (void)node_name;
  number_exchanges(network);
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    CHAMBER& chamber = network.chamber(c);
    const VERTEX* vertex = chamber_vertex(vectors, chamber.name);
    if (vertex == nullptr) continue;
    const int32_t g = vertex->mark;
    if (g < 1 || g > meter_consumptions.count || g > meter_exchanges.count) continue;
    const DYNAMIC_LIST_OF_DOUBLE& consumptions = meter_consumptions.members(g);
    const DYNAMIC_LIST_OF_CHARACTER& exchanges = meter_exchanges.members(g);
    for (int32_t i = 1; i <= consumptions.count && i <= exchanges.count; ++i) {
      attach_exchange_value(network, chamber, exchanges.cells(i, 1).text, consumptions.values(i));
    }
  }
}

bool network_holds_exchange(NETWORK_BERNOULLI& network, std::string_view exchange) {
  for (int32_t k = 1; k <= network.exchange_count; ++k) {
    const TABULAR_VALUES* e = exchange_of(network, k);
    if (e != nullptr && network_names_match(e->name, exchange)) return true;
  }
  return false;
}

bool attach_exchange_value(NETWORK_BERNOULLI& network, CHAMBER& chamber, std::string_view exchange,
                           double value) {
  bool listed = false;
  for (int32_t j = 1; j <= chamber.exchange_name_count; ++j) {
    if (!network_names_match(chamber.exchange_names(j), exchange)) continue;
    set_exchange_value(chamber, j, value);
    listed = true;
  }
  if (listed) return true;
  number_exchanges(network);
  // A chamber without a free link position links nothing and says so; the value then stays
  // off the exchange named before it.
  bool linked = false;
  int32_t names = chamber.exchange_name_count;
  link_exchanges_named(network, chamber, exchange, [&] {
    if (chamber.exchange_name_count == names) return;
    names = chamber.exchange_name_count;
    set_exchange_value(chamber, names, value);
    linked = true;
  });
  return linked;
}

void assign_demand_patterns_to_chambers(NETWORK_BERNOULLI& network,
                                        const Array1<std::string>& pattern_ids,
                                        int32_t special_pattern_count,
                                        const Array2<std::string>& special_links) {
  const int32_t lists = network.exchange_chambers.size();
  network.exchange_chambers = Array1<DYNAMIC_LIST_OF_INTEGER>(lists);
  number_exchanges(network);
  const int32_t main_last = pattern_ids.size();
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    CHAMBER& chamber = network.chamber(c);
    double total = 0.0;
    bool special = false;
    // A chamber that lists exchange names counts as having exchanges even when none of them
    // has found its series yet: such a name is dropped with the others, since a name left in
    // the table would pair with the link position of the pattern linked after it.
    if (chamber.exchange_name_count >= 1) {
      const int32_t slots = chamber.link_count;
      reset_chamber_exchange_history(chamber);
      chamber.exchange_ids.deallocate();
      chamber.exchange_count = 0;
      chamber.exchange_position_count = 0;
      chamber.exchange_names.deallocate();
      chamber.exchange_name_count = 0;
      // The k-th slot holding neither a pipe nor a pump held the k-th exchange value; slots
      // beyond the values held add nothing.
      int32_t k = 0;
      for (int32_t s = 1; s <= slots && s <= chamber.pipes.size(); ++s) {
        if (chamber.pipes(s) != nullptr || chamber.pumps(s) != nullptr) continue;
        ++k;
        if (k <= chamber.exchange_factor.size()) total += chamber.exchange_factor(k);
      }
      chamber.exchange_factor.deallocate();
      for (int32_t r = 1; r <= special_links.size(1); ++r) {
        if (special_links.size(2) < 2 || !network_names_match(special_links(r, 1), chamber.name)) {
          continue;
        }
        special = true;
        link_exchanges_named(network, chamber, special_links(r, 2), [] {});
      }
    }
    if (!special) {
      for (int32_t k = std::max(1, special_pattern_count + 1); k <= main_last; ++k) {
        if (TABULAR_VALUES* e = exchange_of(network, k)) {
          connect_chamber_exchanges(network, chamber, *e);
        }
      }
    }
    for (int32_t j = 1; j <= chamber.exchange_factor.size(); ++j) {
      chamber.exchange_factor(j) = total;
    }
  }
}

}  // namespace nolt
