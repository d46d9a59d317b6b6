#pragma once
// Computation timer: elapsed CPU, real, tick and high-resolution times since a start, a
// console report of a simulation run and a tab-separated ".count" file of timing lines.
//
// Real and tick times come from the monotonic clock counted in 64 bits, so that a run across
// midnight or of many days still gives its true duration. The wall-clock fields keep the
// seconds of the day at the start and at the last reading, for information.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace nolt {

class COUNTER_TIME {
 public:
  float wall_start = 0.0f;  // seconds of the day at the start (with milliseconds)
  float wall_now = 0.0f;    // the same at the last real-time reading
  float cpu_start = 0.0f;   // process CPU seconds at the start
  float cpu_now = 0.0f;     // process CPU seconds at the last CPU reading
  int64_t tick_start = 0;   // system ticks (microseconds) at the start
  int64_t tick_now = 0;
  int64_t tick_rate = 0;  // ticks per second: 1,000,000
  int64_t precise_frequency = 0;
  int64_t precise_start = 0;
  std::string count_name;  // path of the ".count" file without its extension; "" for none
  int32_t count_unit = 0;  // unit of the ".count" file while it is open
  int32_t work_count = 0;  // node updates counted by the caller since the last report

  virtual ~COUNTER_TIME();

  // With a name, the ".count" file is started with its head line; then start_counter.
  virtual void open_counter_file(std::optional<std::string_view> name = std::nullopt);
  virtual void start_counter();
  virtual float get_counter_cpu_time();
  // Whole milliseconds since the start, in seconds; 0.001 when none has passed, so that a
  // speed can always be divided by it.
  virtual float get_counter_real_time();
  virtual float get_counter_clock_time();
  // -1.0 when the high-resolution counter cannot be read.
  virtual double get_counter_precise_time();
  // Console report and one ".count" line; work_count is cleared.
  virtual void print_counter_report(int32_t iterations, int32_t nodes, double simulated_time,
                                    bool to_file = true, bool print = true);
  virtual void write_counter_line(bool to_file = true,
                                  std::optional<std::string_view> comment = std::nullopt,
                                  bool print = true);
  virtual void close_counter_file();

 private:
  // Opens the ".count" file on count_unit (stops the process when it cannot).
  std::FILE* open_count_file(const char* mode);
  void close_count_file();

  int64_t real_start_ns_ = 0;  // monotonic clock at the start
};

}  // namespace nolt
