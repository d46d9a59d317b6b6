// The breach surface imposed on a terrain grid.

#include "geometry/breach/breach_surface.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

void BREACH_SURFACE::set_breach_file_names(std::string_view upper_name,
                                           std::string_view lower_name,
                                           std::string_view surface_name,
                                           std::string_view table_name) {
  upper_file = std::string(trim_trailing_blanks(upper_name));
  lower_file = std::string(trim_trailing_blanks(lower_name));
  surface.filename = std::string(trim_trailing_blanks(surface_name));
  trajectories.file_name = std::string(trim_trailing_blanks(table_name));
}

void BREACH_SURFACE::read_surface_and_arrays_text() {
  NOLT_REAL_2D terrain;
  terrain.file_name = upper_file;
  terrain.read_header();
  terrain.read_binary_real_2d();
  copy_header_from(terrain);
  data.allocate(nbx, nby);
  upper.allocate(nbx, nby);
  lower.allocate(nbx, nby);
  // A grid with no row or no column has no cell to copy, however long its other side.
  const bool has_cells = nbx >= 1 && nby >= 1;
  for (int32_t j = 1; has_cells && j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) upper(i, j) = terrain.values(i, j);
  }
  data = upper;
  // The bottom has the terrain's cells: only its data file is read.
  terrain.file_name = lower_file;
  terrain.read_binary_real_2d(nullptr, true);
  for (int32_t j = 1; has_cells && j <= nby; ++j) {
    for (int32_t i = 1; i <= nbx; ++i) lower(i, j) = terrain.values(i, j);
  }
  surface.read_surface_text();
  trajectories.set_tabular_file(trajectories.file_name, 25);
  // The vertices move by the table's linear lookup in time.
  check_tabular_file_rows(trajectories);
  const int32_t triples = (trajectories.column_count - 1) / 3;
  if (surface.vertices.count > triples) {
    stop("ERROR: the breach surface " + surface.filename + " has " +
         std::to_string(surface.vertices.count) + " vertices but the trajectory table " +
         trajectories.file_name + " moves only " + std::to_string(triples));
  }
}

void BREACH_SURFACE::move_surface_vertices(double t) {
  interpolate_series_at_time(trajectories, t);
  for (int32_t k = 1; k <= surface.vertices.count; ++k) {
    VERTEX& v = surface.vertices.vertex(k);
    // The counts of the triangles that hold the vertex, and its number, stay.
    v.x = trajectories.row(3 * k - 1);
    v.y = trajectories.row(3 * k);
    v.z = trajectories.row(3 * k + 1);
    v.nb_coords = 3;
  }
}

void BREACH_SURFACE::interpolate_triangles_on_array(double t) {
  move_surface_vertices(t);
  VERTEX point;
  point.set_vertex(0.0, 0.0, 0.0);
  for (int32_t k = 1; k <= surface.triangles.nb; ++k) {
    const TRIANGLE& tri = surface.triangles.triangle(k);
    const CELL_RANGE c = triangle_cell_range(tri, nbx, nby, dx, dy, origx, origy);
    for (int32_t i = c.i1; i <= c.i2; ++i) {
      for (int32_t j = c.j1; j <= c.j2; ++j) {
        point.x = (i - 0.5) * dx + origx;
        point.y = (j - 0.5) * dy + origy;
        point.z = data(i, j);
        tri.interpolate_in_triangle(point);
        data(i, j) = std::max(std::min(point.z, upper(i, j)), lower(i, j));
      }
    }
  }
}

void BREACH_SURFACE::paste_array_into_raster(Array2<float>& raster, float x0, float y0,
                                             float raster_dx, float raster_dy, int32_t ld) {
  const auto i0 = static_cast<int64_t>(std::trunc((origx + translx - x0) / raster_dx));
  const auto j0 = static_cast<int64_t>(std::trunc((origy + transly - y0) / raster_dy));
  const int64_t ni = std::min<int64_t>(ld, raster.size(1));
  const int64_t nj = raster.size(2);
  for (int32_t j = 1; j <= nby; ++j) {
    const int64_t rj = j0 + j;
    if (rj < 1 || rj > nj) continue;
    for (int32_t i = 1; i <= nbx; ++i) {
      const int64_t ri = i0 + i;
      if (ri < 1 || ri > ni) continue;
      raster(ri, rj) = static_cast<float>(data(i, j));
    }
  }
}

}  // namespace nolt
