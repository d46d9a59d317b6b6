#pragma once
// Counting functions and recursive enumerations of permutations and integer partitions. The
// uncertainty methods size their point sets with the binomial coefficient; the polynomial
// surrogate enumerates the partitions of a total degree and then the distinct arrangements of
// each partition, which gives every exponent vector of that degree.
//
// All integers are 32-bit and the divisions truncate towards zero, so the results for
// arguments outside the natural range follow from the conventions below (for example the
// binomial coefficient of 3 among 2 is (2 / -1) / 6 = 0). Products beyond the 32-bit range
// wrap modulo 2^32 (factorials above 12!); a division by a wrapped zero gives 0.

#include <cstdint>

#include "core/containers/array.hpp"
#include "core/containers/lists.hpp"
#include "core/containers/sets.hpp"

namespace nolt {

// n! for n >= 0; -1 for any negative n.
int32_t factorial(int32_t n);

// n! / (n - k)!, the divisor taken as 1 when n = k and -1 when n < k (so k > n gives -n!).
int32_t count_arrangements(int32_t k, int32_t n);

// (n! / (n - k)!) / k!, each factorial under the conventions above ((n - k)! is 1 when n = k
// and -1 when n < k), both divisions truncating, in that order.
int32_t binomial_coefficient(int32_t k, int32_t n);

// Exchanges a(i) and a(j).
void swap_two_positions(Array1<int32_t>& a, int32_t i, int32_t j);

// Appends to the list every permutation of a(k..n), with a(1..k-1) in front, as blocks of n
// values, in the order of the exchange recursion: for (1, 2, 3) from k = 1 the blocks are 123,
// 132, 213, 231, 321, 312. a is back in its order on return.
void enumerate_permutations(Array1<int32_t>& a, int32_t k, int32_t n,
                            DYNAMIC_LIST_OF_INTEGER& list);

// As enumerate_permutations, but a block equal to one already in the list (the list read as
// consecutive blocks of n values) is not appended again: each distinct arrangement once, in
// the order of its first appearance.
void enumerate_distinct_permutations(Array1<int32_t>& a, int32_t k, int32_t n,
                                     DYNAMIC_LIST_OF_INTEGER& list);

// Called with (N, N, 1), appends to the set every partition of N into non-increasing parts,
// in decreasing lexicographic order, each as a new member of increment 1; the largest part
// of each is written on its own console line. `parts` holds the parts of the partition being
// built and needs at least N entries.
void enumerate_partitions(int32_t remaining, int32_t largest, int32_t depth, Array1<int32_t>& parts,
                          DYNAMIC_SET_OF_INTEGERS& set);

}  // namespace nolt
