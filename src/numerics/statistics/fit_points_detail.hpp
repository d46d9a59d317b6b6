#pragma once
// Internal helpers of the fitting problem shared by its set-up and its iteration.

#include <cstdint>
#include <span>

namespace nolt::detail {

// Parameter count, outputs per point and parameter count offset of a law kind; false (and
// nothing set) for kind 0 and codes outside the law table.
bool law_counts(int32_t kind, int32_t n_variables, int32_t& n_params, int32_t& n_outputs,
                int32_t& offset);

// Outputs f1 (and f2 for the paired laws) of law `kind` at the point x with the parameters
// p (laws -101 to -200 write their derived coefficient into p, with stationary abscissa z);
// false, with nothing set, for kind 0 and codes outside the table.
bool evaluate_law(int32_t kind, std::span<const double> x, std::span<double> p, double z,
                  double& f1, double& f2);

// (v - lo) / (hi - lo), and 0 for an empty range.
double scaled(double v, double lo, double hi);

}  // namespace nolt::detail
