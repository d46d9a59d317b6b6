#include "core/containers/double_pointer_list.hpp"

#include <algorithm>

#include "core/containers/growth.hpp"

namespace nolt {

DYNAMIC_LIST_OF_DOUBLE_POINTERS::~DYNAMIC_LIST_OF_DOUBLE_POINTERS() {
  finalize_dynamic_list_of_double_pointers();
}

void DYNAMIC_LIST_OF_DOUBLE_POINTERS::extend_dynamic_list_of_double_pointers(int32_t n) {
  grow_list_storage(storage, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_DOUBLE_POINTERS::add_to_list_of_double_pointers(double* pointer) {
  extend_dynamic_list_of_double_pointers(1);
  if (count >= 1 && count <= storage.size()) storage(count).pointer = pointer;
}

void DYNAMIC_LIST_OF_DOUBLE_POINTERS::init_dynamic_list_of_double_pointers(
    std::optional<int32_t> step) {
  increment = step.value_or(1000);
  count = 0;
  init_list_storage(storage, capacity);
}

void DYNAMIC_LIST_OF_DOUBLE_POINTERS::clear_dynamic_list_of_double_pointers() {
  if (!storage.is_allocated()) return;
  for (auto& place : storage) place.pointer = nullptr;
  storage.deallocate();
}

double* DYNAMIC_LIST_OF_DOUBLE_POINTERS::at(int32_t i) const {
  if (i < 1 || i > count || i > storage.size()) return nullptr;
  return storage(i).pointer;
}

}  // namespace nolt
