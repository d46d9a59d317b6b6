#pragma once
// Working copies of the tabulated relations that the borders between macro cells evaluate while
// the step kernels run in parallel: each relation slot of such a border gets a copy of its own,
// kept in one growing list of the block. The copies live in chunks that never move, so that a
// slot's reference to its copy stays valid however long the list grows.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/array.hpp"
#include "core/tables/tabular_values.hpp"

namespace nolt {

class BORDER_FV_2D;

// The working copy of one relation slot of a border.
class TABULAR_VALUES_COMPLEXE : public TABULAR_VALUES {
 public:
  TABULAR_VALUES* source_relation = nullptr;  // the relation the slot held at the copy
  int32_t owner_position = 0;                 // the border's position in the block's border list
  int32_t relation_slot = 0;                  // the slot's number among the border's slots
  Array1<double> work_values;                 // one per column of the source, 0 at creation
};

// One relation slot of a border: the relation it evaluates and its working copy.
struct BORDER_RELATION_SLOT {
  TABULAR_VALUES* source = nullptr;
  TABULAR_VALUES_COMPLEXE* copy = nullptr;
};

// The relation slots of the borders of a block, by border number. Sized while the block is set
// up; during a step only the slots themselves change.
class BORDER_RELATION_SLOTS {
 public:
  // Border `number` gets at least `count` slots.
  void size_slots(int32_t number, int32_t count);
  // Slot k (1-based) of border `number`.
  BORDER_RELATION_SLOT& slot(int32_t number, int32_t k);
  int32_t slot_count(int32_t number) const;

 private:
  std::vector<std::vector<BORDER_RELATION_SLOT>> slots_;
};

class DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE {
 public:
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() = default;
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE(const DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE&) = delete;
  DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE& operator=(
      const DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE&) = delete;
  virtual ~DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE() { finalize_list_of_tabular_values_complexe(); }

  // 0. count + n; beyond the capacity a new chunk of max(n, increment) default copies is made
  // (the copies made before stay where they are).
  virtual void grow_list_of_tabular_values_complexe(int32_t n);
  // 1. A new last copy for slot k of the border (owner position, source relation of the slot,
  // slot number, zeroed work values of the source's column count, none below 1), and the slot
  // refers to it. One append at a time, under the program's unnamed critical section: the
  // border loops of the step kernels append from their threads.
  virtual void add_tabular_relation_to_list(BORDER_FV_2D& border, int32_t k);
  // Every copy freed; count and capacity 0, increment 100.
  void deallocate_tabular_values_complexe_list();
  // Every copy freed when there are any.
  void finalize_list_of_tabular_values_complexe();

  // Copy e (1..count).
  TABULAR_VALUES_COMPLEXE& element(int32_t e);

  int32_t count = 0;
  int32_t capacity = 0;
  int32_t increment = 100;

 private:
  struct CHUNK {
    std::unique_ptr<TABULAR_VALUES_COMPLEXE[]> copies;
    int32_t first = 0;  // number of its first copy
    int32_t size = 0;
  };
  std::vector<CHUNK> chunks_;
};

}  // namespace nolt
