#include "results/grids/fd_grid_results.hpp"

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

std::span<const int32_t> whole(const Array1<int32_t>& a) {
  return {a.data(), static_cast<size_t>(a.size())};
}
std::span<const double> whole(const Array1<double>& a) {
  return {a.data(), static_cast<size_t>(a.size())};
}

FD_GRID_RESULT_FILES& files_of(MESH_2D_FD& grid) {
  auto* files = dynamic_cast<FD_GRID_RESULT_FILES*>(grid.results.get());
  if (files == nullptr) stop("No result set is open for the grid of " + grid.output_path);
  return *files;
}

}  // namespace

void init_result_files_2d_fd(MESH_2D_FD& grid) {
  auto files = std::make_unique<FD_GRID_RESULT_FILES>();
  NOLT_RESULTS& set = files->result_set;
  const std::string name = grid.output_path;
  set.init_result_object(name, 1);
  set.allocate_result_blocks(result_record_length, result_record_length);
  NOLT_RESULT_BLOCK& block = set.current.blocks(1);
  block.set_block_result_geometry(grid.nbx, grid.nby, static_cast<float>(grid.dx),
                                  static_cast<float>(grid.dy), static_cast<float>(grid.origin.x),
                                  static_cast<float>(grid.origin.y));
  set.write_result_header();
  set.create_result_files_2d();
  files->csc_list.init_csc_list_2d_fd(grid.nby, grid);
  int32_t n = 0;
  files->csc_list.build_csc_list_2d_fd(n);
  block.value_count = n;

  NOLT_REAL_2D topography;
  topography.init_from_header_real_2d(grid.get_mesh_header());
  topography.write_array_within_size(concatenate_texts(name, ".topini"));
  grid.results = std::move(files);
}

void write_result_step_2d_fd(MESH_2D_FD& grid) {
  FD_GRID_RESULT_FILES& files = files_of(grid);
  NOLT_ONE_RESULT& step = files.result_set.current;
  NOLT_RESULT_BLOCK& block = step.blocks(1);
  CSC_LIST_2D_FD& csc = files.csc_list;
  const int32_t n = static_cast<int32_t>(csc.values.size());
  step.write_step_header_record(grid.iteration, grid.current_time);
  block.write_csr_structure(whole(csc.row_indices), whole(csc.column_starts), n,
                            static_cast<int32_t>(csc.column_starts.size()));
  const int32_t codes[3] = {result_code_depth, result_code_discharge_x, result_code_discharge_y};
  for (int32_t f = 0; f < 3; ++f) {
    csc.fill_csc_list_values_2d_fd(grid.result_unknowns[size_t(f)]);
    block.write_block_step_values(whole(csc.values), n, codes[f], f == 2);
    if (f == 0) block.write_block_header_record();
  }
}

void install_fd_grid_result_operations() {
  FD_GRID_RESULT_OPERATIONS& operations = fd_grid_result_operations();
  operations.init_result_files = &init_result_files_2d_fd;
  operations.write_result_step = &write_result_step_2d_fd;
}

}  // namespace nolt
