#pragma once
// Histories written side by side: several stacks recorded by the same calls are read together,
// row k holding the k-th oldest record of each, as the history tables of watched cells,
// borders and sections lay them out.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/stack_and_heap.hpp"

namespace nolt {

// Calls `row` once per record of the first stack, oldest first, with the current record of
// every stack: each cursor starts on its top and moves to the next record before each row
// (from the newest record the next is the oldest), so the stacks are left as they were. A
// stack without records gives a null record; no stack gives no row.
void for_each_stack_row(std::span<const STACK* const> stacks,
                        const std::function<void(std::span<const STACK_VALUE* const>)>& row);

// The table of the watched histories: per row the first record's time (F12.2) and a tab, then
// every record's value (F12.6) followed by a tab.
std::string history_table_text(std::span<const STACK* const> stacks);

// Writes `contents` as the whole file `file_name` (trailing blanks dropped); a write that
// fails stops naming the file.
void write_history_table(std::string_view file_name, std::string_view contents);

// The stacks of an array, in order.
template <class Container>
std::vector<const STACK*> stacks_of(const Container& histories) {
  std::vector<const STACK*> out;
  for (const STACK& h : histories) out.push_back(&h);
  return out;
}

}  // namespace nolt
