#pragma once
// Growable lists of numbers: 32-bit and 64-bit integers and doubles, a sorted list of distinct
// doubles and an integer list with a read cursor.
//
// Callers read and write values(1..count) directly and call the operations for growth. The
// growth rule is part of the interface: increase(n) raises `count` by n and reallocates only when
// `count` exceeds `capacity`, which then rises by max(n, increment); only the values in use are
// copied. A freshly initialised list holds storage for one element with `capacity` 0, so its
// first growth reallocates. Growth may replace the storage: references into `values` taken
// before an increase or add are invalid afterwards.
//
// Operations are virtual in the order of each type's operation table; add grows through the
// object's own increase.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_INTEGER {
 public:
  Array1<int32_t> values;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;
  // Of a list of grid cells (a patch): its name, blank padded to 50 characters once set, and
  // the row length (x cell count) that splits its linear cell numbers back into (i, j). The
  // list's own operations leave both alone; a copied set of lists carries them.
  std::string name;
  int32_t row_length = 0;
  // Of a member of a set of lists: the number the member stands for (a grid row, say); the
  // list's own operations leave it alone.
  int32_t label = 0;

  virtual ~DYNAMIC_LIST_OF_INTEGER() = default;

  virtual void increase_list_of_integer(int32_t n);
  virtual void add_to_list_of_integer(int32_t value);
  virtual void remove_from_list_of_integer(int32_t position);
  virtual void init_list_of_integer(int32_t increment = 1000);
  // First position holding the value, 0 when absent.
  virtual int32_t find_in_list_of_integer(int32_t value) const;
  // Deep copy; the storage of the copy holds the source's `capacity` elements.
  virtual void copy_list_of_integer(const DYNAMIC_LIST_OF_INTEGER& source);
  // Releases the storage; the list must be initialised again before re-use.
  virtual void reset_list_of_integer();
};

class DYNAMIC_LIST_OF_INTEGER_8 {
 public:
  Array1<int64_t> values;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_LIST_OF_INTEGER_8() = default;

  virtual void increase_list_of_integer_8(int32_t n);
  virtual void add_to_list_of_integer_8(int64_t value);
  virtual void remove_from_list_of_integer_8(int32_t position);
  virtual void init_list_of_integer_8(int32_t increment = 1000);
  virtual int32_t find_in_list_of_integer_8(int64_t value) const;
  virtual void copy_list_of_integer_8(const DYNAMIC_LIST_OF_INTEGER_8& source);
  virtual void reset_list_of_integer_8();
};

class DYNAMIC_LIST_OF_DOUBLE {
 public:
  std::string name;  // "X" after init; the list's own operations never read it
  Array1<double> values;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_LIST_OF_DOUBLE() = default;

  // New positions of a reallocated storage hold 0.0.
  virtual void increase_list_of_double(int32_t n);
  virtual void add_to_list_of_double(double value);
  virtual void remove_from_list_of_double(int32_t position);
  // Code 2: sum of values(1..count); any other code: 0.0.
  virtual double reduce_list_of_double(int32_t operation) const;
  // Grows the list to `position` values when it is shorter, then applies the code to
  // values(position): 2 add, 13 replace, 14 multiply, 15 divide, other codes change nothing.
  virtual void update_value_in_list_of_double(double value, int32_t position, int32_t operation);
  // Empties the list, sets every stored element to 0.0 and the name to "X".
  virtual void init_list_of_double(int32_t increment = 1000);
  virtual void reset_list_of_double();
};

// Ascending values with no two exactly equal, as long as values are only added through add.
class SORTED_LIST_OF_DOUBLE : public DYNAMIC_LIST_OF_DOUBLE {
 public:
  void add_to_list_of_double(double value) override { add_to_sorted_list_of_double(value); }
  // Appends the value unless an exactly equal value is present, then re-sorts the content.
  void add_to_sorted_list_of_double(double value);
};

// Integer list with a read cursor; the owner positions `cursor` in 1..count before reading.
class GARBAGE_INTEGER : public DYNAMIC_LIST_OF_INTEGER {
 public:
  int32_t cursor = 0;

  // values(cursor), then the cursor moves on and stops at the last value. A cursor outside
  // 1..count gives 0 and stays where it is.
  virtual int32_t next_garbage_integer();
};

// The final procedures: release the storage of a list whose owner is discarded.
void free_list_of_integer_storage(DYNAMIC_LIST_OF_INTEGER& list);
void free_list_of_integer_8_storage(DYNAMIC_LIST_OF_INTEGER_8& list);
void free_list_of_double_storage(DYNAMIC_LIST_OF_DOUBLE& list);

}  // namespace nolt
