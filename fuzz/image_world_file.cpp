// The image import past the converter: the pixmap it reads back becomes the cells of an integer
// array, and the image's world file (".jgw", six text lines) places the grid. Two parts: the
// pixmap, then the world file.

#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/image_import.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const auto parts = split_parts(bytes, 2);
  const std::string pixmap = write_scratch_file("image.ppm", parts[0]);
  const std::string world = write_scratch_file("image.jgw", parts[1]);
  NOLT_INTEGER_2D a;
  try {
    fill_integer_2d_from_pixmap(a, read_pixmap_file(pixmap), "image.jpg");
  } catch (const ProcessStop&) {
    // The world file is read whatever the pixmap gave: on the rows of none.
  }
  read_image_world_file(world, a.nby);
}

std::vector<std::string> fuzz_seeds() {
  const std::string pixels = "P6\n2\t1\n255\n" + std::string("\x01\x02\x03\x04\x05\x06", 6);
  return {
      join_parts({pixels, "0.5\n0\n0\n-0.5\n1000\n2000\n"}),
      join_parts({pixels, "2.0e0 rest\r\n0.0\r\n0.0\r\n-2\r\n11\r\n21\r\n"}),
      join_parts({"P6 1 2 255\n" + std::string(6, '\x80'), "2\n0\n0\n"}),
      join_parts({pixels, "1,5\n0\n0\n1d3\n-1e308\n1e308\n"}),
  };
}

}  // namespace nolt::fuzz
