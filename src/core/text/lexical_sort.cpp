#include "core/text/lexical_sort.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/text/text.hpp"

namespace nolt {

namespace {

inline unsigned char cell_char(std::string_view cell, size_t p) {
  return p < cell.size() ? static_cast<unsigned char>(cell[p]) : static_cast<unsigned char>(' ');
}

}  // namespace

bool LexicalSort::lexically_precedes(std::string_view a, std::string_view b,
                                     bool lexical_case_sensitive) {
  // Beyond its trimmed length a text contributes blanks.
  const size_t length = std::max(trim_trailing_blanks(a).size(), trim_trailing_blanks(b).size());
  for (size_t p = 0; p < length; ++p) {
    unsigned char ca = cell_char(a, p);
    unsigned char cb = cell_char(b, p);
    if (!lexical_case_sensitive) {
      ca = static_cast<unsigned char>(to_upper_character(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(to_upper_character(static_cast<char>(cb)));
    }
    if (ca != cb) return ca < cb;
  }
  return false;
}

void LexicalSort::swap_integers(int32_t& a, int32_t& b) { std::swap(a, b); }

int32_t LexicalSort::lexical_partition(std::span<int32_t> indexarray,
                                       std::span<const std::string_view> cells, int32_t first,
                                       int32_t last, bool lexical_case_sensitive) {
  // Positions are 1-based; indexarray holds positions of `cells`, also 1-based.
  const auto at = [&](int32_t p) -> int32_t& { return indexarray[static_cast<size_t>(p - 1)]; };
  const auto cell = [&](int32_t p) { return cells[static_cast<size_t>(at(p) - 1)]; };
  swap_integers(at(first), at(first + (last - first) / 2));
  const std::string_view pivot = cell(first);
  int32_t m = first;
  for (int32_t i = first + 1; i <= last; ++i) {
    if (lexically_precedes(cell(i), pivot, lexical_case_sensitive)) {
      ++m;
      swap_integers(at(m), at(i));
    }
  }
  swap_integers(at(first), at(m));
  return m;
}

void LexicalSort::lexical_quicksort(std::span<int32_t> indexarray,
                                    std::span<const std::string_view> cells, int32_t first,
                                    int32_t last, bool lexical_case_sensitive) {
  // The two sides are disjoint, so sorting the smaller one by recursion and the larger one in
  // this loop gives the same result as left-then-right, with a stack depth of log2(n).
  while (first < last) {
    const int32_t m = lexical_partition(indexarray, cells, first, last, lexical_case_sensitive);
    if (m - first < last - m) {
      lexical_quicksort(indexarray, cells, first, m - 1, lexical_case_sensitive);
      first = m + 1;
    } else {
      lexical_quicksort(indexarray, cells, m + 1, last, lexical_case_sensitive);
      last = m - 1;
    }
  }
}

void LexicalSort::sort(std::span<std::string> texts, std::span<int32_t> index, bool ignore_case) {
  const size_t n = texts.size();
  if (n == 0) return;
  std::vector<std::string> copy(n);
  std::vector<std::string_view> cells(n);
  for (size_t k = 0; k < n; ++k) {
    copy[k] = std::move(texts[k]);
    if (copy[k].size() > fixed_text_length) copy[k].resize(fixed_text_length);
    cells[k] = copy[k];
  }
  std::vector<int32_t> indexarray(n);
  for (size_t k = 0; k < n; ++k) indexarray[k] = static_cast<int32_t>(k + 1);
  lexical_quicksort(indexarray, cells, 1, static_cast<int32_t>(n), !ignore_case);
  for (size_t k = 0; k < n; ++k) {
    texts[k] = std::move(copy[static_cast<size_t>(indexarray[k] - 1)]);
    if (k < index.size()) index[k] = indexarray[k];
  }
}

}  // namespace nolt
