#include "vectors/sort_grid/sort_grid.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "core/console/stop.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/numerics/grid_geometry.hpp"

namespace nolt {

namespace {

// Files the zone records of one vector's segments, numbered with their vector and zone.
void file_vector(SORT_GRID& grid, VECTOR& v, int32_t position, int32_t zone_number,
                 bool ends_only) {
  if (v.nb_segments <= 0) return;
  SEGMENT_PTR* r = v.first_segment;
  for (int32_t k = 1; k <= v.nb_segments && r != nullptr; ++k, r = r->next) {
    r->vector_number = position;
    r->zone_number = zone_number;
    if (!ends_only || k == 1 || k == v.nb_segments) grid.add_to_sort_grid(*r);
  }
}

}  // namespace

void SORT_GRID::init_sort_grid(const ZONES& zones, const HEADER_NOLT_ARRAY* given,
                               std::optional<double> cell_size, bool with_values,
                               std::span<const int32_t> zone_positions) {
  source = &zones;
  header.reset_header();
  if (given != nullptr) header.copy_header(*given);
  if (cell_size) {
    const double h = *cell_size;
    if (!(h > 0.0))
      stop("ERROR in init_sort_grid: the cell size " + std::to_string(h) + " is not positive");
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    // No positions: every zone.
    zones.get_selected_zones_extent(
        xmin, xmax, ymin, ymax, with_values,
        zone_positions.empty() ? std::nullopt
                               : std::optional<std::span<const int32_t>>(zone_positions));
    header.dx = header.dy = h;
    if (xmin > xmax || ymin > ymax) {
      // No vertex: no cell.
      header.origx = header.origy = 0.0;
      header.nbx = header.nby = 0;
    } else {
      header.origx = xmin;
      header.origy = ymin;
      // A cell size far below the zones' extent makes more cells than a grid may have.
      const double columns = std::trunc((xmax - xmin) / h) + 1.0;
      const double rows = std::trunc((ymax - ymin) / h) + 1.0;
      require_grid_storage("ERROR in init_sort_grid: the cell size " + std::to_string(h) +
                               " over the zones' extent " + std::to_string(xmax - xmin) + " x " +
                               std::to_string(ymax - ymin),
                           {columns, rows}, sizeof(VECTOR));
      header.nbx = static_cast<int32_t>(columns);
      header.nby = static_cast<int32_t>(rows);
    }
  }
  require_grid_storage("ERROR in init_sort_grid: the grid of nbx = " +
                           std::to_string(header.nbx) + ", nby = " + std::to_string(header.nby),
                       {double(header.nbx), double(header.nby)}, sizeof(VECTOR));
  cells.deallocate();  // a second set-up releases the old cells and their links
  cells.allocate(std::max(header.nbx, 0), std::max(header.nby, 0));
}

void SORT_GRID::init_sort_grid_from_bounds(const ZONES& zones, const HEADER_NOLT_ARRAY* given,
                                           std::optional<double> cell_size,
                                           std::optional<bool> with_values) {
  init_sort_grid(zones, given, cell_size, with_values.value_or(false), {});
}

void SORT_GRID::add_to_sort_grid(SEGMENT_PTR& record) {
  if (record.vertex == nullptr) return;
  const int32_t i = coordinate_to_index(record.vertex->x, header.origx, header.dx);
  const int32_t j = coordinate_to_index(record.vertex->y, header.origy, header.dy);
  if (i < 1 || j < 1 || i > cells.size(1) || j > cells.size(2)) return;
  VECTOR& cell = cells(i, j);
  if (cell.first_segment == nullptr) cell.init_vector();
  auto* link = new SEGMENT_PTR;
  link->partner = &record;
  cell.append_segment_record(link);
}

SEGMENT_PTR* SORT_GRID::find_in_sort_grid(double x, std::optional<double> y, int32_t n) const {
  VERTEX p;
  p.set_vertex(x, y);
  if (!y) p.y = 0.0;
  // A reach below 0 searches the point's own cell, as a reach of 0 does.
  const float cells_around = std::sqrt(static_cast<float>(int64_t{std::max(n, -1)} + 1));
  int32_t reach = static_cast<int32_t>(cells_around);
  if (reach == 1) reach = 0;
  const int32_t i0 = coordinate_to_index(p.x, header.origx, header.dx);
  const int32_t j0 = coordinate_to_index(p.y, header.origy, header.dy);
  const int64_t nbx = cells.size(1), nby = cells.size(2);
  SEGMENT_PTR* best = nullptr;
  double best_distance = 1e100;
  for (int64_t i = int64_t{i0} - reach; i <= int64_t{i0} + reach; ++i) {
    if (i <= 0 || i > nbx) continue;
    for (int64_t j = int64_t{j0} - reach; j <= int64_t{j0} + reach; ++j) {
      if (j <= 0 || j > nby) continue;
      const VECTOR& cell = cells(i, j);
      const SEGMENT_PTR* link = cell.first_segment;
      for (int32_t k = 0; k < cell.nb_vertices && link != nullptr; ++k, link = link->next) {
        SEGMENT_PTR* r = link->partner;
        if (r == nullptr || r->vertex == nullptr || r->next == nullptr ||
            r->next->vertex == nullptr)
          continue;
        bool within = false;
        const double d = distance_to_segment(p, *r, nullptr, 1, &within);
        if (within && d < best_distance) {
          best_distance = d;
          best = r;
        }
      }
    }
  }
  return best;
}

void sort_zone_vertices_into_grid(ZONES& zones, const HEADER_NOLT_ARRAY* header,
                                  std::optional<double> cell_size, bool with_values,
                                  bool ends_only) {
  if (!zones.sort_grid) zones.sort_grid = std::make_shared<SORT_GRID>();
  SORT_GRID& grid = *zones.sort_grid;
  grid.init_sort_grid(zones, header, cell_size, with_values);
  for (int32_t z = 1; z <= zones.zones.count; ++z) {
    ZONE& zone = zones.zones.zone(z);
    for (int32_t p = 1; p <= zone.vectors.count; ++p)
      file_vector(grid, zone.vectors.vector(p), p, z, ends_only);
    for (int32_t p = 1; p <= zone.vectors_with_values.count; ++p) {
      VECTOR* v = zone.vectors_with_values.vector_with_values(p).vector;
      if (v != nullptr) file_vector(grid, *v, p, z, ends_only);
    }
  }
}

}  // namespace nolt
