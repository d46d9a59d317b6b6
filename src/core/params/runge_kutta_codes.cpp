#include "core/params/runge_kutta_codes.hpp"

namespace nolt {

RUNGE_KUTTA_CODE runge_kutta_scheme_of_code(int32_t code, bool network_codes) {
  if (network_codes && code == 20) code = 2;
  if (network_codes && code == 300) code = 3;
  switch (code) {
    case 1:
      return {1, "Euler Scheme"};
    case 2:
      return {2, "RK Scheme 2x"};
    case 21:
      return {2, "RK Scheme 21"};
    case 22:
      return {2, "RK Scheme 22"};
    case 3:
      return {3, "RK Scheme 3xx"};
    case 311:
      return {3, "RK Scheme 31a"};
    case 312:
      return {3, "RK Scheme 31b"};
    case 313:
      return {3, "RK Scheme 31c"};
    default:
      break;
  }
  if (code >= 23 && code <= 299) return {2, ""};
  if (code >= 301) return {3, ""};
  return {0, ""};
}

}  // namespace nolt
