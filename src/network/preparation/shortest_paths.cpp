#include "network/preparation/shortest_paths.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr double infinite_weight = 1e41;
constexpr double pump_weight = 0.5;

// The heap order: the lightest candidate on top (a function object, so that it inlines).
struct HEAVIER {
  bool operator()(const PATH_CANDIDATE& a, const PATH_CANDIDATE& b) const {
    return a.weight > b.weight;
  }
};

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

}  // namespace

void PATH_CANDIDATES::push(const PATH_CANDIDATE& c) {
  heap_.push_back(c);
  std::push_heap(heap_.begin(), heap_.end(), HEAVIER{});
}

PATH_CANDIDATE PATH_CANDIDATES::pop() {
  std::pop_heap(heap_.begin(), heap_.end(), HEAVIER{});
  const PATH_CANDIDATE c = heap_.back();
  heap_.pop_back();
  return c;
}

namespace {

// The position (1-based) of an element in a contiguous array of its records, 0 when the
// element lies outside it; found from the address alone, without reading the record.
template <class T, class B>
int32_t position_in(const Array1<T>& records, const B* element) {
  if (records.size() < 1 || element == nullptr) return 0;
  const auto at = reinterpret_cast<std::uintptr_t>(static_cast<const void*>(element));
  const auto first = reinterpret_cast<std::uintptr_t>(static_cast<const void*>(records.data()));
  if (at < first) return 0;
  const std::uintptr_t k = (at - first) / sizeof(T);
  if (k >= static_cast<std::uintptr_t>(records.size())) return 0;
  return static_cast<const B*>(&records.data()[k]) == element ? static_cast<int32_t>(k) + 1 : 0;
}

}  // namespace

void LINK_GRAPH::build(const NETWORK_BERNOULLI& network, int32_t weight_option) {
  const int32_t n = network.chamber_count;
  const int32_t np = network.pipe_count;
  const int32_t nl = np + network.valve_count;
  // The links of each chamber's slots, in slot order, each known by its address (pumps after
  // the pipes and valves); a slot's sign tells which end of its link the chamber is, so that
  // neither the link nor the chamber at its other end is read here.
  std::vector<std::pair<int32_t, int32_t>> ends(static_cast<size_t>(nl + network.pump_count) + 1);
  std::vector<int32_t> slot_links;
  slot_links.reserve(2 * ends.size());
  first.assign(static_cast<size_t>(n) + 2, 0);
  for (int32_t c = 1; c <= n; ++c) {
    first[size_t(c)] = static_cast<int32_t>(slot_links.size());
    const CHAMBER& ch = *network.chamber_slots(c);
    const int32_t slots = std::min<int32_t>(ch.link_count, static_cast<int32_t>(ch.pipes.size()));
    for (int32_t j = 1; j <= slots; ++j) {
      const PIPE* p = ch.pipes(j);
      int32_t e = 0;
      if (p != nullptr) {
        e = position_in(network.pipes, p);
        if (e == 0) {
          const int32_t v = position_in(network.valves, p);
          if (v == 0) continue;  // a weir or another link outside the numbering
          e = np + v;
        }
      } else if (j <= ch.pumps.size() && ch.pumps(j) != nullptr) {
        e = position_in(network.pumps, ch.pumps(j));
        if (e == 0) continue;
        e += nl;
      } else {
        continue;
      }
      (ch.link_sign(j) > 0.0 ? ends[size_t(e)].second : ends[size_t(e)].first) = c;
      slot_links.push_back(e);
    }
  }
  first[size_t(n) + 1] = static_cast<int32_t>(slot_links.size());
  // The weights, read in the order the link records lie in memory.
  std::vector<double> weights(ends.size(), pump_weight);
  for (int32_t e = 1; e <= nl; ++e) weights[size_t(e)] = link_weight(network, e, weight_option);
  arcs.resize(slot_links.size());
  for (size_t a = 0; a < slot_links.size(); ++a) {
    const int32_t e = slot_links[a];
    arcs[a] = {ends[size_t(e)].first, ends[size_t(e)].second, e <= nl ? e : -(e - nl),
               weights[size_t(e)]};
  }
  chamber_marks.assign(static_cast<size_t>(n) + 1, -1);
  link_marks.assign(static_cast<size_t>(nl) + 1, -1);
  pump_marks.assign(static_cast<size_t>(network.pump_count) + 1, -1);
}

void add_path_candidates(const LINK_GRAPH& graph, PATH_CANDIDATES& candidates, int32_t n,
                         double weight) {
  for (int32_t a = graph.first[size_t(n)]; a < graph.first[size_t(n) + 1]; ++a) {
    const LINK_GRAPH::ARC& arc = graph.arcs[size_t(a)];
    int32_t target = 0;
    if (arc.upstream > 0 && graph.chamber_marks[size_t(arc.upstream)] == -1) {
      target = arc.upstream;
    } else if (arc.downstream > 0 && graph.chamber_marks[size_t(arc.downstream)] == -1) {
      target = arc.downstream;
    }
    if (target != 0) candidates.push({weight + arc.weight, target, arc.link});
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
    // The fifth power as an integer power, by squaring: d (d^2)^2.
    const double d2 = p.diameter * p.diameter;
    p.path_weight = lambda * p.length / (p.diameter * (d2 * d2));
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    VALVE& v = network.valves(i);
    const double lambda = v.compute_pipe_friction_coefficient(mean);
    // Q^2 is formed first, as the pipe form forms D^5.
    v.path_weight = lambda * v.length / v.diameter * (mean * mean) / (v.area * v.area);
  }
  return mean;
}

void compute_shortest_paths(NETWORK_BERNOULLI& network, const DYNAMIC_LIST_OF_INTEGER& sources,
                            int32_t weight_option, int32_t offset) {
  // A source outside the chambers has no place in the search: it stops before anything changes.
  for (int32_t k = 1; k <= sources.count; ++k) {
    const int32_t s = sources.values(k);
    if (s < 1 || s > network.chamber_count) {
      stop("Shortest paths: source " + integer_to_text(k) + " is chamber " + integer_to_text(s) +
           ", outside the network's chambers 1 to " + integer_to_text(network.chamber_count));
    }
  }
  const int32_t steps = std::max(network.used_step_count, 1);
  if (weight_option == 2) compute_head_loss_weights(network);

  // Pipe i is link i and valve i link pipe count + i; links of other kinds take no part and
  // keep their numbers.
  for (int32_t i = 1; i <= network.pipe_count; ++i) network.pipes(i).link_number = i;
  for (int32_t i = 1; i <= network.valve_count; ++i) {
    network.valves(i).link_number = network.pipe_count + i;
  }

  LINK_GRAPH graph;
  graph.build(network, weight_option);
  std::vector<double> best(static_cast<size_t>(network.chamber_count) + 1, infinite_weight);
  std::vector<bool> is_source(static_cast<size_t>(network.chamber_count) + 1, false);
  for (int32_t k = 1; k <= sources.count; ++k) is_source[size_t(sources.values(k))] = true;
  // The code each chamber ends with, written once after the searches; a source's own code
  // -(offset + k) may be 0 or any other number, so what was written is marked apart.
  std::vector<int32_t> code(static_cast<size_t>(network.chamber_count) + 1, 0);
  std::vector<bool> written(code.size(), false);

  PATH_CANDIDATES candidates;
  for (int32_t k = 1; k <= sources.count; ++k) {
    const int32_t s = sources.values(k);
    std::fill(graph.chamber_marks.begin(), graph.chamber_marks.end(), -1);
    std::fill(graph.link_marks.begin(), graph.link_marks.end(), -1);
    std::fill(graph.pump_marks.begin(), graph.pump_marks.end(), -1);
    code[size_t(s)] = -(offset + k);
    written[size_t(s)] = true;
    graph.chamber_marks[size_t(s)] = 0;
    candidates.clear();
    add_path_candidates(graph, candidates, s, 0.0);
    while (!candidates.empty()) {
      const PATH_CANDIDATE q = candidates.pop();
      if (q.link < 0) {
        graph.pump_marks[size_t(-q.link)] = 0;
      } else {
        graph.link_marks[size_t(q.link)] = 0;
      }
      // A chamber is settled by its lightest candidate; the later ones only mark their links.
      int8_t& mark = graph.chamber_marks[size_t(q.chamber)];
      if (mark == 0) continue;
      mark = 0;
      if (is_source[size_t(q.chamber)]) continue;
      if (q.weight < best[size_t(q.chamber)]) {
        best[size_t(q.chamber)] = q.weight;
        code[size_t(q.chamber)] = k;
        written[size_t(q.chamber)] = true;
        add_path_candidates(graph, candidates, q.chamber, q.weight);
      }
    }
  }
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    if (written[size_t(c)]) write_supply_code(network.chamber(c), steps, code[size_t(c)]);
  }
  // The marks of the last search stay on the elements.
  if (sources.count > 0) {
    for (int32_t c = 1; c <= network.chamber_count; ++c) {
      network.chamber(c).search_mark = graph.chamber_marks[size_t(c)];
    }
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      network.pipes(i).search_mark = graph.link_marks[size_t(i)];
    }
    for (int32_t i = 1; i <= network.valve_count; ++i) {
      network.valves(i).search_mark = graph.link_marks[size_t(network.pipe_count + i)];
    }
    for (int32_t i = 1; i <= network.pump_count; ++i) {
      network.pumps(i).search_mark = graph.pump_marks[size_t(i)];
    }
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) network.valves(i).link_number = i;
}

}  // namespace nolt
