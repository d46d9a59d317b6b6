#pragma once
// In-place sorts of numbers.
//
// The quicksort family: one quicksort (middle pivot, strict scans, equal keys swapped) behind
// named entry points, one per combination of key type and companion arrays. Keys end ascending
// and every swap of two keys swaps the same two positions of each companion, so companions end
// permuted like the keys. Tie orders follow exactly from the steps of the pass, so callers may
// rely on them.
//
// Positions are 1-based: key(i) is keys[i - 1]. Every member takes first, last (inclusive), the
// key array, the companions, then one declared length per array passed; the lengths only
// declare extents and are not checked. A companion element is moved whole, never compared, so
// any element type of the stated size may be passed (integers, reals, short fixed texts).
//
// The heap sorts order 16-byte records of four 32-bit fields by the third or fourth field read
// as a single-precision real.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace nolt {

namespace detail {

// Longest block of the branch-free scans (offsets fit a byte), and the shortest range that
// uses them.
inline constexpr int32_t partition_block = 128;
inline constexpr int64_t shortest_block_partition = 16;

// The pass below swaps, in order, the k-th key from the left that is not below the pivot x with
// the k-th key from the right that is not above it, for as long as the first lies left of the
// second. This runs those swaps block by block: each block of keys at either end is read once,
// without branches, into the list of its positions that stop a scan, and the lists of the two
// ends are paired in order. The swaps and their order are those of the pass (ties and NaN
// keys included). i and j are left where the pass has them after the last swap made here, and
// every key between them is still in its place, so the pass goes on from there unchanged.
template <class Key, class KeyAt, class Swap>
void partition_by_blocks(int32_t& i, int32_t& j, const Key& x, const KeyAt& key, const Swap& swap) {
  uint8_t left[partition_block];
  uint8_t right[partition_block];
  int32_t n_left = 0, used_left = 0, left_base = 0;
  int32_t n_right = 0, used_right = 0, right_base = 0;
  int32_t low = i;  // low..high: the keys no scan has read yet
  int32_t high = j;
  for (;;) {
    const int32_t rest = high - low + 1;
    const bool fill_left = used_left == n_left;
    const bool fill_right = used_right == n_right;
    // An end whose list is used up reads its next block; two such ends share what is left.
    const int32_t left_size =
        fill_left ? std::min(partition_block, fill_right ? (rest + 1) / 2 : rest) : 0;
    const int32_t right_size = fill_right ? std::min(partition_block, rest - left_size) : 0;
    if ((fill_left && left_size == 0) || (fill_right && right_size == 0)) return;
    if (fill_left) {
      left_base = low;
      n_left = 0;
      used_left = 0;
      for (int32_t t = 0; t < left_size; ++t) {
        left[n_left] = static_cast<uint8_t>(t);
        n_left += !(key(left_base + t) < x);
      }
      low += left_size;
    }
    if (fill_right) {
      right_base = high;
      n_right = 0;
      used_right = 0;
      for (int32_t t = 0; t < right_size; ++t) {
        right[n_right] = static_cast<uint8_t>(t);
        n_right += !(x < key(right_base - t));
      }
      high -= right_size;
    }
    const int32_t pairs = std::min(n_left - used_left, n_right - used_right);
    for (int32_t t = 0; t < pairs; ++t) {
      swap(left_base + left[used_left + t], right_base - right[used_right + t]);
    }
    if (pairs > 0) {
      used_left += pairs;
      used_right += pairs;
      i = left_base + left[used_left - 1] + 1;
      j = right_base - right[used_right - 1] - 1;
    }
  }
}

// The quicksort pass shared by every member. `key(i)` gives the key at position i (copied as
// the pivot), `swap(i, j)` exchanges positions i and j in the keys and every companion.
// Sub-ranges first..j and i..last are disjoint, so sorting the smaller one by recursion and
// the larger one by the loop gives exactly the result of recursing on both in order, with a
// recursion depth bounded by log2(n) even on adversarial orders.
template <class KeyAt, class Swap>
void quicksort_range(int32_t first, int32_t last, const KeyAt& key, const Swap& swap) {
  while (first < last) {
    const auto x = key(static_cast<int32_t>((static_cast<int64_t>(first) + last) / 2));
    int32_t i = first;
    int32_t j = last;
    if (static_cast<int64_t>(last) - first + 1 >= shortest_block_partition) {
      partition_by_blocks(i, j, x, key, swap);
    }
    while (i <= j) {
      while (key(i) < x) ++i;
      while (x < key(j)) --j;
      if (i <= j) {
        swap(i, j);
        ++i;
        --j;
      }
    }
    if (static_cast<int64_t>(j) - first < static_cast<int64_t>(last) - i) {
      quicksort_range(first, j, key, swap);
      first = i;
    } else {
      quicksort_range(i, last, key, swap);
      last = j;
    }
  }
}

}  // namespace detail

// Sorts keys(first..last) ascending, carrying each companion array along (any number, any
// element types).
template <class Key, class... Companion>
void quicksort_keys(int32_t first, int32_t last, Key* keys, Companion*... companions) {
  detail::quicksort_range(
      first, last, [keys](int32_t i) { return keys[i - 1]; },
      [keys, companions...](int32_t i, int32_t j) {
        std::swap(keys[i - 1], keys[j - 1]);
        (std::swap(companions[i - 1], companions[j - 1]), ...);
      });
}

namespace detail {
template <class T, std::size_t Bytes>
concept element_of_size = sizeof(T) == Bytes;
}  // namespace detail

// --- keys only ---------------------------------------------------------------------------------
// Every member the lists and sets of core/containers use is defined in this header, so that
// they need no link to this library (which sits above them).
inline void quicksort_integers(int32_t first, int32_t last, int32_t* keys,
                               [[maybe_unused]] int32_t n_keys) {
  quicksort_keys(first, last, keys);
}
inline void quicksort_reals(int32_t first, int32_t last, float* keys,
                            [[maybe_unused]] int32_t n_keys) {
  quicksort_keys(first, last, keys);
}
inline void quicksort_doubles(int32_t first, int32_t last, double* keys,
                              [[maybe_unused]] int32_t n_keys) {
  quicksort_keys(first, last, keys);
}

// --- one companion -----------------------------------------------------------------------------
template <detail::element_of_size<4> C1>
void quicksort_integers_with_integers(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                      [[maybe_unused]] int32_t n_keys,
                                      [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

template <detail::element_of_size<4> C1>
void quicksort_reals_with_reals(int32_t first, int32_t last, float* keys, C1* c1,
                                [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

template <detail::element_of_size<8> C1>
void quicksort_doubles_with_doubles(int32_t first, int32_t last, double* keys, C1* c1,
                                    [[maybe_unused]] int32_t n_keys,
                                    [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

// Keys are column 1 of a two-column array of declared length n: (r, 1) at position r and
// (r, 2) at position n + r; column 2 moves with its row.
void quicksort_doubles_two_columns(int32_t first, int32_t last, double* array, int32_t n);

template <detail::element_of_size<4> C1>
void quicksort_integers_with_texts(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                   [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

template <detail::element_of_size<4> C1>
void quicksort_reals_with_integers(int32_t first, int32_t last, float* keys, C1* c1,
                                   [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

// Sparse rows: column indices with their values.
template <detail::element_of_size<8> C1>
void quicksort_integers_with_doubles(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                     [[maybe_unused]] int32_t n_keys,
                                     [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

// Values with their positions before the sort.
template <detail::element_of_size<4> C1>
void quicksort_doubles_with_integers(int32_t first, int32_t last, double* keys, C1* c1,
                                     [[maybe_unused]] int32_t n_keys,
                                     [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

// --- two or more companions --------------------------------------------------------------------
template <detail::element_of_size<8> C1, detail::element_of_size<8> C2>
void quicksort_doubles_with_two_longs(int32_t first, int32_t last, double* keys, C1* c1, C2* c2,
                                      [[maybe_unused]] int32_t n_keys,
                                      [[maybe_unused]] int32_t n_c1,
                                      [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<8> C1, detail::element_of_size<4> C2>
void quicksort_doubles_with_text_and_integers(int32_t first, int32_t last, double* keys, C1* c1,
                                              C2* c2, [[maybe_unused]] int32_t n_keys,
                                              [[maybe_unused]] int32_t n_c1,
                                              [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<4> C1, detail::element_of_size<4> C2>
void quicksort_doubles_with_two_integers(int32_t first, int32_t last, double* keys, C1* c1, C2* c2,
                                         [[maybe_unused]] int32_t n_keys,
                                         [[maybe_unused]] int32_t n_c1,
                                         [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<8> C1, detail::element_of_size<8> C2>
void quicksort_integers_with_two_longs(int32_t first, int32_t last, int32_t* keys, C1* c1, C2* c2,
                                       [[maybe_unused]] int32_t n_keys,
                                       [[maybe_unused]] int32_t n_c1,
                                       [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<4> C1, detail::element_of_size<8> C2>
void quicksort_integers_with_integer_and_double(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                                C2* c2, [[maybe_unused]] int32_t n_keys,
                                                [[maybe_unused]] int32_t n_c1,
                                                [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<4> C1, detail::element_of_size<4> C2>
void quicksort_integers_with_integer_and_texts(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                               C2* c2, [[maybe_unused]] int32_t n_keys,
                                               [[maybe_unused]] int32_t n_c1,
                                               [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<8> C1, detail::element_of_size<4> C2,
          detail::element_of_size<4> C3>
void quicksort_doubles_with_double_and_integers(int32_t first, int32_t last, double* keys, C1* c1,
                                                C2* c2, C3* c3, [[maybe_unused]] int32_t n_keys,
                                                [[maybe_unused]] int32_t n_c1,
                                                [[maybe_unused]] int32_t n_c2,
                                                [[maybe_unused]] int32_t n_c3) {
  quicksort_keys(first, last, keys, c1, c2, c3);
}

template <detail::element_of_size<8> C1, detail::element_of_size<8> C2,
          detail::element_of_size<8> C3>
void quicksort_doubles_with_longs_and_more(int32_t first, int32_t last, double* keys, C1* c1,
                                           C2* c2, C3* c3, [[maybe_unused]] int32_t n_keys,
                                           [[maybe_unused]] int32_t n_c1,
                                           [[maybe_unused]] int32_t n_c2,
                                           [[maybe_unused]] int32_t n_c3) {
  quicksort_keys(first, last, keys, c1, c2, c3);
}

// Sorts rows first_row..last_row of a column-major table of doubles (element (r, c) at position
// r + (c - 1) * rows) by their value in key_column, moving each row whole.
void quicksort_rows_by_column(int32_t first_row, int32_t last_row, double* table, int32_t rows,
                              int32_t columns, int32_t key_column);

template <detail::element_of_size<4> C1>
void quicksort_longs_with_integers(int32_t first, int32_t last, int64_t* keys, C1* c1,
                                   [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

template <detail::element_of_size<8> C1>
void quicksort_longs_with_longs(int32_t first, int32_t last, int64_t* keys, C1* c1,
                                [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1) {
  quicksort_keys(first, last, keys, c1);
}

template <detail::element_of_size<4> C1, detail::element_of_size<4> C2>
void quicksort_integers_with_two_integers(int32_t first, int32_t last, int32_t* keys, C1* c1,
                                          C2* c2, [[maybe_unused]] int32_t n_keys,
                                          [[maybe_unused]] int32_t n_c1,
                                          [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<8> C1, detail::element_of_size<8> C2>
void quicksort_longs_with_two_longs(int32_t first, int32_t last, int64_t* keys, C1* c1, C2* c2,
                                    [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1,
                                    [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

template <detail::element_of_size<8> C1, detail::element_of_size<1> C2>
void quicksort_integers_with_text(int32_t first, int32_t last, int32_t* keys, C1* c1, C2* c2,
                                  [[maybe_unused]] int32_t n_keys, [[maybe_unused]] int32_t n_c1,
                                  [[maybe_unused]] int32_t n_c2) {
  quicksort_keys(first, last, keys, c1, c2);
}

// --- heap sorts of 16-byte records -------------------------------------------------------------
// Four 32-bit fields; the whole record moves.
using SORT_RECORD = std::array<int32_t, 4>;

// Sorts records(1..n) ascending by field 3 (resp. 4) read as a single-precision real.
void heapsort_records_by_third_value(int32_t n, SORT_RECORD* records);
void heapsort_records_by_fourth_value(int32_t n, SORT_RECORD* records);

}  // namespace nolt
