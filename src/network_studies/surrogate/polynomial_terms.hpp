#pragma once
// The terms of a polynomial in V variables up to total degree D (the exponent table shared by
// the surrogate fit and the verification of a stored model), and the Gauss-Legendre rules of
// the Gauss-point share samples.

#include <cstdint>
#include <vector>

#include "core/containers/array.hpp"
#include "core/containers/sets.hpp"

namespace nolt {

// C(V + D, D), the number of terms of degree at most D in V variables; 0 for V < 1 or D < 0.
int32_t polynomial_term_count(int32_t variables, int32_t degree);

// The partitions of d into positive parts, each in non-increasing order: the first part runs
// from d down to 1, each following one from the smaller of the previous part and the remainder
// down to 1 ([d], [d - 1, 1], ..., [1, ..., 1]). With `print`, the first part of each completed
// partition is written as one console line.
void enumerate_combination_sets(int32_t d, std::vector<std::vector<int32_t>>& partitions,
                                bool print = false);
// The distinct arrangements of `entries`, by recursive exchange: for i = 1 .. size - 1 the
// entry at i is exchanged in turn with each entry j = i .. size, the positions after i are
// arranged, and the exchange is undone; a complete arrangement is appended unless it is
// already in `arrangements`.
void enumerate_combinations(std::vector<int32_t>& entries,
                            std::vector<std::vector<int32_t>>& arrangements);

// Allocates `exponents` with K rows and V columns, zeroes it and fills one row per monomial of
// degree D down to 1: by partition, then by arrangement. Rows beyond the monomials stay zero
// (the last row of a table of C(V + D, D) rows is the constant term); rows that the table
// lacks are not written. `print`: the partition lines of the enumeration.
void build_polynomial_exponents(Array2<int32_t>& exponents, int32_t terms, int32_t variables,
                                int32_t degree, bool print = false);

// Gauss-Legendre rules on [-1, 1] for 1 to `max_points` points: member k of each set holds the
// k nodes in ascending order and their weights.
class LEGENDRE_POLYNOM {
 public:
  virtual ~LEGENDRE_POLYNOM() = default;

  // Rules of 1 to 7 points are the stored 15-digit constants; larger ones are computed
  // (Newton's method on the three-term recurrence from Chebyshev estimates, to 1e-15).
  virtual void build_gauss_legendre_rules();
  // Every stored node x becomes (b - a)/2 x + (a + b)/2; the weights stay.
  virtual void map_legendre_points_to_interval(double a, double b);
  // The same mapping under the name the site pattern groups and the model checks use.
  void map_nodes_to_interval(double a, double b) { map_legendre_points_to_interval(a, b); }

  int32_t max_points = 0;
  DYNAMIC_SET_OF_DOUBLE node_sets;
  DYNAMIC_SET_OF_DOUBLE weight_sets;
};

// The k-point rule on [-1, 1], nodes ascending (k >= 1).
void gauss_legendre_rule(int32_t k, std::vector<double>& nodes, std::vector<double>& weights);

}  // namespace nolt
