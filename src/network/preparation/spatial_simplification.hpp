#pragma once
// Spatial simplification of a network: the metered junctions of the active network are
// collected (gathering pass), and each is handed to chambers of the built network (assignment
// pass), to the nearest junction chamber or by the distributions of the removed nodes: a vertex
// on a chamber takes that chamber whole, any other vertex the distributions of its neighbours,
// following the first discharges of the pipes (flow method) or the nearest distributed
// neighbour along the pipes (length method).
//
// A vertex's meter field is its `mark` (a meter count, or with meter sets the number of its
// entry in them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/containers/sets.hpp"
#include "network/model/network.hpp"
#include "vectors/trees/zone_trees.hpp"

namespace nolt {

// The collected junctions, in ascending x: meter count (the node's value), position, name and
// exchange name (the name until an exchange is found for it).
// The gathering pass also counts, on the end records of the removed part of the network, the
// exchanges that fall to them (a record's count rises once per exchange name and vertex), and
// leaves a third name list, empty, to the caller.
struct COLLECTED_NODES {
  std::vector<double> values, x, y;
  std::vector<std::string> names, exchange_names;
  std::vector<std::string> third_names;
  std::unordered_map<const SEGMENT_PTR*, int32_t> assignment_counts;
  int32_t count() const { return static_cast<int32_t>(values.size()); }
  int32_t assignment_count(const SEGMENT_PTR* r) const {
    const auto it = assignment_counts.find(r);
    return it == assignment_counts.end() ? 0 : it->second;
  }
};

// The removed nodes each chamber took over, with their shares: one list per chamber slot.
struct ABSORBED_NODES {
  std::vector<std::vector<std::string>> names;
  std::vector<std::vector<double>> shares;
};

// Distribution of every vertex of the trees: node numbers (tree nodes 1..N, then free ends) and
// per number the (chamber, weight) pairs, flat.
struct NODE_DISTRIBUTIONS {
  std::unordered_map<const VERTEX*, int32_t> numbers;
  DYNAMIC_SET_OF_DOUBLE distributions;
  int32_t node_count = 0;
};

// pass false: gathering (collects the nodes, resets the multipliers, reads the exchange and
// meter tables, counts the exchanges at the removed part's vertices). A metered vertex that lies
// only on switched-off elements is collected too, with a WARNING naming it, so that its meters
// reach a chamber; true: assignment. technique 1: nearest junction chamber; other: distributions
// with the redistribution method (1 largest inflow, 2 proportional) and the path-length method
// (0 flow, other length). A node that no distribution reaches goes to its nearest junction
// chamber with a WARNING naming it, so that its demand is never lost.
void simplify_network_spatially(
    TREE_ZONES& network_zones, TREE_ZONES& tree_zones, NETWORK_BERNOULLI& network,
    std::string_view directory, bool pass, COLLECTED_NODES& nodes, ABSORBED_NODES& absorbed,
    std::string_view special_node, int32_t special_index, int32_t technique = 1,
    std::optional<std::string_view> first_value_directory = std::nullopt,
    int32_t redistribution = 1, int32_t length_method = 0,
    const DYNAMIC_SET_OF_DOUBLE* meter_sets = nullptr);

// The distributions of the assignment pass. first_values: one list per zone of the
// first discharge of each vector; read from the first-value files when empty.
void build_node_distributions(TREE_ZONES& tree_zones, NODE_DISTRIBUTIONS& out,
                              NETWORK_BERNOULLI& network, std::string_view first_value_directory,
                              Array1<DYNAMIC_LIST_OF_DOUBLE>& first_values, int32_t method,
                              int32_t length_method);
// The dependency list of tree node `number` (its vertex) in `depends`, from the first
// discharges of its branches: the inflows from the far vertices above 1e-7, all of them shared
// out by their sum (method 2) or the largest alone (method 1; any other method keeps none).
void build_flow_dependencies(TREE_ZONES& tree_zones, NODE_DISTRIBUTIONS& numbers,
                             const TREE_NODE& node, int32_t number,
                             const Array1<DYNAMIC_LIST_OF_DOUBLE>& first_values,
                             DYNAMIC_SET_OF_DOUBLE& depends, int32_t method);
// The same from the lengths of its branches: (far vertex, length) pairs, shortest first.
void build_length_dependencies(TREE_ZONES& tree_zones, NODE_DISTRIBUTIONS& numbers,
                               const TREE_NODE& node, int32_t number,
                               DYNAMIC_SET_OF_DOUBLE& depends);
// Pass after pass over nodes 1..m until nothing changes: an empty distribution is filled once
// every node it depends on has one, as their distributions weighted by the shares.
void propagate_flow_distributions(DYNAMIC_SET_OF_DOUBLE& distributions,
                                  const DYNAMIC_SET_OF_DOUBLE& depends, int32_t m);
// Pass after pass over nodes 1..m until nothing changes: an empty distribution becomes a copy
// of that of the nearest distributed node along the pipes.
void propagate_nearest_distributions(DYNAMIC_SET_OF_DOUBLE& distributions,
                                     const DYNAMIC_SET_OF_DOUBLE& depends, int32_t m);
// The nearest node with a distribution, other than `excluded`, along the length dependencies
// from `origin` (reached at `distance_so_far`), when nearer than `best_distance`: `result` and
// `best_distance` then take it and its distance; both are left as they were otherwise.
void search_nearest_distributed_node(const DYNAMIC_SET_OF_DOUBLE& depends,
                                     const DYNAMIC_SET_OF_DOUBLE& distributions, int32_t origin,
                                     int32_t excluded, double& best_distance,
                                     double distance_so_far, int32_t& result);
// The (chamber, weight) pairs of the vertex within 1e-6 of collected node u, ascending weight.
void find_node_distribution(const TREE_ZONES& tree_zones, const NODE_DISTRIBUTIONS& d,
                            std::vector<int32_t>& chambers, std::vector<double>& weights,
                            const COLLECTED_NODES& nodes, int32_t u);

}  // namespace nolt
