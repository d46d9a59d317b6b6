#include "core/containers/stack_and_heap.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console/stop.hpp"
#include "core/files/open_file.hpp"
#include "core/files/units.hpp"
#include "core/text/list_reader.hpp"

namespace nolt {

namespace {

constexpr double both_selectors = -1e30;

// The number of consecutive records before the top (going backwards) whose time is greater
// than `limit`, at most `most`.
int32_t recent_after(const STACK_VALUE* top, double limit, int32_t most) {
  int32_t k = 0;
  for (const STACK_VALUE* r = top->previous; k < most && r->time > limit; r = r->previous) ++k;
  return k;
}

}  // namespace

STACK::STACK(const STACK& other) { copy_from(other); }

STACK& STACK::operator=(const STACK& other) {
  if (this != &other) {
    reset_stack();
    release_unit();
    copy_from(other);
  }
  return *this;
}

STACK::STACK(STACK&& other) noexcept { *this = std::move(other); }

STACK& STACK::operator=(STACK&& other) noexcept {
  if (this != &other) {
    reset_stack();
    release_unit();
    count = other.count;
    top = other.top;
    records = std::move(other.records);  // the records keep their places
    unbounded = other.unbounded;
    span = other.span;
    min_step = other.min_step;
    file_name = std::move(other.file_name);
    unit = other.unit;
    other.count = 0;
    other.top = nullptr;
    other.unit = 0;
  }
  return *this;
}

STACK::~STACK() {
  reset_stack();
  release_unit();
}

void STACK::copy_from(const STACK& other) {
  unbounded = other.unbounded;
  span = other.span;
  min_step = other.min_step;
  file_name = other.file_name;
  unit = 0;  // the file stays with the original
  count = 0;
  top = nullptr;
  if (!other.top) return;
  if (other.unbounded) {
    // Rebuilt from the oldest record to the newest.
    const STACK_VALUE* r = other.top->next;
    STACK_VALUE* first = nullptr;
    STACK_VALUE* last = nullptr;
    for (int32_t k = 0; k < other.count; ++k, r = r->next) {
      auto* c = new STACK_VALUE{r->value, r->time, nullptr, last};
      if (last) last->next = c;
      if (!first) first = c;
      last = c;
    }
    last->next = first;
    first->previous = last;
    top = last;
    count = other.count;
  } else {
    records = other.records;
    count = other.count;
    link_bounded_ring(count);
    top = &records(1) + (other.top - &other.records(1));
  }
}

void STACK::release_unit() {
  if (unit != 0) close_unit(unit);
  unit = 0;
}

void STACK::link_bounded_ring(int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    records(i).next = &records(i == n ? 1 : i + 1);
    records(i).previous = &records(i == 1 ? n : i - 1);
  }
}

void STACK::init_stack_from_file(std::string_view name, int32_t n) {
  reset_stack();
  release_unit();
  unbounded = false;
  span = 0.0;
  min_step = 0.0;
  file_name = std::string(name);
  unit = get_free_unit();
  if (!open_unit(unit, file_name, "r")) {
    unit = 0;
    stop("Error opening file: " + file_name);
  }
  const int32_t size = std::max(n, 1);
  records.allocate(size);
  link_bounded_ring(size);
  count = size;
  top = &records(1);
  for (int32_t k = 0; k < size; ++k) read_next_stack_value();
}

void STACK::init_stack(double first_value, double first_time, int32_t n) {
  unbounded = n < 0;
  span = 0.0;
  min_step = 0.0;
  if (unbounded) {
    reset_stack();
    auto* r = new STACK_VALUE{first_value, first_time, nullptr, nullptr};
    r->next = r;
    r->previous = r;
    count = 1;
    top = r;
    return;
  }
  const int32_t size = std::max(n, 1);                // a bounded ring holds at least one record
  if (top && !records.is_allocated()) reset_stack();  // an unbounded ring is released
  if (records.is_allocated() && count != size) records.deallocate();
  if (!records.is_allocated()) records.allocate(size);
  link_bounded_ring(size);
  for (STACK_VALUE& r : records) {
    r.value = first_value;
    r.time = first_time;
  }
  count = size;
  top = &records(1);
}

double STACK::sum_recent_stack_values(std::optional<int32_t> n, std::optional<double> recent_span) {
  if (n && recent_span) return both_selectors;
  if (!top) return 0.0;
  int32_t k = count;
  if (n) {
    k = std::min(*n, count);
  } else if (recent_span) {
    const double limit = top->time - *recent_span;
    k = top->next->time > limit ? count : 1 + recent_after(top, limit, count - 1);
  }
  double sum = top->value;
  const STACK_VALUE* r = top->previous;
  for (int32_t i = 2; i <= k; ++i, r = r->previous) sum += r->value;
  return sum;
}

double STACK::average_recent_stack_values(std::optional<int32_t> n,
                                          std::optional<double> recent_span,
                                          std::optional<int32_t> method) {
  if (n && recent_span) return both_selectors;
  if (!top) return 0.0;
  int32_t q = count - 1;
  if (n) {
    q = std::min(*n, count - 1);
  } else if (recent_span) {
    const double limit = top->time - *recent_span;
    q = top->next->time > limit ? count - 1
                                : std::min(1 + recent_after(top, limit, count - 1), count - 1);
  }
  if (q < 1) return top->value;
  const int32_t m = method.value_or(2);
  if (m == 2) {
    double area = 0.0;
    const STACK_VALUE* r = top;
    for (int32_t i = 0; i < q; ++i, r = r->previous) {
      const STACK_VALUE* p = r->previous;
      area += (r->value + p->value) * 0.5 * (r->time - p->time);
    }
    return area / q;
  }
  if (m == 1) {
    double sum = 0.0;
    const STACK_VALUE* r = top;
    for (int32_t i = 0; i < q; ++i, r = r->previous) sum += r->value;
    return sum / q;
  }
  return 0.0;
}

void STACK::read_next_stack_value() {
  std::FILE* f = unit_file(unit);
  if (!f || !top) stop("Error reading file: " + file_name);
  // One list-directed record of two numbers, which may go on over further lines; a null value
  // leaves the top's time or value as it was.
  double pair[2] = {top->time, top->value};
  int got = 0;
  std::string line;
  // The lines of this record so far, which a stop quotes with the file.
  std::string record;
  // A slash ends the read: the numbers not yet read keep their values too.
  bool slash = false;
  while (got < 2 && !slash) {
    if (!read_line(f, line)) {
      stop("Error reading file: " + file_name + ": the file ends before the (time, value) record" +
           (record.empty() ? std::string() : " \"" + record + "\"") + " is complete");
    }
    record += record.empty() ? line : " " + line;
    slash = line.find('/') != std::string::npos;
    ListReader reader(line);
    while (got < 2) {
      const ListStatus s = reader.read(pair[got]);
      if (s == ListStatus::ok || s == ListStatus::null_value) {
        ++got;
      } else if (s == ListStatus::end) {
        break;
      } else {
        stop("Error reading file: " + file_name + ": the " + (got == 0 ? "time" : "value") +
             " of the record \"" + record + "\" is no number");
      }
    }
  }
  top->time = pair[0];
  top->value = pair[1];
  top = top->next;
}

void STACK::push_stack_value(double value, double time, std::optional<double> factor) {
  if (!top) return;
  const double a = factor.value_or(0.0);
  const bool new_record = min_step > 0.0 ? time - top->time > min_step : time > top->time;
  if (new_record) {
    if (unbounded) {
      const STACK_VALUE* second_oldest = top->next->next;
      if (time - second_oldest->time <= span) {
        auto* r = new STACK_VALUE{0.0, 0.0, top->next, top};
        top->next->previous = r;
        top->next = r;
        ++count;
        top = r;
      } else {
        top = top->next;
      }
    } else {
      top = top->next;
    }
    top->value = 0.0;
  }
  top->time = time;
  // A factor of 0 drops the old value. Held as 0 times it, an old value that is no number (an
  // overflow, a NaN) would turn the value that replaces it into NaN, and every later push at
  // that time would be lost with it.
  top->value = a == 0.0 && !std::isfinite(top->value) ? value : a * top->value + value;
}

double STACK::slope_of_recent_stack_values(std::optional<int32_t> n,
                                           std::optional<double> recent_span) {
  if (n && recent_span) return both_selectors;
  if (!top) return 0.0;
  const STACK_VALUE* r = top->next;
  if (n) {
    if (*n < count) {
      r = top->previous;
      for (int32_t i = 2; i <= *n; ++i) r = r->previous;
    }
  } else if (recent_span) {
    const double limit = top->time - *recent_span;
    if (!(top->next->time > limit)) {
      r = top->previous;
      for (int32_t i = 1; i < count && r->time > limit; ++i) r = r->previous;
    }
  }
  const double dt = top->time - r->time;
  return dt > 0.0 ? (top->value - r->value) / dt : 0.0;
}

void STACK::reset_stack() {
  if (records.is_allocated()) {
    records.deallocate();
  } else if (top) {
    // The records of an unbounded ring, one by one.
    STACK_VALUE* r = top->next;
    top->next = nullptr;
    while (r) {
      STACK_VALUE* next = r->next;
      delete r;
      r = next;
    }
  }
  count = 0;
  top = nullptr;
}

void free_stack_storage(STACK& stack) { stack.reset_stack(); }

}  // namespace nolt
