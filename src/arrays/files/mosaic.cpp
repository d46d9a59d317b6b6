// Mosaic levels of a real array: a chain of coarser copies, each made from the file of the
// level before by averaging blocks of factor x factor cells, so that arrays larger than the
// memory can be handled (a level whose input passes the memory limit is made band by band),
// and the ".mosaic" index that lists them.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "arrays/files/pixmap.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The settings a call passes on to the later calls that pass none.
struct MosaicSettings {
  std::atomic<int32_t> factor{2};
  std::atomic<int32_t> memory_limit{500};  // megabytes
};

MosaicSettings& mosaic_settings() {
  static MosaicSettings settings;
  return settings;
}

void require_positive(int32_t value, const char* what) {
  if (value < 1)
    stop(std::string("The ") + what + " of a mosaic must be at least 1, not " +
         integer_to_text(value));
}

// Every cell of Q takes the mean of its block of f x f cells of P; with no-data the cells of
// P whose mask flag is off are left out, and a block without any keeps Q's value.
void average_blocks(const NOLT_REAL_2D& p, NOLT_REAL_2D& q, int32_t f, bool with_nodata) {
  const int64_t qi = std::min<int64_t>(q.nbx, q.values.size(1));
  const int64_t qj = std::min<int64_t>(q.nby, q.values.size(2));
  // Blocks that the fine values do not wholly hold (past the file's last row) are not made.
  const int64_t pi = p.values.size(1);
  const int64_t pj = p.values.size(2);
  const int64_t mi = with_nodata ? p.mask.size(1) : 0;
  if (with_nodata && (p.mask.size(1) < pi || p.mask.size(2) < pj)) return;
  const float cells = static_cast<float>(int64_t{f} * f);
  const float* fine = p.values.data();
  const uint8_t* flags = with_nodata ? p.mask.data() : nullptr;
  float* coarse = q.values.data();
  const int64_t q_row = q.values.size(1);
  for (int64_t J = 0; J < qj; ++J) {
    const int64_t j0 = J * f;
    if (j0 + f > pj) break;
    for (int64_t I = 0; I < qi; ++I) {
      const int64_t i0 = I * f;
      if (i0 + f > pi) break;
      // Row after row of the block, x fastest, in single precision.
      float sum = 0.0f;
      int32_t count = 0;
      for (int64_t j = j0; j < j0 + f; ++j) {
        const float* row = fine + j * pi + i0;
        if (flags == nullptr) {
          for (int32_t i = 0; i < f; ++i) sum += row[i];
        } else {
          const uint8_t* row_flags = flags + j * mi + i0;
          for (int32_t i = 0; i < f; ++i) {
            if (!mask_flag(row_flags[i])) continue;
            sum += row[i];
            ++count;
          }
        }
      }
      float& target = coarse[J * q_row + I];
      if (flags == nullptr) {
        target = sum / cells;
      } else if (count > 0) {
        target = sum / static_cast<float>(count);
      }
    }
  }
}

void select_data_cells(NOLT_REAL_2D& p, float nodata) {
  p.filter.filter_code = 6;
  p.filter.real_value = nodata;
  p.select_cells_by_condition(p.filter);
  deselect_nan_nodata_cells(p, nodata);
}

// For positive a and b; a near the largest 64-bit count does not wrap.
int64_t ceil_div(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

void reset_mosaic_settings() {
  mosaic_settings().factor.store(2);
  mosaic_settings().memory_limit.store(500);
}

void NOLT_REAL_2D::build_mosaic(std::optional<int32_t> nb_levels, std::optional<int32_t> factor,
                                std::optional<std::vector<int32_t>> factors,
                                std::optional<std::string> name,
                                std::optional<int32_t> memory_limit, std::optional<float> nodata) {
  MosaicSettings& settings = mosaic_settings();
  int32_t levels = nb_levels.value_or(0);
  if (factor) {
    require_positive(*factor, "factor");
    settings.factor.store(*factor);
  }
  if (memory_limit) {
    require_positive(*memory_limit, "memory limit");
    settings.memory_limit.store(*memory_limit);
  }
  // Read once: a call made meanwhile from elsewhere changes nothing of this one.
  const int32_t default_factor = settings.factor.load();
  const int32_t limit = settings.memory_limit.load();
  if (factors) {
    for (int32_t f : *factors) require_positive(f, "factor");
  }

  if (name) {
    file_name = clean_text(*name);
    read_header();
  }
  if (levels == 0) {
    // Levels while the coarser grid keeps at least one factor of cells along both axes.
    if (default_factor < 2) {
      stop("The level count of a mosaic needs a factor of at least 2, not " +
           integer_to_text(default_factor));
    }
    const int32_t smaller = std::min(nbx, nby);
    if (smaller >= 1) {
      levels = static_cast<int32_t>(
                   std::ceil(std::log(double(smaller)) / std::log(double(default_factor)))) -
               2;
    }
  }
  std::vector<int32_t> list =
      factors ? *factors : std::vector<int32_t>(size_t(std::max(levels, 0)), default_factor);
  levels = std::min(static_cast<int32_t>(list.size()), levels);

  const std::string index_name = trimmed_name(file_name) + ".mosaic";
  std::string index = "cumulative_step\tlocal_step\tDx\tDy\tFilename\n";
  NOLT_REAL_2D level;
  std::string current = trimmed_name(file_name);
  int64_t cumulative = 1;
  int64_t fine_nbx = nbx;
  int64_t fine_nby = nby;
  for (int32_t k = 1; k <= levels; ++k) {
    const int32_t f = list[size_t(k - 1)];
    // The chain ends before a level without cells.
    if (fine_nbx / f < 1 || fine_nby / f < 1) break;
    std::string output;
    level.build_mosaic_step(current, output, f, limit, nodata);
    current = output;
    cumulative *= f;
    fine_nbx = level.nbx;
    fine_nby = level.nby;
    index += format_integer(cumulative, 12) + "\t" + format_integer(f, 12) + "\t" +
             format_fixed(level.dx, 15, 5) + "\t" + format_fixed(level.dy, 15, 5) + "\t" +
             fit_text(get_file_name_of_path(current), 255) + "\n";
  }
  level.release();
  if (!write_whole_file(index_name, index)) stop("Error writing file: " + index_name);
}

void NOLT_REAL_2D::build_mosaic_step(std::string_view input_name, std::string& output_name,
                                     int32_t factor, int32_t memory_limit,
                                     std::optional<float> nodata) {
  require_positive(factor, "factor");
  require_positive(memory_limit, "memory limit");
  const int32_t f = factor;
  // This array takes the level's header; P is the fine input.
  NOLT_REAL_2D p;
  file_name = clean_text(input_name);
  p.file_name = file_name;
  read_header();
  p.read_header();

  nbx /= f;
  nby /= f;
  dx *= f;
  dy *= f;
  bytes_per_value = 4;
  p.bytes_per_value = 4;
  storage_type = 1;  // the level file holds raw 4-byte reals
  output_name = remove_file_extension(file_name) + "_m_s" + clean_text(integer_to_text(f)) + ".bin";
  file_name = output_name;
  // The level's header takes its place once its values are in theirs: a stop before leaves
  // the level that was there, header and values.
  const std::unique_ptr<TEXT_OUTPUT> header = stage_array_header(*this, std::nullopt);

  const bool with_nodata = nodata.has_value();
  const float start = nodata.value_or(0.0f);
  NOLT_REAL_2D q;
  const int64_t size = p.get_size_in_megabytes();
  if (size <= memory_limit) {
    p.read_array(p.file_name);
    if (with_nodata) select_data_cells(p, *nodata);
    HEADER_NOLT_ARRAY h = get_header();
    q.init_from_header_real_2d(h);
    q.values.fill(start);
    average_blocks(p, q, f, with_nodata);
    WholeFile out;
    if (!out.open(output_name)) stop("Error writing file: " + output_name);
    out.write(q.values.data(), static_cast<size_t>(q.values.size()) * sizeof(float));
    out.commit();
    if (header) header->close();
    q.release();
    p.release();
    return;
  }

  // Bands of R' = r f fine rows (r coarse rows), each written at its place into a file made
  // whole first, under a name of its own until the last band is in.
  const int64_t bands = ceil_div(size, memory_limit);
  const int64_t fine_rows = ceil_div(std::max(p.nby, 1), bands);
  const int32_t coarse_rows = static_cast<int32_t>(ceil_div(fine_rows, f));
  const int32_t band_rows = coarse_rows * f;
  HEADER_NOLT_ARRAY fine_band = p.get_header();
  fine_band.nby = band_rows;
  HEADER_NOLT_ARRAY coarse_band = get_header();
  coarse_band.nby = coarse_rows;
  // A fine band of more cells than a grid may have is refused before the coarse band is made.
  require_grid_storage("The bands of " + p.file_name + " (nbx = " + integer_to_text(p.nbx) +
                           ", " + integer_to_text(band_rows) + " rows a band)",
                       {double(p.nbx), double(band_rows)}, sizeof(float));
  q.init_from_header_real_2d(coarse_band);

  const std::string working = reserve_unique_file(output_name, "");
  struct Remove {
    const std::string& name;
    ~Remove() { delete_file(name); }
  } remove_working{working};
  {
    const int fd = open_file_descriptor(working, O_WRONLY);
    const int64_t bytes = storage_bytes({nbx, nby}, sizeof(float));
    const bool made = fd >= 0 && bytes >= 0 && ::ftruncate(fd, bytes) == 0;
    if (fd >= 0) ::close(fd);
    if (!made) stop("Error writing file: " + output_name);
  }
  NOLT_REAL_2D target;
  target.copy_header_from(*this);
  target.file_name = working;
  for (int64_t b = 1; b <= bands; ++b) {
    q.values.fill(start);
    p.read_header();
    p.read_binary_real_2d(&fine_band);
    if (with_nodata) select_data_cells(p, *nodata);
    average_blocks(p, q, f, with_nodata);
    target.write_part_real_2d(q);
    fine_band.origy += band_rows * p.dy;
    q.origy += band_rows * p.dy;
  }
  if (!move_file_over(working, output_name)) stop("Error writing file: " + output_name);
  if (header) header->close();
  q.release();
  p.release();
  free_header_storage(fine_band);
  free_header_storage(coarse_band);
}

}  // namespace nolt
