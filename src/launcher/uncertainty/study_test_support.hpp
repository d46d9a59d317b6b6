#pragma once
// The covariance grid of a study's tests and fuzz program: an n by n single-precision grid of
// unit cells, cell (i, j) holding the covariance of variables i and j.

#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"

namespace nolt::test {

inline void write_covariance_grid(const std::string& path,
                                  const std::vector<std::vector<float>>& covariance) {
  HEADER_NOLT_ARRAY header;
  header.nbx = static_cast<int32_t>(covariance.size());
  header.nby = header.nbx;
  header.dx = 1.0;
  header.dy = 1.0;
  NOLT_REAL_2D grid;
  grid.init_from_header_real_2d(header);
  for (int32_t j = 1; j <= header.nby; ++j) {
    for (int32_t i = 1; i <= header.nbx; ++i) grid.values(i, j) = covariance[i - 1][j - 1];
  }
  grid.write_array_within_size(path);
}

}  // namespace nolt::test
