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
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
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
    // NaN cells under a NaN no-data value would otherwise spread into their neighbours' slopes.
    deselect_nan_nodata_cells(*this, *nodata);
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

// The raw data files that a part is patched into in place: the own layout (southern row
// first) and the EHdr floats (northern row first). They must hold 32-bit reals on this array's
// cells: a header of the file that says otherwise stops the write before a byte is written.
void require_layout_of_file(const NOLT_REAL_2D& whole, const std::string& name, bool ehdr) {
  const std::string header =
      ehdr ? name.substr(0, name.size() - 3) + "hdr" : concatenate_texts(name, ".txt");
  if (!file_exists(header)) return;
  NOLT_REAL_2D file;
  file.file_name = name;
  file.read_header();
  if (!ehdr && file.storage_type != 1) {
    stop("The header file " + header + " gives TypeEnregistrement = " +
         integer_to_text(file.storage_type) +
         ": a part of 32-bit reals is not written into its data file, nothing is written");
  }
  if (file.nbx != whole.nbx || file.nby != whole.nby) {
    stop("The header file " + header + " gives " + integer_to_text(file.nbx) + " x " +
         integer_to_text(file.nby) + " cells, not the " + integer_to_text(whole.nbx) + " x " +
         integer_to_text(whole.nby) + " of the array: nothing is written");
  }
}

// The window of the array's cells that the part covers, and the shift from the part's cells
// to the array's: part cell (p, q) lands on array cell (p + shift_i, q + shift_j).
struct PART_WINDOW {
  int32_t i_first = 0, i_last = -1, j_first = 0, j_last = -1;
  int32_t shift_i = 0, shift_j = 0;
  bool empty() const { return i_first > i_last || j_first > j_last; }
};

PART_WINDOW part_window(const NOLT_REAL_2D& whole, const NOLT_REAL_2D& part) {
  HEADER_NOLT_ARRAY header = whole.get_header();
  const INCLUDED_AREA area = part.get_included_area(header);
  free_header_storage(header);
  PART_WINDOW w;
  // The array cell under the part's cell (1, 1), in world coordinates.
  w.shift_i = coordinate_to_index(part.origx + part.translx + 0.5 * part.dx,
                                  whole.origx + whole.translx, whole.dx) -
              1;
  w.shift_j = coordinate_to_index(part.origy + part.transly + 0.5 * part.dy,
                                  whole.origy + whole.transly, whole.dy) -
              1;
  // Only the part's cells that its storage holds, and none outside the array.
  const auto part_nbx = static_cast<int32_t>(std::min<int64_t>(part.nbx, part.values.size(1)));
  const auto part_nby = static_cast<int32_t>(std::min<int64_t>(part.nby, part.values.size(2)));
  w.i_first = std::max({area.i_first, 1, 1 + w.shift_i});
  w.i_last = std::min({area.i_last, whole.nbx, part_nbx + w.shift_i});
  w.j_first = std::max({area.j_first, 1, 1 + w.shift_j});
  w.j_last = std::min({area.j_last, whole.nby, part_nby + w.shift_j});
  return w;
}

// A file of other counts than the array's cannot take the part at the array's cells.
void require_counts_of_file(const NOLT_REAL_2D& whole, const std::string& name, int32_t nbx,
                            int32_t nby) {
  if (nbx == whole.nbx && nby == whole.nby) return;
  stop("The file " + name + " holds " + integer_to_text(nbx) + " x " + integer_to_text(nby) +
       " cells, not the " + integer_to_text(whole.nbx) + " x " + integer_to_text(whole.nby) +
       " of the array: nothing is written");
}

// A file whose values are text or converted (ESRI ASCII, the ".hdr" text export, GeoTIFF)
// cannot be patched: it is read whole, takes the part's cells and is written again through
// the writer of its form, which replaces it only once complete. A missing file starts as
// no-data on the array's cells.
void rewrite_with_part(const NOLT_REAL_2D& whole, const NOLT_REAL_2D& part,
                       const std::string& name, const PART_WINDOW& w) {
  NOLT_REAL_2D file;
  const bool exists = file_exists(name);
  const bool text_export = get_file_extension(name) == ".hdr";
  const std::string flt = name.substr(0, name.size() - 3) + "flt";
  if (text_export && file_exists(flt)) {
    stop("The file " + name + " is the header of " + flt +
         ": a part is not written into it as a text export, nothing is written");
  }
  if (exists && text_export) {
    // The text export: the corner header, three lines of its own, then the value rows.
    const FOREIGN_GRID_HEADER h = read_esri_ascii_header(name);
    require_counts_of_file(whole, name, h.nbx, h.nby);
    file.init_header_values(1, h.nbx, h.nby, h.dx, h.dy, h.origx, h.origy, 0.0, 0.0);
    file.allocate();
    if (h.nodata) file.nullvalue = static_cast<float>(*h.nodata);
    read_text_value_rows(name, h.header_lines + 3, file.values);
  } else if (exists) {
    file.read_array(name);
    require_counts_of_file(whole, name, file.nbx, file.nby);
  } else {
    HEADER_NOLT_ARRAY h = whole.get_header();
    file.init_from_header_real_2d(h);
    free_header_storage(h);
    file.nullvalue = whole.nullvalue != 0.0f ? whole.nullvalue : -999.0f;
    file.values.fill(file.nullvalue);
  }
  if (w.empty()) return;
  for (int32_t j = w.j_first; j <= w.j_last; ++j) {
    for (int32_t i = w.i_first; i <= w.i_last; ++i) {
      file.values(i, j) = part.values(i - w.shift_i, j - w.shift_j);
    }
  }
  file.write_array_within_size(name);
}

}  // namespace

void NOLT_REAL_2D::write_part_real_2d(const NOLT_REAL_2D& part) {
  const std::string name = trimmed_name(file_name);
  require_cells_of_file(*this, part, name);
  const std::string extension = get_file_extension(name);
  if (extension == ".asc" || extension == ".hdr" || extension == ".tif") {
    rewrite_with_part(*this, part, name, part_window(*this, part));
    return;
  }
  // The EHdr floats hold the northern row first.
  const bool north_first = extension == ".flt";
  require_layout_of_file(*this, name, north_first);
  // Not truncated: the cells that the part does not cover keep their bytes.
  const int fd = open_file_descriptor(name, O_WRONLY | O_CREAT);
  if (fd < 0) stop("Error opening file: " + name);

  const PART_WINDOW window = part_window(*this, part);
  const int32_t i_first = window.i_first, i_last = window.i_last;
  const int32_t j_first = window.j_first, j_last = window.j_last;
  const int32_t shift_i = window.shift_i, shift_j = window.shift_j;
  const int32_t rows = nby;
  const int32_t row_length = nbx;
  int failed_errno = 0;

  if (i_first <= i_last && j_first <= j_last) {
    const size_t bytes = static_cast<size_t>(i_last - i_first + 1) * sizeof(float);
    const float* source = part.values.data();
    const int64_t part_row = part.values.size(1);
    // Rows go to disjoint byte ranges of the one descriptor, each in one positional write.
#pragma omp parallel for default(none)                                                          \
    shared(fd, bytes, source, part_row, i_first, j_first, j_last, shift_i, shift_j, row_length, \
               rows, north_first)                                                             \
        reduction(max                                                                           \
                  : failed_errno) schedule(static)
    for (int32_t j = j_first; j <= j_last; ++j) {
      const float* from =
          source + static_cast<int64_t>(j - shift_j - 1) * part_row + (i_first - shift_i - 1);
      const int32_t r = north_first ? rows - j + 1 : j;
      const off_t at = static_cast<off_t>(linear_index_2d_times_four(i_first, r, row_length) - 1);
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
