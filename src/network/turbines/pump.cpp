#include "network/turbines/pump.hpp"

namespace nolt {

void PUMP_LINEAR::reset_pump_arrays() {
  discharge.fill(0.0);
  initial_condition.fill(0.0);
  ramp_clock = 0.0;
  running = false;
  stopping = false;
  start_held = false;
  connected = true;
  start_limit = 1000;
}

}  // namespace nolt
