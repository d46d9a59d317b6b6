#pragma once
// A table of records owned by number: what few of millions of objects (cells, borders, grid
// nodes) carry lies here, and each object keeps the number of its record (0 none).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/console/stop.hpp"

namespace nolt {

// The records by record number (1 up): chunks of a fixed size under a table of chunks sized
// once, so that a record never moves and a reader finds it without a lock while another
// thread adds one. Numbers given back are taken again first.
template <class R>
class RECORD_TABLE {
 public:
  using RECORD = std::unique_ptr<R>;

  explicit RECORD_TABLE(const char* full_message) : full_message_(full_message) {}

  // The record of number n (1 up), given by add.
  R& at(uint32_t n) const { return *chunks_[(n - 1) >> chunk_bits][(n - 1) & chunk_mask]; }
  // Keeps r under a new number, returned.
  uint32_t add(RECORD r) {
    const std::lock_guard<std::mutex> hold(lock_);
    uint32_t n;
    if (!free_.empty()) {
      n = free_.back();
      free_.pop_back();
    } else {
      if (used_ == max_records) stop(full_message_);
      n = ++used_;
      const uint32_t chunk = (n - 1) >> chunk_bits;
      if (chunks_[chunk] == nullptr) chunks_[chunk] = new RECORD[chunk_size];
    }
    chunks_[(n - 1) >> chunk_bits][(n - 1) & chunk_mask] = std::move(r);
    return n;
  }
  // The record of number n; an empty one for 0.
  const R& find(uint32_t n) const {
    static const R none;
    return n != 0 ? at(n) : none;
  }
  // The record of number n, made by `make` when n is 0 (n then takes its number).
  template <class Make>
  R& own(uint32_t& n, Make make) {
    if (n == 0) n = add(make());
    return at(n);
  }
  // Destroys the record of number n (none for 0), whose number is free again.
  void give_back(uint32_t n) {
    if (n != 0) remove(n);
  }
  // Destroys the record of number n, whose number is free again.
  void remove(uint32_t n) {
    RECORD gone;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      gone = std::move(chunks_[(n - 1) >> chunk_bits][(n - 1) & chunk_mask]);
      free_.push_back(n);
    }
  }

 private:
  static constexpr uint32_t chunk_bits = 12;
  static constexpr uint32_t chunk_size = 1u << chunk_bits;
  static constexpr uint32_t chunk_mask = chunk_size - 1;
  static constexpr uint32_t chunk_count = 1u << 20;
  static constexpr uint32_t max_records = 0xFFFFFFFFu;
  const char* full_message_;
  std::mutex lock_;
  // Zeroed by the system: the pages of chunks never made are never touched.
  RECORD** const chunks_ = static_cast<RECORD**>(std::calloc(chunk_count, sizeof(RECORD*)));
  std::vector<uint32_t> free_;
  uint32_t used_ = 0;
};

}  // namespace nolt
