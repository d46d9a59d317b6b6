#pragma once
// Test networks of the client-network routines, built in memory: named reservoirs, the other
// chambers, pipes, valves and pumps, every series sized to the used steps.

#include <string>
#include <vector>

#include "core/tables/tabular_values.hpp"
#include "network/model/network.hpp"

namespace nolt::test {

struct CLIENT_NETWORK_SHAPE {
  std::vector<std::string> reservoirs;
  std::vector<std::string> junctions;
  std::vector<std::string> pipes;
  int32_t valves = 0;
  int32_t pumps = 0;
  int32_t steps = 1;
};

inline void build_client_network(NETWORK_BERNOULLI& n, const CLIENT_NETWORK_SHAPE& shape) {
  n.reset_network_lists();
  n.used_step_count = shape.steps;
  n.step_count = shape.steps;
  const auto r = static_cast<int32_t>(shape.reservoirs.size());
  const auto j = static_cast<int32_t>(shape.junctions.size());
  n.allocate_network_elements(r, 0, static_cast<int32_t>(shape.pipes.size()), shape.pumps, 0,
                              shape.valves, j);
  for (int32_t k = 1; k <= n.chamber_count; ++k) {
    CHAMBER& c = n.chamber(k);
    c.name = k <= r ? shape.reservoirs[k - 1] : shape.junctions[k - r - 1];
    for (Array1<double>* s : {&c.volume, &c.head, &c.volume_start, &c.height, &c.level}) {
      s->allocate(shape.steps);
      s->fill(0.0);
    }
    c.air_pressure.allocate(shape.steps);
    c.air_pressure.fill(101300.0);
  }
  for (int32_t i = 1; i <= n.pipe_count; ++i) {
    n.pipes(i).name = shape.pipes[i - 1];
    n.pipes(i).discharge.allocate(shape.steps);
    n.pipes(i).discharge.fill(0.0);
  }
  for (int32_t i = 1; i <= n.valve_count; ++i) {
    n.valves(i).name = "V" + std::to_string(i);
    n.valves(i).discharge.allocate(shape.steps);
    n.valves(i).discharge.fill(0.0);
  }
  for (int32_t i = 1; i <= n.pump_count; ++i) {
    n.pumps(i).name = "P" + std::to_string(i);
    n.pumps(i).discharge.allocate(shape.steps);
    n.pumps(i).discharge.fill(0.0);
  }
}

// A table of (t, v) rows.
inline TABULAR_VALUES make_table(const std::string& name, const std::vector<double>& t,
                                 const std::vector<double>& v) {
  TABULAR_VALUES table;
  table.allocate_tabular_values(static_cast<int32_t>(t.size()), 2);
  for (size_t i = 0; i < t.size(); ++i) {
    table.values(static_cast<int64_t>(i) + 1, 1) = t[i];
    table.values(static_cast<int64_t>(i) + 1, 2) = v[i];
  }
  table.name = name;
  return table;
}

// A table of rows (3600 (r - 1), v(r)).
inline TABULAR_VALUES hourly_table(const std::string& name, const std::vector<double>& v) {
  std::vector<double> t;
  for (size_t i = 0; i < v.size(); ++i) t.push_back(3600.0 * static_cast<double>(i));
  return make_table(name, t, v);
}

}  // namespace nolt::test
