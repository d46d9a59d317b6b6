// Gridded arrays in the EHdr form: the ".hdr" header (keyword lines after "BYTEORDER", or the
// seven fixed lines) and its ".flt" values are the two parts of the input.

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  const std::string header = write_scratch_file("dem.hdr", parts[0]);
  const std::string values = write_scratch_file("dem.flt", parts[1]);
  try {
    read_ehdr_header(header);
  } catch (const ProcessStop&) {
  }
  NOLT_REAL_2D a;
  a.read_array(values);
}

std::vector<std::string> fuzz_seeds() {
  const std::string cells(3 * 2 * 4, '\x40');
  return {
      join_parts({"ncols         3\nnrows         2\nxllcorner     100.00000\n"
                  "yllcorner     200.00000\ncellsize      5.00000\nnodata_value  -999\n"
                  "byteorder LSBFIRST\nnbits           32\npixeltype float\n",
                  cells}),
      join_parts({"BYTEORDER      I\nLAYOUT         BIL\nNROWS         2\nNCOLS         3\n"
                  "NBANDS        1\nNBITS         32\nXDIM          5.0\nYDIM          5.0\n"
                  "ULXMAP        102.5\nULYMAP        207.5\n",
                  cells}),
      join_parts({"BYTEORDER M\nNROWS 2\nNCOLS 3\nXLLCORNER 100\nYLLCORNER 200\nXDIM 5\n", cells}),
      // Cells that are not square and a real no-data value, in both forms.
      join_parts({"ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\nxdim 10\nydim 5\n"
                  "nodata_value -3.25\nbyteorder LSBFIRST\n",
                  cells}),
      join_parts({"BYTEORDER I\nNROWS 2\nNCOLS 3\nXDIM 10\nYDIM 5\nULXMAP 105\nULYMAP 207.5\n"
                  "NODATA -9999\n",
                  cells}),
      // The older layout with its lines moved: no-data after the byte order, centres, rows
      // first.
      join_parts({"nrows 2\r\nncols 3\r\nxllcenter 105\r\nyllcenter 205\r\ncellsize 10\r\n"
                  "byteorder LSBFIRST\r\nNODATA_value -9999",
                  cells}),
      join_parts({"byteorder i\nnrows 2\nncols 3\nxdim 10\nulxmap 105\nulymap 207.5\n", cells}),
      // Counts written with a point, the whole number the reader takes, and one it stops on.
      join_parts({"BYTEORDER I\nNROWS 2.0\nNCOLS 3.\nXDIM 5\n", cells}),
      join_parts({"BYTEORDER I\nNROWS 2e0\nNCOLS 3\nXDIM 5\n", cells}),
  };
}

}  // namespace nolt::fuzz
