// Parameter files: the set read from the file, then every value taken as each typed reader
// takes it, as a model that reads its parameters does.

#include "core/params/generic_parameters.hpp"
#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::string path = write_scratch_file("params.param", bytes);
  DYNAMIC_LIST_OF_GROUP set;
  set.read_parameters_from_file(path);
  // Without any group header line the count is that of the lines: no group to read.
  if (set.groups.size() < set.count) return;
  for (int32_t g = 1; g <= set.count; ++g) {
    DYNAMIC_LIST_OF_PARAM& group = set.groups(g);
    for (int32_t p = 1; p <= group.in_use(); ++p) {
      const std::string name = group.params(p).name;
      // Each typed read on its own: a value that is no number stops that read only.
      try {
        group.get_double_by_name(name);
      } catch (const ProcessStop&) {
      }
      try {
        group.get_integer_by_name(name);
      } catch (const ProcessStop&) {
      }
      try {
        group.get_logical_by_name(name);
      } catch (const ProcessStop&) {
      }
      group.get_text_by_name(name);
    }
  }
}

std::vector<std::string> fuzz_seeds() {
  return {
      // An editor's byte-order mark before the first header, CRLF endings.
      "\xEF\xBB\xBFTime :\r\nTotal time\t3600.0\t[s]\r\n\r\nTime step\t0.5",
      "Time :\n"
      "Total time\t3600.0\tSimulated duration [s]\n"
      "Time step\t0.5\tStep [s]\n"
      "Results :\n"
      "Write results\t1\t1 = yes\n"
      "Name\tcase_a\tResult stem\n",
      "Spatial scheme :\n"
      "Order\t2\tReconstruction order\n"
      "%json{\"Values\":{\"first\":1,\"second\":2}}\n"
      "Limiter\t.true.\t\n",
      "plain line without any group\nanother\n",
  };
}

}  // namespace nolt::fuzz
