// Binary PPM image headers: the magic line, the width and height, the largest value, split from
// the first 30 bytes of the image; the fields are then read as numbers, as the image reader does.

#include <fstream>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/text/text.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("image.ppm", bytes);
  std::ifstream unit;
  if (!open_file(unit, path, std::ios::in | std::ios::binary)) return;
  PpmHeader header;
  int32_t length = 0;
  read_tag_from_unit(header, length, unit);
  for (const std::string* field : {&header.width, &header.height, &header.max_value}) {
    try {
      text_to_integer(*field);
    } catch (const ProcessStop&) {
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"P6\n640 480\n255\n" + std::string(24, '\x7f'), "P6\n1 1\n65535\n\x01\x02\x03",
          "P3\n12345678 7\n1\n"};
}

}  // namespace nolt::fuzz
