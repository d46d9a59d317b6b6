#include "network_studies/client_network/client_tables.hpp"

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_network/state_series.hpp"

namespace nolt {

namespace {

void load_named_table(TABULAR_VALUES& table, std::string_view file, std::string_view name) {
  if (table.row_count > 0) table.values.deallocate();
  table.set_tabular_file(trim_trailing_blanks(file));
  table.name = std::string(trim_trailing_blanks(name));
}

void hold_first(Array1<double>& series, int32_t n) {
  for (int32_t k = 2; k <= n; ++k) series(k) = series(1);
}

// The exchange slots whose tables follow the per-step treatments.
bool marked_slot(const NETWORK_BERNOULLI& network, int32_t e) {
  return network.exchange_series(e) != nullptr && e <= network.exchange_unknowns.size() &&
         network.exchange_unknowns(e) >= 0;
}

}  // namespace

void load_client_tables(Array1<TABULAR_VALUES>& client_tables, TABULAR_VALUES& vossdal_table,
                        TABULAR_VALUES& brindel_table, TABULAR_VALUES& orlhain_table,
                        std::string_view orlhain_file, std::string_view brindel_file,
                        std::string_view vossdal_file, std::string_view client_file,
                        const std::array<std::string, 2>& reservoir_table_names,
                        std::string_view pattern_name,
                        const Array1<std::string>& collected_names) {
  if (collected_names.size() > client_tables.size()) {
    stop("The client tables hold " + integer_to_text(static_cast<int32_t>(client_tables.size())) +
         " names; " + integer_to_text(static_cast<int32_t>(collected_names.size())) +
         " were collected");
  }
  load_named_table(orlhain_table, orlhain_file, reservoir_table_names[1]);
  load_named_table(brindel_table, brindel_file, reservoir_table_names[0]);
  load_named_table(vossdal_table, vossdal_file, pattern_name);
  for (int32_t i = 1; i <= collected_names.size(); ++i) {
    load_named_table(client_tables(i), client_file, collected_names(i));
  }
}

void replicate_first_step_state(NETWORK_BERNOULLI& network) {
  const int32_t n = network.used_step_count;
  if (n <= 1) return;
  const int32_t reservoirs = network.plain_chamber_count;
  constexpr std::string_view purpose = "Replicating the first-step state";
  for_each_step_state(network, [&](Array1<double>& series, std::string_view kind,
                                   std::string_view name) {
    require_series_length(series.size(), n, purpose, kind, name);
  });
  for (int32_t k = 1; k <= reservoirs; ++k) {
    const CHAMBER& c = network.chamber(k);
    for (const Array1<double>* s : {&c.air_pressure, &c.air_volume, &c.air_mass, &c.height,
                                    &c.level, &c.head}) {
      require_series_length(s->size(), n, purpose, "reservoir", c.name);
    }
  }
  const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  for (int32_t e = 1; e <= slots; ++e) {
    if (!marked_slot(network, e)) continue;
    const TABULAR_VALUES& t = *network.exchange_series(e);
    require_series_length(
        t.values.size(2) >= 2 ? std::min<int64_t>(t.row_count, t.values.size(1)) : 0, n,
        purpose, "exchange table", t.name);
  }

  for (int32_t k = 1; k <= reservoirs; ++k) {
    CHAMBER& c = network.chamber(k);
    for (Array1<double>* s : {&c.air_pressure, &c.air_volume, &c.air_mass}) hold_first(*s, n);
  }
  for_each_step_state(network, [&](Array1<double>& series, std::string_view, std::string_view) {
    hold_first(series, n);
  });
  // Levels follow the replicated volumes.
  for (int32_t k = 1; k <= reservoirs; ++k) {
    for (int32_t q = 2; q <= n; ++q) network.chamber(k).compute_chamber_level(q);
  }
  for (int32_t e = 1; e <= slots; ++e) {
    if (!marked_slot(network, e)) continue;
    TABULAR_VALUES& t = *network.exchange_series(e);
    for (int32_t r = 2; r <= n; ++r) t.values(r, 2) = t.values(1, 2);
  }
}

}  // namespace nolt
