// Index pattern files: a group count, the count + 1 start positions, then the indices.

#include "core/tables/tabular_values.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("pattern.txt", bytes);
  INDEX_PATTERN pattern;
  read_index_pattern_file(pattern, path);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "           2\n           1           3           4\n           5           7           9\n",
      "0\n1\n\n",
      "3\n1 2 2 4\n10 20 30\n",
  };
}

}  // namespace nolt::fuzz
