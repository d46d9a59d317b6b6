#include "results/blocks/bloc_file.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The cell count of the extent from `low` to `high`, the quotient truncated toward zero; a
// quotient that no count can hold stops, naming the block file and its grid. A quotient that
// falls short of the next whole count by no more than the round-off of the subtraction and the
// division (0.3 / 0.1 gives 2.9999999999999996) is that count: an extent of whole cells keeps
// its last cell. A partial cell is still dropped.
int32_t truncated_count(double low, double high, double size, std::string_view grid,
                        std::string_view file) {
  const double extent = high - low;
  double q = std::trunc(extent / size);
  if (std::isfinite(q)) {
    const double exact = extent / size;
    const double slack = 4.0 * std::numeric_limits<double>::epsilon() *
                         ((std::abs(low) + std::abs(high)) / std::abs(size) + std::abs(exact));
    const double whole = q + (exact >= 0.0 ? 1.0 : -1.0);
    if (std::abs(whole - exact) <= slack) q = whole;
  }
  if (!std::isfinite(q) || q < std::numeric_limits<int32_t>::min() ||
      q > std::numeric_limits<int32_t>::max()) {
    stop("The block file " + std::string(file) + " gives " + std::string(grid) +
         " no cell count: extent" + list_directed_double(extent) + " over cell size" +
         list_directed_double(size));
  }
  return static_cast<int32_t>(q);
}

HEADER_NOLT_ARRAY grid_header(int32_t nbx, int32_t nby, double dx, double dy, double ox, double oy,
                              int32_t nb_blocks) {
  HEADER_NOLT_ARRAY h;
  h.nbx = nbx;
  h.nby = nby;
  h.nbz = 0;
  h.dx = dx;
  h.dy = dy;
  h.dz = 0.0;
  h.origx = ox;
  h.origy = oy;
  h.origz = 0.0;
  h.nb_blocks = nb_blocks;
  return h;
}

// Vertices of a polygon: `count` lines of x, y (and v with values), appended and closed. A
// vertex that is no finite number places no cell inside or outside: it stops, naming the file,
// the polygon and the vertex.
void read_polygon(ListRecordFile& file, VECTOR& polygon, int64_t count, bool with_values,
                  const std::string& path, const std::string& what) {
  for (int64_t k = 1; k <= count; ++k) {
    double x = 0.0, y = 0.0, v = 0.0;
    if (with_values) {
      file.read({&x, &y, &v});
    } else {
      file.read({&x, &y});
    }
    if (!(std::isfinite(x) && std::isfinite(y))) {
      stop("The block file " + path + " gives vertex " + std::to_string(k) + " of " + what +
           " a coordinate that is no finite number:" + list_directed_double(x) +
           list_directed_double(y));
    }
    polygon.add_point_to_vector(x, y);
    if (with_values && v != 0.0) polygon.current_segment->edge_valid = false;
  }
  polygon.close_vector();
}

}  // namespace

// ---- BLOC_EXTENT ----------------------------------------------------------------------------

void BLOC_EXTENT::read_bloc_extent(ListRecordFile& file) {
  int32_t m = 0;
  file.read({&m});
  read_polygon(file, polygon, m, false, parent->file_name(), "the outline of a block");
  file.read({&xmin, &xmax});
  file.read({&ymin, &ymax});
}

HEADER_NOLT_ARRAY BLOC_EXTENT::compute_bloc_extent_header() const {
  const HEADER_NOLT_ARRAY g = parent->get_bloc_file_header();
  const std::string& file = parent->file_name();
  return grid_header(truncated_count(xmin, xmax, dx, "a block grid", file),
                     truncated_count(ymin, ymax, dy, "a block grid", file), dx, dy, xmin - g.origx,
                     ymin - g.origy, 0);
}

void BLOC_EXTENT::set_bloc_extent_from_vector() {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  polygon.get_vector_bounds(x0, x1, y0, y1);
  const BLOC_FILE& f = *parent;
  xmin = round_to_multiple(x0, f.rounding_dx) - 2.0 * dx - f.margin_x;
  xmax = round_to_multiple(x1, f.rounding_dx) + 2.0 * dx + f.margin_x;
  ymin = round_to_multiple(y0, f.rounding_dy) - 2.0 * dy - f.margin_y;
  ymax = round_to_multiple(y1, f.rounding_dy) + 2.0 * dy + f.margin_y;
}

// ---- BLOC_FILE ------------------------------------------------------------------------------

void BLOC_FILE::init_bloc_file(std::string_view name) {
  read_bloc_file(name);
  allocate_bloc_masks();
}

void BLOC_FILE::read_bloc_file(std::string_view name) {
  const std::string path(trim_trailing_blanks(name));
  if (read_ || blocks.is_allocated()) {
    stop("The block file " + path + " is read into blocks that were read before");
  }
  read_ = true;
  path_ = path;
  ListRecordFile file(path);
  file.read({&nb_blocks, &second_integer});
  int32_t n = 0;
  file.read({&n});
  polygon_has_values = n < 0;
  // The blocks are made as the file gives them: a count beyond what it holds stops at its end.
  read_polygon(file, general_polygon, std::abs(int64_t(n)), polygon_has_values, path,
               "the general polygon");
  std::vector<std::unique_ptr<BLOC_EXTENT>> read_blocks;
  for (int32_t i = 1; i <= nb_blocks; ++i) {
    auto& b = read_blocks.emplace_back(std::make_unique<BLOC_EXTENT>());
    b->parent = this;
    b->read_bloc_extent(file);
  }
  for (int32_t i = 1; i <= nb_blocks; ++i) {
    BLOC_EXTENT& b = *read_blocks[size_t(i - 1)];
    file.read({&b.dx, &b.dy});
    if (!(std::isfinite(b.dx) && std::isfinite(b.dy) && b.dx > 0.0 && b.dy > 0.0)) {
      stop("The block file " + path + " gives block " + std::to_string(i) +
           " a cell size that is not a positive number:" + list_directed_double(b.dx) +
           list_directed_double(b.dy));
    }
  }
  blocks.allocate(std::max(nb_blocks, 0));
  for (int32_t i = 1; i <= blocks.size(); ++i) blocks(i) = std::move(read_blocks[size_t(i - 1)]);
}

HEADER_NOLT_ARRAY BLOC_FILE::get_bloc_file_header() const {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300, dx = 1e300, dy = 1e300;
  for (int32_t i = 1; i <= blocks.size(); ++i) {
    const BLOC_EXTENT& b = block(i);
    x0 = std::min(x0, b.xmin);
    x1 = std::max(x1, b.xmax);
    y0 = std::min(y0, b.ymin);
    y1 = std::max(y1, b.ymax);
    dx = std::min(dx, b.dx);
    dy = std::min(dy, b.dy);
  }
  return grid_header(truncated_count(x0, x1, dx, "the general grid", path_),
                     truncated_count(y0, y1, dy, "the general grid", path_), dx, dy, x0, y0,
                     nb_blocks);
}

void BLOC_FILE::allocate_bloc_masks() {
  const HEADER_NOLT_ARRAY g = get_bloc_file_header();
  // A grid without a cell along x or y holds nothing to compute, while its mask would still
  // take a row as long as its other count.
  const auto without_cells = [](const HEADER_NOLT_ARRAY& h) { return h.nbx < 1 || h.nby < 1; };
  const auto extent_text = [](double x0, double x1, double y0, double y1,
                              const HEADER_NOLT_ARRAY& h) {
    return ": extent" + list_directed_double(x0) + list_directed_double(x1) +
           list_directed_double(y0) + list_directed_double(y1) + " at cell size" +
           list_directed_double(h.dx) + list_directed_double(h.dy) + ", " + std::to_string(h.nbx) +
           " by " + std::to_string(h.nby) + " cells";
  };
  if (blocks.size() < 1) {
    stop("The block file " + path_ +
         " gives no block to make grids of: " + std::to_string(nb_blocks) + " blocks");
  }
  if (without_cells(g)) {
    double x1 = -1e300, y1 = -1e300;
    for (int32_t i = 1; i <= blocks.size(); ++i) {
      x1 = std::max(x1, block(i).xmax);
      y1 = std::max(y1, block(i).ymax);
    }
    stop("The block file " + path_ + " gives a general grid without cells" +
         extent_text(g.origx, x1, g.origy, y1, g));
  }
  for (int32_t i = 1; i <= blocks.size(); ++i) {
    const BLOC_EXTENT& b = block(i);
    const HEADER_NOLT_ARRAY h = b.compute_bloc_extent_header();
    if (without_cells(h)) {
      stop("The block file " + path_ + " gives block " + std::to_string(i) +
           " a grid without cells" + extent_text(b.xmin, b.xmax, b.ymin, b.ymax, h));
    }
  }
  HEADER_NOLT_ARRAY single = g;
  single.nb_blocks = 0;
  general_mask.init_from_header_real_2d(single);
  block_masks.init_from_header_real_mb_2d(g);
  for (int32_t i = 1; i <= blocks.size() && i <= block_masks.real_blocks.size(); ++i) {
    block_masks.real_blocks(i).init_from_header_real_2d(block(i).compute_bloc_extent_header());
  }
}

void BLOC_FILE::write_block_masks(std::string_view base_name) {
  const std::string base(trim_trailing_blanks(base_name));
  general_mask.write_array_within_size(base + "_napgen.bin");
  block_masks.write_array_within_size(base + "_napbloc.bin");
}

}  // namespace nolt
