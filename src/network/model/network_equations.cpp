#include "network/model/network_equations.hpp"

namespace nolt {

NETWORK_EQUATIONS& network_equations() {
  static NETWORK_EQUATIONS table;
  return table;
}

std::function<void(NETWORK_BERNOULLI&)>& network_program_builder() {
  static std::function<void(NETWORK_BERNOULLI&)> builder;
  return builder;
}

NETWORK_RUN_OPERATIONS& network_run_operations() {
  static NETWORK_RUN_OPERATIONS table;
  return table;
}

}  // namespace nolt
