// The block maps of a 2D simulation: G.trl (translation of the simulation's frame), G.par (its
// global grid) and G.mnap (per block its cell size, extent, counts, one small integer per cell
// and its contour), read into a NOLT_INTEGER_MNAP_2D; and the ".mnap" form written back.
//
// A written block's extent is W's origin plus the block's offset (plus the translation when
// asked), the same frame as the reader's, which subtracts W's origin: a written map reads back
// to the same offsets whatever the global origin.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {

namespace {

// One free-format read of `count` values: it starts on a new line and goes on over the next
// lines while values are missing; what follows the last value on its line is skipped, and a
// read of no value still takes one line. A null value leaves its target as it was. False when
// the file ends before the read is complete.
template <class T>
bool read_free_format(TEXT_INPUT& in, T* values, int64_t count) {
  std::string line;
  int64_t k = 0;
  do {
    if (!in.next(line)) return false;
    ListReader r(line);
    while (k < count) {
      T v{};
      const ListStatus status = r.read(v);
      if (status == ListStatus::end) break;
      if (status == ListStatus::error) stop("Bad number in " + in.name() + " : " + line);
      if (status == ListStatus::ok) values[k] = v;
      ++k;
    }
  } while (k < count);
  return true;
}

// The same where the values must be there.
template <class T>
void need_free_format(TEXT_INPUT& in, T* values, int64_t count) {
  if (!read_free_format(in, values, count)) stop("End of file while reading " + in.name());
}

template <class T>
T need_value(TEXT_INPUT& in) {
  T value{};
  need_free_format(in, &value, 1);
  return value;
}

int64_t file_bytes(const std::string& name) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(name), error);
  return error ? 0 : static_cast<int64_t>(size);
}

// A count that no file of `bytes` bytes can hold stops before anything is made for it: every
// block takes several lines and every cell at least one byte.
void require_count(const std::string& name, const char* what, int64_t count, int64_t bytes) {
  if (count < 0 || count > bytes) {
    stop("The block map " + name + " gives " + std::string(what) + " = " +
         integer_8_to_text(count) + ", more than the file can hold: nothing is read");
  }
}

// One character per cell: a value outside 0 to 9 does not fit and is written as 1 when
// negative, 9 when above 9.
char cell_character(int32_t value, bool& clipped) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  clipped = true;
  return value < 0 ? '1' : '9';
}

}  // namespace

void NOLT_INTEGER_MNAP_2D::read_mnap_and_translation(std::string_view name,
                                                     const HEADER_NOLT_ARRAY* /*window*/,
                                                     std::optional<bool> /*reallocate*/) {
  // Translation: the last complete x and y of the groups of three records.
  translx = 0.0;
  transly = 0.0;
  {
    TEXT_INPUT trl(concatenate_texts(name, ".trl"));
    std::string text;
    double x = 0.0;
    double y = 0.0;
    while (trl.next(text)) {
      if (!read_free_format(trl, &x, 1)) break;
      translx = x;
      if (!read_free_format(trl, &y, 1)) break;
      transly = y;
    }
  }

  // Global grid: records 8 to 13 of the parameters.
  {
    TEXT_INPUT par(concatenate_texts(name, ".par"));
    for (int k = 1; k <= 7; ++k) need_value<double>(par);
    dx = need_value<double>(par);
    dy = need_value<double>(par);
    nbx = need_value<int32_t>(par);
    nby = need_value<int32_t>(par);
    origx = need_value<double>(par);
    origy = need_value<double>(par);
  }

  // Block map. A second read replaces the blocks and contours of the first.
  file_name = std::string(trim_trailing_blanks(name)) + ".mnap";
  TEXT_INPUT map(file_name);
  const int64_t bytes = file_bytes(map.name());
  const int32_t count = need_value<int32_t>(map);
  require_count(map.name(), "a block count", count, bytes);
  nb_blocks = count;
  integer_blocks.deallocate();
  allocate_blocks_integer_mb_2d();
  block_contours.init_vector_list();
  for (int32_t b = 1; b <= nb_blocks; ++b) block_contours.add_vector_to_list(new VECTOR());

  std::vector<int32_t> row;
  for (int32_t b = 1; b <= nb_blocks; ++b) {
    NOLT_INTEGER_2D& B = integer_blocks(b);
    double pair[2] = {0.0, 0.0};
    need_free_format(map, pair, 2);
    B.dx = pair[0];
    B.dy = pair[1];
    need_free_format(map, pair, 2);  // xmin xmax
    B.origx = pair[0] - origx;
    need_free_format(map, pair, 2);  // ymin ymax
    B.origy = pair[0] - origy;
    int32_t counts[2] = {0, 0};
    need_free_format(map, counts, 2);
    require_count(map.name(), "a block's cell count", int64_t{counts[0]} * counts[1], bytes);
    require_count(map.name(), "a block's row count", counts[1], bytes);
    require_count(map.name(), "a block's column count", counts[0], bytes);
    B.nbx = counts[0];
    B.nby = counts[1];
    B.allocate_integer_2d();

    // Rows from the northern one down; each read fills a scratch row that is then copied.
    row.assign(static_cast<size_t>(B.nbx), 0);
    for (int32_t j = B.nby; j >= 1; --j) {
      std::fill(row.begin(), row.end(), 0);
      need_free_format(map, row.data(), B.nbx);
      for (int32_t i = 1; i <= B.nbx; ++i) B.values(i, j) = row[static_cast<size_t>(i - 1)];
    }

    const int32_t nb_vertices = need_value<int32_t>(map);
    require_count(map.name(), "a contour's vertex count", nb_vertices, bytes);
    VECTOR& contour = block_contours.vector(b);
    for (int32_t k = 1; k <= nb_vertices; ++k) {
      need_free_format(map, pair, 2);
      contour.add_point_to_vector(pair[0], pair[1]);
    }

    B.translx = translx + origx;
    B.transly = transly + origy;
  }
  associate_blocks_integer_mb_2d();
}

void NOLT_INTEGER_MNAP_2D::write_mnap_file(std::string_view name,
                                           std::optional<bool> /*write_mask*/,
                                           std::optional<int32_t> /*nbx_max*/,
                                           std::optional<int32_t> /*nby_max*/,
                                           std::optional<bool> with_translation) {
  const bool translate = with_translation.value_or(false);
  const double t = translate ? translx : 0.0;
  const double u = translate ? transly : 0.0;
  const int32_t count =
      integer_blocks.is_allocated()
          ? static_cast<int32_t>(std::min<int64_t>(nb_blocks, integer_blocks.size()))
          : 0;
  TEXT_OUTPUT out(name);
  // A count above 999 widens the field rather than turning into asterisks.
  out.line(integer_or_full(count, 3));
  const auto reals = [](double a, double b) {
    return list_directed_double(a) + list_directed_double(b);
  };
  const auto integers = [](int32_t a, int32_t b) {
    return " " + integer_to_text(a) + " " + integer_to_text(b);
  };
  bool clipped = false;
  std::string row;
  for (int32_t b = 1; b <= count; ++b) {
    const NOLT_INTEGER_2D& B = integer_blocks(b);
    const double left = origx + B.origx + t;
    const double bottom = origy + B.origy + u;
    out.line(reals(B.dx, B.dy));
    out.line(reals(left, left + B.nbx * B.dx));
    out.line(reals(bottom, bottom + B.nby * B.dy));
    out.line(integers(B.nbx, B.nby));
    const bool has_values =
        B.values.is_allocated() && B.values.size(1) >= B.nbx && B.values.size(2) >= B.nby;
    for (int32_t j = B.nby; j >= 1; --j) {
      row.clear();
      for (int32_t i = 1; i <= B.nbx; ++i) {
        row += cell_character(has_values ? B.values(i, j) : 0, clipped);
        row += '\t';
      }
      out.line(row);
    }
    out.line("0");
  }
  out.close();
  if (clipped) {
    write_list() << "WARNING: cell values outside 0 to 9 written as 1 (below 0) or 9 (above 9) in "
                 << std::string(trim_trailing_blanks(name));
  }
}

}  // namespace nolt
