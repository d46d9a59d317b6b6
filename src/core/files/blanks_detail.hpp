#pragma once
// Blank trimming of file and folder names: names given as fixed texts carry blanks (spaces
// only) that are no part of the name. Shared by the path and folder operations and the array
// file layer.

#include <string_view>

namespace nolt::detail {

inline std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline std::string_view trim_blanks(std::string_view s) {
  s = trim_trailing_blanks(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace nolt::detail
