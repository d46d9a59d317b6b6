#include "network_studies/synthetic_tests/pattern_builders.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/chambers/network_settings.hpp"
#include "network/connections/connections.hpp"
#include "network/preparation/name_lists.hpp"
#include "numerics/optimisation/ipopt_problem.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {
namespace {

bool is_exchange_link(const CHAMBER& c, int32_t k) {
  return k <= c.pipes.size() && k <= c.pumps.size() && c.pipes(k) == nullptr &&
         c.pumps(k) == nullptr;
}

// Exchange slot k of the network (null when it holds no table or lies outside the list).
TABULAR_VALUES* exchange_slot(NETWORK_BERNOULLI& network, int32_t k) {
  const int32_t n = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  return k >= 1 && k <= n ? network.exchange_series(k) : nullptr;
}

bool name_in(std::string_view name, const Array1<std::string>& list) {
  for (int32_t k = 1; k <= list.size(); ++k) {
    if (network_names_match(list(k), name)) return true;
  }
  return false;
}

double customer(const CHAMBER& c, int32_t j) {
  return j >= 1 && j <= c.exchange_factor.size() ? c.exchange_factor(j) : 0.0;
}

// The chamber's customer numbers reach at least its exchange names.
void cover_customers(CHAMBER& c) {
  if (c.exchange_factor.size() >= c.exchange_name_count) return;
  Array1<double> grown(c.exchange_name_count);
  grown.fill(0.0);
  for (int32_t j = 1; j <= c.exchange_factor.size(); ++j) grown(j) = c.exchange_factor(j);
  c.exchange_factor = std::move(grown);
}

// The exchange list reaches at least n slots (new slots hold no table).
void cover_exchange_slots(NETWORK_BERNOULLI& network, int32_t n) {
  if (network.exchange_series.size() < n) {
    Array1<TABULAR_VALUES*> grown(n);
    grown.fill(nullptr);
    for (int32_t k = 1; k <= network.exchange_series.size(); ++k) {
      grown(k) = network.exchange_series(k);
    }
    network.exchange_series = std::move(grown);
  }
  network.exchange_count = std::max(network.exchange_count, n);
}

template <class T>
void grow_links(Array1<T>& a, int32_t n, const T& fill) {
  Array1<T> b(n);
  b.fill(fill);
  for (int32_t i = 1; i <= a.size() && i <= n; ++i) b(i) = a(i);
  a = std::move(b);
}

template <class T>
void grow_links(Array2<T>& a, int32_t n, const T& fill) {
  const int32_t steps = static_cast<int32_t>(a.size(2));
  Array2<T> b(n, steps);
  b.fill(fill);
  for (int32_t i = 1; i <= a.size(1) && i <= n; ++i) {
    for (int32_t t = 1; t <= steps; ++t) b(i, t) = a(i, t);
  }
  a = std::move(b);
}

const std::array<std::string_view, 14> fixed_group_names{
    "Orlhain_1", "Orlhain_2", "Orlhain_3", "Orlhain_4", "Brindel_1", "Brindel_2", "Brindel_3",
    "Brindel_4", "Vossdal_1", "Vossdal_2", "Vossdal_3", "Other_1",   "Other_2",   "Other_3"};

const std::array<std::string_view, 3> fixed_exchanges{"Brin_Reserv", "Vossdal_Pattern",
                                                      "Orl_Reserv"};

Array1<std::string> text_table(std::initializer_list<std::string_view> texts) {
  Array1<std::string> t(static_cast<int64_t>(texts.size()));
  int32_t i = 0;
  for (const std::string_view s : texts) t(++i) = std::string(s);
  return t;
}

}  // namespace

bool attach_exchange_with_customers(NETWORK_BERNOULLI& network, CHAMBER& chamber,
                                    TABULAR_VALUES& table, double customers) {
  const int32_t before = chamber.exchange_name_count;
  connect_chamber_exchanges(network, chamber, table);
  cover_customers(chamber);
  if (chamber.exchange_name_count <= before) return false;
  chamber.exchange_factor(chamber.exchange_name_count) = customers;
  return true;
}

void reserve_chamber_exchange_links(NETWORK_BERNOULLI& network, int32_t count) {
  for (int32_t k = network.plain_chamber_count + 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    int32_t elements = 0;
    for (int32_t s = 1; s <= c.link_count; ++s) elements += is_exchange_link(c, s) ? 0 : 1;
    const int32_t n = elements + count;
    if (c.link_capacity >= n) continue;
    grow_links(c.pipes, n, static_cast<PIPE*>(nullptr));
    grow_links(c.pumps, n, static_cast<PUMP_LINEAR*>(nullptr));
    grow_links(c.link_sign, n, 0.0);
    grow_links(c.exchange_base, n, 0.0);
    grow_links(c.link_kind, n, int32_t{0});
    grow_links(c.link_values, n, static_cast<double*>(nullptr));
    grow_links(c.demand_multipliers, n, 0.0);
    c.link_capacity = n;
  }
}

void build_client_type_patterns(NETWORK_BERNOULLI& network, const Array2<double>& pattern_table,
                                const Array3<double>& main_consumption_table,
                                Array1<std::string>& group_names,
                                Array1<std::string>& former_exchange_names,
                                const Array1<double>& other_customer_totals,
                                std::optional<int32_t> group_count) {
  if (pattern_table.size(1) < 24 || pattern_table.size(2) < 3 ||
      main_consumption_table.size(1) < 24 || main_consumption_table.size(2) < 4 ||
      main_consumption_table.size(3) < 3) {
    stop(
        "build_client_type_patterns: the pattern table needs 24 hours by 3 columns and the "
        "main-consumption table 24 hours by 4 groups by 3 families");
  }
  double s = 0.0;
  for (int32_t k = 1; k <= other_customer_totals.size(); ++k) s += other_customer_totals(k);
  if (!former_exchange_names.is_allocated()) {
    former_exchange_names.allocate(10);
    for (int32_t i = 1; i <= 10; ++i) {
      const TABULAR_VALUES* t = exchange_slot(network, i);
      former_exchange_names(i) = t != nullptr ? t->name : std::string("X");
    }
  }
  // The fourteen fixed groups are always written.
  const int32_t g = std::max(group_count.value_or(14), 14);
  if (!group_names.is_allocated()) {
    group_names.allocate(g);
    for (int32_t j = 1; j <= g; ++j) {
      group_names(j) = j <= 14 ? std::string(fixed_group_names[static_cast<size_t>(j - 1)])
                               : concatenate_texts("Other_", integer_to_text(j - 11));
    }
  }
  if (group_names.size() < g) {
    stop("build_client_type_patterns: " + integer_to_text(g) + " groups asked for, " +
         integer_to_text(static_cast<int32_t>(group_names.size())) + " group names given");
  }
  cover_exchange_slots(network, g);
  const int32_t n = network.used_step_count;
  for (int32_t j = 1; j <= g; ++j) {
    TABULAR_VALUES*& slot = network.exchange_series(j);
    if (slot == nullptr) {
      network.built_patterns.push_back(std::make_unique<TABULAR_VALUES>());
      slot = network.built_patterns.back().get();
      slot->init_tabular_values();
      slot->allocate_tabular_values(n, 3);
    } else if (slot->values.size(1) < n || slot->values.size(2) < 3) {
      // A table too small for the horizon is laid out again rather than written past its end.
      slot->allocate_tabular_values(std::max<int32_t>(n, slot->row_count), 3);
    }
    TABULAR_VALUES& t = *slot;
    t.name = group_names(j);
    t.tag = j;
    t.user_code = 2;
    const int32_t column = (j % 3) + 1;
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t h = ((i - 1) % 24) + 1;
      double factor = 0.0;
      if (j <= 4) {
        factor = main_consumption_table(h, j, 1);
      } else if (j <= 8) {
        factor = main_consumption_table(h, j - 4, 2);
      } else if (j <= 11) {
        factor = -main_consumption_table(h, j - 8, 3);
      } else {
        // Without customers on the other exchanges the other groups carry no demand (the
        // quotient would not be finite).
        factor = s != 0.0 ? -pattern_table(h, column) / s : 0.0;
      }
      t.values(i, 1) = static_cast<double>(static_cast<float>(i - 1)) * network.time_step;
      t.values(i, 2) = factor;
      t.values(i, 3) = static_cast<double>(h);
    }
  }
}

void assign_reservoir_patterns(NETWORK_BERNOULLI& network, const Array1<std::string>& group_names,
                               const Array1<std::string>& former_exchange_names,
                               std::optional<int32_t> group_count) {
  (void)group_names;
  // The chamber lists of the exchanges start empty; every exchange has one.
  const int32_t lists = std::max<int32_t>(static_cast<int32_t>(network.exchange_chambers.size()),
                                          network.exchange_count);
  network.exchange_chambers = Array1<DYNAMIC_LIST_OF_INTEGER>(lists);
  for (int32_t k = 1; k <= lists; ++k) network.exchange_chambers(k).init_list_of_integer(1);
  const int32_t others = group_count ? *group_count - 11 : 3;
  for (int32_t k = network.plain_chamber_count + 1; k <= network.chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    double total = 0.0;
    const int32_t m = c.link_count;
    std::string former;
    if (c.exchange_ids.size() >= 1 && c.exchange_name_count >= 1) {
      const int32_t first = c.exchange_ids(1);
      if (first >= 1 && first <= former_exchange_names.size()) {
        former = former_exchange_names(first);
      }
      reset_chamber_exchange_history(c);
      c.exchange_ids.deallocate();
      c.exchange_count = 0;
      c.exchange_position_count = 0;
      c.exchange_names.deallocate();
      c.exchange_name_count = 0;
      // The j-th free slot in slot order held customer number j.
      int32_t j = 0;
      for (int32_t s = 1; s <= m; ++s) {
        if (is_exchange_link(c, s)) total += customer(c, ++j);
      }
      c.exchange_factor.deallocate();
    }
    std::vector<int32_t> set;
    if (network_names_match(former, "Brin_Reserv")) {
      set = {1, 2, 3, 4};
    } else if (network_names_match(former, "Orl_Reserv")) {
      set = {5, 6, 7, 8};
    } else if (network_names_match(former, "Vossdal_Pattern")) {
      set = {9, 10, 11};
    } else {
      for (int32_t e = 1; e <= others; ++e) set.push_back(11 + e);
    }
    for (const int32_t e : set) {
      if (TABULAR_VALUES* t = exchange_slot(network, e)) {
        connect_chamber_exchanges(network, c, *t);
        cover_customers(c);
      }
    }
    c.exchange_factor.fill(total);
  }
}

void build_chamber_client_type_shares(NETWORK_BERNOULLI& network,
                                      Array1<CHAMBER_CLIENT_TYPES>& types,
                                      const Array1<DYNAMIC_LIST_OF_DOUBLE>& value_lists,
                                      int32_t value_list_count, int32_t single_pattern) {
  if (types.size() < network.chamber_count) {
    stop("build_chamber_client_type_shares: " + integer_to_text(network.chamber_count) +
         " chambers, client types given for " +
         integer_to_text(static_cast<int32_t>(types.size())));
  }
  const int32_t lists = std::min<int32_t>(value_list_count, value_lists.size());
  const auto position_of = [&](std::string_view name) {
    for (int32_t i = 1; i <= lists; ++i) {
      if (network_names_match(value_lists(i).name, name)) return i;
    }
    return 0;
  };
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    const CHAMBER& chamber = network.chamber(c);
    CHAMBER_CLIENT_TYPES& t = types(c);
    const int32_t entries = std::min<int32_t>(t.names.size(), t.values.size());
    double r = 1.0;
    if (single_pattern == 0) {
      for (int32_t j = 1; j <= entries; ++j) {
        int32_t w = 0;
        for (int32_t k = 1; k < j; ++k) {
          if (!network_names_match(t.names(k), t.names(j))) continue;
          t.values(k) += t.values(j);
          t.values(j) = -1.0;
          w = k;
        }
        if (w > 0) {
          if (t.type_positions.count >= w) {
            t.type_positions.add_to_list_of_integer(t.type_positions.values(w));
          }
        } else if (const int32_t i = position_of(t.names(j)); i > 0) {
          t.type_positions.add_to_list_of_integer(i);
        }
      }
      double total = 0.0;
      for (int32_t j = 1; j <= chamber.exchange_factor.size(); ++j) {
        total += chamber.exchange_factor(j);
      }
      for (int32_t j = 1; j <= entries; ++j) {
        const double v = t.values(j);
        if (v > 0.0) {
          t.shares.add_to_list_of_double(v / total);
          r -= v / total;
        } else {
          t.shares.add_to_list_of_double(0.0);
        }
      }
    }
    if (r > -1e-5) {
      t.shares.add_to_list_of_double(r);
      if (const int32_t i = position_of(chamber.name); i > 0) {
        t.type_positions.add_to_list_of_integer(i);
      }
    }
  }
}

void transfer_chamber_demands(NETWORK_BERNOULLI& network, NETWORK_BERNOULLI& comparison,
                              Array1<int32_t>& chamber_map) {
  if (!chamber_map.is_allocated()) {
    chamber_map.allocate(network.chamber_count);
    chamber_map.fill(-1);
    for (int32_t g = 1; g <= network.chamber_count; ++g) {
      CHAMBER& c = network.chamber(g);
      c.exchange_factor.fill(0.0);
      for (int32_t k = 1; k <= comparison.chamber_count; ++k) {
        const CHAMBER& j = comparison.chamber(k);
        if (!network_names_match(j.name, c.name)) continue;
        chamber_map(g) = k;
        for (int32_t e = 1; e <= j.exchange_factor.size() && e <= c.exchange_factor.size(); ++e) {
          c.exchange_factor(e) = j.exchange_factor(e);
        }
      }
    }
    return;
  }
  for (int32_t g = 1; g <= network.chamber_count && g <= chamber_map.size(); ++g) {
    CHAMBER& c = network.chamber(g);
    c.exchange_base.fill(0.0);
    const int32_t k = chamber_map(g);
    if (k < 1 || k > comparison.chamber_count) continue;
    const CHAMBER& j = comparison.chamber(k);
    int32_t first = 0;
    for (int32_t s = 1; s <= c.link_count && first == 0; ++s) {
      if (is_exchange_link(c, s)) first = s;
    }
    if (first == 0) continue;
    int32_t i = 0;
    for (int32_t s = 1; s <= j.link_count && s <= j.exchange_base.size(); ++s) {
      if (!is_exchange_link(j, s)) continue;
      const int32_t to = first + i++;
      if (to > c.exchange_base.size()) break;
      c.exchange_base(to) = j.exchange_base(s);
      if (g == 28 || g == 29) write_list() << j.exchange_base(s);
    }
  }
}

void build_building_class_patterns(
    NETWORK_BERNOULLI& network, int32_t class_count, Array1<double>& pipe_start_discharges,
    Array1<double>& valve_start_discharges, Array1<double>& chamber_start_heads,
    Array1<int32_t>& exchange_class_flags, Array1<std::string>& class_names,
    Array1<double>& other_customer_totals, Array1<std::string>& other_exchange_names,
    double& other_customer_sum, int32_t& other_exchange_count, int32_t& fixed_exchange_count,
    std::optional<bool> random_reassignment) {
  // The first call leaves the start discharges allocated; a network without pipes leaves them
  // empty (an empty table is no allocation), so its chamber heads tell the first call too.
  const bool first_call =
      !pipe_start_discharges.is_allocated() && !chamber_start_heads.is_allocated();
  // 1. Start discharges and heads.
  if (first_call) {
    pipe_start_discharges.allocate(network.pipe_count);
    for (int32_t i = 1; i <= network.pipe_count; ++i) {
      const PIPE& p = network.pipes(i);
      pipe_start_discharges(i) = p.discharge.size() >= 1 ? p.discharge(1) : 0.0;
    }
    if (network.valve_count > 0) {
      valve_start_discharges.allocate(network.valve_count);
      for (int32_t i = 1; i <= network.valve_count; ++i) {
        const VALVE& v = network.valves(i);
        valve_start_discharges(i) = v.discharge.size() >= 1 ? v.discharge(1) : 0.0;
      }
    }
    chamber_start_heads.allocate(network.chamber_count);
    for (int32_t i = 1; i <= network.chamber_count; ++i) {
      const CHAMBER& c = network.chamber(i);
      chamber_start_heads(i) = c.head.size() >= 1 ? c.head(1) : 0.0;
    }
  }
  // 2. The chambers that stand for the neighbouring client networks.
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    CHAMBER& c = network.chamber(i);
    if (!c.exchange_factor.is_allocated()) continue;
    if (network_names_match(c.name, "Orlhain") || network_names_match(c.name, "Brindel")) {
      c.exchange_factor.fill(1.0);
    } else if (network_names_match(c.name, "Vossdal")) {
      c.exchange_factor(1) = 1.0;
      if (c.exchange_names.size() < 1) {
        c.exchange_names.allocate(1);
        c.exchange_name_count = std::max(c.exchange_name_count, 1);
      }
      c.exchange_names(1) = "Vossdal_Pattern";
      for (int32_t p = 1; p <= network.exchange_count; ++p) {
        TABULAR_VALUES* t = exchange_slot(network, p);
        if (t != nullptr && network_names_match(t->name, "Vossdal_Pattern")) {
          connect_chamber_exchanges(network, c, *t);
          cover_customers(c);
        }
      }
    }
  }
  // 3, 5. Hazen-Williams roughness of the materials; no inertia.
  static const std::array<std::pair<std::string_view, double>, 5> materials{
      {{"GG", 120.0}, {"GGG", 120.0}, {"PVC", 145.0}, {"PE-HD", 145.0}, {"AZ", 100.0}}};
  for (int32_t i = 1; i <= network.pipe_count; ++i) {
    PIPE& p = network.pipes(i);
    p.friction_law = 8;
    p.roughness = 120.0;
    for (const auto& [material, coefficient] : materials) {
      if (network_names_match(p.material, material)) p.roughness = coefficient;
    }
    p.with_inertia = false;
  }
  for (int32_t i = 1; i <= network.valve_count; ++i) network.valves(i).with_inertia = false;
  // 4. The main storage, where the numbering of the unknowns starts.
  for (int32_t i = 1; i <= network.plain_chamber_count; ++i) {
    if (network_names_match(network.chamber(i).name, main_storage_name)) {
      network.start_chamber = i;
    }
  }
  // 6, 7. The other exchanges and the kept classes.
  fixed_exchange_count = 3;
  other_exchange_count = network.exchange_count - 3;
  if (first_call) {
    class_names = Array1<std::string>(std::max(class_count, 0));
    other_exchange_names = Array1<std::string>(std::max(other_exchange_count, 0));
    other_exchange_names.fill("X");
    int32_t next = 0;
    for (int32_t p = 1; p <= network.exchange_count; ++p) {
      const TABULAR_VALUES* t = exchange_slot(network, p);
      if (t == nullptr || network_names_match(t->name, "X")) continue;
      bool fixed = false;
      for (const std::string_view f : fixed_exchanges)
        fixed = fixed || network_names_match(t->name, f);
      // Names beyond the table's room (some fixed exchange missing) are not stored.
      if (!fixed && next < other_exchange_names.size()) other_exchange_names(++next) = t->name;
    }
    static const std::array<std::string_view, 6> kept{
        "Residential buildings_1", "Residential buildings_4", "Residential buildings_3",
        "Residential buildings_5", "Residential buildings_6", "Residential buildings_2"};
    class_names.fill("Residential buildings_1");
    // Two classes keep 1 and 4; three or more keep 1, 3, 5, then 6, 2 and 4.
    if (class_count >= 2) class_names(2) = std::string(class_count == 2 ? kept[1] : kept[2]);
    if (class_count >= 3) class_names(3) = std::string(kept[3]);
    if (class_count >= 4) class_names(4) = std::string(kept[4]);
    if (class_count >= 5) class_names(5) = std::string(kept[5]);
    if (class_count >= 6) class_names(6) = std::string(kept[1]);
  }
  // 8. Customers per other exchange, and the (chamber, exchange) pairs.
  if (first_call) other_customer_totals = Array1<double>(std::max(other_exchange_count, 0));
  other_customer_totals.fill(0.0);
  int32_t pairs = 0;
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    const CHAMBER& c = network.chamber(i);
    for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_names.size(); ++j) {
      ++pairs;
      for (int32_t k = 1; k <= other_exchange_names.size() && k <= other_customer_totals.size();
           ++k) {
        if (network_names_match(other_exchange_names(k), c.exchange_names(j))) {
          other_customer_totals(k) += customer(c, j);
        }
      }
    }
  }
  // 9, 10. Customers onto the kept classes, redrawn on request.
  redistribute_customers(
      network, class_count, class_names, text_table({"Brindel", "Orlhain", "Vossdal"}),
      text_table({"Residential buildings_1", "Residential buildings_2", "Residential buildings_3",
                  "Residential buildings_4", "Residential buildings_5", "Residential buildings_6",
                  "Other"}),
      2);
  if (random_reassignment.value_or(false)) {
    randomise_class_customers(network, class_count, class_names, other_exchange_names,
                              other_customer_totals, other_exchange_count, pairs);
  }
  // 11, 12.
  for (int32_t i = 1; i <= network.plain_chamber_count; ++i) network.chamber(i).level_bound = -1e40;
  other_customer_sum = 0.0;
  for (int32_t k = 1; k <= other_customer_totals.size(); ++k) {
    other_customer_sum += other_customer_totals(k);
  }
  // 13. Optimiser options; the exchange averaging off.
  if (network.optimisation_problem) {
    network.optimisation_problem->print_level = 5;
    network.optimisation_problem->print_report = false;
    network.optimisation_problem->linear_solver = "ma97";
  }
  network.pattern_evaluation = false;
  // 14. One day of every exchange table repeated over the horizon.
  for (int32_t p = 1; p <= network.exchange_count; ++p) {
    TABULAR_VALUES* t = exchange_slot(network, p);
    if (t != nullptr) {
      t->user_code = 2;
      if (t->column_count >= 3 && t->values.size(2) >= 3) {
        if (t->values.size(1) < network.used_step_count) {
          t->resize_tabular_rows(network.used_step_count);
        }
        for (int32_t s = 1; s <= network.used_step_count; ++s) {
          const int32_t h = s % 24 == 0 ? 24 : s % 24;
          t->values(s, 3) = h;
          if (h <= t->values.size(1)) t->values(s, 2) = t->values(h, 2);
        }
      }
    }
    if (p <= network.exchange_unknowns.size() && network.exchange_unknowns(p) >= 0 &&
        p <= network.exchange_bounds.size(1) && network.exchange_bounds.size(2) >= 2) {
      for (int32_t r = 1; r <= network.exchange_bounds.size(3); ++r) {
        network.exchange_bounds(p, 2, r) = 0.0;
      }
    }
  }
  // 15. The whole horizon is evaluated together.
  network.step_count = network.used_step_count;
  network.single_step = 0;
  // 16. Which exchanges are kept classes.
  if (first_call) {
    exchange_class_flags = Array1<int32_t>(std::max(network.exchange_count, 0));
    exchange_class_flags.fill(-1);
    for (int32_t p = 1; p <= network.exchange_count; ++p) {
      const TABULAR_VALUES* t = exchange_slot(network, p);
      if (t != nullptr && name_in(t->name, class_names)) exchange_class_flags(p) = 0;
    }
  }
}

namespace {

// Adds the customers of group j to exchange i, or attaches the exchange of class-table entry t
// as the chamber's new last exchange with them; false when neither can be done.
bool place_customers(NETWORK_BERNOULLI& network, CHAMBER& c, std::vector<int32_t>& positions,
                     int32_t j, int32_t t, const std::vector<int32_t>& class_table) {
  const int32_t n =
      std::min<int32_t>(c.exchange_name_count, static_cast<int32_t>(positions.size()) - 1);
  for (int32_t i = 1; i <= n; ++i) {
    if (positions[static_cast<size_t>(i)] != t) continue;
    c.exchange_factor(i) += c.exchange_factor(j);
    c.exchange_factor(j) = 0.0;
    return true;
  }
  // A chamber without room for the class (or listing it already) keeps the customers where they
  // are: its last customer entry would belong to another exchange.
  TABULAR_VALUES* table = exchange_slot(network, class_table[static_cast<size_t>(t)]);
  if (table == nullptr || !attach_exchange_with_customers(network, c, *table, customer(c, j))) {
    return false;
  }
  c.exchange_factor(j) = 0.0;
  positions.resize(static_cast<size_t>(c.exchange_name_count) + 1, 0);
  positions[static_cast<size_t>(c.exchange_name_count)] = t;
  return true;
}

// The markers of the chamber's first m exchanges: minus the whole customers, positive for a
// kept class when `mark_classes`.
std::vector<double> customer_markers(const CHAMBER& c, int32_t m,
                                     const Array1<std::string>& class_names, bool mark_classes) {
  std::vector<double> marker(static_cast<size_t>(m) + 1, 0.0);
  for (int32_t j = 1; j <= m; ++j) {
    double v = std::trunc(-customer(c, j));
    if (mark_classes && name_in(c.exchange_names(j), class_names)) v = std::abs(v);
    marker[static_cast<size_t>(j)] = v;
  }
  return marker;
}

int32_t class_pairs(const CHAMBER& c, int32_t m, const Array1<std::string>& class_names) {
  int32_t q = 0;
  for (int32_t j = 1; j <= m; ++j) {
    for (int32_t k = 1; k <= class_names.size(); ++k) {
      if (network_names_match(c.exchange_names(j), class_names(k))) ++q;
    }
  }
  return q;
}

// The customers of the unmarked groups pooled in equal whole shares over the q kept-class
// pairs, the remainder to the first kept class met.
void share_equally(CHAMBER& c, int32_t m, int32_t q, const std::vector<double>& marker,
                   const Array1<std::string>& class_names) {
  double share = 0.0, rest = 0.0;
  for (int32_t j = 1; j <= m; ++j) {
    // Only a negative marker pools: a customer number that is no number stays where it is.
    if (!(marker[static_cast<size_t>(j)] < 0.0)) continue;
    const double d = std::abs(c.exchange_factor(j));
    c.exchange_factor(j) = 0.0;
    share = std::trunc(share + d / q);
    rest += std::trunc(d - std::trunc(d / q) * q);
  }
  for (int32_t j = 1; j <= m; ++j) {
    for (int32_t k = 1; k <= class_names.size(); ++k) {
      if (!network_names_match(c.exchange_names(j), class_names(k))) continue;
      c.exchange_factor(j) = share + c.exchange_factor(j) + rest;
      rest = 0.0;
    }
  }
}

}  // namespace

void redistribute_customers(NETWORK_BERNOULLI& network, int32_t class_count,
                            const Array1<std::string>& class_names,
                            const Array1<std::string>& excluded_chambers,
                            const Array1<std::string>& class_order, int32_t mode) {
  if (mode != 1 && mode != 2) return;
  const int32_t kept = std::min<int32_t>(std::max(class_count, 0), class_names.size());
  Array1<std::string> classes(kept);
  for (int32_t i = 1; i <= kept; ++i) classes(i) = class_names(i);
  const int32_t order = static_cast<int32_t>(class_order.size());
  // Mode 2: entry k names the exchange of class k, positive when the class is kept.
  std::vector<int32_t> class_table(static_cast<size_t>(order) + 1, 0);
  for (int32_t p = 1; p <= network.exchange_count; ++p) {
    const TABULAR_VALUES* t = exchange_slot(network, p);
    if (t == nullptr) continue;
    for (int32_t k = 1; k <= order; ++k) {
      if (!network_names_match(class_order(k), t->name)) continue;
      class_table[static_cast<size_t>(k)] = name_in(t->name, classes) ? p : -p;
    }
  }
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    CHAMBER& c = network.chamber(i);
    if (name_in(c.name, excluded_chambers) || c.exchange_name_count < 1) continue;
    cover_customers(c);
    const int32_t m = c.exchange_name_count;
    if (mode == 2) {
      const std::vector<double> marker = customer_markers(c, m, classes, true);
      // Exchanges outside the class order keep position 0: they are neither moved nor found.
      std::vector<int32_t> positions(static_cast<size_t>(m) + 1, 0);
      for (int32_t j = 1; j <= m; ++j) {
        for (int32_t k = 1; k <= order; ++k) {
          if (network_names_match(class_order(k), c.exchange_names(j))) {
            positions[static_cast<size_t>(j)] = k;
          }
        }
      }
      for (int32_t j = 1; j <= m; ++j) {
        const int32_t from = positions[static_cast<size_t>(j)];
        if (!(marker[static_cast<size_t>(j)] < 0.0) || from < 1) continue;
        bool placed = false;
        for (int32_t s = 1; s <= order && !placed; ++s) {
          const int32_t lower = from - s, upper = from + s;
          if (lower >= 1 && class_table[static_cast<size_t>(lower)] > 0) {
            placed = place_customers(network, c, positions, j, lower, class_table);
          }
          if (!placed && upper <= order && class_table[static_cast<size_t>(upper)] > 0) {
            placed = place_customers(network, c, positions, j, upper, class_table);
          }
        }
      }
      continue;
    }
    const std::vector<double> marker = customer_markers(c, m, classes, true);
    const int32_t q = class_pairs(c, m, classes);
    if (q >= 1 && q < m) {
      share_equally(c, m, q, marker, classes);
    } else if (q == 0) {
      int32_t next = 1;
      for (int32_t j = 1; j <= c.exchange_name_count; ++j) {
        if (next > kept) {
          const int32_t now = c.exchange_name_count;
          const std::vector<double> fresh = customer_markers(c, now, classes, false);
          const int32_t pairs = class_pairs(c, now, classes);
          // No kept class could be attached: the chamber stays as it is.
          if (pairs >= 1) share_equally(c, now, pairs, fresh, classes);
          break;
        }
        for (int32_t p = 1; p <= network.exchange_count; ++p) {
          TABULAR_VALUES* t = exchange_slot(network, p);
          if (t == nullptr || !network_names_match(t->name, classes(next))) continue;
          if (c.link_count >= c.link_capacity) {
            c.exchange_names(j) = classes(next);
            connect_chamber_exchanges(network, c, *t);
            cover_customers(c);
          } else if (attach_exchange_with_customers(network, c, *t, customer(c, j))) {
            // Moved only when the class became the chamber's new last exchange: a class it
            // lists already (a second exchange of that name) gets no entry of its own, and
            // writing the last entry would overwrite the customers of another exchange.
            c.exchange_factor(j) = 0.0;
          }
        }
        ++next;
      }
    }
  }
  if (mode == 1) {
    if (network.exchange_unknowns.size() < network.exchange_count) {
      network.exchange_unknowns = Array1<int32_t>(std::max(network.exchange_count, 0));
    }
    network.exchange_unknowns.fill(-1);
    for (int32_t p = 1; p <= network.exchange_count; ++p) {
      const TABULAR_VALUES* t = exchange_slot(network, p);
      if (t != nullptr && name_in(t->name, classes)) network.exchange_unknowns(p) = 0;
    }
  }
}

void randomise_class_customers(NETWORK_BERNOULLI& network, int32_t class_count,
                               const Array1<std::string>& class_names,
                               const Array1<std::string>& other_exchange_names,
                               Array1<double>& other_customer_totals, int32_t other_exchange_count,
                               int32_t pair_count) {
  const int32_t kept = std::min<int32_t>(std::max(class_count, 0), class_names.size());
  Array1<std::string> classes(kept);
  for (int32_t i = 1; i <= kept; ++i) classes(i) = class_names(i);
  // Every listed name takes part: a later network copy with fewer exchanges than the first
  // hands a smaller count with the first copy's longer list, whose totals are all recounted.
  (void)other_exchange_count;
  const int32_t listed = std::min<int32_t>(static_cast<int32_t>(other_exchange_names.size()),
                                           static_cast<int32_t>(other_customer_totals.size()));
  Array1<std::string> names(std::max(listed, 0));
  for (int32_t k = 1; k <= listed; ++k) names(k) = other_exchange_names(k);
  SAMPLE draws;
  draws.draw_uniform_sample({0.0, 1.0}, std::max(pair_count, 0));
  int32_t b = 1;
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    CHAMBER& c = network.chamber(i);
    cover_customers(c);
    const int32_t m = std::min<int32_t>(c.exchange_name_count, c.exchange_names.size());
    // One draw per matched exchange, so that repeated names never reach past the draws.
    std::vector<int32_t> matched;
    for (int32_t j = 1; j <= m; ++j) {
      if (name_in(c.exchange_names(j), names) && name_in(c.exchange_names(j), classes)) {
        matched.push_back(j);
      }
    }
    const int32_t q = std::min<int32_t>(static_cast<int32_t>(matched.size()),
                                        static_cast<int32_t>(draws.sample_values.size()) - b + 1);
    if (q < 1) continue;
    double s = 0.0, t = 0.0, a = 0.0, given = 0.0;
    for (int32_t r = 0; r < q; ++r) {
      s += draws.sample_values(b + r);
      t = std::trunc(t + c.exchange_factor(matched[static_cast<size_t>(r)]));
    }
    for (int32_t j = 1; j <= m; ++j) a = std::trunc(a + c.exchange_factor(j));
    for (int32_t r = 0; r < q; ++r) {
      const double v = std::trunc(t * draws.sample_values(b + r) / s);
      given += v;
      const int32_t j = matched[static_cast<size_t>(r)];
      c.exchange_factor(j) = r == q - 1 ? v + a - given : v;
    }
    b += q;
  }
  other_customer_totals.fill(0.0);
  for (int32_t i = 1; i <= network.chamber_count; ++i) {
    const CHAMBER& c = network.chamber(i);
    for (int32_t j = 1; j <= c.exchange_name_count && j <= c.exchange_names.size(); ++j) {
      for (int32_t k = 1; k <= listed; ++k) {
        if (network_names_match(names(k), c.exchange_names(j))) {
          other_customer_totals(k) += customer(c, j);
        }
      }
    }
  }
}

void read_chamber_values_file(NETWORK_BERNOULLI& network, std::string_view file_name) {
  if (network_names_match(file_name, "X")) return;
  NAME_LIST_TABLE table;
  int32_t count = 0;
  read_name_list_file(network, file_name, 1, table, count, false);
  // The volume of each storage entry, m3. A blank field (read as -99999), a text that is no
  // number and a volume below 0 fill no storage: refused before any chamber is changed.
  std::vector<double> volumes(static_cast<size_t>(std::max(count, 0)), 0.0);
  // The storage chamber of each entry, 0 for none. An entry that names no storage chamber
  // holds "X", which names no chamber at all; when the last chamber of the name is a junction
  // that bears a storage's name, the storage is meant and the junction is left as it is.
  std::vector<int32_t> chambers(static_cast<size_t>(std::max(count, 0)), 0);
  for (int32_t r = 1; r <= count; ++r) {
    const std::string& name = table.cell(r, 1);
    if (network_names_match(name, "X")) continue;
    int32_t k = find_chamber_index_by_name(network, name);
    if (k > network.plain_chamber_count) {
      k = 0;
      for (int32_t i = 1; i <= network.plain_chamber_count; ++i) {
        if (network_names_match(network.chamber(i).name, name)) k = i;
      }
    }
    if (k < 1) continue;
    chambers[static_cast<size_t>(r - 1)] = k;
    const std::string& text = table.cell(r, 2);
    const auto refuse = [&] {
      stop("The chamber values file " + std::string(trim_trailing_blanks(file_name)) +
           " gives the chamber " + std::string(trim_trailing_blanks(table.cell(r, 1))) +
           " the volume \"" + text + "\", which is no volume of water");
    };
    double v = 0.0;
    if (trim_blanks(text).empty()) refuse();
    try {
      v = text_to_double(text);
    } catch (const ProcessStop&) {
      refuse();
    }
    if (!std::isfinite(v) || v < 0.0) refuse();
    volumes[static_cast<size_t>(r - 1)] = v;
  }
  for (int32_t r = 1; r <= count; ++r) {
    const int32_t k = chambers[static_cast<size_t>(r - 1)];
    if (k == 0) continue;
    CHAMBER& c = network.chamber(k);
    const double v = volumes[static_cast<size_t>(r - 1)];
    if (c.volume_start.size() >= 1) c.volume_start(1) = v;
    // The starting head, v over the section plus the bottom and the air pressure head, is the
    // head of step 1 that the level operation derives from the volume.
    c.volume.fill(v);
    for (int32_t i = 1; i <= network.used_step_count && i <= c.volume.size(); ++i) {
      c.compute_chamber_level(i);
    }
  }
}

}  // namespace nolt
