#pragma once
// Helpers of the delay, unit-hydrograph and rain tests: travel times laid on the valley by
// hand, so that its bands are known in closed form.

#include "hydrology/basin/subbasin/subbasin_test_support.hpp"

namespace nolt::test {

// Every channel cell (6, j), j = 3..10, a = j - 3 whole steps of dt from the outlet (plus
// 0.5 s); each hillside cell q cells from the channel 0.75 q steps later than its channel cell.
inline void set_valley_delays(Valley& v, int32_t dt) {
  using namespace valley;
  v.sub.time_step = dt;
  for (int32_t j = 3; j <= valley_rows + 1; ++j) {
    const double river = (j - 3) * dt + 0.5;
    v.at(valley_c, j).values(7) = river;
    for (int32_t q = 1; q <= valley_w; ++q) {
      v.at(valley_c - q, j).values(7) = river + 0.75 * q * dt;
      v.at(valley_c + q, j).values(7) = river + 0.75 * q * dt;
    }
  }
}

}  // namespace nolt::test
