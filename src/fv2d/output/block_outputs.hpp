#pragma once
// The block's maps and histories (block_maps.cpp, block_histories.cpp): the bodies of the
// block operations of the same names, on the block's context and its watched cells and
// sections.

#include "core/containers/array.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class CONVERGENCE_BORDERS_2D;
class CONVERGENCE_NODES_2D;
class NOLT_REAL_2D;

// which >= 1: the current value of unknown `which` of every cell into its array cell;
// which < 0: rate -which of every computed cell. Other array cells keep their values.
void copy_node_values_to_array(const BLOCK_CONTEXT& block, NOLT_REAL_2D& array, int32_t which);
// One line "time volume" of the water stored in the open cells (stage depths) added to
// "storagevolume.txt" of the input directory; at time 0 the file starts afresh.
void write_storage_volume(BLOCK_CONTEXT& block);
// The largest depth of every computed cell as the ".riskH" array of the simulation.
void write_risk_map(const BLOCK_CONTEXT& block);
// The histories after the time loop: the variable infiltration zones, the watched sections
// (".hist", after the mobile dams' log) and the watched cells (".histn").
void write_history_files(BLOCK_CONTEXT& block, CONVERGENCE_BORDERS_2D& watched_borders,
                         CONVERGENCE_NODES_2D& watched_nodes);
// The watched sections' then the watched cells' histories, two columns (time, value) each.
Array2<double> get_model_outputs(const CONVERGENCE_BORDERS_2D& watched_borders,
                                 const CONVERGENCE_NODES_2D& watched_nodes);

}  // namespace nolt
