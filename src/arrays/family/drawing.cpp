// Drawing of arrays into the host's current drawing context: the real array paints the visible
// part of its grid, one quad per group of cells that fits in one screen pixel, coloured through
// its palette and raised by its value; the integer array paints every cell in the colour its
// value packs. The visible area and the screen pixel come from the view header.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "platform/gl/gl.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// Cells per drawn quad along one axis: the whole number of cells in one screen pixel, at least
// one (also for a view that was never set or a cell without size).
int32_t cells_per_pixel(double pixel, double cell) {
  const double ratio = std::trunc(pixel / cell);
  if (!(ratio >= 1.0)) return 1;
  if (ratio >= double(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(ratio);
}

struct DrawingWindow {
  INCLUDED_AREA area;
  int32_t stride_x = 1;
  int32_t stride_y = 1;
  double quad_width = 0.0;
  double quad_height = 0.0;
};

DrawingWindow drawing_window(const NOLT_ARRAY& a) {
  DrawingWindow w;
  const HEADER_NOLT_ARRAY& view = view_header();
  w.area = view.find_included_area(a.get_header());
  w.stride_x = cells_per_pixel(view.dx, a.dx);
  w.stride_y = cells_per_pixel(view.dy, a.dy);
  w.quad_width = w.stride_x * a.dx;
  w.quad_height = w.stride_y * a.dy;
  return w;
}

// Number of indices first, first + stride, ... up to last.
int64_t stride_count(int32_t first, int32_t last, int32_t stride) {
  const int64_t span = int64_t{stride} + last - first;
  return span > 0 ? span / stride : 0;
}

}  // namespace

HEADER_NOLT_ARRAY& view_header() {
  static HEADER_NOLT_ARRAY view;
  return view;
}

bool NOLT_ARRAY::plot_needs_update_array() {
  const DrawingWindow w = drawing_window(*this);
  // The layers are not compared: only 2D drawings exist.
  return w.area.i_first != plot_window[0] || w.area.i_last != plot_window[1] ||
         w.area.j_first != plot_window[2] || w.area.j_last != plot_window[3] ||
         w.stride_x != plot_step_x || w.stride_y != plot_step_y ||
         w.quad_width != plot_cell_dx || w.quad_height != plot_cell_dy;
}

void NOLT_REAL_2D::plot_real_2d(const PLOT_OPTIONS& options) {
  using namespace gl;
  const DrawingWindow w = drawing_window(*this);
  plot_window = {w.area.i_first, w.area.i_last, w.area.j_first,
                 w.area.j_last, w.area.k_first, w.area.k_last};
  plot_step_x = w.stride_x;
  plot_step_y = w.stride_y;
  plot_cell_dx = w.quad_width;
  plot_cell_dy = w.quad_height;

  if (options.lighting) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, options.diffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, options.ambient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, options.specular.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, options.shininess);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
  }

  const NOLT_PALETTE* used = options.palette;
  if (used == nullptr) {
    if (options.update_palette) {
      update_palette_real_2d(
          nullvalue,
          std::array<int32_t, 4>{w.area.i_first, w.area.i_last, w.area.j_first, w.area.j_last},
          false, true);
    }
    used = &palette;
  }

  write_list() << "Painting...";
  const int64_t columns = stride_count(w.area.i_first, w.area.i_last, w.stride_x);
  const int64_t rows = stride_count(w.area.j_first, w.area.j_last, w.stride_y);
  const bool masked = has_mask();
  for (int64_t c = 0; c < columns; ++c) {
    const int64_t i = w.area.i_first + c * w.stride_x;
    // Only cells that the values hold are drawn.
    if (i < 1 || i > values.size(1)) continue;
    for (int64_t r = 0; r < rows; ++r) {
      const int64_t j = w.area.j_first + r * w.stride_y;
      if (j < 1 || j > values.size(2)) continue;
      // The group is drawn on its first cell's flag alone.
      if (masked && (i > mask.size(1) || j > mask.size(2) || !mask_flag(mask(i, j, 1)))) continue;
      const double xc = index_to_coordinate(static_cast<int32_t>(i), origx, dx);
      const double yc = index_to_coordinate(static_cast<int32_t>(j), origy, dy);
      const double x0 = xc - w.quad_width / 2.0;
      const double y0 = yc - w.quad_height / 2.0;
      const double z = values(i, j) * options.vertical_scale;
      const std::array<uint8_t, 3> rgb = used->get_palette_color(values(i, j));
      glBegin(GL_QUADS);
      // With lighting the quads take the current colour through the colour material.
      if (!options.lighting) glColor3ub(rgb[0], rgb[1], rgb[2]);
      glVertex3d(x0, y0, z);
      glVertex3d(x0 + w.quad_width, y0, z);
      glVertex3d(x0 + w.quad_width, y0 + w.quad_height, z);
      glVertex3d(x0, y0 + w.quad_height, z);
      glNormal3f(0.0f, 0.0f, 1.0f);
      glEnd();
    }
  }
  write_list() << "Drying!";

  if (options.lighting) {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
  }
}

void NOLT_INTEGER_2D::plot_integer_2d(const PLOT_OPTIONS& /*options*/) {
  using namespace gl;
  const bool masked = has_mask();
  const int64_t ni = std::min<int64_t>(nbx, values.size(1));
  const int64_t nj = std::min<int64_t>(nby, values.size(2));
  for (int64_t i = 1; i <= ni; ++i) {
    for (int64_t j = 1; j <= nj; ++j) {
      if (masked && (i > mask.size(1) || j > mask.size(2) || !mask_flag(mask(i, j, 1)))) continue;
      // Red in the lowest byte, then green, then blue.
      const auto packed = static_cast<uint32_t>(values(i, j));
      const double x0 = (i - 1) * dx + origx;
      const double y0 = (j - 1) * dy + origy;
      glBegin(GL_QUADS);
      glColor3ub(packed & 0xFFu, (packed >> 8) & 0xFFu, (packed >> 16) & 0xFFu);
      glVertex3d(x0, y0, 0.0);
      glVertex3d(x0 + dx, y0, 0.0);
      glVertex3d(x0 + dx, y0 + dy, 0.0);
      glVertex3d(x0, y0 + dy, 0.0);
      glEnd();
    }
  }
}

bool NOLT_ARRAY::is_point_inside(const VECTOR& vector) const {
  if (vector.first_segment == nullptr || vector.first_segment->vertex == nullptr) return false;
  // The header of the files, read into an array of the same family: this one stays as it is.
  std::unique_ptr<NOLT_ARRAY> files;
  if (dynamic_cast<const NOLT_REAL_MB_2D*>(this) != nullptr ||
      dynamic_cast<const NOLT_INTEGER_MB_2D*>(this) != nullptr) {
    files = std::make_unique<NOLT_REAL_MB_2D>();
  } else {
    files = std::make_unique<NOLT_REAL_2D>();
  }
  files->file_name = file_name;
  files->read_header();
  const double x = vector.first_segment->vertex->x;
  const double y = vector.first_segment->vertex->y;
  // Bounds included, in the arrays' own frame (no translation).
  return files->origx <= x && x <= files->origx + files->nbx * files->dx && files->origy <= y &&
         y <= files->origy + files->nby * files->dy;
}

}  // namespace nolt
