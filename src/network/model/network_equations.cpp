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

std::function<void(NETWORK_BERNOULLI&)>& network_program_evaluator() {
  static std::function<void(NETWORK_BERNOULLI&)> evaluator;
  return evaluator;
}

std::function<void(NETWORK_BERNOULLI&, int32_t, int32_t)>& network_step_preparer() {
  static std::function<void(NETWORK_BERNOULLI&, int32_t, int32_t)> preparer;
  return preparer;
}

std::function<bool(NETWORK_BERNOULLI&, int32_t)>& network_program_settler() {
  static std::function<bool(NETWORK_BERNOULLI&, int32_t)> settler;
  return settler;
}

NETWORK_RUN_OPERATIONS& network_run_operations() {
  static NETWORK_RUN_OPERATIONS table;
  return table;
}

}  // namespace nolt
