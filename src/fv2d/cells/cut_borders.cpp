#include "fv2d/cells/cut_borders.hpp"

#include <algorithm>

#include "core/containers/lists.hpp"
#include "fv2d/cells/borders_pure_water.hpp"

namespace nolt {

void split_cut_border_code(int32_t code, int32_t& s, int32_t& n) {
  if (code < 1) {
    s = 0;
    n = 0;
    return;
  }
  s = (code - 1) % 4 + 1;
  n = (code - 1) / 4 + 1;
}

void CUT_BORDER_MARKS::follow(const DYNAMIC_LIST_OF_INTEGER& list) {
  if (list_ == &list && count_ == list.count &&
      (count_ == 0 || last_ == list.values(count_))) {
    return;
  }
  std::fill(marked_.begin(), marked_.end(), uint8_t{0});
  list_ = &list;
  count_ = 0;
  for (int32_t k = 1; k <= list.count; ++k) note(list.values(k));
  count_ = list.count;
  last_ = count_ > 0 ? list.values(count_) : 0;
}

bool CUT_BORDER_MARKS::holds(const DYNAMIC_LIST_OF_INTEGER& list, int32_t code) {
  follow(list);
  return code >= 1 && static_cast<size_t>(code) < marked_.size() && marked_[static_cast<size_t>(code)];
}

void CUT_BORDER_MARKS::note(int32_t code) {
  if (code < 1) return;
  const size_t c = static_cast<size_t>(code);
  if (c >= marked_.size()) marked_.resize(std::max(c + 1, 2 * marked_.size()), 0);
  marked_[c] = 1;
}

void CUT_BORDER_MARKS::append(DYNAMIC_LIST_OF_INTEGER& list, int32_t code) {
  follow(list);
  list.add_to_list_of_integer(code);
  note(code);
  count_ = list.count;
  last_ = code;
}

bool add_border_code(DYNAMIC_LIST_OF_INTEGER& list, int32_t s, int32_t n, CUT_BORDER_MARKS& marks) {
  const int32_t code = cut_border_code(s, n);
  if (marks.holds(list, code)) return false;
  marks.append(list, code);
  return true;
}

bool add_shared_border_code(DYNAMIC_LIST_OF_INTEGER& list, int32_t s, int32_t n, int32_t m,
                            CUT_BORDER_MARKS& marks) {
  const int32_t code = cut_border_code(s, n);
  if (marks.holds(list, code) || marks.holds(list, cut_border_code(opposite_side(s), m))) {
    return false;
  }
  marks.append(list, code);
  return true;
}

void set_border_open_length(BORDER_VALUES_2D& border, double length) {
  BLOCK_CONTEXT* block = border.owner();
  const int32_t slot = border.storage_slot;
  if (block != nullptr && slot >= 1 && slot <= block->storage.border_capacity()) {
    *block->storage.own_border_open_length(slot) = length;
    border.set_length_to_open_length();
  } else {
    border.own_side_links().own_length = length;
    border.set_length_to_own_length();
  }
}

}  // namespace nolt
