#include "numerics/quadrature/dqag.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_integration.h>

#include <algorithm>
#include <cfloat>
#include <exception>

#include "core/console/console.hpp"
#include "numerics/gsl/gsl_errors.hpp"

namespace nolt {

namespace {

struct Call {
  const DqagIntegrand* f;
  const DQAG_RECORD* record;
  std::exception_ptr failure;
};

double evaluate(double x, void* params) {
  auto* call = static_cast<Call*>(params);
  if (call->failure) return 0.0;
  try {
    return (*call->f)(x, *call->record);
  } catch (...) {
    // An exception must not unwind through the C library; it is raised again after it.
    call->failure = std::current_exception();
    return 0.0;
  }
}

int gsl_rule(int32_t key) {
  switch (std::clamp<int32_t>(key, 1, 6)) {
    case 1:
      return GSL_INTEG_GAUSS15;
    case 2:
      return GSL_INTEG_GAUSS21;
    case 3:
      return GSL_INTEG_GAUSS31;
    case 4:
      return GSL_INTEG_GAUSS41;
    case 5:
      return GSL_INTEG_GAUSS51;
    default:
      return GSL_INTEG_GAUSS61;
  }
}

}  // namespace

DqagResult dqag(const DqagIntegrand& f, double a, double b, double epsabs, double epsrel,
                int32_t key, const DQAG_RECORD& record, int32_t limit) {
  switch_gsl_error_handler_off();
  DqagResult out;
  // Invalid input: no tolerance can be met, or no room for a single interval.
  if ((epsabs <= 0.0 && epsrel < std::max(50.0 * DBL_EPSILON, 0.5e-28)) || limit < 1) {
    out.ier = 6;
    write_list() << "abnormal return from dqag ";
    write_list() << "error number =" << out.ier << ", message level =" << int32_t{1};
    return out;
  }
  gsl_integration_workspace* work = gsl_integration_workspace_alloc(static_cast<size_t>(limit));
  if (work == nullptr) {
    out.ier = 6;
    write_list() << "abnormal return from dqag ";
    write_list() << "error number =" << out.ier << ", message level =" << int32_t{1};
    return out;
  }
  Call call{&f, &record, nullptr};
  gsl_function fn;
  fn.function = &evaluate;
  fn.params = &call;
  double result = 0.0;
  double abserr = 0.0;
  const int status = gsl_integration_qag(&fn, a, b, epsabs, epsrel, static_cast<size_t>(limit),
                                         gsl_rule(key), work, &result, &abserr);
  const auto intervals = static_cast<int32_t>(work->size);
  gsl_integration_workspace_free(work);
  if (call.failure) std::rethrow_exception(call.failure);

  out.result = result;
  out.abserr = abserr;
  out.last = intervals;
  // Each subinterval is evaluated once by the rule, and each bisection evaluates two halves;
  // the Kronrod rules have 15, 21, 31, 41, 51 and 61 points.
  const int32_t rule = std::clamp<int32_t>(key, 1, 6);
  const int32_t points = rule == 1 ? 15 : 10 * rule + 1;
  out.neval = points * (2 * std::max(intervals, 1) - 1);
  switch (status) {
    case GSL_SUCCESS:
      out.ier = 0;
      break;
    case GSL_EMAXITER:
      out.ier = 1;
      break;
    case GSL_EROUND:
      out.ier = 2;
      break;
    case GSL_ESING:
      out.ier = 3;
      break;
    default:
      // Input that the library refused: reported as invalid, with nothing computed.
      out = DqagResult{};
      out.ier = 6;
      write_list() << "abnormal return from dqag ";
      write_list() << "error number =" << out.ier << ", message level =" << int32_t{1};
      break;
  }
  return out;
}

}  // namespace nolt
