#include "fv2d/block/tabular_relation_copies.hpp"

#include <algorithm>
#include <string>

#include "core/console/stop.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/borders_pure_water.hpp"

namespace nolt {

void BORDER_RELATION_SLOTS::size_slots(int32_t number, int32_t count) {
  if (number < 1) return;
  if (slots_.size() < static_cast<size_t>(number)) slots_.resize(static_cast<size_t>(number));
  std::vector<BORDER_RELATION_SLOT>& s = slots_[static_cast<size_t>(number - 1)];
  if (s.size() < static_cast<size_t>(std::max(count, 0))) s.resize(static_cast<size_t>(count));
}

int32_t BORDER_RELATION_SLOTS::slot_count(int32_t number) const {
  if (number < 1 || static_cast<size_t>(number) > slots_.size()) return 0;
  return static_cast<int32_t>(slots_[static_cast<size_t>(number - 1)].size());
}

BORDER_RELATION_SLOT& BORDER_RELATION_SLOTS::slot(int32_t number, int32_t k) {
  if (k < 1 || k > slot_count(number)) {
    stop("Relation slot " + std::to_string(k) + " of border " + std::to_string(number) +
         ": the border has " + std::to_string(slot_count(number)) + " slots");
  }
  return slots_[static_cast<size_t>(number - 1)][static_cast<size_t>(k - 1)];
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::grow_list_of_tabular_values_complexe(int32_t n) {
  count += n;
  if (count <= capacity) return;
  const int32_t size = std::max(n, increment);
  chunks_.push_back(
      {std::make_unique<TABULAR_VALUES_COMPLEXE[]>(static_cast<size_t>(size)), capacity + 1, size});
  capacity += size;
}

TABULAR_VALUES_COMPLEXE& DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::element(int32_t e) {
  if (e < 1 || e > count) {
    stop("Working relation " + std::to_string(e) + " of a list of " + std::to_string(count));
  }
  // The chunk whose range holds e: the last one starting at or before it.
  const auto c = std::upper_bound(chunks_.begin(), chunks_.end(), e,
                                  [](int32_t v, const CHUNK& k) { return v < k.first; }) -
                 1;
  return c->copies[static_cast<size_t>(e - c->first)];
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::add_tabular_relation_to_list(BORDER_FV_2D& border,
                                                                           int32_t k) {
  auto* block = dynamic_cast<MESH_2D_FV*>(border.block);
  if (block == nullptr) stop("A working relation for a border outside a 2D block");
  // The slots are sized at the set-up: finding one changes nothing and needs no lock.
  BORDER_RELATION_SLOT& slot = block->relation_slots.slot(border_values(border).position_number(), k);
#pragma omp critical
  {
    grow_list_of_tabular_values_complexe(1);
    TABULAR_VALUES_COMPLEXE& copy = element(count);
    copy.owner_position = border.list_position;
    copy.source_relation = slot.source;
    copy.relation_slot = k;
    const int32_t columns = slot.source != nullptr ? slot.source->column_count : 0;
    copy.work_values.allocate(std::max(columns, 0));
    copy.work_values.fill(0.0);
    slot.copy = &copy;
  }
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::deallocate_tabular_values_complexe_list() {
  chunks_.clear();
  count = 0;
  capacity = 0;
  increment = 100;
}

void DYNAMIC_LIST_OF_TABULAR_VALUES_COMPLEXE::finalize_list_of_tabular_values_complexe() {
  if (!chunks_.empty()) chunks_.clear();
}

}  // namespace nolt
