#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/turbines/turbine_study.hpp"
#include "numerics/optimisation/problem_list.hpp"

namespace nolt {

namespace {

constexpr int32_t balancing_pattern_count = 3;

void require_rows(const TABULAR_VALUES& t, int32_t rows, int32_t pattern) {
  if (t.values.size(1) < rows || t.values.size(2) < 2) {
    stop("The reservoir balance needs " + integer_to_text(rows) +
         " rows of two columns in the pattern " + integer_to_text(pattern) + " '" +
         std::string(trim_trailing_blanks(t.name)) + "'");
  }
}

}  // namespace

void balance_reservoir_patterns(NETWORK_BERNOULLI& network) {
  const int32_t s = network.used_step_count;
  const double dt = network.time_step;
  const int32_t patterns = std::min<int32_t>(network.exchange_count, network.exchange_series.size());
  const auto mark = [&](int32_t p) -> int32_t& { return network.exchange_unknowns(p); };

  // Everything is checked before anything is changed.
  std::vector<int32_t> balancing;
  for (int32_t p = 1; p <= patterns; ++p) {
    TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr) continue;
    require_rows(*t, s, p);
    if (p <= network.exchange_unknowns.size() && mark(p) >= 0) balancing.push_back(p);
  }
  if (static_cast<int32_t>(balancing.size()) != balancing_pattern_count) {
    stop("The reservoir balance needs exactly 3 balancing patterns; the network has " +
         integer_to_text(static_cast<int32_t>(balancing.size())));
  }
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    const TABULAR_VALUES* v = c.imposed_series;
    if (v == nullptr || v->values.size(1) < s + 1 || v->values.size(2) < 2) {
      stop("The reservoir balance needs an imposed-volume series of " + integer_to_text(s + 1) +
           " rows of two columns for the storage chamber " +
           std::string(trim_trailing_blanks(c.name)));
    }
    // A volume that is no number would pass through the clipping at 0 into every client's
    // demand.
    for (int32_t i = 1; i <= s + 1; ++i) {
      if (!std::isfinite(v->values(i, 2))) {
        stop("The reservoir balance: the imposed volume of the storage chamber " +
             std::string(trim_trailing_blanks(c.name)) + " at row " + integer_to_text(i) +
             " is " + double_to_text(v->values(i, 2)));
      }
    }
  }
  for (int32_t p = 1; p <= patterns; ++p) {
    const TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr || std::find(balancing.begin(), balancing.end(), p) != balancing.end()) continue;
    for (int32_t i = 1; i <= s; ++i) {
      if (!std::isfinite(t->values(i, 2))) {
        stop("The reservoir balance: the pattern " + integer_to_text(p) + " '" +
             std::string(trim_trailing_blanks(t->name)) + "' at row " + integer_to_text(i) +
             " is " + double_to_text(t->values(i, 2)));
      }
    }
  }

  // The clients of the balancing patterns, the total truncated after every addition.
  int32_t clients = 0;
  for (int32_t k = 1; k <= network.chamber_count; ++k) {
    const CHAMBER& c = network.chamber(k);
    for (const int32_t p : balancing) {
      const std::string_view name = network.exchange_series(p)->name;
      // An entry without its client number adds no client.
      const int32_t entries =
          std::min<int32_t>({c.exchange_name_count, static_cast<int32_t>(c.exchange_names.size()),
                             static_cast<int32_t>(c.exchange_factor.size())});
      for (int32_t j = 1; j <= entries; ++j) {
        if (!network_names_match(c.exchange_names(j), name) || !(c.exchange_factor(j) > 0.0)) {
          continue;
        }
        clients = add_chamber_clients(clients, c, j);
      }
    }
  }
  if (clients == 0) {
    stop("The reservoir balance needs clients on its balancing patterns; they have none");
  }

  // The demand of the other patterns less the storage change of the storage chambers, m3/s;
  // a storage chamber's volumes at the step boundaries are rows 1 to S + 1 of its imposed
  // volumes.
  std::vector<double> x(static_cast<size_t>(std::max(s, 0)), 0.0);
  for (int32_t p = 1; p <= patterns; ++p) {
    TABULAR_VALUES* t = network.exchange_series(p);
    if (t == nullptr) continue;
    if (std::find(balancing.begin(), balancing.end(), p) != balancing.end()) {
      mark(p) = -1;
      continue;
    }
    for (int32_t i = 1; i <= s; ++i) x[static_cast<size_t>(i - 1)] += t->values(i, 2);
  }
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    CHAMBER& c = network.chamber(k);
    set_storage_volume_imposed(c, false);
    const Array2<double>& v = c.imposed_series->values;
    for (int32_t i = 1; i <= s; ++i) x[static_cast<size_t>(i - 1)] -= (v(i + 1, 2) - v(i, 2)) / dt;
  }
  for (double& v : x) v = std::max(v, 0.0);

  for (const int32_t p : balancing) {
    TABULAR_VALUES& t = *network.exchange_series(p);
    for (int32_t i = 1; i <= s; ++i) t.values(i, 2) = -x[static_cast<size_t>(i - 1)] / clients;
  }
  problem_list().solve_problems_in_list();
  for (const int32_t p : balancing) mark(p) = 0;
  for (int32_t k = 1; k <= network.plain_chamber_count; ++k) {
    set_storage_volume_imposed(network.chamber(k), true);
  }
}

}  // namespace nolt
