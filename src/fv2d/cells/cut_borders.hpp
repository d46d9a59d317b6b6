#pragma once
// Cut-border codes and open lengths of a block with cut cells.
//
// A cell side is coded (n - 1) 4 + s, n the node number of the cell, s its side: 1 west,
// 2 east, 3 south, 4 north. The block lists its cut sides by these codes (`cut_borders`). The
// lists of cut borders found from polygons hold each code once; instead of searching the list
// on every append, a mark per coded side (CUT_BORDER_MARKS) tells whether the list holds it,
// which gives the same list in the same order.
//
// The open length of a side (the part open to the flow, metres) lies in the block storage at
// the border's slot; the border's length then refers to it.

#include <cstdint>
#include <vector>

namespace nolt {

struct BORDER_VALUES_2D;
class DYNAMIC_LIST_OF_INTEGER;

// The side opposite s: 1 and 2, 3 and 4 exchanged.
inline int32_t opposite_side(int32_t s) { return s == 1 ? 2 : s == 2 ? 1 : s == 3 ? 4 : 3; }

// The code of side s of node n, and back; a code below 1 gives a side outside 1 to 4.
inline int32_t cut_border_code(int32_t s, int32_t n) { return (n - 1) * 4 + s; }
void split_cut_border_code(int32_t code, int32_t& s, int32_t& n);

// Which codes a list holds. The marks follow the list as it grows through add_border_code and
// add_shared_border_code; a list whose count or last code has changed otherwise (emptied, or
// appended to directly) is read again at the next append.
class CUT_BORDER_MARKS {
 public:
  bool holds(const DYNAMIC_LIST_OF_INTEGER& list, int32_t code);
  // Appends the code to the list and marks it.
  void append(DYNAMIC_LIST_OF_INTEGER& list, int32_t code);

 private:
  void follow(const DYNAMIC_LIST_OF_INTEGER& list);
  void note(int32_t code);
  std::vector<uint8_t> marked_;  // by code; codes below 1 are never marked
  const DYNAMIC_LIST_OF_INTEGER* list_ = nullptr;
  int32_t count_ = -1;  // the list's count and last code the marks stand for
  int32_t last_ = 0;
};

// Appends the code of side s of node n unless the list holds it; true when appended.
bool add_border_code(DYNAMIC_LIST_OF_INTEGER& list, int32_t s, int32_t n, CUT_BORDER_MARKS& marks);
// Appends the code of side s of node n unless the list holds it or the code of the opposite
// side of node m (the same side seen from the other cell); true when appended.
bool add_shared_border_code(DYNAMIC_LIST_OF_INTEGER& list, int32_t s, int32_t n, int32_t m,
                            CUT_BORDER_MARKS& marks);

// The border's length from now on is a value of its own, `length` (metres): in the block
// storage at its slot, or in its record for a border without slot.
void set_border_open_length(BORDER_VALUES_2D& border, double length);

}  // namespace nolt
