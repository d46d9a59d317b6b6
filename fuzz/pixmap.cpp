// Binary pixmaps as the image import reads them back from the converter: "P6", width, height
// and maximum with white space and comments, then the pixel bytes.

#include "arrays/files/pixmap.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) { read_pixmap_file(write_scratch_file("image.ppm", bytes)); }

std::vector<std::string> fuzz_seeds() {
  return {
      "P6\n2\t1\n255\n" + std::string("\x01\x02\x03\x04\x05\x06", 6),
      "P6 1 2 255\n" + std::string(6, '\x80'),
      "P6\n# comment\n1\n1\n# maximum\n255\r" + std::string(3, '\0'),
  };
}

}  // namespace nolt::fuzz
