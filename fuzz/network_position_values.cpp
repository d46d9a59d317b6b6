// Values addressed by skeleton segment, as a network's position-value files give them: a
// count, then zone, vector, segment and value per line, put into the nodes of a small network
// (two zones, three reaches) by every value kind.

#include <string>

#include "core/text/list_reader.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv1d/network/network_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  test::TestNetwork network;
  test::small_network(network, scratch_folder(), "case");
  network.find_computed_nodes_and_borders_1d();
  network.generic_tables.allocate(1);
  network.generic_tables(1) = std::make_unique<TABULAR_VALUES>();
  network.generic_tables(1)->init_tabular_values();
  network.generic_tables(1)->allocate_tabular_values(2, 3);

  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= bytes.size() && lines.size() < 4096) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  int32_t n = 0;
  if (lines.empty() || ListReader(lines[0]).read(n) != ListStatus::ok) return;
  n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(lines.size()) - 1);
  Array2<int32_t> positions(n, 3);
  Array1<double> values(n);
  for (int32_t r = 1; r <= n; ++r) {
    ListReader reader(lines[r]);
    for (int32_t c = 1; c <= 3; ++c)
      if (reader.read(positions(r, c)) != ListStatus::ok) return;
    if (reader.read(values(r)) != ListStatus::ok) return;
  }
  // The kind and index pairs the network's readers use, chosen by the first value.
  const int32_t choice = n > 0 ? positions(1, 3) & 7 : 0;
  switch (choice) {
    case 0:
      network.put_values_from_vector_by_kind_1d(positions, values, 2, 1);
      break;
    case 1:
      network.put_values_from_vector_by_kind_1d(positions, values, -100, 2);
      break;
    case 2:
      network.put_values_from_vector_by_kind_1d(positions, values, 1, 2);
      break;
    case 3:
      network.put_values_from_vector_by_kind_1d(positions, values, 2, 5);
      break;
    case 4:
      network.put_values_from_vector_by_kind_1d(positions, values, 0, 9);
      break;
    default:
      network.put_values_1D_FV(positions, values, static_cast<int32_t>(values.size()), 4);
      break;
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      "3\n1 1 1 0.5\n1 2 2 1.5\n2 1 2 2.5\n",
      "2\n2 1 1 1.0\n1 1 3 1.0\n",
      "4\n1 1 0 3\n1 1 3 4\n1 2 2 5\n2 1 1 6\n",
      "1\n1 1 4 9\n",
  };
}

}  // namespace nolt::fuzz
