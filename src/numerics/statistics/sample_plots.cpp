// The two histogram plots of a sample. Placeholder bodies: the gnuplot plots are written by
// the plotting code; until then these draw nothing.

#include "numerics/statistics/sample.hpp"

namespace nolt {

void SAMPLE::plot_histogram() const {}

void SAMPLE::plot_cumulative_histogram() const {}

}  // namespace nolt
