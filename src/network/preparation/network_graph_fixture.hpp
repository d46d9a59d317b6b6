#pragma once
// Networks for the tests and the benchmark of the graph operations: chambers joined by pipes,
// valves and pumps given as (kind, upstream, downstream, length), every element's series
// holding `steps` steps.

#include <cstdint>
#include <vector>

#include "core/containers/lists.hpp"
#include "network/connections/connections.hpp"
#include "network/model/network.hpp"

namespace nolt::test {

struct GRAPH_LINK {
  char kind = 'P';  // P pipe, V valve, U pump
  int32_t upstream = 0;
  int32_t downstream = 0;
  double length = 1.0;
};

// A list of integers (growth increment 1) holding the values.
inline DYNAMIC_LIST_OF_INTEGER integer_list(const std::vector<int32_t>& values) {
  DYNAMIC_LIST_OF_INTEGER l;
  l.init_list_of_integer(1);
  for (int32_t x : values) l.add_to_list_of_integer(x);
  return l;
}

// `plain` of the chambers are open reservoirs, the next `closed` closed reservoirs, the rest
// junctions. Pipes, valves and pumps are numbered in the order of their links of that kind.
inline void build_graph_network(NETWORK_BERNOULLI& net, int32_t chambers,
                                const std::vector<GRAPH_LINK>& links, int32_t steps = 1,
                                int32_t plain = 0, int32_t closed = 0) {
  int32_t pipes = 0, valves = 0, pumps = 0;
  std::vector<int32_t> degree(static_cast<size_t>(chambers) + 1, 0);
  for (const GRAPH_LINK& l : links) {
    pipes += l.kind == 'P';
    valves += l.kind == 'V';
    pumps += l.kind == 'U';
    ++degree[size_t(l.upstream)];
    ++degree[size_t(l.downstream)];
  }
  net.reset_network_lists();
  net.step_count = 1;
  net.used_step_count = steps;
  net.allocate_network_elements(plain, closed, pipes, pumps, 0, valves, chambers - plain - closed);
  for (int32_t k = 1; k <= net.chamber_count; ++k) {
    CHAMBER& c = net.chamber(k);
    c.initialise_chamber(degree[size_t(k)] + 1, VERTEX{static_cast<double>(k), 0.0, 0.0}, false,
                         0.0);
    c.build_chamber_volume_relation(1.0, 5.0);
    c.load_chamber_initial_state(1.0);
  }
  int32_t p = 0, v = 0, u = 0;
  for (const GRAPH_LINK& l : links) {
    CHAMBER& a = net.chamber(l.upstream);
    CHAMBER& b = net.chamber(l.downstream);
    if (l.kind == 'U') {
      PUMP_LINEAR& pump = net.pumps(++u);
      pump.discharge.allocate(steps);
      pump.discharge.fill(0.0);
      connect_pump_to_chambers(pump, a, b);
      continue;
    }
    PIPE& link = l.kind == 'V' ? static_cast<PIPE&>(net.valves(++v)) : net.pipes(++p);
    link.initialise_pipe(0.2, l.length, 1e-4, 0.0, 0.0, net.fluid, VERTEX{}, VERTEX{}, 2);
    link.length = l.length;
    link.connect_pipe_to_chambers(a, b);
  }
}

}  // namespace nolt::test
