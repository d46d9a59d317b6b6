#include "numerics/gsl/gsl_errors.hpp"

#include <gsl/gsl_errno.h>

namespace nolt {

void switch_gsl_error_handler_off() {
  static const bool done = [] {
    gsl_set_error_handler_off();
    return true;
  }();
  (void)done;
}

}  // namespace nolt
