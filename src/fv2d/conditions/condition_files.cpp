#include "fv2d/conditions/condition_files.hpp"

#include <string>

#include "core/files/list_records.hpp"

namespace nolt {

namespace {

// A count, then that many records of T, each filled by `read_one`.
template <class T, class Read>
std::vector<T> read_counted_records(std::string_view path, Read read_one) {
  ListRecordFile file(path);
  int32_t n = 0;
  file.read({&n});
  std::vector<T> records;
  // Grown record by record: the count may announce more than the file holds.
  for (int32_t k = 1; k <= n; ++k) read_one(file, records.emplace_back());
  return records;
}

}  // namespace

std::vector<WeakCondition> read_weak_condition_file(std::string_view path) {
  return read_counted_records<WeakCondition>(path, [](ListRecordFile& file, WeakCondition& c) {
    file.read({&c.i, &c.j, &c.d, &c.code, &c.value});
  });
}

std::vector<StrongCondition> read_strong_condition_file(std::string_view path) {
  return read_counted_records<StrongCondition>(path, [](ListRecordFile& file, StrongCondition& c) {
    file.read({&c.i, &c.j, &c.type, &c.value});
  });
}

}  // namespace nolt
