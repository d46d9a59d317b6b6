#include "fv2d/convergence/convergence_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/stack_rows.hpp"
#include "core/files/list_record_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "vectors/grid/vectors_on_grids.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

double current_cell_unknown(const NODE_2D_FV& cell, int32_t k) {
  // The cells of a block are pure-water cells: their unknowns live in the block storage.
  const UNKNOWN_TRIPLES u = static_cast<const NODE_2D_PURE_WATER&>(cell).values();
  return k >= 1 && k <= u.count() ? u.previous(k) : 0.0;
}

double watched_cell_value(const NODE_2D_FV& cell, int32_t code) {
  if (code == watched_water_level) {
    return current_cell_unknown(cell, unknown_bed) + current_cell_unknown(cell, unknown_depth);
  }
  if (code == watched_discharge_norm) {
    // The norm as the sum of the squares: the histories and the steady-state tests compare
    // these values to the last bit.
    const double qx = current_cell_unknown(cell, unknown_qx);
    const double qy = current_cell_unknown(cell, unknown_qy);
    return std::sqrt(qx * qx + qy * qy);
  }
  return 0.0;
}

void prepare_watched_history(STACK& history, const BLOCK_CONTEXT& block) {
  history.init_stack(0.0, block.current_time, -1);
  history.span = block.end_time;
  history.min_step = 0.0;
}

namespace {

std::string point_text(double x, double y) {
  return "(" + format_fixed_minimal(x, 3) + ", " + format_fixed_minimal(y, 3) + ")";
}

// The block's cell of node number k; null for 0 and any number the block has no cell for.
NODE_2D_FV* cell_of_number(const BLOCK_CONTEXT& block, int32_t k) {
  if (k < 1 || k > block.block_nodes.size()) return nullptr;
  return block.block_nodes(k);
}

// The cell of grid cell (i, j) of the block's node numbering.
NODE_2D_FV* cell_at_indices(const BLOCK_CONTEXT& block, int32_t i, int32_t j) {
  return cell_of_number(block, block.node_numbers.get_value_at_ij_nodes_mb_2d(i, j));
}

// The cell holding the vertex (x, y) of a point source, located on the block's own grid (its
// origin without the translation); a vertex in no cell stops naming the set.
NODE_2D_FV* cell_at_vertex(BLOCK_CONTEXT& block, double x, double y, std::string_view set) {
  const HEADER_NOLT_ARRAY grid = block.get_mesh_header();
  const int32_t i = coordinate_to_index(x, grid.origx, grid.dx);
  const int32_t j = coordinate_to_index(y, grid.origy, grid.dy);
  NODE_2D_FV* cell = cell_at_indices(block, i, j);
  if (cell == nullptr) {
    stop("The point " + point_text(x, y) + " of the " + std::string(set) +
             " lies in no cell of the block",
         &block.log);
  }
  return cell;
}

// The vertices of a vector in chain order.
std::vector<std::pair<double, double>> vertices_of(const VECTOR& v) {
  std::vector<std::pair<double, double>> out;
  const SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_vertices && r != nullptr; ++k, r = r->next) {
    if (r->vertex != nullptr) out.emplace_back(r->vertex->x, r->vertex->y);
  }
  return out;
}

// A cell taken inside a polygon of a zone, with the polygon's position in the zone.
struct ZONE_CELL {
  NODE_2D_FV* cell = nullptr;
  int32_t polygon = 0;
};

// The cells whose centres lie inside the zone's polygons, in the order polygon, row, interval,
// column; rows outside the grid give nothing, and a cell without node (a polygon may reach
// over the domain's edge) is left out.
std::vector<ZONE_CELL> cells_inside_zone(BLOCK_CONTEXT& block, const ZONE& zone) {
  const HEADER_NOLT_ARRAY grid = block.get_mesh_header();
  std::vector<ZONE_CELL> out;
  for (int32_t p = 1; p <= zone.vectors.count; ++p) {
    const VECTOR* polygon = zone.vectors.items(p);
    if (polygon == nullptr) continue;
    scan_cells_inside_vector(*polygon, grid, [&](int32_t j, int32_t first, int32_t last) {
      if (j < 1 || j > grid.nby) return;
      for (int32_t i = first; i <= last; ++i) {
        if (NODE_2D_FV* cell = cell_at_indices(block, i, j)) out.push_back({cell, p});
      }
    });
  }
  return out;
}

std::string record_context(const ListRecordFile& file) {
  return "the file " + file.path() + " (record " + std::to_string(file.record_number()) + ")";
}

}  // namespace

// ---- plain set ----------------------------------------------------------------------------------

CONVERGENCE_NODES_2D::CONVERGENCE_NODES_2D() = default;
CONVERGENCE_NODES_2D::~CONVERGENCE_NODES_2D() = default;

void CONVERGENCE_NODES_2D::read_nodes(std::string_view file_name, BLOCK_CONTEXT& block) {
  read_convergence_nodes_2d(file_name, block);
}
void CONVERGENCE_NODES_2D::write_history(std::string_view file_name) {
  write_convergence_nodes_2d(file_name);
}
void CONVERGENCE_NODES_2D::record_values(double time) { record_convergence_node_values(time); }
double CONVERGENCE_NODES_2D::node_value(int32_t i) { return get_convergence_node_value(i); }
void CONVERGENCE_NODES_2D::release_histories() { free_convergence_nodes_2d(); }

int8_t CONVERGENCE_NODES_2D::code_of_cell(int32_t i) const { return variable_codes(i); }

void CONVERGENCE_NODES_2D::allocate_cells(int32_t count, const BLOCK_CONTEXT& block) {
  node_count = std::max(count, 0);
  cells.allocate(node_count);
  cells.fill(nullptr);
  histories.allocate(node_count);
  for (STACK& h : histories) prepare_watched_history(h, block);
}

void CONVERGENCE_NODES_2D::start_tests(double interval, BLOCK_CONTEXT& block) {
  histories.allocate(std::max(node_count, 0));
  // Counted from the block's time, the start of its run: a run that starts later records and
  // tests one interval after its start as a run from 0 does, not at once at its first step.
  for (STACK& h : histories) prepare_watched_history(h, block);
  record_interval = interval;
  next_record_time = block.current_time + interval;
  converged = false;
  block.measured_change = -1.0;
}

void CONVERGENCE_NODES_2D::read_convergence_nodes_2d(std::string_view file_name,
                                                     BLOCK_CONTEXT& block) {
  ListRecordFile file(trim_trailing_blanks(file_name));
  release_histories();
  int32_t n = 0;
  file.read({&n}, "watched cell count");
  // Every record is read and located before the count sizes anything, so that a count the
  // file does not hold stops at its end instead of taking storage for it.
  std::vector<NODE_2D_FV*> found;
  std::vector<int8_t> codes;
  for (int32_t i = 1; i <= n; ++i) {
    double x = 0.0, y = 0.0;
    int32_t read_code = 0;
    file.read({&x, &y, &read_code}, "watched cell " + std::to_string(i));
    // The code is kept on one byte: a wider one would watch another variable, unsaid.
    if (read_code < INT8_MIN || read_code > INT8_MAX) {
      stop("Error in " + record_context(file) + " : the watched-variable code " +
               std::to_string(read_code) + " of the watched cell " + std::to_string(i) +
               " does not fit one byte (1 the water level, 2 the unit-discharge norm)",
           &block.log);
    }
    const auto code = static_cast<int8_t>(read_code);
    NODE_2D_FV* cell = cell_of_number(block, block.node_numbers.get_value_at_xy_nodes_mb_2d(x, y));
    if (cell == nullptr) {
      stop("Error in " + record_context(file) + " : the point " + point_text(x, y) +
               " lies in no cell of the block",
           &block.log);
    }
    found.push_back(cell);
    codes.push_back(code);
    if (code != watched_water_level && code != watched_discharge_norm) {
      write_list() << "WARNING: the watched cell " + std::to_string(i) + " of " + file.path() +
                          " has the code " + std::to_string(code) +
                          ", which watches nothing (1 the water level, 2 the unit-discharge "
                          "norm): it records 0";
    }
  }
  allocate_cells(n, block);
  variable_codes.allocate(node_count);
  for (int32_t i = 1; i <= node_count; ++i) {
    cells(i) = found[static_cast<size_t>(i - 1)];
    variable_codes(i) = codes[static_cast<size_t>(i - 1)];
  }
}

void CONVERGENCE_NODES_2D::write_convergence_nodes_2d(std::string_view file_name) {
  write_history_table(file_name, history_table_text(stacks_of(histories)));
}

void CONVERGENCE_NODES_2D::record_convergence_node_values(double time) {
  for (int32_t i = 1; i <= node_count; ++i) histories(i).push_stack_value(node_value(i), time);
  if (auto* local = dynamic_cast<CONVERGENCE_NODES_LOCAL_2D*>(this)) ++local->records_since_test;
}

double CONVERGENCE_NODES_2D::get_convergence_node_value(int32_t i) {
  return cells(i) != nullptr ? watched_cell_value(*cells(i), code_of_cell(i)) : 0.0;
}

void CONVERGENCE_NODES_2D::free_convergence_nodes_2d() {
  for (int32_t i = 1; i <= std::min<int64_t>(node_count, histories.size()); ++i) {
    histories(i).reset_stack();
  }
}

// ---- global set ---------------------------------------------------------------------------------

int8_t CONVERGENCE_NODES_GLOBAL_2D::code_of_cell(int32_t) const {
  return variable_codes.size() >= 1 ? variable_codes(1) : int8_t{0};
}

void CONVERGENCE_NODES_GLOBAL_2D::write_history(std::string_view file_name) {
  write_global_convergence_history(file_name);
}
void CONVERGENCE_NODES_GLOBAL_2D::initialise_nodes(double interval, int32_t code, double limit,
                                                   BLOCK_CONTEXT& block) {
  init_global_convergence_nodes(interval, code, limit, block);
}
void CONVERGENCE_NODES_GLOBAL_2D::initialise_from_points(int32_t code, double limit,
                                                         BLOCK_CONTEXT& block) {
  init_global_convergence_nodes_from_points(code, limit, block);
}
void CONVERGENCE_NODES_GLOBAL_2D::initialise_from_zones(int32_t code, double limit,
                                                        BLOCK_CONTEXT& block) {
  init_global_convergence_nodes_from_zones(code, limit, block);
}

void CONVERGENCE_NODES_GLOBAL_2D::write_global_convergence_history(std::string_view file_name) {
  const STACK* one[] = {&mean_change_history};
  write_history_table(file_name, history_table_text(one));
}

void CONVERGENCE_NODES_GLOBAL_2D::init_global_convergence_nodes(double interval, int32_t code,
                                                                double limit,
                                                                BLOCK_CONTEXT& block) {
  if (point_source && zone_source) {
    write_list() << "double source pour l initialisation de noeuds de convergence globale";
  } else if (point_source) {
    initialise_from_points(code, limit, block);
  } else if (zone_source) {
    initialise_from_zones(code, limit, block);
  }
  start_tests(interval, block);
}

void CONVERGENCE_NODES_GLOBAL_2D::finish_global_cells(int32_t code, double limit,
                                                      const BLOCK_CONTEXT& block) {
  variable_codes.allocate(1);
  variable_codes(1) = static_cast<int8_t>(code);
  threshold = limit;
  prepare_watched_history(mean_change_history, block);
}

void CONVERGENCE_NODES_GLOBAL_2D::init_global_convergence_nodes_from_points(int32_t code,
                                                                            double limit,
                                                                            BLOCK_CONTEXT& block) {
  const auto points = vertices_of(*point_source);
  std::vector<NODE_2D_FV*> found;
  for (const auto& [x, y] : points) found.push_back(cell_at_vertex(block, x, y, "global convergence set"));
  node_count = static_cast<int32_t>(found.size());
  cells.allocate(node_count);
  for (int32_t i = 1; i <= node_count; ++i) cells(i) = found[static_cast<size_t>(i - 1)];
  finish_global_cells(code, limit, block);
}

void CONVERGENCE_NODES_GLOBAL_2D::init_global_convergence_nodes_from_zones(int32_t code,
                                                                           double limit,
                                                                           BLOCK_CONTEXT& block) {
  const std::vector<ZONE_CELL> found = cells_inside_zone(block, *zone_source);
  node_count = static_cast<int32_t>(found.size());
  cells.allocate(node_count);
  for (int32_t i = 1; i <= node_count; ++i) cells(i) = found[static_cast<size_t>(i - 1)].cell;
  finish_global_cells(code, limit, block);
}

// ---- local set ----------------------------------------------------------------------------------

void CONVERGENCE_NODES_LOCAL_2D::write_history(std::string_view file_name) {
  write_local_convergence_history(file_name);
}
void CONVERGENCE_NODES_LOCAL_2D::initialise_nodes(double interval, std::span<const int32_t> codes,
                                                  std::span<const double> limits, int32_t period,
                                                  BLOCK_CONTEXT& block) {
  init_local_convergence_nodes(interval, codes, limits, period, block);
}
void CONVERGENCE_NODES_LOCAL_2D::initialise_from_points(std::span<const int32_t> codes,
                                                        std::span<const double> limits,
                                                        int32_t period, BLOCK_CONTEXT& block) {
  init_local_convergence_nodes_from_points(codes, limits, period, block);
}
void CONVERGENCE_NODES_LOCAL_2D::initialise_from_zones(std::span<const int32_t> codes,
                                                       std::span<const double> limits,
                                                       int32_t period, BLOCK_CONTEXT& block) {
  init_local_convergence_nodes_from_zones(codes, limits, period, block);
}

void CONVERGENCE_NODES_LOCAL_2D::write_local_convergence_history(std::string_view file_name) {
  write_history_table(file_name, history_table_text(stacks_of(mean_histories)));
}

void CONVERGENCE_NODES_LOCAL_2D::init_local_convergence_nodes(double interval,
                                                              std::span<const int32_t> codes,
                                                              std::span<const double> limits,
                                                              int32_t period,
                                                              BLOCK_CONTEXT& block) {
  if (point_source && zone_source) {
    write_list() << "double source pour l initialisation de noeuds de convergence locale";
  } else if (point_source) {
    initialise_from_points(codes, limits, period, block);
  } else if (zone_source) {
    initialise_from_zones(codes, limits, period, block);
  }
  start_tests(interval, block);
}

void CONVERGENCE_NODES_LOCAL_2D::allocate_local_cells(int32_t count, int32_t period,
                                                      const BLOCK_CONTEXT& block) {
  node_count = count;
  cells.allocate(count);
  cells.fill(nullptr);
  mean_histories.allocate(count);
  for (STACK& h : mean_histories) prepare_watched_history(h, block);
  variable_codes.allocate(count);
  thresholds.allocate(count);
  node_converged.allocate(count);
  node_converged.fill(false);
  test_period = period;
  records_since_test = 0;
}

void CONVERGENCE_NODES_LOCAL_2D::init_local_convergence_nodes_from_points(
    std::span<const int32_t> codes, std::span<const double> limits, int32_t period,
    BLOCK_CONTEXT& block) {
  const auto points = vertices_of(*point_source);
  if (codes.size() != points.size() || limits.size() < points.size()) {
    stop("Non consistence dans l initialisation des noeuds de convergence locale (points)", &block.log);
  }
  std::vector<NODE_2D_FV*> found;
  for (const auto& [x, y] : points) found.push_back(cell_at_vertex(block, x, y, "local convergence set"));
  allocate_local_cells(static_cast<int32_t>(found.size()), period, block);
  for (int32_t i = 1; i <= node_count; ++i) {
    const auto e = static_cast<size_t>(i - 1);
    cells(i) = found[e];
    variable_codes(i) = static_cast<int8_t>(codes[e]);
    thresholds(i) = limits[e];
  }
}

void CONVERGENCE_NODES_LOCAL_2D::init_local_convergence_nodes_from_zones(
    std::span<const int32_t> codes, std::span<const double> limits, int32_t period,
    BLOCK_CONTEXT& block) {
  cells.deallocate();
  mean_histories.deallocate();
  variable_codes.deallocate();
  thresholds.deallocate();
  node_converged.deallocate();
  const std::vector<ZONE_CELL> found = cells_inside_zone(block, *zone_source);
  // The codes and thresholds are given per polygon and read at the polygon's position, so
  // every polygon that gives a cell needs its own.
  const bool every_polygon_given = std::all_of(found.begin(), found.end(), [&](const ZONE_CELL& c) {
    return static_cast<size_t>(c.polygon) <= codes.size() &&
           static_cast<size_t>(c.polygon) <= limits.size();
  });
  if (codes.size() != found.size() || !every_polygon_given) {
    stop("Non consistence dans l initialisation des noeuds de convergence locale (zone)", &block.log);
  }
  allocate_local_cells(static_cast<int32_t>(found.size()), period, block);
  for (int32_t k = 1; k <= node_count; ++k) {
    const ZONE_CELL& c = found[static_cast<size_t>(k - 1)];
    const auto p = static_cast<size_t>(c.polygon - 1);
    cells(k) = c.cell;
    variable_codes(k) = static_cast<int8_t>(codes[p]);
    thresholds(k) = limits[p];
  }
}

}  // namespace nolt
