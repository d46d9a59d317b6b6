#include "network/numbering/numbering.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console/console.hpp"

namespace nolt {
namespace {

bool is_plain(const CHAMBER& c) { return typeid(c) == typeid(CHAMBER); }

// Step index of the element series: the network's current step.
int32_t current_step(const NETWORK_SETTINGS* n) { return n ? n->current_step_index : 1; }

// The front numbering's counters, shared by the chambers, links and pumps it numbers.
struct FRONT {
  int32_t u = 1;  // next unknown
  int32_t c = 1;  // next constraint
  int32_t f = 0;  // next fixed code (negated)
  int32_t links_seen = 0, items_seen = 0, unknowns_given = 0, fixed_given = 0;
  // The shared roughness unknown of each roughness group (0 while none is given).
  DYNAMIC_LIST_OF_INTEGER* roughness_groups = nullptr;
};

// Positions closer than 1e-6 stand for the same place.
bool same_place(const VERTEX& a, const VERTEX& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) < 1e-6;
}

CHAMBER* other_end(PUMP_LINEAR& pump, const CHAMBER& here) {
  return pump.first_chamber == &here ? pump.second_chamber : pump.first_chamber;
}

// A chamber is numbered unless it only passes water on: two connections, the first a
// numbered link and the second a pump out of operation whose other end, at another place,
// already has its unknown.
bool numbered_chamber(CHAMBER& ch) {
  if (ch.link_count != 2) return true;
  PIPE* link = ch.pipes(1);
  PUMP_LINEAR* pump = ch.pumps(2);
  if (!link || link->unknown_number <= 0 || !pump || pump->in_operation) return true;
  CHAMBER* other = other_end(*pump, ch);
  if (!other || same_place(other->position, ch.position)) return true;
  return other->unknown_number <= 0;
}

void number_front_chamber(NETWORK_BERNOULLI& network, CHAMBER& ch, FRONT& k) {
  const bool companions = network.companion_unknowns && network.companion_unknowns_allowed &&
                          ch.chamber_number <= network.plain_chamber_count;
  if (ch.imposed_head && network.step_coupling_mode != 0) {
    if (!ch.has_air_cushion || ch.air_mass_imposed) {
      ch.unknown_number = -k.f++;
    } else {
      ch.air_unknown_number = k.u++;
      if (ch.constraint_number == 0) ch.air_constraint_number = k.c++;
    }
    return;
  }
  if (!numbered_chamber(ch)) return;
  ch.unknown_number = k.u++;
  // The junction's demand unknowns follow its own in the program (a time step takes its
  // demands as data: unknowns without equations would leave its system singular).
  if (ch.demand_unknown_mode > 0 && network.step_coupling_mode != 0) {
    ch.demand_unknowns_given = ch.exchange_count;
    k.u += ch.exchange_count;
  }
  ch.constraint_number = k.c++;
  if (companions) {
    ch.dry_unknown = k.u++;
    ++k.c;
  }
  if (ch.has_air_cushion && !ch.air_mass_imposed) {
    ch.air_unknown_number = k.u++;
    ch.air_constraint_number = k.c++;
    if (companions) {
      ch.dry_air_unknown = k.u++;
      ++k.c;
    }
  }
}

// Numbers a link reached from an expanded chamber; true when it is new to the front.
bool number_front_link(PIPE& link, FRONT& k) {
  if (link.unknown_number != 0) return false;
  link.number_pipe_unknowns(k.links_seen, k.items_seen, k.unknowns_given, k.u, k.f,
                            k.fixed_given, k.c);
  // The links of a roughness group share one roughness unknown, given after the discharge of
  // the first of them the front reaches.
  const int32_t g = link.parameter_group;
  if (link.unknown_number > 0 && link.has_parameter_unknown && g >= 1 && k.roughness_groups &&
      g <= k.roughness_groups->count) {
    int32_t& shared = k.roughness_groups->values(g);
    if (shared <= 0) shared = k.u++;
    link.parameter_unknown = shared;
  }
  return link.unknown_number != 0;
}

// An element the front has reached and whose end chambers it visits next.
struct REACHED {
  CHAMBER* first = nullptr;
  CHAMBER* second = nullptr;
};

void expand_chamber(CHAMBER& ch, FRONT& k, std::vector<REACHED>& reached, bool& numbered_any) {
  for (int32_t s = 1; s <= ch.link_count; ++s) {
    if (PIPE* link = ch.pipes(s)) {
      if (number_front_link(*link, k)) {
        reached.push_back({link->upstream_chamber, link->downstream_chamber});
        numbered_any = numbered_any || link->unknown_number > 0;
      }
      continue;
    }
    PUMP_LINEAR* pump = ch.pumps(s);
    if (!pump) continue;
    if (!pump->in_operation) {
      // A pump out of operation joins its chambers: the other end shares this unknown.
      CHAMBER* other = other_end(*pump, ch);
      if (!other || other == &ch || other->unknown_number != 0) continue;
      other->unknown_number = -ch.unknown_number;
      other->is_computed = false;
      for (int32_t t = 1; t <= other->link_count; ++t) {
        PIPE* link = other->pipes(t);
        if (!link) continue;
        if (number_front_link(*link, k)) {
          reached.push_back({link->upstream_chamber, link->downstream_chamber});
          numbered_any = numbered_any || link->unknown_number > 0;
        }
        pump->discharge_unknown = -link->unknown_number;
      }
      continue;
    }
    if (pump->discharge_unknown != 0) continue;
    pump->constraint_number = k.c++;
    pump->discharge_unknown = k.u++;
    if (pump->opening_unknown == 0) pump->opening_unknown = k.u++;
    if (pump->bep_unknown == 0) {
      pump->bep_unknown = k.u++;
      if (pump->operating_range_constraint == 0) pump->operating_range_constraint = k.c++;
      if (pump->bep_range_constraint == 0) pump->bep_range_constraint = k.c++;
    }
    reached.push_back({pump->first_chamber, pump->second_chamber});
    numbered_any = true;
  }
}

// A series with a step-link column whose unknowns the horizon's counts place over the steps
// (its positions are in that column): no unknown of a step.
bool placed_series(const NETWORK_BERNOULLI& network, int32_t j) {
  const TABULAR_VALUES* t = j <= network.series_tables.size() ? network.series_tables(j) : nullptr;
  return network.series_global_positions && t && t->column_count >= 3;
}

void record_owner(NETWORK_BERNOULLI& network, int32_t q, NETWORK_ELEMENT_KIND kind,
                  int32_t number) {
  if (q < 1 || q > network.unknown_owner.size()) return;
  network.unknown_owner_kind(q) = kind;
  network.unknown_owner(q) = number;
}

}  // namespace

void update_link_flow_state(PIPE& link) {
  CHAMBER* up = link.upstream_chamber;
  CHAMBER* down = link.downstream_chamber;
  if (!up || !down) {
    link.link_active = false;
    return;
  }
  const int32_t s = current_step(link.network);
  const FLUID_PROPERTIES water = link.network ? link.network->fluid : network_water;
  const FLUID_PROPERTIES air = link.network ? link.network->air_properties : network_air;
  const double zu = link.upstream_point.z;
  const double zd = link.downstream_point.z;
  const double hu = up->get_chamber_air_pressure_head(link.fluid, s) + zu;
  const double hd = down->get_chamber_air_pressure_head(link.fluid, s) + zd;
  const double du = up->level(s) - zu;
  const double dd = down->level(s) - zd;
  if (up->has_air_cushion || down->has_air_cushion) {
    link.link_active = true;
    if (du > 0.0 || dd > 0.0) {
      link.carries_air = false;
      link.fluid = water;
      return;
    }
    link.carries_air = true;
    double density = air.density;
    if (up->has_air_cushion && hu > hd) {
      density = up->air_mass(s) / up->air_volume(s);
    } else if (up->has_air_cushion && down->has_air_cushion) {
      density = down->air_mass(s) / down->air_volume(s);
    }
    // An empty cushion (0 / 0) or a negative density falls back to the default air.
    if (!(density >= 0.0)) density = air.density;
    link.fluid = FLUID_PROPERTIES{air.kinematic_viscosity, density, air.exponent};
    return;
  }
  link.carries_air = false;
  link.link_active = true;
  if (is_plain(*up) && is_plain(*down) && du <= 0.0 && dd <= 0.0 && up->height(s) <= 0.0 &&
      down->height(s) <= 0.0) {
    link.link_active = false;
  }
  if (link.link_active) {
    link.fluid = water;
  } else {
    link.discharge(s) = 0.0;
  }
}

int32_t count_step_unknowns(NETWORK_BERNOULLI& network) {
  const bool numbering = network.numbering_mode == 1;
  const bool renumber = numbering && !network.solved_by_optimisation;
  const bool companions = network.companion_unknowns && network.companion_unknowns_allowed;
  const int32_t step = network.current_step_index;
  const int32_t stores = network.plain_chamber_count + network.pressurised_chamber_count;
  int32_t n = 0;
  for (int32_t k = 1; k <= stores; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.is_computed) continue;
    ++n;
    if (renumber) c.unknown_number = c.constraint_number = n;
    if (companions && k <= network.plain_chamber_count) {
      ++n;
      if (renumber) c.dry_unknown = n;
    }
  }
  for (PIPE& p : network.pipes) {
    update_link_flow_state(p);
    if (!p.link_active) continue;
    ++n;
    if (renumber) p.unknown_number = p.constraint_number = n;
  }
  for (VALVE& v : network.valves) {
    update_link_flow_state(v);
    v.update_valve_opening(step);
    if (!v.link_active) continue;
    ++n;
    if (renumber) v.unknown_number = v.constraint_number = n;
  }
  for (VALVE_REGULATED& v : network.regulated_valves) {
    update_link_flow_state(v);
    v.update_valve_opening(step);
    if (!v.link_active) continue;
    ++n;
    if (numbering) v.unknown_number = n;
  }
  for (DEVERSOIR& w : network.weirs) {
    ++n;
    if (numbering) w.unknown_number = n;
  }
  for (PIPE_RIVER& r : network.river_links) {
    ++n;
    if (numbering) r.unknown_number = n;
  }
  for (PUMP_LINEAR& p : network.pumps) {
    p.connected = p.first_chamber && p.second_chamber;
    if (!p.connected) continue;
    ++n;
    if (renumber) p.discharge_unknown = p.constraint_number = n;
  }
  for (PUMP_REGULATED& p : network.regulated_pumps) {
    p.connected = p.first_chamber && p.second_chamber;
    if (!p.connected) continue;
    ++n;
    if (numbering) p.discharge_unknown = n;
  }
  if (numbering) {
    for (int32_t k = 1; k <= stores; ++k) {
      CHAMBER& c = network.chamber(k);
      if (!c.is_computed || !c.has_air_cushion) continue;
      ++n;
      c.air_unknown_number = c.air_constraint_number = n;
      if (companions && k <= network.plain_chamber_count) c.dry_air_unknown = ++n;
    }
  }
  for (int32_t k = stores + 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.is_computed) continue;
    ++n;
    if (numbering) c.unknown_number = c.constraint_number = n;
  }
  return n;
}

int32_t prepare_links_for_step(NETWORK_BERNOULLI& network) {
  network.companion_unknowns = network.use_sparse_solver && network.add_dry_chamber_rows;
  network.unknown_count = count_step_unknowns(network);
  return network.unknown_count;
}

void apply_unknown_major_layout(NETWORK_BERNOULLI& network) {
  const int32_t n = network.used_step_count;
  // (number, positions it leaves out over the horizon): a roughness holds one position for
  // every step, a series one for each step that takes an earlier step's value.
  std::vector<std::pair<int32_t, int32_t>> skipped;
  const auto listed = [&](int32_t x) {
    return std::any_of(skipped.begin(), skipped.end(), [&](const auto& e) { return e.first == x; });
  };
  for (const PIPE& p : network.pipes) {
    if (p.has_parameter_unknown && !listed(p.parameter_unknown)) {
      skipped.emplace_back(p.parameter_unknown, n - 1);
    }
  }
  for (int32_t k = 1; k <= network.n_series && k <= network.series_unknown.size(); ++k) {
    const TABULAR_VALUES* t = k <= network.series_tables.size() ? network.series_tables(k) : nullptr;
    if (network.series_unknown(k) <= 0 || !t || t->values.size(2) < 3) continue;
    int32_t earlier = 0;
    for (int32_t r = 1; r <= n && r <= t->values.size(1); ++r) {
      if (t->values(r, 3) < 0.0) ++earlier;
    }
    if (earlier > 0) skipped.emplace_back(network.series_unknown(k), earlier);
  }
  const auto left_out_below = [&](int32_t x) {
    int32_t s = 0;
    for (const auto& [number, count] : skipped) {
      if (number < x) s += count;
    }
    return s;
  };
  // Numbers 0 and the negative codes (fixed values, merged chambers) are no positions.
  const auto lay_out = [&](int32_t& x, int32_t by) {
    if (x > 0) x = (x - 1) * n - left_out_below(by) + 1;
  };
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    lay_out(c.unknown_number, c.unknown_number);
  }
  for (PIPE& p : network.pipes) {
    if (p.has_parameter_unknown) lay_out(p.parameter_unknown, p.parameter_unknown);
    lay_out(p.unknown_number, p.unknown_number);
  }
  for (VALVE& v : network.valves) lay_out(v.unknown_number, v.unknown_number);
  for (PUMP_LINEAR& p : network.pumps) {
    const int32_t q = p.discharge_unknown;
    lay_out(p.discharge_unknown, q);
    lay_out(p.opening_unknown, q);
  }
  for (int32_t k = 1; k <= network.series_unknown.size(); ++k) {
    lay_out(network.series_unknown(k), network.series_unknown(k));
  }
}

void number_network_unknowns(NETWORK_BERNOULLI& network) {
  int32_t m = 1000000;
  if (network.chamber_count + network.pipe_count + network.valve_count + network.pump_count >
      1000000) {
    write_list() << "Numbering problem is possible";
    m = 100000000;
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.unknown_number = c.air_unknown_number = c.dry_unknown = c.dry_air_unknown = 0;
    c.demand_unknowns_given = 0;
    c.is_computed = true;
    for (int32_t s = 1; s <= c.link_count && s <= c.link_kind.size(); ++s) {
      if (c.pipes(s)) {
        c.link_kind(s) = 1;
      } else if (c.pumps(s)) {
        c.link_kind(s) = 2;
      }
    }
  }
  for (PIPE& p : network.pipes) {
    p.unknown_number = 0;
    if (network.step_count == 1 || !network.roughness_in_centre) p.parameter_unknown = 0;
  }
  for (VALVE& v : network.valves) v.unknown_number = 0;
  for (DEVERSOIR& w : network.weirs) w.unknown_number = 0;
  for (PIPE_RIVER& r : network.river_links) r.unknown_number = 0;
  for (PUMP_LINEAR& p : network.pumps) p.discharge_unknown = 0;
  for (Array1<int32_t>* numbers : {&network.exchange_unknowns, &network.series_unknown}) {
    for (int32_t j = 1; j <= numbers->size(); ++j) {
      if ((*numbers)(j) > 0 && !(numbers == &network.series_unknown && placed_series(network, j))) {
        (*numbers)(j) = 0;
      }
    }
  }

  FRONT k;
  k.f = m;
  DYNAMIC_LIST_OF_INTEGER& groups = network.roughness_group_unknowns;
  for (int32_t g = 1; g <= groups.count; ++g) groups.values(g) = 0;
  k.roughness_groups = &groups;
  // Breadth first: the chambers of one layer are numbered in the order in which their links
  // were reached, then their links and pumps in connection order form the next layer.
  std::unordered_set<const CHAMBER*> reached_chambers;
  const auto visit = [&](CHAMBER& ch) {
    reached_chambers.insert(&ch);
    number_front_chamber(network, ch, k);
  };
  const auto spread_from = [&](CHAMBER& start) {
    std::vector<CHAMBER*> layer{&start};
    visit(start);
    std::vector<REACHED> reached;
    while (!layer.empty()) {
      reached.clear();
      bool numbered_any = false;
      for (CHAMBER* ch : layer) expand_chamber(*ch, k, reached, numbered_any);
      if (!numbered_any && reached.empty()) break;
      layer.clear();
      for (const REACHED& r : reached) {
        CHAMBER* next = r.first && r.first->unknown_number == 0     ? r.first
                        : r.second && r.second->unknown_number == 0 ? r.second
                                                                    : nullptr;
        if (!next) continue;
        visit(*next);
        layer.push_back(next);
      }
    }
  };
  if (network.chamber_count >= 1) {
    spread_from(network.chamber(std::clamp(network.start_chamber, 1, network.chamber_count)));
    // A network of several independent parts: each part the front has not reached starts a
    // front of its own at its first chamber, so that every unknown the step counts is
    // numbered (an unnumbered element would write its program rows at position 0).
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      CHAMBER& ch = network.chamber(j);
      if (ch.unknown_number == 0 && !reached_chambers.contains(&ch)) spread_from(ch);
    }
  }
  // The series that control an unknown and the exchanges that ask for one follow the
  // elements the front reached.
  for (int32_t j = 1; j <= network.n_series && j <= network.series_unknown.size(); ++j) {
    if (network.series_unknown(j) == 0 && j <= network.series_tables.size() &&
        network.series_tables(j)) {
      network.series_unknown(j) = k.u++;
    }
  }
  for (int32_t j = 1; j <= network.exchange_count && j <= network.exchange_unknowns.size(); ++j) {
    if (network.exchange_unknowns(j) >= 0 && j <= network.exchange_series.size() &&
        network.exchange_series(j)) {
      network.exchange_unknowns(j) = k.u++;
    }
  }
  fill_unknown_owners(network, k.u - 1);
  if (network.single_unknown_layout) apply_unknown_major_layout(network);
  for (Array1<int32_t>* work : {&network.series_work_a, &network.series_work_b}) {
    work->deallocate();
    work->allocate(std::max(network.n_series, 0));
    work->fill(0);
  }
}

void assign_unknown_numbers(NETWORK_BERNOULLI& network) {
  // Numbers this numbering does not give must not survive from an earlier one.
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.air_unknown_number = c.dry_unknown = c.dry_air_unknown = 0;
    c.demand_unknowns_given = 0;
  }
  int32_t b = 1;
  const auto number_store = [&](CHAMBER& c) {
    if (!c.imposed_head) c.unknown_number = b++;
    if (c.has_air_cushion && !c.air_mass_imposed) c.air_unknown_number = b++;
  };
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) number_store(network.chamber(k));
  const auto number_link = [&](PIPE& p) {
    if (network.has_parameter_unknown) {
      if (!p.not_an_unknown) p.unknown_number = b++;
      p.parameter_unknown = b++;
    } else {
      p.unknown_number = b++;
    }
  };
  for (PIPE& p : network.pipes) number_link(p);
  for (VALVE& v : network.valves) number_link(v);
  for (PUMP_LINEAR& p : network.pumps) {
    p.discharge_unknown = b;
    b += 1 + (p.opening_unknown > 0 ? 1 : 0) + (p.bep_unknown > 0 ? 1 : 0);
  }
  for (int32_t k = network.plain_chamber_count + 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    if (!c.imposed_head) c.unknown_number = b++;
  }
  for (int32_t s = 1; s <= network.n_series; ++s) {
    if (network.series_unknown(s) >= 0) network.series_unknown(s) = b++;
  }
  const int32_t unknowns = b - 1;

  int32_t c = 1;
  int32_t stores = 0;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& ch = network.chamber(k);
    if (!ch.imposed_head) {
      ch.constraint_number = c++;
      ++stores;
    }
    if (ch.has_air_cushion && !ch.air_mass_imposed) ch.air_constraint_number = c++;
  }
  int32_t links = 0;
  for (PIPE& p : network.pipes) {
    if (p.not_an_unknown || p.equation_form == 701) continue;
    p.constraint_number = c++;
    ++links;
  }
  const int32_t steps = std::max(network.step_count, 1);
  network.step_counts.deallocate();
  network.step_counts.allocate(steps, 2);
  network.total_constraints = 0;
  for (int32_t i = 1; i <= steps; ++i) {
    network.step_counts(i, 1) = unknowns;
    network.step_counts(i, 2) = stores + links;
    network.total_constraints += stores + links;
  }
  fill_unknown_owners(network, unknowns);
}

void reverse_unknown_numbering(NETWORK_BERNOULLI& network) {
  if (network.step_counts.size(1) < 1) return;
  const int32_t u = network.step_counts(1, 1);
  const int32_t c = network.step_counts(1, 2);
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& ch = network.chamber(k);
    if (ch.unknown_number > 0) ch.unknown_number = u - ch.unknown_number + 1;
    if (ch.constraint_number > 0) ch.constraint_number = c - ch.constraint_number + 1;
  }
  for (PIPE& p : network.pipes) {
    if (p.unknown_number > 0) p.unknown_number = u - p.unknown_number + 1;
    if (p.constraint_number > 0) p.constraint_number = c - p.constraint_number + 1;
  }
}

void fill_unknown_owners(NETWORK_BERNOULLI& network, int32_t n) {
  network.unknown_owner.deallocate();
  network.unknown_owner_kind.deallocate();
  network.unknown_owner.allocate(std::max(n, 0));
  network.unknown_owner_kind.allocate(std::max(n, 0));
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    for (int32_t q : {c.unknown_number, c.air_unknown_number, c.dry_unknown, c.dry_air_unknown}) {
      record_owner(network, q, network_chamber_element, k);
    }
    for (int32_t j = 1; j <= c.demand_unknown_count(); ++j) {
      record_owner(network, c.unknown_number + j, network_chamber_element, k);
    }
  }
  const auto links = [&](auto& array, NETWORK_ELEMENT_KIND kind) {
    for (int32_t j = 1; j <= array.size(); ++j) {
      record_owner(network, array(j).unknown_number, kind, j);
      if (array(j).has_parameter_unknown) record_owner(network, array(j).parameter_unknown, kind, j);
    }
  };
  links(network.pipes, network_pipe_element);
  links(network.valves, network_valve_element);
  links(network.weirs, network_weir_element);
  links(network.river_links, network_river_link_element);
  links(network.regulated_valves, network_regulated_valve_element);
  const auto pumps = [&](auto& array, NETWORK_ELEMENT_KIND kind) {
    for (int32_t j = 1; j <= array.size(); ++j) {
      for (int32_t q : {array(j).discharge_unknown, array(j).opening_unknown, array(j).bep_unknown}) {
        record_owner(network, q, kind, j);
      }
    }
  };
  pumps(network.pumps, network_pump_element);
  pumps(network.regulated_pumps, network_regulated_pump_element);
  for (int32_t s = 1; s <= network.n_series; ++s) {
    if (!placed_series(network, s)) {
      record_owner(network, network.series_unknown(s), network_series_element, s);
    }
  }
  for (int32_t j = 1; j <= network.exchange_unknowns.size(); ++j) {
    record_owner(network, network.exchange_unknowns(j), network_exchange_element, j);
  }
}

}  // namespace nolt
