#include "core/containers/stack_rows.hpp"

#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

void for_each_stack_row(std::span<const STACK* const> stacks,
                        const std::function<void(std::span<const STACK_VALUE* const>)>& row) {
  if (stacks.empty()) return;
  std::vector<const STACK_VALUE*> at;
  at.reserve(stacks.size());
  for (const STACK* s : stacks) at.push_back(s != nullptr ? s->top : nullptr);
  const int32_t rows = stacks.front() != nullptr && stacks.front()->top != nullptr
                           ? stacks.front()->count
                           : 0;
  for (int32_t r = 1; r <= rows; ++r) {
    for (const STACK_VALUE*& p : at)
      if (p != nullptr) p = p->next;
    row(at);
  }
}

std::string history_table_text(std::span<const STACK* const> stacks) {
  std::string contents;
  for_each_stack_row(stacks, [&](std::span<const STACK_VALUE* const> at) {
    contents += format_fixed(at.front() != nullptr ? at.front()->time : 0.0, 12, 2);
    contents += '\t';
    for (const STACK_VALUE* p : at) {
      contents += format_fixed(p != nullptr ? p->value : 0.0, 12, 6);
      contents += '\t';
    }
    contents += '\n';
  });
  return contents;
}

void write_history_table(std::string_view file_name, std::string_view contents) {
  const std::string name(trim_trailing_blanks(file_name));
  if (!write_whole_file(name, contents)) stop("Error writing file: " + name);
}

}  // namespace nolt
