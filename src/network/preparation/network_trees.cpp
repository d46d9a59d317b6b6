#include "network/preparation/network_trees.hpp"

#include <cmath>
#include <cstdlib>

namespace nolt {

VECTOR_WITH_VALUES* network_element_of_branch(const TREE_ZONES& vectors, int32_t branch,
                                              int32_t& zone, int32_t& position) {
  bool positive = false, with_values = false;
  vectors.get_zone_and_vector_of_index(branch, zone, position, positive, with_values);
  if (!with_values) return nullptr;
  VECTOR_WITH_VALUES* w = vectors.get_vector_with_values_of_branch(branch);
  return w != nullptr && w->vector != nullptr ? w : nullptr;
}

SEGMENT_PTR* branch_end_record(VECTOR& element, bool first_end) {
  if (first_end) return element.first_segment;
  return element.closed && element.first_segment != nullptr ? element.first_segment : element.last_segment;
}

const SEGMENT_PTR* branch_end_record(const VECTOR& element, bool first_end) {
  if (first_end) return element.first_segment;
  return element.closed && element.first_segment != nullptr ? element.first_segment : element.last_segment;
}

void rebuild_network_trees(TREE_ZONES& vectors) {
  vectors.reset_trees();
  vectors.build_tree_network();
}

int32_t tree_holding_vertex(const TREE_ZONES& vectors, const VERTEX* vertex) {
  if (vertex == nullptr) return 1;
  for (int32_t t = 1; t <= vectors.nb_trees; ++t) {
    const TREE_VECTORS& tree = vectors.trees(t);
    for (int32_t i = 1; i <= tree.branches.count; ++i) {
      const int32_t b = std::abs(tree.branches.values(i));
      for (const int32_t e : {b, -b}) {
        const VERTEX& at = vectors.get_tree_branch(e);
        if (std::hypot(at.x - vertex->x, at.y - vertex->y) < 1e-5) return t;
      }
    }
  }
  return 1;
}

std::vector<int32_t> first_tree_level_walk(const TREE_ZONES& vectors) {
  std::vector<int32_t> walk;
  if (vectors.nb_trees < 1) return walk;
  const TREE_VECTORS& tree = vectors.trees(1);
  for (int32_t j = tree.nb_levels; j >= 2; --j) {
    for (int32_t p = tree.level_start(j); p >= tree.level_start(j - 1); --p) {
      walk.push_back(tree.branches_by_level(p));
    }
  }
  return walk;
}

VECTOR_WITH_VALUES* network_element_at(const ZONES& vectors, int32_t zone, int32_t position) {
  if (zone < 1 || zone > vectors.zones.count) return nullptr;
  const ZONE& z = vectors.zones.zone(zone);
  if (position < 1 || position > z.vectors_with_values.count) return nullptr;
  VECTOR_WITH_VALUES* w = z.vectors_with_values.items(position);
  return w != nullptr && w->vector != nullptr ? w : nullptr;
}

}  // namespace nolt
