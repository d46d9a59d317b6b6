#include "network/series/network_series.hpp"

#include <algorithm>
#include <string>

#include "core/tables/tabular_lists.hpp"
#include "network/chamber_services/chamber_services.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"

namespace nolt {

void transfer_state_matrices(NETWORK_BERNOULLI& network, Array2<double>& heads,
                             Array2<double>& discharges, int32_t direction) {
  const int32_t steps = std::max(network.step_count, 0);
  const int32_t chambers = std::max(network.chamber_count, 0);
  const int32_t pipes = std::max(network.pipe_count, 0);
  if (direction == 1) {
    if (!discharges.is_allocated()) discharges.allocate(pipes, steps);
    if (!heads.is_allocated()) heads.allocate(chambers, steps);
  }
  // Direction 1 reads the element into the matrix, any other writes it back.
  const auto transfer = [direction](double& element, double& entry) {
    if (direction == 1) {
      entry = element;
    } else {
      element = entry;
    }
  };
  for (int32_t t = 1; t <= steps; ++t) {
    for (int32_t m = 1; m <= chambers; ++m) transfer(network.chamber(m).head(t), heads(m, t));
    for (int32_t p = 1; p <= pipes; ++p) transfer(network.pipes(p).discharge(t), discharges(p, t));
  }
}

void build_chamber_output_series(NETWORK_BERNOULLI& network, const Array1<int32_t>& chambers,
                                 const Array2<double>& values) {
  for (int32_t m = 1; m <= network.chamber_count; ++m) {
    CHAMBER& c = network.chamber(m);
    for (TABULAR_VALUES& t : c.output_table) free_tabular_values_storage(t);
    c.output_table.deallocate();
    // The flag follows the table: a chamber that is not listed again has none.
    c.has_output_table = false;
  }
  const int32_t n = static_cast<int32_t>(chambers.size());
  if (n == 0) return;
  const int32_t steps = std::max(network.step_count, 0);
  DYNAMIC_LIST_OF_TABULAR temporary;
  temporary.init_list_of_tabular(n);
  TABULAR_VALUES table;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t m = chambers(i);
    table.init_tabular_values();
    table.allocate_tabular_values(steps, 2);
    for (int32_t r = 1; r <= steps; ++r) {
      table.values(r, 1) = r * network.time_step;
      table.values(r, 2) = values(m, r);
    }
    temporary.add_to_list_of_tabular(table);
    export_chamber_tabular(network.chamber(m), temporary.members(temporary.count));
  }
  free_tabular_values_storage(table);
  free_array_of_tabular_lists(temporary);
}

void replace_exchange_by_name(NETWORK_BERNOULLI& network, TABULAR_VALUES& series,
                              std::string_view name) {
  const int32_t n = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  const auto named = [&](int32_t k) {
    return network.exchange_series(k) &&
           network_names_match(network.exchange_series(k)->name, name);
  };
  for (int32_t k = 1; k <= n; ++k) {
    if (!named(k)) continue;
    network.exchange_series(k) = &series;
    series.name =
        std::string(trim_trailing_blanks(name.substr(0, std::min<size_t>(name.size(), 255))));
  }
  for (int32_t m = 1; m <= network.chamber_count; ++m) {
    CHAMBER& c = network.chamber(m);
    for (int32_t k = 1; k <= n; ++k) {
      if (!named(k)) continue;
      for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_names.size(); ++j) {
        if (network_names_match(c.exchange_names(j), name)) {
          connect_chamber_exchanges(network, c, *network.exchange_series(k));
        }
      }
    }
  }
}

void build_boundary_series(NETWORK_BERNOULLI& network) { network.build_boundary_series(); }

}  // namespace nolt
