#pragma once
// Removal of one element from a network vector set during the volume-ordered simplification,
// and the search of alternative routes between the ends of a removed pipe. The search walks the
// tree nodes pass by pass: every active path takes one more element at each pass, branching
// where a node offers several; a path ends when it reaches the pipe's last vertex (found), when
// it has nowhere to go (dead end), when it is longer than the shortest found paths that share
// the volume (too long), or when it has moved away from the target too many times in a row.

#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/text_table.hpp"
#include "core/params/generic_parameters.hpp"
#include "network/model/network.hpp"
#include "network/preparation/consumer_groups.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The settings of group "Length options".
struct LENGTH_OPTIONS {
  int32_t technique = 1;           // 1: lengths from the "Length" attribute; otherwise all 0
  int32_t shared_paths = 3;        // Nshare: the shortest found paths that share the volume
  int32_t wrong_steps = 5;         // read, and used by nothing
  int32_t stored_paths = 5;        // Nmax: the search stops once this many paths are found
  int32_t diameter_technique = 0;  // read, and used by nothing
  int32_t wrong_movements = 500;   // Wmax: moves away from the target a path may make in a row
};
LENGTH_OPTIONS read_length_options(DYNAMIC_LIST_OF_GROUP& parameters);

// Status of a path of the search.
enum ALTERNATIVE_PATH_STATUS : int32_t {
  path_active = 0,
  path_found = 1,
  path_dead_end = -1,
  path_too_long = -2,
  path_wrong_movements = -3,
};

// The paths of one search, in order of creation (path i is paths[i - 1]); each is the list of
// the signed branch indices walked, with its status, its count of moves away from the target
// and the distance from the target of the last node it reached. The found paths by ascending
// length (path numbers from 1, with their lengths), every path found kept, also beyond Nmax
// when several reach the target in the last pass.
struct ALTERNATIVE_PATHS {
  std::vector<std::vector<int32_t>> paths;
  std::vector<int32_t> status;
  std::vector<int32_t> wrong_movements;
  std::vector<double> last_distance;
  std::vector<int32_t> found;
  std::vector<double> found_lengths;
  int32_t passes = 0;
};

// The length of a path: with technique 1, the sum of the attribute at `length_column` of its
// elements (an element without attributes counts 0); with any other technique 0.
double compute_path_length(const TREE_ZONES& vectors, const std::vector<int32_t>& path,
                           int32_t technique, int32_t length_column);

// The paths from x's start node to a vertex named as x's last vertex, starting with the
// elements in use at the start node (x itself is out of use by then).
ALTERNATIVE_PATHS search_alternative_paths(const TREE_ZONES& vectors, const VECTOR& x,
                                           const LENGTH_OPTIONS& options, int32_t length_column);

// The element named by the last row of `removed_names` goes out of use in every zone that has
// it: a free end hands its consumer group to the other end's group (the other end takes a new
// group made from it when it has none), and a pipe between two nodes has its volume shared over
// the shortest alternative paths. Vertex consumer groups are their `mark`.
void remove_element_for_simplification(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                       const NETWORK_BERNOULLI& network, JUNCTION_EXTRA_DATA& data,
                                       const DYNAMIC_LIST_OF_CHARACTER& removed_names,
                                       Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                       int32_t r);

// The search above from x, the shares (1 - L_k / sum L) x V of the removed pipe's volume V on
// the pipes of the Nshare shortest found paths, the removed pipe raised by 100000, and the
// ranks sorted again by volume.
void identify_alternative_paths(DYNAMIC_LIST_OF_GROUP& parameters, TREE_ZONES& vectors,
                                const NETWORK_BERNOULLI& network, VECTOR& x,
                                Array1<double>& pipe_volumes, Array1<int32_t>& pipe_order,
                                int32_t r);

}  // namespace nolt
