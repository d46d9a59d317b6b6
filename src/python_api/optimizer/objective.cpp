// The calibration step: a parameter vector into every case, one run per case, each run
// compared with its case's reference by the comparison definitions, and the comparison factors
// weighted by the cases into one objective; and the screening of predefined parameter sets.

#include <cmath>
#include <limits>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/files/list_record_file.hpp"
#include "core/text/text.hpp"
#include "hydrology/hydrographs/comparator.hpp"
#include "python_api/optimizer/optimizer.hpp"

namespace nolt {

namespace {

// List operations on factor values.
constexpr int32_t add_value = 2;
constexpr int32_t replace_value = 13;
constexpr int32_t divide_value = 15;

// The parameter zone j of a case's launcher; a vector longer than the zones is refused.
PARAMETER_ZONE& zone_of(LAUNCHER& launcher, int32_t j) {
  if (j < 1 || j > launcher.parameter_zones.nb_zones || j > launcher.parameter_zones.zones.size()) {
    stop("The parameter " + integer_to_text(j) + " has no parameter zone in the launcher of " +
         launcher.directory + " (" + integer_to_text(launcher.parameter_zones.nb_zones) +
         " zones)");
  }
  return launcher.parameter_zones.zones(j);
}

// One console line: the label, then the values.
void write_values(std::string_view label, std::span<const double> x) {
  ListLine line;
  line << label;
  for (const double v : x) line << v;
}

}  // namespace

void OPTIMIZER::compute_optimizer() {
  write_list() << "Tuning method : " << static_cast<int32_t>(tuning_method);
  if (tuning_method == 1) {
    run_screening();
  } else if (tuning_method == 2) {
    read_simulated_annealing_parameters(nb_parameters());
  }
  counter.write_counter_line(true, std::nullopt, true);
}

PREDEFINED_PARAMETER_SETS read_predefined_parameter_sets(std::string_view path,
                                                         int32_t max_parameters) {
  PREDEFINED_PARAMETER_SETS read;
  ListRecordFile file(path);
  file.read({&read.nb_sets, &read.nb_params});
  if (read.nb_params > max_parameters) {
    stop("The predefined parameter sets of " + file.name() + " hold " +
         integer_to_text(read.nb_params) + " parameters; the cases have " +
         integer_to_text(max_parameters) + " parameter zones");
  }
  read.values = read_value_records(file, read.nb_sets, read.nb_params);
  return read;
}

void OPTIMIZER::run_screening() {
  const PREDEFINED_PARAMETER_SETS predefined =
      read_predefined_parameter_sets(clean_text(param_what_file), nb_parameters());
  const int32_t nb_sets = predefined.nb_sets;
  const int32_t nb_params = predefined.nb_params;
  const std::vector<double>& sets = predefined.values;
  const int32_t width = std::max(nb_params, 0);
  // Column j of the sets: the values of parameter j, set after set.
  std::vector<double> column(static_cast<size_t>(std::max(nb_sets, 0)));
  for (int32_t q = 1; q <= nb_cases; ++q) {
    for (int32_t j = 1; j <= width; ++j) {
      for (int32_t s = 1; s <= nb_sets; ++s) {
        column[static_cast<size_t>(s - 1)] =
            sets[static_cast<size_t>(s - 1) * static_cast<size_t>(width) + static_cast<size_t>(j - 1)];
      }
      zone_of(*launchers(q), j).add_parameter_zone_values(column);
    }
  }
  for (int32_t q = 1; q <= nb_cases; ++q) {
    launchers(q)->nb_simulations = nb_sets;
    launchers(q)->run_launcher();
  }
  write_list() << "Comparison of the results ongoing:";
  for (int32_t q = 1; q <= nb_cases; ++q) {
    for (int32_t r = 1; r <= comparison_method.nb_comparisons; ++r) {
      for (int32_t s = 1; s <= nb_sets; ++s) {
        write_list() << s << "/" << nb_sets;
        compare_case_results(s, q, r);
      }
    }
  }
}

void OPTIMIZER::evaluate_optimizer_objective(int32_t n, const double* x, double& objective) {
  write_list() << "Model evaluation number" << attempted_objectives.count + 1;
  if (nb_cases < 1) stop("The optimiser has no case to evaluate");
  if (n > nb_parameters()) {
    stop("A vector of " + integer_to_text(n) + " parameters for " +
         integer_to_text(nb_parameters()) + " parameter zones");
  }
  // Each case runs and is compared at the position its first zone's values give: 1 until a
  // screening has filled the zones with its sets. The vector goes into that simulation's
  // values, and the launcher counts that simulation, so that the run is of this vector and
  // not of a screened set, nor skipped past the launcher's last simulation.
  std::vector<int32_t> position(static_cast<size_t>(nb_cases) + 1, 1);
  for (int32_t q = 1; q <= nb_cases; ++q) {
    LAUNCHER& launcher = *launchers(q);
    const int32_t p = launcher.parameter_zones.nb_zones >= 1
                          ? std::max(zone_of(launcher, 1).values.count, 1)
                          : 1;
    position[static_cast<size_t>(q)] = p;
    for (int32_t j = 1; j <= n; ++j) {
      zone_of(launcher, j).replace_parameter_zone_values(std::span<const double>(&x[j - 1], 1), p);
    }
    if (launcher.nb_simulations < p) launcher.nb_simulations = p;
  }
  for (int32_t q = 1; q <= nb_cases; ++q) {
    const int32_t p = position[static_cast<size_t>(q)];
    launchers(q)->run_launcher(p, p, false);
  }
  for (int32_t q = 1; q <= nb_cases; ++q) {
    const int32_t p = position[static_cast<size_t>(q)];
    for (int32_t r = 1; r <= comparison_method.nb_comparisons; ++r) {
      const DYNAMIC_LIST_OF_INTEGER& listed = comparison_method.factors(r);
      for (int32_t i = 1; i <= listed.count; ++i) {
        const int32_t f = listed.values(i);
        if (f >= 1 && f <= nb_comparison_factors) {
          factor_values(f).update_value_in_list_of_double(0.0, p, replace_value);
        }
      }
    }
  }
  for (int32_t q = 1; q <= nb_cases; ++q) {
    for (int32_t r = 1; r <= comparison_method.nb_comparisons; ++r) {
      compare_case_results(position[static_cast<size_t>(q)], q, r);
    }
  }
  const int32_t p = position[static_cast<size_t>(nb_cases)];
  normalise_factor_values(p, p);
  objective = nb_comparison_factors >= 1 && p <= factor_values(1).count
                  ? factor_values(1).values(p)
                  : 0.0;
  for (int32_t j = 0; j < n; ++j) attempted_parameters.add_to_list_of_double(x[j]);
  const std::span<const double> vector(x, static_cast<size_t>(std::max(n, 0)));
  if (objective != objective) {
    write_list() << "a NAN number here!" << objective;
    write_values("param = ", vector);
  } else if (objective < -1.0e8 || objective > 1.0e8) {
    write_list() << "a Infinity number here!" << objective;
    write_values("param = ", vector);
  }
  attempted_objectives.add_to_list_of_double(objective);
}

void OPTIMIZER::normalise_factor_values(int32_t first, int32_t last) {
  double w = 0.0;
  for (int32_t q = 1; q <= nb_cases; ++q) w += case_weights(q);
  for (int32_t i = first; i <= last; ++i) {
    for (int32_t f = 1; f <= nb_comparison_factors; ++f) {
      factor_values(f).update_value_in_list_of_double(w, i, divide_value);
    }
  }
}

void OPTIMIZER::compare_case_results(int32_t run, int32_t case_number, int32_t comparison) {
  const int32_t r = comparison;
  const int32_t q = case_number;
  if (comparison_method.comparison_type(r) != 1 && comparison_method.comparison_type(r) != 2) {
    return;
  }
  if (tuning_method != 1 && tuning_method != 2) {
    stop("The comparison of a run needs the tuning method 1 or 2; it is " +
         integer_to_text(tuning_method));
  }
  LAUNCHER& launcher = *launchers(q);
  const int32_t mesh = comparison_method.mesh_index(r);
  if (!launcher.results_list || mesh < 1 || mesh > launcher.results_list->nb_lists) {
    stop("The comparison " + integer_to_text(r) + " reads the extraction " +
         integer_to_text(mesh) + ", which the launcher of case " + integer_to_text(q) +
         " does not have");
  }
  // The i-th factor the comparison feeds, one the optimiser has.
  const auto factor_of = [&](const DYNAMIC_LIST_OF_INTEGER& listed, int32_t i) {
    const int32_t f = listed.values(i);
    if (f < 1 || f > nb_comparison_factors) {
      stop("The comparison " + integer_to_text(r) + " feeds the factor " + integer_to_text(f) +
           "; the optimiser has " + integer_to_text(nb_comparison_factors));
    }
    return f;
  };
  int32_t status = 0;
  const DOUBLE_ARRAY simulated =
      launcher.results_list->lists(mesh).get_extracted_result_by_id(run, status);
  if (status != 0) {
    // The model failed on these parameters and left no series: the run scores no value, so
    // that it counts as no fit at all and the calibration goes on with the next one.
    write_list() << "WARNING: the run " + integer_to_text(run) + " of case " + integer_to_text(q) +
                        " failed (status " + integer_to_text(status) +
                        "); its comparison " + integer_to_text(r) + " scores no value";
    const DYNAMIC_LIST_OF_INTEGER& listed = comparison_method.factors(r);
    for (int32_t i = 1; i <= listed.count; ++i) {
      const int32_t f = factor_of(listed, i);
      if (factor_codes(f) < factor_nash_sutcliffe || factor_codes(f) > factor_agreement) continue;
      factor_values(f).update_value_in_list_of_double(
          case_weights(q) * std::numeric_limits<double>::quiet_NaN(), run, add_value);
    }
    return;
  }
  const int64_t ns = simulated.values.size(1);
  const Array1<int64_t> test_times =
      simulated_times(simulated.values, 1,
                      "the extraction " + integer_to_text(mesh) + " of case " + integer_to_text(q) +
                          ", run " + integer_to_text(run));
  Array1<double> test_values(ns);
  for (int64_t i = 1; i <= ns; ++i) {
    test_values(i) = simulated.values.size(2) >= 2 ? simulated.values(i, 2) : 0.0;
  }
  const COMPARISON_DATA& reference = comparison_data(q);
  const int32_t k = comparison_method.file_index(r);
  if (k < 1 || 2 * k > reference.nb_columns) {
    stop("The comparison " + integer_to_text(r) + " reads the reference columns " +
         integer_to_text(2 * k - 1) + " and " + integer_to_text(2 * k) + " of case " +
         integer_to_text(q) + ", which has " + integer_to_text(reference.nb_columns));
  }
  Array1<int64_t> times;
  Array1<double> reference_values;
  reference_series(reference, k, q, in_directory("compare.txt"), times, reference_values);
  COMPARATOR comparator;
  comparator.comparator(times, reference_values, test_times, test_values);
  // A reference unmeasured wherever the run is compared would leave every criterion without a
  // row: no number, or a rise lag counted from no rise at all.
  if (comparator.count_measured_references() == 0) {
    stop_unmeasured_reference(reference, k, r, q, in_directory("compare.txt"),
                              comparator.times(1), comparator.times(comparator.nb));
  }
  comparator.periods.copy_list_of_intervals(comparison_method.intervals(r));
  const DYNAMIC_LIST_OF_INTEGER& listed = comparison_method.factors(r);
  for (int32_t i = 1; i <= listed.count; ++i) {
    const int32_t f = factor_of(listed, i);
    double value = 0.0;
    switch (factor_codes(f)) {
      case factor_nash_sutcliffe:
        comparator.compute_nash_sutcliffe();
        value = comparator.nash;
        break;
      case factor_least_squares:
        value = comparator.compute_mean_squared_error();
        break;
      case factor_rise_time_lag:
        comparator.compute_rise_time_lag();
        value = static_cast<double>(comparator.rise_lag);
        break;
      case factor_determination:
        comparator.compute_correlation();
        value = comparator.determination;
        break;
      case factor_agreement:
        comparator.compute_index_of_agreement();
        value = comparator.agreement;
        break;
      default:
        continue;  // a kind without criterion adds nothing
    }
    factor_values(f).update_value_in_list_of_double(case_weights(q) * value, run, add_value);
  }
}

}  // namespace nolt
