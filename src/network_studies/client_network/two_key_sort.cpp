#include "network_studies/client_network/two_key_sort.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

struct RECORD {
  double primary;
  double secondary;
  int32_t tag;
};

// Ascending order with NaN after every number, so that a sort never sees an inconsistent
// comparison.
bool key_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

void sort_by_two_keys(Array1<double>& primary, Array1<double>& secondary, Array1<int32_t>& tags,
                      int32_t n) {
  if (n < 2) return;
  if (primary.size() < n || secondary.size() < n || tags.size() < n) {
    stop("The two-key sort is asked for " + integer_to_text(n) +
         " records; its arrays hold fewer");
  }
  std::vector<RECORD> records(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) records[i - 1] = {primary(i), secondary(i), tags(i)};
  // By primary key first; runs of exactly equal primary keys then by secondary key.
  std::stable_sort(records.begin(), records.end(), [](const RECORD& a, const RECORD& b) {
    return key_less(a.primary, b.primary);
  });
  size_t start = 0;
  while (start < records.size()) {
    size_t end = start + 1;
    while (end < records.size() && records[end].primary == records[start].primary) ++end;
    std::stable_sort(records.begin() + static_cast<std::ptrdiff_t>(start),
                     records.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const RECORD& a, const RECORD& b) {
                       return key_less(a.secondary, b.secondary);
                     });
    start = end;
  }
  for (int32_t i = 1; i <= n; ++i) {
    primary(i) = records[i - 1].primary;
    secondary(i) = records[i - 1].secondary;
    tags(i) = records[i - 1].tag;
  }
}

}  // namespace nolt
