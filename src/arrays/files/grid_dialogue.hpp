#pragma once
// The pieces of the console dialogues on grids: the answers with the end of input turned into
// one exception, the report of a grid header, the dialogue of a grid window, the question of
// a points file, the messages around a task and the names of the numbered task files.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "core/grid/grid_header.hpp"
#include "core/text/console_answers.hpp"

namespace nolt {

// The end of input: the dialogue ends where it stands.
struct END_OF_INPUT {};

// The answers of one dialogue, each question shown through the console writer; the end of
// input throws END_OF_INPUT.
class GRID_DIALOGUE {
 public:
  explicit GRID_DIALOGUE(std::istream& input) : answers_(input) {}

  char character(std::string_view question);
  int32_t integer(std::string_view question);
  double real(std::string_view question);
  std::string text();
  // A cell size: positive and finite, asked again ("Try again...") otherwise.
  double cell_size(std::string_view question);
  // A cell count: 0 or more, asked again ("Try again...") otherwise.
  int32_t count(std::string_view question);

 private:
  CONSOLE_ANSWERS answers_;
};

// The eight lines of a header (dx, dy, origx, origy, endx, endy, nbx, nby) and an empty line.
void report_grid_header(const HEADER_NOLT_GENERIC& h);

// How a window's cell sizes and counts are taken: checked (positive sizes, counts of 0 or
// more, asked again otherwise) or used as they are given.
enum class WINDOW_ANSWERS { checked, as_given };

// A grid window: cell sizes, origin, and per axis a count, or 0 and then an end from which the
// whole cells from the origin are counted (asked again until there is at least one); the
// header is shown and the window asked again until it is accepted with "1".
HEADER_NOLT_ARRAY ask_grid_window(GRID_DIALOGUE& d, WINDOW_ANSWERS answers);

// The name of a points file asked with its two lines of help, when none is given.
std::string ask_points_file_name(std::optional<std::string_view> given, GRID_DIALOGUE& d);

// The empty line, "Searching data properties..." and an empty line before a file's survey.
void survey_message();
// The line shown while a task works.
void waiting_message();

// The output file of task n: name + "_n.bin".
std::string task_file_name(const std::string& name, int32_t n);

}  // namespace nolt
