#pragma once
// Helpers of the random-draw tests: the standard engine that the MCG31 stream must match, and
// the goodness-of-fit distance of a drawn set.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace nolt::test {

// x(n+1) = 1132489760 x(n) mod (2^31 - 1), the MCG31 recurrence.
using Mcg31Reference = std::linear_congruential_engine<uint32_t, 1132489760u, 0u, 2147483647u>;

// Kolmogorov-Smirnov distance between a drawn set and a distribution function.
inline double ks_distance(std::vector<double> x, const std::function<double(double)>& cdf) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f = cdf(x[i]);
    d = std::max({d, (i + 1) / n - f, f - i / n});
  }
  return d;
}

}  // namespace nolt::test
