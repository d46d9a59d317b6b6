#pragma once
// The open part of the cells of a block with cut cells: the fine source grid whose selected
// cells are open to the flow, and the open area of every block cell, written to the block's
// "_storageporosity.nap" file.

#include <memory>

namespace nolt {

class BLOCK_CONTEXT;
class NOLT_REAL_2D;

// The source grid chosen by the block's cut-cell node mode, its mask selecting the open cells:
// 1 the initial depth (".hbin", open from 1e-5 on), 2 the topography (".top", open up to the
// building level "Aggregation 2 Threshold 1"), 3 the topography (open where not exactly 0);
// any other mode gives an empty array. Its origin is expressed in the block's frame.
std::unique_ptr<NOLT_REAL_2D> read_cutcell_source_array(const BLOCK_CONTEXT& block);

// The open area of each block cell, from 0 to the cell area: from the polygons of
// "cutcell.vec" when the block's directory holds it (a zone's first polygon adds, its further
// ones subtract), else from the block's cut-cell zones, else from the open cells of the source
// grid. Written to the storage-porosity file, replacing an earlier one.
std::unique_ptr<NOLT_REAL_2D> compute_storage_porosity(const BLOCK_CONTEXT& block);

}  // namespace nolt
