#pragma once
// Removal of one element from a network vector set during the volume-ordered simplification,
// and the shortest alternative paths between the ends of a removed pipe. The path search is a
// plain Dijkstra over element lengths (binary heap; equal lengths go to the lower element
// number, so that results do not depend on container order), repeated by Yen's rule for the
// next shortest loopless paths; `dijkstra_shortest_path` is written for any graph of numbered
// nodes and elements.

#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// One edge of a graph: the node it leads to (0-based), the element it stands for (any integer
// that orders ties) and its length (>= 0).
struct PATH_EDGE {
  int32_t to = 0;
  int32_t element = 0;
  double length = 0.0;
};

struct SHORTEST_PATH {
  bool found = false;
  double length = 0.0;
  std::vector<int32_t> nodes;     // source first
  std::vector<int32_t> elements;  // the edge elements walked, in order
};

// The shortest path from source to target; edges whose element is in `excluded_elements`, and
// nodes in `excluded_nodes` (the source excepted), are not taken.
SHORTEST_PATH dijkstra_shortest_path(const std::vector<std::vector<PATH_EDGE>>& adjacency,
                                     int32_t source, int32_t target,
                                     const std::vector<int32_t>& excluded_elements = {},
                                     const std::vector<int32_t>& excluded_nodes = {});

// Up to `count` loopless paths from source to target in ascending length (Yen's rule over the
// routine above; equal lengths keep the order of their element sequences).
std::vector<SHORTEST_PATH> shortest_loopless_paths(
    const std::vector<std::vector<PATH_EDGE>>& adjacency, int32_t source, int32_t target,
    int32_t count);

// The element named by the last row of `removed_names` goes out of use in every zone that has
// it: a free end hands its consumer group to the other end's group (the other end takes a new
// group made from it when it has none), and a pipe between two nodes has its volume shared over
// the shortest alternative paths. Vertex consumer groups are their `mark`.
void remove_element_for_simplification(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                       const NETWORK_BERNOULLI& network, JUNCTION_EXTRA_DATA& data,
                                       const DYNAMIC_LIST_OF_CHARACTER& removed_names,
                                       Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                       int32_t r);

// The search from x's start node to its last vertex over the elements in use, the shares
// (1 - L_k / sum L) x V of the removed pipe's volume V on the pipes of the Nshare shortest
// paths, the removed pipe raised by 100000, and the ranks sorted again by volume.
void identify_alternative_paths(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                const NETWORK_BERNOULLI& network, VECTOR& x,
                                Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                int32_t r);

}  // namespace nolt
