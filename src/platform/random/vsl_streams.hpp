#pragma once
// The statistical random streams that the random draws of a sample call: one stream per draw,
// created with a basic generator and an integer seed, filled by one generator routine per law,
// then deleted. The only basic generator is MCG31, the 31-bit multiplicative congruential
// generator x <- 1132489760 x mod (2^31 - 1); a given seed always gives the same numbers.
//
// Methods (each a published standard algorithm):
//  - uniform on [a, b): a + (b - a) u with u = x / (2^31 - 1), one state step per number;
//  - gaussian, inverse distribution function: mean + sigma * PHI^-1(u), one step per number,
//    PHI^-1 by Wichura's algorithm AS 241 (PPND16, relative error about 1e-16);
//  - gamma: Marsaglia and Tsang's squeeze-and-reject method (ACM TOMS 26, 2000) for shapes of
//    at least 1, its normals taken by the inverse distribution function from the same stream;
//    shapes below 1 through G(alpha) = G(alpha + 1) U^(1/alpha);
//  - beta: Cheng's rejection algorithms BB (both shapes above 1) and BC (otherwise)
//    (Communications of the ACM 21, 1978).
// A routine given parameters outside its law's domain returns vsl_error_bad_parameters and
// fills the buffer with quiet NaN, so that a bad request never passes for a drawn number.

#include <cstdint>
#include <memory>

namespace nolt {

// Basic generator and method codes of the stream interface.
inline constexpr int32_t vsl_brng_mcg31 = 1048576;
inline constexpr int32_t vsl_method_uniform_standard = 0;
inline constexpr int32_t vsl_method_gaussian_icdf = 2;
inline constexpr int32_t vsl_method_gamma_standard = 0;
inline constexpr int32_t vsl_method_beta_standard = 0;

// Status codes returned by the routines.
inline constexpr int32_t vsl_status_ok = 0;
inline constexpr int32_t vsl_error_bad_generator = -1;
inline constexpr int32_t vsl_error_bad_method = -2;
inline constexpr int32_t vsl_error_bad_parameters = -3;
inline constexpr int32_t vsl_error_no_stream = -4;

// The MCG31 basic generator: x <- 1132489760 x mod (2^31 - 1). The seed is taken modulo
// 2^31 - 1 (as an unsigned 32-bit value); a seed that gives 0 starts from 1, since 0 is a
// fixed point of a multiplicative generator.
class MCG31 {
 public:
  static constexpr uint32_t multiplier = 1132489760u;
  static constexpr uint32_t modulus = 2147483647u;

  explicit MCG31(int32_t seed = 1);
  // Advances the state and returns it, in [1, 2^31 - 2].
  uint32_t next() {
    state_ = static_cast<uint32_t>(static_cast<uint64_t>(state_) * multiplier % modulus);
    return state_;
  }
  // The new state divided by the modulus: in (0, 1), never 0 nor 1.
  double uniform() { return static_cast<double>(next()) / static_cast<double>(modulus); }
  uint32_t state() const { return state_; }

 private:
  uint32_t state_;
};

// One random stream: its basic generator code and state.
struct VSL_STREAM {
  int32_t brng = vsl_brng_mcg31;
  MCG31 generator;
};
using VSL_STREAM_PTR = std::unique_ptr<VSL_STREAM>;

// Creates a stream of basic generator `brng` (only MCG31) seeded with `seed`.
int32_t vslnewstream_(VSL_STREAM_PTR& stream, int32_t brng, int32_t seed);
// Deletes the stream (the handle becomes empty).
int32_t vsldeletestream_(VSL_STREAM_PTR& stream);

// n numbers of the normal law (mean a, standard deviation sigma > 0) into r(0 .. n-1).
int32_t vdrnggaussian_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double a,
                       double sigma);
// n numbers a + beta G, G gamma of shape alpha > 0 and unit scale (beta > 0).
int32_t vdrnggamma_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r,
                    double alpha, double a, double beta);
// n numbers uniform on [a, b), a < b.
int32_t vdrnguniform_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double a,
                      double b);
// n numbers a + beta B, B beta of shapes p > 0 and q > 0 on [0, 1] (beta > 0).
int32_t vdrngbeta_(int32_t method, const VSL_STREAM_PTR& stream, int32_t n, double* r, double p,
                   double q, double a, double beta);

// The inverse of the standard normal distribution function for p in (0, 1) (AS 241); -inf at
// 0, +inf at 1, NaN outside [0, 1].
double inverse_normal_cdf(double p);

}  // namespace nolt
