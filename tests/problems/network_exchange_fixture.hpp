#pragma once
// One exchange position of a chamber for the network problem tests: the position reads *value
// at every step, counted with `sign` (+1 an inflow), base and factor 1.

#include <cstdint>

#include "network/chambers/chamber.hpp"

namespace nolt::test {

inline int32_t add_chamber_exchange(CHAMBER& ch, double* value, double sign) {
  const int32_t e = ++ch.link_count;
  for (int32_t t = 1; t <= ch.link_values.size(2); ++t) ch.link_values(e, t) = value;
  ch.link_sign(e) = sign;
  ch.link_kind(e) = 0;
  ch.exchange_base(e) = 1.0;
  ch.exchange_count = 1;
  ch.exchange_factor.allocate(1);
  ch.exchange_factor.fill(1.0);
  ch.demand_coefficient = 1.0;
  return e;
}

}  // namespace nolt::test
