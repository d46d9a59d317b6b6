#include "fv2d/conditions/condition_files.hpp"

#include <string>

#include "core/files/list_record_file.hpp"

namespace nolt {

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
