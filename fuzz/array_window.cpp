// Window reads of gridded arrays: the cells of a file under a window given as a one-cell
// header. The input's parts are the window line (form, corner x and y, cell sizes, counts),
// the header and the values; the form picks the own text header ("txt"), the EHdr pair ("flt")
// or the ESRI ASCII file ("asc").

#include <algorithm>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/text/list_reader.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  ListReader line(parts[0]);
  std::string form;
  HEADER_NOLT_ARRAY window;
  line.read(form);
  line.read(window.origx);
  line.read(window.origy);
  line.read(window.dx);
  line.read(window.dy);
  line.read(window.nbx);
  line.read(window.nby);
  // The window is the calling program's, not the file's: one that a grid may have is kept to
  // the sizes a caller asks for (its storage is made as given), while its place and cell sizes
  // stay free; one past what a grid may have goes through as given, for its stop.
  if (grid_storage_fits({double(window.nbx), double(window.nby)}, sizeof(float))) {
    window.nbx = std::clamp(window.nbx, -4, 256);
    window.nby = std::clamp(window.nby, -4, 256);
  }
  std::string name;
  if (form == "flt") {
    write_scratch_file("dem.hdr", parts[1]);
    name = write_scratch_file("dem.flt", parts[2]);
  } else if (form == "asc") {
    // One file: the header followed by its rows.
    name = write_scratch_file("grid.asc", std::string(parts[1]) + std::string(parts[2]));
  } else {
    write_scratch_file("grid.bin.txt", parts[1]);
    name = write_scratch_file("grid.bin", parts[2]);
  }
  NOLT_REAL_2D a;
  a.read_array(name, &window);
}

std::vector<std::string> fuzz_seeds() {
  const std::string own =
      "NbX :     4\nNbY :     3\nOrigX :           0.000000\nOrigY :           0.000000\n"
      "dX :     1.0000000000\ndY :     1.0000000000\nTypeEnregistrement : 1\n"
      "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  const std::string corner =
      "ncols         4\nnrows         3\nxllcorner     0.0\nyllcorner     0.0\n"
      "cellsize      1.0\nnodata_value  -999\n";
  const std::string cells(4 * 3 * 4, '\x3f');
  return {
      join_parts({"txt 1.0 1.0 1.0 1.0 2 2", own, cells}),
      join_parts({"txt -1.0 -1.0 1.0 1.0 3 3", own, cells}),
      join_parts({"flt 2.0 0.0 1.0 1.0 4 2", corner + "byteorder LSBFIRST\n", cells}),
      join_parts({"asc 0.0 1.0 1.0 1.0 2 5", corner, "1 2 3 4\n5 6 7 8\n9 10 11 12\n"}),
      join_parts({"txt 1.0 1.0 1.0 1.0 2147483647 2", own, cells}),
      join_parts({"flt 0.0 0.0 1.0 1.0 65536 65536", corner + "byteorder LSBFIRST\n", cells}),
  };
}

}  // namespace nolt::fuzz
