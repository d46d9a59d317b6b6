// The interactive resizing of an array file: the answers to its questions, one a line, over
// the array "dem.bin" (10 x 5 cells of 1 m at (0, 0), translation (1000, 2000)); the tool
// writes its tasks' files beside it, in the program's private folder. (The array's header and
// values are the array readers' own programs' inputs.)

#include <cmath>
#include <cstdlib>
#include <istream>
#include <streambuf>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/interactive_tools.hpp"
#include "core/console/console.hpp"
#include "core/grid/grid_storage.hpp"
#include "fuzz/support/fuzz_support.hpp"

namespace nolt::fuzz {

namespace {

// The array's extent and cell size, as made below.
constexpr double array_width = 10.0;
constexpr double array_height = 5.0;
constexpr double array_cell = 1.0;

// A grid the answers ask for that a grid may have is made, filled, resampled and written cell
// by cell: past this many cells one input's run is its size, not a fault (a resampling onto
// 10^6 cells takes 3 s in the instrumented build, and a grid at the storage limit needs
// gigabytes). Such a task is not run. A grid past what a grid may have is asked for as given:
// its stop comes before anything is allocated.
constexpr double largest_task_cells = 1 << 17;

// The number that follows the last `key` of the shown text, NaN when there is none.
double last_shown(const std::string& shown, std::string_view key) {
  const size_t at = shown.rfind(key);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(shown.c_str() + at + key.size(), nullptr);
}

// Whether the grids that a task makes, in the order it makes them, reach one that may be stored
// but is larger than a run should make, before one that may not be stored (which stops).
bool large_grid_first(std::initializer_list<std::pair<double, double>> grids) {
  for (const auto& [columns, rows] : grids) {
    if (!grid_storage_fits({columns, rows}, sizeof(float))) return false;
    if (std::max(columns, 0.0) * std::max(rows, 0.0) > largest_task_cells) return true;
  }
  return false;
}

// Whether the question now awaiting its answer confirms a task whose grids are too large to
// run: the window ("OK?" after its header) or the new cell sizes ("ok?" after them), read
// back from what the tool has shown.
bool confirms_large_task(const std::string& shown) {
  const size_t end = shown.find_last_not_of(" \n");
  if (end == std::string::npos) return false;
  const std::string_view last = std::string_view(shown).substr(0, end + 1);
  const std::string_view window_question = "OK? (1=yes - 0 = no)";
  const std::string_view sizes_question = "ok? (1=yes - 0 = no)";
  const double dx = last_shown(shown, " dx: ");
  const double dy = last_shown(shown, " dy: ");
  if (last.ends_with(window_question)) {
    const double nbx = last_shown(shown, " nbx: ");
    const double nby = last_shown(shown, " nby: ");
    // Other cells than the array's go through the array's cells over the window's ground.
    if (dx != array_cell || dy != array_cell) {
      return large_grid_first({{std::trunc(nbx * dx / array_cell), std::trunc(nby * dy / array_cell)},
                               {nbx, nby}});
    }
    return large_grid_first({{nbx, nby}});
  }
  if (last.ends_with(sizes_question)) {
    return large_grid_first(
        {{std::trunc((array_width + 1e-8) / dx), std::trunc((array_height + 1e-8) / dy)}});
  }
  return false;
}

// The answers handed over one line at a time, each after a look at the question it answers
// (what the tool showed since the answer before: a window's header and its question come
// together): the answers end before one that would confirm a task too large to run.
class AnswerFeed : public std::streambuf {
 public:
  AnswerFeed(std::string_view answers, ConsoleCapture& shown) : rest_(answers), shown_(shown) {}

 protected:
  int_type underflow() override {
    if (rest_.empty() || confirms_large_task(shown_.text())) return traits_type::eof();
    shown_.clear();
    const size_t end = rest_.find('\n');
    line_ = std::string(rest_.substr(0, end == std::string_view::npos ? end : end + 1));
    rest_.remove_prefix(line_.size());
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_.front());
  }

 private:
  std::string_view rest_;
  std::string line_;
  ConsoleCapture& shown_;
};

}  // namespace

void fuzz_one(std::string_view bytes) {
  work_in_scratch_folder();
  {
    NOLT_REAL_2D a;
    a.init_header_values(1, 10, 5, array_cell, array_cell, 0.0, 0.0, 1000.0, 2000.0);
    a.allocate();
    for (int32_t j = 1; j <= 5; ++j)
      for (int32_t i = 1; i <= 10; ++i) a.values(i, j) = static_cast<float>(i + 100 * j);
    a.write_array_within_size("dem.bin");
  }
  ConsoleCapture shown;
  AnswerFeed feed(bytes, shown);
  std::istream answers(&feed);
  resize_array_file_interactive("dem.bin", answers);
}

std::vector<std::string> fuzz_seeds() {
  return {
      "1\n1\n2\n2\n1\n",
      "1\n1\n0.5\n0.5\n1\n",
      "0\n1\n1\n5\n3\n10\n6\n1\n1\n2\n2\n2\n1\n5\n2\n1\n0\n",
      "1\n0\n1\n2\n2\n1\n",
      "1\n0\n0\n-1\n2\n2\n\n2\n3\n3\n1\n",
      // Cells far finer than the array's, and windows far larger than a grid may have.
      "1\n1\n1e-7\n1e-7\n1\n",
      "0\n1\n1\n0\n0\n100000\n100000\n1\n",
      "0\n1e6\n1e6\n0\n0\n100000\n100000\n1\n",
      "0\n1e-6\n1e-6\n0\n0\n3\n2\n1\n",
  };
}

}  // namespace nolt::fuzz
