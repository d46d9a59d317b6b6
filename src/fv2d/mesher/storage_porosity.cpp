#include "fv2d/mesher/storage_porosity.hpp"

#include <string>

#include "arrays/aggregation/aggregation.hpp"
#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/text/text.hpp"
#include "fv2d/cells/block_context.hpp"
#include "fv2d/mesher/cut_cell_geometry.hpp"
#include "fv2d/mesher/mesh_mask.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The block's own file of that suffix.
std::string block_file(const BLOCK_CONTEXT& block, std::string_view suffix) {
  return std::string(trim_trailing_blanks(block.simulation_path)) + std::string(suffix);
}

// Every cell selected, then the cells that `closed` says are obstacles unselected.
template <class Closed>
void select_open_cells(NOLT_REAL_2D& a, Closed closed) {
  a.reset_mask();
  a.allocate_mask();
  a.mask.fill(mask_true);
  for (int32_t i = 1; i <= a.nbx; ++i) {
    for (int32_t j = 1; j <= a.nby; ++j) {
      if (closed(a.values(i, j))) a.mask(i, j, 1) = mask_false;
    }
  }
}

}  // namespace

std::unique_ptr<NOLT_REAL_2D> read_cutcell_source_array(const BLOCK_CONTEXT& block) {
  auto source = std::make_unique<NOLT_REAL_2D>();
  switch (block.cutcell_node_mode) {
    case 1:
      source->read_array(block_file(block, ".hbin"));
      // A NaN depth fails the comparison and stays open.
      select_open_cells(*source, [](float h) { return h < 1e-5f; });
      break;
    case 2: {
      source->read_array(block_file(block, ".top"));
      const double building_level = block.aggregation_threshold_1;
      select_open_cells(*source, [&](float z) { return static_cast<double>(z) > building_level; });
      break;
    }
    case 3:
      source->read_array(block_file(block, ".top"));
      select_open_cells(*source, [](float z) { return z == 0.0f; });
      break;
    default:
      break;
  }
  source->origx -= block.translation.x - source->translx;
  source->origy -= block.translation.y - source->transly;
  return source;
}

std::unique_ptr<NOLT_REAL_2D> compute_storage_porosity(const BLOCK_CONTEXT& block) {
  const HEADER_NOLT_ARRAY header = mesh_grid_header(block);
  auto open_area = std::make_unique<NOLT_REAL_2D>();
  open_area->init_from_header_real_2d(header);
  open_area->reset_values();
  const std::string polygons = join_path(block.directory, "cutcell.vec");
  // A fully covered cell counts its whole area (no fill value): areas, not fractions.
  if (file_exists(polygons)) {
    ZONES zones;
    read_cutcell_outlines(block, polygons, zones);
    open_area->find_cells_in_zone(zones, 0.0, 0.0, std::nullopt, true, true, 1);
    // Polygons that open no cell of the mask (an outline of no area, or one beside the grid)
    // would close every cell and hold the water where it stands.
    // (A block whose mask is not read yet has no cells to compare.)
    const bool masked = block.nap.rows() >= open_area->nbx && block.nap.columns() >= open_area->nby;
    bool opens_one = !masked;
    for (int32_t j = 1; j <= open_area->nby && !opens_one; ++j) {
      for (int32_t i = 1; i <= open_area->nbx && !opens_one; ++i) {
        opens_one = block.nap(i, j) > 0 && open_area->values(i, j) > 0.0f;
      }
    }
    if (!opens_one) {
      stop("The polygons of " + polygons + " open no computed cell of the mask: the outline of "
           "the open domain is the first polygon of each zone, the obstacles its other polygons");
    }
  } else if (block.cutcell_zones != nullptr) {
    prepare_cutcell_outlines(block, *block.cutcell_zones, lent_cutcell_outlines);
    open_area->find_cells_in_zone(*block.cutcell_zones, 0.0, 0.0, std::nullopt, true, true, 1);
  } else {
    // Without polygons the open areas come from a grid that the node mode chooses. A mode
    // outside its list, or the polygon mode without its file, would leave every cell closed
    // and the water where it stands; mode 0 (no cut cells) opens none.
    const int32_t mode = block.cutcell_node_mode;
    if (mode == -1) {
      stop("\"Cutcell node\" of the group \"Cutcell Method\" in " + block_file(block, ".param") +
           " is -1, the cut cells of \"cutcell.vec\", but " + polygons + " does not exist");
    }
    if (mode < 0 || mode > 3) {
      stop("\"Cutcell node\" of the group \"Cutcell Method\" in " + block_file(block, ".param") +
           " is " + integer_to_text(mode) +
           ": without \"cutcell.vec\" or cut-cell zones the cut cells' open areas are read "
           "from the wet initial depths (1), the topography not above \"Aggregation 2 "
           "Threshold 1\" (2) or the topography at 0 (3)");
    }
    const std::unique_ptr<NOLT_REAL_2D> source = read_cutcell_source_array(block);
    // A node mode that reads no grid leaves no cell open.
    if (source->nbx > 0 && source->nby > 0) {
      FILTER_HEADER overlap;
      overlap.filter_code = 11;  // the area of the selected source cells under each cell
      open_area->fill_array_from_array_real_2D(*source, &overlap);
      // A cell over obstacles only has no open area (the fill marks it as holding no data).
      for (int32_t j = 1; j <= open_area->nby; ++j) {
        for (int32_t i = 1; i <= open_area->nbx; ++i) {
          if (open_area->values(i, j) == aggregation_missing_value) {
            open_area->values(i, j) = 0.0f;
            open_area->mask(i, j, 1) = mask_true;
          }
        }
      }
    }
  }
  open_area->write_array_within_size(block_file(block, "_storageporosity.nap"));
  return open_area;
}

}  // namespace nolt
