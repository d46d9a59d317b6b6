#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/console/console.hpp"
#include "core/console/format.hpp"
#include "core/console/stop.hpp"
#include "core/text/text.hpp"
#include "core/vertex/vertex.hpp"
#include "hydrology/hydrographs/comparator.hpp"
#include "mesh/root/exchange_lists.hpp"
#include "python_api/tuner/tuner.hpp"

namespace nolt {

namespace {

// The exchange that imposes tuned values on a one-dimensional river network.
constexpr int32_t river_network_exchange_kind = 5;
constexpr double position_tolerance = 0.001;

// Update codes of a list of doubles.
constexpr int32_t list_add = 2;
constexpr int32_t list_divide = 15;

// A number of a study file that names no entry of what it indexes: the study's files are read
// without knowing the model's exchange values or outputs, so it is met where it is used.
void require_index(int64_t value, int64_t highest, const std::string& what,
                   const std::string& file) {
  if (value >= 1 && value <= highest) return;
  stop("The " + what + " is " + std::to_string(value) + " in " + file + ", outside 1 to " +
       std::to_string(highest));
}

// Column c of the matrix as values.
Array1<double> column_values(const Array2<double>& m, int64_t c) {
  Array1<double> v(m.size(1));
  for (int64_t k = 1; k <= m.size(1); ++k) v(k) = m(k, c);
  return v;
}

}  // namespace

std::string tuner_comparison_file_name(const std::string& directory, int32_t r, int32_t s,
                                       int32_t j) {
  return directory + "/run_" + format_integer(r, 4, 4) + "_" + format_integer(s, 4, 4) +
         "_comp_" + format_integer(j, 4, 4) + ".txt";
}

void TUNER::apply_run_parameters(int32_t i, int32_t r) {
  MESH_GEN& instance = model(i);
  instance.prepare_simulation_start();
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> points = instance.get_exchange_coordinates(-1);
  std::array<int32_t, 2> counts{};
  instance.make_exchange_lists(river_network_exchange_kind, -1, *points, counts);
  const int32_t list = counts[0];
  const int32_t per_point = counts[1];
  const int32_t n = points->vertex_count;
  Array2<double> table(std::max(n, 0), std::max(per_point, 0));
  instance.get_values_for_exchange(table.data(), n, per_point, list);
  const std::string study(trim_trailing_blanks(directory));
  for (int32_t p = 1; p <= positions.nb_positions; ++p) {
    for (int32_t e = 1; e <= n; ++e) {
      if (!points->vertices(e).is_same_vertex(positions.vertices(p), position_tolerance)) continue;
      for (int32_t k = 1; k <= positions.nb_indices; ++k) {
        const int32_t m = positions.parameter_indices(p, k);
        require_index(m, std::min<int64_t>(parameter_values.size(), parameter_pointers.size()),
                      "parameter number", study + "/param.where");
        require_index(parameter_pointers(m), per_point,
                      "exchange value number of parameter " + std::to_string(m),
                      study + "/param.pointer");
        require_index(r, parameter_values(m).count, "run number for parameter " + std::to_string(m),
                      study + "/param.what");
        table(e, parameter_pointers(m)) = parameter_values(m).values(r);
      }
      break;  // only the first matching point of a position is set
    }
  }
  instance.put_values_from_exchange(table.data(), n, per_point, list);
  instance.start_computation();
}

void TUNER::compare_case_results(int32_t i, int32_t r, int32_t s, int32_t j) {
  const int8_t kind = comparison_method.comparison_type(j);
  if (kind != 1 && kind != 2) return;
  const int32_t a = comparison_method.mesh_index(j);
  const int32_t b = comparison_method.file_index(j);
  const Array2<double> outputs = model(i).get_model_outputs();
  const Array2<double>& reference = comparison_data(s).values;
  const std::string study(trim_trailing_blanks(directory));
  // Series k lies in columns 2 k - 1 (times) and 2 k (values). A matrix without rows gives
  // empty series, which the comparator refuses itself.
  if (outputs.size(1) > 0) {
    require_index(
        a, outputs.size(2) / 2,
        "output series of comparison " + std::to_string(j) + " (model " + std::to_string(i) + ")",
        study + "/compare.how");
  }
  if (reference.size(1) > 0) {
    require_index(
        b, reference.size(2) / 2,
        "reference series of comparison " + std::to_string(j) + " (case " + std::to_string(s) + ")",
        study + "/compare.how");
  }
  for (int32_t o = 1; o <= comparison_method.nb_factors(j); ++o) {
    require_index(comparison_method.factors(j).values(o), factor_codes.size(),
                  "factor number of comparison " + std::to_string(j), study + "/compare.how");
  }

  const double weight = case_weights(s);
  if (model(i).run_status != 0) {
    // The model failed on this run's parameters: whatever outputs it left are no fit, so the
    // run scores no value on this comparison and the tuning goes on with the next one.
    write_list() << "WARNING: the run " + integer_to_text(r) + " of case " + integer_to_text(s) +
                        " failed (status " + integer_to_text(model(i).run_status) +
                        "); its comparison " + integer_to_text(j) + " scores no value";
    for (int32_t o = 1; o <= comparison_method.nb_factors(j); ++o) {
      const int32_t q = comparison_method.factors(j).values(o);
      if (factor_codes(q) < 1 || factor_codes(q) > 5) continue;
      add_factor_value(i, q, r, weight * std::numeric_limits<double>::quiet_NaN());
    }
    return;
  }

  COMPARATOR comparator;
  const std::string file = study + "/compare.txt";
  Array1<int64_t> reference_times_in_order;
  Array1<double> reference_values;
  reference_series(comparison_data(s), b, s, file, reference_times_in_order, reference_values);
  comparator.comparator(reference_times_in_order, reference_values,
                        simulated_times(outputs, 2 * a - 1,
                                        "the outputs of model " + integer_to_text(i) +
                                            " for case " + integer_to_text(s)),
                        column_values(outputs, 2 * a));
  // A reference unmeasured wherever the run is compared would leave every criterion without a
  // row: no number, or a rise lag counted from no rise at all.
  if (comparator.count_measured_references() == 0) {
    stop_unmeasured_reference(comparison_data(s), b, j, s, file, comparator.times(1),
                              comparator.times(comparator.nb));
  }
  comparator.write_comparison_file(tuner_comparison_file_name(study, r, s, j));

  for (int32_t o = 1; o <= comparison_method.nb_factors(j); ++o) {
    const int32_t q = comparison_method.factors(j).values(o);
    double v = 0.0;
    switch (factor_codes(q)) {
      case 1: comparator.compute_nash_sutcliffe(); v = comparator.nash; break;
      case 2: v = comparator.compute_mean_squared_error(); break;
      case 3: comparator.compute_rise_time_lag(); v = static_cast<double>(comparator.rise_lag); break;
      case 4: comparator.compute_correlation(); v = comparator.determination; break;
      case 5: comparator.compute_index_of_agreement(); v = comparator.agreement; break;
      default: continue;  // a code without criterion adds nothing
    }
    add_factor_value(i, q, r, weight * v);
  }
}

void TUNER::add_factor_value(int32_t i, int32_t q, int32_t r, double value) {
  if (pending_additions_.empty()) {
    factor_values(q).update_value_in_list_of_double(value, r, list_add);
  } else {
    pending_additions_.at(static_cast<size_t>(i - 1)).push_back({q, r, value});
  }
}

void TUNER::begin_pending_additions() {
  pending_additions_.assign(static_cast<size_t>(std::max(nb_instances, 1)), {});
}

void TUNER::make_pending_additions() {
  // Instance by instance, each in the order its comparisons made them; list growth included.
  std::vector<std::vector<FACTOR_ADDITION>> pending;
  pending.swap(pending_additions_);
  for (const std::vector<FACTOR_ADDITION>& additions : pending) {
    for (const FACTOR_ADDITION& a : additions) {
      factor_values(a.q).update_value_in_list_of_double(a.value, a.r, list_add);
    }
  }
}

void TUNER::normalise_factor_values(int32_t first, int32_t last) {
  double total = 0.0;
  for (int64_t s = 1; s <= case_weights.size(); ++s) total += case_weights(s);
  for (int32_t r = first; r <= last; ++r)
    for (int32_t q = 1; q <= nb_comparison_factors; ++q)
      factor_values(q).update_value_in_list_of_double(total, r, list_divide);
}

}  // namespace nolt
