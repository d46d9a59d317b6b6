#pragma once
// Sets of lists (growable arrays whose members are whole lists), the dependency matrix of
// one-byte codes between numbered items, and the grouping of positions by value.
//
// Members 1..count are in use; the member array follows the growth rule of the lists with a
// default increment of 10. Growth copies the members in use, so references into a member's
// values taken before add_list or increase are invalid afterwards.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"

namespace nolt {

class DYNAMIC_SET_OF_INTEGERS {
 public:
  Array1<DYNAMIC_LIST_OF_INTEGER> members;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_SET_OF_INTEGERS() = default;

  // Empties the set; members keep their storage for re-use.
  virtual void init_set_of_integers(int32_t increment = 10);
  virtual void increase_set_of_integers(int32_t n);
  // Appends a member, initialised as a list with the given increment.
  virtual void add_list_to_set_of_integers(int32_t member_increment = 1000);
  virtual void copy_set_of_integers(const DYNAMIC_SET_OF_INTEGERS& source);
  // Largest member count; -1 for an empty set.
  virtual int32_t max_list_size_in_set_of_integers() const;
  // Member positions in increasing member size.
  virtual Array1<int32_t> order_set_members_by_size() const;
};

class DYNAMIC_SET_OF_INTEGERS_8 {
 public:
  Array1<DYNAMIC_LIST_OF_INTEGER_8> members;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_SET_OF_INTEGERS_8() = default;

  virtual void init_set_of_integers_8(int32_t increment = 10);
  virtual void increase_set_of_integers_8(int32_t n);
  virtual void add_list_to_set_of_integers_8(int32_t member_increment = 1000);
  virtual void copy_set_of_integers_8(const DYNAMIC_SET_OF_INTEGERS_8& source);
};

class DYNAMIC_SET_OF_DOUBLE {
 public:
  Array1<DYNAMIC_LIST_OF_DOUBLE> members;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_SET_OF_DOUBLE() = default;

  virtual void init_set_of_double(int32_t increment = 10);
  virtual void increase_set_of_double(int32_t n);
  virtual void add_list_to_set_of_double(int32_t member_increment = 1000);
  virtual void copy_set_of_double(const DYNAMIC_SET_OF_DOUBLE& source);
};

// The final procedures: every allocated member (1..capacity, used or not) is reset, then the
// member array is released; the set holds no member afterwards.
void free_array_of_integer_lists(DYNAMIC_SET_OF_INTEGERS& set);
void free_array_of_integer_8_lists(DYNAMIC_SET_OF_INTEGERS_8& set);
void free_array_of_double_lists(DYNAMIC_SET_OF_DOUBLE& set);

// n x n one-byte codes between numbered items; 0 means no relation. The meaning of the codes
// belongs to the callers.
class DEPENDENCY_ARRAY {
 public:
  Array2<int8_t> codes;
  int32_t size = 0;

  virtual ~DEPENDENCY_ARRAY() = default;

  // n < 1 leaves the matrix as it is; otherwise an all-zero n x n matrix replaces it.
  virtual void init_dependency_array(int32_t n);
  // Indices outside 1..size are ignored.
  virtual void set_dependency(int32_t i, int32_t j, int8_t code);
  // The columns j of row i with a non-zero code, in increasing order, and those codes; each
  // output is sized to their number (kept when already of that length). A row outside
  // 1..size has none.
  virtual void get_dependencies_of(int32_t i, Array1<int32_t>& columns,
                                   Array1<int8_t>& codes_out) const;
};

// Positions of an integer array grouped by value: the positions holding value v are
// positions(first(v) .. first(v + 1) - 1), in increasing order.
struct POSITIONS_BY_VALUE {
  int32_t max_value = 0;
  Array1<int32_t> first;      // max_value + 1 entries
  Array1<int32_t> positions;  // one entry per array position with a value in 1..max_value
};

// Groups the positions 1..m of a(1), a(1 + stride), ... by value. Values are expected in
// 1..; a value below 1 is left out of every group.
void group_positions_by_value(POSITIONS_BY_VALUE& record, const int32_t* a, int32_t m,
                              int32_t stride = 1);

}  // namespace nolt
