#pragma once
// Nodes of a network found by position: the points and polylines that another network tool
// exports carry no reference to the nodes, so they are matched to the nearest node. The nodes
// are sorted once per import into two coordinate tables (the reservoirs, and all the other
// nodes), each by x and, within equal x, by y; a query then sweeps only the band of the sorted
// x within its best distance.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/vertex/vertex.hpp"
#include "network/model/network.hpp"

namespace nolt {

// The two node tables of the network: rows 1 to R hold the reservoirs (chambers 1 to R), rows
// 1 to N - R the other chambers (R + 1 to N; none when N <= R). Each row holds the x and y of
// the node's position and its chamber number. Rows are ascending in x, rows of equal x
// (exactly) ascending in y; rows equal in x and y stand in ascending chamber number, so that
// of two coincident nodes the lower-numbered one is found. The arrays are allocated here.
void sort_node_coordinates(const NETWORK_BERNOULLI& network, Array1<double>& reservoir_x,
                           Array1<double>& reservoir_y, Array1<int32_t>& reservoir_numbers,
                           Array1<double>& other_x, Array1<double>& other_y,
                           Array1<int32_t>& other_numbers);

// The nearest node of one table lying strictly nearer than `radius` to the point, in the
// point's own number of coordinates (a three-coordinate point also counts z(i) of the row).
// On return `distance` holds its distance, or the radius when none is found, and `number` its
// chamber number, or the value the caller preset. Of nodes at the same distance the first in
// table order wins. The table's length is that of x; y, z and numbers hold at least as many
// rows. Nothing is allocated.
void find_nearest_node(const VERTEX& point, double radius, double& distance, int32_t& number,
                       const Array1<double>& x, const Array1<double>& y, const Array1<double>& z,
                       const Array1<int32_t>& numbers);

// The two tables with their z arrays of zeros, as the matching routines search them.
struct NODE_COORDINATE_TABLES {
  Array1<double> reservoir_x, reservoir_y, reservoir_z;
  Array1<int32_t> reservoir_numbers;
  Array1<double> other_x, other_y, other_z;
  Array1<int32_t> other_numbers;

  explicit NODE_COORDINATE_TABLES(const NETWORK_BERNOULLI& network);
  // find_nearest_node over the reservoir table or the non-reservoir table, number preset -1.
  int32_t nearest_reservoir(const VERTEX& point, double radius, double& distance) const;
  int32_t nearest_other_node(const VERTEX& point, double radius, double& distance) const;
};

}  // namespace nolt
