// Groups files of the compared networks' export: two texts a record (blanks or a comma
// between them), one record a chamber. The first byte of the input picks the chamber count
// (0 to 7), the rest is the file.

#include <string>

#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/comparisons/compared_export.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  if (bytes.empty()) return;
  const int32_t chambers = static_cast<unsigned char>(bytes[0]) % 8;
  const std::string path = write_scratch_file("groups.txt", bytes.substr(1));
  read_compared_groups_file(path, chambers);
}

std::vector<std::string> fuzz_seeds() {
  // The first character picks the count: '0' is 48, so 0 chambers; '3' three.
  return {"31.5 0.2\n-0.5,0.1\n'a b' \"c\"\n", "20.1 0.2\n", "00.1 0.2\n1 2\n",
          "3 1 2\n\n3,4\n5 6\n7 8\n", "1,,\n"};
}

}  // namespace nolt::fuzz
