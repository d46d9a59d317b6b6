#pragma once
// Classification of the pooled samples into K groups of nearly equal size by sorted position,
// once on the heads and once on the standard deviations.
//
// Bound k is trunc(float(k) / float(K) * float(P)) in single precision (K = 12, P = 108 gives
// bound 7 = 62). Walking the sorted positions, a new group opens at each position that reaches
// the current group's bound: positions 1 .. b1 - 1 are group 1, b(k-1) .. bk - 1 group k, and
// the largest sample (bK = P) is group K + 1 on its own (with P < K the first groups stay
// empty). The boundary list of a kind holds the smallest value and the value at every position
// where a group opens (b1 .. bK, the last the largest value: K + 1 values where P >= K); it is
// empty when P = 0.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"
#include "network_studies/classification/head_values.hpp"

namespace nolt {

struct POOLED_CLASSIFICATION {
  Array1<int32_t> bounds;             // b1 .. bK
  DYNAMIC_SET_OF_INTEGERS groups[2];  // by kind: member n, entry s the group of sample s
  DYNAMIC_SET_OF_DOUBLE boundaries;   // member 1 the heads, member 2 the deviations
};

// The K bounds of P samples; K below 1 stops, the stop ending with " (origin)" when the
// caller names where K came from (its key and study file).
Array1<int32_t> compute_group_bounds(int32_t group_count, int32_t total,
                                     std::string_view origin = {});

// Sorts each kind of pooled values (the working copies of the network and sample numbers
// carried along, restored from the kept copies before each kind) and classifies them. The
// pooled members stay sorted. K below 1 stops.
void classify_pooled_samples(SAMPLE_POOL& pool, int32_t group_count,
                             POOLED_CLASSIFICATION& classification);

}  // namespace nolt
