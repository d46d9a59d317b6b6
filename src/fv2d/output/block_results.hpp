#pragma once
// What a 2D block stores of one step: the cells that are wet at that step, in compressed
// column order (columns are the second cell index j), with one packed value per stored cell.
// The block's step writer and the residence-time writer build the list from the block's
// computed cells at every stored step, so that the stored cells follow wetting and drying.

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/containers/array.hpp"
#include "mesh/lists/mesh_lists.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class NOLT_REAL_2D;
class NOLT_RESULTS;
class NODE_2D_FV;
struct MERGED_CUTCELL;

// Pack codes: the quantity of every stored cell, read at the current level.
inline constexpr int32_t pack_depth = 1;                // of a macro cell: its volume / area
inline constexpr int32_t pack_discharge_x = 2;          // unknown 3
inline constexpr int32_t pack_discharge_y = 3;          // unknown 4
inline constexpr int32_t pack_bed = 4;                  // unknown 1
inline constexpr int32_t pack_extra_per_depth = 5;      // unknown 5 / depth
inline constexpr int32_t pack_nothing = 6;              // the values stay as they are
inline constexpr int32_t pack_extra = 7;                // unknown 5
inline constexpr int32_t pack_extra_per_wet_depth = 8;  // unknown 5 / depth, 0 where dry
inline constexpr int32_t pack_dissipation = 9;          // unknown 6
inline constexpr int32_t pack_kinetic = 10;             // unknown 5

// The stored cells of one step.
class CSC_LIST_2D_FV {
 public:
  // ncols empty column lists, each with growth step 100.
  void init_csc_list_2d_fv(int32_t ncols);
  // The values of the pack code, column 1 to ncols and in each column the cells in list
  // order; codes 6 and outside 1..10 leave them unchanged. `macro_cells`: the block runs macro
  // cells, which hold their volume: the depth stored is that volume over the cell's area, so
  // that depth times area gives back the cell's water whatever part of it is wet. A merged
  // small cut cell (`merged`) takes the values of the cells that took it, weighed by the area
  // each took, its bed its own.
  void pack_node_values_for_results(int32_t code, bool macro_cells = false);


  Array1<DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT> columns;  // cells by second index j
  Array1<int32_t> row_indices;      // first index i of each stored cell, column after column
  Array1<int32_t> column_pointers;  // ncols + 1 starts (1-based): first 1, last nnz + 1
  Array1<double> values;            // one packed quantity per stored cell
  // The stored small cut cells and how each was merged (add_merged_cutcells_to_csc).
  std::unordered_map<const NODE_2D_FV*, const MERGED_CUTCELL*> merged;
};

// The clean-up of a list leaving scope and the explicit release: the column lists of cell
// references and each of the three value arrays that is allocated; the cells stay.
void finalize_csc_list_2d_fv(CSC_LIST_2D_FV& list);
void release_csc_list_2d_fv(CSC_LIST_2D_FV& list);

// Fills csc from the wet cells of `cells` that the mesher did not exclude, in list order
// within each column; nnz receives their count. The value array is sized, not filled.
void build_csc_list_2d_fv(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells, int32_t ncols,
                          CSC_LIST_2D_FV& csc, int32_t& nnz);
// The same under the name of the cell lists' gathering operation.
inline void gather_list_node_values(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells,
                                    int32_t ncols, CSC_LIST_2D_FV& csc, int32_t& nnz) {
  build_csc_list_2d_fv(cells, ncols, csc, nnz);
}

// Adds to csc every small cut cell of `cells` one of whose merged cells csc stores: the water
// of a merged cell is then in the files on every cell it covers. nnz grows by their count, the
// row indices and column starts are made again.
void add_merged_cutcells_to_csc(const std::vector<MERGED_CUTCELL>& cells, int32_t ncols,
                                CSC_LIST_2D_FV& csc, int32_t& nnz);

// The places of the block's table that the result writers run, answered by the block's type.
struct OUTPUT_OPERATIONS_2D {
  std::function<void(NOLT_REAL_2D&, int32_t)> copy_node_values_to_array;
  std::function<void()> write_storage_volume;
};

// Creates the result set "bloc1" of the output directory (header, empty value files) and
// writes the bed as its ".topini" array.
void init_result_files_2d_fv(BLOCK_CONTEXT& block, NOLT_RESULTS& result_set,
                             const OUTPUT_OPERATIONS_2D& table);
// One stored step (the stored volume first with `store_volume`): the wet cells' structure,
// then depth (or the transported quantity of simulation types 4 and 5), discharges and, with
// k-epsilon, k and epsilon.
void write_results_2d_fv(BLOCK_CONTEXT& block, NOLT_RESULTS& result_set, bool store_volume,
                         const OUTPUT_OPERATIONS_2D& table);

}  // namespace nolt
