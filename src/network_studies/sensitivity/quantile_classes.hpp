#pragma once
// Classes of study results by cumulative fractions of their sorted values: the quartiles of
// the sensitivity-index tables (by column or by slice), the fraction classes of one vector and
// the client-count classes of the chambers.
//
// Every classification runs one walk over the values sorted ascending: class g ends at the
// sorted position trunc(float(N) * f(g)), the class rises by at most one per position, the
// limit of class g below the last is the first value of class g + 1 and the last limit is the
// largest value. A value that is not a number is put after every other value, takes class 0
// and no part in the walk (the other values are classified as though it were not there); the
// largest value is the largest number.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"
#include "network/model/network.hpp"

namespace nolt {

// trunc(N * f), N passed through single precision first.
int32_t fraction_class_end(int32_t count, double fraction);

// The walk over sorted(1..n): position_class(k) the class of sorted position k, limits(g) set
// for every class g (below the last) into which the walk steps; other limits are untouched.
// One fraction gives one class and records no limit.
void walk_fraction_classes(const double* sorted, int32_t n, const Array1<double>& fractions,
                           Array1<double>& limits, Array1<int32_t>& position_class);

// values(1..n) sorted ascending with rows(1..n) alongside, the values that are not numbers
// moved after the others; the count of numbers.
int32_t sort_values_with_rows(double* values, int32_t* rows, int32_t n);

// Quartile-like classes of every column of values (n rows: the chambers for row kind 1, the
// pipes otherwise): classes(row, column) and limits(1..P, column); a value below 1e-10 takes
// class 1. Each column comes back sorted. values must hold n rows at least and classes n rows
// by the columns of values, else the study stops naming the array.
void compute_group_quantile_classes(const NETWORK_BERNOULLI& network, int32_t class_count,
                                    Array2<double>& values, Array2<int32_t>& classes,
                                    Array2<double>& limits, int32_t row_kind);

// Equal-count classes of one value per item (n the chambers for item kind 1, the pipes
// otherwise): classes(1..n) from 1 to class_count and bounds(1..class_count), both created
// here; class g ends at the rank trunc(n * g / class_count), bound g below the last is the
// first value of class g + 1 and the last bound the largest value. A value below 1e-10 takes
// class 1. values must hold n entries, else the study stops naming them; they are not changed.
void classify_by_equal_counts(const NETWORK_BERNOULLI& network, int32_t class_count,
                              const Array1<double>& values, Array1<int32_t>& classes,
                              Array1<double>& bounds, int32_t item_kind);

// The same for every slice values(h, 1..n, k) of a table (a, chambers, c): classes(row, k, h)
// and limits(1..P, k, h), both created here. Each slice comes back sorted over its n entries.
void compute_slice_quantile_classes(const NETWORK_BERNOULLI& network, int32_t class_count,
                                    Array3<double>& values, Array3<int32_t>& classes,
                                    Array3<double>& limits);

// Classes of values(1..count) by the fractions: classes(order(k)) for the row order(k) of
// sorted position k, limits(1..nf). values and order come back sorted; limits and classes
// are created when empty (nf and count entries) and cleared.
void classify_by_fractions(Array1<int32_t>& order, int32_t count, Array1<double>& values,
                           const Array1<double>& fractions, Array1<double>& limits,
                           Array1<int32_t>& classes);

// The clients of a chamber: its client numbers added in order, the sum truncated toward zero
// after every addition.
int32_t chamber_client_count(const CHAMBER& chamber);

// The client count and its class (0 for a chamber without clients) of every chamber, and the
// file `file_name` of the nf class limits, one per line. A limit whose class the walk never
// reaches is that of the class below it (0 for the first).
void write_client_percentages(const NETWORK_BERNOULLI& network, const Array1<double>& fractions,
                              Array1<int32_t>& client_class, Array1<int32_t>& client_count,
                              std::string_view file_name);

}  // namespace nolt
