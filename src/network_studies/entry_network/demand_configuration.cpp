// The demand of one simulation of the entry network: random shares of every chamber's demand
// among its free exchanges, and the network's total fed through the two entry tables.

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/client_tools/client_demand.hpp"
#include "network_studies/entry_network/entry_network.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {
namespace {

// The entry table of slot p, with room for n rows of two columns.
TABULAR_VALUES& entry_table(NETWORK_BERNOULLI& network, int32_t p, int32_t n, const char* which) {
  TABULAR_VALUES* t = p >= 1 && p <= network.exchange_series.size() ? network.exchange_series(p)
                                                                     : nullptr;
  if (t == nullptr) {
    stop(std::string("The demand configuration has no ") + which + " entry table (slot " +
         integer_to_text(p) + ")");
  }
  if (t->values.size(1) < n || t->values.size(2) < 2) {
    stop("The entry table " + std::string(trim_trailing_blanks(t->name)) + " holds " +
         integer_to_text(static_cast<int32_t>(t->values.size(1))) + " rows where the demand of " +
         integer_to_text(n) + " steps goes");
  }
  return *t;
}

double multiplier(const CHAMBER& c, int32_t e, int32_t t) {
  if (e > c.link_values.size(1) || t > c.link_values.size(2)) return 0.0;
  const double* m = c.link_values(e, t);
  return m != nullptr ? *m : 0.0;
}

}  // namespace

void draw_demand_configuration(NETWORK_BERNOULLI& network, const Array1<double>& sample,
                               int32_t simulations, int32_t& position, int32_t n, int32_t i1,
                               int32_t i2, int32_t p1, int32_t p2) {
  n = std::max(n, 0);
  TABULAR_VALUES& first = entry_table(network, p1, n, "first");
  TABULAR_VALUES& second = entry_table(network, p2, n, "second");
  // The values the study drew, 3 per chamber and simulation; never more than the sample holds.
  const int64_t drawn = 3LL * simulations * network.chamber_count;
  const int32_t available = static_cast<int32_t>(std::min<int64_t>(drawn, sample.size()));
  if (n > available) {
    stop("The demand sample holds " + integer_to_text(available) + " values; the split of " +
         integer_to_text(n) + " steps reads one a step");
  }
  const auto wrap_after_draw = [&](int32_t& j) {
    if (drawn < static_cast<int64_t>(j) + 5) j = 1;
  };
  Array1<double> q(n);
  q.fill(0.0);
  int32_t j = position;
  for (int32_t c = 1; c <= network.chamber_count; ++c) {
    if (c == i1 || c == i2) continue;
    CHAMBER& chamber = network.chamber(c);
    if (chamber.link_count < 1) continue;
    int32_t e = 0;
    for (int32_t k = 1; k <= chamber.link_count && e == 0; ++k) {
      if (free_exchange_position(chamber, k)) e = k;
    }
    if (e == 0) continue;
    const int32_t f = count_free_chamber_positions(chamber);
    if (f > available) {
      stop("The demand sample holds " + integer_to_text(available) + " values; chamber " +
           std::string(trim_trailing_blanks(chamber.name)) + " draws " + integer_to_text(f));
    }
    // A draw that would pass the end of the sample starts again from its first value.
    if (j < 1 || static_cast<int64_t>(j) + f - 1 > available) j = 1;
    double s = 0.0;
    for (int32_t l = 0; l < f; ++l) s += sample(j + l);
    const double b = chamber_base_demand(chamber);
    for (int32_t l = 0; l < f && e + l <= chamber.exchange_base.size(); ++l) {
      const double share = s != 0.0 ? sample(j + l) / s : 1.0 / f;
      chamber.exchange_base(e + l) = share;
      for (int32_t t = 1; t <= n; ++t) {
        q(t) += b * share * multiplier(chamber, e + l, t) * network.time_step;
      }
    }
    j += f;
    wrap_after_draw(j);
  }
  // The split reads n values from j on; only a read outside the sample (past its end, or
  // before its first value when no chamber drew and the caller's position is below 1) starts
  // again from 1.
  if (j < 1 || static_cast<int64_t>(j) + n - 1 > available) j = 1;
  for (int32_t t = 1; t <= n; ++t) {
    const double r = sample(j + t - 1);
    first.values(t, 2) = -(r * q(t));
    second.values(t, 2) = -((1.0 - r) * q(t));
  }
  position = j + n;
}

}  // namespace nolt
