#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

void require_matrix(std::string_view routine, std::string_view what, const Array2<double>& a,
                    int32_t rows, int32_t columns) {
  if (rows < 1 || columns < 1) return;
  if (a.size(1) < rows)
    stop_for_extent(routine, std::string(what) + "'s row extent", a.size(1), rows);
  if (a.size(2) < columns) {
    stop_for_extent(routine, std::string(what) + "'s step extent", a.size(2), columns);
  }
}

int32_t steps_of(const Array1<double>& series, int32_t steps) {
  return std::min<int32_t>(steps, static_cast<int32_t>(series.size()));
}

}  // namespace

void impose_sample_on_network(NETWORK_BERNOULLI& network, int32_t sample,
                              const Array1<double>& initial_node_pressures,
                              const Array2<double>& reservoir_start_volumes,
                              const Array1<double>& initial_pipe_discharges,
                              const Array1<std::string>& flattened_table_names,
                              const Array3<double>& exchange_values) {
  constexpr std::string_view routine = "impose_sample_on_network";
  const int32_t pipes = network.pipe_count;
  const int32_t entries = network.chamber_count;
  const int32_t reservoirs = network.plain_chamber_count;
  const int32_t tables = network_table_count(network);
  if (initial_pipe_discharges.size() < pipes) {
    stop_for_extent(routine, "the pipe discharges", initial_pipe_discharges.size(), pipes);
  }
  if (initial_node_pressures.size() < entries) {
    stop_for_extent(routine, "the node pressures", initial_node_pressures.size(), entries);
  }
  require_matrix(routine, "the reservoir volumes", reservoir_start_volumes, reservoirs, sample);
  if (reservoirs > 0 && sample < 1) stop_for_extent(routine, "the sample number", sample, 1);
  bool flattened = false;
  for (int32_t n = 1; n <= tables; ++n) {
    const TABULAR_VALUES* t = network_table(network, n);
    for (int32_t l = 1; t != nullptr && l <= flattened_table_names.size(); ++l) {
      if (network_names_match(t->name, flattened_table_names(l))) flattened = true;
    }
  }
  if (flattened) {
    if (sample < 1 || exchange_values.size(3) < sample) {
      stop_for_extent(routine, "the exchange values' sample extent", exchange_values.size(3),
                      sample);
    }
    if (exchange_values.size(1) < tables) {
      stop_for_extent(routine, "the exchange values' table extent", exchange_values.size(1),
                      tables);
    }
    if (exchange_values.size(2) < 24) {
      stop_for_extent(routine, "the exchange values' hour extent", exchange_values.size(2), 24);
    }
  }

  for (int32_t p = 1; p <= pipes; ++p) network.pipes(p).discharge.fill(initial_pipe_discharges(p));
  for (int32_t i = 1; i <= entries; ++i) network.chamber(i).head.fill(initial_node_pressures(i));
  for (int32_t k = 1; k <= reservoirs; ++k) {
    CHAMBER& c = network.chamber(k);
    const double v = reservoir_start_volumes(k, sample);
    c.volume.fill(v);
    if (c.volume_start.size() >= 1) c.volume_start(1) = v;
    for (int32_t t = 1; t <= steps_of(c.volume, network.used_step_count); ++t) {
      c.compute_chamber_level(t);
    }
    c.has_output_table = false;
  }
  network.exchange_unknowns.fill(-1);
  for (int32_t n = 1; n <= tables; ++n) {
    TABULAR_VALUES* t = network_table(network, n);
    if (t == nullptr) continue;
    for (int32_t l = 1; l <= flattened_table_names.size(); ++l) {
      if (!network_names_match(t->name, flattened_table_names(l))) continue;
      double sum = 0.0;
      for (int32_t h = 1; h <= 24; ++h) sum += exchange_values(n, h, sample);
      // The hourly day has 24 values, whatever the table's own length.
      const double mean = sum / 24.0;
      if (table_columns(*t) >= 2) {
        for (int32_t r = 1; r <= table_rows(*t); ++r) t->values(r, 2) = mean;
      }
    }
  }
}

void copy_chamber_state_arrays(NETWORK_BERNOULLI& network, const Array2<double>& pipes,
                               const Array2<double>& heads, const Array2<double>& pumps) {
  constexpr std::string_view routine = "copy_chamber_state_arrays";
  const int32_t steps = network.used_step_count;
  require_matrix(routine, "the pipe matrix", pipes, network.pipe_count, steps);
  require_matrix(routine, "the pump matrix", pumps, network.pump_count, steps);
  require_matrix(routine, "the chamber matrix", heads, network.chamber_count, steps);
  for (int32_t k = 1; k <= network.pipe_count; ++k) {
    Array1<double>& q = network.pipes(k).discharge;
    for (int32_t t = 1; t <= steps_of(q, steps); ++t) q(t) = pipes(k, t);
  }
  for (int32_t k = 1; k <= network.pump_count; ++k) {
    Array1<double>& q = network.pumps(k).discharge;
    for (int32_t t = 1; t <= steps_of(q, steps); ++t) q(t) = pumps(k, t);
  }
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    c.is_computed = true;
    for (int32_t t = 1; t <= steps_of(c.head, steps); ++t) c.head(t) = heads(k, t);
    // A reservoir's head follows from its volume: the level operation rebuilds it.
    if (k <= network.plain_chamber_count) {
      for (int32_t t = 1; t <= steps_of(c.volume, steps); ++t) c.compute_chamber_level(t);
    }
  }
}

}  // namespace nolt
