#include "core/threads/thread_setting.hpp"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// A whole number of 0 or more that fits 32 bits, blanks around it allowed.
std::optional<int32_t> count_of_text(std::string_view text) {
  const std::string s(trim_blanks(text));
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size() || n < 0 ||
      n > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(n);
}

}  // namespace

std::optional<int32_t>& host_thread_setting() {
  static std::optional<int32_t> count;
  return count;
}

std::optional<int32_t> environment_thread_setting() {
  const char* text = std::getenv("OMP_NUM_THREADS");
  if (text == nullptr) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text || errno != 0 || n <= 0) return std::nullopt;
  const std::string excess = thread_count_excess(n);
  if (!excess.empty())
    stop("The variable OMP_NUM_THREADS of the environment is " + std::string(text) +
         ": its count " + excess);
  return static_cast<int32_t>(n);
}

int32_t available_cores() { return std::max(1, omp_get_num_procs()); }

int32_t largest_thread_count() {
  const int64_t per_cores = int64_t{threads_per_core_at_most} * available_cores();
  const int64_t limit = std::max(1, omp_get_thread_limit());
  return static_cast<int32_t>(
      std::min({per_cores, limit, int64_t{std::numeric_limits<int32_t>::max()}}));
}

std::string thread_count_excess(int64_t count) {
  const int32_t largest = largest_thread_count();
  if (count <= largest) return {};
  const int64_t per_cores = int64_t{threads_per_core_at_most} * available_cores();
  if (largest < per_cores)
    return "is more than the " + integer_to_text(largest) + " threads OpenMP can start here";
  return "is more than the " + integer_to_text(largest) + " threads (" +
         integer_to_text(threads_per_core_at_most) + " for each of the " +
         integer_to_text(available_cores()) + " cores this process may use) a run may ask for";
}

int32_t automatic_thread_count(int64_t work, int64_t work_per_thread) {
  const int64_t per = std::max<int64_t>(1, work_per_thread);
  const int64_t wanted = std::max<int64_t>(1, work / per);
  return static_cast<int32_t>(std::min<int64_t>(wanted, available_cores()));
}

int32_t thread_count_for_work(std::optional<int32_t> key, int64_t work, int64_t work_per_thread) {
  std::optional<int32_t> count = key;
  if (!count) count = host_thread_setting();
  if (!count) count = environment_thread_setting();
  if (!count || *count <= 0) return automatic_thread_count(work, work_per_thread);
  return *count;
}

std::optional<int32_t> read_thread_key(DYNAMIC_LIST_OF_GROUP& set, std::string_view group,
                                       std::string_view file) {
  if (set.find_parameter(thread_key_name, group) <= 0) return std::nullopt;
  const std::string text = set.get_text_value(thread_key_name, group);
  const std::optional<int32_t> count = count_of_text(text);
  const std::string excess = count ? thread_count_excess(*count) : std::string();
  if (!excess.empty()) {
    stop("Error in the file " + std::string(file) + " : \"" + std::string(thread_key_name) +
         "\" of group \"" + std::string(group) + "\" is " + std::string(trim_blanks(text)) +
         ", which " + excess);
  }
  if (count) {
    int32_t read = 0;
    set.get_integer_parameter(thread_key_name, group, read);  // marks the key as used
  } else {
    stop("Error in the file " + std::string(file) + " : \"" + std::string(thread_key_name) +
         "\" of group \"" + std::string(group) + "\" is " + std::string(trim_blanks(text)) +
         ", not a count of 0 (automatic) or more");
  }
  return count;
}

void set_host_thread_setting(int32_t count) {
  if (count < 0) {
    stop("The number of threads " + integer_to_text(count) +
         " is refused: give 0 (automatic) or more");
  }
  const std::string excess = thread_count_excess(count);
  if (!excess.empty())
    stop("The number of threads " + integer_to_text(count) + " is refused: it " + excess);
  host_thread_setting() = count;
}

}  // namespace nolt

NOLT_EXPORT int32_t set_number_of_threads(int32_t count) {
  return nolt::entry_status([&] { nolt::set_host_thread_setting(count); });
}
