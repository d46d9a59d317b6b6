#pragma once
// The walk of a network's segment address lists: rows (zone, key, segment) whose column 2
// holds the combined key (vector - 1) M + zone, grouped by key and, within a group, in
// increasing segment order. Each addressed vector is walked once, forward, along its chain of
// segments; a segment beyond the vector's last stops the run.

#include <cstdint>

#include "core/console/stop.hpp"
#include "fv1d/network/mesh_1d_fv.hpp"

namespace nolt {

// apply(node, row) for rows 1..n in order.
template <class Apply>
void walk_sorted_segment_rows(MESH_1D_FV& network, const Array2<int32_t>& positions, int32_t n,
                              const Apply& apply) {
  int32_t start = 1;
  while (start <= n) {
    int32_t end = start;
    while (end < n && positions(end + 1, 2) == positions(start, 2)) ++end;
    const VECTOR& v = network.skeleton.get_vector_by_index(positions(start, 2));
    const SEGMENT_PTR* record = v.first_segment;
    int32_t position = 1;
    for (int32_t r = start; r <= end; ++r) {
      while (position < positions(r, 3)) {
        ++position;
        record = record != nullptr ? record->next : nullptr;
        if (position > v.nb_segments || record == nullptr)
          stop("Error in put_values_1D_FV : bad segment in vector", &network.log);
      }
      const int32_t node = record != nullptr ? record->position : 0;
      if (node < 1 || node > network.nodes.size() || !network.nodes(node))
        stop("Error in put_values_1D_FV : bad segment in vector", &network.log);
      apply(*network.nodes(node), r);
    }
    start = end + 1;
  }
}

}  // namespace nolt
