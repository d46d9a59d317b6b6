#include "network_studies/client_network/resolution_precision.hpp"

#include <cmath>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "network/import/pipe_network_import.hpp"

namespace nolt {

namespace {

// The last position in first..last whose name equals `name`; 0 when none does.
template <class NameOf>
int32_t last_namesake(std::string_view name, int32_t first, int32_t last, NameOf name_of) {
  int32_t found = 0;
  for (int32_t k = first; k <= last; ++k) {
    if (network_names_match(name_of(k), name)) found = k;
  }
  return found;
}

int32_t compare_series(const Array1<double>& a, const Array1<double>& b, int32_t steps,
                       double tolerance) {
  int32_t count = 0;
  const int64_t n = std::min<int64_t>({steps, a.size(), b.size()});
  for (int64_t k = 1; k <= n; ++k) {
    // A value that is no number on either side agrees with nothing: the step was not solved.
    if (!(std::abs(a(k) - b(k)) <= tolerance)) {
      write_list() << resolution_precision_message;
      ++count;
    }
  }
  return count;
}

void require_same_count(int32_t a, int32_t b, std::string_view what) {
  if (a != b) {
    stop("The precision check compares networks of the same " + std::string(what) +
         "; they hold " + integer_to_text(a) + " and " + integer_to_text(b));
  }
}

}  // namespace

int32_t compare_network_solutions(const NETWORK_BERNOULLI& first,
                                  const NETWORK_BERNOULLI& second) {
  require_same_count(first.pipe_count, second.pipe_count, "pipe count");
  require_same_count(first.plain_chamber_count, second.plain_chamber_count, "reservoir count");
  require_same_count(first.chamber_count, second.chamber_count, "chamber count");
  const int32_t steps = std::max(first.used_step_count, 0);
  if (second.used_step_count < steps) {
    stop("The precision check needs " + integer_to_text(steps) +
         " stored steps in the second network; it holds " +
         integer_to_text(second.used_step_count));
  }
  const int32_t p_count = first.pipe_count;
  const int32_t r_count = first.plain_chamber_count;
  const int32_t n_count = first.chamber_count;
  const auto pipe_name = [&](int32_t k) -> const std::string& { return second.pipes(k).name; };
  const auto chamber_name = [&](int32_t k) -> const std::string& {
    return second.chamber_slots(k)->name;
  };
  int32_t count = 0;
  for (int32_t i = 1; i <= p_count; ++i) {
    const int32_t m = last_namesake(first.pipes(i).name, 1, p_count, pipe_name);
    if (m == 0) continue;
    count += compare_series(first.pipes(i).discharge, second.pipes(m).discharge, steps,
                            discharge_precision);
  }
  for (int32_t i = 1; i <= r_count; ++i) {
    const int32_t m = last_namesake(first.chamber_slots(i)->name, 1, r_count, chamber_name);
    if (m == 0) continue;
    count += compare_series(first.chamber_slots(i)->volume, second.chamber_slots(m)->volume,
                            steps, volume_precision);
  }
  for (int32_t i = r_count + 1; i <= n_count; ++i) {
    const int32_t m =
        last_namesake(first.chamber_slots(i)->name, r_count + 1, n_count, chamber_name);
    if (m == 0) continue;
    count += compare_series(first.chamber_slots(i)->head, second.chamber_slots(m)->head, steps,
                            head_precision);
  }
  return count;
}

int32_t check_resolution_precision(const std::array<std::string, 2>& network_folders) {
  NETWORK_BERNOULLI first, second;
  std::string folder_1(trim_trailing_blanks(network_folders[0]));
  std::string folder_2(trim_trailing_blanks(network_folders[1]));
  import_pipe_network(first, folder_1);
  import_pipe_network(second, folder_2);
  return compare_network_solutions(first, second);
}

}  // namespace nolt
