#include "fv2d/mesher/mesher.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/border_setup.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/cells/cut_borders.hpp"

namespace nolt {

bool is_cut_cell(float open_area, double cell_area, bool double_precision) {
  if (open_area == no_open_area) return false;
  if (double_precision) return std::fmod(static_cast<double>(open_area), cell_area) != 0.0;
  return std::fmod(open_area, static_cast<float>(cell_area)) != 0.0f;
}

namespace {

// Whether cell (i, j) is cut, for a block whose cut cells are in use (open_area given).
bool cut_at(const NOLT_REAL_2D* open_area, int32_t i, int32_t j, double cell_area,
            bool double_precision) {
  return open_area != nullptr && is_cut_cell(open_area->values(i, j), cell_area, double_precision);
}

}  // namespace

void number_block_cells(BLOCK_CONTEXT& block, const NOLT_REAL_2D* open_area,
                        bool double_precision) {
  CELL_NUMBERS numbers(block.node_numbers, block);
  numbers.clear();
  const double area = block.cell_measure;
  int32_t cut_count = 0;    // C
  int32_t plain_inner = 0;  // P
  if (open_area != nullptr) {
    for (int32_t i = 1; i <= block.nbx; ++i) {
      for (int32_t j = 1; j <= block.nby; ++j) {
        if (block.nap(i, j) == 0) continue;
        if (cut_at(open_area, i, j, area, double_precision)) {
          ++cut_count;
        } else if (block.border_codes(i, j) == 0) {
          ++plain_inner;
        }
      }
    }
  }
  // Next numbers of the four classes; without cut cells the plain inner count comes out of
  // the numbering itself.
  int32_t next_plain_inner = 1;
  int32_t next_cut_inner = plain_inner + 1;
  int32_t next_cut_boundary = plain_inner + cut_count;
  int32_t next_plain_boundary = block.active_cell_count;
  int32_t cut_inner = 0;
  int32_t cut_numbered = 0;
  int32_t inner = 0;
  for (int32_t i = 1; i <= block.nbx; ++i) {
    for (int32_t j = 1; j <= block.nby; ++j) {
      if (block.nap(i, j) == 0) continue;
      const bool cut = cut_at(open_area, i, j, area, double_precision);
      const bool is_inner = block.border_codes(i, j) == 0;
      int32_t k = 0;
      if (is_inner) {
        ++inner;
        if (cut) {
          k = next_cut_inner++;
          ++cut_inner;
        } else {
          k = next_plain_inner++;
        }
      } else {
        k = cut ? next_cut_boundary-- : next_plain_boundary--;
      }
      if (cut) ++cut_numbered;
      numbers.set(i, j, k);
    }
  }
  block.nb_inner_cut_cells = cut_inner;
  block.nb_cut_cells = cut_count;
  block.interior_cell_count = open_area != nullptr ? plain_inner + cut_inner : inner;
  if (cut_numbered != cut_count) {
    write_line(" Non coherence dans l identification des cutcell du mesher_2D_FV");
  }
}

void check_mask_outer_ring(const BLOCK_CONTEXT& block, std::string_view file) {
  const std::string of_mask =
      file.empty() ? std::string("the mask") : "the mask " + std::string(file);
  for (int32_t i = 1; i <= block.nbx; ++i) {
    for (int32_t j = 1; j <= block.nby; ++j) {
      const bool outer = i == 1 || j == 1 || i == block.nbx || j == block.nby;
      if (outer && block.nap(i, j) != 0) {
        stop("Active cell (" + integer_to_text(i) + ", " + integer_to_text(j) +
             ") on the outer ring of " + of_mask +
             ": the outer rows and columns must be inactive");
      }
      // Interior cells of a column need no look.
      if (i != 1 && i != block.nbx && j == 1 && block.nby > 2) j = block.nby - 1;
    }
  }
}

void write_block_mesh_file(const BLOCK_CONTEXT& block) {
  NOLT_INTEGER_MNAP_2D map;
  HEADER_NOLT_ARRAY header;
  header.reset_header();
  header.nb_blocks = 1;
  header.block_headers.allocate(1);
  HEADER_NOLT_GENERIC& cells = header.block_headers(1);
  cells.nbx = block.nbx;
  cells.nby = block.nby;
  cells.dx = block.dx;
  cells.dy = block.dy;
  cells.origx = block.origin.x;
  cells.origy = block.origin.y;
  map.init_from_header_integer_mb_2d(header);
  free_header_storage(header);
  Array2<int32_t>& codes = map.integer_blocks(1).values;
  for (int32_t j = 1; j <= block.nby; ++j) {
    for (int32_t i = 1; i <= block.nbx; ++i) codes(i, j) = block.nap(i, j);
  }
  map.write_mnap_file(std::string(trim_trailing_blanks(block.simulation_path)) + ".mnap");
}

// Number, indices, centre and flag of every cell; with cut cells in use, its open area, cut
// flag, whether it stays in the mesh ("used") and the cut-cell list it joins.
void place_block_nodes(BLOCK_CONTEXT& block, const NOLT_REAL_2D* open_area, bool double_precision,
                       bool list_negative_small) {
  CELL_NUMBERS numbers(block.node_numbers, block);
  const double area = block.cell_measure;
  for (int32_t i = 1; i <= block.nbx; ++i) {
    for (int32_t j = 1; j <= block.nby; ++j) {
      if (block.nap(i, j) == 0) continue;
      const int32_t k = numbers.get(i, j);
      NODE_2D_PURE_WATER& node = *block.block_nodes(k);
      if (open_area != nullptr) {
        const float a = open_area->values(i, j);
        if (!is_cut_cell(a, area, double_precision)) {
          node.set_open_area(a > 0.0f ? a : 0.0);
          node.cut_cell = false;
          if (node.open_area() == 0.0) node.used = false;
        } else {
          node.set_open_area(a);
          // The cell's fluxes and storage are those of its open part.
          node.set_area(a);
          node.cut_cell = true;
          if (node.open_area() >= block.minimum_porosity * area) {
            block.cutcell_nodes.add_node_to_list_2d_fv(node);
          } else {
            node.used = false;
            if (block.cutcell_merging != 0 && (list_negative_small || node.open_area() > 0.0)) {
              block.small_cutcell_nodes.add_node_to_list_2d_fv(node);
            }
          }
        }
      }
      node.set_position_number(k);
      node.i = i;
      node.j = j;
      if (block.nap(i, j) < 0) node.status = 1;
    }
  }
}

namespace {

// The open length of one border part: its length when it joins two computed cells and is
// neither closed by the mesher (codes 14 and 15) nor a wall (kind 99). The block's boundary
// sides are walls while the mesher runs (the conditions come later) and count for nothing.
double open_part_length(const BORDER_FV_2D& b) {
  const auto& part = static_cast<const BORDER_PURE_WATER&>(b);
  if (part.status == 14 || part.status == 15 || part.type_of_bc == 99) return 0.0;
  for (const NODE_2D_FV* n : {b.first_node(), b.second_node()}) {
    if (n == nullptr || !static_cast<const NODE_2D_PURE_WATER*>(n)->used) return 0.0;
  }
  const double* l = part.length();
  return l != nullptr && *l > 0.0 ? *l : 0.0;
}

// A side's open length: its border's, or the sum over the parts of its multiple border.
double open_side_length(const BORDER_FV_2D* side) {
  if (side == nullptr) return 0.0;
  if (!side->multiple) return open_part_length(*side);
  const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*side);
  double sum = 0.0;
  for (int32_t k = 1; k <= m.component_count; ++k) {
    if (m.components(k) != nullptr) sum += open_part_length(*m.components(k));
  }
  return sum;
}

}  // namespace

void set_cutcell_lengths(BLOCK_CONTEXT& block) {
  // A whole cell's perimeter 2 (dx + dy) gives max(dx, dy).
  const double scale = std::max(block.dx, block.dy) / (2.0 * (block.dx + block.dy));
  for (int32_t k = 1; k <= block.cutcell_nodes.count; ++k) {
    NODE_2D_FV& cell = block.cutcell_nodes.at(k);
    double perimeter = 0.0;
    for (const int32_t side : {cell_side_left, cell_side_right, cell_side_down, cell_side_up}) {
      perimeter += open_side_length(cell.side_border(side));
    }
    const double length = scale * perimeter;
    if (length != 0.0 || cell.has_arrays()) cell.own_arrays().cutcell_length = length;
  }
  block.nb_cutcell_nodes = block.cutcell_nodes.count;
}

void give_boundary_borders_own_lengths(BLOCK_CONTEXT& block) {
  const int32_t last =
      std::min<int32_t>(block.nb_borders, static_cast<int32_t>(block.block_borders.size()));
  for (int32_t k = block.nb_inner_borders + 1; k <= last; ++k) {
    if (block.block_borders(k) == nullptr) continue;
    BORDER_VALUES_2D& b = border_values(*block.block_borders(k));
    const double* side = b.length();
    set_border_open_length(b, block.impervious_treatment *
                                  (side != nullptr ? *side : b.orientation == 1 ? block.dy
                                                                                 : block.dx));
  }
}

void count_mask_borders(BLOCK_CONTEXT& block) {
  block.nb_inner_borders = 0;
  block.nb_boundary_borders = 0;
  for (int32_t i = 2; i <= block.nbx; ++i) {
    for (int32_t j = 2; j <= block.nby; ++j) {
      const bool here = block.nap(i, j) != 0;
      // The west side, then the south side of cell (i, j).
      for (const bool other : {block.nap(i - 1, j) != 0, block.nap(i, j - 1) != 0}) {
        if (here && other) {
          ++block.nb_inner_borders;
        } else if (here != other) {
          ++block.nb_boundary_borders;
        }
      }
    }
  }
  block.nb_borders = block.nb_inner_borders + block.nb_boundary_borders;
}

void clear_node_listed_flags_2d_fv(BLOCK_CONTEXT& block) {
  const int32_t n =
      std::min<int32_t>(block.node_count, static_cast<int32_t>(block.block_nodes.size()));
  for (int32_t k = 1; k <= n; ++k) {
    if (block.block_nodes(k) != nullptr) block.block_nodes(k)->locked = false;
  }
}

void assign_borders_2d_fv(BLOCK_CONTEXT& block) {
  CELL_NUMBERS numbers(block.node_numbers, block);
  int32_t k = 0;
  auto take = [&](int8_t orientation) -> BORDER_PURE_WATER& {
    ++k;
    if (k > block.nb_borders || block.block_borders(k) == nullptr) {
      stop("The border table holds " + integer_to_text(block.nb_borders) +
           " borders: the sides of the mask need more");
    }
    auto& border = static_cast<BORDER_PURE_WATER&>(*block.block_borders(k));
    update_border_links(border, orientation, block, k);
    return border;
  };
  auto cell = [&](int32_t i, int32_t j) { return block.block_nodes(numbers.get(i, j)); };
  // One side of a node; inward: the neighbour is active.
  auto side = [&](NODE_2D_PURE_WATER& node, int s, bool inward) {
    // Sides 0 to 3: left, right, lower, upper.
    static constexpr int32_t cell_sides[] = {cell_side_left, cell_side_right, cell_side_down,
                                             cell_side_up};
    if (node.side_border(cell_sides[s]) != nullptr) return;
    const int8_t orientation = s < 2 ? 1 : 2;
    BORDER_PURE_WATER& b = take(orientation);
    const int32_t i = node.i, j = node.j;
    const CELL_CENTRE centre = node.centre();
    double x = centre.x, y = centre.y;
    switch (s) {
      case 0:
        link_border_to_nodes_by_type(b, inward ? cell(i - 1, j) : nullptr, &node);
        x -= 0.5 * block.dx;
        break;
      case 1:
        link_border_to_nodes_by_type(b, &node, inward ? cell(i + 1, j) : nullptr);
        x += 0.5 * block.dx;
        break;
      case 2:
        link_border_to_nodes_by_type(b, inward ? cell(i, j - 1) : nullptr, &node);
        y -= 0.5 * block.dy;
        break;
      default:
        link_border_to_nodes_by_type(b, &node, inward ? cell(i, j + 1) : nullptr);
        y += 0.5 * block.dy;
        break;
    }
    // Given from the cell the border was made beside when that cell stays its first (right
    // and upper sides) or second (left and lower sides); kept otherwise.
    const bool first_side = s == 1 || s == 3;
    if ((first_side ? b.first_node() : b.second_node()) == &node) {
      b.set_centre_beside_cell(first_side, s >= 2);
    } else {
      b.set_centre(x, y);
    }
    if (!inward) b.type_of_bc = 99;
  };
  for (int32_t n = 1; n <= block.interior_cell_count; ++n) {
    for (int s = 0; s < 4; ++s) side(*block.block_nodes(n), s, true);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t n = block.interior_cell_count + 1; n <= block.active_cell_count; ++n) {
      NODE_2D_PURE_WATER& node = *block.block_nodes(n);
      const int code = block.border_codes(node.i, node.j);
      for (int s = 0; s < 4; ++s) {
        const bool closed = (code >> s) & 1;
        if (closed == (pass == 1)) side(node, s, !closed);
      }
    }
  }
  if (k != block.nb_borders) {
    stop("The mask's sides gave " + integer_to_text(k) + " borders for a table of " +
         integer_to_text(block.nb_borders));
  }
}

}  // namespace nolt
