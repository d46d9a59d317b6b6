#pragma once
// The link table of a tree of polylines: a breadth-first walk from a root branch gives every
// branch a link and every node reached a chamber. A node is an ordinary local chamber (end kind
// 0, shifted by the chamber offset when the network is filled), a chamber of a given mark
// (numbered by that mark's own counter; the end kind is the mark), or, for a valve mark, two
// chambers joined by an extra valve link.
//
// Link table rows (one column per link): 1 and 2 the chambers at the upstream (first) and
// downstream (last) ends, 3 and 4 their end kinds (-2 in either: the link is a valve), 5 the
// signed branch id, 6 and 7 the identifiers of its end nodes (rows 3 and 4 of the branch-end
// table).

#include <cstdint>
#include <optional>
#include <vector>

#include "core/containers/array.hpp"
#include "network/tools/tree_nodes.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

struct TREE_LINK_TABLE {
  Array2<int32_t> links;  // 7 x the links reserved
  int32_t link_count = 0;  // links filled
  // Position of every node given a chamber, in the order reached.
  std::vector<double> node_x, node_y;
  // Per local chamber (ordinary and valve chambers, in chamber order), the link that made it.
  std::vector<int32_t> chamber_links;
  int32_t chamber_counter = 1;  // the next local chamber number
  // Per given mark v: list 2v - 1 the identifiers of the ends given one of its chambers, list 2v
  // the links concerned (stored at 2v - 2 and 2v - 1). Kept from one call to the next.
  std::vector<std::vector<int32_t>> given_mark_lists;
  // Per valve mark v: the identifiers of the ends concerned (stored at v - 1).
  std::vector<std::vector<int32_t>> valve_mark_lists;
  std::vector<int32_t> given_counters, valve_counters;  // the next number of each mark
};

// The tree with the most branches, the first on ties; 0 without trees.
int32_t find_largest_tree(const TREE_ZONES& set);

// Fills the table by a breadth-first walk from root_branch_id over the active branches of the
// tree (given, or the largest): branch_ends is the branch-end table (rows 1-2 end marks, 3-4
// end identifiers, one column per branch id), node_table and node_count come from
// number_tree_nodes, extra_links the valve links to reserve. A branch that closes a loop joins
// the chambers of the two nodes it meets; an end left without a chamber stops with a message
// naming its polyline.
void build_tree_link_table(const TREE_ZONES& set, const Array2<int32_t>& branch_ends,
                           const Array2<int32_t>& node_table, int32_t node_count,
                           const TREE_BRANCH_ENDS& ends, int32_t root_branch_id,
                           const std::vector<int32_t>& given_marks,
                           const std::vector<int32_t>& valve_marks,
                           const std::vector<int32_t>& extra_links, TREE_LINK_TABLE& table,
                           std::optional<int32_t> tree_number = std::nullopt);

// Rows `end` and end + 2 of link `link` for one end (1 first, 2 last) of branch `branch`, at
// (x, y). `last_link` is the largest link number used so far (in/out; a valve takes the next).
// node_chambers is the walk's node-chamber table (2 x nodes).
void assign_branch_end_chamber(int32_t end, int32_t branch, double x, double y, int32_t link,
                               int32_t& last_link, const Array2<int32_t>& branch_ends,
                               const Array2<int32_t>& node_table, Array2<int32_t>& node_chambers,
                               const std::vector<int32_t>& given_marks,
                               const std::vector<int32_t>& valve_marks, TREE_LINK_TABLE& table);

}  // namespace nolt
