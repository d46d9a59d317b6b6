#include "network/model/network_equations.hpp"

namespace nolt {

NETWORK_EQUATIONS& network_equations() {
  static NETWORK_EQUATIONS table;
  return table;
}

}  // namespace nolt
