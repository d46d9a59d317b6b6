#include "core/timing/counter_time.hpp"

#include <ctime>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/units.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

constexpr int64_t ticks_per_second = 1000000;  // the tick count is in microseconds

bool read_clock(clockid_t id, int64_t& ns) {
  timespec ts{};
  if (clock_gettime(id, &ts) != 0) return false;
  ns = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return true;
}

int64_t monotonic_ns() {
  int64_t ns = 0;
  read_clock(CLOCK_MONOTONIC, ns);
  return ns;
}

// Local time of day in seconds, with milliseconds.
float seconds_of_day() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const std::time_t t = ts.tv_sec;
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t ms = ts.tv_nsec / 1000000;
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
         static_cast<float>(ms) / 1000.0f;
}

float cpu_seconds() {
  int64_t ns = 0;
  read_clock(CLOCK_PROCESS_CPUTIME_ID, ns);
  return static_cast<float>(static_cast<double>(ns) * 1e-9);
}

std::string label(std::string_view text) { return format_text(text, 20); }

}  // namespace

COUNTER_TIME::~COUNTER_TIME() { close_count_file(); }

std::FILE* COUNTER_TIME::open_count_file(const char* mode) {
  const std::string name = concatenate_texts(count_name, ".count");
  count_unit = get_free_unit();
  if (!open_unit(count_unit, name, mode)) {
    count_unit = 0;
    stop("Error opening file: " + name);
  }
  return unit_file(count_unit);
}

void COUNTER_TIME::close_count_file() {
  if (count_unit != 0) close_unit(count_unit);
  count_unit = 0;
}

void COUNTER_TIME::open_counter_file(std::optional<std::string_view> name) {
  count_unit = 0;
  if (name) {
    count_name = std::string(*name);
    const std::string file = concatenate_texts(count_name, ".count");
    if (!write_whole_file(file, " iterate\tcpu_time\treal_time\tspeed_Mn/s\n")) {
      stop("Error opening file: " + file);
    }
    start_counter();
    return;
  }
  start_counter();
}

void COUNTER_TIME::start_counter() {
  wall_start = seconds_of_day();
  real_start_ns_ = monotonic_ns();
  tick_start = real_start_ns_ / 1000;
  tick_rate = ticks_per_second;
  cpu_start = cpu_seconds();
  int64_t ns = 0;
  precise_start = read_clock(CLOCK_MONOTONIC_RAW, ns) ? ns : 0;
  precise_frequency = 1000000000;
}

float COUNTER_TIME::get_counter_cpu_time() {
  cpu_now = cpu_seconds();
  return cpu_now - cpu_start;
}

float COUNTER_TIME::get_counter_real_time() {
  wall_now = seconds_of_day();
  const int64_t ms = (monotonic_ns() - real_start_ns_) / 1000000;
  return ms == 0 ? 0.001f : static_cast<float>(static_cast<double>(ms) / 1000.0);
}

float COUNTER_TIME::get_counter_clock_time() {
  tick_now = monotonic_ns() / 1000;
  tick_rate = ticks_per_second;
  return static_cast<float>(static_cast<double>(tick_now - tick_start) /
                            static_cast<double>(tick_rate));
}

double COUNTER_TIME::get_counter_precise_time() {
  int64_t ns = 0;
  if (!read_clock(CLOCK_MONOTONIC_RAW, ns) || precise_frequency <= 0) return -1.0;
  return static_cast<double>(ns - precise_start) / static_cast<double>(precise_frequency);
}

void COUNTER_TIME::print_counter_report(int32_t iterations, int32_t nodes, double simulated_time,
                                        bool to_file, bool print) {
  if (print) {
    write_line(" Simulation");
    write_line(" **********");
    write_line(label("iterate : ") + format_integer(iterations, 12));
    write_line(label("simul time [s] : ") + format_fixed(simulated_time, 12, 3));
    write_line(label("size [nodes] : ") + format_integer(nodes, 12));
    write_line(" Computation speed");
    write_line(" *****************");
    write_line(label("cpu time [s] : ") + format_fixed(get_counter_cpu_time(), 12, 3));
    write_line(label("real time [s] : ") + format_fixed(get_counter_real_time(), 12, 3));
    const float speed = static_cast<float>(work_count) / get_counter_real_time() / 1.0e6f;
    write_line(label("speed [Mnodes/s] : ") + format_fixed(speed, 12, 3));
    write_line(" ");
  }
  if (to_file && !clean_text(count_name).empty()) {
    std::FILE* f = open_count_file("a");
    const float cpu = get_counter_cpu_time();
    const float real = get_counter_real_time();
    const float speed = static_cast<float>(work_count) / get_counter_real_time() / 1.0e6f;
    const std::string line = format_integer(iterations, 8) + "\t" + format_fixed(cpu, 11, 4) +
                             "\t" + format_fixed(real, 11, 4) + "\t" + format_fixed(speed, 11, 4) +
                             "\n";
    std::fputs(line.c_str(), f);
    close_count_file();
  }
  work_count = 0;
}

void COUNTER_TIME::write_counter_line(bool to_file, std::optional<std::string_view> comment,
                                      bool print) {
  if (print) {
    write_line(label("cpu time : ") + format_fixed(get_counter_cpu_time(), 12, 3));
    write_line(label("real time : ") + format_fixed(get_counter_real_time(), 12, 3));
  }
  // The file is opened (and so made) whatever the flags, even under a blank name.
  std::FILE* f = open_count_file("a");
  if (to_file) {
    std::string line = format_integer(-1, 5) + "\t" + format_fixed(get_counter_cpu_time(), 11, 4) +
                       "\t" + format_fixed(get_counter_real_time(), 11, 4) + "\t" +
                       format_fixed(0.0, 11, 4) + "\t";
    // A comment of blanks only is no comment; quotes and tabs are its own text.
    if (comment && !trim_trailing_blanks(*comment).empty()) {
      line += std::string(trim_trailing_blanks(*comment)) + format_integer(work_count, 8);
    }
    line.push_back('\n');
    std::fputs(line.c_str(), f);
  }
  close_count_file();
}

void COUNTER_TIME::close_counter_file() { close_count_file(); }

}  // namespace nolt
