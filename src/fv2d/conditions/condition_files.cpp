#include "fv2d/conditions/condition_files.hpp"

#include <string>

#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"

namespace nolt {

namespace {

// The count, then as many records; a count below 0 is no number of conditions and would leave
// the block without any, without a word.
template <class T, class Read>
std::vector<T> read_condition_records(std::string_view path, Read read_one) {
  ListRecordFile file(path);
  int32_t n = 0;
  file.read({&n});
  if (n < 0) {
    stop("Error reading the file " + std::string(path) + " at record 1: the count of conditions " +
         std::to_string(n) + " is below 0");
  }
  std::vector<T> records;
  for (int32_t k = 1; k <= n; ++k) read_one(file, records.emplace_back());
  return records;
}

}  // namespace

std::vector<WeakCondition> read_weak_condition_file(std::string_view path) {
  return read_condition_records<WeakCondition>(path, [](ListRecordFile& file, WeakCondition& c) {
    file.read({&c.i, &c.j, &c.d, &c.code, &c.value});
  });
}

std::vector<StrongCondition> read_strong_condition_file(std::string_view path) {
  return read_condition_records<StrongCondition>(path, [](ListRecordFile& file, StrongCondition& c) {
    file.read({&c.i, &c.j, &c.type, &c.value});
  });
}

}  // namespace nolt
