// Scattered x y z points: the point records, the grid that a lattice of points defines, and the
// filling of a real array from the points with one of four operators.

#include "arrays/files/xyz_points.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "arrays/family/nolt_array.hpp"
#include "core/files/open_file.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// One transfer of the point reader; also the longest record read whole.
constexpr size_t transfer_bytes = size_t{1} << 20;

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The characters that end an unquoted item.
inline bool ends_item(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Operator codes of read_xyz_file_real_2d.
constexpr int32_t last_value_code = 20;
constexpr int32_t average_code = 1;
constexpr int32_t maximum_code = 4;
constexpr int32_t minimum_code = 3;

// Fill values of the cells without a point during a maximum and a minimum.
constexpr float maximum_fill = -99999.0f;
constexpr float minimum_fill = 99999.0f;

// Every cell holding `from` set to `to`.
void replace_value(Array2<float>& values, float from, float to) {
  float* v = values.data();
  for (int64_t k = 0, n = values.size(); k < n; ++k) {
    if (v[k] == from) v[k] = to;
  }
}

// Smallest non-zero offset from the first point along one axis: none yet.
constexpr double no_spacing = 1e30;

}  // namespace

namespace {

// A plain decimal number ([-]digits[.digits], a digit on either side of the point) that ends at
// a separator: every such item reads as a number. `pos` moves past it when it is one.
bool skip_plain_decimal(std::string_view r, size_t& pos) {
  const size_t n = r.size();
  size_t p = pos;
  if (p < n && r[p] == '-') ++p;
  size_t digits = 0;
  for (; p < n && r[p] >= '0' && r[p] <= '9'; ++p) ++digits;
  if (p < n && r[p] == '.') {
    for (++p; p < n && r[p] >= '0' && r[p] <= '9'; ++p) ++digits;
  }
  if (digits == 0 || (p < n && !ends_item(r[p]))) return false;
  pos = p;
  return true;
}

// A number read where it stands, when it ends at a separator there.
bool read_plain_number(std::string_view r, size_t& pos, double& value) {
  const size_t n = r.size();
  const char lead = pos < n ? r[pos] : ' ';
  if (!((lead >= '0' && lead <= '9') || lead == '-' || lead == '.')) return false;
  double v = 0.0;
  const auto got = std::from_chars(r.data() + pos, r.data() + n, v);
  const size_t stop = static_cast<size_t>(got.ptr - r.data());
  if (got.ec != std::errc() || (stop < n && !ends_item(r[stop]))) return false;
  value = v;
  pos = stop;
  return true;
}

enum class ITEM { number, none, repeat };

// The next item of the record, from `pos`, as the list-directed reader takes it: a number
// (converted into `value` unless it is null, only checked then), no number (a null value, the
// end of the record, a slash, or an item that is no number), or a repeat count.
ITEM next_number_item(std::string_view r, size_t& pos, bool first, double* value) {
  const size_t n = r.size();
  while (pos < n && is_blank(r[pos])) ++pos;
  if (pos < n && r[pos] == ',') {
    // A leading comma, or two commas in a row, give a null value.
    if (first) return ITEM::none;
    ++pos;
    while (pos < n && is_blank(r[pos])) ++pos;
    if (pos < n && r[pos] == ',') return ITEM::none;
  }
  // Plain numbers, nearly every item of a point file, are taken where they stand; any other
  // item is read as a whole.
  if (value ? read_plain_number(r, pos, *value) : skip_plain_decimal(r, pos)) return ITEM::number;
  const size_t start = pos;
  for (; pos < n && !ends_item(r[pos]); ++pos) {
    if (r[pos] == '*') return ITEM::repeat;
  }
  double v = 0.0;
  if (pos == start || !parse_list_real(r.substr(start, pos - start), v)) return ITEM::none;
  if (value) *value = v;
  return ITEM::number;
}

// The point of one record; z is only checked when it is not wanted.
template <bool want_z>
bool read_point_record(std::string_view r, double& x, double& y, double& z) {
  double v[3] = {0.0, 0.0, 0.0};
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    const ITEM item = next_number_item(r, pos, k == 0, k < 2 || want_z ? &v[k] : nullptr);
    if (item == ITEM::none) return false;
    if (item == ITEM::repeat) {
      // Repeat counts ("2*1.5") are rare enough to be left to the list-directed reader.
      ListReader reader(r);
      if (reader.read(v[0]) != ListStatus::ok || reader.read(v[1]) != ListStatus::ok ||
          reader.read(v[2]) != ListStatus::ok) {
        return false;
      }
      break;
    }
  }
  // A coordinate that is no number places the point nowhere, and a z that is no number (the
  // no-data of many exports) is no value to combine: taken in, it would turn an average into
  // no number and make a maximum or a minimum depend on the order of the points. The lattice
  // (z not wanted) still counts a point without a value.
  if (std::isnan(v[0]) || std::isnan(v[1]) || (want_z && std::isnan(v[2]))) return false;
  x = v[0];
  y = v[1];
  if (want_z) z = v[2];
  return true;
}

}  // namespace

bool read_xyz_record(std::string_view record, double& x, double& y, double& z) {
  return read_point_record<true>(record, x, y, z);
}

XYZ_POINT_FILE::XYZ_POINT_FILE(std::string_view name) : buffer_(transfer_bytes) {
  file_ = open_file(name, "rb");
  at_end_ = file_ == nullptr;
}

XYZ_POINT_FILE::~XYZ_POINT_FILE() {
  if (file_) std::fclose(file_);
}

void XYZ_POINT_FILE::rewind() {
  begin_ = end_ = 0;
  skipping_ = false;
  at_start_ = true;
  at_end_ = file_ == nullptr;
  if (file_) std::rewind(file_);
}

bool XYZ_POINT_FILE::fill() {
  if (at_end_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) at_end_ = true;
  end_ += got;
  // A UTF-8 byte-order mark before the first record is no part of it: left in, the record
  // would hold no number and its point would be passed over.
  if (at_start_ && got > 0) {
    at_start_ = false;
    if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
  }
  return got > 0;
}

bool XYZ_POINT_FILE::next_record(std::string_view& record) {
  for (;;) {
    const char* base = buffer_.data();
    const void* lf = std::memchr(base + begin_, '\n', end_ - begin_);
    if (skipping_) {
      if (lf) {
        begin_ = static_cast<size_t>(static_cast<const char*>(lf) - base) + 1;
        skipping_ = false;
      } else {
        begin_ = end_;
        if (!fill()) return false;
      }
      continue;
    }
    if (lf) {
      const size_t stop = static_cast<size_t>(static_cast<const char*>(lf) - base);
      record = std::string_view(base + begin_, stop - begin_);
      begin_ = stop + 1;
      return true;
    }
    if (begin_ == 0 && end_ == buffer_.size()) {
      // A record longer than the buffer: its first part, up to the last separator so that no
      // number is cut, and the rest passed over.
      std::string_view part(base, end_);
      const size_t cut = part.find_last_of(" \t\r,");
      record = cut == std::string_view::npos ? part : part.substr(0, cut);
      begin_ = end_;
      skipping_ = true;
      return true;
    }
    if (!fill()) {
      // The last record, without a line feed.
      if (begin_ == end_) return false;
      record = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
  }
}

bool XYZ_POINT_FILE::next(double& x, double& y, double& z) {
  std::string_view record;
  while (next_record(record)) {
    if (read_xyz_record(record, x, y, z)) return true;
  }
  return false;
}

bool XYZ_POINT_FILE::next_xy(double& x, double& y) {
  std::string_view record;
  double z = 0.0;
  while (next_record(record)) {
    if (read_point_record<false>(record, x, y, z)) return true;
  }
  return false;
}

// ---- array operations ------------------------------------------------------------------------

HEADER_NOLT_ARRAY NOLT_ARRAY::header_from_xyz_file(std::string_view name) const {
  HEADER_NOLT_ARRAY header;
  double spacing_x = no_spacing;
  double spacing_y = no_spacing;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  XYZ_POINT_FILE points(name);
  double x0 = 0.0, y0 = 0.0;
  if (points.next_xy(x0, y0)) {
    xmin = xmax = x0;
    ymin = ymax = y0;
    points.rewind();
    double x = 0.0, y = 0.0;
    while (points.next_xy(x, y)) {
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
      // Offsets from the first point, never between neighbours: the points are taken as the
      // cell centres of a lattice whose step is the smallest offset.
      const double ox = std::fabs(x - x0);
      const double oy = std::fabs(y - y0);
      if (ox > 1e-8) spacing_x = std::min(spacing_x, ox);
      if (oy > 1e-8) spacing_y = std::min(spacing_y, oy);
    }
  }
  header.reset_header();
  header.dx = spacing_x;
  header.dy = spacing_y;
  header.origx = xmin - 0.5 * spacing_x;
  header.origy = ymin - 0.5 * spacing_y;
  // A stray point far from a fine lattice gives a row or a column of more cells than a grid
  // may have: refused here, where the spacing that makes it is known, rather than given a
  // saturated count. Counts that fit one by one are returned whatever their product: the
  // header alone makes no storage.
  const double columns = std::trunc((xmax - xmin) / spacing_x + 1.0);
  const double rows = std::trunc((ymax - ymin) / spacing_y + 1.0);
  const std::string what = "The points of " + std::string(name) + " (spacing " +
                           double_to_text(spacing_x) + " x " + double_to_text(spacing_y) +
                           " over " + double_to_text(xmax - xmin) + " x " +
                           double_to_text(ymax - ymin) + ")";
  require_grid_storage(what + " along x", {columns}, sizeof(float));
  require_grid_storage(what + " along y", {rows}, sizeof(float));
  header.nbx = static_cast<int32_t>(columns);
  header.nby = static_cast<int32_t>(rows);
  return header;
}

void NOLT_REAL_2D::read_xyz_file_real_2d(std::string_view name,
                                         std::optional<int32_t> operator_code) {
  if (nbx == 0 || nby == 0) {
    const HEADER_NOLT_ARRAY header = header_from_xyz_file(name);
    init_from_header_real_2d(header);
  } else if (values.size(1) != std::max(nbx, 0) || values.size(2) != std::max(nby, 0)) {
    // A header without its storage: the cells are made (all 0) rather than written past.
    allocate_real_2d();
  }
  if (nbx <= 0 || nby <= 0) return;
  const int32_t code = operator_code.value_or(last_value_code);
  if (code != last_value_code && code != average_code && code != maximum_code &&
      code != minimum_code) {
    return;
  }
  const double ox = origx + translx;
  const double oy = origy + transly;
  XYZ_POINT_FILE points(name);
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t i = 0, j = 0;
  // The next point in world coordinates that lies in the grid, and its cell.
  const auto next_in_grid = [&] {
    while (points.next(x, y, z)) {
      i = coordinate_to_index(x, ox, dx);
      j = coordinate_to_index(y, oy, dy);
      if (i >= 1 && i <= nbx && j >= 1 && j <= nby) return true;
    }
    return false;
  };
  switch (code) {
    case last_value_code:
      while (next_in_grid()) values(i, j) = static_cast<float>(z);
      break;
    case maximum_code:
    case minimum_code: {
      const bool maximum = code == maximum_code;
      const float fill = maximum ? maximum_fill : minimum_fill;
      values.fill(fill);
      while (next_in_grid()) {
        const double c = values(i, j);
        values(i, j) = static_cast<float>(maximum ? std::max(z, c) : std::min(z, c));
      }
      replace_value(values, fill, 0.0f);
      break;
    }
    case average_code: {
      // Point counts per cell; a cell's sum starts with its first point, so that the cells of
      // an array that already holds values get the mean of their points alone.
      Array2<int32_t> counts(nbx, nby);
      while (next_in_grid()) {
        int32_t& n = counts(i, j);
        // Each point is added in double precision, then the sum stored as a single real.
        values(i, j) = static_cast<float>(n == 0 ? z : double(values(i, j)) + z);
        ++n;
      }
      for (int32_t jj = 1; jj <= nby; ++jj) {
        for (int32_t ii = 1; ii <= nbx; ++ii) {
          if (counts(ii, jj) > 0) values(ii, jj) /= static_cast<float>(counts(ii, jj));
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace nolt
