#pragma once
// The exit status of a host program: what its run returns, or the status of a stop that ends
// it (the stop has printed its message).

#include "core/console/stop.hpp"

namespace nolt {

template <class RUN>
int host_status(RUN&& run) {
  try {
    return run();
  } catch (const ProcessStop& s) {
    return s.status();
  }
}

}  // namespace nolt
