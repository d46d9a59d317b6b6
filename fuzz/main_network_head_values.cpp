// The head values a Monte Carlo run stored for a network, read for the comparison with the
// main network: the first line of the input gives the number of chambers asked for (kept to
// 0 .. 64, as a network here has a few), the rest is the head value file.

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/list_reader.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network_studies/comparisons/main_network_heads.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const size_t end = bytes.find('\n');
  int32_t chambers = 0;
  ListReader(bytes.substr(0, end)).read(chambers);
  chambers = std::clamp(chambers, -2, 64);
  const std::string file = write_scratch_file(
      "Head_Value_4_0_100.txt", end == std::string_view::npos ? "" : bytes.substr(end + 1));
  std::vector<double> first, second;
  read_head_value_file(file, chambers, first, second);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "3\n1.5 2.5\n3.0 4.0\n-1e3 7\n",
      "2\n1.5,2.5\n3.0\n4.0\n",
      "4\n1 2\n3 4\n",
      "1\n1.0d2 2.0e-1\n",
      "0\n",
  };
}

}  // namespace nolt::fuzz
