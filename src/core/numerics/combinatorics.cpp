#include "core/numerics/combinatorics.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {

namespace {

// Product modulo 2^32, as the 32-bit results wrap past 12!.
int32_t wrapping_product(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Division truncating towards zero; the two quotients that have no 32-bit value (a wrapped
// zero divisor, and the most negative value over -1) give 0 and the wrapped value.
int32_t truncating_divide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}

// (n - k)! under the conventions of the arrangements: 1 when n = k, -1 when n < k.
int32_t remaining_factorial(int32_t k, int32_t n) {
  if (n == k) return 1;
  if (n < k) return -1;
  return wrapping_product(n - k, factorial(n - k - 1));
}

// Stops unless positions low..high of the array exist; an empty range touches nothing.
void check_positions(const Array1<int32_t>& a, int64_t low, int64_t high, const char* what) {
  if (low > high) return;
  if (low < a.lbound() || high > a.ubound()) {
    stop(std::string(what) + ": positions " + std::to_string(low) + " to " + std::to_string(high) +
         " asked of an array of positions " + std::to_string(a.lbound()) + " to " +
         std::to_string(a.ubound()));
  }
}

// The positions an enumeration of a(k..n) touches: the exchanges of k..n (none when k = n)
// and the read of a(1..n) for each block.
void check_permutation_positions(const Array1<int32_t>& a, int32_t k, int32_t n, const char* what) {
  if (k > n) return;  // nothing to exchange and no block
  int64_t low = k < n ? k : std::numeric_limits<int64_t>::max();
  int64_t high = k < n ? n : std::numeric_limits<int64_t>::min();
  if (n >= 1) {
    low = std::min<int64_t>(low, 1);
    high = std::max<int64_t>(high, n);
  }
  check_positions(a, low, high, what);
}

bool block_already_listed(const Array1<int32_t>& a, int32_t n,
                          const DYNAMIC_LIST_OF_INTEGER& list) {
  // A block of no value appends nothing, whatever the list holds.
  if (n < 1) return true;
  const int32_t blocks = list.count / n;
  for (int32_t j = 1; j <= blocks; ++j) {
    bool same = true;
    for (int32_t i = 1; i <= n && same; ++i) same = list.values((j - 1) * n + i) == a(i);
    if (same) return true;
  }
  return false;
}

void permute(Array1<int32_t>& a, int32_t k, int32_t n, DYNAMIC_LIST_OF_INTEGER& list,
             bool distinct) {
  if (k == n) {
    if (distinct && block_already_listed(a, n, list)) return;
    for (int32_t i = 1; i <= n; ++i) list.add_to_list_of_integer(a(i));
    return;
  }
  for (int32_t i = k; i <= n; ++i) {
    swap_two_positions(a, k, i);
    permute(a, k + 1, n, list, distinct);
    swap_two_positions(a, k, i);
  }
}

}  // namespace

int32_t factorial(int32_t n) {
  if (n == 0) return 1;
  if (n < 0) return -1;
  // 34! and every factorial above it hold 2^32 as a factor, so their 32-bit value is 0; this
  // also keeps the recursion from going as deep as a large n.
  if (n >= 34) return 0;
  return wrapping_product(n, factorial(n - 1));
}

int32_t count_arrangements(int32_t k, int32_t n) {
  return truncating_divide(factorial(n), remaining_factorial(k, n));
}

int32_t binomial_coefficient(int32_t k, int32_t n) {
  return truncating_divide(truncating_divide(factorial(n), remaining_factorial(k, n)),
                           factorial(k));
}

void swap_two_positions(Array1<int32_t>& a, int32_t i, int32_t j) {
  const int32_t t = a(i);
  a(i) = a(j);
  a(j) = t;
}

void enumerate_permutations(Array1<int32_t>& a, int32_t k, int32_t n,
                            DYNAMIC_LIST_OF_INTEGER& list) {
  check_permutation_positions(a, k, n, "enumerate_permutations");
  permute(a, k, n, list, false);
}

void enumerate_distinct_permutations(Array1<int32_t>& a, int32_t k, int32_t n,
                                     DYNAMIC_LIST_OF_INTEGER& list) {
  check_permutation_positions(a, k, n, "enumerate_distinct_permutations");
  permute(a, k, n, list, true);
}

void enumerate_partitions(int32_t remaining, int32_t largest, int32_t depth, Array1<int32_t>& parts,
                          DYNAMIC_SET_OF_INTEGERS& set) {
  if (remaining == 0) {
    // The member holds parts(1..depth - 1); a part array without position 1 shows 0.
    check_positions(parts, 1, depth - 1, "enumerate_partitions");
    write_list() << (parts.lbound() <= 1 && parts.ubound() >= 1 ? parts(1) : int32_t{0});
    set.add_list_to_set_of_integers(1);
    DYNAMIC_LIST_OF_INTEGER& member = set.members(set.count);
    for (int32_t i = 1; i <= depth - 1; ++i) member.add_to_list_of_integer(parts(i));
    return;
  }
  // A part is placed at this depth only when one of 1..largest fits in what remains; the
  // partition then reads parts(1..depth). Nothing placed (a negative number, no part allowed)
  // stores nothing and needs no room.
  if (std::min(largest, remaining) >= 1) {
    check_positions(parts, std::min(depth, 1), depth, "enumerate_partitions");
  }
  for (int32_t p = largest; p >= 1; --p) {
    if (p <= remaining) {
      parts(depth) = p;
      enumerate_partitions(remaining - p, p, depth + 1, parts, set);
    }
  }
}

}  // namespace nolt
