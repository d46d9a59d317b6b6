// Gridded arrays under their own text header (the data file's name followed by ".txt"), block
// headers with "NbBlocs" included. The input's parts are the element type the caller expects
// (its first byte: '0' real, '1' double, '2' integer, '3' 8-byte integer, '4' logical,
// '5' 3D real, '6' real blocks, '7' integer blocks), the header and the raw values.

#include "arrays/family/nolt_array.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

namespace {

template <class Array>
void read_as(const std::string& name) {
  Array a;
  a.read_array(name);
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 3);
  write_scratch_file("grid.bin.txt", parts[1]);
  const std::string name = write_scratch_file("grid.bin", parts[2]);
  // The element type the caller expects, which need not be the one the header gives.
  switch (parts[0].empty() ? 0 : static_cast<unsigned char>(parts[0][0]) % 8) {
    case 0:
      return read_as<NOLT_REAL_2D>(name);
    case 1:
      return read_as<NOLT_DOUBLE_2D>(name);
    case 2:
      return read_as<NOLT_INTEGER_2D>(name);
    case 3:
      return read_as<NOLT_INTEGER8_2D>(name);
    case 4:
      return read_as<NOLT_LOGICAL4_2D>(name);
    case 5:
      return read_as<NOLT_REAL_3D>(name);
    case 6:
      return read_as<NOLT_REAL_MB_2D>(name);
    default:
      return read_as<NOLT_INTEGER_MB_2D>(name);
  }
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "NbX :     2\nNbY :     3\nOrigX :           0.000000\nOrigY :          10.000000\n"
      "dX :     1.0000000000\ndY :     1.0000000000\n";
  const std::string translation = "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  const std::string cells(2 * 3 * 4, '\x01');
  return {
      join_parts({"0", head + "TypeEnregistrement : 1\n" + translation, cells}),
      join_parts({"1", head + "TypeEnregistrement : 2\n" + translation, cells + cells}),
      join_parts({"0", head + "TypeEnregistrement : 0\n" + translation, "1 2\n3 4\n5 6\n"}),
      join_parts({"2", head + "TypeEnregistrement : 6\n" + translation, cells}),
      join_parts({"3", head + "TypeEnregistrement : 8\n" + translation, cells + cells}),
      join_parts({"4", head + "TypeEnregistrement : 4\n" + translation, cells}),
      join_parts({"5",
                  head + "TypeEnregistrement : 7\n" + translation +
                      "NbZ :     2\nOrigZ :           0.000000\ndZ :     0.5000000000\n"
                      "TranslZ :         0.00000000\n",
                  cells + cells}),
      join_parts({"6",
                  head + "TypeEnregistrement : 3\n" + translation + "NbBlocs :     2\n" +
                      "NbX :     1\nNbY :     2\nOrigX :           0.000000\n"
                      "OrigY :           0.000000\ndX :     0.5000000000\ndY :     0.5000000000\n"
                      "NbX :     2\nNbY :     1\nOrigX :           1.000000\n"
                      "OrigY :           1.000000\ndX :     0.2500000000\ndY :     0.2500000000\n",
                  std::string(4 * 4, '\x02')}),
      join_parts({"7",
                  head + "TypeEnregistrement : 9\n" + translation + "NbBlocs :     1\n" +
                      "NbX :     2\nNbY :     2\nOrigX :           0.000000\n"
                      "OrigY :           0.000000\ndX :     0.5000000000\n"
                      "dY :     0.5000000000\n",
                  std::string(4 * 4, '\x03')}),
  };
}

}  // namespace nolt::fuzz
