#pragma once
// Zeroed storage that costs no memory until it is written: small buffers come from calloc,
// large ones as fresh anonymous pages, which the system clears on their first write and takes
// back when the buffer goes. A page that is never written is never made resident, so that a
// buffer of many columns of which only some are used costs the used ones.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nolt {

namespace detail {
// n bytes of zeros (null for n = 0); throws std::bad_alloc when there is no room.
void* allocate_zeroed_bytes(size_t n);
// Gives back what allocate_zeroed_bytes(n) gave, with the same n.
void free_zeroed_bytes(void* p, size_t n);
// Gives back what allocate_zeroed_bytes(n) gave at `from`, once its first `bytes` (at most n)
// are at `to`: its whole pages go there where both places start on a page (no copy, and no
// fresh page for `to`), the rest is copied. [to, to + bytes) must lie outside `from`.
void move_zeroed_bytes(void* from, size_t n, void* to, size_t bytes);
// Gives back what allocate_zeroed_bytes(n) gave at `from`, its whole pages to the start of
// [to, to + bytes) where both places start on a page, ahead of a write of that range (what
// they hold is then what `from` held): the bytes of the range they cover, from its start.
size_t give_zeroed_pages(void* from, size_t n, void* to, size_t bytes);
}  // namespace detail

// Makes the pages of bytes [p, p + bytes) resident and writable, their contents kept, ahead
// of a write of the whole range: one request to the system for what would otherwise be a
// fault a page (on this kind of machine the faults of a fresh array cost several times its
// writing). The pages are of the ordinary size: on a virtual machine such as this one, fresh
// large pages cost about twice as much to obtain, where ordinary ones may come back from what
// the process has just released. Pages the range holds only in part, small ranges and systems
// without such requests are left to fault in as they are written.
void take_pages_for_writing(void* p, size_t bytes);

// Gives back to the system the whole free pages the C library's allocator keeps in its heaps
// (the buffers of a moment, such as a result writing's or a set-up's growing lists, leave them
// resident until reused, where the next large arrays take fresh pages of their own). No
// allocated byte changes; where the library offers no such request, nothing happens.
void release_free_heap_pages();

template <class T>
class ZEROED_BUFFER {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "zero bytes must be a value of the element type");

 public:
  ZEROED_BUFFER() = default;
  explicit ZEROED_BUFFER(int64_t n) { allocate(n); }
  ZEROED_BUFFER(const ZEROED_BUFFER&) = delete;
  ZEROED_BUFFER& operator=(const ZEROED_BUFFER&) = delete;
  ZEROED_BUFFER(ZEROED_BUFFER&& o) noexcept : data_(o.data_), size_(o.size_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  ZEROED_BUFFER& operator=(ZEROED_BUFFER&& o) noexcept {
    if (this != &o) {
      deallocate();
      data_ = o.data_;
      size_ = o.size_;
      o.data_ = nullptr;
      o.size_ = 0;
    }
    return *this;
  }
  ~ZEROED_BUFFER() { deallocate(); }

  // n zeros (none for n <= 0), in place of what the buffer held.
  void allocate(int64_t n) {
    deallocate();
    if (n <= 0) return;
    data_ = static_cast<T*>(detail::allocate_zeroed_bytes(static_cast<size_t>(n) * sizeof(T)));
    size_ = n;
  }
  void deallocate() {
    if (data_ != nullptr) detail::free_zeroed_bytes(data_, static_cast<size_t>(size_) * sizeof(T));
    data_ = nullptr;
    size_ = 0;
  }
  // Elements 0 .. count - 1 (count <= size()) to `to`, outside the buffer, which is then given
  // back (see detail::move_zeroed_bytes).
  void move_to(T* to, int64_t count) {
    if (data_ != nullptr && count > 0) {
      detail::move_zeroed_bytes(data_, static_cast<size_t>(size_) * sizeof(T), to, static_cast<size_t>(count) * sizeof(T));
      data_ = nullptr;
      size_ = 0;
    }
    deallocate();
  }
  // The buffer given back, its pages to the start of [to, to + bytes) ahead of a write of that
  // range: the bytes they cover (see detail::give_zeroed_pages).
  size_t give_pages(void* to, size_t bytes) {
    if (data_ == nullptr) return 0;
    const size_t given = detail::give_zeroed_pages(data_, static_cast<size_t>(size_) * sizeof(T), to, bytes);
    data_ = nullptr;
    size_ = 0;
    return given;
  }
  bool is_allocated() const { return data_ != nullptr; }
  T* data() const { return data_; }
  T& operator[](size_t e) const { return data_[e]; }
  int64_t size() const { return size_; }

 private:
  T* data_ = nullptr;
  int64_t size_ = 0;
};

}  // namespace nolt
