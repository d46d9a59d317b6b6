#pragma once
// Samples with weights and a probability law fitted by the method of moments: a
// three-parameter gamma law (Pearson type III) or a normal law, with their density,
// distribution function and quantile, and the gnuplot plots of the fitted law.

#include <cstdint>
#include <optional>

#include "core/containers/array.hpp"
#include "numerics/statistics/sample.hpp"

namespace nolt {

// Mark returned for a probability outside [0, 1] and for a gamma value below the location.
inline constexpr double fitted_law_mark = -9999.0;

class WEIGHTED_SAMPLE : public SAMPLE {
 public:
  // Its moments: with the stored weights when there are any (the weights argument is not
  // used), without weights otherwise.
  void compute_sample_moments(const Array1<double>* weights = nullptr,
                              std::optional<int32_t> order = std::nullopt) override;

  // Attaches a copy of the values (a mask given stays a view), then stores a copy of the
  // weights, one per value position. A second call replaces the weights.
  virtual void init_weighted_sample(VectorView<double> values, const Array1<double>& weights,
                                    std::optional<VectorView<uint8_t>> mask = std::nullopt);

  void compute_weighted_sample_moments(const Array1<double>* ignored_weights = nullptr,
                                       std::optional<int32_t> order = std::nullopt);

  // One weight per value, indexed like sample_values; not allocated until set.
  Array1<double> weights;
};

// Gamma law of shape k = shape_minus_one + 1 and scale b, shifted by location:
// density (x - location)^(k-1) exp(-(x - location)/b) / (b^k Gamma(k)) above the location.
class GAMMA_LAW_SAMPLE : public WEIGHTED_SAMPLE {
 public:
  // Parameters from the stored moments. A sample of negative skewness is negated first (a
  // view is first copied, so the caller's values stay unchanged) and its moments recomputed:
  // the law then describes -x.
  virtual void fit_gamma_law();
  // Moments replaced by those of the law: mean, variance, third central moment, 0.
  virtual void set_gamma_moments();
  // 0 below the location.
  virtual double gamma_density(double x) const;
  // Density over [max(lowest, location), highest) with the sample's values (and weights), and
  // the area up to `value` when one is given.
  virtual void plot_gamma_fit(double lowest, double highest,
                              std::optional<double> value = std::nullopt) const;
  // Distribution function from the location to the 0.999 quantile.
  virtual void plot_cumulative_gamma(std::optional<double> value = std::nullopt) const;
  // Probability of a value <= x; -9999 below the location.
  virtual double gamma_cdf(double x) const;
  // Value of cumulative probability p; -9999 outside [0, 1].
  virtual double gamma_quantile(double p) const;
  // The law operations under the names shared by both law classes.
  double law_density(double x) const { return gamma_density(x); }
  double law_cdf(double x) const { return gamma_cdf(x); }
  double law_quantile(double p) const { return gamma_quantile(p); }

  double location = 0.0;
  double shape_minus_one = 0.0;
  double scale = 0.0;
};

class NORMAL_LAW_SAMPLE : public WEIGHTED_SAMPLE {
 public:
  // Mean and standard deviation from the stored moments.
  virtual void fit_normal_law();
  // Moments replaced by those of the law: mu, sigma^2, 0, 0.
  virtual void set_normal_moments();
  virtual double normal_density(double x) const;
  virtual void plot_normal_fit(double lowest, double highest,
                               std::optional<double> value = std::nullopt) const;
  // Distribution function from the 0.001 to the 0.999 quantile.
  virtual void plot_cumulative_normal(std::optional<double> value = std::nullopt) const;
  virtual double normal_cdf(double x) const;
  // Value of cumulative probability p; -9999 outside [0, 1].
  virtual double normal_quantile(double p) const;
  // The law operations under the names shared by both law classes.
  double law_density(double x) const { return normal_density(x); }
  double law_cdf(double x) const { return normal_cdf(x); }
  double law_quantile(double p) const { return normal_quantile(p); }

  double sigma = 0.0;
  double mu = 0.0;
};

}  // namespace nolt
