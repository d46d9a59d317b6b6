#pragma once
// Per-call marks of the simplification steps on the elements of a network vector set: the class
// level of each element, the source that reached it, and the expansion marker of each tree node.
// The vector model has no fields of its own for these, and they mean nothing once the step that
// set them has returned.

#include <cstdint>
#include <unordered_map>

#include "vectors/model/vector_model.hpp"

namespace nolt {

struct ELEMENT_MARK {
  int32_t level = 0;         // class level, 0 while unclassified
  int32_t source_index = 0;  // source (or pseudo-source) identifier, 0 while unreached
  int32_t running = 0;       // running number over all zones (meter redistribution)
};

struct ELEMENT_MARKS {
  std::unordered_map<const VECTOR*, ELEMENT_MARK> elements;
  // Keyed by node address: cleared whenever the trees are rebuilt.
  std::unordered_map<const TREE_NODE*, int32_t> node_markers;

  ELEMENT_MARK& of(const VECTOR& v) { return elements[&v]; }
  int32_t source_of(const VECTOR& v) const {
    const auto it = elements.find(&v);
    return it == elements.end() ? 0 : it->second.source_index;
  }
  int32_t& marker(const TREE_NODE& n) { return node_markers[&n]; }
};

}  // namespace nolt
