// The result set of a 2D block: its creation when the time loop starts, with the initial bed
// as a ".topini" array beside it, and the writing of one step.

#include "fv2d/output/block_results.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "results/set_2d/nolt_results.hpp"

namespace nolt {

namespace {

constexpr int32_t column_growth_step = 100;

const NODE_2D_PURE_WATER& block_cell(const NODE_2D_FV& cell) {
  // Every cell of a 2D block is of the pure-water family.
  return static_cast<const NODE_2D_PURE_WATER&>(cell);
}

// Unknown k at the current level; 0 for a cell that does not carry it.
double current_unknown(const NODE_2D_PURE_WATER& c, int32_t k) {
  return k <= c.values().count() ? c.values().previous(k) : 0.0;
}

double packed_value(const NODE_2D_PURE_WATER& c, int32_t code, bool macro_cells) {
  switch (code) {
    case pack_depth:
      // A macro cell holds its volume as unknown 2; its relation's mean depth (and its own
      // area) are those of the wet part of the cell only, and its relation row the one last
      // read, which may be that of a stage: the depth file takes the volume over the grid
      // cell's area. A cell outside every macro cell has no link to its macro cell: its own
      // depth is stored.
      if (macro_cells && c.side_values().macro_values.size() >= 3 &&
          c.side_values().macro_values(3) != nullptr && c.block != nullptr &&
          c.block->dx * c.block->dy > 0.0) {
        return current_unknown(c, unknown_depth) / (c.block->dx * c.block->dy);
      }
      return current_unknown(c, unknown_depth);
    case pack_discharge_x:
      return current_unknown(c, unknown_qx);
    case pack_discharge_y:
      return current_unknown(c, unknown_qy);
    case pack_bed:
      return current_unknown(c, unknown_bed);
    case pack_extra_per_depth:
      return current_unknown(c, 5) / current_unknown(c, unknown_depth);
    case pack_extra_per_wet_depth: {
      const double h = current_unknown(c, unknown_depth);
      return h > 0.0 ? current_unknown(c, 5) / h : 0.0;
    }
    case pack_dissipation:
      return current_unknown(c, 6);
    default:  // pack_extra, pack_kinetic
      return current_unknown(c, 5);
  }
}

// A merged small cut cell's value: the values of the cells that took it, weighed by the area
// each took, over its own area (depth times its area is then the water the merged cells
// count for it); its bed is its own.
double merged_value(const MERGED_CUTCELL& m, int32_t code, bool macro_cells) {
  const NODE_2D_PURE_WATER& small = *m.cell;
  if (code == pack_bed || !(small.area() > 0.0)) return packed_value(small, code, macro_cells);
  double sum = 0.0;
  for (const auto& [taker, share] : m.takers) sum += share * packed_value(*taker, code, macro_cells);
  return sum / small.area();
}

// The row indices and column starts of the cells of csc's columns; the value array sized.
void finish_csc_arrays(CSC_LIST_2D_FV& csc, int32_t ncols, int32_t nnz) {
  csc.row_indices.allocate(nnz);
  csc.column_pointers.allocate(int64_t(ncols) + 1);
  csc.values.allocate(nnz);
  csc.column_pointers(1) = 1;
  int64_t p = 1;
  for (int32_t j = 1; j <= ncols; ++j) {
    const auto& column = csc.columns(j);
    for (int32_t k = 1; k <= column.count; ++k) csc.row_indices(p++) = column.at(k).i;
    csc.column_pointers(j + 1) = csc.column_pointers(j) + column.count;
  }
}

// Whether the writer stores the cell: wet, and not excluded by the mesher (status 1).
bool stored_cell(const NODE_2D_PURE_WATER& c) { return c.wet && c.status != 1; }

template <class T>
std::span<const T> whole(const Array1<T>& a) {
  return {a.data(), static_cast<size_t>(a.size())};
}

}  // namespace

void CSC_LIST_2D_FV::init_csc_list_2d_fv(int32_t ncols) {
  columns.allocate(ncols);
  for (auto& column : columns) column.init_list_of_nodes_2d_fv(column_growth_step);
}

void CSC_LIST_2D_FV::pack_node_values_for_results(int32_t code, bool macro_cells) {
  if (code < 1 || code > 10 || code == pack_nothing) return;
  int64_t p = 1;
  for (auto& column : columns) {
    for (int32_t k = 1; k <= column.count; ++k) {
      const NODE_2D_PURE_WATER& c = block_cell(column.at(k));
      const auto m = merged.empty() ? merged.end() : merged.find(&c);
      values(p++) = m != merged.end() ? merged_value(*m->second, code, macro_cells)
                                      : packed_value(c, code, macro_cells);
    }
  }
}

void finalize_csc_list_2d_fv(CSC_LIST_2D_FV& list) {
  for (auto& column : list.columns) finalize_list_of_nodes_2d_fv(column);
  if (list.columns.is_allocated()) list.columns.deallocate();
  if (list.row_indices.is_allocated()) list.row_indices.deallocate();
  if (list.column_pointers.is_allocated()) list.column_pointers.deallocate();
  if (list.values.is_allocated()) list.values.deallocate();
  list.merged.clear();
}

void release_csc_list_2d_fv(CSC_LIST_2D_FV& list) { finalize_csc_list_2d_fv(list); }

void build_csc_list_2d_fv(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells, int32_t ncols,
                          CSC_LIST_2D_FV& csc, int32_t& nnz) {
  if (csc.columns.is_allocated() && csc.columns.size() == ncols) {
    for (auto& column : csc.columns) column.count = 0;
  } else {
    csc.init_csc_list_2d_fv(ncols);
  }
  nnz = 0;
  csc.merged.clear();
  for (int32_t k = 1; k <= cells.count; ++k) {
    // Status 1 marks the cells the mesher excluded (negative mask values).
    if (!stored_cell(block_cell(cells.at(k)))) continue;
    csc.columns(block_cell(cells.at(k)).j).add_node_to_list_2d_fv(cells.at(k));
    ++nnz;
  }
  finish_csc_arrays(csc, ncols, nnz);
}

void add_merged_cutcells_to_csc(const std::vector<MERGED_CUTCELL>& cells, int32_t ncols,
                                CSC_LIST_2D_FV& csc, int32_t& nnz) {
  const int32_t before = nnz;
  for (const MERGED_CUTCELL& m : cells) {
    if (m.cell == nullptr || m.cell->j < 1 || m.cell->j > ncols || csc.merged.count(m.cell))
      continue;
    const bool stored = std::any_of(m.takers.begin(), m.takers.end(),
                                    [](const auto& t) { return stored_cell(*t.first); });
    if (!stored) continue;
    csc.columns(m.cell->j).add_node_to_list_2d_fv(*m.cell);
    csc.merged.emplace(m.cell, &m);
    ++nnz;
  }
  if (nnz != before) finish_csc_arrays(csc, ncols, nnz);
}

// ---- the block's result set ----------------------------------------------------------------

void init_result_files_2d_fv(BLOCK_CONTEXT& block, NOLT_RESULTS& result_set,
                             const OUTPUT_OPERATIONS_2D& table) {
  const std::string name = join_path(block.output_directory, "bloc1");
  result_set.init_result_object(name, 1,
                                std::array<double, 2>{block.translation.x, block.translation.y},
                                block.precision, block.turbulence_model);
  result_set.allocate_result_blocks(result_record_length, result_record_length);
  result_set.current.blocks(1).set_block_result_geometry(
      block.nbx, block.nby, static_cast<float>(block.dx), static_cast<float>(block.dy),
      static_cast<float>(block.origin.x), static_cast<float>(block.origin.y));
  result_set.write_result_header();

  NOLT_REAL_2D bed;
  bed.init_from_header_real_2d(block.get_mesh_header());
  bed.reset_values();
  table.copy_node_values_to_array(bed, unknown_bed);
  bed.write_array_within_size(concatenate_texts(name, ".topini"), false);

  result_set.create_result_files_2d();
}

namespace {
// The stored cells and the unknowns of the step just begun, with its block record.
void write_step_values(BLOCK_CONTEXT& block, NOLT_RESULT_BLOCK& stored);
}  // namespace

void write_results_2d_fv(BLOCK_CONTEXT& block, NOLT_RESULTS& result_set, bool store_volume,
                         const OUTPUT_OPERATIONS_2D& table) {
  if (result_set.current.header == nullptr) {
    // A run that resumed at a later time has no set open in this object.
    stop("No result set is open for the block of " + block.output_path);
  }
  if (store_volume) table.write_storage_volume();
  NOLT_ONE_RESULT& step = result_set.current;
  NOLT_RESULT_BLOCK& stored = step.blocks(1);
  step.write_step_header_record(block.iteration, block.current_time);
  try {
    write_step_values(block, stored);
  } catch (const ProcessStop&) {
    // A write that failed (a full disk) leaves no step in the header that its files lack.
    step.drop_unfinished_step();
    throw;
  }
  // The columns and values of the step are gone: their pages go back to the system rather
  // than stay in the allocator's heaps beside the run's arrays.
  release_free_heap_pages();
}

namespace {

// The stored cells of a step in the order of the result files, as build_csc_list_2d_fv and
// add_merged_cutcells_to_csc give them (column after column of second index j; in each column
// the stored computed cells in list order, then the stored merged small cut cells in the
// block's order), one entry of 4 bytes a cell: k >= 0 the computed cell at list place k + 1,
// -m - 1 the merged cell m of the block. The step's values are then packed a run at a time
// instead of into columns of cells and arrays of every stored cell's values.
struct STORED_CELLS {
  std::vector<int32_t> entries;
  std::vector<int32_t> column_starts;  // ncols + 1 starts (1-based): first 1, last nnz + 1
  std::unordered_map<const NODE_2D_FV*, const MERGED_CUTCELL*> merged;
  int32_t count = 0;
};

STORED_CELLS stored_cells_of(const BLOCK_CONTEXT& block) {
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& cells = block.computed_nodes;
  const std::vector<MERGED_CUTCELL>& merged = block.merged_cutcells;
  const int32_t ncols = std::max(block.nby, 0);
  STORED_CELLS o;
  // Each column's count, then its next place.
  std::vector<int64_t> place(static_cast<size_t>(ncols) + 2, 0);
  for (int32_t k = 1; k <= cells.count; ++k) {
    const NODE_2D_PURE_WATER& c = block_cell(cells.at(k));
    if (stored_cell(c)) ++place[static_cast<size_t>(c.j)];
  }
  std::vector<int32_t> merged_stored;
  for (size_t m = 0; m < merged.size(); ++m) {
    const MERGED_CUTCELL& e = merged[m];
    if (e.cell == nullptr || e.cell->j < 1 || e.cell->j > ncols || o.merged.count(e.cell)) continue;
    const bool stored = std::any_of(e.takers.begin(), e.takers.end(),
                                    [](const auto& t) { return stored_cell(*t.first); });
    if (!stored) continue;
    o.merged.emplace(e.cell, &e);
    merged_stored.push_back(static_cast<int32_t>(m));
    ++place[static_cast<size_t>(e.cell->j)];
  }
  o.column_starts.assign(static_cast<size_t>(ncols) + 1, 1);
  int64_t total = 0;
  for (int32_t j = 1; j <= ncols; ++j) {
    const int64_t in_column = place[static_cast<size_t>(j)];
    place[static_cast<size_t>(j)] = total;
    total += in_column;
    o.column_starts[static_cast<size_t>(j)] = static_cast<int32_t>(total + 1);
  }
  o.count = static_cast<int32_t>(total);
  o.entries.resize(static_cast<size_t>(total));
  for (int32_t k = 1; k <= cells.count; ++k) {
    const NODE_2D_PURE_WATER& c = block_cell(cells.at(k));
    if (stored_cell(c)) o.entries[static_cast<size_t>(place[static_cast<size_t>(c.j)]++)] = k - 1;
  }
  for (const int32_t m : merged_stored) {
    const auto j = static_cast<size_t>(merged[static_cast<size_t>(m)].cell->j);
    o.entries[static_cast<size_t>(place[j]++)] = -m - 1;
  }
  return o;
}

void write_step_values(BLOCK_CONTEXT& block, NOLT_RESULT_BLOCK& stored) {
  const STORED_CELLS order = stored_cells_of(block);
  const int32_t nnz = order.count;
  const auto cell_at = [&](int64_t e) -> const NODE_2D_PURE_WATER& {
    const int32_t entry = order.entries[static_cast<size_t>(e)];
    return entry >= 0 ? block_cell(block.computed_nodes.at(entry + 1))
                      : *block.merged_cutcells[static_cast<size_t>(-entry - 1)].cell;
  };
  stored.value_count = nnz;
  stored.write_csr_structure_in_runs(nnz, order.column_starts, block.nby + 1,
                                     [&](int64_t first, std::span<int32_t> run) {
                                       for (size_t r = 0; r < run.size(); ++r)
                                         run[r] = cell_at(first + int64_t(r)).i;
                                     });

  const auto store = [&](int32_t pack_code, int32_t file_code, bool last) {
    stored.write_block_step_values_in_runs(
        nnz, file_code, last, [&](int64_t first, std::span<double> run) {
          for (size_t r = 0; r < run.size(); ++r) {
            const NODE_2D_PURE_WATER& c = cell_at(first + int64_t(r));
            const auto m = order.merged.empty() ? order.merged.end() : order.merged.find(&c);
            run[r] = m != order.merged.end() ? merged_value(*m->second, pack_code, block.macro_cells)
                                             : packed_value(c, pack_code, block.macro_cells);
          }
        });
  };
  // Simulation types 4 and 5 store their transported quantity in the depth file; type 5
  // stores nothing else but k and epsilon. Exactly one file of the step moves the record on:
  // the depth file of type 5 only when no k and epsilon files follow it.
  if (block.simulation_type == 4) {
    store(pack_extra, result_code_depth, false);
  } else if (block.simulation_type == 5) {
    store(pack_extra_per_wet_depth, result_code_depth, block.turbulence_model <= 3);
  } else {
    store(pack_depth, result_code_depth, false);
  }
  stored.write_block_header_record();
  if (block.simulation_type != 5) {
    store(pack_discharge_x, result_code_discharge_x, false);
    store(pack_discharge_y, result_code_discharge_y, block.turbulence_model <= 3);
  }
  if (block.turbulence_model > 3) {
    store(pack_kinetic, result_code_kinetic, false);
    store(pack_dissipation, result_code_dissipation, true);
  }
}

}  // namespace

}  // namespace nolt
