#include "core/tables/tabular_lists.hpp"

#include "core/containers/growth.hpp"

namespace nolt {

void DYNAMIC_LIST_OF_TABULAR::increase_list_of_tabular(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_TABULAR::add_to_list_of_tabular(const TABULAR_VALUES& table) {
  // The table may be a member of this list, which the growth moves: take a copy first.
  const bool own_member =
      members.size() > 0 && &table >= members.data() && &table < members.data() + members.size();
  if (own_member) {
    const TABULAR_VALUES copy = table;
    increase_list_of_tabular(1);
    members(count).copy_tabular_values(copy);
    return;
  }
  increase_list_of_tabular(1);
  members(count).copy_tabular_values(table);
}

void DYNAMIC_LIST_OF_TABULAR::init_list_of_tabular(int32_t increment_) {
  increment = increment_;
  count = 0;
  init_list_storage(members, capacity);  // a new list: one default table, outside the list
}

void free_array_of_tabular_lists(DYNAMIC_LIST_OF_TABULAR& list) {
  for (TABULAR_VALUES& t : list.members) free_tabular_values_storage(t);
  list.members.deallocate();
  // No table is left: the next append allocates the members again.
  list.count = 0;
  list.capacity = 0;
}

void DYNAMIC_LIST_OF_NAMED_RECORDS::increase_list_of_named_records(int32_t n) {
  grow_list_storage(members, count, capacity, increment, n);
}

void DYNAMIC_LIST_OF_NAMED_RECORDS::add_reference_to_list_of_named_records(void* object) {
  increase_list_of_named_records(1);
  members(count).record_reference = object;
}

void DYNAMIC_LIST_OF_NAMED_RECORDS::init_list_of_named_records() {
  count = 0;
  capacity = 0;
  increment = 1000;
  members.deallocate();
  members.allocate(1);
}

}  // namespace nolt
