#include "network_studies/entry_network/entry_network.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/import/pipe_network_import.hpp"
#include "network_studies/creation/network_creation.hpp"
#include "network_studies/simplification/simplification_studies.hpp"

namespace nolt {
namespace {

constexpr std::string_view general_group = "General";
constexpr std::string_view entry_group = "Ostmere";
// The reference chambers that stand for the two neighbouring client networks.
constexpr std::array<std::string_view, 2> client_chambers{"Brindel", "Orlhain"};

int32_t table_count(const NETWORK_BERNOULLI& n) {
  return std::min<int32_t>(n.exchange_count, n.exchange_series.size());
}

int32_t exchange_name_rows(const CHAMBER& c) {
  return std::min<int32_t>(c.exchange_name_count, c.exchange_names.size());
}

// The entry network's pattern-table array holds at least `n` slots.
void make_table_slots(NETWORK_BERNOULLI& n, int32_t slots) {
  if (n.exchange_series.size() < slots) {
    Array1<TABULAR_VALUES*> grown(slots);
    grown.fill(nullptr);
    for (int32_t i = 1; i <= n.exchange_series.size(); ++i) grown(i) = n.exchange_series(i);
    n.exchange_series = std::move(grown);
  }
  if (n.exchange_chambers.size() < slots) {
    Array1<DYNAMIC_LIST_OF_INTEGER> lists(slots);
    for (int32_t i = 1; i <= n.exchange_chambers.size(); ++i) {
      lists(i) = std::move(n.exchange_chambers(i));
    }
    for (int32_t i = n.exchange_chambers.size() + 1; i <= slots; ++i) {
      lists(i).init_list_of_integer(4);
    }
    n.exchange_chambers = std::move(lists);
  }
  n.exchange_count = std::max(n.exchange_count, slots);
}

// A new pattern table of the entry network at slot `slot`, owned by the network: `rows` rows
// of (abscissa, multiplier, row number). What the slot held before is no longer a pattern of
// the network.
TABULAR_VALUES& new_slot_table(NETWORK_BERNOULLI& n, int32_t slot, const std::string& name,
                               int32_t rows) {
  TABULAR_VALUES* old = n.exchange_series(slot);
  if (old != nullptr) {
    for (int32_t k = 1; k <= n.exchange_patterns.size(); ++k) {
      if (n.exchange_patterns(k) == old) n.exchange_patterns(k) = nullptr;
    }
  }
  auto table = std::make_unique<TABULAR_VALUES>();
  table->init_tabular_values();
  table->allocate_tabular_values(rows, 3);
  table->row_count = rows;
  table->name = name;
  table->tag = slot;
  table->user_code = 2;
  for (int32_t r = 1; r <= rows; ++r) table->values(r, 3) = r;
  n.exchange_series(slot) = table.get();
  n.built_patterns.push_back(std::move(table));
  return *n.exchange_series(slot);
}

void set_coefficient(CHAMBER& c, int32_t v, double value) {
  if (c.exchange_factor.size() < v) {
    Array1<double> grown(v);
    grown.fill(0.0);
    for (int32_t i = 1; i <= c.exchange_factor.size(); ++i) grown(i) = c.exchange_factor(i);
    c.exchange_factor = std::move(grown);
  }
  c.exchange_factor(v) = value;
}

// The chamber loses every exchange it held; its coefficients stay.
void clear_chamber_exchanges(CHAMBER& c) {
  reset_chamber_exchange_history(c);
  c.exchange_ids.deallocate();
  c.exchange_count = 0;
  c.exchange_position_count = 0;
  c.exchange_names.deallocate();
  c.exchange_name_count = 0;
}

// The exchanges of reference chamber `from` given to entry chamber `to`: the entry tables of
// their names attached, the coefficients copied and added to the total.
void copy_exchanges(NETWORK_BERNOULLI& reference, NETWORK_BERNOULLI& entry, const CHAMBER& from,
                    CHAMBER& to, int32_t tables, double& total) {
  for (int32_t v = 1; v <= from.exchange_factor.size(); ++v) {
    if (v <= exchange_name_rows(from)) {
      for (int32_t b = 1; b <= tables; ++b) {
        const TABULAR_VALUES* t = reference.exchange_series(b);
        if (t != nullptr && network_names_match(t->name, from.exchange_names(v))) {
          connect_chamber_exchanges(entry, to, *entry.exchange_series(b));
        }
      }
    }
    set_coefficient(to, v, from.exchange_factor(v));
    total += from.exchange_factor(v);
  }
}

}  // namespace

ENTRY_NETWORK_SETTINGS read_entry_network_settings(DYNAMIC_LIST_OF_GROUP& p) {
  ENTRY_NETWORK_SETTINGS s;
  p.get_text_parameter("Reference network", general_group, s.reference_network);
  p.get_text_parameter("Entry Ostmere network", entry_group, s.entry_network);
  p.get_text_parameter("Export Ostmere network", entry_group, s.export_network);
  p.get_text_parameter("Inlet node 1", entry_group, s.inlet_nodes[0]);
  p.get_text_parameter("Inlet node 2", entry_group, s.inlet_nodes[1]);
  p.get_integer_parameter("Spec. leakages", entry_group, s.special_leakages);
  return s;
}

void set_entry_network_options(DYNAMIC_LIST_OF_GROUP& p, int32_t pattern_tables) {
  set_active_option(p,
                    {"Number of considered columns. Coeff 1",
                     "Number of considered columns. Coeff 2", "Exchanges have to be imposed",
                     "Number of imposed exchanges for each junction"},
                    {"3", "2", "0", integer_to_text(pattern_tables + 1)});
}

double build_entry_network(NETWORK_BERNOULLI& reference, NETWORK_BERNOULLI& entry,
                           const ENTRY_NETWORK_SETTINGS& s) {
  const int32_t n = table_count(reference);
  const bool leakage = s.special_leakages == 1;
  const int32_t g = leakage ? n + 1 : n;
  make_table_slots(entry, g);

  // 5. The reference patterns, copied.
  for (int32_t i = 1; i <= n; ++i) {
    const TABULAR_VALUES* from = reference.exchange_series(i);
    const int32_t rows = from != nullptr ? from->values.size(1) : 0;
    TABULAR_VALUES& t = new_slot_table(entry, i, from != nullptr ? from->name : "XXX", rows);
    for (int32_t r = 1; r <= rows && from->values.size(2) >= 2; ++r) {
      t.values(r, 1) = from->values(r, 1);
      t.values(r, 2) = from->values(r, 2);
    }
  }
  // 6. The leakage pattern, its times those of the last reference pattern (none without one).
  if (leakage) {
    const TABULAR_VALUES* last = n >= 1 ? reference.exchange_series(n) : nullptr;
    const int32_t rows = last != nullptr ? last->values.size(1) : 0;
    TABULAR_VALUES& t = new_slot_table(entry, n + 1, "Leakage", rows);
    for (int32_t r = 1; r <= rows; ++r) {
      t.values(r, 1) = last->values(r, 1);
      t.values(r, 2) = 0.0;
    }
  }
  // 7. No chamber keeps an exchange.
  for (int32_t k = 1; k <= entry.chamber_count; ++k) clear_chamber_exchanges(entry.chamber(k));

  // 8. The client chambers, the last of each name.
  std::array<int32_t, 2> client{0, 0};
  for (int32_t k = 1; k <= reference.chamber_count; ++k) {
    for (size_t j = 0; j < 2; ++j) {
      if (network_names_match(reference.chamber(k).name, client_chambers[j])) {
        client[j] = k;
      }
    }
  }
  // 9. The exchanges rebuilt; the inlets take those of their client chambers.
  double total = 0.0;
  std::array<int32_t, 2> inlet{0, 0};
  for (int32_t k = 1; k <= reference.chamber_count; ++k) {
    const CHAMBER& from = reference.chamber(k);
    const bool inlet_name = network_names_match(from.name, s.inlet_nodes[0]) ||
                            network_names_match(from.name, s.inlet_nodes[1]);
    for (int32_t e = 1; e <= entry.chamber_count; ++e) {
      CHAMBER& to = entry.chamber(e);
      if (!network_names_match(to.name, from.name)) continue;
      if (!inlet_name) {
        copy_exchanges(reference, entry, from, to, n, total);
        continue;
      }
      for (size_t j = 0; j < 2; ++j) {
        if (!network_names_match(from.name, s.inlet_nodes[j])) continue;
        inlet[j] = e;
        if (client[j] == 0) continue;  // no client chamber of that name: nothing to take over
        copy_exchanges(reference, entry, reference.chamber(client[j]), to, n, total);
      }
    }
  }
  // 10. Every chamber draws the leakage pattern.
  if (leakage) {
    for (int32_t k = 1; k <= entry.chamber_count; ++k) {
      connect_chamber_exchanges(entry, entry.chamber(k), *entry.exchange_series(n + 1));
    }
  }
  // 11. The inlet patterns carry the copied clients: x / 16646 x D, once per inlet naming them.
  for (const int32_t e : inlet) {
    if (e == 0) continue;
    const CHAMBER& c = entry.chamber(e);
    for (int32_t row = 1; row <= exchange_name_rows(c); ++row) {
      for (int32_t p = 1; p <= g; ++p) {
        TABULAR_VALUES* t = entry.exchange_series(p);
        if (t == nullptr || !network_names_match(t->name, c.exchange_names(row))) continue;
        if (t->values.size(2) < 2) continue;
        for (int32_t r = 1; r <= t->values.size(1); ++r) {
          t->values(r, 2) = t->values(r, 2) / entry_network_client_total * total;
        }
      }
    }
  }
  return total;
}

void prepare_ostmere_entry_network(DYNAMIC_LIST_OF_GROUP& parameters) {
  const ENTRY_NETWORK_SETTINGS s = read_entry_network_settings(parameters);
  NETWORK_BERNOULLI reference, entry;
  std::string reference_folder = s.reference_network;
  import_pipe_network(reference, reference_folder);
  set_entry_network_options(parameters, table_count(reference));
  std::string entry_folder = s.entry_network;
  import_pipe_network(entry, entry_folder, std::nullopt, &parameters);
  build_entry_network(reference, entry, s);
  export_network_folder_whole(entry, s.export_network);
}

}  // namespace nolt
