// Roof rain of a block with buildings: the roof area of every building of "cutcell.vec" led by
// its gutters to the cells at the building's corners, the share of the small cut cells passed
// on to the cells they merge into, the gutter factor file ".infc" and the check that open and
// roof areas add up to the cells' areas.
//
// The roof area a cell receives lies in the block storage's side table of gutter areas (m2),
// by the cell's storage slot; the cells at no corner carry nothing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"
#include "fv2d/block/cutcell_merging.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/conditions/border_conditions.hpp"
#include "fv2d/mesher/mesh_mask.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// The stored length of a segment, measured first when none is stored.
double segment_length(SEGMENT_PTR* s) {
  if (s == nullptr) return 0.0;
  if (s->length == 0.0) s->compute_segment_length();
  return s->length;
}

// A corner on a grid line lies on the sides of the cells before the line too. When the cell
// after the line lies wholly under the building (no open area: a building whose sides run
// along cell edges covers it), the rain of the corner would go to no computed cell: it goes to
// the first of the other cells at the corner with an open area (the one before the vertical
// line, the one below the horizontal line, the one before and below both). Any other cell
// keeps it.
NODE_2D_PURE_WATER* open_cell_at_corner(MESH_2D_FV& block, NODE_2D_PURE_WATER& cell, int32_t i,
                                        int32_t j, double x, double y) {
  const auto open = [](const NODE_2D_PURE_WATER& n) { return n.used || n.open_area() > 0.0; };
  if (open(cell)) return &cell;
  const bool on_column_line = std::fabs(x - (block.origin.x + (i - 1) * block.dx)) <= 1e-8;
  const bool on_row_line = std::fabs(y - (block.origin.y + (j - 1) * block.dy)) <= 1e-8;
  const std::array<std::array<int32_t, 2>, 3> others{{{i - 1, j}, {i, j - 1}, {i - 1, j - 1}}};
  const std::array<bool, 3> holds{on_column_line, on_row_line, on_column_line && on_row_line};
  for (size_t k = 0; k < others.size(); ++k) {
    if (!holds[k]) continue;
    NODE_2D_PURE_WATER* n = node_at_cell(block, others[k][0], others[k][1]);
    if (n != nullptr && open(*n)) return n;
  }
  return &cell;
}

// Shares the roof area A of one building among its corners: each vertex receives A / P times
// half the outline on either side of it, P the perimeter.
void share_building_roof(MESH_2D_FV& block, VECTOR& building, int32_t zone_number) {
  if (building.area <= 0.0) building.compute_area_and_orientation();
  const double area = std::fabs(building.area);
  const double perimeter = building.measure_vector_length();
  if (!(perimeter > 0.0)) {
    // All its vertices coincide: no corner to lead the rain to.
    write_line("WARNING: the building \"" + std::string(trim_trailing_blanks(building.name)) +
               "\" of zone " + integer_to_text(zone_number) +
               " of cutcell.vec has no perimeter: its roof area goes to no cell");
    return;
  }
  SEGMENT_PTR* r = building.first_segment;
  for (int32_t k = 1; k <= building.nb_vertices && r != nullptr; ++k, r = r->next) {
    const int32_t i = coordinate_to_index(r->vertex->x, block.origin.x, block.dx);
    const int32_t j = coordinate_to_index(r->vertex->y, block.origin.y, block.dy);
    NODE_2D_PURE_WATER* node = node_at_cell(block, i, j);
    if (node == nullptr) stop("un noeud de sortie de goutière est hord domaine");
    node = open_cell_at_corner(block, *node, i, j, r->vertex->x, r->vertex->y);
    const double share = area / perimeter * (segment_length(r) + segment_length(r->previous)) * 0.5;
    block.storage.add_gutter_area(node->storage_slot, static_cast<float>(share));
  }
}

}  // namespace

void MESH_2D_FV::distribute_gutter_infiltration_2D_FV() {
  const std::string polygons = join_path(directory, "cutcell.vec");
  if (!file_exists(polygons)) stop("Absence de cutcell.vec");
  ZONES zones;
  zones.read_zones_file(polygons, translation.x, translation.y);
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    // The first vector of a zone bounds the domain; the buildings follow it.
    for (int32_t v = 2; v <= zone.vectors.count; ++v) {
      VECTOR& building = zone.vectors.vector(v);
      if (!building.closed) {
        stop("vecteur de batiment non ferme dans distribute_gutter_infiltration_2D_FV");
      }
      if (!building.used) continue;
      share_building_roof(*this, building, z);
    }
  }
}

void MESH_2D_FV::spread_gutter_area_of_small_cutcells() {
  for (int32_t k = 1; k <= small_cutcell_nodes.count; ++k) {
    auto& small = static_cast<NODE_2D_PURE_WATER&>(small_cutcell_nodes.at(k));
    const double received = storage.gutter_area(small.storage_slot);
    if (!(received > 0.0)) continue;
    std::array<int8_t, 4> flags{};
    small.compute_node_neighbour_geometry(flags, small.i, small.j);
    const auto outlets = static_cast<int32_t>(std::count(flags.begin(), flags.end(), 1));
    const double share = outlets > 0 ? received / outlets : 0.0;
    // West, east, south, north; the small cell keeps its own record of what it received.
    for (size_t s = 0; s < merge_neighbour_steps.size(); ++s) {
      if (flags[s] != 1) continue;
      const auto [di, dj] = merge_neighbour_steps[s];
      NODE_2D_PURE_WATER* outlet = node_at_cell(*this, small.i + di, small.j + dj);
      if (outlet != nullptr) storage.add_gutter_area(outlet->storage_slot, share);
    }
  }
}

void MESH_2D_FV::find_gutter_outlet_cells() { spread_gutter_area_of_small_cutcells(); }

void MESH_2D_FV::write_gutter_infiltration_factors() {
  NOLT_REAL_2D factors;
  factors.init_from_header_real_2d(mesh_grid_header(*this));
  factors.reset_values();
  for (int32_t i = 1; i <= nbx; ++i) {
    for (int32_t j = 1; j <= nby; ++j) {
      const NODE_2D_PURE_WATER* node = node_at_cell(*this, i, j);
      if (node == nullptr || !node->used) continue;
      const double roof = storage.gutter_area(node->storage_slot);
      // A block without cut cells keeps no open area: its cells are open over their whole area.
      const double open = node->open_area() > 0.0 ? node->open_area() : cell_measure;
      factors.values(i, j) = static_cast<float>(roof / open) + 1.0f;
    }
  }
  factors.write_array_within_size(std::string(trim_trailing_blanks(simulation_path)) + ".infc");
}

void MESH_2D_FV::check_gutter_surface_conservation() {
  // With merging, a small cut cell has passed its roof area on to its neighbours while keeping
  // its own record of it: counted there only, so that the area is not counted twice.
  std::vector<const NODE_2D_FV*> passed_on;
  if (cutcell_merging != 0) {
    for (int32_t k = 1; k <= small_cutcell_nodes.count; ++k)
      passed_on.push_back(&small_cutcell_nodes.at(k));
  }
  float open = 0.0f;
  float roof = 0.0f;
  for (int32_t k = 1; k <= node_count; ++k) {
    const NODE_2D_PURE_WATER* node = block_nodes(k);
    if (node == nullptr) continue;
    open += static_cast<float>(node->open_area());
    if (std::find(passed_on.begin(), passed_on.end(), node) != passed_on.end()) continue;
    roof += static_cast<float>(storage.gutter_area(node->storage_slot));
  }
  const float expected = static_cast<float>(node_count) * static_cast<float>(cell_measure);
  if (std::fabs((open + roof - expected) / expected) > 0.001f) {
    write_list() << "erreur en termes de conservation de surface superieur à 0.1%";
  }
}

}  // namespace nolt
