#pragma once
// Branch ends of a tree of polylines made ready for a pipe network: the ends numbered as nodes,
// outside points (reservoirs, measurement points) attached to the ends they touch, chains of
// branches with equal attributes joined into one polyline, and ends that touch another branch
// without a node listed.
//
// Branch ids. A branch is the first vector with values of a zone, and its id is the zone's
// number, positive for its first end, negative for its last. The tree set itself names branch
// ends by its own index (zone number plus half the index stride, plus the vector's position in
// the zone times the stride); `tree_branch_id` turns that index into a branch id. Node tables,
// end-mark tables and visited marks are indexed by branch id, 1 .. the number of zones.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/containers/array.hpp"
#include "vectors/model/vector_model.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// Both ends of every active branch of every tree: x, y, tree number and signed branch id,
// sorted by x and, among equal x, by y (the order of the tree set's node sort).
struct TREE_BRANCH_ENDS {
  Array1<double> x, y;
  Array1<int32_t> tree, id;
  int32_t count = 0;
  bool allocated = false;
};

// Ends of branches that touch another branch of their tree away from its nodes.
struct BRANCH_CONTACTS {
  std::vector<double> x, y, distance;
};

// The signed branch id of a tree-set end index; a branch that is not the first vector with
// values of its zone stops with a message naming its zone.
int32_t tree_branch_id(const TREE_ZONES& set, int32_t end_index);
// The branch's vector with values, and its vector (id of either sign).
VECTOR_WITH_VALUES& tree_branch_values(const TREE_ZONES& set, int32_t id);
VECTOR& tree_branch_vector(const TREE_ZONES& set, int32_t id);
// The tree node at the end the id names (first end for id > 0); nullptr at a free end.
TREE_NODE* tree_branch_node(const TREE_ZONES& set, int32_t id);
// Fills the arrays with both ends of every active branch, sorted; a polyline of fewer than two
// vertices stops with a message naming its zone.
void sort_tree_branch_ends(const TREE_ZONES& set, TREE_BRANCH_ENDS& ends);
// The tree asked for, or the largest one; a number outside 1 .. nb_trees stops.
int32_t chosen_tree(const TREE_ZONES& set, std::optional<int32_t> tree_number);

// Node numbers 1 .. node_count of the ends of one tree, from runs of equal coordinates in the
// sorted ends; node_table(1, b) and node_table(2, b) hold the nodes of branch b's first and last
// ends (0 = none). first_end_id is the id of the first end numbered.
void number_tree_nodes(const TREE_ZONES& set, TREE_BRANCH_ENDS& ends, Array2<int32_t>& node_table,
                       int32_t& first_end_id, int32_t& node_count,
                       std::optional<int32_t> tree_number = std::nullopt);

// Marks the branch ends that lie within 1e-5 (in x and in y) of a point: end_matches(1, b) and
// (2, b) take the mark at branch b's first and last ends, (3, b) and (4, b) the identifier of
// the point, read from `matched` at the count of points matched so far, when `list_given`.
// Without it the matched-point list is rebuilt with the numbers of the points that matched.
// The sorted ends, the table (4 x branch ids) and branch_count are made here when the ends are
// not yet allocated, and reused otherwise (the table made when missing).
void match_points_to_tree_ends(const TREE_ZONES& set, const DYNAMIC_LIST_OF_VERTEX_WITH_VALUES& points,
                               TREE_BRANCH_ENDS& ends, Array2<int32_t>& end_matches, int32_t mark,
                               std::vector<int32_t>& matched, int32_t& branch_count,
                               std::optional<bool> list_given = std::nullopt,
                               std::optional<int32_t> tree_number = std::nullopt);

// Joins chains of branches through nodes of two branches, unmarked ends, whose values at the
// given positions (first value group) are equal; the branch joined loses its active flag and
// its far end's mark and identifier pass to the joined polyline. Two branches between the same
// two nodes are never joined.
void merge_equal_consecutive_branches(TREE_ZONES& set, Array2<int32_t>& end_marks,
                                      const std::vector<int32_t>& positions,
                                      std::optional<int32_t> tree_number = std::nullopt);
// One step of the walk from branch `branch` through its end `side` (1 first, 2 last): true when
// a branch was joined and the walk goes on from the far end of the joined polyline; false
// stops that side. A two-branch loop also stops `other_side` and marks the other branch merged.
bool merge_branch_chain_step(TREE_ZONES& set, Array2<int32_t>& end_marks, int32_t branch,
                             int32_t side, const std::vector<std::string>& reference,
                             const std::vector<int32_t>& positions, std::vector<char>& merged,
                             bool& other_side);

// For every active branch, the vertex of another branch of its tree nearest to one of the two
// branches' node ends (within the tolerance, 0.1 by default), one per end kind; each listed
// once. Every branch then loses its active flag.
void find_branch_end_contacts(TREE_ZONES& set, std::optional<double> tolerance,
                              BRANCH_CONTACTS& contacts);

}  // namespace nolt
