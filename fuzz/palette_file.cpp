// Palette files: the class count, a value and red, green, blue per class, the colours below and
// above, the two flags and the trailing reals; the palette read then colours a few values.

#include "core/palette/palette.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("colours.pal", bytes);
  NOLT_PALETTE palette;
  palette.read_palette_file(path);
  for (const double v : {-1.0e30, 0.0, 0.5, 1.0, 10.0, 1.0e30}) palette.get_palette_color(v);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "3\n0.0 0 0 255\n1.0 0 255 0\n2.0 255 0 0\n0\n16777215\n0\n0\n",
      "2\n-5.0 10 20 30\n5.0 200 210 220\n255\n65280\n1\n1\n0.5\n1.5\n2.5\n",
      "1\n0.0 0 0 0\n0\n0\n0\n0\n",
  };
}

}  // namespace nolt::fuzz
