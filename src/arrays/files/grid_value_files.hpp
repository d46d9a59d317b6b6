#pragma once
// The file forms of gridded values beside the system's own raw stream: EHdr headers and ".flt"
// floats, ESRI ASCII grids, text value rows, the ".hdr" text export and GeoTIFF through
// gdal_translate; and the one-transfer raw reads and writes that every array type uses.
//
// Foreign forms store the rows north first (row j = nby first); the raw stream stores the
// southern row j = 1 first. Values are 32-bit reals, x index fastest. A missing or short file
// stops the process with the name of the file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/array.hpp"
#include "core/grid/grid_header.hpp"
#include "core/files/whole_file.hpp"

namespace nolt {

// Geometry given by a foreign header: cell sizes, lower-left corner, no translation; the value
// that the file's no-data cells carry when the header gives one.
struct FOREIGN_GRID_HEADER {
  int32_t nbx = 0;
  int32_t nby = 0;
  double dx = 0.0;
  double dy = 0.0;
  double origx = 0.0;
  double origy = 0.0;
  std::optional<double> nodata;
  int32_t header_lines = 6;  // lines before the first value row of an ESRI ASCII grid
  bool big_endian = false;   // EHdr values stored most significant byte first (M, MSBFIRST)
};

// The no-data value written in the headers of an array without one.
inline constexpr double default_header_nodata = -999.0;

// The name without its trailing blanks (names are fixed texts).
std::string trimmed_name(std::string_view name);

// ---- text files ------------------------------------------------------------------------------

// A text file read line by line; a file that cannot be opened, or a line asked for past its
// end, stops the process.
class TEXT_INPUT {
 public:
  explicit TEXT_INPUT(std::string_view name);
  ~TEXT_INPUT();
  TEXT_INPUT(const TEXT_INPUT&) = delete;
  TEXT_INPUT& operator=(const TEXT_INPUT&) = delete;

  // The next line; false at the end of the file.
  bool next(std::string& line);
  // The next line, which must exist.
  std::string need();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
};

// A text file created (or overwritten) and written line by line (LF endings); any failure
// stops the process. The file replaces the previous one whole at close(); an output dropped
// before (a stop while writing) leaves the previous file as it was.
class TEXT_OUTPUT {
 public:
  explicit TEXT_OUTPUT(std::string_view name);
  ~TEXT_OUTPUT();
  TEXT_OUTPUT(const TEXT_OUTPUT&) = delete;
  TEXT_OUTPUT& operator=(const TEXT_OUTPUT&) = delete;

  void put(std::string_view text);
  void line(std::string_view text);
  // The key directly followed by its field, as one line.
  void line(std::string_view key, std::string_view field);
  // Closes now; a failing close stops the process.
  void close();

 private:
  std::string name_;
  WholeFile file_;
};

class NOLT_ARRAY;

// The text header of an array file (the own ".txt" beside the data, the EHdr ".hdr" of a
// ".flt", the working one of a ".tif") written into its temporary but not yet in place; null
// for the forms whose header is in the data file (".asc", ".hdr"). A writer closes it once the
// values are in place, so that a stop while they are written leaves the header that was there.
std::unique_ptr<TEXT_OUTPUT> stage_array_header(const NOLT_ARRAY& a,
                                                std::optional<bool> with_translation);

// ---- raw streams -----------------------------------------------------------------------------

// A byte stream read or written in whole transfers, closed with the object. A file that cannot
// be opened, or ends before the bytes asked for, stops the process. A written file replaces
// the previous one whole at close(), as a TEXT_OUTPUT does.
class RAW_STREAM {
 public:
  // mode "rb" or "wb".
  RAW_STREAM(std::string_view name, const char* mode);
  ~RAW_STREAM();
  RAW_STREAM(const RAW_STREAM&) = delete;
  RAW_STREAM& operator=(const RAW_STREAM&) = delete;

  void read(void* data, size_t bytes);
  void write(const void* data, size_t bytes);
  // Reads at a 0-based byte offset.
  void read_at(int64_t offset, void* data, size_t bytes);
  // Closes now; a failing close of a written file stops the process.
  void close();

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  WholeFile output_;  // the file being written (file_ is its stream)
  bool writing_ = false;
};

// The whole file read into (or written from) `bytes` bytes of storage in one transfer.
void read_raw_values(std::string_view name, void* data, size_t bytes);
void write_raw_values(std::string_view name, const void* data, size_t bytes);
// Stops as at the end of the file when `name` exists and holds fewer than `bytes` bytes (a
// negative count stands for more than any file holds): storage for a header's cells is made
// only once the data file can fill it. A missing file stops where it is opened.
void require_file_bytes(std::string_view name, int64_t bytes);
// Stops, naming the array's file `name`, the header key and its value, when the header places
// no cell: a cell size dX or dY that is not a finite number above 0, or an origin or a
// translation (OrigX, OrigY, TranslX, TranslY) that is no finite number. The readers of a
// grid that a model meshes or fills cell by cell call it; the header reader itself takes
// every value as the file gives it.
void require_grid_geometry(const HEADER_NOLT_ARRAY& header, std::string_view name);
// A grid's geometry in words, for messages: "20 x 10 cells of 20 x 20 from (0, 0)".
std::string grid_shape(int32_t nbx, int32_t nby, double dx, double dy, double x, double y);

// ---- headers ---------------------------------------------------------------------------------

// A count or code of a header line (`text`, cleaned as `clean_text` cleans it, so that blanks,
// tabs or quotes around it are allowed): the integer that `text_to_integer` reads from its
// first word, an empty text giving 0. A word that is no number, a number past 32 bits, a
// fraction (20.5, whose whole part the conversion would keep) or a number that the conversion
// reads otherwise than as it stands (2e1, 2+1, 20.0e1) stops
// with "<header> gives <key> = "<value>": " and the reason; `header` names the header file
// ("The header h.hdr"). A whole number written with a point (20.0, 20.) is that number.
int32_t read_header_integer(std::string_view text, std::string_view header, std::string_view key);

// EHdr header: a first line "BYTEORDER" gives keyword lines (NROWS, NCOLS, XDIM, YDIM, ULXMAP,
// ULYMAP, XLLCORNER, YLLCORNER, NODATA, the others recognised or ignored); otherwise the
// ESRI-style seven lines in fixed order, where a cell size line "xdim" followed by "ydim" gives
// the two sizes. A byte order other than LSBFIRST prints the big-endian warning and
// waits for the Enter key (not when `quiet`); a byte order given as M or MSBFIRST marks the
// values as big-endian, which the reader of the values turns round. A keyword header that
// gives values other than one band of 32-bit reals from the file's first byte (NBITS other than
// 32, PIXELTYPE other than FLOAT, NBANDS other than 1, SKIPBYTES other than 0) stops naming the
// header, the key and its value.
FOREIGN_GRID_HEADER read_ehdr_header(std::string_view header_name, bool quiet = false);
// The header lines of an ESRI ASCII grid (ncols, nrows, xllcorner, yllcorner, cellsize,
// nodata_value) in this order, key words not compared, except that "dx" then "dy" in place of
// "cellsize" give the two cell sizes, xllcenter and yllcenter give the centre of the south-west
// cell (the origin is taken half a cell back), and a line beginning with a number in place of
// the no-data line is the first row of values (no no-data value then). A no-data value that is
// not a number is not kept.
FOREIGN_GRID_HEADER read_esri_ascii_header(std::string_view name);

// ---- text values -----------------------------------------------------------------------------

// After `skip_lines` lines, nby rows from j = nby down to 1, each starting on a new line with
// the nbx values i = 1..nbx in free format (a row may go on over further lines; the rest of its
// last line is skipped). `values` must hold nbx x nby cells.
void read_text_value_rows(std::string_view name, int32_t skip_lines, Array2<float>& values);

// What a foreign header says of a grid beside its counts: origin, cell sizes, no-data value.
struct CORNER_HEADER {
  double origx = 0.0;
  double origy = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  double nodata = default_header_nodata;
};

// The corner-form header lines shared by the ESRI ASCII grid and the EHdr headers we write:
// ncols, nrows (integers in 12 characters), xllcorner, yllcorner, the cell size (fixed-point
// of `width` with `decimals`) and nodata_value, each keyword directly followed by its field.
// Square cells give one line "cellsize"; other cells the two lines `dx_key` and `dy_key`.
// The no-data value is written as an integer in 12 characters when it is whole, else as the
// shortest text that reads back as the same 32-bit real.
void put_corner_header_lines(TEXT_OUTPUT& out, int64_t nbx, int64_t nby, const CORNER_HEADER& h,
                             int width, int decimals, std::string_view dx_key,
                             std::string_view dy_key);

// ESRI ASCII grid: six header lines with the local origin (seven with "dx" and "dy" lines for
// cells that are not square), then one line per row, north first, each value as F10.4
// followed by a tab.
void write_esri_ascii_file(std::string_view name, const Array2<float>& values,
                           const CORNER_HEADER& h);
// The ".hdr" text export: nine header lines, then the value rows as in the ESRI ASCII file.
// The form holds one cell size: cells that are not square stop before anything is written.
void write_hdr_text_file(std::string_view name, const Array2<float>& values,
                         const CORNER_HEADER& h);
// Stops with a message naming the file and both sizes when the cells are not square.
void require_square_cells(std::string_view name, double dx, double dy);

// ---- EHdr floats and GeoTIFF -----------------------------------------------------------------

// The values as 4-byte reals, rows north first.
void write_flt_values(std::string_view name, const Array2<float>& values);

// The fixed Lambert 1972 projection text (EPSG 31370) of a GeoTIFF export.
void write_lambert_prj_file(std::string_view name);

// gdal_translate with `arguments`, its standard output kept from ours (shown on the console
// only when it fails). Returns the exit status (-1 when it could not be started).
int32_t run_gdal_translate(const std::vector<std::string>& arguments);

// gdal_translate of `tif_name` into the EHdr pair `flt_name` (and its ".hdr") as 32-bit floats.
// Returns the exit status of the converter (-1 when it could not be started).
int32_t convert_tif_to_ehdr(std::string_view tif_name, std::string_view flt_name);
// gdal_translate of the EHdr pair `flt_name` into the LZW-compressed GeoTIFF `tif_name`, with
// the no-data value and the EPSG 31370 reference. Returns the converter's exit status.
int32_t convert_ehdr_to_tif(std::string_view flt_name, std::string_view tif_name, float nodata);

// A file name as an argument of an outside program: the name the file system is given (as our
// own readers open it), a relative one as a "./" name so that no program takes it for an option
// or for a name of its own syntax.
std::string command_file_argument(std::string_view name);

// A header line of the foreign forms: the keyword directly followed by its field, with at least
// one blank between them when the field has widened to its full width.
std::string keyed_field(std::string_view key, const std::string& field);

// Fixed-point text of a value in a field of `width` with `decimals`, right-justified; a value
// that does not fit is written in full (the field widens) instead of as asterisks.
std::string fixed_or_full(double value, int width, int decimals);
// The same for an integer field.
std::string integer_or_full(int64_t value, int width);

}  // namespace nolt
