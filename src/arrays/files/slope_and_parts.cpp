// Slope grids of a single-precision array read from its files, and partial writes of a smaller
// array into the data file of a larger one.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Adds to r the squared slope along one line of n cells, cell k at v[k * stride] (single
// precision): central differences inside, one-sided ones at the ends and beside unselected
// cells; nothing where a cell or all its neighbours are unselected.
void add_squared_slope(float* r, const float* v, const uint8_t* m, int64_t n, int64_t stride,
                       int64_t mask_stride, float d) {
  auto sel = [&](int64_t k) { return mask_flag(m[k * mask_stride]); };
  auto val = [&](int64_t k) { return v[k * stride]; };
  auto add = [&](int64_t k, float s) { r[k * stride] += s * s; };
  if (sel(0) && sel(1)) add(0, (val(1) - val(0)) / d);
  if (sel(n - 1) && sel(n - 2)) add(n - 1, (val(n - 1) - val(n - 2)) / d);
  for (int64_t k = 1; k < n - 1; ++k) {
    if (!sel(k)) continue;
    const bool before = sel(k - 1);
    const bool after = sel(k + 1);
    if (before && after) {
      add(k, (val(k + 1) - val(k - 1)) / d * 0.5f);
    } else if (before) {
      add(k, (val(k) - val(k - 1)) / d);
    } else if (after) {
      add(k, (val(k + 1) - val(k)) / d);
    }
  }
}

}  // namespace

void NOLT_REAL_2D::compute_slope_real_2d(std::string_view input_name, int32_t option,
                                         std::optional<float> nodata,
                                         std::optional<std::string> output_name,
                                         const HEADER_NOLT_ARRAY* window,
                                         std::optional<bool> reallocate) {
  read_array(input_name, window, reallocate.value_or(false));
  // Storage kept from another header (read without reallocation) does not hold these cells.
  if (values.size(1) != std::max(nbx, 0) || values.size(2) != std::max(nby, 0)) {
    stop("The values of " + file_name + " do not hold its " + integer_to_text(nbx) + " x " +
         integer_to_text(nby) + " cells: read it with reallocation");
  }

  // A mask left from another grid cannot describe these cells.
  if (has_mask() && (mask.size(1) != std::max(nbx, 1) || mask.size(2) != std::max(nby, 1))) {
    mask.deallocate();
  }
  // Selected: the cells that hold data.
  if (nodata.has_value()) {
    FILTER_HEADER condition;
    condition.filter_code = 6;  // not equal
    condition.real_value = *nodata;
    select_cells_by_condition(condition);
  } else {
    if (!has_mask()) reset_mask();
    mask.fill(mask_true);
  }

  NOLT_REAL_2D result;
  result.set_header(get_header());
  result.storage_type = 1;
  result.nb_blocks = 0;
  result.allocate_real_2d();

  if (option >= 1 && option <= 3 && nbx >= 1 && nby >= 1) {
    float* r = result.values.data();
    const float* v = values.data();
    const uint8_t* m = mask.data();
    // The mask rows are max(1, nbx) long, like the values rows here (nbx >= 1).
    const int64_t mask_row = mask.size(1);
    if (nbx >= 2 && (option == 1 || option == 3)) {
      const float d = static_cast<float>(dx);
      for (int64_t j = 0; j < nby; ++j) {
        add_squared_slope(r + j * nbx, v + j * nbx, m + j * mask_row, nbx, 1, 1, d);
      }
    }
    if (nby >= 2 && (option == 2 || option == 3)) {
      const float d = static_cast<float>(dy);
      for (int64_t i = 0; i < nbx; ++i) {
        add_squared_slope(r + i, v + i, m + i, nby, nbx, mask_row, d);
      }
    }
    // The surface factor adds 1 under the root, selected or not.
    const float one = option == 3 ? 1.0f : 0.0f;
    for (float& c : result.values) c = std::sqrt(c + one);
  }

  if (output_name.has_value()) result.write_array_within_size(*output_name);
}

namespace {

// A part is written cell for cell: its cells must be the file's cells, of the same sizes and
// on the same lines (the offset between the origins a whole number of cells).
void require_cells_of_file(const NOLT_REAL_2D& whole, const NOLT_REAL_2D& part,
                           const std::string& name) {
  const auto same_size = [](double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
  };
  const auto on_lines = [](double offset, double cell) {
    const double k = offset / cell;
    return std::isfinite(k) && std::fabs(k - std::round(k)) <= 1e-6;
  };
  const bool sizes = same_size(part.dx, whole.dx) && same_size(part.dy, whole.dy);
  if (sizes && whole.dx != 0.0 && whole.dy != 0.0 &&
      on_lines(part.origx + part.translx - (whole.origx + whole.translx), whole.dx) &&
      on_lines(part.origy + part.transly - (whole.origy + whole.transly), whole.dy)) {
    return;
  }
  const auto text = [](double v) { return std::string(trim_blanks(list_directed_double(v))); };
  stop("The part of cells " + text(part.dx) + " x " + text(part.dy) + " from (" +
       text(part.origx + part.translx) + ", " + text(part.origy + part.transly) +
       ") does not lie on the cells of " + name + " (" + text(whole.dx) + " x " + text(whole.dy) +
       " from (" + text(whole.origx + whole.translx) + ", " + text(whole.origy + whole.transly) +
       ")): nothing is written");
}

}  // namespace

void NOLT_REAL_2D::write_part_real_2d(const NOLT_REAL_2D& part) {
  const std::string name = trimmed_name(file_name);
  require_cells_of_file(*this, part, name);
  // Not truncated: the cells that the part does not cover keep their bytes.
  const int fd = open_file_descriptor(name, O_WRONLY | O_CREAT);
  if (fd < 0) stop("Error opening file: " + name);

  const HEADER_NOLT_ARRAY whole = get_header();
  const INCLUDED_AREA area = part.get_included_area(whole);
  // The array cell under the part's cell (1, 1), in world coordinates: part cell (p, q) lands
  // on array cell (p + shift_i, q + shift_j).
  const int32_t shift_i =
      coordinate_to_index(part.origx + part.translx + 0.5 * part.dx, origx + translx, dx) - 1;
  const int32_t shift_j =
      coordinate_to_index(part.origy + part.transly + 0.5 * part.dy, origy + transly, dy) - 1;
  // Cells of the part outside the array are not written.
  const int32_t i_first = std::max({area.i_first, 1, 1 + shift_i});
  // Only the part's cells that its storage holds.
  const auto part_nbx = static_cast<int32_t>(std::min<int64_t>(part.nbx, part.values.size(1)));
  const auto part_nby = static_cast<int32_t>(std::min<int64_t>(part.nby, part.values.size(2)));
  const int32_t i_last = std::min({area.i_last, nbx, part_nbx + shift_i});
  const int32_t j_first = std::max({area.j_first, 1, 1 + shift_j});
  const int32_t j_last = std::min({area.j_last, nby, part_nby + shift_j});
  const int32_t row_length = nbx;
  int failed_errno = 0;

  if (i_first <= i_last && j_first <= j_last) {
    const size_t bytes = static_cast<size_t>(i_last - i_first + 1) * sizeof(float);
    const float* source = part.values.data();
    const int64_t part_row = part.values.size(1);
    // Rows go to disjoint byte ranges of the one descriptor, each in one positional write.
#pragma omp parallel for default(none)                                                          \
    shared(fd, bytes, source, part_row, i_first, j_first, j_last, shift_i, shift_j, row_length) \
        reduction(max                                                                           \
                  : failed_errno) schedule(static)
    for (int32_t j = j_first; j <= j_last; ++j) {
      const float* from =
          source + static_cast<int64_t>(j - shift_j - 1) * part_row + (i_first - shift_i - 1);
      const off_t at = static_cast<off_t>(linear_index_2d_times_four(i_first, j, row_length) - 1);
      size_t done = 0;
      while (done < bytes) {
        const ssize_t w = pwrite(fd, reinterpret_cast<const char*>(from) + done, bytes - done,
                                 at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          failed_errno = std::max(failed_errno, w < 0 ? errno : EIO);
          break;
        }
        done += static_cast<size_t>(w);
      }
    }
  }
  const int closed = ::close(fd);
  if (failed_errno != 0 || closed != 0) stop("Error writing file: " + name);
}

}  // namespace nolt
