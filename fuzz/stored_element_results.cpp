// Stored element results of an earlier run, re-read by export strategy: the per-element file
// of the run bookkeeping, binary (sample number, then two doubles per sample) or text (two
// values a line), the first byte choosing the form.

#include <cstdio>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "network/preparation/network_graph_fixture.hpp"
#include "network_studies/synthetic_tests/stored_results_evaluation.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  if (bytes.empty()) return;
  const bool binary = (bytes[0] & 1) != 0;
  const std::string path = write_scratch_file("element_1.bin", bytes.substr(1));
  NETWORK_BERNOULLI net;
  test::build_graph_network(net, 2, {{'P', 1, 2, 1.0}});
  net.directory = scratch_folder();
  SIMULATION_BOOKKEEPING b;
  b.units.allocate(1);
  b.units(1).allocate(1);
  b.units(1)(1) = get_free_unit();
  if (!open_unit(b.units(1)(1), path, binary ? "rb" : "r")) return;
  Array1<DYNAMIC_LIST_OF_EXTRACTED_RESULT> stored(1);
  Array1<int32_t> order(3), index(1), codes(1), statuses(3), units;
  for (int32_t p = 1; p <= 3; ++p) order(p) = p;
  index(1) = 1;
  codes(1) = 1;
  STORED_ELEMENT_SOURCES src;
  src.bookkeeping = &b;
  src.text_or_binary = binary ? 1 : 0;
  src.order = &order;
  const int32_t out = get_free_unit();
  if (!open_unit(out, scratch_folder() + "lines.txt", "w")) return;
  ConsoleCapture quiet;
  try {
    reread_stored_element_results(net, {0, 1, 0, 0}, stored, stored, 3, scratch_folder(), out, 0,
                                  codes, 1, 3, index, index, statuses, src, 2, units, units);
  } catch (const ProcessStop&) {
  }
  b.close_files();
  close_unit(out);
}

std::vector<std::string> fuzz_seeds() {
  std::string binary = "\x01";
  for (int32_t p : {2, 1, 3}) {
    const double ab[2] = {4.0, 1.0};
    binary.append(reinterpret_cast<const char*>(&p), 4);
    binary.append(reinterpret_cast<const char*>(ab), 16);
  }
  return {binary, std::string("\x00 4 1\n 5 2\n 6 3\n", 17), std::string("\x01\x09\x00\x00\x00", 5)};
}

}  // namespace nolt::fuzz
