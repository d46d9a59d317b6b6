#pragma once
// Breadth-first walks over a node list that grows as it is walked: the rounds of the flood
// fills and of the neighbourhood searches. The marks they leave (the region) live with the
// nodes, so one walk at a time on a given set of nodes.

#include <cstdint>

#include "mesh/nodes/nodes.hpp"

namespace nolt {

// The mark a fill leaves (its order number, 0 none): a grid node keeps it in its record, a
// cell as its own member.
inline int32_t fill_mark(const NODE_FD& node) { return node.region(); }
inline void set_fill_mark(NODE_FD& node, int32_t mark) { node.set_region(mark); }
inline int32_t fill_mark(const NODE_2D_FV& cell) { return cell.region; }
inline void set_fill_mark(NODE_2D_FV& cell, int32_t mark) { cell.region = mark; }

// Rounds over a list from its first entry: each round expands (appending to the list) the
// entries the round before appended, until a round appends nothing.
template <class List, class Expand>
void run_rounds(List& list, Expand expand) {
  int32_t first = 1;
  while (true) {
    const int32_t last = list.count;
    for (int32_t p = first; p <= last; ++p) expand(list.at(p));
    if (list.count == last) break;
    first = last + 1;
  }
}

// A breadth-first fill from the seed into an emptied list. `neighbours(current, offer)` calls
// offer with each candidate of a listed node in its order (null for a missing one); a
// candidate whose region is still 0 is appended and takes its list position as region. Then
// the reached nodes are numbered from the last one (1) back to the seed (n); n is returned.
template <class List, class Node, class Append, class Neighbours>
int32_t fill_rounds(List& list, Node& seed, Append append, Neighbours neighbours) {
  append(list, seed);
  set_fill_mark(seed, 1);
  run_rounds(list, [&](Node& current) {
    neighbours(current, [&](Node* m) {
      if (m == nullptr || fill_mark(*m) != 0) return;
      append(list, *m);
      set_fill_mark(*m, list.count);
    });
  });
  const int32_t n = list.count;
  for (int32_t p = 1; p <= n; ++p) set_fill_mark(list.at(p), n - p + 1);
  return n;
}

}  // namespace nolt
