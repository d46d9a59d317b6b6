#include "network/preparation/shortest_paths.hpp"

#include <algorithm>
#include <cmath>

namespace nolt {

namespace {

constexpr double infinite_weight = 1e41;
constexpr double pump_weight = 0.5;

bool heavier(const PATH_CANDIDATE& a, const PATH_CANDIDATE& b) { return a.weight > b.weight; }

// The weight of one signed link entry.
double link_weight(const NETWORK_BERNOULLI& network, int32_t e, int32_t weight_option) {
  if (e < 1) return pump_weight;
  const PIPE& link = e <= network.pipe_count ? network.pipes(e) : network.valves(e - network.pipe_count);
  if (weight_option == 1) return link.length;
  if (weight_option == 2) return link.path_weight;
  return 0.0;
}

// Every used step of the chamber's supply_source takes the code.
void write_supply_code(CHAMBER& c, int32_t steps, int32_t code) {
  if (c.supply_source.size() < steps) {
    Array1<int32_t> kept = c.supply_source;
    c.supply_source.allocate(steps);
    c.supply_source.fill(0);
    for (int32_t t = 1; t <= kept.size(); ++t) c.supply_source(t) = kept(t);
  }
  for (int32_t t = 1; t <= c.supply_source.size(); ++t) c.supply_source(t) = code;
}

// The link of a candidate is taken: its mark becomes 0.
void mark_link(NETWORK_BERNOULLI& network, int32_t e) {
  if (e < 1) {
    if (e < 0) network.pumps(-e).search_mark = 0;
  } else if (e > network.pipe_count) {
    network.valves(e - network.pipe_count).search_mark = 0;
  } else {
    network.pipes(e).search_mark = 0;
  }
}

}  // namespace

void PATH_CANDIDATES::push(const PATH_CANDIDATE& c) {
  heap_.push_back(c);
  std::push_heap(heap_.begin(), heap_.end(), heavier);
}

PATH_CANDIDATE PATH_CANDIDATES::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), heavier);
  const PATH_CANDIDATE c = heap_.back();
  heap_.pop_back();
  return c;
}

void add_path_candidates(NETWORK_BERNOULLI& network, PATH_CANDIDATES& candidates, int32_t n,
                         double weight, int32_t weight_option) {
  CHAMBER& c = network.chamber(n);
  for (int32_t j = 1; j <= c.link_count; ++j) {
    CHAMBER* up = nullptr;
    CHAMBER* down = nullptr;
    int32_t e = 0;
    if (j <= c.pipes.size() && c.pipes(j) != nullptr) {
      const PIPE& p = *c.pipes(j);
      e = p.link_number;
      if (e < 1) continue;  // a weir or another link outside the numbering
      up = p.upstream_chamber;
      down = p.downstream_chamber;
    } else if (j <= c.pumps.size() && c.pumps(j) != nullptr) {
      const PUMP_LINEAR& u = *c.pumps(j);
      e = -u.pump_number;
      up = u.first_chamber;
      down = u.second_chamber;
    } else {
      continue;
    }
    CHAMBER* target = nullptr;
    if (up != nullptr && up->search_mark == -1) {
      target = up;
    } else if (down != nullptr && down->search_mark == -1) {
      target = down;
    }
    if (target == nullptr) continue;
    candidates.push({weight + link_weight(network, e, weight_option), target->chamber_number, e});
  }
}

double compute_path_weight(const NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& path,
                           int32_t weight_option) {
  double w = 0.0;
  for (int32_t i = 1; i <= path.count; ++i) w += link_weight(network, path.values(i), weight_option);
  return w;
}

double compute_head_loss_weights(NETWORK_BERNOULLI& network) {
  const int32_t steps = network.used_step_count;
  const int32_t links = network.pipe_count + network.valve_count;
  // Without a step or a link there is no discharge to average: the mean is taken as 0.
  double mean = 0.0;
  if (steps >= 1 && links >= 1) {
    for (int32_t t = 1; t <= steps; ++t) {
      double m = 0.0;
      for (int32_t i = 1; i <= network.pipe_count; ++i) {
        const PIPE& p = network.pipes(i);
        if (t <= p.discharge.size()) m += std::abs(p.discharge(t));
      }
      for (int32_t i = 1; i <= network.valve_count; ++i) {
        const VALVE& v = network.valves(i);
        if (t <= v.discharge.size()) m += std::abs(v.discharge(t));
      }
      mean += m / links;
    }
    mean /= steps;
  }
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    PIPE& p = network.pipes(i);
    const double lambda = p.compute_pipe_friction_coefficient(mean);
    p.path_weight = lambda * p.length / std::pow(p.diameter, 5);
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    VALVE& v = network.valves(i);
    const double lambda = v.compute_pipe_friction_coefficient(mean);
    v.path_weight = lambda * v.length / v.diameter * mean * mean / (v.area * v.area);
  }
  return mean;
}

void compute_shortest_paths(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& sources,
                            int32_t weight_option, int32_t offset) {
  const int32_t steps = std::max(network.used_step_count, 1);
  if (weight_option == 2) compute_head_loss_weights(network);

  // Pipe i is link i and valve i link pipe count + i; links of other kinds take no part.
  for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).link_number = i;
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    network.valves(i).link_number = network.pipe_count + i;
  }
  for (PIPE& w : network.weirs) w.link_number = 0;
  for (PIPE& w : network.regulated_valves) w.link_number = 0;
  for (PIPE& w : network.river_links) w.link_number = 0;

  std::vector<double> best(static_cast<size_t>(network.chamber_count) + 1, infinite_weight);
  std::vector<bool> is_source(static_cast<size_t>(network.chamber_count) + 1, false);
  for (int32_t k = 1; k <= sources.count; ++k) is_source[size_t(sources.values(k))] = true;

  PATH_CANDIDATES candidates;
  for (int32_t k = 1; k <= sources.count; ++k) {
    const int32_t s = sources.values(k);
    for (int32_t c = 1; c <= network.chamber_count; ++c) network.chamber(c).search_mark = -1;
    for (PIPE& p : network.pipes) p.search_mark = -1;
    for (VALVE& v : network.valves) v.search_mark = -1;
    for (PUMP_LINEAR& u : network.pumps) u.search_mark = -1;

    CHAMBER& source = network.chamber(s);
    write_supply_code(source, steps, -(offset + k));
    source.search_mark = 0;
    candidates.clear();
    add_path_candidates(network, candidates, s, 0.0, weight_option);
    while (!candidates.empty()) {
      const PATH_CANDIDATE q = candidates.pop();
      CHAMBER& c = network.chamber(q.chamber);
      mark_link(network, q.link);
      // A chamber is settled by its lightest candidate; the later ones only mark their links.
      if (c.search_mark == 0) continue;
      c.search_mark = 0;
      if (is_source[size_t(q.chamber)]) continue;
      if (q.weight < best[size_t(q.chamber)]) {
        best[size_t(q.chamber)] = q.weight;
        write_supply_code(c, steps, k);
        add_path_candidates(network, candidates, q.chamber, q.weight, weight_option);
      }
    }
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) network.valves(i).link_number = i;
}

}  // namespace nolt
