#pragma once
// Growable lists of references to cells, borders and grid nodes. Every list has the same
// frame: places 1..count of a 1-based array of references, a capacity and a growth step, and
// the same first operations (grow by n, add one, initialise). Growth copies references only;
// a list never owns what it references, and releasing it releases only its array. The lists
// of 2D cells and borders hold the 32-bit slots their model gives them instead of addresses
// (SLOT_LIST_FRAME); the others hold addresses.
//
// The counted lists also keep in every listed cell or border its own position, so that an
// entry is exchanged or overwritten in constant time (the evolving computation domain of a
// 2D block activates and deactivates cells and borders this way).
//
// Lists are not synchronised: parallel loops may read one by position while nobody changes
// it; growing, adding, removing and swapping must not run concurrently on one list.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/growth.hpp"
#include "mesh/nodes/nodes.hpp"
#include "mesh/root/mesh_gen.hpp"

namespace nolt {

// The record of the places a list writes, shared by the list frames.
//
// A list notes the places it writes, so that a reader that keeps a table made from the list
// (the step plan of a 2D block) brings that table up to date from the places written since
// instead of keeping a copy of the entries: the reader asks the list to watch its changes,
// takes its change mark, and later asks for the places written since that mark. A list keeps
// the places only while watched and up to a limit; a reader whose mark lies before the places
// kept has lost track of them and reads every place again.
class LIST_CHANGE_LOG {
 public:
  // From now on the list keeps the places it writes (up to its limit).
  void watch_changes() { watched_ = true; }
  // The number of writes so far: a reader's mark.
  uint64_t change_mark() const { return changes_made_; }
  // Appends to `places` the places written since `mark` (in the order written, repeats kept);
  // false, with nothing appended, when the list no longer knows them all.
  template <class Places>
  bool changes_since(uint64_t mark, Places& places) const {
    if (mark < logged_from_ || mark > changes_made_) return false;
    const auto first = static_cast<size_t>(mark - logged_from_);
    places.insert(places.end(), changes_.begin() + static_cast<std::ptrdiff_t>(first),
                  changes_.end());
    return true;
  }
  // The first place written since `mark`; 0 when none, -1 when the list no longer knows.
  int32_t first_change_since(uint64_t mark) const {
    if (mark < logged_from_ || mark > changes_made_) return -1;
    int32_t first = 0;
    for (size_t i = static_cast<size_t>(mark - logged_from_); i < changes_.size(); ++i)
      if (first == 0 || changes_[i] < first) first = changes_[i];
    return first;
  }
  // The places written before `mark` are no longer kept.
  void forget_changes_to(uint64_t mark) {
    if (mark <= logged_from_ || mark > changes_made_) return;
    changes_.erase(changes_.begin(),
                   changes_.begin() + static_cast<std::ptrdiff_t>(mark - logged_from_));
    logged_from_ = mark;
  }

 protected:
  LIST_CHANGE_LOG() = default;
  ~LIST_CHANGE_LOG() = default;
  void note_change(int32_t k) {
    ++changes_made_;
    if (watched_ && changes_.size() < change_limit) {
      changes_.push_back(k);
      return;
    }
    lose_track();
  }
  // No reader knows the places written before now.
  void lose_track() {
    changes_.clear();
    logged_from_ = changes_made_;
  }
  // The entries of another list were taken: the places written before are not known to
  // readers, and a mark taken before is older than every mark to come.
  void took_entries_of(const LIST_CHANGE_LOG& o) {
    changes_made_ = std::max(changes_made_, o.changes_made_) + 1;
    lose_track();
  }

 private:
  // The places kept while watched, at most this many; beyond, the readers read all again.
  static constexpr size_t change_limit = size_t{1} << 16;
  std::vector<int32_t> changes_;  // the places written since logged_from_ writes
  uint64_t changes_made_ = 0;
  uint64_t logged_from_ = 0;
  bool watched_ = false;
};

// The frame shared by the lists of references to objects of class T: places 1..capacity of
// addresses.
template <class T>
class REFERENCE_LIST_FRAME : public LIST_CHANGE_LOG {
 public:
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  REFERENCE_LIST_FRAME() = default;
  REFERENCE_LIST_FRAME(const REFERENCE_LIST_FRAME& o) : LIST_CHANGE_LOG() {
    take_entries_of(o, o.items_);
  }
  REFERENCE_LIST_FRAME(REFERENCE_LIST_FRAME&& o) noexcept : LIST_CHANGE_LOG() {
    take_entries_of(o, std::move(o.items_));
  }
  REFERENCE_LIST_FRAME& operator=(const REFERENCE_LIST_FRAME& o) {
    if (this != &o) take_entries_of(o, o.items_);
    return *this;
  }
  REFERENCE_LIST_FRAME& operator=(REFERENCE_LIST_FRAME&& o) noexcept {
    if (this != &o) take_entries_of(o, std::move(o.items_));
    return *this;
  }

  // The reference at place k (1..capacity; 1..count in use).
  T* items(int32_t k) const { return items_(k); }
  // Place k refers to p; the place is noted as written when its reference changes.
  void set_item(int32_t k, T* p) {
    T*& at = items_(k);
    if (at == p) return;
    at = p;
    note_change(k);
  }
  // The places 1..capacity in one array (place k at index k - 1), to be read.
  T* const* item_data() const { return items_.data(); }
  bool has_item_storage() const { return items_.is_allocated(); }
  int64_t item_storage_size() const { return items_.size(); }
  // Releases the array of references (never the objects).
  void release_items() { release_frame(); }
  // The object at place k (1..count).
  T& at(int32_t k) const { return *items_(k); }

 protected:
  ~REFERENCE_LIST_FRAME() = default;
  // count + n; when capacity is then below count, capacity + max(n, increment) places of
  // which the first count - n keep their references; the new places hold none.
  void grow_frame(int32_t n) { grow_list_storage(items_, count, capacity, increment, n); }
  // Growth step, count 0; allocated storage stays with its capacity, otherwise one place with
  // capacity 0.
  void init_frame(int32_t step) {
    increment = step;
    count = 0;
    init_list_storage(items_, capacity);
  }
  // Exchanges the objects at places i and j, each told its new place; nothing when i = j.
  template <class Tell>
  void swap_places(int32_t i, int32_t j, Tell tell) {
    if (i == j) return;
    tell(*items_(i), j);
    tell(*items_(j), i);
    T* const a = items_(i);
    set_item(i, items_(j));
    set_item(j, a);
  }
  // Exchanges two listed objects through the places they keep (pa, pb); nothing for one.
  template <class Tell>
  void swap_listed(T& a, T& b, int32_t pa, int32_t pb, Tell tell) {
    if (&a == &b) return;
    tell(a, pb);
    tell(b, pa);
    set_item(pa, &b);
    set_item(pb, &a);
  }
  // Releases the array of references (never the objects).
  void release_frame() {
    if (items_.is_allocated()) items_.deallocate();
    lose_track();
  }

 private:
  // The entries, counts and step of o.
  template <class Items>
  void take_entries_of(const REFERENCE_LIST_FRAME& o, Items&& items) {
    increment = o.increment;
    count = o.count;
    capacity = o.capacity;
    items_ = std::forward<Items>(items);
    took_entries_of(o);
  }

  Array1<T*> items_;  // places 1..capacity; 1..count in use
};

// How the lists of 2D cells and of 2D borders find the model of an object and its slots.
template <class T>
struct SLOT_LIST_OBJECTS;

template <>
struct SLOT_LIST_OBJECTS<NODE_2D_FV> {
  static const MESH_GEN* model_of(const NODE_2D_FV& cell) { return cell.border_model(); }
  static const SLOT_PLACES* places_of(const MESH_GEN& m) { return m.fv_cell_places(); }
  static int32_t slot_of(const MESH_GEN& m, const NODE_2D_FV& cell) { return m.fv_cell_slot(&cell); }
  static NODE_2D_FV* at_slot(const MESH_GEN& m, int32_t s) { return m.fv_cell_at_slot(s); }
};

template <>
struct SLOT_LIST_OBJECTS<BORDER_FV_2D> {
  static const MESH_GEN* model_of(const BORDER_FV_2D& border) { return border.block; }
  static const SLOT_PLACES* places_of(const MESH_GEN& m) { return m.fv_border_places(); }
  static int32_t slot_of(const MESH_GEN& m, const BORDER_FV_2D& border) {
    return m.fv_border_slot(&border);
  }
  static BORDER_FV_2D* at_slot(const MESH_GEN& m, int32_t s) { return m.fv_border_at_slot(s); }
};

// The entries of the addresses a slot list keeps apart, by address: open addressing with linear
// probing on a table of a power of two places, at most half full. An entry is never 0.
class APART_INDEX {
 public:
  APART_INDEX() = default;
  APART_INDEX(const APART_INDEX&) = default;
  APART_INDEX& operator=(const APART_INDEX&) = default;
  APART_INDEX(APART_INDEX&& o) noexcept { *this = std::move(o); }
  APART_INDEX& operator=(APART_INDEX&& o) noexcept {
    if (this != &o) {
      places_ = std::move(o.places_);
      used_ = o.used_;
      shift_ = o.shift_;
      o.release();
    }
    return *this;
  }
  // The entry of p; 0 when it has none.
  int32_t find(const void* p) const {
    if (places_.empty()) return 0;
    const PLACE& at = places_[locate(p)];
    return at.key == p ? at.entry : 0;
  }
  // p takes the entry e (not 0).
  void set(const void* p, int32_t e) {
    if (2 * (used_ + 1) > places_.size()) grow();
    PLACE& at = places_[locate(p)];
    if (at.key != p) {
      at.key = p;
      ++used_;
    }
    at.entry = e;
  }
  // p has no entry any more.
  void erase(const void* p) {
    if (places_.empty()) return;
    size_t i = locate(p);
    if (places_[i].key != p) return;
    // The places after it that its own made them pass over come back towards their home.
    const size_t mask = places_.size() - 1;
    for (size_t j = (i + 1) & mask; places_[j].key != nullptr; j = (j + 1) & mask) {
      const size_t k = home(places_[j].key);
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      places_[i] = places_[j];
      i = j;
    }
    places_[i] = PLACE{};
    --used_;
  }
  // Empties the index and gives its memory back.
  void release() {
    std::vector<PLACE>().swap(places_);
    used_ = 0;
    shift_ = 64;
  }

 private:
  struct PLACE {
    const void* key = nullptr;
    int32_t entry = 0;
  };
  size_t home(const void* p) const {
    const auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    return static_cast<size_t>((x * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // The place holding p, else the empty place where it would go.
  size_t locate(const void* p) const {
    const size_t mask = places_.size() - 1;
    size_t i = home(p);
    while (places_[i].key != nullptr && places_[i].key != p) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<PLACE> old = std::move(places_);
    const size_t size = old.empty() ? 16 : 2 * old.size();
    places_.assign(size, PLACE{});
    shift_ = 64 - std::countr_zero(size);
    used_ = 0;
    for (const PLACE& e : old)
      if (e.key != nullptr) set(e.key, e.entry);
  }
  std::vector<PLACE> places_;
  size_t used_ = 0;
  int shift_ = 64;
};

// The frame of the lists of a 2D block's cells and borders: places 1..capacity of 32-bit
// entries where an address would take eight bytes. The list takes the model of the first
// object it is given; an entry is the slot its model gives that model's object (reached,
// when the model keeps its objects at the slots of one array, through that array, wherever it
// lies), or, for an object without a slot there (made apart, or of another model), -n for
// the n-th address the list keeps apart; 0 none. Every object has one entry, so an entry
// changes exactly when its object does. An address kept apart stays while a place (past
// count too) holds its entry; the entry of one that no place holds any more is given to the
// next object kept apart, so that the borders made and freed during a run do not pile up.
template <class T>
class SLOT_LIST_FRAME : public LIST_CHANGE_LOG {
  using OBJECTS = SLOT_LIST_OBJECTS<T>;

 public:
  int32_t increment = 0;
  int32_t count = 0;
  int32_t capacity = 0;

  SLOT_LIST_FRAME() = default;
  SLOT_LIST_FRAME(const SLOT_LIST_FRAME& o) : LIST_CHANGE_LOG() { take_entries_of(o); }
  SLOT_LIST_FRAME(SLOT_LIST_FRAME&& o) noexcept : LIST_CHANGE_LOG() {
    take_entries_of(std::move(o));
  }
  SLOT_LIST_FRAME& operator=(const SLOT_LIST_FRAME& o) {
    if (this != &o) take_entries_of(o);
    return *this;
  }
  SLOT_LIST_FRAME& operator=(SLOT_LIST_FRAME&& o) noexcept {
    if (this != &o) take_entries_of(std::move(o));
    return *this;
  }

  // The object at place k (1..capacity; 1..count in use); null for none.
  T* items(int32_t k) const { return object_of(entries_(k)); }
  // Place k refers to p; the place is noted as written when its object changes.
  void set_item(int32_t k, T* p) { set_entry(k, entry_of(p)); }
  // The entries of places 1..capacity in one array (place k at index k - 1), to be read with
  // object_of() or, where positive, as slots of model().
  const int32_t* entry_data() const { return entries_.data(); }
  bool has_item_storage() const { return entries_.is_allocated(); }
  int64_t item_storage_size() const { return entries_.size(); }
  // No place beyond this one has held an address kept apart since the entries were made: a
  // search for such an address stops there.
  int32_t apart_reach() const { return apart_reach_; }
  // Releases the array of entries and the addresses kept apart (never the objects).
  void release_items() { release_frame(); }
  // The object at place k (1..count).
  T& at(int32_t k) const { return *object_of(entries_(k)); }

  // The model whose slots the positive entries are; null until a first object of a model.
  const MESH_GEN* model() const { return model_; }
  // The object of an entry.
  T* object_of(int32_t e) const {
    if (e > 0) {
      if (places_ != nullptr) return static_cast<T*>(places_->place(e));
      return OBJECTS::at_slot(*model_, e);
    }
    return e < 0 ? apart_[static_cast<size_t>(-e - 1)] : nullptr;
  }

 protected:
  ~SLOT_LIST_FRAME() = default;
  // count + n; when capacity is then below count, capacity + max(n, increment) places of
  // which the first count - n keep their entries; the new places hold none.
  void grow_frame(int32_t n) { grow_list_storage(entries_, count, capacity, increment, n); }
  // Growth step, count 0; allocated storage stays with its capacity, otherwise one place with
  // capacity 0.
  void init_frame(int32_t step) {
    increment = step;
    count = 0;
    init_list_storage(entries_, capacity);
  }
  // Exchanges the objects at places i and j, each told its new place; nothing when i = j.
  template <class Tell>
  void swap_places(int32_t i, int32_t j, Tell tell) {
    if (i == j) return;
    tell(at(i), j);
    tell(at(j), i);
    const int32_t a = entries_(i);
    set_entry(i, entries_(j));
    set_entry(j, a);
  }
  // Exchanges two listed objects through the places they keep (pa, pb); nothing for one.
  template <class Tell>
  void swap_listed(T& a, T& b, int32_t pa, int32_t pb, Tell tell) {
    if (&a == &b) return;
    tell(a, pb);
    tell(b, pa);
    // Places that hold the two objects exchange their entries; any other place takes the
    // other object's entry anew.
    const int32_t ea = items(pa) == &a ? entries_(pa) : entry_of(&a);
    const int32_t eb = items(pb) == &b ? entries_(pb) : entry_of(&b);
    set_entry(pa, eb);
    set_entry(pb, ea);
  }
  // Releases the array of entries (never the objects).
  void release_frame() {
    if (entries_.is_allocated()) entries_.deallocate();
    std::vector<T*>().swap(apart_);
    std::vector<int32_t>().swap(apart_uses_);
    std::vector<int32_t>().swap(apart_unused_);
    apart_entry_.release();
    lose_track();
  }

 private:
  void set_entry(int32_t k, int32_t e) {
    int32_t& at = entries_(k);
    if (at == e) return;
    // The new entry is counted before the old one is let go: the two may be the same
    // address's in an exchange.
    if (e < 0) {
      ++apart_uses_[static_cast<size_t>(-e - 1)];
      apart_reach_ = std::max(apart_reach_, k);
    }
    if (at < 0 && --apart_uses_[static_cast<size_t>(-at - 1)] == 0)
      apart_unused_.push_back(-at - 1);
    at = e;
    note_change(k);
  }
  // The entry of p: its slot in the list's model (which the first object gives), else the
  // place of its address among those kept apart.
  int32_t entry_of(T* p) {
    if (p == nullptr) return 0;
    if (model_ == nullptr) {
      model_ = OBJECTS::model_of(*p);
      places_ = model_ != nullptr ? OBJECTS::places_of(*model_) : nullptr;
    }
    if (model_ != nullptr && OBJECTS::model_of(*p) == model_) {
      const int32_t s = OBJECTS::slot_of(*model_, *p);
      // Only a slot that gives the object back designates it.
      if (s > 0 && object_of(s) == p) return s;
    }
    if (const int32_t known = apart_entry_.find(p); known != 0) return known;
    // An entry that no place holds any more (one noted unused may have been taken again).
    while (!apart_unused_.empty()) {
      const auto i = static_cast<size_t>(apart_unused_.back());
      apart_unused_.pop_back();
      if (apart_uses_[i] != 0) continue;
      const int32_t e = -static_cast<int32_t>(i) - 1;
      if (apart_entry_.find(apart_[i]) == e) apart_entry_.erase(apart_[i]);
      apart_[i] = p;
      apart_entry_.set(p, e);
      return e;
    }
    apart_.push_back(p);
    apart_uses_.push_back(0);
    const int32_t e = -static_cast<int32_t>(apart_.size());
    apart_entry_.set(p, e);
    return e;
  }
  template <class Other>
  void take_entries_of(Other&& o) {
    increment = o.increment;
    count = o.count;
    capacity = o.capacity;
    model_ = o.model_;
    places_ = o.places_;
    entries_ = std::forward<Other>(o).entries_;
    apart_ = std::forward<Other>(o).apart_;
    apart_uses_ = std::forward<Other>(o).apart_uses_;
    apart_unused_ = std::forward<Other>(o).apart_unused_;
    apart_entry_ = std::forward<Other>(o).apart_entry_;
    apart_reach_ = o.apart_reach_;
    took_entries_of(o);
  }

  Array1<int32_t> entries_;  // places 1..capacity; 1..count in use
  const MESH_GEN* model_ = nullptr;
  const SLOT_PLACES* places_ = nullptr;  // the model's array of objects at slots, when any
  std::vector<T*> apart_;                // the addresses of entries -1, -2, ...
  std::vector<int32_t> apart_uses_;      // the places holding each of those entries
  std::vector<int32_t> apart_unused_;    // entries whose places dropped to none, by index
  APART_INDEX apart_entry_;  // the entry of each address kept apart
  int32_t apart_reach_ = 0;  // the farthest place written with an address kept apart
};

// ---- 2D finite-volume cells ------------------------------------------------------------------

// What one place of a cell list refers to (items(k)): a cell, or none.
using LIST_OF_NODES_2D_FV = NODE_2D_FV*;

class DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT : public SLOT_LIST_FRAME<NODE_2D_FV> {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT() = default;

  // 0. n more places, left empty for the caller.
  virtual void grow_list_of_nodes_2d_fv(int32_t n);
  // 1. Grows by one through the list's own grow and stores the cell in the last place.
  virtual void add_node_to_list_2d_fv(NODE_2D_FV& cell);
  // 2. Removes every place whose flag is true: the highest kept cell moves down into each
  // hole, so the kept cells end in places 1..count (their order not kept, their stored
  // positions not updated). Flags of another length than the count give a message and a
  // pause; then only the flags that exist are read, a missing flag counting as false.
  virtual void remove_nodes_to_list_2D_FV(const Array1<bool>& flags);
  // 3. Empties the list with the growth step (100000 when absent), keeping its storage.
  virtual void init_list_of_nodes_2d_fv(std::optional<int32_t> step = std::nullopt);
};

class DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT : public DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT {
 public:
  // 1. add_node_to_counted_list_2d_fv: grows by one, stores the cell, tells it its position,
  // marks it active and has it allocate its work arrays.
  void add_node_to_list_2d_fv(NODE_2D_FV& cell) override;
  void add_node_to_counted_list_2d_fv(NODE_2D_FV& cell) { add_node_to_list_2d_fv(cell); }
  // 7. Exchanges two listed cells through their stored positions; nothing for one cell.
  virtual void swap_nodes_in_counted_list_2d_fv(NODE_2D_FV& a, NODE_2D_FV& b);
  // 8. Exchanges the cells at places i and j, each told its new position; nothing when i = j.
  virtual void swap_node_positions_2d_fv(int32_t i, int32_t j);
};

// Free initialisers of a cell list: the fixed step of the block set-up, and the given one.
void init_node_list_2d_fv_default_step(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list);
void init_node_list_2d_fv_with_step(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                    std::optional<int32_t> step = std::nullopt);
// Releases the array of a local cell list leaving scope; the cells are untouched.
void finalize_list_of_nodes_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list);

// ---- 2D borders ------------------------------------------------------------------------------

// What one place of a border list refers to (items(k)): a border (multiple borders included),
// or none.
using LIST_OF_BORDERS_2D = BORDER_FV_2D*;

class DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT : public SLOT_LIST_FRAME<BORDER_FV_2D> {
 public:
  virtual ~DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT() = default;

  // 0. n more places, left empty.
  virtual void grow_list_of_borders_2d_fv(int32_t n);
  // 1. add_border_to_list: grows by one and stores the border in the last place.
  virtual void add_border_to_list(BORDER_FV_2D& border);
  // 2. Empties the list with the growth step (300000 when absent), keeping its storage.
  virtual void init_list_of_borders_2d_fv(std::optional<int32_t> step = std::nullopt);
};

class DYNAMIC_LIST_OF_BORDERS_2D_FV_WITH_COUNT
    : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  // 1. add_border_to_counted_list_2d_fv: grows by one, stores the border, tells it its
  // position and zeroes its fluxes.
  void add_border_to_list(BORDER_FV_2D& border) override;
  void add_border_to_counted_list_2d_fv(BORDER_FV_2D& border) { add_border_to_list(border); }
  // 3. Place count refers to the border, which is told count (count unchanged; needs one).
  virtual void set_last_border_in_counted_list_2d_fv(BORDER_FV_2D& border);
  // 4. Place k (1..count, or count + 1 while the storage holds it) refers to the border,
  // which is told k; any other k changes nothing. The count does not change.
  virtual void set_border_at_position_2d_fv(BORDER_FV_2D& border, int32_t k);
  // 5, 6. As for cells, through the borders' stored positions.
  virtual void swap_borders_in_counted_list_2d_fv(BORDER_FV_2D& a, BORDER_FV_2D& b);
  virtual void swap_border_positions_2d_fv(int32_t i, int32_t j);
};

// Borders marked for a test: every border received is appended, and the tested flag set on
// it, or on each border that a multiple border joins.
class DYNAMIC_LIST_OF_BORDERS_2D_FV_TEST : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  // 1. add_border_to_test_list_2d_fv.
  void add_border_to_list(BORDER_FV_2D& border) override;
  void add_border_to_test_list_2d_fv(BORDER_FV_2D& border) { add_border_to_list(border); }
};

// Borders whose values or fluxes are accumulated over the stages of a step.
class DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV : public DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT {
 public:
  // 3. A border not yet averaged is appended, told its averaged-list position and given the
  // mode with its block's flux-component and unknown counts; a border already averaged is
  // left as it is.
  virtual void add_border_to_average_list(BORDER_FV_2D& border, int32_t mode);
  // 4. Zeroes the accumulators of the listed borders that sit in a counted list: mode 1 the
  // values, 2 the fluxes, 3 both; modes 4 and 5 are left.
  virtual void reset_border_averages_2d();
  // 6. The new border takes the old border's averaged-list position and that place.
  virtual void set_average_border_at_position(BORDER_FV_2D& old_border, BORDER_FV_2D& new_border);
};

// Free initialisers of a border list (any border list type).
void init_border_list_2d_default_step(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list);
void init_border_list_2d_with_step(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list,
                                   std::optional<int32_t> step = std::nullopt);
// An empty cell list with growth step 100 (storage made only when it has none); the same for
// a border list.
void init_small_border_list(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list);
void init_small_border_list(DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT& list);
// n border lists (none when n < 1), each initialised with the default step and then given
// the growth step 4. The array must not be allocated on entry.
void init_array_of_border_lists(Array1<DYNAMIC_LIST_OF_BORDERS_2D_FV_WITHOUT_COUNT>& lists,
                                int32_t n);

// ---- multiple borders ------------------------------------------------------------------------

// What one place of a multiple-border list refers to: a multiple border, or none.
using LIST_OF_MULTIPLE_BORDERS = MULTIPLE_BORDER_2D_FV*;

class DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT
    : public REFERENCE_LIST_FRAME<MULTIPLE_BORDER_2D_FV> {
 public:
  virtual ~DYNAMIC_LIST_OF_MULTIPLE_BORDER_WITHOUT_COUNT() = default;

  virtual void grow_list_of_multiple_borders(int32_t n);
  // 1. Grows by one through slot 0, stores the border, which keeps the count as its position.
  virtual void add_multiple_border_to_list(MULTIPLE_BORDER_2D_FV& border);
  // 2. Growth step 300000 when absent.
  virtual void init_list_of_multiple_borders(std::optional<int32_t> step = std::nullopt);
};

// ---- finite-difference nodes -----------------------------------------------------------------

// What one place of a finite-difference node list refers to: a node, or none.
using LIST_OF_NODES_2D_FD = NODE_2D_FD*;

class DYNAMIC_LIST_OF_NODES_2D_FD : public REFERENCE_LIST_FRAME<NODE_2D_FD> {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_2D_FD() = default;

  virtual void grow_list_of_nodes_2d_fd(int32_t n);
  virtual void add_node_to_list_2d_fd(NODE_2D_FD& node);
  // 2. Growth step as given (100 when absent), raised to 1 when smaller.
  virtual void init_list_of_nodes_2d_fd(std::optional<int32_t> step = std::nullopt);
};

// The 100-step initialiser of the flood-fill work lists.
void init_node_list_2d_fd_small_step(DYNAMIC_LIST_OF_NODES_2D_FD& list);
// The same emptying under the name of the grid's node-list building: growth step 100, count 0,
// storage for one element when the list has none.
void empty_list_of_nodes_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list);

// What one place of a 3D node list refers to: a node, or none.
using LIST_OF_NODES_3D_FD = NODE_3D_FD*;

class DYNAMIC_LIST_OF_NODES_3D_FD : public REFERENCE_LIST_FRAME<NODE_3D_FD> {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_3D_FD() = default;

  virtual void grow_list_of_nodes_3d_fd(int32_t n);
  virtual void add_node_to_list_3d_fd(NODE_3D_FD& node);
  // 2. Growth step 1000 when absent.
  virtual void init_list_of_nodes_3d_fd(std::optional<int32_t> step = std::nullopt);
  // 3. Exchanges the references at places i and j; nothing else.
  virtual void swap_nodes_in_list_3d_fd(int32_t i, int32_t j);
};

// What one place of a 1D node list refers to: a node, or none.
using LIST_OF_NODES_1D_FD = NODE_FD*;

class DYNAMIC_LIST_OF_NODES_1D_FD : public REFERENCE_LIST_FRAME<NODE_FD> {
 public:
  virtual ~DYNAMIC_LIST_OF_NODES_1D_FD() = default;

  virtual void grow_list_of_nodes_1d_fd(int32_t n);
  virtual void add_node_to_list_1d_fd(NODE_FD& node);
  // 2. Growth step 2.
  virtual void init_list_of_nodes_1d_fd();
};

// The final step of a 1D node list: the references' storage released (never the nodes),
// count and capacity 0.
void finalize_list_of_nodes_1d_fd(DYNAMIC_LIST_OF_NODES_1D_FD& list);

}  // namespace nolt
