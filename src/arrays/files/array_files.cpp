// Array files: the raw data file of every element type beside its text header (the data file's
// name followed by ".txt"), the foreign forms of the single-precision arrays (EHdr ".flt" with
// its ".hdr", ESRI ASCII ".asc", the ".hdr" text export and GeoTIFF through gdal_translate),
// the whole-array write entry and the storage size.
//
// Header lines are read by position: the key texts are never compared. Lines 1 to 9 take the
// text after their first colon; the 3D and block lines take their value from the first column
// after the key as the writer writes it.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/paths.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/list_reader.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// Header lines are records of 100 characters: a longer line is cut, a shorter one padded.
constexpr size_t header_record_length = 100;

// The next line of the own text header as a 100-character record.
std::string header_record(TEXT_INPUT& in) {
  std::string line = in.need();
  line.resize(header_record_length, ' ');
  return line;
}
// The text of the next line from a 1-based column.
std::string from_column(TEXT_INPUT& in, size_t column) {
  return header_record(in).substr(column - 1);
}

// Fields of the own text header. A value too wide for its field is written in full right
// after the key, where both the colon rule and the fixed columns still find it whole.
std::string count_field(int64_t v) { return integer_or_full(v, 6); }
std::string origin_field(double v) { return fixed_or_full(v, 19, 6); }
std::string step_field(double v) { return fixed_or_full(v, 17, 10); }
std::string translation_field(double v) { return fixed_or_full(v, 19, 8); }

// The value the no-data cells of the array carry in a foreign file: the real array's own, -999
// for an array without one (a no-data value of 0 is the default of every array).
double header_nodata(const NOLT_ARRAY& a) {
  const auto* real = dynamic_cast<const NOLT_REAL_2D*>(&a);
  return real != nullptr && real->nullvalue != 0.0f ? real->nullvalue : default_header_nodata;
}

CORNER_HEADER corner_header(const NOLT_ARRAY& a, bool with_translation) {
  CORNER_HEADER h;
  h.origx = a.origx + (with_translation ? a.translx : 0.0);
  h.origy = a.origy + (with_translation ? a.transly : 0.0);
  h.dx = a.dx;
  h.dy = a.dy;
  h.nodata = header_nodata(a);
  return h;
}

void put_ehdr_header(TEXT_OUTPUT& out, const NOLT_ARRAY& a, bool with_translation) {
  // Cells that are not square take the EHdr keys of the two sizes.
  put_corner_header_lines(out, a.nbx, a.nby, corner_header(a, with_translation), 15, 5, "xdim",
                          "ydim");
  out.line("byteorder LSBFIRST");
  out.line(keyed_field("nbits", integer_or_full(32, 12)));
  out.line("pixeltype float");
}

// The storage code the header gives: the array's own, or, for an array whose code was never
// set (a copied header, a window cut from another array), the code of the values its type
// writes. A code of 0 would send the reader of a real array to text rows, where the writer put
// raw values, and the 3D and block lines would be left out.
int32_t written_storage_type(const NOLT_ARRAY& a) {
  if (a.storage_type != 0) return a.storage_type;
  if (dynamic_cast<const NOLT_REAL_2D*>(&a) != nullptr) return 1;
  if (dynamic_cast<const NOLT_DOUBLE_2D*>(&a) != nullptr) return 2;
  if (dynamic_cast<const NOLT_REAL_MB_2D*>(&a) != nullptr) return 3;
  if (dynamic_cast<const NOLT_LOGICAL4_2D*>(&a) != nullptr) return 4;
  if (dynamic_cast<const NOLT_INTEGER_2D*>(&a) != nullptr) return 6;
  if (dynamic_cast<const NOLT_REAL_3D*>(&a) != nullptr) return 7;
  if (dynamic_cast<const NOLT_INTEGER8_2D*>(&a) != nullptr) return 8;
  if (dynamic_cast<const NOLT_INTEGER_MB_2D*>(&a) != nullptr) return 9;
  return 0;
}

// The line of the own text header that gives a real array's no-data value.
constexpr std::string_view nodata_key = "NullValue :";

// The no-data value that the own text header carries: a single-precision array's own, when it
// has one (0 is every array's default, and NaN needs no value to be found).
std::optional<float> own_header_nodata(const NOLT_ARRAY& a) {
  const auto* real = dynamic_cast<const NOLT_REAL_2D*>(&a);
  if (real == nullptr || written_storage_type(a) != 1) return std::nullopt;
  if (real->nullvalue == 0.0f || std::isnan(real->nullvalue)) return std::nullopt;
  return real->nullvalue;
}

// The shortest text that reads back as the same 32-bit real.
std::string nodata_field(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return " " + std::string(buf, r.ptr);
}

void put_text_header(TEXT_OUTPUT& out, const NOLT_ARRAY& a) {
  const int32_t storage_type = written_storage_type(a);
  // Each key directly followed by its field: the colon ends every key.
  out.line("NbX :", count_field(a.nbx));
  out.line("NbY :", count_field(a.nby));
  out.line("OrigX :", origin_field(a.origx));
  out.line("OrigY :", origin_field(a.origy));
  out.line("dX :", step_field(a.dx));
  out.line("dY :", step_field(a.dy));
  out.line("TypeEnregistrement :", integer_or_full(storage_type, 2));
  out.line("TranslX :", translation_field(a.translx));
  out.line("TranslY :", translation_field(a.transly));
  if (storage_type == 7) {
    out.line("NbZ :", count_field(a.nbz));
    out.line("OrigZ :", origin_field(a.origz));
    out.line("dZ :", step_field(a.dz));
    out.line("TranslZ :", translation_field(a.translz));
  }
  // The reader takes the block count of every multi-block code, so an array of no blocks
  // still writes its count of 0.
  if (a.nb_blocks > 0 || storage_type == 3 || storage_type == 9) {
    const int32_t nb_blocks = std::max(a.nb_blocks, 0);
    out.line("NbBlocs :", count_field(nb_blocks));
    for (int32_t b = 1; b <= nb_blocks; ++b) {
      const HEADER_NOLT_ARRAY h = a.get_header(b);
      out.line("NbX :", count_field(h.nbx));
      out.line("NbY :", count_field(h.nby));
      out.line("OrigX :", origin_field(h.origx));
      out.line("OrigY :", origin_field(h.origy));
      out.line("dX :", step_field(h.dx));
      out.line("dY :", step_field(h.dy));
    }
  }
  // A real array's no-data value follows the lines that every reader takes, so that its holes
  // stay holes when the file is read again; readers that do not know the line pass over it.
  if (const std::optional<float> nodata = own_header_nodata(a)) {
    out.line(nodata_key, nodata_field(*nodata));
  }
}

// A count below zero describes no grid.
void require_count(const std::string& name, const char* key, int32_t count) {
  if (count < 0) {
    stop("The header of " + name + " gives a negative count " + key + " = " +
         integer_to_text(count) + ": nothing is read");
  }
}

// The lines of one block section, kept until every section has been read.
struct BLOCK_LINES {
  int32_t nbx = 0;
  int32_t nby = 0;
  double origx = 0.0;
  double origy = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};

bool is_multi_block(const NOLT_ARRAY& a) {
  return dynamic_cast<const NOLT_REAL_MB_2D*>(&a) != nullptr ||
         dynamic_cast<const NOLT_INTEGER_MB_2D*>(&a) != nullptr;
}

// The text after the first colon of the next line (the whole line without a colon).
std::string after_colon(TEXT_INPUT& in) {
  const std::string r = header_record(in);
  const size_t c = r.find(':');
  return c == std::string::npos ? r : r.substr(c + 1);
}

// A whole number, or nothing (0). A word or a number past 32 bits stops naming the file, the
// key and the text, and so does a fraction, of which the integer conversion would keep the
// whole part: a count of 20.5 cells is no count.
int32_t header_integer_text(const std::string& text, const std::string& name, const char* key) {
  return read_header_integer(text, "The header of " + name, key);
}

int32_t header_integer(TEXT_INPUT& in, const std::string& name, const char* key) {
  return header_integer_text(after_colon(in), name, key);
}

// A number, or nothing (the empty value of a real, -99999).
double header_real_text(const std::string& text, const std::string& name, const char* key) {
  const std::string value(trim_blanks(text));
  double v = 0.0;
  ListReader r(value);
  if (!value.empty() && r.read(v) != ListStatus::ok) {
    stop("The header of " + name + " gives " + key + " = \"" + value +
         "\": no real value can be read from it");
  }
  // Every coordinate of the grid is made of its origins, sizes and translations: one of them
  // that is no finite number places no cell anywhere.
  if (!value.empty() && !std::isfinite(v)) {
    stop("The header of " + name + " gives " + key + " = \"" + value +
         "\": it is no finite number, no cell can be placed by it");
  }
  return text_to_double(text);
}

double header_real(TEXT_INPUT& in, const std::string& name, const char* key) {
  return header_real_text(after_colon(in), name, key);
}

void read_text_header(NOLT_ARRAY& a, const std::string& name, const std::string& data_name) {
  TEXT_INPUT in(name);
  a.nbx = header_integer(in, name, "NbX");
  a.nby = header_integer(in, name, "NbY");
  require_count(name, "NbX", a.nbx);
  require_count(name, "NbY", a.nby);
  a.origx = header_real(in, name, "OrigX");
  a.origy = header_real(in, name, "OrigY");
  a.dx = header_real(in, name, "dX");
  a.dy = header_real(in, name, "dY");
  a.storage_type = header_integer(in, name, "TypeEnregistrement");
  a.translx = header_real(in, name, "TranslX");
  a.transly = header_real(in, name, "TranslY");
  if (a.storage_type == 7) {
    // Fixed columns from here on; a value that is no number stops naming the file and key.
    a.nbz = header_integer_text(from_column(in, 6), name, "NbZ");
    a.origz = header_real_text(from_column(in, 8), name, "OrigZ");
    a.dz = header_real_text(from_column(in, 5), name, "dZ");
    a.translz = header_real_text(from_column(in, 10), name, "TranslZ");
    require_count(name, "NbZ", a.nbz);
  }
  if (a.storage_type == 3 || a.storage_type == 9) {
    // A single-block array has no block list to receive the block lines.
    if (!is_multi_block(a)) {
      stop("The header file " + name + " describes a multi-block array (type " +
           integer_to_text(a.storage_type) + ") that this array cannot hold");
    }
    // The count is read from column 10, the first column of its field, so that a count of six
    // digits is read whole; shorter counts have a blank there.
    const int32_t nb_blocks = header_integer_text(from_column(in, 10), name, "NbBlocs");
    require_count(name, "NbBlocs", nb_blocks);
    // Every section is read before the block list is made, so that a count that the file does
    // not back ends at the end of the file, not in a list of that length.
    std::vector<BLOCK_LINES> sections;
    int64_t data_bytes = 0;
    for (int32_t b = 1; b <= nb_blocks; ++b) {
      BLOCK_LINES l;
      l.nbx = header_integer_text(from_column(in, 6), name, "NbX");
      l.nby = header_integer_text(from_column(in, 6), name, "NbY");
      l.origx = header_real_text(from_column(in, 8), name, "OrigX");
      l.origy = header_real_text(from_column(in, 8), name, "OrigY");
      l.dx = header_real_text(from_column(in, 5), name, "dX");
      l.dy = header_real_text(from_column(in, 5), name, "dY");
      require_count(name, "NbX", l.nbx);
      require_count(name, "NbY", l.nby);
      const int64_t block_bytes = storage_bytes({l.nbx, l.nby}, 4);
      if (block_bytes < 0 || data_bytes < 0 ||
          __builtin_add_overflow(data_bytes, block_bytes, &data_bytes)) {
        data_bytes = -1;
      }
      sections.push_back(l);
    }
    // The blocks' values are made below: only for a data file that holds them.
    require_file_bytes(data_name, data_bytes);
    a.nb_blocks = nb_blocks;
    a.allocate_blocks();
    if (a.nb_blocks > 0 && a.blocks.size() < a.nb_blocks) {
      stop("The block list of the array does not hold the " + integer_to_text(a.nb_blocks) +
           " blocks of " + name);
    }
    for (int32_t b = 1; b <= a.nb_blocks; ++b) {
      NOLT_ARRAY& block = *a.blocks(b);
      const BLOCK_LINES& l = sections[static_cast<size_t>(b - 1)];
      block.nbx = l.nbx;
      block.nby = l.nby;
      block.origx = l.origx;
      block.origy = l.origy;
      block.dx = l.dx;
      block.dy = l.dy;
      // Block origins are offsets from the array's origin: this translation makes the block's
      // world coordinates agree with the array's.
      block.translx = a.translx + a.origx;
      block.transly = a.transly + a.origy;
      block.storage_type = a.storage_type == 3 ? 1 : 6;
      block.parent = &a;
    }
    a.allocate();
  }
  // The no-data line of a real array, when the file has one after the lines read.
  if (auto* real = dynamic_cast<NOLT_REAL_2D*>(&a); real != nullptr && a.storage_type <= 1) {
    std::string line;
    if (in.next(line) && line.rfind(nodata_key, 0) == 0) {
      const std::string value(trim_blanks(std::string_view(line).substr(nodata_key.size())));
      float v = 0.0f;
      const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !std::isfinite(v)) {
        stop("The header file " + name + " gives an unreadable no-data value: " + line);
      }
      real->nullvalue = v;
    }
  }
}

void set_foreign_header(NOLT_ARRAY& a, const FOREIGN_GRID_HEADER& h, const std::string& name) {
  require_count(name, "ncols", h.nbx);
  require_count(name, "nrows", h.nby);
  // As in the own header; the no-data value may be no number (NaN marks the empty cells).
  const std::pair<const char*, double> geometry[] = {{"the cell width", h.dx},
                                                     {"the cell height", h.dy},
                                                     {"the x origin", h.origx},
                                                     {"the y origin", h.origy}};
  for (const auto& [what, value] : geometry) {
    if (!std::isfinite(value)) {
      stop("The header " + name + " gives " + what + " = " + clean_text(double_to_text(value)) +
           ": it is no finite number, no cell can be placed by it");
    }
  }
  a.init_header_values(1, h.nbx, h.nby, h.dx, h.dy, h.origx, h.origy, 0.0, 0.0);
  // The file's no-data value stays with the array, so that a later write keeps it.
  if (auto* real = dynamic_cast<NOLT_REAL_2D*>(&a); real != nullptr && h.nodata) {
    real->nullvalue = static_cast<float>(*h.nodata);
  }
}

// Stops, before anything is written, when the values storage does not hold the cells that
// the header gives (a header changed without reallocation, blocks left without values): the
// data file would not read back under the header written beside it.
[[noreturn]] void storage_does_not_hold(const std::string& what, const std::string& cells) {
  stop("The values of " + what + " do not hold its " + cells + " cells: nothing is written");
}

std::string cell_counts(int32_t nbx, int32_t nby) {
  return integer_to_text(nbx) + " x " + integer_to_text(nby);
}

template <class Values>
bool holds_2d(const Values& values, int32_t nbx, int32_t nby) {
  return values.size(1) == std::max(nbx, 0) && values.size(2) == std::max(nby, 0);
}

template <class Blocks>
void require_blocks_of_header(const NOLT_ARRAY& a, const Blocks& blocks) {
  const std::string name = trimmed_name(a.file_name);
  if (a.nb_blocks > 0 && blocks.size() < a.nb_blocks) {
    stop("The array " + name + " lists " + integer_to_text(a.nb_blocks) + " blocks but holds " +
         integer_8_to_text(blocks.size()) + ": nothing is written");
  }
  for (int32_t b = 1; b <= a.nb_blocks; ++b) {
    const auto& block = blocks(b);
    if (!holds_2d(block.values, block.nbx, block.nby)) {
      storage_does_not_hold("block " + integer_to_text(b) + " of " + name,
                            cell_counts(block.nbx, block.nby));
    }
  }
}

void require_storage_of_header(const NOLT_ARRAY& a) {
  const std::string name = trimmed_name(a.file_name);
  const auto single_block = [&](const auto* typed) {
    if (typed != nullptr && !holds_2d(typed->values, a.nbx, a.nby)) {
      storage_does_not_hold(name, cell_counts(a.nbx, a.nby));
    }
  };
  single_block(dynamic_cast<const NOLT_REAL_2D*>(&a));
  single_block(dynamic_cast<const NOLT_DOUBLE_2D*>(&a));
  single_block(dynamic_cast<const NOLT_LOGICAL4_2D*>(&a));
  single_block(dynamic_cast<const NOLT_INTEGER_2D*>(&a));
  single_block(dynamic_cast<const NOLT_INTEGER8_2D*>(&a));
  if (const auto* c = dynamic_cast<const NOLT_REAL_3D*>(&a)) {
    if (!holds_2d(c->values, a.nbx, a.nby) || c->values.size(3) != std::max(a.nbz, 0)) {
      storage_does_not_hold(name, cell_counts(a.nbx, a.nby) + " x " + integer_to_text(a.nbz));
    }
  }
  if (const auto* m = dynamic_cast<const NOLT_REAL_MB_2D*>(&a)) {
    require_blocks_of_header(a, m->real_blocks);
  }
  if (const auto* m = dynamic_cast<const NOLT_INTEGER_MB_2D*>(&a)) {
    require_blocks_of_header(a, m->integer_blocks);
  }
}

// The EHdr header of a data file, empty when there is none: a ".flt" takes the header of its
// pair (dem.flt: dem.hdr) before dem.flt.hdr; other names their own (grid.bin.hdr) before the
// one without their extension.
std::string ehdr_header_of(const std::string& name) {
  const std::string own = name + ".hdr";
  const std::string pair = remove_file_extension(name) + ".hdr";
  for (const std::string& candidate :
       get_file_extension(name) == ".flt" ? std::array{pair, own} : std::array{own, pair}) {
    if (file_exists(candidate)) return candidate;
  }
  return {};
}

// Turns round the bytes of the values (i1..i2, j1..j2) of a ".flt" whose header gives them most
// significant byte first.
void order_flt_bytes(const std::string& name, Array2<float>& values, int32_t i1, int32_t i2,
                     int32_t j1, int32_t j2) {
  // No cell (a grid of no columns may still count many rows): nothing to turn round.
  if (i2 < i1 || j2 < j1) return;
  const std::string header = ehdr_header_of(name);
  if (header.empty() || !read_ehdr_header(header, true).big_endian) return;
  for (int32_t j = j1; j <= j2; ++j) {
    for (int32_t i = i1; i <= i2; ++i) {
      uint32_t bits = 0;
      std::memcpy(&bits, &values(i, j), sizeof bits);
      bits = __builtin_bswap32(bits);
      std::memcpy(&values(i, j), &bits, sizeof bits);
    }
  }
}

template <class Values>
void read_whole_storage(const std::string& file_name, Values& values) {
  read_raw_values(trimmed_name(file_name), values.data(),
                  static_cast<size_t>(values.size()) * sizeof(*values.data()));
}

template <class Array>
void write_whole_storage(const Array& a) {
  require_storage_of_header(a);
  write_raw_values(trimmed_name(a.file_name), a.values.data(),
                   static_cast<size_t>(a.values.size()) * sizeof(*a.values.data()));
}

// The fewest bytes of text rows of these counts: a row takes at least one line and a value at
// least one byte (a digit, or the comma of a null value), so that storage is made only for
// cells that the file can hold (a few "r*value" items aside); -1 past 64 bits.
int64_t text_rows_bytes(int32_t nbx, int32_t nby) {
  const int64_t cells = storage_bytes({nbx, nby}, 1);
  return cells < 0 ? -1 : std::max<int64_t>({cells, nby, 0});
}

// Steps shared by the single-type readers: the code, the storage made or remade, one transfer.
template <class Array, class Allocate>
void read_single_type(Array& a, int32_t code, std::optional<bool> reallocate, Allocate allocate) {
  a.storage_type = code;
  if (reallocate.value_or(false) && a.values.is_allocated()) a.values.deallocate();
  if (!a.values.is_allocated()) {
    require_file_bytes(a.file_name, storage_bytes({a.nbx, a.nby, code == 7 ? a.nbz : 1},
                                                  sizeof(*a.values.data())));
    allocate();
  }
  read_whole_storage(a.file_name, a.values);
}

// Blocks of a multi-block array in one stream, each in one transfer.
template <class Blocks>
void read_blocks(const std::string& file_name, int32_t nb_blocks, Blocks& blocks,
                 std::optional<bool> reallocate) {
  RAW_STREAM s(trimmed_name(file_name), "rb");
  const int64_t n = std::min<int64_t>(nb_blocks, blocks.size());
  for (int64_t b = 1; b <= n; ++b) {
    auto& block = blocks(b);
    if (reallocate.value_or(false) && block.values.is_allocated()) block.values.deallocate();
    if (!block.values.is_allocated()) block.allocate();
    s.read(block.values.data(), static_cast<size_t>(block.values.size()) * 4);
  }
  s.close();
}

template <class Blocks>
void write_blocks(const NOLT_ARRAY& a, const Blocks& blocks) {
  require_storage_of_header(a);
  RAW_STREAM s(trimmed_name(a.file_name), "wb");
  const int64_t n = std::min<int64_t>(a.nb_blocks, blocks.size());
  for (int64_t b = 1; b <= n; ++b) {
    const auto& block = blocks(b);
    s.write(block.values.data(), static_cast<size_t>(block.values.size()) * 4);
  }
  s.close();
}

// An array over the size limits written as a multi-block array of tiles within them. Only
// single-block real arrays are split, and only the own raw form holds blocks: anything else
// stops before a file is written, so that no empty or untiled file takes the place of the one
// asked for.
void write_in_tiles(NOLT_ARRAY& a, int32_t mx, int32_t my, std::optional<bool> with_translation) {
  const std::string name = trimmed_name(a.file_name);
  const std::string extension = get_file_extension(name);
  const std::string what = "The array " + name + " of " + cell_counts(a.nbx, a.nby) +
                           " cells exceeds the size limit of " + cell_counts(mx, my) + " cells";
  if (mx < 1 || my < 1) stop(what + ": a limit below 1 cell gives no tile, nothing is written");
  if (typeid(a) != typeid(NOLT_REAL_2D)) {
    stop(what + ": only real arrays are written in tiles, nothing is written");
  }
  if (extension == ".asc" || extension == ".hdr" || extension == ".flt" || extension == ".tif") {
    stop(what + ": the " + extension + " form holds no tiles, nothing is written");
  }
  require_storage_of_header(a);
  NOLT_REAL_MB_2D tiles;
  tiles.split_into_blocks_real_mb_2d(a, mx, my);
  tiles.write_array_within_size(name, std::nullopt, std::nullopt, std::nullopt, with_translation);
}

// No header for the array's file: the system's own line, then the name looked for on a line
// of its own. The stop's text, which a host receives and compares, stays the system's line.
[[noreturn]] void stop_on_missing_header(const std::string& name) {
  write_list() << "File not found -- Retry!";
  write_list() << name;
  throw ProcessStop("File not found -- Retry!");
}

// A GeoTIFF read through the EHdr pair that gdal_translate makes of it beside it.
void convert_named_tif(NOLT_ARRAY& a, const std::string& name) {
  const std::string converted = name + "_tmp.flt";
  // A failed conversion must not let an older converted pair pass for this file.
  if (convert_tif_to_ehdr(name, converted) != 0) stop_on_missing_header(name);
  a.file_name = converted;
}

}  // namespace

// ---- entry points ----------------------------------------------------------------------------

void NOLT_ARRAY::read_array(std::string_view name, const HEADER_NOLT_ARRAY* window,
                            std::optional<bool> reallocate) {
  file_name = clean_text(name);
  read_header();
  read_binary(window, reallocate);
  palette.reset_palette();
  reset_included_area(included_area);
}

void NOLT_ARRAY::read_array_c(std::string_view name) {
  // A host's fixed text: only the blanks around it go; quotes and tabs stay.
  file_name = std::string(trim_blanks(name));
  read_header();
  read_binary();
  palette.reset_palette();
  reset_included_area(included_area);
}

void NOLT_ARRAY::write_array_within_size(std::string_view name, std::optional<bool> write_mask,
                                         std::optional<int32_t> nbx_max,
                                         std::optional<int32_t> nby_max,
                                         std::optional<bool> with_translation) {
  file_name = clean_text(name);
  const int32_t mx = nbx_max.value_or(nbx);
  const int32_t my = nby_max.value_or(nby);
  if (nbx > mx || nby > my) {
    write_in_tiles(*this, mx, my, with_translation);
    if (write_mask.has_value()) write_mask_file(file_name);  // the array's own mask
    return;
  }
  require_storage_of_header(*this);
  // The header takes its place after the values, so that a stop while they are written leaves
  // the pair that was there; the GeoTIFF's working header is read by its conversion, first.
  const std::unique_ptr<TEXT_OUTPUT> header = stage_array_header(*this, with_translation);
  if (header && get_file_extension(trimmed_name(file_name)) == ".tif") header->close();
  write_binary();
  if (header) header->close();
  // Only the presence of the request counts.
  if (write_mask.has_value()) write_mask_file(file_name);
}

void NOLT_ARRAY::read_header() {
  // Each pass tries the header forms in order; a GeoTIFF is converted once and tried again.
  for (int pass = 0;; ++pass) {
    const std::string name = trimmed_name(file_name);
    const std::string extension = get_file_extension(name);
    const std::string text_header = concatenate_texts(name, ".txt");
    if (file_exists(text_header)) {
      read_text_header(*this, text_header, name);
      return;
    }
    // A named ESRI ASCII grid or GeoTIFF that exists is read as itself, whatever EHdr pair of
    // the same stem lies beside it; the EHdr road is for the other names and the missing files.
    const bool named_file = file_exists(name);
    if (extension == ".asc" && named_file) {
      set_foreign_header(*this, read_esri_ascii_header(name), name);
      return;
    }
    if (extension == ".tif" && pass == 0 && named_file) {
      convert_named_tif(*this, name);
      continue;
    }
    const std::string ehdr = ehdr_header_of(name);
    if (!ehdr.empty()) {
      set_foreign_header(*this, read_ehdr_header(ehdr), ehdr);
      // The values are in the ".flt" of the pair: dem and dem.flt both end as dem.flt.
      if (extension != ".flt") file_name = ehdr.substr(0, ehdr.size() - 4) + ".flt";
      return;
    }
    if (extension == ".asc") {
      set_foreign_header(*this, read_esri_ascii_header(name), name);
      return;
    }
    if (extension == ".tif" && pass == 0) {
      convert_named_tif(*this, name);
      continue;
    }
    stop_on_missing_header(name);
  }
}

std::unique_ptr<TEXT_OUTPUT> stage_array_header(const NOLT_ARRAY& a,
                                                std::optional<bool> with_translation) {
  const std::string name = trimmed_name(a.file_name);
  const std::string extension = get_file_extension(name);
  // The ESRI ASCII and ".hdr" writers put the header into the data file itself.
  if (extension == ".asc" || extension == ".hdr") return nullptr;
  std::unique_ptr<TEXT_OUTPUT> out;
  if (extension == ".flt") {
    out = std::make_unique<TEXT_OUTPUT>(name.substr(0, name.size() - 3) + "hdr");
    put_ehdr_header(*out, a, with_translation.value_or(false));
  } else if (extension == ".tif") {
    // The GeoTIFF is made from a working EHdr pair of its own, so that a user's x.flt, x.hdr
    // or x.prj beside x.tif is never overwritten or removed.
    out = std::make_unique<TEXT_OUTPUT>(name + "_tmp.hdr");
    put_ehdr_header(*out, a, with_translation.value_or(false));
  } else {
    out = std::make_unique<TEXT_OUTPUT>(name + ".txt");
    put_text_header(*out, a);
  }
  return out;
}

void NOLT_ARRAY::write_header(std::optional<bool> with_translation) {
  if (const std::unique_ptr<TEXT_OUTPUT> out = stage_array_header(*this, with_translation)) {
    out->close();
  }
}

int64_t NOLT_ARRAY::get_size_in_megabytes() const {
  // A multi-block array counts its outer grid, not its blocks. In 128 bits: three 32-bit
  // counts and the bytes of a value never wrap there, whatever a header holds.
  __int128 cells = 0;
  if (storage_type == 3 || storage_type == 5 || storage_type == 9 || storage_type == 20) {
    cells = static_cast<__int128>(nbx) * nby;
  } else {
    cells = static_cast<__int128>(std::max(nbx, 1)) * std::max(nby, 1) * std::max(nbz, 1);
  }
  const __int128 megabytes = cells * bytes_per_value / 1048576;
  return static_cast<int64_t>(std::clamp<__int128>(megabytes, INT64_MIN, INT64_MAX));
}

// ---- NOLT_REAL_2D ----------------------------------------------------------------------------

void NOLT_REAL_2D::read_binary_real_2d(const HEADER_NOLT_ARRAY* window,
                                       std::optional<bool> reallocate) {
  const int32_t code_read = storage_type;
  storage_type = 1;
  const std::string name = trimmed_name(file_name);
  const std::string extension = get_file_extension(name);
  const bool text_rows = extension == ".asc" || code_read == 0;
  const int32_t text_skip = extension == ".asc" ? read_esri_ascii_header(name).header_lines : 0;

  if (window == nullptr) {
    if (reallocate.value_or(false) && values.is_allocated()) values.deallocate();
    if (!values.is_allocated()) {
      require_file_bytes(
          name, text_rows ? text_rows_bytes(nbx, nby) : storage_bytes({nbx, nby}, sizeof(float)));
      allocate_real_2d();
    }
    if (text_rows) {
      read_text_value_rows(name, text_skip, values);
    } else {
      read_whole_storage(name, values);
      // The first row of a ".flt" is the northern one.
      if (extension == ".flt") {
        flip_values_real_2d(1);
        // Over the storage read, which a kept storage may make smaller than the header.
        order_flt_bytes(name, values, 1, static_cast<int32_t>(values.size(1)), 1,
                        static_cast<int32_t>(values.size(2)));
      }
    }
    return;
  }

  // Window: the cells of the file under the window's cells, each at its own place in the
  // window (cells of the window outside the file stay 0).
  const HEADER_NOLT_ARRAY file = get_header();
  // The window is placed on the file's cells through their sizes.
  if (!std::isfinite(file.dx) || !std::isfinite(file.dy) || file.dx == 0.0 || file.dy == 0.0) {
    stop("The header of " + name + " gives no usable cell size (dX = " + double_to_text(file.dx) +
         ", dY = " + double_to_text(file.dy) + "): the window cannot be placed on it");
  }
  // The cell that holds the window's origin. A window cut from the file's own cells has its
  // origin on a cell corner, where the cell is the one that starts there: found by the rounded
  // number of cells to the corner, not by the corner's cell, which the rounding of the
  // corner's coordinate puts either side of the edge (a window read one cell west or south).
  const auto first_cell = [](double corner, double origin, double size) {
    const double u = (corner - origin) / size;
    const double k = std::round(u);
    if (std::fabs(u - k) <= 1e-6 && std::fabs(k) < 2147483646.0) return static_cast<int32_t>(k) + 1;
    return coordinate_to_index(corner, origin, size);
  };
  const int32_t i0 = first_cell(window->origx, file.origx, file.dx);
  const int32_t j0 = first_cell(window->origy, file.origy, file.dy);
  // In 64 bits: a window far from the file would pass the largest cell index.
  const auto last = [](int32_t first, int32_t count, int32_t limit) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{first} + count - 1, limit));
  };
  const int32_t i1 = last(i0, window->nbx, file.nbx);
  const int32_t j1 = last(j0, window->nby, file.nby);
  const int32_t first_i = std::max(i0, 1);
  const int32_t first_j = std::max(j0, 1);
  init_from_header_real_2d(*window);
  if (i1 < first_i || j1 < first_j) return;
  const size_t count = static_cast<size_t>(i1 - first_i + 1);
  if (text_rows) {
    // Text rows cannot be reached by position: the whole file is read, then the window taken.
    require_file_bytes(name, text_rows_bytes(file.nbx, file.nby));
    require_grid_storage("The file " + name + " (nbx = " + integer_to_text(file.nbx) +
                             ", nby = " + integer_to_text(file.nby) + ")",
                         {double(file.nbx), double(file.nby)}, sizeof(float));
    Array2<float> whole(file.nbx, file.nby);
    read_text_value_rows(name, text_skip, whole);
    for (int32_t j = first_j; j <= j1; ++j)
      for (int32_t i = first_i; i <= i1; ++i) values(i - i0 + 1, j - j0 + 1) = whole(i, j);
    return;
  }
  RAW_STREAM s(name, "rb");
  for (int32_t j = first_j; j <= j1; ++j) {
    const int32_t r = extension == ".flt" ? file.nby - j + 1 : j;
    s.read_at(linear_index_2d_times_four(first_i, r, file.nbx) - 1,
              &values(first_i - i0 + 1, j - j0 + 1), count * sizeof(float));
  }
  s.close();
  if (extension == ".flt") {
    order_flt_bytes(name, values, first_i - i0 + 1, i1 - i0 + 1, first_j - j0 + 1, j1 - j0 + 1);
  }
}

void NOLT_REAL_2D::write_binary_real_2d() {
  require_storage_of_header(*this);
  const std::string name = trimmed_name(file_name);
  const std::string extension = get_file_extension(name);
  if (extension == ".asc") {
    write_esri_ascii_file(name, values, corner_header(*this, false));
  } else if (extension == ".hdr") {
    // x.hdr beside x.flt is that file's EHdr header: the text export does not take its place.
    const std::string flt = name.substr(0, name.size() - 3) + "flt";
    if (file_exists(flt)) {
      stop("The file " + name + " is the header of " + flt +
           ": the text export is not written over it");
    }
    write_hdr_text_file(name, values, corner_header(*this, false));
  } else if (extension == ".flt") {
    write_flt_values(name, values);
  } else if (extension == ".tif") {
    // x.tif is made from the working EHdr pair x.tif_tmp.flt / x.tif_tmp.hdr (the header
    // written by write_header for the ".tif" name) with the projection file x.tif_tmp.prj; the
    // three are removed afterwards.
    const std::string stem = name + "_tmp.";
    // Removed on every way out, a stop while they are written included.
    struct WorkingPair {
      const std::string& stem;
      ~WorkingPair() {
        for (const char* e : {"flt", "hdr", "prj"}) delete_file(stem + e);
      }
    } working{stem};
    write_flt_values(stem + "flt", values);
    write_lambert_prj_file(stem + "prj");
    const int32_t status = convert_ehdr_to_tif(stem + "flt", name, nullvalue);
    if (status != 0) stop("gdal_translate could not write the GeoTIFF file " + name);
  } else {
    write_whole_storage(*this);
  }
}

// ---- the other single-block types ------------------------------------------------------------

void NOLT_DOUBLE_2D::read_binary_double_2d(const HEADER_NOLT_ARRAY*,
                                           std::optional<bool> reallocate) {
  read_single_type(*this, 2, reallocate, [this] { allocate_double_2d(); });
}
void NOLT_DOUBLE_2D::write_binary_double_2d() { write_whole_storage(*this); }

void NOLT_LOGICAL4_2D::read_binary_logical4_2d(const HEADER_NOLT_ARRAY*,
                                               std::optional<bool> reallocate) {
  read_single_type(*this, 4, reallocate, [this] { allocate_logical4_2d(); });
}
void NOLT_LOGICAL4_2D::write_binary_logical4_2d() { write_whole_storage(*this); }

void NOLT_INTEGER_2D::read_binary_integer_2d(const HEADER_NOLT_ARRAY*,
                                             std::optional<bool> reallocate) {
  read_single_type(*this, 6, reallocate, [this] { allocate_integer_2d(); });
}
void NOLT_INTEGER_2D::write_binary_integer_2d() { write_whole_storage(*this); }

void NOLT_REAL_3D::read_binary_real_3d(const HEADER_NOLT_ARRAY*, std::optional<bool> reallocate) {
  read_single_type(*this, 7, reallocate, [this] { allocate_real_3d(); });
}
void NOLT_REAL_3D::write_binary_real_3d() { write_whole_storage(*this); }

void NOLT_INTEGER8_2D::read_binary_integer8_2d(const HEADER_NOLT_ARRAY*,
                                               std::optional<bool> reallocate) {
  read_single_type(*this, 8, reallocate, [this] { allocate_integer8_2d(); });
}
void NOLT_INTEGER8_2D::write_binary_integer8_2d() { write_whole_storage(*this); }

// ---- multi-block types: the storage types stay as the header reader set them ----------------

void NOLT_REAL_MB_2D::read_binary_real_mb_2d(const HEADER_NOLT_ARRAY*,
                                             std::optional<bool> reallocate) {
  read_blocks(file_name, nb_blocks, real_blocks, reallocate);
}
void NOLT_REAL_MB_2D::write_binary_real_mb_2d() { write_blocks(*this, real_blocks); }

void NOLT_INTEGER_MB_2D::read_binary_integer_mb_2d(const HEADER_NOLT_ARRAY*,
                                                   std::optional<bool> reallocate) {
  read_blocks(file_name, nb_blocks, integer_blocks, reallocate);
}
void NOLT_INTEGER_MB_2D::write_binary_integer_mb_2d() { write_blocks(*this, integer_blocks); }

}  // namespace nolt
