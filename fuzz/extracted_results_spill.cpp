// Spill files of the extracted-result lists: records of identifier, kind, row count, column
// count and values, read back by the three readers of a list.

#include <cstring>

#include "fuzz/support/fuzz_support.hpp"
#include "launcher/results/extracted_results.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  DYNAMIC_LIST_OF_EXTRACTED_RESULT list;
  list.init_extracted_result_list(4, 4, 1, scratch_folder());
  write_scratch_file("swap_1.bin", bytes);
  const int32_t n = 8;
  Array1<double> values;
  Array1<int32_t> statuses;
  list.compute_extracted_statistics(values, 4, n, statuses);
  Array1<DOUBLE_ARRAY> results;
  list.get_all_extracted_results(results, n, statuses);
  list.get_all_extracted_results(results, n, statuses, 7, false);
  int32_t status = 0;
  list.get_extracted_result_by_id(7, status, 2);
}

namespace {

std::string record(int32_t identifier, int32_t rows, int32_t columns = 2) {
  std::string r(13, '\0');
  std::memcpy(r.data(), &identifier, 4);
  r[4] = 1;
  std::memcpy(r.data() + 5, &rows, 4);
  std::memcpy(r.data() + 9, &columns, 4);
  for (int32_t i = 0; i < 2 * rows; ++i) {
    const double v = i;
    r.append(reinterpret_cast<const char*>(&v), 8);
  }
  return r;
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  return {record(7, 2) + record(7, 1) + record(8, 0) + record(7, -3), record(1, 3),
          record(2, 1, 3), record(5, 24).substr(0, 100)};
}

}  // namespace nolt::fuzz
