// Gridded arrays under their own text header (the data file's name followed by ".txt"), block
// headers with "NbBlocs" included: the header and the raw values are the two parts of the
// input, read by every element type, as a caller that expects that type would.

#include <memory>

#include "arrays/family/nolt_array.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

namespace {

template <class Array>
void read_as(const std::string& name) {
  try {
    auto a = std::make_unique<Array>();
    a->read_array(name);
  } catch (const ProcessStop&) {
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  write_scratch_file("grid.bin.txt", parts[0]);
  const std::string name = write_scratch_file("grid.bin", parts[1]);
  read_as<NOLT_REAL_2D>(name);
  read_as<NOLT_DOUBLE_2D>(name);
  read_as<NOLT_INTEGER_2D>(name);
  read_as<NOLT_INTEGER8_2D>(name);
  read_as<NOLT_LOGICAL4_2D>(name);
  read_as<NOLT_REAL_3D>(name);
  read_as<NOLT_REAL_MB_2D>(name);
  read_as<NOLT_INTEGER_MB_2D>(name);
}

std::vector<std::string> fuzz_seeds() {
  const std::string head =
      "NbX :     2\nNbY :     3\nOrigX :           0.000000\nOrigY :          10.000000\n"
      "dX :     1.0000000000\ndY :     1.0000000000\n";
  const std::string translation = "TranslX :         0.00000000\nTranslY :         0.00000000\n";
  const std::string cells(2 * 3 * 4, '\x01');
  return {
      join_parts({head + "TypeEnregistrement : 1\n" + translation, cells}),
      join_parts({head + "TypeEnregistrement : 2\n" + translation, cells + cells}),
      join_parts({head + "TypeEnregistrement : 0\n" + translation, "1 2\n3 4\n5 6\n"}),
      join_parts({head + "TypeEnregistrement : 7\n" + translation +
                      "NbZ :     2\nOrigZ :           0.000000\ndZ :     0.5000000000\n"
                      "TranslZ :         0.00000000\n",
                  cells + cells}),
      join_parts({head + "TypeEnregistrement : 3\n" + translation + "NbBlocs :     2\n" +
                      "NbX :     1\nNbY :     2\nOrigX :           0.000000\n"
                      "OrigY :           0.000000\ndX :     0.5000000000\ndY :     0.5000000000\n"
                      "NbX :     2\nNbY :     1\nOrigX :           1.000000\n"
                      "OrigY :           1.000000\ndX :     0.2500000000\ndY :     0.2500000000\n",
                  std::string(4 * 4, '\x02')}),
  };
}

}  // namespace nolt::fuzz
