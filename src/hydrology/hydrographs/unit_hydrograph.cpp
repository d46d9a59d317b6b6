#include "hydrology/hydrographs/unit_hydrograph.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/files/folders.hpp"
#include "core/files/open_file.hpp"
#include "core/files/whole_file.hpp"
#include "core/params/generic_parameters.hpp"
#include "core/text/text.hpp"
#include "core/variant/library_variant.hpp"

namespace nolt {
namespace {

constexpr int32_t buffer_size = unit_hydrograph_buffer_size;
constexpr const char* header_group = "My UH Header";

// The first lines of the shape-4 warning, for every shape whose values exceed the buffer.
void warn_truncation(int64_t needed) {
  write_list() << "WARNING : the number of elements in the UH is" << static_cast<int32_t>(needed)
               << ", which is above 1000 elements!";
  write_list() << "The following UH will be trucated to 1000 elements";
}

// Number of buffer values a shape writes, cut to the buffer with the warning.
int32_t fit_to_buffer(int64_t needed) {
  if (needed <= buffer_size) return static_cast<int32_t>(std::max<int64_t>(needed, 0));
  warn_truncation(needed);
  return buffer_size;
}

// Ramp k / m for k = 1..m, within the first `limit` values.
void fill_rising_limb(Array1<double>& b, int32_t m, int32_t limit) {
  for (int32_t k = 1; k <= std::min(m, limit); ++k) b(k) = static_cast<double>(k) / m;
}

// Steps per hour of the shapes in hours; the step 0 becomes an hour.
double steps_per_hour(int32_t& time_step) {
  if (time_step == 0) time_step = 3600;
  return 3600.0 / time_step;
}

// S(k) - S(k - 1) for k = 1..n, with S(0) = 0 and S(n) = 1 (the two routing curves).
template <class Curve>
void fill_s_curve_differences(Array1<double>& b, int32_t n, Curve s_curve) {
  double previous = 0.0;
  for (int32_t k = 1; k <= n; ++k) {
    const double s = k == n ? 1.0 : s_curve(k);
    b(k) = s - previous;
    previous = s;
  }
}

// An input the series marks missing, or that holds no number: no rain is known at that step.
bool missing_input(double v) { return v == discrete_missing_value || std::isnan(v); }

// The inputs 1..min(t, count) that reach step t: the ordinate of input k at t is t - k + 1.
struct STEP_WINDOW {
  int32_t first = 1;
  int32_t last = 0;
};
STEP_WINDOW window_of_step(int32_t t, int32_t n, const DISCRETE_VARIABLE& series) {
  const int32_t c = std::min<int32_t>(series.count, static_cast<int32_t>(series.values.size()));
  return {std::max(1, t - n + 1), std::min(t, c)};
}

std::string header_name(std::string_view directory) { return join_path(directory, "unit_hydro.hdr"); }
std::string values_name(std::string_view directory) { return join_path(directory, "unit_hydro.dat"); }

}  // namespace

double normalise_vector(Array1<double>& values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  if (sum > 0.0) {
    for (double& v : values) v /= sum;
  }
  return sum;
}

void fill_gamma_unit_hydrograph(Array1<double>& buffer, double shape, double time_to_peak,
                                int32_t time_step) {
  buffer.allocate(buffer_size);
  buffer.fill(0.0);
  const double a = shape;
  const double k = (time_to_peak / 3600.0) / (a - 1.0);  // hours
  const double c = std::pow(a - 1.0, a - 1.0) * std::exp(1.0 - a) / (k * std::tgamma(a));
  for (int32_t i = 1; i <= buffer_size; ++i) {
    const double r = static_cast<double>(int64_t{i} * time_step) / time_to_peak;
    buffer(i) = c * std::pow(r, a - 1.0) * std::exp((1.0 - a) * r) * std::exp(a - 1.0);
    // At least 19 values, so that a slow start is not taken for the tail; and the tail only
    // after the peak (r = 1): a rising limb still below 1e-4 at value 19, as a time to peak of
    // many steps gives, would otherwise end the hydrograph before its peak, and the
    // normalisation would then put its whole volume into the first hours.
    if (i == 500 || (buffer(i) <= 1e-4 && i >= 19 && r >= 1.0)) break;
  }
}

void UNIT_HYDROGRAPH::compute_unit_hydrograph() {
  Array1<double> b(buffer_size);
  b.fill(0.0);
  switch (uh_type) {
    case 1:
      if (time_step == 0) time_step = 3600;
      if (!(shape_parameter > 1.0)) {
        write_list() << "WARNING : the number of linear reservoirs of the UH must be above 1,"
                        " the UH is empty";
        break;
      }
      // A time constant of no length, or below 0, gives ordinates that are no number.
      if (!(time_parameter > 0.0)) {
        write_list() << "WARNING : the time constant of the UH must be above 0, the UH is empty";
        break;
      }
      fill_gamma_unit_hydrograph(b, shape_parameter, time_parameter * 3600.0, time_step);
      break;
    case 2: {
      const double per_hour = steps_per_hour(time_step);
      const auto m = static_cast<int32_t>(per_hour * time_parameter);
      if (m <= 0) break;
      const int32_t limit = fit_to_buffer(2 * int64_t{m} - 1);
      fill_rising_limb(b, m, limit);
      for (int32_t j = 1; j <= m - 1 && m + j <= limit; ++j) b(m + j) = b(m - j);
      break;
    }
    case 3: {
      const double per_hour = steps_per_hour(time_step);
      const auto m = static_cast<int32_t>(per_hour * time_parameter);
      const auto e = static_cast<int32_t>(per_hour * base_time);
      // A negative time to peak would start the falling limb before the first ordinate.
      if (m < 0) {
        write_list() << "WARNING : the time to peak of the UH must not be negative,"
                        " the UH is empty";
        break;
      }
      const int32_t limit = fit_to_buffer(std::max(e, m));
      fill_rising_limb(b, m, limit);
      for (int32_t j = 1; j <= e - m && m + j <= limit; ++j) {
        b(m + j) = 1.0 - static_cast<double>(j) / (e - m);
      }
      // A triangle that peaks at the start and ends within two steps leaves no value above 0:
      // its whole water comes out in the first step. Without an ordinate it came out nowhere.
      if (m == 0 && e <= 1) b(1) = 1.0;
      break;
    }
    case 4: {
      int32_t h = static_cast<int32_t>(delay_counts.size());
      nb_ordinates = h;
      if (h > buffer_size) {
        int64_t lost = 0;
        int64_t total = 0;
        for (int32_t k = 1; k <= h; ++k) {
          total += delay_counts(k);
          if (k > buffer_size) lost += delay_counts(k);
        }
        warn_truncation(h);
        write_list() << "This represents a loss of " << static_cast<int32_t>(lost)
                     << " elements out of " << static_cast<int32_t>(total);
        h = buffer_size;
        nb_ordinates = h;
      }
      for (int32_t k = 1; k <= h; ++k) b(k) = delay_counts(k);
      if (h >= 3) {
        // Every mean from the unsmoothed counts.
        for (int32_t k = 2; k <= h - 1; ++k) {
          b(k) = (static_cast<double>(delay_counts(k - 1)) + delay_counts(k) + delay_counts(k + 1)) /
                 3.0;
        }
      }
      break;
    }
    case 5:
    case 6: {
      const double t = time_parameter;
      const double x = shape_parameter;
      const double dt = time_step;
      if (t == 0.0 || time_step == 0) {
        write_list() << "WARNING : the time base and the time step of the UH must not be 0,"
                        " the UH is empty";
        break;
      }
      const int32_t n = nb_ordinates + 1 > buffer_size ? fit_to_buffer(int64_t{nb_ordinates} + 1) - 1
                                                       : nb_ordinates;
      if (uh_type == 5) {
        fill_s_curve_differences(b, n, [&](int32_t k) { return std::pow(k * dt / t, x); });
      } else {
        const double j = std::ceil(t / dt);
        fill_s_curve_differences(b, n, [&](int32_t k) {
          return k < j ? 0.5 * std::pow(k * dt / t, x) : 1.0 - 0.5 * std::pow(2.0 - k * dt / t, x);
        });
      }
      break;
    }
    default:
      break;
  }
  normalise_unit_hydrograph(b);
}

void UNIT_HYDROGRAPH::normalise_unit_hydrograph(Array1<double>& values) {
  const auto m = static_cast<int32_t>(values.size());
  const int32_t first = static_cast<int32_t>(values.lbound());
  double sum = 0.0;
  for (const double v : values) sum += v;
  if (!(sum > 0.0)) {
    nb_ordinates = 0;
    return;
  }
  int32_t n = m;
  while (n > 0 && values(first + n - 1) == 0.0) --n;
  for (double& v : values) v /= sum;
  ordinates.allocate(n);
  reversed_ordinates.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    ordinates(k) = values(first + k - 1);
    reversed_ordinates(k) = values(first + n - k);
  }
  nb_ordinates = n;
}

double UNIT_HYDROGRAPH::convolve_unit_hydrograph_at_step(int32_t t,
                                                         const DISCRETE_VARIABLE& series) {
  return add_convolution_term_at_step(t, series, convolve_unit_hydrograph_before_step(t, series));
}

double UNIT_HYDROGRAPH::convolve_unit_hydrograph_before_step(
    int32_t t, const DISCRETE_VARIABLE& series) const {
  const int32_t n = nb_ordinates;
  if (n <= 0) return 0.0;
  const int32_t c = std::min<int32_t>(series.count, static_cast<int32_t>(series.values.size()));
  const int32_t first = std::max(1, t - n + 1);
  const int32_t last = std::min(t - 1, c);
  if (last < first) return 0.0;
  // Raw spans over the inputs first..last and their ordinates n - t + first ..
  const double* input = &series.values(first);
  const double* ordinate = &reversed_ordinates(n - t + first);
  double sum = 0.0;
  for (int32_t k = 0; k <= last - first; ++k) sum += input[k] * ordinate[k];
  return sum;
}

double UNIT_HYDROGRAPH::add_convolution_term_at_step(int32_t t, const DISCRETE_VARIABLE& series,
                                                     double sum) const {
  const int32_t n = nb_ordinates;
  if (n <= 0) return 0.0;
  const int32_t c = std::min<int32_t>(series.count, static_cast<int32_t>(series.values.size()));
  if (t < 1 || t > c) return sum;
  return sum + series.values(t) * reversed_ordinates(n);
}

UNIT_HYDROGRAPH::MISSING_INPUTS UNIT_HYDROGRAPH::missing_inputs_at_step(
    int32_t t, const DISCRETE_VARIABLE& series) const {
  const int32_t n = nb_ordinates;
  if (n <= 0) return MISSING_INPUTS::none;
  const STEP_WINDOW w = window_of_step(t, n, series);
  MISSING_INPUTS found = MISSING_INPUTS::none;
  for (int32_t k = w.first; k <= w.last; ++k) {
    if (!missing_input(series.values(k))) continue;
    if (ordinates(t - k + 1) != 0.0) return MISSING_INPUTS::arrived;
    found = MISSING_INPUTS::not_yet_arrived;
  }
  return found;
}

double UNIT_HYDROGRAPH::convolve_known_inputs_at_step(int32_t t,
                                                      const DISCRETE_VARIABLE& series) const {
  const int32_t n = nb_ordinates;
  if (n <= 0) return 0.0;
  const STEP_WINDOW w = window_of_step(t, n, series);
  // The terms in the order of the whole sum, those of the missing inputs (zero ordinates) left
  // out, so that a marker or a NaN times 0 adds nothing.
  double sum = 0.0;
  for (int32_t k = w.first; k <= w.last; ++k) {
    if (!missing_input(series.values(k))) sum += series.values(k) * reversed_ordinates(n - t + k);
  }
  return sum;
}

DISCRETE_VARIABLE UNIT_HYDROGRAPH::convolve_series_with_unit_hydrograph(
    const DISCRETE_VARIABLE& series, const INTERVAL& interval, bool with_tail) {
  DISCRETE_VARIABLE result;
  const int64_t begin = interval.begin.seconds_since_1970;
  const int64_t end = interval.end.seconds_since_1970;
  if (time_step != series.time_step || time_step == 0 ||
      series.end.seconds_since_1970 < end || series.start.seconds_since_1970 > begin) {
    result.count = 0;
    return result;
  }
  int64_t count = (end - begin) / time_step;
  if (with_tail) count += nb_ordinates - 1;
  count = std::max<int64_t>(count, 0);
  result.start = interval.begin;
  result.time_step = time_step;
  result.count = static_cast<int32_t>(count);
  result.end.seconds_since_1970 = begin + count * time_step;
  result.end.compute_date_of_seconds();
  result.values.allocate(count);
  const int64_t a = (begin - series.start.seconds_since_1970) / time_step + 1;
  const double to_discharge = (1.0 / 3.6) * area;  // mm/h over km2 to m3/s
  for (int64_t i = 1; i <= count; ++i) {
    const auto t = static_cast<int32_t>(a + i - 1);
    switch (missing_inputs_at_step(t, series)) {
      case MISSING_INPUTS::none:
        result.values(i) = convolve_unit_hydrograph_at_step(t, series) * to_discharge;
        break;
      case MISSING_INPUTS::not_yet_arrived:
        result.values(i) = convolve_known_inputs_at_step(t, series) * to_discharge;
        break;
      case MISSING_INPUTS::arrived:
        result.values(i) = discrete_missing_value;
        ++result.missing_count;
        break;
    }
  }
  return result;
}

void UNIT_HYDROGRAPH::write_unit_hydrograph(std::string_view directory) {
  if (library_variant() != LibraryVariant::nolt_hydrology && !folder_exists(directory)) {
    stop("Error: the directory given to write the UH is wrong!");
  }
  // The whole path: one cut to 255 characters would put the header beside no .dat file.
  const std::string header = header_name(directory);
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  set.add_group(header_group);
  set.add_integer_parameter(uh_type, "Type of UH", "...");
  set.add_integer_parameter(nb_ordinates, "NB", "...");
  set.add_double_parameter(area, "Areas of influence", "[km²]");
  set.add_integer_parameter(time_step, "Time step", "[sec]");
  set.write_parameters_to_file(header);

  // An object whose read stopped halfway may count more ordinates than it holds.
  const int32_t n = std::clamp<int32_t>(nb_ordinates, 0, static_cast<int32_t>(ordinates.size()));
  std::string bytes;
  std::string text;
  for (int32_t k = 1; k <= n; ++k) {
    const double v = ordinates(k);
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);  // little-endian platform
    text += format_exponent(v, 22, 15);
    text += '\n';
  }
  const std::string data = values_name(directory);
  const std::string listing = join_path(directory, "unit_hydro.txt");
  if (!write_whole_file(data, bytes)) stop("Error writing file: " + data);
  if (!write_whole_file(listing, text)) stop("Error writing file: " + listing);
}

void UNIT_HYDROGRAPH::read_unit_hydrograph(std::string_view directory) {
  const std::string header = header_name(directory);
  if (!file_exists(header)) stop("Error: the header file of the UH is not present!");
  DYNAMIC_LIST_OF_GROUP set;
  set.init_parameter_groups();
  set.read_parameters_from_file(header);
  set.get_integer_parameter("Type of UH", header_group, uh_type);
  set.get_integer_parameter("NB", header_group, nb_ordinates);
  set.get_double_parameter("Areas of influence", header_group, area);
  set.get_integer_parameter("Time step", header_group, time_step);

  const std::string data = values_name(directory);
  if (!file_exists(data)) stop("Error: the .dat file of the UH is not present!");
  const int32_t n = std::max(nb_ordinates, 0);
  std::error_code error;
  const auto size = std::filesystem::file_size(file_system_path(data), error);
  if (error || size < static_cast<uintmax_t>(n) * sizeof(double)) {
    stop("Error: the .dat file of the UH holds fewer values than NB: " + data);
  }
  Array1<double> values(n);
  std::FILE* f = open_file(data, "rb");
  if (f == nullptr) stop("Error: the .dat file of the UH is not present!");
  const size_t read = n > 0 ? std::fread(values.data(), sizeof(double), n, f) : 0;
  std::fclose(f);
  if (read != static_cast<size_t>(n)) {
    stop("Error: the .dat file of the UH holds fewer values than NB: " + data);
  }
  normalise_unit_hydrograph(values);
}

}  // namespace nolt
