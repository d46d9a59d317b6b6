#pragma once
// A short history of (value, time) pairs in a ring of records, with sums, means and slopes
// over the most recent values or the most recent time span. Bounded stacks hold a fixed ring
// whose oldest record each new one overwrites; unbounded stacks grow while their records are
// still needed to cover `span`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

struct STACK_VALUE {
  double value = 0.0;
  double time = 0.0;
  STACK_VALUE* next = nullptr;      // from the top: top->next is the oldest record
  STACK_VALUE* previous = nullptr;  // from the top: ever older values
};

class STACK {
 public:
  int32_t count = 0;            // records in the ring
  STACK_VALUE* top = nullptr;   // the most recent record
  Array1<STACK_VALUE> records;  // the ring of a bounded stack (absent when unbounded)
  bool unbounded = false;       // initialised with a negative size
  double span = 0.0;            // time span kept by an unbounded stack; set by owners
  double min_step = 0.0;        // least time from the top that starts a new record
  std::string file_name;        // file the stack was read from
  int32_t unit = 0;             // unit of that file, kept open while the stack lives

  STACK() = default;
  STACK(const STACK& other);
  STACK& operator=(const STACK& other);
  STACK(STACK&& other) noexcept;
  STACK& operator=(STACK&& other) noexcept;
  virtual ~STACK();

  // Reads n (time, value) records: the first is the top, the others fill the ring from the
  // oldest on. A missing or short file stops the process.
  virtual void init_stack_from_file(std::string_view name, int32_t n);
  // n >= 1: a bounded ring of n records (a size of 0 gives one record); n < 0: an unbounded
  // ring of one record. Every record holds the first pair.
  virtual void init_stack(double first_value, double first_time, int32_t n);
  // At most one of n and span; given both, -1e30.
  virtual double sum_recent_stack_values(std::optional<int32_t> n = std::nullopt,
                                         std::optional<double> recent_span = std::nullopt);
  // Method 2 (default): trapezoid areas of the recent intervals divided by their number;
  // method 1: the recent values divided by the number of intervals; other methods 0.
  virtual double average_recent_stack_values(std::optional<int32_t> n = std::nullopt,
                                             std::optional<double> recent_span = std::nullopt,
                                             std::optional<int32_t> method = std::nullopt);
  // One (time, value) record of the file into the top; the top moves to the next record.
  virtual void read_next_stack_value();
  // A later time (beyond min_step) takes a new record; then top.value = factor * top.value +
  // value (factor 0 when absent) and top.time = time.
  virtual void push_stack_value(double value, double time,
                                std::optional<double> factor = std::nullopt);
  virtual double slope_of_recent_stack_values(std::optional<int32_t> n = std::nullopt,
                                              std::optional<double> recent_span = std::nullopt);
  // Releases the records; the settings and the file name stay.
  virtual void reset_stack();

 private:
  void link_bounded_ring(int32_t n);
  void copy_from(const STACK& other);
  void release_unit();
};

// The final procedure of a stack: what reset_stack does.
void free_stack_storage(STACK& stack);

}  // namespace nolt
