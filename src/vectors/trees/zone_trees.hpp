#pragma once
// Tree networks of zones: the vectors in use of a zone set read as the branches of river or
// pipe networks. Coinciding branch ends become nodes, every connected group of branches a tree
// with one outlet (its lowest free end), and the branches of a tree are listed breadth-first and
// by levels from the outlet upstream.
//
// Branch index: a branch end is named by a signed integer k, |k| = i + (j - 1) * N, with N
// twice the number of zones when the trees were built, j the vector's position in its zone's
// list and i the zone's number (plain vectors) or the zone's number plus N / 2 (vectors with
// values). k > 0 names the first vertex, k < 0 the last; read as an oriented branch, k starts
// at the end it names, which in a built tree is the branch's downstream end.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class TREE_ZONES;

// The holder of one list entry: a plain reference to the node.
using LIST_OF_TREE_NODES = TREE_NODE*;

// Growable list of tree nodes. The list owns its nodes: releasing it frees them.
class DYNAMIC_LIST_OF_TREE_NODES {
 public:
  DYNAMIC_LIST_OF_TREE_NODES() = default;
  DYNAMIC_LIST_OF_TREE_NODES(const DYNAMIC_LIST_OF_TREE_NODES&) = delete;
  DYNAMIC_LIST_OF_TREE_NODES& operator=(const DYNAMIC_LIST_OF_TREE_NODES&) = delete;
  DYNAMIC_LIST_OF_TREE_NODES(DYNAMIC_LIST_OF_TREE_NODES&& other) noexcept;
  DYNAMIC_LIST_OF_TREE_NODES& operator=(DYNAMIC_LIST_OF_TREE_NODES&& other) noexcept;
  virtual ~DYNAMIC_LIST_OF_TREE_NODES() { release(); }

  Array1<LIST_OF_TREE_NODES> storage;  // 1..capacity, 1..count in use
  int32_t increment = 5;
  int32_t count = 0;
  int32_t capacity = 0;

  // count + n; when short, the capacity grows by the larger of n and the increment.
  virtual void grow_tree_node_list(int32_t n);
  // Grows by one, stores the node (from new; the list then owns it) and gives it its position.
  virtual void add_tree_node(TREE_NODE* node);
  // Frees the nodes held; increment as given or 5, count 0, storage for one reference.
  virtual void init_tree_node_list(std::optional<int32_t> increment = std::nullopt);

  // Frees every node and the storage; count and capacity 0.
  void release();
  TREE_NODE& node(int32_t i) const { return *storage(i); }
};

// One tree of a tree set.
class TREE_VECTORS {
 public:
  DYNAMIC_LIST_OF_INTEGER branches;       // entry 1 the outlet, then breadth-first
  int32_t outlet = 0;                     // end index of the lowest free end
  DYNAMIC_LIST_OF_INTEGER sources;        // the other free ends, in traversal order
  DYNAMIC_LIST_OF_TREE_NODES nodes;       // the junctions, in order of creation
  DYNAMIC_LIST_OF_INTEGER loop_branches;  // positions in `branches` of branches reached twice
  int32_t nb_levels = 0;
  Array1<int32_t> level_start;        // first position of each level in branches_by_level, + end
  Array1<int32_t> branches_by_level;  // the entries of `branches`, level by level
  bool has_loops = false;
  TREE_ZONES* tree_set = nullptr;  // the set that built the tree, not owned

  // An empty tree: node list with storage for one reference (increment as given or 5), the
  // three integer lists with their increments (branches and loop branches share one; 1000).
  virtual void init_tree_vectors(std::optional<int32_t> node_increment = std::nullopt,
                                 std::optional<int32_t> branch_increment = std::nullopt,
                                 std::optional<int32_t> source_increment = std::nullopt);
  // The level ordering of this tree (see TREE_ZONES::compute_tree_levels); returns the level
  // count.
  virtual int32_t compute_tree_vector_levels();

  // Frees the lists, nodes and level tables; clears the counts, flag, outlet and owner.
  void release();
};

// A zone set whose vectors in use are the branches of one or more trees.
class TREE_ZONES : public ZONES {
 public:
  TREE_ZONES() = default;
  ~TREE_ZONES() override { reset_trees(); }

  int32_t nb_trees = 0;
  Array1<TREE_VECTORS> trees;  // numbered by increasing outlet elevation
  int32_t index_stride = 0;    // N of the branch index: 2 x the zones at the build

  // Finds the coinciding branch ends (within 1e-8 in x and in y, each group measured from its
  // first point), groups the branches into trees from their lowest free ends, lists them
  // breadth-first, makes one node per junction linked from the vectors that meet there, marks
  // the branches that close loops and orders the levels. Every vector of the zones counts one
  // more holder while the trees stand. A second build releases the first one's trees.
  virtual void build_tree_network();
  // Splits a branch index: zone number, vector position, whether it names the first vertex
  // (k > 0) and whether the vector is one of the zone's vectors with values.
  virtual void get_zone_and_vector_of_index(int32_t k, int32_t& zone, int32_t& position,
                                            bool& positive, bool& with_values) const;
  // sizes(t, 1..3): branches, segments and vertices of tree t; (re)allocated nb_trees x 3.
  virtual void set_tree_branches(Array2<int32_t>& sizes) const;
  // Numbers the segments and vertices of every branch, tree by tree: inner ones 1, 2, ... and
  // branch ends top, top - 1, ... (the segment and the vertex counters run apart).
  virtual void set_tree_node_position(int32_t top_segment, int32_t top_vertex);
  // The branch vector of end index k; an index naming no vector stops with a message.
  virtual VECTOR& get_tree(int32_t k) const;
  // The vertex at the end k names, or at its other end.
  virtual VERTEX& get_tree_branch(int32_t k, bool other_end = false) const;
  // The node at the end k names, or at its other end; nullptr at a free end.
  virtual TREE_NODE* get_tree_node(int32_t k, bool other_end = false) const;
  // Node m of the linear node index: tree m mod nb_trees (nb_trees for 0), position
  // (m - t) / nb_trees + 1.
  virtual TREE_NODE& get_tree_of_vector(int32_t m) const;
  // The record whose segment touches the end k names: the first record at the first vertex,
  // the one before the last record at the last vertex.
  virtual SEGMENT_PTR* get_branch_of_node(int32_t k, bool other_end = false) const;
  // The vector of a branch index (get_tree).
  virtual VECTOR& get_vector_by_index(int32_t k) const { return get_tree(k); }
  // The operations of the tree set under the names of its operation table; each is the
  // operation above that does its work.
  void get_tree_sizes(Array2<int32_t>& sizes) const { set_tree_branches(sizes); }
  void number_tree_branches(int32_t top_segment, int32_t top_vertex) {
    set_tree_node_position(top_segment, top_vertex);
  }
  VECTOR& get_branch_vector(int32_t k) const { return get_tree(k); }
  VERTEX& get_branch_end_vertex(int32_t k, bool other_end = false) const {
    return get_tree_branch(k, other_end);
  }
  TREE_NODE* get_branch_end_node(int32_t k, bool other_end = false) const {
    return get_tree_node(k, other_end);
  }
  SEGMENT_PTR* get_branch_end_segment(int32_t k, bool other_end = false) const {
    return get_branch_of_node(k, other_end);
  }
  TREE_NODE& get_tree_node_by_index(int32_t m) const { return get_tree_of_vector(m); }
  void compute_branch_levels() { compute_tree_levels(); }
  // The number of trees standing.
  int32_t get_tree_count() const { return nb_trees; }
  // Unlinks the branches from their nodes and drops the trees (reset_trees).
  void clear_tree_links() { reset_trees(); }
  // The branch ends, where the nodes stand, sorted by coordinates (list_sorted_branch_ends).
  void sort_tree_nodes(Array1<double>& x, Array1<double>& y, Array1<int32_t>& tree,
                       Array1<int32_t>& position, int32_t& count) const {
    list_sorted_branch_ends(x, y, tree, position, count);
  }
  // Makes room for `count` default trees (empty lists, no loops, no levels) and sets the tree
  // count; trees standing before are dropped first (reset_trees).
  virtual void allocate_tree_list(int32_t count);
  // Takes the trees of another set whose zones hold the same vectors in the same places, so
  // that its branch indices name the same branches here: outlets, branch, source and loop lists
  // are copied, each node is made anew with the same ends and linked from this set's vectors,
  // and the levels are ordered again. The vectors of this set count one more holder, as after
  // a build. An index naming no vector of this set stops with a message.
  virtual void copy_tree_zones(const TREE_ZONES& other);
  // The positions free ends were moved to, one "x,y" line each, into the file, written whole.
  // With no position the file is not written and the console says so.
  virtual void write_tree_coordinate_changes(
      std::string_view file_name, std::span<const std::pair<double, double>> moved) const;
  // Level ordering of every tree: the outlet's vector gets level 1 (tree_index), the branches
  // met at the upstream node of a level-k branch level k + 1. Each tree first unsets the levels
  // of its branches; the ordering ends when a level adds no branch.
  virtual void compute_tree_levels();
  // One zone per chain of branches between junctions, tree by tree from the outlets, into a new
  // zone set (the caller owns it).
  virtual ZONES* rebuild_trees_as_zones();
  // Appends to `out` the chain that starts with branch e: a zone (header of e's zone) holding
  // one vector (or vector with values, with e's attributes) through the start vertices of the
  // branches passed at two-entry nodes and the end of the last, read from downstream; then the
  // chains of every branch at its final junction not taken yet, in entry order. Each branch
  // taken gets level -9999. A two-entry node that does not hold -e is reported and ends the
  // chain there.
  virtual void chain_tree_branches(ZONES& out, int32_t& e);
  // Called on the output set: copies into new zones of this set the stretches of the source's
  // branch e, and upstream of its junctions, that lie between listed vertices (`recording` is
  // on between a listed vertex and the next one). A branch whose start is no end of its vector
  // is reported and skipped.
  virtual void extract_tree_reach(int32_t e, std::span<VERTEX* const> listed,
                                  const TREE_ZONES& source, bool& recording);

  // One zone per branch of the first tree into a new zone set (the caller owns it): named after
  // the branch's zone, holding the branch resampled at the step with the tolerance, evenly when
  // equal_parts. Another tree count than 1 is reported; without trees the set stays empty.
  virtual ZONES* split_trees(double step, double tolerance, bool equal_parts);

  // Cleaning. Rebuilds the trees, then moves each free end (of every tree, its other free ends
  // then its outlet) onto the nearest other free end closer than the tolerance or, with values
  // and none such, onto the nearest end of a vector with values lying above 1e-8 and below the
  // tolerance away; x and y only. The moved positions go to the file, one "x,y" line each,
  // written whole; a file asked for with nothing moved is not written and the console says so.
  // The trees are rebuilt at the end.
  virtual void snap_tree_free_ends(double tolerance, bool with_values,
                                   std::optional<std::string_view> file_name = std::nullopt);
  // Builds the trees, then cuts every open vector in use (of the kind chosen) on whose segment a
  // free end lies more than 1e-8 from both of the segment's vertices: the vector ends at the
  // free end (the segment's far vertex is moved there) and a new vector with its attributes,
  // appended to the same zone, runs from the free end through the rest. For plain vectors a
  // free end found on a vector is made two-dimensional. The trees are not rebuilt.
  virtual void split_vectors_at_free_ends(bool with_values);
  // A simplified copy of the network (the caller owns it): on an exploded copy of the set,
  // duplicate segments unflagged, vectors split at free ends, free ends snapped within the
  // tolerance, then one vector per chain of branches between junctions.
  virtual ZONES* simplify_tree_network(double tolerance);

  // The set's zones (and trees) are replaced by one zone holding one vector in use through the
  // n vertices, resampled into `parts` equal parts, in the plane or, with in_space 1, in space.
  virtual void create_zone_from_vertices(int32_t n, std::span<VERTEX> vertices, int32_t parts,
                                         std::optional<int32_t> in_space = std::nullopt);
  // The zone indices (0-based) are raised by one in place; then the first vector with values of
  // each zone shrinks to a stub 0.1 long at the end farther from its abscissa in x: the nearer
  // end is moved next to the farther one. Zones out of range or without vector with values are
  // left alone.
  virtual void shrink_vectors_to_stub(int32_t n, std::span<int32_t> zone_indices,
                                      std::span<const double> abscissas);

  // Releases the trees, lowers the holder counts the build raised and clears the vectors' node
  // references; every vector gets level -9999 and the tree count is 0.
  virtual void reset_trees();
  // The same release under the name the network code uses.
  void release_tree_network() { reset_trees(); }
  // Both ends of every branch with values in use: x, y, tree number and +v (first vertex) or -v
  // (last), sorted by x then y. Plain-vector branches give nothing.
  virtual void list_sorted_branch_ends(Array1<double>& x, Array1<double>& y, Array1<int32_t>& tree,
                                       Array1<int32_t>& position, int32_t& count) const;
  // The vector with values of a branch; nullptr for a plain-vector branch.
  virtual VECTOR_WITH_VALUES* get_vector_with_values_of_branch(int32_t k) const;
  // The vector, and the entry with its attribute table, of a network element's signed branch
  // number, under the names the network code uses (the entry is nullptr for a plain vector).
  VECTOR& get_element_vector(int32_t k) const { return get_tree(k); }
  VECTOR_WITH_VALUES* get_element_entry(int32_t k) const {
    return get_vector_with_values_of_branch(k);
  }
  VECTOR_WITH_VALUES* get_branch_vector_with_values(int32_t k) const {
    return get_vector_with_values_of_branch(k);
  }

 private:
  // Every vector of the zones counts one more holder while the trees stand.
  void hold_zone_vectors();
  // Links the vectors at the node's ends to it: end_node at a last vertex, start_node at a
  // first vertex.
  void link_node_to_branch_ends(TREE_NODE& node) const;

  std::vector<VECTOR*> held_vectors_;  // holds raised by the build
  std::vector<VECTOR_WITH_VALUES*> held_values_;
};

// The mean of the record's vertex and the next record's (the record's own vertex without a
// next one), each contributing its defined coordinates; three coordinates, key and users 0.
VERTEX get_segment_midpoint(const SEGMENT_PTR& record);

// The branch accessors of a tree set as free procedures. The node where travel along branch k
// starts, or, when `at_end` is given (whatever its value), the node where it ends; nullptr at a
// free end.
inline TREE_NODE* get_branch_node(const TREE_ZONES& set, int32_t k,
                                  std::optional<bool> at_end = std::nullopt) {
  return set.get_tree_node(k, at_end.has_value());
}
// The vertex where travel along branch k starts.
inline VERTEX& get_branch_start_vertex(const TREE_ZONES& set, int32_t k) {
  return set.get_tree_branch(k);
}
inline VECTOR& get_vector_by_index(const TREE_ZONES& set, int32_t k) {
  return set.get_vector_by_index(k);
}

}  // namespace nolt
