#pragma once
// Discharge through control sections of a stored 2D simulation, without running it again.
//
// Each polyline of a vector file becomes a section: its staircase on the simulation's grid,
// one pure-water border per cell side, the cells on both sides of each border rebuilt block by
// block from the simulation's block map (".mnap") and its initial bed (".TOPINI" of the result
// name), then every stored step replayed: the cells take the stored depths and unit
// discharges, each border its normal unit discharge from the pair of cells, and each section
// the signed sum of its borders' discharges (m3/s). A positive total crosses the polyline from
// the right of its direction of travel to the left.
// The block's operation of the same name runs it on the block's context; the table written
// from it, and its control file, are the block's (src/fv2d/block/section_tables.hpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nolt {

// The base name of the stored results and initial bed: the simulation name itself for an
// option of 0 or less; else its folder part (up to its last "\" or "/") followed by "bloc1".
std::string stored_result_name(std::string_view simulation_name, int32_t option);

class BLOCK_CONTEXT;
class CONVERGENCE_BORDERS_2D;
class HEADER_NOLT_ARRAY;
struct VERTEX;

// The length that the model's cut-cell mesh gives its border on the segment from a to b: the
// border's own length, the sum of its borders' lengths for a multiple border; none where the
// mesh has no border there.
using CUT_CELL_BORDER_LENGTH = std::function<std::optional<double>(const VERTEX& a, const VERTEX& b)>;

// The places of the block's table that the rebuilding of the sections' cells runs.
struct STORED_SECTIONS_OPERATIONS_2D {
  std::function<void()> impose_model_parameters;
  std::function<void()> prepare_step_lists_2d_fv;
  std::function<void(int32_t nodes, int32_t borders)> reserve_block_storage;
  // Option 2: the model's cut-cell mesh on `grid` (the last block of the map), its files named
  // by the simulation name (".param", ".nap"), its folder the cut-cell folder, whose
  // "cutcell.vec" cuts its sides; the lengths of its borders are asked of what it returns.
  std::function<CUT_CELL_BORDER_LENGTH(const HEADER_NOLT_ARRAY& grid, const std::string& simulation,
                                       const std::string& folder)>
      build_cut_cell_mesh;
};

// The sections over the polylines of the vector file, their cells and borders made in the
// block (simulation type 6, plain pure-water cells), with the discharge history of every
// stored step. With option 2 each border counts the length of the model's cut-cell border on
// its segment (nothing where the cut mesh has none); a cut-cell folder without "cutcell.vec"
// stops naming it.
void build_convergence_borders_from_results(BLOCK_CONTEXT& block,
                                            std::unique_ptr<CONVERGENCE_BORDERS_2D>& result,
                                            std::string_view simulation_name,
                                            std::string_view vector_file,
                                            std::optional<int32_t> given_option,
                                            std::string_view cutcell_folder,
                                            const STORED_SECTIONS_OPERATIONS_2D& table);

}  // namespace nolt
