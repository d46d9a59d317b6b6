#include "core/grid/grid_storage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console/stop.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

// The machine's physical memory in bytes; 0 when the system does not tell it.
double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0.0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

// The number of cells, in doubles: exact up to 2^53, far past the limit beyond; NaN when a
// count is not finite. Negative counts are no cells.
double cell_count(std::initializer_list<double> counts) {
  double cells = 1.0;
  for (const double c : counts) {
    if (!std::isfinite(c)) return std::numeric_limits<double>::quiet_NaN();
    cells *= std::max(c, 0.0);
  }
  return cells;
}

bool counts_fit(std::initializer_list<double> counts) {
  const double cells = cell_count(counts);
  if (!(cells <= static_cast<double>(max_grid_cells))) return false;
  return std::all_of(counts.begin(), counts.end(),
                     [](double c) { return c <= static_cast<double>(max_grid_cells); });
}

bool bytes_fit(double cells, int64_t size) {
  const double memory = physical_memory_bytes();
  return memory == 0.0 || cells * static_cast<double>(std::max<int64_t>(size, 0)) < memory;
}

std::string count_text(double c) {
  if (std::isfinite(c) && std::fabs(c) < 9.2e18 && c == std::trunc(c)) {
    return integer_8_to_text(static_cast<int64_t>(c));
  }
  return std::string(trim_blanks(double_to_text(c)));
}

}  // namespace

int64_t storage_bytes(std::initializer_list<int64_t> counts, int64_t size) {
  int64_t bytes = size;
  for (const int64_t c : counts) {
    if (__builtin_mul_overflow(bytes, std::max<int64_t>(c, 0), &bytes)) return -1;
  }
  return bytes;
}

bool grid_storage_fits(std::initializer_list<double> counts, int64_t size) {
  return counts_fit(counts) && bytes_fit(cell_count(counts), size);
}

void require_grid_storage(std::string_view what, std::initializer_list<double> counts,
                          int64_t size) {
  if (grid_storage_fits(counts, size)) return;
  std::string cells;
  for (const double c : counts) cells += (cells.empty() ? "" : " x ") + count_text(c);
  const double total = cell_count(counts);
  // Memory first: it is what the machine lacks for any grid past it, numbered or not.
  const std::string reason =
      std::isfinite(total) && !bytes_fit(total, size)
          ? "need more memory than this machine has"
          : "are more than the " + integer_8_to_text(max_grid_cells) + " cells a grid may hold";
  stop(std::string(what) + ": its " + cells + " cells of " + integer_8_to_text(size) +
       " bytes " + reason + ": nothing is allocated");
}

}  // namespace nolt
