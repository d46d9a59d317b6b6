#include "arrays/files/grid_value_files.hpp"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/process/run_command.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

[[noreturn]] void cannot_open(const std::string& name) { stop("Error opening file: " + name); }
[[noreturn]] void end_of_file(const std::string& name) {
  stop("End of file while reading " + name);
}

// Key word then value, read list-directed from one header line.
void read_key_and_text(const std::string& line, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  ListReader r(line);
  r.read(key);
  r.read(value);
}

template <class T>
T read_header_value(const std::string& line, const std::string& name) {
  ListReader r(line);
  std::string key;
  T value{};
  r.read(key);
  if (r.read(value) != ListStatus::ok) stop("Bad header value in " + name + " : " + line);
  return value;
}

// The number after the key of a header line; none when the line holds no number there.
std::optional<double> header_number(const std::string& line) {
  ListReader r(line);
  std::string key;
  double value = 0.0;
  r.read(key);
  if (r.read(value) != ListStatus::ok) return std::nullopt;
  return value;
}

// The cell size line of a corner-form header, or the pair of lines `dx_key`, `dy_key` that
// takes its place for cells that are not square (true then).
bool read_cell_sizes(TEXT_INPUT& in, std::string_view dx_key, std::string_view dy_key,
                     FOREIGN_GRID_HEADER& h) {
  const std::string line = in.need();
  std::string key;
  std::string value;
  read_key_and_text(line, key, value);
  h.dx = read_header_value<double>(line, in.name());
  if (to_upper_case(key) != dx_key) {
    h.dy = h.dx;
    return false;
  }
  const std::string second = in.need();
  read_key_and_text(second, key, value);
  if (to_upper_case(key) != dy_key) {
    stop("The header of " + in.name() + " gives " + std::string(dx_key) + " without " +
         std::string(dy_key) + " : " + second);
  }
  h.dy = read_header_value<double>(second, in.name());
  return true;
}

// The no-data field: a whole value as an integer, any other as the shortest text of the
// 32-bit real that the cells hold.
std::string nodata_field(double nodata) {
  if (std::isfinite(nodata) && std::trunc(nodata) == nodata && std::fabs(nodata) < 1e15) {
    return integer_or_full(static_cast<int64_t>(nodata), 12);
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(nodata));
  std::string text(buf, r.ptr);
  if (text.size() < 12) text.insert(0, 12 - text.size(), ' ');
  return text;
}

// One row of values north first: F10.4 then a tab per cell. A cell without data (the header's
// no-data value, or NaN) is written as the header's own text of that value, so that it reads
// back as no-data and not as a rounded neighbour of it.
void put_value_rows(TEXT_OUTPUT& out, const Array2<float>& values, double nodata) {
  const int64_t nbx = values.size(1);
  const int64_t nby = values.size(2);
  const float hole = static_cast<float>(nodata);
  const std::string hole_text(trim_blanks(nodata_field(nodata)));
  std::string row;
  for (int64_t j = nby; j >= 1; --j) {
    row.clear();
    for (int64_t i = 1; i <= nbx; ++i) {
      const float v = values(i, j);
      row += v == hole || std::isnan(v) ? hole_text : fixed_or_full(v, 10, 4);
      row += '\t';
    }
    out.line(row);
  }
}

}  // namespace

std::string trimmed_name(std::string_view name) { return std::string(trim_trailing_blanks(name)); }

// ---- text files ------------------------------------------------------------------------------

TEXT_INPUT::TEXT_INPUT(std::string_view name) : name_(trimmed_name(name)) {
  file_ = open_file(name_, "r");
  if (file_ == nullptr) cannot_open(name_);
}

TEXT_INPUT::~TEXT_INPUT() {
  if (file_ != nullptr) std::fclose(file_);
}

bool TEXT_INPUT::next(std::string& line) { return read_line(file_, line); }

std::string TEXT_INPUT::need() {
  std::string line;
  if (!next(line)) end_of_file(name_);
  return line;
}

TEXT_OUTPUT::TEXT_OUTPUT(std::string_view name) : name_(trimmed_name(name)) {
  if (!file_.open(name_)) cannot_open(name_);
}

TEXT_OUTPUT::~TEXT_OUTPUT() = default;

void TEXT_OUTPUT::put(std::string_view text) { file_.write(text); }

void TEXT_OUTPUT::line(std::string_view text) {
  put(text);
  put("\n");
}

void TEXT_OUTPUT::line(std::string_view key, std::string_view field) {
  put(key);
  line(field);
}

void TEXT_OUTPUT::close() { file_.commit(); }

// ---- raw streams -----------------------------------------------------------------------------

RAW_STREAM::RAW_STREAM(std::string_view name, const char* mode)
    : name_(trimmed_name(name)), writing_(mode[0] == 'w') {
  if (writing_) {
    if (output_.open(name_)) file_ = output_.stream();
  } else {
    file_ = open_file(name_, mode);
  }
  if (file_ == nullptr) cannot_open(name_);
  // Whole-storage transfers go straight between the storage and the file.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

RAW_STREAM::~RAW_STREAM() {
  if (file_ != nullptr && !writing_) std::fclose(file_);
}

void RAW_STREAM::read(void* data, size_t bytes) {
  if (bytes == 0) return;
  if (std::fread(data, 1, bytes, file_) != bytes) end_of_file(name_);
}

void RAW_STREAM::write(const void* data, size_t bytes) { output_.write(data, bytes); }

void RAW_STREAM::read_at(int64_t offset, void* data, size_t bytes) {
  if (bytes == 0) return;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) end_of_file(name_);
  read(data, bytes);
}

void RAW_STREAM::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (writing_) {
    output_.commit();
  } else {
    std::fclose(file);
  }
}

void read_raw_values(std::string_view name, void* data, size_t bytes) {
  RAW_STREAM s(name, "rb");
  s.read(data, bytes);
  s.close();
}

void write_raw_values(std::string_view name, const void* data, size_t bytes) {
  RAW_STREAM s(name, "wb");
  s.write(data, bytes);
  s.close();
}

void require_file_bytes(std::string_view name, int64_t bytes) {
  const std::string n = trimmed_name(name);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file_system_path(n), error);
  if (error) return;
  if (bytes < 0 || size < static_cast<std::uintmax_t>(bytes)) end_of_file(n);
}

void require_grid_geometry(const HEADER_NOLT_ARRAY& header, std::string_view name) {
  const auto fail = [&](const char* key, double value, const char* what) {
    stop("The header of " + trimmed_name(name) + " gives " + key + " = " +
         format_shortest(value) + ": " + what);
  };
  for (const auto& [key, value] : {std::pair{"dX", header.dx}, std::pair{"dY", header.dy}}) {
    if (!(std::isfinite(value) && value > 0.0)) {
      fail(key, value, "a cell size must be a finite number above 0");
    }
  }
  for (const auto& [key, value] :
       {std::pair{"OrigX", header.origx}, std::pair{"OrigY", header.origy},
        std::pair{"TranslX", header.translx}, std::pair{"TranslY", header.transly}}) {
    if (!std::isfinite(value)) fail(key, value, "it must be a finite number");
  }
}

std::string grid_shape(int32_t nbx, int32_t nby, double dx, double dy, double x, double y) {
  char text[160];
  std::snprintf(text, sizeof text, "%d x %d cells of %.10g x %.10g from (%.10g, %.10g)", nbx, nby,
                dx, dy, x, y);
  return text;
}

// ---- headers ---------------------------------------------------------------------------------

int32_t read_header_integer(std::string_view text, std::string_view header, std::string_view key) {
  // Cleaned as the integer conversion cleans it: a tab or quotes before the count are no part
  // of it ("NbX :<tab>31" gives 31 columns, not none). The conversion reads the first word only.
  const std::string value = clean_text(text);
  const std::string_view word = std::string_view(value).substr(0, value.find_first_of(" \t"));
  if (word.empty()) return 0;
  const auto fail = [&](const char* what) {
    stop(std::string(header) + " gives " + std::string(key) + " = \"" + value + "\": " + what);
  };
  double v = 0.0;
  if (!parse_list_real(word, v) || !(v >= -2147483648.0 && v <= 2147483647.0)) {
    fail("no integer can be read from it");
  }
  if (v != std::floor(v)) fail("it must be a whole number");
  // The digits before the point must be the number itself: an exponent or a sign inside the
  // word would give the integer conversion another value, or none.
  const std::string_view whole = word.substr(0, word.find('.'));
  int64_t n = 0;
  if (!whole.empty() && !parse_list_integer(whole, n)) fail("no integer can be read from it");
  if (static_cast<double>(n) != v) fail("no integer can be read from it");
  return static_cast<int32_t>(n);
}

namespace {

// Whether a line begins with a number, as a row of values does and a header line does not.
bool begins_with_number(const std::string& line) {
  ListReader r(line);
  double v = 0.0;
  return r.read(v) == ListStatus::ok;
}

// The header keys that give the values another form than one band of 4-byte reals from the
// file's first byte, whichever layout the header has: integers, bytes, further bands or bytes
// before the values would read as other numbers.
void require_real_values(const TEXT_INPUT& in, const std::string& key, const std::string& value) {
  if ((key == "NBITS" && value != "32") ||
      (key == "PIXELTYPE" && to_upper_case(value) != "FLOAT") ||
      (key == "NBANDS" && value != "1") || (key == "SKIPBYTES" && value != "0")) {
    stop("The header " + in.name() + " gives " + key + " " + value +
         ": only one band of 32-bit reals (NBITS 32, PIXELTYPE FLOAT) from the first byte "
         "of its file is read");
  }
}

// The value of a keyword line: a text that is no number (or, for a count, no whole 32-bit
// number) stops naming the header and the key; an empty one reads as the text conversions
// read it.
int32_t keyword_integer(const TEXT_INPUT& in, const std::string& key, const std::string& value) {
  return read_header_integer(value, "The header " + in.name(), key);
}

double keyword_real(const TEXT_INPUT& in, const std::string& key, const std::string& value) {
  double v = 0.0;
  ListReader r(value);
  if (!trim_blanks(value).empty() && r.read(v) != ListStatus::ok) {
    stop("The header " + in.name() + " gives " + key + " = \"" + value +
         "\": no real value can be read from it");
  }
  return text_to_double(value);
}

// The keyword header that begins with BYTEORDER (the layout GDAL writes), after its first line.
void read_keyword_ehdr_lines(TEXT_INPUT& in, const std::string& first_value,
                             FOREIGN_GRID_HEADER& h, std::string& byte_order) {
  // The words of the older layout mean what I and M mean.
  const std::string first_order = to_upper_case(first_value);
  if (first_order == "I" || first_order == "LSBFIRST") byte_order = "LSBFIRST";
  if (first_order == "M" || first_order == "MSBFIRST") byte_order = "MSBFIRST";
  bool upper_left_centre = false;
  double ulymap = 0.0;
  // One of XDIM and YDIM alone gives both sizes.
  bool xdim_given = false;
  bool ydim_given = false;
  bool rows_given = false;
  bool columns_given = false;
  std::string line;
  std::string key;
  std::string value;
  while (in.next(line)) {
    read_key_and_text(line, key, value);
    if (key.empty()) continue;
    // Keys in any case, as GDAL takes them.
    key = to_upper_case(key);
    auto number = [&]() { return keyword_real(in, key, value); };
    if (key == "NROWS") {
      h.nby = keyword_integer(in, key, value);
      rows_given = true;
    } else if (key == "NCOLS") {
      h.nbx = keyword_integer(in, key, value);
      columns_given = true;
    } else if (key == "ULXMAP" || key == "XLLCORNER") {
      h.origx = number();
    } else if (key == "ULYMAP") {
      ulymap = number();
      upper_left_centre = true;
    } else if (key == "YLLCORNER") {
      h.origy = number();
    } else if (key == "XDIM") {
      h.dx = number();
      if (!ydim_given) h.dy = h.dx;
      xdim_given = true;
    } else if (key == "YDIM") {
      h.dy = number();
      if (!xdim_given) h.dx = h.dy;
      ydim_given = true;
    } else if (key == "NODATA") {
      h.nodata = header_number(line);
    } else {
      require_real_values(in, key, value);
    }
    // BYTEORDER on a later line, LAYOUT, BANDROWBYTES, TOTALROWBYTES and unknown keys leave
    // the geometry alone.
  }
  // Without its counts the file would read as a grid of no cells; GDAL does not open it.
  const std::pair<bool, const char*> counts[] = {{rows_given, "NROWS"}, {columns_given, "NCOLS"}};
  for (const auto& [given, key] : counts) {
    if (!given) stop("The header " + in.name() + " gives no " + key + " line");
  }
  if (upper_left_centre) {
    // ULXMAP/ULYMAP give the centre of the upper-left cell.
    h.origx -= h.dx / 2.0;
    h.origy = ulymap - h.nby * h.dy + h.dy / 2.0;
  }
}

// The older layout that ArcGIS writes beside its floats: ncols, nrows, the lower-left corner
// (or centre), the cell size (or xdim and ydim), the no-data value and the byte-order word.
// Each line is taken by its key, in any case and order, as GDAL takes them: writers leave the
// no-data line out or put it after the byte order, so that a line's place does not tell what it
// holds. A key met twice or not known, and a line of the geometry missing, stop naming the
// header and the key.
void read_older_ehdr_lines(TEXT_INPUT& in, const std::string& first_line,
                           FOREIGN_GRID_HEADER& h, std::string& byte_order) {
  std::vector<std::string> seen;
  bool x_centre = false;
  bool y_centre = false;
  std::string line = first_line;
  std::string key;
  std::string value;
  do {
    // The text export of a grid holds its value rows after these lines.
    if (begins_with_number(line)) break;
    read_key_and_text(line, key, value);
    if (key.empty()) continue;
    key = to_upper_case(key);
    const std::string family = key == "XLLCENTER"      ? "XLLCORNER"
                               : key == "YLLCENTER"    ? "YLLCORNER"
                               : key == "NODATA_VALUE" ? "NODATA"
                                                       : key;
    for (const std::string& k : seen) {
      if (k == family) stop("The header " + in.name() + " gives " + key + " twice : " + line);
    }
    seen.push_back(family);
    if (family == "NCOLS") {
      h.nbx = read_header_value<int32_t>(line, in.name());
    } else if (family == "NROWS") {
      h.nby = read_header_value<int32_t>(line, in.name());
    } else if (family == "XLLCORNER") {
      h.origx = read_header_value<double>(line, in.name());
      x_centre = key == "XLLCENTER";
    } else if (family == "YLLCORNER") {
      h.origy = read_header_value<double>(line, in.name());
      y_centre = key == "YLLCENTER";
    } else if (key == "CELLSIZE") {
      h.dx = h.dy = read_header_value<double>(line, in.name());
    } else if (key == "XDIM") {
      h.dx = read_header_value<double>(line, in.name());
    } else if (key == "YDIM") {
      h.dy = read_header_value<double>(line, in.name());
    } else if (family == "NODATA") {
      h.nodata = read_header_value<double>(line, in.name());
    } else if (key == "BYTEORDER") {
      byte_order = value;
    } else if (key == "NBITS" || key == "PIXELTYPE" || key == "NBANDS" || key == "SKIPBYTES") {
      require_real_values(in, key, value);
    } else if (key != "LAYOUT" && key != "BANDROWBYTES" && key != "TOTALROWBYTES") {
      stop("The header " + in.name() + " gives the key " + key +
           ", which its layout (ncols, nrows, xllcorner, yllcorner, cellsize, nodata_value, "
           "byteorder) does not hold : " + line);
    }
  } while (in.next(line));
  const auto given = [&](const char* k) {
    for (const std::string& s : seen) {
      if (s == k) return true;
    }
    return false;
  };
  const auto require = [&](bool present, const char* k) {
    if (!present) stop("The header " + in.name() + " gives no " + k + " line");
  };
  require(given("NCOLS"), "ncols");
  require(given("NROWS"), "nrows");
  require(given("XLLCORNER"), "xllcorner");
  require(given("YLLCORNER"), "yllcorner");
  if (given("CELLSIZE")) {
    if (given("XDIM") || given("YDIM")) {
      stop("The header " + in.name() + " gives cellsize beside xdim or ydim");
    }
  } else {
    require(given("XDIM") || given("YDIM"), "cellsize");
    require(given("XDIM"), "xdim");
    require(given("YDIM"), "ydim");
  }
  // xllcenter and yllcenter give the centre of the south-west cell.
  if (x_centre) h.origx -= h.dx / 2.0;
  if (y_centre) h.origy -= h.dy / 2.0;
}

}  // namespace

FOREIGN_GRID_HEADER read_ehdr_header(std::string_view header_name, bool quiet) {
  TEXT_INPUT in(header_name);
  FOREIGN_GRID_HEADER h;
  std::string byte_order;
  std::string key;
  std::string value;
  // Blank lines before the first key are passed over, as everywhere in the header.
  std::string first;
  do {
    first = in.need();
    read_key_and_text(first, key, value);
  } while (key.empty());
  if (to_upper_case(key) == "BYTEORDER") {
    read_keyword_ehdr_lines(in, value, h, byte_order);
  } else {
    read_older_ehdr_lines(in, first, h, byte_order);
  }
  const std::string order = to_upper_case(trimmed_name(byte_order));
  h.big_endian = order == "MSBFIRST";
  if (order != "LSBFIRST" && !quiet) {
    write_list() << "Attention -- format de fichier flt en BigEndian?? -- vérifier !";
    wait_for_enter();
  }
  return h;
}

namespace {

// The key word of a header line, in capitals.
std::string header_key(const std::string& line) {
  std::string key;
  std::string value;
  read_key_and_text(line, key, value);
  return to_upper_case(key);
}

}  // namespace

FOREIGN_GRID_HEADER read_esri_ascii_header(std::string_view name) {
  TEXT_INPUT in(name);
  FOREIGN_GRID_HEADER h;
  // The lines come in their usual order, whatever their keys; two lines of a pair that name
  // each other's key (nrows before ncols, yllcorner before xllcorner), as some tools write
  // them and GDAL reads them, are taken by their keys.
  const auto in_key_order = [](std::string& a, std::string& b, std::string_view first_key,
                                 std::string_view second_key) {
    if (header_key(a).starts_with(second_key) && header_key(b).starts_with(first_key)) {
      std::swap(a, b);
    }
  };
  std::string columns = in.need();
  std::string rows = in.need();
  in_key_order(columns, rows, "NCOLS", "NROWS");
  h.nbx = read_header_value<int32_t>(columns, in.name());
  h.nby = read_header_value<int32_t>(rows, in.name());
  std::string x = in.need();
  std::string y = in.need();
  in_key_order(x, y, "XLL", "YLL");
  h.origx = read_header_value<double>(x, in.name());
  h.origy = read_header_value<double>(y, in.name());
  h.header_lines = read_cell_sizes(in, "DX", "DY", h) ? 6 : 5;
  // xllcenter and yllcenter give the centre of the south-west cell, half a cell inside the
  // corner that the grid is placed by.
  if (header_key(x) == "XLLCENTER") h.origx -= h.dx / 2.0;
  if (header_key(y) == "YLLCENTER") h.origy -= h.dy / 2.0;
  // The no-data line may be left out (gdal_translate does so for a grid without one): a line
  // that begins with a number is then the first row of values.
  std::string line;
  if (in.next(line) && !begins_with_number(line)) {
    h.nodata = header_number(line);
    ++h.header_lines;
  }
  return h;
}

// ---- text values -----------------------------------------------------------------------------

void read_text_value_rows(std::string_view name, int32_t skip_lines, Array2<float>& values) {
  TEXT_INPUT in(name);
  for (int32_t k = 0; k < skip_lines; ++k) in.need();
  const int64_t nbx = values.size(1);
  const int64_t nby = values.size(2);
  std::string line;
  for (int64_t j = nby; j >= 1; --j) {
    int64_t i = 1;
    while (i <= nbx) {
      line = in.need();
      ListReader r(line);
      // What follows the row's last value on its last line is skipped.
      while (i <= nbx) {
        float v = 0.0f;
        const ListStatus st = r.read(v);
        if (st == ListStatus::end) break;
        if (st == ListStatus::error) stop("Bad number in " + in.name() + " : " + line);
        if (st == ListStatus::ok) values(i, j) = v;
        ++i;
      }
    }
  }
}

void put_corner_header_lines(TEXT_OUTPUT& out, int64_t nbx, int64_t nby, const CORNER_HEADER& h,
                             int width, int decimals, std::string_view dx_key,
                             std::string_view dy_key) {
  out.line(keyed_field("ncols", integer_or_full(nbx, 12)));
  out.line(keyed_field("nrows", integer_or_full(nby, 12)));
  out.line(keyed_field("xllcorner", fixed_or_full(h.origx, width, decimals)));
  out.line(keyed_field("yllcorner", fixed_or_full(h.origy, width, decimals)));
  if (h.dx == h.dy) {
    out.line(keyed_field("cellsize", fixed_or_full(h.dx, width, decimals)));
  } else {
    out.line(keyed_field(dx_key, fixed_or_full(h.dx, width, decimals)));
    out.line(keyed_field(dy_key, fixed_or_full(h.dy, width, decimals)));
  }
  out.line(keyed_field("nodata_value", nodata_field(h.nodata)));
}

void require_square_cells(std::string_view name, double dx, double dy) {
  if (dx == dy) return;
  const auto text = [](double v) { return std::string(trim_blanks(list_directed_double(v))); };
  stop("The file " + trimmed_name(name) + " holds one cell size: cells of dx = " + text(dx) +
       " and dy = " + text(dy) + " cannot be written in it");
}

void write_esri_ascii_file(std::string_view name, const Array2<float>& values,
                           const CORNER_HEADER& h) {
  TEXT_OUTPUT out(name);
  put_corner_header_lines(out, values.size(1), values.size(2), h, 10, 4, "dx", "dy");
  put_value_rows(out, values, h.nodata);
  out.close();
}

void write_hdr_text_file(std::string_view name, const Array2<float>& values,
                         const CORNER_HEADER& h) {
  require_square_cells(name, h.dx, h.dy);
  TEXT_OUTPUT out(name);
  put_corner_header_lines(out, values.size(1), values.size(2), h, 15, 5, "dx", "dy");
  out.line(keyed_field("nbits", integer_or_full(32, 12)));
  out.line("pixeltype float");
  out.line("byteorder lsbfirst");
  put_value_rows(out, values, h.nodata);
  out.close();
}

// ---- EHdr floats and GeoTIFF -----------------------------------------------------------------

void write_flt_values(std::string_view name, const Array2<float>& values) {
  const int64_t nbx = values.size(1);
  const int64_t nby = values.size(2);
  RAW_STREAM s(name, "wb");
  // Rows are contiguous in memory (x fastest): one transfer per row, north row first.
  for (int64_t j = nby; j >= 1; --j) {
    s.write(values.data() + (j - 1) * nbx, static_cast<size_t>(nbx) * sizeof(float));
  }
  s.close();
}

void write_lambert_prj_file(std::string_view name) {
  static constexpr std::string_view text =
      "Projection    LAMBERT\n"
      "Spheroid      INT1909\n"
      "Units         METERS\n"
      "Zunits        NO\n"
      "Xshift        0.0\n"
      "Yshift        0.0\n"
      "Parameters\n"
      "  49 50  0.00204 /* 1st standard parallel\n"
      "  51 10  0.0024 /* 2nd standard parallel\n"
      "   4 22  2.952 /* central meridian\n"
      "  90  0  0.0 /* latitude of projection's origin\n"
      "150000.01256 /* false easting (meters)\n"
      "5400088.4378 /* false northing (meters)\n";
  const std::string target = trimmed_name(name);
  if (!write_whole_file(target, text)) cannot_open(target);
}

std::string command_file_argument(std::string_view name) {
  const std::string path = file_system_path(trimmed_name(name)).string();
  if (path.empty() || path.front() == '/' || path.rfind("./", 0) == 0) return path;
  return "./" + path;
}

int32_t run_gdal_translate(const std::vector<std::string>& arguments) {
  std::string output;
  const int32_t status = run_command_capture("gdal_translate", arguments, output);
  // The progress lines are the converter's own; they are shown only when it fails.
  if (status != 0 && !output.empty()) {
    if (output.back() == '\n') output.pop_back();
    write_line(output);
  }
  return status;
}

int32_t convert_tif_to_ehdr(std::string_view tif_name, std::string_view flt_name) {
  return run_gdal_translate(
                     {command_file_argument(tif_name), command_file_argument(flt_name), "-of",
                      "EHdr", "-ot", "Float32"});
}

int32_t convert_ehdr_to_tif(std::string_view flt_name, std::string_view tif_name, float nodata) {
  return run_gdal_translate(
      {"-a_nodata", clean_text(double_to_text(nodata)), "-a_srs",
       "epsg:" + clean_text(integer_to_text(31370)), "-of", "GTiff", "-co", "COMPRESS=LZW",
       command_file_argument(flt_name), command_file_argument(tif_name)});
}

// ---- fields ----------------------------------------------------------------------------------

std::string keyed_field(std::string_view key, const std::string& field) {
  std::string s(key);
  if (!field.empty() && field.front() != ' ') s += ' ';
  return s + field;
}

std::string fixed_or_full(double value, int width, int decimals) {
  std::string s = format_fixed(value, width, decimals);
  if (s.empty() || s.front() != '*') return s;
  s = format_fixed(value, 400, decimals);
  if (s.empty() || s.front() == '*') {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
  }
  return std::string(trim_leading_blanks(s));
}

std::string integer_or_full(int64_t value, int width) {
  std::string s = format_integer(value, width);
  if (s.empty() || s.front() != '*') return s;
  return std::to_string(value);
}

}  // namespace nolt
