#pragma once
// The statistics a gridded array takes of its values before drawing them.

#include <cstdint>

#include "core/containers/array.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// Attaches the included cells of a single-precision section (init_sample_from_real_2d) and
// computes their count, extremes, mean and variance (moments 1 and 2; not numbers when no cell
// is included).
inline void compute_sample_statistics(SAMPLE& sample, const Array2<float>& values,
                                      const Array2<uint8_t>& mask) {
  sample.init_sample_from_real_2d(values, &mask);
  sample.compute_sample_moments(nullptr, 2);
}

}  // namespace nolt
