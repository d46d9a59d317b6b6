#include "network_studies/client_network/reservoir_balance.hpp"

#include <algorithm>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_network/state_series.hpp"

namespace nolt {

namespace {

constexpr double hour = 3600.0;

void require_rows(const TABULAR_VALUES& table, int32_t rows, std::string_view what) {
  if (table.row_count < rows || table.values.size(1) < rows || table.values.size(2) < 2) {
    stop(std::string("The reservoir balance needs ") + integer_to_text(rows) +
         " rows of two columns in the table " + std::string(what) + " '" +
         std::string(trim_trailing_blanks(table.name)) + "'; it has " +
         integer_to_text(table.row_count));
  }
}

// Deficits of some reservoirs taken from the others, in reservoir order; every comparison sees
// the values as updated so far. A deficit is shared by the `shared_by` reservoirs that were in
// credit when the hour's balances were formed, each taking its part x(j) / B; a reservoir whose
// credit cannot hold its part ends at 0 and hands what it lacks to the remaining one (at most
// three reservoirs take part, so there is one). The spreading only moves water between
// reservoirs, so the hour's total, which sets the client demand, is the total they gave.
void spread_deficits(std::vector<double>& x, int32_t shared_by) {
  const size_t n = x.size();
  std::vector<char> in_credit(n);
  for (size_t k = 0; k < n; ++k) in_credit[k] = !(x[k] < 0.0);
  for (size_t j = 0; j < n; ++j) {
    if (!(x[j] < 0.0)) continue;
    for (size_t k = 0; k < n; ++k) {
      // Another reservoir in deficit takes no part: its own deficit is spread in its turn.
      if (k == j || !in_credit[k]) continue;
      const double share = x[j] / shared_by + x[k];
      // A credit that its part brings exactly to 0 is used up.
      if (x[k] > 0.0 && share >= 0.0) {
        x[k] = share;
      } else if (share < 0.0) {
        for (size_t i = 0; i < n; ++i) {
          if (i != j && i != k) x[i] += share;
        }
        x[k] = 0.0;
      }
    }
    x[j] = 0.0;
  }
}

// The network's demand patterns that carry client demands: its pattern list, then the tables
// its exchange slots hold, each table once.
std::vector<TABULAR_VALUES*> client_demand_tables(NETWORK_BERNOULLI& network) {
  std::vector<TABULAR_VALUES*> tables;
  const auto add = [&](TABULAR_VALUES* t) {
    if (t == nullptr || is_supply_pattern_name(t->name)) return;
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
  };
  for (int32_t i = 1; i <= network.pattern_tables.count; ++i) add(&network.pattern_tables.members(i));
  const int32_t slots = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  for (int32_t e = 1; e <= slots; ++e) add(network.exchange_series(e));
  return tables;
}

}  // namespace

bool is_supply_pattern_name(std::string_view name) {
  for (const std::string_view s : supply_pattern_names) {
    if (network_names_match(name, s)) return true;
  }
  return false;
}

void derive_client_demand_from_reservoirs(
    NETWORK_BERNOULLI& network, Array2<double>& reservoir_balance,
    const TABULAR_VALUES& shared_supply_a, const TABULAR_VALUES& shared_supply_b,
    const TABULAR_VALUES& own_supply, const Array1<TABULAR_VALUES>& reservoir_volumes,
    const Array1<int32_t>& client_counts, const Array1<std::string>& reservoir_names,
    std::string_view own_supply_name) {
  const int32_t n = network.plain_chamber_count;
  const int32_t hours = network.step_count;
  if (n > 3) {
    stop("The reservoir balance holds at most 3 reservoirs; the network has " +
         integer_to_text(n));
  }
  if (reservoir_names.size() < n || reservoir_volumes.size() < n) {
    stop("The reservoir balance needs one name and one volume table per reservoir (" +
         integer_to_text(n) + ")");
  }
  const int32_t rows = hours + 1;
  require_rows(shared_supply_a, rows, "of shared supply");
  require_rows(shared_supply_b, rows, "of shared supply");
  require_rows(own_supply, rows, "of own supply");
  for (int32_t j = 1; j <= n; ++j) require_rows(reservoir_volumes(j), rows, "of volumes");
  const std::vector<TABULAR_VALUES*> demands = client_demand_tables(network);
  for (const TABULAR_VALUES* p : demands) require_rows(*p, rows, "of demand pattern");
  int64_t clients = 0;
  for (int64_t i = 1; i <= client_counts.size(); ++i) clients += client_counts(i);
  if (clients <= 0) {
    stop("The reservoir balance needs a positive client total; it is " +
         std::to_string(clients));
  }

  network.time_step = hour;
  reservoir_balance.allocate(3, std::max(hours, 0));
  reservoir_balance.fill(0.0);
  std::vector<double> x(static_cast<size_t>(n));
  for (int32_t t = 0; t < hours; ++t) {
    const int32_t r = t + 2;
    for (int32_t j = 1; j <= n; ++j) {
      double v = shared_supply_a.values(r, 2) * hour / 3.0 + shared_supply_b.values(r, 2) * hour / 3.0;
      const TABULAR_VALUES& volumes = reservoir_volumes(j);
      for (int32_t c = 1; c <= n; ++c) {
        const CHAMBER& chamber = network.chamber(c);
        if (!network_names_match(chamber.name, reservoir_names(j))) continue;
        v += t == 0 ? chamber.volume(1) - volumes.values(2, 2)
                    : volumes.values(t + 1, 2) - volumes.values(t + 2, 2);
      }
      if (network_names_match(reservoir_names(j), own_supply_name)) {
        v += own_supply.values(r, 2) * hour;
      }
      x[j - 1] = v;
    }
    int32_t deficits = 0;
    double total = 0.0;
    for (const double v : x) {
      if (v < 0.0) ++deficits;
      total += v;
    }
    const bool enough = deficits < n && total > 0.0;
    if (enough) {
      spread_deficits(x, n - deficits);
    } else {
      write_list() << not_enough_water_message;
    }
    double final_total = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
      reservoir_balance(j, t + 1) = x[j - 1];
      final_total += x[j - 1];
    }
    // An hour without water to share gives no demand: a negative total would turn every
    // client into a source.
    if (!enough) continue;
    const double demand = final_total / static_cast<double>(clients) / hour;
    for (TABULAR_VALUES* p : demands) {
      p->values(1, 2) = 0.0;
      p->values(r, 2) = -demand;
    }
  }
}

void extend_step_state_to_all_steps(NETWORK_BERNOULLI& network, int32_t step) {
  const int32_t n = network.used_step_count;
  if (n <= 0) return;
  if (step < 1 || step > n) {
    stop("The step to extend, " + integer_to_text(step) + ", lies outside the run's " +
         integer_to_text(n) + " steps");
  }
  const auto check = [&](Array1<double>& series, std::string_view kind, std::string_view name) {
    require_series_length(series.size(), n, "Extending a step's state", kind, name);
  };
  for_each_step_state(network, check);
  for_each_step_state(network, [&](Array1<double>& series, std::string_view, std::string_view) {
    const double v = series(step);
    for (int32_t k = 1; k <= n; ++k) series(k) = v;
  });
}

}  // namespace nolt
