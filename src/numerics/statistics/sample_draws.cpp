// The random draws of a sample: each creates one MCG31 stream seeded with the next value of
// the process-wide minimal standard sequence, draws n numbers into a buffer, deletes the
// stream and attaches the numbers as an owned copy, all included, in the order drawn.

#include <algorithm>

#include "core/numerics/minimal_standard.hpp"
#include "numerics/statistics/sample.hpp"
#include "platform/random/vsl_streams.hpp"

namespace nolt {

namespace {

// The statuses of the stream routines are not examined: a refused parameter leaves numbers
// that are not a number.
template <class Generate>
void draw_into(SAMPLE& sample, int32_t n, Generate generate) {
  Array1<double> buffer(std::max(n, 0));
  const int32_t seed = minimal_standard_next();
  VSL_STREAM_PTR stream;
  vslnewstream_(stream, vsl_brng_mcg31, seed);
  generate(stream, n, buffer.data());
  vsldeletestream_(stream);
  sample.initsample_1D(buffer);
}

}  // namespace

void SAMPLE::draw_gaussian_sample(double mean, double std_deviation, int32_t n) {
  draw_into(*this, n, [&](const VSL_STREAM_PTR& s, int32_t count, double* r) {
    vdrnggaussian_(vsl_method_gaussian_icdf, s, count, r, mean, std_deviation);
  });
}

void SAMPLE::draw_gamma_sample(double shape, double scale, double displacement, int32_t n) {
  draw_into(*this, n, [&](const VSL_STREAM_PTR& s, int32_t count, double* r) {
    vdrnggamma_(vsl_method_gamma_standard, s, count, r, shape, displacement, scale);
  });
}

void SAMPLE::draw_uniform_sample(const std::array<double, 2>& bounds, int32_t n) {
  draw_into(*this, n, [&](const VSL_STREAM_PTR& s, int32_t count, double* r) {
    vdrnguniform_(vsl_method_uniform_standard, s, count, r, bounds[0], bounds[1]);
  });
}

void SAMPLE::draw_beta_sample(double p, double q, double displacement, double scale, int32_t n) {
  draw_into(*this, n, [&](const VSL_STREAM_PTR& s, int32_t count, double* r) {
    vdrngbeta_(vsl_method_beta_standard, s, count, r, p, q, displacement, scale);
  });
}

}  // namespace nolt
