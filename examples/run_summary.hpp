#pragma once
// The summary a study program prints after its run: one row per figure, its name padded to 24
// characters, and the water balance of a model that counts what enters and leaves it.

#include <algorithm>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"

namespace nolt {

inline void summary_row(const std::string& name, const std::string& value, const char* unit) {
  write_line(" " + name + std::string(24 - std::min<size_t>(name.size(), 24), ' ') + value + unit);
}

// The water that came in and went out through the boundaries and sources, the water held at the
// start and at the end (m3), and what is left unexplained, relative to the largest of the four:
// a balance that closes gives round-off.
inline void summary_volume_balance(double volume_in, double volume_out, double start, double end) {
  const double scale = std::max({volume_in, volume_out, start, end});
  const double imbalance = scale > 0.0 ? (end - start - volume_in + volume_out) / scale : 0.0;
  summary_row("volume in", format_fixed(volume_in, 14, 3), " m3");
  summary_row("volume out", format_fixed(volume_out, 14, 3), " m3");
  summary_row("volume at start", format_fixed(start, 14, 3), " m3");
  summary_row("volume at end", format_fixed(end, 14, 3), " m3");
  summary_row("relative imbalance", format_exponent(imbalance, 14, 3), "");
}

}  // namespace nolt
