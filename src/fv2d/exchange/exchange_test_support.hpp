#pragma once
// Points and value buffers of the exchange tests.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/root/exchange_lists.hpp"

namespace nolt::test {

using POINTS = std::vector<std::pair<double, double>>;

inline POINTS points_of(const EXCHANGE_LIST_OF_VERTEX& list) {
  POINTS p;
  for (int32_t k = 1; k <= list.vertex_count; ++k)
    p.emplace_back(list.vertices(k).x, list.vertices(k).y);
  return p;
}

inline EXCHANGE_LIST_OF_VERTEX points(const POINTS& p) {
  EXCHANGE_LIST_OF_VERTEX list;
  list.resize_exchange_list_of_vertex(static_cast<int32_t>(p.size()));
  for (size_t k = 0; k < p.size(); ++k)
    list.vertices(int32_t(k) + 1).set_vertex(p[k].first, p[k].second);
  return list;
}

// A buffer of n x m distinct values, column after column: value j of point k is 100 k + j +
// 0.25.
inline std::vector<double> distinct_values(int32_t n, int32_t m) {
  std::vector<double> v(size_t(n) * m);
  for (int32_t j = 1; j <= m; ++j)
    for (int32_t k = 1; k <= n; ++k) v[size_t(k - 1 + (j - 1) * n)] = 100.0 * k + j + 0.25;
  return v;
}

}  // namespace nolt::test
