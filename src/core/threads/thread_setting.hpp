#pragma once
// The one thread setting of every model: how many threads a step, a study or a model's loop
// runs on. A model's parameter file may give "Number of threads"; a host may give a count
// through set_number_of_threads; OMP_NUM_THREADS gives the count when neither does. The key
// wins over the host's count, the host's count over the variable. A count of 0, or none from
// any of the three, is automatic: one thread per `work_per_thread` items of the work at hand,
// at least one and at most the cores this process may use, so that a small block or reach
// runs serially instead of waiting at the barriers of many threads.
//
// Every library holds its own copy of the host's count (the entry is compiled into each).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/entry/export.hpp"

namespace nolt {

class DYNAMIC_LIST_OF_GROUP;

// The key of every model's parameter file.
inline constexpr std::string_view thread_key_name = "Number of threads";

// Work per thread below which an automatic count adds no thread: computed cells of a 2D block,
// computed nodes of a 1D network. bench/fv2d_threads_bench.cpp and the reach sweep of
// bench/fv1d_step_bench.cpp measure them: on this machine under load, a share of 65,536 kept
// every thread count up to 4 from losing against one thread, where smaller shares did not.
inline constexpr int64_t cells_per_thread_2d = 65536;
inline constexpr int64_t nodes_per_thread_1d = 65536;

// The count the host gave (0: automatic), none until it gives one.
std::optional<int32_t>& host_thread_setting();

// The first count of OMP_NUM_THREADS, as OpenMP reads it for the outermost level, when it is a
// positive integer; none otherwise. Read at each call; a count above largest_thread_count()
// stops naming the variable and its value.
std::optional<int32_t> environment_thread_setting();

// The processors this process may run on (at least 1).
int32_t available_cores();

// The most threads a setting may ask for: 64 for each core this process may use, and no more
// than OpenMP's own limit (omp_get_thread_limit). More threads than that gain nothing on any
// machine, and a count far above it makes OpenMP fail to start its team (a count of a million
// ended the process inside OpenMP): a setting above it is refused, naming where it came from.
inline constexpr int32_t threads_per_core_at_most = 64;
int32_t largest_thread_count();

// Empty when `count` is no more than largest_thread_count(); else the reason it is refused,
// to follow the place and the value in a message ("is more than the 960 threads ...").
std::string thread_count_excess(int64_t count);

// The automatic count for `work` items.
int32_t automatic_thread_count(int64_t work, int64_t work_per_thread);

// The count a model runs `work` items on: its key when the file gave one, else the host's
// count, else the variable's; 0 or none of them gives the automatic count.
int32_t thread_count_for_work(std::optional<int32_t> key, int64_t work, int64_t work_per_thread);

// Reads "Number of threads" of `group` from a model's parameter set read from `file`: none when
// the file lacks the key; a value that is not a whole number of 0 or more, or one above
// largest_thread_count(), stops naming the file, the key and the value.
std::optional<int32_t> read_thread_key(DYNAMIC_LIST_OF_GROUP& set, std::string_view group,
                                       std::string_view file);

// The host's count: 0 to largest_thread_count(); another count is refused and the setting
// kept.
void set_host_thread_setting(int32_t count);

}  // namespace nolt

// The host's thread count of every model run through this library (0: automatic). Returns 0,
// or -1 for a negative count or one above largest_thread_count() (the setting is then
// unchanged).
NOLT_EXPORT int32_t set_number_of_threads(int32_t count);
