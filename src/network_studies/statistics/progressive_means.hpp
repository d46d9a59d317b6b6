#pragma once
// Running means of the chamber results of a Monte Carlo study, progressive standard deviations
// at analysis points every s configurations, the 95 % half-widths of the means there, and the
// convergence count: from how many configurations on no later analysis point has a chamber
// whose half-width is over the acceptance threshold.

#include <cstdint>
#include <string_view>

#include "core/containers/array.hpp"

namespace nolt {

// R(k, 1) = X(k, 1); R(k, i + 1) = (i R(k, i) + X(k, i + 1)) / (i + 1), the counts taken in
// single precision. R is allocated M x N here.
void compute_running_means(const Array2<double>& results, int32_t chambers, int32_t n,
                           Array2<double>& means);

// Column j of `deviations` (M x P, P = N / s): sqrt(sum_{m <= n_j} (R(k, m) - X(k, m))^2 / n_j)
// with n_j = j s; over(j) is set when a chamber's half-width 1.96 S / sqrt(n_j) (root in single
// precision) is strictly over the threshold, or is not a number (it holds the first such
// chamber, whose number and half-width are printed, point after point, once the loop ends): a
// result that is not a number never counts as settled.
// The analysis points run on `threads` OpenMP threads, one at a time in turn (the cost of a
// point grows with j).
void compute_progressive_deviations(const Array2<double>& results, const Array2<double>& means,
                                    int32_t chambers, int32_t n, int32_t threads, int32_t step,
                                    double threshold, Array2<double>& deviations,
                                    Array1<int32_t>& over);

// The count a serial pass over the analysis points gives: n of the first point after the last
// one over the threshold; -1 when none is over; 0 when the last one is.
int32_t convergence_count(const Array1<int32_t>& over, int32_t step);

// The whole export: running means (returned), deviations, the convergence count (returned),
// the STD file (count, then one line of deviations per analysis point) and the mean file (the
// running means after 1 .. P configurations), each line holding the first three chambers (the
// existing ones when there are fewer). A step below 1 stops.
void implement_progressiv_mean(int32_t& chambers, const Array2<double>& results, int32_t& threads,
                               int32_t& n, int32_t& step, double threshold, Array2<double>& means,
                               int32_t& count, std::string_view std_file,
                               std::string_view mean_file);

}  // namespace nolt
