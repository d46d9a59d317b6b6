#include "mesh/grids/fd_grids.hpp"

#include <algorithm>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "mesh/regular/nap_masks.hpp"
#include "mesh/root/exchange_lists.hpp"

namespace nolt {

namespace {

// Holders freed in two passes: every node first, then the array.
template <class Node>
void free_grid_nodes(Array1<std::unique_ptr<Node>>& nodes) {
  if (!nodes.is_allocated()) return;
  for (std::unique_ptr<Node>& holder : nodes) holder.reset();
  nodes.deallocate();
}

}  // namespace

// ---- MESH_1D_FD ----------------------------------------------------------------------------

MESH_1D_FD::~MESH_1D_FD() {
  free_grid_nodes(grid_nodes);
  nap = {};
  border_codes = {};
  deallocate_mesh_gen();
}

void MESH_1D_FD::initialise_model() {}
void MESH_1D_FD::impose_model_parameters() { node_model = 1; }

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FD::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  report_operation_not_available("get_exchange_coordinates_1d_fd");
  return nullptr;
}

double* MESH_1D_FD::get_value_pointer_by_kind(int32_t, std::optional<int32_t>,
                                              std::optional<int32_t>, double, double, double) {
  return nullptr;
}

void MESH_1D_FD::fill_nodes_from_array_1d_fd(const NOLT_ARRAY&, int32_t, int32_t) {
  report_operation_not_available("fill_nodes_from_array_1d_fd");
}

double MESH_1D_FD::sum_node_values_1d_fd(int32_t index, bool sum) {
  const int64_t n = std::min<int64_t>(active_cell_count, grid_nodes.size());
  double total = 0.0;
  for (int64_t e = 1; e <= n; ++e) {
    const NODE_FD* node = grid_nodes(e).get();
    // A node without that value adds nothing.
    if (node && index >= 1 && index <= node->values.size()) total += node->values(index);
  }
  if (sum) return total;
  return n > 0 ? total / static_cast<double>(n) : 0.0;
}

// ---- MESH_2D_FD ----------------------------------------------------------------------------

MESH_2D_FD::~MESH_2D_FD() {
  free_grid_nodes(grid_nodes);
  deallocate_mesh_2d();
}

void MESH_2D_FD::initialise_model() {
  open_simulation_log();
  impose_model_parameters();
  read_simulation_parameters();
  read_nap_mask(std::string(trim_trailing_blanks(simulation_path)) + ".nap");
  create_nodes_2d_fd();
}

void MESH_2D_FD::impose_model_parameters() { node_model = 2; }

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_2D_FD::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  report_operation_not_available("get_exchange_coordinates_2d_fd");
  return nullptr;
}

double* MESH_2D_FD::get_value_pointer_by_kind(int32_t, std::optional<int32_t>,
                                              std::optional<int32_t>, double, double, double) {
  return nullptr;
}

void MESH_2D_FD::read_nap_mask(std::string_view file_name) {
  const std::unique_ptr<NOLT_ARRAY> mask = read_nap_mask_file(*this, file_name);
  copy_node_grid_geometry(node_numbers, *mask);
}

void MESH_2D_FD::create_nodes_2d_fd() { report_operation_not_available("create_nodes_2d_fd"); }

FD_GRID_RESULT_OPERATIONS& fd_grid_result_operations() {
  static FD_GRID_RESULT_OPERATIONS operations;
  return operations;
}

void MESH_2D_FD::init_result_files_2d_fd() {
  const auto run = fd_grid_result_operations().init_result_files;
  if (run == nullptr) stop("The result files of finite-difference grids are not installed");
  run(*this);
}

void MESH_2D_FD::write_result_step_2d_fd() {
  const auto run = fd_grid_result_operations().write_result_step;
  if (run == nullptr) stop("The result files of finite-difference grids are not installed");
  run(*this);
}

void MESH_2D_FD::init_all_node_arrays_2d_fd(int32_t value_count, int32_t integer_count) {
  const int64_t n = std::min<int64_t>(node_count, grid_nodes.size());
  for (int64_t e = 1; e <= n; ++e) {
    if (grid_nodes(e)) grid_nodes(e)->init_node_2d_fd(value_count, integer_count);
  }
}

// ---- MESH_3D_FD ----------------------------------------------------------------------------

MESH_3D_FD::~MESH_3D_FD() {
  free_grid_nodes(grid_nodes);
  if (node_index.is_allocated()) node_index.deallocate();
  nap = {};
  border_codes = {};
  deallocate_mesh_2d();
}

void MESH_3D_FD::initialise_model() {}
void MESH_3D_FD::impose_model_parameters() { node_model = 3; }

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_3D_FD::get_exchange_coordinates(
    int32_t, EXCHANGE_FILTER_COORDINATES*) {
  report_operation_not_available("get_exchange_coordinates_3d_fd");
  return nullptr;
}

double* MESH_3D_FD::get_value_pointer_by_kind(int32_t, std::optional<int32_t>,
                                              std::optional<int32_t>, double, double, double) {
  report_operation_not_available("get_value_pointer_by_kind_3d_fd");
  return nullptr;
}

}  // namespace nolt
