// Block values written beside the result set: cell values into a gridded array, the water
// volume stored in the block over time, and the map of the largest depth of every cell.

#include <algorithm>
#include <cstdio>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/mesher/mesh_mask.hpp"
#include "fv2d/output/block_outputs.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"

namespace nolt {

void copy_node_values_to_array(const BLOCK_CONTEXT& block, NOLT_REAL_2D& array, int32_t which) {
  if (which >= 1) {
    for (int32_t k = 1; k <= block.node_count; ++k) {
      const NODE_2D_PURE_WATER& c = *block.block_nodes(k);
      array.values(c.i, c.j) = static_cast<float>(c.values().previous(which));
    }
  } else if (which < 0) {
    const int32_t n = std::min(block.nb_computed_nodes, block.computed_nodes.count);
    for (int32_t k = 1; k <= n; ++k) {
      const auto& c = static_cast<const NODE_2D_PURE_WATER&>(block.computed_nodes.at(k));
      array.values(c.i, c.j) = static_cast<float>(c.rhs()(-which));
    }
  }
}

void write_storage_volume(BLOCK_CONTEXT& block) {
  const bool cut_cells = block.cutcell_node_mode >= 1 || block.cutcell_border_mode >= 1;
  double area = block.dx * block.dy;
  double volume = 0.0;
  CELL_NUMBERS numbers(block.node_numbers, block);
  for (int32_t i = 1; i <= block.nbx; ++i) {
    for (int32_t j = 1; j <= block.nby; ++j) {
      const int32_t n = numbers.get(i, j);
      if (n <= 0) continue;
      const NODE_2D_PURE_WATER& c = *block.block_nodes(n);
      if (!c.used) continue;
      if (cut_cells) area = c.open_area();
      // The stage value: the depth the last stage left, as the step's own balance sees it.
      volume += c.values().estimation(unknown_depth) * area;
    }
  }
  const std::string name =
      std::string(trim_trailing_blanks(block.directory)) + "\\storagevolume.txt";
  const std::string line =
      list_directed_double(block.current_time) + list_directed_double(volume) + "\n";
  // The first line of a run (time 0) starts the file afresh; later ones are appended.
  if (block.current_time == 0.0) {
    if (!write_whole_file(name, line)) stop("Error opening file: " + name);
    return;
  }
  std::FILE* file = open_file(name, "a");
  if (file == nullptr) stop("Error opening file: " + name);
  const bool written = std::fputs(line.c_str(), file) >= 0;
  if (std::fclose(file) != 0 || !written) stop("Error writing file: " + name);
}

void write_risk_map(const BLOCK_CONTEXT& block) {
  const std::string name = concatenate_texts(block.simulation_path, ".riskH");
  const HEADER_NOLT_ARRAY header = mesh_grid_header(block);
  NOLT_REAL_2D map;
  map.init_from_header_real_2d(header);
  map.reset_values();
  for (int32_t k = 1; k <= block.computed_nodes.count; ++k) {
    const auto& c = static_cast<const NODE_2D_PURE_WATER&>(block.computed_nodes.at(k));
    // Cells keep maxima only while the block keeps them.
    if (!c.risk_values().is_allocated()) continue;
    map.values(c.i, c.j) = static_cast<float>(c.risk_values()(1));
  }
  map.write_array_within_size(name, false);
}

}  // namespace nolt
