#pragma once
// Block-owned storage of the cells and borders of a 2D finite-volume block.
//
// The values a step reads and writes are runs in a few contiguous arrays of the block, one
// per kind of value: the unknowns of every cell in node-number order, one array per level
// (the next values of every cell, then the previous values, then the estimations), so that a
// pass reading one level streams that level alone; then rates, sources, coefficients, and the
// border states, their chosen values, coefficients, boundary values and fluxes in border-number
// order. The cell and border objects themselves live in pools, one per class, filled in chunks.
// Everything is sized while the block is set up; nothing here allocates during a step.
//
// Level vocabulary. Each unknown has three levels, in storage order: the next value (the
// Runge-Kutta sum of the step), the previous value (start of the step) and the estimation
// (latest stage value). Operations that take a level receive a level code: 1 the previous
// value, 2 the estimation, 3 the next value, 0 all three (resets only).

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/zeroed_buffer.hpp"
#include "mesh/root/slot_places.hpp"

namespace nolt {

class BLOCK_CONTEXT;
class DERIVATIVES_BORDER;
class BORDER_FV_2D;
class NODE_2D_PURE_WATER;

// Places of the three levels in storage order.
inline constexpr int32_t slot_next = 1;
inline constexpr int32_t slot_previous = 2;
inline constexpr int32_t slot_estimation = 3;

// Unknown numbers shared by cells and borders.
inline constexpr int32_t unknown_bed = 1;
inline constexpr int32_t unknown_depth = 2;
inline constexpr int32_t unknown_qx = 3;
inline constexpr int32_t unknown_qy = 4;

// Level codes of the node operations.
inline constexpr int8_t level_all = 0;
inline constexpr int8_t level_previous = 1;
inline constexpr int8_t level_estimation = 2;
inline constexpr int8_t level_next = 3;

// The storage place of a level code; 0 for code 0 and any code outside 1 to 3.
inline int32_t slot_of_level(int32_t level_code) {
  switch (level_code) {
    case level_previous:
      return slot_previous;
    case level_estimation:
      return slot_estimation;
    case level_next:
      return slot_next;
    default:
      return 0;
  }
}

// A run of doubles inside block storage, numbered from 1; not allocated while it has no data.
class VALUE_RUN {
 public:
  VALUE_RUN() = default;
  VALUE_RUN(double* data, int32_t size) : data_(data), size_(data ? size : 0) {}
  VALUE_RUN(const VALUE_RUN&) = default;
  // Only a named run takes another: a run handed out by value is a view of the storage.
  VALUE_RUN& operator=(const VALUE_RUN&) & = default;

  double& operator()(int32_t i) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (i < 1 || i > size_) detail::array_bounds_failure("VALUE_RUN", i, 1, size_);
#endif
    return data_[i - 1];
  }
  bool is_allocated() const { return data_ != nullptr; }
  int32_t size() const { return size_; }
  double* data() const { return data_; }
  double* begin() const { return data_; }
  double* end() const { return data_ + size_; }
  // Every value v. A value that holds v's bits already is left unwritten, so that filling
  // a run of fresh storage with zeros leaves its pages untouched until a pass writes them.
  void fill(double v) const {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int32_t i = 0; i < size_; ++i)
      if (std::bit_cast<uint64_t>(data_[i]) != bits) data_[i] = v;
  }
  void release() { *this = VALUE_RUN(); }

 private:
  double* data_ = nullptr;
  int32_t size_ = 0;
};

// The unknowns of one cell at its three levels: unknown k at place p (1 next, 2 previous,
// 3 estimation) is data[(p - 1) stride + k - 1]. In block storage the stride is that of the
// level arrays (node capacity x n), so each level of a cell is a run of n doubles in its
// level's array; a run of its own memory keeps its levels one after another (stride n).
class UNKNOWN_TRIPLES {
 public:
  UNKNOWN_TRIPLES() = default;
  UNKNOWN_TRIPLES(double* data, int32_t count) : UNKNOWN_TRIPLES(data, count, count) {}
  UNKNOWN_TRIPLES(double* data, int32_t count, int64_t level_stride)
      : data_(data), count_(data ? count : 0), stride_(data ? level_stride : 0) {}
  UNKNOWN_TRIPLES(const UNKNOWN_TRIPLES&) = default;
  UNKNOWN_TRIPLES& operator=(const UNKNOWN_TRIPLES&) & = default;

  // Place slot (1 next, 2 previous, 3 estimation) of unknown k.
  double& operator()(int32_t slot, int32_t k) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (slot < 1 || slot > 3) detail::array_bounds_failure("UNKNOWN_TRIPLES slot", slot, 1, 3);
    if (k < 1 || k > count_) detail::array_bounds_failure("UNKNOWN_TRIPLES unknown", k, 1, count_);
#endif
    return data_[(slot - 1) * stride_ + (k - 1)];
  }
  double& next(int32_t k) const { return (*this)(slot_next, k); }
  double& previous(int32_t k) const { return (*this)(slot_previous, k); }
  double& estimation(int32_t k) const { return (*this)(slot_estimation, k); }
  // Unknown k at a level code (1 to 3); null for any other code and for an unknown the cell
  // does not hold.
  double* at_level(int32_t level_code, int32_t k) const {
    const int32_t slot = slot_of_level(level_code);
    return slot == 0 || k < 1 || k > count_ ? nullptr : &(*this)(slot, k);
  }
  // Every unknown at every level.
  void fill(double v) const {
    for (int32_t slot = 1; slot <= 3; ++slot)
      for (int32_t k = 1; k <= count_; ++k) (*this)(slot, k) = v;
  }
  bool is_allocated() const { return data_ != nullptr; }
  int32_t count() const { return count_; }
  int64_t level_stride() const { return stride_; }
  // The next value of unknown 1: the start of the cell's first level.
  double* data() const { return data_; }
  void release() { *this = UNKNOWN_TRIPLES(); }
  bool operator==(const UNKNOWN_TRIPLES&) const = default;

 private:
  double* data_ = nullptr;
  int32_t count_ = 0;
  int64_t stride_ = 0;  // 64-bit: a level of 10^7 cells of 6 unknowns and more
};

// A value of a cell or border that the block storage may hold in its stead, so that passes
// over the storage reach it without the object: it reads and writes its own value until
// placed in the storage, that place afterwards. A copy copies the value, not the place;
// an assignment writes the value at the place.
template <class T>
class STORED_VALUE {
 public:
  STORED_VALUE() = default;
  explicit STORED_VALUE(T v) : own_(v) {}
  STORED_VALUE(const STORED_VALUE& o) : own_(o) {}
  STORED_VALUE& operator=(const STORED_VALUE& o) {
    *at_ = o;
    return *this;
  }
  STORED_VALUE& operator=(T v) {
    *at_ = v;
    return *this;
  }
  STORED_VALUE& operator+=(T v) {
    *at_ += v;
    return *this;
  }
  STORED_VALUE& operator-=(T v) {
    *at_ -= v;
    return *this;
  }
  STORED_VALUE& operator*=(T v) {
    *at_ *= v;
    return *this;
  }
  STORED_VALUE& operator/=(T v) {
    *at_ /= v;
    return *this;
  }
  operator T() const { return *at_; }
  // From now on the value lives at p, which takes the current value.
  void place_at(T* p) {
    *p = *at_;
    at_ = p;
  }
  const T* place() const { return at_; }

 private:
  T own_{};
  T* at_ = &own_;
};

using STORED_BYTE = STORED_VALUE<uint8_t>;

// The chosen value of a border state: a place in the block storage's state values (or in the
// values of a border made outside the storage), given when the state is made; the state holds
// nothing but that place. It reads and writes its place; a state not placed yet reads 0 and
// is never written. Assigning a state's value writes it at the place, which stays; a copy
// shares the place.
class STATE_VALUE {
 public:
  STATE_VALUE() = default;
  // The value at p, which keeps what it holds; null gives a state not placed.
  explicit STATE_VALUE(double* p) : at_(p != nullptr ? p : unplaced()) {}
  STATE_VALUE(const STATE_VALUE&) = default;
  STATE_VALUE& operator=(const STATE_VALUE& o) { return *this = double(o); }
  STATE_VALUE& operator=(double v) {
    written() = v;
    return *this;
  }
  STATE_VALUE& operator+=(double v) {
    written() += v;
    return *this;
  }
  STATE_VALUE& operator-=(double v) {
    written() -= v;
    return *this;
  }
  STATE_VALUE& operator*=(double v) {
    written() *= v;
    return *this;
  }
  STATE_VALUE& operator/=(double v) {
    written() /= v;
    return *this;
  }
  operator double() const { return *at_; }
  // The value 0, written only where the place holds other bits (a fresh place of the
  // storage stays untouched).
  void clear() {
    if (std::bit_cast<uint64_t>(double(*this)) != 0) written() = 0.0;
  }
  // From now on the value lives at p, which takes the current value.
  void place_at(double* p) {
    *p = *at_;
    at_ = p;
  }
  const double* place() const { return at_; }
  bool is_placed() const { return at_ != unplaced(); }

 private:
  static double* unplaced() {
    static double zero = 0.0;
    return &zero;
  }
  double& written() const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (!is_placed()) detail::array_bounds_failure("STATE_VALUE without place", 0, 1, 1);
#endif
    return *at_;
  }
  double* at_ = unplaced();
};

// One state of a border as the border hands it out: the places of the value seen on its left
// (lower) side, on its right (upper) side, and of the value chosen at the border. No border
// keeps such an object: it makes one from its state's link byte on each request. The sides
// are the estimation of the neighbour cells' unknowns, or values of the border itself when
// the block reconstructs values linearly; the chosen value of a border made in the block
// storage lies in the storage's state values. A copy shares the places.
struct BORDER_STATE {
  double* left = nullptr;
  double* right = nullptr;
  STATE_VALUE value;
};

// What each side of a border state reads, two bits per side in the state's link byte (the
// left side in bits 0 and 1, the right side in bits 2 and 3).
inline constexpr uint8_t STATE_SIDE_NONE = 0;
inline constexpr uint8_t STATE_SIDE_CELL = 1;  // the estimation of the cell on that side
inline constexpr uint8_t STATE_SIDE_OWN = 2;   // the border's own value of that side
inline constexpr uint8_t STATE_SIDE_LINKED = 3;  // the value the border's side record designates
inline constexpr uint8_t state_side_code(uint8_t links, int32_t side) {
  return static_cast<uint8_t>((links >> (2 * side)) & 3);
}
inline constexpr uint8_t with_state_side(uint8_t links, int32_t side, uint8_t code) {
  return static_cast<uint8_t>((links & ~(3 << (2 * side))) | (code << (2 * side)));
}

// A record that the cells or borders of a few classes keep beside their slot of the block storage
// (the macro cells and their borders): made by that class, owned by the storage and destroyed
// with the slot's values.
struct MACRO_BORDER_RECORD;

struct STORAGE_SIDE_RECORD {
  STORAGE_SIDE_RECORD() = default;
  STORAGE_SIDE_RECORD(const STORAGE_SIDE_RECORD&) = delete;
  STORAGE_SIDE_RECORD& operator=(const STORAGE_SIDE_RECORD&) = delete;
  virtual ~STORAGE_SIDE_RECORD() = default;
  // The place that side `side` (0 left, 1 right) of state k of `border` (the border at the slot,
  // or one standing for it) reads when its link is STATE_SIDE_LINKED; null when the record
  // designates none.
  virtual double* linked_state_side(const void* /*border*/, int32_t /*k*/,
                                    int32_t /*side*/) const {
    return nullptr;
  }
  // `border` (one standing for the slot's border) is freed: the record designates it no more,
  // so that a border made later at the same address does not take what was its.
  virtual void forget_border(const void* /*border*/) {}
  // The record as the record of a macro border; null for any other. The macro borders look
  // their record up several times in each stage of a step: cheaper than a dynamic cast.
  virtual MACRO_BORDER_RECORD* macro_border_record() { return nullptr; }
};

// Objects of one class made in place in chunks, so that their addresses never move; they are
// destroyed with the pool (or by clear), last made first.
class OBJECT_POOL_BASE {
 public:
  virtual ~OBJECT_POOL_BASE() = default;
  virtual void clear() = 0;
  virtual int64_t size() const = 0;
};

template <class T>
class OBJECT_POOL final : public OBJECT_POOL_BASE {
 public:
  explicit OBJECT_POOL(int64_t chunk_size = 1024) : chunk_size_(chunk_size > 0 ? chunk_size : 1) {}
  OBJECT_POOL(const OBJECT_POOL&) = delete;
  OBJECT_POOL& operator=(const OBJECT_POOL&) = delete;
  ~OBJECT_POOL() override { clear(); }

  // Makes room for n more objects in one chunk when the current chunk cannot hold them.
  void reserve(int64_t n) {
    if (n > free_in_chunk()) add_chunk(std::max(n, chunk_size_));
  }
  template <class... A>
  T* create(A&&... args) {
    if (free_in_chunk() == 0) add_chunk(chunk_size_);
    Chunk& c = chunks_.back();
    T* object = ::new (static_cast<void*>(c.memory + c.used)) T(std::forward<A>(args)...);
    ++c.used;
    ++count_;
    return object;
  }
  void clear() override {
    for (auto c = chunks_.rbegin(); c != chunks_.rend(); ++c) {
      while (c->used > 0) {
        --c->used;
        c->memory[c->used].~T();
      }
      std::allocator<T>().deallocate(c->memory, static_cast<size_t>(c->capacity));
    }
    chunks_.clear();
    count_ = 0;
  }
  int64_t size() const override { return count_; }

 private:
  struct Chunk {
    T* memory;
    int64_t capacity;
    int64_t used;
  };
  int64_t free_in_chunk() const {
    return chunks_.empty() ? 0 : chunks_.back().capacity - chunks_.back().used;
  }
  void add_chunk(int64_t capacity) {
    chunks_.push_back({std::allocator<T>().allocate(static_cast<size_t>(capacity)), capacity, 0});
  }
  std::vector<Chunk> chunks_;
  int64_t chunk_size_;
  int64_t count_ = 0;
};

// The cells or borders made at their storage slots, each at a fixed place of one array: the
// object of slot s lies (s - 1) strides from the start, so that no table needs to hold its
// address. A class larger than the stride, a slot outside the capacity or one already made
// does not fit: its maker puts the object in a pool instead. The array is taken on the first
// object and its pages are touched only by the objects made.
class SLOT_ARENA : public SLOT_PLACES {
 public:
  explicit SLOT_ARENA(size_t stride) : SLOT_PLACES(stride) {}
  SLOT_ARENA(const SLOT_ARENA&) = delete;
  SLOT_ARENA& operator=(const SLOT_ARENA&) = delete;
  ~SLOT_ARENA() { clear(); }

  // Room for slots 1..capacity; every object made before is destroyed first.
  void reserve(int32_t capacity) {
    clear();
    capacity_ = std::max(capacity, 0);
  }
  // An object of class T at slot s, reached afterwards as a Base at the same address; null
  // when it does not fit (nothing made then).
  template <class Base, class T, class... A>
  T* create_at(int32_t s, A&&... args) {
    static_assert(std::is_base_of_v<Base, T> && std::has_virtual_destructor_v<Base>);
    if constexpr (sizeof(T) > max_stride || alignof(T) > alignment) {
      return nullptr;
    } else {
      if (sizeof(T) > stride_ || s < 1 || s > capacity_ || made(s)) return nullptr;
      if (memory_ == nullptr) {
        memory_ = static_cast<std::byte*>(
            ::operator new(stride_ * static_cast<size_t>(capacity_), std::align_val_t{alignment}));
        made_.assign((static_cast<size_t>(capacity_) + 63) / 64, 0);
      }
      std::byte* place = memory_ + stride_ * static_cast<size_t>(s - 1);
      T* object = ::new (static_cast<void*>(place)) T(std::forward<A>(args)...);
      if (static_cast<void*>(static_cast<Base*>(object)) != static_cast<void*>(place)) {
        object->~T();
        return nullptr;
      }
      destroy_ = [](void* p) { std::launder(static_cast<Base*>(p))->~Base(); };
      made_[static_cast<size_t>(s - 1) / 64] |= uint64_t{1} << ((s - 1) % 64);
      ++count_;
      return object;
    }
  }
  // The place of the object made at slot s; null when none was.
  void* at(int64_t s) const {
    return s >= 1 && s <= capacity_ && made(static_cast<int32_t>(s))
               ? memory_ + stride_ * static_cast<size_t>(s - 1)
               : nullptr;
  }
  // The slot of the object at p, made in the arena; 0 for any other place.
  int32_t slot_of(const void* p) const {
    const auto* b = static_cast<const std::byte*>(p);
    if (memory_ == nullptr || b < memory_ || b >= memory_ + stride_ * static_cast<size_t>(capacity_))
      return 0;
    const size_t offset = static_cast<size_t>(b - memory_);
    if (offset % stride_ != 0) return 0;
    const auto s = static_cast<int32_t>(offset / stride_) + 1;
    return made(s) ? s : 0;
  }
  // Destroys the objects, the last slot first, and frees the array.
  void clear() {
    if (memory_ != nullptr) {
      for (int32_t s = capacity_; s >= 1; --s)
        if (made(s)) destroy_(memory_ + stride_ * static_cast<size_t>(s - 1));
      ::operator delete(memory_, std::align_val_t{alignment});
    }
    memory_ = nullptr;
    made_.clear();
    count_ = 0;
    capacity_ = 0;
  }
  int64_t size() const { return count_; }

 private:
  static constexpr size_t alignment = 16;
  static constexpr size_t max_stride = 512;
  bool made(int32_t s) const {
    return !made_.empty() && ((made_[static_cast<size_t>(s - 1) / 64] >> ((s - 1) % 64)) & 1) != 0;
  }
  std::vector<uint64_t> made_;  // one bit per slot
  int64_t count_ = 0;
  void (*destroy_)(void*) = nullptr;
};

// The table of a block's cells or borders by number (1..size()), holding no address for the
// entries that designate the object made at their own slot of an arena (the cells and borders
// that the set-up makes): two bits an entry. Any other object set in an entry (one made apart,
// a border standing for another) is kept by address in a side table. Entries read as
// pointers; set() writes one.
template <class T>
class SLOT_TABLE {
 public:
  explicit SLOT_TABLE(const SLOT_ARENA& arena) : arena_(&arena) {}
  SLOT_TABLE(const SLOT_TABLE&) = delete;
  SLOT_TABLE& operator=(const SLOT_TABLE&) = delete;
  // The entries of a, in order (the table takes a's size).
  SLOT_TABLE& operator=(const Array1<T*>& a) {
    allocate(a.size());
    for (int64_t n = 1; n <= a.size(); ++n) set(n, a(a.lbound() + n - 1));
    return *this;
  }

  // n entries, all null.
  void allocate(int64_t n) {
    deallocate();
    size_ = std::max<int64_t>(n, 0);
    at_slot_.assign(static_cast<size_t>((size_ + 63) / 64), 0);
    kept_.assign(static_cast<size_t>((size_ + 63) / 64), 0);
  }
  void deallocate() {
    size_ = 0;
    std::vector<uint64_t>().swap(at_slot_);
    std::vector<uint64_t>().swap(kept_);
    std::unordered_map<int64_t, T*>().swap(others_);
  }
  bool is_allocated() const { return size_ > 0; }
  int64_t size() const { return size_; }
  int64_t lbound() const { return 1; }
  int64_t ubound() const { return size_; }

  T* operator()(int64_t n) const {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (n < 1 || n > size_) detail::array_bounds_failure("SLOT_TABLE", n, 1, size_);
#endif
    const size_t w = static_cast<size_t>(n - 1) / 64;
    const uint64_t bit = uint64_t{1} << ((n - 1) % 64);
    if (at_slot_[w] & bit) return static_cast<T*>(arena_->at(n));
    if (kept_[w] & bit) return others_.find(n)->second;
    return nullptr;
  }
  void set(int64_t n, T* p) {
#ifdef NOLT_ARRAY_BOUNDS_CHECK
    if (n < 1 || n > size_) detail::array_bounds_failure("SLOT_TABLE", n, 1, size_);
#endif
    const size_t w = static_cast<size_t>(n - 1) / 64;
    const uint64_t bit = uint64_t{1} << ((n - 1) % 64);
    if (kept_[w] & bit) others_.erase(n);
    at_slot_[w] &= ~bit;
    kept_[w] &= ~bit;
    if (p == nullptr) return;
    if (static_cast<void*>(p) == arena_->at(n)) {
      at_slot_[w] |= bit;
    } else {
      kept_[w] |= bit;
      others_[n] = p;
    }
  }

 private:
  const SLOT_ARENA* arena_;
  int64_t size_ = 0;
  std::vector<uint64_t> at_slot_;  // the entry is the arena's object of slot n
  std::vector<uint64_t> kept_;     // the entry is in others_
  std::unordered_map<int64_t, T*> others_;
};

// The value sizes of a block's cells and borders, taken from the block's configuration.
struct CELL_VALUE_SIZES {
  int32_t unknown_count = 0;      // unknowns per cell, states per border
  int32_t coefficient_count = 0;  // cell coefficients (auxiliary values)
  int32_t rhs_count = 0;          // cell rates
  int32_t source_count = 0;       // cell sources
  int32_t slope_count = 0;        // cell gradients: unknowns plus extra components
  int32_t maxima_count = 0;       // cell maxima
  int32_t border_coefficient_count = 0;
  int32_t flux_count = 0;
  int32_t bc_value_count = 4;
};

// A zeroed array of doubles whose pages are cleared once, by the system, when first written.
using ZEROED_DOUBLES = ZEROED_BUFFER<double>;

// The values of every array of a block storage at one moment (the start of a simulation): an
// array made after that moment held only zeros then.
struct BLOCK_STORAGE_VALUES {
  std::vector<std::vector<double>> arrays;     // in the storage's own order
  std::vector<std::vector<double>> bc_chunks;  // the boundary values' chunks made by then
  std::vector<uint8_t> state_links;
  std::vector<uint8_t> splitting;
  bool kept = false;
};

class BLOCK_STORAGE_2D_FV {
 public:
  BLOCK_STORAGE_2D_FV();
  BLOCK_STORAGE_2D_FV(const BLOCK_STORAGE_2D_FV&) = delete;
  BLOCK_STORAGE_2D_FV& operator=(const BLOCK_STORAGE_2D_FV&) = delete;
  ~BLOCK_STORAGE_2D_FV();

  // Sizes the value arrays for cells 1..node_capacity and borders 1..border_capacity (the
  // place of a cell or border in them is its storage slot) and makes room in the pools. Any
  // cell or border made before is destroyed first.
  void reserve(const CELL_VALUE_SIZES& sizes, int32_t node_capacity, int32_t border_capacity);
  // Destroys every cell and border and frees every array.
  void release();
  // The values of every array, and every array back at the values kept: the arrays made
  // since then are zero again. The objects, their runs and the runs handed out stay.
  BLOCK_STORAGE_VALUES keep_values() const;
  void restore_values(const BLOCK_STORAGE_VALUES& kept);

  // A new object of class T in that class's pool; the storage owns it.
  template <class T, class... A>
  T* create(A&&... args) {
    return pool_of<T>().create(std::forward<A>(args)...);
  }
  // A new cell or border of class T made at slot s: at its place of the slot arrays when it
  // fits there (cell_objects(), border_objects()), else in its class's pool.
  template <class T>
  T* create_cell_at(int32_t s) {
    if (T* p = cell_objects_.create_at<NODE_2D_PURE_WATER, T>(s)) return p;
    return create<T>();
  }
  template <class T>
  T* create_border_at(int32_t s) {
    if (T* p = border_objects_.create_at<BORDER_FV_2D, T>(s)) return p;
    return create<T>();
  }
  const SLOT_ARENA& cell_objects() const { return cell_objects_; }
  const SLOT_ARENA& border_objects() const { return border_objects_; }
  // The pages of the cells' places (once the first cell is made at its slot) and of their
  // unknowns, coefficients and rates, which the set-up writes whole, taken from the system at
  // once in shares among `threads` threads, where the set-up would otherwise fault each in at
  // its first write, one after another. Arrays a run may leave unwritten (the sources) take no
  // page before they are written. No value changes.
  void take_cell_pages(int32_t threads);
  // The same for the borders' places (once the first border is made at its slot); their
  // coefficients and fluxes are written only where a border has some.
  void take_border_pages(int32_t threads);
  // Room for n more objects of class T in one chunk (the set-up knows its counts).
  template <class T>
  void reserve_objects(int64_t n) {
    pool_of<T>().reserve(n);
  }
  // Objects made so far, all classes together.
  int64_t object_count() const;

  // The runs of slot s (1-based); they stop when the slot lies outside the reserved range.
  // The arrays of the gradients, maxima, Shields values, own border states and border
  // derivative values are made for every slot on the first request of one.
  UNKNOWN_TRIPLES cell_unknowns(int32_t s);
  VALUE_RUN cell_coefficients(int32_t s);
  VALUE_RUN cell_rhs(int32_t s);
  VALUE_RUN cell_source(int32_t s);
  VALUE_RUN cell_slopes_x(int32_t s);
  VALUE_RUN cell_slopes_y(int32_t s);
  VALUE_RUN cell_maxima(int32_t s);
  VALUE_RUN cell_shields(int32_t s);
  // The wave speed of cell slot s: one double per slot, 0 at first.
  double* cell_wave_speed(int32_t s);
  // The diffusion speed of cell slot s: one double per slot, 0 at first, made for every slot
  // at the first request (only the simulation types of a diffusion bound ask).
  double* cell_diffusion_speed(int32_t s);
  // The open area of cell slot s: 0 while the column is not made; own_ makes it for every
  // slot at the first request (only the blocks with cut cells set one).
  double cell_open_area(int32_t s) const;
  double* own_cell_open_area(int32_t s);
  bool has_open_areas() const { return open_areas_.is_allocated(); }
  // The roof area (m2) whose rain the gutters lead into cell slot s: a side table of the few
  // cells at building corners, 0 for every other cell.
  double gutter_area(int32_t s) const;
  void add_gutter_area(int32_t s, double area);
  // The borders made apart from the border table after the mesher (the multiple borders and
  // walls of cut sides), owned here with their value runs until the storage is released: n
  // zeroed doubles, or n zeroed link bytes, that stay in place.
  BORDER_FV_2D& keep_apart_border(std::unique_ptr<BORDER_FV_2D> border);
  VALUE_RUN apart_values(int32_t n);
  uint8_t* apart_bytes(int32_t n);
  // The open length of border slot s (metres): the part of a cut cell side open to the flow,
  // or a boundary side's own length; 0 while the column is not made. own_ makes it for every
  // border slot at the first request (only the blocks with cut cells set one).
  double border_open_length(int32_t s) const;
  double* own_border_open_length(int32_t s);
  bool has_open_lengths() const { return open_lengths_.is_allocated(); }
  // The link bytes of the states of border slot s, one per unknown (STATE_SIDE_* codes of
  // both sides, 0 at first).
  uint8_t* border_state_links(int32_t s);
  // The chosen values of the states of border slot s, one per unknown: the states of the
  // slot keep their values there.
  double* border_state_values(int32_t s);
  VALUE_RUN border_own_states(int32_t s);  // 2 per unknown: left, right
  VALUE_RUN border_coefficients(int32_t s);
  // The boundary values of a border: a fresh zeroed run on each request, taken from chunks
  // made as borders ask (only the borders that receive a condition have them).
  VALUE_RUN border_bc_values(int32_t s);
  VALUE_RUN border_fluxes(int32_t s);
  // The splitting index of border slot s (one byte per slot, 0 at first).
  uint8_t* border_splitting(int32_t s);
  // The derivative values of a border: `count` entries, the block's count when its first
  // border is set up (every border of a block takes the same).
  VALUE_RUN border_derivatives(int32_t s, int32_t count);
  // The derivative values per border slot; -1 before the first border asks for them.
  int32_t border_derivative_width() const { return derivative_width_; }
  // The derivative record of the border made at slot s, made at the first request (the table
  // of every slot's records with the first of them: a block without a derivative pass has
  // none); null from find_ when it has none. A border made anew at the slot forgets it.
  DERIVATIVES_BORDER& border_derivative_record(int32_t s);
  // The side record of cell or border slot s: null until one is set (the table of every slot
  // is made with the first record). Setting one replaces what the slot held.
  STORAGE_SIDE_RECORD* cell_side_record(int32_t s) const { return side_record_of(cell_side_, s); }
  STORAGE_SIDE_RECORD* border_side_record(int32_t s) const {
    return side_record_of(border_side_, s);
  }
  STORAGE_SIDE_RECORD& set_cell_side_record(int32_t s, std::unique_ptr<STORAGE_SIDE_RECORD> r);
  STORAGE_SIDE_RECORD& set_border_side_record(int32_t s, std::unique_ptr<STORAGE_SIDE_RECORD> r);
  const DERIVATIVES_BORDER* find_border_derivative_record(int32_t s) const;
  void forget_border_derivative_record(int32_t s);

  // Whether the plain borders' chosen values, coefficients and fluxes stay in their columns
  // after the stage that computes them (true at first). A run that reads none of them after
  // that stage (no averaged border, watched section or mobile dam) clears it: the flat step
  // may then compute a plain border's values in the cell pass that reads them, keeping none,
  // and the pages of those columns are written only for the borders that go through their
  // objects.
  bool keeps_border_values() const { return keeps_border_values_; }
  void set_keeps_border_values(bool keep) { keeps_border_values_ = keep; }

  const CELL_VALUE_SIZES& sizes() const { return sizes_; }
  int32_t node_capacity() const { return node_capacity_; }
  int32_t border_capacity() const { return border_capacity_; }
  // The unknowns of every cell: the next values (unknown_count per cell, cell 1 first), then
  // the previous values, then the estimations, each level unknown_level_stride() doubles on.
  double* unknown_data() { return unknowns_.data(); }
  // The wave speeds of every cell, cell 1 first.
  double* wave_speed_data() { return wave_speeds_.data(); }
  int64_t unknown_level_stride() const { return unknown_level_stride_; }

 private:
  template <class T>
  OBJECT_POOL<T>& pool_of() {
    // The set-up makes objects of one class in long runs: the last pool asked for comes first.
    const std::type_index key(typeid(T));
    if (last_pool_ != nullptr && last_type_ == key)
      return static_cast<OBJECT_POOL<T>&>(*last_pool_);
    OBJECT_POOL_BASE* found = nullptr;
    for (auto& [type, pool] : pools_)
      if (type == key) found = pool.get();
    if (found == nullptr) {
      pools_.emplace_back(key, std::make_unique<OBJECT_POOL<T>>(pool_chunk()));
      found = pools_.back().second.get();
    }
    last_type_ = key;
    last_pool_ = found;
    return static_cast<OBJECT_POOL<T>&>(*found);
  }
  int64_t pool_chunk() const;
  // The value arrays in one fixed order (the boundary values' chunks apart).
  template <class Self>
  static auto value_arrays(Self& s) {
    return std::array{&s.unknowns_,     &s.coefficients_,     &s.rhs_,          &s.source_,
                      &s.slopes_x_,     &s.slopes_y_,         &s.maxima_,       &s.shields_,
                      &s.wave_speeds_,  &s.diffusion_speeds_, &s.open_areas_,   &s.state_values_,
                      &s.own_states_,   &s.border_coefficients_, &s.fluxes_,    &s.derivatives_,
                      &s.open_lengths_};
  }
  using SIDE_TABLE = std::vector<std::unique_ptr<STORAGE_SIDE_RECORD>>;
  static STORAGE_SIDE_RECORD* side_record_of(const SIDE_TABLE& table, int32_t s) {
    return s >= 1 && static_cast<size_t>(s) <= table.size() ? table[static_cast<size_t>(s - 1)].get()
                                                            : nullptr;
  }
  STORAGE_SIDE_RECORD& set_side_record(SIDE_TABLE& table, int32_t capacity, int32_t s,
                                       std::unique_ptr<STORAGE_SIDE_RECORD> r, const char* what);
  VALUE_RUN run_of(ZEROED_DOUBLES& store, int32_t width, int32_t capacity, int32_t s,
                   const char* what);
  VALUE_RUN lazy_run_of(ZEROED_DOUBLES& store, int32_t width, int32_t capacity, int32_t s,
                        const char* what);

  CELL_VALUE_SIZES sizes_;
  bool keeps_border_values_ = true;
  int32_t node_capacity_ = 0;
  int32_t border_capacity_ = 0;
  ZEROED_DOUBLES unknowns_;
  int64_t unknown_level_stride_ = 0;  // node_capacity_ x unknown_count
  ZEROED_DOUBLES coefficients_;
  ZEROED_DOUBLES rhs_;
  ZEROED_DOUBLES source_;
  ZEROED_DOUBLES slopes_x_;
  ZEROED_DOUBLES slopes_y_;
  ZEROED_DOUBLES maxima_;
  ZEROED_DOUBLES shields_;
  ZEROED_DOUBLES wave_speeds_;
  ZEROED_DOUBLES diffusion_speeds_;
  ZEROED_DOUBLES open_areas_;
  std::vector<uint8_t> state_links_;
  ZEROED_DOUBLES state_values_;
  ZEROED_DOUBLES own_states_;
  ZEROED_DOUBLES border_coefficients_;
  std::vector<ZEROED_DOUBLES> bc_chunks_;
  int32_t bc_runs_used_ = 0;  // runs handed out from the last chunk
  ZEROED_DOUBLES fluxes_;
  std::vector<uint8_t> splitting_;
  ZEROED_DOUBLES derivatives_;
  int32_t derivative_width_ = -1;
  ZEROED_DOUBLES open_lengths_;
  std::vector<std::unique_ptr<DERIVATIVES_BORDER>> derivative_records_;
  std::unordered_map<int32_t, double> gutter_areas_;  // by cell slot
  std::vector<std::unique_ptr<double[]>> apart_values_;
  std::vector<std::unique_ptr<uint8_t[]>> apart_bytes_;
  std::vector<std::unique_ptr<BORDER_FV_2D>> apart_borders_;
  SIDE_TABLE cell_side_;
  SIDE_TABLE border_side_;
  // The cells and borders made at their slots, destroyed after the pools.
  SLOT_ARENA cell_objects_;
  SLOT_ARENA border_objects_;
  // Pools in order of first use; destroyed last made first.
  std::vector<std::pair<std::type_index, std::unique_ptr<OBJECT_POOL_BASE>>> pools_;
  std::type_index last_type_{typeid(void)};
  OBJECT_POOL_BASE* last_pool_ = nullptr;
};

}  // namespace nolt
