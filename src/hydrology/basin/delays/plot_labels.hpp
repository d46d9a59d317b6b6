#pragma once
// Station names in the gnuplot scripts of a sub-basin: they come from the station files, so
// they are quoted and lose the semicolons that the option texts split into script lines.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/text/text.hpp"
#include "numerics/plotting/gnuplot.hpp"

namespace nolt {

inline std::string plot_label_text(std::string_view name) {
  std::string text = gnuplot_quoted_text(trim_trailing_blanks(name));
  std::replace(text.begin(), text.end(), ';', ' ');
  return text;
}

}  // namespace nolt
