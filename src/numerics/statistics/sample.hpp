#pragma once
// Module STATISTICS: the statistical sample. A sample attaches to a set of double values (a
// view of the caller's array or an owned copy) with one inclusion flag per value (a value is
// included when the lowest bit of its flag is set), and gives the count of included values,
// the mean and central moments, the extremes, a histogram of classes and quantiles read from
// it. Four operations fill it with random numbers (normal, gamma, uniform, beta) whose streams
// are seeded from the process-wide minimal standard sequence.
//
// Operations are virtual, in the order of the sample's operation table, and call each other
// through the sample's dynamic type so that a derived sample's replacement is honoured.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/containers/array.hpp"
#include "numerics/statistics/sample_array.hpp"

namespace nolt {

// Extremes of a sample whose extremes were never computed.
inline constexpr double sample_max_mark = -9.999e203;
inline constexpr double sample_min_mark = 9.999e203;
// Classes of a histogram built without a class count.
inline constexpr int32_t sample_default_class_count = 500;
// Flag written for an included value.
inline constexpr uint8_t sample_included_flag = 255;

class SAMPLE {
 public:
  SAMPLE() = default;
  SAMPLE(const SAMPLE&) = default;
  SAMPLE& operator=(const SAMPLE&) = default;
  SAMPLE(SAMPLE&&) = default;
  SAMPLE& operator=(SAMPLE&&) = default;
  // finalize_sample: frees what the sample owns; a view stays with its owner.
  virtual ~SAMPLE();

  // 1. Attaches x (any stride) as a copy, or as a view when `view` is true; a mask given is
  //    always kept as a view of the caller's flags, one per value.
  virtual void initsample_1D(VectorView<double> x,
                             std::optional<VectorView<uint8_t>> mask = std::nullopt,
                             bool view = false);
  // 2. Copies a two-dimensional array column by column (first index fastest), and its mask.
  virtual void initsample_2D(const Array2<double>& a, const Array2<uint8_t>* mask = nullptr);
  // 3. Keeps the included cells of a single-precision grid, column by column, widened.
  virtual void init_sample_from_real_2d(const Array2<float>& g,
                                        const Array2<uint8_t>* mask = nullptr);
  // 4. Sets the four moments and empties both counts; values and classes stay.
  virtual void set_sample_moments(double m1, double m2, double m3, double m4);
  // 5. Detaches the values and mask (freeing what is owned) and frees the class arrays.
  virtual void release_sample_data();
  // 6. Mean and central moments 2 .. order (default 4) of the included values; with weights,
  //    the weight at each value's own position, used as given (not divided by their sum).
  virtual void compute_sample_moments(const Array1<double>* weights = nullptr,
                                      std::optional<int32_t> order = std::nullopt);
  // 7. Largest and smallest included value.
  virtual void evalMaxMin();
  // 8. (max_value, min_value), as stored.
  virtual std::pair<double, double> get_sample_extremes() const;
  // 9 to 11. From the stored moments.
  virtual double get_sample_std_deviation() const;
  virtual double get_sample_skewness() const;
  virtual double get_sample_kurtosis() const;
  // 12. Histogram of n_classes (default 500, at least 1) equal classes over the extremes.
  virtual void build_sample_histogram(std::optional<int32_t> n_classes = std::nullopt);
  // 13. Upper bound of the class where the cumulated count reaches n_included p.
  virtual double get_sample_quantile_double(double p) const;
  // 14. The same scanned from the top class, in single precision: lower bound of that class.
  virtual double get_sample_quantile_single(float p) const;
  // 15 to 18. n random numbers of the law, attached as an owned copy in the order drawn.
  virtual void draw_gaussian_sample(double mean, double std_deviation, int32_t n);
  virtual void draw_gamma_sample(double shape, double scale, double displacement, int32_t n);
  virtual void draw_uniform_sample(const std::array<double, 2>& bounds, int32_t n);
  virtual void draw_beta_sample(double p, double q, double displacement, double scale, int32_t n);
  // 19, 20. Gnuplot plots of the relative and cumulated relative class frequencies.
  virtual void plot_histogram() const;
  virtual void plot_cumulative_histogram() const;

  // Whether a value's flag marks it included (lowest bit set).
  static bool is_included(uint8_t flag) { return (flag & 1u) != 0; }

  SampleArray<double> sample_values;
  SampleArray<uint8_t> sample_mask;
  bool owns_values = false;
  bool owns_mask = false;
  int32_t n_values = 0;
  int32_t n_included = 0;
  // 1: mean; 2, 3, 4: second, third and fourth central moment.
  Array1<double> moments = Array1<double>(4);
  double max_value = sample_max_mark;
  double min_value = sample_min_mark;
  // Classes 1 .. n_classes; bound k = min_value + (k - 1) class_width, k = 1 .. n_classes + 1.
  Array1<int32_t> class_counts;
  Array1<double> class_bounds;
  double class_width = 0.0;
  int32_t n_classes = 0;
};

// The first class whose cumulated count (from class 1) reaches `target`; 0 for a target
// below 1; class 500 (the last class of a shorter array) when the cumulated count of the
// first 500 classes stays below the target.
int32_t find_class_of_cumulated_count(const Array1<int32_t>& counts, int32_t target);

// Position in percent of 500 classes at which the cumulated count reaches `target`,
// interpolated linearly inside the class found (classes past 500 are not read); 0 for a
// target below 1, and the end of the last class read when the count stays below the target.
float find_cumulated_count_position(const Array1<int32_t>& counts, int32_t target);

}  // namespace nolt
