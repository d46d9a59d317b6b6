// Comma-separated lines of the pipe-network files: every line of the input cut into words at
// "," and at "_" by the one rule of the network readers, and each word converted as a number.

#include <string>

#include "core/containers/text_table.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/input/line_splitter.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("lines.txt", bytes);
  NETWORK_TEXT_FILE file(path);
  DYNAMIC_LIST_OF_CHARACTER words;
  std::string line;
  while (file.read_line(line)) {
    for (const char separator : {',', '_'}) {
      std::string copy = line;
      clear_words(words);
      parse_line_into_words(copy, separator, words);
      for (int32_t r = 1; r <= words.count; ++r) {
        file.to_double(word_of(words, r));
        file.to_integer(word_of(words, r));
      }
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"1,2,3\n,1,,2,\n3, 7\n", "a_b_3\r\n\"x,y\",z\n", "   \n" + std::string(300, 'w') + "\n"};
}

}  // namespace nolt::fuzz
