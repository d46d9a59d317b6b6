#pragma once
// Adaptive quadrature of a function over a finite interval (Gauss-Kronrod rules with
// bisection of the interval of largest error), for the soil laws' integrals.

#include <array>
#include <cstdint>
#include <functional>

namespace nolt {

// The record of five reals handed unchanged to the integrand at every evaluation.
using DQAG_RECORD = std::array<double, 5>;

// f(x, record).
using DqagIntegrand = std::function<double(double x, const DQAG_RECORD& record)>;

struct DqagResult {
  double result = 0.0;  // approximation of the integral
  double abserr = 0.0;  // estimate of the absolute error
  int32_t neval = 0;    // number of integrand evaluations
  // 0 success; 1 maximum number of subdivisions reached; 2 round-off prevents the requested
  // tolerance; 3 extremely bad integrand behaviour; 6 invalid input (result, abserr, neval and
  // last are then 0).
  int32_t ier = 0;
  int32_t last = 0;  // number of subintervals used
};

// Integral of f over [a, b] to max(epsabs, epsrel * |integral|). key 1 to 6 picks the
// 7-15, 10-21, 15-31, 20-41, 25-51 or 30-61 point Gauss-Kronrod pair (below 1 counts as 1,
// above 6 as 6); at most `limit` subintervals. Invalid input (both tolerances unreachable,
// limit below 1) prints "abnormal return from dqag " and the error line, and returns ier 6.
DqagResult dqag(const DqagIntegrand& f, double a, double b, double epsabs, double epsrel,
                int32_t key, const DQAG_RECORD& record, int32_t limit = 500);

}  // namespace nolt
