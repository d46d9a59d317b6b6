// The xyz import and resampling dialogues. Both take the report of a grid header, the window
// dialogue and the task files of the grid dialogues; the xyz import adds the choice of the operator that combines the
// points of a cell and of an intermediate array at the data spacing.

#include "arrays/files/interactive_tools.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "arrays/family/nolt_array.hpp"
#include "arrays/files/grid_dialogue.hpp"
#include "arrays/files/grid_value_files.hpp"
#include "core/console/console.hpp"
#include "core/files/folders.hpp"
#include "core/grid/grid_storage.hpp"
#include "core/numerics/grid_geometry.hpp"
#include "core/text/text.hpp"

namespace nolt {

namespace {

void empty_line() { write_line(""); }

// The data grid at the window's origin, covering about the window's ground at the data
// spacing: the array that a window with other cells is read into before it is resampled.
HEADER_NOLT_ARRAY intermediate_header(const HEADER_NOLT_ARRAY& data, const HEADER_NOLT_ARRAY& w) {
  HEADER_NOLT_ARRAY i;
  i.copy_header(data);
  const double columns = w.nbx * (w.dx / data.dx);
  const double rows = w.nby * (w.dy / data.dy);
  // Cells of the window far larger than the data's make more data cells than a grid may have
  // (a data grid without a usable cell size is refused by the window read).
  if (std::isfinite(columns) && std::isfinite(rows)) {
    require_grid_storage("The window of " + integer_to_text(w.nbx) + " x " +
                             integer_to_text(w.nby) + " cells of " + double_to_text(w.dx) +
                             " x " + double_to_text(w.dy) + " read through cells of " +
                             double_to_text(data.dx) + " x " + double_to_text(data.dy),
                         {std::trunc(columns), std::trunc(rows)}, sizeof(float));
  }
  i.nbx = detail::truncate_int32(columns);
  i.nby = detail::truncate_int32(rows);
  i.origx = w.origx;
  i.origy = w.origy;
  return i;
}

// The data cells (of the file, or of the points' lattice) read for a window of other cells,
// their counts rounded up so that they cover the whole window: truncated, a window narrower than
// one data cell read no cell at all and was written as zeros, and a window's last part of a data
// cell was left without values.
HEADER_NOLT_ARRAY covering_intermediate_header(const HEADER_NOLT_ARRAY& file,
                                               const HEADER_NOLT_ARRAY& w) {
  HEADER_NOLT_ARRAY i = intermediate_header(file, w);
  const double columns = w.nbx * (w.dx / file.dx);
  const double rows = w.nby * (w.dy / file.dy);
  if (columns > i.nbx && i.nbx < std::numeric_limits<int32_t>::max()) ++i.nbx;
  if (rows > i.nby && i.nby < std::numeric_limits<int32_t>::max()) ++i.nby;
  return i;
}

// Operator codes and their menu, in menu order.
constexpr int32_t operator_codes[] = {20, 1, 4, 3};

int32_t ask_operator(GRID_DIALOGUE& d) {
  write_list() << "operator to apply? (default = last value in cell)";
  write_list() << "last value = " << operator_codes[0];
  write_list() << "average = " << operator_codes[1];
  write_list() << "maximum = " << operator_codes[2];
  write_list() << "minimum = " << operator_codes[3];
  empty_line();
  // No code is taken by default: only a listed one ends the question.
  for (;;) {
    const int32_t code = d.integer("Which one?");
    for (const int32_t c : operator_codes) {
      if (code == c) return code;
    }
  }
}

// A grid of more than 10^8 cells is written only once its size has been confirmed: scattered
// points can give a lattice step far finer than their spacing.
bool grid_size_confirmed(GRID_DIALOGUE& d, const HEADER_NOLT_ARRAY& h) {
  const int64_t cells = int64_t{std::max(h.nbx, 0)} * std::max(h.nby, 0);
  if (cells <= 100000000) return true;
  write_list() << "The grid has " + integer_to_text(h.nbx) + " x " + integer_to_text(h.nby) +
                      " cells (" + integer_8_to_text(cells * 4 / 1048576) + " MB) -- dx " +
                      std::string(trim_blanks(list_directed_double(h.dx))) + ", dy " +
                      std::string(trim_blanks(list_directed_double(h.dy)));
  return d.character("Write it anyway? (1=yes - 0 = no)") == '1';
}

void run_xyz_import(std::optional<std::string_view> given_name, GRID_DIALOGUE& d) {
  const std::string name = ask_points_file_name(given_name, d);
  const std::string points = trimmed_name(name);
  if (!file_exists(points)) return;
  const std::string cleaned = clean_text(name);

  survey_message();
  const HEADER_NOLT_ARRAY data = NOLT_REAL_2D{}.header_from_xyz_file(points);
  report_grid_header(data);

  if (d.character("Import all? (1=yes - 0 = no)") != '0') {
    const int32_t code = ask_operator(d);
    if (!grid_size_confirmed(d, data)) return;
    waiting_message();
    NOLT_REAL_2D a;
    a.init_from_header_real_2d(data);
    a.read_xyz_file_real_2d(points, code);
    a.write_array_within_size(concatenate_texts(cleaned, ".bin"));
    return;
  }

  for (int32_t n = 1;; ++n) {
    const HEADER_NOLT_ARRAY w = ask_grid_window(d, WINDOW_ANSWERS::checked);
    const int32_t code = ask_operator(d);
    char intermediate = ' ';
    while (intermediate != '0' && intermediate != '1') {
      intermediate = d.character(
          "Compute intermediate array? (1=yes - 0=no) - Choose NO if unstructured data");
    }
    if (!grid_size_confirmed(d, w)) return;
    waiting_message();
    const std::string output = task_file_name(cleaned, n);
    if (intermediate == '1' && (w.dx != data.dx || w.dy != data.dy)) {
      // Points into cells of the data spacing first, then onto the window's cells.
      NOLT_REAL_2D fine;
      fine.init_from_header_real_2d(covering_intermediate_header(data, w));
      fine.read_xyz_file_real_2d(points, code);
      NOLT_REAL_2D b;
      b.init_from_header_real_2d(w);
      b.resample_to_header_real_2d(fine);
      b.write_array_within_size(output);
    } else {
      NOLT_REAL_2D a;
      a.init_from_header_real_2d(w);
      a.read_xyz_file_real_2d(points, code);
      a.write_array_within_size(output);
    }
    write_list() << "File : " << output;
    empty_line();
    if (d.character("New task? (1=yes - 0 = no)") != '1') return;
  }
}

void run_array_resize(std::optional<std::string_view> given_name, GRID_DIALOGUE& d) {
  std::string name = given_name ? clean_text(*given_name) : std::string();
  if (name.empty()) {
    write_list() << "Filename with full or relative path";
    write_list() << "example : ..\\myfile.bin or p:\\contrats\\test.flt";
    name = clean_text(d.text());
  }
  if (!file_exists(name)) return;

  survey_message();
  NOLT_REAL_2D a;
  a.file_name = name;
  a.read_header();
  const HEADER_NOLT_ARRAY file = a.get_header();
  report_grid_header(file);

  if (d.character("Import all? (1=yes - 0 = no)") == '0') {
    for (int32_t n = 1;; ++n) {
      const HEADER_NOLT_ARRAY w = ask_grid_window(d, WINDOW_ANSWERS::checked);
      waiting_message();
      const std::string output = task_file_name(name, n);
      if (w.dx != file.dx || w.dy != file.dy) {
        const HEADER_NOLT_ARRAY i = covering_intermediate_header(file, w);
        a.read_array(name, &i);
        // The window was given in the file's own frame, as the cells read for it; the
        // resampling places cells by world coordinates, so the file's translation, which the
        // window does not carry, is left out on both sides.
        a.translx = w.translx;
        a.transly = w.transly;
        NOLT_REAL_2D b;
        b.init_from_header_real_2d(w);
        b.resample_to_header_real_2d(a);
        b.write_array_within_size(output);
      } else {
        a.init_from_header_real_2d(w);
        a.read_array(name, &w);
        a.write_array_within_size(output);
      }
      write_list() << "File : " << output;
      empty_line();
      if (d.character("New task? (1=yes - 0 = no)") != '1') return;
    }
  }

  if (d.integer("change spatial resolution ? (1=yes - 0 = no)") == 0) {
    write_list() << "Nothing to do -- Retry!";
  }
  double new_dx = 0.0, new_dy = 0.0;
  do {
    new_dx = d.cell_size("New dx? ");
    new_dy = d.cell_size("New dy? ");
    empty_line();
    write_list() << "dx: " << new_dx;
    write_list() << "dy: " << new_dy;
  } while (d.integer("ok? (1=yes - 0 = no)") != 1);
  waiting_message();
  a.read_binary_real_2d();
  // B takes A's extent at the new cell sizes, in world coordinates.
  NOLT_REAL_2D b;
  b.resample_to_header_real_2d(a, new_dx, new_dy);
  b.write_array_within_size(concatenate_texts(name, "_resize.bin"));
}

}  // namespace

void import_xyz_file_interactive(std::optional<std::string_view> name, std::istream& input) {
  GRID_DIALOGUE d(input);
  try {
    run_xyz_import(name, d);
  } catch (const END_OF_INPUT&) {
  }
}

void resize_array_file_interactive(std::optional<std::string_view> name, std::istream& input) {
  GRID_DIALOGUE d(input);
  try {
    run_array_resize(name, d);
  } catch (const END_OF_INPUT&) {
  }
}

}  // namespace nolt
