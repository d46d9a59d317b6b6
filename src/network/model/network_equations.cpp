#include "network/model/network_equations.hpp"

namespace nolt {

NETWORK_EQUATIONS& network_equations() {
  static NETWORK_EQUATIONS table;
  return table;
}

NETWORK_RUN_OPERATIONS& network_run_operations() {
  static NETWORK_RUN_OPERATIONS table;
  return table;
}

}  // namespace nolt
