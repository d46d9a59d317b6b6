#pragma once
// COMPARATOR: a test series (as a rule simulated) and a reference series (as a rule observed)
// brought onto common whole-second times, and the criteria that judge the one by the other.
//
// Operations are virtual in the order of the operation table (slots 0 to 11) and call each
// other through it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/containers/array.hpp"
#include "core/dates/intervals.hpp"

namespace nolt {

class COMPARATOR {
 public:
  Array1<int64_t> times;
  Array1<double> test_values;
  Array1<double> ref_values;
  int32_t nb = 0;
  double correlation = 0.0;
  double determination = 0.0;
  double nash = 0.0;
  double nash_offset = 0.0;
  double agreement = 0.0;
  double mean_squared_error = 0.0;
  int64_t rise_lag = 0;
  // Periods of the Nash-Sutcliffe efficiency, in seconds since 1970; none: the whole series.
  DYNAMIC_LIST_OF_INTERVALS periods;

  virtual ~COMPARATOR() = default;

  // 0. Copies series on one grid; interpolates others linearly on `count` (else the larger
  //    length) regular times over their overlap.
  virtual void comparator(const Array1<int64_t>& t_ref, const Array1<double>& q_ref,
                          const Array1<int64_t>& t_test, const Array1<double>& q_test,
                          std::optional<int32_t> count = std::nullopt);
  // 1. Releases the aligned series and aligns again.
  virtual void reinitialise_comparator(const Array1<int64_t>& t_ref, const Array1<double>& q_ref,
                                       const Array1<int64_t>& t_test, const Array1<double>& q_test,
                                       std::optional<int32_t> count = std::nullopt);
  // 2. The times, and the reference (column 1) and test (column 2) values.
  virtual void get_aligned_series(Array1<int64_t>& times_out, Array2<double>& table_out) const;
  // 3. A header line and one line per common time: time, reference, test.
  virtual void write_comparison_file(std::string_view file_name) const;
  // 4. Time of the test's first maximum minus that of the reference's.
  virtual int64_t compute_peak_time_lag() const;
  // 5. Agreement, mean squared error, Nash-Sutcliffe, the same with peaks together, correlation.
  virtual void compute_all_criteria();
  // 6. Over the periods, rows with a zero or an unmeasured reference left out (an unmeasured
  //    reference, no number or a no-data marker, judges no criterion).
  virtual void compute_nash_sutcliffe();
  // 7. With the series shifted so that their first maxima coincide.
  virtual void compute_nash_sutcliffe_with_offset();
  // 8. Linear correlation and its square.
  virtual void compute_correlation();
  void compute_correlation_coefficient() { compute_correlation(); }
  // 9. Index of agreement.
  virtual void compute_index_of_agreement();
  // 10. Mean of the squared differences.
  virtual double compute_mean_squared_error();
  // 11. Rise time of the test minus rise time of the reference (-1 for a series that never rises).
  virtual void compute_rise_time_lag();

  // Aligned rows whose reference was measured (neither no number nor a no-data marker): with
  // none, no criterion has anything to judge.
  int32_t count_measured_references() const;
};

}  // namespace nolt
