// The random demand configurations that the Monte Carlo and robustness tests give a network:
// one uniform value per free exchange position, read from a sample drawn once per case.

#include <algorithm>
#include <cstdint>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"

namespace nolt {

bool free_exchange_position(const CHAMBER& c, int32_t e) {
  const bool pipe = e <= c.pipes.size() && c.pipes(e) != nullptr;
  const bool pump = e <= c.pumps.size() && c.pumps(e) != nullptr;
  return !pipe && !pump && e <= c.exchange_base.size();
}

int32_t count_free_chamber_positions(const CHAMBER& c) {
  int32_t f = 0;
  for (int32_t e = 1; e <= c.link_count; ++e) f += free_exchange_position(c, e) ? 1 : 0;
  return f;
}

int32_t count_free_exchange_positions(const NETWORK_BERNOULLI& network) {
  int32_t f = 0;
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    f += count_free_chamber_positions(*network.chamber_slots(j));
  }
  return f;
}

int32_t advance_demand_sample_cursor(int32_t& cursor, int32_t f, int32_t n) {
  // A cursor that would read past the sample starts again from its first value.
  if (cursor < 1 || cursor + f - 1 > n) cursor = 1;
  int32_t next = cursor + f;
  if (n - next + 1 < 5) next = 1;
  return next;
}

int32_t demand_sample_values_per_configuration(const NETWORK_BERNOULLI& network) {
  // Three values per chamber and configuration, and never fewer than a configuration reads.
  return std::max(3 * std::max(network.chamber_count, 0), count_free_exchange_positions(network));
}

void draw_random_demand_sample(NETWORK_BERNOULLI& network, int32_t mode, int32_t configurations,
                               int32_t& cursor, SAMPLE& sample, bool draw_request) {
  if (mode != 1) return;
  const int32_t f = count_free_exchange_positions(network);
  if (draw_request) {
    const int32_t per_configuration = demand_sample_values_per_configuration(network);
    // The product is taken in 64 bits: a count past a sample's 32-bit count stops, where it
    // overflowed into a negative count and drew nothing for every configuration to read.
    const int64_t values = int64_t{std::max(configurations, 0)} * per_configuration;
    if (values > INT32_MAX) {
      stop("The random demand sample of " + integer_to_text(configurations) +
           " configurations of " + integer_to_text(per_configuration) + " values each holds " +
           integer_8_to_text(values) + " values, more than a sample holds (" +
           integer_to_text(INT32_MAX) + ")");
    }
    sample.draw_uniform_sample({0.0, 1.0}, static_cast<int32_t>(values));
    return;
  }
  const int32_t n = sample.n_values;
  if (f < 1 || n < f) return;
  const int32_t next = advance_demand_sample_cursor(cursor, f, n);
  int32_t at = cursor;
  for (int32_t j = 1; j <= network.chamber_count; ++j) {
    CHAMBER& c = network.chamber(j);
    for (int32_t e = 1; e <= c.link_count; ++e) {
      if (free_exchange_position(c, e)) c.exchange_base(e) = sample.sample_values(at++);
    }
  }
  cursor = next;
}

}  // namespace nolt
