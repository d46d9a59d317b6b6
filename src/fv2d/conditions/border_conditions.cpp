#include "fv2d/conditions/border_conditions.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/macro_borders.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_lookup.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The condition values of a border, created with zeros when it has none yet.
double& condition_value(BORDER_PURE_WATER& border, int32_t k) {
  border.zero_border_work_arrays();
  return border.bc_values()(k);
}

// A condition border of a block with cut cells takes the cell size as its length, unless it is
// the open part of a cut side: the side's wall holds the rest of it, and the cell size on the
// open part too would count the closed part twice (its flux and its pressure).
void point_length_at_cell_size(BLOCK_CONTEXT& block, BORDER_PURE_WATER& border) {
  if (border.owner() == nullptr) border.set_owner(&block);
  border.set_length_to_cell_size(border.orientation == 1);
}

// A multiple border stands for the first border it links.
BORDER_FV_2D& first_linked_border(BORDER_FV_2D& border) {
  if (border.multiple) {
    MULTIPLE_BORDER_2D_FV* m = is_multiple_border(&border);
    if (m != nullptr && m->component_count >= 1 && m->components(1) != nullptr) {
      return *m->components(1);
    }
  }
  return border;
}

}  // namespace

void write_condition_log_entry(BLOCK_CONTEXT& block, std::string_view message) {
  block.log.write_to_file(message, std::nullopt, std::nullopt, true, block.verbose);
}

void require_condition_in_block(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                int32_t i, int32_t j, int32_t side) {
  // Any side other than 1 is the low-y side.
  const int32_t last_i = block.nbx + (side == 1 ? 1 : 0);
  const int32_t last_j = block.nby + (side != 0 && side != 1 ? 1 : 0);
  if (i >= 1 && i <= last_i && j >= 1 && j <= last_j) return;
  std::string message =
      "The boundary condition " + std::to_string(record) + " of " + std::string(file) + " names ";
  if (side != 0) message += "side " + std::to_string(side) + " of ";
  message += "cell (" + std::to_string(i) + ", " + std::to_string(j) + "), outside the block of " +
             std::to_string(block.nbx) + " x " + std::to_string(block.nby) + " cells";
  stop(message, &block.log);
}

void require_condition_on_a_boundary(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                     int32_t i, int32_t j, int8_t d, int32_t code, double value) {
  // The two cells the side parts: below it in x (d = 1) or in y, and (i, j) itself. A cell
  // holds water when it is computed and, in a block with cut cells, has an open area (a small
  // cut cell left out hands its conditions to a neighbour); none is computed out of the mask.
  const int32_t bi = d == 1 ? i - 1 : i, bj = d == 1 ? j : j - 1;
  const NODE_2D_PURE_WATER* below = node_at_cell(block, bi, bj);
  const NODE_2D_PURE_WATER* above = node_at_cell(block, i, j);
  const auto open = [&](const NODE_2D_PURE_WATER* c) {
    return c != nullptr && (!block.cutcell_mode || c->used || c->open_area() > 0.0);
  };
  const auto cell = [](int32_t ci, int32_t cj) {
    return "(" + std::to_string(ci) + ", " + std::to_string(cj) + ")";
  };
  const std::string named = "The boundary condition " + std::to_string(record) + " of " +
                            std::string(file) + " names side " + std::to_string(d) + " of cell " +
                            cell(i, j) + " with the code " + std::to_string(code) +
                            " and the value " + format_shortest(value) + ", ";
  // A side wholly out of the mask, or wholly inside a building (both its cells without an
  // open area). A side of the outline between a cell out of the mask and one the cut leaves
  // closed (a sliver the wall shuts) is the domain's edge: the condition lands there as on
  // any side of the edge.
  const bool out_of_mask = below == nullptr && above == nullptr;
  const bool in_building = below != nullptr && above != nullptr && !open(below) && !open(above);
  if (out_of_mask || in_building) {
    const auto why = [&](const NODE_2D_PURE_WATER* c, int32_t ci, int32_t cj) {
      return "cell " + cell(ci, cj) +
             (c == nullptr ? " is out of the mask" : " has no open area (inside a building)");
    };
    stop(named + "a side of no computed cell: " + why(below, bi, bj) + " and " +
             why(above, i, j) + "; the condition acts on nothing",
         &block.log);
  }
  if (!open(below) || !open(above)) return;
  // Between two computed cells an ordinary border reads no condition; one the mesher made a
  // wall or a boundary of another kind (a closed cut side) may.
  BORDER_FV_2D* border = find_condition_border(block, i, j, d);
  if (border != nullptr && block.cutcell_mode) border = &first_linked_border(*border);
  if (border == nullptr) return;
  const std::type_info& kind = typeid(*border);
  if (kind != typeid(BORDER_PURE_WATER) && kind != typeid(BORDER_2D_FV_MACRO) &&
      kind != typeid(BORDER_DIFFUSIVE_WAVE))
    return;
  stop(named + "a side between the computed cells " + cell(bi, bj) + " and " + cell(i, j) +
           ", inside the domain, where the condition acts on nothing: a condition goes on a side "
           "between a computed cell and one out of the mask",
       &block.log);
}

namespace {

[[noreturn]] void stop_condition_value(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                       const char* code_name, int32_t code, double value,
                                       std::string_view what) {
  stop("The boundary condition " + std::to_string(record) + " of " + std::string(file) +
           " gives the " + code_name + " " + std::to_string(code) + " with the value " +
           format_shortest(value) + ", " + std::string(what),
       &block.log);
}

}  // namespace

bool is_imposable_froude_number(double value) { return value > 0.0 && std::isfinite(value); }

std::string condition_series_fault(const TABULAR_VALUES& series, bool depth, bool file_rows) {
  if (series.row_count == 0) return "no row, where a condition series holds one at least";
  if (series.row_count < 0)
    return "the row count " + std::to_string(series.row_count) +
           ", where a condition series holds one row at least";
  // Its stored values, read past otherwise.
  if (!series.values.is_allocated() || series.values.size(1) < series.row_count ||
      series.values.size(2) < 2)
    return std::to_string(series.row_count) + " rows but values of " +
           std::to_string(series.values.is_allocated() ? series.values.size(1) : 0) + " rows and " +
           std::to_string(series.values.is_allocated() ? series.values.size(2) : 0) +
           " columns, where a condition series holds a time and a value on each row";
  for (int32_t i = 1; i <= series.row_count; ++i) {
    const std::string row = "row " + std::to_string(i) +
                            (file_rows ? " (record " + std::to_string(i + 1) + "), " : ", ");
    const double t = series.values(i, 1), v = series.values(i, 2);
    if (!std::isfinite(t)) return row + "the time " + format_shortest(t) + " is no finite number";
    if (i > 1 && !(t > series.values(i - 1, 1)))
      return row + "the time " + format_shortest(t) + " must exceed the time " +
             format_shortest(series.values(i - 1, 1)) + " of the row before";
    if (!std::isfinite(v)) return row + "the value " + format_shortest(v) + " is no finite number";
    if (depth && v < 0.0) return row + "the depth " + format_shortest(v) + " must not be below 0";
  }
  return "";
}

bool is_weak_condition_code(int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 31:
    case 32:
    case 4:
    case 5:
    case 7:
    case 71:
    case 12:
    case 61:
    case 62:
    case 63:
      return true;
    default:
      return false;
  }
}

std::string weak_condition_value_fault(int32_t code, double value) {
  // Code 5 takes no value; other codes leave the border as it was.
  if (code == 5 || !is_weak_condition_code(code)) return "";
  if (!std::isfinite(value)) return "which is no finite number";
  if (code == 1 && value < 0.0) return "a water depth below 0";
  // The outflow depth is the one whose Froude number the value is: (qn / h / Fr)^2 / g.
  if (code == 4 && !is_imposable_froude_number(value))
    return "a Froude number, which must be above 0";
  return "";
}

std::string strong_condition_value_fault(int32_t type, double value) {
  switch (type) {
    case 1:
    case 11:
    case 2:
    case 21:
    case 3:
    case 4:
    case 5:
      break;
    default:
      return "";  // stored, and imposes nothing
  }
  if (!std::isfinite(value)) return "which is no finite number";
  if ((type == 1 || type == 11) && value < 0.0) return "a water depth below 0";
  return "";
}

void require_weak_condition_value(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                  int32_t code, double value) {
  if (const std::string fault = weak_condition_value_fault(code, value); !fault.empty()) {
    stop_condition_value(block, file, record, "code", code, value, fault);
  }
  // The concentration of codes 7 and 71 is the border's fifth state.
  const int32_t unknowns = block.storage.sizes().unknown_count;
  if ((code == 7 || code == 71) && unknowns < 5) {
    stop_condition_value(block, file, record, "code", code, value,
                         "a concentration, which the cells of this block (" +
                             std::to_string(unknowns) + " unknowns) do not carry");
  }
}

void require_strong_condition_value(BLOCK_CONTEXT& block, std::string_view file, size_t record,
                                    int32_t type, double value) {
  if (type != 1 && type != 11 && type != 2 && type != 21 && type != 3 && type != 4 && type != 5)
    return;  // stored, and imposes nothing
  if (const std::string fault = strong_condition_value_fault(type, value); !fault.empty()) {
    stop_condition_value(block, file, record, "type", type, value, fault);
  }
  // Types 3 and 4 impose the fifth unknown, type 5 the sixth.
  const int32_t imposed = type == 5 ? 6 : type == 3 || type == 4 ? 5 : 2;
  const int32_t unknowns = block.storage.sizes().unknown_count;
  if (imposed > unknowns) {
    stop_condition_value(block, file, record, "type", type, value,
                         "which imposes unknown " + std::to_string(imposed) +
                             ", which the cells of this block (" + std::to_string(unknowns) +
                             " unknowns) do not carry");
  }
}

NODE_2D_PURE_WATER* node_by_number(BLOCK_CONTEXT& block, int32_t n) {
  if (n < block.block_nodes.lbound() || n > block.block_nodes.ubound()) return nullptr;
  return block.block_nodes(n);
}

NODE_2D_PURE_WATER* node_at_cell(BLOCK_CONTEXT& block, int32_t i, int32_t j) {
  return node_by_number(block, block.node_numbers.get_value_at_ij_nodes_mb_2d(i, j));
}

BORDER_FV_2D* find_condition_border(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d) {
  if (NODE_2D_PURE_WATER* cell = node_at_cell(block, i, j)) {
    return d == 1 ? cell->left_border() : cell->down_border();
  }
  // No cell lies below the lowest index a file can name.
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
  if (d == 1) {
    NODE_2D_PURE_WATER* west = i > lowest ? node_at_cell(block, i - 1, j) : nullptr;
    return west != nullptr ? west->right_border() : nullptr;
  }
  NODE_2D_PURE_WATER* south = j > lowest ? node_at_cell(block, i, j - 1) : nullptr;
  return south != nullptr ? south->up_border() : nullptr;
}

MULTIPLE_BORDER_2D_FV* is_multiple_border(BORDER_FV_2D* border) {
  return dynamic_cast<MULTIPLE_BORDER_2D_FV*>(border);
}

BORDER_PURE_WATER* condition_border(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d) {
  BORDER_FV_2D* border = find_condition_border(block, i, j, d);
  BORDER_PURE_WATER* target = nullptr;
  if (border != nullptr) {
    target = dynamic_cast<BORDER_PURE_WATER*>(block.cutcell_mode ? &first_linked_border(*border)
                                                                 : border);
  }
  if (target == nullptr) {
    write_condition_log_entry(block, "Une condition limite est sans bord");
    // Which record acts on nothing, for the user to find it.
    write_condition_log_entry(block, "WARNING: no border at side " + std::to_string(d) +
                                         " of cell (" + std::to_string(i) + ", " +
                                         std::to_string(j) +
                                         "): its boundary condition is not imposed");
  } else if (block.cutcell_mode && !border->multiple) {
    point_length_at_cell_size(block, *target);
  }
  return target;
}

void apply_weak_code(BORDER_PURE_WATER& border, int8_t code, double value) {
  int8_t kind = code;
  int32_t position = 0;
  switch (code) {
    case 1:
    case 2:
    case 4:
    case 12:
    case 63:
      position = 1;
      break;
    case 3:
    case 31:
      kind = 3;
      position = 2;
      break;
    case 32:
      kind = 3;
      position = 3;
      break;
    case 61:
      position = 2;
      break;
    case 62:
      position = 3;
      break;
    case 7:
    case 71:
      position = 4;
      break;
    case 5:
      break;
    default:
      return;  // not a condition code: the border keeps its kind and values
  }
  border.type_of_bc = static_cast<uint8_t>(kind);
  if (position > 0) condition_value(border, position) = value;
}

void impose_border_condition(BLOCK_CONTEXT& block, int32_t i, int32_t j, int8_t d, int8_t code,
                             double value) {
  if (BORDER_PURE_WATER* target = condition_border(block, i, j, d)) {
    apply_weak_code(*target, code, value);
  }
}

namespace {

// The polyline brought onto the block's grid within its admissible cells: the active cells of
// the mask, less those whose cell is not used.
std::unique_ptr<VECTOR> polyline_on_admissible_cells(BLOCK_CONTEXT& block, VECTOR& polyline) {
  Array2<int8_t> admissible(block.nbx, block.nby);
  for (int32_t j = 1; j <= block.nby; ++j) {
    for (int32_t i = 1; i <= block.nbx; ++i) {
      int8_t a = block.nap(i, j) != 0 ? 1 : 0;
      if (a != 0) {
        const NODE_2D_PURE_WATER* cell = node_at_cell(block, i, j);
        if (cell != nullptr && !cell->used) a = 0;
      }
      admissible(i, j) = a;
    }
  }
  return polyline.discretize_vector_on_grid(block.get_mesh_header(), &admissible);
}

// Each segment of the staircase, from its record's vertex to the next one's.
template <class VISIT>
void for_each_staircase_segment(const VECTOR& staircase, VISIT&& visit) {
  int32_t k = 0;
  for (SEGMENT_PTR* r = staircase.first_segment;
       r != nullptr && r->next != nullptr && r->vertex != nullptr && r->next->vertex != nullptr &&
       k < staircase.nb_segments;
       r = r->next, ++k) {
    visit(*r->vertex, *r->next->vertex);
  }
}

int32_t staircase_border_count(BLOCK_CONTEXT& block, const VECTOR& staircase) {
  int32_t count = 0;
  for_each_staircase_segment(staircase, [&](const VERTEX& a, const VERTEX& b) {
    if (find_border_on_segment_2d_fv(block, a, b) != nullptr) ++count;
  });
  return count;
}

}  // namespace

bool is_polyline_condition_code(int32_t code) {
  return is_weak_condition_code(code) && code != 61 && code != 62 && code != 63;
}

int32_t count_borders_by_geometry(BLOCK_CONTEXT& block, VECTOR& polyline) {
  return staircase_border_count(block, *polyline_on_admissible_cells(block, polyline));
}

void select_borders_by_geometry(BLOCK_CONTEXT& block, VECTOR& polyline, int8_t code,
                                double& value) {
  const std::unique_ptr<VECTOR> staircase = polyline_on_admissible_cells(block, polyline);
  const auto for_each_segment = [&](auto&& visit) {
    for_each_staircase_segment(*staircase, visit);
  };

  double per_border = value;
  if (code == 3) {
    const int32_t count = staircase_border_count(block, *staircase);
    // No border under the polyline: nothing to spread the discharge over.
    if (count == 0) return;
    // The total spreads over the lengths of the borders: dx for a border normal to y (a
    // segment along x), dy for one normal to x, so that the same discharge enters on every
    // side of a grid of dx != dy.
    int32_t along_y = 0;
    for_each_segment([&](const VERTEX& a, const VERTEX& b) {
      if (std::fabs(b.y - a.y) > std::fabs(b.x - a.x) &&
          find_border_on_segment_2d_fv(block, a, b) != nullptr)
        ++along_y;
    });
    if (block.dx == block.dy || along_y == 0) {
      per_border = value / count / block.dx;
    } else if (along_y == count) {
      per_border = value / count / block.dy;
    } else {
      per_border = value / ((count - along_y) * block.dx + along_y * block.dy);
    }
    value = per_border;
  }

  for_each_segment([&](const VERTEX& a, const VERTEX& b) {
    BORDER_FV_2D* found = find_border_on_segment_2d_fv(block, a, b);
    if (found == nullptr) return;
    auto* border =
        dynamic_cast<BORDER_PURE_WATER*>(block.cutcell_mode ? &first_linked_border(*found) : found);
    if (border == nullptr) return;
    // Crossing sign: a positive discharge goes from the right of the polyline to its left.
    double s = 1.0;
    if (border->orientation == 1) {
      if (b.y < a.y) s = -1.0;
    } else if (a.x < b.x) {
      s = -1.0;
    }
    border->zero_border_work_arrays();
    if (block.cutcell_mode && !found->multiple) point_length_at_cell_size(block, *border);
    switch (code) {
      case 1:
      case 2:
      case 4:
      case 12:
        border->type_of_bc = static_cast<uint8_t>(code);
        border->bc_values()(1) = per_border;
        break;
      case 3:
      case 31:
        border->type_of_bc = 3;
        border->bc_values()(2) = -s * per_border;
        break;
      case 32:
        border->type_of_bc = 3;
        border->bc_values()(3) = -s * per_border;
        break;
      case 5:
        border->type_of_bc = 5;
        break;
      case 7:
      case 71:
        border->type_of_bc = static_cast<uint8_t>(code);
        border->bc_values()(4) = per_border;
        break;
      default:
        break;  // the combined kinds and unknown codes are not put along polylines
    }
  });
}

void merge_small_cutcells_2d_fv(BLOCK_CONTEXT& block) {
  auto& cells = block.small_cutcell_nodes;
  block.merged_cutcells.clear();
  for (int32_t k = 1; k <= cells.count; ++k) {
    if (auto* cell = dynamic_cast<NODE_2D_PURE_WATER*>(&cells.at(k))) {
      cell->connect_node_neighbour_borders();
    }
  }
}

}  // namespace nolt
