#include "network_studies/client_network/client_tables.hpp"

#include <vector>

#include "core/console/stop.hpp"
#include "network/connections/connections.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_network/state_series.hpp"

namespace nolt {

namespace {

// The kind code of a table with one row per time step.
constexpr int32_t pattern_table_kind = 2;

void load_named_table(TABULAR_VALUES& table, std::string_view file, std::string_view name) {
  if (table.row_count > 0) table.values.deallocate();
  table.set_tabular_file(trim_trailing_blanks(file));
  check_client_table_rows(table);
  table.name = std::string(trim_trailing_blanks(name));
  // A pattern table holds one row per time step: the chambers bound to it read the value of
  // step p at row p, so that every step of a horizon sees its own demand (a table of another
  // kind gives every step the one value interpolated last).
  table.user_code = pattern_table_kind;
}

void hold_first(Array1<double>& series, int32_t n) {
  for (int32_t k = 2; k <= n; ++k) series(k) = series(1);
}

// The exchange slots whose tables follow the per-step treatments.
bool marked_slot(const NETWORK_BERNOULLI& network, int32_t e) {
  return network.exchange_series(e) != nullptr && e <= network.exchange_unknowns.size() &&
         network.exchange_unknowns(e) >= 0;
}

int32_t slot_count(const NETWORK_BERNOULLI& network) {
  return std::min<int32_t>(network.exchange_count, network.exchange_series.size());
}

// A slot re-pointed to one of the caller's tables.
void point_slot(NETWORK_BERNOULLI& network, int32_t e, TABULAR_VALUES& table, int32_t mode) {
  network.exchange_series(e) = &table;
  if (table.tag == 0) table.tag = e;
  table.interpolation_mode = table.row_count == 2 ? 1 : mode;
}

}  // namespace

void check_client_table_rows(const TABULAR_VALUES& table) {
  check_tabular_file_rows(table);
  if (table.row_count > 0 && table.column_count < 2) {
    stop("The table file " + std::string(trim_trailing_blanks(table.file_name)) + " holds " +
         integer_to_text(table.column_count) +
         " column(s) per row: a demand or reservoir table gives a time and a value in each");
  }
}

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

void bind_exchange_tables(NETWORK_BERNOULLI& network, const Array1<std::string>& collected_names,
                          std::string_view pattern_name,
                          const std::array<std::string, 2>& reservoir_table_names,
                          Array1<TABULAR_VALUES>& client_tables, TABULAR_VALUES& vossdal_table,
                          TABULAR_VALUES& brindel_table, TABULAR_VALUES& orlhain_table,
                          bool keep_marks, int32_t mode) {
  const int32_t names = static_cast<int32_t>(collected_names.size());
  if (names > client_tables.size()) {
    stop("The client tables hold " + integer_to_text(static_cast<int32_t>(client_tables.size())) +
         " names; " + integer_to_text(names) + " were collected");
  }
  // Recorded slots: the collected names, then the pattern and the two reservoir tables.
  std::vector<int32_t> name_slot(static_cast<size_t>(names) + 1, 0);
  int32_t pattern_slot = 0;
  std::array<int32_t, 2> reservoir_slot{0, 0};
  std::array<TABULAR_VALUES*, 2> reservoir_tables{&brindel_table, &orlhain_table};

  for (int32_t e = 1; e <= slot_count(network); ++e) {
    if (network.exchange_series(e) == nullptr) continue;
    const std::string held = network.exchange_series(e)->name;
    for (int32_t j = 1; j <= names; ++j) {
      if (!network_names_match(held, collected_names(j))) continue;
      point_slot(network, e, client_tables(j), mode);
      if (!keep_marks && e <= network.exchange_unknowns.size()) network.exchange_unknowns(e) = 0;
      name_slot[static_cast<size_t>(j)] = e;
    }
    if (network_names_match(held, pattern_name)) {
      point_slot(network, e, vossdal_table, mode);
      pattern_slot = e;
    }
    for (size_t r = 0; r < 2; ++r) {
      if (!network_names_match(held, reservoir_table_names[r])) continue;
      point_slot(network, e, *reservoir_tables[r], mode);
      reservoir_slot[r] = e;
    }
  }

  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    bool attached = false;
    const int32_t rows = std::min<int32_t>(c.exchange_name_count, c.exchange_names.size());
    // Attaches the table of slot e; a name whose table holds no slot is skipped.
    const auto attach = [&](int32_t e) {
      if (e == 0) return false;
      TABULAR_VALUES& t = *network.exchange_series(e);
      if (!network.pattern_evaluation) t.interpolation_mode = 2;
      connect_chamber_exchanges(network, c, t);
      attached = true;
      return true;
    };
    for (int32_t j = 1; j <= names; ++j) {
      for (int32_t q = 1; q <= rows; ++q) {
        if (!network_names_match(c.exchange_names(q), collected_names(j))) continue;
        c.demand_coefficient = 1.0;
        attach(name_slot[static_cast<size_t>(j)]);
      }
    }
    for (int32_t q = 1; q <= rows; ++q) {
      if (!network_names_match(c.exchange_names(q), pattern_name)) continue;
      c.demand_coefficient = 1.0;
      attach(pattern_slot);
    }
    // The supply tables leave the demand coefficient as it is.
    for (int32_t q = 1; q <= rows; ++q) {
      for (size_t r = 0; r < 2; ++r) {
        if (network_names_match(c.exchange_names(q), reservoir_table_names[r])) {
          attach(reservoir_slot[r]);
        }
      }
    }
    if (!attached) reset_chamber_exchange_history(c);
  }
}

void zero_exchange_upper_bounds(NETWORK_BERNOULLI& network) {
  const int32_t rows = network.used_step_count + 1;
  const int32_t slots = slot_count(network);
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* t = network.exchange_series(e);
    if (t == nullptr) continue;
    require_series_length(t->values.size(2) >= 2 ? std::min<int64_t>(t->row_count, t->values.size(1)) : 0,
                          rows, "Bounding the exchanges", "exchange table", t->name);
  }
  if (network.exchange_bounds.size(1) < slots || network.exchange_bounds.size(2) < 2 ||
      network.exchange_bounds.size(3) < rows) {
    Array3<double> grown;
    const int64_t n1 = std::max<int64_t>(slots, network.exchange_bounds.size(1));
    const int64_t n3 = std::max<int64_t>(rows, network.exchange_bounds.size(3));
    grown.allocate(n1, 2, n3);
    for (int64_t e = 1; e <= n1; ++e) {
      for (int64_t k = 1; k <= n3; ++k) {
        const bool kept = e <= network.exchange_bounds.size(1) &&
                          network.exchange_bounds.size(2) >= 2 &&
                          k <= network.exchange_bounds.size(3);
        grown(e, 1, k) = kept ? network.exchange_bounds(e, 1, k) : -1e40;
        grown(e, 2, k) = kept ? network.exchange_bounds(e, 2, k) : 1e40;
      }
    }
    network.exchange_bounds = std::move(grown);
  }
  for (int32_t e = 1; e <= slots; ++e) {
    const TABULAR_VALUES* t = network.exchange_series(e);
    if (t == nullptr) continue;
    for (int32_t k = 1; k <= rows; ++k) {
      if (t->values(k, 2) > 0.0) network.exchange_bounds(e, 2, k) = 0.0;
    }
  }
}

}  // namespace nolt
