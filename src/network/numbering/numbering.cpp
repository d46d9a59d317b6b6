#include "network/numbering/numbering.hpp"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/console/console.hpp"

namespace nolt {
namespace {

bool is_plain(const CHAMBER& c) { return typeid(c) == typeid(CHAMBER); }

// Step index of the element series: the network's current step.
int32_t current_step(const NETWORK_SETTINGS* n) { return n ? n->current_step_index : 1; }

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

// What one visit phase of the front did: the first unknown number it gave, its visits that
// selected a chamber, matched a series or matched nothing, and the companion unknowns it gave.
struct VISIT_PHASE {
  int32_t first_unknown = 1;
  int32_t selected = 0, series = 0, unmatched = 0, companions = 0;
  int32_t iterations() const { return selected + series + companions; }
};

// What one expansion phase did: the first unknown number it gave, the links, pumps and
// series it numbered or coded, and whether a link or pump took a number or a link a code.
struct EXPANSION_PHASE {
  int32_t first_unknown = 1;
  int32_t elements = 0;
  bool numbered = false, coded = false;
  // A link that only took a fixed code still leads on: the chamber at its far end is reached
  // through it, as through a numbered link.
  bool goes_on() const { return numbered || coded; }
};

// The front numbering: passes of a visit phase, which selects the chambers at the ends of
// the links and pumps numbered last and numbers them, and an expansion phase, which numbers
// the links, pumps and series of the chambers numbered last.
class FRONT {
 public:
  explicit FRONT(NETWORK_BERNOULLI& network, int32_t m)
      : net(network), f(m), a(-m), holder_count(network.chamber_count) {
    for (int32_t k = 1; k <= holder_count; ++k) holder.emplace(&net.chamber(k), k);
  }

  // The passes from a start chamber until they give nothing more, then the chambers they
  // numbered but never expanded (a visit phase can give more numbers than its expansion phase
  // has iterations, and a number that no chamber's water owns stops the expansion's counter):
  // these are expanded in the order they were reached, and the passes go on from them.
  void spread_from(CHAMBER& start) {
    VISIT_PHASE visit;
    visit.first_unknown = u;
    select(start, visit);
    for (;;) {
      EXPANSION_PHASE e;
      e.first_unknown = u;
      if (visit.iterations() > 0) e = expansion_phase(visit);
      if (!e.goes_on()) {
        e = expand_the_chambers_left();
        if (!e.goes_on()) return;
      }
      visit = visit_phase(e.elements + visit.unmatched, e.first_unknown);
    }
  }

  bool reached(const CHAMBER& ch) const { return reached_set.contains(&ch); }

  NETWORK_BERNOULLI& net;
  int32_t u = 1;  // next unknown
  int32_t c = 1;  // next constraint
  int32_t f;      // next fixed code (negated)
  int32_t a;      // the fixed code the next match with a fixed code expects
  int32_t links_seen = 0, items_seen = 0, unknowns_given = 0, fixed_given = 0;

 private:
  bool free_chamber(const CHAMBER* ch) const {
    // A held chamber with a free air cushion has its air unknown and no water unknown: it is
    // numbered once.
    return ch && ch->unknown_number == 0 && ch->air_unknown_number == 0;
  }

  // A chamber whose head the program holds: it takes a fixed code (or only its air unknown).
  bool holds_fixed_code(const CHAMBER& ch) const {
    return ch.imposed_head && net.step_coupling_mode != 0;
  }

  void give(int32_t& number, const CHAMBER& ch) {
    number = u;
    net.record_unknown_owner(u++, network_chamber_element, holder.at(&ch));
  }

  void select(CHAMBER& ch, VISIT_PHASE& visit) {
    ++visit.selected;
    if (reached_set.insert(&ch).second) reached_order.push_back(&ch);
    const int32_t k = holder.at(&ch);
    const bool companions = net.companion_unknowns && net.companion_unknowns_allowed &&
                            k <= net.plain_chamber_count;
    if (holds_fixed_code(ch)) {
      if (!ch.has_air_cushion || ch.air_mass_imposed) {
        ch.unknown_number = -f++;
      } else {
        give(ch.air_unknown_number, ch);
        if (ch.constraint_number == 0) ch.air_constraint_number = c++;
      }
      return;
    }
    if (!numbered_chamber(ch)) return;
    give(ch.unknown_number, ch);
    // The junction's demand unknowns follow its own in the program (a time step takes its
    // demands as data: unknowns without equations would leave its system singular).
    if (ch.demand_unknown_mode > 0 && net.step_coupling_mode != 0) {
      ch.demand_unknowns_given = ch.exchange_count;
      for (int32_t j = 1; j <= ch.exchange_count; ++j) {
        net.record_unknown_owner(u++, network_chamber_element, k);
      }
    }
    // One mass balance per chamber, a junction with demand unknowns too: the constraint counts
    // of the steps and the junction's equation have no second row for it, and a skipped number
    // would push every later constraint past the step's count.
    ch.constraint_number = c++;
    if (companions) {
      give(ch.dry_unknown, ch);
      ++c;
      ++visit.companions;
    }
    if (ch.has_air_cushion && !ch.air_mass_imposed) {
      give(ch.air_unknown_number, ch);
      ch.air_constraint_number = c++;
      if (companions) {
        give(ch.dry_air_unknown, ch);
        ++c;
        ++visit.companions;
      }
    }
  }

  // The visit position's advance past a pipe's unknowns: its roughness counts when the pipe
  // took it (its own, or its group's first, which the visit marks as visited).
  int32_t pipe_advance(PIPE& link) {
    if (!link.has_parameter_unknown || net.roughness_in_centre) return 1;
    const int32_t g = link.parameter_group;
    DYNAMIC_LIST_OF_INTEGER& groups = net.roughness_group_unknowns;
    if (g < 1 || g > groups.count) return 2;
    if (groups.values(g) < -1) {
      groups.values(g) = -groups.values(g);
      return 2;
    }
    return 1;
  }

  VISIT_PHASE visit_phase(int32_t visits, int32_t p) {
    VISIT_PHASE visit;
    visit.first_unknown = u;
    for (int32_t i = 1; i <= visits; ++i) {
      CHAMBER* up = nullptr;
      CHAMBER* down = nullptr;
      bool matched = false;
      for (PIPE& link : net.pipes) {
        if (link.unknown_number != p && link.unknown_number != a) continue;
        if (link.unknown_number == a) --a;
        matched = true;
        up = link.upstream_chamber;
        down = link.downstream_chamber;
        p += pipe_advance(link);
        break;
      }
      for (int32_t j = 1; !matched && j <= net.pumps.size(); ++j) {
        PUMP_LINEAR& pump = net.pumps(j);
        if (pump.discharge_unknown != p) continue;
        matched = true;
        up = pump.first_chamber;
        down = pump.second_chamber;
        p += 1 + (pump.opening_unknown > 0 ? 1 : 0) + (pump.bep_unknown > 0 ? 1 : 0);
      }
      const auto other_links = [&](auto& links) {
        for (int32_t j = 1; !matched && j <= links.size(); ++j) {
          if (links(j).unknown_number != p) continue;
          matched = true;
          up = links(j).upstream_chamber;
          down = links(j).downstream_chamber;
          ++p;
        }
      };
      other_links(net.valves);
      other_links(net.weirs);
      other_links(net.river_links);
      if (!matched) {
        for (int32_t k = 1; k <= net.exchange_unknowns.size(); ++k) {
          if (net.exchange_unknowns(k) != p) continue;
          ++p;
          ++visit.series;
          matched = true;
          break;
        }
        if (!matched) ++visit.unmatched;
        continue;
      }
      CHAMBER* next = free_chamber(up) ? up : free_chamber(down) ? down : nullptr;
      if (next) select(*next, visit);
    }
    return visit;
  }

  void number_link(PIPE& link, EXPANSION_PHASE& e) {
    if (link.unknown_number != 0) return;
    link.number_pipe_unknowns(links_seen, items_seen, unknowns_given, u, f, fixed_given, c);
    if (link.unknown_number == 0) return;
    ++e.elements;
    (link.unknown_number > 0 ? e.numbered : e.coded) = true;
  }

  void number_pump(PUMP_LINEAR& pump, EXPANSION_PHASE& e) {
    const auto give_pump = [&](int32_t& number) {
      number = u;
      net.record_pump_unknown(pump, u++);
    };
    pump.constraint_number = c++;
    give_pump(pump.discharge_unknown);
    if (pump.opening_unknown == 0) give_pump(pump.opening_unknown);
    if (pump.bep_unknown == 0) {
      give_pump(pump.bep_unknown);
      if (pump.operating_range_constraint == 0) pump.operating_range_constraint = c++;
      if (pump.bep_range_constraint == 0) pump.bep_range_constraint = c++;
    }
    ++e.elements;
    e.numbered = true;
  }

  void expand(CHAMBER& ch, EXPANSION_PHASE& e) {
    expanded.insert(&ch);
    for (int32_t s = 1; s <= ch.link_count; ++s) {
      if (PIPE* link = ch.pipes(s)) {
        number_link(*link, e);
        continue;
      }
      PUMP_LINEAR* pump = ch.pumps(s);
      if (!pump) {
        if (!net.series_global_positions) number_exchanges(ch, e);
        continue;
      }
      if (!pump->in_operation) {
        // A pump out of operation joins its chambers: the other end shares this chamber's
        // unknown and its links are numbered from here.
        CHAMBER* other = pump->first_chamber && pump->first_chamber->unknown_number !=
                                                     ch.unknown_number
                             ? pump->first_chamber
                             : pump->second_chamber;
        if (!other) continue;
        // A held head is no unknown to share: beside a chamber that holds a fixed code the
        // pump joins nothing (the counts leave both chambers as they are).
        if (holds_fixed_code(ch) || holds_fixed_code(*other)) continue;
        other->unknown_number = -ch.unknown_number;
        other->is_computed = false;
        for (int32_t t = 1; t <= other->link_count; ++t) {
          PIPE* link = other->pipes(t);
          if (!link) continue;
          number_link(*link, e);
          pump->discharge_unknown = -link->unknown_number;
        }
        continue;
      }
      if (pump->discharge_unknown == 0) number_pump(*pump, e);
    }
  }

  EXPANSION_PHASE expansion_phase(const VISIT_PHASE& visit) {
    EXPANSION_PHASE e;
    e.first_unknown = u;
    int32_t v = visit.first_unknown;
    for (int32_t i = 1; i <= visit.iterations(); ++i) {
      for (int32_t k = 1; k <= holder_count; ++k) {
        CHAMBER& ch = net.chamber(k);
        if (ch.unknown_number == v) {
          ++v;
          expand(ch, e);
          break;
        }
        if (ch.unknown_number == a) {
          --a;
          expand(ch, e);
          break;
        }
        if (ch.dry_unknown == v || ch.dry_air_unknown == v || ch.air_unknown_number == v) {
          ++v;
          break;
        }
      }
    }
    return e;
  }

  EXPANSION_PHASE expand_the_chambers_left() {
    EXPANSION_PHASE e;
    e.first_unknown = u;
    for (size_t i = 0; i < reached_order.size(); ++i) {
      CHAMBER& ch = *reached_order[i];
      const bool numbered = ch.unknown_number != 0 || ch.air_unknown_number > 0;
      if (numbered && ch.is_computed && !expanded.contains(&ch)) expand(ch, e);
    }
    return e;
  }

 public:
  // The exchanges of a chamber that have no unknown yet take the next numbers; the first
  // exchange of a series group numbered gives the group's unknowns: the group list's first
  // entry is the exchange's number, the following ones go on from that number again (the
  // second shares it).
  void number_exchanges(const CHAMBER& ch, EXPANSION_PHASE& e) {
    for (int32_t j = 1; j <= ch.exchange_ids.size(); ++j) {
      const int32_t k = ch.exchange_ids(j);
      if (number_exchange(k)) ++e.elements;
    }
  }

  bool number_exchange(int32_t k) {
    if (k < 1 || k > net.exchange_unknowns.size() || net.exchange_unknowns(k) != 0) return false;
    const TABULAR_VALUES* t = k <= net.exchange_series.size() ? net.exchange_series(k) : nullptr;
    if (!t) return false;
    const int32_t number = u;
    net.exchange_unknowns(k) = number;
    net.record_unknown_owner(u++, network_exchange_element, k);
    const int32_t g = t->series_group;
    if (g < 1 || g > net.series_group_unknowns.size()) return true;
    DYNAMIC_LIST_OF_INTEGER& list = net.series_group_unknowns(g);
    if (list.count >= 1 && list.values(1) != 0) return true;
    const int32_t members = g <= net.series_groups.size() ? net.series_groups(g).n_group_unknowns : 1;
    if (list.increment < 1) list.increment = 1;
    while (list.count < std::max(members, 1)) list.add_to_list_of_integer(0);
    list.values(1) = number;
    u = number;
    for (int32_t i = 2; i <= members; ++i) {
      list.values(i) = u;
      net.record_unknown_owner(u++, network_exchange_element, k);
    }
    // A group of one unknown (or none) takes no number beyond the exchange's own.
    u = std::max(u, number + 1);
    return true;
  }

 private:
  std::unordered_map<const CHAMBER*, int32_t> holder;
  int32_t holder_count;
  std::unordered_set<const CHAMBER*> reached_set, expanded;
  std::vector<CHAMBER*> reached_order;
};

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
    // An empty cushion (0 / 0, or a mass over no volume) or a negative density falls back to
    // the default air: an infinite density would make every air head of the link 0.
    if (!(density >= 0.0) || !std::isfinite(density)) density = air.density;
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
  // A pump's Qbep, and its opening factor when one serves every step, have a place in the
  // first step only, as a roughness has.
  for (const PUMP_LINEAR& p : network.pumps) {
    if (p.bep_unknown > 0 && !listed(p.bep_unknown)) skipped.emplace_back(p.bep_unknown, n - 1);
    if (p.single_opening_factor && p.opening_unknown > 0 && !listed(p.opening_unknown)) {
      skipped.emplace_back(p.opening_unknown, n - 1);
    }
  }
  // The series that control an unknown and the exchanges whose multiplier is one.
  const auto skip_earlier_steps = [&](int32_t number, const TABULAR_VALUES* t) {
    if (number <= 0 || !t || t->values.size(2) < 3) return;
    int32_t earlier = 0;
    for (int32_t r = 1; r <= n && r <= t->values.size(1); ++r) {
      if (t->values(r, 3) < 0.0) ++earlier;
    }
    if (earlier > 0) skipped.emplace_back(number, earlier);
  };
  for (int32_t k = 1; k <= network.n_series && k <= network.series_unknown.size(); ++k) {
    skip_earlier_steps(network.series_unknown(k),
                       k <= network.series_tables.size() ? network.series_tables(k) : nullptr);
  }
  for (int32_t k = 1; k <= network.exchange_unknowns.size(); ++k) {
    skip_earlier_steps(network.exchange_unknowns(k),
                       k <= network.exchange_series.size() ? network.exchange_series(k) : nullptr);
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
    // An air mass is an unknown of every step as the water is: left at its number, its steps
    // would fall on the positions of the unknowns numbered after it.
    lay_out(c.air_unknown_number, c.air_unknown_number);
  }
  for (PIPE& p : network.pipes) {
    if (p.has_parameter_unknown) lay_out(p.parameter_unknown, p.parameter_unknown);
    lay_out(p.unknown_number, p.unknown_number);
  }
  for (VALVE& v : network.valves) lay_out(v.unknown_number, v.unknown_number);
  // The other links' discharges are unknowns of every step too.
  for (VALVE_REGULATED& v : network.regulated_valves) lay_out(v.unknown_number, v.unknown_number);
  for (DEVERSOIR& w : network.weirs) lay_out(w.unknown_number, w.unknown_number);
  for (PIPE_RIVER& r : network.river_links) lay_out(r.unknown_number, r.unknown_number);
  for (PUMP_LINEAR& p : network.pumps) {
    const int32_t q = p.discharge_unknown;
    lay_out(p.discharge_unknown, q);
    lay_out(p.opening_unknown, q);
    lay_out(p.bep_unknown, p.bep_unknown);
  }
  for (Array1<int32_t>* numbers : {&network.series_unknown, &network.exchange_unknowns}) {
    for (int32_t k = 1; k <= numbers->size(); ++k) lay_out((*numbers)(k), (*numbers)(k));
  }
  // A series group's lists name the numbers of its exchange: they move with them.
  for (DYNAMIC_LIST_OF_INTEGER& list : network.series_group_unknowns) {
    for (int32_t i = 1; i <= list.count; ++i) lay_out(list.values(i), list.values(i));
  }
}

int32_t fixed_code_multiplier(const NETWORK_BERNOULLI& network) {
  const int64_t elements = int64_t{network.chamber_count} + network.pipe_count +
                           network.valve_count + network.pump_count;
  return elements > 1000000 ? 100000000 : 1000000;
}

void number_network_unknowns(NETWORK_BERNOULLI& network) {
  const int32_t m = fixed_code_multiplier(network);
  if (m != 1000000) write_list() << "Numbering problem is possible";
  // The owner table grows with the numbers given, from those the first step counts.
  network.unknown_owner.deallocate();
  network.unknown_owner_kind.deallocate();
  if (network.step_counts.is_allocated() && network.step_counts.size(1) >= 1) {
    const int32_t n = std::max(network.step_counts(1, 1), 0);
    network.unknown_owner.allocate(n);
    network.unknown_owner_kind.allocate(n);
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
  // A group's roughness numbered and visited is given again; one numbered and never visited
  // keeps its number.
  DYNAMIC_LIST_OF_INTEGER& groups = network.roughness_group_unknowns;
  for (int32_t g = 1; g <= groups.count; ++g) {
    if (groups.values(g) > 0) groups.values(g) = 0;
  }
  // The numbers of the series, the exchanges and the series groups are given again too.
  for (Array1<int32_t>* numbers : {&network.exchange_unknowns, &network.series_unknown}) {
    for (int32_t j = 1; j <= numbers->size(); ++j) {
      if ((*numbers)(j) > 0 && !(numbers == &network.series_unknown && placed_series(network, j))) {
        (*numbers)(j) = 0;
      }
    }
  }
  for (DYNAMIC_LIST_OF_INTEGER& list : network.series_group_unknowns) {
    for (int32_t i = 1; i <= list.count; ++i) list.values(i) = 0;
  }

  FRONT front(network, m);
  if (network.chamber_count >= 1) {
    front.spread_from(network.chamber(std::clamp(network.start_chamber, 1, network.chamber_count)));
    // A network of several independent parts: each part the front has not reached starts a
    // front of its own at its first chamber, so that every unknown the step counts is
    // numbered (an unnumbered element would write its program rows at position 0).
    for (int32_t j = 1; j <= network.chamber_count; ++j) {
      CHAMBER& ch = network.chamber(j);
      if (ch.unknown_number == 0 && !front.reached(ch)) front.spread_from(ch);
    }
  }
  // The exchanges that no chamber the front reached lists, and the series that control an
  // unknown, follow the elements.
  for (int32_t j = 1; j <= network.exchange_count && j <= network.exchange_unknowns.size(); ++j) {
    front.number_exchange(j);
  }
  for (int32_t j = 1; j <= network.n_series && j <= network.series_unknown.size(); ++j) {
    if (network.series_unknown(j) == 0 && j <= network.series_tables.size() &&
        network.series_tables(j)) {
      network.record_unknown_owner(front.u, network_series_element, j);
      network.series_unknown(j) = front.u++;
    }
  }
  // The table holds exactly the numbers given.
  for (Array1<int32_t>* table : {&network.unknown_owner, &network.unknown_owner_kind}) {
    Array1<int32_t> kept(front.u - 1);
    for (int32_t q = 1; q < front.u && q <= table->size(); ++q) kept(q) = (*table)(q);
    *table = std::move(kept);
  }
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
  // A series' number stays with the series: the member chambers' lists of the series acting on
  // them hold series indices, and a number written into one would name another series.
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
