#pragma once
// A small network for the per-sample routine tests: storage chambers, junctions and pipes,
// with time/value tables that the fixture owns and hands to the network as its exchange series.

#include <deque>
#include <string>
#include <vector>

#include "network/model/network.hpp"

namespace nolt::test {

struct TableNetwork {
  NETWORK_BERNOULLI network;
  std::deque<TABULAR_VALUES> tables;  // stable addresses

  TableNetwork(int32_t reservoirs, int32_t junctions, int32_t pipes, int32_t steps,
               int32_t pumps = 0) {
    network.used_step_count = steps;
    network.step_count = steps;
    network.allocate_network_elements(reservoirs, 0, pipes, pumps, 0, 0, junctions);
    for (int32_t k = 1; k <= network.chamber_count; ++k) {
      network.chamber(k).name = (k <= reservoirs ? "R" : "J") + std::to_string(k);
    }
  }

  // A table of `rows` x `columns`, column 1 the hour, column 2 `value` + the row number.
  TABULAR_VALUES& add_table(const std::string& name, int32_t rows, int32_t columns,
                            double value = 0.0, int32_t index = -1) {
    TABULAR_VALUES& t = tables.emplace_back();
    t.init_tabular_values();
    t.allocate_tabular_values(rows, columns);
    t.name = name;
    for (int32_t r = 1; r <= rows; ++r) {
      t.values(r, 1) = r;
      if (columns >= 2) t.values(r, 2) = value + r;
    }
    const auto n = static_cast<int32_t>(tables.size());
    Array1<TABULAR_VALUES*> series(n);
    Array1<int32_t> unknowns(n);
    for (int32_t k = 1; k < n; ++k) {
      series(k) = network.exchange_series(k);
      unknowns(k) = network.exchange_unknowns(k);
    }
    series(n) = &t;
    unknowns(n) = index;
    network.exchange_series = std::move(series);
    network.exchange_unknowns = std::move(unknowns);
    network.exchange_count = n;
    return t;
  }

  // Links chamber c to the table of that name with the multiplier.
  void link(int32_t c, const std::string& name, double multiplier) {
    CHAMBER& chamber = network.chamber(c);
    const int32_t n = chamber.exchange_name_count + 1;
    Array1<std::string> names(n);
    Array1<double> factors(n);
    for (int32_t j = 1; j < n; ++j) {
      names(j) = chamber.exchange_names(j);
      factors(j) = chamber.exchange_factor(j);
    }
    names(n) = name;
    factors(n) = multiplier;
    chamber.exchange_names = std::move(names);
    chamber.exchange_factor = std::move(factors);
    chamber.exchange_name_count = n;
  }
};

// Column c of a table, rows 1 to its row count.
inline std::vector<double> column(const TABULAR_VALUES& t, int32_t c) {
  std::vector<double> v;
  for (int32_t r = 1; r <= t.row_count; ++r) v.push_back(t.values(r, c));
  return v;
}

}  // namespace nolt::test
