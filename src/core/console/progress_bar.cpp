#include "core/console/progress_bar.hpp"

#include <algorithm>
#include <cmath>

#include "core/console/console.hpp"
#include "core/console/format.hpp"

namespace nolt {

namespace {

// Share of the loop done at value i, counted from `first` over the length of the range,
// times `scale`, fraction dropped. Kept within int64 for any input. For a loop from 1 the
// length is `last`; dividing by `last` for other loops would end a loop over 1001..1100 at
// 9 % and push a loop starting at 0 past the bar's 50 positions.
int64_t share_done(int32_t first, int32_t last, int32_t i, double scale) {
  const double done = static_cast<double>(i) - first + 1.0;
  const double range = static_cast<double>(last) - first + 1.0;
  double v = range > 0.0 ? done / range * scale : scale;
  v = std::clamp(v, -1.0e15, 1.0e15);
  return static_cast<int64_t>(std::trunc(v));
}

}  // namespace

void PROGRESS_BAR::init_progress_bar(int32_t first_value, int32_t last_value, double step,
                                     char tick_character) {
  first = first_value;
  last = last_value;
  percent_scale = 100;
  const double range = static_cast<double>(last_value) - first_value + 1.0;
  double s = std::trunc(step / 100.0 * range);
  if (!(s >= 2.0)) s = 1.0;  // also a NaN step
  print_step = static_cast<int32_t>(std::min(s, 2147483647.0));
  tick = tick_character;
  bar_text_ = "|" + std::string(50, ' ') + "|";
  redraw_in_place = console_is_terminal();
  written_tenth_ = -1;
  last_written_ = false;
}

bool PROGRESS_BAR::line_due(int32_t i) {
  const int64_t tenth = std::clamp<int64_t>(share_done(first, last, i, 10.0), 0, 10);
  const bool at_last = i == last && !last_written_;
  if (tenth <= written_tenth_ && !at_last) return false;
  written_tenth_ = std::max(written_tenth_, tenth);
  last_written_ = last_written_ || i == last;
  return true;
}

void PROGRESS_BAR::print_progress_tick(int32_t i) {
  if ((static_cast<int64_t>(i) - first) % print_step == 0) write_text(std::string(1, tick));
  if (i == last) write_line("");
}

void PROGRESS_BAR::overwrite_progress_percent(int32_t i) {
  if ((static_cast<int64_t>(i) - first + 1) % print_step != 0) return;
  const int64_t p = share_done(first, last, i, 100.0);
  if (!redraw_in_place) {
    if (line_due(i)) write_line(format_integer(p, 3) + "%");
    return;
  }
  write_text("\r" + format_integer(p, 3) + "%");
}

std::string PROGRESS_BAR::progress_bar_text(int32_t i) {
  // The fill is limited to the 50 positions of the bar.
  const int64_t f = std::clamp<int64_t>(share_done(first, last, i, 50.0), 0, 50);
  for (int64_t k = 1; k <= f; ++k) bar_text_[static_cast<size_t>(k)] = '=';
  return bar_text_ + format_integer(2 * f, 4) + "% - " + format_integer(i, 8);
}

void PROGRESS_BAR::draw_progress_bar(int32_t i) {
  if (!redraw_in_place) {
    if (line_due(i)) write_line(progress_bar_text(i));
    return;
  }
  write_text("\r" + progress_bar_text(i));
}

}  // namespace nolt
