#pragma once
// Growable lists whose elements are records: tables (DYNAMIC_LIST_OF_TABULAR) and named
// references (DYNAMIC_LIST_OF_NAMED_RECORDS). Both follow the growth rule of the number lists:
// `count` rises by the request and the storage is reallocated only when `count` exceeds
// `capacity`, which then rises by the larger of the request and `increment`.
//
// They sit with the tables rather than with the other containers because the list of tables
// holds TABULAR_VALUES.

#include <cstdint>
#include <string>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

// The list owns its tables; copies made while growing are deep. A member made by growth holds
// the declared defaults of TABULAR_VALUES (it does not pass through init_tabular_values).
class DYNAMIC_LIST_OF_TABULAR {
 public:
  Array1<TABULAR_VALUES> members;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_LIST_OF_TABULAR() = default;

  virtual void increase_list_of_tabular(int32_t n);
  // Member `count` becomes a copy of the table made by copy_tabular_values.
  virtual void add_to_list_of_tabular(const TABULAR_VALUES& table);
  // Empties the list; existing member tables and capacity remain.
  virtual void init_list_of_tabular(int32_t increment = 1000);
};

// Releases every member table with all its arrays, then the member array; the list is then
// empty (count and capacity 0).
void free_array_of_tabular_lists(DYNAMIC_LIST_OF_TABULAR& list);

struct NAMED_RECORD {
  std::string record_name;
  int64_t record_identifier = -1;    // all bits set
  void* record_reference = nullptr;  // non-owning
};

class DYNAMIC_LIST_OF_NAMED_RECORDS {
 public:
  Array1<NAMED_RECORD> members;
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  virtual ~DYNAMIC_LIST_OF_NAMED_RECORDS() = default;

  virtual void increase_list_of_named_records(int32_t n);
  // Appends an element referring to `object`; its name and identifier keep their defaults.
  virtual void add_reference_to_list_of_named_records(void* object);
  // count 0, capacity 0, increment 1000, one default element outside the list.
  virtual void init_list_of_named_records();
};

}  // namespace nolt
