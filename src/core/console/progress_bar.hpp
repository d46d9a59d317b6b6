#pragma once
// Console progress of a long loop over the integer values first to last: a row of ticks, a
// percentage rewritten in place, or a 50-character bar rewritten in place with its percentage
// and the current loop value. Output is flushed at once. Into a file or a pipe (no terminal)
// the percentage and the bar are not redrawn: one whole line is written at each tenth of the
// loop reached and at its last value.

#include <cstdint>
#include <string>

namespace nolt {

class PROGRESS_BAR {
 public:
  int32_t first = 0;
  int32_t last = 0;
  int32_t percent_scale = 0;  // 100 after init; nothing reads it
  int32_t print_step = 1;     // loop values between two outputs, at least 1
  char tick = '.';
  // Redraw in place (a terminal) or write whole lines; set by init_progress_bar from the
  // console.
  bool redraw_in_place = true;

  // `step` is a percentage of the range first..last; the bar starts empty.
  void init_progress_bar(int32_t first_value, int32_t last_value, double step,
                         char tick_character = '.');
  // A tick at each print step counted from `first`; the line ends at `last`.
  void print_progress_tick(int32_t i);
  // Rewrites "ppp%" at each print step (a line per tenth reached when not redrawn).
  void overwrite_progress_percent(int32_t i);
  // Rewrites the bar, its percentage and the loop value at every call (a line per tenth
  // reached when not redrawn).
  void draw_progress_bar(int32_t i);
  // The text that draw_progress_bar writes after its carriage return, for an output that is
  // not redrawn in place (a file, a pipe): the fill reached grows the same way.
  std::string progress_bar_text(int32_t i);

 private:
  // "|", 50 fill characters, "|": the fill reached only grows while this bar is drawn. Each
  // bar holds its own text, emptied by init_progress_bar: a text shared by every bar would
  // show a later loop already full at its first value, and two bars drawn at once from
  // different threads would write into the same characters.
  std::string bar_text_ = "|" + std::string(50, ' ') + "|";
  // The last tenth of the loop written as a line, and whether the last value was.
  int64_t written_tenth_ = -1;
  bool last_written_ = false;
  // True when the line of value i is due in the form that is not redrawn.
  bool line_due(int32_t i);
};

}  // namespace nolt
