#pragma once
// Lexical sort of texts, in place, returning the permutation. Every text is compared as a cell
// of 255 characters (blank padded, or cut to its first 255 characters), so trailing blanks never
// matter. The case conversions that go with it are in core/text/text.hpp.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nolt {

class LexicalSort {
 public:
  // Sorts `texts` in ascending lexical order; index(k) (1-based position) is the position that
  // the k-th text of the result had in the input. Without `ignore_case` the comparison is
  // byte by byte; with it the letters a to z compare as A to Z. The sort is not stable: texts
  // equal to the pivot stay on its right. The work permutation (indexarray) is local to the call,
  // so sorts may run in several threads at once.
  static void sort(std::span<std::string> texts, std::span<int32_t> index,
                   bool ignore_case = false);

  // Strict comparison of two cells (a text never precedes an equal one).
  static bool lexically_precedes(std::string_view a, std::string_view b,
                                 bool lexical_case_sensitive);

  // Sorts positions first..last (1-based) of `indexarray`, comparing the cells they designate.
  static void lexical_quicksort(std::span<int32_t> indexarray,
                                std::span<const std::string_view> cells, int32_t first,
                                int32_t last, bool lexical_case_sensitive);

  // One partition step of lexical_quicksort on first..last; returns the final pivot position.
  static int32_t lexical_partition(std::span<int32_t> indexarray,
                                   std::span<const std::string_view> cells, int32_t first,
                                   int32_t last, bool lexical_case_sensitive);

  static void swap_integers(int32_t& a, int32_t& b);
};

}  // namespace nolt
