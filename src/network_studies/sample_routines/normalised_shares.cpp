#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network_studies/sample_routines/exchange_tables.hpp"
#include "network_studies/sample_routines/sample_routines.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {
namespace {

[[noreturn]] void stop_for_shares(std::string_view what, int64_t held, int64_t needed) {
  stop_for_extent("draw_normalised_shares", what, held, needed);
}

}  // namespace

void draw_normalised_shares(Array3<double>& shares, int32_t sample_count, int32_t share_count,
                            int32_t table_count, const Array1<std::string>& table_names,
                            const Array1<std::string>& group_names, int32_t group_count) {
  const int32_t a = std::max(sample_count, 0);
  const int32_t b = std::max(share_count, 0);
  const int32_t g = std::max(group_count, 0);
  const int32_t m_count = std::max(table_count, 0);
  if (group_names.size() < g) stop_for_shares("the group list", group_names.size(), g);
  if (table_names.size() < m_count) stop_for_shares("the table list", table_names.size(), m_count);
  if (a > 0 && b > 0 && g > 0 && m_count > 0) {
    if (shares.size(1) < a) stop_for_shares("the shares array's sample extent", shares.size(1), a);
    if (shares.size(2) < b) stop_for_shares("the shares array's share extent", shares.size(2), b);
    if (shares.size(3) < m_count) {
      stop_for_shares("the shares array's table extent", shares.size(3), m_count);
    }
  }
  const int64_t n = static_cast<int64_t>(a) * b * g;
  if (n > 2147483647) stop("draw_normalised_shares: too many shares to draw");
  // The first draw only moves the run's seed sequence on; the second gives the shares.
  SAMPLE skipped;
  SAMPLE drawn;
  skipped.draw_uniform_sample({0.0, 1.0}, static_cast<int32_t>(n));
  drawn.draw_uniform_sample({0.0, 1.0}, static_cast<int32_t>(n));
  Array3<double> split(a, b, g);
  split.fill(0.0);
  for (int32_t i = 1; i <= a; ++i) {
    for (int32_t k = 1; k <= g; ++k) {
      const int64_t s = static_cast<int64_t>(i - 1) * b * g + static_cast<int64_t>(k - 1) * b;
      double sum = 0.0;
      for (int32_t j = 1; j <= b; ++j) sum += drawn.sample_values(s + j);
      for (int32_t j = 1; j <= b; ++j) split(i, j, k) = drawn.sample_values(s + j) / sum;
    }
  }
  int32_t k = 1;
  int32_t m = 1;
  while (k <= g && m <= m_count) {
    if (!network_names_match(table_names(m), group_names(k))) {
      ++m;
      continue;
    }
    for (int32_t j = 1; j <= b; ++j) {
      for (int32_t i = 1; i <= a; ++i) shares(i, j, m) = split(i, j, k);
    }
    ++k;
    m = 1;
  }
}

}  // namespace nolt
