#include "network/preparation/dominant_sources.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/containers/array.hpp"

namespace nolt {

namespace {

// The link of slot j of a chamber and its number; 0 for a slot without a numbered link.
int32_t slot_link_number(const CHAMBER& c, int32_t j) {
  if (j <= c.pipes.size() && c.pipes(j) != nullptr) return c.pipes(j)->link_number;
  if (j <= c.pumps.size() && c.pumps(j) != nullptr) return c.pumps(j)->link_number;
  return 0;
}

// The signed entries of each chamber's links with the slot each one comes from.
struct LINK_ENTRY {
  int32_t entry = 0;
  int32_t slot = 0;
};

std::vector<std::vector<LINK_ENTRY>> chamber_link_entries(const NETWORK_BERNOULLI& network) {
  std::vector<std::vector<LINK_ENTRY>> out(static_cast<size_t>(network.chamber_count) + 1);
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    const CHAMBER& ch = *network.chamber_slots(c);
    for (int32_t j = 1; j <= ch.link_count; ++j) {
      const int32_t k = slot_link_number(ch, j);
      if (k <= 0) continue;
      out[size_t(c)].push_back({ch.link_sign(j) >= 0.0 ? k : -k, j});
    }
  }
  return out;
}

// The discharge of slot j at step t (0 where the slot refers to none).
double slot_discharge(const CHAMBER& c, int32_t j, int32_t t) {
  if (t > c.link_values.size(2)) return 0.0;
  const double* q = c.link_values(j, t);
  return q != nullptr ? *q : 0.0;
}

void number_links(NETWORK_BERNOULLI& network) {
  const int32_t p = network.pipe_count;
  const int32_t v = network.valve_count;
  for (int32_t i = 1; i <= p; ++i) network.pipes(i).link_number = i;
  for (int32_t i = 1; i <= v; ++i) network.valves(i).link_number = p + i;
  for (int32_t i = 1; i <= network.pump_count; ++i) network.pumps(i).link_number = p + v + i;
  for (PIPE& w : network.weirs) w.link_number = 0;
  for (PIPE& w : network.regulated_valves) w.link_number = 0;
  for (PIPE& w : network.river_links) w.link_number = 0;
}

}  // namespace

void build_chamber_link_lists(const NETWORK_BERNOULLI& network, DYNAMIC_SET_OF_INTEGERS& lists) {
  lists.init_set_of_integers(std::max(network.chamber_count, 1));
  const std::vector<std::vector<LINK_ENTRY>> entries = chamber_link_entries(network);
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    lists.add_list_to_set_of_integers(1);
    for (const LINK_ENTRY& e : entries[size_t(c)]) lists.members(c).add_to_list_of_integer(e.entry);
  }
}

int32_t chamber_at_link_end(const NETWORK_BERNOULLI& network, int32_t k) {
  const int32_t m = std::abs(k);
  const int32_t p = network.pipe_count;
  const int32_t v = network.valve_count;
  const CHAMBER* up = nullptr;
  const CHAMBER* down = nullptr;
  if (m <= p) {
    up = network.pipes(m).upstream_chamber;
    down = network.pipes(m).downstream_chamber;
  } else if (m <= p + v) {
    up = network.valves(m - p).upstream_chamber;
    down = network.valves(m - p).downstream_chamber;
  } else {
    up = network.pumps(m - p - v).first_chamber;
    down = network.pumps(m - p - v).second_chamber;
  }
  const CHAMBER* c = k < 0 ? up : down;
  return c != nullptr ? c->chamber_number : 0;
}

void trace_dominant_sources(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& sources,
                            std::optional<int32_t> offset) {
  const int32_t steps = std::max(network.used_step_count, 1);
  const int32_t nc = network.chamber_count;
  const int32_t s_count = sources.count;
  const int32_t links = network.pipe_count + network.valve_count + network.pump_count;

  // A source is a chamber of the network: a position outside it names no water to trace.
  for (int32_t i = 1; i <= s_count; ++i) {
    const int32_t c = sources.values(i);
    if (c < 1 || c > nc) {
      stop("The source " + std::to_string(i) + " of the list is the chamber position " +
           std::to_string(c) + ", outside the network's " + std::to_string(nc) + " chambers");
    }
  }

  for (int32_t c = 1; c <= nc; ++c) {
    CHAMBER& ch = network.chamber(c);
    ch.search_mark = -1;
    ch.supply_source.allocate(steps);
    ch.supply_source.fill(0);
  }
  for (PIPE& p : network.pipes) p.search_mark = -1;
  for (VALVE& v : network.valves) v.search_mark = -1;
  for (PUMP_LINEAR& u : network.pumps) u.search_mark = -1;
  number_links(network);
  const std::vector<std::vector<LINK_ENTRY>> entries = chamber_link_entries(network);

  // Shares with the source index running fastest: one chamber's (one link's) shares at one
  // step are contiguous.
  Array3<double> chamber_share(std::max(s_count, 1), std::max(nc, 1), steps);
  Array3<double> link_share(std::max(s_count, 1), std::max(links, 1), steps);
  chamber_share.fill(0.0);
  link_share.fill(0.0);

  std::vector<int32_t> source_rank(static_cast<size_t>(nc) + 1, 0);
  for (int32_t i = 1; i <= s_count; ++i) {
    if (source_rank[size_t(sources.values(i))] == 0) source_rank[size_t(sources.values(i))] = i;
  }
  std::vector<int32_t> queue;
  std::vector<bool> queued(static_cast<size_t>(nc) + 1, false);
  const auto enqueue = [&](int32_t n) {
    if (n < 1 || source_rank[size_t(n)] != 0 || queued[size_t(n)]) return;
    queued[size_t(n)] = true;
    queue.push_back(n);
  };

  // Seeding: the links that leave a source (or carry nothing) carry only its water.
  for (int32_t s = 1; s <= s_count; ++s) {
    const int32_t c = sources.values(s);
    const CHAMBER& ch = network.chamber(c);
    for (const LINK_ENTRY& w : entries[size_t(c)]) {
      const int32_t n = chamber_at_link_end(network, -w.entry);
      for (int32_t t = 1; t <= steps; ++t) {
        if (ch.link_sign(w.slot) * slot_discharge(ch, w.slot, t) <= 0.0) {
          link_share(s, std::abs(w.entry), t) = 1.0;
          chamber_share(s, c, t) = 1.0;
        }
      }
      enqueue(n);
    }
  }

  std::vector<bool> done;
  std::vector<bool> ready(static_cast<size_t>(steps) + 1);
  std::vector<double> inflow(static_cast<size_t>(steps) + 1);
  std::vector<double> mix(static_cast<size_t>(std::max(s_count, 1)) + 1);
  // Sweeps over the queue until one decides no step of any chamber: each step of a chamber is
  // settled once, so the sweeps end also on loops of flows and on chambers without inflow.
  bool progress = true;
  while (progress) {
    progress = false;
    done.resize(queue.size(), false);
    for (size_t g = 0; g < queue.size(); ++g) {
      if (done.size() < queue.size()) done.resize(queue.size(), false);
      if (done[g]) continue;
      const int32_t x = queue[g];
      CHAMBER& ch = network.chamber(x);
      std::fill(ready.begin(), ready.end(), true);
      std::fill(inflow.begin(), inflow.end(), 0.0);
      const std::vector<LINK_ENTRY>& list = entries[size_t(x)];
      for (const LINK_ENTRY& w : list) {
        const int32_t n = chamber_at_link_end(network, -w.entry);
        for (int32_t t = 1; t <= steps; ++t) {
          if (!ready[size_t(t)] || ch.supply_source(t) != 0) continue;
          const double q = ch.link_sign(w.slot) * slot_discharge(ch, w.slot, t);
          if (q <= 0.0) continue;
          bool known = false;
          for (int32_t s = 1; s <= s_count && !known; ++s) {
            known = link_share(s, std::abs(w.entry), t) > 0.0;
          }
          if (known) {
            inflow[size_t(t)] += q;
          } else {
            ready[size_t(t)] = false;
          }
        }
        enqueue(n);
      }
      bool all_decided = true;
      for (int32_t t = 1; t <= steps; ++t) {
        if (ch.supply_source(t) != 0) continue;
        if (ready[size_t(t)]) {
          std::fill(mix.begin(), mix.end(), 0.0);
          if (inflow[size_t(t)] > 0.0) {
            for (const LINK_ENTRY& w : list) {
              const double q = slot_discharge(ch, w.slot, t);
              if (ch.link_sign(w.slot) * q <= 0.0) continue;
              for (int32_t s = 1; s <= s_count; ++s) {
                mix[size_t(s)] += std::abs(q) * link_share(s, std::abs(w.entry), t);
              }
            }
            for (int32_t s = 1; s <= s_count; ++s) mix[size_t(s)] /= inflow[size_t(t)];
          }
          for (int32_t s = 1; s <= s_count; ++s) chamber_share(s, x, t) = mix[size_t(s)];
          for (const LINK_ENTRY& w : list) {
            if (ch.link_sign(w.slot) * slot_discharge(ch, w.slot, t) >= 0.0) continue;
            for (int32_t s = 1; s <= s_count; ++s) {
              link_share(s, std::abs(w.entry), t) = mix[size_t(s)];
            }
          }
        }
        double m = -std::numeric_limits<double>::infinity();
        for (int32_t s = 1; s <= s_count; ++s) m = std::max(m, chamber_share(s, x, t));
        if (m > 0.0) {
          for (int32_t s = 1; s <= s_count; ++s) {
            if (chamber_share(s, x, t) == m) {
              ch.supply_source(t) = sources.values(s);
              progress = true;
              break;
            }
          }
        }
        if (ch.supply_source(t) == 0) all_decided = false;
      }
      if (done.size() < queue.size()) done.resize(queue.size(), false);
      done[g] = all_decided;
    }
  }

  const int32_t base = offset.value_or(0);
  for (int32_t i = 1; i <= s_count; ++i) {
    network.chamber(sources.values(i)).supply_source.fill(-(base + i));
  }
}

}  // namespace nolt
