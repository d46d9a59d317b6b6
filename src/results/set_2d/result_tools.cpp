#include "results/set_2d/result_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/whole_file.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

int32_t code_of_extension(std::string_view extension) {
  const std::string_view e = trim_trailing_blanks(extension);
  constexpr std::pair<std::string_view, int32_t> codes[] = {
      {".rh", 1}, {".ruh", 2}, {".rvh", 3}, {".rte", 9}, {".rtk", 10}};
  for (const auto& [text, code] : codes) {
    if (e == text) return code;
  }
  return 0;
}

// The difference of two dense arrays over the first one's cells into `target`; whether every
// cell holds the same value in both. A cell that is not a number in one array only differs (its
// difference is not a number either, and no comparison of order sees it); one that is not a
// number in both holds the same value.
template <class T>
bool difference_is_zero(const Array2<T>& first, const Array2<T>& second, Array2<T>& target) {
  bool same = true;
  for (int64_t j = 1; j <= first.size(2); ++j) {
    for (int64_t i = 1; i <= first.size(1); ++i) {
      const T a = first(i, j), b = second(i, j);
      target(i, j) = a - b;
      if (!(a == b) && !(std::isnan(a) && std::isnan(b))) same = false;
    }
  }
  return same;
}

// Both dense arrays cover the grid of their block record.
template <class T>
bool covers_block(const Array2<T>& a, const NOLT_RESULT_BLOCK& block) {
  return a.size(1) == block.nx && a.size(2) == block.ny;
}

// The difference of the first dense arrays of the two blocks on `grid`, written under `name`
// unless it is 0 in every cell: the comparison's answer.
template <class Difference, class T>
bool write_difference(const HEADER_NOLT_ARRAY& grid, const NOLT_RESULT_BLOCK& a,
                      const Array2<T>& first, const NOLT_RESULT_BLOCK& b, const Array2<T>& second,
                      const std::string& name, bool same_time, int32_t step, int32_t code) {
  if (!covers_block(first, a) || !covers_block(second, b)) {
    write_list() << "No values to compare at step " << step << " for read code " << code;
    return false;
  }
  Difference difference;
  difference.init_from_header(grid);
  if (difference_is_zero(first, second, difference.values)) return same_time;
  difference.write_array_within_size(name);
  return false;
}

}  // namespace

bool compare_results_comparison(NOLT_RESULTS_PAIR& pair, int32_t step,
                                std::optional<int32_t> read_code,
                                std::optional<std::string_view> extension) {
  int32_t code = 0;
  if (read_code) {
    code = *read_code;
  } else if (extension) {
    code = code_of_extension(*extension);
  } else {
    write_list() << "Une variable doit etre definie dans compare_results_comparison";
    return false;
  }
  NOLT_RESULTS& first = pair.first_result;
  NOLT_RESULTS& second = pair.second_result;
  first.read_code = code;
  second.read_code = code;
  first.read_result_step(step);
  second.read_result_step(step);
  if (first.current.blocks.size() < 1 || second.current.blocks.size() < 1) {
    write_list() << "No block to compare at step " << step << " of " << pair.first_name
                 << " and " << pair.second_name;
    return false;
  }
  NOLT_RESULT_BLOCK& a = first.current.blocks(1);
  NOLT_RESULT_BLOCK& b = second.current.blocks(1);
  // Cell by cell over the first block: a second block of other counts has no cell to match.
  if (a.nx != b.nx || a.ny != b.ny) {
    write_list() << "Block 1 of " << pair.first_name << " (" << a.nx << " x " << a.ny
                 << " cells) and of " << pair.second_name << " (" << b.nx << " x " << b.ny
                 << " cells) differ: no comparison";
    return false;
  }
  a.read_csr_structure();
  a.read_block_step_values();
  b.read_csr_structure();
  b.read_block_step_values();
  const bool same_time = first.current.time == second.current.time;

  const HEADER_NOLT_ARRAY grid = a.get_block_array_header();
  const bool single = first.header.precision == 4;
  std::string name = pair.first_name + (single ? "comp_" : "comp_dbl_") + std::to_string(step);
  if (extension) name += std::string(trim_trailing_blanks(*extension));
  if (single) {
    return write_difference<NOLT_REAL_2D>(grid, a, a.array_sng_1, b, b.array_sng_1, name,
                                          same_time, step, code);
  }
  return write_difference<NOLT_DOUBLE_2D>(grid, a, a.array_dbl_1, b, b.array_dbl_1, name,
                                          same_time, step, code);
}

namespace {

// The window of a dense block array as binary32, cells outside the array as 0.
template <class T>
std::vector<float> dump_window(const Array2<T>& values) {
  std::vector<float> window(size_t(dump_window_nx) * dump_window_ny, 0.0f);
  if (!values.is_allocated()) return window;
  const int32_t last_i = static_cast<int32_t>(std::min<int64_t>(dump_window_first + dump_window_nx - 1, values.size(1)));
  const int32_t last_j = static_cast<int32_t>(std::min<int64_t>(dump_window_first + dump_window_ny - 1, values.size(2)));
  for (int32_t j = dump_window_first; j <= last_j; ++j) {
    for (int32_t i = dump_window_first; i <= last_i; ++i) {
      window[size_t(j - dump_window_first) * dump_window_nx + size_t(i - dump_window_first)] =
          static_cast<float>(values(i, j));
    }
  }
  return window;
}

void write_dump(const std::string& name, const std::vector<float>& window) {
  WholeFile file;
  if (!file.open(name)) stop("Error writing file: " + name);
  file.write(window.data(), window.size() * sizeof(float));
  file.commit();
}

}  // namespace

void dump_result_steps(std::string_view base_name, int32_t& first_step, int32_t& last_step) {
  NOLT_RESULTS set;
  set.name = std::string(trim_trailing_blanks(base_name));
  set.read_result_header();
  const int32_t n = set.count_result_steps();
  first_step = std::min(std::max(first_step, 1), n);
  last_step = std::min(std::max(last_step, 1), n);
  const bool single = set.header.precision == 4;
  for (int32_t t = first_step; t <= last_step; ++t) {
    set.read_result_step(t);
    for (int32_t b = 1; b <= set.current.blocks.size(); ++b) {
      NOLT_RESULT_BLOCK& block = set.current.blocks(b);
      const std::string stem =
          set.name + "_bloc_" + std::to_string(b) + "_TS_" + std::to_string(t);
      block.read_csr_structure();
      set.read_code = 1;
      block.read_block_step_values();
      write_dump(stem + "_H", single ? dump_window(block.array_sng_1) : dump_window(block.array_dbl_1));
      set.read_code = 2;
      block.read_block_step_values();
      write_dump(stem + "_QX", single ? dump_window(block.array_sng_1) : dump_window(block.array_dbl_1));
      write_dump(stem + "_QY", single ? dump_window(block.array_sng_2) : dump_window(block.array_dbl_2));
    }
  }
}

}  // namespace nolt
