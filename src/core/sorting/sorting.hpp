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
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace nolt {

namespace detail {

// Longest block of the branch-free scans (offsets fit a byte), and the shortest range that
// uses them.
inline constexpr int32_t partition_block = 128;
inline constexpr int64_t shortest_block_partition = 16;

// The offsets t (0 <= t < size, ascending) of the keys base + t that stop the scan from the left
// (not below x), and of the keys base - t that stop the scan from the right (not above x), in
// `list`; their count.
template <class Key, class KeyAt>
int32_t left_stops(const KeyAt& key, int32_t base, int32_t size, const Key& x, uint8_t* list) {
  int32_t n = 0;
  for (int32_t t = 0; t < size; ++t) {
    list[n] = static_cast<uint8_t>(t);
    n += !(key(base + t) < x);
  }
  return n;
}
template <class Key, class KeyAt>
int32_t right_stops(const KeyAt& key, int32_t base, int32_t size, const Key& x, uint8_t* list) {
  int32_t n = 0;
  for (int32_t t = 0; t < size; ++t) {
    list[n] = static_cast<uint8_t>(t);
    n += !(x < key(base - t));
  }
  return n;
}

// The key of a packed item (an offset in its high 32 bits above a companion's 32), the items
// laid one after another from position `first`, in the bytes of an array of doubles.
struct PACKED_ITEM_KEY {
  const double* items;
  int32_t first;
  uint64_t item(int32_t i) const {
    uint64_t v;
    std::memcpy(&v, items + (i - first), sizeof v);
    return v;
  }
  uint32_t operator()(int32_t i) const { return static_cast<uint32_t>(item(i) >> 32); }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Eight keys a step: the stops of eight items come as a mask, and the offsets of its set bits
// (a table's entry for the mask, plus the step's first offset) are written at once, in the
// order the scalar scan writes them. The list has room for the eight bytes of every step.
struct STOP_OFFSETS {
  uint64_t bytes[256];
  constexpr STOP_OFFSETS() : bytes{} {
    for (int m = 0; m < 256; ++m) {
      uint64_t v = 0;
      int k = 0;
      for (int b = 0; b < 8; ++b) {
        if ((m >> b) & 1) v |= static_cast<uint64_t>(b) << (8 * k++);
      }
      bytes[m] = v;
    }
  }
};
inline constexpr STOP_OFFSETS stop_offsets{};

// The high halves of the eight items at `from` (ascending addresses), in their order, offset so
// that a signed comparison orders them as unsigned keys.
__attribute__((target("avx2"))) inline __m256i packed_keys_of_eight(const double* from) {
  const __m256 a = _mm256_castpd_ps(_mm256_loadu_pd(from));
  const __m256 b = _mm256_castpd_ps(_mm256_loadu_pd(from + 4));
  const __m256i high = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
  const __m256i ordered = _mm256_permute4x64_epi64(high, 0xD8);
  return _mm256_xor_si256(ordered, _mm256_set1_epi32(static_cast<int32_t>(0x80000000U)));
}

// `from_left`: stops where the key is not below x, at items base + t; else where it is not
// above x, at items base - t.
__attribute__((target("avx2,popcnt"))) inline int32_t packed_stops_avx2(const PACKED_ITEM_KEY& key, int32_t base,
                                                                       int32_t size, uint32_t x, bool from_left,
                                                                       uint8_t* list) {
  const __m256i bound = _mm256_set1_epi32(static_cast<int32_t>(x ^ 0x80000000U));
  int32_t n = 0;
  int32_t t = 0;
  for (; t + 8 <= size; t += 8) {
    uint32_t mask;
    if (from_left) {
      const __m256i k = packed_keys_of_eight(key.items + (base + t - key.first));
      // Not below x: x is not above the key.
      mask = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(bound, k)))) & 0xFFU;
    } else {
      // Items base - t - 7 .. base - t: lane 7 - b holds offset t + b.
      const __m256i k = packed_keys_of_eight(key.items + (base - t - 7 - key.first));
      const __m256i reversed = _mm256_permutevar8x32_epi32(k, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
      mask = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(reversed, bound)))) & 0xFFU;
    }
    const uint64_t offsets = stop_offsets.bytes[mask] + static_cast<uint64_t>(t) * 0x0101010101010101ULL;
    std::memcpy(list + n, &offsets, sizeof offsets);
    n += __builtin_popcount(mask);
  }
  for (; t < size; ++t) {
    list[n] = static_cast<uint8_t>(t);
    n += from_left ? !(key(base + t) < x) : !(x < key(base - t));
  }
  return n;
}

// The same where the processor compares eight 64-bit integers at once (AVX-512), on the items
// themselves: a key is not below x where its item is not below x's lowest item (x above a
// companion of zeros), and not above x where its item is not above x's highest one (x above a
// companion of ones). The masks are those of the keys, and so are the offsets.
__attribute__((target("avx512f,popcnt"))) inline int32_t packed_stops_avx512(const PACKED_ITEM_KEY& key, int32_t base,
                                                                            int32_t size, uint32_t x, bool from_left,
                                                                            uint8_t* list) {
  const uint64_t lowest = static_cast<uint64_t>(x) << 32;
  int32_t n = 0;
  int32_t t = 0;
  if (from_left) {
    const __m512i bound = _mm512_set1_epi64(static_cast<long long>(lowest));
    for (; t + 8 <= size; t += 8) {
      const __m512i items = _mm512_loadu_si512(key.items + (base + t - key.first));
      const uint32_t mask = _mm512_cmpge_epu64_mask(items, bound);
      const uint64_t offsets = stop_offsets.bytes[mask] + static_cast<uint64_t>(t) * 0x0101010101010101ULL;
      std::memcpy(list + n, &offsets, sizeof offsets);
      n += __builtin_popcount(mask);
    }
  } else {
    const __m512i bound = _mm512_set1_epi64(static_cast<long long>(lowest | 0xFFFFFFFFU));
    // Items base - t - 7 .. base - t, turned so that lane b holds offset t + b.
    const __m512i turned = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    for (; t + 8 <= size; t += 8) {
      const __m512i items =
          _mm512_maskz_permutexvar_epi64(0xFF, turned, _mm512_loadu_si512(key.items + (base - t - 7 - key.first)));
      const uint32_t mask = _mm512_cmple_epu64_mask(items, bound);
      const uint64_t offsets = stop_offsets.bytes[mask] + static_cast<uint64_t>(t) * 0x0101010101010101ULL;
      std::memcpy(list + n, &offsets, sizeof offsets);
      n += __builtin_popcount(mask);
    }
  }
  for (; t < size; ++t) {
    list[n] = static_cast<uint8_t>(t);
    n += from_left ? !(key(base + t) < x) : !(x < key(base - t));
  }
  return n;
}

inline bool packed_stops_in_eights() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  return avx2;
}

// Whether the processor compares eight 64-bit integers at once (and counts and searches the
// bits of their masks). Every processor with AVX-512 counts leading zeros too (LZCNT came with
// the 2013 processors, AVX-512 after them), and not every compiler can ask for it by name.
inline bool packed_items_in_eights() {
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
  }();
  return avx512;
}

inline int32_t left_stops(const PACKED_ITEM_KEY& key, int32_t base, int32_t size, uint32_t x, uint8_t* list) {
  if (packed_items_in_eights()) return packed_stops_avx512(key, base, size, x, true, list);
  if (packed_stops_in_eights()) return packed_stops_avx2(key, base, size, x, true, list);
  return left_stops<uint32_t, PACKED_ITEM_KEY>(key, base, size, x, list);
}
inline int32_t right_stops(const PACKED_ITEM_KEY& key, int32_t base, int32_t size, uint32_t x, uint8_t* list) {
  if (packed_items_in_eights()) return packed_stops_avx512(key, base, size, x, false, list);
  if (packed_stops_in_eights()) return packed_stops_avx2(key, base, size, x, false, list);
  return right_stops<uint32_t, PACKED_ITEM_KEY>(key, base, size, x, list);
}
#endif

// The pass below swaps, in order, the k-th key from the left that is not below the pivot x with
// the k-th key from the right that is not above it, for as long as the first lies left of the
// second. This runs those swaps block by block: each block of keys at either end is read once,
// without branches, into the list of its positions that stop a scan, and the lists of the two
// ends are paired in order. The swaps and their order are those of the pass (ties and NaN
// keys included). i and j are left where the pass has them after the last swap made here, and
// every key between them is still in its place, so the pass goes on from there unchanged.
template <class Key, class KeyAt, class Swap>
void partition_by_blocks(int32_t& i, int32_t& j, const Key& x, const KeyAt& key_at, const Swap& swap_at) {
  // Local copies, which no store through the keys can reach: what they hold stays in
  // registers across the swaps.
  const KeyAt key = key_at;
  const Swap swap = swap_at;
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
      n_left = left_stops(key, left_base, left_size, x, left);
      used_left = 0;
      low += left_size;
    }
    if (fill_right) {
      right_base = high;
      n_right = right_stops(key, right_base, right_size, x, right);
      used_right = 0;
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

// The pass on a range whose keys all compare equal, which it reads without a comparison: each
// scan then stops at every key, so the pass swaps the k-th key with the k-th from the end (it
// reverses the range) and leaves the two halves on either side of its middle key (that one in
// place when the count is odd), each sorted the same way in turn. `reverse(a, b)` makes those
// swaps on a..b.
template <class Reverse>
void quicksort_equal_range(int32_t first, int32_t last, const Reverse& reverse) {
  while (first < last) {
    const int32_t count = last - first + 1;
    reverse(first, last);
    // first..j and i..last, of count / 2 keys each; the larger by the loop, as the pass does.
    const int32_t j = first + count / 2 - 1;
    const int32_t i = last - count / 2 + 1;
    quicksort_equal_range(i, last, reverse);
    last = j;
  }
}

// Whether every key of first..last compares equal to x, a key that equals itself: no key is
// then below or above another, NaN keys included, as the pass reads them.
template <class Key, class KeyAt>
bool all_keys_equal(int32_t first, int32_t last, const Key& x, const KeyAt& key) {
  if (!(x == x) || key(first) < x || x < key(first) || key(last) < x || x < key(last)) return false;
  for (int32_t t = first + 1; t < last; t += 64) {
    const int32_t end = std::min(last, t + 64);
    bool other = false;
    for (int32_t u = t; u < end; ++u) other |= key(u) < x || x < key(u);
    if (other) return false;
  }
  return true;
}

// The swaps of a reversal of a..b, one pair at a time.
template <class Swap>
struct SWAPPED_REVERSAL {
  Swap swap;
  void operator()(int32_t a, int32_t b) const {
    for (; a < b; ++a, --b) swap(a, b);
  }
};

// No pass of its own for short ranges.
struct NO_SHORT_SORT {
  static constexpr int64_t longest = 0;
  void operator()(int32_t, int32_t) const {}
};

// What the pass has left of a partition, i..j, made here where it can: false, with nothing done,
// where it cannot (the pass then makes it).
template <class Key, class KeyAt, class Swap>
bool partition_rest_by_masks(int32_t&, int32_t&, const Key&, const KeyAt&, const Swap&) {
  return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The rest i..j of a partition of packed items, at most 64 of them, with the scans' stops as
// bits (as quicksort_short_packed has them): each scan a search for the next bit, the same swaps
// in the same order. A scan that finds no stop in i..j goes on beyond it key by key, as the
// pass does (it stops at the first key past the rest at the latest), and i and j end where the
// pass leaves them.
template <class Swap>
__attribute__((target("avx512f,bmi,lzcnt"))) bool packed_partition_rest_avx512(int32_t& i, int32_t& j, uint32_t x,
                                                                              const PACKED_ITEM_KEY& key,
                                                                              const Swap& swap) {
  const int32_t first = i;
  const int32_t count = j - i + 1;
  if (count < 1 || count > 64) return false;
  const uint64_t lowest = static_cast<uint64_t>(x) << 32;
  const __m512i low_bound = _mm512_set1_epi64(static_cast<long long>(lowest));
  const __m512i high_bound = _mm512_set1_epi64(static_cast<long long>(lowest | 0xFFFFFFFFU));
  // Bit t: the item at first + t is not below x (stop_left), not above x (stop_right).
  uint64_t stop_left = 0, stop_right = 0;
  const double* const items = key.items + (first - key.first);
  for (int32_t c = 0; 8 * c < count; ++c) {
    const int32_t left = count - 8 * c;
    const auto lanes = static_cast<__mmask8>(left >= 8 ? 0xFFU : (1U << left) - 1U);
    const __m512i v = _mm512_maskz_loadu_epi64(lanes, items + 8 * c);
    stop_left |= static_cast<uint64_t>(_mm512_mask_cmpge_epu64_mask(lanes, v, low_bound)) << (8 * c);
    stop_right |= static_cast<uint64_t>(_mm512_mask_cmple_epu64_mask(lanes, v, high_bound)) << (8 * c);
  }
  int32_t a = 0, b = count - 1;  // i and j from first
  while (a <= b) {
    if (const uint64_t ahead = stop_left >> a; ahead != 0) {
      a += std::countr_zero(ahead);
    } else {
      int32_t p = first + count;
      while (key(p) < x) ++p;
      a = p - first;
    }
    if (const uint64_t behind = stop_right & (~uint64_t{0} >> (63 - b)); behind != 0) {
      b = 63 - std::countl_zero(behind);
    } else {
      int32_t p = first - 1;
      while (x < key(p)) --p;
      b = p - first;
    }
    if (a <= b) {
      swap(first + a, first + b);
      const uint64_t dl = ((stop_left >> a) ^ (stop_left >> b)) & 1U;
      const uint64_t dr = ((stop_right >> a) ^ (stop_right >> b)) & 1U;
      stop_left ^= dl << a | dl << b;
      stop_right ^= dr << a | dr << b;
      ++a;
      --b;
    }
  }
  i = first + a;
  j = first + b;
  return true;
}

template <class Swap>
bool partition_rest_by_masks(int32_t& i, int32_t& j, const uint32_t& x, const PACKED_ITEM_KEY& key,
                             const Swap& swap) {
  return packed_items_in_eights() && packed_partition_rest_avx512(i, j, x, key, swap);
}
#endif

// The quicksort pass shared by every member. `key(i)` gives the key at position i (copied as
// the pivot), `swap(i, j)` exchanges positions i and j in the keys and every companion.
// Sub-ranges first..j and i..last are disjoint, so sorting the smaller one by recursion and
// the larger one by the loop gives exactly the result of recursing on both in order, with a
// recursion depth bounded by log2(n) even on adversarial orders.
// `reverse(a, b)` makes the swaps of a reversal of a..b, at once where it can, and
// `short_sort(a, b)` makes those of the pass on a range of at most Short::longest keys.
template <class KeyAt, class Swap, class Reverse, class Short = NO_SHORT_SORT>
void quicksort_range(int32_t first, int32_t last, const KeyAt& key_at, const Swap& swap_at,
                     const Reverse& reverse, const Short& short_sort = {}) {
  // Local copies, which no store through the keys can reach.
  const KeyAt key = key_at;
  const Swap swap = swap_at;
  while (first < last) {
    if (static_cast<int64_t>(last) - first < Short::longest) {
      short_sort(first, last);
      return;
    }
    const auto x = key(static_cast<int32_t>((static_cast<int64_t>(first) + last) / 2));
    if (all_keys_equal(first, last, x, key)) {
      quicksort_equal_range(first, last, reverse);
      return;
    }
    int32_t i = first;
    int32_t j = last;
    if (static_cast<int64_t>(last) - first + 1 >= shortest_block_partition) {
      partition_by_blocks(i, j, x, key, swap);
    }
    if (!partition_rest_by_masks(i, j, x, key, swap)) {
      while (i <= j) {
        while (key(i) < x) ++i;
        while (x < key(j)) --j;
        if (i <= j) {
          swap(i, j);
          ++i;
          --j;
        }
      }
    }
    if (static_cast<int64_t>(j) - first < static_cast<int64_t>(last) - i) {
      quicksort_range(first, j, key, swap, reverse, short_sort);
      first = i;
    } else {
      quicksort_range(i, last, key, swap, reverse, short_sort);
      last = j;
    }
  }
}

template <class KeyAt, class Swap>
void quicksort_range(int32_t first, int32_t last, const KeyAt& key, const Swap& swap) {
  quicksort_range(first, last, key, swap, SWAPPED_REVERSAL<Swap>{swap});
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
      },
      [keys, companions...](int32_t a, int32_t b) {
        std::reverse(keys + (a - 1), keys + b);
        (std::reverse(companions + (a - 1), companions + b), ...);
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

namespace detail {

// Ranges shorter than this sort their keys as they are.
inline constexpr int64_t shortest_micrometre_range = 4096;

// The integer nearest v * 1e6 (|v| < 1e9), the product rounded on its own: no fused
// multiply-add can make two readings of one key differ.
inline int64_t nearest_micrometres(double v) {
#if defined(__x86_64__) && defined(__SSE2__)
  return _mm_cvtsd_si64(_mm_set_sd(v * 1e6));
#else
  return std::llrint(v * 1e6);
#endif
}

// A packed item read and written in the bytes of the doubles that hold it.
using PACKED_ITEM = uint64_t __attribute__((may_alias));

// Bit t of `stop_left` set where the key of item t (lo <= t <= hi) is not below x, of
// `stop_right` where it is not above, one item at a time.
struct SHORT_PACKED_STOPS {
  static void of(const PACKED_ITEM* a, int32_t lo, int32_t hi, uint32_t x, uint32_t& stop_left,
                 uint32_t& stop_right) {
    for (int32_t t = lo; t <= hi; ++t) {
      const uint32_t k = static_cast<uint32_t>(a[t] >> 32);
      stop_left |= static_cast<uint32_t>(k >= x) << t;
      stop_right |= static_cast<uint32_t>(k <= x) << t;
    }
  }
};

// The pass on packed items lo..hi (0 <= lo, hi <= 31), their keys in the high 32 bits, with the
// scans' stops as bits: bit t of `stop_left` is set where the key at t is not below the pivot,
// of `stop_right` where it is not above, and a swap swaps the two places' bits. Each scan is a
// search for the next bit, with no branch on each key, and the swaps are the scans' in their order
// (the middle pivot and the halves of quicksort_range). Two and three items take the pass's
// swaps as its cases give them.
// (Stops::of gives the stops, `part` sorts the two parts.)
template <class Stops, class Part>
__attribute__((always_inline)) inline void quicksort_short_packed_by(PACKED_ITEM* a, int32_t lo, int32_t hi,
                                                                     const Part& part) {
  const auto key = [](uint64_t v) { return static_cast<uint32_t>(v >> 32); };
  // Of two items the pivot is the first: the scan from the left stops on it, the one from the
  // right on the second where that is not above it, and the pass swaps them; or else at the
  // first, and swaps nothing.
  const auto pair = [&](PACKED_ITEM* p) {
    const uint64_t u = p[0], v = p[1];
    if (key(v) <= key(u)) {
      p[0] = v;
      p[1] = u;
    }
  };
  while (lo < hi) {
    if (hi == lo + 1) {
      pair(a + lo);
      return;
    }
    if (hi == lo + 2) {
      // Of u, v, w the pivot is v, on which both scans stop at the latest: the scan from the
      // left stops first on u where u is not below v, the one from the right on w where w is
      // not above v. Both: u and w swap, then v with itself. u alone: u and v swap, and u, w
      // are the pair that is left; w alone: v and w, then u and v are the pair; neither: no
      // swap but v's with itself.
      PACKED_ITEM* const p = a + lo;
      const uint64_t u = p[0], v = p[1], w = p[2];
      const bool left = key(u) >= key(v), right = key(w) <= key(v);
      if (left && right) {
        p[0] = w;
        p[2] = u;
      } else if (left) {
        p[0] = v;
        p[1] = u;
        pair(p + 1);
      } else if (right) {
        p[1] = w;
        p[2] = v;
        pair(p);
      }
      return;
    }
    const uint32_t x = static_cast<uint32_t>(a[(lo + hi) / 2] >> 32);
    uint32_t stop_left = 0, stop_right = 0;
    Stops::of(a, lo, hi, x, stop_left, stop_right);
    const uint32_t range = (0xFFFFFFFFU >> (31 - (hi - lo))) << lo;
    if ((stop_left & stop_right) == range) {
      quicksort_equal_range(lo, hi, [a](int32_t p, int32_t q) {
        for (; p < q; ++p, --q) std::swap(a[p], a[q]);
      });
      return;
    }
    int32_t i = lo, j = hi;
    for (;;) {
      i += std::countr_zero(stop_left >> i);
      j = 31 - std::countl_zero(stop_right & (0xFFFFFFFFU >> (31 - j)));
      if (i > j) break;
      std::swap(a[i], a[j]);
      const uint32_t dl = ((stop_left >> i) ^ (stop_left >> j)) & 1U;
      const uint32_t dr = ((stop_right >> i) ^ (stop_right >> j)) & 1U;
      stop_left ^= dl << i | dl << j;
      stop_right ^= dr << i | dr << j;
      ++i;
      --j;
      if (i > j) break;
    }
    if (j - lo < hi - i) {
      part(a, lo, j);
      lo = i;
    } else {
      part(a, i, hi);
      hi = j;
    }
  }
}

inline void quicksort_short_packed(PACKED_ITEM* a, int32_t lo, int32_t hi) {
  quicksort_short_packed_by<SHORT_PACKED_STOPS>(a, lo, hi, quicksort_short_packed);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same stops eight items at a time, on the items as packed_stops_avx512 reads them; the
// lanes of items outside lo..hi are masked off, and no such item is read.
struct SHORT_PACKED_STOPS_AVX512 {
  __attribute__((target("avx512f"))) static void of(const PACKED_ITEM* a, int32_t lo, int32_t hi, uint32_t x,
                                                    uint32_t& stop_left, uint32_t& stop_right) {
    const uint64_t lowest = static_cast<uint64_t>(x) << 32;
    const __m512i low_bound = _mm512_set1_epi64(static_cast<long long>(lowest));
    const __m512i high_bound = _mm512_set1_epi64(static_cast<long long>(lowest | 0xFFFFFFFFU));
    const uint32_t range = (0xFFFFFFFFU >> (31 - (hi - lo))) << lo;
    for (int32_t c = lo / 8; c <= hi / 8; ++c) {
      const auto lanes = static_cast<__mmask8>(range >> (8 * c));
      const __m512i items = _mm512_maskz_loadu_epi64(lanes, a + 8 * c);
      stop_left |= static_cast<uint32_t>(_mm512_mask_cmpge_epu64_mask(lanes, items, low_bound)) << (8 * c);
      stop_right |= static_cast<uint32_t>(_mm512_mask_cmple_epu64_mask(lanes, items, high_bound)) << (8 * c);
    }
  }
};

// (Flattened, so that the stops are made inline.)
__attribute__((target("avx512f"), flatten)) inline void quicksort_short_packed_avx512(PACKED_ITEM* a, int32_t lo,
                                                                                     int32_t hi) {
  quicksort_short_packed_by<SHORT_PACKED_STOPS_AVX512>(a, lo, hi, quicksort_short_packed_avx512);
}
#endif

// The pass on the short ranges of the packed items at `items` (item i at items[i - first]), in
// their place.
struct SHORT_PACKED_SORT {
  static constexpr int64_t longest = 32;
  double* items;
  int32_t first;
  void operator()(int32_t a, int32_t b) const {
    PACKED_ITEM* const range = reinterpret_cast<PACKED_ITEM*>(items + (a - first));
#if defined(__x86_64__) && defined(__GNUC__)
    if (packed_items_in_eights()) {
      quicksort_short_packed_avx512(range, 0, b - a);
      return;
    }
#endif
    quicksort_short_packed(range, 0, b - a);
  }
};

// What the keys read so far are: all whole micrometres m (m / 1e6, |m / 1e6| < 1e9), the lowest
// and highest m (a key out of that range counted as 0), whether some are 0 and 0 of a sign.
struct MICROMETRE_SCAN {
  bool whole = true;
  int64_t low = std::numeric_limits<int64_t>::max();
  int64_t high = std::numeric_limits<int64_t>::min();
  bool positive_zero = false, negative_zero = false;
};

inline void scan_micrometres(const double* from, const double* to, MICROMETRE_SCAN& s) {
  for (const double* p = from; p < to; ++p) {
    const double v = *p;
    const bool in_range = std::fabs(v) < 1e9;
    const int64_t m = nearest_micrometres(in_range ? v : 0.0);
    s.whole &= in_range && static_cast<double>(m) / 1e6 == v;
    s.positive_zero |= m == 0 && !std::signbit(v);
    s.negative_zero |= m == 0 && std::signbit(v);
    s.low = std::min(s.low, m);
    s.high = std::max(s.high, m);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four keys at a time: the product rounded to an integer in the current mode, as the
// conversion of nearest_micrometres rounds it, is m exactly as a double (|m| < 2^53), and so
// are its quotient, the lowest and the highest; the rest one by one.
__attribute__((target("avx2"))) inline void scan_micrometres_avx2(const double* from, const double* to,
                                                                 MICROMETRE_SCAN& s) {
  const __m256d limit = _mm256_set1_pd(1e9);
  const __m256d million = _mm256_set1_pd(1e6);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
  const __m256d zero = _mm256_setzero_pd();
  __m256d low = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  __m256d high = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
  __m256d whole = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int positive = 0, negative = 0;
  const double* p = from;
  for (; p + 4 <= to; p += 4) {
    const __m256d v = _mm256_loadu_pd(p);
    const __m256d in_range = _mm256_cmp_pd(_mm256_and_pd(v, magnitude), limit, _CMP_LT_OQ);
    const __m256d w = _mm256_and_pd(v, in_range);
    const __m256d m = _mm256_round_pd(_mm256_mul_pd(w, million), _MM_FROUND_CUR_DIRECTION);
    whole = _mm256_and_pd(whole, _mm256_and_pd(in_range, _mm256_cmp_pd(_mm256_div_pd(m, million), v, _CMP_EQ_OQ)));
    const int zeros = _mm256_movemask_pd(_mm256_cmp_pd(m, zero, _CMP_EQ_OQ));
    const int signs = _mm256_movemask_pd(v);
    positive |= zeros & ~signs;
    negative |= zeros & signs;
    low = _mm256_min_pd(low, m);
    high = _mm256_max_pd(high, m);
  }
  alignas(32) double lows[4], highs[4];
  _mm256_store_pd(lows, low);
  _mm256_store_pd(highs, high);
  if (p != from) {
    s.whole &= _mm256_movemask_pd(whole) == 0xF;
    s.positive_zero |= positive != 0;
    s.negative_zero |= negative != 0;
    for (int k = 0; k < 4; ++k) {
      s.low = std::min(s.low, static_cast<int64_t>(lows[k]));
      s.high = std::max(s.high, static_cast<int64_t>(highs[k]));
    }
  }
  scan_micrometres(p, to, s);
}

// The keys m / 1e6 again (-0 for m = 0 where `negative_zero`) and the companions, four items at
// a time: m as a double is low's plus the offset's, both exact and their sum too (|m| < 2^53).
// The count of items done.
__attribute__((target("avx2"))) inline int64_t unpack_micrometres_avx2(double* key, void* companion, int64_t count,
                                                                      int64_t low, bool negative_zero) {
  const __m256d million = _mm256_set1_pd(1e6);
  const __m256d lowest = _mm256_set1_pd(static_cast<double>(low));
  const __m256d half = _mm256_set1_pd(2147483648.0);
  const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000U));
  const __m256i halves = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d zero_key = negative_zero ? _mm256_set1_pd(-0.0) : zero;
  auto* const companions = static_cast<char*>(companion);
  int64_t t = 0;
  for (; t + 4 <= count; t += 4) {
    const __m256i items = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + t)), halves);
    const __m128i offsets = _mm256_castsi256_si128(items);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(companions + t * 4), _mm256_extracti128_si256(items, 1));
    const __m256d offset = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(offsets, flip)), half);
    __m256d v = _mm256_div_pd(_mm256_add_pd(lowest, offset), million);
    // A zero takes the sign the keys' zeros had, whatever the rounding mode made of low + offset.
    v = _mm256_blendv_pd(v, zero_key, _mm256_cmp_pd(v, zero, _CMP_EQ_OQ));
    _mm256_storeu_pd(key + t, v);
  }
  return t;
}
#endif

// Reads keys key[k..end - 1] into the scan (with AVX2 where the processor has it).
inline void scan_micrometres_of(const double* key, int64_t k, int64_t end, MICROMETRE_SCAN& scan) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (packed_stops_in_eights()) {
    scan_micrometres_avx2(key + k, key + end, scan);
    return;
  }
#endif
  scan_micrometres(key + k, key + end, scan);
}

// Whether keys the scan read, `count` of them, sort packed.
inline bool micrometres_pack(const MICROMETRE_SCAN& scan, int64_t count) {
  return count >= shortest_micrometre_range && scan.whole && !(scan.positive_zero && scan.negative_zero) &&
         scan.high - scan.low <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
}

// The pass on keys first..last (key[0] the first) that the scan found to pack, the companion
// of key[t] being companion_of(t) (32 bits), which end in companion[0 ..] as the keys'.
template <class CompanionOf, class C1>
void quicksort_packed_micrometres(int32_t first, int32_t last, double* key, const MICROMETRE_SCAN& scan,
                                  const CompanionOf& companion_of, C1* companion) {
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  const int64_t low = scan.low;
  const bool negative_zero = scan.negative_zero;
  // The items in the keys' place, read and written as bytes.
  const auto item = [key](int64_t t) {
    uint64_t v;
    std::memcpy(&v, key + t, sizeof v);
    return v;
  };
  for (int64_t t = 0; t < count; ++t) {
    const int64_t m = nearest_micrometres(key[t]);
    const uint64_t packed = static_cast<uint64_t>(m - low) << 32 | companion_of(t);
    std::memcpy(key + t, &packed, sizeof packed);
  }
  quicksort_range(
      first, last, PACKED_ITEM_KEY{key, first},
      [key, item, first](int32_t i, int32_t j) {
        const uint64_t a = item(i - first);
        const uint64_t b = item(j - first);
        std::memcpy(key + (i - first), &b, sizeof b);
        std::memcpy(key + (j - first), &a, sizeof a);
      },
      // Moving the doubles moves their bytes.
      [key, first](int32_t a, int32_t b) { std::reverse(key + (a - first), key + (b - first) + 1); },
      SHORT_PACKED_SORT{key, first});
  int64_t t = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (packed_stops_in_eights()) t = unpack_micrometres_avx2(key, companion, count, low, negative_zero);
#endif
  for (; t < count; ++t) {
    const uint64_t packed = item(t);
    const int64_t m = low + static_cast<int64_t>(packed >> 32);
    key[t] = m == 0 && negative_zero ? -0.0 : static_cast<double>(m) / 1e6;
    const auto c = static_cast<uint32_t>(packed);
    std::memcpy(companion + t, &c, sizeof c);
  }
}

// Keys that are all whole micrometres (m / 1e6 for integers m, as elevations from a DEM of
// integer micrometres are) and span less than 2^32 of them sort as their offsets from the
// lowest, 32 bits packed above the companion's 32 in the key's own 8 bytes. The map keeps the
// outcome of every comparison (m -> m / 1e6 is strictly increasing there), so the pass makes
// the same swaps and leaves the same tie order, a swap now moving one item; each key is then
// m / 1e6 again, its own bits. False, with nothing changed, for any other keys (a NaN, an
// infinity, a fraction of a micrometre, zeros of both signs, a wider span).
template <class C1>
bool quicksort_micrometre_keys(int32_t first, int32_t last, double* keys, C1* c1) {
  const int64_t count = static_cast<int64_t>(last) - first + 1;
  if (count < shortest_micrometre_range) return false;
  double* const key = keys + (first - 1);
  C1* const companion = c1 + (first - 1);
  MICROMETRE_SCAN scan;
  for (int64_t k = 0; k < count && scan.whole; k += 1024) scan_micrometres_of(key, k, std::min(count, k + 1024), scan);
  if (!micrometres_pack(scan, count)) return false;
  const auto companion_of = [companion](int64_t t) {
    uint32_t c;
    std::memcpy(&c, companion + t, sizeof c);
    return c;
  };
  quicksort_packed_micrometres(first, last, key, scan, companion_of, companion);
  return true;
}

}  // namespace detail

// Values with their positions before the sort.
template <detail::element_of_size<4> C1>
void quicksort_doubles_with_integers(int32_t first, int32_t last, double* keys, C1* c1,
                                     [[maybe_unused]] int32_t n_keys,
                                     [[maybe_unused]] int32_t n_c1) {
  if (detail::quicksort_micrometre_keys(first, last, keys, c1)) return;
  quicksort_keys(first, last, keys, c1);
}

// Positions 1..n sorted by the keys key_of(p): keys(r) and order(r) end as
// quicksort_doubles_with_integers leaves keys(p) = key_of(p) and order(p) = p, the keys being
// read as they are written, and the positions made as the items are packed.
template <class KeyOf>
void quicksort_positions_by_keys(int32_t n, const KeyOf& key_of, double* keys, int32_t* order) {
  const int64_t count = n;
  detail::MICROMETRE_SCAN scan;
  for (int64_t k = 0; k < count; k += 1024) {
    const int64_t end = std::min(count, k + 1024);
    for (int64_t t = k; t < end; ++t) keys[t] = key_of(static_cast<int32_t>(t + 1));
    if (scan.whole) detail::scan_micrometres_of(keys, k, end, scan);
  }
  if (detail::micrometres_pack(scan, count)) {
    detail::quicksort_packed_micrometres(
        1, n, keys, scan, [](int64_t t) { return static_cast<uint32_t>(t + 1); }, order);
    return;
  }
  for (int32_t p = 1; p <= n; ++p) order[p - 1] = p;
  quicksort_keys(1, n, keys, order);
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

// The single-precision companions of the sparse matrices' column sorts: the 4-byte rules
// above, under the names their callers use.
inline void quicksort_integers_with_floats(int32_t first, int32_t last, int32_t* keys, float* c1,
                                           int32_t n_keys, int32_t n_c1) {
  quicksort_integers_with_integers(first, last, keys, c1, n_keys, n_c1);
}
inline void quicksort_integers_with_integer_and_float(int32_t first, int32_t last, int32_t* keys,
                                                      int32_t* c1, float* c2, int32_t n_keys,
                                                      int32_t n_c1, int32_t n_c2) {
  quicksort_integers_with_two_integers(first, last, keys, c1, c2, n_keys, n_c1, n_c2);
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
