// Gridded arrays in the ESRI ASCII form: six header lines (seven with "dx" and "dy"), then the rows of values, north
// first, in one ".asc" file.

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string name = write_scratch_file("grid.asc", bytes);
  try {
    read_esri_ascii_header(name);
  } catch (const ProcessStop&) {
  }
  NOLT_REAL_2D a;
  a.read_array(name);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "ncols         3\nnrows         2\nxllcorner     0.0\nyllcorner     0.0\n"
      "cellsize      1.0\nnodata_value  -999\n1.0 2.0 3.0\n4.0 5.0 6.0\n",
      "NCOLS 2\r\nNROWS 2\r\nXLLCENTER 0.5\r\nYLLCENTER 0.5\r\nCELLSIZE 1\r\nNODATA_VALUE -9999\r\n"
      "1 2\r\n3 4\r\n",
      "ncols 4\nnrows 1\nxllcorner 10\nyllcorner 20\ncellsize 2.5\nnodata_value -999\n"
      "1.0\t2.0\n3.0\n4.0 99\n",
      // Cells that are not square: "dx" and "dy" in place of "cellsize".
      "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ndx 10\ndy 5\nnodata_value -3.25\n"
      "1 -3.25\n3 4\n",
      // Rows before columns and y before x, a byte-order mark, no line feed at the end.
      "\xEF\xBB\xBFnrows 2\nncols 3\nyllcorner 200\nxllcorner 100\ncellsize 10\n"
      "NODATA_value -9999.5\n1 -9999.5 3  \n4 5 6",
  };
}

}  // namespace nolt::fuzz
