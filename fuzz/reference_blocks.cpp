// The reference blocks of "compare.txt": per case a record of the row and column counts, then
// one record of values per row. Three blocks are read in turn from the one file.

#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "python_api/comparison/comparison_definitions.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  const std::string path = write_scratch_file("compare.txt", bytes);
  try {
    ListRecordFile file(path);
    COMPARISON_DATA blocks[3];
    for (COMPARISON_DATA& block : blocks) block.read_comparison_data(file);
  } catch (const ProcessStop&) {
  }
}

std::vector<std::string> fuzz_seeds() {
  return {"3 2\n0 1.5\n3600 2.5\n7200 3\n1 4\n0 1 0 2\n0 0\n",
          "2, 2\n0.9 1\n1.7\n2 trailing\n1 2\n1 2\n1 2\n3 4\n",
          "1 3\n1e3 2D1 -3.5E-2\n0 0\n0 0\n"};
}

}  // namespace nolt::fuzz
