#include "network_studies/synthetic_tests/simulation_sets.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

void draw_distinct_index_blocks(Array2<int32_t>& index_table, int32_t first_column,
                                int32_t last_column, int32_t value_count,
                                const Array1<int32_t>& block_sizes, int32_t& draw_count) {
  const int32_t n = value_count;
  // Outside these limits no column can be completed and the scan would never end.
  if (n < 1)
    stop("draw_distinct_index_blocks: " + integer_to_text(n) +
         " simulations to draw from, at least 1 needed");
  for (int32_t j = first_column; j <= last_column; ++j) {
    if (j < block_sizes.lbound() || j > block_sizes.ubound())
      stop("draw_distinct_index_blocks: no block size for column " + integer_to_text(j));
    // A block that never closes still fills a column of at most N rows.
    if ((block_sizes(j) < 1 || block_sizes(j) > n) && draw_count > n)
      stop("draw_distinct_index_blocks: block size " + integer_to_text(block_sizes(j)) +
           " of column " + integer_to_text(j) + " outside 1 to " + integer_to_text(n) + " for " +
           integer_to_text(draw_count) + " rows");
  }
  const int32_t m0 = draw_count;
  index_table = Array2<int32_t>(m0 > 0 ? m0 : 0, last_column > 0 ? last_column : 0);
  Array1<int32_t> marks(n);
  // The bounds are formed from N in single precision, so that every draw rounds into 1..N.
  // Past 2^24 the single-precision N may round above N: the upper bound then keeps to N, so
  // that no draw names a simulation beyond the last.
  const float nf = static_cast<float>(n);
  const double upper = std::min(static_cast<double>(nf), static_cast<double>(n));
  const std::array<double, 2> bounds{0.5 + 1e-10, upper + 0.5 - 1e-10};
  SAMPLE pool;
  int32_t m = draw_count;
  pool.draw_uniform_sample(bounds, m > 0 ? m : 0);
  for (int32_t j = first_column; j <= last_column; ++j) {
    marks.fill(0);
    if (m <= 0) continue;
    int32_t u = 1, w = 2, r = 1, k = 0;
    bool found = false;
    while (u <= m) {
      const auto v = static_cast<int32_t>(std::lround(pool.sample_values(u)));
      if (marks(v) == 0) {
        marks(v) = 1;
        index_table(r, j) = v;
        ++r;
        ++k;
        found = true;
      }
      ++u;
      if (u > m && r <= m) {
        // A restart past the pool's end would leave the column short: renew the pool then.
        if (found && w <= m) {
          u = w;
          ++w;
        } else {
          // A whole pass found nothing new: a pool twice as long, scanned on from here.
          m *= 2;
          draw_count = m;
          pool.release_sample_data();
          pool.draw_uniform_sample(bounds, m);
        }
        found = false;
      }
      if (r > m0) u = m + 1;
      if (k == block_sizes(j)) {
        marks.fill(0);
        k = 0;
      }
    }
  }
}

}  // namespace nolt
