#pragma once
// The cells a step left dry, so that the update of the computed domain tests those alone
// instead of every wet cell.
//
// The final pass of a step copies each computed cell's new values into its previous level;
// right after the copy it asks the cell whether it is dry at that level (the cell's own
// is_node_dry, so macro cells answer by their own threshold) and records the computed
// position of each cell that is. Each thread records into a list of its own, with no lock per
// cell. The marks then say, for positions 1 to `covered`, exactly which cells are dry now.
//
// They hold only for the lists and values the step just computed. The step opens them before
// its first pass and closes them after its final pass; a stop on the way leaves them open,
// and so not valid. Whatever lists cells or changes their values outside a step (a rebuild,
// the first step's preparation, the imposition of values, the console menu) drops them, and
// the update drops them once it has used them. Without valid marks the update tests every
// wet cell.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace nolt {

class DRYING_MARKS {
 public:
  // Before a step on `threads` threads: the marks of the last step are dropped and every
  // thread's list is emptied (their room is kept from step to step).
  void open(int32_t threads) {
    valid_ = false;
    covered_ = 0;
    if (static_cast<int32_t>(lanes_.size()) < threads) lanes_.resize(std::max(threads, 1));
    for (LANE& l : lanes_) l.positions.clear();
  }
  // By thread `thread` (0-based, the thread number of the final pass's team): the cell at
  // computed position p is dry at its previous level.
  void record(int32_t thread, int32_t p) {
    lanes_[static_cast<size_t>(thread)].positions.push_back(p);
  }
  // After the final pass went over positions 1 to `covered`.
  void close(int32_t covered) {
    covered_ = covered;
    valid_ = true;
  }
  void drop() { valid_ = false; }

  bool valid() const { return valid_; }
  // The positions the marks answer for: 1 to covered().
  int32_t covered() const { return covered_; }
  // The recorded positions of every thread, ascending.
  std::vector<int32_t> sorted_positions() const {
    std::vector<int32_t> all;
    size_t n = 0;
    for (const LANE& l : lanes_) n += l.positions.size();
    all.reserve(n);
    for (const LANE& l : lanes_) all.insert(all.end(), l.positions.begin(), l.positions.end());
    std::sort(all.begin(), all.end());
    return all;
  }

 private:
  // One thread's list, on cache lines of its own.
  struct alignas(64) LANE {
    std::vector<int32_t> positions;
  };
  std::vector<LANE> lanes_;
  int32_t covered_ = 0;
  bool valid_ = false;
};

}  // namespace nolt
