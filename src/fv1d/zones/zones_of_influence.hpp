#pragma once
// Zones of influence of the nodes of a river network: the polygon of ground that each node
// stands for, bounded by the half-lines drawn across the river at its two borders. The network
// frame draws the half-lines (check_network_boundaries_1d: the border markers), merges those
// of one side that cross (merge_crossing_influence_lines_1d) and joins them into one polygon
// per node (build_zones_of_influence_1d). The river network then splits the polygons that
// overlap, pair by pair, on the topography grid that holds them: every shared cell goes to the
// node whose river segment a fast-marching front through the node's own cells reaches first.
// From the topography under each polygon it finally takes the node's bed level and its section
// relation, integrated level by level.
//
// The river network's operations are free functions over the network and its topography
// record: the file list and the value of a cell without elevation.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

class NETWORK_1D_FV_PW;
class NOLT_REAL_2D;

// The topography grids of a network: the files searched, in order, and the value of a cell
// that carries no elevation.
struct NETWORK_TOPOGRAPHY_1D {
  Array1<std::string> topography_files;
  float topography_null_value = -99999.0f;

  int32_t count() const { return static_cast<int32_t>(topography_files.size()); }
};

// Whether a cell of the array file (the array's file name) that the polygon covers holds a
// value other than the null value; the array is read whole.
bool vector_covers_data_real_2d(NOLT_REAL_2D& array, VECTOR& polygon, float null_value);

// Polygons i and j of the network's zones of influence cut apart on the topography file: on
// the window of the grid that bounds both, each node keeps the cells of its polygon that a
// front from its river segment reaches through them, and a cell claimed by both goes to the
// nearer node (to j at equal arrival). Each polygon becomes the outline of its node's cells;
// a node left with several pieces keeps the first (with the warning and a pause), one left
// with none keeps its old polygon. Polygons without a shared cell that holds data stay.
void update_onlytwo_zones_of_influence_1D_FV(NETWORK_1D_FV_PW& network, int32_t i, int32_t j,
                                             std::string_view topography_file,
                                             float null_value);

// Every pair of polygons whose outlines cross (lower index first), split on the one topography
// file relevant to it: the file whose extent holds the first vertex of the lower polygon, or
// among several such, the one holding data under it. No file or several: a warning, a pause,
// and the pair stays.
void update_zones_of_influence_nodes_1D_FV_pw(NETWORK_1D_FV_PW& network,
                                              const NETWORK_TOPOGRAPHY_1D& topography);

// Every node's bed level and section relation (depth, wetted area and top width per unit
// length) from the topography cells that its polygon covers, grid after grid; a junction node
// takes its neighbour's. The relations are built afresh: nodes start without one.
void initialise_unk_topo_and_tabrel_from_topo_array(NETWORK_1D_FV_PW& network,
                                                    const NETWORK_TOPOGRAPHY_1D& topography);

}  // namespace nolt
