#include "network/subnetworks/subnetworks.hpp"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "core/console/console.hpp"
#include "network/connections/connections.hpp"

namespace nolt {
namespace {

bool is_plain(const CHAMBER& c) { return typeid(c) == typeid(CHAMBER); }

// A closed valve marked as isolating: the flood stops there.
bool separates(const PIPE& link) {
  if (typeid(link) != typeid(VALVE)) return false;
  const auto& v = static_cast<const VALVE&>(link);
  return v.closed && v.isolating;
}

template <class T>
bool held_in(const Array1<T>& a, const void* element) {
  if (a.size() == 0) return false;
  return element >= static_cast<const void*>(&a(1)) &&
         element <= static_cast<const void*>(&a(a.size()));
}

// A regulated pump is held in the network's own list of them, apart from the plain pumps.
bool is_regulated(const NETWORK_BERNOULLI& network, const PUMP_LINEAR* pump) {
  return held_in(network.regulated_pumps, pump);
}

// The list of the network a pipe-family link is held in: each kind keeps its list in the copy,
// where the run applies its law as the whole network's (a valve its gate, a weir its crest).
enum class LINK_LIST { pipes, valves, regulated_valves, weirs, river_links };

LINK_LIST list_of(const NETWORK_BERNOULLI& network, const PIPE* link) {
  if (held_in(network.valves, link)) return LINK_LIST::valves;
  if (held_in(network.regulated_valves, link)) return LINK_LIST::regulated_valves;
  if (held_in(network.weirs, link)) return LINK_LIST::weirs;
  if (held_in(network.river_links, link)) return LINK_LIST::river_links;
  return LINK_LIST::pipes;
}

// The gate of a valve of either kind, given to its new copy before the link's own copy, as
// the copy of a plain valve does it for itself.
void copy_gate_settings(VALVE& copy, const VALVE& source) {
  copy.allocate_valve_arrays(source.valve_width, source.valve_height, source.closed,
                             source.opening, source.closing, source.closing_duration,
                             source.opening_duration, source.valve_setting,
                             source.manoeuvre_scheduled, source.pressure_set_point,
                             source.isolating);
}

// The law of a weir beyond the fields of every link.
void copy_weir_settings(DEVERSOIR& copy, const DEVERSOIR& source) {
  copy.weir_coefficient = source.weir_coefficient;
  copy.weir_width = source.weir_width;
  copy.crest_level = source.crest_level;
  copy.weir_law = source.weir_law;
  copy.weir_k_first = source.weir_k_first;
  copy.weir_k_second = source.weir_k_second;
  copy.smoothing_third = source.smoothing_third;
  copy.submergence_exponent_outer = source.submergence_exponent_outer;
  copy.submergence_exponent_inner = source.submergence_exponent_inner;
  copy.weir_discharge_factor = source.weir_discharge_factor;
  copy.weir_level_factor = source.weir_level_factor;
  copy.weir_two_entries = source.weir_two_entries;
}

// The settings of a regulated pump beyond those of every pump: its reference head and its
// discharge limits and manoeuvre times. Its control state starts afresh, as the pump's own.
void copy_regulation_settings(PUMP_REGULATED& copy, const PUMP_REGULATED& source) {
  copy.air_pressure_reference = source.air_pressure_reference;
  copy.minimum_discharge = source.minimum_discharge;
  copy.maximum_discharge = source.maximum_discharge;
  copy.discharge_floor = source.discharge_floor;
  copy.discharge_ceiling = source.discharge_ceiling;
  copy.opening_time_limit = source.opening_time_limit;
  copy.closing_time_limit = source.closing_time_limit;
}

// One link position of a chamber as the floods see it: a pipe-family link, a pump or neither.
struct FLOOD_LINK {
  PIPE* pipe = nullptr;
  PUMP_LINEAR* pump = nullptr;
  int32_t& number() const { return pipe ? pipe->unknown_number : pump->discharge_unknown; }
  int32_t& subnetwork_number() const {
    return pipe ? pipe->subnetwork_number : pump->subnetwork_number;
  }
  CHAMBER* first() const { return pipe ? pipe->upstream_chamber : pump->first_chamber; }
  CHAMBER* second() const { return pipe ? pipe->downstream_chamber : pump->second_chamber; }
};

FLOOD_LINK link_at(const CHAMBER& c, int32_t i) {
  FLOOD_LINK l;
  if (i <= c.pipes.size() && c.pipes(i)) {
    l.pipe = c.pipes(i);
  } else if (i <= c.pumps.size() && c.pumps(i)) {
    l.pump = c.pumps(i);
  }
  return l;
}

// The floods cross every member, whatever its kind. Left at a weir, a river link or a
// regulated valve (the links the lookup by visit number over pipes, pumps and valves does not
// find), a flood would leave the chambers beyond it in no part, never computed, and the part
// would hold a link joined to nothing while water still passes between the two sides.

// The end chamber not visited yet (the first end before the second); none when both are.
CHAMBER* next_chamber(const FLOOD_LINK& l) {
  if (l.first() && l.first()->unknown_number == 0) return l.first();
  if (l.second() && l.second()->unknown_number == 0) return l.second();
  return nullptr;
}

// The marks of the floods cleared; the positions of a former copy too, so that the
// reconnection only sees what the next copy places.
void reset_flood_marks(NETWORK_BERNOULLI& network) {
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.partition_reached = false;
    c.visited = false;
    c.unknown_number = 0;
    c.subnetwork_position = 0;
  }
  // Every link kind is a member: left numbered, the copy would not reach the links the count
  // gave room for.
  const auto clear_links = [](auto& links) {
    for (PIPE& l : links) {
      l.partition_mark = 0;
      l.unknown_number = 0;
      l.in_subnetwork = false;
      l.subnetwork_position = 0;
    }
  };
  clear_links(network.pipes);
  // Regulated pumps are pumps of the chambers as well: a number left on one would stop the
  // copy at it, short of the chambers the first flood counted beyond it.
  const auto clear_pumps = [](auto& pumps) {
    for (PUMP_LINEAR& p : pumps) {
      p.partition_mark = 0;
      p.discharge_unknown = 0;
      p.in_subnetwork = false;
      p.subnetwork_position = 0;
    }
  };
  clear_pumps(network.pumps);
  clear_pumps(network.regulated_pumps);
  for (VALVE& v : network.valves) {
    v.unknown_number = 0;
    v.subnetwork_position = 0;
  }
  clear_links(network.weirs);
  clear_links(network.river_links);
  clear_links(network.regulated_valves);
}

// The breadth-first flood of sub-network `sub` from `start`, numbering in one sequence from 1:
// visit(chamber) numbers a chamber reached, member(link) does the rest for a link or pump it
// numbered, exchange(chamber, j) meets the chamber's j-th position with neither. Levels are
// explicit lists, so a long chain costs no stack.
template <class Visit, class Member, class Exchange>
void flood_subnetwork(CHAMBER& start, int32_t sub, Visit visit, Member member,
                      Exchange exchange) {
  int32_t k = 1;
  std::vector<CHAMBER*> level{&start};
  visit(start, k++);
  std::vector<FLOOD_LINK> numbered;
  while (!level.empty()) {
    numbered.clear();
    for (CHAMBER* c : level) {
      int32_t exchanges = 0;
      for (int32_t i = 1; i <= c->link_count; ++i) {
        const FLOOD_LINK l = link_at(*c, i);
        if (!l.pipe && !l.pump) {
          exchange(*c, ++exchanges);
          continue;
        }
        if (l.pipe && separates(*l.pipe) && l.pipe->unknown_number == 0) {
          l.pipe->unknown_number = -sub;
        }
        if (l.number() != 0) continue;
        l.number() = k++;
        l.subnetwork_number() = sub;
        member(l);
        numbered.push_back(l);
      }
    }
    level.clear();
    for (const FLOOD_LINK& l : numbered) {
      CHAMBER* next = next_chamber(l);
      if (!next) continue;  // the link closes a loop
      visit(*next, k++);
      level.push_back(next);
    }
  }
}

struct SUBNETWORK_COUNTS {
  int32_t chambers = 0, links = 0, junctions = 0, pumps = 0, valves = 0, series = 0;
  // Of the links and pumps, those that take the sub-network's lists of their kind.
  int32_t valve_members = 0, regulated_valves = 0, weirs = 0, river_links = 0;
  int32_t regulated_pumps = 0;
};

// The flood of find_subnetwork_members; `lists`, when given, also counts the members that
// take the sub-network's valves and regulated pumps.
void count_subnetwork_members(NETWORK_BERNOULLI& network, int32_t start, int32_t sub_number,
                              int32_t& n_chambers_of, int32_t& n_links_of,
                              int32_t& n_junctions_of, int32_t& n_pumps_of, int32_t& n_series_of,
                              SUBNETWORK_COUNTS* lists) {
  if (start < 1 || start > network.chamber_count) return;
  const auto visit = [&](CHAMBER& c, int32_t number) {
    c.unknown_number = number;
    c.subnetwork_number = sub_number;
    c.partition_reached = true;
    if (is_junction(c)) ++n_junctions_of;
    if (is_plain(c)) ++n_chambers_of;
  };
  const auto member = [&](const FLOOD_LINK& l) {
    (l.pipe ? l.pipe->partition_mark : l.pump->partition_mark) = -1;
    ++(l.pipe ? n_links_of : n_pumps_of);
    if (!lists) return;
    if (l.pipe) {
      switch (list_of(network, l.pipe)) {
        case LINK_LIST::valves: ++lists->valve_members; break;
        case LINK_LIST::regulated_valves: ++lists->regulated_valves; break;
        case LINK_LIST::weirs: ++lists->weirs; break;
        case LINK_LIST::river_links: ++lists->river_links; break;
        case LINK_LIST::pipes: break;
      }
    }
    if (l.pump && is_regulated(network, l.pump)) ++lists->regulated_pumps;
  };
  flood_subnetwork(network.chamber(start), sub_number, visit, member,
                   [&](CHAMBER&, int32_t) { ++n_series_of; });
}

}  // namespace

void find_subnetwork_members(NETWORK_BERNOULLI& network, int32_t start, int32_t sub_number,
                             int32_t& n_chambers_of, int32_t& n_links_of, int32_t& n_junctions_of,
                             int32_t& n_pumps_of, int32_t& n_valves_of, int32_t& n_series_of) {
  (void)n_valves_of;  // the valves that are members count among the links
  count_subnetwork_members(network, start, sub_number, n_chambers_of, n_links_of, n_junctions_of,
                           n_pumps_of, n_series_of, nullptr);
}

void check_subnetwork_reservoir(NETWORK_BERNOULLI& network, int32_t start,
                                DYNAMIC_LIST_OF_INTEGER& subnetwork_starts, int32_t& sub_number,
                                int32_t& n_chambers_of, int32_t& n_links_of,
                                int32_t& n_junctions_of, int32_t& n_pumps_of, int32_t& n_valves_of,
                                int32_t& n_series_of) {
  if (n_chambers_of > 0 || n_series_of > 0) {
    subnetwork_starts.add_to_list_of_integer(start);
    return;
  }
  CHAMBER& c = network.chamber(start);
  if (n_junctions_of == 1 && n_links_of == 0 && n_pumps_of == 0) {
    c.subnetwork_number = -c.subnetwork_number;
  } else {
    write_list() << "Problème de sous réseau : incalculable sans présence de réservoir";
    c.subnetwork_number = -9999;
  }
  --sub_number;
  n_chambers_of = n_links_of = n_junctions_of = n_pumps_of = n_valves_of = n_series_of = 0;
}

void build_subnetworks(NETWORK_BERNOULLI& network) {
  // One counter record per sub-network number, grown as numbers are given.
  std::vector<SUBNETWORK_COUNTS> counts(1);
  DYNAMIC_LIST_OF_INTEGER subnetwork_starts;
  subnetwork_starts.init_list_of_integer(network.valve_count + 1);
  reset_flood_marks(network);
  int32_t s = 0;
  const auto flood = [&](CHAMBER* from) {
    ++s;
    if (static_cast<int32_t>(counts.size()) <= s) counts.resize(static_cast<size_t>(s) + 1);
    counts[static_cast<size_t>(s)] = SUBNETWORK_COUNTS{};
    SUBNETWORK_COUNTS& n = counts[static_cast<size_t>(s)];
    const int32_t start = from->chamber_number;
    count_subnetwork_members(network, start, s, n.chambers, n.links, n.junctions, n.pumps,
                             n.series, &n);
    check_subnetwork_reservoir(network, start, subnetwork_starts, s, n.chambers, n.links,
                               n.junctions, n.pumps, n.valves, n.series);
  };
  for (VALVE& w : network.valves) {
    if (!(w.closed && w.isolating)) continue;
    if (w.upstream_chamber && !w.upstream_chamber->partition_reached) {
      w.partition_mark = -1;
      w.unknown_number = -(s + 1);
      flood(w.upstream_chamber);
    }
    if (w.downstream_chamber && !w.downstream_chamber->partition_reached) {
      w.partition_mark = -1;
      flood(w.downstream_chamber);
    }
  }
  reset_flood_marks(network);
  if (s > 0) {
    for (auto& sub : network.subnetworks) {
      if (sub) sub->free_network_components();
      sub.reset();
    }
    network.subnetworks.deallocate();
    network.subnetworks.allocate(s);
    network.subnetwork_count = s;
    for (int32_t f = 1; f <= s; ++f) {
      network.subnetworks(f) = std::make_unique<NETWORK_BERNOULLI>();
      NETWORK_BERNOULLI& sub = *network.subnetworks(f);
      const SUBNETWORK_COUNTS& n = counts[static_cast<size_t>(f)];
      sub.reset_network_lists();
      // The step counts come first, so that the per-step arrays are sized for the horizon the
      // sub-network will be computed over.
      sub.time_step = network.time_step;
      sub.used_step_count = network.used_step_count;
      sub.step_count = network.step_count;
      sub.maximum_time = network.maximum_time;
      sub.numbering_mode = network.numbering_mode;
      // Each link and pump keeps its place in the list of its kind, where the run handles it
      // as the whole network's does.
      const int32_t plain_pipes =
          n.links - n.valve_members - n.regulated_valves - n.weirs - n.river_links;
      sub.allocate_network_elements(n.chambers, 0, plain_pipes, n.pumps - n.regulated_pumps,
                                    n.series, n.valve_members, n.junctions, std::nullopt, nullptr,
                                    nullptr, std::nullopt, n.regulated_valves, n.regulated_pumps,
                                    n.weirs, n.river_links);
      // Room for every exchange series the copy may enter.
      sub.exchange_count = network.exchange_count;
      sub.exchange_series.allocate(std::max(network.exchange_count, 0));
      sub.exchange_series.fill(nullptr);
      sub.exchange_chambers.allocate(std::max(network.exchange_count, 0));
      int32_t start = subnetwork_starts.values(f);
      copy_elements_to_subnetwork(network, start, f);
    }
  }
  reconnect_subnetwork_elements(network);
  subnetwork_starts.reset_list_of_integer();
}

void copy_elements_to_subnetwork(NETWORK_BERNOULLI& network, int32_t& start, int32_t& s) {
  if (start < 1 || start > network.chamber_count || s < 1 || s > network.subnetworks.size() ||
      !network.subnetworks(s)) {
    return;
  }
  NETWORK_BERNOULLI& sub = *network.subnetworks(s);
  int32_t plain_position = 1, junction_counter = 1, pipe_position = 1, pump_position = 1;
  int32_t regulated_position = 1, valve_position = 1;
  int32_t regulated_valve_position = 1, weir_position = 1, river_position = 1;
  // A link at the next position of its kind's list in the sub-network; `before` and `after`
  // give the copy what its kind holds beyond a link, around the link's own copy.
  const auto place = [&](PIPE& link, auto& copies, int32_t& position, auto before, auto after) {
    link.in_subnetwork = true;
    if (position <= copies.size()) {
      link.subnetwork_position = position;
      auto& copy = copies(position);
      before(copy);
      copy.copy_pipe_to_subnetwork(link);
      after(copy);
    }
    ++position;
  };
  const auto nothing = [](auto&) {};
  const auto visit = [&](CHAMBER& h, int32_t number) {
    h.unknown_number = number;
    h.subnetwork_number = s;
    h.visited = true;
    int32_t position = 0;
    if (is_junction(h)) {
      position = sub.plain_chamber_count + junction_counter++;
    } else if (is_plain(h)) {
      position = plain_position++;
    }
    if (position >= 1 && position <= sub.chamber_count) {
      h.subnetwork_position = position;
      copy_chamber_from(sub, position, h);
    }
  };
  const auto member = [&](const FLOOD_LINK& l) {
    if (l.pipe) {
      PIPE& link = *l.pipe;
      switch (list_of(network, l.pipe)) {
        case LINK_LIST::valves:  // the copy of a valve gives itself the gate
          place(link, sub.valves, valve_position, nothing, nothing);
          break;
        case LINK_LIST::regulated_valves:
          place(link, sub.regulated_valves, regulated_valve_position,
                [&](VALVE_REGULATED& c) {
                  copy_gate_settings(c, static_cast<const VALVE_REGULATED&>(link));
                },
                nothing);
          break;
        case LINK_LIST::weirs:
          place(link, sub.weirs, weir_position, nothing, [&](DEVERSOIR& c) {
            copy_weir_settings(c, static_cast<const DEVERSOIR&>(link));
          });
          break;
        case LINK_LIST::river_links:
          place(link, sub.river_links, river_position, nothing, nothing);
          break;
        case LINK_LIST::pipes:
          place(link, sub.pipes, pipe_position, nothing, nothing);
          break;
      }
    } else if (is_regulated(network, l.pump)) {
      l.pump->in_subnetwork = true;
      if (regulated_position <= sub.regulated_pump_count) {
        l.pump->subnetwork_position = regulated_position;
        PUMP_REGULATED& copy = sub.regulated_pumps(regulated_position);
        copy.copy_pump_to_subnetwork(*l.pump);
        copy_regulation_settings(copy, static_cast<const PUMP_REGULATED&>(*l.pump));
      }
      ++regulated_position;
    } else {
      l.pump->in_subnetwork = true;
      if (pump_position <= sub.pump_count) {
        l.pump->subnetwork_position = pump_position;
        sub.pumps(pump_position).copy_pump_to_subnetwork(*l.pump);
      }
      ++pump_position;
    }
  };
  flood_subnetwork(network.chamber(start), s, visit, member, [&](CHAMBER& c, int32_t j) {
    map_subnetwork_exchanges(sub, network, c.chamber_number, j);
  });
}

void map_subnetwork_exchanges(NETWORK_BERNOULLI& subnetwork, NETWORK_BERNOULLI& network,
                              int32_t chamber, int32_t k) {
  const int32_t n =
      std::min({network.exchange_count, static_cast<int32_t>(network.exchange_series.size()),
                static_cast<int32_t>(network.exchange_chambers.size())});
  // The exchange enters at the first free holder, unless a holder met before has its series.
  const auto enter = [&](TABULAR_VALUES* series) {
    if (!series) return;
    const int32_t m =
        std::min<int32_t>(subnetwork.exchange_count, subnetwork.exchange_series.size());
    for (int32_t h = 1; h <= m; ++h) {
      TABULAR_VALUES*& holder = subnetwork.exchange_series(h);
      if (!holder) {
        holder = series;
        return;
      }
      if (holder->tag == series->tag) return;
    }
  };
  // The k-th occurrence of the chamber enters its exchange; the count then starts again from
  // 0, so that later occurrences (the 2k + 1-th, ...) enter theirs in the same call.
  int32_t q = 1;
  for (int32_t e = 1; e <= n; ++e) {
    const DYNAMIC_LIST_OF_INTEGER& list = network.exchange_chambers(e);
    for (int32_t j = 1; j <= list.count; ++j) {
      if (list.values(j) != chamber) continue;
      if (q == k) {
        enter(network.exchange_series(e));
        q = 0;
      } else {
        ++q;
      }
    }
  }
}

void reconnect_subnetwork_elements(NETWORK_BERNOULLI& network) {
  const auto target = [&](int32_t number) -> NETWORK_BERNOULLI* {
    if (number < 1 || number > network.subnetwork_count || number > network.subnetworks.size()) {
      return nullptr;
    }
    return network.subnetworks(number).get();
  };
  // The copy of an end chamber in the sub-network; none when the end was not copied there.
  const auto copy_of = [](NETWORK_BERNOULLI& sub, const CHAMBER* c, int32_t number) -> CHAMBER* {
    if (!c || c->subnetwork_number != number || c->subnetwork_position < 1 ||
        c->subnetwork_position > sub.chamber_count) {
      return nullptr;
    }
    return &sub.chamber(c->subnetwork_position);
  };
  // Each link to its copy, in the sub-network's list of its kind.
  const auto connect_links = [&](auto& links, auto copies) {
    for (PIPE& l : links) {
      const int32_t at = l.subnetwork_position;
      NETWORK_BERNOULLI* sub = at > 0 ? target(l.subnetwork_number) : nullptr;
      if (!sub || at > (sub->*copies).size()) continue;
      CHAMBER* up = copy_of(*sub, l.upstream_chamber, l.subnetwork_number);
      CHAMBER* down = copy_of(*sub, l.downstream_chamber, l.subnetwork_number);
      if (up && down) (sub->*copies)(at).connect_pipe_to_chambers(*up, *down);
    }
  };
  connect_links(network.pipes, &NETWORK_BERNOULLI::pipes);
  connect_links(network.valves, &NETWORK_BERNOULLI::valves);
  connect_links(network.regulated_valves, &NETWORK_BERNOULLI::regulated_valves);
  connect_links(network.weirs, &NETWORK_BERNOULLI::weirs);
  connect_links(network.river_links, &NETWORK_BERNOULLI::river_links);
  // Each pump to its copy: a plain one in the sub-network's pumps, a regulated one in its
  // regulated pumps.
  const auto connect_pumps = [&](auto& pumps, auto copies) {
    for (PUMP_LINEAR& p : pumps) {
      const int32_t at = p.subnetwork_position;
      NETWORK_BERNOULLI* sub = at > 0 ? target(p.subnetwork_number) : nullptr;
      if (!sub || at > (sub->*copies).size()) continue;
      CHAMBER* first = copy_of(*sub, p.first_chamber, p.subnetwork_number);
      CHAMBER* second = copy_of(*sub, p.second_chamber, p.subnetwork_number);
      if (first && second) connect_pump_to_chambers((sub->*copies)(at), *first, *second);
    }
  };
  connect_pumps(network.pumps, &NETWORK_BERNOULLI::pumps);
  connect_pumps(network.regulated_pumps, &NETWORK_BERNOULLI::regulated_pumps);
  const int32_t n =
      std::min({network.exchange_count, static_cast<int32_t>(network.exchange_series.size()),
                static_cast<int32_t>(network.exchange_chambers.size())});
  // The series are shared with the sub-networks, and attaching one renumbers it to its holder
  // in the network it is attached in. The holders are therefore matched on the network's own
  // identifiers, kept here, and each sub-network's holders carry their own numbers while one
  // of its chambers is attached: a series renumbered by an earlier attachment must not take
  // the identifier of another, which the chamber would then take as well. The network's
  // identifiers are given back at the end.
  std::vector<std::pair<TABULAR_VALUES*, int32_t>> identifiers;
  for (int32_t e = 1; e <= n; ++e) {
    if (TABULAR_VALUES* s = network.exchange_series(e)) identifiers.emplace_back(s, s->tag);
  }
  const auto identifier = [&](const TABULAR_VALUES* s) {
    for (const auto& [series, tag] : identifiers) {
      if (series == s) return tag;
    }
    return s->tag;
  };
  for (int32_t e = 1; e <= n; ++e) {
    const TABULAR_VALUES* series = network.exchange_series(e);
    if (!series) continue;
    const int32_t id = identifier(series);
    const DYNAMIC_LIST_OF_INTEGER& list = network.exchange_chambers(e);
    for (int32_t j = 1; j <= list.count; ++j) {
      const int32_t c = list.values(j);
      if (c < 1 || c > network.chamber_count) continue;
      const CHAMBER& ch = network.chamber(c);
      NETWORK_BERNOULLI* sub = ch.subnetwork_position > 0 ? target(ch.subnetwork_number) : nullptr;
      if (!sub || ch.subnetwork_position > sub->chamber_count) continue;
      const int32_t holders = std::min<int32_t>(sub->exchange_count, sub->exchange_series.size());
      for (int32_t h = 1; h <= holders; ++h) {
        TABULAR_VALUES* holder = sub->exchange_series(h);
        if (holder && identifier(holder) == id) {
          for (int32_t i = 1; i <= holders; ++i) {
            if (sub->exchange_series(i)) sub->exchange_series(i)->tag = i;
          }
          connect_chamber_exchanges(*sub, sub->chamber(ch.subnetwork_position), *holder);
          break;
        }
      }
    }
  }
  for (const auto& [series, tag] : identifiers) series->tag = tag;
}

}  // namespace nolt
